// The toolbar's buttons as a user and assistive technology find them: named
// by their tooltips, enabled by the editor's state, firing their commands.
#include "widgets/editor_toolbar.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/widgets/accessibility_walk.h"

using namespace vellumor;

namespace {

// enabledByAccessibility returns names in this order, so every expected list must follow it.
const QStringList allTooltips = {
    "Undo (Cmd/Ctrl+Z)",      "Redo (Cmd/Ctrl+Shift+Z)", "Version history",        "Open PDF (Cmd/Ctrl+O)",
    "Save (Cmd/Ctrl+S)",      "Save as... (Cmd/Ctrl+Shift+S)", "Print (Cmd/Ctrl+P)", "Merge with another PDF",
    "Rotate current page",    "Delete current page",     "Sign document",          "Zoom out",
    "Zoom in",                "Toggle page thumbnails",  "Toggle the tools panel"};

// Every tooltip must belong to an accessible node. A missing one fails through EXPECT, but the
// walk carries on. Returns the names whose nodes are not disabled.
QStringList enabledByAccessibility(QWidget* root) {
    QStringList out;
    for (const QString& name : allTooltips) {
        const auto node = testing_support::findAccessible(root, name);
        EXPECT_TRUE(node.has_value()) << name.toStdString();
        if (node && !node->disabled) out << name;
    }
    return out;
}

}  // namespace

TEST(EditorToolbarTest, WithoutADocumentOnlyOpenAndThePanelToggleWork) {
    EditorToolbar bar;
    bar.resize(1280, 52);
    bar.show();
    // A default ToolbarState has no document, so nearly every button is off.
    bar.refresh(ToolbarState{});
    EXPECT_EQ(enabledByAccessibility(&bar), (QStringList{"Open PDF (Cmd/Ctrl+O)", "Toggle the tools panel"}));
    // With no title in the state, the label is empty.
    EXPECT_EQ(bar.titleLabel()->text(), "");
}

TEST(EditorToolbarTest, HistoryButtonsFollowTheCursor) {
    EditorToolbar bar;
    bar.show();
    // Each case fits a simple pattern: undo when index > 0, redo when index < count - 1, and
    // history when count > 1. For example, {1, 3} gives all three.
    const struct {
        int index, count;
        bool undo, redo, history;
    } cases[] = {
        {0, 1, false, false, false},  // just opened
        {1, 2, true, false, true},    // after one command
        {0, 2, false, true, true},    // after undoing it
        {1, 3, true, true, true},     // in the middle
    };
    for (const auto& c : cases) {
        ToolbarState s;
        s.hasDocument = true;
        s.title = "report.pdf •";
        s.index = c.index;
        s.versionCount = c.count;
        bar.refresh(s);
        // Tags any failure with index/count, so a failing case can be told apart.
        SCOPED_TRACE(testing::Message() << c.index << "/" << c.count);
        EXPECT_EQ(bar.button("Undo (Cmd/Ctrl+Z)")->isEnabled(), c.undo);
        EXPECT_EQ(bar.button("Redo (Cmd/Ctrl+Shift+Z)")->isEnabled(), c.redo);
        EXPECT_EQ(bar.button("Version history")->isEnabled(), c.history);
        // Save and zoom stay enabled whenever a document is open, whatever the history.
        EXPECT_TRUE(bar.button("Save (Cmd/Ctrl+S)")->isEnabled());
        EXPECT_TRUE(bar.button("Zoom in")->isEnabled());
    }
    // The title is shown as given, bullet included.
    EXPECT_EQ(bar.titleLabel()->text(), "report.pdf •");
}

TEST(EditorToolbarTest, TogglesShowTheirStateAndButtonsFireTheirCommands) {
    EditorToolbar bar;
    bar.show();
    QSignalSpy fired(&bar, &EditorToolbar::commandTriggered);
    ToolbarState s;
    s.hasDocument = true;
    s.showThumbnails = true;
    bar.refresh(s);
    // isActive reports a toggle's on state, separately from whether it is enabled.
    EXPECT_TRUE(bar.button("Toggle page thumbnails")->isActive());
    s.showThumbnails = false;
    bar.refresh(s);
    EXPECT_FALSE(bar.button("Toggle page thumbnails")->isActive());

    // Each enabled button emits commandTriggered with its EditorCommand. The tools-panel toggle
    // maps to toggleSidebar.
    QTest::mouseClick(bar.button("Zoom out"), Qt::LeftButton);
    QTest::mouseClick(bar.button("Toggle the tools panel"), Qt::LeftButton);
    QTest::mouseClick(bar.button("Undo (Cmd/Ctrl+Z)"), Qt::LeftButton);  // disabled: nothing
    // Only two signals arrive: the disabled Undo emitted nothing.
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired[0][0].value<EditorCommand>(), EditorCommand::zoomOut);
    EXPECT_EQ(fired[1][0].value<EditorCommand>(), EditorCommand::toggleSidebar);
}
