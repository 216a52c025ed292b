// Pointer moves over the editor's document area on a generated 200-page
// document, with a stamp armed (the preview follows the pointer) and unarmed.
// Run: build/bench/vellumor_app_bench --benchmark_filter=PointerMoves
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <benchmark/benchmark.h>
#include <memory>

#include "screens/editor_screen.h"
#include "support/pdf_factory.h"
#include "widgets/pdf_viewer/pdf_viewer.h"

namespace {

// kMoves is the number of pointer moves sent in each timed iteration.
constexpr int kPages = 200;
constexpr int kMoves = 200;

struct Editor {
    std::unique_ptr<vellumor::EditorScreen> screen;
    vellumor::EditorScreen::TabPtr tab;
    vellumor::PdfViewer* viewer = nullptr;

    // Thumbnail rendering is switched off so only the viewer's work is measured. The wait
    // refreshes the screen on each poll and lasts up to 60 s for the viewer to be ready with its
    // visible pages rendered.
    Editor() {
        screen = std::make_unique<vellumor::EditorScreen>();
        screen->services().renderThumbnails = nullptr;
        screen->_showThumbnails = false;
        screen->resize(1280, 860);
        screen->show();
        tab = screen->tabs().openForFile();
        screen->_loadIntoTab(tab, testing_support::makeNumberedPdf(kPages, 20), "bench.pdf", "/tmp/bench.pdf");
        QTest::qWaitFor(
            [&] {
                screen->refresh();
                viewer = screen->viewerOf(tab.get());
                return tab->info && viewer && viewer->state() == vellumor::PdfViewer::State::ready &&
                       viewer->visiblePagesRendered();
            },
            60000);
    }
};

// Built once and shared by both benchmarks, so the 200-page load is not timed.
Editor& editor() {
    static Editor e;
    return e;
}

void movePointer(benchmark::State& state, bool armed) {
    Editor& e = editor();
    if (!e.viewer) {
        state.SkipWithError("the document did not load");
        return;
    }
    // Clears any placement left from an earlier run; the reset at the end leaves the tab unarmed
    // for the next benchmark.
    e.screen->_resetPlacementOn(e.tab);
    if (armed) {
        // Arms stamp placement with a copy of the preset labelled "APPROVED".
        e.tab->pendingStamp = std::make_shared<const vellumor::StampPreset>(*vellumor::StampPreset::byLabel("APPROVED"));
        e.tab->mode = vellumor::PlacementMode::stamp;
    }
    e.screen->refresh();
    QWidget* target = e.viewer->viewport();
    // Moves stay 40 px inside the viewport's edges.
    const QRect area = target->rect().adjusted(40, 40, -40, -40);
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            // Steps of 37 and 53 pixels, wrapped by the area's size, scatter the points: move 1
            // lands at (left + 37, top + 53).
            const QPointF at(area.left() + (i * 37) % area.width(), area.top() + (i * 53) % area.height());
            QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            // Processing events after every move includes the repaint each move causes in the
            // timing.
            QApplication::processEvents();  // the repaint that follows
        }
    }
    state.counters["moves"] = kMoves;
    e.screen->_resetPlacementOn(e.tab);
}

void BM_PointerMoves_unarmed(benchmark::State& state) { movePointer(state, false); }
void BM_PointerMoves_stampArmed(benchmark::State& state) { movePointer(state, true); }

}  // namespace

BENCHMARK(BM_PointerMoves_unarmed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PointerMoves_stampArmed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
