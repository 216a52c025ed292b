// The credentials channel's handler: what it accepts, what it refuses before
// the store sees anything, what it answers, and that a store which blocks
// never blocks the UI thread.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "host/credentials_channel.h"
#include "host/fake_credential_backend.h"
#include "support/await.h"

using channel::MethodReply;
using testing_support::FakeCredentialBackend;

namespace {

// Builds a QVariantMap from key/value pairs in order; QMap::insert replaces, so a repeated key
// keeps its last value.
QVariantMap args(std::initializer_list<std::pair<QString, QVariant>> entries) {
    QVariantMap map;
    for (const auto& [key, value] : entries) map.insert(key, value);
    return map;
}

// Collects every reply a handler sends, and any "answered twice" warning.
struct Replies {
    QList<MethodReply> received;
    // Each call hands out a fresh MethodResult whose callback decodes the reply bytes and appends
    // them. Bytes that fail to decode are still recorded, as a default MethodReply, so a malformed
    // answer counts as one reply and shows up as a mismatch. The callback captures `this`, so this
    // object must outlive every result it has handed out.
    std::unique_ptr<channel::MethodResult> result() {
        return std::make_unique<channel::MethodResult>([this](const QByteArray& bytes) {
            const auto decoded = channel::MethodCodec::decodeReply(bytes);
            received << (decoded ? *decoded : MethodReply{});
        });
    }
};

// Renders a reply in the form the cases compare against. Success with a null value gives "null",
// otherwise the type name and string form, so a bool true gives "bool:true". An error gives "error
// code / message", with " +details" when details are set.
QString describe(const MethodReply& reply) {
    switch (reply.kind) {
    case MethodReply::Kind::success:
        if (reply.value.isNull()) return QStringLiteral("null");
        return QStringLiteral("%1:%2").arg(QString::fromLatin1(reply.value.typeName()), reply.value.toString());
    case MethodReply::Kind::error:
        return QStringLiteral("error %1 / %2%3")
            .arg(reply.error.code, reply.error.message, reply.error.details.isNull() ? QString() : " +details");
    case MethodReply::Kind::notImplemented:
        return QStringLiteral("not implemented");
    case MethodReply::Kind::noHandler:
        // noHandler, and any kind not listed, falls through to "no reply".
        break;
    }
    return QStringLiteral("no reply");
}

// The two refusals the table expects. The account is checked before the method name and the
// secret, so a missing, empty or non-string account gives kNoAccount for every method.
const QString kNoAccount = QStringLiteral("error bad_request / an account name is required");
const QString kNoSecret = QStringLiteral("error bad_request / a secret is required");

struct Case {
    const char* name;
    QString method;
    QVariant arguments;
    QString reply;        // as `describe` writes it
    // Entries as FakeCredentialBackend::calls records them, e.g. "write a/b [label]"; an empty
    // list means the store was never reached.
    QStringList reached;  // what the store was asked
};

}  // namespace

// The table fixes the order of the checks. The account comes first, even for unknown methods:
// "list" without one gets kNoAccount, with one "not implemented". The method name is matched
// exactly, then write needs a string secret. A label that is not a string is passed on as empty.
TEST(CredentialsChannel, AnswersEveryRequestShapeOnceAndRefusesBadOnesBeforeTheStore) {
    const QVariantMap account = args({{"account", QStringLiteral("Vellumor AI/openai")}});
    const QList<Case> cases = {
        {"no arguments", "read", QVariant(), kNoAccount, {}},
        {"a string, not a map", "read", QStringLiteral("Vellumor AI/openai"), kNoAccount, {}},
        {"a list, not a map", "delete", QVariantList{QStringLiteral("Vellumor AI/openai")}, kNoAccount, {}},
        {"a hash, not a map", "read", QVariantHash{{"account", QStringLiteral("a/b")}}, kNoAccount, {}},
        {"account missing", "write", args({{"secret", QStringLiteral("s")}}), kNoAccount, {}},
        {"account empty", "delete", args({{"account", QString()}}), kNoAccount, {}},
        {"account a number", "read", args({{"account", 42}}), kNoAccount, {}},
        {"account bytes", "read", args({{"account", QByteArray("a/b")}}), kNoAccount, {}},
        {"unknown method without account", "list", QVariant(), kNoAccount, {}},
        {"unknown method with account", "list", account, "not implemented", {}},
        {"method names are case-sensitive", "Read", account, "not implemented", {}},
        {"write without a secret", "write", account, kNoSecret, {}},
        {"write with a number as secret", "write", args({{"account", "a/b"}, {"secret", 7}}), kNoSecret, {}},
        {"write, secret empty, label absent", "write", args({{"account", "a/b"}, {"secret", QString()}}), "bool:true",
         {"write a/b []"}},
        {"write with a label", "write", args({{"account", "a/b"}, {"secret", "s"}, {"label", "Key ✓"}}), "bool:true",
         {"write a/b [Key ✓]"}},
        {"label not a string counts as absent", "write", args({{"account", "a/b"}, {"secret", "s"}, {"label", 3}}),
         "bool:true", {"write a/b []"}},
        {"read of nothing stored", "read", account, "null", {"read Vellumor AI/openai"}},
        {"delete", "delete", account, "bool:true", {"delete Vellumor AI/openai"}},
        {"available", "available", account, "bool:true", {"available"}},
    };
    // Every case builds a new messenger, store and channel, so calls from one case never show up
    // in the next case's `reached`.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        channel::BinaryMessenger messenger;
        auto store = std::make_unique<FakeCredentialBackend>();
        // Raw pointer taken before ownership moves into the channel; it stays valid while
        // `credentials` lives, which covers this iteration.
        FakeCredentialBackend* fake = store.get();
        host::CredentialsChannel credentials(&messenger, std::move(store));
        Replies replies;
        // The handler is called directly, with no messenger round trip. The fake does not block by
        // default, so the single reply must already be in by the time the call returns.
        credentials.HandleCredentialsCall({c.method, c.arguments}, replies.result());
        ASSERT_EQ(replies.received.size(), 1);
        EXPECT_EQ(describe(replies.received.first()), c.reply);
        EXPECT_EQ(fake->calls(), c.reached);
    }
}

TEST(CredentialsChannel, PassesTheStoresSecretsAndRefusalsOn) {
    channel::BinaryMessenger messenger;
    auto store = std::make_unique<FakeCredentialBackend>();
    FakeCredentialBackend* fake = store.get();
    host::CredentialsChannel credentials(&messenger, std::move(store));
    Replies replies;
    // The secret holds non-ASCII letters, a character outside the BMP and a NUL in the middle, so
    // any truncation or re-encoding would change it.
    const QString secret = QStringLiteral("pässwörd 密码 🔑") + QChar(0) + QStringLiteral("tail");
    credentials.HandleCredentialsCall({"write", args({{"account", "a/ü"}, {"secret", secret}})}, replies.result());
    // toStdString yields UTF-8, so the account key and the secret are both compared as UTF-8
    // bytes.
    EXPECT_EQ(fake->stored("a/\xC3\xBC"), secret.toStdString()) << "the store gets the UTF-8 bytes, NUL included";
    credentials.HandleCredentialsCall({"read", args({{"account", "a/ü"}})}, replies.result());
    ASSERT_EQ(replies.received.size(), 2);
    // The secret must come back as a QString, not as bytes.
    EXPECT_EQ(replies.received[1].value.typeId(), QMetaType::QString);
    EXPECT_EQ(replies.received[1].value.toString(), secret);

    // From here every store call fails, and the replies must carry the store's own code and
    // message unchanged.
    fake->readError = host::CredentialError{"locked", "The system keyring is locked. Unlock it, then try again."};
    fake->writeError = host::CredentialError{"write_failed", "Credential Manager refused to store it (error 1783)"};
    fake->removeError = host::CredentialError{"unavailable", "No system keyring is running."};
    fake->isAvailable = false;
    for (const QString& method : QStringList{"read", "write", "delete", "available"})
        credentials.HandleCredentialsCall({method, args({{"account", "a/b"}, {"secret", "s"}})}, replies.result());
    ASSERT_EQ(replies.received.size(), 6);
    EXPECT_EQ(describe(replies.received[2]),
              "error locked / The system keyring is locked. Unlock it, then try again.");
    EXPECT_EQ(describe(replies.received[3]),
              "error write_failed / Credential Manager refused to store it (error 1783)");
    EXPECT_EQ(describe(replies.received[4]), "error unavailable / No system keyring is running.");
    // An unavailable store answers false, not an error.
    EXPECT_EQ(describe(replies.received[5]), "bool:false");
}

// A store that blocks runs on the worker: the UI thread's timers keep firing
// while calls wait, and the answers come back in the order of the calls.
TEST(CredentialsChannel, BlockingStoreLeavesTheUiThreadFreeAndAnswersInOrder) {
    // Joined messengers: the app end's MethodChannel sends across to the host end, where the
    // credentials channel is registered.
    channel::BinaryMessenger hostEnd, appEnd;
    channel::BinaryMessenger::join(&hostEnd, &appEnd);
    // `true` makes blocks() return true; holdCalls then makes each store call wait for one permit
    // on `gate`.
    auto store = std::make_unique<FakeCredentialBackend>(true);
    FakeCredentialBackend* fake = store.get();
    fake->holdCalls = true;
    host::CredentialsChannel credentials(&hostEnd, std::move(store));
    channel::MethodChannel app(host::kCredentialsChannel, &appEnd);

    QStringList answered;
    // The method and arguments are taken by value, because a coroutine parameter held by reference
    // could dangle once the coroutine suspends.
    auto call = [&](QString method, QVariantMap arguments) -> QCoro::Task<> {
        const QVariant value(arguments);
        const QVariant reply = co_await app.invokeMethod(method, value);
        answered << method + "=" + (reply.isNull() ? QStringLiteral("null") : reply.toString());
    };
    // The four calls are issued in this order, and their tasks are held in locals for the rest of
    // the test.
    auto first = call("write", args({{"account", "a/b"}, {"secret", "one"}}));
    auto second = call("read", args({{"account", "a/b"}}));
    auto third = call("delete", args({{"account", "a/b"}}));
    auto fourth = call("read", args({{"account", "a/b"}}));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    QElapsedTimer clock;
    clock.start();
    // Runs the event loop until at least 10 ticks of the 5 ms timer (about 50 ms) have fired and a
    // call is held in the store, with a 10 s cap.
    while ((ticks < 10 || fake->waiting.load() == 0) && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(ticks, 10) << "the UI thread's timers fire while the store holds a call";
    // Exactly one waiting call means the calls reach the store one at a time, and the other three
    // queue behind it.
    EXPECT_EQ(fake->waiting.load(), 1) << "one call at a time reaches the store";
    EXPECT_TRUE(answered.isEmpty());

    // Four permits let the four held calls pass in turn. The second read then sees nothing,
    // because the delete ran first.
    fake->gate.release(4);
    clock.restart();
    while (answered.size() < 4 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answered, QStringList({"write=true", "read=one", "delete=true", "read=null"}));
    // The write carried no label, hence "[]".
    EXPECT_EQ(fake->calls(), QStringList({"write a/b []", "read a/b", "delete a/b", "read a/b"}));
}

// Closing the program while the store waits (an unlock prompt left open)
// cancels the call instead of waiting for it; the call is still answered once.
TEST(CredentialsChannel, DestroyingTheChannelCancelsTheCallInFlight) {
    channel::BinaryMessenger hostEnd, appEnd;
    channel::BinaryMessenger::join(&hostEnd, &appEnd);
    auto store = std::make_unique<FakeCredentialBackend>(true);
    FakeCredentialBackend* fake = store.get();
    fake->holdCalls = true;
    // Held in a unique_ptr so it can be destroyed while a call is in flight.
    auto credentials = std::make_unique<host::CredentialsChannel>(&hostEnd, std::move(store));
    channel::MethodChannel app(host::kCredentialsChannel, &appEnd);

    int answers = 0;
    bool missing = false;
    // A completed call increments `answers`; a MissingImplementationException is caught and
    // recorded as the expected outcome for a call the closing channel dropped.
    auto call = [&]() -> QCoro::Task<> {
        const QVariant value(args({{"account", "a/b"}}));
        try {
            co_await app.invokeMethod(QStringLiteral("read"), value);
        } catch (const channel::MissingImplementationException&) {
            missing = true;
        }
        ++answers;
    };
    auto pending = call();
    QElapsedTimer clock;
    clock.start();
    while (fake->waiting.load() == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(fake->waiting.load(), 1);

    // The shared flag is copied first: the fake is owned by the channel and goes away with it, so
    // `fake` cannot be read after reset.
    const auto cancelled = fake->cancelled;
    // The test expects destruction to call cancel(), which sets the flag and releases the gate so
    // the held read returns.
    credentials.reset();  // would hang here if the call were waited for
    EXPECT_TRUE(*cancelled);
    clock.restart();
    while (answers == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Exactly one completion, so the call was neither left hanging nor answered twice.
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(missing) << "a call the closing channel could not finish is answered, not left hanging";
}
