/*
 * Turns points on rendered pages into text selections through the document's text layer, which
 * answers only ranges between two points or from a character index. On one page a single range
 * query is enough. Across pages the result is stitched from the first page's tail, whole middle
 * pages and the last page's head, using cached per-page text and points on each page's first and
 * last characters. A double-clicked word is found by locating the character index under the point
 * and widening it over word characters.
 */
#include "widgets/pdf_viewer/text_selection.h"

#include <QPdfDocument>
#include <QPdfSelection>

namespace vellumor {

TextSelector::TextSelector(QPdfDocument* document) : _document(document) {}

bool TextSelector::isWordCharacter(QChar c) {
    // Non-spacing marks count as word characters so that combining accents stay with their letter.
    return c.isLetterOrNumber() || c == u'_' || c.category() == QChar::Mark_NonSpacing;
}

std::pair<int, int> TextSelector::wordBounds(const QString& text, int index) {
    // An index off the text or on a non-word character gives the empty range [index, index), which
    // wordAt treats as no word.
    if (index < 0 || index >= text.size() || !isWordCharacter(text.at(index))) return {index, index};
    int start = index;
    int end = index + 1;
    while (start > 0 && isWordCharacter(text.at(start - 1))) --start;
    while (end < text.size() && isWordCharacter(text.at(end))) ++end;
    return {start, end};
}

// Pieces with empty text are dropped, and the rest are joined with a newline between pieces:
// pieces "ab" and "cd" give "ab\ncd".
PdfTextSelection makeSelection(QList<PdfSelectionPiece> pieces) {
    PdfTextSelection selection;
    QStringList texts;
    for (const PdfSelectionPiece& piece : std::as_const(pieces))
        if (!piece.text.isEmpty()) {
            texts << piece.text;
            selection.pieces << piece;
        }
    selection.text = texts.join(QLatin1Char('\n'));
    return selection;
}

PdfSelectionPiece TextSelector::_piece(int page, const QPdfSelection& selection) {
    PdfSelectionPiece piece;
    // Pieces carry 1-based page numbers, while the selector itself takes 0-based indices.
    piece.page = page + 1;
    piece.text = selection.text();
    piece.startIndex = selection.startIndex();
    piece.endIndex = selection.endIndex();
    piece.bounds = selection.bounds();
    piece.boundingRect = selection.boundingRectangle();
    return piece;
}

const TextSelector::PageText& TextSelector::_pageText(int page) {
    auto it = _pages.find(page);
    if (it != _pages.end()) return *it;
    // Once the cache holds more than 64 pages it is emptied wholesale, which bounds its size
    // without tracking which pages were used last.
    if (_pages.size() > 64) _pages.clear();
    PageText entry;
    const QPdfSelection all = _document->getAllText(page);
    entry.all = _piece(page, all);
    entry.text = all.text();
    const QList<QPolygonF> bounds = all.bounds();
    if (!entry.text.isEmpty() && !bounds.isEmpty()) {
        const QRectF first = bounds.first().boundingRect();
        const QRectF last = bounds.last().boundingRect();
        // The points sit 0.1 inside the first character's left edge and the last character's right
        // edge, at their vertical centres, so range queries from or to them start or end on those
        // characters.
        entry.firstCharPoint = QPointF(first.left() + 0.1, first.center().y());
        entry.lastCharPoint = QPointF(last.right() - 0.1, last.center().y());
        entry.hasText = true;
    }
    return *_pages.insert(page, entry);
}

PdfTextSelection TextSelector::between(int anchorPage, const QPointF& anchor, int focusPage, const QPointF& focus) {
    if (!_document) return {};
    if (anchorPage == focusPage) {
        const QPdfSelection selection = _document->getSelection(anchorPage, anchor, focus);
        if (!selection.isValid()) return {};
        return makeSelection({_piece(anchorPage, selection)});
    }
    int firstPage = anchorPage;
    QPointF firstPoint = anchor;
    int lastPage = focusPage;
    QPointF lastPoint = focus;
    // Ordering by page makes the earlier page's point the start of the range, so a drag backwards
    // across pages gives the same reading-order text as a drag forwards.
    if (firstPage > lastPage) {
        std::swap(firstPage, lastPage);
        std::swap(firstPoint, lastPoint);
    }
    QList<PdfSelectionPiece> pieces;
    // From the first point to the end of its page ...
    const PageText& first = _pageText(firstPage);
    if (first.hasText) {
        const QPdfSelection selection = _document->getSelection(firstPage, firstPoint, first.lastCharPoint);
        if (selection.isValid()) pieces << _piece(firstPage, selection);
    }
    // ... every page in between ...
    for (int page = firstPage + 1; page < lastPage; ++page) {
        const PageText& middle = _pageText(page);
        // Middle pages reuse the cached whole-page piece, with no further query to the document.
        if (middle.hasText) pieces << middle.all;
    }
    // ... and the last page up to the second point.
    const PageText& last = _pageText(lastPage);
    if (last.hasText) {
        const QPdfSelection selection = _document->getSelection(lastPage, last.firstCharPoint, lastPoint);
        if (selection.isValid()) pieces << _piece(lastPage, selection);
    }
    return makeSelection(pieces);
}

PdfTextSelection TextSelector::wordAt(int page, const QPointF& point) {
    if (!_document) return {};
    const PageText& text = _pageText(page);
    if (!text.hasText) return {};
    // The text layer only answers ranges, so ask for the range from the point
    // to the page's last (or first) character: its start is the character under
    // the point.
    int index = -1;
    QPdfSelection toEnd = _document->getSelection(page, point, text.lastCharPoint);
    if (toEnd.isValid()) {
        index = toEnd.startIndex();
    } else {
        // The point may be on the last character itself.
        const QPdfSelection toStart = _document->getSelection(page, text.firstCharPoint, point);
        // The point is taken as the last character only when the range from the first character
        // covers the whole page text: for a 10-character page the range must start at 0 and end at
        // 9 or later.
        if (toStart.isValid() && toStart.startIndex() == 0 && toStart.endIndex() >= text.text.size() - 1)
            index = int(text.text.size()) - 1;
    }
    const auto [start, end] = wordBounds(text.text, index);
    if (end <= start) return {};
    // The word is fetched by index with length end - start, so its bounds come from the text layer
    // rather than from the clicked point.
    const QPdfSelection word = _document->getSelectionAtIndex(page, start, end - start);
    if (!word.isValid()) return {};
    return makeSelection({_piece(page, word)});
}

}  // namespace vellumor
