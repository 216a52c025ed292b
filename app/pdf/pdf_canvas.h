#pragma once
// Drawing into a page's content with QPDF.
//
// Coordinates are page points with the origin at the top-left corner of the
// page as the user sees it (the CropBox, turned by the page's /Rotate) and y
// growing downwards (PdfPageGeometry): the same system the text layer reports
// glyphs in and the viewer reports a tap's `shownPosition` in. (Qt PDF's own
// positions are another system; PdfPageGeometry::fromQtPdf converts them.) The
// canvas maps the page as shown onto the page's own user
// space, so a page with a non-zero MediaBox origin, a CropBox or a rotation is
// drawn on exactly where the user points.
//
//     PdfCanvas canvas(qpdf, page);
//     canvas.save();
//     canvas.translate(x, y);
//     canvas.rotate(-8);                         // degrees, clockwise on the page
//     canvas.setPen(PdfPen{QColor(46, 125, 50), 2});
//     canvas.drawRect(QRectF(-60, -20, 120, 40));
//     canvas.drawText(QRectF(-60, -20, 120, 40), "APPROVED",
//                     StandardFont::helveticaBold, 14, QColor(46, 125, 50));
//     canvas.restore();
//     canvas.finish();                           // appends the drawing to the page
//
// Nothing reaches the page before finish(). The page's existing content is then
// wrapped in q … Q (balanced even when that content leaves unbalanced q/Q or a
// changed matrix behind), so the new drawing is never skewed by it. Resources
// (fonts, images, graphics states) are added under fresh names; dictionaries
// shared with other pages are copied first so that no other page changes.
// A canvas over a form XObject (an appearance stream) works the same way in the
// form's own coordinates, origin top-left.
#include "pdf/pdf_page_geometry.h"
#include "pdf/standard_font_metrics.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace vellumor::pdf {

enum class LineCap { flat, round, square };
enum class LineJoin { miter, round, bevel };

struct PdfPen {
    QColor color{Qt::black};  // the alpha is the stroke opacity
    double width = 1.0;
    LineCap cap = LineCap::flat;
    LineJoin join = LineJoin::miter;

    // Round caps and round joins, as signature badges and stamp glyphs use.
    static PdfPen rounded(const QColor& color, double width) {
        return PdfPen{color, width, LineCap::round, LineJoin::round};
    }
};

// How what is drawn combines with what lies beneath. Multiply darkens only:
// a highlight under text keeps the text as dark as it was.
enum class BlendMode { normal, multiply, screen, darken, lighten };

enum class TextAlign {
    topLeft,  // first line's top at the rectangle's top, lines start at its left
    centred,  // centred horizontally, the block of lines centred vertically
};

class PdfCanvas {
public:
    // Draws onto a page of `qpdf`.
    PdfCanvas(QPDF& qpdf, QPDFPageObjectHelper page);
    // Draws into a new form XObject of the given size (an appearance stream or a
    // reusable template); finish() returns it.
    static PdfCanvas forForm(QPDF& qpdf, QSizeF size);

    PdfCanvas(PdfCanvas&&) noexcept;
    PdfCanvas& operator=(PdfCanvas&&) noexcept;
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;
    // Finishes when finish() was not called (errors are swallowed there; call
    // finish() yourself to see them).
    ~PdfCanvas();

    // The drawable size in points: the page as the user sees it, or the form's size.
    QSizeF size() const;

    // Drawing state: the transformation, pen, brush and opacity.
    void save();
    void restore();  // an unmatched restore() is ignored
    void translate(double dx, double dy);
    void translate(QPointF d) { translate(d.x(), d.y()); }
    void rotate(double degreesClockwise);
    void scale(double sx, double sy);
    void setOpacity(double opacity);  // 0..1, multiplies the pen's and brush's alpha
    void setBlendMode(BlendMode mode);  // kept by save() and restore()

    void setPen(const PdfPen& pen);
    void setNoPen();
    void setBrush(const QColor& color);  // solid fill; the alpha is the fill opacity
    void setNoBrush();

    // Stroked with the pen.
    void drawLine(QPointF from, QPointF to);
    void drawPolyline(const QList<QPointF>& points);
    // An elliptical arc inside `rect`: 0° points right, positive sweep turns
    // clockwise on the page (y down). Drawn with Bézier curves.
    void drawArc(const QRectF& rect, double startDegrees, double sweepDegrees);
    // Filled with the brush, then stroked with the pen (either may be off).
    void drawRect(const QRectF& rect);
    void drawEllipse(const QRectF& rect);
    void drawPolygon(const QList<QPointF>& points);
    void drawPath(const QPainterPath& path);  // the path's fill rule is kept

    // Text in a standard font (WinAnsi; other characters are shown as "?"),
    // split at line breaks. No wrapping and no clipping: fit the size with
    // textWidth() first.
    void drawText(const QRectF& rect, const QString& text, StandardFont font, double size,
                  const QColor& color, TextAlign align = TextAlign::centred);
    // The width of `text` on one line, from the font's real glyph widths.
    static double textWidth(const QString& text, StandardFont font, double size);

    // An encoded image (PNG, JPEG …) stretched into `rect`; its alpha channel
    // becomes a soft mask. Returns false and draws nothing when the bytes are not
    // an image.
    bool drawImage(const QRectF& rect, const QByteArray& encodedImage);
    bool drawImage(const QRectF& rect, const QImage& image);

    // A form XObject (e.g. a page made into a template) scaled into `rect`.
    void drawForm(const QRectF& rect, QPDFObjectHandle form);

    // Writes the drawing into the page (or completes the form) and returns the
    // content stream or form XObject. Calling it again returns the same object.
    QPDFObjectHandle finish();

private:
    struct Impl;
    explicit PdfCanvas(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _d;
};

}  // namespace vellumor::pdf
