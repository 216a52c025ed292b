// The poppler paths and vellumor-pdf as whole processes, each side by side with
// the qpdf command line doing the nearest same job on the same file.
//
//   build/bench/vellumor_bench --benchmark_filter=Native
//
// BM_NativeReorder / BM_NativeMerge: NativePdfService on bytes (pdfseparate +
// pdfunite, then one rewrite through the PDF library). BM_NativeCli*: the
// vellumor-pdf program started as a process, file in and file out.
// BM_NativeQpdf*: /usr/bin/qpdf started as a process for the same job.
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "services/native_pdf_service.h"
#include "support/await.h"

using vellumor::NativePdfService;

#include "bench_documents.h"

namespace {

constexpr int kPages = 1000;

struct Document {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    QString out;
    QString tool;  // vellumor-pdf beside this build's bench folder

    Document() {
        bytes = makeTextDocument(kPages);
        path = dir.filePath(QStringLiteral("in.pdf"));
        out = dir.filePath(QStringLiteral("out.pdf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        tool = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/vellumor-pdf");
    }
};

Document& document() {
    static Document doc;
    return doc;
}

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + QStringLiteral(" failed: ") + process.readAllStandardError()));
            return;
        }
    }
    state.counters["pages"] = kPages;
}

QList<int> reversedOrder() {
    QList<int> order;
    for (int i = kPages - 1; i >= 0; --i) order << i;
    return order;
}

void BM_NativeReorder(benchmark::State& state) {
    const QByteArray bytes = document().bytes;
    const QList<int> order = reversedOrder();
    for (auto _ : state) benchmark::DoNotOptimize(testing_support::await(NativePdfService::reorderPages(bytes, order)));
}

void BM_NativeQpdfReorder(benchmark::State& state) {
    runProcess(state, QStringLiteral("qpdf"),
               {QStringLiteral("--empty"), QStringLiteral("--pages"), document().path, QStringLiteral("z-1"),
                QStringLiteral("--"), document().out});
}

void BM_NativeMerge(benchmark::State& state) {
    const QByteArray bytes = document().bytes;
    for (auto _ : state) benchmark::DoNotOptimize(testing_support::await(NativePdfService::mergeLossless({bytes, bytes})));
}

void BM_NativeQpdfMerge(benchmark::State& state) {
    runProcess(state, QStringLiteral("qpdf"),
               {QStringLiteral("--empty"), QStringLiteral("--pages"), document().path, document().path,
                QStringLiteral("--"), document().out});
}

void BM_NativeCliRotateAll(benchmark::State& state) {
    runProcess(state, document().tool, {QStringLiteral("rotate-all"), document().path, document().out});
}

void BM_NativeQpdfRotateAll(benchmark::State& state) {
    runProcess(state, QStringLiteral("qpdf"), {document().path, QStringLiteral("--rotate=+90"), QStringLiteral("--"), document().out});
}

void BM_NativeCliInspect(benchmark::State& state) {
    runProcess(state, document().tool, {QStringLiteral("inspect"), document().path});
}

void BM_NativeQpdfInspect(benchmark::State& state) {
    runProcess(state, QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=pages"), document().path});
}

void BM_NativeCliReorder(benchmark::State& state) {
    runProcess(state, document().tool,
               {QStringLiteral("reorder"), document().path, document().out, QStringLiteral("--order"),
                QStringLiteral("%1-%2").arg(kPages / 2 + 1).arg(kPages) + QStringLiteral(",1-%1").arg(kPages / 2)});
}

}  // namespace

// pdfseparate writes one file per page and pdfunite repeats shared resources
// on every page, so the lossless reorder of 1,000 pages takes many seconds.
BENCHMARK(BM_NativeReorder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NativeQpdfReorder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeQpdfMerge)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeCliReorder)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NativeCliRotateAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeQpdfRotateAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeCliInspect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NativeQpdfInspect)->Unit(benchmark::kMillisecond)->Iterations(3);
