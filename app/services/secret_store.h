#pragma once
// The application's only way to keep a secret (an assistant's API key, a
// signing certificate's passphrase). It holds nothing itself: every operation
// is one call on the host's "vellumor/credentials" channel, and the host keeps
// the secret in the system's store (Windows Credential Manager, or the system
// keyring through the Secret Service). Secrets never reach our files.
//
// A secret is addressed by a service (which kind of secret, "Vellumor AI")
// and a name within it ("openai"); the channel account is "service/name".
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>

namespace channel {
class BinaryMessenger;
}

namespace vellumor {

class SecretStore {
public:
    // The application root hands over the host connection once. Without one
    // every call behaves as on a host that does not serve the channel.
    static void setMessenger(channel::BinaryMessenger* messenger);

    // The stored secret, or none: nothing stored, an empty secret, or any
    // failure of the call. On the system keyring an unreachable or locked
    // keyring is not "nothing stored": it fails with the host's sentence.
    static QCoro::Task<std::optional<QString>> read(QString name, QString service);
    // Completes once stored. A refusal of the host (for example "write_failed")
    // or a host without the channel reaches the caller as it came; a reply
    // other than true fails with "{store} refused to store it."
    static QCoro::Task<> write(QString name, QString label, QString secret, QString service);
    // Deletes the secret; completes normally whatever the host says, except
    // that an unreachable or locked system keyring fails with its sentence.
    static QCoro::Task<> remove(QString name, QString service);
    // True only when the host answers that a store is there to keep secrets.
    // Asks without unlocking anything.
    static QCoro::Task<bool> isAvailable();

    // The store's name in user texts: "Windows Credential Manager" or
    // "the system keyring".
    static QString displayName();
    static QString account(const QString& service, const QString& name) { return service + u'/' + name; }
};

}  // namespace vellumor
