// Password protection, compression and the watermark, checked on the written
// document with qpdf and the text layer.
#include <QRegularExpression>
#include <QtConcurrent>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "pdf/pdf_document.h"
#include "services/pdf_service.h"
#include "support/pdf_factory.h"

using vellumor::PdfService;
using vellumor::UserError;
namespace ts = testing_support;

namespace {

// Checks password protection, compression and the watermark by reading the written documents back
// through qpdf, the service's own inspect and selectionRects, and the pdf::Document wrapper. Two
// helpers call qpdf: one returns the encryption report, the other a decrypted copy. The tests
// build their inputs with the testing_support factory and then assert on permission lines, object
// streams, output size, watermark font size, placement and opacity. A last test checks that
// compress and rotateAllPages give the same results when run on several threads at once.
QString permissions(const QByteArray& pdf, const QString& password) {
    const ts::QpdfRun run = ts::runQpdf(
        {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, QStringLiteral("{in}")}, pdf);
    // On failure the exit code and qpdf's output go into the returned text, so a failing
    // contains() check prints the reason.
    return run.exitCode == 0 ? run.output : QStringLiteral("exit %1: %2").arg(run.exitCode).arg(run.output);
}

QByteArray decrypted(const QByteArray& pdf, const QString& password) {
    // The temporary directory and its file are removed when this function returns, so the file is
    // read before that.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    const ts::QpdfRun run = ts::runQpdf(
        {QStringLiteral("--password=") + password, QStringLiteral("--decrypt"), QStringLiteral("{in}"), out}, pdf);
    // A failed decryption returns empty bytes, which makes the page-count assertion fail instead
    // of reading a missing file.
    if (run.exitCode != 0) return {};
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(PdfServiceFinish, ProtectRequiresThePasswordAndGrantsExactlyThePermissions) {
    const QByteArray bytes = ts::makeNumberedPdf(3);
    try {
        // Five characters are one short of the minimum; reaching the next line means no error was
        // thrown.
        PdfService::protectWithPassword(bytes, QStringLiteral("abcde"), true, true);
        ADD_FAILURE();
    } catch (const UserError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The password must be at least 6 characters long."));
    }
    struct Case {
        bool copy, print;
    };
    // Covers all four combinations of the copy and print flags.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "copy " << c.copy << " print " << c.print);
        const QByteArray locked = PdfService::protectWithPassword(bytes, QStringLiteral("abcdef"), c.copy, c.print);
        EXPECT_TRUE(PdfService::isPasswordProtected(locked));
        // Without the password qpdf must not check the file cleanly, so opening it really needs
        // the user password.
        EXPECT_FALSE(ts::runQpdf({QStringLiteral("--check"), QStringLiteral("{in}")}, locked).exitCode == 0);
        EXPECT_EQ(ts::runQpdf({QStringLiteral("--check"), QStringLiteral("--password=abcdef"), QStringLiteral("{in}")},
                              locked).exitCode, 0);
        const QString shown = permissions(locked, QStringLiteral("abcdef"));
        // qpdf reports revision 6 and AESv3 for 256-bit AES encryption.
        EXPECT_TRUE(shown.contains(QStringLiteral("R = 6"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("Supplied password is user password"))) << shown.toStdString();
        auto allowed = [&](const char* what) {
            return shown.contains(QStringLiteral("%1: allowed").arg(QLatin1String(what)));
        };
        // Extraction for accessibility is granted for every combination, and all four modify
        // permissions are always denied.
        EXPECT_TRUE(allowed("extract for accessibility"));
        EXPECT_EQ(allowed("extract for any purpose"), c.copy);
        EXPECT_EQ(allowed("print low resolution"), c.print);
        // The single print flag controls both low- and high-resolution printing.
        EXPECT_EQ(allowed("print high resolution"), c.print);
        EXPECT_FALSE(allowed("modify document assembly"));
        EXPECT_FALSE(allowed("modify forms"));
        EXPECT_FALSE(allowed("modify annotations"));
        EXPECT_FALSE(allowed("modify other"));
        EXPECT_TRUE(shown.contains(QStringLiteral("AESv3"))) << shown.toStdString();
        const QByteArray open = decrypted(locked, QStringLiteral("abcdef"));
        // The decrypted copy must still hold the three numbered pages.
        EXPECT_EQ(ts::pageTexts(open).size(), 3);
    }
}

TEST(PdfServiceFinish, CompressWritesObjectStreamsAndKeepsContent) {
    // Thirty numbered pages with annotations give compress both page content and annotation
    // objects to pack.
    const QByteArray bytes = ts::withAnnotations(ts::makeNumberedPdf(30, 20), {1, 1});
    const QByteArray small = PdfService::compress(bytes);
    EXPECT_EQ(ts::checkWithQpdf(small), QString());
    // Object streams appear in the output as objects of type /ObjStm.
    EXPECT_TRUE(small.contains("/ObjStm"));
    EXPECT_LT(small.size(), bytes.size());
    EXPECT_EQ(ts::pageTexts(small), ts::pageTexts(bytes));
    // Compression must leave everything DocumentInfo reports unchanged.
    EXPECT_EQ(PdfService::inspect(small), PdfService::inspect(bytes));
    // An owner-restricted document stays restricted.
    const QByteArray restricted = ts::encrypted(bytes, QString(), QStringLiteral("owner11"), false, false);
    const QByteArray still = PdfService::compress(restricted);
    // The compressed output is read without any password, and high-resolution printing must still
    // be forbidden.
    EXPECT_TRUE(permissions(still, QString()).contains(QStringLiteral("print high resolution: not allowed")));
}

TEST(PdfServiceFinish, WatermarkOnEveryKindOfPage) {
    // Portrait, landscape, turned, shifted MediaBox origin, a CropBox, and
    // content that leaves a changed graphics state behind.
    QByteArray bytes = ts::makePdf({ts::PdfPageSpec{{595, 842}, {QStringLiteral("Body one")}},
                                    ts::PdfPageSpec{{842, 595}, {QStringLiteral("Body two")}},
                                    ts::PdfPageSpec{{595, 842}, {QStringLiteral("Body three")}},
                                    ts::PdfPageSpec{{400, 400}, {QStringLiteral("Body four")}}});
    // The MediaBox origin is moved to (30, −70), and the page content leaves its graphics state
    // changed, so the watermark must set its own position and state.
    bytes = ts::withDirtyGraphicsState(ts::withMediaBoxOrigin(bytes, QPointF(30, -70)));
    // Only the third page (index 2) is rotated, by 90 degrees.
    bytes = ts::withRotations(bytes, {0, 0, 90, 0});
    bytes = ts::withCropBox(bytes, 3, QRectF(QPointF(80, -20), QPointF(330, 230)));  // 250 × 250
    const QString text = QStringLiteral("CONFIDENTIAL");
    const QByteArray marked = PdfService::addWatermark(bytes, text, 18);
    EXPECT_EQ(ts::checkWithQpdf(marked), QString());
    const vellumor::DocumentInfo info = PdfService::inspect(marked);
    // The watermark must not change any page size, rotation or count that inspect reports.
    EXPECT_EQ(info, PdfService::inspect(bytes));
    const QStringList texts = ts::pageTexts(marked);
    ASSERT_EQ(texts.size(), 4);

    vellumor::pdf::Document document = vellumor::pdf::Document::load(marked);
    static const QRegularExpression tf(QStringLiteral("([0-9.]+) Tf"));
    static const QRegularExpression ca(QStringLiteral("/ca ([0-9.]+)"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(texts.at(i).contains(text)) << texts.at(i).toStdString();
        EXPECT_TRUE(texts.at(i).contains(QStringLiteral("Body"))) << texts.at(i).toStdString();
        // The page as the user sees it: a turned page shows its box turned.
        const bool turned = info.pages.at(i).rotation % 180 != 0;
        const double w = turned ? info.pages.at(i).height : info.pages.at(i).width;
        const double h = turned ? info.pages.at(i).width : info.pages.at(i).height;
        // The diagonal, for example hypot(595, 842) ≈ 1031.0 for an A4 portrait page.
        const double d = std::hypot(w, h);
        // The fitted size is the one in the page's drawing.
        const QByteArray content = QByteArray::fromStdString(document.page(i).getObjectHandle()
                                                                 .getKey("/Contents").unparseResolved());
        std::string all;
        // Joins the decoded data of every content stream of the page; empty streams add nothing.
        for (QPDFObjectHandle stream : document.page(i).getPageContents())
            all += stream.getStreamData(qpdf_dl_generalized)->getSize() > 0
                       ? std::string(reinterpret_cast<const char*>(stream.getStreamData(qpdf_dl_generalized)->getBuffer()),
                                     stream.getStreamData(qpdf_dl_generalized)->getSize())
                       : std::string();
        const QString drawing = QString::fromStdString(all);
        double lastSize = 0;
        // Keeps the last Tf operand found, which relies on the watermark being drawn after the
        // body text.
        for (auto it = tf.globalMatch(drawing); it.hasNext();) lastSize = it.next().captured(1).toDouble();
        // The expected size comes from the same fitting function, called with 80 % of the diagonal
        // and the diagonal itself.
        EXPECT_NEAR(lastSize, PdfService::_fitFontSize(text, 0.8 * d, d), 0.01);
        // The text is centred on the page as the user sees it.
        const auto rects = PdfService::selectionRects(marked, i, text);
        ASSERT_FALSE(rects.isEmpty());
        // Starts from extreme values so that the first rectangle sets the bounds; the loop then
        // takes the union of all rectangles.
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const auto& r : rects) {
            left = std::min(left, r.left), top = std::min(top, r.top);
            right = std::max(right, r.right), bottom = std::max(bottom, r.bottom);
        }
        // The centre of the union must lie within 5 % of the page's width and height from the
        // centre of the page as seen.
        EXPECT_NEAR((left + right) / 2, w / 2, 0.05 * w);
        EXPECT_NEAR((top + bottom) / 2, h / 2, 0.05 * h);
        // Text running corner to corner covers more than 30 % of both dimensions, which a
        // horizontal line of this length would not.
        EXPECT_GT(right - left, 0.3 * w);  // runs along the diagonal
        EXPECT_GT(bottom - top, 0.3 * h);
        (void)content;
    }
    // 18 % opacity is alpha 45 of 255.
    const std::string resources = document.page(0).getAttribute("/Resources", false).unparseResolved();
    const QRegularExpressionMatch alpha = ca.match(QString::fromStdString(resources));
    ASSERT_TRUE(alpha.hasMatch()) << resources;
    // The tolerance of 0.002 is about half of one 1/255 step.
    EXPECT_NEAR(alpha.captured(1).toDouble(), 45.0 / 255, 0.002);
}

TEST(PdfServiceFinish, WatermarkOpacityIsClampedAndLongTextEndsAtSizeSix) {
    const QByteArray bytes = ts::makeNumberedPdf(1);
    auto alphaOf = [](const QByteArray& pdf) {
        vellumor::pdf::Document document = vellumor::pdf::Document::load(pdf);
        const std::string resources = document.page(0).getAttribute("/Resources", false).unparseResolved();
        static const QRegularExpression ca(QStringLiteral("/ca ([0-9.]+)"));
        const auto m = ca.match(QString::fromStdString(resources));
        return m.hasMatch() ? m.captured(1).toDouble() : 1.0;  // no /ca: fully opaque
    };
    // An opacity of 0 still gives alpha 2/255, not invisible text.
    EXPECT_NEAR(alphaOf(PdfService::addWatermark(bytes, QStringLiteral("DRAFT"), 0)), 2.0 / 255, 0.002);
    // 150 % is clamped to fully opaque.
    EXPECT_NEAR(alphaOf(PdfService::addWatermark(bytes, QStringLiteral("DRAFT"), 150)), 1.0, 0.002);
    const QString longText(400, QLatin1Char('W'));
    const double d = std::hypot(595.0, 842.0);
    // 400 wide glyphs can't fit the diagonal, so fitting stops at the smallest size, 6.
    EXPECT_EQ(PdfService::_fitFontSize(longText, 0.8 * d, d), 6);
    const QByteArray marked = PdfService::addWatermark(bytes, longText, 50);
    // Even at the smallest size, the overflowing text must still produce a valid file.
    EXPECT_EQ(ts::checkWithQpdf(marked), QString());
}

// Operations share nothing and may run side by side; the best-compression
// setting of one save never spoils another.
TEST(PdfServiceFinish, OperationsRunInParallel) {
    const QByteArray bytes = ts::makeNumberedPdf(20, 10);
    // Odd jobs compress and even jobs rotate, so both kinds of operation run at once.
    QList<int> jobs{0, 1, 2, 3, 4, 5, 6, 7};
    // blockingMapped runs the jobs on Qt's global thread pool and returns the results in job
    // order, so index 1 holds a compressed copy.
    const QList<QByteArray> outputs = QtConcurrent::blockingMapped(jobs, [&](int job) {
        return job % 2 ? PdfService::compress(bytes) : PdfService::rotateAllPages(bytes);
    });
    for (const QByteArray& out : outputs) {
        EXPECT_EQ(PdfService::inspect(out).pageCount, 20);
        // Neither operation may change any page's text, even when run side by side.
        EXPECT_EQ(ts::pageTexts(out), ts::pageTexts(bytes));
    }
    // Every compressed copy got the same best level: same size, give or take the file identifier.
    EXPECT_NEAR(outputs.at(1).size(), outputs.at(3).size(), 64);
    EXPECT_NEAR(outputs.at(1).size(), outputs.at(7).size(), 64);
    EXPECT_EQ(ts::checkWithQpdf(outputs.at(1)), QString());
}
