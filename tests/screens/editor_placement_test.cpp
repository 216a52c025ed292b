// Placing stamps and notes and marking text in the editor, driven as a user
// would: the sidebar, the wheel over the document, clicks on the page, the
// banner; the results read back from the new version of the document.
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"
#include "widgets/accessibility_walk.h"
#include "widgets/annotate_dialogs.h"
#include "widgets/app_toast.h"
#include "widgets/document_area.h"
#include "widgets/document_search_bar.h"
#include "widgets/document_tab_bar.h"
#include "widgets/editor_toolbar.h"
#include "widgets/welcome_view.h"
#include "widgets/version_history_dialog.h"
#include "widgets/editor_commands.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/placement_overlays.h"
#include "widgets/tools_sidebar.h"

using namespace vellumor;
namespace ts = testing_support;

namespace vellumor {
// Only declared. The test uses it through pointers alone.
struct SigningCertificate;
}

namespace {

// Render scale for changedBox: dividing pixel coordinates by 2 gives page points.
constexpr double kScale = 2.0;

QStringList toastMessages() {
    QStringList out;
    for (ToastCard* card : AppToast::cards()) out << card->message();
    return out;
}

// Annotations of one subtype on a page of the bytes.
int annotationsOn(const QByteArray& bytes, int page, const char* subtype) {
    QPDF qpdf;
    qpdf.processMemoryFile("doc", bytes.constData(), size_t(bytes.size()));
    // page is a zero-based index into getAllPages. The page's /Annots entry may be missing or not
    // an array.
    QPDFObjectHandle annots = QPDFPageDocumentHelper(qpdf).getAllPages().at(size_t(page)).getObjectHandle().getKey("/Annots");
    int n = 0;
    if (annots.isArray())
        for (QPDFObjectHandle a : annots.aitems()) n += a.isDictionary() && a.getKey("/Subtype").isNameAndEquals(subtype);
    return n;
}

// The box (points of the page as shown) of the pixels that differ between two renders.
QRectF changedBox(const QImage& before, const QImage& after) {
    // Each changed pixel is united in as a 1×1 rect, so box grows into their bounding rectangle.
    QRect box;
    // Scans only the area both renders share, so images of different sizes compare without reading
    // past either.
    for (int y = 0; y < std::min(before.height(), after.height()); ++y)
        for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
            const QColor a = before.pixelColor(x, y), b = after.pixelColor(x, y);
            // A pixel counts as changed when the summed RGB difference is over 24. For example, 10
            // per channel sums to 30 and counts; 8 per channel sums to 24 and does not.
            if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
                box |= QRect(x, y, 1, 1);
        }
    // No change gives a null QRectF. Otherwise pixels are divided by kScale, so pixel 740 becomes
    // point 370.
    return box.isEmpty() ? QRectF() : QRectF(box.left() / kScale, box.top() / kScale, box.width() / kScale,
                                             box.height() / kScale);
}

// The on-screen box of the viewer's green pixels (the fixtures' square).
QRect greenOnScreen(QWidget* viewport) {
    // The grab is in viewport coordinates, so the box can be used directly as a click position on
    // the viewport.
    const QImage shot = viewport->grab().toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (ts::isNear(shot.pixelColor(x, y), QColor(0, 153, 0), 30)) box |= QRect(x, y, 1, 1);
    return box;
}

// A certificate stand-in: placing only asks whether there is one.
std::shared_ptr<const SigningCertificate> someCertificate() {
    // The aliasing constructor gives a non-null pointer whose lifetime follows the int. The test
    // itself never dereferences it.
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<const SigningCertificate>(owner, reinterpret_cast<const SigningCertificate*>(owner.get()));
}

// Fixture for placement: scripted stamp and note dialogs, no thumbnails, and a shown editor whose
// shell runs commands.
class EditorPlacementTest : public ::testing::Test {
protected:
    std::unique_ptr<EditorScreen> editor;
    EditorShell* shell = nullptr;
    // Returned by pickStamp when startStamp asks. armStamp sets it.
    std::optional<StampPreset> stampAnswer;
    std::optional<QString> noteAnswer;
    // Counts askNote calls, including cancelled ones, so a cancel can still be shown to have
    // asked.
    int noteQuestions = 0;

    void SetUp() override {
        AppToast::dismissAll();
        editor = std::make_unique<EditorScreen>();
        // No thumbnail rendering, and _showThumbnails off, keep the side panel out of the document
        // area's layout.
        editor->services().renderThumbnails = nullptr;
        editor->services().pickStamp = [this] { return stampAnswer; };
        editor->services().askNote = [this] {
            ++noteQuestions;
            return noteAnswer;
        };
        editor->_showThumbnails = false;
        editor->resize(1280, 860);
        // Raw pointer into the editor's shell. It stays valid while editor lives, and TearDown
        // resets editor last.
        shell = editor->_shell.get();
        editor->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    }
    void TearDown() override {
        AppToast::dismissAll();
        editor.reset();
    }
    // Handles queued events, then refreshes, so the banner, preview, sidebar and viewer show the
    // tab's latest state before a check.
    void sync() {
        QCoreApplication::processEvents();
        editor->refresh();
    }
    EditorScreen::TabPtr open(const QByteArray& bytes) {
        auto tab = editor->tabs().openForFile();
        // Goes through _loadIntoTab, as opening a file does, so the tab's info is filled as well
        // as its document.
        editor->_loadIntoTab(tab, bytes, "doc.pdf", "/tmp/doc.pdf");  // as opening a file does
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->hasDocument() && tab->info.has_value(); }, 10000));
        return tab;
    }
    // Calls sync inside the poll because the tab's viewer may only appear after a refresh. Returns
    // nullptr on timeout, which callers assert against.
    PdfViewer* viewerReady(const EditorScreen::TabPtr& tab) {
        PdfViewer* viewer = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                sync();
                viewer = editor->viewerOf(tab.get());
                return viewer && viewer->state() == PdfViewer::State::ready && viewer->visiblePagesRendered();
            },
            10000));
        return viewer;
    }
    void wheel(QWidget* target, QPoint at, QPoint angle, Qt::KeyboardModifiers modifiers) {
        // pixelDelta is zero and angleDelta carries the step. Sending the event directly delivers
        // it to target alone, without the viewer seeing it first.
        QWheelEvent event(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(target, &event);
    }
    bool waitForVersions(const EditorScreen::TabPtr& tab, int count) {
        // At least `count` versions and not busy means the placing command has finished.
        return QTest::qWaitFor([&] { return tab->doc->versionCount() >= count && !tab->busy; }, 15000);
    }
    void armStamp(const QString& label) {
        // The label must name an existing preset, because byLabel's result is dereferenced.
        stampAnswer = *StampPreset::byLabel(label);
        shell->run(EditorCommand::startStamp);
        sync();
    }
};

}  // namespace

// --- Arming, the banner and the wheel --------------------------------------------------------

TEST_F(EditorPlacementTest, ArmingSetsSizeAngleAndBannerAndEveryDisarmReleasesTheWheel) {
    auto tab = open(ts::makeNumberedPdf(2));
    ASSERT_TRUE(viewerReady(tab));

    armStamp("CONFIDENTIAL");
    EXPECT_EQ(tab->mode, PlacementMode::stamp);
    // The CONFIDENTIAL preset sets the width ratio to 0.4 and the angle to -8°.
    EXPECT_DOUBLE_EQ(tab->placementWidthRatio, 0.4);
    EXPECT_DOUBLE_EQ(tab->placementRotation, -8);
    EXPECT_TRUE(tab->viewer->isWheelClaimed());
    EXPECT_TRUE(editor->placementBanner()->isVisible());
    EXPECT_EQ(editor->placementBanner()->prompt(), "Click to place CONFIDENTIAL");
    // The chip shows the width ratio as a percentage and the angle in degrees, followed by the
    // wheel hints.
    EXPECT_EQ(editor->placementBanner()->chip(), QStringLiteral("40% · -8°   ⇧scroll size · ⌃scroll rotate"));
    EXPECT_TRUE(shell->sidebar()->tile("Stamp")->isChecked()) << "the armed row reports itself checked";

    // A note keeps whatever size and angle the tab had, and shows no chip.
    tab->placementWidthRatio = 0.7;
    tab->placementRotation = 33;
    shell->run(EditorCommand::startNote);
    sync();
    EXPECT_EQ(tab->mode, PlacementMode::note);
    EXPECT_FALSE(tab->pendingStamp) << "arming disarms first";
    EXPECT_DOUBLE_EQ(tab->placementWidthRatio, 0.7);
    EXPECT_DOUBLE_EQ(tab->placementRotation, 33);
    EXPECT_EQ(editor->placementBanner()->prompt(), "Click the page to place the note");
    // The note banner has no chip.
    EXPECT_FALSE(editor->placementBanner()->chip());

    const struct {
        bool certificate;
        double width;
        const char* prompt;
    } signatures[] = {{false, 0.3, "Click to place your signature"},
                      {true, 0.34, "Click to place your certified signature"}};
    for (const auto& s : signatures) {
        SignatureRequest request;
        // The png is empty for both rows. Only whether a certificate is present changes the width
        // (0.3 vs 0.34) and the prompt.
        request.png = QByteArray();
        if (s.certificate) request.certificate = someCertificate();
        editor->_armSignature(request);
        sync();
        EXPECT_EQ(tab->mode, PlacementMode::signature);
        EXPECT_DOUBLE_EQ(tab->placementWidthRatio, s.width);
        EXPECT_DOUBLE_EQ(tab->placementRotation, 0);
        EXPECT_EQ(editor->placementBanner()->prompt(), s.prompt);
    }

    // "Cancel (Esc)" disarms; the size and angle stay.
    QTest::mouseClick(editor->placementBanner()->cancelButton(), Qt::LeftButton);
    sync();
    EXPECT_EQ(tab->mode, PlacementMode::none);
    EXPECT_FALSE(tab->pendingSignature);
    EXPECT_FALSE(tab->viewer->isWheelClaimed());
    EXPECT_FALSE(editor->placementBanner()->isVisible());
    // The last signature armed was the certified one, so its 0.34 width remains.
    EXPECT_DOUBLE_EQ(tab->placementWidthRatio, 0.34);

    // Escape disarms; loading new content into the tab disarms.
    armStamp("DRAFT");
    shell->run(EditorCommand::escape);
    sync();
    EXPECT_EQ(tab->mode, PlacementMode::none);
    EXPECT_FALSE(tab->viewer->isWheelClaimed());
    armStamp("DRAFT");
    // Loading new bytes into an armed tab must disarm it and drop the pending stamp.
    editor->_loadIntoTab(tab, ts::makeNumberedPdf(3), "other.pdf", "/tmp/other.pdf");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->doc->fileName() == QStringLiteral("other.pdf"); }, 5000));
    EXPECT_EQ(tab->mode, PlacementMode::none);
    EXPECT_FALSE(tab->pendingStamp);
}

TEST_F(EditorPlacementTest, WheelOverTheDocumentResizesAndTurnsTheArmedItem) {
    auto tab = open(ts::makeNumberedPdf(2));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    armStamp("APPROVED");
    // The claimed viewer ignores Shift and Ctrl/Meta wheel events (its own tests
    // show that); the window system then hands them to the document area.
    QWidget* area = editor->documentArea();
    const QPoint middle = area->rect().center();

    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier;
    // Per the rows: a Shift step of 120 adds 0.09 to the width, and larger deltas count as 120.
    // 0.94 + 0.09 clamps to 0.95, and 0.06 − 0.09 clamps to 0.05. A Ctrl step of 40 turns 5° (120
    // turns 15°), and 178 + 5 = 183 wraps to -177.
    const struct {
        const char* name;
        double width, rotation;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
        double expectedWidth, expectedRotation;
    } cases[] = {
        {"shift away from the user grows", 0.4, -8, {0, 120}, shift, 0.49, -8},
        {"a delta beyond 120 counts as 120", 0.4, -8, {0, 600}, shift, 0.49, -8},
        {"never above 95 %", 0.94, -8, {0, 120}, shift, 0.95, -8},
        {"never below 5 %", 0.06, -8, {0, -120}, shift, 0.05, -8},
        {"a horizontal Shift+wheel resizes", 0.4, 0, {120, 0}, shift, 0.49, 0},
        {"ctrl past 180 wraps", 0.4, 178, {0, 40}, ctrl, 0.4, -177},
        {"ctrl past -180 wraps", 0.4, -178, {0, -40}, ctrl, 0.4, 177},
        {"from the stamp's -8 one step", 0.4, -8, {0, 40}, ctrl, 0.4, -3},
        {"meta turns like ctrl", 0.4, 0, {0, 120}, Qt::MetaModifier, 0.4, 15},
        {"shift and ctrl resize only", 0.4, 10, {0, 120}, shift | ctrl, 0.49, 10},
        {"no modifier changes nothing", 0.4, 10, {0, -120}, Qt::NoModifier, 0.4, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tab->placementWidthRatio = c.width;
        tab->placementRotation = c.rotation;
        // Sent to the document area, not the viewer, as the comment above explains.
        wheel(area, middle, c.angle, c.modifiers);
        EXPECT_NEAR(tab->placementWidthRatio, c.expectedWidth, 1e-9);
        EXPECT_NEAR(tab->placementRotation, c.expectedRotation, 1e-9);
    }
    // Wheel changes must not release the claim on the wheel.
    EXPECT_TRUE(viewer->isWheelClaimed());
    sync();
    // The last row left 0.4 and 10°, so the chip reads "40% · 10°".
    EXPECT_EQ(editor->placementBanner()->chip(), QStringLiteral("40% · 10°   ⇧scroll size · ⌃scroll rotate"));
}

// --- The preview -------------------------------------------------------------------------------

TEST_F(EditorPlacementTest, PreviewFollowsThePointerAtThePlacedSizeAndNeverTakesClicks) {
    auto tab = open(ts::makeNumberedPdf(2));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    armStamp("APPROVED");
    PlacementPreview* preview = editor->placementPreview();
    // The preview must let clicks and focus through, or placing clicks would land on it instead of
    // the viewer.
    EXPECT_TRUE(preview->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(preview->focusPolicy(), Qt::NoFocus);

    const QRectF page = viewer->pageRectInViewport(1);
    // Page centre mapped into document-area coordinates, where the preview keeps its hover point.
    const QPoint overPage = viewer->viewport()->mapTo(editor->documentArea(), page.center().toPoint());
    QTest::mouseMove(viewer->viewport(), page.center().toPoint());
    QCoreApplication::processEvents();
    ASSERT_TRUE(preview->hover());
    EXPECT_EQ(preview->hover()->toPoint(), overPage);
    // The preview width is the width ratio times the page width in viewport pixels: 0.4 ×
    // page.width().
    EXPECT_NEAR(preview->itemWidth(), 0.4 * page.width(), 1.0) << "the width it will have on that page";

    // Narrow: the stamp's 60-point minimum shows.
    tab->placementWidthRatio = 0.05;
    sync();
    EXPECT_NEAR(preview->itemWidth(), 60 * page.width() / 595, 1.0);

    // Leaving the area hides it; coming back shows it again.
    QEvent leave(QEvent::Leave);
    // A Leave event sent straight to the area must clear the hover.
    QApplication::sendEvent(editor->documentArea(), &leave);
    EXPECT_FALSE(preview->hover());
    QTest::mouseMove(viewer->viewport(), page.center().toPoint() + QPoint(10, 10));
    QCoreApplication::processEvents();
    EXPECT_TRUE(preview->hover());
}

TEST_F(EditorPlacementTest, ASignaturePreviewIsInkedBlack) {
    auto tab = open(ts::makeNumberedPdf(1));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    // A transparent 40×20 image with one blue line on row 10. The preview must draw it dark.
    QImage ink(40, 20, QImage::Format_ARGB32);
    ink.fill(Qt::transparent);
    for (int x = 5; x < 35; ++x) ink.setPixelColor(x, 10, QColor(20, 60, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ink.save(&buffer, "PNG");
    SignatureRequest request;
    request.png = png;
    editor->_armSignature(request);
    sync();
    const QPoint at = viewer->pageRectInViewport(1).center().toPoint();
    QTest::mouseMove(viewer->viewport(), at);
    QCoreApplication::processEvents();
    const QImage shot = editor->documentArea()->grab().toImage();
    const QPoint centre = viewer->viewport()->mapTo(editor->documentArea(), at);
    // The line is drawn in (translucent) black, never blue.
    int dark = 0, blue = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -40; dx <= 40; ++dx) {
            const QColor p = shot.pixelColor(centre + QPoint(dx, dy));
            dark += qGray(p.rgb()) < 100;
            blue += p.blue() > p.red() + 60;
        }
    EXPECT_GT(dark, 20);
    EXPECT_EQ(blue, 0);
}

// --- Clicks that place ---------------------------------------------------------------------

TEST_F(EditorPlacementTest, AStampLandsCentredWhereTheUserClickedOnATurnedCroppedPage) {
    // A page that is both rotated and cropped with an offset, so the click position must be
    // converted through both.
    const QByteArray original = ts::makeOddPagePdf(ts::OddPage::rotatedCropOffset);
    auto tab = open(original);
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    armStamp("APPROVED");
    QWidget* area = editor->documentArea();
    const QPoint middle = area->rect().center();
    // Four steps down from 0.4: 0.31, 0.22, 0.13, then 0.04, which clamps to 0.05.
    for (int i = 0; i < 4; ++i) wheel(area, middle, {0, -120}, Qt::ShiftModifier);  // to 5 %
    // One Ctrl step of 40 from the preset's -8° gives -3°.
    wheel(area, middle, {0, 40}, Qt::ControlModifier);                               // to -3°
    EXPECT_NEAR(tab->placementWidthRatio, 0.05, 1e-9);
    EXPECT_NEAR(tab->placementRotation, -3, 1e-9);
    sync();

    // The green square's on-screen box; clicking its centre gives the target point.
    const QRect square = greenOnScreen(viewer->viewport());
    ASSERT_FALSE(square.isEmpty());
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, square.center());
    // A placement disarms the tab as soon as it is used.
    EXPECT_EQ(tab->mode, PlacementMode::none) << "used once";
    ASSERT_TRUE(waitForVersions(tab, 2));
    EXPECT_EQ(tab->doc->versions().last().label(), "Stamp APPROVED");

    // Comparing page 0 before and after at kScale gives the stamp's box in page points.
    const QRectF box = changedBox(ts::renderPage(original, 0, kScale), ts::renderPage(*tab->doc->bytes(), 0, kScale));
    // 60 points wide, turned 3°: centred on the square's centre (370, 270).
    EXPECT_NEAR(box.center().y(), 270, 2);
    // A 60-point stamp centred at 370 starts at 340. The 3° turn widens the box by about 1.3 more,
    // within 2.5.
    EXPECT_NEAR(box.left(), 370 - 30 - 1.3, 2.5);
}

TEST_F(EditorPlacementTest, AClickBesideTheBannerPlacesButCancelDoesNot) {
    auto tab = open(ts::makeNumberedPdf(1));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    armStamp("FINAL");
    PlacementBanner* banner = editor->placementBanner();
    // The Cancel click itself must not place anything, so the version count stays 1.
    QTest::mouseClick(banner->cancelButton(), Qt::LeftButton);
    sync();
    EXPECT_EQ(tab->mode, PlacementMode::none);
    EXPECT_EQ(tab->doc->versionCount(), 1);

    armStamp("FINAL");
    // Level with the pill, well to its left: the page is there.
    const QRect pill = banner->pill()->geometry();
    // 60 pixels left of the pill, level with its centre, where the page is under the banner.
    const QPoint beside(pill.left() - 60, pill.center().y());
    // childAt returns the widget really under that point. It must not be the banner outside its
    // pill.
    QWidget* target = editor->documentArea()->childAt(beside);
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, banner) << "the banner takes clicks only on its pill";
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(editor->documentArea(), beside));
    ASSERT_TRUE(waitForVersions(tab, 2));
    EXPECT_EQ(tab->doc->versions().last().label(), "Stamp FINAL");
}

TEST_F(EditorPlacementTest, ATypedNoteAppearsAndEnablesRemovingAnnotations) {
    auto tab = open(ts::makeNumberedPdf(1));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    sync();
    // With no annotations yet, removing them is disabled.
    EXPECT_FALSE(shell->sidebar()->tile("Remove all annotations")->isEnabled());

    // Cancelling the note adds nothing.
    shell->run(EditorCommand::startNote);
    sync();
    // noteAnswer is still empty, so the note dialog cancels.
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, viewer->pageRectInViewport(1).center().toPoint());
    QTest::qWait(50);
    EXPECT_EQ(noteQuestions, 1);
    EXPECT_EQ(tab->doc->versionCount(), 1);

    noteAnswer = QStringLiteral("Check the totals");
    shell->run(EditorCommand::startNote);
    sync();
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, viewer->pageRectInViewport(1).center().toPoint());
    ASSERT_TRUE(waitForVersions(tab, 2));
    EXPECT_EQ(tab->doc->versions().last().label(), "Add note");
    EXPECT_EQ(annotationsOn(*tab->doc->bytes(), 0, "/Text"), 1);
    // Polls with sync because the tile's enabled state is only updated on a refresh.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sync();
            return shell->sidebar()->tile("Remove all annotations")->isEnabled();
        },
        5000));

    QTest::mouseClick(shell->sidebar()->tile("Remove all annotations"), Qt::LeftButton);
    ASSERT_TRUE(waitForVersions(tab, 3));
    EXPECT_EQ(annotationsOn(*tab->doc->bytes(), 0, "/Text"), 0);
}

// --- Markup ----------------------------------------------------------------------------------

TEST_F(EditorPlacementTest, MarkingASelectionAtTheTopOfPageThreeWhilePageTwoFillsTheView) {
    // Three pages; the third has two lines, and its first line holds the word to select.
    auto tab = open(ts::makeHelveticaTextPdf({{"First page"}, {"Second page"}, {"Third page total", "More"}}));
    PdfViewer* viewer = viewerReady(tab);
    ASSERT_TRUE(viewer);
    // Scroll so that page 3's first line sits near the bottom of the view.
    const QRectF third = viewer->pageRectInViewport(3);
    // Moves the view so page 3's top sits 160 pixels above the viewport's bottom, while page 2
    // still fills most of the view.
    viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->value() + int(third.top()) -
                                          viewer->viewport()->height() + 160);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->visiblePagesRendered(); }, 5000));
    sync();
    ASSERT_EQ(tab->viewer->pageNumber(), 2) << "page 2 fills the view";

    // Double-click "total" on the first line of page 3 (the line's box starts at (56, 44), 14 points tall).
    const QPoint word = viewer->mapFromPage(3, QPointF(140, 51)).toPoint();
    ASSERT_TRUE(viewer->viewport()->rect().contains(word));
    QTest::mouseDClick(viewer->viewport(), Qt::LeftButton, {}, word);
    ASSERT_TRUE(tab->selectedText) << viewer->selection().text.toStdString() << " at " << word.x() << "," << word.y();
    EXPECT_EQ(tab->selectedText, "total");
    // selectionPage is zero-based, so 2 means page 3, not the current page 2.
    EXPECT_EQ(tab->selectionPage, 2);

    QTest::mouseClick(shell->sidebar()->tile("Highlight selection"), Qt::LeftButton);
    ASSERT_TRUE(waitForVersions(tab, 2)) << toastMessages().join(" | ").toStdString();
    EXPECT_EQ(tab->doc->versions().last().label(), "Highlight");
    // The highlight lands on index 2, the selection's page, and not on index 1, the page filling
    // the view.
    EXPECT_EQ(annotationsOn(*tab->doc->bytes(), 2, "/Highlight"), 1);
    EXPECT_EQ(annotationsOn(*tab->doc->bytes(), 1, "/Highlight"), 0);

    shell->run(EditorCommand::undo);
    sync();
    EXPECT_EQ(annotationsOn(*tab->doc->bytes(), 2, "/Highlight"), 0);
}

TEST_F(EditorPlacementTest, MarkingWithoutASelectionWarns) {
    auto tab = open(ts::makeNumberedPdf(1));
    ASSERT_TRUE(viewerReady(tab));
    // With no text selected, the warning appears at once and no version is added.
    shell->run(EditorCommand::underlineSelection);
    EXPECT_TRUE(toastMessages().contains("Select some text in the document first."));
    EXPECT_EQ(tab->doc->versionCount(), 1);
}

// --- Assistive technology ------------------------------------------------------------------

TEST_F(EditorPlacementTest, TheBannerTheStampTilesAndTheNoteFieldAreFoundByName) {
    auto tab = open(ts::makeNumberedPdf(1));
    ASSERT_TRUE(viewerReady(tab));
    armStamp("APPROVED");
    // Each banner text, the chip, the Cancel button and the preview must be findable by these
    // accessible names.
    for (const QString& name : {QStringLiteral("Click to place APPROVED"),
                                QStringLiteral("40% · -8°   ⇧scroll size · ⌃scroll rotate"),
                                QStringLiteral("Cancel (Esc)"), QStringLiteral("Placement preview")})
        EXPECT_TRUE(ts::findAccessible(editor.get(), name)) << name.toStdString();

    StampDialog stamps;
    stamps.show();
    // Every preset tile must be exposed as a button named after its label.
    for (const StampPreset& preset : StampPreset::all()) {
        const auto tile = ts::findAccessible(&stamps, preset.label);
        ASSERT_TRUE(tile) << preset.label.toStdString();
        EXPECT_EQ(tile->role, QAccessible::Button);
    }
    // The keyboard chooses a tile.
    stamps.tiles().at(2)->setFocus();
    QTest::keyClick(stamps.tiles().at(2), Qt::Key_Space);
    EXPECT_EQ(stamps.result(), QDialog::Accepted);
    ASSERT_TRUE(stamps.chosen());
    EXPECT_EQ(stamps.chosen()->label, "DRAFT");

    NoteDialog note;
    note.show();
    const auto field = ts::findAccessible(&note, "Note");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->role, QAccessible::EditableText);
    // Blank text keeps the dialog open; text is trimmed.
    QTest::mouseClick(note.addButton(), Qt::LeftButton);
    EXPECT_TRUE(note.isVisible());
    // Outer spaces are trimmed and the inner newline is kept.
    note.field()->setPlainText("  Line one\nLine two  ");
    QTest::mouseClick(note.addButton(), Qt::LeftButton);
    EXPECT_EQ(note.result(), QDialog::Accepted);
    EXPECT_EQ(note.text(), "Line one\nLine two");
}
