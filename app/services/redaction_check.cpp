// Redaction's own check of its result, with other readers than those that
// made it: the text layer and pdftotext for each page's text, QPDF for every
// string and decoded stream, a byte scan for leftovers outside the objects,
// and pdftoppm (and tesseract when present) for the painted pages.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include <QImage>
#include <algorithm>
#include <map>
#include <set>

#include "pdf/pdf_document.h"
#include "pdf/text_layer.h"
#include "pdf/text_match.h"
#include "services/native_pdf_service.h"
#include "services/pdf_worker.h"
#include "services/redaction_service.h"
#include "services/redaction_walk.h"

namespace vellumor {

namespace {

using redaction_walk::Reader;

constexpr int checkDpi = 200;
constexpr int sizeTolerance = 2;  // pixels
constexpr int blackLimit = 48;    // the darkest a painted pixel may be brighter than black
// OCR reads a short word into any page (a stray "a", "of"); it is asked only about longer ones.
constexpr int shortestOcrWord = 4;

struct Finding {
    int word = 0;
    QString place;
};

QString quoted(const QString& name) { return QStringLiteral("“%1”").arg(name); }

// Every object reachable from the trailer.
void reach(QPDFObjectHandle object, std::set<QPDFObjGen>& seen, int depth = 0) {
    if (depth > 400) return;
    if (object.isIndirect() && !seen.insert(object.getObjGen()).second) return;
    if (object.isArray()) {
        for (QPDFObjectHandle item : object.aitems()) reach(item, seen, depth + 1);
    } else if (object.isDictionary() || object.isStream()) {
        QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
        for (auto& [key, value] : dict.ditems()) reach(value, seen, depth + 1);
    }
}

qsizetype occurrences(const QByteArray& bytes, const char* word) {
    qsizetype count = 0;
    for (qsizetype at = bytes.indexOf(word); at >= 0; at = bytes.indexOf(word, at + 1)) ++count;
    return count;
}

// The bytes of the file that belong to no object still in use: earlier
// revisions, unreferenced objects, anything after the end. The cross-reference
// section and trailer of the last revision (with its random /ID) are left out.
QList<std::pair<qsizetype, qsizetype>> inUseRanges(QPDF& qpdf, const QByteArray& bytes,
                                                   const std::set<QPDFObjGen>& reachable) {
    std::vector<std::pair<qsizetype, QPDFObjGen>> offsets;
    for (const auto& [id, entry] : qpdf.getXRefTable())
        if (entry.getType() == 1) offsets.push_back({qsizetype(entry.getOffset()), id});
    std::sort(offsets.begin(), offsets.end());
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    qsizetype xrefStart = startxref;
    if (startxref >= 0) {
        bool ok = false;
        const qsizetype value = bytes.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
        if (ok && value > 0 && value < startxref) xrefStart = value;
    }
    QList<std::pair<qsizetype, qsizetype>> ranges;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const qsizetype start = offsets[i].first;
        qsizetype end = i + 1 < offsets.size() ? offsets[i + 1].first : (xrefStart > start ? xrefStart : bytes.size());
        if (reachable.count(offsets[i].second)) ranges.append({start, end});
    }
    if (startxref >= 0 && xrefStart >= 0) ranges.append({xrefStart, startxref});
    return ranges;
}

// Checks everything but the pictures, in the order a failure names its place.
std::optional<Finding> checkDocument(const QByteArray& bytes, const QStringList& keys, const QStringList& popplerPages,
                                     const std::set<int>& painted) {
    Reader reader(keys);
    // The text of each page, by two readers. A painted page has no text at all.
    {
        pdf::TextLayer layer(bytes);
        for (int i = 0; i < layer.pageCount(); ++i) {
            const QString own = layer.pageText(i);
            const QString poppler = popplerPages.value(i);
            if (auto found = reader.findInText(own)) return Finding{*found, QStringLiteral("the text of page %1").arg(i + 1)};
            if (auto found = reader.findInText(poppler))
                return Finding{*found, QStringLiteral("the text of page %1").arg(i + 1)};
            if (painted.count(i) && !(own.trimmed().isEmpty() && poppler.trimmed().isEmpty()))
                return Finding{0, QStringLiteral("the text of page %1").arg(i + 1)};
        }
    }
    return pdf::guarded([&]() -> std::optional<Finding> {
        pdf::Document document = pdf::Document::load(bytes);
        QPDF& qpdf = document.qpdf();
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(qpdf).getAllPages();
        QPDFObjectHandle root = qpdf.getRoot();

        // Notes.
        for (size_t i = 0; i < pages.size(); ++i) {
            QPDFObjectHandle annotations = pages[i].getObjectHandle().getKey("/Annots");
            if (!annotations.isArray()) continue;
            for (QPDFObjectHandle annotation : annotations.aitems()) {
                if (!annotation.isDictionary() || annotation.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
                if (auto found = reader.find(annotation, {QStringLiteral("/IRT")}))
                    return Finding{*found, QStringLiteral("a note on page %1").arg(i + 1)};
            }
        }
        // Form fields, with their widgets' appearances.
        QPDFAcroFormDocumentHelper form(qpdf);
        for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
            if (auto found = reader.find(field.getObjectHandle()))
                return Finding{*found, QStringLiteral("the form field %1")
                                           .arg(quoted(QString::fromStdString(field.getFullyQualifiedName())))};
        }
        // Whatever the form keeps besides its fields (an XFA copy, defaults).
        if (QPDFObjectHandle acro = root.getKey("/AcroForm"); acro.isDictionary()) {
            if (acro.hasKey("/XFA")) return Finding{0, QStringLiteral("the form field %1").arg(quoted(QStringLiteral("XFA")))};
            if (auto found = reader.find(acro, {QStringLiteral("/Fields"), QStringLiteral("/DR")}))
                return Finding{*found, QStringLiteral("the form field %1").arg(quoted(QStringLiteral("AcroForm")))};
        }
        // Document-level data must be gone entirely, whatever it says.
        if (qpdf.getTrailer().hasKey("/Info") || root.hasKey("/Metadata"))
            return Finding{0, QStringLiteral("the document properties")};
        if (root.hasKey("/Outlines")) return Finding{0, QStringLiteral("a bookmark")};
        bool attached = root.getKey("/Names").isDictionary() && root.getKey("/Names").hasKey("/EmbeddedFiles");
        for (QPDFObjectHandle object : qpdf.getAllObjects()) {
            QPDFObjectHandle dict = object.isStream() ? object.getDict() : object;
            if (!dict.isDictionary()) continue;
            attached = attached || dict.getKey("/Type").isNameAndEquals("/EmbeddedFile") || dict.hasKey("/EF") ||
                       dict.getKey("/Subtype").isNameAndEquals("/FileAttachment");
        }
        if (attached) return Finding{0, QStringLiteral("an attached file")};

        // One revision, and nothing left over outside the objects in use.
        const bool oneRevision = !qpdf.getTrailer().hasKey("/Prev") && occurrences(bytes, "startxref") <= 1;
        if (!oneRevision) return Finding{0, QStringLiteral("an earlier revision of the file")};
        std::set<QPDFObjGen> reachable;
        reach(qpdf.getTrailer(), reachable);
        {
            Reader leftovers(keys);
            for (QPDFObjectHandle object : qpdf.getAllObjects()) {
                if (!object.isIndirect() || reachable.count(object.getObjGen())) continue;
                if (auto found = leftovers.find(object))
                    return Finding{*found, QStringLiteral("an earlier revision of the file")};
            }
            for (const QByteArray& written : pdf::syntaxStrings(bytes, inUseRanges(qpdf, bytes, reachable)))
                if (auto found = leftovers.findInBytes(written))
                    return Finding{*found, QStringLiteral("an earlier revision of the file")};
        }

        // Everything else each page reaches (resources, page data, drawings).
        for (size_t i = 0; i < pages.size(); ++i) {
            if (auto found = reader.find(pages[i].getObjectHandle(), {QStringLiteral("/Annots")}))
                return Finding{*found, QStringLiteral("hidden data on page %1").arg(i + 1)};
        }
        return std::nullopt;
    });
}

// Whether every pixel inside the rectangle (but its outermost one) is black.
bool blackInside(const QImage& image, const QRect& area) {
    const QRect inner = area.adjusted(1, 1, -1, -1).intersected(image.rect());
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > blackLimit) return false;
        }
    return true;
}

}  // namespace

QCoro::Task<> RedactionService::verify(QByteArray bytes, QStringList words, QMap<int, QList<PageRect>> painted) {
    const QStringList keys = redaction_walk::keysOf(words);
    QStringList shownFor;  // the words as a failure names them, by key
    for (const QString& word : words)
        if (!pdf::matchKey(word).isEmpty()) shownFor << word;
    const auto fail = [&](int word, const QString& place) {
        const QString shown = shownFor.value(word, words.value(0));
        return UserError(_failure(shown, place));
    };

    const QStringList popplerPages = co_await NativePdfService::textOfPages(bytes);
    std::set<int> paintedPages;
    for (auto it = painted.constBegin(); it != painted.constEnd(); ++it) paintedPages.insert(it.key());
    auto checking = [bytes, keys, popplerPages, paintedPages] {
        return checkDocument(bytes, keys, popplerPages, paintedPages);
    };
    const std::optional<Finding> found = co_await PdfWorker::_run(std::move(checking));
    if (found) throw fail(found->word, found->place);

    // The painted pages, drawn again.
    const bool canRead = NativePdfService::_toolPath(QStringLiteral("tesseract")).has_value();
    for (auto it = painted.constBegin(); it != painted.constEnd(); ++it) {
        const int page = it.key();
        const QString place = QStringLiteral("the picture of page %1").arg(page + 1);
        const QByteArray png = co_await NativePdfService::renderPage(bytes, page);
        const QList<PageRect> rects = it.value();
        auto measuring = [bytes, page, png, rects] {
            const QSizeF size = PdfService::pageSize(bytes, page);
            QImage image;
            if (!image.loadFromData(png, "PNG")) return false;
            const QSize expected(qRound(size.width() * checkDpi / 72.0), qRound(size.height() * checkDpi / 72.0));
            if (std::abs(image.width() - expected.width()) > sizeTolerance ||
                std::abs(image.height() - expected.height()) > sizeTolerance)
                return false;
            const double sx = image.width() / size.width();
            const double sy = image.height() / size.height();
            for (const PageRect& r : rects) {
                const QRectF grown((r.left - 1.5) * sx, (r.top - 1.5) * sy, (r.right - r.left + 3) * sx,
                                   (r.bottom - r.top + 3) * sy);
                if (!blackInside(image, grown.toAlignedRect())) return false;
            }
            return true;
        };
        if (!co_await PdfWorker::_run(std::move(measuring))) throw fail(0, place);
        if (!canRead) continue;
        QStringList readable;
        for (const QString& key : keys)
            if (key.size() >= shortestOcrWord) readable << key;
        if (readable.isEmpty()) continue;
        const QString read = pdf::matchKey(co_await NativePdfService::ocrImage(png));
        for (qsizetype i = 0; i < keys.size(); ++i)
            if (keys.at(i).size() >= shortestOcrWord && read.contains(keys.at(i))) throw fail(int(i), place);
    }
}

}  // namespace vellumor
