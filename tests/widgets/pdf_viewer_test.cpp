// The PDF viewer driven like a user drives it: clicks, drags, keys, wheel.
#include "pdf/text_layer.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"
#include "support/hostile_files.h"
#include "support/rotated_pdf.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/page_render_cache.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/pdf_viewer/search_result.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace vellumor;
using testing_support::makePdf;
using testing_support::PdfPageSpec;

namespace {

// Runs the event loop until `condition` holds or `timeoutMs` passed.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    // QTest::qWaitFor keeps processing events and checks the condition again until it holds, then
    // returns true; it returns false once the time is up. The 15-second default gives slow renders
    // and loads time to finish without the test hanging forever.
    return QTest::qWaitFor(condition, timeoutMs);
}

// The size is in PDF points, and each string becomes one line of text on the page, in order; the
// list is moved into the spec.
PdfPageSpec page(QSizeF size, QStringList lines) {
    PdfPageSpec spec;
    spec.sizePoints = size;
    spec.lines = std::move(lines);
    return spec;
}

// The text layer's own geometry, read independently of the viewer.
class TextLayer {
public:
    // The QBuffer reads this object's own copy of the bytes, so _bytes is declared, and so built,
    // before _buffer, and _buffer before _document, which loads from it; reordering these members
    // would hand the buffer or the document an unbuilt object.
    explicit TextLayer(const QByteArray& bytes) : _bytes(bytes), _buffer(&_bytes) {
        _buffer.open(QIODevice::ReadOnly);
        _document.load(&_buffer);
    }
    // Bounding box of the first occurrence of `text` on the page (0-based).
    QRectF boxOf(int page, const QString& text) {
        // The first match is found in the page's plain text, and its character index and length
        // pick the selection. A missing string yields an empty rect, which callers check with
        // isEmpty before using it.
        const QString all = _document.getAllText(page).text();
        const qsizetype at = all.indexOf(text);
        if (at < 0) return {};
        // The rectangle is in the text layer's own page coordinates. The tests pass those same
        // coordinates to the viewer's mapFromPage, so both sides agree on the system without the
        // test converting anything.
        return _document.getSelectionAtIndex(page, int(at), int(text.size())).boundingRectangle();
    }
    // Union of all text on the page; on a page holding a single word this is that word's box.
    QRectF allTextBox(int page) { return _document.getAllText(page).boundingRectangle(); }

private:
    QByteArray _bytes;
    QBuffer _buffer;
    QPdfDocument _document;
};

// Bounding box of the dark (ink) pixels inside `area` of the image.
// The area is shrunk a little so that the dark field around a page never counts.
QRect inkBox(const QImage& image, const QRect& area) {
    // A null QRect united with another rect gives that rect, so the first dark pixel starts the
    // box and each later one widens it; no ink leaves it empty.
    QRect box;
    // Two pixels come off each side, then the rest is clipped to the image so pixel() is never
    // asked for a point outside it; for example an area at (10, 10) sized 100 x 100 is scanned as
    // (12, 12) sized 96 x 96.
    const QRect clipped = area.adjusted(2, 2, -2, -2) & image.rect();
    // Each pixel in the clipped area is tested, and a grey level under 128 counts as ink.
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

// Plain average of red, green and blue over the area clipped to the image; alpha is ignored.
QColor meanColour(const QImage& image, const QRect& area) {
    double r = 0, g = 0, b = 0;
    int n = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    // An area wholly outside the image gives no pixels, and returns an invalid colour instead of
    // dividing by zero.
    if (n == 0) return {};
    // The int casts truncate, so a mean of 127.9 becomes 127.
    return QColor(int(r / n), int(g / n), int(b / n));
}

// The controller is declared before the viewer, so it is destroyed after it and is still alive
// while the viewer is torn down.
class PdfViewerTest : public ::testing::Test {
protected:
    PdfViewerController controller;
    std::unique_ptr<PdfViewer> viewer;

    // Opens the bytes in a shown viewer of the given size and waits for the load report.
    bool open(const QByteArray& bytes, PdfViewerOptions options = {}, QSize size = {900, 800}) {
        // Assigning the new viewer destroys the previous one only after the new one is built,
        // which lets one test open several documents in turn with the same controller.
        viewer = std::make_unique<PdfViewer>(bytes, &controller, options);
        viewer->resize(size);
        viewer->show();
        // The spies are attached only after the viewer is built and shown, so this helper relies
        // on the load report arriving later through the event loop.
        QSignalSpy loaded(viewer.get(), &PdfViewer::documentLoaded);
        QSignalSpy failed(viewer.get(), &PdfViewer::loadFailed);
        // The result is true only when documentLoaded fired exactly once; a loadFailed report or a
        // timeout makes it false.
        return waitFor([&] { return loaded.count() > 0 || failed.count() > 0; }) && loaded.count() == 1;
    }

    // The wait ends once every page in view has its image, so a later screen grab shows rendered
    // pages.
    bool settle() { return waitFor([&] { return viewer->visiblePagesRendered(); }); }

    QImage screen() { return viewer->viewport()->grab().toImage(); }

    // The page number is 1-based and the point is in text-layer coordinates; the viewport point
    // comes back rounded to whole pixels.
    QPoint onScreen(int pageNumber, const QPointF& pagePoint) {
        return viewer->mapFromPage(pageNumber, pagePoint).toPoint();
    }

    // The move to the midpoint puts a move event between press and release, so the viewer sees a
    // real drag before the end position.
    void drag(const QPoint& from, const QPoint& to) {
        QWidget* target = viewer->viewport();
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QTest::mouseMove(target, (from + to) / 2);
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
    }
};

// ---------------------------------------------------------------------------
// Taps land where the text layer puts the word, at every zoom and rotation.

struct TapCase {
    // The /Rotate value written into the test page.
    int rotation;
    // Passed to the viewer as its initial zoom.
    double zoom;
};

// The fixture gives open() and the other helpers; the parameter supplies rotation and zoom.
class PdfViewerTapTest : public PdfViewerTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(PdfViewerTapTest, ClickOnAWordReportsTheTextLayersCoordinates) {
    const TapCase c = GetParam();
    // A small page with one word near its middle, so the word is on screen at any zoom.
    const QByteArray bytes =
        testing_support::withRotation(makePdf({page(QSizeF(152, 106), {QStringLiteral("Tap")})}), c.rotation);
    // The page starts at the case's zoom, so the mapping is checked at 0.5, 1 and 2.
    PdfViewerOptions options;
    options.initialZoom = c.zoom;
    // The larger 1000 x 800 window leaves room for the whole small page at the lower zooms.
    ASSERT_TRUE(open(bytes, options, QSize(1000, 800)));
    // Show the middle of the page.
    viewer->horizontalScrollBar()->setValue(viewer->horizontalScrollBar()->maximum() / 2);
    // Half of each scrollbar's maximum puts the middle of the content in view, which is where the
    // single word sits when zoomed in.
    viewer->verticalScrollBar()->setValue(viewer->verticalScrollBar()->maximum() / 2);
    ASSERT_TRUE(settle());

    // Find the word where it was drawn on screen, and click its middle.
    const QRect ink = inkBox(screen(), viewer->pageRectInViewport(1).toAlignedRect());
    ASSERT_FALSE(ink.isEmpty());
    QSignalSpy taps(viewer.get(), &PdfViewer::tapped);
    // The click point is the ink box's centre, in viewport coordinates.
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, ink.center());
    ASSERT_EQ(taps.count(), 1);
    // The first argument of the first emission is the tap's details.
    const auto tap = taps.at(0).at(0).value<PdfTapDetails>();

    // The expected position comes from a separate text layer; its page index 0 is the viewer's
    // page 1.
    const QPointF word = TextLayer(bytes).allTextBox(0).center();
    EXPECT_EQ(tap.page, 1);
    // One point of slack on each axis absorbs rounding to whole pixels.
    EXPECT_NEAR(tap.position.x(), word.x(), 1.0);
    EXPECT_NEAR(tap.position.y(), word.y(), 1.0);
}

// Each of the four rotations appears at least once, with zooms above and below 1.
INSTANTIATE_TEST_SUITE_P(ZoomsAndRotations, PdfViewerTapTest,
                         ::testing::Values(TapCase{0, 0.5}, TapCase{0, 1.0}, TapCase{0, 2.0}, TapCase{90, 1.0},
                                           TapCase{90, 2.0}, TapCase{180, 1.0}, TapCase{270, 0.5}));

// A click reports the point of the page as the user sees it, whatever the
// page's boxes and rotation: the fixtures' green square is at (360, 260)-(380, 280).
TEST_F(PdfViewerTest, TapsReportThePointOfThePageAsShownOnEveryKindOfPage) {
    // Each kind of page gets its own document, and open() replaces the previous viewer.
    for (testing_support::OddPage kind : testing_support::allOddPages()) {
        SCOPED_TRACE(testing_support::nameOf(kind).toStdString());
        ASSERT_TRUE(open(testing_support::makeOddPagePdf(kind)));
        ASSERT_TRUE(settle());
        // The square is the ink found within page 1's rectangle on screen.
        const QRect square = inkBox(screen(), viewer->pageRectInViewport(1).toAlignedRect());
        ASSERT_FALSE(square.isEmpty());
        QSignalSpy taps(viewer.get(), &PdfViewer::tapped);
        QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, square.center());
        ASSERT_EQ(taps.count(), 1);
        const auto tap = taps.at(0).at(0).value<PdfTapDetails>();
        // shownPosition is in the page as displayed, so the square's centre, (370, 270), is
        // expected whatever the page's boxes and rotation.
        EXPECT_NEAR(tap.shownPosition.x(), 370, 1.0);
        EXPECT_NEAR(tap.shownPosition.y(), 270, 1.0);
    }
}

TEST_F(PdfViewerTest, ClickOutsideThePagesIsNoTap) {
    // A 200-point page in a 600 x 900 viewport leaves empty space below the page to click on.
    ASSERT_TRUE(open(makePdf({page(QSizeF(200, 200), {QStringLiteral("Small")})}), {}, QSize(600, 900)));
    QSignalSpy taps(viewer.get(), &PdfViewer::tapped);
    const QRectF rect = viewer->pageRectInViewport(1);
    // 40 pixels under the page's bottom edge, at its horizontal centre, lies outside every page,
    // so no tap is expected.
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, QPoint(int(rect.center().x()), int(rect.bottom()) + 40));
    EXPECT_EQ(taps.count(), 0);
    // The same spy then counts one tap for a click at the page's centre, showing the first click
    // was ignored and not lost.
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_EQ(taps.count(), 1);
}

// ---------------------------------------------------------------------------
// Selection

TEST_F(PdfViewerTest, DragAcrossALineSelectsExactlyThatLine) {
    // Three lines, so a drag over the middle one can be checked against its neighbours.
    const QByteArray bytes = makePdf({page(QSizeF(400, 200), {QStringLiteral("Alpha beta gamma"),
                                                              QStringLiteral("Second line here"),
                                                              QStringLiteral("Third line text")})});
    ASSERT_TRUE(open(bytes));
    ASSERT_TRUE(settle());
    // The middle line's box from the independent text layer; the drag below is placed on it.
    const QRectF line = TextLayer(bytes).boxOf(0, QStringLiteral("Second line here"));
    ASSERT_FALSE(line.isEmpty());

    QSignalSpy changes(viewer.get(), &PdfViewer::textSelectionChanged);
    // The drag starts one point inside the line's left end and stops one point inside its right
    // end, both at the line's vertical centre.
    drag(onScreen(1, QPointF(line.left() + 1, line.center().y())), onScreen(1, QPointF(line.right() - 1, line.center().y())));

    // Press, moves and release together report the selection exactly once.
    ASSERT_EQ(changes.count(), 1);
    const auto selection = changes.at(0).at(0).value<PdfTextSelection>();
    EXPECT_EQ(selection.text, QStringLiteral("Second line here"));
    // page() is 1-based, while the text layer used page index 0.
    EXPECT_EQ(selection.page(), 1);
    ASSERT_EQ(selection.pieces.size(), 1);
    // The selected piece sits at the middle line's height, not at a neighbour's.
    EXPECT_NEAR(selection.pieces.first().boundingRect.center().y(), line.center().y(), 1.0);

    // Ctrl+C copies it; a click elsewhere clears it and says so.
    QTest::keyClick(viewer.get(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard gets exactly the selected text.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Second line here"));
    // Page point (380, 180) is near the bottom-right of the 400 x 200 page, away from all three
    // lines.
    QTest::mouseClick(viewer->viewport(), Qt::LeftButton, {}, onScreen(1, QPointF(380, 180)));
    // The click sends a second change, which carries an empty selection.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(1).at(0).value<PdfTextSelection>().isEmpty());
    // The controller's copy of the selection is cleared as well.
    EXPECT_TRUE(controller.selection().isEmpty());
}

// Two lines, so a drag can run from the first line into the second.
TEST_F(PdfViewerTest, DragOverTwoLinesSelectsBoth) {
    const QByteArray bytes =
        makePdf({page(QSizeF(400, 200), {QStringLiteral("Alpha beta gamma"), QStringLiteral("Second line here")})});
    ASSERT_TRUE(open(bytes));
    ASSERT_TRUE(settle());
    TextLayer layer(bytes);
    const QRectF beta = layer.boxOf(0, QStringLiteral("beta"));
    const QRectF line = layer.boxOf(0, QStringLiteral("line"));
    QSignalSpy changes(viewer.get(), &PdfViewer::textSelectionChanged);
    // The drag runs from just inside the start of "beta" to just inside the end of "line", half a
    // point in from each edge.
    drag(onScreen(1, QPointF(beta.left() + 0.5, beta.center().y())), onScreen(1, QPointF(line.right() - 0.5, line.center().y())));
    ASSERT_EQ(changes.count(), 1);
    // simplified() folds the line break into a space for comparison; the clipboard check below
    // keeps the break.
    const QString text = changes.at(0).at(0).value<PdfTextSelection>().text.simplified();
    EXPECT_EQ(text, QStringLiteral("beta gamma Second line"));
    // Copied with plain line feeds.
    QTest::keyClick(viewer.get(), Qt::Key_C, Qt::ControlModifier);
    // The copied text ends each line with a lone line feed.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta gamma\nSecond line"));
}

TEST_F(PdfViewerTest, DragAcrossPagesSelectsTheTextOfBoth) {
    // Two pages, one line each, so the drag crosses a page boundary.
    const QByteArray bytes = makePdf({page(QSizeF(300, 120), {QStringLiteral("One two three")}),
                                      page(QSizeF(300, 120), {QStringLiteral("Four five six")})});
    ASSERT_TRUE(open(bytes));
    ASSERT_TRUE(settle());
    TextLayer layer(bytes);
    const QRectF two = layer.boxOf(0, QStringLiteral("two"));
    const QRectF five = layer.boxOf(1, QStringLiteral("five"));
    QSignalSpy changes(viewer.get(), &PdfViewer::textSelectionChanged);
    // The drag starts on page 1 and ends on page 2, both at their 1-based page numbers.
    drag(onScreen(1, QPointF(two.left() + 0.5, two.center().y())), onScreen(2, QPointF(five.right() - 0.5, five.center().y())));
    ASSERT_EQ(changes.count(), 1);
    const auto selection = changes.at(0).at(0).value<PdfTextSelection>();
    // Each page touched gives one piece.
    ASSERT_EQ(selection.pieces.size(), 2);
    EXPECT_EQ(selection.pieces.at(0).page, 1);
    // trimmed() is used because a piece may carry surrounding whitespace.
    EXPECT_EQ(selection.pieces.at(0).text.trimmed(), QStringLiteral("two three"));
    EXPECT_EQ(selection.pieces.at(1).page, 2);
    EXPECT_EQ(selection.pieces.at(1).text.trimmed(), QStringLiteral("Four five"));
    // The selection's page is the first piece's page.
    EXPECT_EQ(selection.page(), 1);
}

TEST_F(PdfViewerTest, DraggingBelowTheViewScrollsAndKeepsSelecting) {
    const QByteArray bytes = testing_support::makeNumberedPdf(6, 3);
    // A 500-pixel-high viewport is short enough that the pages run well past its bottom.
    ASSERT_TRUE(open(bytes, {}, QSize(700, 500)));
    const QRectF first = TextLayer(bytes).boxOf(0, QStringLiteral("Page 1"));
    QWidget* target = viewer->viewport();
    // The press lands half a point inside the start of "Page 1" on the first page.
    const QPoint start = onScreen(1, QPointF(first.left() + 0.5, first.center().y()));
    QTest::mousePress(target, Qt::LeftButton, {}, start);
    QTest::mouseMove(target, start + QPoint(40, 40));
    // The pointer is held 60 pixels below the viewport while the button is still down; the viewer
    // is expected to keep scrolling on its own.
    QTest::mouseMove(target, QPoint(start.x() + 40, target->height() + 60));
    // waitFor runs the event loop, so scrolling that happens only through events can reach page 3.
    ASSERT_TRUE(waitFor([&] { return controller.pageNumber() >= 3; }));
    const QPoint end(start.x() + 40, target->height() + 60);
    // The release happens at the same point outside the viewport.
    QTest::mouseRelease(target, Qt::LeftButton, {}, end);
    const PdfTextSelection selection = controller.selection();
    ASSERT_GE(selection.pieces.size(), 2);
    // The selection starts at the pressed word and runs onto page 2.
    EXPECT_TRUE(selection.text.startsWith(QStringLiteral("Page 1")));
    EXPECT_TRUE(selection.text.contains(QStringLiteral("Page 2")));
}

// A single line, so the double-click has one word to pick.
TEST_F(PdfViewerTest, DoubleClickSelectsTheWord) {
    const QByteArray bytes = makePdf({page(QSizeF(400, 200), {QStringLiteral("Alpha beta gamma")})});
    ASSERT_TRUE(open(bytes));
    ASSERT_TRUE(settle());
    const QRectF beta = TextLayer(bytes).boxOf(0, QStringLiteral("beta"));
    QSignalSpy changes(viewer.get(), &PdfViewer::textSelectionChanged);
    // The double-click lands at the centre of "beta", mapped from the text layer.
    QTest::mouseDClick(viewer->viewport(), Qt::LeftButton, {}, onScreen(1, beta.center()));
    // A double-click may report more than once, so only the last report is checked.
    ASSERT_GE(changes.count(), 1);
    EXPECT_EQ(changes.last().at(0).value<PdfTextSelection>().text, QStringLiteral("beta"));
    EXPECT_EQ(controller.selection().text, QStringLiteral("beta"));
}

TEST_F(PdfViewerTest, SelectionOnARotatedPageFindsTheWordUnderThePointer) {
    // The same one-line page, turned 90 degrees by its /Rotate.
    const QByteArray bytes = testing_support::withRotation(
        makePdf({page(QSizeF(400, 200), {QStringLiteral("Alpha beta gamma")})}), 90);
    ASSERT_TRUE(open(bytes));
    ASSERT_TRUE(settle());
    // The text-layer box is unrotated, and mapFromPage turns it to where the word is shown.
    const QRectF beta = TextLayer(bytes).boxOf(0, QStringLiteral("beta"));
    QTest::mouseDClick(viewer->viewport(), Qt::LeftButton, {}, onScreen(1, beta.center()));
    EXPECT_EQ(controller.selection().text, QStringLiteral("beta"));
    // The piece's bounds on the page as shown are where the program's own
    // text layer (which speaks that system) has the word.
    ASSERT_EQ(controller.selection().pieces.size(), 1);
    // shownBoundingRect is in the page as displayed, the same system as pdf::TextLayer's
    // rectangles.
    const QRectF shown = controller.selection().pieces.first().shownBoundingRect;
    const QList<QRectF> expected = vellumor::pdf::TextLayer(bytes).selectionRects(0, QStringLiteral("beta"));
    ASSERT_EQ(expected.size(), 1);
    EXPECT_NEAR(shown.center().x(), expected.first().center().x(), 1.5);
    EXPECT_NEAR(shown.center().y(), expected.first().center().y(), 1.5);
    // Width gets more slack than position, three points against one and a half.
    EXPECT_NEAR(shown.width(), expected.first().width(), 3.0);
}

// ---------------------------------------------------------------------------
// Search

class PdfViewerSearchTest : public PdfViewerTest {
protected:
    // Five A4 pages; "needle" is on pages 1, 3 and 5.
    QByteArray fivePages() {
        // Each page gets its number and a filler line; only odd pages add the needle line.
        QList<PdfPageSpec> pages;
        for (int i = 1; i <= 5; ++i) {
            QStringList lines{QStringLiteral("Page %1").arg(i), QStringLiteral("Some filler words")};
            // Odd i puts "needle" on pages 1, 3 and 5, which are indices 0, 2 and 4.
            if (i % 2 == 1) lines << QStringLiteral("A needle in the hay");
            pages << page(QSizeF(595, 842), lines);
        }
        // All five pages are A4, 595 x 842 points.
        return makePdf(pages);
    }
};

TEST_F(PdfViewerSearchTest, CountsStepsAndWraps) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    // Upper-case "NEEDLE" still finds the matches, so the search defaults to ignoring case.
    std::shared_ptr<PdfSearchResult> result = controller.searchText(QStringLiteral("NEEDLE"));
    // The search finishes later, through the event loop, so its result is polled.
    ASSERT_TRUE(waitFor([&] { return result->isFinished(); }));
    EXPECT_TRUE(result->hasMatches());
    EXPECT_EQ(result->totalMatches(), 3);
    // currentMatch is 1-based and starts at the first match.
    EXPECT_EQ(result->currentMatch(), 1);
    QList<int> pages;
    for (const PdfSearchMatch& match : result->matches()) pages << match.page;
    // Match pages are 0-based indices.
    EXPECT_EQ(pages, (QList<int>{0, 2, 4}));

    result->nextMatch();
    EXPECT_EQ(result->currentMatch(), 2);
    result->nextMatch();
    EXPECT_EQ(result->currentMatch(), 3);
    // The view follows the current match.
    EXPECT_EQ(controller.pageNumber(), 5);
    result->nextMatch();
    // Stepping past the last match wraps to the first, and the view goes back to page 1.
    EXPECT_EQ(result->currentMatch(), 1);
    EXPECT_EQ(controller.pageNumber(), 1);
    result->previousMatch();
    // Stepping back from the first match wraps to the last.
    EXPECT_EQ(result->currentMatch(), 3);
}

TEST_F(PdfViewerSearchTest, CaseSensitiveSearchCanFindNothing) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    // The second argument true makes the search case-sensitive, so "NEEDLE" finds nothing.
    std::shared_ptr<PdfSearchResult> result = controller.searchText(QStringLiteral("NEEDLE"), true);
    ASSERT_TRUE(waitFor([&] { return result->isFinished(); }));
    EXPECT_FALSE(result->hasMatches());
    EXPECT_EQ(result->totalMatches(), 0);
    // Zero marks "no current match".
    EXPECT_EQ(result->currentMatch(), 0);
    result->nextMatch();  // nothing to step to
    // Stepping with no matches leaves the count at 0.
    EXPECT_EQ(result->currentMatch(), 0);

    // The lower-case search finds all three matches.
    std::shared_ptr<PdfSearchResult> exact = controller.searchText(QStringLiteral("needle"), true);
    ASSERT_TRUE(waitFor([&] { return exact->isFinished(); }));
    EXPECT_EQ(exact->totalMatches(), 3);
    // Starting a new search cleared the old one.
    EXPECT_TRUE(result->isCleared());
}

TEST_F(PdfViewerSearchTest, HighlightsAppearAndClearingRemovesThem) {
    const QByteArray bytes = fivePages();
    ASSERT_TRUE(open(bytes, {}, QSize(700, 600)));
    ASSERT_TRUE(settle());
    const QRectF box = TextLayer(bytes).boxOf(0, QStringLiteral("needle"));
    // The needle's box is mapped to the screen and shrunk by a pixel, so only pixels under the
    // word are averaged.
    const QRect area = QRectF(viewer->mapFromPage(1, box.topLeft()), viewer->mapFromPage(1, box.bottomRight()))
                           .toAlignedRect()
                           .adjusted(1, 1, -1, -1);
    // The colour before any search is the baseline.
    const QColor before = meanColour(screen(), area);

    std::shared_ptr<PdfSearchResult> result = controller.searchText(QStringLiteral("needle"));
    ASSERT_TRUE(waitFor([&] { return result->isFinished(); }));
    ASSERT_TRUE(settle());
    const QColor highlighted = meanColour(screen(), area);
    // A blue shift of more than 30 on 0-255 counts as highlighted.
    EXPECT_GT(std::abs(highlighted.blue() - before.blue()), 30) << "the current match is drawn over the text";

    // Another match is drawn in the ordinary colour, which differs from the current one.
    result->nextMatch();
    // nextMatch moved the view to page 3; jumping back to page 1 shows the first match again in
    // the area measured earlier.
    viewer->jumpToPage(1);
    ASSERT_TRUE(settle());
    const QColor ordinary = meanColour(screen(), area);
    // The ordinary match colour differs from both the current-match colour and the unhighlighted
    // text.
    EXPECT_NE(ordinary, highlighted);
    EXPECT_NE(ordinary, before);

    controller.clearSearch();
    // Clearing empties the result and detaches it from the viewer.
    EXPECT_TRUE(result->isCleared());
    EXPECT_EQ(result->totalMatches(), 0);
    EXPECT_EQ(viewer->searchResult(), nullptr);
    // The screen is back to its unhighlighted colour.
    EXPECT_EQ(meanColour(screen(), area), before);
}

TEST_F(PdfViewerSearchTest, SearchStartedBeforeTheDocumentLoadedStillRuns) {
    // open() is not used here, so the search is started before any load report.
    viewer = std::make_unique<PdfViewer>(fivePages(), &controller);
    viewer->resize(700, 600);
    viewer->show();
    std::shared_ptr<PdfSearchResult> result = controller.searchText(QStringLiteral("needle"));
    // The search cannot finish before the document has loaded.
    EXPECT_FALSE(result->isFinished());
    ASSERT_TRUE(waitFor([&] { return result->isFinished(); }));
    // It still finds all three matches once loading ends.
    EXPECT_EQ(result->totalMatches(), 3);
}

// ---------------------------------------------------------------------------
// Page, zoom, keyboard and wheel

class PdfViewerNavigationTest : public PdfViewerTest {
protected:
    // Five numbered pages.
    QByteArray fivePages() { return testing_support::makeNumberedPdf(5); }
};

TEST_F(PdfViewerNavigationTest, StartsAtTheGivenPageAndZoom) {
    // Positional options: start on page 4 at zoom 1.5 with no password.
    viewer = std::make_unique<PdfViewer>(fivePages(), &controller, PdfViewerOptions{4, 1.5, {}});
    // Unlike open(), the spies are attached before show, so the start-up page report is caught
    // too.
    QSignalSpy loaded(viewer.get(), &PdfViewer::documentLoaded);
    QSignalSpy pages(viewer.get(), &PdfViewer::pageChanged);
    viewer->resize(700, 600);
    viewer->show();
    ASSERT_TRUE(waitFor([&] { return loaded.count() == 1; }));
    // The load report carries the page count.
    EXPECT_EQ(loaded.at(0).at(0).toInt(), 5);
    EXPECT_EQ(controller.pageCount(), 5);
    EXPECT_EQ(controller.pageNumber(), 4);
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), 1.5);
    ASSERT_GE(pages.count(), 1);
    // The last page report names the starting page.
    EXPECT_EQ(pages.last().at(0).toInt(), 4);
}

TEST_F(PdfViewerNavigationTest, ReportsPageAndZoomChanges) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    QSignalSpy pages(viewer.get(), &PdfViewer::pageChanged);
    QSignalSpy zooms(viewer.get(), &PdfViewer::zoomChanged);

    controller.jumpToPage(3);
    // jumpToPage reports at once, with no event loop between the call and the check.
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.last().at(0).toInt(), 3);
    EXPECT_EQ(controller.pageNumber(), 3);

    controller.setZoomLevel(2.0);
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_DOUBLE_EQ(zooms.last().at(0).toDouble(), 2.0);
    // Zooming keeps the same page in view.
    EXPECT_EQ(controller.pageNumber(), 3);
    // Setting the zoom it already has sends no report.
    controller.setZoomLevel(2.0);  // no change, no report
    EXPECT_EQ(zooms.count(), 1);
    controller.setZoomLevel(100);
    // An out-of-range zoom is clamped to maxZoom.
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), PdfViewerController::maxZoom);
}

TEST_F(PdfViewerNavigationTest, JumpingAtLowZoomReportsThePageJumpedTo) {
    // Several pages fit on screen: the page jumped to must be the one reported.
    ASSERT_TRUE(open(testing_support::makeNumberedPdf(12), PdfViewerOptions{1, 0.3, {}}, QSize(900, 900)));
    for (int page : {2, 7, 5, 11}) {
        controller.jumpToPage(page);
        EXPECT_EQ(controller.pageNumber(), page);
    }
}

TEST_F(PdfViewerNavigationTest, AtZoomOneThePageFillsTheWidth) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    // At zoom 1 the page nearly fills the viewport: over 90 percent of its width, never more.
    const QRectF rect = viewer->pageRectInViewport(1);
    const int width = viewer->viewport()->width();
    EXPECT_GT(rect.width(), width * 0.9);
    EXPECT_LE(rect.width(), width);
    controller.setZoomLevel(0.5);
    // Halving the zoom halves the page width, within a pixel.
    EXPECT_NEAR(viewer->pageRectInViewport(1).width(), rect.width() / 2, 1.0);
}

TEST_F(PdfViewerNavigationTest, KeysScrollThroughTheDocument) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    QScrollBar* bar = viewer->verticalScrollBar();
    QTest::keyClick(viewer.get(), Qt::Key_End);
    // End scrolls to the very bottom and makes page 5 current.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(controller.pageNumber(), 5);
    QTest::keyClick(viewer.get(), Qt::Key_Home);
    // Home returns to the top and page 1.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(controller.pageNumber(), 1);
    QTest::keyClick(viewer.get(), Qt::Key_Down);
    // One Down step from 0, so afterArrow is the size of one arrow step.
    const int afterArrow = bar->value();
    EXPECT_GT(afterArrow, 0);
    QTest::keyClick(viewer.get(), Qt::Key_PageDown);
    const int afterPage = bar->value();
    // Page Down moves by more than half a viewport.
    EXPECT_GT(afterPage - afterArrow, viewer->viewport()->height() / 2);
    QTest::keyClick(viewer.get(), Qt::Key_Space);
    EXPECT_GT(bar->value(), afterPage);
    QTest::keyClick(viewer.get(), Qt::Key_Space, Qt::ShiftModifier);
    // Shift+Space moves back exactly as far as Space moved forward.
    EXPECT_EQ(bar->value(), afterPage);
    QTest::keyClick(viewer.get(), Qt::Key_Up);
    // Up undoes one arrow step, whose size was afterArrow minus the starting value 0.
    EXPECT_EQ(bar->value(), afterPage - (afterArrow - 0));
}

TEST_F(PdfViewerNavigationTest, CtrlWheelZoomsUnlessTheEditorClaimedTheWheel) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    QSignalSpy zooms(viewer.get(), &PdfViewer::zoomChanged);
    const QPointF at(300, 300);
    // An angle delta of (0, 120) is one wheel notch up; the return value says whether the viewer
    // accepted the event.
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, viewer->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewer->viewport(), &event);
        return event.isAccepted();
    };
    // Ctrl+wheel is accepted and zooms in by one step, above the starting 1.0.
    EXPECT_TRUE(wheel(Qt::ControlModifier));
    ASSERT_EQ(zooms.count(), 1);
    EXPECT_GT(controller.zoomLevel(), 1.0);
    // A pinch spreading by half again zooms by half again.
    const double beforePinch = controller.zoomLevel();
    // A zoom gesture with value 0.5 is expected to multiply the zoom by 1.5.
    QNativeGestureEvent spread(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                               viewer->viewport()->mapToGlobal(at), 0.5, QPointF());
    QApplication::sendEvent(viewer->viewport(), &spread);
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), beforePinch * 1.5);
    ASSERT_EQ(zooms.count(), 2);

    // Once the wheel is claimed, Ctrl- and Shift-wheel events are left unaccepted and change
    // nothing.
    controller.setWheelClaimed(true);
    const double zoom = controller.zoomLevel();
    EXPECT_FALSE(wheel(Qt::ControlModifier));
    EXPECT_FALSE(wheel(Qt::ShiftModifier));
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), zoom);
    EXPECT_EQ(zooms.count(), 2);
    // Nor does a pinch.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              viewer->viewport()->mapToGlobal(at), 0.5, QPointF());
    // A pinch while the wheel is claimed leaves the zoom as it was.
    QApplication::sendEvent(viewer->viewport(), &pinch);
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), zoom);
    // Plain scrolling still works while the wheel is claimed.
    const int before = viewer->verticalScrollBar()->value();
    // A delta of -120 is one notch down with no modifier, so it scrolls the view down.
    QWheelEvent down(at, viewer->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer->viewport(), &down);
    EXPECT_GT(viewer->verticalScrollBar()->value(), before);
}

TEST_F(PdfViewerNavigationTest, AHiddenViewerLetsItsImagesGoAndRendersAgainWhenShown) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    ASSERT_TRUE(settle());
    // Once settled, rendered images hold memory.
    EXPECT_GT(viewer->renderCacheBytes(), 0);
    viewer->hide();
    // Hiding drops every image straight away.
    EXPECT_EQ(viewer->renderCacheBytes(), 0);
    viewer->show();
    EXPECT_TRUE(settle());
    // Showing again renders the visible pages anew.
    EXPECT_GT(viewer->renderCacheBytes(), 0);
}

TEST_F(PdfViewerNavigationTest, ControllerKeepsTheLastStateAcrossViewers) {
    ASSERT_TRUE(open(fivePages(), {}, QSize(700, 600)));
    controller.jumpToPage(4);
    controller.setZoomLevel(1.25);
    // Destroying the viewer detaches it from the controller.
    viewer.reset();
    EXPECT_EQ(controller.viewer(), nullptr);
    EXPECT_EQ(controller.pageNumber(), 4);
    // The controller still reports the page and zoom last set.
    EXPECT_DOUBLE_EQ(controller.zoomLevel(), 1.25);
    std::shared_ptr<PdfSearchResult> none = controller.searchText(QStringLiteral("Page"));
    // With no viewer, a search returns a result that is already finished and empty.
    EXPECT_TRUE(none->isFinished());
    EXPECT_FALSE(none->hasMatches());
}

// ---------------------------------------------------------------------------
// Load failures

TEST_F(PdfViewerTest, DamagedBytesReportLoadFailed) {
    QByteArray damaged = testing_support::makeNumberedPdf(2);
    // Keeping a third of the file and overwriting its first eight bytes leaves it unreadable as a
    // PDF.
    damaged.truncate(damaged.size() / 3);
    damaged.replace(0, 8, "garbage!");
    viewer = std::make_unique<PdfViewer>(damaged, &controller);
    QSignalSpy failed(viewer.get(), &PdfViewer::loadFailed);
    QSignalSpy loaded(viewer.get(), &PdfViewer::documentLoaded);
    // A search started before loading ends must be finished by the failure.
    std::shared_ptr<PdfSearchResult> pendingSearch = controller.searchText(QStringLiteral("Page"));
    viewer->show();
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; }));
    // The failure carries a sentence for the user.
    EXPECT_EQ(failed.at(0).at(0).toString(),
              QStringLiteral("The PDF could not be opened because it is damaged or not a PDF file."));
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_EQ(viewer->state(), PdfViewer::State::failed);
    // A search started while it was loading ends instead of spinning forever.
    EXPECT_TRUE(pendingSearch->isFinished());
    EXPECT_FALSE(pendingSearch->hasMatches());
    // With no document, the page number is 0.
    EXPECT_EQ(controller.pageNumber(), 0);
}

class PdfViewerCorpusTest : public PdfViewerTest {
protected:
    void SetUp() override {
        // Without the corpus index the whole fixture's tests are skipped; the macro is a string
        // literal joined to the path at compile time.
        if (!QFileInfo::exists(QStringLiteral(VELLUMOR_CORPUS_DIR "/INDEX.md")))
            GTEST_SKIP() << "the PDF corpus is not present";
    }
    static QByteArray read(const QString& relative) {
        QFile file(QStringLiteral(VELLUMOR_CORPUS_DIR "/") + relative);
        // An unreadable file gives empty bytes; the tests check for that before use.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The load report of a viewer for the bytes: empty on success.
    QString loadOutcome(const QByteArray& bytes, const QString& password) {
        // Options: page 1, zoom 1.0, and the given password.
        viewer = std::make_unique<PdfViewer>(bytes, &controller, PdfViewerOptions{1, 1.0, password});
        QSignalSpy failed(viewer.get(), &PdfViewer::loadFailed);
        QSignalSpy loaded(viewer.get(), &PdfViewer::documentLoaded);
        viewer->resize(600, 500);
        viewer->show();
        // A timeout returns a marker unlike any real message, so a missing report can be told
        // apart.
        if (!waitFor([&] { return failed.count() + loaded.count() > 0; })) return QStringLiteral("(no report)");
        // An empty string means the document loaded.
        return failed.isEmpty() ? QString() : failed.at(0).at(0).toString();
    }
};

TEST_F(PdfViewerCorpusTest, PasswordProtectedDocuments) {
    const QByteArray bytes = read(QStringLiteral("encrypted-user-password/libreoffice-writer-password.pdf"));
    ASSERT_FALSE(bytes.isEmpty());
    // No password, a wrong one and the right one each give their own outcome.
    EXPECT_EQ(loadOutcome(bytes, {}), QStringLiteral("This PDF is protected by a password."));
    EXPECT_EQ(loadOutcome(bytes, QStringLiteral("wrong")), QStringLiteral("The password for this PDF is incorrect."));
    EXPECT_EQ(loadOutcome(bytes, QStringLiteral("openpassword")), QString());
    // The page count is the one from the last successful load.
    EXPECT_EQ(controller.pageCount(), 1);
    EXPECT_TRUE(settle());

    // AES-256 with a user password, 30 pages.
    const QByteArray aes = read(QStringLiteral("encrypted-user-password/enc-XI-R6,V5,U=view,O=master.pdf"));
    EXPECT_EQ(loadOutcome(aes, QStringLiteral("view")), QString());
    // The second file opens with its password and reports all 30 pages.
    EXPECT_EQ(controller.pageCount(), 30);
    // Owner-only protection opens without a password.
    EXPECT_EQ(loadOutcome(read(QStringLiteral("encrypted-owner-only/enc-XI-R6,V5,O=master.pdf")), {}), QString());
}

TEST_F(PdfViewerCorpusTest, DamagedFilesEitherOpenOrReportClearly) {
    const QDir folder(QStringLiteral(VELLUMOR_CORPUS_DIR "/damaged-malformed"));
    // Every PDF in the folder must either load or fail with a message ending in a full stop; none
    // may leave the viewer silent.
    for (const QString& name : folder.entryList({QStringLiteral("*.pdf")}, QDir::Files)) {
        SCOPED_TRACE(name.toStdString());
        const QString outcome = loadOutcome(read(QStringLiteral("damaged-malformed/") + name), {});
        EXPECT_NE(outcome, QStringLiteral("(no report)"));
        if (!outcome.isEmpty()) EXPECT_TRUE(outcome.endsWith(QLatin1Char('.')));
    }
    // One named file is expected to give exactly the "damaged or not a PDF" message.
    EXPECT_EQ(loadOutcome(read(QStringLiteral("damaged-malformed/bad1.pdf")), {}),
              QStringLiteral("The PDF could not be opened because it is damaged or not a PDF file."));
}

TEST_F(PdfViewerCorpusTest, OpensTwoThousandPagesAndReachesTheLast) {
    const QByteArray bytes = read(QStringLiteral("large/generated-geotopo-x18-2106pages.pdf"));
    ASSERT_FALSE(bytes.isEmpty());
    ASSERT_TRUE(open(bytes, {}, QSize(800, 700)));
    // All 2106 pages are counted on load.
    EXPECT_EQ(controller.pageCount(), 2106);
    ASSERT_TRUE(settle());
    // The spy is attached after the first settle, so only renders caused by the jump to the end
    // are checked.
    QSignalSpy rendered(viewer.get(), &PdfViewer::pageRendered);
    QTest::keyClick(viewer.get(), Qt::Key_End);
    EXPECT_EQ(controller.pageNumber(), 2106);
    ASSERT_TRUE(settle());
    bool lastRendered = false;
    // pageRendered carries the 1-based page number; any emission for page 2106 is enough.
    for (const QList<QVariant>& args : rendered) lastRendered |= args.at(0).toInt() == 2106;
    EXPECT_TRUE(lastRendered);
}

TEST_F(PdfViewerCorpusTest, TapsOnRotatedCorpusPagesHitTheirText) {
    // Arabic text on pages turned by their /Rotate.
    const QByteArray bytes = read(QStringLiteral("non-latin/habibi-rotated.pdf"));
    ASSERT_FALSE(bytes.isEmpty());
    TextLayer layer(bytes);
    // Each page is opened in its own viewer, starting on that page.
    for (int pageNumber = 1; pageNumber <= 4; ++pageNumber) {
        SCOPED_TRACE(pageNumber);
        // Small enough that the whole page is on screen.
        ASSERT_TRUE(open(bytes, PdfViewerOptions{pageNumber, 0.6, {}}, QSize(900, 1100)));
        ASSERT_TRUE(settle());
        const QRectF text = layer.allTextBox(pageNumber - 1);
        ASSERT_FALSE(text.isEmpty());
        const QRect ink = inkBox(screen(), viewer->pageRectInViewport(pageNumber).toAlignedRect());
        ASSERT_FALSE(ink.isEmpty());
        // The text layer's box, shown on screen, covers where the ink is.
        const QRectF mapped = QRectF(viewer->mapFromPage(pageNumber, text.topLeft()),
                                     viewer->mapFromPage(pageNumber, text.bottomRight()))
                                  .normalized();
        // The text box, grown by 3 pixels, must hold the ink's centre.
        EXPECT_TRUE(mapped.adjusted(-3, -3, 3, 3).contains(QRectF(ink).center())) << "ink " << ink.x() << "," << ink.y();
    }
}

}  // namespace

// A page 14,400 inches on a side (the largest a PDF page may be) at the
// highest zoom would be millions of pixels square: the whole-page image stays
// within its cap, the part on screen gets a sharp detail, and the page shows.
TEST_F(PdfViewerTest, AHugePageAtTheHighestZoomRendersWithinTheCap) {
    // The argument is the page's side in inches.
    ASSERT_TRUE(open(testing_support::hugePagePdf(14'400)));
    // The zoom is set on the viewer itself, at the controller's upper limit.
    viewer->setZoom(PdfViewerController::maxZoom);
    ASSERT_TRUE(settle());
    // The viewport size in device pixels, the unit the cache's pixel limits are in.
    const QSize viewport = viewer->viewport()->size() * viewer->devicePixelRatioF();
    const qint64 detailPixels =
        qint64(viewport.width() + 2 * PageRenderCache::detailMargin) * (viewport.height() + 2 * PageRenderCache::detailMargin);
    EXPECT_GT(viewer->renderCacheBytes(), 0);
    // At four bytes a pixel, the cache holds at most the capped whole-page image plus one detail
    // image.
    EXPECT_LE(viewer->renderCacheBytes(), (PageRenderCache::maxPagePixels + detailPixels) * 4);
    // The page's blue fill is what the viewport shows.
    const QColor shown = meanColour(screen(), QRect(QPoint(0, 0), viewer->viewport()->size()));
    EXPECT_LT(shown.red(), 40);
    // Little red and strong blue show the page's blue fill reached the screen.
    EXPECT_GT(shown.blue(), 200);
}
