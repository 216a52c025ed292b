// vellumor-pdf run as a process on real files.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"

using vellumor::PdfService;

namespace {

// What one run of the tool yields: its exit code, or -2 when the process did not end with a normal
// exit, and its standard output and error decoded as UTF-8.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the tool at the path the build supplies as VELLUMOR_PDF_TOOL and writes `input` to its
// standard input. It then closes that channel so a command reading a password from "-" sees the
// end of input instead of waiting, and allows two minutes before reading both streams.
Outcome runTool(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral(VELLUMOR_PDF_TOOL), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// An empty byte array when the file cannot be opened, as when the tool wrote nothing there.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// qpdf --check of a written file ("" when clean); password for encrypted ones.
std::string qpdfCheck(const QString& path, const QString& password = {}) {
    // The password option is added before the path so qpdf can open an encrypted file; an empty
    // password adds none.
    QStringList arguments{"--check"};
    if (!password.isEmpty()) arguments << "--password=" + password;
    QProcess qpdf;
    qpdf.start("qpdf", arguments << path);
    qpdf.waitForFinished(-1);
    // Exit code 0 gives an empty string, so EXPECT_EQ against "" prints qpdf's own complaints when
    // the check fails.
    return qpdf.exitCode() == 0 ? std::string() : (qpdf.readAllStandardOutput() + qpdf.readAllStandardError()).toStdString();
}

// Splits the extracted text just before each "Page N", so each part starts with a page heading.
// Each part is reduced to its first two words: "Page 3\n body" becomes "Page 3". This gives the
// page order of a written document.
QStringList pageHeads(const QByteArray& bytes) {
    QStringList heads;
    for (const QString& part : PdfService::extractText(bytes).split(QRegularExpression("(?=Page \\d+)"), Qt::SkipEmptyParts))
        heads << part.simplified().section(u' ', 0, 1);
    return heads;
}

class VellumorPdfCliTest : public ::testing::Test {
protected:
    // Each test gets a fresh directory holding in.pdf, a four-page numbered document; a failed
    // assertion here stops the test before it runs.
    void SetUp() override {
        ASSERT_TRUE(_dir.isValid());
        ASSERT_TRUE(testing_support::writeFile(path("in.pdf"), testing_support::makeNumberedPdf(4)));
    }
    QString path(const QString& name) const { return _dir.filePath(name); }
    // The temporary directory and everything the tool wrote into it are removed when the fixture
    // is destroyed.
    QTemporaryDir _dir;
};

// Each command must start a help line after two spaces and be followed by a space, so a name that
// only appears inside another command's description does not count.
TEST_F(VellumorPdfCliTest, HelpListsEverySubcommand) {
    const Outcome help = runTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* command : {"inspect", "text", "fields", "locate", "rotate", "rotate-all", "delete", "extract",
                                "insert-blank", "reorder", "merge", "fill", "protect", "compress", "watermark",
                                "render", "ocr", "stamp", "note", "mark", "clear-annotations"})
        EXPECT_TRUE(help.out.contains(QStringLiteral("\n  %1 ").arg(command))) << command;
}

TEST_F(VellumorPdfCliTest, ReadingCommandsPrintJsonAndText) {
    const Outcome inspect = runTool({"inspect", path("in.pdf")});
    ASSERT_EQ(inspect.exitCode, 0) << inspect.err.toStdString();
    const QJsonObject info = QJsonDocument::fromJson(inspect.out.toUtf8()).object();
    EXPECT_EQ(info.value("pageCount").toInt(), 4);
    ASSERT_EQ(info.value("pages").toArray().size(), 4);
    // The first page's width in points, read back from the inspect output.
    EXPECT_EQ(info.value("pages").toArray().at(0).toObject().value("width").toDouble(), 595);
    EXPECT_EQ(info.value("pages").toArray().at(0).toObject().value("rotation").toInt(), 0);
    EXPECT_EQ(info.value("annotationCount").toInt(), 0);
    // QJsonObject keeps its keys sorted, so the printed key order can only be checked on the raw
    // text.
    EXPECT_TRUE(inspect.out.startsWith("{\n  \"pageCount\""));  // the documented key order

    const Outcome text = runTool({"text", path("in.pdf")});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("Page 3"));

    // Exactly one rectangle is expected for "Page 2" on page 2. top < bottom shows that y grows
    // downward from the page's top edge.
    const Outcome locate = runTool({"locate", path("in.pdf"), "--page", "2", "--text", "Page 2"});
    ASSERT_EQ(locate.exitCode, 0) << locate.err.toStdString();
    const QJsonArray rects = QJsonDocument::fromJson(locate.out.toUtf8()).array();
    ASSERT_EQ(rects.size(), 1);
    const QJsonObject rect = rects.at(0).toObject();
    EXPECT_LT(rect.value("left").toDouble(), rect.value("right").toDouble());
    EXPECT_LT(rect.value("top").toDouble(), rect.value("bottom").toDouble());
    EXPECT_LT(rect.value("top").toDouble(), 100);  // the first line, near the top of the page

    const Outcome fields = runTool({"fields", path("in.pdf")});
    EXPECT_EQ(fields.exitCode, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(fields.out.toUtf8()).isArray());
}

TEST_F(VellumorPdfCliTest, PageCommandsWriteCheckedDocuments) {
    // "1, 3-" selects page 1 and pages 3 to the end, so a space after the comma and an open range
    // are accepted. Pages 1, 3 and 4 turn a quarter counterclockwise and report 270; page 2 stays
    // at 0.
    ASSERT_EQ(runTool({"rotate", path("in.pdf"), path("rotated.pdf"), "--pages", "1, 3-", "--ccw"}).exitCode, 0);
    QList<int> rotations;
    for (const auto& page : PdfService::inspect(readAll(path("rotated.pdf"))).pages) rotations << page.rotation;
    EXPECT_EQ(rotations, (QList<int>{270, 0, 270, 270}));

    // A page may repeat: the order 3,1,1,2 gives four pages with page 1 twice.
    ASSERT_EQ(runTool({"reorder", path("in.pdf"), path("reordered.pdf"), "--order", "3,1,1,2"}).exitCode, 0);
    EXPECT_EQ(pageHeads(readAll(path("reordered.pdf"))), (QStringList{"Page 3", "Page 1", "Page 1", "Page 2"}));

    // The pages come out in document order, Page 2 then Page 4, not in the order given, and ";"
    // also separates them.
    ASSERT_EQ(runTool({"extract", path("in.pdf"), path("extracted.pdf"), "--pages", "4;2"}).exitCode, 0);
    EXPECT_EQ(pageHeads(readAll(path("extracted.pdf"))), (QStringList{"Page 2", "Page 4"}));

    // The output path comes first, then the inputs in order: 4 + 2 = 6 pages.
    const Outcome merge = runTool({"merge", path("merged.pdf"), path("in.pdf"), path("extracted.pdf")});
    ASSERT_EQ(merge.exitCode, 0) << merge.err.toStdString();
    EXPECT_TRUE(merge.err.isEmpty());  // lossless with poppler: no warning
    EXPECT_EQ(PdfService::inspect(readAll(path("merged.pdf"))).pageCount, 6);

    // A blank page after the last one: 4 + 1 = 5.
    ASSERT_EQ(runTool({"insert-blank", path("in.pdf"), path("blank.pdf"), "--after", "4"}).exitCode, 0);
    EXPECT_EQ(PdfService::inspect(readAll(path("blank.pdf"))).pageCount, 5);

    // Every document the page commands wrote must also pass qpdf's structural check.
    for (const char* written : {"rotated.pdf", "reordered.pdf", "extracted.pdf", "merged.pdf", "blank.pdf"})
        EXPECT_EQ(qpdfCheck(path(written)), "") << written;
}

TEST_F(VellumorPdfCliTest, ProtectReadsThePasswordFromStandardInputOrAFile) {
    // "-" makes the tool read the password from standard input, which runTool supplies.
    const Outcome fromStdin =
        runTool({"protect", path("in.pdf"), path("locked.pdf"), "--password-file", "-", "--no-copy"}, "open sesame\n");
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_TRUE(PdfService::isPasswordProtected(readAll(path("locked.pdf"))));
    // qpdf opens the file with "open sesame", so the trailing line break was dropped from the
    // password.
    EXPECT_EQ(qpdfCheck(path("locked.pdf"), "open sesame"), "");  // the trailing line break is not part of it

    ASSERT_TRUE(testing_support::writeFile(path("pw.txt"), "short"));
    // "short" has five characters, one fewer than the minimum, so the command fails before any
    // output file is created.
    const Outcome tooShort = runTool({"protect", path("in.pdf"), path("locked2.pdf"), "--password-file", path("pw.txt")});
    EXPECT_EQ(tooShort.exitCode, 1);
    EXPECT_EQ(tooShort.err, "The password must be at least 6 characters long.\n");
    EXPECT_FALSE(QFile::exists(path("locked2.pdf")));
    // There is no way to hand the password on the command line.
    EXPECT_EQ(runTool({"protect", path("in.pdf"), path("locked3.pdf"), "--password", "secret99"}).exitCode, 1);

    // One watermark per page: four pages give four occurrences of DRAFT in the text.
    ASSERT_EQ(runTool({"watermark", path("in.pdf"), path("marked.pdf"), "--text", "DRAFT"}).exitCode, 0);
    EXPECT_EQ(PdfService::extractText(readAll(path("marked.pdf"))).count("DRAFT"), 4);
    // compress reads the watermarked file, so it must also produce a document that passes the
    // check.
    ASSERT_EQ(runTool({"compress", path("marked.pdf"), path("compressed.pdf")}).exitCode, 0);
    EXPECT_EQ(qpdfCheck(path("compressed.pdf")), "");
}

TEST_F(VellumorPdfCliTest, RenderAndOcrUseTheOutsideTools) {
    // Files are numbered from 1 in the output folder, not by source page: in_001.png is page 2 and
    // in_002.png is page 3. At 36 dpi, half of 72 points per inch, a width of 595 points gives
    // 297.5, rounded to 298, and a height of 842 points gives 421.
    const Outcome render = runTool({"render", path("in.pdf"), path("images"), "--dpi", "36", "--first", "2", "--last", "3"});
    ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
    EXPECT_EQ(render.out, path("images/in_001.png") + "\n" + path("images/in_002.png") + "\n");
    EXPECT_EQ(QImage(path("images/in_002.png")).size(), QSize(298, 421));

    // A one-page document with a single line of text. ocr must print exactly that line followed by
    // a line break.
    const QList<testing_support::PdfPageSpec> page{{{595, 842}, {"Recognised by the command line"}}};
    ASSERT_TRUE(testing_support::writeFile(path("scan.pdf"), testing_support::makePdf(page)));
    const Outcome ocr = runTool({"ocr", path("scan.pdf"), "--lang", "eng"});
    ASSERT_EQ(ocr.exitCode, 0) << ocr.err.toStdString();
    EXPECT_EQ(ocr.out, "Recognised by the command line\n");
}

TEST_F(VellumorPdfCliTest, FailuresExitWithOneSentenceAndWriteNothing) {
    // A PDF header followed by an unfinished object: a file that starts like a PDF but cannot be
    // parsed.
    ASSERT_TRUE(testing_support::writeFile(path("damaged.pdf"), "%PDF-1.7\n1 0 obj <<"));
    struct Case {
        QStringList arguments;
        // Where the message is null, only the single-line rule of the loop below applies.
        const char* message;  // nullptr: any one line
    };
    const QList<Case> cases{
        {{"delete", path("in.pdf"), path("out.pdf"), "--pages", "-"}, "A document must keep at least one page."},
        {{"rotate", path("in.pdf"), path("out.pdf"), "--pages", "9"}, "Select at least one page to rotate."},
        {{"inspect", path("missing.pdf")}, nullptr},
        {{"compress", path("damaged.pdf"), path("out.pdf")}, nullptr},
        {{"rotate", path("in.pdf"), path("out.pdf")}, "rotate needs --pages."},
        {{"rotate", path("in.pdf"), path("out.pdf"), "--pages", "1", "--sideways"}, "rotate has no option --sideways."},
        {{"frobnicate"}, nullptr},
        {{"merge", path("out.pdf"), path("in.pdf")}, nullptr},
    };
    for (const Case& c : cases) {
        const Outcome outcome = runTool(c.arguments);
        // Every expectation below is labelled with the arguments of the case that produced it.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.out.isEmpty());
        // Exactly one line break: a failure is reported as one sentence on one line.
        EXPECT_EQ(outcome.err.count('\n'), 1) << outcome.err.toStdString();
        if (c.message) EXPECT_EQ(outcome.err, QString(c.message) + "\n");
        // Every case shares out.pdf, so this check confirms that no failing command, in any case,
        // creates the output file.
        EXPECT_FALSE(QFile::exists(path("out.pdf")));
    }
}

}  // namespace

TEST_F(VellumorPdfCliTest, AnnotatingCommandsPlaceOnThePageAsShownAndClearWhatTheyAdded) {
    // --at is a point of the page as shown: on a page turned a quarter with an
    // offset crop, the stamp's ink is around (370, 270) and nowhere else.
    ASSERT_TRUE(testing_support::writeFile(
        path("odd.pdf"), testing_support::makeOddPagePdf(testing_support::OddPage::rotatedCropOffset)));
    // The stamp is asked to sit at (370, 270) in the coordinates of the page as shown, not in its
    // turned and offset media box.
    const Outcome oddStamp = runTool({"stamp", path("odd.pdf"), path("odd-stamped.pdf"), "--page", "1", "--preset",
                                      "APPROVED", "--at", "370,270", "--width", "0.05", "--rotation", "0"});
    ASSERT_EQ(oddStamp.exitCode, 0) << oddStamp.err.toStdString();
    // Rendered at scale 2.0, so the pixel (x, y) is the point (x/2, y/2).
    const QImage render = testing_support::renderPage(readAll(path("odd-stamped.pdf")), 0, 2.0);
    // A 68 by 28 point box centred on the requested point: 336 + 34 = 370 and 256 + 14 = 270.
    const QRectF expected(336, 256, 68, 28);
    int inside = 0, outside = 0;
    // Counts pixels within 25 of the colour (46, 125, 50). The stamp must leave more than 40
    // inside the box and none outside it.
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x)
            if (testing_support::isNear(render.pixelColor(x, y), QColor(46, 125, 50), 25))
                (expected.contains(QPointF(x / 2.0, y / 2.0)) ? inside : outside)++;
    EXPECT_GT(inside, 40);
    EXPECT_EQ(outside, 0);

    const Outcome stamp = runTool({"stamp", path("in.pdf"), path("stamped.pdf"), "--page", "2", "--preset", "APPROVED",
                                   "--at", "300,400", "--width", "0.2", "--rotation", "0"});
    ASSERT_EQ(stamp.exitCode, 0) << stamp.err.toStdString();
    EXPECT_EQ(qpdfCheck(path("stamped.pdf")), "");
    // A stamp is drawn into the page's content, so it adds no annotation.
    EXPECT_EQ(PdfService::inspect(readAll(path("stamped.pdf"))).annotationCount, 0) << "a stamp is page content";

    // Note text that is not Latin must still produce a document that passes qpdf's check.
    const Outcome note = runTool({"note", path("stamped.pdf"), path("noted.pdf"), "--page", "1", "--at", "10,20",
                                  "--text", "Non-Latin: Привет"});
    ASSERT_EQ(note.exitCode, 0) << note.err.toStdString();
    const Outcome mark = runTool({"mark", path("noted.pdf"), path("marked.pdf"), "--page", "3", "--text", "Page 3",
                                  "--kind", "strikethrough"});
    ASSERT_EQ(mark.exitCode, 0) << mark.err.toStdString();
    EXPECT_EQ(qpdfCheck(path("marked.pdf")), "");
    // Three annotations: the note, its popup and the strike-out.
    EXPECT_EQ(PdfService::inspect(readAll(path("marked.pdf"))).annotationCount, 3) << "note, popup, strike-out";

    const Outcome cleared = runTool({"clear-annotations", path("marked.pdf"), path("cleared.pdf")});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err.toStdString();
    EXPECT_EQ(PdfService::inspect(readAll(path("cleared.pdf"))).annotationCount, 0);

    // Each message is matched with contains, so a fragment such as "X,Y" is enough.
    const struct {
        QStringList arguments;
        const char* message;
    } failures[] = {
        {{"clear-annotations", path("cleared.pdf"), path("x.pdf")}, "There are no annotations to remove."},
        {{"mark", path("in.pdf"), path("x.pdf"), "--page", "1", "--text", "absent words"},
         "The selected text was not found on page 1."},
        {{"stamp", path("in.pdf"), path("x.pdf"), "--page", "1", "--preset", "APPROVE"}, "There is no stamp APPROVE"},
        {{"note", path("in.pdf"), path("x.pdf"), "--page", "9", "--at", "1,1", "--text", "t"},
         "Page 9 does not exist (the document has 4)."},
        {{"note", path("in.pdf"), path("x.pdf"), "--page", "1", "--at", "1", "--text", "t"}, "X,Y"},
    };
    for (const auto& f : failures) {
        const Outcome outcome = runTool(f.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << f.message;
        EXPECT_TRUE(outcome.err.contains(f.message)) << outcome.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("x.pdf")));
    }
}
