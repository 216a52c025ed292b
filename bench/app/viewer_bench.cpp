// The viewer on a generated 2,000-page document: time to the first rendered
// page (next to Qt PDF alone), the longest stall of the UI thread while
// scrolling to the end, the render cache's peak size over the zoom range, and
// how much of the document a search scans before its first match.
// Run: build/bench/vellumor_app_bench
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "support/pdf_factory.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/search_result.h"

namespace {

// With the search word on every tenth page, the first match is page 10, and 200 of these pages
// carry it.
constexpr int kPages = 2000;
// Every viewer is shown at this size, and the Qt PDF baseline renders at its width so both rows
// draw a comparable image.
const QSize kViewerSize(1000, 800);

// "needle" on every tenth page (pages 10, 20, …).
const QByteArray& document() {
    // Built once on first call and then shared by every benchmark, so the cost of generating 2,000
    // pages stays out of the timed loops.
    static const QByteArray bytes = [] {
        QList<testing_support::PdfPageSpec> pages;
        for (int i = 1; i <= kPages; ++i) {
            testing_support::PdfPageSpec spec;
            spec.lines << QStringLiteral("Page %1").arg(i)
                       << QStringLiteral("Body text of the page with several ordinary words in it.");
            // True for i = 10, 20, …, 2000.
            if (i % 10 == 0) spec.lines << QStringLiteral("Here is the needle of this page.");
            pages << spec;
        }
        return testing_support::makePdf(pages);
    }();
    return bytes;
}

std::unique_ptr<vellumor::PdfViewer> showViewer() {
    auto viewer = std::make_unique<vellumor::PdfViewer>(document());
    viewer->resize(kViewerSize);
    viewer->show();
    return viewer;
}

bool waitFirstPage(vellumor::PdfViewer& viewer) {
    // Processes events while polling, for up to 60 s; returns false on timeout, which the callers
    // turn into a skipped run.
    return QTest::qWaitFor([&] { return viewer.visiblePagesRendered(); }, 60000);
}

void BM_ViewerTimeToFirstPage(benchmark::State& state) {
    (void)document();
    // The document() call just above forces generation before the loop, so the first iteration
    // times only the viewer.
    for (auto _ : state) {
        auto viewer = showViewer();
        if (!waitFirstPage(*viewer)) state.SkipWithError("the first page never rendered");
    }
}

// Qt PDF alone: load the same bytes and render page 1 at the viewer's width.
void BM_QPdfDocumentLoadAndRenderFirstPage(benchmark::State& state) {
    (void)document();
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(document());
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument pdf;
        pdf.load(&buffer);
        const QSizeF points = pdf.pagePointSize(0);
        // Keeps the page's aspect ratio at the viewer's width: a 600 × 800-point page gives 1000 ×
        // 1333 pixels, with the height truncated by the int cast.
        const QSize size(kViewerSize.width(), int(kViewerSize.width() * points.height() / points.width()));
        benchmark::DoNotOptimize(pdf.render(0, size));
    }
}

// Scrolls page by page from the first to the last page and reports the longest
// gap between two turns of the event loop.
void BM_ViewerScrollLongestStall(benchmark::State& state) {
    for (auto _ : state) {
        auto viewer = showViewer();
        if (!waitFirstPage(*viewer)) state.SkipWithError("the first page never rendered");
        QScrollBar* bar = viewer->verticalScrollBar();
        qint64 longest = 0;
        QElapsedTimer sinceTurn;
        sinceTurn.start();
        QTimer ticker;
        ticker.setInterval(0);
        // A zero-interval timer fires on each turn of the event loop. The largest gap between two
        // firings is therefore the longest time the UI thread was busy.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
        });
        ticker.start();
        while (bar->value() < bar->maximum()) {
            // Steps by half the viewport height, so every page passes through the view over
            // several steps before the value reaches the maximum.
            bar->setValue(bar->value() + viewer->viewport()->height() / 2);
            // Yields to the event loop so the ticker and the viewer's rendering both get turns
            // between steps.
            QTest::qWait(2);
        }
        ticker.stop();
        // nsecsElapsed() is in nanoseconds, so dividing by 1e6 gives milliseconds.
        state.counters["longest_stall_ms"] = double(longest) / 1e6;
    }
}

void BM_ViewerRenderCachePeak(benchmark::State& state) {
    for (auto _ : state) {
        auto viewer = showViewer();
        if (!waitFirstPage(*viewer)) state.SkipWithError("the first page never rendered");
        qint64 peak = 0;
        // 7 zoom levels × 4 pages gives 28 samples, and the counter keeps the largest.
        for (double zoom : {0.25, 0.5, 1.0, 2.0, 3.0, 4.0, 5.0}) {
            viewer->setZoom(zoom);
            for (int page : {1, 500, 1000, 2000}) {
                viewer->jumpToPage(page);
                // The result of the wait is ignored: after 10 s the cache is sampled anyway,
                // whether or not rendering finished.
                QTest::qWaitFor([&] { return viewer->visiblePagesRendered(); }, 10000);
                peak = std::max(peak, viewer->renderCacheBytes());
            }
        }
        state.counters["cache_peak_MiB"] = double(peak) / (1024.0 * 1024.0);
    }
}

void BM_ViewerSearchFirstMatch(benchmark::State& state) {
    for (auto _ : state) {
        auto viewer = showViewer();
        if (!waitFirstPage(*viewer)) state.SkipWithError("the first page never rendered");
        auto result = viewer->searchText(QStringLiteral("needle"));
        // Stops at the first match or at the end of the search, so the share below reflects how
        // far the search got before its first hit.
        if (!QTest::qWaitFor([&] { return result->hasMatches() || result->isFinished(); }, 60000))
            state.SkipWithError("the search never reported");
        // For example, 10 searched pages of 2,000 report 0.5. max(1, …) keeps a zero page count
        // from dividing by zero.
        state.counters["scanned_before_first_match_pct"] =
            100.0 * result->pagesSearched() / std::max(1, result->pageCount());
        result->clear();
    }
}

}  // namespace

BENCHMARK(BM_ViewerTimeToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QPdfDocumentLoadAndRenderFirstPage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewerScrollLongestStall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerRenderCachePeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerSearchFirstMatch)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    // Defaults to the offscreen platform so the benchmarks run without a display, but honours a
    // platform already set in the environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application object must exist before any viewer widget is created inside a benchmark.
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    // Exits with 1 on flags the benchmark library does not know, before any benchmark runs.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
