#include "support/fake_http_server.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

namespace testing_support {

namespace {

// Used only for the status line; any code not listed, such as 418, gets the placeholder phrase
// "Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Compares without case, so a scripted "content-length" stops _answer() from adding a second one.
bool hasHeader(const HttpHeaders& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The request at the front of `buffer` when it is complete; it is then taken off.
std::optional<RecordedRequest> takeRequest(QByteArray& buffer) {
    // Returns nullopt and leaves the buffer untouched until the blank line ending the headers has
    // arrived, so a request split across reads is retried on the next readyRead.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return std::nullopt;
    // Splits on '\n' and strips a trailing '\r' from each line below, so bare-LF header lines
    // parse too.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    // A request line with fewer than two words leaves method or target empty instead of failing,
    // since value() past the end gives an empty array.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // Skips lines with no colon and lines starting with one, which would have an empty name.
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // The body length comes only from Content-Length: without it the body is empty, and when
        // the header repeats the last one wins.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    const qsizetype bodyStart = headerEnd + 4;
    // Example: for "POST /a HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", headerEnd is 35 and
    // bodyStart 39. With fewer than 42 bytes buffered it waits; otherwise it takes "abc" and
    // removes 42 bytes, leaving a pipelined next request at the front.
    if (buffer.size() - bodyStart < length) return std::nullopt;
    request.body = buffer.mid(bodyStart, length);
    buffer.remove(0, bodyStart + length);
    return request;
}

}  // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

ScriptedResponse ScriptedResponse::json(QByteArray body, int status) {
    ScriptedResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    return r;
}

ScriptedResponse ScriptedResponse::text(QByteArray body, int status) {
    ScriptedResponse r;
    r.status = status;
    r.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    r.body = std::move(body);
    return r;
}

// No body is set, so _answer() sends Content-Length: 0.
ScriptedResponse ScriptedResponse::redirect(const QUrl& location, int status) {
    ScriptedResponse r;
    r.status = status;
    r.headers = {{"Location", location.toEncoded()}};
    return r;
}

// Status, headers and body are ignored for this kind; only delayMs still applies.
ScriptedResponse ScriptedResponse::stall() {
    ScriptedResponse r;
    r.kind = Kind::stall;
    return r;
}

ScriptedResponse ScriptedResponse::drop() {
    ScriptedResponse r;
    r.kind = Kind::drop;
    return r;
}

ScriptedResponse ScriptedResponse::rawBytes(QByteArray bytes) {
    ScriptedResponse r;
    r.kind = Kind::raw;
    r.body = std::move(bytes);
    return r;
}

ScriptedResponse ScriptedResponse::stallAfter(QByteArray bytes) {
    ScriptedResponse r;
    r.kind = Kind::stallAfter;
    r.body = std::move(bytes);
    return r;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent) {
    _fallback = ScriptedResponse::text("no response scripted", 404);
}

// A QPointer becomes null once its socket is deleted, for example after the client disconnected,
// so only sockets still alive are aborted.
FakeHttpServer::~FakeHttpServer() {
    for (const QPointer<QTcpSocket>& socket : std::as_const(_stalled))
        if (socket) socket->abort();
}

// Port 0 lets the system pick a free port, which port() then reports. Assigning _server destroys
// any previous server.
bool FakeHttpServer::listen() {
    _server = std::make_unique<QTcpServer>();
    _tls = false;
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::_accept);
    return _server->listen(QHostAddress::LocalHost, 0);
}

bool FakeHttpServer::listenTls(const QSslCertificate& certificate, const QSslKey& key) {
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    _server = std::move(server);
    _tls = true;
    connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeHttpServer::_accept);
    return _server->listen(QHostAddress::LocalHost, 0);
}

// Returns 0 before any listen call.
quint16 FakeHttpServer::port() const { return _server ? _server->serverPort() : 0; }

QUrl FakeHttpServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(_tls ? QStringLiteral("https") : QStringLiteral("http"));
    // The literal IPv4 address matches QHostAddress::LocalHost and the subjectAltName in
    // makeSelfSignedCertificate(), so hostname checks pass over TLS.
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    url.setPath(path);
    return url;
}

void FakeHttpServer::enqueue(ScriptedResponse response) { _queue.append(std::move(response)); }

void FakeHttpServer::setFallback(ScriptedResponse response) { _fallback = std::move(response); }

void FakeHttpServer::setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler) {
    _handler = std::move(handler);
}

// A handler takes precedence and leaves the queue untouched. The fallback is copied, so it can
// answer any number of requests.
ScriptedResponse FakeHttpServer::_next(const RecordedRequest& request) {
    if (_handler) return _handler(request);
    if (!_queue.isEmpty()) return _queue.takeFirst();
    return _fallback;
}

void FakeHttpServer::_accept() {
    // Drains every pending connection, because one signal can stand for several.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        ++_connections;
        // Shared with the lambda so the unparsed bytes live as long as the connection's slot.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // Loops so several requests arriving in one read are each recorded and answered in
            // order.
            while (std::optional<RecordedRequest> request = takeRequest(*buffer)) {
                _requests.append(*request);
                const ScriptedResponse response = _next(*request);
                // Emitted after the response is chosen, so a slot that enqueues responses affects
                // only later requests.
                emit requestReceived(int(_requests.size()) - 1);
                if (response.delayMs > 0) {
                    // The socket may be deleted via deleteLater before the timer fires; the
                    // QPointer turns that case into a skipped answer.
                    QPointer<QTcpSocket> guarded(socket);
                    QTimer::singleShot(response.delayMs, this, [this, guarded, response] {
                        if (guarded) _answer(guarded, response);
                    });
                } else {
                    _answer(socket, response);
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes that arrived before the slot was connected would otherwise wait for a readyRead
        // that may never come.
        if (socket->bytesAvailable() > 0) emit socket->readyRead();
    }
}

void FakeHttpServer::_answer(QTcpSocket* socket, const ScriptedResponse& response) {
    switch (response.kind) {
    case ScriptedResponse::Kind::stall:
        // Nothing is written, and the socket stays open until the client gives up or the
        // destructor aborts it.
        _stalled.append(socket);
        return;
    case ScriptedResponse::Kind::drop:
        // abort() closes at once and discards unwritten data, so the client sees the connection
        // end with no reply.
        socket->abort();
        return;
    case ScriptedResponse::Kind::raw:
        socket->write(response.body);
        // disconnectFromHost() lets the written bytes go out before closing.
        socket->disconnectFromHost();
        return;
    case ScriptedResponse::Kind::stallAfter:
        socket->write(response.body);
        _stalled.append(socket);
        return;
    case ScriptedResponse::Kind::respond: break;
    }
    // Example: text("hi") gives "HTTP/1.1 200 OK", its Content-Type, "Content-Length: 2",
    // "Connection: close", a blank line and "hi".
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (!hasHeader(response.headers, "Content-Length"))
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // The connection is closed after every response, whatever Connection header is scripted.
    if (!hasHeader(response.headers, "Connection")) out += "Connection: close\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);
    socket->disconnectFromHost();
}

std::optional<SelfSignedCertificate> makeSelfSignedCertificate() {
    // The folder and both PEM files are removed when it goes out of scope, after they have been
    // read.
    QTemporaryDir folder;
    if (!folder.isValid()) return std::nullopt;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    // Writes an unencrypted (-nodes) P-256 key and a certificate valid for one day, with CN and
    // subjectAltName 127.0.0.1.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath,
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // waitForFinished() also returns false when openssl could not start, so a missing program
    // yields nullopt; the wait is capped at 30 seconds.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return std::nullopt;
    SelfSignedCertificate made{QSslCertificate(certificateFile.readAll(), QSsl::Pem),
                               QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    // Null means the PEM did not parse, for example when the key is not EC.
    if (made.certificate.isNull() || made.key.isNull()) return std::nullopt;
    return made;
}

}  // namespace testing_support
