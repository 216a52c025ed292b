#pragma once
// Where every page sits in the viewer's continuous column, and the mapping
// between a page's own coordinates and the screen.
//
// Three coordinate systems meet here:
// - page coordinates (Qt PDF space): points as QPdfDocument reports them, y down. For a rotated page these are
//   the unrotated page's x and, for y, the displayed height minus the
//   unrotated y, which is how Qt PDF turns PDFium's user space around;
// - displayed coordinates: points from the top-left corner of the page as it
//   is shown, after its /Rotate;
// - content coordinates: logical pixels of the whole scrollable column.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <utility>
#include <vector>

namespace vellumor {

struct PageGeometry {
    QSizeF size{612, 792};  // displayed size in points (after rotation)
    int rotation = 0;       // 0, 90, 180 or 270, clockwise
    QPointF cropOrigin;     // lower-left corner of the visible box in PDF user space

    bool operator==(const PageGeometry&) const = default;
};

// Normalises a /Rotate value the way PDF renderers do: whole quarter turns
// only, negative values counted backwards (-90 is 270).
int normalisedRotation(int degrees);

QPointF pageToDisplay(const PageGeometry& page, const QPointF& point);
QPointF displayToPage(const PageGeometry& page, const QPointF& point);

class PageLayout {
public:
    // Free space around and between pages, in logical pixels.
    static constexpr double margin = 12;
    static constexpr double gap = 12;

    void setPages(QList<PageGeometry> pages);
    void setViewportWidth(double width);
    void setZoom(double zoom);

    int pageCount() const { return int(_pages.size()); }
    const PageGeometry& page(int index) const { return _pages.at(index); }
    const QList<PageGeometry>& pages() const { return _pages; }
    double zoom() const { return _zoom; }
    double viewportWidth() const { return _viewportWidth; }
    // Logical pixels per point.
    double scale() const { return _scale; }

    QSizeF contentSize() const { return _contentSize; }
    // The page's rectangle in content coordinates.
    QRectF pageRect(int index) const;
    // The page whose slot (its rectangle plus half the gaps around it) holds
    // content y; clamped to the first and last page. -1 without pages.
    int pageAtY(double y) const;
    // The page whose rectangle contains the point, or -1.
    int pageAt(const QPointF& contentPoint) const;
    // First and last page that intersect [top, bottom]; {-1, -1} when none.
    std::pair<int, int> pagesBetween(double top, double bottom) const;

    QPointF contentToPage(int index, const QPointF& contentPoint) const;
    QPointF pageToContent(int index, const QPointF& pagePoint) const;
    // A rectangle in page coordinates as a polygon in content coordinates
    // (a rectangle again, turned with the page).
    QRectF pageRectToContent(int index, const QRectF& pageRect) const;

private:
    void _relayout();

    QList<PageGeometry> _pages;
    std::vector<double> _tops;
    double _viewportWidth = 800;
    double _zoom = 1.0;
    double _scale = 1.0;
    QSizeF _contentSize;
};

}  // namespace vellumor
