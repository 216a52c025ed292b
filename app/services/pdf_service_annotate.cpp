// PdfService: stamps drawn into the page, notes and text markup as
// annotations, and removing annotations.
#include "services/pdf_service.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_page_geometry.h"
#include "pdf/text_layer.h"
#include "services/pdf_service_internal.h"

namespace vellumor {

using pdf::PdfCanvas;
using pdf::PdfPageGeometry;
using pdf::PdfPen;
using pdf_service_internal::edit;

namespace {

// The name written as the /T (author) entry of every markup, note and popup-free annotation built
// in this file.
const QString kAuthor = QStringLiteral("Vellumor");
const QColor kNoteColour(255, 196, 0);
// Side of the square note icon, in points as shown; addNote clamps the icon's top-left corner so
// the whole square stays on the page, e.g. x = 600 on a 612-point-wide page becomes 588.
constexpr double kNoteSide = 24;

// Thrown by markPieces when every piece's text is empty once its whitespace is removed.
QString noSelection() { return QStringLiteral("Select some text in the document first."); }

// Every caller passes the name with its leading slash, as PDF names are written.
QPDFObjectHandle name(const char* n) { return QPDFObjectHandle::newName(n); }

// The /C colour: an RGB triple of reals in 0..1 with four decimals, alpha dropped; e.g.
// kNoteColour becomes 1, 0.7686, 0.
QPDFObjectHandle colourArray(const QColor& c) {
    return QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{QPDFObjectHandle::newReal(c.redF(), 4),
                                                                    QPDFObjectHandle::newReal(c.greenF(), 4),
                                                                    QPDFObjectHandle::newReal(c.blueF(), 4)});
}

// Goes through UTF-8, so characters outside Latin-1 survive in the PDF text string.
QPDFObjectHandle text(const QString& s) { return QPDFObjectHandle::newUnicodeString(s.toStdString()); }

// "D:YYYYMMDDHHmmSSZ", the moment an annotation was made.
QPDFObjectHandle now() {
    // Taken in UTC so the trailing Z appended below is true.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    return QPDFObjectHandle::newString(("D:" + stamp + "Z").toStdString());
}

// The page's /Annots, private to it (an array shared with other pages is
// copied first), with `annotation` appended.
void appendAnnotation(QPDFPageObjectHelper page, QPDFObjectHandle annotation) {
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle existing = pageObject.getKey("/Annots");
    // A fresh vector, not the existing array, is filled, so an /Annots array that other pages also
    // point at is left as it was.
    std::vector<QPDFObjectHandle> items;
    // A missing /Annots, or anything that is not an array, starts the list empty.
    if (existing.isArray()) items = existing.getArrayAsVector();
    items.push_back(annotation);
    // The page gets a new direct array of its own holding the old entries plus the new one.
    pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray(items));
}

// An appearance drawn upright on the page as shown: `draw` works in a form of
// `shownSize` points, origin top-left; the form's matrix turns it against the
// page's /Rotate, so it is upright in a viewer that turns the page.
QPDFObjectHandle shownAppearance(QPDF& qpdf, const PdfPageGeometry& geometry, QSizeF shownSize,
                                 const std::function<void(PdfCanvas&)>& draw) {
    PdfCanvas canvas = PdfCanvas::forForm(qpdf, shownSize);
    draw(canvas);
    QPDFObjectHandle form = canvas.finish();
    // Degrees to radians; /Rotate is a multiple of 90, so only 0, 90, 180 and 270 reach here.
    const double a = geometry.rotation * std::numbers::pi / 180;  // anticlockwise in user space
    // Rounding makes cos and sin exactly 0, 1 or -1, so no tiny float residue such as 6e-17 lands
    // in the matrix; e.g. rotation 90 gives c = 0, s = 1 and the matrix (0 1 -1 0 0 0).
    const double c = std::round(std::cos(a)), s = std::round(std::sin(a));
    // No translation is needed: a viewer maps the transformed bounding box of the form onto the
    // annotation's /Rect.
    form.getDict().replaceKey("/Matrix", QPDFObjectHandle::newArray(QPDFObjectHandle::Matrix(c, s, -s, c, 0, 0)));
    return form;
}

// A markup's appearance, drawn upright with the text it marks. The text on a
// turned page is usually upright in the page's own user space (the page turns
// it as a whole); text drawn turned against the page's rotation is upright as
// shown. A run of text is longer than it is tall, which tells the two apart;
// when it cannot (a single glyph), user space is taken.
QPDFObjectHandle markupAppearance(QPDF& qpdf, const PdfPageGeometry& geometry, const QRectF& shown,
                                  const std::function<void(PdfCanvas&, QSizeF)>& draw) {
    // The same rectangle in the page's unrotated user space; on a page turned 90 degrees its width
    // and height swap.
    const QRectF user = geometry.toUser(shown);
    // E.g. on a page with /Rotate 90, a shown 100×12 run whose user rectangle is 12×100 is text
    // drawn upright as shown, so the form is drawn in shown space and turned back by its matrix.
    if (geometry.rotation != 0 && user.width() < user.height() && shown.width() > shown.height())
        return shownAppearance(qpdf, geometry, shown.size(), [&](PdfCanvas& c) { draw(c, shown.size()); });
    // Otherwise the text is upright in user space and the form needs no matrix: it is drawn at the
    // user rectangle's size.
    PdfCanvas canvas = PdfCanvas::forForm(qpdf, user.size());
    draw(canvas, user.size());
    return canvas.finish();
}

// Only the normal appearance /N is given; no rollover or down appearances.
QPDFObjectHandle appearanceDictionary(QPDFObjectHandle normal) {
    auto ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", normal);
    return ap;
}

struct MarkupStyle {
    const char* subtype;
    QColor colour;
};

// Any kind other than underline and strikethrough gets /Highlight; the colour is yellow for
// highlight, blue for underline and red for every other kind.
MarkupStyle markupStyle(const QString& kind) {
    const char* subtype = kind == QLatin1String("underline")       ? "/Underline"
                          : kind == QLatin1String("strikethrough") ? "/StrikeOut"
                                                                   : "/Highlight";
    const QColor colour = kind == QLatin1String("highlight")   ? QColor(255, 235, 59)
                          : kind == QLatin1String("underline") ? QColor(33, 150, 243)
                                                               : QColor(211, 47, 47);
    return {subtype, colour};
}

// The markup's look over the text, upright (w × h): a multiplied fill keeps
// the text under a highlight as dark as it was; the lines run along the
// bottom of the text and through its middle.
void drawMarkup(PdfCanvas& canvas, const char* subtype, const QColor& colour, QSizeF size) {
    const double w = size.width(), h = size.height();
    // A highlight fills the whole form box with no outline.
    if (std::string_view(subtype) == "/Highlight") {
        canvas.setBlendMode(pdf::BlendMode::multiply);
        canvas.setNoPen();
        canvas.setBrush(colour);
        canvas.drawRect(QRectF(0, 0, w, h));
        return;
    }
    // About a fourteenth of the text height, never under 0.75 point; e.g. h = 12 gives 0.857, h =
    // 7 gives 0.75.
    const double thickness = std::max(h / 14, 0.75);
    canvas.setPen(PdfPen{colour, thickness});
    // With y down, the underline sits half a stroke above the bottom edge so the whole stroke
    // stays inside the form box; e.g. h = 12 gives y ≈ 11.57.
    const double y = std::string_view(subtype) == "/Underline" ? h - thickness / 2 : h / 2;
    canvas.drawLine(QPointF(0, y), QPointF(w, y));
}

void addMarkup(QPDF& qpdf, QPDFPageObjectHelper page, const PdfPageGeometry& geometry, const QRectF& shown,
               const QString& contents, const MarkupStyle& style) {
    // The text's corners as shown, in the order readers expect: top-left,
    // top-right, bottom-left, bottom-right.
    std::vector<QPDFObjectHandle> quad;
    for (QPointF corner : {shown.topLeft(), shown.topRight(), shown.bottomLeft(), shown.bottomRight()}) {
        // Each corner is converted on its own, so on a turned page the quad still follows the text
        // as it is shown.
        const QPointF user = geometry.toUser(corner);
        quad.push_back(QPDFObjectHandle::newReal(user.x(), 3));
        quad.push_back(QPDFObjectHandle::newReal(user.y(), 3));
    }
    auto annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", name("/Annot"));
    annot.replaceKey("/Subtype", name(style.subtype));
    annot.replaceKey("/Rect", pdf::annotationRectangle(geometry, shown));
    annot.replaceKey("/QuadPoints", QPDFObjectHandle::newArray(quad));
    annot.replaceKey("/C", colourArray(style.colour));
    annot.replaceKey("/Contents", text(contents));
    annot.replaceKey("/T", text(kAuthor));
    annot.replaceKey("/M", now());
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));  // Print
    annot.replaceKey("/P", page.getObjectHandle());
    // The appearance is drawn at the rectangle's size and so covers exactly the marked text.
    annot.replaceKey("/AP", appearanceDictionary(markupAppearance(qpdf, geometry, shown, [&](PdfCanvas& c, QSizeF size) {
                         drawMarkup(c, style.subtype, style.colour, size);
                     })));
    // Made indirect so /Annots and any later reference point to one shared object.
    appendAnnotation(page, qpdf.makeIndirectObject(annot));
}

}  // namespace

// --- Stamps -------------------------------------------------------------------------

double PdfService::_stampWidth(double widthRatio, double pageWidth) {
    // Never std::clamp: on a page narrower than about 63 points the bounds cross.
    return std::min(std::max(widthRatio * pageWidth, 60.0), 0.95 * pageWidth);
}

QByteArray PdfService::stampPage(const QByteArray& bytes, int pageIndex, const QString& label, int red, int green,
                                 int blue, StampGlyph glyph, PlacementRatio ratio) {
    // All of the drawing happens inside edit, so an invalid page index fails before any content is
    // written.
    return edit(bytes, [&](pdf::Document& document) {
        _checkPageIndex(document, pageIndex);
        PdfCanvas canvas(document.qpdf(), document.page(pageIndex));
        const QSizeF page = canvas.size();
        // Each component keeps only its low eight bits, so out-of-range inputs wrap rather than
        // fail: 300 becomes 44 and -1 becomes 255.
        const QColor colour(red & 0xFF, green & 0xFF, blue & 0xFF);
        // E.g. ratio.width 0.3 on a 612-point page gives w = 183.6, then h ≈ 58.75, inset ≈ 9.4
        // and a glyph square of about 39.95 points at the left.
        const double w = _stampWidth(ratio.width, page.width());
        const double h = 0.32 * w;
        const double inset = 0.16 * h;
        // All the stamp geometry is centred on the origin; the translate below moves it to its
        // place on the page.
        const QRectF glyphSquare(-w / 2 + inset, -h / 2 + inset, h - 2 * inset, h - 2 * inset);
        const QRectF labelBox(QPointF(glyphSquare.right() + inset, -h / 2), QPointF(w / 2 - inset, h / 2));
        // The label gets its box less 4 points of padding, never under 1 so the width stays
        // positive; the stamp height is the base, so the size starts at min(0.7 × h, 72).
        const double fontSize = _fitFontSize(label, std::max(labelBox.width() - 4, 1.0), h);

        canvas.save();
        // ratio.x and ratio.y are fractions of the shown page size, giving the stamp's centre.
        canvas.translate(ratio.x * page.width(), ratio.y * page.height());
        canvas.rotate(ratio.rotation);
        canvas.setNoBrush();
        // The frame's stroke grows with the stamp, w/75, but is never thinner than 1.5 points.
        canvas.setPen(PdfPen{colour, std::max(w / 75, 1.5)});
        canvas.drawRect(QRectF(-w / 2, -h / 2, w, h));
        _drawGlyph(canvas, glyph, glyphSquare, colour);
        canvas.drawText(labelBox, label, pdf::StandardFont::helveticaBold, fontSize, colour, pdf::TextAlign::centred);
        canvas.restore();
        canvas.finish();
    });
}

void PdfService::_drawGlyph(PdfCanvas& canvas, StampGlyph glyph, const QRectF& square, const QColor& colour) {
    // Maps fractions 0..1 of the square to points, y down, so (0, 0) is the top-left corner and
    // (1, 1) the bottom-right.
    const auto at = [&](double fx, double fy) {
        return QPointF(square.left() + fx * square.width(), square.top() + fy * square.height());
    };
    const auto box = [&](double x1, double y1, double x2, double y2) { return QRectF(at(x1, y1), at(x2, y2)); };
    // A tenth of the square's shorter side, at least 0.6; e.g. a 39.95-point square gives a stroke
    // of about 4.
    const PdfPen pen = PdfPen::rounded(colour, std::max(0.1 * std::min(square.width(), square.height()), 0.6));
    // Stroked shapes: the pen and no fill; filled shapes: the brush and no outline.
    const auto stroked = [&] {
        canvas.setPen(pen);
        canvas.setNoBrush();
    };
    const auto filled = [&] {
        canvas.setNoPen();
        canvas.setBrush(colour);
    };
    const auto line = [&](double x1, double y1, double x2, double y2) {
        stroked();
        canvas.drawLine(at(x1, y1), at(x2, y2));
    };
    const auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        filled();
        canvas.drawPolygon({a, b, c});
    };

    // The pen and brush set by the glyph cases are undone by the matching restore before stampPage
    // draws the label.
    canvas.save();
    switch (glyph) {
    case StampGlyph::check:
        line(0.16, 0.54, 0.40, 0.78);
        line(0.40, 0.78, 0.86, 0.20);
        break;
    case StampGlyph::cross:
        line(0.20, 0.20, 0.80, 0.80);
        line(0.80, 0.20, 0.20, 0.80);
        break;
    case StampGlyph::ban:
        stroked();
        canvas.drawEllipse(box(0.10, 0.10, 0.90, 0.90));
        line(0.24, 0.24, 0.76, 0.76);
        break;
    case StampGlyph::eye:
        stroked();
        _drawLens(canvas, square);
        filled();
        canvas.drawEllipse(box(0.40, 0.38, 0.60, 0.62));
        break;
    case StampGlyph::flag:
        line(0.24, 0.08, 0.24, 0.92);
        triangle(at(0.24, 0.14), at(0.84, 0.30), at(0.24, 0.46));
        break;
    case StampGlyph::clock:
        stroked();
        canvas.drawEllipse(box(0.10, 0.10, 0.90, 0.90));
        line(0.50, 0.50, 0.50, 0.26);
        line(0.50, 0.50, 0.70, 0.60);
        break;
    case StampGlyph::doc:
        stroked();
        canvas.drawRect(box(0.22, 0.10, 0.78, 0.90));
        for (double y : {0.34, 0.50, 0.66}) line(0.34, y, 0.66, y);
        break;
    case StampGlyph::lock:
        stroked();
        // The lock's shackle is half an ellipse in the upper box; its lower end is hidden by the
        // body, which starts at 0.46.
        canvas.drawArc(box(0.30, 0.14, 0.70, 0.54), 180, 180);
        canvas.drawRect(box(0.18, 0.46, 0.82, 0.90));
        break;
    case StampGlyph::pen:
        stroked();
        // The pen's barrel is outlined as a slanted quadrilateral, and its tip is the filled
        // triangle below it, sharing the 0.28/0.72 and 0.44/0.84 corners.
        canvas.drawPolygon({at(0.28, 0.72), at(0.66, 0.14), at(0.82, 0.26), at(0.44, 0.84)});
        triangle(at(0.28, 0.72), at(0.44, 0.84), at(0.18, 0.92));
        break;
    case StampGlyph::star:
        filled();
        canvas.drawPolygon(_starPoints(square));
        break;
    case StampGlyph::inbox:
        line(0.50, 0.10, 0.50, 0.54);
        line(0.32, 0.36, 0.50, 0.54);
        line(0.68, 0.36, 0.50, 0.54);
        line(0.12, 0.56, 0.12, 0.88);
        line(0.12, 0.88, 0.88, 0.88);
        line(0.88, 0.88, 0.88, 0.56);
        break;
    case StampGlyph::badge:
        stroked();
        canvas.drawEllipse(box(0.18, 0.06, 0.82, 0.70));
        triangle(at(0.34, 0.58), at(0.50, 0.70), at(0.38, 0.96));
        triangle(at(0.66, 0.58), at(0.50, 0.70), at(0.62, 0.96));
        line(0.36, 0.38, 0.46, 0.50);
        line(0.46, 0.50, 0.66, 0.22);
        break;
    }
    canvas.restore();
}

QList<QPointF> PdfService::_starPoints(const QRectF& square) {
    const QPointF c = square.center();
    // E.g. a 40-point square gives an outer radius of 19.2 and an inner radius of 7.68.
    const double outer = 0.48 * std::min(square.width(), square.height());
    const double inner = 0.4 * outer;
    QList<QPointF> points;
    for (int k = 0; k < 10; ++k) {
        // Ten points 36 degrees apart, starting at -90 degrees, which with y down is straight up,
        // so the star's first tip is at the top; even k are tips, odd k the notches between them.
        const double a = (k * 36.0 - 90.0) * std::numbers::pi / 180;
        const double r = k % 2 == 0 ? outer : inner;
        points.append(c + QPointF(std::cos(a) * r, std::sin(a) * r));
    }
    return points;
}

void PdfService::_drawLens(PdfCanvas& canvas, const QRectF& square) {
    const QPointF c = square.center();
    // The lens spans 84% of the square's width and 40% of its height.
    const double hw = 0.42 * square.width();
    const double hh = 0.2 * square.height();
    // A zero-height square would divide by zero in rho.
    if (hh <= 0) return;
    // Radius of the circle through the lens corners (±hw, 0) and its apex at hh; e.g. a 40-point
    // square gives hw = 16.8, hh = 8 and rho ≈ 21.64.
    const double rho = (hw * hw + hh * hh) / (2 * hh);
    const double theta = std::atan2(rho - hh, hw) * 180 / std::numbers::pi;
    // Continuing the example, theta ≈ 39.1 and sweep ≈ 101.9 degrees, the arc between the two
    // corners.
    const double sweep = 180 - 2 * theta;
    const auto circle = [rho](QPointF centre) { return QRectF(centre.x() - rho, centre.y() - rho, 2 * rho, 2 * rho); };
    // The upper lid: a circle centred rho - hh below the middle, whose top reaches the middle
    // minus hh; the next call mirrors it for the lower lid.
    canvas.drawArc(circle(c + QPointF(0, rho - hh)), 180 + theta, sweep);
    canvas.drawArc(circle(c - QPointF(0, rho - hh)), 180 - theta, -sweep);
}

// --- Notes --------------------------------------------------------------------------

QByteArray PdfService::addNote(const QByteArray& bytes, int pageIndex, QPointF position, const QString& note) {
    return edit(bytes, [&](pdf::Document& document) {
        _checkPageIndex(document, pageIndex);
        QPDF& qpdf = document.qpdf();
        QPDFPageObjectHelper page = document.page(pageIndex);
        const PdfPageGeometry geometry = PdfPageGeometry::of(page);
        const QSizeF size = geometry.size;
        // The max with 0 keeps clamp's upper bound from falling below its lower bound on a page
        // smaller than the icon.
        const double left = std::clamp(position.x(), 0.0, std::max(size.width() - kNoteSide, 0.0));
        const double top = std::clamp(position.y(), 0.0, std::max(size.height() - kNoteSide, 0.0));
        const QRectF icon(left, top, kNoteSide, kNoteSide);

        // A sticky note drawn by us, so no reader's built-in icon is needed.
        QPDFObjectHandle appearance =
            shownAppearance(qpdf, geometry, icon.size(), [](PdfCanvas& c) {
                c.setPen(PdfPen::rounded(QColor(120, 86, 0), 1));
                c.setBrush(kNoteColour);
                // Note paper with its bottom-right corner cut off; the next polygon fills that
                // corner in a lighter shade as a fold.
                c.drawPolygon({QPointF(2, 2), QPointF(22, 2), QPointF(22, 16), QPointF(16, 22), QPointF(2, 22)});
                c.setBrush(QColor(255, 224, 130));
                c.drawPolygon({QPointF(22, 16), QPointF(16, 16), QPointF(16, 22)});
                c.setPen(PdfPen::rounded(QColor(120, 86, 0), 1.2));
                // Three ruled lines; the last stops at 13 so it does not run into the fold.
                for (double y : {7.0, 11.0, 15.0}) c.drawLine(QPointF(6, y), QPointF(y < 15 ? 18 : 13, y));
            });

        auto annot = QPDFObjectHandle::newDictionary();
        annot.replaceKey("/Type", name("/Annot"));
        annot.replaceKey("/Subtype", name("/Text"));
        annot.replaceKey("/Rect", pdf::annotationRectangle(geometry, icon));
        annot.replaceKey("/Contents", text(note));
        annot.replaceKey("/Name", name("/Note"));
        annot.replaceKey("/C", colourArray(kNoteColour));
        annot.replaceKey("/T", text(kAuthor));
        annot.replaceKey("/M", now());
        annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));  // Print
        annot.replaceKey("/Open", QPDFObjectHandle::newBool(false));
        annot.replaceKey("/P", page.getObjectHandle());
        annot.replaceKey("/AP", appearanceDictionary(appearance));
        // Made indirect before the popup is built, so the popup's /Parent and the note's /Popup
        // point at one object each.
        annot = qpdf.makeIndirectObject(annot);

        // The popup a reader opens beside the icon, closed until then; kept on the page.
        const double popupWidth = std::min(200.0, size.width()), popupHeight = std::min(120.0, size.height());
        // Placed just right of the icon, then pulled back inside the page; e.g. an icon at 588 on
        // a 612-point page puts the popup at 412.
        const QRectF popupShown(std::clamp(left + kNoteSide, 0.0, std::max(size.width() - popupWidth, 0.0)),
                                std::clamp(top, 0.0, std::max(size.height() - popupHeight, 0.0)), popupWidth,
                                popupHeight);
        auto popup = QPDFObjectHandle::newDictionary();
        popup.replaceKey("/Type", name("/Annot"));
        popup.replaceKey("/Subtype", name("/Popup"));
        popup.replaceKey("/Rect", pdf::annotationRectangle(geometry, popupShown));
        popup.replaceKey("/Open", QPDFObjectHandle::newBool(false));
        popup.replaceKey("/Parent", annot);
        popup.replaceKey("/P", page.getObjectHandle());
        popup = qpdf.makeIndirectObject(popup);
        annot.replaceKey("/Popup", popup);

        // Both go into /Annots, the note first and then its popup.
        appendAnnotation(page, annot);
        appendAnnotation(page, popup);
    });
}

// --- Text markup --------------------------------------------------------------------

QByteArray PdfService::markText(const QByteArray& bytes, int pageIndex, const QString& selectedText,
                                const QString& kind, std::optional<QRectF> near) {
    return markPieces(bytes, {MarkPiece{pageIndex, selectedText, near}}, kind);
}

QByteArray PdfService::markPieces(const QByteArray& bytes, const QList<MarkPiece>& pieces, const QString& kind) {
    bool anyText = false;
    // Fails only when every piece is empty; empty pieces among others are allowed and mark
    // nothing.
    for (const MarkPiece& piece : pieces) anyText = anyText || !_compact(piece.text).isEmpty();
    if (!anyText) throw UserError(noSelection());
    const MarkupStyle style = markupStyle(kind);

    // Where each piece lies, found with the engine the viewer selected with.
    QList<QList<QRectF>> found;
    pdf::guarded([&] {
        // Every piece is located before editing begins, so a piece that cannot be found fails
        // without changing anything.
        pdf::TextLayer layer(bytes);
        for (const MarkPiece& piece : pieces) {
            _checkPageIndex(layer.pageCount(), piece.pageIndex);
            QList<QRectF> rects;
            if (!_compact(piece.text).isEmpty()) {
                rects = layer.selectionRects(piece.pageIndex, piece.text, piece.near);
                // The message shows a 1-based page number, so index 0 reads as page 1.
                if (rects.isEmpty())
                    throw UserError(QStringLiteral("The selected text was not found on page %1.")
                                        .arg(static_cast<qint64>(piece.pageIndex) + 1));
            }
            // One entry for every piece, empty for a piece without text, so found[i] lines up with
            // pieces[i] below.
            found.append(rects);
        }
    });
    return edit(bytes, [&](pdf::Document& document) {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            _checkPageIndex(document, pieces[i].pageIndex);
            QPDFPageObjectHelper page = document.page(pieces[i].pageIndex);
            const PdfPageGeometry geometry = PdfPageGeometry::of(page);
            // Rectangles with zero width or height get no annotation.
            for (const QRectF& rect : found[i])
                if (rect.width() > 0 && rect.height() > 0)
                    addMarkup(document.qpdf(), page, geometry, rect, pieces[i].text, style);
        }
    });
}

// --- Removing annotations -----------------------------------------------------------

QByteArray PdfService::clearAnnotations(const QByteArray& bytes) {
    return edit(bytes, [&](pdf::Document& document) {
        int removed = 0;
        // Adds up the count removed from each page.
        for (int i = 0; i < document.pageCount(); ++i) removed += document.removeAnnotations(i);
        // A document without annotations fails here instead of being saved again unchanged.
        if (removed == 0) throw UserError(QStringLiteral("There are no annotations to remove."));
    });
}

}  // namespace vellumor
