#pragma once
// Errors that cross a method channel. A handler's error reply arrives as a
// PlatformException; a channel with no handler, or a handler that answers
// "not implemented", arrives as a MissingImplementationException so callers can
// tell "the other side refused" from "nobody is there".
#include <QException>
#include <QString>
#include <QVariant>

namespace channel {

struct PlatformError {
    QString code;
    QString message;
    QVariant details;  // optional; null when the handler attached none
};

class PlatformException : public QException {
public:
    explicit PlatformException(PlatformError error) : _error(std::move(error)), _what(describe().toUtf8()) {}
    const PlatformError& error() const { return _error; }
    QString code() const { return _error.code; }
    QString message() const { return _error.message; }
    QVariant details() const { return _error.details; }
    QString describe() const { return QStringLiteral("PlatformException(%1, %2)").arg(_error.code, _error.message); }
    const char* what() const noexcept override { return _what.constData(); }
    void raise() const override { throw *this; }
    PlatformException* clone() const override { return new PlatformException(*this); }

private:
    PlatformError _error;
    QByteArray _what;
};

class MissingImplementationException : public QException {
public:
    MissingImplementationException(QString channel, QString method, bool handlerMissing)
        : _channel(std::move(channel)), _method(std::move(method)), _handlerMissing(handlerMissing),
          _what(QStringLiteral("No implementation found for method %1 on channel %2").arg(_method, _channel).toUtf8()) {}
    QString channel() const { return _channel; }
    QString method() const { return _method; }
    // true: no handler is registered for the channel; false: the handler replied "not implemented".
    bool handlerMissing() const { return _handlerMissing; }
    const char* what() const noexcept override { return _what.constData(); }
    void raise() const override { throw *this; }
    MissingImplementationException* clone() const override { return new MissingImplementationException(*this); }

private:
    QString _channel;
    QString _method;
    bool _handlerMissing;
    QByteArray _what;
};

}  // namespace channel
