#pragma once
// How a keyboard shortcut is written in tooltips and accessible names, in the
// words of the running platform: "⌘W" on macOS, "Ctrl+W" elsewhere. Every
// text that names a key goes through here, so it always names the key that
// the shortcut table actually binds.
#include <QKeySequence>
#include <QString>

#include "widgets/editor_commands.h"

namespace vellumor {

enum class KeyPlatform { macOS, other };

KeyPlatform runningKeyPlatform();

// A sequence written with Ctrl (the table's portable form; Qt binds it to
// Command on macOS) as the platform shows it.
QString shortcutText(const QKeySequence& keys, KeyPlatform platform = runningKeyPlatform());

// "{label} ({keys})", e.g. "Close (Ctrl+W)".
QString withShortcut(const QString& label, const QKeySequence& keys, KeyPlatform platform = runningKeyPlatform());

// The keys a hint names for a command of the editor's keyboard table: its
// Ctrl binding (Command on macOS), else its first one; empty when it has none.
QKeySequence commandKeys(EditorCommand command);

}  // namespace vellumor
