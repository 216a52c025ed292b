/*
 * Holds the messenger's reply callback and lets a handler answer exactly once. Each public answer
 * is encoded by MethodCodec and goes through send. If the object is destroyed unanswered, it sends
 * "not implemented" itself.
 */
#include "channel/method_result.h"

#include <QDebug>

#include "channel/method_codec.h"

namespace channel {

MethodResult::MethodResult(BinaryMessenger::Reply reply) : _reply(std::move(reply)) {}

MethodResult::~MethodResult() {
    if (!_answered) send(MethodCodec::encodeNotImplemented());
}

void MethodResult::success(const QVariant& value) { send(MethodCodec::encodeSuccess(value)); }

void MethodResult::error(const QString& code, const QString& message, const QVariant& details) {
    send(MethodCodec::encodeError({code, message, details}));
}

void MethodResult::notImplemented() { send(MethodCodec::encodeNotImplemented()); }

void MethodResult::send(const QByteArray& bytes) {
    if (_answered) {
        qWarning() << "A method call was answered twice; the second answer is ignored.";
        return;
    }
    // The flag is set before the callback runs, so a second answer made from inside the reply is
    // also ignored.
    _answered = true;
    if (_reply) _reply(bytes);
}

}  // namespace channel
