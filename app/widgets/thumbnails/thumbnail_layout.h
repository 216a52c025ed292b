#pragma once
// Where every tile of the thumbnails list sits: tiles are stacked top to
// bottom at one fixed width, each as tall as its page's aspect ratio asks, so
// the list's geometry is a running sum of heights. Lookups by position are
// binary searches, which keeps documents of many thousand pages cheap.
#include <QList>
#include <QRect>
#include <utility>

namespace vellumor {

class ThumbnailLayout {
public:
    // The white page box of every tile is this wide.
    static constexpr int boxWidth = 124;
    // Space above the first tile, below the last and between two tiles.
    static constexpr int spacing = 14;
    // Room under the box for the page number.
    static constexpr int labelGap = 5;
    static constexpr int labelHeight = 16;
    // Pages of extreme shape still get a box one can see and click.
    static constexpr int minBoxHeight = 24;
    static constexpr int maxBoxHeight = 3 * boxWidth;

    // One width ÷ height per page.
    void setAspectRatios(const QList<double>& ratios);

    // Centres the tiles in a column this wide.
    void setViewportWidth(int width) { _viewportWidth = width; }

    int count() const { return int(_tops.size()) - 1; }
    int contentHeight() const;

    // The whole tile (page box and number) and its page box, in list coordinates.
    QRect tileRect(int index) const;
    QRect boxRect(int index) const;

    // The tile at list coordinate y, or -1 between and around tiles.
    int indexAt(int y) const;
    // The first and last tile that meet the band [top, bottom]; (0, -1) when none.
    std::pair<int, int> visibleRange(int top, int bottom) const;
    // The gap a dragged tile would drop into at list coordinate y: 0 before
    // the first tile … count() after the last.
    int slotAt(int y) const;
    // The list coordinate of the middle of gap `slot`, where the drop line goes.
    int slotY(int slot) const;

private:
    QList<int> _tops{0};  // count() + 1 entries: each tile's top, then the end
    QList<int> _boxHeights;
    int _viewportWidth = boxWidth + 2 * spacing;
};

}  // namespace vellumor
