#pragma once
// PdfService: every change to and inspection of PDF bytes through the PDF
// document layer. Stateless static operations: each one loads the bytes into a
// fresh document, works on it, saves the whole document to new bytes where it
// changes it, and releases the document before returning (also on failure).
// The input bytes are never modified. Every failure is a vellumor::UserError
// carrying one user-readable sentence.
//
// Page indices are 0-based in every call; messages show 1-based page numbers.
// Page geometry is in points, origin at the page's top-left corner, y down.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include "services/user_error.h"

namespace vellumor {

namespace pdf {
class Document;
struct TextLine;  // pdf/text_layer.h
}  // namespace pdf

// One page as the document reports it.
struct PageInfo {
    double width = 0;   // points, of the page box before its rotation
    double height = 0;  // points, of the page box before its rotation
    int rotation = 0;   // 0, 90, 180 or 270
    bool operator==(const PageInfo&) const = default;
};

// What `inspect` reports after every load and change.
struct DocumentInfo {
    int pageCount = 0;
    QList<PageInfo> pages;    // one per page, in document order
    int annotationCount = 0;  // over all pages
    bool operator==(const DocumentInfo&) const = default;
};

// One fillable field, in the order of the document's field collection.
struct FormFieldInfo {
    QString name;         // the field's name, or "__field_{i}" when it has none
    QString label;        // _humanise(name), or "Field {i+1}"
    QString kind;         // "text", "checkbox" or "combo"
    QString value;        // text; "true"/"false"; first selected combo value or ""
    bool readOnly = false;
    QStringList options;  // combo items' display texts; empty for other kinds
    bool operator==(const FormFieldInfo&) const = default;
};

// A rectangle on a page in points, from the top-left corner, y down.
struct PageRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    static PageRect fromRect(const QRectF& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }
    QRectF toRect() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
    bool operator==(const PageRect&) const = default;
};

class PdfService {
public:
    // --- Reading -----------------------------------------------------------
    static DocumentInfo inspect(const QByteArray& bytes);
    // Never fails: false when the document loads; otherwise whether the load
    // error mentions a password.
    static bool isPasswordProtected(const QByteArray& bytes);
    // The whole document's text, all pages, in reading order.
    static QString extractText(const QByteArray& bytes);
    static QList<FormFieldInfo> describeFormFields(const QByteArray& bytes);
    // Where `selectedText` lies on page `pageIndex` (whitespace and case ignored).
    static QList<PageRect> selectionRects(const QByteArray& bytes, int pageIndex, const QString& selectedText);
    static QSizeF pageSize(const QByteArray& bytes, int pageIndex);

    // --- Forms -------------------------------------------------------------
    // Keys are field names (or "__field_{i}"). Read-only fields are skipped.
    static QByteArray fillForm(const QByteArray& bytes, const QMap<QString, QString>& textValues,
                               const QMap<QString, bool>& checkValues, const QMap<QString, QString>& comboValues,
                               bool flatten);

    // --- Pages -------------------------------------------------------------
    static QByteArray rotatePage(const QByteArray& bytes, int pageIndex);
    static QByteArray rotatePages(const QByteArray& bytes, const QList<int>& pageIndices, bool clockwise);
    static QByteArray rotateAllPages(const QByteArray& bytes);
    static QByteArray deletePages(const QByteArray& bytes, const QList<int>& pageIndices);
    // Keeps the chosen pages in document order, whatever the list's order.
    static QByteArray extractPages(const QByteArray& bytes, const QList<int>& pageIndices);
    // A blank page of the size of page `afterIndex`, inserted after it.
    static QByteArray insertBlankPage(const QByteArray& bytes, int afterIndex);
    // Page i of the result is old page order[i]; entries may repeat (the copy
    // gets its own annotations and fields) or be left out. Pages keep their
    // objects, so annotations, links, bookmarks and fields stay with them.
    static QByteArray reorderPages(const QByteArray& bytes, const QList<int>& order);
    // The pages of every document after those of the first, with their
    // annotations, links, form fields (colliding names made unique) and
    // bookmarks. The first document's document-level data is kept.
    static QByteArray mergeBytes(const QList<QByteArray>& documents);
    // A one-page document showing a PNG image over a page of `size` points.
    static QByteArray imageAsPage(const QByteArray& image, QSizeF size);

    // --- Finishing -----------------------------------------------------------
    static QByteArray protectWithPassword(const QByteArray& bytes, const QString& password, bool allowCopying,
                                          bool allowPrinting);
    static QByteArray compress(const QByteArray& bytes);
    // `opacity` in percent, clamped to 1..100.
    static QByteArray addWatermark(const QByteArray& bytes, const QString& text, int opacity);

    // --- Shared routines ---------------------------------------------------
    // One glyph cell of the text-geometry search.
    struct CharCell {
        QString text;     // lower-cased
        PageRect bounds;
        int line = 0;     // 0-based line index
    };

    // Fails with "Page {n} does not exist (the document has {count})."
    static void _checkPageIndex(const pdf::Document& document, int index);
    static void _checkPageIndex(int pageCount, int index);
    // The text with every run of whitespace removed.
    static QString _compact(const QString& text);
    static QList<PageRect> _selectionRects(const QList<pdf::TextLine>& lines, const QString& compact);
    static QList<CharCell> _charsOf(const QList<pdf::TextLine>& lines);
    static QList<PageRect> _wholeLineRects(const QList<pdf::TextLine>& lines, const QString& compact);
    // One step clockwise (or counter-clockwise) in 0 → 90 → 180 → 270 → 0.
    static int _nextRotation(int rotation, bool clockwise);
    // The largest bold Helvetica size, from min(0.7 × base, 72) down to 6, at
    // which `text` fits on one line within `maxWidth`; never below 6.
    static double _fitFontSize(const QString& text, double maxWidth, double baseSize);
    // The label for a field name ("first_name" → "First name"); empty when none.
    static QString _humanise(const QString& name);
};

}  // namespace vellumor
