/*
 * Lays pages out in one vertical column, each centred, with a fixed margin around the column and a
 * fixed gap between pages. Everything is scaled by one factor, chosen so that at zoom 1 the widest
 * page fills the viewport width less the margins. Each setter recomputes the layout at once, so
 * _tops, _scale and _contentSize always match the pages, the width and the zoom. Lookups
 * binary-search _tops, and the two free functions map between page and displayed coordinates for
 * the four rotations, each undoing the other.
 */
#include "widgets/pdf_viewer/page_layout.h"

#include <QtGlobal>
#include <algorithm>

namespace vellumor {

int normalisedRotation(int degrees) {
    // Example: -90 gives quarter -1, then 3, so 270; 450 gives 5 % 4 = 1, so 90; 100 truncates to
    // 90.
    int quarter = (degrees / 90) % 4;
    if (quarter < 0) quarter += 4;
    return quarter * 90;
}

// The page's size before its rotation.
static QSizeF unrotatedSize(const PageGeometry& page) {
    // For quarter turns the displayed width and height swap back.
    return (page.rotation == 90 || page.rotation == 270) ? page.size.transposed() : page.size;
}

QPointF pageToDisplay(const PageGeometry& page, const QPointF& point) {
    const QSizeF unrotated = unrotatedSize(page);
    // Back to PDF user space: Qt PDF measures y from the displayed height.
    const double userX = point.x();
    const double userY = page.size.height() - point.y();
    // The unrotated page as drawn, y down, relative to the visible box.
    const double x = userX - page.cropOrigin.x();
    const double y = page.cropOrigin.y() + unrotated.height() - userY;
    switch (page.rotation) {
    // A 90° clockwise turn sends the unrotated top-left corner (0, 0) to the displayed top-right
    // corner (unrotated height, 0).
    case 90: return {unrotated.height() - y, x};
    case 180: return {unrotated.width() - x, unrotated.height() - y};
    case 270: return {y, unrotated.width() - x};
    default: return {x, y};
    }
}

QPointF displayToPage(const PageGeometry& page, const QPointF& point) {
    const QSizeF unrotated = unrotatedSize(page);
    double x = point.x();
    double y = point.y();
    switch (page.rotation) {
    // Each case undoes the same case of pageToDisplay: for 90, displayed (H - y, x) gives back x =
    // displayed y and y = H - displayed x.
    case 90: x = point.y(); y = unrotated.height() - point.x(); break;
    case 180: x = unrotated.width() - point.x(); y = unrotated.height() - point.y(); break;
    case 270: x = unrotated.width() - point.y(); y = point.x(); break;
    default: break;
    }
    const double userX = x + page.cropOrigin.x();
    const double userY = page.cropOrigin.y() + unrotated.height() - y;
    return {userX, page.size.height() - userY};
}

void PageLayout::setPages(QList<PageGeometry> pages) {
    _pages = std::move(pages);
    _relayout();
}

void PageLayout::setViewportWidth(double width) {
    _viewportWidth = width;
    _relayout();
}

void PageLayout::setZoom(double zoom) {
    _zoom = zoom;
    _relayout();
}

void PageLayout::_relayout() {
    double widest = 0;
    for (const PageGeometry& page : std::as_const(_pages)) widest = std::max(widest, page.size.width());
    // With no pages or no width, 612 points are used, so the scale never divides by zero.
    if (widest <= 0) widest = 612;
    // At zoom 1 the widest page fills the viewport between the side margins.
    const double available = std::max(64.0, _viewportWidth - 2 * margin);
    _scale = _zoom * available / widest;

    _tops.resize(size_t(_pages.size()));
    double y = margin;
    for (qsizetype i = 0; i < _pages.size(); ++i) {
        // Tops only ever grow, which the binary search in pageAtY relies on.
        _tops[size_t(i)] = y;
        y += _pages.at(i).size.height() * _scale + gap;
    }
    // Drops the gap after the last page and adds the bottom margin; 0 without pages.
    const double height = _pages.isEmpty() ? 0 : y - gap + margin;
    // At least the viewport width, and wider when the zoomed widest page and its margins do not
    // fit.
    const double width = std::max(_viewportWidth, widest * _scale + 2 * margin);
    _contentSize = QSizeF(width, height);
}

QRectF PageLayout::pageRect(int index) const {
    if (index < 0 || index >= _pages.size()) return {};
    const QSizeF size = _pages.at(index).size * _scale;
    // Centres each page in the content width.
    const double x = (_contentSize.width() - size.width()) / 2;
    return QRectF(QPointF(x, _tops[size_t(index)]), size);
}

int PageLayout::pageAtY(double y) const {
    if (_pages.isEmpty()) return -1;
    // The last page whose slot starts at or above y; a slot starts half a gap
    // above its page.
    auto it = std::upper_bound(_tops.begin(), _tops.end(), y + gap / 2);
    // y above the first slot clamps to the first page.
    if (it == _tops.begin()) return 0;
    return int(std::distance(_tops.begin(), it)) - 1;
}

int PageLayout::pageAt(const QPointF& contentPoint) const {
    const int index = pageAtY(contentPoint.y());
    if (index < 0) return -1;
    // pageAtY clamps and counts gaps, so this test rejects margins, gaps and the space beside
    // pages.
    return pageRect(index).contains(contentPoint) ? index : -1;
}

std::pair<int, int> PageLayout::pagesBetween(double top, double bottom) const {
    if (_pages.isEmpty() || bottom < top) return {-1, -1};
    int first = pageAtY(top);
    int last = pageAtY(bottom);
    // Skip pages whose rectangle lies entirely in a gap-adjacent slot part.
    while (first <= last && pageRect(first).bottom() < top) ++first;
    while (last >= first && pageRect(last).top() > bottom) --last;
    // Both ends crossed over, so the range holds only gaps or margins.
    if (first > last) return {-1, -1};
    return {first, last};
}

QPointF PageLayout::contentToPage(int index, const QPointF& contentPoint) const {
    const QRectF rect = pageRect(index);
    // Removes the page's corner and the scale to get displayed points, then undoes the rotation.
    const QPointF displayed = (contentPoint - rect.topLeft()) / _scale;
    return displayToPage(_pages.at(index), displayed);
}

QPointF PageLayout::pageToContent(int index, const QPointF& pagePoint) const {
    const QRectF rect = pageRect(index);
    return rect.topLeft() + pageToDisplay(_pages.at(index), pagePoint) * _scale;
}

QRectF PageLayout::pageRectToContent(int index, const QRectF& pageRect) const {
    // A rotation can swap which corner is the top-left, so the rectangle is normalised.
    return QRectF(pageToContent(index, pageRect.topLeft()), pageToContent(index, pageRect.bottomRight()))
        .normalized();
}

}  // namespace vellumor
