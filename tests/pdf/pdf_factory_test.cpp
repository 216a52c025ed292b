/*
 * Builds a two-page document with the test factory and reads it back with Qt PDF, checking that
 * the page count, the page widths in points and the second page's text all survive.
 */
#include <QBuffer>
#include <QPdfDocument>
#include <gtest/gtest.h>

#include "support/pdf_factory.h"

// The fixtures the other tests rely on: page count, sizes and real text.
TEST(PdfFactory, WritesPagesWithSizesAndExtractableText) {
    using testing_support::PdfPageSpec;
    const QByteArray bytes = testing_support::makePdf(
        {PdfPageSpec{{595, 842}, {QStringLiteral("Hello")}}, PdfPageSpec{{842, 595}, {QStringLiteral("Wide")}}});
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    // QPdfDocument loads from the buffer, so the buffer has to be opened for reading first.
    doc.load(&buffer);
    ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(doc.pageCount(), 2);
    EXPECT_NEAR(doc.pagePointSize(0).width(), 595, 1);
    EXPECT_NEAR(doc.pagePointSize(1).width(), 842, 1);
    EXPECT_TRUE(doc.getAllText(1).text().contains(QStringLiteral("Wide")));
}
