#pragma once
// One entry of a document's history: the complete PDF file of that version,
// what produced it and when. Immutable once made.
//
// The buffer is a QByteArray, so versions that hold the same bytes share one
// buffer, and copying a list of versions copies no document.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vellumor {

class DocumentVersion {
public:
    DocumentVersion(QByteArray bytes, QString label, QDateTime timestamp = QDateTime::currentDateTime())
        : _bytes(std::move(bytes)), _label(std::move(label)), _timestamp(std::move(timestamp)) {}

    const QByteArray& bytes() const { return _bytes; }
    const QString& label() const { return _label; }
    const QDateTime& timestamp() const { return _timestamp; }
    qint64 sizeInBytes() const { return _bytes.size(); }

private:
    QByteArray _bytes;
    QString _label;
    QDateTime _timestamp;
};

}  // namespace vellumor
