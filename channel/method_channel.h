#pragma once
// A named channel carrying method calls over a BinaryMessenger with the
// standard codec. One side installs a handler; the other awaits invokeMethod.
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QCoroTask>
#include <functional>
#include <memory>

#include "channel/binary_messenger.h"
#include "channel/method_codec.h"
#include "channel/method_result.h"

namespace channel {

class MethodChannel {
public:
    using Handler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

    MethodChannel(QString name, BinaryMessenger* messenger);

    const QString& name() const { return _name; }

    // Installs the handler for this channel's name (an empty one removes it).
    void setMethodCallHandler(Handler handler);

    // Calls `method` on the other side. Returns the success value; throws
    // PlatformException for an error reply and MissingImplementationException
    // when no handler is registered or it answered "not implemented".
    QCoro::Task<QVariant> invokeMethod(const QString& method, const QVariant& arguments = {}) const;

private:
    QString _name;
    QPointer<BinaryMessenger> _messenger;
};

}  // namespace channel
