/*
 * Turns bookmark, link and open-action destinations into explicit arrays and target pages. Names
 * are looked up first in the catalog's /Dests dictionary and then in the /Names /Dests tree.
 * Destinations also removes the named entries whose page is in a given set. Outline sibling chains
 * are walked with loop protection, and /Count values are rewritten bottom-up through a
 * depth-limited recursion. Destinations holds only a reference to the QPDF, so it must not outlive
 * that document.
 */
#include "pdf/destinations.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include <vector>

namespace vellumor::pdf {

namespace {

// Deeper chains than this are damage, not documents.
constexpr int kMaxDepth = 64;

QPDFObjectHandle namesTree(QPDF& qpdf) {
    QPDFObjectHandle names = qpdf.getRoot().getKey("/Names");
    if (!names.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle dests = names.getKey("/Dests");
    return dests.isDictionary() ? dests : QPDFObjectHandle::newNull();
}

// A destination value's explicit array, looking through a /D dictionary.
QPDFObjectHandle unwrap(QPDFObjectHandle value) {
    // A missing /D, or any value that is not an array, becomes null.
    if (value.isDictionary()) value = value.getKey("/D");
    return value.isArray() ? value : QPDFObjectHandle::newNull();
}

}  // namespace

Destinations::Destinations(QPDF& qpdf) : _qpdf(qpdf) {}

QPDFObjectHandle Destinations::destinationOf(QPDFObjectHandle item) {
    if (!item.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle dest = item.getKey("/Dest");
    // /Dest wins when both /Dest and /A are present. Only a GoTo action counts, so any other
    // action type yields null.
    if (!dest.isNull()) return dest;
    QPDFObjectHandle action = item.getKey("/A");
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) return action.getKey("/D");
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::lookUp(const std::string& name) {
    QPDFObjectHandle dests = _qpdf.getRoot().getKey("/Dests");
    if (dests.isDictionary()) {
        // The old /Dests dictionary keys by name, so the slash is put back. A hit here ends the
        // search even when unwrap then yields null.
        QPDFObjectHandle value = dests.getKey("/" + name);
        if (!value.isNull()) return unwrap(value);
    }
    QPDFObjectHandle tree = namesTree(_qpdf);
    if (!tree.isNull()) {
        QPDFNameTreeObjectHelper names(tree, _qpdf);
        auto found = names.find(name);
        if (found != names.end()) return unwrap(found->second);
    }
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::resolve(QPDFObjectHandle destination) {
    if (destination.isArray()) return destination;
    if (destination.isDictionary()) return unwrap(destination);
    // getName includes the leading slash; dropping it lets names and strings go through the same
    // lookup.
    if (destination.isName()) return lookUp(destination.getName().substr(1));
    if (destination.isString()) return lookUp(destination.getStringValue());
    return QPDFObjectHandle::newNull();
}

QPDFObjectHandle Destinations::targetPage(QPDFObjectHandle destination) {
    QPDFObjectHandle array = resolve(destination);
    // Only element 0, the page, is looked at. An empty array or a non-dictionary first element
    // yields null.
    if (array.isNull() || array.getArrayNItems() < 1) return QPDFObjectHandle::newNull();
    QPDFObjectHandle page = array.getArrayItem(0);
    return page.isDictionary() ? page : QPDFObjectHandle::newNull();
}

void Destinations::removeNamesPointingAt(const std::set<QPDFObjGen>& pages) {
    const auto pointsAtRemoved = [&](QPDFObjectHandle value) {
        QPDFObjectHandle array = unwrap(value);
        if (array.isNull() || array.getArrayNItems() < 1) return false;
        QPDFObjectHandle page = array.getArrayItem(0);
        // Pages are matched by object id, so only an indirect page reference can match.
        return page.isIndirect() && pages.count(page.getObjGen()) > 0;
    };
    QPDFObjectHandle dests = _qpdf.getRoot().getKey("/Dests");
    if (dests.isDictionary()) {
        for (const std::string& key : dests.getKeys())
            if (pointsAtRemoved(dests.getKey(key))) dests.removeKey(key);
    }
    QPDFObjectHandle tree = namesTree(_qpdf);
    if (tree.isNull()) return;
    QPDFNameTreeObjectHelper names(tree, _qpdf);
    // Names are collected first and removed after the walk, so the tree is not changed under its
    // own iterator.
    std::vector<std::string> gone;
    for (auto& [name, value] : names)
        if (pointsAtRemoved(value)) gone.push_back(name);
    for (const std::string& name : gone) names.remove(name);
}

void forEachOutlineChild(QPDFObjectHandle parent, const std::function<void(QPDFObjectHandle)>& visit) {
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary(); item = item.getKey("/Next")) {
        // Only indirect items can be recognized again. Meeting one a second time means the /Next
        // chain loops back, and the walk stops there.
        if (item.isIndirect() && !seen.insert(item.getObjGen()).second) break;
        visit(item);
    }
}

namespace {
// The number of descendants shown when `item` is open; sets their counts on the way.
int recount(QPDFObjectHandle item, int depth) {
    int shown = 0;
    // Past the depth limit a subtree counts as empty, and the counts inside it are left as they
    // were.
    if (depth > kMaxDepth) return 0;
    forEachOutlineChild(item, [&](QPDFObjectHandle child) {
        // A missing or non-negative /Count means the item is open.
        const bool open = !(child.getKey("/Count").isInteger() && child.getKey("/Count").getIntValue() < 0);
        const int below = recount(child, depth + 1);
        if (below == 0)
            child.removeKey("/Count");
        else
            child.replaceKey("/Count", QPDFObjectHandle::newInteger(open ? below : -below));
        // Each child adds itself, plus its shown descendants when it is open. Example: a child
        // with two leaf children gets /Count 2 and adds 3 when open; when closed it gets -2 and
        // adds 1.
        shown += 1 + (open ? below : 0);
    });
    return shown;
}
}  // namespace

void recountOutline(QPDFObjectHandle parent, bool isRoot) {
    const int shown = recount(parent, 0);
    // Only the outline root gets the total written here. For any other parent, only the items
    // below it are updated.
    if (isRoot) parent.replaceKey("/Count", QPDFObjectHandle::newInteger(shown));
}

}  // namespace vellumor::pdf
