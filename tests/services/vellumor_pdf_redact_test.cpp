// vellumor-pdf redact run as a process.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "support/pdf_factory.h"
#include "support/redaction_fixtures.h"

using vellumor::PdfService;

namespace {

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Unlike the CLI test's runTool, this writes nothing to standard input and allows three minutes.
Outcome runTool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VELLUMOR_PDF_TOOL), arguments);
    process.waitForFinished(180000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace

TEST(VellumorPdfRedact, RedactsTextsAndRegionsAndPrintsThePages) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.pdf");
    const QString out = dir.filePath("out.pdf");
    ASSERT_TRUE(testing_support::writeFile(in, testing_support::documentHidingEverywhere("Zanzibar")));
    // Redacts every occurrence of the word, plus a box on page 4 given as
    // page:left,top,right,bottom in points.
    const Outcome text = runTool({"redact", in, out, "--text", "Zanzibar", "--region", "4:50,40,300,80"});
    ASSERT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Standard output lists the pages that were changed, separated by spaces.
    EXPECT_EQ(text.out.trimmed(), "2 3 4");
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QStringList texts = testing_support::pageTexts(written.readAll());
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[0].contains("Quarterly"));
    // Page 4 keeps no extractable text because it was turned into a picture.
    EXPECT_TRUE(texts[3].trimmed().isEmpty()) << "the region's page became a picture";
}

TEST(VellumorPdfRedact, AFailureExitsWithOneSentenceAndLeavesTheOutputUntouched) {
    QTemporaryDir dir;
    const QString in = dir.filePath("in.pdf");
    const QString out = dir.filePath("out.pdf");
    ASSERT_TRUE(testing_support::writeFile(in, testing_support::documentWithWordInTextAndPicture("Zanzibar")));
    // The output file exists beforehand, so each failing case must leave its contents unchanged.
    ASSERT_TRUE(testing_support::writeFile(out, "keep me"));
    const struct {
        QStringList arguments;
        QString error;
    } cases[] = {
        {{"--text", "Mombasa"}, "“Mombasa” does not occur in the document."},
        {{"--text", "Zanzibar"}, "Nothing was redacted because “Zanzibar” would still be in the picture of page 1."},
        {{}, "Give at least one --text or --region to redact."},
        {{"--region", "1:50,40,30,80"},
         "The option --region needs PAGE:LEFT,TOP,RIGHT,BOTTOM with RIGHT > LEFT and BOTTOM > TOP, in points from "
         "the page's top-left corner."},
        {{"--region", "3:10,10,20,20"}, "Page 3 does not exist (the document has 1)."},
    };
    for (const auto& c : cases) {
        // Each case adds its options after the shared command, input and output.
        const Outcome outcome = runTool(QStringList{"redact", in, out} + c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << c.error.toStdString();
        EXPECT_EQ(outcome.err.trimmed(), c.error);
        QFile kept(out);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The bytes are unchanged: no failure replaced or truncated the output file.
        EXPECT_EQ(kept.readAll(), "keep me");
    }
}
