#pragma once
// A failure the user can read: one complete sentence. Derived from QException
// so that it crosses QtConcurrent unchanged; the outermost command turns it
// into exactly one error toast.
#include <QException>
#include <QString>

namespace vellumor {

class UserError : public QException {
public:
    explicit UserError(QString message) : _message(std::move(message)), _utf8(_message.toUtf8()) {}
    const QString& message() const { return _message; }
    const char* what() const noexcept override { return _utf8.constData(); }
    void raise() const override { throw *this; }
    UserError* clone() const override { return new UserError(*this); }

private:
    QString _message;
    QByteArray _utf8;
};

}  // namespace vellumor
