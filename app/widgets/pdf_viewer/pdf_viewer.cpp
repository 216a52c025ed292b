/*
 * Shows a PDF given as bytes in a scroll area, with pages rendered off the UI thread, text
 * selection and search. startLoading() hands the bytes to a RenderWorker, which opens the document
 * and renders the first page. onLoaded() then lays out every page as if it matched the first one
 * while the real page geometry is read in the background. onGeometry() applies that geometry and
 * becomeReady() switches to the ready state, running any jump or search requested earlier.
 * Painting, scrolling, resizing and a settled zoom all call requestRenders(), which turns the
 * visible pages into wishes for PageRenderCache; renders come back through the worker's callback
 * and trigger a repaint. Search results carry an id, and results with an id other than searchId
 * are ignored.
 */
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/accessible_roles.h"

#include "main/theme.h"
#include "widgets/pdf_viewer/page_layout.h"
#include "widgets/pdf_viewer/page_render_cache.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/pdf_viewer/render_worker.h"
#include "widgets/pdf_viewer/search_result.h"
#include "widgets/pdf_viewer/text_selection.h"
#include "widgets/pdf_viewer/viewer_document.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPdfDocument>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vellumor {

namespace {

// How long the zoom level must stay put before visible pages are rendered
// again at the new size; until then their old images are scaled.
constexpr int rerenderDelayMs = 150;
// Scrolling by arrow keys, in logical pixels.
constexpr int lineStep = 48;

}  // namespace

struct PdfViewer::Private {
    PdfViewer* q;
    QByteArray bytes;
    PdfViewerOptions options;
    QPointer<PdfViewerController> controller;

    State state = State::loading;
    QString error;
    QPdfDocument* document = nullptr;  // owned by the worker
    int pageCount = 0;
    PageLayout layout;

    std::unique_ptr<RenderWorker> worker;
    std::unique_ptr<PageRenderCache> cache;
    QTimer rerenderTimer;
    QFutureWatcher<QList<PageGeometry>> geometryWatcher;

    // What the worker reads to render the first page before the UI lays out.
    std::atomic<double> hintWidth{800};
    std::atomic<double> hintZoom{1.0};
    std::atomic<double> hintDpr{1.0};

    int currentPage = 0;  // 1-based, as last reported
    int pendingJump = 0;  // 1-based page to show once ready
    // While set, zoom gestures and modified wheel turns are ignored so that another receiver gets
    // them.
    bool wheelClaimed = false;

    // Selection.
    std::unique_ptr<TextSelector> selector;
    PdfTextSelection selection;
    bool pressed = false;
    bool dragging = false;
    // Set by a double click so that the release that follows neither clears the new word selection
    // nor counts as a tap.
    bool doubleClicked = false;
    QPointF pressPosition;  // viewport
    QPointF dragPosition;   // viewport, latest
    QTimer autoScroll;      // scrolls while a drag is held beyond the top or bottom edge
    // -1 means no press landed on a page; extendDragSelection() then does nothing.
    int anchorPage = -1;
    QPointF anchorPoint;  // page coordinates

    // Search.
    std::shared_ptr<PdfSearchResult> search;
    // Raised by each start and stop, so worker callbacks carrying an older id are dropped.
    quint64 searchId = 0;
    // Set when a search is asked for before the document is ready; becomeReady() starts it.
    bool searchWaitsForLoad = false;

    explicit Private(PdfViewer* viewer) : q(viewer) {}

    // The scroll bar values are the content coordinates of the viewport's top-left corner, and
    // toContent() and toViewport() add or remove them.
    QPointF scrollOffset() const {
        return QPointF(q->horizontalScrollBar()->value(), q->verticalScrollBar()->value());
    }
    QPointF toContent(const QPointF& viewportPoint) const { return viewportPoint + scrollOffset(); }
    QPointF toViewport(const QPointF& contentPoint) const { return contentPoint - scrollOffset(); }

    void startLoading();
    void onLoaded(LoadedDocument loaded, int firstPage, const QImage& firstImage);
    QSize firstPageSize(const QSizeF& points) const;
    void onGeometry();
    void becomeReady();
    void applyGeometry(QList<PageGeometry> pages);

    // Relayout keeping the page point under `viewportPoint` where it is.
    template <typename Change>
    void relayoutAround(const QPointF& viewportPoint, Change change);
    void updateScrollBars();
    void scrollToPage(int pageNumber);
    void updateCurrentPage();
    void requestRenders();
    // The device-pixel size the page is drawn at now, and the part of it on
    // screen in those pixels.
    QSize pixelSizeOf(int page) const;
    QRect visiblePixels(int page) const;

    void setZoomAround(double level, const QPointF& viewportPoint);

    void setSelection(const PdfTextSelection& next, bool report);
    // A rectangle of Qt PDF space on a page (0-based) as a rectangle of the page as shown.
    QRectF shownRect(int index, const QRectF& rect) const {
        if (index < 0 || index >= layout.pageCount() || rect.isNull()) return {};
        const PageGeometry& page = layout.page(index);
        return QRectF(pageToDisplay(page, rect.topLeft()), pageToDisplay(page, rect.bottomRight())).normalized();
    }
    void extendDragSelection();
    void autoScrollStep();
    void startSearch();
    void scrollToCurrentMatch();
    void stopSearch();
};

// ---------------------------------------------------------------------------
// Loading

void PdfViewer::Private::startLoading() {
    LoadRequest request;
    request.bytes = bytes;
    request.password = options.password;
    request.uiThread = q->thread();
    // initialPage is 1-based and is raised to at least 1; the worker takes a 0-based index.
    request.firstPage = std::max(1, options.initialPage) - 1;
    request.firstPageSize = [this](QSizeF points) { return firstPageSize(points); };
    worker = std::make_unique<RenderWorker>(
        std::move(request), q,
        [this](LoadedDocument loaded, int firstPage, QImage image) { onLoaded(std::move(loaded), firstPage, image); },
        [this](RenderJob job, QImage image) {
            // Before onLoaded() there is no cache, and while the viewer is hidden renders are
            // thrown away. In both cases the image is not stored and no update or signal follows.
            if (cache && q->isVisible() && cache->store(job, image)) {
                q->viewport()->update();
                emit q->pageRendered(job.page + 1);
            }
        },
        [this](quint64 id, int page, QList<PdfSearchMatch> matches) {
            if (search && id == searchId) search->addPage(page, matches);
        },
        [this](quint64 id) {
            if (search && id == searchId) search->finish();
        });
}

// Runs on the worker thread: the device-pixel size of a page while all pages
// are assumed to be as wide as it.
QSize PdfViewer::Private::firstPageSize(const QSizeF& points) const {
    // The scale makes the page fill the width the viewer hints at. For example, an available width
    // of 760 at zoom 1 and device pixel ratio 2 gives a 612x792-point page a scale of about 2.484
    // and a size of 1520x1967, before the pixel limit is applied. The width never counts as less
    // than 64, so the size stays positive.
    if (points.isEmpty()) return {};
    const double available = std::max(64.0, hintWidth.load() - 2 * PageLayout::margin);
    const double scale = hintZoom.load() * available / points.width() * hintDpr.load();
    return PageRenderCache::renderSize(
        QSize(std::max(1, qRound(points.width() * scale)), std::max(1, qRound(points.height() * scale))));
}

void PdfViewer::Private::onLoaded(LoadedDocument loaded, int firstPage, const QImage& firstImage) {
    if (!loaded.document) {
        state = State::failed;
        error = loaded.error;
        // Without a document the bytes serve no further purpose.
        bytes.clear();
        q->viewport()->update();
        // A search asked for while loading ends empty rather than searching forever.
        if (search) search->finish();
        searchWaitsForLoad = false;
        emit q->loadFailed(error);
        return;
    }
    document = loaded.document;
    pageCount = loaded.pageCount;
    selector = std::make_unique<TextSelector>(document);
    cache = std::make_unique<PageRenderCache>(*worker);
    // The first image is stored with its own size as the job size, so it counts as current only
    // when the layout asks for that same size. A negative firstPage means no image came.
    if (firstPage >= 0 && cache->store(RenderJob{firstPage, firstImage.size(), {}}, firstImage))
        emit q->pageRendered(firstPage + 1);

    // Every page's size and rotation is read now, after the first page is on
    // its way, so that reading does not slow the first page down.
    const QByteArray data = bytes;
    const QString password = options.password;
    const int count = pageCount;
    const QSizeF firstSize = loaded.firstPageSize;
    QObject::connect(&geometryWatcher, &QFutureWatcher<QList<PageGeometry>>::finished, q, [this] { onGeometry(); });
    geometryWatcher.setFuture(QtConcurrent::run(
        [data, password, count, firstSize] { return readPageGeometry(data, password, count, firstSize); }));

    // Until every page's size is known, assume they all match the first one:
    // the first page can be shown at once.
    PageGeometry first;
    first.size = loaded.firstPageSize;
    // The provisional layout gives every page the first page's size.
    layout.setPages(QList<PageGeometry>(pageCount, first));
    updateScrollBars();
    scrollToPage(pendingJump);
    requestRenders();
    q->viewport()->update();
}

void PdfViewer::Private::onGeometry() {
    // The reader can finish after a failure or after the state changed; only a loading viewer with
    // a document uses it.
    if (state != State::loading || !document) return;
    bytes.clear();  // only needed to read the geometry
    QList<PageGeometry> pages = geometryWatcher.result();
    if (pages.size() != pageCount) {
        // Neither reader agreed with the renderer: keep the provisional layout.
        pages = layout.pages();
    }
    applyGeometry(pages);
    becomeReady();
}

void PdfViewer::Private::applyGeometry(QList<PageGeometry> pages) {
    // onLoaded() has already laid out the provisional pages, so the pending jump is only repeated
    // when no layout existed.
    const bool hadLayout = layout.pageCount() > 0;
    // Anchoring the viewport's top-left keeps the content there in place while page sizes change.
    relayoutAround(QPointF(0, 0), [&] { layout.setPages(std::move(pages)); });
    if (!hadLayout) scrollToPage(pendingJump);
    requestRenders();
    q->viewport()->update();
}

void PdfViewer::Private::becomeReady() {
    state = State::ready;
    if (pendingJump >= 1) scrollToPage(pendingJump);
    pendingJump = 0;
    // Resetting this makes updateCurrentPage() report the page even when it matches the one shown
    // before loading.
    currentPage = 0;
    if (controller) controller->_remember(pageCount, 0, layout.zoom());
    emit q->documentLoaded(pageCount);
    updateCurrentPage();
    if (searchWaitsForLoad) startSearch();
}

// ---------------------------------------------------------------------------
// Layout and scrolling

template <typename Change>
void PdfViewer::Private::relayoutAround(const QPointF& viewportPoint, Change change) {
    // The point is kept as a fraction of its page. For example, a point 25% across and 40% down a
    // page is put back at 25% and 40% of that page's new rect, under the same viewport point.
    int page = -1;
    QPointF pagePoint;
    if (layout.pageCount() > 0) {
        const QPointF content = toContent(viewportPoint);
        page = layout.pageAtY(content.y());
        // Keep the point in the page's displayed frame so a new zoom keeps it put.
        const QRectF rect = layout.pageRect(page);
        pagePoint = QPointF((content.x() - rect.left()) / rect.width(), (content.y() - rect.top()) / rect.height());
    }
    change();
    // The ranges are updated before the scroll values are set, so the new values are not clamped
    // to the old content size.
    updateScrollBars();
    // The page may no longer exist when the new layout has fewer pages.
    if (page >= 0 && page < layout.pageCount()) {
        const QRectF rect = layout.pageRect(page);
        const QPointF content(rect.left() + pagePoint.x() * rect.width(), rect.top() + pagePoint.y() * rect.height());
        const QPointF offset = content - viewportPoint;
        q->horizontalScrollBar()->setValue(qRound(offset.x()));
        q->verticalScrollBar()->setValue(qRound(offset.y()));
    }
}

void PdfViewer::Private::updateScrollBars() {
    const QSize viewportSize = q->viewport()->size();
    const QSizeF content = layout.contentSize();
    QScrollBar* vertical = q->verticalScrollBar();
    QScrollBar* horizontal = q->horizontalScrollBar();
    vertical->setRange(0, std::max(0, qRound(content.height()) - viewportSize.height()));
    // A page step scrolls one view height less one line, so a line of the previous view stays
    // visible.
    vertical->setPageStep(std::max(1, viewportSize.height() - lineStep));
    vertical->setSingleStep(lineStep);
    horizontal->setRange(0, std::max(0, qRound(content.width()) - viewportSize.width()));
    horizontal->setPageStep(std::max(1, viewportSize.width()));
    horizontal->setSingleStep(lineStep);
}

void PdfViewer::Private::scrollToPage(int pageNumber) {
    if (pageNumber < 1 || layout.pageCount() == 0) return;
    // Numbers past the last page go to the last page.
    const int index = std::clamp(pageNumber, 1, layout.pageCount()) - 1;
    const QRectF rect = layout.pageRect(index);
    const double height = q->viewport()->height();
    double top = rect.top() - PageLayout::margin;
    // The current page is the one under the middle of the view: when the page
    // is too short to reach it from the top, centre the page instead.
    if (top + height / 2 > rect.bottom() + PageLayout::gap / 2) top = rect.center().y() - height / 2;
    q->verticalScrollBar()->setValue(qRound(top));
}

void PdfViewer::Private::updateCurrentPage() {
    if (state != State::ready) return;
    const double centre = scrollOffset().y() + q->viewport()->height() / 2.0;
    const int page = layout.pageAtY(centre) + 1;
    // pageAtY() returning a negative index gives a page below 1 here, which is ignored. An
    // unchanged page emits nothing.
    if (page < 1 || page == currentPage) return;
    currentPage = page;
    if (controller) controller->_remember(pageCount, currentPage, layout.zoom());
    emit q->pageChanged(currentPage);
}

QSize PdfViewer::Private::pixelSizeOf(int page) const {
    const QSizeF size = layout.pageRect(page).size() * q->devicePixelRatioF();
    // Logical size times the device pixel ratio, rounded, with at least 1 pixel each way.
    return QSize(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
}

QRect PdfViewer::Private::visiblePixels(int page) const {
    const QRectF rect = layout.pageRect(page);
    // The page rect and the viewport rect are both in content coordinates, so their intersection
    // is the shown part of the page.
    const QRectF shown = rect & QRectF(scrollOffset(), QSizeF(q->viewport()->size()));
    if (shown.isEmpty()) return {};
    const double dpr = q->devicePixelRatioF();
    const QRectF local(shown.topLeft() - rect.topLeft(), shown.size());
    // The shown part is made relative to the page, scaled to device pixels, rounded outward and
    // cut to the page's pixel size. A page off screen gives an empty rect.
    return QRectF(local.topLeft() * dpr, local.size() * dpr).toAlignedRect() & QRect(QPoint(0, 0), pixelSizeOf(page));
}

void PdfViewer::Private::requestRenders() {
    if (!cache || layout.pageCount() == 0) return;
    const QPointF offset = scrollOffset();
    const QSizeF viewportSize = q->viewport()->size();
    auto [first, last] = layout.pagesBetween(offset.y(), offset.y() + viewportSize.height());
    if (first < 0) return;
    const double centre = offset.y() + viewportSize.height() / 2;

    QList<int> visible;
    for (int i = first; i <= last; ++i) visible << i;
    // The page nearest the middle of the view first.
    std::sort(visible.begin(), visible.end(), [&](int a, int b) {
        return std::abs(layout.pageRect(a).center().y() - centre) < std::abs(layout.pageRect(b).center().y() - centre);
    });

    // While the zoom timer runs, a page that already has an image wishes for that image's own
    // size. The cache then queues no job for it, and the worker drops the jobs that were pending
    // at other sizes.
    const bool zoomSettling = rerenderTimer.isActive();
    QList<PageRenderCache::Wish> wishes;
    for (int page : std::as_const(visible)) {
        const QImage image = cache->image(page);
        if (zoomSettling && !image.isNull()) {
            // While the zoom settles, a page that has some image keeps it.
            wishes << PageRenderCache::Wish{page, image.size(), {}, true};
            continue;
        }
        wishes << PageRenderCache::Wish{page, pixelSizeOf(page), visiblePixels(page), true};
    }
    // Then one page ahead and one behind, for smooth scrolling.
    for (int page : {last + 1, first - 1}) {
        if (page < 0 || page >= layout.pageCount()) continue;
        if (zoomSettling && !cache->image(page).isNull()) continue;
        wishes << PageRenderCache::Wish{page, pixelSizeOf(page), {}, false};
    }
    cache->want(wishes);
}

void PdfViewer::Private::setZoomAround(double level, const QPointF& viewportPoint) {
    // NaN or infinite levels are ignored. Others are clamped, and a change below 1e-9 does
    // nothing.
    if (!std::isfinite(level)) return;
    level = std::clamp(level, PdfViewerController::minZoom, PdfViewerController::maxZoom);
    if (std::abs(level - layout.zoom()) < 1e-9) return;
    relayoutAround(viewportPoint, [&] { layout.setZoom(level); });
    // The worker reads the hint when it sizes a first page.
    hintZoom = level;
    // Each change restarts the single-shot timer, so pages are rendered at the new size only once
    // the zoom has stayed put for the delay.
    rerenderTimer.start();
    q->viewport()->update();
    if (controller) controller->_remember(pageCount, currentPage, level);
    emit q->zoomChanged(level);
    updateCurrentPage();
}

// ---------------------------------------------------------------------------
// Selection

void PdfViewer::Private::setSelection(const PdfTextSelection& next, bool report) {
    // The selection counts as changed when its text, its piece count, or the start index or page
    // of its first piece differs.
    const bool changed = next.text != selection.text || next.pieces.size() != selection.pieces.size() ||
                         (!next.isEmpty() && (next.pieces.first().startIndex != selection.pieces.first().startIndex ||
                                              next.pieces.first().page != selection.pieces.first().page));
    selection = next;
    // The shown bounding rect of each piece is taken from the current layout.
    for (PdfSelectionPiece& piece : selection.pieces) piece.shownBoundingRect = shownRect(piece.page - 1, piece.boundingRect);
    q->viewport()->update();
    // During a drag report is false; the release emits the final selection once.
    if (report && changed) emit q->textSelectionChanged(selection);
}

void PdfViewer::Private::extendDragSelection() {
    if (anchorPage < 0 || !selector || layout.pageCount() == 0) return;
    const QPointF content = toContent(dragPosition);
    const int page = layout.pageAtY(content.y());
    const QPointF point = layout.contentToPage(page, content);
    // The selection runs from the press point to the page point under the pointer, which may be on
    // another page.
    setSelection(selector->between(anchorPage, anchorPoint, page, point), false);
}

void PdfViewer::Private::autoScrollStep() {
    if (!dragging) {
        autoScroll.stop();
        return;
    }
    const double height = q->viewport()->height();
    double beyond = 0;
    if (dragPosition.y() < 0) beyond = dragPosition.y();
    if (dragPosition.y() > height) beyond = dragPosition.y() - height;
    if (beyond == 0) {
        autoScroll.stop();
        return;
    }
    // Faster the further the pointer is beyond the edge.
    const int step = int(std::clamp(beyond / 2, -80.0, 80.0));
    q->verticalScrollBar()->setValue(q->verticalScrollBar()->value() + (step == 0 ? (beyond < 0 ? -1 : 1) : step));
    extendDragSelection();
}

// ---------------------------------------------------------------------------
// Search

void PdfViewer::Private::startSearch() {
    // The flag is cleared first; only the not-ready branch sets it again.
    searchWaitsForLoad = false;
    if (!search || search->isCleared()) return;
    // A failed document or an empty text finishes the result at once, with no matches.
    if (state == State::failed || search->text().isEmpty()) {
        search->finish();
        return;
    }
    if (state != State::ready || !worker) {
        searchWaitsForLoad = true;
        return;
    }
    worker->startSearch(++searchId, search->text(), search->caseSensitive(), pageCount);
}

void PdfViewer::Private::stopSearch() {
    if (worker) worker->stopSearch();
    // The new id makes results from the stopped search arrive stale.
    ++searchId;
    searchWaitsForLoad = false;
}

void PdfViewer::Private::scrollToCurrentMatch() {
    const PdfSearchMatch* match = search ? search->current() : nullptr;
    if (!match || match->page >= layout.pageCount()) return;
    QRectF box;
    // The match's rects are joined in content coordinates; a match without bounds uses its whole
    // page.
    for (const QRectF& rect : match->bounds) box |= layout.pageRectToContent(match->page, rect);
    if (box.isNull()) box = layout.pageRect(match->page);
    const QRectF visible(scrollOffset(), QSizeF(q->viewport()->size()));
    if (!visible.contains(box)) {
        // Bring the match to the middle of the view.
        q->verticalScrollBar()->setValue(qRound(box.center().y() - visible.height() / 2));
        // Horizontal scrolling happens only when the match sticks out sideways.
        if (box.left() < visible.left() || box.right() > visible.right())
            q->horizontalScrollBar()->setValue(qRound(box.center().x() - visible.width() / 2));
    }
    q->viewport()->update();
}

// ---------------------------------------------------------------------------
// The widget

PdfViewer::PdfViewer(const QByteArray& bytes, PdfViewerController* controller, const PdfViewerOptions& options,
                     QWidget* parent)
    : QAbstractScrollArea(parent), d(std::make_unique<Private>(this)) {
    d->bytes = bytes;
    d->options = options;
    d->controller = controller;
    // Before loading finishes the viewer scrolls to this page, and becomeReady() does so again
    // with the real geometry.
    d->pendingJump = std::max(1, options.initialPage);
    // A non-finite, zero or negative zoom becomes 1; any zoom is then clamped to the controller's
    // range.
    const double zoom = std::isfinite(options.initialZoom) && options.initialZoom > 0 ? options.initialZoom : 1.0;
    d->layout.setZoom(std::clamp(zoom, PdfViewerController::minZoom, PdfViewerController::maxZoom));

    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    installAccessibleRoles();
    setAccessibleName(QStringLiteral("Document"));
    // paintEvent() fills the whole viewport first, so Qt need not clear it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, theme::viewerBackground);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(false);
    d->layout.setViewportWidth(viewport()->width());

    d->autoScroll.setInterval(30);
    connect(&d->autoScroll, &QTimer::timeout, this, [this] { d->autoScrollStep(); });
    d->rerenderTimer.setSingleShot(true);
    d->rerenderTimer.setInterval(rerenderDelayMs);
    connect(&d->rerenderTimer, &QTimer::timeout, this, [this] {
        d->requestRenders();
        viewport()->update();
    });

    if (controller) controller->_attach(this);
    // The hints are set before startLoading(), because the worker may size the first page straight
    // away.
    d->hintWidth = viewport()->width();
    d->hintZoom = d->layout.zoom();
    d->hintDpr = devicePixelRatioF();
    // Results come back through queued calls, so reports connected right after
    // construction are not missed.
    d->startLoading();
}

PdfViewer::~PdfViewer() {
    if (d->controller) d->controller->_detach(this);
    // An unfinished search is finished here, so holders of the shared result do not wait for pages
    // that will not come.
    if (d->search && !d->search->isFinished()) d->search->finish();
    // The worker owns the document and renders from it: stop it first.
    d->cache.reset();
    d->selector.reset();
    d->worker.reset();
}

PdfViewerController* PdfViewer::controller() const { return d->controller; }
PdfViewer::State PdfViewer::state() const { return d->state; }
QString PdfViewer::loadError() const { return d->error; }
int PdfViewer::pageCount() const { return d->pageCount; }
// Stays 0 until the document is ready.
int PdfViewer::currentPage() const { return d->state == State::ready ? d->currentPage : 0; }
double PdfViewer::zoom() const { return d->layout.zoom(); }
QPdfDocument* PdfViewer::document() const { return d->document; }

qint64 PdfViewer::renderCacheBytes() const { return d->cache ? d->cache->bytes() : 0; }

// False before there is a cache or layout, or when no page is in view. Otherwise each visible page
// must pass isCurrent(), including detail coverage of its visible part.
bool PdfViewer::visiblePagesRendered() const {
    if (!d->cache || d->layout.pageCount() == 0) return false;
    const QPointF offset = d->scrollOffset();
    const auto [first, last] = d->layout.pagesBetween(offset.y(), offset.y() + viewport()->height());
    for (int page = first; page >= 0 && page <= last; ++page)
        if (!d->cache->isCurrent(page, d->pixelSizeOf(page), d->visiblePixels(page))) return false;
    return first >= 0;
}

void PdfViewer::setZoom(double level) { d->setZoomAround(level, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0)); }

// Before the ready state the page is stored and, when a provisional layout exists, scrolled to at
// once; becomeReady() repeats the scroll with the real page sizes.
void PdfViewer::jumpToPage(int pageNumber) {
    if (pageNumber < 1) return;
    if (d->state != State::ready) {
        d->pendingJump = pageNumber;
        if (d->layout.pageCount() > 0) d->scrollToPage(pageNumber);
        return;
    }
    d->scrollToPage(pageNumber);
    d->updateCurrentPage();
}

std::shared_ptr<PdfSearchResult> PdfViewer::searchText(const QString& text, bool caseSensitive) {
    clearSearch();
    auto result = std::make_shared<PdfSearchResult>(text, caseSensitive, d->pageCount);
    d->search = result;
    PdfSearchResult* raw = result.get();
    // Each handler first checks that the result is still this viewer's search, so a replaced
    // result still held elsewhere no longer moves or repaints the view.
    connect(raw, &PdfSearchResult::currentMatchChanged, this, [this, raw] {
        if (d->search.get() == raw) d->scrollToCurrentMatch();
    });
    connect(raw, &PdfSearchResult::changed, this, [this, raw] {
        if (d->search.get() == raw) viewport()->update();
    });
    connect(raw, &PdfSearchResult::cleared, this, [this, raw] {
        if (d->search.get() != raw) return;
        d->stopSearch();
        viewport()->update();
    });
    d->startSearch();
    return result;
}

void PdfViewer::clearSearch() {
    if (!d->search) return;
    // d->search no longer points to the old result when it is cleared, so the handlers connected
    // in searchText() do not act for it.
    std::shared_ptr<PdfSearchResult> old = std::move(d->search);
    d->search.reset();
    d->stopSearch();
    old->clear();
    viewport()->update();
}

std::shared_ptr<PdfSearchResult> PdfViewer::searchResult() const { return d->search; }

PdfTextSelection PdfViewer::selection() const { return d->selection; }

void PdfViewer::clearSelection() { d->setSelection({}, true); }

void PdfViewer::copySelection() const {
    if (d->selection.text.isEmpty()) return;
    // The text layer ends lines with CR LF; the clipboard gets plain line feeds.
    QString text = d->selection.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QApplication::clipboard()->setText(text);
}

void PdfViewer::setWheelClaimed(bool claimed) { d->wheelClaimed = claimed; }
bool PdfViewer::isWheelClaimed() const { return d->wheelClaimed; }

std::optional<PdfTapDetails> PdfViewer::pageAt(const QPointF& viewportPosition) const {
    if (!d->document || d->layout.pageCount() == 0) return std::nullopt;
    const QPointF content = d->toContent(viewportPosition);
    // Unlike press handling, which uses pageAtY(), pageAt() gives a negative index off the pages,
    // and such a click is no tap.
    const int index = d->layout.pageAt(content);
    if (index < 0) return std::nullopt;
    PdfTapDetails details;
    details.page = index + 1;
    details.position = d->layout.contentToPage(index, content);
    // The tap carries the point in Qt PDF page space, in the page as shown, and in the viewer
    // widget's own coordinates.
    details.shownPosition = pageToDisplay(d->layout.page(index), details.position);
    details.viewerPosition = viewport()->mapTo(this, viewportPosition);
    return details;
}

QPointF PdfViewer::mapFromPage(int page, const QPointF& pagePosition) const {
    // Pages here are 1-based; a number out of range gives a null point.
    if (page < 1 || page > d->layout.pageCount()) return {};
    return d->toViewport(d->layout.pageToContent(page - 1, pagePosition));
}

QRectF PdfViewer::pageRectInViewport(int page) const {
    if (page < 1 || page > d->layout.pageCount()) return {};
    return d->layout.pageRect(page - 1).translated(-d->scrollOffset());
}

// ---------------------------------------------------------------------------
// Events

bool PdfViewer::event(QEvent* event) {
    if (event->type() == QEvent::Hide && d->cache) {
        // A viewer out of sight (another tab) lets its page images go; they
        // are rendered again when it is shown.
        d->cache->want({});
        d->cache->clear();
    } else if (event->type() == QEvent::Show) {
        d->requestRenders();
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy belongs to the viewer while it has a selection and the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override keeps an application-wide Copy shortcut from taking the key, so
        // keyPressEvent() copies the selection.
        if (key->matches(QKeySequence::Copy) && !d->selection.isEmpty()) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

bool PdfViewer::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (d->wheelClaimed) {
                event->ignore();
                return false;
            }
            // The gesture value is a relative change: for example, 0.1 multiplies the zoom by 1.1
            // around the fingers.
            d->setZoomAround(zoom() * (1.0 + gesture->value()), gesture->position());
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PdfViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // Pages are drawn in order: background, shadow, page ground, scaled page image, sharp detail,
    // search matches, selection.
    painter.fillRect(viewport()->rect(), theme::viewerBackground);
    if (d->state == State::failed) return;
    if (d->layout.pageCount() == 0) return;

    const QPointF offset = d->scrollOffset();
    const auto [first, last] = d->layout.pagesBetween(offset.y(), offset.y() + viewport()->height());
    if (first < 0) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Matches of the search, which arrive in page order.
    const PdfSearchMatch* current = d->search ? d->search->current() : nullptr;
    const QList<PdfSearchMatch> noMatches;
    const QList<PdfSearchMatch>& matches = d->search ? d->search->matches() : noMatches;
    // The iterator starts at the first match on or after the first visible page and moves forward
    // page by page, so each match is visited once per paint.
    auto match = std::lower_bound(matches.begin(), matches.end(), first,
                                  [](const PdfSearchMatch& m, int page) { return m.page < page; });

    for (int page = first; page <= last; ++page) {
        const QRectF rect = d->layout.pageRect(page).translated(-offset);
        painter.fillRect(rect.translated(0, 2).adjusted(-1, -1, 1, 1), theme::viewerPageShadow);
        painter.fillRect(rect, theme::viewerPage);
        const QImage image = d->cache ? d->cache->image(page) : QImage();
        if (!image.isNull()) painter.drawImage(rect, image);
        if (const PageRenderCache::Detail* detail = d->cache ? d->cache->detail(page) : nullptr) {
            // The sharp part, placed by the page size it was rendered for.
            const double factor = rect.width() / detail->pageSize.width();
            const QRectF target(rect.topLeft() + QPointF(detail->clip.topLeft()) * factor,
                                QSizeF(detail->clip.size()) * factor);
            // Rendered on a transparent ground: cover the blurrier page image below.
            painter.fillRect(target, theme::viewerPage);
            painter.drawImage(target, detail->image);
        }

        for (; match != matches.end() && match->page == page; ++match) {
            const QColor colour = &*match == current ? theme::viewerCurrentMatch : theme::viewerSearchMatch;
            for (const QRectF& bounds : match->bounds)
                painter.fillRect(d->layout.pageRectToContent(page, bounds).translated(-offset), colour);
        }
        for (const PdfSelectionPiece& piece : std::as_const(d->selection.pieces)) {
            if (piece.page - 1 != page) continue;
            for (const QPolygonF& polygon : piece.bounds) {
                QPolygonF mapped;
                for (const QPointF& point : polygon) mapped << d->layout.pageToContent(page, point) - offset;
                QPainterPath path;
                path.addPolygon(mapped);
                painter.fillPath(path, theme::viewerSelection);
            }
        }
    }
    // Each paint refreshes the wishes, so a page whose image is missing or of the wrong size gets
    // queued.
    d->requestRenders();
}

void PdfViewer::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    d->hintWidth = viewport()->width();
    // The point at the viewport's top-left stays in place while the page width follows the
    // viewport.
    d->relayoutAround(QPointF(0, 0), [&] { d->layout.setViewportWidth(viewport()->width()); });
    d->requestRenders();
    d->updateCurrentPage();
}

void PdfViewer::scrollContentsBy(int, int) {
    // Nothing is scrolled pixel by pixel; the whole view is repainted at the new offset.
    viewport()->update();
    d->requestRenders();
    d->updateCurrentPage();
}

void PdfViewer::wheelEvent(QWheelEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool zoomModifier = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (d->wheelClaimed && (zoomModifier || (modifiers & Qt::ShiftModifier))) {
        // The editor resizes or turns what it is about to place.
        event->ignore();
        return;
    }
    if (zoomModifier) {
        const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
        // One notch of 120 multiplies the zoom by 1.2, and -120 divides it by 1.2. A wheel with
        // only horizontal motion uses that delta.
        if (delta != 0) d->setZoomAround(zoom() * std::pow(1.2, delta / 120.0), event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PdfViewer::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    // Keys not handled here go to the base class; handled ones are accepted after their scroll
    // action.
    QScrollBar* vertical = verticalScrollBar();
    QScrollBar* horizontal = horizontalScrollBar();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up: vertical->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Left: horizontal->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontal->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_PageUp: vertical->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: vertical->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Space:
        vertical->triggerAction(shift ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home: vertical->triggerAction(QAbstractSlider::SliderToMinimum); break;
    case Qt::Key_End: vertical->triggerAction(QAbstractSlider::SliderToMaximum); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void PdfViewer::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    d->pressed = true;
    d->dragging = false;
    d->doubleClicked = false;
    d->pressPosition = event->position();
    d->anchorPage = -1;
    // The anchor is taken at press time, so a later drag selects from this point. Without a
    // document no anchor is set.
    if (d->document && d->layout.pageCount() > 0) {
        const QPointF content = d->toContent(event->position());
        const int page = d->layout.pageAtY(content.y());
        d->anchorPage = page;
        d->anchorPoint = d->layout.contentToPage(page, content);
    }
    event->accept();
}

void PdfViewer::mouseMoveEvent(QMouseEvent* event) {
    if (!d->pressed || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    if (!d->dragging) {
        // Movement below the platform drag distance is still a click.
        if ((event->position() - d->pressPosition).manhattanLength() < QApplication::startDragDistance()) return;
        d->dragging = true;
        viewport()->setCursor(Qt::IBeamCursor);
    }
    d->dragPosition = event->position();
    d->extendDragSelection();
    const bool beyondEdge = d->dragPosition.y() < 0 || d->dragPosition.y() > viewport()->height();
    // The timer keeps scrolling and extending while the pointer stays past an edge;
    // autoScrollStep() stops it when the pointer comes back or the drag ends.
    if (beyondEdge && !d->autoScroll.isActive()) d->autoScroll.start();
    event->accept();
}

void PdfViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d->pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    d->pressed = false;
    event->accept();
    // This release ends a double click; the word selected stays.
    if (d->doubleClicked) {
        d->doubleClicked = false;
        return;
    }
    if (d->dragging) {
        d->dragging = false;
        d->autoScroll.stop();
        viewport()->unsetCursor();
        // The drag ends and its selection is reported once.
        emit textSelectionChanged(d->selection);
        return;
    }
    // A click: it drops any selection, and on a page it is a tap.
    if (!d->selection.isEmpty()) d->setSelection({}, true);
    if (const std::optional<PdfTapDetails> tap = pageAt(event->position())) emit tapped(*tap);
}

void PdfViewer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d->selector) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    d->doubleClicked = true;
    // Marking the press makes the next release reach the double-click branch of
    // mouseReleaseEvent().
    d->pressed = true;
    event->accept();
    const QPointF content = d->toContent(event->position());
    const int page = d->layout.pageAt(content);
    if (page < 0) return;
    // The word under the pointer replaces the selection and is reported at once.
    d->setSelection(d->selector->wordAt(page, d->layout.contentToPage(page, content)), true);
}

}  // namespace vellumor
