// Memory of a document's history: a 60 MiB document committed 40 times, each
// commit a new buffer, as real commands produce. The history budget must keep
// the peak within 512 MiB plus one document above what the process held before.
#include <benchmark/benchmark.h>

#include <QFile>

#include "models/document_controller.h"

namespace {

// Resident-set figures of this process in bytes, from /proc.
qint64 statusBytes(const char* key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void resetPeak() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    if (file.open(QIODevice::WriteOnly)) file.write("5");
}

void BM_HistoryOf60MiBDocumentWith40Commits(benchmark::State& state) {
    constexpr qint64 documentSize = 60LL * 1024 * 1024;
    qint64 peakOverBaseline = 0;
    int kept = 0;
    for (auto _ : state) {
        resetPeak();
        const qint64 baseline = statusBytes("VmRSS:");
        vellumor::DocumentController controller;
        controller.open(QByteArray(documentSize, 'a'), QStringLiteral("big.pdf"), QStringLiteral("/tmp/big.pdf"));
        for (int i = 0; i < 40; ++i) {
            // A command returns a new document: a fresh buffer, every page touched.
            QByteArray next(documentSize, char('b' + i % 20));
            controller.commit(next, QStringLiteral("Step %1").arg(i));
        }
        kept = controller.versionCount();
        peakOverBaseline = statusBytes("VmHWM:") - baseline;
        benchmark::DoNotOptimize(controller.historyBytes());
    }
    state.counters["peak_MiB"] = double(peakOverBaseline) / (1024 * 1024);
    state.counters["budget_plus_one_MiB"] =
        double(vellumor::DocumentController::maxHistoryBytes + documentSize) / (1024 * 1024);
    state.counters["versions_kept"] = kept;
}

}  // namespace

BENCHMARK(BM_HistoryOf60MiBDocumentWith40Commits)->Iterations(1)->Unit(benchmark::kMillisecond);
