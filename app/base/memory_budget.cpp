/*
 * Estimates free memory and turns it into a size limit for reading a whole file. The estimate
 * comes from the test override when one is set, else from /proc/meminfo's MemAvailable, else from
 * sysconf's available physical pages, and is -1 when none of these works. maxFileBytes allows a
 * quarter of it, or no limit at -1.
 */
#include "base/memory_budget.h"

#include <QFile>
#include <QLocale>
#include <atomic>
#include <limits>
#include <unistd.h>

namespace vellumor {

namespace {

std::atomic<qint64> pretendedFree{-1};

qint64 fromProcMeminfo() {
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith("MemAvailable:")) continue;
        bool ok = false;
        // "MemAvailable:" is 13 characters; the first token after it is the kB figure, so
        // 8,000,000 kB gives 8,192,000,000 bytes.
        const qint64 kb = line.mid(13).trimmed().split(' ').first().toLongLong(&ok);
        return ok ? kb * 1024 : -1;
    }
    return -1;
}

}  // namespace

qint64 availableMemoryBytes() {
    if (const qint64 pretended = pretendedFree.load(); pretended >= 0) return pretended;
    if (const qint64 known = fromProcMeminfo(); known >= 0) return known;
#ifdef _SC_AVPHYS_PAGES
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) return qint64(pages) * size;
#endif
    return -1;
}

qint64 maxFileBytes() {
    const qint64 free = availableMemoryBytes();
    return free < 0 ? std::numeric_limits<qint64>::max() : free / 4;
}

QString fileTooLargeMessage(qint64 size, qint64 limit) {
    const QLocale english(QLocale::English);
    // Sizes round up to whole MB while the limit below rounds down, so a file of 1,048,577 bytes
    // against a 1,048,576-byte limit reads as 2 MB against 1 MB.
    const auto mb = [&](qint64 bytes) { return english.toString((bytes + 1024 * 1024 - 1) / (1024 * 1024)); };
    return QStringLiteral("The file is %1 MB, more than the %2 MB that the free memory allows to open; close other "
                          "documents or programs and try again.")
        .arg(mb(size), english.toString(limit / (1024 * 1024)));
}

void setAvailableMemoryForTesting(std::optional<qint64> bytes) { pretendedFree = bytes.value_or(-1); }

}  // namespace vellumor
