#include "services/native_pdf_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/install_hint.h"
#include "support/await.h"
#include "support/private_temp_folder.h"
#include "support/pdf_factory.h"

using testing_support::await;
using vellumor::NativePdfService;
using vellumor::UserError;

namespace {

// Each page's text, whitespace-trimmed, read back through the PDF viewer's engine.
QStringList pageTexts(const QByteArray& bytes) {
    QStringList texts = testing_support::pageTexts(bytes);
    // simplified() trims both ends and turns each run of whitespace into one space, so text read
    // back with line breaks compares as one line.
    for (QString& text : texts) text = text.simplified();
    return texts;
}

QStringList firstWords(const QByteArray& bytes) {
    QStringList result;
    // Keeps the first two space-separated words, so "Page 2" plus anything after it becomes "Page
    // 2", which is enough to tell pages apart.
    for (const QString& text : pageTexts(bytes)) result << text.section(u' ', 0, 1);
    return result;
}

// qpdf's structural check of a written document ("" when clean, warnings included).
std::string qpdfCheck(const QByteArray& bytes) {
    // qpdf reads a path, so the bytes are written to a temporary file first. An exit code other
    // than 0 returns qpdf's standard output and error together, so a failed EXPECT shows what qpdf
    // reported.
    QTemporaryDir dir;
    testing_support::writeFile(dir.filePath("checked.pdf"), bytes);
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", dir.filePath("checked.pdf")});
    // -1 waits with no time limit.
    qpdf.waitForFinished(-1);
    return qpdf.exitCode() == 0 ? std::string() : (qpdf.readAllStandardOutput() + qpdf.readAllStandardError()).toStdString();
}

// Writes a /bin/sh script and makes it executable by its owner only, so the tool search accepts
// it. The ASSERT inside ends only this helper on failure, not the calling test.
void writeScript(const QString& path, const QByteArray& body) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

using testing_support::failureOf;

// Every test gets its own system temporary folder so that it can see which
// working folders an operation leaves behind; the tool search is restored.
class NativePdfServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_temp.isValid());
        // Each call to setSearchPlacesForTesting makes later lookups search again; nullopt goes
        // back to the real search.
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
    }
    void TearDown() override { NativePdfService::setSearchPlacesForTesting(std::nullopt); }
    // Working folders still present in the temporary folder.
    QStringList leftovers() const {
        // Counts only names with the service's working-folder prefixes, so other files in the
        // temporary folder are ignored.
        return QDir(_temp.path()).entryList({"vellumor_render_*", "vellumor_page_*", "vellumor_merge_*", "vellumor_replace_*",
                                             "vellumor_reorder_*", "vellumor_ocr_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    // No tools anywhere.
    void simulateNoTools() {
        // No program folder and an empty PATH, so every tool lookup fails.
        NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    }
    // The tools in `folder` beside the program win; the real PATH after.
    void useProgramFolder(const QString& folder) {
        // The folder is searched first and the real PATH after it, so a script there shadows an
        // installed tool while the other tools are still found.
        NativePdfService::setSearchPlacesForTesting(
            NativePdfService::SearchPlaces{folder, qEnvironmentVariable("PATH")});
    }

    testing_support::PrivateTempFolder _temp;
};

// --- Finding the tools ---------------------------------------------------------

TEST_F(NativePdfServiceTest, ToolBesideTheProgramWinsOverPathAndFirstPathEntryWins) {
    QTemporaryDir root;
    QDir dir(root.path());
    // app/bin plays the program's folder; the other two places are reached from it as ../Helpers
    // and ../Resources/bin.
    for (const char* sub : {"app/bin", "app/Helpers", "app/Resources/bin", "path1", "path2", "path3"}) dir.mkpath(sub);
    writeScript(root.filePath("path2/pdftoppm"), "exit 0");
    writeScript(root.filePath("path3/pdftoppm"), "exit 0");
    // A copy placed first on PATH and then stripped of its execute bit, to show that files that
    // cannot be executed are skipped.
    QFile::copy(root.filePath("path2/pdftoppm"), root.filePath("path1/pdftoppm"));  // not executable: ignored
    QFile(root.filePath("path1/pdftoppm")).setPermissions(QFile::ReadOwner);
    // The doubled colon puts an empty entry on PATH between path1 and path2, and the search must
    // step over it.
    const QString path = root.filePath("path1") + "::" + root.filePath("path2") + ":" + root.filePath("path3");

    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{root.filePath("app/bin"), path});
    // With nothing beside the program, path1's copy is skipped because it cannot be executed, and
    // path2 wins over path3.
    EXPECT_EQ(NativePdfService::_toolPath("pdftoppm"), root.filePath("path2/pdftoppm"));

    // Beside the program, in order: ../Helpers, the folder itself, ../Resources/bin.
    writeScript(root.filePath("app/Resources/bin/pdftoppm"), "exit 0");
    // Setting the search places again drops the earlier answer, so the new script is seen:
    // ../Resources/bin beside the program now beats every PATH entry.
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{root.filePath("app/bin"), path});
    EXPECT_EQ(NativePdfService::_toolPath("pdftoppm"), QDir::cleanPath(root.filePath("app/Resources/bin/pdftoppm")));
    // Each step adds a script higher in the order and the lookup returns the new one: the
    // program's own folder beats ../Resources/bin, then ../Helpers beats both.
    writeScript(root.filePath("app/bin/pdftoppm"), "exit 0");
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{root.filePath("app/bin"), path});
    EXPECT_EQ(NativePdfService::_toolPath("pdftoppm"), QDir::cleanPath(root.filePath("app/bin/pdftoppm")));
    writeScript(root.filePath("app/Helpers/pdftoppm"), "exit 0");
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{root.filePath("app/bin"), path});
    EXPECT_EQ(NativePdfService::_toolPath("pdftoppm"), QDir::cleanPath(root.filePath("app/Helpers/pdftoppm")));

    // The answer is kept for the rest of the run, even when the file goes away.
    QFile::remove(root.filePath("app/Helpers/pdftoppm"));
    // The search places are not reset here, so the remembered path is returned although its file
    // is gone.
    EXPECT_EQ(NativePdfService::_toolPath("pdftoppm"), QDir::cleanPath(root.filePath("app/Helpers/pdftoppm")));
    // A tool found in no place gives nullopt.
    EXPECT_EQ(NativePdfService::_toolPath("no-such-tool"), std::nullopt);
}

TEST_F(NativePdfServiceTest, AvailabilityFlagsNeedEveryToolOfTheirFamily) {
    QTemporaryDir tools;
    for (const char* name : {"pdftoppm", "pdfunite", "tesseract"}) writeScript(tools.filePath(name), "exit 0");
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, tools.path()});
    // Page tools need pdftoppm, pdfseparate and pdfunite; OCR is available here because both
    // tesseract and pdftoppm are present.
    EXPECT_FALSE(NativePdfService::isAvailable());  // pdfseparate is missing
    EXPECT_TRUE(NativePdfService::isOcrAvailable());
    // The first flag is the page-tools one, the second the OCR one.
    EXPECT_EQ(NativePdfService::status(), (vellumor::ToolStatus{false, true}));

    writeScript(tools.filePath("pdfseparate"), "exit 0");
    QFile::remove(tools.filePath("tesseract"));
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, tools.path()});
    EXPECT_EQ(NativePdfService::status(), (vellumor::ToolStatus{true, false}));

    // Relies on this machine having every tool installed.
    NativePdfService::setSearchPlacesForTesting(std::nullopt);  // this machine has them all
    EXPECT_EQ(NativePdfService::status(), (vellumor::ToolStatus{true, true}));
}

TEST_F(NativePdfServiceTest, InstallHintNamesThePackagesOfWhatIsMissingOnLinuxAndKeepsTheWindowsText) {
    using P = vellumor::HintPlatform;
    // On Linux only the packages of the missing tools are named; the Windows text, checked below,
    // simply repeats the tools string.
    const QString popplerOnly = "Install poppler-utils, for example with: sudo apt install poppler-utils";
    const QString tesseractOnly =
        "Install tesseract-ocr with tesseract-ocr-eng, for example with: sudo apt install tesseract-ocr tesseract-ocr-eng";
    const QString both =
        "Install poppler-utils (and tesseract-ocr with tesseract-ocr-eng for OCR), for example with: sudo apt install "
        "poppler-utils tesseract-ocr tesseract-ocr-eng";
    // present lists the scripts to create, tools is the argument passed in, and onLinux is the
    // expected hint.
    const struct {
        QStringList present;  // the tools this machine has
        QString tools;        // what the feature needs
        QString onLinux;
    } cases[] = {
        // A missing pdftoppm also stops OCR, but only poppler-utils is to install.
        {{"pdfseparate", "pdfunite", "tesseract"}, "poppler tesseract", popplerOnly},
        {{"pdfseparate", "pdfunite", "tesseract"}, "tesseract poppler", popplerOnly},
        {{"pdftoppm", "pdfseparate", "pdfunite"}, "tesseract poppler", tesseractOnly},
        {{"pdftoppm", "pdfseparate", "pdfunite"}, "tesseract", tesseractOnly},
        {{}, "poppler tesseract", both},
        {{}, "tesseract poppler", both},
        {{}, "poppler", popplerOnly},
        // Nothing of it missing (the tool vanished after the search): name what the feature needs.
        {{"pdftoppm", "pdfseparate", "pdfunite", "tesseract"}, "poppler", popplerOnly},
        {{"tesseract"}, "openssl", "Install openssl, for example with: sudo apt install openssl"},
    };
    // Each case gets a new tools folder and search, so only present decides what counts as
    // missing.
    for (const auto& c : cases) {
        SCOPED_TRACE((c.present.join(',') + " / " + c.tools).toStdString());
        QTemporaryDir tools;
        for (const QString& name : c.present) writeScript(tools.filePath(name), "exit 0");
        NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, tools.path()});
        // installHintFor takes the platform as an argument, so the Linux wording is checked on any
        // machine; installHint uses the running platform and is compared only on Linux.
        EXPECT_EQ(vellumor::installHintFor(c.tools, P::linuxDistribution), c.onLinux);
#ifdef Q_OS_LINUX
        EXPECT_EQ(NativePdfService::installHint(c.tools), c.onLinux);
#endif
        // The Windows hint ignores which tools are present and puts the tools string between fixed
        // words.
        EXPECT_EQ(vellumor::installHintFor(c.tools, P::windows),
                  "Install " + c.tools +
                      " and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before packaging.");
    }
}

TEST_F(NativePdfServiceTest, MissingToolsAreRefusedWithTheInstallHintAndNoWorkingFolder) {
    simulateNoTools();
    const QByteArray pdf = testing_support::makeNumberedPdf(2);
    // Each refusal is followed by one space and then this hint.
    const QString hint = " Install poppler-utils, for example with: sudo apt install poppler-utils";
    QTemporaryDir out;
    EXPECT_EQ(failureOf(NativePdfService::renderToImages(pdf, out.path(), "x")),
              "Exporting images needs poppler-utils (pdftoppm)." + hint);
    EXPECT_EQ(failureOf(NativePdfService::renderPage(pdf, 0)), "Exporting images needs poppler-utils (pdftoppm)." + hint);
    EXPECT_EQ(failureOf(NativePdfService::mergeLossless({pdf, pdf})), "pdfunite not found." + hint);
    EXPECT_EQ(failureOf(NativePdfService::replacePages(pdf, {{0, pdf}})),
              "This needs poppler-utils (pdfseparate/pdfunite)." + hint);
    EXPECT_EQ(failureOf(NativePdfService::reorderPages(pdf, {1, 0})),
              "Reordering needs poppler-utils (pdfseparate/pdfunite)." + hint);
    EXPECT_EQ(failureOf(NativePdfService::ocrText(pdf)),
              "OCR needs tesseract and poppler-utils. Install poppler-utils (and tesseract-ocr with tesseract-ocr-eng "
              "for OCR), for example with: sudo apt install poppler-utils tesseract-ocr tesseract-ocr-eng");
    // With tesseract absent the language list is English alone, unlike the two-language fallback
    // used when tesseract runs but fails.
    EXPECT_EQ(await(NativePdfService::availableOcrLanguages()), QStringList{"eng"});
    // Checks that need no tool still come first or succeed.
    EXPECT_EQ(failureOf(NativePdfService::mergeLossless({pdf})), "Merging needs at least two documents.");
    // With no replacements the input comes back unchanged, even though no tool can be found.
    EXPECT_EQ(await(NativePdfService::replacePages(pdf, {})), pdf);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // Nothing is written to the output folder either.
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

// --- Rendering ---------------------------------------------------------------------

TEST_F(NativePdfServiceTest, RendersEveryPageAtTheDpiInPageOrder) {
    QList<testing_support::PdfPageSpec> specs(3);
    // Sizes are in points. The other pages keep the default size, which fits the expected images
    // below as 595 by 842 points.
    specs[1].sizePoints = QSizeF(842, 595);  // landscape second page
    const QByteArray pdf = testing_support::makePdf(specs);
    QTemporaryDir out;
    QList<std::pair<int, int>> progress;
    // onProgress receives (pages done, total) once per page.
    const QStringList paths = await(NativePdfService::renderToImages(
        pdf, out.path(), "report", {.dpi = 144, .onProgress = [&](int n, int t) { progress.append({n, t}); }}));
    // Files are named prefix_NNN.png, numbered from 001 with three digits in page order.
    ASSERT_EQ(paths, (QStringList{out.filePath("report_001.png"), out.filePath("report_002.png"),
                                  out.filePath("report_003.png")}));
    // At 144 dpi: 595 × 144 / 72 = 1190 and 842 × 144 / 72 = 1684; the landscape page swaps the
    // two.
    EXPECT_EQ(QImage(paths[0]).size(), QSize(1190, 1684));
    EXPECT_EQ(QImage(paths[1]).size(), QSize(1684, 1190));
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(leftovers().isEmpty());

    // A page range gives one image numbered 001; an existing name is never overwritten.
    const QStringList third =
        await(NativePdfService::renderToImages(pdf, out.path(), "report", {.dpi = 36, .firstPage = 3, .lastPage = 3}));
    // Numbering starts again at 001 for the range. Because report_001.png already exists, " (2)"
    // is added before the extension.
    ASSERT_EQ(third, QStringList{out.filePath("report_001 (2).png")});
    // At 36 dpi: 595 × 36 / 72 = 297.5, which rounds to 298, and 842 × 36 / 72 = 421.
    EXPECT_EQ(QImage(third[0]).size(), QSize(298, 421));
    EXPECT_EQ(QImage(paths[0]).size(), QSize(1190, 1684));  // the first one is untouched
}

TEST_F(NativePdfServiceTest, RenderPageGivesOnePngAt200Dpi) {
    const QByteArray png = await(NativePdfService::renderPage(testing_support::makeNumberedPdf(3), 1));
    QImage image;
    ASSERT_TRUE(image.loadFromData(png, "PNG"));
    // At 200 dpi: 595 × 200 / 72 ≈ 1652.8, rounded to 1653, and 842 × 200 / 72 ≈ 2338.9, rounded
    // to 2339.
    EXPECT_EQ(image.size(), QSize(1653, 2339));
    EXPECT_TRUE(leftovers().isEmpty());
    // A page index past the end fails inside the tool; only the 17-character "pdftoppm failed: "
    // prefix is compared, and the working folder must still be removed.
    EXPECT_EQ(failureOf(NativePdfService::renderPage(testing_support::makeNumberedPdf(3), 5)).left(17),
              "pdftoppm failed: ");
    EXPECT_TRUE(leftovers().isEmpty());
}

// _uniquePath adds ".png" to the base name. If that file exists it adds " (n)" with n from 2
// upward until the name is free, so with a_001.png and a_001 (2).png present it gives (3).
TEST_F(NativePdfServiceTest, UniquePathCountsUpFromTwo) {
    QTemporaryDir out;
    EXPECT_EQ(NativePdfService::_uniquePath(out.path(), "a_001"), out.filePath("a_001.png"));
    testing_support::writeFile(out.filePath("a_001.png"), "x");
    testing_support::writeFile(out.filePath("a_001 (2).png"), "x");
    EXPECT_EQ(NativePdfService::_uniquePath(out.path(), "a_001"), out.filePath("a_001 (3).png"));
}

// --- Joining, splitting, reordering ------------------------------------------------

TEST_F(NativePdfServiceTest, MergeReorderAndReplaceKeepEveryPageAsItWas) {
    const QByteArray three = testing_support::makeNumberedPdf(3);
    const QByteArray other = testing_support::makePdf({testing_support::PdfPageSpec{{300, 400}, {"Other A"}},
                                                       testing_support::PdfPageSpec{{300, 400}, {"Other B"}}});
    const QByteArray merged = await(NativePdfService::mergeLossless({three, other}));
    EXPECT_EQ(firstWords(merged), (QStringList{"Page 1", "Page 2", "Page 3", "Other A", "Other B"}));
    // An empty string means qpdf found no structural problem in the output.
    EXPECT_EQ(qpdfCheck(merged), "");

    // Indexes are zero-based and may repeat: {2, 0, 0} gives page 3 and then page 1 twice.
    const QByteArray reordered = await(NativePdfService::reorderPages(three, {2, 0, 0}));
    EXPECT_EQ(firstWords(reordered), (QStringList{"Page 3", "Page 1", "Page 1"}));
    EXPECT_EQ(qpdfCheck(reordered), "");

    const QByteArray replacement = testing_support::makePdf({testing_support::PdfPageSpec{{595, 842}, {"Replacement"}}});
    // Maps a zero-based page index to a one-page document; index 1 replaces only the second page.
    const QByteArray replaced = await(NativePdfService::replacePages(three, {{1, replacement}}));
    EXPECT_EQ(firstWords(replaced), (QStringList{"Page 1", "Replacement", "Page 3"}));
    EXPECT_EQ(qpdfCheck(replaced), "");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativePdfServiceTest, DocumentsWithOnlyOwnerRestrictionsCanBeReorderedAndMerged) {
    // pdfunite refuses encrypted files; a document that opens without a password must still work.
    const QByteArray locked = testing_support::encrypted(testing_support::makeNumberedPdf(3), "", "owner-secret");
    const QByteArray reordered = await(NativePdfService::reorderPages(locked, {2, 1, 0}));
    EXPECT_EQ(firstWords(reordered), (QStringList{"Page 3", "Page 2", "Page 1"}));
    const QByteArray merged = await(NativePdfService::mergeLossless({locked, testing_support::makeNumberedPdf(1)}));
    EXPECT_EQ(firstWords(merged), (QStringList{"Page 1", "Page 2", "Page 3", "Page 1"}));
    const QByteArray lockedPage = testing_support::encrypted(
        testing_support::makePdf({testing_support::PdfPageSpec{{595, 842}, {"Locked page"}}}), "", "owner-secret");
    const QByteArray replaced = await(NativePdfService::replacePages(testing_support::makeNumberedPdf(2), {{0, lockedPage}}));
    EXPECT_EQ(firstWords(replaced), (QStringList{"Locked page", "Page 2"}));
    // One that needs a password is refused by poppler, in one line.
    const QString refused =
        failureOf(NativePdfService::reorderPages(testing_support::encrypted(testing_support::makeNumberedPdf(2), "user-pw", "owner-pw"), {0}));
    EXPECT_TRUE(refused.startsWith("pdfseparate failed: ") && !refused.contains(u'\n')) << refused.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativePdfServiceTest, PageFailuresNameThePageAndLeaveNoWorkingFolder) {
    const QByteArray three = testing_support::makeNumberedPdf(3);
    // Indexes are zero-based and messages one-based, so index 3 is named page 4.
    EXPECT_EQ(failureOf(NativePdfService::replacePages(three, {{3, three}})), "Page 4 is outside the 3-page document.");
    EXPECT_EQ(failureOf(NativePdfService::reorderPages(three, {0, 3})),
              "Invalid page order: page 4 is outside the 3-page document.");
    // Index -1 plus one gives "page 0" in the message.
    EXPECT_EQ(failureOf(NativePdfService::reorderPages(three, {0, -1})),
              "Invalid page order: page 0 is outside the 3-page document.");
    // An empty order is refused with its own message rather than producing an empty document.
    EXPECT_EQ(failureOf(NativePdfService::reorderPages(three, {})), "The new page order is empty.");
    // Bytes that are not a PDF fail in pdfseparate.
    const QString damaged = failureOf(NativePdfService::reorderPages("not a pdf at all", {0}));
    EXPECT_TRUE(damaged.startsWith("pdfseparate failed: ")) << damaged.toStdString();
    EXPECT_FALSE(damaged.contains(u'\n')) << damaged.toStdString();  // one line, however much poppler wrote
    // A truncated second input makes the merge fail in pdfunite.
    const QString merge = failureOf(NativePdfService::mergeLossless({three, "%PDF-1.4 truncated"}));
    EXPECT_TRUE(merge.startsWith("pdfunite failed: ")) << merge.toStdString();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(NativePdfServiceTest, AProgramThatCannotStartFailsAndCleansUp) {
    QTemporaryDir tools;
    QFile broken(tools.filePath("pdfunite"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Bytes that cannot be executed, given execute permission below so the tool search still
    // accepts the file.
    broken.write(QByteArray("\x7f" "ELF garbage", 12));
    broken.close();
    broken.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    // Only pdfunite is replaced; the other tools are still found on the real PATH.
    useProgramFolder(tools.path());
    const QString message = failureOf(NativePdfService::mergeLossless({testing_support::makeNumberedPdf(1),
                                                                       testing_support::makeNumberedPdf(1)}));
    // A program that cannot start is reported with different words from one that exits with an
    // error.
    EXPECT_TRUE(message.startsWith("pdfunite could not be started: ")) << message.toStdString();
    EXPECT_TRUE(leftovers().isEmpty());

    // A program that fails without a word on standard error reports its exit code.
    writeScript(tools.filePath("pdfseparate"), "exit 7");
    useProgramFolder(tools.path());
    EXPECT_EQ(failureOf(NativePdfService::reorderPages(testing_support::makeNumberedPdf(1), {0})),
              "pdfseparate failed: exit code 7");
    EXPECT_TRUE(leftovers().isEmpty());
}

// --- Recognition ----------------------------------------------------------------------

QByteArray ocrDocument(int pages) {
    // One A4 page per number, each with a single sentence carrying that number for OCR to read.
    QList<testing_support::PdfPageSpec> specs;
    for (int i = 1; i <= pages; ++i)
        specs << testing_support::PdfPageSpec{{595, 842}, {QStringLiteral("Invoice number %1 for the harbour office").arg(i)}};
    return testing_support::makePdf(specs);
}

TEST_F(NativePdfServiceTest, OcrReadsBackAGeneratedPage) {
    QList<std::pair<int, int>> progress;
    const QString text = await(NativePdfService::ocrText(ocrDocument(1), {}, "eng",
                                                         [&](int i, int t) { progress.append({i, t}); }));
    EXPECT_TRUE(text.contains("Invoice number 1 for the harbour office")) << text.toStdString();
    // A single page gets no page heading.
    EXPECT_FALSE(text.contains("--- Page"));
    // One page gives exactly one progress call, (1, 1).
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativePdfServiceTest, OcrOfSeveralPagesHeadsEachPageAndCancelsBetweenPages) {
    const QByteArray pdf = ocrDocument(3);
    // With several pages, each page's text gets a "--- Page n ---" heading and pages are separated
    // by a blank line.
    const QString text = await(NativePdfService::ocrText(pdf, {}, "eng", {}, 100));
    EXPECT_TRUE(text.startsWith("--- Page 1 ---\nInvoice number 1")) << text.toStdString();
    EXPECT_TRUE(text.contains("\n\n--- Page 2 ---\nInvoice number 2"));
    EXPECT_TRUE(text.contains("\n\n--- Page 3 ---\nInvoice number 3"));

    int recognised = 0;
    int asked = 0;
    // The cancel check runs before each page and the progress callback after each recognised page.
    // Before page 1 it sees 0 and goes on; page 1 raises recognised to 1; before page 2 it returns
    // true, so asked ends at 2.
    const QString cancelled = failureOf(NativePdfService::ocrText(
        pdf, [&] { ++asked; return recognised >= 1; }, "eng", [&](int, int) { ++recognised; }, 100));
    EXPECT_EQ(cancelled, "OCR cancelled.");
    EXPECT_EQ(recognised, 1);  // the second page was never recognised
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativePdfServiceTest, OcrDecodesUtf8AndReportsTesseractFailures) {
    QTemporaryDir tools;
    // The fake tesseract prints UTF-8 bytes with spaces before them and blank lines after; the
    // result must be decoded as UTF-8 and trimmed.
    writeScript(tools.filePath("tesseract"), "printf '  Gr\\303\\274\\303\\237e \\342\\202\\254 \\n\\n'");
    useProgramFolder(tools.path());
    EXPECT_EQ(await(NativePdfService::ocrText(ocrDocument(1), {}, "eng", {}, 50)), QString::fromUtf8("Grüße €"));

    // Same path as before, so the rewritten script is the one run. Its standard-error line becomes
    // the failure text after "tesseract failed: ".
    writeScript(tools.filePath("tesseract"), "echo 'Failed loading language xyz' >&2; exit 1");
    EXPECT_EQ(failureOf(NativePdfService::ocrText(ocrDocument(1), {}, "xyz", {}, 50)),
              "tesseract failed: Failed loading language xyz");
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(NativePdfServiceTest, LanguageListComesFromTesseractOrFallsBack) {
    const QStringList real = await(NativePdfService::availableOcrLanguages());
    EXPECT_TRUE(real.contains("eng"));
    // Each language code reported by the real tesseract is a single word.
    for (const QString& code : real) EXPECT_FALSE(code.contains(u' ')) << code.toStdString();

    QTemporaryDir tools;
    // The header line and the blank line are dropped, and " fra " is trimmed.
    writeScript(tools.filePath("tesseract"), "echo 'List of available languages in \"/x/\" (3):'; echo deu; echo; echo ' fra '; echo eng");
    useProgramFolder(tools.path());
    EXPECT_EQ(await(NativePdfService::availableOcrLanguages()), (QStringList{"deu", "fra", "eng"}));
    writeScript(tools.filePath("tesseract"), "echo eng; exit 2");
    // A nonzero exit throws away what was printed and gives the fallback {"eng", "spa"}.
    EXPECT_EQ(await(NativePdfService::availableOcrLanguages()), (QStringList{"eng", "spa"}));
    writeScript(tools.filePath("tesseract"), "echo 'List of available languages (0):'");
    // A list with no languages also gives the fallback.
    EXPECT_EQ(await(NativePdfService::availableOcrLanguages()), (QStringList{"eng", "spa"}));
}

// --- Real-world files -------------------------------------------------------------------

TEST_F(NativePdfServiceTest, CorpusFilesReorderAndRenderOrFailCleanly) {
    const QDir corpus(QStringLiteral(VELLUMOR_CORPUS_DIR));
    // Skipped, not failed, when the corpus folder is absent.
    if (!corpus.exists()) GTEST_SKIP() << "corpus not present";
    for (const char* name : {"baseline/pdflatex-4-pages.pdf", "baseline/11-pages-with-labels.pdf",
                             "annotated/link-annots.pdf", "damaged-malformed/bad-xref.pdf",
                             "damaged-malformed/bad1.pdf", "damaged-malformed/issue-335b.pdf",
                             "encrypted-user-password/20-pages.pdf"}) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        // Pages the viewer's engine can read; 0 means the file could not be opened.
        const int pages = int(pageTexts(bytes).size());
        // A file the engine cannot open must also fail in pdfseparate when reordered.
        if (pages == 0) {
            // Unreadable or locked: one clear sentence, nothing left behind.
            const QString message = failureOf(NativePdfService::reorderPages(bytes, {0}));
            EXPECT_TRUE(message.startsWith("pdfseparate failed: ")) << name << ": " << message.toStdString();
            continue;
        }
        QList<int> reversed;
        // Reversed order, so a 4-page file gives {3, 2, 1, 0}.
        for (int i = pages - 1; i >= 0; --i) reversed << i;
        const QByteArray result = await(NativePdfService::reorderPages(bytes, reversed));
        QStringList expected = pageTexts(bytes);
        std::reverse(expected.begin(), expected.end());
        // Reordering must keep each page's text exactly as it was.
        EXPECT_EQ(pageTexts(result), expected) << name;
        QTemporaryDir out;
        // A low 20 dpi keeps the renders small; the check is one image per page.
        EXPECT_EQ(await(NativePdfService::renderToImages(bytes, out.path(), "p", {.dpi = 20})).size(), pages) << name;
    }
    // Checked once, after every corpus file has been processed.
    EXPECT_TRUE(leftovers().isEmpty());
}

}  // namespace
