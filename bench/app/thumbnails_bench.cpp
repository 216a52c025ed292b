// The page previews of a generated 500-page document inside the editor:
// the time from loading the bytes to all 500 pictures in the tab and the
// thumbnails panel repainted with them, next to pdftoppm alone at the same
// 40 dpi on the same file; and the longest stall of the UI thread (the largest
// gap between the ticks of a 5 ms timer) while the previews render and while
// the panel is scrolled from the first tile to the last.
// Run: build/bench/vellumor_app_bench --benchmark_filter=Previews
// Wall-clock times: the rendering happens in a child process.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#include "screens/editor_screen.h"
#include "services/native_pdf_service.h"
#include "services/thumbnail_service.h"
#include "support/await.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/thumbnails/page_thumbnails_panel.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

using vellumor::EditorScreen;

namespace {

constexpr int kPages = 500;
constexpr int kTickMs = 5;

struct Document {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;

    Document() {
        bytes = testing_support::makeNumberedPdf(kPages);
        path = dir.filePath(QStringLiteral("numbered.pdf"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    }
};

Document& document() {
    static Document doc;
    return doc;
}

// The longest gap between two ticks of a 5 ms timer while it runs.
class StallMeter {
public:
    StallMeter() {
        _ticker.setInterval(kTickMs);
        _ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&_ticker, &QTimer::timeout, [this] {
            _longest = std::max(_longest, _sinceTick.nsecsElapsed());
            _sinceTick.restart();
        });
        _sinceTick.start();
        _ticker.start();
    }
    double longestMs() {
        _longest = std::max(_longest, _sinceTick.nsecsElapsed());
        return double(_longest) / 1e6;
    }

private:
    QTimer _ticker;
    QElapsedTimer _sinceTick;
    qint64 _longest = 0;
};

void reportLoad(benchmark::State& state) {
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly)) state.counters["load_1min"] = loadavg.readAll().split(' ').value(0).toDouble();
}

std::unique_ptr<EditorScreen> showEditor() {
    auto editor = std::make_unique<EditorScreen>();
    editor->resize(1280, 860);
    editor->show();
    QTest::qWaitForWindowExposed(editor.get());
    return editor;
}

// Loads the document and waits until every page has its picture in the tab
// and the panel has painted pictures. False on a timeout.
bool loadAndWaitForPreviews(EditorScreen& editor) {
    testing_support::await(editor._loadBytes(document().bytes, QStringLiteral("numbered.pdf"), QString()));
    const EditorScreen::TabPtr tab = editor._tab();
    return QTest::qWaitFor(
        [&] {
            auto* panel = editor.thumbnailsPanel();
            return !tab->thumbnailsLoading && tab->thumbnails.size() == kPages && panel &&
                   panel->imageReadCount() > 0;
        },
        120000);
}

void BM_EditorPreviewsLoadToAllPictures(benchmark::State& state) {
    if (!vellumor::NativePdfService::isAvailable()) {
        state.SkipWithError("poppler is not installed");
        return;
    }
    (void)document();
    double stall = 0;
    for (auto _ : state) {
        auto editor = showEditor();
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        if (!loadAndWaitForPreviews(*editor)) {
            state.SkipWithError("the previews never arrived");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        stall = std::max(stall, meter.longestMs());
        editor.reset();
        vellumor::AppToast::dismissAll();
    }
    state.counters["longest_stall_ms"] = stall;
    reportLoad(state);
}

// pdftoppm started directly on the same file at the same resolution.
void BM_PreviewsPdftoppmAlone(benchmark::State& state) {
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) {
        state.SkipWithError("pdftoppm is not installed");
        return;
    }
    (void)document();
    for (auto _ : state) {
        QTemporaryDir out(QDir(QDir::tempPath()).filePath(QStringLiteral("vellumor_bench_previews_XXXXXX")));
        QElapsedTimer clock;
        clock.start();
        QProcess process;
        process.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"),
                                 QString::number(vellumor::ThumbnailService::fullDpi), document().path,
                                 out.filePath(QStringLiteral("thumb"))});
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            state.SkipWithError(process.readAllStandardError().left(300).constData());
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (QDir(out.path()).entryList(QDir::Files).size() != kPages) {
            state.SkipWithError("pdftoppm did not write one picture per page");
            return;
        }
    }
    reportLoad(state);
}

// With every picture made, the panel is scrolled half a view at a time from
// the first tile to the last; the tiles read their pictures as they come into view.
void BM_PreviewsPanelScrollLongestStall(benchmark::State& state) {
    if (!vellumor::NativePdfService::isAvailable()) {
        state.SkipWithError("poppler is not installed");
        return;
    }
    for (auto _ : state) {
        auto editor = showEditor();
        if (!loadAndWaitForPreviews(*editor)) {
            state.SkipWithError("the previews never arrived");
            return;
        }
        auto* list = editor->thumbnailsPanel()->findChild<vellumor::ThumbnailListView*>();
        QScrollBar* bar = list->verticalScrollBar();
        const int readBefore = editor->thumbnailsPanel()->imageReadCount();
        StallMeter meter;
        QElapsedTimer clock;
        clock.start();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + list->viewport()->height() / 2);
            QTest::qWait(2);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        state.counters["longest_stall_ms"] = meter.longestMs();
        state.counters["pictures_read"] = editor->thumbnailsPanel()->imageReadCount() - readBefore;
        editor.reset();
        vellumor::AppToast::dismissAll();
    }
    reportLoad(state);
}

}  // namespace

BENCHMARK(BM_EditorPreviewsLoadToAllPictures)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PreviewsPdftoppmAlone)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PreviewsPanelScrollLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
