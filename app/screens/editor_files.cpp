// PLACEHOLDER — replaced by the file commands.
#include "screens/editor_screen.h"
#include "widgets/editor_commands.h"

namespace vellumor {
void EditorScreen::_registerFileCommands(CommandDispatcher&) {}
}  // namespace vellumor
