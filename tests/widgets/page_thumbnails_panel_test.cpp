// The thumbnails panel driven the way a user drives it: clicks with modifier
// keys on tiles, the context menu, the hover strip, dragging tiles into a new
// order, the header, the selection bar and the error view, and how lazily a
// long document's pictures are read.
#include "widgets/thumbnails/page_thumbnails_panel.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QApplication>
#include <gtest/gtest.h>

#include "main/theme.h"
#include "tests/widgets/accessibility_walk.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

using namespace vellumor;
using testing_support::findAccessible;

namespace {

// Answers the context menu for the user: records what it offered and picks
// the item called `choice` (none when empty).
class ScriptedPanel : public PageThumbnailsPanel {
public:
    using PageThumbnailsPanel::PageThumbnailsPanel;
    // Text of the menu item to pick; an empty string stands for closing the menu without a choice.
    QString choice;
    QStringList offered;  // item texts in order, "" for a divider
    // Counts every menu request, dismissed ones included.
    int menusShown = 0;

protected:
    // Stands in for running the menu: records what was offered and returns the matching action
    // without showing anything, or nullptr when nothing matches. Separators never match, even for
    // an empty choice; if two items share a text, the later one is returned.
    QAction* _execContextMenu(QMenu& menu, const QPoint&) override {
        ++menusShown;
        offered.clear();
        QAction* picked = nullptr;
        for (QAction* action : menu.actions()) {
            offered.append(action->isSeparator() ? QString() : action->text());
            if (!action->isSeparator() && action->text() == choice) picked = action;
        }
        return picked;
    }
};

// One log per panel callback, appended in call order, so tests check both what was reported and
// how often.
struct Calls {
    QList<QSet<int>> selections;
    QList<int> opened;
    QList<std::pair<int, int>> moves;
    QList<std::pair<QList<int>, bool>> rotations;
    QList<QList<int>> deletions, duplicates, extractions;
    QList<int> insertions;
    int retries = 0;
};

// Builds a QList from a brace list so EXPECT_EQ compares like types.
QList<int> list(std::initializer_list<int> values) { return QList<int>(values); }

class PageThumbnailsPanelTest : public ::testing::Test {
protected:
    // Apart from the selection callback, every callback only records its arguments; the panel is
    // sized to its fixed width and 1400 px tall and shown so tiles have geometry.
    void SetUp() override {
        PageThumbnailsCallbacks c;
        // Like the editor: keep the new selection and refresh the panel with it.
        c.onSelectionChanged = [this](QSet<int> s) {
            calls.selections.append(s);
            props.selection = s;
            panel->refresh(props);
        };
        c.onOpenPage = [this](int page) { calls.opened.append(page); };
        c.onMove = [this](int from, int to) { calls.moves.append({from, to}); };
        c.onRotate = [this](QList<int> pages, bool cw) { calls.rotations.append({pages, cw}); };
        c.onDelete = [this](QList<int> pages) { calls.deletions.append(pages); };
        c.onDuplicate = [this](QList<int> pages) { calls.duplicates.append(pages); };
        c.onExtract = [this](QList<int> pages) { calls.extractions.append(pages); };
        c.onInsertAfter = [this](int index) { calls.insertions.append(index); };
        c.onRetry = [this] { ++calls.retries; };
        // The callbacks read this->panel, so they only work once it is assigned here; none is
        // expected to fire during construction.
        panel = std::make_unique<ScriptedPanel>(std::move(c));
        panel->resize(PageThumbnailsPanel::panelWidth, 1400);
        panel->show();
    }

    // Replaces only the page count and selection; other props set earlier, such as pageInfos or
    // currentPage, are sent again unchanged.
    void show(int pageCount, QSet<int> selection = {}) {
        props.pageCount = pageCount;
        props.selection = selection;
        panel->refresh(props);
    }

    QWidget* area() { return panel->tileArea(); }
    ThumbnailListView* view() { return panel->findChild<ThumbnailListView*>(); }
    QPoint centre(int index) { return panel->tileRect(index).center(); }

    // Clicks go to the tile area at tileRect's centre, so tileRect is taken to be in tile-area
    // coordinates.
    void click(int index, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(area(), Qt::LeftButton, modifiers, centre(index));
    }

    // Sends a synthetic mouse context-menu event straight to the tile area, so ScriptedPanel's
    // override answers before the call returns.
    void contextMenu(int index, const QString& choice) {
        panel->choice = choice;
        const QPoint pos = centre(index);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, area()->mapToGlobal(pos));
        QCoreApplication::sendEvent(area(), &event);
    }

    // Builds events by hand so each one states both the button that changed and the buttons still
    // held.
    void mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(pos), QPointF(area()->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(area(), &event);
    }

    // Eight moves with the left button held walk the pointer in steps; with integer division a
    // drag from (10, 10) to (10, 90) passes (10, 50) at step 4.
    void drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            mouse(QEvent::MouseMove, from + (to - from) * i / steps, Qt::NoButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }

    // Only visible buttons match, so a button hidden in the current state yields nullptr.
    QToolButton* button(const QString& name) {
        for (QToolButton* b : panel->findChildren<QToolButton*>())
            if (b->accessibleName() == name && b->isVisible()) return b;
        return nullptr;
    }

    PageThumbnailsProps props;
    Calls calls;
    std::unique_ptr<ScriptedPanel> panel;
};

// Blends over onto under per channel with rounding; red 200 over 100 at 0.55 gives 110 + 45 = 155.
QColor mix(const QColor& over, double opacity, const QColor& under) {
    auto channel = [&](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(channel(over.red(), under.red()), channel(over.green(), under.green()),
                  channel(over.blue(), under.blue()));
}

// Red, green and blue must each lie within the tolerance; alpha is ignored.
bool near(const QColor& a, const QColor& b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

}  // namespace

TEST(PageThumbnailsAspectRatio, FollowsThePageSizeAndRotation) {
    const double a4 = 210.0 / 297.0;
    // Each entry is read as width, height, rotation: 90 and 270 swap the ratio, 180 does not.
    const QList<PageInfo> pages = {
        {612, 792, 0}, {612, 792, 90}, {612, 792, 180}, {612, 792, 270}, {0, 792, 0}, {612, 0, 90}, {-5, 10, 0},
    };
    struct Case {
        int index;
        double expected;
    };
    // A zero or negative side, an index past the list (7) and a negative index all fall back to
    // the A4 ratio 210/297.
    const Case cases[] = {
        {0, 612.0 / 792.0}, {1, 792.0 / 612.0}, {2, 612.0 / 792.0}, {3, 792.0 / 612.0},
        {4, a4},            {5, a4},            {6, a4},             {7, a4},  // no information for page 8
        {-1, a4},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PageThumbnailsPanel::_aspectRatio(pages, c.index), c.expected) << "index " << c.index;
    EXPECT_DOUBLE_EQ(PageThumbnailsPanel::_aspectRatio({}, 0), a4);
}

TEST_F(PageThumbnailsPanelTest, TilesTakeTheirPagesShape) {
    // Only two of the three pages have size information; page 3 takes the fallback ratio.
    props.pageInfos = {{612, 792, 0}, {612, 792, 90}};
    show(3);
    const QRect portrait = panel->tileRect(0), landscape = panel->tileRect(1), unknown = panel->tileRect(2);
    EXPECT_EQ(portrait.width(), landscape.width());
    EXPECT_GT(portrait.height(), landscape.height());
    EXPECT_LT(portrait.bottom(), landscape.top());  // stacked, not overlapping
    EXPECT_LT(landscape.bottom(), unknown.top());
}

TEST_F(PageThumbnailsPanelTest, PlainClickOpensThePageAndClearsTheSelection) {
    show(6, {0, 1});
    click(3);
    // Index 3 is reported to onOpenPage as page 4: opened pages are one-based while selections are
    // zero-based.
    EXPECT_EQ(calls.opened, list({4}));
    ASSERT_EQ(calls.selections.size(), 1);
    // A plain click clears a non-empty selection with exactly one callback.
    EXPECT_TRUE(calls.selections.last().isEmpty());
}

TEST_F(PageThumbnailsPanelTest, ControlTogglesAndShiftExtendsFromTheAnchor) {
    show(6);
    // Control toggles single pages in; the last toggled tile, index 4, is the anchor.
    click(1, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(props.selection, QSet<int>({1, 4}));
    // From the anchor (page 5) down to page 3; the earlier page 2 is dropped.
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(props.selection, QSet<int>({2, 3, 4}));
    // The anchor stays where it was: Shift again measures from page 5.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(props.selection, QSet<int>({4, 5}));
    // Cmd (Meta) toggles like Control, and toggling takes a page out again.
    click(5, Qt::MetaModifier);
    EXPECT_EQ(props.selection, QSet<int>({4}));
    // No modifier click opened a page.
    EXPECT_TRUE(calls.opened.isEmpty());
}

TEST_F(PageThumbnailsPanelTest, ShiftWithoutAnAnchorActsAsAPlainClick) {
    show(6, {0, 1});
    click(3, Qt::ShiftModifier);
    // Shift with no anchor opens page 4 and empties the selection like a plain click.
    EXPECT_EQ(calls.opened, list({4}));
    EXPECT_TRUE(props.selection.isEmpty());
    // That click became the anchor.
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(props.selection, QSet<int>({1, 2, 3}));

    // An anchor on a page that has since been deleted is no anchor.
    click(5);
    show(3);
    click(0, Qt::ShiftModifier);
    EXPECT_EQ(calls.opened, list({4, 6, 1}));
    EXPECT_TRUE(props.selection.isEmpty());
}

TEST_F(PageThumbnailsPanelTest, ContextMenuActsOnTheSelectionOnlyWhenTheTileIsInIt) {
    show(5, {0, 1});
    // Tile 3 is outside the selection {0, 1}, so Delete acts on index 3 alone; "" in offered marks
    // the divider.
    contextMenu(3, "Delete");
    EXPECT_EQ(panel->offered,
              QStringList({"Rotate right", "Rotate left", "Duplicate", "Insert blank page after", "", "Delete"}));
    ASSERT_EQ(calls.deletions.size(), 1);
    EXPECT_EQ(calls.deletions[0], list({3}));

    // Tile 1 is inside the selection, so the rotation covers both 0 and 1; false means left.
    contextMenu(1, "Rotate left");
    ASSERT_EQ(calls.rotations.size(), 1);
    EXPECT_EQ(calls.rotations[0].first, list({0, 1}));
    EXPECT_FALSE(calls.rotations[0].second);
    contextMenu(3, "Rotate right");
    EXPECT_EQ(calls.rotations[1].first, list({3}));
    EXPECT_TRUE(calls.rotations[1].second);
    contextMenu(0, "Duplicate");
    EXPECT_EQ(calls.duplicates, QList<QList<int>>({list({0, 1})}));
    // Inserting always goes after the tile's own page.
    contextMenu(1, "Insert blank page after");
    // Insertion reports the tile's index, 1, even though the selection is {0, 1}.
    EXPECT_EQ(calls.insertions, list({1}));

    // Closing the menu without a choice does nothing.
    contextMenu(2, "");
    // Six menus were shown but only five callbacks fired, so the dismissed one added nothing and
    // left the selection alone.
    EXPECT_EQ(panel->menusShown, 6);
    EXPECT_EQ(calls.deletions.size() + calls.rotations.size() + calls.duplicates.size() + calls.insertions.size(), 5);
    EXPECT_EQ(props.selection, QSet<int>({0, 1}));
}

TEST_F(PageThumbnailsPanelTest, HoverStripButtonsActAndExplainThemselves) {
    show(3, {1, 2});
    const QRect box = view()->boxRect(0);
    const QPoint rotateRight = ThumbnailTile::buttonRect(box, TileButton::rotateRight).center();
    const QPoint remove = ThumbnailTile::buttonRect(box, TileButton::deletePage).center();
    // A plain move over the box is what makes tile 0 the hovered tile whose strip buttons can be
    // hit.
    mouse(QEvent::MouseMove, box.center(), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(view()->hoveredIndex(), 0);

    QHelpEvent help(QEvent::ToolTip, remove, area()->mapToGlobal(remove));
    QCoreApplication::sendEvent(area(), &help);
    EXPECT_EQ(QToolTip::text(), "Delete page");
    // Hiding the tooltip keeps it from carrying into later checks.
    QToolTip::hideText();

    QTest::mouseClick(area(), Qt::LeftButton, {}, rotateRight);
    ASSERT_EQ(calls.rotations.size(), 1);
    // Tile 0 is outside the selection {1, 2}, so rotate right acts on it alone.
    EXPECT_EQ(calls.rotations[0].first, list({0}));
    EXPECT_TRUE(calls.rotations[0].second);
    // On a selected tile the strip acts on the whole selection.
    const QRect selectedBox = view()->boxRect(2);
    mouse(QEvent::MouseMove, selectedBox.center(), Qt::NoButton, Qt::NoButton);
    QTest::mouseClick(area(), Qt::LeftButton, {}, ThumbnailTile::buttonRect(selectedBox, TileButton::deletePage).center());
    EXPECT_EQ(calls.deletions, QList<QList<int>>({list({1, 2})}));
    // The strip's buttons are not clicks on the tile.
    EXPECT_TRUE(calls.opened.isEmpty());
    EXPECT_TRUE(calls.selections.isEmpty());
}

TEST_F(PageThumbnailsPanelTest, DraggingATileReportsItsNewPlace) {
    show(3);
    // The first tile dropped below the last: one less than the slot it fell into.
    drag(centre(0), panel->tileRect(2).bottomLeft() + QPoint(20, 8));
    ASSERT_EQ(calls.moves.size(), 1);
    // Dropped below tile 2 falls into slot 3; with tile 0 lifted out, that reports as 2.
    EXPECT_EQ(calls.moves[0], std::make_pair(0, 2));
    // The last tile dropped above the first.
    drag(centre(2), panel->tileRect(0).topLeft() + QPoint(20, 4));
    // Dropped above tile 0 reports 0.
    EXPECT_EQ(calls.moves.last(), std::make_pair(2, 0));
    // Dropped back into its own place: nothing moves.
    drag(centre(1), centre(1) + QPoint(0, 12));
    // A 12 px move inside the tile's own place reports no move, so the count stays at 2.
    EXPECT_EQ(calls.moves.size(), 2);
    // A drag is not a click.
    EXPECT_TRUE(calls.opened.isEmpty());
    // Release ends the drag state.
    EXPECT_FALSE(view()->isDragging());
}

TEST_F(PageThumbnailsPanelTest, HeaderShowsTheCountOrTheSelection) {
    show(3);
    // findAccessible's optional converts to bool, true when the named node exists.
    EXPECT_TRUE(findAccessible(panel.get(), "3 pages"));
    EXPECT_FALSE(findAccessible(panel.get(), "Rendering previews"));
    button("Select all pages")->click();
    // Select all reports every index, and the header turns into a count of selected pages.
    EXPECT_EQ(props.selection, QSet<int>({0, 1, 2}));
    EXPECT_TRUE(findAccessible(panel.get(), "3 selected"));
    ASSERT_TRUE(button("Clear selection"));
    button("Clear selection")->click();
    EXPECT_TRUE(props.selection.isEmpty());
    EXPECT_TRUE(findAccessible(panel.get(), "3 pages"));

    // The rendering flag adds the "Rendering previews" label to the header.
    props.rendering = true;
    panel->refresh(props);
    EXPECT_TRUE(findAccessible(panel.get(), "Rendering previews"));
}

TEST_F(PageThumbnailsPanelTest, SelectionBarActsOnTheSortedSelection) {
    show(4);
    EXPECT_FALSE(findAccessible(panel.get(), "Extract into a new document"));  // hidden without a selection
    // The selection is given unordered as a set, yet every callback below receives ascending {0,
    // 2, 3}.
    show(4, {3, 0, 2});
    for (const char* name : {"Rotate left", "Rotate right", "Duplicate", "Extract into a new document", "Delete"}) {
        const auto node = findAccessible(panel.get(), name);
        ASSERT_TRUE(node) << name;
        EXPECT_FALSE(node->disabled) << name;
    }
    button("Rotate left")->click();
    button("Rotate right")->click();
    button("Duplicate")->click();
    button("Extract into a new document")->click();
    button("Delete")->click();
    ASSERT_EQ(calls.rotations.size(), 2);
    EXPECT_EQ(calls.rotations[0], std::make_pair(list({0, 2, 3}), false));
    // Rotate left reports false and rotate right true.
    EXPECT_EQ(calls.rotations[1], std::make_pair(list({0, 2, 3}), true));
    EXPECT_EQ(calls.duplicates, QList<QList<int>>({list({0, 2, 3})}));
    EXPECT_EQ(calls.extractions, QList<QList<int>>({list({0, 2, 3})}));
    EXPECT_EQ(calls.deletions, QList<QList<int>>({list({0, 2, 3})}));

    // A document keeps at least one page.
    show(4, {0, 1, 2, 3});
    // With every page selected Delete is disabled, while Duplicate stays enabled.
    EXPECT_TRUE(findAccessible(panel.get(), "Delete")->disabled);
    EXPECT_FALSE(findAccessible(panel.get(), "Duplicate")->disabled);
}

TEST_F(PageThumbnailsPanelTest, ErrorViewExplainsAndRetries) {
    const QString message = "Page previews need poppler.\nInstall poppler and make sure it is on your PATH.";
    // An error in props replaces the tiles: the message is exposed as text and the tile area is
    // hidden.
    props.renderError = message;
    show(3);
    EXPECT_TRUE(findAccessible(panel.get(), message));
    EXPECT_FALSE(area()->isVisible());
    button("Try again")->click();
    EXPECT_EQ(calls.retries, 1);

    // A render that succeeds brings the tiles back.
    props.renderError.reset();
    panel->refresh(props);
    EXPECT_TRUE(area()->isVisible());
    EXPECT_FALSE(findAccessible(panel.get(), "Try again"));
    EXPECT_TRUE(findAccessible(panel.get(), "Page thumbnails"));
}

TEST_F(PageThumbnailsPanelTest, TilesShowSelectionAndCurrentPageInTheirOutline) {
    // currentPage is one-based: page 2 is tile 1, which gets the blended outline below.
    props.currentPage = 2;
    show(3, {0});
    const QImage shot = area()->grab().toImage();
    auto edge = [&](int index) {
        const QRect box = view()->boxRect(index);
        // Reads the box's left edge at mid-height, where the outline is drawn.
        return shot.pixelColor(box.left(), box.center().y());
    };
    // Selected tile 0 has the primary outline, current tile 1 primary at 55% over the placeholder,
    // and plain tile 2 the outline colour.
    EXPECT_TRUE(near(edge(0), theme::primary)) << edge(0).name().toStdString();
    EXPECT_TRUE(near(edge(1), mix(theme::primary, 0.55, theme::thumbnailPlaceholder))) << edge(1).name().toStdString();
    EXPECT_TRUE(near(edge(2), theme::outline)) << edge(2).name().toStdString();
    // Without picture files the boxes show the grey ground.
    const QRect box = view()->boxRect(2);
    EXPECT_TRUE(near(shot.pixelColor(box.left() + 10, box.top() + 10), theme::thumbnailPlaceholder));
}

TEST_F(PageThumbnailsPanelTest, TileSpinnersTurnOnlyWhileRenderingAndOnScreen) {
    props.rendering = true;
    show(3);
    // grab() forces a paint while visible; the spinner must stop on hide and stay stopped once
    // rendering is false.
    area()->grab();
    EXPECT_TRUE(view()->isSpinnerTurning());
    panel->hide();
    EXPECT_FALSE(view()->isSpinnerTurning());
    panel->show();
    props.rendering = false;
    panel->refresh(props);
    area()->grab();
    EXPECT_FALSE(view()->isSpinnerTurning());
}

TEST_F(PageThumbnailsPanelTest, PictureFilesAreReadOnlyForTilesOnScreen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A 34 by 48 white PNG is written to 500 files, one per page.
    QImage page(34, 48, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(page.save(&buffer, "PNG"));
    props.thumbnails.clear();
    for (int i = 0; i < 500; ++i) {
        // arg(i + 1, 3, 10, '0') pads to three digits, so i = 0 gives thumb_001.png.
        QFile file(dir.filePath(QString("thumb_%1.png").arg(i + 1, 3, 10, QChar('0'))));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png);
        props.thumbnails.append({i, file.fileName()});
    }
    // At 700 px tall fewer than ten tiles fit, as the assertions below require.
    panel->resize(PageThumbnailsPanel::panelWidth, 700);
    show(500);
    // Counts tiles whose rectangle meets the visible area, the number of files expected to be
    // read.
    auto onScreen = [&] {
        int n = 0;
        for (int i = 0; i < 500; ++i) n += panel->tileRect(i).intersects(area()->rect());
        return n;
    };
    area()->grab();
    const int shownAtTop = onScreen();
    ASSERT_GT(shownAtTop, 0);
    ASSERT_LT(shownAtTop, 10);
    // Only tiles on screen were read, and a second paint reads nothing more.
    EXPECT_EQ(panel->imageReadCount(), shownAtTop);
    area()->grab();  // painting again reads nothing new
    EXPECT_EQ(panel->imageReadCount(), shownAtTop);

    QScrollBar* bar = view()->verticalScrollBar();
    bar->setValue(bar->maximum());
    area()->grab();
    EXPECT_TRUE(panel->tileRect(499).intersects(area()->rect()));
    // Scrolling to the bottom adds reads for exactly the tiles now on screen, which must not
    // overlap those counted at the top.
    EXPECT_EQ(panel->imageReadCount(), shownAtTop + onScreen());

    // A new render (new file path) is read again; a file that is gone or
    // cannot be decoded leaves a plain tile and breaks nothing.
    const QString fresh = dir.filePath("fresh.png");
    ASSERT_TRUE(page.save(fresh));
    QFile garbage(dir.filePath("garbage.png"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture");
    garbage.close();
    const int before = panel->imageReadCount();
    // Three pages change files: 499 to a valid new file, 498 to undecodable bytes and 497 to a
    // path that does not exist.
    props.thumbnails[499].file = fresh;
    props.thumbnails[498].file = garbage.fileName();
    props.thumbnails[497].file = dir.filePath("missing.png");
    panel->refresh(props);
    area()->grab();
    // Two new reads, for the fresh and the garbage file; the missing path adds none.
    EXPECT_EQ(panel->imageReadCount(), before + 2);
    area()->grab();
    EXPECT_EQ(panel->imageReadCount(), before + 2);  // the bad file is not read on every paint
    click(498);
    // The tile with the undecodable picture still opens its page, 499.
    EXPECT_EQ(calls.opened, list({499}));
}

TEST(PageThumbnailsImageFor, NeedsAnEntryWhoseFileExistsNow) {
    QTemporaryDir dir;
    const QString file = dir.filePath("thumb_001.png");
    // An empty file is enough, since only existence is tested.
    QFile(file).open(QIODevice::WriteOnly);
    const QList<PageThumbnail> thumbnails = {{0, file}, {1, dir.filePath("thumb_002.png")}};
    // The path is returned only for a listed page whose file exists at the moment of the call;
    // index 1 is listed without a file, and index 2 is not listed.
    EXPECT_EQ(PageThumbnailsPanel::_imageFor(thumbnails, 0), file);
    EXPECT_EQ(PageThumbnailsPanel::_imageFor(thumbnails, 1), std::nullopt);
    EXPECT_EQ(PageThumbnailsPanel::_imageFor(thumbnails, 2), std::nullopt);  // shorter while rendering
    QFile::remove(file);
    EXPECT_EQ(PageThumbnailsPanel::_imageFor(thumbnails, 0), std::nullopt);
}

TEST_F(PageThumbnailsPanelTest, TheKeyboardWalksThePagesAndDeletesLikeTheBar) {
    props.currentPage = 2;
    show(5);
    // The panel's window must be active for the list to take keyboard focus.
    QApplication::setActiveWindow(panel.get());
    click(1);  // a plain click on page 2 gives the list the keyboard and sets the anchor
    ASSERT_TRUE(view()->hasFocus());
    calls.opened.clear();

    QTest::keyClick(view(), Qt::Key_Down);
    // Down from current page 2 opens page 3.
    EXPECT_EQ(calls.opened, QList<int>{3}) << "Down opens the next page";
    // The test plays the owner, moving the current page to 3 before the next key.
    props.currentPage = 3;
    panel->refresh(props);
    QTest::keyClick(view(), Qt::Key_Down, Qt::ShiftModifier);
    // Down moved the anchor to index 2, so Shift+Down to index 3 selects {2, 3} rather than {1, 2,
    // 3}.
    EXPECT_EQ(props.selection, (QSet<int>{2, 3})) << "Shift extends from the anchor, the page Down went to";
    QTest::keyClick(view(), Qt::Key_Home);
    EXPECT_EQ(calls.opened.last(), 1);
    // Home opens page 1 and clears the selection.
    EXPECT_TRUE(props.selection.isEmpty());

    props.currentPage = 4;
    panel->refresh(props);
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(calls.deletions.size(), 1);
    // Current page 4 is index 3, the page deleted.
    EXPECT_EQ(calls.deletions.last(), list({3})) << "without a selection: the current page";
    show(5, {0, 1, 2, 3, 4});
    QTest::keyClick(view(), Qt::Key_Delete);
    // With all five pages selected, Delete reports nothing and the count stays at 1.
    EXPECT_EQ(calls.deletions.size(), 1) << "never every page";
}
