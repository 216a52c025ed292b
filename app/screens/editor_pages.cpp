// PLACEHOLDER — replaced by the page organisation commands.
#include "screens/editor_screen.h"
#include "widgets/editor_commands.h"

namespace vellumor {
void EditorScreen::_registerPageCommands(CommandDispatcher&) {}
}  // namespace vellumor
