#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests of network clients. Each
// request is recorded as it arrived (header names in their own case and
// order, the raw body) and answered by the next scripted response: a status
// with headers and body, a redirect, raw bytes, a stall (accepts and never
// answers) or a drop (closes without answering). listenTls() serves the same
// script over TLS with a given certificate.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace testing_support {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    HttpHeaders headers;
    QByteArray body;
    // The first header of that name, compared without case.
    std::optional<QByteArray> header(const QByteArray& name) const;
};

struct ScriptedResponse {
    enum class Kind { respond, stall, drop, raw, stallAfter };
    Kind kind = Kind::respond;
    int status = 200;
    HttpHeaders headers;  // Content-Length and Connection are added unless given
    QByteArray body;
    int delayMs = 0;  // waits this long before answering

    static ScriptedResponse json(QByteArray body, int status = 200);
    static ScriptedResponse text(QByteArray body, int status = 200);
    static ScriptedResponse redirect(const QUrl& location, int status = 302);
    static ScriptedResponse stall();
    static ScriptedResponse drop();
    // Written byte for byte, then the connection closes.
    static ScriptedResponse rawBytes(QByteArray bytes);
    // Written byte for byte, then nothing more while the connection stays open.
    static ScriptedResponse stallAfter(QByteArray bytes);
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // Plain HTTP on a free port of 127.0.0.1.
    bool listen();
    // HTTPS with this certificate and key on a free port of 127.0.0.1.
    bool listenTls(const QSslCertificate& certificate, const QSslKey& key);

    quint16 port() const;
    // "http://127.0.0.1:{port}{path}" (or https after listenTls).
    QUrl url(const QString& path = QStringLiteral("/")) const;

    // Responses are used in order; once they run out, the fallback answers
    // (404 unless set). A handler, when set, answers every request instead.
    void enqueue(ScriptedResponse response);
    void setFallback(ScriptedResponse response);
    void setHandler(std::function<ScriptedResponse(const RecordedRequest&)> handler);

    const QList<RecordedRequest>& requests() const { return _requests; }
    int requestCount() const { return int(_requests.size()); }
    // Connections accepted (a client that never sends a request counts too).
    int connectionCount() const { return _connections; }

signals:
    void requestReceived(int index);

private:
    void _accept();
    void _read(QTcpSocket* socket);
    void _answer(QTcpSocket* socket, const ScriptedResponse& response);
    ScriptedResponse _next(const RecordedRequest& request);

    std::unique_ptr<QTcpServer> _server;
    bool _tls = false;
    QList<ScriptedResponse> _queue;
    ScriptedResponse _fallback;
    std::function<ScriptedResponse(const RecordedRequest&)> _handler;
    QList<RecordedRequest> _requests;
    QList<QPointer<QTcpSocket>> _stalled;  // kept open until the server goes
    int _connections = 0;
};

// A self-signed certificate for 127.0.0.1 made with the openssl program (in
// a temporary folder); none when openssl is missing or fails.
struct SelfSignedCertificate {
    QSslCertificate certificate;
    QSslKey key;
};
std::optional<SelfSignedCertificate> makeSelfSignedCertificate();

}  // namespace testing_support
