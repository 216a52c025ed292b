#pragma once
// Where bookmarks, links and named destinations of one document lead.
//
// A destination is written in one of several ways: an explicit array
// [page /XYZ left top zoom], a name or string looked up in the document's
// named destinations (the catalog's /Dests dictionary or the /Names /Dests
// tree), or a dictionary holding the array under /D. Bookmarks and links carry
// it under /Dest or as a GoTo action (/A << /S /GoTo /D … >>).
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <map>
#include <set>
#include <string>

namespace vellumor::pdf {

class Destinations {
public:
    explicit Destinations(QPDF& qpdf);

    // The destination a bookmark, link or open action leads to (its /Dest, or
    // the /D of its GoTo action); a null handle when it leads nowhere in this document.
    static QPDFObjectHandle destinationOf(QPDFObjectHandle item);
    // The explicit destination array for a destination written any way; a null
    // handle when a name is unknown.
    QPDFObjectHandle resolve(QPDFObjectHandle destination);
    // The page dictionary an explicit or named destination points at, or a null handle.
    QPDFObjectHandle targetPage(QPDFObjectHandle destination);

    // Removes every named destination whose page is in `pages`.
    void removeNamesPointingAt(const std::set<QPDFObjGen>& pages);

private:
    QPDFObjectHandle lookUp(const std::string& name);
    QPDF& _qpdf;
};

// Walks a bookmark tree: the items under `parent`, following /First and /Next,
// each item once (a damaged tree with a loop ends the walk).
void forEachOutlineChild(QPDFObjectHandle parent, const std::function<void(QPDFObjectHandle)>& visit);

// Sets /Count of every item under `parent` (and of `parent`) from its
// children: the number of descendants shown when the item is open, negative
// for a closed item, absent for an item without children.
void recountOutline(QPDFObjectHandle parent, bool isRoot);

}  // namespace vellumor::pdf
