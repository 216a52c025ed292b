// SecretStore against a scripted host end of the channel: the calls it makes,
// and how each kind of reply becomes a secret, none, or a failure.
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "services/secret_store.h"
#include "services/user_error.h"
#include "support/await.h"

using testing_support::await;
using testing_support::failureOf;
using vellumor::SecretStore;

namespace {

// How the scripted host answers.
struct Answer {
    enum Kind { value, error, notImplemented } kind = value;
    QVariant reply;
    QString code, message;
};

// Each test gets a fresh pair of joined messengers, with a scripted handler on the host end and
// SecretStore pointed at the app end. Every call SecretStore makes is recorded in calls and
// answered according to whatever answer holds at that moment.
class SecretStoreClient : public ::testing::Test {
protected:
    void SetUp() override {
        channel::BinaryMessenger::join(&_hostEnd, &_appEnd);
        // The handler reads answer when each call arrives, so a test can change the answer between
        // calls without registering the handler again.
        _host.setMethodCallHandler([this](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> r) {
            calls << call;
            switch (answer.kind) {
            case Answer::value: r->success(answer.reply); break;
            case Answer::error: r->error(answer.code, answer.message); break;
            case Answer::notImplemented: r->notImplemented(); break;
            }
        });
        // SecretStore's calls now cross to _hostEnd and reach the handler above.
        SecretStore::setMessenger(&_appEnd);
    }
    // The fixture owns _appEnd, so the pointer is cleared before the fixture is destroyed;
    // otherwise later tests, such as the one without a host, would start with SecretStore holding
    // a dangling messenger.
    void TearDown() override { SecretStore::setMessenger(nullptr); }

    // Both helpers replace the whole answer, so nothing from an earlier kind carries over.
    void reply(QVariant value) { answer = {Answer::value, std::move(value), {}, {}}; }
    void replyError(QString code, QString message) { answer = {Answer::error, {}, std::move(code), std::move(message)}; }

    Answer answer;
    QList<channel::MethodCall> calls;

private:
    channel::BinaryMessenger _hostEnd, _appEnd;
    // The host side listens on this channel name; SecretStore's calls under any other name would
    // not reach this handler.
    channel::MethodChannel _host{QStringLiteral("vellumor/credentials"), &_hostEnd};
};

// Builds the expected argument map for comparison with a recorded call; a repeated key keeps the
// last value, because insert replaces.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap out;
    for (const auto& [k, v] : entries) out.insert(k, v);
    return out;
}

}  // namespace

// The account sent to the host is the service, a slash and the name, so "Vellumor AI" and
// "anthropic" become "Vellumor AI/anthropic". The label and the secret go as separate keys, and
// remove is sent as the method "delete".
TEST_F(SecretStoreClient, CallsCarryTheAccountServiceSlashName) {
    reply(true);
    await(SecretStore::write(QStringLiteral("anthropic"), QStringLiteral("Vellumor Anthropic (Claude) API key"),
                             QStringLiteral(" key with spaces "), QStringLiteral("Vellumor AI")));
    reply(QStringLiteral("x"));
    await(SecretStore::read(QStringLiteral("anthropic"), QStringLiteral("Vellumor AI")));
    // The remove also gets the reply "x"; only its recorded arguments matter here.
    await(SecretStore::remove(QStringLiteral("c-1"), QStringLiteral("Vellumor Certificate")));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].method, "write");
    EXPECT_EQ(calls[0].arguments, QVariant(map({{"account", "Vellumor AI/anthropic"},
                                                {"secret", " key with spaces "},
                                                {"label", "Vellumor Anthropic (Claude) API key"}})))
        << "the secret goes exactly as given";
    EXPECT_EQ(calls[1].method, "read");
    EXPECT_EQ(calls[1].arguments, QVariant(map({{"account", "Vellumor AI/anthropic"}})));
    EXPECT_EQ(calls[2].method, "delete");
    EXPECT_EQ(calls[2].arguments, QVariant(map({{"account", "Vellumor Certificate/c-1"}})));
}

// Only a non-empty string becomes a secret. A null reply, an empty string, a non-string, an error
// whose code is not unavailable or locked, and a missing implementation all read as nothing
// stored.
TEST_F(SecretStoreClient, ReadGivesTheSecretOrNone) {
    const struct {
        const char* name;
        Answer answer;
        std::optional<QString> expected;
    } cases[] = {
        {"a secret", {Answer::value, QStringLiteral("sk-ü"), {}, {}}, QStringLiteral("sk-ü")},
        {"null", {Answer::value, QVariant(), {}, {}}, std::nullopt},
        {"an empty string", {Answer::value, QString(), {}, {}}, std::nullopt},
        {"not a string", {Answer::value, 42, {}, {}}, std::nullopt},
        {"another error", {Answer::error, {}, "bad_request", "an account name is required"}, std::nullopt},
        {"not implemented", {Answer::notImplemented, {}, {}, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // The whole answer is set, because some cases are errors or a missing implementation
        // rather than values.
        answer = c.answer;
        EXPECT_EQ(await(SecretStore::read(QStringLiteral("n"), QStringLiteral("s"))), c.expected) << c.name;
    }
}

// On the system keyring, "not reachable" and "locked" are not "nothing stored".
TEST_F(SecretStoreClient, ReadAndDeleteReportAnUnreachableOrLockedKeyring) {
    // These two codes are the ones that turn into failures, and the host's message comes through
    // unchanged for read and delete alike.
    for (const char* code : {"unavailable", "locked"}) {
        replyError(QString::fromLatin1(code), QStringLiteral("The sentence for %1.").arg(code));
        EXPECT_EQ(failureOf(SecretStore::read(QStringLiteral("n"), QStringLiteral("s"))),
                  QStringLiteral("The sentence for %1.").arg(code));
        EXPECT_EQ(failureOf(SecretStore::remove(QStringLiteral("n"), QStringLiteral("s"))),
                  QStringLiteral("The sentence for %1.").arg(code));
    }
    // Any other failure of a delete is ignored.
    replyError(QStringLiteral("bad_request"), QStringLiteral("an account name is required"));
    EXPECT_EQ(failureOf(SecretStore::remove(QStringLiteral("n"), QStringLiteral("s"))), "(no failure)");
    answer = {Answer::notImplemented, {}, {}, {}};
    EXPECT_EQ(failureOf(SecretStore::remove(QStringLiteral("n"), QStringLiteral("s"))), "(no failure)");
}

// Only a boolean true completes a write. False, null, the string "true" and the number 1 all fail
// with one fixed sentence.
TEST_F(SecretStoreClient, WriteCompletesOnlyOnTrue) {
    reply(true);
    EXPECT_EQ(failureOf(SecretStore::write("n", "l", "s", "svc")), "(no failure)");
    for (const QVariant& notTrue : {QVariant(false), QVariant(), QVariant(QStringLiteral("true")), QVariant(1)}) {
        reply(notTrue);
        EXPECT_EQ(failureOf(SecretStore::write("n", "l", "s", "svc")),
                  QStringLiteral("The system keyring refused to store it."))
            << notTrue.typeName();
    }
}

// An error reply to a write is not rewritten: the same code and message arrive in a
// PlatformException. A missing implementation surfaces as MissingImplementationException rather
// than as a sentence.
TEST_F(SecretStoreClient, WriteFailuresOfTheCallPassThroughAsTheyCame) {
    replyError(QStringLiteral("write_failed"), QStringLiteral("The system keyring refused to store it (quota)."));
    try {
        await(SecretStore::write("n", "l", "s", "svc"));
        ADD_FAILURE() << "no failure";
    } catch (const channel::PlatformException& e) {
        EXPECT_EQ(e.code(), "write_failed");
        EXPECT_EQ(e.message(), "The system keyring refused to store it (quota).");
    }
    answer = {Answer::notImplemented, {}, {}, {}};
    EXPECT_THROW(await(SecretStore::write("n", "l", "s", "svc")), channel::MissingImplementationException);
}

// The same strictness as write applies: anything but a boolean true, including an error or a
// missing implementation, reads as unavailable.
TEST_F(SecretStoreClient, AvailableOnlyForExactlyTrue) {
    const struct {
        Answer answer;
        bool expected;
    } cases[] = {
        {{Answer::value, true, {}, {}}, true},
        {{Answer::value, false, {}, {}}, false},
        {{Answer::value, QStringLiteral("true"), {}, {}}, false},
        {{Answer::value, 1, {}, {}}, false},
        {{Answer::error, {}, "unavailable", "x"}, false},
        {{Answer::notImplemented, {}, {}, {}}, false},
    };
    for (const auto& c : cases) {
        answer = c.answer;
        EXPECT_EQ(await(SecretStore::isAvailable()), c.expected) << c.answer.reply.toString().toStdString();
    }
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().method, "available");
}

// Without a messenger, and with a messenger that nobody serves, every call acts as if the host
// lacked the channel: read gives nothing, remove succeeds, isAvailable is false and write throws.
TEST(SecretStoreWithoutHost, BehavesLikeAHostWithoutTheChannel) {
    SecretStore::setMessenger(nullptr);
    EXPECT_EQ(await(SecretStore::read("n", "s")), std::nullopt);
    EXPECT_EQ(failureOf(SecretStore::remove("n", "s")), "(no failure)");
    EXPECT_FALSE(await(SecretStore::isAvailable()));
    EXPECT_THROW(await(SecretStore::write("n", "l", "s", "svc")), channel::MissingImplementationException);

    channel::BinaryMessenger lonely;  // a messenger nobody serves the channel on
    SecretStore::setMessenger(&lonely);
    EXPECT_EQ(await(SecretStore::read("n", "s")), std::nullopt);
    EXPECT_THROW(await(SecretStore::write("n", "l", "s", "svc")), channel::MissingImplementationException);
    // Cleared because lonely is a local that goes away when the test ends.
    SecretStore::setMessenger(nullptr);
    // The display name is available even with no messenger.
    EXPECT_EQ(SecretStore::displayName(), "the system keyring");
}
