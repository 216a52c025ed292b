#pragma once
// The text of a PDF with its geometry, read with Qt PDF — the engine the viewer
// selects and searches with, so text found there is found here too.
//
// Geometry is in page points with the origin at the top-left corner of the page
// as the user sees it (the CropBox, turned by the page's /Rotate), y downwards:
// the system PdfCanvas draws in. Lines come in the engine's reading order,
// glyphs in reading order within a line.
//
// A TextLayer works from bytes in memory and may be used on any thread (Qt PDF
// serialises its engine internally); one TextLayer belongs to one thread at a
// time. Documents that cannot be read raise UserError.
#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

namespace vellumor::pdf {

struct TextGlyph {
    QString text;      // one character (two UTF-16 units for a surrogate pair)
    QRectF bounds;     // the glyph's box as the engine measures it
    int charIndex = -1;  // the character's position in the page's text (code points)
};

struct TextWord {
    QString text;
    QRectF bounds;     // union of the glyphs' bounds
    QList<TextGlyph> glyphs;  // no whitespace glyphs
};

struct TextLine {
    QString text;      // the line as extracted, words separated by spaces
    QRectF bounds;     // union of the words' bounds
    QList<TextWord> words;
};

class TextLayer {
public:
    // Loads the document. A damaged or non-PDF input, an empty array or a
    // document that needs a password raises UserError (the password case says so).
    explicit TextLayer(const QByteArray& pdfBytes);
    ~TextLayer();
    TextLayer(const TextLayer&) = delete;
    TextLayer& operator=(const TextLayer&) = delete;

    int pageCount() const;
    // The page's size as the user sees it, in points.
    QSizeF pageSize(int pageIndex) const;

    // The whole document's text, pages in order, in the engine's reading order.
    // Line breaks are "\n"; pages are separated by "\n".
    QString documentText();
    QString pageText(int pageIndex);

    // One page's lines with their words and glyphs. Glyphs are measured with
    // one engine search per distinct character on the page (a few dozen page
    // loads): use selectionRects() where only the rectangles of a found text
    // are needed. On the rare page where the engine's own character indices
    // and text positions differ, a glyph the search cannot pair up has empty
    // bounds rather than a neighbour's.
    QList<TextLine> lines(int pageIndex);

    // Where `selectedText` lies on a page, ignoring whitespace and case: one
    // rectangle per line the found glyphs lie on (the union of those glyphs'
    // bounds), in reading order. When the exact glyphs are not found, the whole
    // bounds of each line whose text (without whitespace, lower-cased) contains
    // the text or is contained in it. Empty when the text is only whitespace.
    // Gives the same rectangles as searching lines() glyph by glyph, with a
    // handful of engine queries.
    // With `near` (where the user selected, on the page as shown), the
    // occurrence whose rectangles meet it is chosen (the first when none
    // does), and the whole-line fallback keeps only lines that meet it.
    QList<QRectF> selectionRects(int pageIndex, const QString& selectedText,
                                 const std::optional<QRectF>& near = std::nullopt);

    // Out-of-range page indices raise UserError
    // "Page {n} does not exist (the document has {count})." with n = index + 1.

    // One-shot helpers over bytes.
    static QString documentText(const QByteArray& pdfBytes);
    static QList<TextLine> lines(const QByteArray& pdfBytes, int pageIndex);
    static QList<QRectF> selectionRects(const QByteArray& pdfBytes, int pageIndex, const QString& selectedText,
                                        const std::optional<QRectF>& near = std::nullopt);

private:
    struct Impl;
    std::unique_ptr<Impl> _d;
};

}  // namespace vellumor::pdf
