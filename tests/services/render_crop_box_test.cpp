// Pictures of pages show what the viewer shows: the crop box, not the media box.
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/native_pdf_service.h"
#include "support/await.h"
#include "support/pdf_factory.h"

using namespace vellumor;
using testing_support::await;

TEST(RenderCropBox, PicturesOfACroppedPageHaveTheVisibleSize) {
    // A 300 × 400 point window of an A4 page.
    const QByteArray pdf = testing_support::withCropBox(testing_support::makeNumberedPdf(1), 0, QRectF(50, 400, 300, 400));
    QImage page;
    ASSERT_TRUE(page.loadFromData(await(NativePdfService::renderPage(pdf, 0)), "PNG"));
    EXPECT_NEAR(page.width(), 300 * 200 / 72.0, 1.5);
    EXPECT_NEAR(page.height(), 400 * 200 / 72.0, 1.5);

    QTemporaryDir out;
    const QStringList written = await(NativePdfService::renderToImages(pdf, out.path(), "crop", {.dpi = 72}));
    ASSERT_EQ(written.size(), 1);
    const QImage exported(written[0]);
    EXPECT_NEAR(exported.width(), 300, 1);
    EXPECT_NEAR(exported.height(), 400, 1);
}
