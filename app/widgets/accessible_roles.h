#pragma once
// What assistive technology hears of the widgets the editor paints itself or
// builds from generic parts: the document tabs are page tabs in a page tab
// list, the page thumbnails are a list of items called "Page {n}" with their
// selected state, and the viewer is a document. Screen-reader users walk them like any native list
// or tab strip; the end-to-end checks find them the same way.
#include <QAccessibleInterface>

class QWidget;

namespace vellumor {

class ThumbnailListView;

// Registers the roles with Qt's accessibility; safe to call any number of times.
void installAccessibleRoles();

// The accessible item of tile `index` (0-based) of a thumbnail list, or null
// when there is no such tile. The interface stays owned by Qt's registry.
QAccessibleInterface* accessibleThumbnailTile(ThumbnailListView* list, int index);

// The list's number of tiles changed: items past its end are retired and
// assistive technology is told the children changed.
void accessibleThumbnailTilesChanged(ThumbnailListView* list);

}  // namespace vellumor
