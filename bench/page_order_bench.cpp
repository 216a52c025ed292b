// Page order and merging at scale, side by side with the qpdf command line
// doing the same job on the same file in the same run.
//
//   build/bench/vellumor_bench --benchmark_filter=PageOrder
//
// Documents: the generated 1,000-page text document and, when the corpus is
// present, its 2,106-page file (a real book repeated 18 times).
// Jobs: "move" puts page 1 at the end (the order 2…n,1); "merge" joins the
// document with a copy of itself.
//
// BM_PageOrderCli: vellumor-pdf and /usr/bin/qpdf started as processes, file
// in and file out, run in pairs; counters: each one's median time and the
// median of the paired ratios (ratio_x = vellumor-pdf / qpdf).
// BM_PageOrderService: PdfService on bytes in memory; peak_mem_x is the peak
// resident memory during the operation above the resident memory before it,
// divided by the input size (for merge: the sum of both inputs).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "bench_documents.h"
#include "bench_memory.h"
#include "services/pdf_service.h"

using vellumor::PdfService;

namespace {

struct Input {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    QString copyPath;
    QString out;
    int pages = 0;

    explicit Input(QByteArray data) : bytes(std::move(data)) {
        path = dir.filePath(QStringLiteral("in.pdf"));
        copyPath = dir.filePath(QStringLiteral("copy.pdf"));
        out = dir.filePath(QStringLiteral("out.pdf"));
        for (const QString& p : {path, copyPath}) {
            QFile file(p);
            if (file.open(QIODevice::WriteOnly)) file.write(bytes);
        }
        pages = PdfService::inspect(bytes).pageCount;
    }
};

// 0: the generated 1,000-page document; 1: the corpus's 2,106-page file (may be empty).
Input* input(int which) {
    static Input generated(makeTextDocument(1000));
    static Input* corpus = [] {
        QFile file(QStringLiteral(VELLUMOR_CORPUS_DIR "/large/generated-geotopo-x18-2106pages.pdf"));
        return file.open(QIODevice::ReadOnly) ? new Input(file.readAll()) : nullptr;
    }();
    return which == 0 ? &generated : corpus;
}

QString tool() { return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/vellumor-pdf"); }

// Milliseconds the process took, or a negative number when it failed.
double timeProcess(const QString& program, const QStringList& arguments, QString* failure) {
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = program + QStringLiteral(": ") + QString::fromUtf8(process.readAll().left(300));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

void BM_PageOrderCli(benchmark::State& state) {
    Input* in = input(int(state.range(0)));
    if (!in) {
        state.SkipWithError("corpus not present");
        return;
    }
    const bool merge = state.range(1) == 1;
    QStringList ours;
    QStringList theirs;
    if (merge) {
        ours = {QStringLiteral("merge"), in->out, in->path, in->copyPath};
        theirs = {in->path, QStringLiteral("--pages"), QStringLiteral("."), in->copyPath, QStringLiteral("--"), in->out};
    } else {
        ours = {QStringLiteral("reorder"), in->path, in->out, QStringLiteral("--order"),
                QStringLiteral("2-%1,1").arg(in->pages)};
        theirs = {in->path, QStringLiteral("--pages"), QStringLiteral("."), QStringLiteral("2-z,1"), QStringLiteral("--"),
                  in->out};
    }
    std::vector<double> ourTimes, theirTimes, ratios;
    for (auto _ : state) {
        QString failure;
        const double a = timeProcess(tool(), ours, &failure);
        const double b = timeProcess(QStringLiteral("/usr/bin/qpdf"), theirs, &failure);
        if (a < 0 || b < 0) {
            state.SkipWithError(qPrintable(failure));
            return;
        }
        ourTimes.push_back(a);
        theirTimes.push_back(b);
        ratios.push_back(a / b);
    }
    state.counters["pages"] = in->pages;
    state.counters["vellumor_ms"] = median(ourTimes);
    state.counters["qpdf_ms"] = median(theirTimes);
    state.counters["ratio_x"] = median(ratios);
}

void BM_PageOrderService(benchmark::State& state) {
    Input* in = input(int(state.range(0)));
    if (!in) {
        state.SkipWithError("corpus not present");
        return;
    }
    const bool merge = state.range(1) == 1;
    QList<int> order;
    for (int i = 1; i < in->pages; ++i) order << i;
    order << 0;
    const QByteArray bytes = in->bytes;
    const QByteArray second(bytes.constData(), bytes.size());  // a separate copy, as a second file would be
    double worstPeak = 0;
    for (auto _ : state) {
        const long before = bench_memory::resetPeak();
        if (merge)
            benchmark::DoNotOptimize(PdfService::mergeBytes({bytes, second}));
        else
            benchmark::DoNotOptimize(PdfService::reorderPages(bytes, order));
        worstPeak = std::max(worstPeak, double(bench_memory::peakKb() - before) * 1024.0);
    }
    const double inputSize = double(bytes.size()) * (merge ? 2 : 1);
    state.counters["pages"] = in->pages;
    state.counters["doc_MB"] = inputSize / 1e6;
    state.counters["peak_mem_x"] = worstPeak / inputSize;
}

}  // namespace

// Arguments: document (0 generated 1,000 pages, 1 corpus 2,106 pages), job (0 move, 1 merge).
BENCHMARK(BM_PageOrderCli)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_PageOrderService)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
