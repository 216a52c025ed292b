#pragma once
// A page's visible area and the mappings between the page as the user sees it
// and the page's own PDF user space.
//
// Two systems meet on every page:
// - the page as shown: points from the top-left corner of the visible box
//   (CropBox ∩ MediaBox) after the page's /Rotate, y growing downwards. Taps,
//   selections, placements, PdfCanvas and the text layer all speak this one;
// - user space: the PDF's own units, y up, in which /Rect, /QuadPoints and the
//   content stream are written.
// Qt PDF reports positions in a third, hybrid system: user-space x with
// y = shown height − user y. It agrees with the page as shown only on an
// unturned page whose visible box starts at (0, 0); `fromQtPdf` converts it.
//
//     const PdfPageGeometry g = PdfPageGeometry::of(page);
//     const QRectF rect = g.toUser(QRectF(370, 270, 24, 24));  // a note's /Rect
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <optional>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace vellumor::pdf {

struct PdfPageGeometry {
    QRectF visibleBox;        // CropBox ∩ MediaBox in user space (y up, normalised)
    int rotation = 0;         // 0, 90, 180 or 270, clockwise as shown
    QSizeF size;              // width and height of the page as shown
    QTransform shownToUser;   // page as shown → user space
    QTransform userToShown;   // user space → page as shown

    // The geometry of a page, boxes and /Rotate inherited from the page tree
    // where the page has none. A missing or empty MediaBox is US Letter; a
    // CropBox that misses the MediaBox is ignored.
    static PdfPageGeometry of(QPDFPageObjectHelper page);
    // The same from boxes already read (user space; any corner order).
    static PdfPageGeometry fromBoxes(QRectF mediaBox, std::optional<QRectF> cropBox, double rotate);
    // A /Rotate value (integer or real) as viewers apply it: whole quarter turns,
    // counted towards zero, brought into [0, 360). -90 is 270, 450 is 90.
    static int normalisedRotation(double rotate);

    QPointF toUser(QPointF shown) const { return shownToUser.map(shown); }
    QRectF toUser(const QRectF& shown) const { return shownToUser.mapRect(shown.normalized()); }
    QPointF toShown(QPointF user) const { return userToShown.map(user); }
    QRectF toShown(const QRectF& user) const { return userToShown.mapRect(user.normalized()); }

    // Qt PDF's position (user x, shown height − user y) as a point of the page as shown.
    QPointF fromQtPdf(QPointF qtPdf) const { return toShown(QPointF(qtPdf.x(), size.height() - qtPdf.y())); }
    QRectF fromQtPdf(const QRectF& qtPdf) const { return qtPdfToShown().mapRect(qtPdf.normalized()); }
    QTransform qtPdfToShown() const { return QTransform(1, 0, 0, -1, 0, size.height()) * userToShown; }
};

// An annotation's /Rect for a rectangle on the page as shown: the rectangle
// mapped to user space, written lower-left then upper-right.
QPDFObjectHandle annotationRectangle(const PdfPageGeometry& geometry, const QRectF& shown);

// A rectangle of user space from a PDF array; empty when it is not a rectangle.
QRectF rectangleOf(QPDFObjectHandle array);

}  // namespace vellumor::pdf
