/*
 * Builds a test PDF whose pages are tied together by links, named destinations, form fields, notes
 * and bookmarks, and reads such links and bookmarks back. makeLinkedPdf() starts from
 * makeNumberedPdf(), edits it through the qpdf library and writes it to memory. bookmarkTargets()
 * runs the qpdf program for its JSON outline view. linkTargets() and
 * annotationsOnMoreThanOnePage() load the PDF with the library and map object identities to page
 * numbers.
 */
#include "support/linked_pdf.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <set>

#include "support/pdf_factory.h"

#ifndef POINTERHOLDER_TRANSITION
// Defined only when the build has not already defined it, and before the qpdf headers, which read
// it.
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace testing_support {

namespace {

using H = QPDFObjectHandle;

H text(const QString& s) { return H::newUnicodeString(s.toStdString()); }

// Shows the page with left 0 and top 800; the null zoom keeps the viewer's current zoom.
H explicitDest(H page) { return H::newArray({page, H::newName("/XYZ"), H::newInteger(0), H::newInteger(800), H::newNull()}); }

QString destName(int oneBased) { return QStringLiteral("p%1").arg(oneBased); }

QByteArray written(QPDF& qpdf) {
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

void load(QPDF& qpdf, const QByteArray& pdf) {
    // Warnings from damaged input are silenced; "fixture" is only the name qpdf gives this input.
    qpdf.setSuppressWarnings(true);
    qpdf.processMemoryFile("fixture", pdf.constData(), static_cast<size_t>(pdf.size()));
}

}  // namespace

// pageCount must be at least 1, because pages[0] and items[0] are used unconditionally.
QByteArray makeLinkedPdf(int pageCount) {
    const QByteArray base = makeNumberedPdf(pageCount);
    QPDF qpdf;
    load(qpdf, base);
    std::vector<H> pages = qpdf.getAllPages();
    H root = qpdf.getRoot();

    auto names = QPDFNameTreeObjectHelper::newEmpty(qpdf);
    // Each name p1 … pN maps to an explicit destination on its page.
    for (int n = 1; n <= pageCount; ++n) names.insert(destName(n).toStdString(), explicitDest(pages[n - 1]));
    root.replaceKey("/Names", H::newDictionary({{"/Dests", names.getObjectHandle()}}));

    H font = qpdf.makeIndirectObject(
        H::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    H fields = H::newArray();
    root.replaceKey("/AcroForm",
                    H::newDictionary({{"/Fields", fields},
                                      {"/NeedAppearances", H::newBool(true)},
                                      {"/DA", H::newString("/Helv 12 Tf 0 g")},
                                      {"/DR", H::newDictionary({{"/Font", H::newDictionary({{"/Helv", font}})}})}}));

    for (int n = 1; n <= pageCount; ++n) {
        H page = pages[n - 1];
        // Each page links to the next and the last wraps round: with 3 pages, 1→2, 2→3 and 3→1.
        // Odd pages use a named destination and even pages an explicit one, so both forms are
        // exercised.
        const int next = n % pageCount + 1;
        H link = H::parse("<< /Type /Annot /Subtype /Link /Rect [ 50 700 150 720 ] /Border [ 0 0 0 ] >>");
        if (n % 2 == 1)
            link.replaceKey("/Dest", H::newString(destName(next).toStdString()));
        else
            link.replaceKey("/Dest", explicitDest(pages[next - 1]));
        H field = H::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [ 50 400 300 430 ] "
                           "/DA (/Helv 12 Tf 0 g) /F 4 >>");
        field.replaceKey("/T", text(QStringLiteral("field_%1").arg(n)));
        field.replaceKey("/V", text(QStringLiteral("value %1").arg(n)));
        field.replaceKey("/P", page);
        H note = H::parse("<< /Type /Annot /Subtype /Text /Rect [ 50 50 70 70 ] >>");
        note.replaceKey("/Contents", text(QStringLiteral("note %1").arg(n)));
        note.replaceKey("/P", page);
        // The same indirect widget goes into both /Fields and its page's /Annots, so each field
        // sits on one page only.
        field = qpdf.makeIndirectObject(field);
        fields.appendItem(field);
        page.replaceKey("/Annots", H::newArray({qpdf.makeIndirectObject(link), field, qpdf.makeIndirectObject(note)}));
    }

    H outline = qpdf.makeIndirectObject(H::newDictionary({{"/Type", H::newName("/Outlines")}}));
    std::vector<H> items;
    for (int n = 1; n <= pageCount; ++n) {
        H item = qpdf.makeIndirectObject(H::newDictionary());
        item.replaceKey("/Title", text(QStringLiteral("Heading %1").arg(n)));
        // Odd headings point straight at the page; even headings use a GoTo action with a named
        // destination.
        if (n % 2 == 1)
            item.replaceKey("/Dest", explicitDest(pages[n - 1]));
        else
            item.replaceKey("/A", H::newDictionary({{"/S", H::newName("/GoTo")},
                                                    {"/D", H::newString(destName(n).toStdString())}}));
        items.push_back(item);
    }
    // "Heading 2" sits under "Heading 1"; the rest are top-level.
    std::vector<H> top{items[0]};
    // items[1] is left out here because it becomes the child of items[0].
    for (size_t i = 2; i < items.size(); ++i) top.push_back(items[i]);
    if (items.size() > 1) {
        items[1].replaceKey("/Parent", items[0]);
        items[0].replaceKey("/First", items[1]);
        items[0].replaceKey("/Last", items[1]);
        // A positive /Count marks Heading 1 as open, with one visible child.
        items[0].replaceKey("/Count", H::newInteger(1));
    }
    for (size_t i = 0; i < top.size(); ++i) {
        top[i].replaceKey("/Parent", outline);
        if (i > 0) top[i].replaceKey("/Prev", top[i - 1]);
        if (i + 1 < top.size()) top[i].replaceKey("/Next", top[i + 1]);
    }
    outline.replaceKey("/First", top.front());
    outline.replaceKey("/Last", top.back());
    // The top-level items plus the one open child equal pageCount: with 4 pages, 3 top-level items
    // plus 1 child make 4.
    outline.replaceKey("/Count", H::newInteger(pageCount));
    root.replaceKey("/Outlines", outline);
    return written(qpdf);
}

namespace {
void collectBookmarks(const QJsonArray& items, QList<QPair<QString, int>>& out) {
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        const QJsonValue page = item.value(QStringLiteral("destpageposfrom1"));
        // Walks depth-first, parent before children; a bookmark whose JSON has no page number gets
        // 0.
        out.append({item.value(QStringLiteral("title")).toString(), page.isDouble() ? page.toInt() : 0});
        collectBookmarks(item.value(QStringLiteral("kids")).toArray(), out);
    }
}
}  // namespace

QList<QPair<QString, int>> bookmarkTargets(const QByteArray& pdf) {
    const QpdfRun run = runQpdf({QStringLiteral("--json"), QStringLiteral("--json-key=outlines"), QStringLiteral("{in}")}, pdf);
    QList<QPair<QString, int>> out;
    // Output that is not valid JSON yields an empty list, because each lookup falls back to an
    // empty value.
    collectBookmarks(QJsonDocument::fromJson(run.output.toUtf8()).object().value(QStringLiteral("outlines")).toArray(),
                     out);
    return out;
}

QList<QPair<int, int>> linkTargets(const QByteArray& pdf) {
    QPDF qpdf;
    load(qpdf, pdf);
    std::vector<H> pages = qpdf.getAllPages();
    std::map<QPDFObjGen, int> pageNumber;
    // Pages are keyed by object and generation number and map to 1-based page numbers.
    for (size_t i = 0; i < pages.size(); ++i) pageNumber[pages[i].getObjGen()] = static_cast<int>(i) + 1;
    H tree = qpdf.getRoot().getKey("/Names").getKey("/Dests");
    // Resolves a named destination through /Names /Dests first, then takes the array's first item
    // as the page; anything it cannot resolve gives 0.
    const auto pageOf = [&](H dest) {
        if (dest.isString() && tree.isDictionary()) {
            QPDFNameTreeObjectHelper names(tree, qpdf);
            auto found = names.find(dest.getUTF8Value());
            if (found == names.end()) return 0;
            dest = found->second;
        }
        if (!dest.isArray() || dest.getArrayNItems() == 0) return 0;
        auto found = pageNumber.find(dest.getArrayItem(0).getObjGen());
        return found == pageNumber.end() ? 0 : found->second;
    };
    QList<QPair<int, int>> out;
    for (size_t i = 0; i < pages.size(); ++i) {
        H annots = pages[i].getKey("/Annots");
        if (!annots.isArray()) continue;
        for (H annot : annots.aitems()) {
            if (!annot.getKey("/Subtype").isNameAndEquals("/Link")) continue;
            H dest = annot.getKey("/Dest");
            // A link without /Dest falls back to the /D of its action dictionary.
            if (dest.isNull() && annot.getKey("/A").isDictionary()) dest = annot.getKey("/A").getKey("/D");
            // Pairs are (source page, target page); makeLinkedPdf(3) gives (1,2), (2,3) and (3,1).
            out.append({static_cast<int>(i) + 1, pageOf(dest)});
        }
    }
    return out;
}

int annotationsOnMoreThanOnePage(const QByteArray& pdf) {
    QPDF qpdf;
    load(qpdf, pdf);
    std::map<QPDFObjGen, int> pagesListing;
    for (H page : qpdf.getAllPages()) {
        H annots = page.getKey("/Annots");
        if (!annots.isArray()) continue;
        std::set<QPDFObjGen> onThisPage;
        // Only indirect annotations have an identity to compare, and the set stops a page that
        // lists one annotation twice from counting as two pages.
        for (H annot : annots.aitems())
            if (annot.isIndirect()) onThisPage.insert(annot.getObjGen());
        for (const QPDFObjGen& og : onThisPage) ++pagesListing[og];
    }
    int shared = 0;
    for (const auto& [og, count] : pagesListing)
        if (count > 1) ++shared;
    return shared;
}

}  // namespace testing_support
