#pragma once
// Plain values the PDF viewer hands to the editor and takes from it.
//
// Page geometry everywhere in the program is in the page's own coordinates:
// points from the top-left corner of the page as the text layer (QPdfDocument)
// reports them, y growing downwards. The viewer maps between those and the
// screen for every page rotation and zoom level.
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

namespace vellumor {

// How a viewer starts.
struct PdfViewerOptions {
    int initialPage = 1;       // 1-based; clamped to the document once loaded
    double initialZoom = 1.0;  // 1.0 = the page width fits the viewer's width
    QString password;          // empty: none
};

// A click on a page (press and release without dragging).
struct PdfTapDetails {
    int page = 0;           // 1-based page number
    QPointF position;       // on that page, in points, origin top-left, y down
    QPointF viewerPosition; // where the click was, in the viewer widget's coordinates
};

// The part of a text selection that lies on one page.
struct PdfSelectionPiece {
    int page = 0;              // 1-based page number
    QString text;
    int startIndex = 0;        // character index in the page's text layer
    int endIndex = 0;          // one past the last character
    QList<QPolygonF> bounds;   // in page coordinates
    QRectF boundingRect;       // in page coordinates
};

// The viewer's current text selection. Empty `text` means nothing is selected.
struct PdfTextSelection {
    QString text;                     // all pieces joined by a line break
    QList<PdfSelectionPiece> pieces;  // in page order

    bool isEmpty() const { return pieces.isEmpty(); }
    // 1-based page of the first piece, 0 when nothing is selected.
    int page() const { return pieces.isEmpty() ? 0 : pieces.first().page; }
};

}  // namespace vellumor

Q_DECLARE_METATYPE(vellumor::PdfTapDetails)
Q_DECLARE_METATYPE(vellumor::PdfTextSelection)
