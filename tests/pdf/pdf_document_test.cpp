// The QPDF document layer: loading with readable failures, page geometry as the
// user sees it, saving with best compression.
#include <gtest/gtest.h>

#include "pdf/pdf_document.h"
#include "support/pdf_factory.h"

using vellumor::UserError;
using vellumor::pdf::Document;
namespace messages = vellumor::pdf::messages;
namespace ts = testing_support;

namespace {
// Returns the message of the UserError that load throws, or an empty string when loading succeeds.
// Exceptions of other types are not caught here.
QString loadError(const QByteArray& bytes) {
    try {
        Document::load(bytes);
    } catch (const UserError& e) {
        return e.message();
    }
    return {};
}
}  // namespace

TEST(PdfDocument, LoadFailuresAreOneReadableSentence) {
    const QByteArray good = ts::makeNumberedPdf(3);
    EXPECT_EQ(loadError({}), messages::empty());
    EXPECT_EQ(loadError("Hello, this is a text file and not a PDF at all."), messages::notPdf());
    // 4096 zero bytes have no PDF header and must be reported as not a PDF, not as damaged.
    EXPECT_EQ(loadError(QByteArray(4096, '\0')), messages::notPdf());
    // A PDF header with no objects behind it is reported as damage instead.
    EXPECT_EQ(loadError("%PDF-1.7\n%garbage without objects"), messages::damaged());
    const QString needs = loadError(ts::encrypted(good, QStringLiteral("secret1"), QStringLiteral("owner11")));
    EXPECT_EQ(needs, messages::needsPassword());
    EXPECT_TRUE(needs.toLower().contains(QStringLiteral("password")));
    // A truncated file either recovers or reports damage; it never crashes.
    const QString truncated = loadError(good.left(good.size() / 2));
    EXPECT_TRUE(truncated.isEmpty() || truncated == messages::damaged()) << truncated.toStdString();
}

TEST(PdfDocument, OwnerOnlyEncryptionOpensWithoutPassword) {
    // Only an owner password is set, so the empty user password opens the file and both pages are
    // counted.
    const QByteArray bytes = ts::encrypted(ts::makeNumberedPdf(2), QString(), QStringLiteral("owner11"), false, false);
    Document document = Document::load(bytes);
    EXPECT_EQ(document.pageCount(), 2);
}

TEST(PdfDocument, PageSizeIsTheVisibleBoxTurnedByRotation) {
    QByteArray bytes = ts::makePdf({ts::PdfPageSpec{{595, 842}, {}}, ts::PdfPageSpec{{595, 842}, {}},
                                    ts::PdfPageSpec{{842, 595}, {}}});
    bytes = ts::withMediaBoxOrigin(bytes, QPointF(-100, 50));
    bytes = ts::withRotations(bytes, {0, 90, 450});
    // Page 0 is cropped to x −50..250 and y 100..500, giving 300 × 400. Page 1's 90° rotation
    // turns 595 × 842 into 842 × 595, and page 2's 450° counts as 90 and turns 842 × 595 back into
    // 595 × 842.
    bytes = ts::withCropBox(bytes, 0, QRectF(QPointF(-50, 100), QPointF(250, 500)));  // y up, so height 400
    Document document = Document::load(bytes);
    EXPECT_EQ(document.pageSize(0), QSizeF(300, 400));
    EXPECT_EQ(document.pageSize(1), QSizeF(842, 595));
    EXPECT_EQ(document.pageRotation(1), 90);
    EXPECT_EQ(document.pageRotation(2), 90);  // 450 is 90
    EXPECT_EQ(document.pageSize(2), QSizeF(595, 842));
}

TEST(PdfDocument, BestCompressionWritesObjectStreamsAndPassesCheck) {
    Document document = Document::load(ts::makeNumberedPdf(5, 10));
    vellumor::pdf::SaveOptions options;
    options.bestCompression = true;
    const QByteArray out = document.save(options);
    EXPECT_TRUE(out.contains("/ObjStm"));
    EXPECT_EQ(ts::checkWithQpdf(out), QString());
    EXPECT_EQ(ts::pageTexts(out).size(), 5);
}

TEST(PdfDocument, LoadingNeverChangesTheCallersBytes) {
    const QByteArray bytes = ts::makeNumberedPdf(3);
    // QByteArray copies share their data, so this one is built from the raw pointer to get bytes
    // of its own. A write through the shared buffer would then make the two differ.
    const QByteArray copy(bytes.constData(), bytes.size());  // a deep copy
    {
        Document document = Document::load(bytes);
        document.removePage(0);
        document.setPageRotation(0, 90);
        document.save();
    }
    EXPECT_EQ(bytes, copy);
}
