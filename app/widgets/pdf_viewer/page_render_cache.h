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
    // One page is never rendered whole larger than this many pixels; beyond
    // it the page image is scaled up and the part on screen gets a sharp
    // detail image of its own.
    static constexpr qint64 maxPagePixels = 12'000'000;
    // Extra pixels rendered around the visible part of a page in a detail
    // image, so that small scrolls stay sharp.
    static constexpr int detailMargin = 256;

    // Pending renders go to `worker`; its finished images come back through store().
    explicit PageRenderCache(RenderWorker& worker);

    // The size a whole page is rendered at when `wanted` device pixels are asked for.
    static QSize renderSize(const QSize& wanted);
    static bool needsDetail(const QSize& wanted) { return renderSize(wanted) != wanted; }

    // The latest image of the page (maybe of another size), or a null image.
    QImage image(int page) const;
    // True when the page's image has exactly the size a request for `wanted`
    // renders and, for pages too large for one image, the detail covers `visible`.
    bool isCurrent(int page, const QSize& wanted, const QRect& visible = {}) const;

    // The sharp part of a large page: its image, where it lies within the page
    // (device pixels) and the page size it was rendered for.
    struct Detail {
        QImage image;
        QRect clip;
        QSize pageSize;
    };
    const Detail* detail(int page) const;

    // What the viewer shows now: per page, the device-pixel size it would
    // draw it at and, for pages on screen, the part that is visible (device
    // pixels within that size). Most urgent first. Pages already rendered are
    // skipped; everything else not in the list stops being pending.
    struct Wish {
        int page = 0;
        QSize pixelSize;
        QRect visible;  // empty for pages only fetched ahead
        bool onScreen = false;
    };
    void want(const QList<Wish>& wishes);

    // A finished render; false when it was dropped (an empty image).
    bool store(const RenderJob& job, const QImage& image);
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
    void _dropDetail(int page);

    QHash<int, Entry> _images;
    QHash<int, Detail> _details;
    QSet<int> _onScreen;
    qint64 _bytes = 0;
    quint64 _clock = 0;
    RenderWorker& _worker;
};

}  // namespace vellumor
