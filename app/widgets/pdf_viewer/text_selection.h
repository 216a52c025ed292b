#pragma once
// Text selection over the text layer: from a press point to a drag point,
// across lines and pages, and the word under a double click.
//
// Works on the UI thread with the viewer's document; page indices are 0-based,
// points are page coordinates.
#include "widgets/pdf_viewer/pdf_viewer_types.h"

#include <QHash>
#include <QPointF>

class QPdfDocument;
class QPdfSelection;

namespace vellumor {

class TextSelector {
public:
    explicit TextSelector(QPdfDocument* document);

    // The text between the two points, in reading order whichever comes first.
    // Empty when the start point is not on text.
    PdfTextSelection between(int anchorPage, const QPointF& anchor, int focusPage, const QPointF& focus);
    // The word under the point, or an empty selection.
    PdfTextSelection wordAt(int page, const QPointF& point);

    // Whether a character is part of a word for double-click selection.
    static bool isWordCharacter(QChar c);
    // [start, end) of the word around `index` in `text`; empty when `index` is
    // not on a word character.
    static std::pair<int, int> wordBounds(const QString& text, int index);

private:
    struct PageText {
        PdfSelectionPiece all;   // the whole page's text and bounds
        QString text;
        QPointF firstCharPoint;  // a point on the first character
        QPointF lastCharPoint;   // a point on the right edge of the last character
        bool hasText = false;
    };

    const PageText& _pageText(int page);
    static PdfSelectionPiece _piece(int page, const QPdfSelection& selection);

    QPdfDocument* _document;
    QHash<int, PageText> _pages;  // only pages a selection touched, at most a few dozen
};

// Joins pieces into one selection.
PdfTextSelection makeSelection(QList<PdfSelectionPiece> pieces);

}  // namespace vellumor
