/*
 * Turns per-page aspect ratios into a sorted list of tile tops, one per tile plus a final end. All
 * position queries are answered from that list by binary search. setAspectRatios must run before
 * the lookups mean anything; the viewport width only moves tiles sideways.
 */
#include "widgets/thumbnails/thumbnail_layout.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace vellumor {

void ThumbnailLayout::setAspectRatios(const QList<double>& ratios) {
    _boxHeights.clear();
    _boxHeights.reserve(ratios.size());
    _tops.clear();
    _tops.reserve(ratios.size() + 1);
    int y = spacing;
    for (double ratio : ratios) {
        // A4 portrait (≈0.707) gives 124 ÷ 0.707 ≈ 175, so the first tile sits at 14 and the
        // second at 14 + 175 + 5 + 16 + 14 = 224. A ratio of 10 would give 12, clamped up to 24.
        const int box = std::clamp(int(std::lround(boxWidth / ratio)), minBoxHeight, maxBoxHeight);
        _boxHeights.append(box);
        _tops.append(y);
        y += box + labelGap + labelHeight + spacing;
    }
    _tops.append(y);
}

// The stored end already includes the spacing below the last tile.
int ThumbnailLayout::contentHeight() const { return count() > 0 ? _tops.last() : 0; }

QRect ThumbnailLayout::boxRect(int index) const {
    if (index < 0 || index >= count()) return {};
    const int left = qMax(0, (_viewportWidth - boxWidth) / 2);
    return QRect(left, _tops[index], boxWidth, _boxHeights[index]);
}

QRect ThumbnailLayout::tileRect(int index) const {
    const QRect box = boxRect(index);
    if (box.isNull()) return {};
    return box.adjusted(0, 0, 0, labelGap + labelHeight);
}

int ThumbnailLayout::indexAt(int y) const {
    if (count() == 0) return -1;
    // The last tile whose top is at or above y.
    const auto it = std::upper_bound(_tops.begin(), _tops.end() - 1, y);
    if (it == _tops.begin()) return -1;
    const int index = int(it - _tops.begin()) - 1;
    // A y in the spacing after a tile is past that tile's bottom, which gives -1.
    return tileRect(index).bottom() >= y ? index : -1;
}

std::pair<int, int> ThumbnailLayout::visibleRange(int top, int bottom) const {
    if (count() == 0 || bottom < top) return {0, -1};
    // Tile i ends where the spacing before tile i + 1 starts.
    auto endOf = [this](int i) { return _tops[i + 1] - spacing; };
    // first is the last tile starting at or above top. If that tile ends before top, the band
    // starts in the gap after it, so the next tile becomes first.
    int first = int(std::upper_bound(_tops.begin(), _tops.end() - 1, top) - _tops.begin()) - 1;
    first = qMax(first, 0);
    if (endOf(first) <= top) ++first;
    int last = int(std::upper_bound(_tops.begin(), _tops.end() - 1, bottom) - _tops.begin()) - 1;
    if (first >= count() || last < first) return {0, -1};
    return {first, qMin(last, count() - 1)};
}

int ThumbnailLayout::slotAt(int y) const {
    // A tile counts as above the pointer once the pointer passes its middle.
    int slot = 0;
    int lo = 0, hi = count();
    // Tile centres grow with the index, so the count of centres above y can be found by halving.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (tileRect(mid).center().y() < y) {
            slot = mid + 1;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return slot;
}

int ThumbnailLayout::slotY(int slot) const {
    if (count() == 0) return spacing / 2;
    slot = std::clamp(slot, 0, count());
    // This is the gap before tile `slot`, halfway through its spacing. Slot count() uses the
    // spacing under the last tile.
    return _tops[slot] - spacing / 2;
}

}  // namespace vellumor
