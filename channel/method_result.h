#pragma once
// The answer a method-call handler gives: success, error or "not implemented",
// exactly once. Later answers are ignored; a result dropped without an answer
// replies "not implemented".
#include <QVariant>
#include <memory>

#include "channel/binary_messenger.h"
#include "channel/platform_error.h"

namespace channel {

class MethodResult {
public:
    explicit MethodResult(BinaryMessenger::Reply reply);
    ~MethodResult();
    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const QVariant& value = {});
    void error(const QString& code, const QString& message, const QVariant& details = {});
    void notImplemented();
    bool answered() const { return _answered; }

private:
    void send(const QByteArray& bytes);
    BinaryMessenger::Reply _reply;
    bool _answered = false;
};

}  // namespace channel
