#pragma once
// The per-tab handle through which the editor drives the tab's PDF viewer.
//
// A tab keeps one controller for its whole life. Every new revision of the
// document gets a fresh PdfViewer widget, which attaches itself to the tab's
// controller when it is created and detaches when it is destroyed; between
// viewers the controller keeps the last page and zoom it knew.
#include "widgets/pdf_viewer/pdf_viewer_types.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace vellumor {

class PdfViewer;
class PdfSearchResult;

class PdfViewerController : public QObject {
    Q_OBJECT
public:
    // The viewer's own limits on the zoom level.
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 5.0;

    explicit PdfViewerController(QObject* parent = nullptr);
    ~PdfViewerController() override;

    // The attached viewer, or none.
    PdfViewer* viewer() const;
    // True once the attached viewer has loaded its document.
    bool isReady() const;

    // 0 until a document is loaded.
    int pageCount() const;
    // 1-based number of the page that holds the viewport's centre (the last
    // known one when no viewer is attached); 0 before anything was loaded.
    int pageNumber() const;
    // The zoom level: 1.0 fits the page width to the viewer's width.
    double zoomLevel() const;

    // Clamped to [minZoom, maxZoom]; the viewer reports the change.
    void setZoomLevel(double level);
    // Scrolls so that the top of the 1-based page is at the top of the view.
    // Before the document has loaded the request is kept and applied on load.
    void jumpToPage(int pageNumber);

    // Starts a search in the background and returns its result at once; the
    // result fills in page by page. Any previous search of this viewer is
    // cleared first. Without a loaded document the result is finished and empty.
    std::shared_ptr<PdfSearchResult> searchText(const QString& text, bool caseSensitive = false);
    // Clears the current search and every highlight.
    void clearSearch();

    // The current text selection (empty when none) and clearing it.
    PdfTextSelection selection() const;
    void clearSelection();

    // While the editor has claimed the wheel (an armed placement), Ctrl/Meta +
    // wheel and pinch gestures do not zoom; modified wheel events are left to
    // the viewer's parent. Plain wheel scrolling stays.
    void setWheelClaimed(bool claimed);
    bool isWheelClaimed() const;

private:
    friend class PdfViewer;
    void _attach(PdfViewer* viewer);
    void _detach(PdfViewer* viewer);
    void _remember(int pageCount, int pageNumber, double zoom);

    QPointer<PdfViewer> _viewer;
    int _pageCount = 0;
    int _pageNumber = 0;
    double _zoom = 1.0;
    bool _wheelClaimed = false;
};

}  // namespace vellumor
