/*
 * Serves credential-store calls by turning each one into a shared Request and running it on the
 * backend. HandleCredentialsCall checks the argument map, fills a Request and hands it to
 * _dispatch. When the backend says it blocks, the constructor starts one worker thread with a
 * context object living on it. _dispatch then queues each Request there and queues its answer back
 * to the channel's thread; otherwise perform and answer run inline. The Request carries the
 * outcome between the two steps, so the backend is touched only in perform and the MethodResult
 * only in answer.
 */
#include "host/credentials_channel.h"

#include <QMetaObject>
#include <QThread>

namespace host {

// Leaves `out` untouched on every false return; for example {"account": 5} gives false, because
// the value's type is int and not QString.
bool GetStringArgument(const QVariant& arguments, const QString& key, QString& out) {
    if (arguments.typeId() != QMetaType::QVariantMap) return false;
    const QVariantMap map = arguments.toMap();
    const auto it = map.constFind(key);
    if (it == map.constEnd() || it->typeId() != QMetaType::QString) return false;
    out = it->toString();
    return true;
}

// One well-formed call on its way to the store, and what the store said.
struct CredentialsChannel::Request {
    enum class Kind { read, write, remove, available };
    Kind kind = Kind::read;
    std::string account;
    std::string secret;
    std::string label;
    // Emptied by answer, so a second answer call sends nothing.
    std::unique_ptr<channel::MethodResult> result;

    // Filled by the store call, sent by `answer`.
    bool failed = false;
    QVariant value;
    QString code;
    QString message;

    // Runs on whichever thread _dispatch chose. A read that finds no secret and reports no error
    // leaves value a null QVariant, which answer sends as a success.
    void perform(CredentialBackend& backend) {
        std::optional<CredentialError> refusal;
        switch (kind) {
        case Kind::read: {
            CredentialRead read = backend.read(account);
            refusal = std::move(read.error);
            // Built from the byte count rather than a terminator, so a secret with a zero byte
            // inside keeps its full length.
            if (read.secret) value = QString::fromUtf8(read.secret->data(), qsizetype(read.secret->size()));
            break;
        }
        case Kind::write:
            refusal = backend.write(account, secret, label);
            // Set before the refusal is known; a refused write has this replaced by a null
            // QVariant below.
            value = true;
            break;
        case Kind::remove:
            refusal = backend.remove(account);
            value = true;
            break;
        // Never yields a refusal, so "available" always ends in success with the backend's answer.
        case Kind::available:
            value = backend.available();
            break;
        }
        secret.clear();  // not needed beyond the store call
        if (refusal) {
            failed = true;
            value = QVariant();
            code = QString::fromStdString(refusal->code);
            message = QString::fromStdString(refusal->message);
        }
    }

    // Sends at most once: the result is reset after use, and a request without one is skipped.
    void answer() {
        if (!result) return;
        if (failed)
            result->error(code, message);
        else
            result->success(value);
        result.reset();
    }
};

CredentialsChannel::CredentialsChannel(channel::BinaryMessenger* messenger, std::unique_ptr<CredentialBackend> backend)
    : _channel(kCredentialsChannel, messenger), _backend(std::move(backend)) {
    // Decided once, at construction, for every later call.
    if (_backend->blocks()) {
        _worker = new QThread;
        _worker->setObjectName(QStringLiteral("vellumor credentials"));
        _workerContext = new QObject;
        _workerContext->moveToThread(_worker);
        _worker->start();
    }
    _channel.setMethodCallHandler(
        [this](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
            HandleCredentialsCall(call, std::move(result));
        });
}

CredentialsChannel::~CredentialsChannel() {
    _channel.setMethodCallHandler({});
    if (_worker) {
        // The call in flight ends now; calls still queued are dropped and
        // answered "not implemented" as their results go.
        _backend->cancel();
        _worker->quit();
        _worker->wait();
        delete _workerContext;
        delete _worker;
    }
}

void CredentialsChannel::HandleCredentialsCall(const channel::MethodCall& call,
                                               std::unique_ptr<channel::MethodResult> result) {
    // The account comes first, whatever the method.
    QString account;
    // Checked before the method name, so an unknown method sent without an account gets
    // bad_request rather than "not implemented".
    if (!GetStringArgument(call.arguments, QStringLiteral("account"), account) || account.isEmpty()) {
        result->error(QStringLiteral("bad_request"), QStringLiteral("an account name is required"));
        return;
    }
    auto request = std::make_shared<Request>();
    request->account = account.toStdString();
    if (call.method == QLatin1String("write")) {
        QString secret;
        if (!GetStringArgument(call.arguments, QStringLiteral("secret"), secret)) {
            result->error(QStringLiteral("bad_request"), QStringLiteral("a secret is required"));
            return;
        }
        QString label;  // absent: no label
        // The return value is ignored on purpose: a missing or non-string label leaves an empty
        // string.
        GetStringArgument(call.arguments, QStringLiteral("label"), label);
        request->kind = Request::Kind::write;
        request->secret = secret.toStdString();
        request->label = label.toStdString();
    } else if (call.method == QLatin1String("read")) {
        request->kind = Request::Kind::read;
    } else if (call.method == QLatin1String("delete")) {
        request->kind = Request::Kind::remove;
    } else if (call.method == QLatin1String("available")) {
        request->kind = Request::Kind::available;
    } else {
        result->notImplemented();
        return;
    }
    // Moved in only after every check passed, so each early return above answered on the caller's
    // result directly.
    request->result = std::move(result);
    _dispatch(std::move(request));
}

void CredentialsChannel::_dispatch(std::shared_ptr<Request> request) {
    // Inline path: the answer is sent before HandleCredentialsCall returns.
    if (!_worker) {
        request->perform(*_backend);
        request->answer();
        return;
    }
    // The worker runs one call at a time, in arrival order, and hands each
    // answer back to this thread. The destructor waits for the worker, so
    // `this` outlives every answer posted to it.
    std::shared_ptr<CredentialBackend> backend = _backend;
    QMetaObject::invokeMethod(
        _workerContext,
        [this, backend, request] {
            request->perform(*backend);
            // Posted to `this`, which lives on the channel's thread, so the MethodResult is used
            // only on that thread.
            QMetaObject::invokeMethod(this, [request] { request->answer(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

std::unique_ptr<CredentialsChannel> registerCredentialsChannel(channel::BinaryMessenger* messenger) {
    return std::make_unique<CredentialsChannel>(messenger, makeSystemCredentialBackend());
}

}  // namespace host
