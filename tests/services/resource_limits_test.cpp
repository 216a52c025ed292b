// Files made to exhaust memory: each is refused with one sentence, quickly,
// and without the program holding what the file claims.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "base/image_limits.h"
#include "base/memory_budget.h"
#include "pdf/pdf_document.h"
#include "pdf/resource_limits.h"
#include "services/file_io.h"
#include "services/pdf_service.h"
#include "support/hostile_files.h"
#include "support/pdf_factory.h"

using namespace vellumor;
namespace ts = testing_support;

namespace {

QString inspectFailure(const QByteArray& bytes) {
    try {
        PdfService::inspect(bytes);
    } catch (const UserError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

}  // namespace

TEST(ResourceLimits, HostileDocumentsAreRefusedWithOneSentence) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"a stream unpacking to 2 GB", ts::decompressionBombPdf(2LL << 30),
         "Page 1 unpacks to more than 256 MB of drawing instructions, more than Vellumor can process; the file may "
         "be damaged or made to exhaust memory."},
        {"a page tree claiming two billion pages", ts::claimedPageCountPdf(2'000'000'000),
         "The document claims 2,000,000,000 pages, more than the 100,000 Vellumor can open."},
        {"a picture declared 100,000 × 100,000 pixels", ts::hugeImagePdf(100'000, 100'000),
         "Page 1 holds a picture of 100,000 × 100,000 pixels, larger than the 100 megapixels Vellumor can "
         "process."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.bytes.size(), 4 * 1024 * 1024) << "the fixture itself is small";
        EXPECT_EQ(inspectFailure(c.bytes), c.message);
    }
}

TEST(ResourceLimits, DocumentsWithinTheLimitsStillOpen) {
    // A stream that unpacks to a lot, but less than the page budget; a page
    // tree whose claim is wrong but small; a large but readable picture.
    EXPECT_EQ(PdfService::inspect(ts::decompressionBombPdf(64LL << 20)).pageCount, 1);
    EXPECT_EQ(PdfService::inspect(ts::claimedPageCountPdf(5)).pageCount, 1);
    EXPECT_EQ(PdfService::inspect(ts::hugeImagePdf(10'000, 10'000)).pageCount, 1);
}

TEST(ResourceLimits, UnpackingStopsAtTheLimitWithoutHoldingTheRest) {
    pdf::Document document = pdf::Document::load(ts::decompressionBombPdf(64LL << 20));
    QPDFObjectHandle content = document.page(0).getObjectHandle().getKey("/Contents");
    EXPECT_EQ(pdf::decodedStreamData(content, 128LL << 20).size(), size_t(64) << 20);
    try {
        pdf::decodedStreamData(content, 1 << 20);
        ADD_FAILURE() << "a 64 MB stream passed a 1 MB limit";
    } catch (const UserError& error) {
        EXPECT_EQ(error.message(), "A stream of the document unpacks to more than 1 MB.");
    }
}

TEST(ResourceLimits, DeeplyNestedObjectsEndInASentenceOrOpen) {
    // The engine's parser gives up on absurd nesting; whatever it makes of
    // the page, inspection answers, and never with a crash.
    for (int depth : {100, 10'000, 200'000}) {
        SCOPED_TRACE(depth);
        const QString failure = inspectFailure(ts::deeplyNestedPdf(depth));
        EXPECT_TRUE(failure == "(no failure)" || failure == pdf::messages::damaged()) << failure.toStdString();
    }
}

TEST(ResourceLimits, PicturesClaimingMoreThanTheBudgetAreRefusedFromTheirHeader) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"PNG", ts::pngClaiming(100'000, 100'000),
         "The image is 100,000 × 100,000 pixels, larger than the 100 megapixels Vellumor can read."},
        // JPEG sizes stop at 65,535 a side (and Qt reads up to 65,500).
        {"JPEG", ts::jpegClaiming(60'000, 60'000),
         "The image is 60,000 × 60,000 pixels, larger than the 100 megapixels Vellumor can read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decodeImageWithinLimits(c.bytes);
            ADD_FAILURE() << "decoded";
        } catch (const UserError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        // An image turned into a page says the same.
        try {
            PdfService::imageAsPage(c.bytes, QSizeF(595, 842));
            ADD_FAILURE() << "made a page";
        } catch (const UserError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
    // Pictures within the budget decode as before.
    EXPECT_EQ(decodeImageWithinLimits(ts::pngClaiming(16, 1)).size(), QSize(16, 1));
    EXPECT_TRUE(decodeImageWithinLimits("not a picture").isNull());
}

TEST(ResourceLimits, AFileLargerThanTheFreeMemoryAllowsIsRefusedBeforeItIsRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath("big.pdf");
    ASSERT_TRUE(ts::writeFile(path, ts::makeNumberedPdf(1) + QByteArray(3 * 1024 * 1024, ' ')));
    setAvailableMemoryForTesting(8LL * 1024 * 1024);  // a quarter of it, 2 MB, may be opened
    QString failure;
    try {
        readFileBytesNow(path);
    } catch (const UserError& error) {
        failure = error.message();
    }
    setAvailableMemoryForTesting(std::nullopt);
    EXPECT_EQ(failure, "The file is 4 MB, more than the 2 MB that the free memory allows to open; close other "
                       "documents or programs and try again.");
    EXPECT_FALSE(readFileBytesNow(path).isEmpty()) << "with the machine's own free memory it reads";
}
