#pragma once
// Internal helpers of NativePdfService: working folders and file access.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "services/user_error.h"

namespace vellumor::native_work {

// A new, uniquely named folder in the system's temporary folder whose name
// starts with prefix. It and everything in it is removed when the object goes
// away, on success and on failure alike; a failure to remove is ignored.
class WorkFolder {
public:
    explicit WorkFolder(const QString& prefix);
    QString path() const { return _dir.path(); }
    QString file(const QString& name) const;

private:
    QTemporaryDir _dir;
};

QString fileErrorMessage();
// Both fail with the file-system message.
void writeBytes(const QString& path, const QByteArray& bytes);
QByteArray readBytes(const QString& path);
// Files directly in folder whose names match pattern, sorted by full path.
QStringList sortedFiles(const QString& folder, const QRegularExpression& pattern);

}  // namespace vellumor::native_work
