#pragma once
// Serves "vellumor/credentials": "read", "write", "delete" and "available" on
// the system's credential store. Requests are checked here; only well-formed
// ones reach the store. A store whose calls may block (a bus, an unlock
// prompt) is called on one worker thread, in the order the calls arrived, and
// answered on the thread that owns the channel; destroying the channel cancels
// the call in flight, so closing the program never waits on a prompt.
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>

#include "channel/method_channel.h"
#include "host/credential_backend.h"

class QThread;

namespace host {

inline const QString kCredentialsChannel = QStringLiteral("vellumor/credentials");

// True and the value only when `arguments` is a map holding `key` whose value
// is a string (a number or a byte array is not).
bool GetStringArgument(const QVariant& arguments, const QString& key, QString& out);

class CredentialsChannel : public QObject {
    Q_OBJECT
public:
    CredentialsChannel(channel::BinaryMessenger* messenger, std::unique_ptr<CredentialBackend> backend);
    ~CredentialsChannel() override;

    // Answers one call exactly once: success, error or "not implemented".
    void HandleCredentialsCall(const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result);

private:
    struct Request;
    void _dispatch(std::shared_ptr<Request> request);

    channel::MethodChannel _channel;
    std::shared_ptr<CredentialBackend> _backend;
    QThread* _worker = nullptr;       // only for a store that blocks
    QObject* _workerContext = nullptr;  // lives on the worker thread
};

// Registers the channel on the host's messenger with the system's store.
std::unique_ptr<CredentialsChannel> registerCredentialsChannel(channel::BinaryMessenger* messenger);

}  // namespace host
