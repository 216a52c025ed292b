/*
 * Keeps one instance running per runtime folder and carries open requests from later launches to
 * it. tryLock claims a lock file, and the holder then calls listen, which replaces any leftover
 * socket and accepts connections. Each connection must deliver one length-prefixed frame within
 * readTimeoutMs before it is acknowledged and openRequested is emitted. A later launch calls
 * forward, which retries connecting until its deadline, sends encode's frame and waits for the
 * acknowledgement. decode rejects any body whose magic, version, trailing bytes or paths do not
 * match.
 */
#include "host/single_instance.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace host {

namespace {

const QByteArray kMagic = QByteArrayLiteral("VLMR-OPEN");
constexpr quint32 kFormatVersion = 1;
const QByteArray kAcknowledgement = QByteArrayLiteral("OK");

}  // namespace

SingleInstance::SingleInstance(QString folder) : _folder(std::move(folder)) {
    // Registering the type lets OpenRequest travel through queued signal connections.
    qRegisterMetaType<OpenRequest>();
    // writableLocation can return an empty string; then tryLock returns true and listen false, so
    // each launch runs alone.
    if (_folder.isEmpty()) _folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

SingleInstance::~SingleInstance() { stopListening(); }

QString SingleInstance::lockPath() const { return QDir(_folder).filePath(QStringLiteral("vellumor.lock")); }

QString SingleInstance::socketPath() const { return QDir(_folder).filePath(QStringLiteral("vellumor.socket")); }

bool SingleInstance::tryLock() {
    if (_folder.isEmpty()) return true;  // no runtime folder: every launch runs alone
    QDir().mkpath(_folder);
    // Restricts the folder to its owner, even when it already existed.
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    _lock = std::make_unique<QLockFile>(lockPath());
    // The lock of a process that no longer exists is stale whatever its age.
    _lock->setStaleLockTime(0);
    // A zero timeout returns at once instead of waiting; on failure no lock object is kept.
    if (_lock->tryLock(0)) return true;
    _lock.reset();
    return false;
}

bool SingleInstance::listen() {
    if (_folder.isEmpty()) return false;
    _server = std::make_unique<QLocalServer>();
    // Only the same user may connect.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file left behind is a dead instance's.
    QLocalServer::removeServer(socketPath());
    if (!_server->listen(socketPath())) {
        _server.reset();
        return false;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, &SingleInstance::_accept);
    return true;
}

void SingleInstance::stopListening() {
    if (!_server) return;
    _server->close();
    _server.reset();
}

void SingleInstance::_accept() {
    // Drains every pending connection. The timer is the socket's child, so deleting the socket
    // also deletes its timer.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
        timer->start(readTimeoutMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The frame: a 4-byte big-endian length, then the body.
        auto buffer = std::make_shared<QByteArray>();
        // The shared buffer gathers partial reads across readyRead calls. The size cap is checked
        // first, so more than 4 + 1048576 bytes aborts even before the header is read.
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, timer, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > 4 + maxMessageBytes) {
                socket->abort();
                return;
            }
            if (buffer->size() < 4) return;
            QDataStream header(*buffer);
            quint32 length = 0;
            header >> length;
            // Checked before waiting for the body, so a header that declares 2 MiB aborts after
            // only 4 bytes.
            if (length > maxMessageBytes) {
                socket->abort();
                return;
            }
            if (buffer->size() < 4 + qint64(length)) return;
            timer->stop();
            // Bytes beyond the declared length are ignored.
            const std::optional<OpenRequest> request = decode(buffer->mid(4, length));
            if (!request) {
                socket->abort();
                return;
            }
            // The acknowledgement is written and the socket closed before openRequested is
            // emitted.
            socket->write(kAcknowledgement);
            socket->flush();
            socket->disconnectFromServer();
            emit openRequested(*request);
        });
    }
}

// The body uses a fixed stream version so both ends read it alike; the prefix is the body size as
// a big-endian quint32.
QByteArray SingleInstance::encode(const OpenRequest& request) {
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << kFormatVersion << request.activationToken << request.paths;
    }
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint32(body.size());
    frame += body;
    return frame;
}

std::optional<OpenRequest> SingleInstance::decode(const QByteArray& body) {
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    quint32 version = 0;
    OpenRequest request;
    in >> magic >> version >> request.activationToken >> request.paths;
    // atEnd rejects trailing bytes, and the status check catches a truncated body.
    if (in.status() != QDataStream::Ok || !in.atEnd() || magic != kMagic || version != kFormatVersion)
        return std::nullopt;
    for (const QString& path : std::as_const(request.paths))
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0))) return std::nullopt;
    return request;
}

bool SingleInstance::forward(const QString& socketPath, const OpenRequest& request, int timeoutMs) {
    // One deadline covers connecting, writing and reading together, so timeoutMs bounds the whole
    // hand-over.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // The running one may be just starting: try again until the deadline.
    while (true) {
        socket.connectToServer(socketPath);
        // The wait is kept at least 1 ms even when the remaining time is 0.
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime())))) break;
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    socket.write(encode(request));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) return false;
    QByteArray answer;
    while (answer.size() < kAcknowledgement.size()) {
        if (deadline.hasExpired()) return false;
        // When no more data arrives in time, whatever has arrived is still kept and checked below.
        if (!socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())))) {
            answer += socket.readAll();
            break;
        }
        answer += socket.readAll();
    }
    return answer.startsWith(kAcknowledgement);
}

QByteArray SingleInstance::takeActivationToken() {
    // XDG_ACTIVATION_TOKEN is checked first, and the first non-empty one wins. Both variables are
    // cleared, so processes started later do not inherit the token.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (!token.isEmpty()) {
            qunsetenv("XDG_ACTIVATION_TOKEN");
            qunsetenv("DESKTOP_STARTUP_ID");
            return token;
        }
    }
    return {};
}

}  // namespace host
