#pragma once
// The PDF viewer control: shows PDF bytes from memory as a continuous column
// of pages, with zoom, text selection, search highlights and taps reported in
// page coordinates.
//
// Loading starts at construction on the viewer's worker thread; every report
// arrives through the event loop, so signals connected right after
// construction see all of them. Rendering and searching happen on that worker
// thread too; the widget only paints what is ready and a page-coloured
// placeholder for the rest.
#include "widgets/pdf_viewer/pdf_viewer_types.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <memory>
#include <optional>

class QPdfDocument;

namespace vellumor {

class PdfViewerController;
class PdfSearchResult;

class PdfViewer : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };

    // `controller` (may be null) is the tab's controller; the viewer attaches
    // itself to it and takes over the controller's wheel claim.
    explicit PdfViewer(const QByteArray& bytes, PdfViewerController* controller = nullptr,
                       const PdfViewerOptions& options = {}, QWidget* parent = nullptr);
    ~PdfViewer() override;

    PdfViewerController* controller() const;
    State state() const;
    // The readable description of a load failure; empty otherwise.
    QString loadError() const;

    int pageCount() const;
    // 1-based number of the page holding the viewport's centre; 0 until loaded.
    int currentPage() const;
    double zoom() const;
    void setZoom(double level);
    void jumpToPage(int pageNumber);

    std::shared_ptr<PdfSearchResult> searchText(const QString& text, bool caseSensitive = false);
    void clearSearch();
    std::shared_ptr<PdfSearchResult> searchResult() const;

    PdfTextSelection selection() const;
    void clearSelection();
    // Copies the selected text to the clipboard (Ctrl+C does the same).
    void copySelection() const;

    void setWheelClaimed(bool claimed);
    bool isWheelClaimed() const;

    // Mapping between the viewport (the scrolled area's widget, viewport())
    // and page coordinates. Pages are 1-based.
    std::optional<PdfTapDetails> pageAt(const QPointF& viewportPosition) const;
    QPointF mapFromPage(int page, const QPointF& pagePosition) const;
    QRectF pageRectInViewport(int page) const;

    // True when every page on screen shows an image rendered at its current
    // size (nothing is waiting for the renderer).
    bool visiblePagesRendered() const;

    // Bytes held by rendered page images right now.
    qint64 renderCacheBytes() const;

    // The loaded document (the text layer the coordinates refer to); null
    // until loaded. UI thread only.
    QPdfDocument* document() const;

signals:
    void documentLoaded(int pageCount);
    void loadFailed(const QString& description);
    void pageChanged(int page);
    void zoomChanged(double zoom);
    void textSelectionChanged(const vellumor::PdfTextSelection& selection);
    void tapped(const vellumor::PdfTapDetails& tap);
    // A page image arrived from the renderer (1-based page).
    void pageRendered(int page);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace vellumor
