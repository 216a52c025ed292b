// Appending the pages, form fields and bookmarks of one document to another.
#include "pdf/page_arrangement.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>

#include <memory>

#include "pdf/destinations.h"

namespace vellumor::pdf {

namespace {

constexpr int kMaxDepth = 64;

// A value of the source made usable in the target: indirect objects are
// copied (and copied once: a page already copied is found again), direct
// containers are rebuilt around their imported items.
QPDFObjectHandle import(QPDF& target, QPDFObjectHandle value, int depth = 0) {
    if (value.isIndirect()) return target.copyForeignObject(value);
    if (depth > kMaxDepth) return QPDFObjectHandle::newNull();
    if (value.isArray()) {
        std::vector<QPDFObjectHandle> items;
        for (QPDFObjectHandle item : value.aitems()) items.push_back(import(target, item, depth + 1));
        return QPDFObjectHandle::newArray(items);
    }
    if (value.isDictionary()) {
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        for (auto& [key, item] : value.ditems()) dict.replaceKey(key, import(target, item, depth + 1));
        return dict;
    }
    return value.shallowCopy();
}

// Named destinations belong to the source's name table, which is not carried
// over: copied links lead to their page directly.
void makeLinkDestinationsExplicit(QPDF& target, QPDFObjectHandle page, Destinations& source) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return;
    for (QPDFObjectHandle annot : annots.aitems()) {
        QPDFObjectHandle dest = Destinations::destinationOf(annot);
        if (!dest.isName() && !dest.isString()) continue;
        QPDFObjectHandle explicitDest = source.resolve(dest);
        if (explicitDest.isNull()) continue;
        QPDFObjectHandle imported = import(target, explicitDest);
        if (annot.hasKey("/Dest"))
            annot.replaceKey("/Dest", imported);
        else
            annot.getKey("/A").replaceKey("/D", imported);
    }
}

class OutlineCopy {
public:
    OutlineCopy(QPDF& target, QPDF& source) : _target(target), _destinations(source) {}

    // Appends the children of `from` (source) under `to` (target), after its last child.
    void appendChildren(QPDFObjectHandle from, QPDFObjectHandle to, int depth) {
        QPDFObjectHandle last = to.getKey("/Last");
        if (!last.isDictionary()) last = QPDFObjectHandle::newNull();
        forEachOutlineChild(from, [&](QPDFObjectHandle item) {
            QPDFObjectHandle copy = _target.makeIndirectObject(QPDFObjectHandle::newDictionary());
            for (const char* key : {"/Title", "/C", "/F"})
                if (item.hasKey(key)) copy.replaceKey(key, import(_target, item.getKey(key)));
            QPDFObjectHandle count = item.getKey("/Count");
            if (count.isInteger() && count.getIntValue() < 0) copy.replaceKey("/Count", count.shallowCopy());
            QPDFObjectHandle dest = _destinations.resolve(Destinations::destinationOf(item));
            if (!dest.isNull())
                copy.replaceKey("/Dest", import(_target, dest));
            else if (item.getKey("/A").isDictionary() && !item.getKey("/A").getKey("/S").isNameAndEquals("/GoTo"))
                copy.replaceKey("/A", import(_target, item.getKey("/A")));  // a web link, say
            copy.replaceKey("/Parent", to);
            if (last.isNull()) {
                to.replaceKey("/First", copy);
            } else {
                last.replaceKey("/Next", copy);
                copy.replaceKey("/Prev", last);
            }
            to.replaceKey("/Last", copy);
            last = copy;
            if (depth < kMaxDepth) appendChildren(item, copy, depth + 1);
        });
    }

private:
    QPDF& _target;
    Destinations _destinations;
};

}  // namespace

void appendDocument(Document& target, Document& source) {
    QPDF& to = target.qpdf();
    QPDF& from = source.qpdf();
    to.pushInheritedAttributesToPage();
    from.pushInheritedAttributesToPage();
    std::vector<QPDFObjectHandle> kids = to.getAllPages();
    std::vector<QPDFObjectHandle> pages = from.getAllPages();

    // A source with form fields has its pages copied before any annotation,
    // so that a link to a later page finds that page's copy; the annotations
    // follow with their fields, renamed where the names are taken. Without
    // fields, annotations are copied with their pages as they are (appearance
    // streams shared, as in the source).
    const bool hasFields = from.getRoot().getKey("/AcroForm").isDictionary() &&
                           from.getRoot().getKey("/AcroForm").getKey("/Fields").isArray() &&
                           from.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayNItems() > 0;
    std::vector<QPDFObjectHandle> annots(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFObjectHandle page = pages[i];
        if (hasFields) {
            annots[i] = page.getKey("/Annots");
            page.removeKey("/Annots");
        }
        // The source's page tree and structure tree stay behind, also where a
        // link leads to a page that is not copied yet.
        page.removeKey("/Parent");
        page.removeKey("/StructParents");
    }
    std::vector<QPDFObjectHandle> copies;
    copies.reserve(pages.size());
    for (QPDFObjectHandle page : pages) copies.push_back(to.copyForeignObject(page));

    QPDFObjectHandle tree = to.getRoot().getKey("/Pages");
    for (QPDFObjectHandle copy : copies) {
        copy.replaceKey("/Parent", tree);
        kids.push_back(copy);
    }
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));
    to.updateAllPagesCache();

    Destinations sourceDestinations(from);
    std::unique_ptr<QPDFAcroFormDocumentHelper> sourceForms;
    std::unique_ptr<QPDFAcroFormDocumentHelper> targetForms;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (hasFields && annots[i].isArray() && annots[i].getArrayNItems() > 0) {
            if (!sourceForms) {
                sourceForms = std::make_unique<QPDFAcroFormDocumentHelper>(from);
                targetForms = std::make_unique<QPDFAcroFormDocumentHelper>(to);
            }
            pages[i].replaceKey("/Annots", annots[i]);
            targetForms->fixCopiedAnnotations(copies[i], pages[i], *sourceForms);
        }
        makeLinkDestinationsExplicit(to, copies[i], sourceDestinations);
    }

    QPDFObjectHandle sourceOutline = from.getRoot().getKey("/Outlines");
    if (sourceOutline.isDictionary() && sourceOutline.getKey("/First").isDictionary()) {
        QPDFObjectHandle outline = to.getRoot().getKey("/Outlines");
        if (!outline.isDictionary()) {
            outline = to.makeIndirectObject(
                QPDFObjectHandle::newDictionary({{"/Type", QPDFObjectHandle::newName("/Outlines")}}));
            to.getRoot().replaceKey("/Outlines", outline);
        }
        OutlineCopy(to, from).appendChildren(sourceOutline, outline, 0);
        recountOutline(outline, true);
    }
}

}  // namespace vellumor::pdf
