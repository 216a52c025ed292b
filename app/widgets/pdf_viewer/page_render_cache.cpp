#include "widgets/pdf_viewer/page_render_cache.h"

#include <QtMath>
#include <algorithm>

namespace vellumor {

PageRenderCache::PageRenderCache(RenderWorker& worker) : _worker(worker) {}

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

bool PageRenderCache::isCurrent(int page, const QSize& wanted) const {
    auto it = _images.constFind(page);
    return it != _images.cend() && it->image.size() == renderSize(wanted);
}

void PageRenderCache::want(const QList<RenderJob>& wanted, const QSet<int>& onScreen) {
    _onScreen = onScreen;
    QList<RenderJob> jobs;
    for (const RenderJob& job : wanted) {
        const QSize size = renderSize(job.pixelSize);
        auto it = _images.find(job.page);
        if (it != _images.end()) {
            it->lastUse = ++_clock;
            if (it->image.size() == size) continue;
        }
        if (_worker.isRunning(job.page, size)) continue;
        jobs << RenderJob{job.page, size};
    }
    _worker.setJobs(jobs);
}

void PageRenderCache::clear() {
    _images.clear();
    _bytes = 0;
}

bool PageRenderCache::store(int page, const QImage& image) {
    if (image.isNull()) return false;
    auto it = _images.find(page);
    if (it != _images.end()) _bytes -= it->image.sizeInBytes();
    _images.insert(page, Entry{image, ++_clock});
    _bytes += image.sizeInBytes();
    _trim();
    return true;
}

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
