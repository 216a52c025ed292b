// Shortcut texts in tooltips and accessible names, on macOS and elsewhere.
#include "platform/shortcut_text.h"

#include <gtest/gtest.h>

using namespace vellumor;

// Each key sequence is written in both styles. On macOS, modifiers become symbols with Shift
// before Command and no separator. Elsewhere, words are joined by plus signs. Escape reads "Esc"
// either way.
TEST(ShortcutTextTest, WritesKeysInThePlatformsWords) {
    const struct {
        QKeySequence keys;
        const char* mac;
        const char* other;
    } cases[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_W), "⌘W", "Ctrl+W"},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), "⇧⌘S", "Ctrl+Shift+S"},
        {QKeySequence(Qt::META | Qt::Key_1), "⌃1", "Meta+1"},
        {QKeySequence(Qt::SHIFT | Qt::Key_Enter), "⇧⏎", "Shift+Enter"},
        {QKeySequence(Qt::Key_Escape), "Esc", "Esc"},
    };
    for (const auto& c : cases) {
        // The failure message prints the other-platform text, so a failing row can be told apart
        // without reading symbols.
        EXPECT_EQ(shortcutText(c.keys, KeyPlatform::macOS), QString::fromUtf8(c.mac)) << c.other;
        EXPECT_EQ(shortcutText(c.keys, KeyPlatform::other), c.other);
    }
    // withShortcut puts the shortcut text in parentheses after the label.
    EXPECT_EQ(withShortcut("Close", QKeySequence(Qt::CTRL | Qt::Key_W), KeyPlatform::other), "Close (Ctrl+W)");
    EXPECT_EQ(withShortcut("New tab", QKeySequence(Qt::CTRL | Qt::Key_T), KeyPlatform::macOS), "New tab (⌘T)");
}
