#pragma once
// Writes small PDF documents for tests, in memory.
#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>

namespace testing_support {

struct PdfPageSpec {
    QSizeF sizePoints{595, 842};  // A4 portrait
    QStringList lines;            // text lines, drawn top to bottom in Helvetica-like type
};

// A document with the given pages. Each page's text is real, extractable text.
QByteArray makePdf(const QList<PdfPageSpec>& pages);

// `pageCount` A4 pages whose first line reads "Page N" (1-based), followed by
// `extraLines` lines of filler text.
QByteArray makeNumberedPdf(int pageCount, int extraLines = 0);

// --- Variations made with QPDF on an existing document -----------------------

// Sets each page's /Rotate (missing entries leave a page as it is).
QByteArray withRotations(const QByteArray& pdf, const QList<int>& rotations);

// Moves every page's MediaBox origin to `origin` (in PDF units) and shifts the
// content with it, so that the page looks exactly as before.
QByteArray withMediaBoxOrigin(const QByteArray& pdf, QPointF origin);

// Sets a CropBox (PDF units, y up, in the page's user space) on page `pageIndex`.
QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& cropBox);

// Appends a content stream that leaves a changed graphics state behind
// (an unbalanced "q" and a scaling matrix) on every page.
QByteArray withDirtyGraphicsState(const QByteArray& pdf);

// Adds `counts[i]` sticky-note annotations to page i.
QByteArray withAnnotations(const QByteArray& pdf, const QList<int>& counts);

// AES-256 encryption. An empty user password opens without asking.
QByteArray encrypted(const QByteArray& pdf, const QString& userPassword, const QString& ownerPassword,
                     bool allowPrint = true, bool allowCopy = true);

// --- Forms ---------------------------------------------------------------------

struct FormFieldSpec {
    enum Kind { text, checkbox, combo, radio, listBox, pushButton };
    Kind kind = text;
    QString name;            // empty: the field has no /T
    QString value;           // text; combo selection (export value); "true" for a checked box
    bool readOnly = false;
    QStringList options;     // combo items; "export|display" gives a pair item
    QString parentName;      // non-empty: the field is a kid of a parent field with this name
};

// One A4 page with the fields laid out top to bottom, each with a widget and,
// for check boxes, /Yes and /Off appearances. The form's field collection
// lists them in the given order (kids under their parent).
QByteArray makeFormPdf(const QList<FormFieldSpec>& fields);

// --- The qpdf command line --------------------------------------------------------

struct QpdfRun {
    int exitCode = -1;  // -1 when qpdf could not run
    QString output;     // standard output and error
};

// Runs /usr/bin/qpdf with `arguments`, where "{in}" stands for a temporary file
// holding `pdf`.
QpdfRun runQpdf(const QStringList& arguments, const QByteArray& pdf);

// `qpdf --check` on the document: empty when it passes (exit code 0), its
// output otherwise.
QString checkWithQpdf(const QByteArray& pdf);

// Each page's text as Qt PDF extracts it (empty list when the bytes do not load).
QStringList pageTexts(const QByteArray& pdf);

// Writes bytes to a file; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);

}  // namespace testing_support
