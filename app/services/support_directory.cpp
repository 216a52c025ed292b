/*
 * Builds the per-user Vellumor folder path from environment variables and Qt's standard locations,
 * taking the first non-empty source in turn; nothing is created on disk.
 */
#include "services/support_directory.h"

#include <QDir>
#include <QStandardPaths>

namespace vellumor {

namespace {

QString environmentValue(const char* name) {
    return qEnvironmentVariable(name);
}

}  // namespace

QString defaultSupportDirectory() {
    const QString appData = environmentValue("APPDATA");
#ifdef Q_OS_WIN
    QString base = appData;
    if (base.isEmpty()) base = environmentValue("HOME");
    if (base.isEmpty()) base = environmentValue("USERPROFILE");
    if (base.isEmpty()) base = QDir::tempPath();
    // cleanPath collapses doubled and trailing separators in the base, so a base ending in "/"
    // still gets exactly one separator before "Vellumor".
    return QDir::toNativeSeparators(QDir::cleanPath(base) + QStringLiteral("/Vellumor"));
#else
    QString base = appData;
    if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base) + QStringLiteral("/Vellumor");
#endif
}

}  // namespace vellumor
