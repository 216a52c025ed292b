/*
 * Keeps, reads and deletes secrets in the platform's credential store by calling methods on the
 * "vellumor/credentials" channel through a shared messenger. setMessenger sets the messenger, and
 * invoke builds a new channel on the current messenger for each call. Reads and deletes treat most
 * failures as "nothing stored". Off Windows, keyring errors coded "unavailable" or "locked" become
 * a UserError instead. Writes let failures of the call itself through and report a refusal as a
 * UserError.
 */
#include "services/secret_store.h"

#include <QVariantMap>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "services/user_error.h"

namespace vellumor {

namespace {

QPointer<channel::BinaryMessenger>& messengerSlot() {
    // A QPointer clears itself when the messenger it points to is destroyed.
    static QPointer<channel::BinaryMessenger> messenger;
    return messenger;
}

const QString kChannel = QStringLiteral("vellumor/credentials");

QVariantMap accountArguments(const QString& service, const QString& name) {
    QVariantMap arguments;
    // Every call names its entry by this one account string, which SecretStore::account builds
    // from the service and name.
    arguments.insert(QStringLiteral("account"), SecretStore::account(service, name));
    return arguments;
}

QCoro::Task<QVariant> invoke(QString method, QVariantMap arguments) {
    // The channel is made anew for each call, so it uses whichever messenger is set at that
    // moment.
    const channel::MethodChannel credentials(kChannel, messengerSlot().data());
    const QVariant argumentValue(arguments);
    co_return co_await credentials.invokeMethod(method, argumentValue);
}

// On the system keyring, a keyring that does not answer or stays locked is
// reported, not taken for "nothing stored". The Credential Manager answers
// every read and delete itself.
bool isStoreOutOfReach(const channel::PlatformException& error) {
#ifdef Q_OS_WIN
    Q_UNUSED(error);
    return false;
#else
    return error.code() == QLatin1String("unavailable") || error.code() == QLatin1String("locked");
#endif
}

}  // namespace

void SecretStore::setMessenger(channel::BinaryMessenger* messenger) { messengerSlot() = messenger; }

QString SecretStore::displayName() {
#ifdef Q_OS_WIN
    return QStringLiteral("Windows Credential Manager");
#else
    return QStringLiteral("the system keyring");
#endif
}

QCoro::Task<std::optional<QString>> SecretStore::read(QString name, QString service) {
    QVariant reply;
    try {
        reply = co_await invoke(QStringLiteral("read"), accountArguments(service, name));
    } catch (const channel::PlatformException& error) {
        // The platform's own message is passed to the user.
        if (isStoreOutOfReach(error)) throw UserError(error.message());
        co_return std::nullopt;
    } catch (...) {
        // Any other failure is taken to mean that nothing is stored.
        co_return std::nullopt;
    }
    // A reply that is not a string, or an empty string, counts as no secret.
    if (reply.typeId() != QMetaType::QString) co_return std::nullopt;
    QString secret = reply.toString();
    if (secret.isEmpty()) co_return std::nullopt;
    co_return secret;
}

QCoro::Task<> SecretStore::write(QString name, QString label, QString secret, QString service) {
    QVariantMap arguments = accountArguments(service, name);
    arguments.insert(QStringLiteral("secret"), secret);
    arguments.insert(QStringLiteral("label"), label);
    // Failures of the call itself (an error reply, no channel) pass through.
    const QVariant reply = co_await invoke(QStringLiteral("write"), arguments);
    // Only a reply of boolean true counts as stored; false or a reply of any other type throws.
    if (reply.typeId() == QMetaType::Bool && reply.toBool()) co_return;
#ifdef Q_OS_WIN
    throw UserError(QStringLiteral("Credential Manager refused to store it."));
#else
    throw UserError(QStringLiteral("The system keyring refused to store it."));
#endif
}

QCoro::Task<> SecretStore::remove(QString name, QString service) {
    try {
        co_await invoke(QStringLiteral("delete"), accountArguments(service, name));
    } catch (const channel::PlatformException& error) {
        // Other errors are ignored, so deleting an entry that does not exist ends quietly.
        if (isStoreOutOfReach(error)) throw UserError(error.message());
    } catch (...) {
    }
}

QCoro::Task<bool> SecretStore::isAvailable() {
    try {
        // Every call names an account; this one is never stored.
        const QVariant reply =
            co_await invoke(QStringLiteral("available"), accountArguments(QStringLiteral("Vellumor"), QStringLiteral("available")));
        // Any reply but boolean true means unavailable, and so does any failure of the call.
        co_return reply.typeId() == QMetaType::Bool && reply.toBool();
    } catch (...) {
        co_return false;
    }
}

}  // namespace vellumor
