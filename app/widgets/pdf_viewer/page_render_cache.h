#pragma once
// Rendered page images, kept within a memory budget and filled in by the
// viewer's background worker.
//
// The viewer says which pages it wants at which size, most urgent first. A
// page keeps showing its last image (scaled) until the new one arrives, so a
// zoom change never blanks the screen.
#include "widgets/pdf_viewer/render_worker.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QSize>


namespace vellumor {

class PageRenderCache {
public:
    // Images of all pages together stay below this many bytes, except for the
    // pages on screen, which are never dropped.
    static constexpr qint64 budgetBytes = qint64(160) * 1024 * 1024;
    // One page is never rendered larger than this many pixels; beyond it the
    // image is scaled up on screen.
    static constexpr qint64 maxPagePixels = 12'000'000;

    // Pending renders go to `worker`; its finished images come back through store().
    explicit PageRenderCache(RenderWorker& worker);

    // The size a page is rendered at when `wanted` device pixels are asked for.
    static QSize renderSize(const QSize& wanted);

    // The latest image of the page (maybe of another size), or a null image.
    QImage image(int page) const;
    // True when the page's image has exactly the size a request for `wanted` renders.
    bool isCurrent(int page, const QSize& wanted) const;

    // The pages the viewer wants now, most urgent first, with the device-pixel
    // size it would draw them at. Pages already rendered at that size are
    // skipped; everything else not in the list stops being pending. `onScreen`
    // pages are kept when the cache trims itself.
    void want(const QList<RenderJob>& wanted, const QSet<int>& onScreen);

    // A finished render; false when it was dropped (an empty image).
    bool store(int page, const QImage& image);
    // Drops every image (the next paint asks for all of them again).
    void clear();

    qint64 bytes() const { return _bytes; }
    int imageCount() const { return int(_images.size()); }

private:
    struct Entry {
        QImage image;
        quint64 lastUse = 0;
    };

    void _trim();

    QHash<int, Entry> _images;
    QSet<int> _onScreen;
    qint64 _bytes = 0;
    quint64 _clock = 0;
    RenderWorker& _worker;
};

}  // namespace vellumor
