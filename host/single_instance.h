#pragma once
// One running Vellumor per user session. A lock file in the per-user runtime
// folder decides who runs (a killed process's lock is taken over); the
// running one listens on a local socket beside it. A later launch hands its
// files (absolute paths) and its desktop activation token to the running one,
// waits for the acknowledgement and exits; with no answer in time it opens a
// window of its own, so files are never dropped.
//
// The message: magic "VLMR-OPEN", format version, the activation token and the
// paths, in one length-prefixed QDataStream frame of at most 1 MiB that must
// arrive within 2 seconds. Anything else is dropped unanswered.
#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLockFile>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace host {

struct OpenRequest {
    QStringList paths;           // absolute; empty: only raise the window
    QByteArray activationToken;  // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID of the sender
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 1024 * 1024;
    static constexpr int readTimeoutMs = 2000;
    static constexpr int forwardTimeoutMs = 5000;

    // `folder`: where the lock and the socket live; by default the per-user
    // runtime folder.
    explicit SingleInstance(QString folder = {});
    ~SingleInstance() override;

    // Takes the lock: true when this process is the one that runs.
    bool tryLock();
    // As the running one: listens for later launches. False when it cannot.
    bool listen();
    // Stops listening (before the window goes); later launches then wait in
    // vain and open their own window.
    void stopListening();
    bool isListening() const { return _server && _server->isListening(); }

    QString lockPath() const;
    QString socketPath() const;

    // As a later launch: hands `request` over; true once the running one
    // acknowledged it within `timeoutMs`.
    static bool forward(const QString& socketPath, const OpenRequest& request, int timeoutMs = forwardTimeoutMs);

    // The frame sent over the socket (for tests of malformed messages).
    static QByteArray encode(const OpenRequest& request);
    // The request in a complete frame body; none when anything is off.
    static std::optional<OpenRequest> decode(const QByteArray& body);

    // The activation token this process was started with (and clears it from
    // the environment, as the desktop expects).
    static QByteArray takeActivationToken();

signals:
    // A later launch asked for these files, or only to raise the window.
    void openRequested(const host::OpenRequest& request);

private:
    void _accept();

    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    std::unique_ptr<QLocalServer> _server;
};

}  // namespace host

Q_DECLARE_METATYPE(host::OpenRequest)
