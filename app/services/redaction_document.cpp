// The document side of redaction, on QPDF: finding and removing the notes and
// form fields that mention the words, and writing the redacted file anew.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/Buffer.hh>

#include <list>
#include <set>

#include "pdf/pdf_document.h"
#include "pdf/text_layer.h"
#include "services/redaction_service.h"
#include "services/redaction_walk.h"

namespace vellumor {

namespace {

using redaction_walk::Reader;

bool isWidget(QPDFObjectHandle annotation) {
    return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/Widget");
}

// The notes (annotations other than form widgets) and the terminal form
// fields whose strings or appearances mention one of the keys.
struct Mentions {
    std::set<QPDFObjGen> notes;
    std::set<QPDFObjGen> widgets;  // of the fields that mention them
    int fields = 0;
};

void collectFieldWidgets(QPDFObjectHandle field, std::set<QPDFObjGen>& widgets, int depth = 0) {
    if (depth > 64 || !field.isDictionary()) return;
    if (field.getKey("/Subtype").isNameAndEquals("/Widget") && field.isIndirect()) widgets.insert(field.getObjGen());
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems()) collectFieldWidgets(kid, widgets, depth + 1);
}

Mentions findMentions(QPDF& qpdf, const QStringList& keys) {
    Mentions found;
    if (keys.isEmpty()) return found;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray()) continue;
        for (QPDFObjectHandle annotation : annotations.aitems()) {
            if (!annotation.isDictionary() || isWidget(annotation) || !annotation.isIndirect()) continue;
            Reader reader(keys);
            if (reader.find(annotation, {QStringLiteral("/IRT")})) found.notes.insert(annotation.getObjGen());
        }
    }
    QPDFAcroFormDocumentHelper form(qpdf);
    for (QPDFFormFieldObjectHelper& field : form.getFormFields()) {
        Reader reader(keys);
        // A field's own strings, its widgets' appearances and captions; not its parents.
        if (!reader.find(field.getObjectHandle(), {QStringLiteral("/Kids")})) {
            bool kidMentions = false;
            QPDFObjectHandle kids = field.getObjectHandle().getKey("/Kids");
            if (kids.isArray())
                for (QPDFObjectHandle kid : kids.aitems()) kidMentions = kidMentions || reader.find(kid).has_value();
            if (!kidMentions) continue;
        }
        ++found.fields;
        collectFieldWidgets(field.getObjectHandle(), found.widgets);
    }
    return found;
}

// Removes from each page's /Annots the annotations `drop` says to.
template <typename Drop>
void filterAnnotations(QPDF& qpdf, Drop drop) {
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        QPDFObjectHandle pageObject = page.getObjectHandle();
        QPDFObjectHandle annotations = pageObject.getKey("/Annots");
        if (!annotations.isArray()) continue;
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle annotation : annotations.aitems())
            if (!drop(annotation)) kept.appendItem(annotation);
        if (kept.getArrayNItems() == 0)
            pageObject.removeKey("/Annots");
        else
            pageObject.replaceKey("/Annots", kept);
    }
}

std::set<QPDFObjGen> annotationsOnPages(QPDF& qpdf) {
    std::set<QPDFObjGen> on;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray()) continue;
        for (QPDFObjectHandle annotation : annotations.aitems())
            if (annotation.isIndirect()) on.insert(annotation.getObjGen());
    }
    return on;
}

// Drops the fields none of whose widgets is on a page any more; true when
// `field` itself stays.
bool pruneField(QPDFObjectHandle field, const std::set<QPDFObjGen>& onPages, int depth = 0) {
    if (depth > 64 || !field.isDictionary()) return false;
    QPDFObjectHandle kids = field.getKey("/Kids");
    if (kids.isArray() && kids.getArrayNItems() > 0) {
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (QPDFObjectHandle kid : kids.aitems())
            if (pruneField(kid, onPages, depth + 1)) kept.appendItem(kid);
        if (kept.getArrayNItems() == 0) return false;
        field.replaceKey("/Kids", kept);
        return true;
    }
    // A terminal field merged with its one widget.
    return field.isIndirect() && onPages.count(field.getObjGen()) > 0;
}

void pruneForm(QPDF& qpdf) {
    QPDFObjectHandle root = qpdf.getRoot();
    QPDFObjectHandle form = root.getKey("/AcroForm");
    if (!form.isDictionary()) return;
    // XFA carries its own copy of every value.
    form.removeKey("/XFA");
    QPDFObjectHandle fields = form.getKey("/Fields");
    if (!fields.isArray()) return;
    const std::set<QPDFObjGen> onPages = annotationsOnPages(qpdf);
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle field : fields.aitems())
        if (pruneField(field, onPages)) kept.appendItem(field);
    if (kept.getArrayNItems() == 0)
        root.removeKey("/AcroForm");
    else
        form.replaceKey("/Fields", kept);
}

QByteArray writeAnew(QPDF& qpdf) {
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.setPreserveEncryption(false);
    // Classic cross-reference table, one revision, only the objects still reachable.
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

}  // namespace

RedactionPlan RedactionService::locate(const QByteArray& bytes, const QStringList& words,
                                       std::optional<int> fallbackPage) {
    RedactionPlan plan;
    plan.words = words;
    const QStringList keys = redaction_walk::keysOf(words);
    if (keys.isEmpty()) return plan;
    pdf::TextLayer layer(bytes);
    for (int page = 0; page < layer.pageCount(); ++page) {
        QList<PageRect> rects;
        for (const QString& key : keys)
            for (const QRectF& r : layer.matchRects(page, key))
                if (!r.isEmpty()) rects.append(PageRect::fromRect(r));
        if (!rects.isEmpty()) plan.rects.insert(page, rects);
    }
    if (plan.rects.isEmpty() && fallbackPage && *fallbackPage >= 0 && *fallbackPage < layer.pageCount()) {
        // Nothing matched exactly: the whole lines of the selection's page.
        QList<PageRect> rects;
        for (const QString& word : words)
            for (const QRectF& r : layer.selectionRects(*fallbackPage, word))
                if (!r.isEmpty()) rects.append(PageRect::fromRect(r));
        if (!rects.isEmpty()) plan.rects.insert(*fallbackPage, rects);
    }
    pdf::guarded([&] {
        pdf::Document document = pdf::Document::load(bytes);
        const Mentions mentions = findMentions(document.qpdf(), keys);
        plan.mentioningItems = int(mentions.notes.size()) + mentions.fields;
    });
    return plan;
}

QByteArray RedactionService::_removeMentioning(const QByteArray& bytes, const QStringList& words, int* removed) {
    if (removed) *removed = 0;
    const QStringList keys = redaction_walk::keysOf(words);
    if (keys.isEmpty()) return bytes;
    return pdf::guarded([&] {
        pdf::Document document = pdf::Document::load(bytes);
        QPDF& qpdf = document.qpdf();
        const Mentions mentions = findMentions(qpdf, keys);
        if (removed) *removed = int(mentions.notes.size()) + mentions.fields;
        if (mentions.notes.empty() && mentions.widgets.empty()) return bytes;
        filterAnnotations(qpdf, [&](QPDFObjectHandle annotation) {
            if (!annotation.isIndirect()) return false;
            const QPDFObjGen id = annotation.getObjGen();
            if (mentions.notes.count(id) || mentions.widgets.count(id)) return true;
            // A note's pop-up goes with it.
            QPDFObjectHandle parent = annotation.getKey("/Parent");
            return parent.isIndirect() && mentions.notes.count(parent.getObjGen()) > 0;
        });
        pruneForm(qpdf);
        return writeAnew(qpdf);
    });
}

QByteArray RedactionService::_swapAndStrip(const QByteArray& bytes, const QMap<int, QByteArray>& pictures) {
    return pdf::guarded([&] {
        pdf::Document document = pdf::Document::load(bytes);
        QPDF& qpdf = document.qpdf();
        // A rotation or box inherited from the page tree must not reach the pictures.
        qpdf.pushInheritedAttributesToPage();
        QPDFPageDocumentHelper pages(qpdf);
        const std::vector<QPDFPageObjectHelper> all = pages.getAllPages();
        // The picture documents stay loaded until the write: their streams are copied then.
        std::list<pdf::Document> sources;
        for (auto it = pictures.constBegin(); it != pictures.constEnd(); ++it) {
            const int index = it.key();
            PdfService::_checkPageIndex(int(all.size()), index);
            sources.push_back(pdf::Document::load(*it));
            QPDFObjectHandle picture = sources.back().qpdf().getAllPages().at(0);
            // A page of another document is copied in by the page helper itself.
            pages.addPageAt(QPDFPageObjectHelper(picture), false, all[size_t(index)]);
            pages.removePage(all[size_t(index)]);
        }
        // Hidden page data and attachments go from every page.
        for (QPDFPageObjectHelper& page : pages.getAllPages()) {
            QPDFObjectHandle object = page.getObjectHandle();
            for (const char* key : {"/PieceInfo", "/Metadata", "/Thumb"}) object.removeKey(key);
        }
        filterAnnotations(qpdf, [](QPDFObjectHandle annotation) {
            return annotation.isDictionary() && annotation.getKey("/Subtype").isNameAndEquals("/FileAttachment");
        });
        pruneForm(qpdf);
        // The catalog keeps the pages and the form; bookmarks, names (attached
        // files, scripts), metadata, structure and labels go. No properties.
        QPDFObjectHandle root = qpdf.getRoot();
        for (const std::string& key : root.getKeys())
            if (key != "/Type" && key != "/Pages" && key != "/AcroForm") root.removeKey(key);
        qpdf.getTrailer().removeKey("/Info");
        return writeAnew(qpdf);
    });
}

}  // namespace vellumor
