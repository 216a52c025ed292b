#pragma once
// RedactionService: removing words from a document for good, and proving it.
//
// A redaction turns every page on which the words occur into a picture of
// that page with the words painted over in black (the picture has no text
// layer), removes the notes and form fields that mention the words, strips
// what a document carries besides its pages (bookmarks, attachments,
// properties, hidden page data, earlier revisions) and writes the file anew.
// It succeeds only when its own check of the written bytes, by other readers
// than the ones that made them, finds the words nowhere; otherwise it fails
// with one sentence naming the first place they would still be in.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

#include "services/pdf_service.h"

namespace vellumor {

// What a redaction will do.
struct RedactionPlan {
    QStringList words;                  // as the user gave them; may be empty (regions only)
    QMap<int, QList<PageRect>> rects;   // 0-based page → rectangles to paint, in page points
    int mentioningItems = 0;            // notes and form fields that mention the words
};

class RedactionService {
public:
    // Every occurrence of the words in the text of every page, and the notes and
    // fields that mention them. When no page holds them exactly, the whole lines
    // of `fallbackPage` that contain them (or lie in them) instead. Reads the
    // bytes with the text layer and QPDF; call it off the UI thread. A document
    // that cannot be read fails with the engine's sentence.
    static RedactionPlan locate(const QByteArray& bytes, const QStringList& words, std::optional<int> fallbackPage);

    // Carries out the plan and checks the result (see verify). Fails with
    // "Nothing was selected to redact." for a plan without rectangles, and
    // with the poppler sentence when poppler or pdftotext is missing.
    static QCoro::Task<QByteArray> redact(QByteArray bytes, RedactionPlan plan);

    // Fails with "Nothing was redacted because “{words}” would still be in
    // {place}." when any of the words remains anywhere in the bytes, or when a
    // painted page has text, is not its visible size (±2 px at 200 dpi), is not
    // black inside each painted rectangle, or (with tesseract) still reads the
    // words by OCR.
    static QCoro::Task<> verify(QByteArray bytes, QStringList words, QMap<int, QList<PageRect>> painted);

    // The page picture with each rectangle (grown by 1.5 points on every side)
    // filled in opaque black; `size` is the page's visible size in points.
    static QByteArray _paintOut(const QByteArray& png, QSizeF size, const QList<PageRect>& rects);

    // --- Steps on the document, each a whole load-change-save ----------------
    // Removes the notes and form fields whose strings mention any of the
    // words; the count removed. Unchanged bytes when there are none.
    static QByteArray _removeMentioning(const QByteArray& bytes, const QStringList& words, int* removed = nullptr);
    // Puts each one-page picture document in place of its page, removes hidden
    // page data, attachments and every catalog entry but the pages and the form,
    // drops the document properties and writes the file anew in one revision.
    static QByteArray _swapAndStrip(const QByteArray& bytes, const QMap<int, QByteArray>& pictures);

    // The one sentence of a failed check.
    static QString _failure(const QString& words, const QString& place);
    // "Redaction needs poppler, which renders the page. Install poppler …"
    static QString _popplerMissing();
};

}  // namespace vellumor
