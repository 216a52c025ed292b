// PdfService: reading documents, and the shared routines.
#include "services/pdf_service.h"

#include <QRegularExpression>
#include <algorithm>

#include "pdf/pdf_canvas.h"
#include "pdf/resource_limits.h"
#include "pdf/text_layer.h"
#include "services/pdf_service_internal.h"

namespace vellumor {

using pdf::PdfCanvas;
using pdf::StandardFont;
using pdf::TextGlyph;
using pdf::TextLayer;
using pdf::TextLine;
using pdf::TextWord;

using pdf_service_internal::read;

// Checks the document's resource limits, then records each page's size and rotation and adds up
// the annotations of all pages.
DocumentInfo PdfService::inspect(const QByteArray& bytes) {
    return read(bytes, [](pdf::Document& document) {
        // Every document is inspected before it is shown or changed: what it
        // asks of memory is checked here, before the viewer's engine sees it.
        pdf::checkResourceLimits(document);
        DocumentInfo info;
        info.pageCount = document.pageCount();
        info.pages.reserve(info.pageCount);
        for (int i = 0; i < info.pageCount; ++i) {
            // The page box as it lies, before its rotation: whoever shows the
            // page turns it (a turned page's tile swaps width and height).
            QSizeF size = document.pageSize(i);
            const int rotation = document.pageRotation(i);
            // A 612×792 page with rotation 90 (or 270, or -90) is recorded as 792×612.
            if (rotation % 180 != 0) size.transpose();
            info.pages.append(PageInfo{size.width(), size.height(), rotation});
            info.annotationCount += document.annotationCount(i);
        }
        return info;
    });
}

// Answers true only when loading fails with a UserError whose message contains "password" in any
// letter case. A document that loads, or any other failure, gives false.
bool PdfService::isPasswordProtected(const QByteArray& bytes) {
    try {
        pdf::guarded([&] { pdf::Document::load(bytes); });
        return false;
    } catch (const UserError& error) {
        return error.message().toLower().contains(QStringLiteral("password"));
    } catch (...) {
        return false;
    }
}

QString PdfService::extractText(const QByteArray& bytes) {
    return pdf::guarded([&] { return TextLayer::documentText(bytes); });
}

// Whitespace is removed before the search, so a selection of only spaces returns nothing without
// loading the document.
QList<PageRect> PdfService::selectionRects(const QByteArray& bytes, int pageIndex, const QString& selectedText) {
    const QString compact = _compact(selectedText);
    if (compact.isEmpty()) return {};
    return pdf::guarded([&] {
        // The text layer runs the same search as _selectionRects over the page's
        // glyphs, with far fewer engine queries than measuring every glyph.
        TextLayer layer(bytes);
        _checkPageIndex(layer.pageCount(), pageIndex);
        QList<PageRect> rects;
        for (const QRectF& r : layer.selectionRects(pageIndex, compact)) rects.append(PageRect::fromRect(r));
        return rects;
    });
}

QSizeF PdfService::pageSize(const QByteArray& bytes, int pageIndex) {
    return read(bytes, [&](pdf::Document& document) {
        _checkPageIndex(document, pageIndex);
        return document.pageSize(pageIndex);
    });
}

// --- Shared routines ----------------------------------------------------------

void PdfService::_checkPageIndex(const pdf::Document& document, int index) {
    _checkPageIndex(document.pageCount(), index);
}

// The index is widened before adding 1, so an index of INT_MAX cannot overflow. For example, index
// 5 in a 3-page document reports "Page 6 does not exist (the document has 3)."
void PdfService::_checkPageIndex(int pageCount, int index) {
    if (index < 0 || index >= pageCount)
        throw UserError(QStringLiteral("Page %1 does not exist (the document has %2).")
                            .arg(static_cast<qint64>(index) + 1)
                            .arg(pageCount));
}

QString PdfService::_compact(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString compact = text;
    compact.remove(whitespace);
    return compact;
}

// Flattens the lines into glyphs in reading order, lowercased and without blank glyphs. Each glyph
// keeps its line number, so _selectionRects can join glyphs line by line.
QList<PdfService::CharCell> PdfService::_charsOf(const QList<TextLine>& lines) {
    QList<CharCell> chars;
    for (qsizetype line = 0; line < lines.size(); ++line)
        for (const TextWord& word : lines.at(line).words)
            for (const TextGlyph& glyph : word.glyphs) {
                if (glyph.text.trimmed().isEmpty()) continue;
                chars.append(CharCell{glyph.text.toLower(), PageRect::fromRect(glyph.bounds), static_cast<int>(line)});
            }
    return chars;
}

// Joins the glyph texts and finds the first place where the lowercased selection occurs. Every
// glyph that overlaps it is merged into one rectangle per line. When the selection is not found,
// whole lines are used instead.
QList<PageRect> PdfService::_selectionRects(const QList<TextLine>& lines, const QString& compact) {
    const QList<CharCell> chars = _charsOf(lines);
    if (chars.isEmpty()) return {};
    QString joined;
    // A glyph's text can hold more than one character, so offsets are tracked per glyph instead of
    // being taken as the glyph's position.
    QList<qsizetype> starts;  // where each char's text begins in `joined`
    starts.reserve(chars.size());
    for (const CharCell& c : chars) {
        starts.append(joined.size());
        joined += c.text;
    }
    const QString needle = compact.toLower();
    const qsizetype found = needle.isEmpty() ? -1 : joined.indexOf(needle);
    if (found < 0) return _wholeLineRects(lines, compact);
    const qsizetype end = found + needle.size();

    QList<PageRect> rects;
    int currentLine = -1;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const qsizetype from = starts.at(i);
        const qsizetype to = from + chars.at(i).text.size();
        // A glyph counts when it overlaps [found, end): with joined "hello" and needle "ll", found
        // is 2 and end is 4, so only the glyphs at offsets 2 and 3 are kept.
        if (to <= found) continue;
        if (from >= end) break;
        const CharCell& c = chars.at(i);
        // Glyphs arrive in line order, so each line's matching glyphs form one unbroken run and
        // give exactly one rectangle.
        if (c.line != currentLine || rects.isEmpty()) {
            rects.append(c.bounds);
            currentLine = c.line;
            continue;
        }
        PageRect& r = rects.last();
        r.left = std::min(r.left, c.bounds.left);
        r.top = std::min(r.top, c.bounds.top);
        r.right = std::max(r.right, c.bounds.right);
        r.bottom = std::max(r.bottom, c.bounds.bottom);
    }
    return rects;
}

// A line is taken whole when its compact text holds the needle, or when the needle holds the line,
// so a selection spanning several lines marks each line inside it. Blank lines are skipped because
// an empty text lies inside any needle.
QList<PageRect> PdfService::_wholeLineRects(const QList<TextLine>& lines, const QString& compact) {
    const QString needle = compact.toLower();
    QList<PageRect> rects;
    for (const TextLine& line : lines) {
        const QString text = _compact(line.text).toLower();
        if (text.isEmpty()) continue;
        if (text.contains(needle) || needle.contains(text)) rects.append(PageRect::fromRect(line.bounds));
    }
    return rects;
}

// Brings any angle into 0..359, rounds it down to a multiple of 90 and steps one place. For
// example, -90 becomes 270 and turning clockwise gives 0, while 100 becomes 90 and turning
// clockwise gives 180. Adding 3 steps back one place for anticlockwise.
int PdfService::_nextRotation(int rotation, bool clockwise) {
    static constexpr int order[] = {0, 90, 180, 270};
    int position = 0;
    for (int i = 0; i < 4; ++i)
        if (order[i] == (((rotation % 360) + 360) % 360) / 90 * 90) position = i;
    return order[(position + (clockwise ? 1 : 3)) % 4];
}

// Starts at 70% of the base size, capped at 72, and lowers it one point at a time until the
// Helvetica Bold width fits or 6 is reached. A base of 20 starts at 14, and the result is never
// below 6.
double PdfService::_fitFontSize(const QString& text, double maxWidth, double baseSize) {
    double size = std::min(0.7 * baseSize, 72.0);
    while (size > 6 && PdfCanvas::textWidth(text, StandardFont::helveticaBold, size) > maxWidth) size -= 1;
    return std::max(size, 6.0);
}

// Turns separators into spaces, splits lower-to-upper case changes and upper-cases the first
// letter: "my_fileName.v2" becomes "My file Name v2". Blank input, or input made only of
// separators, gives an empty string.
QString PdfService::_humanise(const QString& name) {
    if (name.trimmed().isEmpty()) return {};
    static const QRegularExpression separators(QStringLiteral("[_.\\-]+"));
    static const QRegularExpression camel(QStringLiteral("([a-z])([A-Z])"));
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString label = name;
    label.replace(separators, QStringLiteral(" "));
    label.replace(camel, QStringLiteral("\\1 \\2"));
    label.replace(whitespace, QStringLiteral(" "));
    label = label.trimmed();
    if (label.isEmpty()) return {};
    label[0] = label.at(0).toUpper();
    return label;
}

}  // namespace vellumor
