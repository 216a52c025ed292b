#pragma once
// Reading and writing whole files off the UI thread. A write never leaves a
// half-written file: the bytes go to a temporary file in the same folder,
// are flushed to disk, and only then replace the target, so a failed write
// (full disk, read-only folder) leaves the file that was there untouched.
// Failures are UserError "The file could not be read or written." with the
// system's reason after it.
#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace vellumor {

QCoro::Task<QByteArray> readFileBytes(QString path);
QCoro::Task<> writeFileReplacing(QString path, QByteArray bytes);

// The same, on the calling thread.
QByteArray readFileBytesNow(const QString& path);
void writeFileReplacingNow(const QString& path, const QByteArray& bytes);

}  // namespace vellumor
