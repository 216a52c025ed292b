// The command dispatcher and the editor's keyboard table.
#include "widgets/editor_commands.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vellumor;

TEST(EditorCommandsTest, CommandsWithoutAHandlerReachTheFallback) {
    CommandDispatcher dispatcher;
    QList<EditorCommand> unhandled;
    int rotated = 0;
    // Commands with no handler go to the fallback along with their value. A handled command does
    // not reach the fallback.
    dispatcher.setFallback([&](EditorCommand c) { unhandled << c; });
    dispatcher.setHandler(EditorCommand::rotateAll, [&] { ++rotated; });
    dispatcher.run(EditorCommand::rotateAll);
    // compress has no handler, so only the fallback sees it.
    dispatcher.run(EditorCommand::compress);
    EXPECT_EQ(rotated, 1);
    EXPECT_EQ(unhandled, QList<EditorCommand>{EditorCommand::compress});
    EXPECT_TRUE(dispatcher.hasHandler(EditorCommand::rotateAll));
    EXPECT_FALSE(dispatcher.hasHandler(EditorCommand::compress));
    // commandName returns the enumerator's own identifier as text.
    EXPECT_EQ(commandName(EditorCommand::escape), "escape");
    EXPECT_EQ(commandName(EditorCommand::checkForUpdates), "checkForUpdates");
}

// The shortcuts are installed on the editor widget itself and must fire whichever child holds the
// focus.
TEST(EditorCommandsTest, KeysReachTheirCommandsFromAnywhereInsideTheEditor) {
    QWidget editor;
    auto* layout = new QVBoxLayout(&editor);
    auto* field = new QLineEdit(&editor);
    auto* other = new QWidget(&editor);
    other->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(other);
    QList<EditorCommand> ran;
    installEditorShortcuts(&editor, [&](EditorCommand c) { ran << c; });
    editor.show();
    // QShortcut defaults to window context, so the editor window must be active for its keys to
    // fire.
    QApplication::setActiveWindow(&editor);
    other->setFocus();
    // Focus is put on a plain child so the shortcuts are reached from a widget other than the
    // editor itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));

    using C = EditorCommand;
    // Each case is a key, its modifiers and the single command it must run. Ctrl and Meta forms
    // both appear, so O with either opens a file.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        C command;
    } cases[] = {
        {Qt::Key_O, Qt::ControlModifier, C::openFile},
        {Qt::Key_O, Qt::MetaModifier, C::openFile},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, C::saveAs},
        {Qt::Key_G, Qt::MetaModifier, C::nextMatch},
        {Qt::Key_G, Qt::MetaModifier | Qt::ShiftModifier, C::previousMatch},
        {Qt::Key_Tab, Qt::ControlModifier, C::nextTab},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, C::previousTab},
        {Qt::Key_3, Qt::MetaModifier, C::activateTab3},
        {Qt::Key_9, Qt::MetaModifier, C::activateLastTab},
        {Qt::Key_Z, Qt::ControlModifier, C::undo},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, C::redo},
        {Qt::Key_Y, Qt::ControlModifier, C::redo},
        {Qt::Key_Escape, Qt::NoModifier, C::escape},
    };
    for (const auto& c : cases) {
        // Clearing per case means a key that runs two commands, or none, fails the comparison.
        ran.clear();
        QTest::keyClick(other, Qt::Key(c.key), c.modifiers);
        // The failure message names the key sequence, for example Ctrl+Shift+S.
        EXPECT_EQ(ran, QList<C>{c.command}) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
    // Inside a text field the editor's keys still work when the field has no use for them.
    field->setFocus();
    ran.clear();
    // A QLineEdit does not use Ctrl+P for editing, so the key passes through to the editor's print
    // shortcut.
    QTest::keyClick(field, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(ran, QList<C>{C::printDocument});
    // Held keys repeat.
    for (QShortcut* s : editor.findChildren<QShortcut*>()) EXPECT_TRUE(s->autoRepeat());

    // The focused widget goes away (a viewer replaced after an edit): the keys still work.
    other->setFocus();
    // Deleting the focused child leaves no focus widget. The key is sent to the editor itself and
    // must still reach undo.
    delete other;
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ran.clear();
    QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ran, QList<C>{C::undo});
}
