/*
 * Turns key sequences into hint text, using macOS symbols or Qt's portable text depending on the
 * platform. It also picks which binding of the editor's shortcut table a hint names. commandKeys
 * feeds shortcutText, and withShortcut appends the result after a label.
 */
#include "platform/shortcut_text.h"

namespace vellumor {

KeyPlatform runningKeyPlatform() {
#ifdef Q_OS_MACOS
    return KeyPlatform::macOS;
#else
    return KeyPlatform::other;
#endif
}

namespace {

// macOS writes modifiers as symbols in a fixed order (Control, Option, Shift,
// Command) with no separators; Qt's Ctrl is the Command key there and Meta
// the Control key.
QString macCombination(QKeyCombination combination) {
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    QString text;
    // Meta is tested first, so the Control symbol leads; e.g. Ctrl+Shift+W becomes ⇧⌘W.
    if (modifiers & Qt::MetaModifier) text += QChar(0x2303);     // ⌃
    if (modifiers & Qt::AltModifier) text += QChar(0x2325);      // ⌥
    if (modifiers & Qt::ShiftModifier) text += QChar(0x21E7);    // ⇧
    if (modifiers & Qt::ControlModifier) text += QChar(0x2318);  // ⌘
    switch (combination.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: text += QChar(0x23CE); break;  // ⏎
    case Qt::Key_Escape: text += QStringLiteral("Esc"); break;
    case Qt::Key_Tab: text += QChar(0x21E5); break;  // ⇥
    default: text += QKeySequence(combination.key()).toString(QKeySequence::PortableText); break;
    }
    return text;
}

}  // namespace

QString shortcutText(const QKeySequence& keys, KeyPlatform platform) {
    if (platform == KeyPlatform::other) return keys.toString(QKeySequence::PortableText);
    QStringList parts;
    // Each chord of a multi-chord sequence is written separately, then joined with a comma and
    // space, e.g. Ctrl+K, Ctrl+S becomes "⌘K, ⌘S".
    for (int i = 0; i < keys.count(); ++i) parts << macCombination(keys[i]);
    return parts.join(QStringLiteral(", "));
}

QKeySequence commandKeys(EditorCommand command) {
    QKeySequence first;
    for (const ShortcutBinding& binding : editorShortcutTable()) {
        if (binding.command != command) continue;
        // A single-chord binding holding Ctrl wins at once. Otherwise the first binding in table
        // order is kept, and a command with no binding gets an empty sequence.
        if (binding.keys.count() == 1 && (binding.keys[0].keyboardModifiers() & Qt::ControlModifier))
            return binding.keys;
        if (first.isEmpty()) first = binding.keys;
    }
    return first;
}

QString withShortcut(const QString& label, const QKeySequence& keys, KeyPlatform platform) {
    return QStringLiteral("%1 (%2)").arg(label, shortcutText(keys, platform));
}

}  // namespace vellumor
