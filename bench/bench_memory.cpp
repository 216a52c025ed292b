#include "bench_memory.h"

#include <QByteArray>
#include <QFile>
#include <malloc.h>

namespace bench_memory {

namespace {
long readStatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
    return 0;
}
}  // namespace

long resetPeak() {
    malloc_trim(0);  // hand freed heap back, so that the resident size is what is live
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    return readStatusKb("VmRSS:");
}

long peakKb() { return readStatusKb("VmHWM:"); }

}  // namespace bench_memory
