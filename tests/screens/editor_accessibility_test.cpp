// The running editor as assistive technology meets it: every object a user
// can act on has a real role, a name and its true enabled and selected
// states; switching tabs and clicking a page tile move the selected state.
#include <QAccessible>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "support/await.h"
#include "support/pdf_factory.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/document_tab_bar.h"
#include "widgets/editor_commands.h"
#include "widgets/thumbnails/page_thumbnails_panel.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

using namespace vellumor;
using testing_support::await;

namespace {

// Depth-first, parent before children; null children are skipped, and the depth cap of 60 bounds
// the walk even if the tree loops back on itself.
void walk(QAccessibleInterface* node, QList<QAccessibleInterface*>& out, int depth = 0) {
    if (!node || depth > 60) return;
    out.append(node);
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), out, depth + 1);
}

// Something a user can act on: it takes the keyboard or can be pressed or toggled.
bool isInteractive(QAccessibleInterface* node) {
    // A focusable node counts as interactive even without any actions.
    if (node->state().focusable) return true;
    QAccessibleActionInterface* actions = node->actionInterface();
    if (!actions) return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction());
}

QString describe(QAccessibleInterface* node) {
    const QObject* object = node->object();
    // Role as its enum number, the name, and the class name, or "painted item" when no QObject
    // stands behind the node.
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(int(node->role()))
        .arg(node->text(QAccessible::Name), object ? QString::fromLatin1(object->metaObject()->className())
                                                   : QStringLiteral("painted item"));
}

class EditorAccessibilityTest : public ::testing::Test {
protected:
    std::unique_ptr<EditorScreen> editor;

    void SetUp() override {
        // Toasts left by other tests would add nodes to the tree, so they are dismissed before and
        // after each test.
        AppToast::dismissAll();
        editor = std::make_unique<EditorScreen>();
        editor->resize(1280, 860);
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        editor.reset();
        AppToast::dismissAll();
    }

    EditorScreen::TabPtr open(int pages, const QString& name) {
        // Loads a numbered PDF of the given page count under a name and path, waits for the load,
        // and returns the tab that is active afterwards.
        await(editor->_loadBytes(testing_support::makeNumberedPdf(pages), name, "/docs/" + name + ".pdf"));
        return editor->_tab();
    }
    ThumbnailListView* tiles() {
        // Null while the thumbnails panel does not exist, so callers check for it before use.
        PageThumbnailsPanel* panel = editor->thumbnailsPanel();
        return panel ? panel->findChild<ThumbnailListView*>() : nullptr;
    }
    bool waitForTiles(int count) {
        // The count alone is not enough: the view must also be visible, otherwise its items are
        // marked invisible and filtered out.
        return QTest::qWaitFor([&] { return tiles() && tiles()->isVisible() && tiles()->count() == count; }, 20000);
    }
    QList<QAccessibleInterface*> visibleNodes() {
        QList<QAccessibleInterface*> all;
        walk(QAccessible::queryAccessibleInterface(editor.get()), all);
        QList<QAccessibleInterface*> visible;
        for (QAccessibleInterface* node : all)
            if (!node->state().invisible) visible.append(node);
        return visible;
    }
    QAccessibleInterface* node(QAccessible::Role role, const QString& name) {
        for (QAccessibleInterface* n : visibleNodes())
            if (n->role() == role && n->text(QAccessible::Name) == name) return n;
        return nullptr;
    }
};

}  // namespace

TEST_F(EditorAccessibilityTest, EveryInteractiveObjectHasARoleANameAndItsRealStates) {
    open(2, "first");
    open(3, "second");
    // Opens the search bar, so the find field is in the tree.
    editor->_shell->run(EditorCommand::openSearch);
    // The second document has three pages and is active, so three tiles are expected.
    ASSERT_TRUE(waitForTiles(3));
    // Lets pending events update the accessibility states before the tree is read.
    QCoreApplication::processEvents();

    QStringList faults;
    int interactive = 0;
    QSet<QAccessible::Role> roles;
    for (QAccessibleInterface* n : visibleNodes()) {
        if (!isInteractive(n)) continue;
        ++interactive;
        roles << n->role();
        const QAccessible::State state = n->state();
        if (n->role() == QAccessible::NoRole || n->role() == QAccessible::Client)
            faults << "plain role: " + describe(n);
        if (n->text(QAccessible::Name).trimmed().isEmpty()) faults << "no name: " + describe(n);
        // The fault fires when "disabled" equals isEnabled(), that is, when the two disagree.
        if (auto* widget = qobject_cast<QWidget*>(n->object()); widget && bool(state.disabled) == widget->isEnabled())
            faults << "enabled state differs from the widget: " + describe(n);
        // "second" was opened last and is the active tab; every other tab must be unselected.
        if (n->role() == QAccessible::PageTab && bool(state.selected) != (n->text(QAccessible::Name) == "second"))
            faults << "selected state is not the active tab: " + describe(n);
        // A freshly opened document starts on its first page, so only the "Page 1" tile is
        // selected.
        if (n->role() == QAccessible::ListItem && bool(state.selected) != (n->text(QAccessible::Name) == "Page 1"))
            faults << "selected state is not the current page: " + describe(n);
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    // The walk met what a user works with: both tabs, every page, the find field.
    EXPECT_TRUE(roles.contains(QAccessible::PageTab));
    EXPECT_TRUE(roles.contains(QAccessible::ListItem));
    EXPECT_TRUE(roles.contains(QAccessible::EditableText));
    EXPECT_GT(interactive, 10);
    for (const char* page : {"Page 1", "Page 2", "Page 3"}) EXPECT_TRUE(node(QAccessible::ListItem, page)) << page;
    EXPECT_TRUE(node(QAccessible::PageTabList, "Open documents"));
    EXPECT_TRUE(node(QAccessible::PageTab, "first"));
    EXPECT_TRUE(node(QAccessible::EditableText, "Find in document"));
    QAccessibleInterface* list = node(QAccessible::List, "Page thumbnails");
    ASSERT_TRUE(list);
    // One child per page of the active three-page document.
    EXPECT_EQ(list->childCount(), 3);
}

TEST_F(EditorAccessibilityTest, ATabSwitchAndATileClickMoveTheSelectedState) {
    open(2, "first");
    open(3, "second");
    ASSERT_TRUE(waitForTiles(3));
    EXPECT_TRUE(node(QAccessible::PageTab, "second")->state().selected);
    EXPECT_FALSE(node(QAccessible::PageTab, "first")->state().selected);

    // Back to the first document by clicking its tab.
    _Tab* firstTab = nullptr;
    for (_Tab* tab : editor->_shell->tabBar()->tabWidgets())
        if (tab->entry().shortLabel == "first") firstTab = tab;
    ASSERT_TRUE(firstTab);
    // Clicks 30 pixels in from the tab's left edge at half its height.
    QTest::mouseClick(firstTab, Qt::LeftButton, {}, QPoint(30, firstTab->height() / 2));
    // The switch completes asynchronously; the active tab's file name shows when it has happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->_tab()->doc->fileName().value_or(QString()) == "first"; }, 5000));
    // "first" has two pages, so the tiles are rebuilt to two.
    ASSERT_TRUE(waitForTiles(2));
    QCoreApplication::processEvents();
    EXPECT_TRUE(node(QAccessible::PageTab, "first")->state().selected);
    EXPECT_FALSE(node(QAccessible::PageTab, "second")->state().selected);

    // Clicking the second page's tile selects it in the list, and only it.
    EXPECT_TRUE(node(QAccessible::ListItem, "Page 1")->state().selected);
    // Tile index 1 is the second page.
    const QRect tile = tiles()->tileRect(1);
    QTest::mouseClick(tiles()->viewport(), Qt::LeftButton, {}, tile.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return node(QAccessible::ListItem, "Page 2")->state().selected; }, 5000));
    EXPECT_FALSE(node(QAccessible::ListItem, "Page 1")->state().selected);
    // "Press" on a tile does what a click does.
    QAccessibleInterface* first = node(QAccessible::ListItem, "Page 1");
    ASSERT_TRUE(first && first->actionInterface());
    // Triggers the press action through the accessibility interface rather than a mouse event.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(QTest::qWaitFor([&] { return node(QAccessible::ListItem, "Page 1")->state().selected; }, 5000));
    EXPECT_FALSE(node(QAccessible::ListItem, "Page 2")->state().selected);
}
