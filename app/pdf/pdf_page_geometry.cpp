/*
 * Turns a page's boxes and /Rotate into a PdfPageGeometry. rectangleOf reads a box array into a
 * corner-ordered QRectF, and of feeds the page's MediaBox, CropBox and /Rotate to fromBoxes.
 * fromBoxes picks the visible box, builds the shown-to-user matrix for the quarter turn and
 * inverts it. annotationRectangle maps a shown rectangle back into a user-space array.
 */
#include "pdf/pdf_page_geometry.h"

#include <algorithm>
#include <cmath>

namespace vellumor::pdf {

QRectF rectangleOf(QPDFObjectHandle array) {
    if (!array.isRectangle()) return {};
    const auto r = array.getArrayAsRectangle();
    // Corners may come in either order; min and max put the lower-left first, so width and height
    // are never negative.
    const double x0 = std::min(r.llx, r.urx), x1 = std::max(r.llx, r.urx);
    const double y0 = std::min(r.lly, r.ury), y1 = std::max(r.lly, r.ury);
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

int PdfPageGeometry::normalisedRotation(double rotate) {
    if (!std::isfinite(rotate)) return 0;
    // Example: 135 gives 1 quarter, so 90; -90 gives -1, which % 4 keeps at -1, and adding 4 makes
    // 3, so 270.
    const long long quarters = std::llround(rotate) / 90;  // towards zero, as viewers read it
    int steps = int(quarters % 4);
    if (steps < 0) steps += 4;
    return steps * 90;
}

PdfPageGeometry PdfPageGeometry::fromBoxes(QRectF media, std::optional<QRectF> crop, double rotate) {
    media = media.normalized();
    if (media.width() <= 0 || media.height() <= 0) media = QRectF(0, 0, 612, 792);  // US Letter
    QRectF box = media;
    if (crop) {
        const QRectF visible = crop->normalized().intersected(media);
        // A crop that only touches or misses the MediaBox leaves the whole MediaBox visible.
        if (visible.width() > 0 && visible.height() > 0) box = visible;
    }
    PdfPageGeometry g;
    g.visibleBox = box;
    g.rotation = normalisedRotation(rotate);
    const double x0 = box.left(), x1 = box.right(), y0 = box.top(), y1 = box.bottom();  // y up
    // Each matrix takes the shown page's top-left corner to the visible box's
    // corner that is shown there, and the shown axes to the turned user axes.
    switch (g.rotation) {
    case 0: g.shownToUser = QTransform(1, 0, 0, -1, x0, y1); break;
    // Shown (x, y) maps to user (x0 + y, y0 + x), so shown (0, 0) lands on the lower-left corner.
    case 90: g.shownToUser = QTransform(0, 1, 1, 0, x0, y0); break;
    case 180: g.shownToUser = QTransform(-1, 0, 0, 1, x1, y0); break;
    default: g.shownToUser = QTransform(0, -1, -1, 0, x1, y1); break;
    }
    g.userToShown = g.shownToUser.inverted();
    // Quarter turns swap the sides: a 612 × 792 box turned 90 is shown 792 wide.
    g.size = g.rotation % 180 ? QSizeF(box.height(), box.width()) : box.size();
    return g;
}

PdfPageGeometry PdfPageGeometry::of(QPDFPageObjectHelper page) {
    const QRectF media = rectangleOf(page.getAttribute("/MediaBox", false));
    const QRectF crop = rectangleOf(page.getAttribute("/CropBox", false));
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    // A missing or degenerate CropBox reads as empty and counts as absent, so fromBoxes keeps the
    // MediaBox.
    return fromBoxes(media, crop.isEmpty() ? std::nullopt : std::optional<QRectF>(crop),
                     rotate.isNumber() ? rotate.getNumericValue() : 0.0);
}

QPDFObjectHandle annotationRectangle(const PdfPageGeometry& geometry, const QRectF& shown) {
    const QRectF user = geometry.toUser(shown);
    // In user space top() is the smaller y, so left and top give the lower-left corner.
    return QPDFObjectHandle::newArray(
        QPDFObjectHandle::Rectangle(user.left(), user.top(), user.right(), user.bottom()));
}

}  // namespace vellumor::pdf
