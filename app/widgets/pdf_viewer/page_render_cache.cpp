/*
 * Keeps the rendered image of each page by index, plus one sharp detail image per page for pages
 * whose whole render had to be shrunk, and decides what the render worker should do next. want()
 * records which pages are on screen, drops their stale details and hands the worker an ordered job
 * list. store() takes finished renders back, and _trim() then evicts old whole images. The
 * on-screen set written by want() is read by store(), which refuses details for pages that have
 * left the screen, and by _trim(), which never evicts those pages. _bytes counts whole and detail
 * images together.
 */
#include "widgets/pdf_viewer/page_render_cache.h"

#include <QtMath>
#include <algorithm>

namespace vellumor {

PageRenderCache::PageRenderCache(RenderWorker& worker) : _worker(worker) {}

// Both sides are scaled by the square root of the pixel ratio, so the area drops to about the
// limit while the aspect ratio is kept. For example, 4000x4000 is 16M pixels, the factor is
// sqrt(0.75) ≈ 0.866 and the result is 3464x3464, about 11.999M pixels. Truncating to int keeps
// the result at or below the limit, and each side is at least 1. An empty request gives an empty
// size.
QSize PageRenderCache::renderSize(const QSize& wanted) {
    if (wanted.isEmpty()) return {};
    const qint64 pixels = qint64(wanted.width()) * wanted.height();
    if (pixels <= maxPagePixels) return wanted;
    const double factor = std::sqrt(double(maxPagePixels) / double(pixels));
    return QSize(std::max(1, int(wanted.width() * factor)), std::max(1, int(wanted.height() * factor)));
}

QImage PageRenderCache::image(int page) const {
    auto it = _images.constFind(page);
    return it == _images.cend() ? QImage() : it->image;
}

// The whole image must match the clamped size exactly. A detail is checked only when the page is
// clamped and a visible part was given, and it must be rendered for this same page size.
bool PageRenderCache::isCurrent(int page, const QSize& wanted, const QRect& visible) const {
    auto it = _images.constFind(page);
    if (it == _images.cend() || it->image.size() != renderSize(wanted)) return false;
    if (!needsDetail(wanted) || visible.isEmpty()) return true;
    const Detail* sharp = detail(page);
    return sharp && sharp->pageSize == wanted && sharp->clip.contains(visible);
}

const PageRenderCache::Detail* PageRenderCache::detail(int page) const {
    auto it = _details.constFind(page);
    return it == _details.cend() ? nullptr : &*it;
}

void PageRenderCache::want(const QList<Wish>& wishes) {
    _onScreen.clear();
    for (const Wish& wish : wishes)
        if (wish.onScreen) _onScreen.insert(wish.page);
    // Detail images are only kept for pages on screen.
    for (const int page : _details.keys())
        if (!_onScreen.contains(page)) _dropDetail(page);

    // A job the worker is already running is not queued again, so it is not restarted.
    const std::optional<RenderJob> running = _worker.running();
    QList<RenderJob> jobs;
    QList<RenderJob> details;
    for (const Wish& wish : wishes) {
        const QSize size = renderSize(wish.pixelSize);
        auto it = _images.find(wish.page);
        // Each wish stamps the page with a new clock value, so _trim() evicts the pages wanted
        // least recently first.
        if (it != _images.end()) it->lastUse = ++_clock;
        const RenderJob whole{wish.page, size, {}};
        if ((it == _images.end() || it->image.size() != size) && running != whole) jobs << whole;

        // A detail is only wanted for an on-screen page whose whole render was shrunk. It is
        // skipped when the current detail or the running job already covers the visible part.
        if (wish.onScreen && size != wish.pixelSize && !wish.visible.isEmpty()) {
            const Detail* sharp = detail(wish.page);
            const bool covered = sharp && sharp->pageSize == wish.pixelSize && sharp->clip.contains(wish.visible);
            const bool coming = running && running->page == wish.page && running->pixelSize == wish.pixelSize &&
                                running->clip.contains(wish.visible);
            if (!covered && !coming) {
                // The clip is the visible part grown by the margin on every side, cut to the page.
                // For example, visible (100,200) 800x600 on a large page becomes (0,0) with size
                // 1156x1056 once the negative left and top are cut off.
                const QRect clip = wish.visible.adjusted(-detailMargin, -detailMargin, detailMargin, detailMargin) &
                                   QRect(QPoint(0, 0), wish.pixelSize);
                details << RenderJob{wish.page, wish.pixelSize, clip};
            }
        }
    }
    // The whole pages on screen first (something to show), then their sharp parts.
    QList<RenderJob> ordered;
    // Jobs for on-screen pages come first, then details, then pages fetched ahead.
    for (const RenderJob& job : std::as_const(jobs))
        if (_onScreen.contains(job.page)) ordered << job;
    ordered << details;
    for (const RenderJob& job : std::as_const(jobs))
        if (!_onScreen.contains(job.page)) ordered << job;
    _worker.setJobs(ordered);
}

void PageRenderCache::clear() {
    _images.clear();
    _details.clear();
    _bytes = 0;
}

void PageRenderCache::_dropDetail(int page) {
    auto it = _details.find(page);
    if (it == _details.end()) return;
    _bytes -= it->image.sizeInBytes();
    _details.erase(it);
}

bool PageRenderCache::store(const RenderJob& job, const QImage& image) {
    if (image.isNull()) return false;
    if (!job.clip.isEmpty()) {
        // A detail that finishes after its page left the screen is discarded.
        if (!_onScreen.contains(job.page)) return false;
        _dropDetail(job.page);
        _details.insert(job.page, Detail{image, job.clip, job.pixelSize});
        _bytes += image.sizeInBytes();
        return true;
    }
    // A replaced image's bytes are subtracted before the new ones are added, so _bytes stays the
    // sum of the stored images.
    auto it = _images.find(job.page);
    if (it != _images.end()) _bytes -= it->image.sizeInBytes();
    _images.insert(job.page, Entry{image, ++_clock});
    _bytes += image.sizeInBytes();
    _trim();
    return true;
}

// Only whole images are evicted. Details and on-screen pages stay, so _bytes can remain above the
// budget when they alone exceed it.
void PageRenderCache::_trim() {
    if (_bytes <= budgetBytes) return;
    // Least recently wanted first; pages on screen stay.
    QList<int> order = _images.keys();
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return _images.value(a).lastUse < _images.value(b).lastUse; });
    for (int page : order) {
        if (_bytes <= budgetBytes) break;
        if (_onScreen.contains(page)) continue;
        _bytes -= _images.value(page).image.sizeInBytes();
        _images.remove(page);
    }
}

}  // namespace vellumor
