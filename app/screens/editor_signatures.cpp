// Signature commands of the editor: the library dialog.
#include <QPointer>

#include "screens/editor_screen.h"
#include "widgets/editor_commands.h"
#include "widgets/signature_dialogs/manage_signatures_dialog.h"

namespace vellumor {

void EditorScreen::_registerSignatureCommands(CommandDispatcher& commands) {
    commands.setHandler(EditorCommand::manageSignatures, [this] { _manageSignatures(); });
}

QCoro::Task<> EditorScreen::_manageSignatures() {
    co_await ManageSignaturesDialog::run(this, _services.files);
}

}  // namespace vellumor
