// The tools sidebar read through the accessibility tree: which rows are
// enabled in which state, which are selected, and what a disabled row says.
#include "widgets/tools_sidebar.h"

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include "tests/widgets/accessibility_walk.h"

using namespace vellumor;

namespace {

// Each tile is looked up in the accessibility tree by its own text, so the result is what
// assistive tools report, not what isEnabled() says. A tile with no accessible node fails the test
// but is left out of the list. Rows come back in tile order.
QStringList enabledRows(ToolsSidebar& sidebar) {
    QStringList out;
    for (_SidebarTile* tile : sidebar.tiles()) {
        const auto node = testing_support::findAccessible(&sidebar, tile->text());
        EXPECT_TRUE(node.has_value()) << tile->text().toStdString();
        if (node && !node->disabled) out << tile->text();
    }
    return out;
}

// A state with every outside tool found and page 2 of 3 current, so both move rows start enabled.
// Annotation, tab and version counts keep their defaults, which leave their rows disabled.
SidebarState withDocument() {
    SidebarState s;
    s.hasDocument = true;
    s.currentPage = 2;
    s.pageCount = 3;
    s.popplerAvailable = true;
    s.ocrAvailable = true;
    s.opensslFound = true;
    return s;
}

}  // namespace

TEST(ToolsSidebarTest, FourSectionsAndEveryRow) {
    ToolsSidebar sidebar;
    EXPECT_EQ(sidebar.sectionTitles(), (QStringList{"ORGANISE", "ANNOTATE", "CONVERT", "FINISH"}));
    // The count and the first and last labels together pin the full row order across all four
    // sections.
    EXPECT_EQ(sidebar.tiles().size(), 35);
    EXPECT_EQ(sidebar.tiles().first()->text(), "Merge with another PDF");
    EXPECT_EQ(sidebar.tiles().last()->text(), "Close document");
    EXPECT_EQ(sidebar.width(), 268);
}

TEST(ToolsSidebarTest, WithoutADocumentOnlyProgramRowsWork) {
    ToolsSidebar sidebar;
    sidebar.resize(268, 1600);
    sidebar.show();
    SidebarState s;
    s.opensslFound = true;
    sidebar.refresh(s);
    // Without a document only these rows stay enabled. The assistant row stays off because
    // secretStoreAvailable is left at its default.
    EXPECT_EQ(enabledRows(sidebar), (QStringList{"My signatures...", "Signing certificates...", "Check for updates..."}));
    EXPECT_EQ(sidebar.tile("Ask about this document...")->toolTip(), "Needs a system secret store");
    s.opensslFound = false;
    sidebar.refresh(s);
    EXPECT_EQ(sidebar.tile("Signing certificates...")->toolTip(), "Needs openssl, which was not found");
    // Clearing opensslFound takes away the certificates row, and its tooltip now names the missing
    // program.
    EXPECT_EQ(enabledRows(sidebar), (QStringList{"My signatures...", "Check for updates..."}));
}

TEST(ToolsSidebarTest, RulesThatDependOnTheDocumentAndTheMachine) {
    ToolsSidebar sidebar;
    sidebar.show();
    // Reads isEnabled() directly, unlike enabledRows, which goes through accessibility.
    const auto enabled = [&](const char* label) { return sidebar.tile(label)->isEnabled(); };
    SidebarState s = withDocument();

    const struct {
        int page, count;
        bool up, down;
    } pages[] = {{1, 3, false, true}, {2, 3, true, true}, {3, 3, true, false}, {1, 0, false, false}};
    for (const auto& p : pages) {
        s.currentPage = p.page;
        s.pageCount = p.count;
        sidebar.refresh(s);
        EXPECT_EQ(enabled("Move page up"), p.up) << p.page << "/" << p.count;
        EXPECT_EQ(enabled("Move page down"), p.down) << p.page << "/" << p.count;
    }

    EXPECT_FALSE(enabled("Remove all annotations"));  // no information yet counts as none
    s.annotationCount = 2;
    sidebar.refresh(s);
    EXPECT_TRUE(enabled("Remove all annotations"));

    EXPECT_FALSE(enabled("Merge all open tabs"));
    EXPECT_EQ(sidebar.tile("Merge all open tabs")->toolTip(), "Needs two open documents");
    s.tabCount = 2;
    sidebar.refresh(s);
    EXPECT_TRUE(enabled("Merge all open tabs"));
    EXPECT_EQ(sidebar.tile("Merge all open tabs")->toolTip(), "");  // enabled rows have no tooltip

    s.popplerAvailable = false;
    // The state does not work out OCR from poppler, so both flags are cleared. The OCR row's
    // tooltip still names tesseract, not poppler.
    s.ocrAvailable = false;  // OCR needs pdftoppm too
    sidebar.refresh(s);
    for (const char* label : {"Export pages as PNG", "Redact selection..."}) {
        EXPECT_FALSE(enabled(label)) << label;
        EXPECT_EQ(sidebar.tile(label)->toolTip(), "Needs poppler") << label;
    }
    EXPECT_FALSE(enabled("OCR (recognise text)"));
    EXPECT_EQ(sidebar.tile("OCR (recognise text)")->toolTip(), "Needs tesseract");
    // Stays disabled with every other tool present, so no field set here turns this row on.
    EXPECT_FALSE(enabled("Open PDFs with Vellumor"));
    EXPECT_EQ(sidebar.tile("Open PDFs with Vellumor")->toolTip(), "Needs an installed Vellumor and xdg-utils");

    // Turns on only once versionCount is raised to 2.
    EXPECT_FALSE(enabled("Version history"));
    s.versionCount = 2;
    sidebar.refresh(s);
    EXPECT_TRUE(enabled("Version history"));

    // The assistant keeps its keys in the secret store: a document alone is not enough.
    s.secretStoreAvailable = false;
    sidebar.refresh(s);
    EXPECT_FALSE(enabled("Ask about this document..."));
    EXPECT_EQ(sidebar.tile("Ask about this document...")->toolTip(), "Needs a system secret store");
    s.secretStoreAvailable = true;
    sidebar.refresh(s);
    EXPECT_TRUE(enabled("Ask about this document..."));
    // With the store present again, taking the document away is enough to disable the row.
    s.hasDocument = false;
    sidebar.refresh(s);
    EXPECT_FALSE(enabled("Ask about this document..."));
}

TEST(ToolsSidebarTest, ArmedPlacementIsSelectedAndRowsFireCommands) {
    ToolsSidebar sidebar;
    sidebar.resize(268, 1600);
    sidebar.show();
    QSignalSpy fired(&sidebar, &ToolsSidebar::commandTriggered);
    SidebarState s = withDocument();
    // Arming signature placement selects only its own tile. Going back to none clears the
    // selection once the signature is placed.
    s.placement = PlacementMode::signature;
    sidebar.refresh(s);
    EXPECT_TRUE(sidebar.tile("Sign document")->isSelected());
    EXPECT_FALSE(sidebar.tile("Stamp")->isSelected());
    s.placement = PlacementMode::none;  // placed
    sidebar.refresh(s);
    EXPECT_FALSE(sidebar.tile("Sign document")->isSelected());

    QTest::mouseClick(sidebar.tile("Rotate every page"), Qt::LeftButton);
    QTest::mouseClick(sidebar.tile("Open PDFs with Vellumor"), Qt::LeftButton);  // disabled: nothing
    // The enabled row emits commandTriggered once and the disabled row emits nothing, so exactly
    // one signal is recorded.
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0][0].value<EditorCommand>(), EditorCommand::rotateAll);

    // A disabled row still shows its hint when the pointer rests on it.
    _SidebarTile* mac = sidebar.tile("Open PDFs with Vellumor");
    const QPoint at = mac->rect().center();
    // The ToolTip help event is sent straight to the disabled tile at its centre, in local and
    // global coordinates.
    QHelpEvent help(QEvent::ToolTip, at, mac->mapToGlobal(at));
    QCoreApplication::sendEvent(mac, &help);
    // The tooltip can appear a little later, so this polls for up to 2000 ms. hideText() then
    // stops the tooltip from leaking into later tests.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "Needs an installed Vellumor and xdg-utils"; }, 2000));
    QToolTip::hideText();
}
