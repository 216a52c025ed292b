#pragma once
// A document whose pages are tied together the ways real documents tie them:
// bookmarks, named destinations, links, form fields and notes, for tests of
// page order and merging. And the readers that tell where those ties lead.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

namespace testing_support {

// `pageCount` pages ("Page N" as the first line). Page N carries:
// - a bookmark "Heading N" (odd N: an explicit destination; even N: a GoTo
//   action to the named destination "pN"); "Heading 2" is a sub-entry of
//   "Heading 1", the others are top-level;
// - a named destination "pN" in the document's name tree;
// - a link to the next page (the last page links to the first): odd N by
//   name, even N explicitly;
// - a text field "field_N" holding "value N", and a sticky note "note N".
QByteArray makeLinkedPdf(int pageCount);

// Every bookmark as "title" → 1-based page it leads to (0 when it leads
// nowhere), as qpdf's own JSON output reports it, in outline order.
QList<QPair<QString, int>> bookmarkTargets(const QByteArray& pdf);

// For every link annotation: (1-based page holding it, 1-based page it leads
// to, 0 when it leads nowhere), in page order.
QList<QPair<int, int>> linkTargets(const QByteArray& pdf);

// How many pages list each annotation object; an annotation belongs to one page.
int annotationsOnMoreThanOnePage(const QByteArray& pdf);

}  // namespace testing_support
