// PdfPageGeometry: the page as shown and user space on every kind of page
// users meet, and Qt PDF's positions brought onto the page as shown.
#include "pdf/pdf_page_geometry.h"
#include "support/odd_pages.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

using namespace vellumor::pdf;
using testing_support::OddPage;

namespace {

PdfPageGeometry geometryOf(const QByteArray& pdf) {
    QPDF qpdf;
    qpdf.processMemoryFile("odd page", pdf.constData(), size_t(pdf.size()));
    return PdfPageGeometry::of(QPDFPageDocumentHelper(qpdf).getAllPages().at(0));
}

bool near(QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9; }
bool near(const QRectF& a, const QRectF& b) { return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight()); }

// Where each fixture draws its green square in its own user space; the user
// sees it at (360, 260), side 20, on a 400 × 300 page.
QRectF greenSquareInUserSpace(OddPage kind) {
    switch (kind) {
    case OddPage::mediaBoxOffset: return {460, 220, 20, 20};
    case OddPage::cropBox: return {420, 60, 20, 20};
    case OddPage::rotate90:
    case OddPage::inherited:
    case OddPage::rotatedCropOffset: return {260, 360, 20, 20};
    case OddPage::rotate180: return {20, 260, 20, 20};
    case OddPage::rotate270: return {20, 20, 20, 20};
    default: return {360, 20, 20, 20};
    }
}

}  // namespace

TEST(PdfPageGeometry, MapsTheShownPageOntoUserSpaceOnEveryKindOfPage) {
    const QRectF shownSquare(360, 260, 20, 20);
    for (OddPage kind : testing_support::allOddPages()) {
        SCOPED_TRACE(testing_support::nameOf(kind).toStdString());
        const PdfPageGeometry g = geometryOf(testing_support::makeOddPagePdf(kind));
        EXPECT_EQ(g.size, QSizeF(400, 300));
        EXPECT_TRUE(near(g.toUser(shownSquare), greenSquareInUserSpace(kind))) << g.toUser(shownSquare).x() << ","
                                                                               << g.toUser(shownSquare).y();
        EXPECT_TRUE(near(g.toShown(greenSquareInUserSpace(kind)), shownSquare));
        // Corners of the page as shown are corners of the visible box.
        for (QPointF corner : {QPointF(0, 0), QPointF(400, 0), QPointF(0, 300), QPointF(400, 300)}) {
            const QPointF user = g.toUser(corner);
            EXPECT_TRUE(user.x() == g.visibleBox.left() || user.x() == g.visibleBox.right());
            EXPECT_TRUE(user.y() == g.visibleBox.top() || user.y() == g.visibleBox.bottom());
            EXPECT_TRUE(near(g.toShown(user), corner));
        }
    }
}

TEST(PdfPageGeometry, AnnotationRectangleIsTheShownRectangleInUserSpace) {
    const PdfPageGeometry g = geometryOf(testing_support::makeOddPagePdf(OddPage::rotatedCropOffset));
    const auto r = annotationRectangle(g, QRectF(360, 260, 24, 24)).getArrayAsRectangle();
    // Turned a quarter: the shown width runs along user y.
    EXPECT_DOUBLE_EQ(r.llx, 260);
    EXPECT_DOUBLE_EQ(r.lly, 360);
    EXPECT_DOUBLE_EQ(r.urx, 284);
    EXPECT_DOUBLE_EQ(r.ury, 384);
}

TEST(PdfPageGeometry, RotationIsNormalisedToQuarterTurnsInZeroTo360) {
    const struct {
        double rotate;
        int expected;
    } cases[] = {{0, 0}, {90, 90}, {90.0, 90}, {180.0, 180}, {270, 270}, {-90, 270}, {-90.0, 270},
                 {-270, 90}, {360, 0}, {450, 90}, {-360, 0}, {720.0, 0}};
    for (const auto& c : cases) EXPECT_EQ(PdfPageGeometry::normalisedRotation(c.rotate), c.expected) << c.rotate;
}

TEST(PdfPageGeometry, BoxesAreNormalisedAndACropBoxOutsideTheMediaBoxIsIgnored) {
    // Corners in any order; a crop box reaching past the media box is clipped.
    PdfPageGeometry g = PdfPageGeometry::fromBoxes(QRectF(QPointF(500, 400), QPointF(0, 0)),
                                                   QRectF(-10, 100, 300, 400), 0);
    EXPECT_EQ(g.visibleBox, QRectF(0, 100, 290, 300));
    g = PdfPageGeometry::fromBoxes(QRectF(0, 0, 500, 400), QRectF(600, 600, 50, 50), 0);
    EXPECT_EQ(g.visibleBox, QRectF(0, 0, 500, 400));
    g = PdfPageGeometry::fromBoxes(QRectF(), std::nullopt, 0);
    EXPECT_EQ(g.size, QSizeF(612, 792));  // US Letter
}

TEST(PdfPageGeometry, QtPdfPositionsLandOnThePageAsShown) {
    // Qt PDF reports user x and (shown height − user y).
    const struct {
        const char* name;
        QRectF media;
        std::optional<QRectF> crop;
        int rotate;
        QPointF qtPdf;
        QPointF shown;
    } cases[] = {
        {"plain", {0, 0, 400, 300}, std::nullopt, 0, {50, 100}, {50, 100}},
        {"turned a quarter", {0, 0, 400, 600}, std::nullopt, 90, {100, 350}, {50, 100}},
        {"cropped", {0, 0, 500, 400}, QRectF(60, 40, 400, 300), 0, {70, -30}, {10, 10}},
        {"turned half", {0, 0, 400, 300}, std::nullopt, 180, {350, 200}, {50, 100}},
    };
    for (const auto& c : cases) {
        const PdfPageGeometry g = PdfPageGeometry::fromBoxes(c.media, c.crop, c.rotate);
        EXPECT_TRUE(near(g.fromQtPdf(c.qtPdf), c.shown)) << c.name << ": " << g.fromQtPdf(c.qtPdf).x() << ","
                                                         << g.fromQtPdf(c.qtPdf).y();
    }
}
