// Reordering, repeating and leaving out pages of one loaded document.
#include "pdf/page_arrangement.h"

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageLabelDocumentHelper.hh>

#include <memory>
#include <set>

#include "pdf/destinations.h"

namespace vellumor::pdf {

namespace {

constexpr int kMaxDepth = 64;

// A direct object has no object id, so it is never in the set.
bool isIn(const std::set<QPDFObjGen>& set, QPDFObjectHandle object) {
    return object.isIndirect() && set.count(object.getObjGen()) > 0;
}

// Copied annotations still name the original page and, for pop-ups and their
// notes, each other's originals; point them at the copies.
void repointCopiedAnnotations(QPDFObjectHandle copy, QPDFObjectHandle originalAnnots) {
    QPDFObjectHandle annots = copy.getKey("/Annots");
    if (!annots.isArray()) return;
    std::map<QPDFObjGen, QPDFObjectHandle> copyOf;
    // Copies are paired with originals by position, so the map is built only when both arrays have
    // the same length. Otherwise /Popup, /Parent and /IRT keep their old references.
    if (originalAnnots.isArray() && originalAnnots.getArrayNItems() == annots.getArrayNItems()) {
        for (int i = 0; i < annots.getArrayNItems(); ++i) {
            QPDFObjectHandle old = originalAnnots.getArrayItem(i);
            if (old.isIndirect()) copyOf[old.getObjGen()] = annots.getArrayItem(i);
        }
    }
    for (QPDFObjectHandle annot : annots.aitems()) {
        if (!annot.isDictionary()) continue;
        // /P is rewritten only where the annotation already has one.
        if (annot.hasKey("/P")) annot.replaceKey("/P", copy);
        for (const char* key : {"/Popup", "/Parent", "/IRT"}) {
            QPDFObjectHandle ref = annot.getKey(key);
            if (!ref.isIndirect()) continue;
            auto found = copyOf.find(ref.getObjGen());
            if (found != copyOf.end()) annot.replaceKey(key, found->second);
        }
    }
}

// A second occurrence of `page`: its own page dictionary and annotations.
QPDFObjectHandle copyPage(QPDF& qpdf, QPDFObjectHandle page, std::unique_ptr<QPDFAcroFormDocumentHelper>& forms) {
    // A new top-level page dictionary. Indirect values in it, such as shared resources, still
    // refer to the original's objects.
    QPDFObjectHandle copy = qpdf.makeIndirectObject(page.shallowCopy());
    // The structure tree describes the original; the copy is shown untagged.
    copy.removeKey("/StructParents");
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray() && annots.getArrayNItems() > 0) {
        // The form helper is made for the first page with annotations and then reused through
        // forms for every later copy in the arrangement.
        if (!forms) forms = std::make_unique<QPDFAcroFormDocumentHelper>(qpdf);
        // Source and target helper are the same object because the copy lives in the same
        // document.
        forms->fixCopiedAnnotations(copy, page, *forms);
        // Relies on the copy's /Annots lining up position by position with the original array.
        repointCopiedAnnotations(copy, annots);
    }
    return copy;
}

// --- Cleaning up after pages were left out -------------------------------------------------

class Cleanup {
public:
    // _kept is held by reference, so the vector passed in must outlive run.
    Cleanup(QPDF& qpdf, std::set<QPDFObjGen> removed, const std::vector<QPDFObjectHandle>& kept)
        : _qpdf(qpdf), _removed(std::move(removed)), _kept(kept), _destinations(qpdf) {}

    void run() {
        // Names are still resolvable while bookmarks and links are looked at;
        // they go last.
        pruneOutline();
        pruneLinks();
        pruneOpenAction();
        // Named destinations pointing at removed pages go only now, because every check above
        // still resolves names through them.
        _destinations.removeNamesPointingAt(_removed);
        // _keptAnnots is filled from the kept pages' /Annots as they stand after pruneLinks.
        pruneFields();
    }

private:
    bool leadsToRemoved(QPDFObjectHandle item) {
        // An unknown name, a destination that leads nowhere, or a page not in the set all count as
        // not removed, so such items stay.
        return isIn(_removed, _destinations.targetPage(Destinations::destinationOf(item)));
    }

    void pruneOutline() {
        QPDFObjectHandle outlines = _qpdf.getRoot().getKey("/Outlines");
        if (!outlines.isDictionary()) return;
        pruneOutlineChildren(outlines, 0);
        recountOutline(outlines, true);
    }

    void pruneOutlineChildren(QPDFObjectHandle parent, int depth) {
        std::vector<QPDFObjectHandle> children;
        forEachOutlineChild(parent, [&](QPDFObjectHandle child) { children.push_back(child); });
        std::vector<QPDFObjectHandle> left;
        for (QPDFObjectHandle child : children) {
            // Children are pruned first, so the /First read below already reflects what survived
            // under a removed entry.
            if (depth < kMaxDepth) pruneOutlineChildren(child, depth + 1);
            if (!leadsToRemoved(child)) {
                left.push_back(child);
                continue;
            }
            QPDFObjectHandle first = child.getKey("/First");
            if (!first.isDictionary()) continue;  // nothing left under it: the entry goes
            // Its page went, its sub-entries stay: it leads where the first of them does.
            child.removeKey("/A");
            child.removeKey("/Dest");
            QPDFObjectHandle dest = Destinations::destinationOf(first);
            // A direct destination is copied, so two entries never share one direct object. An
            // indirect one is just referenced.
            if (!dest.isNull()) child.replaceKey("/Dest", dest.isIndirect() ? dest : dest.shallowCopy());
            left.push_back(child);
        }
        // Nothing was dropped, so the sibling links are left untouched.
        if (left.size() == children.size()) return;
        for (size_t i = 0; i < left.size(); ++i) {
            QPDFObjectHandle item = left[i];
            // /Parent is reset only when the parent is indirect, because a direct object cannot be
            // referenced.
            if (parent.isIndirect()) item.replaceKey("/Parent", parent);
            if (i == 0)
                item.removeKey("/Prev");
            else
                item.replaceKey("/Prev", left[i - 1]);
            if (i + 1 == left.size())
                item.removeKey("/Next");
            else
                item.replaceKey("/Next", left[i + 1]);
        }
        // An emptied parent loses /First and /Last; for an item, recountOutline then drops its
        // /Count.
        if (left.empty()) {
            parent.removeKey("/First");
            parent.removeKey("/Last");
        } else {
            parent.replaceKey("/First", left.front());
            parent.replaceKey("/Last", left.back());
        }
    }

    // A link to a page that is gone can lead nowhere: it goes with the page.
    void pruneLinks() {
        for (QPDFObjectHandle page : _kept) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (!annots.isArray()) continue;
            std::vector<QPDFObjectHandle> left;
            bool changed = false;
            for (QPDFObjectHandle annot : annots.aitems()) {
                // Widgets are never dropped here; whether they survive is decided by pruneFields.
                if (annot.isDictionary() && !annot.getKey("/Subtype").isNameAndEquals("/Widget") &&
                    leadsToRemoved(annot)) {
                    changed = true;
                    continue;
                }
                left.push_back(annot);
            }
            // The array is rebuilt only when something went, so an untouched page keeps its
            // original /Annots object.
            if (changed) page.replaceKey("/Annots", QPDFObjectHandle::newArray(left));
        }
    }

    void pruneOpenAction() {
        QPDFObjectHandle root = _qpdf.getRoot();
        QPDFObjectHandle action = root.getKey("/OpenAction");
        // An array /OpenAction is an explicit destination. Anything else is wrapped as the /A of a
        // temporary dictionary so that destinationOf can read a GoTo action from it.
        const bool gone = action.isArray() ? isIn(_removed, _destinations.targetPage(action))
                                           : leadsToRemoved(QPDFObjectHandle::newDictionary({{"/A", action}}));
        if (gone) root.removeKey("/OpenAction");
    }

    // Fields whose widgets were all on removed pages go with them.
    void pruneFields() {
        QPDFObjectHandle acroForm = _qpdf.getRoot().getKey("/AcroForm");
        if (!acroForm.isDictionary() || !acroForm.getKey("/Fields").isArray()) return;
        // Collects every indirect annotation still on a kept page. A widget survives only if it is
        // among these.
        for (QPDFObjectHandle page : _kept) {
            QPDFObjectHandle annots = page.getKey("/Annots");
            if (!annots.isArray()) continue;
            for (QPDFObjectHandle annot : annots.aitems())
                if (annot.isIndirect()) _keptAnnots.insert(annot.getObjGen());
        }
        // visiting keeps a field tree that loops from being walked twice.
        std::set<QPDFObjGen> visiting;
        pruneFieldKids(acroForm, "/Fields", visiting, 0);
    }

    // Filters node[key] (a list of fields or widgets); true when anything is left.
    bool pruneFieldKids(QPDFObjectHandle node, const char* key, std::set<QPDFObjGen>& visiting, int depth) {
        QPDFObjectHandle kids = node.getKey(key);
        std::vector<QPDFObjectHandle> left;
        bool changed = false;
        for (QPDFObjectHandle kid : kids.aitems()) {
            if (keepField(kid, visiting, depth + 1))
                left.push_back(kid);
            else
                changed = true;
        }
        // Replaced only when a kid was dropped, so an untouched node keeps its original array.
        if (changed) node.replaceKey(key, QPDFObjectHandle::newArray(left));
        return !left.empty();
    }

    bool keepField(QPDFObjectHandle node, std::set<QPDFObjGen>& visiting, int depth) {
        if (!node.isDictionary()) return false;
        // Past the depth limit, or on a revisit, the node is kept without being walked, so a
        // damaged tree loses nothing that was not checked.
        if (depth > kMaxDepth || (node.isIndirect() && !visiting.insert(node.getObjGen()).second)) return true;
        const bool isWidget = node.getKey("/Subtype").isNameAndEquals("/Widget");
        const bool widgetKept = isWidget && isIn(_keptAnnots, node);
        // A leaf survives if it is a widget on a kept page, or if it is not a widget at all.
        if (!node.getKey("/Kids").isArray() || node.getKey("/Kids").getArrayNItems() == 0)
            return isWidget ? widgetKept : true;
        // A field with kids survives if any kid survives, or if it is itself a kept widget.
        // Example: a field whose two widgets were both on removed pages ends with an empty /Kids
        // and is dropped by its parent.
        return pruneFieldKids(node, "/Kids", visiting, depth) || widgetKept;
    }

    QPDF& _qpdf;
    std::set<QPDFObjGen> _removed;
    const std::vector<QPDFObjectHandle>& _kept;
    Destinations _destinations;
    std::set<QPDFObjGen> _keptAnnots;
};

// The labels of the pages in their new order, one entry per run of pages
// that were consecutive before.
QPDFObjectHandle relabel(QPDF& qpdf, const std::vector<int>& order) {
    QPDFPageLabelDocumentHelper labels(qpdf);
    // Null tells arrangePages to leave the catalog's labels alone.
    if (!labels.hasPageLabels()) return QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> nums;
    size_t start = 0;
    while (start < order.size()) {
        size_t end = start;
        while (end + 1 < order.size() && order[end + 1] == order[end] + 1) ++end;
        labels.getLabelsForPageRange(order[start], order[end], static_cast<long long>(start), nums);
        start = end + 1;
    }
    return QPDFObjectHandle::newDictionary({{"/Nums", QPDFObjectHandle::newArray(nums)}});
}

}  // namespace

void arrangePages(Document& document, const std::vector<int>& order) {
    // An empty order would leave no pages, so it is refused before anything changes.
    if (order.empty()) throw UserError(QStringLiteral("A document must keep at least one page."));
    QPDF& qpdf = document.qpdf();
    std::vector<QPDFObjectHandle> pages = qpdf.getAllPages();
    const int count = static_cast<int>(pages.size());
    for (int index : order)
        if (index < 0 || index >= count)
            throw UserError(QStringLiteral("Invalid page order: page %1 is outside the %2-page document.")
                                .arg(index + 1)
                                .arg(count));

    // Labels are read before the tree changes, while the indexes in order still refer to the old
    // page order.
    QPDFObjectHandle labels = relabel(qpdf, order);
    // Inherited attributes (resources, boxes, rotation) move onto each page,
    // so a page keeps its look wherever it lands in the flat tree.
    qpdf.pushInheritedAttributesToPage();

    std::vector<int> uses(pages.size(), 0);
    std::unique_ptr<QPDFAcroFormDocumentHelper> forms;
    std::vector<QPDFObjectHandle> kids;
    kids.reserve(order.size());
    for (int index : order) {
        QPDFObjectHandle page = pages[static_cast<size_t>(index)];
        // The first use of a page keeps the original object; each later use gets a copy. Example:
        // order 0,0,1 gives original 0, a copy of 0, then original 1.
        kids.push_back(uses[static_cast<size_t>(index)]++ == 0 ? page : copyPage(qpdf, page, forms));
    }

    QPDFObjectHandle tree = qpdf.getRoot().getKey("/Pages");
    // Every kid is hung directly under the root /Pages, flattening any intermediate page-tree
    // nodes.
    for (QPDFObjectHandle kid : kids) kid.replaceKey("/Parent", tree);
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));
    // The tree was rewritten by hand, so the cached page list is refreshed for later getAllPages
    // calls.
    qpdf.updateAllPagesCache();

    // A page counts as removed only when order never names it; repeats do not matter.
    std::set<QPDFObjGen> removed;
    for (size_t i = 0; i < pages.size(); ++i)
        if (uses[i] == 0) removed.insert(pages[i].getObjGen());
    if (!removed.empty()) {
        // Cleanup runs on the finished tree, with kids (copies included) as the kept pages.
        Cleanup(qpdf, removed, kids).run();
        // A removed page that something still names must not drag the old tree along.
        for (size_t i = 0; i < pages.size(); ++i)
            if (uses[i] == 0) pages[i].removeKey("/Parent");
    }
    // Written last, replacing the old labels only when the document had some.
    if (!labels.isNull()) qpdf.getRoot().replaceKey("/PageLabels", labels);
}

}  // namespace vellumor::pdf
