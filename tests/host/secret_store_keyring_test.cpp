// SecretStore end to end on the real system keyring: the client, the joined
// messengers, the host's credentials channel and libsecret. scripts/test runs
// the tests inside a private D-Bus session with an unlocked test keyring; no
// keyring there is a failure, never a skip. Accounts are unique per test
// because the tests run in parallel against one keyring.
#include <QUuid>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "host/credentials_channel.h"
#include "host/keyring_reader.h"
#include "services/secret_store.h"
#include "services/user_error.h"
#include "support/await.h"

using testing_support::await;
using vellumor::SecretStore;

namespace {

// A service name of its own keeps these accounts apart from the program's real ones.
const QString kService = QStringLiteral("Vellumor Test");

class SecretStoreOnKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        // SecretStore's messenger is process-wide, so it is pointed at the app end here and reset
        // in TearDown. Requests then travel through the joined messengers to the channel
        // registered on the host end.
        channel::BinaryMessenger::join(&_hostEnd, &_appEnd);
        _credentials = host::registerCredentialsChannel(&_hostEnd);
        SecretStore::setMessenger(&_appEnd);
        // A missing keyring fails the test rather than skipping it.
        ASSERT_TRUE(await(SecretStore::isAvailable()))
            << "No Secret Service answers on the session bus. Run the tests through scripts/test, which starts "
               "a private D-Bus session with an unlocked test keyring.";
    }
    void TearDown() override {
        // Removes every name handed out, including after a failed test.
        for (const QString& name : _names) await(SecretStore::remove(name, kService));
        SecretStore::setMessenger(nullptr);
    }

    // A name no other test (or earlier run) uses.
    QString uniqueName(const QString& stem) {
        _names << stem + QStringLiteral(" ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        return _names.last();
    }
    // The keyring's target is "Vellumor/" plus this account, matching what keyringLabels searches
    // for.
    std::string accountOf(const QString& name) const { return SecretStore::account(kService, name).toStdString(); }
    // Bypasses SecretStore to see the channel's raw reply.
    QVariant channelRead(const QString& name) {
        const channel::MethodChannel channel(host::kCredentialsChannel, &_appEnd);
        QVariantMap arguments;
        arguments.insert(QStringLiteral("account"), SecretStore::account(kService, name));
        const QVariant value(arguments);
        return await(channel.invokeMethod(QStringLiteral("read"), value));
    }

private:
    channel::BinaryMessenger _hostEnd, _appEnd;
    std::unique_ptr<host::CredentialsChannel> _credentials;
    QStringList _names;
};

}  // namespace

TEST_F(SecretStoreOnKeyring, NonAsciiAndEmbeddedNulSecretsRoundTripExactly) {
    const QString name = uniqueName(QStringLiteral("konto ä 🔑"));
    const QList<QString> secrets = {QStringLiteral("pässwörd 密码 🔑"),
                                    QStringLiteral("before") + QChar(0) + QStringLiteral("after")};
    // The same name is written twice, so the second secret replaces the first. The size check
    // catches a secret cut short at the NUL.
    for (const QString& secret : secrets) {
        await(SecretStore::write(name, QStringLiteral("Vellumor test key"), secret, kService));
        const std::optional<QString> read = await(SecretStore::read(name, kService));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, secret);
        EXPECT_EQ(read->size(), secret.size());
    }
    await(SecretStore::remove(name, kService));
    EXPECT_EQ(await(SecretStore::read(name, kService)), std::nullopt);
    // No item at all remains in the keyring, not just an empty one.
    EXPECT_TRUE(testing_support::keyringLabels(accountOf(name)).empty());
}

TEST_F(SecretStoreOnKeyring, EmptySecretIsStoredButReadsAsNone) {
    const QString name = uniqueName(QStringLiteral("empty"));
    await(SecretStore::write(name, QString(), QString(), kService));
    const QVariant raw = channelRead(name);
    // An empty secret is stored; the channel answers "", and SecretStore::read turns that into
    // nullopt.
    EXPECT_EQ(raw.typeId(), QMetaType::QString) << "the channel answers an empty string, not null";
    EXPECT_TRUE(raw.toString().isEmpty());
    EXPECT_EQ(await(SecretStore::read(name, kService)), std::nullopt);
    // Without a label the keyring shows the target name.
    EXPECT_EQ(testing_support::keyringLabels(accountOf(name)),
              std::vector<std::string>{"Vellumor/" + accountOf(name)});
}

TEST_F(SecretStoreOnKeyring, SecondWriteReplacesSecretAndLabel) {
    const QString name = uniqueName(QStringLiteral("overwrite"));
    await(SecretStore::write(name, QStringLiteral("Vellumor OpenAI API key"), QStringLiteral("first"), kService));
    await(SecretStore::write(name, QStringLiteral("Vellumor Anthropic (Claude) API key"), QStringLiteral("second"),
                             kService));
    // Only the second secret and label remain; the keyring holds one item, not two.
    EXPECT_EQ(await(SecretStore::read(name, kService)), QStringLiteral("second"));
    EXPECT_EQ(testing_support::keyringLabels(accountOf(name)),
              std::vector<std::string>{"Vellumor Anthropic (Claude) API key"});
}

TEST_F(SecretStoreOnKeyring, NamesNeverWrittenReadAsNoneAndDeleteQuietly) {
    const QString name = uniqueName(QStringLiteral("never written"));
    EXPECT_EQ(await(SecretStore::read(name, kService)), std::nullopt);
    // Removing a name that was never written must not throw.
    EXPECT_NO_THROW(await(SecretStore::remove(name, kService)));
}

TEST_F(SecretStoreOnKeyring, DeleteClearsEveryCopyOfTheAccount) {
    const QString name = uniqueName(QStringLiteral("two copies"));
    await(SecretStore::write(name, QStringLiteral("label"), QStringLiteral("default copy"), kService));
    // A second item for the same target, in the session collection beside the one SecretStore
    // wrote.
    ASSERT_TRUE(testing_support::storeInSessionCollection(accountOf(name), "session copy"));
    ASSERT_EQ(testing_support::keyringLabels(accountOf(name)).size(), 2u);
    // One remove clears both copies, and a read afterwards finds nothing.
    await(SecretStore::remove(name, kService));
    EXPECT_TRUE(testing_support::keyringLabels(accountOf(name)).empty());
    EXPECT_EQ(await(SecretStore::read(name, kService)), std::nullopt);
}

// 2,560 bytes of UTF-8 is the most one credential holds; counted in bytes,
// not characters ("é" is two).
TEST_F(SecretStoreOnKeyring, SecretsUpTo2560BytesAreStoredLongerOnesRefusedByTheHost) {
    const QString name = uniqueName(QStringLiteral("limit"));
    // 1280 copies of é at two UTF-8 bytes each give exactly 2,560 bytes.
    const QString longest = QString(1280, QChar(0x00E9));
    ASSERT_EQ(longest.toUtf8().size(), 2560);
    await(SecretStore::write(name, QStringLiteral("label"), longest, kService));
    EXPECT_EQ(await(SecretStore::read(name, kService)), longest);

    try {
        // One more byte gives 2,561, which the host refuses with write_failed.
        await(SecretStore::write(name, QStringLiteral("label"), longest + QStringLiteral("a"), kService));
        ADD_FAILURE() << "a secret of 2,561 bytes was stored";
    } catch (const channel::PlatformException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("write_failed"));
        EXPECT_EQ(error.message(), QStringLiteral("The system keyring refused to store it (longer than 2,560 bytes)."));
    }
    // The refused write left the 2,560-byte secret in place.
    EXPECT_EQ(await(SecretStore::read(name, kService)), longest) << "the refused write left the stored secret alone";
}
