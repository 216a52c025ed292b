// Page layout and the mapping between page coordinates and the screen.
#include "widgets/pdf_viewer/page_layout.h"

#include <gtest/gtest.h>

using namespace vellumor;

namespace {

constexpr double tolerance = 1e-6;

void expectNear(const QPointF& actual, const QPointF& expected) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
}

// A 400 x 600 point page (unrotated) shown with the given /Rotate.
PageGeometry page400x600(int rotation, QPointF cropOrigin = {}) {
    PageGeometry page;
    page.rotation = rotation;
    page.size = (rotation % 180) ? QSizeF(600, 400) : QSizeF(400, 600);
    page.cropOrigin = cropOrigin;
    return page;
}

}  // namespace

// One PDF user-space point, (100, 50) in the 400 x 600 box: where the text
// layer puts it (x, displayed height - y) and where it is shown once the page
// is turned clockwise by its rotation.
struct MappingCase {
    int rotation;
    QPointF textLayer;
    QPointF displayed;
};

class PageMappingTest : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PageMappingTest, PageToDisplayAndBack) {
    const MappingCase c = GetParam();
    const PageGeometry page = page400x600(c.rotation);
    expectNear(pageToDisplay(page, c.textLayer), c.displayed);
    expectNear(displayToPage(page, c.displayed), c.textLayer);
}

INSTANTIATE_TEST_SUITE_P(Rotations, PageMappingTest,
                         ::testing::Values(MappingCase{0, {100, 550}, {100, 550}},
                                           // bottom-left corner goes to the top-left
                                           MappingCase{90, {100, 350}, {50, 100}},
                                           MappingCase{180, {100, 550}, {300, 50}},
                                           MappingCase{270, {100, 350}, {550, 300}}));

TEST(PageMapping, CropBoxOriginShiftsTheShownPage) {
    // The visible box starts at (20, 30) in user space: user point (120, 80)
    // is 100 right of the box's left edge and 50 above its bottom.
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const PageGeometry shifted = page400x600(rotation, QPointF(20, 30));
        const PageGeometry plain = page400x600(rotation);
        const double displayedHeight = shifted.size.height();
        const QPointF textLayer(120, displayedHeight - 80);
        const QPointF plainTextLayer(100, displayedHeight - 50);
        expectNear(pageToDisplay(shifted, textLayer), pageToDisplay(plain, plainTextLayer));
        expectNear(displayToPage(shifted, pageToDisplay(shifted, textLayer)), textLayer);
    }
}

TEST(PageMapping, NormalisesRotationLikeRenderers) {
    EXPECT_EQ(normalisedRotation(0), 0);
    EXPECT_EQ(normalisedRotation(90), 90);
    EXPECT_EQ(normalisedRotation(450), 90);
    EXPECT_EQ(normalisedRotation(-90), 270);
    EXPECT_EQ(normalisedRotation(-180), 180);
    EXPECT_EQ(normalisedRotation(45), 0);
}

// Layout: the widest page fills the viewport (less the margins) at zoom 1.
struct LayoutCase {
    int rotation;
    double zoom;
};

class PageLayoutMappingTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PageLayoutMappingTest, MapsPagePointsToContentAndBack) {
    const LayoutCase c = GetParam();
    PageLayout layout;
    layout.setViewportWidth(824);  // 800 between the margins
    layout.setZoom(c.zoom);
    layout.setPages({page400x600(0), page400x600(c.rotation)});

    const double widest = c.rotation % 180 ? 600 : 400;
    const double scale = c.zoom * 800 / widest;
    EXPECT_NEAR(layout.scale(), scale, tolerance);

    const QRectF second = layout.pageRect(1);
    EXPECT_NEAR(second.top(), PageLayout::margin + 600 * scale + PageLayout::gap, tolerance);
    EXPECT_NEAR(second.width(), layout.page(1).size.width() * scale, tolerance);
    EXPECT_NEAR(second.center().x(), layout.contentSize().width() / 2, tolerance);

    // The displayed top-left corner of the second page and a point inside it.
    const QPointF textLayer = displayToPage(layout.page(1), QPointF(0, 0));
    expectNear(layout.pageToContent(1, textLayer), second.topLeft());
    const QPointF inside = displayToPage(layout.page(1), QPointF(30, 70));
    expectNear(layout.pageToContent(1, inside), second.topLeft() + QPointF(30, 70) * scale);
    expectNear(layout.contentToPage(1, second.topLeft() + QPointF(30, 70) * scale), inside);
    EXPECT_EQ(layout.pageAt(second.topLeft() + QPointF(30, 70) * scale), 1);
}

INSTANTIATE_TEST_SUITE_P(RotationsAndZooms, PageLayoutMappingTest,
                         ::testing::Values(LayoutCase{0, 0.5}, LayoutCase{0, 1}, LayoutCase{0, 2},
                                           LayoutCase{90, 0.5}, LayoutCase{90, 1}, LayoutCase{90, 2},
                                           LayoutCase{180, 1}, LayoutCase{270, 1}, LayoutCase{270, 3}));

TEST(PageLayout, FindsPagesByPosition) {
    PageLayout layout;
    layout.setViewportWidth(424);  // scale 1 for 400-point pages
    layout.setPages(QList<PageGeometry>(5, page400x600(0)));
    EXPECT_DOUBLE_EQ(layout.contentSize().height(), 2 * PageLayout::margin + 5 * 600 + 4 * PageLayout::gap);

    const QRectF third = layout.pageRect(2);
    EXPECT_EQ(layout.pageAtY(third.top() + 1), 2);
    EXPECT_EQ(layout.pageAtY(third.bottom() - 1), 2);
    // In the gap: the nearer page's slot.
    EXPECT_EQ(layout.pageAtY(third.bottom() + PageLayout::gap / 4), 2);
    EXPECT_EQ(layout.pageAtY(third.bottom() + PageLayout::gap * 3 / 4), 3);
    EXPECT_EQ(layout.pageAtY(-100), 0);
    EXPECT_EQ(layout.pageAtY(1e9), 4);
    EXPECT_EQ(layout.pageAt(QPointF(third.left() - 1, third.center().y())), -1);
    EXPECT_EQ(layout.pageAt(QPointF(third.center().x(), third.bottom() + 1)), -1);

    EXPECT_EQ(layout.pagesBetween(third.top() - PageLayout::gap - 1, third.bottom()), std::make_pair(1, 2));
    EXPECT_EQ(layout.pagesBetween(third.top() - 1, third.bottom()), std::make_pair(2, 2));
    EXPECT_EQ(layout.pagesBetween(third.top() + 10, third.top() + 20), std::make_pair(2, 2));
    EXPECT_EQ(layout.pagesBetween(third.bottom() + 1, third.bottom() + 2), std::make_pair(-1, -1));
}

TEST(PageLayout, MixedPageSizesFitTheWidestAndCentreTheRest) {
    PageLayout layout;
    layout.setViewportWidth(824);
    PageGeometry narrow;
    narrow.size = QSizeF(200, 300);
    PageGeometry wide;
    wide.size = QSizeF(800, 300);
    layout.setPages({narrow, wide});
    EXPECT_DOUBLE_EQ(layout.scale(), 1.0);
    EXPECT_DOUBLE_EQ(layout.pageRect(1).width(), 800);
    EXPECT_DOUBLE_EQ(layout.pageRect(0).left(), (824 - 200) / 2.0);
    // Zooming in widens the content beyond the viewport.
    layout.setZoom(2);
    EXPECT_DOUBLE_EQ(layout.contentSize().width(), 1600 + 2 * PageLayout::margin);
}
