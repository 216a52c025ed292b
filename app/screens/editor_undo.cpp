// Undo and redo of the active document.
#include "screens/editor_screen.h"
#include "widgets/app_toast.h"

namespace vellumor {

// The label is read before undo() moves the index, so the toast names the version just undone; a
// negative index gives an empty label.
void EditorScreen::_undo() {
    const TabPtr tab = _tab();
    const int undone = tab->doc->index();
    const QString label = undone >= 0 ? tab->doc->versions().at(undone).label() : QString();
    if (!tab->doc->undo()) return;
    AppToast::info(this, QStringLiteral("Undone: ") + label);
    _refreshInfo(tab, *tab->doc->bytes());
}

void EditorScreen::_redo() {
    const TabPtr tab = _tab();
    if (!tab->doc->redo()) return;
    // After redo() the index points at the version that was just redone, so its label is read from
    // there.
    AppToast::info(this, QStringLiteral("Redone: ") + tab->doc->versions().at(tab->doc->index()).label());
    _refreshInfo(tab, *tab->doc->bytes());
}

}  // namespace vellumor
