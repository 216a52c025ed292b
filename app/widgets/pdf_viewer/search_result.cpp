/*
 * Holds the matches of one text search as they arrive page by page, with a cursor on the current
 * match that steps and wraps through them. addPage appends matches until finish or clear closes
 * the result, and later pages are then ignored. Each state change emits changed, and every move of
 * the cursor also emits currentMatchChanged with the 1-based number.
 */
#include "widgets/pdf_viewer/search_result.h"

namespace vellumor {

PdfSearchResult::PdfSearchResult(const QString& text, bool caseSensitive, int pageCount, QObject* parent)
    : QObject(parent), _text(text), _caseSensitive(caseSensitive), _pageCount(pageCount) {}

const PdfSearchMatch* PdfSearchResult::current() const {
    if (_current < 0 || _current >= _matches.size()) return nullptr;
    return &_matches.at(_current);
}

void PdfSearchResult::nextMatch() {
    if (_matches.isEmpty()) return;
    // Wraps from the last match to the first: with 3 matches, index 2 becomes (2 + 1) % 3 = 0.
    _current = (_current + 1) % int(_matches.size());
    emit currentMatchChanged(currentMatch());
    emit changed();
}

void PdfSearchResult::previousMatch() {
    if (_matches.isEmpty()) return;
    const int n = int(_matches.size());
    // Adding n keeps the dividend non-negative, so index 0 with 3 matches becomes (0 - 1 + 3) % 3
    // = 2 instead of a negative remainder.
    _current = (_current - 1 + n) % n;
    emit currentMatchChanged(currentMatch());
    emit changed();
}

void PdfSearchResult::clear() {
    if (_cleared) return;
    _cleared = true;
    _finished = true;
    _matches.clear();
    _current = -1;
    emit cleared();
    emit changed();
}

void PdfSearchResult::addPage(int pageIndex, const QList<PdfSearchMatch>& pageMatches) {
    if (_cleared || _finished) return;
    // qMax keeps the count from going down if a lower page index is reported after a higher one.
    _pagesSearched = qMax(_pagesSearched, pageIndex + 1);
    if (pageMatches.isEmpty()) {
        emit changed();
        return;
    }
    const bool first = _matches.isEmpty();
    _matches.append(pageMatches);
    if (first) {
        // The first match found becomes the current one, and the viewer shows it.
        _current = 0;
        emit currentMatchChanged(currentMatch());
    }
    emit changed();
}

void PdfSearchResult::finish() {
    if (_cleared || _finished) return;
    _finished = true;
    _pagesSearched = _pageCount;
    emit changed();
}

}  // namespace vellumor
