#pragma once
// The standard method-call codec. Every value is serialised with QDataStream as
// a QVariant, so a call's arguments and a reply are always copies: neither side
// can keep a reference into the other.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

#include "channel/platform_error.h"

namespace channel {

struct MethodCall {
    QString method;
    QVariant arguments;
};

// A decoded reply envelope.
struct MethodReply {
    enum class Kind { success, error, notImplemented, noHandler };
    Kind kind = Kind::noHandler;
    QVariant value;       // for success
    PlatformError error;  // for error
};

namespace MethodCodec {
QByteArray encodeCall(const MethodCall& call);
std::optional<MethodCall> decodeCall(const QByteArray& message);

QByteArray encodeSuccess(const QVariant& value);
QByteArray encodeError(const PlatformError& error);
QByteArray encodeNotImplemented();
// An empty reply (nobody handled the message) decodes as noHandler; a malformed
// one as nullopt.
std::optional<MethodReply> decodeReply(const QByteArray& reply);
}  // namespace MethodCodec

}  // namespace channel
