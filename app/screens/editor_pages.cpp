// PLACEHOLDER — replaced by the page organisation commands.
#include "screens/editor_screen.h"
#include "widgets/editor_commands.h"

namespace vellumor {
void EditorScreen::_registerPageCommands(CommandDispatcher&) {}
QCoro::Task<> EditorScreen::_movePageTo(int, int) { co_return; }
QCoro::Task<> EditorScreen::_rotateSelection(QList<int>, bool) { co_return; }
QCoro::Task<> EditorScreen::_duplicateSelection(QList<int>) { co_return; }
QCoro::Task<> EditorScreen::_deleteSelection(QList<int>) { co_return; }
QCoro::Task<> EditorScreen::_extractSelection(QList<int>) { co_return; }
QCoro::Task<> EditorScreen::_insertBlankAfter(int) { co_return; }
}  // namespace vellumor
