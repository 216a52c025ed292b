// vellumor-pdf signature-clean run as a process.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// exitCode stays -1 until a run fills it in, and -2 marks a process that did not exit normally.
struct CliRun {
    int exitCode = -1;
    QString err;
};

CliRun signatureClean(const QStringList& arguments) {
    QProcess process;
    // The tool's path comes from the VELLUMOR_PDF_TOOL macro; the subcommand goes first, then the
    // test's arguments.
    process.start(QStringLiteral(VELLUMOR_PDF_TOOL), QStringList{"signature-clean"} + arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(SignatureCleanCli, CleansAPhotoUnlessToldToKeepThePaper) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A synthetic photo: off-white paper, a grey rule 3 pixels high at y = 300 across all 800
    // pixels, and a 6-pixel black stroke from (200, 280) to (600, 120).
    QImage page(800, 400, QImage::Format_RGB32);
    page.fill(QColor(240, 240, 235));
    QPainter painter(&page);
    painter.fillRect(0, 300, 800, 3, QColor(80, 80, 90));
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(200, 280, 600, 120);
    painter.end();
    const QString in = dir.filePath("photo.jpg");
    // Saved as JPEG, so the input has no alpha channel and carries compression noise.
    ASSERT_TRUE(page.save(in, "JPEG", 90));

    const QString out = dir.filePath("clean.png");
    ASSERT_EQ(signatureClean({in, out}).exitCode, 0);
    const QImage clean(out, "PNG");
    ASSERT_FALSE(clean.isNull());
    // The stroke spans 400 pixels across; if the rule were kept, the crop would widen to 800.
    EXPECT_LT(clean.width(), 460);  // the stroke with its margins, no rule across the page
    EXPECT_LT(clean.height(), 200);
    // The bottom-left corner, once paper, is now fully transparent.
    EXPECT_EQ(qAlpha(clean.pixel(0, clean.height() - 1)), 0);

    ASSERT_EQ(signatureClean({in, out, "--keep-background"}).exitCode, 0);
    // With the background kept, there is nothing to crop, so the size stays 800 × 400.
    EXPECT_EQ(QImage(out, "PNG").size(), QSize(800, 400));

    ASSERT_EQ(signatureClean({in, out, "--keep-lines"}).exitCode, 0);
    EXPECT_EQ(QImage(out, "PNG").width(), 800);  // the rule across the page stays
}

// Unreadable input must end with exit code 1, put the sentence on stderr and leave no output file
// behind.
TEST(SignatureCleanCli, BadInputExitsWithTheSentence) {
    QTemporaryDir dir;
    const QString in = dir.filePath("notes.png");
    QFile file(in);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();
    const CliRun run = signatureClean({in, dir.filePath("out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("That file could not be read as an image.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.png")));
}

}  // namespace
