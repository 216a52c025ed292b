// Page previews of a generated 500-page text document at 40 dpi.
//
//   build/bench/vellumor_bench --benchmark_filter=Thumbnail
//
// BM_ThumbnailService_render: ThumbnailService::render end to end (the
// document written to a working file, pdftoppm, the pictures copied into the
// preview folder). BM_ThumbnailPdftoppmAlone: pdftoppm started directly on the
// same file, writing into an empty folder. Removing the folders afterwards is
// not timed in either row. Wall-clock time: the work happens in a child process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "bench_documents.h"
#include "services/native_pdf_service.h"
#include "services/thumbnail_service.h"
#include "support/await.h"

using vellumor::NativePdfService;
using vellumor::ThumbnailService;

namespace {

constexpr int kPages = 500;

struct Document {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;

    Document() {
        bytes = makeTextDocument(kPages);
        path = dir.filePath(QStringLiteral("in.pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
};

Document& document() {
    static Document doc;
    return doc;
}

void reportPages(benchmark::State& state) {
    state.counters["pages"] = kPages;
    state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThumbnailService_render(benchmark::State& state) {
    if (!NativePdfService::isAvailable()) {
        state.SkipWithError("poppler is not installed");
        return;
    }
    const QByteArray bytes = document().bytes;
    for (auto _ : state) {
        auto service = std::make_unique<ThumbnailService>();
        const auto thumbnails = testing_support::await(service->render(bytes));
        if (thumbnails.size() != kPages) {
            state.SkipWithError("the render did not give one picture per page");
            return;
        }
        state.PauseTiming();
        service.reset();  // removes the folder
        state.ResumeTiming();
    }
    reportPages(state);
}

void BM_ThumbnailPdftoppmAlone(benchmark::State& state) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    for (auto _ : state) {
        QTemporaryDir out(QDir(QDir::tempPath()).filePath(QStringLiteral("vellumor_bench_thumbs_XXXXXX")));
        QProcess process;
        process.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(ThumbnailService::fullDpi),
                                 document().path, out.filePath(QStringLiteral("thumb"))});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().left(300).constData());
            return;
        }
        state.PauseTiming();
        out.remove();
        state.ResumeTiming();
    }
    reportPages(state);
}

}  // namespace

BENCHMARK(BM_ThumbnailService_render)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ThumbnailPdftoppmAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
