/*
 * Forwards each call to the attached viewer when there is one, and otherwise answers from the
 * remembered fields. _attach hands the stored wheel claim to a new viewer. _detach copies that
 * viewer's page count, page and zoom into the fields before dropping it, so reads between viewers
 * return the last known state.
 */
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/search_result.h"

#include <QtGlobal>

namespace vellumor {

PdfViewerController::PdfViewerController(QObject* parent) : QObject(parent) {}

PdfViewerController::~PdfViewerController() = default;

PdfViewer* PdfViewerController::viewer() const { return _viewer.data(); }

bool PdfViewerController::isReady() const { return _viewer && _viewer->state() == PdfViewer::State::ready; }

int PdfViewerController::pageCount() const { return _viewer ? _viewer->pageCount() : _pageCount; }

// A viewer that is still loading has no page to report, so the remembered page is returned
// instead.
int PdfViewerController::pageNumber() const {
    if (_viewer && _viewer->state() == PdfViewer::State::ready) return _viewer->currentPage();
    return _pageNumber;
}

double PdfViewerController::zoomLevel() const { return _viewer ? _viewer->zoom() : _zoom; }

void PdfViewerController::setZoomLevel(double level) {
    // Non-finite levels are ignored; the rest are clamped and stored, so 8.0 becomes 5.0 and 0.1
    // becomes 0.25.
    if (!qIsFinite(level)) return;
    _zoom = qBound(minZoom, level, maxZoom);
    if (_viewer) _viewer->setZoom(_zoom);
}

// Without a viewer, pages below 1 are ignored and a valid page is stored for pageNumber() to
// return.
void PdfViewerController::jumpToPage(int pageNumber) {
    if (_viewer) {
        _viewer->jumpToPage(pageNumber);
    } else if (pageNumber >= 1) {
        _pageNumber = pageNumber;
    }
}

std::shared_ptr<PdfSearchResult> PdfViewerController::searchText(const QString& text, bool caseSensitive) {
    if (_viewer) return _viewer->searchText(text, caseSensitive);
    // Without a viewer, the result is marked finished at once, so nothing is left waiting on it.
    auto result = std::make_shared<PdfSearchResult>(text, caseSensitive, 0);
    result->finish();
    return result;
}

void PdfViewerController::clearSearch() {
    if (_viewer) _viewer->clearSearch();
}

PdfTextSelection PdfViewerController::selection() const { return _viewer ? _viewer->selection() : PdfTextSelection{}; }

void PdfViewerController::clearSelection() {
    if (_viewer) _viewer->clearSelection();
}

void PdfViewerController::setWheelClaimed(bool claimed) {
    _wheelClaimed = claimed;
    if (_viewer) _viewer->setWheelClaimed(claimed);
}

bool PdfViewerController::isWheelClaimed() const { return _wheelClaimed; }

void PdfViewerController::_attach(PdfViewer* viewer) {
    _viewer = viewer;
    if (viewer) viewer->setWheelClaimed(_wheelClaimed);
}

void PdfViewerController::_detach(PdfViewer* viewer) {
    // A viewer that detaches after another has attached must not clear the newer one.
    if (_viewer != viewer) return;
    if (viewer) _remember(viewer->pageCount(), viewer->currentPage(), viewer->zoom());
    _viewer = nullptr;
}

void PdfViewerController::_remember(int pageCount, int pageNumber, double zoom) {
    _pageCount = pageCount;
    // Page 0 and non-positive or non-finite zooms leave the older values in place, but the page
    // count is always taken.
    if (pageNumber >= 1) _pageNumber = pageNumber;
    if (qIsFinite(zoom) && zoom > 0) _zoom = zoom;
}

}  // namespace vellumor
