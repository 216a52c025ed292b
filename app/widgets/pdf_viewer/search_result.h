#pragma once
// The observable result of one text search in a viewer. The viewer fills it in
// page by page from its worker thread; the find bar listens to `changed`.
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

namespace vellumor {

// One occurrence of the searched text.
struct PdfSearchMatch {
    int page = 0;         // 0-based page index
    int startIndex = 0;   // character index in the page's text layer
    int length = 0;
    QList<QRectF> bounds; // in page coordinates
};

class PdfSearchResult : public QObject {
    Q_OBJECT
public:
    PdfSearchResult(const QString& text, bool caseSensitive, int pageCount, QObject* parent = nullptr);

    QString text() const { return _text; }
    bool caseSensitive() const { return _caseSensitive; }

    // 1-based number of the current match; 0 while there is none.
    int currentMatch() const { return _current + 1; }
    // Matches found so far.
    int totalMatches() const { return int(_matches.size()); }
    bool hasMatches() const { return !_matches.isEmpty(); }
    bool isFinished() const { return _finished; }
    // Pages searched so far, and the page count of the document.
    int pagesSearched() const { return _pagesSearched; }
    int pageCount() const { return _pageCount; }
    bool isCleared() const { return _cleared; }

    const QList<PdfSearchMatch>& matches() const { return _matches; }
    const PdfSearchMatch* current() const;

    // Step to the next / previous match, wrapping at either end.
    void nextMatch();
    void previousMatch();
    // Stops the search and drops every match (and with them the highlights).
    void clear();

    // Filled in by the viewer.
    void addPage(int pageIndex, const QList<PdfSearchMatch>& pageMatches);
    void finish();

signals:
    // Anything changed: counts, current match, finished, cleared.
    void changed();
    // The current match moved (the viewer scrolls to it).
    void currentMatchChanged(int currentMatch);
    // clear() was called.
    void cleared();

private:
    QString _text;
    bool _caseSensitive = false;
    int _pageCount = 0;
    int _pagesSearched = 0;
    int _current = -1;
    bool _finished = false;
    bool _cleared = false;
    QList<PdfSearchMatch> _matches;
};

}  // namespace vellumor
