#pragma once
// Page order and merging on loaded documents, without redrawing anything.
//
// Pages keep their objects: their annotations, form-field widgets, links, the
// bookmarks and named destinations that lead to them, the structure tree and
// page labels stay valid. Only the page tree changes.
#include <vector>

#include "pdf/pdf_document.h"

namespace vellumor::pdf {

// Rebuilds the page tree so that page i is old page order[i]. A page listed
// twice gets a copy of its page dictionary with its own annotations, and a
// copied form field becomes a field of its own (renamed where the names would
// collide). Pages left out are removed, together with the bookmarks, named
// destinations, links and form fields that led only to them; a bookmark whose
// page went but whose sub-entries stay leads to its first remaining
// sub-entry's place. Page labels follow their pages.
// Throws UserError for an empty order or an index outside the document.
void arrangePages(Document& document, const std::vector<int>& order);

// Appends every page of `source` after the pages of `target`, with their
// annotations, links and form fields (a field name that collides is made
// unique); the source's bookmarks are appended to the target's and lead to the
// copied pages. `source` must stay alive until `target` is saved: copied
// content is read from it while writing.
void appendDocument(Document& target, Document& source);

}  // namespace vellumor::pdf
