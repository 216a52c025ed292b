/*
 * Connects one channel name to a BinaryMessenger in both directions. For incoming calls,
 * setMethodCallHandler wraps the handler in a messenger callback that decodes each message into a
 * MethodCall and passes the handler a MethodResult that owns the messenger's reply. For outgoing
 * calls, invokeMethod encodes the call and sends it. It then turns the reply callback into a
 * QFuture that the coroutine awaits, and maps the decoded reply kind to a value or an exception.
 * Both paths check the QPointer first, so a deleted messenger reads as null.
 */
#include "channel/method_channel.h"

#include <QFuture>
#include <QPromise>
#include <QCoroFuture>

namespace channel {

MethodChannel::MethodChannel(QString name, BinaryMessenger* messenger)
    : _name(std::move(name)), _messenger(messenger) {}

void MethodChannel::setMethodCallHandler(Handler handler) {
    // With no messenger, installing or removing a handler does nothing at all.
    if (!_messenger) return;
    if (!handler) {
        // An empty std::function clears the registration instead of installing a wrapper with
        // nothing to call.
        _messenger->setMessageHandler(_name, {});
        return;
    }
    _messenger->setMessageHandler(
        _name, [handler = std::move(handler)](const QByteArray& message, BinaryMessenger::Reply reply) {
            const auto call = MethodCodec::decodeCall(message);
            if (!call) {
                // Undecodable messages never reach the handler.
                reply(MethodCodec::encodeError({QStringLiteral("bad_message"),
                                                QStringLiteral("The message could not be decoded."), {}}));
                return;
            }
            // If the handler drops the MethodResult without answering, its destructor replies "not
            // implemented".
            handler(*call, std::make_unique<MethodResult>(std::move(reply)));
        });
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(const QString& method, const QVariant& arguments) const {
    // Later steps, including the throws after the co_await, use this copy instead of the member.
    const QString channelName = _name;
    // A missing messenger is reported like a noHandler reply, with handlerMissing set to true.
    if (!_messenger) throw MissingImplementationException(channelName, method, true);

    // The future carries the decoded reply as a plain value; errors are thrown
    // here, in the caller's coroutine, once it resumes.
    auto promise = std::make_shared<QPromise<MethodReply>>();
    QFuture<MethodReply> future = promise->future();
    // The promise is started before send, so it is already running whenever the reply callback
    // adds its result.
    promise->start();
    _messenger->send(channelName, MethodCodec::encodeCall({method, arguments}), [promise](const QByteArray& bytes) {
        const auto decoded = MethodCodec::decodeReply(bytes);
        MethodReply reply;
        if (decoded) {
            reply = *decoded;
        } else {
            // An undecodable reply becomes an error reply with code bad_reply, so the caller sees
            // a PlatformException.
            reply.kind = MethodReply::Kind::error;
            reply.error = {QStringLiteral("bad_reply"), QStringLiteral("The reply could not be decoded."), {}};
        }
        promise->addResult(reply);
        promise->finish();
    });
    const MethodReply reply = co_await future;
    switch (reply.kind) {
    case MethodReply::Kind::success:
        co_return reply.value;
    case MethodReply::Kind::error:
        throw PlatformException(reply.error);
    case MethodReply::Kind::notImplemented:
        throw MissingImplementationException(channelName, method, false);
    case MethodReply::Kind::noHandler:
        break;
    }
    // A noHandler reply breaks out of the switch and ends here, as does any value outside the
    // enum.
    throw MissingImplementationException(channelName, method, true);
}

}  // namespace channel
