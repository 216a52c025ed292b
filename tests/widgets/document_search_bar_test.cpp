// The find bar over a search result that fills in as the viewer searches:
// what the counter reads, which buttons work, and the field's own keys.
#include "widgets/document_search_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "main/theme.h"
#include "tests/widgets/accessibility_walk.h"
#include "widgets/pdf_viewer/search_result.h"

using namespace vellumor;

namespace {

// Builds n matches on one page: each gets the given page, a second value of i*10 and a third of 4,
// and the last member is value-initialised. So hits(1, 3) gives three matches on page 1 whose
// second values are 0, 10 and 20.
QList<PdfSearchMatch> hits(int page, int n) {
    QList<PdfSearchMatch> out;
    for (int i = 0; i < n; ++i) out.append(PdfSearchMatch{page, i * 10, 4, {}});
    return out;
}

// A bar whose callbacks act like the editor's: stepping moves the result,
// everything else is recorded.
class DocumentSearchBarTest : public ::testing::Test {
protected:
    // The bar is handed r directly, but the step callbacks act on the fixture's result member. A
    // test that steps must point result at the same object, or Enter and the arrow buttons move
    // nothing. The bar is shown at 900x48 so that visibility and focus checks see a real window.
    std::unique_ptr<DocumentSearchBar> make(const QString& query, PdfSearchResult* r, bool caseSensitive = false) {
        DocumentSearchBar::Callbacks callbacks;
        // Every callback only records or counts, so each test can check exactly which callbacks
        // ran and with what values.
        callbacks.onChanged = [this](const QString& text) { changes << text; };
        callbacks.onCaseChanged = [this](bool value) { caseChanges << value; };
        // With result left null, as in the case-toggle test, stepping does nothing.
        callbacks.onNext = [this] { if (result) result->nextMatch(); };
        callbacks.onPrevious = [this] { if (result) result->previousMatch(); };
        callbacks.onSubmit = [this] { ++submits; };
        callbacks.onClose = [this] { ++closes; };
        auto bar = std::make_unique<DocumentSearchBar>(query, caseSensitive, r, callbacks);
        bar->resize(900, 48);
        bar->show();
        return bar;
    }

    // Non-owning. Each test declares its result before its bar, so the bar is destroyed first and
    // never outlives what it listens to.
    PdfSearchResult* result = nullptr;
    QStringList changes;
    QList<bool> caseChanges;
    int submits = 0;
    int closes = 0;
};

}  // namespace

TEST_F(DocumentSearchBarTest, NoHitsSearchesThenSaysNoMatchesInTheErrorColour) {
    PdfSearchResult none("zebra", false, 3);
    result = &none;
    auto bar = make("zebra", &none);
    EXPECT_EQ(bar->statusLabel()->text(), "Searching…");
    EXPECT_FALSE(bar->isErrorState());
    // An empty page followed by finish() moves the bar from searching to the no-matches error
    // state, with both step buttons off.
    none.addPage(0, {});
    none.finish();
    EXPECT_EQ(bar->statusLabel()->text(), "No matches");
    EXPECT_TRUE(bar->isErrorState());
    EXPECT_EQ(bar->statusLabel()->palette().color(QPalette::WindowText), theme::error);
    EXPECT_FALSE(bar->previousButton()->isEnabled());
    EXPECT_FALSE(bar->nextButton()->isEnabled());
    // Enter runs the search again; Shift+Enter has nothing to step to.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    // submits counts only onSubmit. With no matches, plain Enter reaches it.
    EXPECT_EQ(submits, 1);
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    // Still 1: Shift+Enter is not routed to onSubmit.
    EXPECT_EQ(submits, 1);
}

// Five hits on page 0 plus seven on page 1 give 12. The trailing ellipsis marks an unfinished
// search and goes away after finish().
TEST_F(DocumentSearchBarTest, TwelveHitsCountAndStepWithEnter) {
    PdfSearchResult twelve("total", false, 4);
    result = &twelve;
    auto bar = make("total", &twelve);
    twelve.addPage(0, hits(0, 5));
    twelve.addPage(1, hits(1, 7));
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12…");  // still searching later pages
    EXPECT_TRUE(bar->nextButton()->isEnabled());
    twelve.finish();
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12");
    // Once there are matches, the counter uses the muted colour instead of theme::error.
    EXPECT_EQ(bar->statusLabel()->palette().color(QPalette::WindowText), theme::textMuted);

    // With matches present, Enter steps through onNext instead of submitting.
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->statusLabel()->text(), "2 of 12");
    // Shift with the keypad Enter key acts like Shift+Return.
    QTest::keyClick(bar->field(), Qt::Key_Enter, Qt::ShiftModifier);
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12");
    // Stepping back from the first match wraps to 12, and stepping forward from 12 wraps to 1.
    QTest::mouseClick(bar->previousButton(), Qt::LeftButton);
    EXPECT_EQ(bar->statusLabel()->text(), "12 of 12");
    QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 12");
    EXPECT_EQ(submits, 0);  // stepping, not re-running
}

TEST_F(DocumentSearchBarTest, TypingReportsEveryEditAndBlankTextShowsNothing) {
    PdfSearchResult old("abc", false, 1);
    old.addPage(0, hits(0, 2));
    old.finish();
    auto bar = make("abc", &old);
    // The field takes the focus with its text selected.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->field()->hasFocus(); }, 2000));
    EXPECT_EQ(bar->field()->selectedText(), "abc");
    // Each keystroke produces one onChanged call carrying the whole field text, so two spaces
    // record " " and then "  ".
    QTest::keyClicks(bar->field(), "  ");  // replaces the selection
    EXPECT_EQ(changes, (QStringList{" ", "  "}));
    // Whitespace-only text blanks the counter and is not an error, even though the old two-match
    // result is still attached.
    EXPECT_EQ(bar->statusLabel()->text(), "");
    EXPECT_FALSE(bar->isErrorState());

    // The editor clears the search from outside: the field empties, the old
    // result is no longer listened to.
    bar->refresh("", false, nullptr);
    EXPECT_EQ(bar->field()->text(), "");
    // Moving the old result after refresh(nullptr) must leave the label alone, which shows the bar
    // stopped following it.
    old.nextMatch();
    EXPECT_EQ(bar->statusLabel()->text(), "");
    // A new result is followed.
    QTest::keyClicks(bar->field(), "x");
    PdfSearchResult fresh("x", false, 1);
    bar->refresh("x", false, &fresh);
    EXPECT_EQ(bar->statusLabel()->text(), "Searching…");
    fresh.addPage(0, hits(0, 3));
    EXPECT_EQ(bar->statusLabel()->text(), "1 of 3…");
}

TEST_F(DocumentSearchBarTest, CaseToggleEscapeAndCloseButton) {
    // A null result is allowed; the bar still shows its case toggle and close controls.
    auto bar = make("abc", nullptr);
    EXPECT_EQ(bar->caseButton()->text(), "Aa");
    EXPECT_EQ(bar->caseButton()->toolTip(), "Ignoring case");
    // The click only reports the wanted value, true, through onCaseChanged. The checked state
    // changes only when refresh passes it back.
    QTest::mouseClick(bar->caseButton(), Qt::LeftButton);
    EXPECT_EQ(caseChanges, QList<bool>{true});
    // The bar shows what the tab holds, not what was clicked.
    EXPECT_FALSE(bar->caseButton()->isChecked());
    bar->refresh("abc", true, nullptr);
    EXPECT_EQ(bar->caseButton()->toolTip(), "Matching case");
    EXPECT_TRUE(bar->caseButton()->isChecked());
    QTest::mouseClick(bar->caseButton(), Qt::LeftButton);
    // This click asks for false, the inverse of what refresh set.
    EXPECT_EQ(caseChanges, (QList<bool>{true, false}));

    // Escape in the field and the close button both lead to onClose.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 2);
}

TEST_F(DocumentSearchBarTest, ControlsAreNamedWithTheirRealState) {
    PdfSearchResult none("q", false, 1);
    // Finished with no pages added, so the bar starts in the no-matches state and its step buttons
    // are disabled.
    none.finish();
    auto bar = make("q", &none);
    const struct {
        const char* name;
        bool disabled;
    } expected[] = {{"Find in document", false},      {"Previous match (Shift+Enter)", true},
                    {"Next match (Enter)", true},      {"Ignoring case", false},
                    {"Close (Esc)", false},            {"No matches", false}};
    for (const auto& e : expected) {
        // Looks a node up by accessible name under the bar. ASSERT stops the test at the first
        // name it cannot find.
        const auto node = testing_support::findAccessible(bar.get(), e.name);
        ASSERT_TRUE(node.has_value()) << e.name;
        EXPECT_EQ(node->disabled, e.disabled) << e.name;
    }
}
