#pragma once
// Plain values the PDF viewer hands to the editor and takes from it.
//
// Two page systems meet here. Qt PDF reports positions in its own one: the
// page's user-space x and, for y, the shown height minus the user-space y
// ("Qt PDF space"). That is the page as the user sees it only on an unturned
// page whose visible box starts at (0, 0). Everything placed on or marked in
// a page uses the page as shown: points from the top-left corner of the
// visible box after its /Rotate, y down (the system of PdfCanvas, the text
// layer and PdfPageGeometry). Fields say which system they are in.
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
    QPointF position;       // on that page, in points, Qt PDF space
    QPointF shownPosition;  // on that page as shown, in points, origin top-left, y down
    QPointF viewerPosition; // where the click was, in the viewer widget's coordinates
};

// The part of a text selection that lies on one page.
struct PdfSelectionPiece {
    int page = 0;              // 1-based page number
    QString text;
    int startIndex = 0;        // character index in the page's text layer
    int endIndex = 0;          // one past the last character
    QList<QPolygonF> bounds;   // in Qt PDF space
    QRectF boundingRect;       // in Qt PDF space
    QRectF shownBoundingRect;  // the same on the page as shown, in points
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
