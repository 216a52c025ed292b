/*
 * Turns method calls and replies into QDataStream byte arrays and back. A call is the method name
 * followed by its arguments QVariant. A reply is a one-byte tag followed by that kind's payload,
 * and an empty reply stands for "no handler". Every stream goes through configured, so both ends
 * use one stream version for the QVariant format. Decoders return nullopt when the stream reports
 * a read error or the content is not acceptable.
 */
#include "channel/method_codec.h"

#include <QDataStream>
#include <QIODevice>

namespace channel {
namespace {

// These tag values are the wire format that decodeReply switches on, so both ends must agree on
// them.
constexpr quint8 kSuccess = 0;
constexpr quint8 kError = 1;
constexpr quint8 kNotImplemented = 2;

// Writer and reader must set the same version, or QVariant payloads may not read back.
QDataStream& configured(QDataStream& s) {
    s.setVersion(QDataStream::Qt_6_4);
    return s;
}

}  // namespace

QByteArray MethodCodec::encodeCall(const MethodCall& call) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    configured(s) << call.method << call.arguments;
    return out;
}

std::optional<MethodCall> MethodCodec::decodeCall(const QByteArray& message) {
    QDataStream s(message);
    MethodCall call;
    configured(s) >> call.method >> call.arguments;
    // A stream error catches truncated input, and an empty method name also counts as malformed,
    // so such a call never reaches a handler.
    if (s.status() != QDataStream::Ok || call.method.isEmpty()) return std::nullopt;
    return call;
}

QByteArray MethodCodec::encodeSuccess(const QVariant& value) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    configured(s) << kSuccess << value;
    return out;
}

QByteArray MethodCodec::encodeError(const PlatformError& error) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    configured(s) << kError << error.code << error.message << error.details;
    return out;
}

QByteArray MethodCodec::encodeNotImplemented() {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    configured(s) << kNotImplemented;
    return out;
}

std::optional<MethodReply> MethodCodec::decodeReply(const QByteArray& reply) {
    MethodReply r;
    // This is checked before any read: with no tag byte the read would fail and report the reply
    // as malformed instead of noHandler.
    if (reply.isEmpty()) {
        r.kind = MethodReply::Kind::noHandler;
        return r;
    }
    QDataStream s(reply);
    configured(s);
    quint8 tag = 0xff;
    // The reply is not empty here, so the first byte always reads, and any tag other than 0, 1 or
    // 2 gives nullopt.
    s >> tag;
    if (tag == kSuccess) {
        r.kind = MethodReply::Kind::success;
        s >> r.value;
    } else if (tag == kError) {
        r.kind = MethodReply::Kind::error;
        s >> r.error.code >> r.error.message >> r.error.details;
    } else if (tag == kNotImplemented) {
        r.kind = MethodReply::Kind::notImplemented;
    } else {
        return std::nullopt;
    }
    // This catches a truncated payload. For example, tag 1 followed only by a code string fails
    // here.
    if (s.status() != QDataStream::Ok) return std::nullopt;
    return r;
}

}  // namespace channel
