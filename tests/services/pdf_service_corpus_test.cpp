// Every real-world file of the corpus: inspect and a few operations. Nothing
// may crash or hang; every failure is one sentence; every written document
// passes qpdf --check.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "support/pdf_factory.h"

using vellumor::PdfService;
using vellumor::UserError;
namespace ts = testing_support;

namespace {

// Walks every PDF in the corpus directory, inspects it with PdfService and, for each file that
// opens, runs a set of operations on it. Each operation may fail only with a UserError whose
// message is a non-empty sentence ending in a full stop. Every document an operation produces goes
// to qpdf --check. For paths marked damaged-malformed, the allowed severity is that of qpdf's own
// rewrite of the same input; for any other file the output must check clean and keep the expected
// page count. Large or generated files skip the heavier operations.
QStringList corpusFiles() {
    QStringList files;
    // Recurses into subdirectories and keeps only regular files that match *.pdf.
    QDirIterator it(QStringLiteral(VELLUMOR_CORPUS_DIR), {QStringLiteral("*.pdf")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // Sorting makes the files run in the same order on every machine, so a failure shows up at the
    // same place.
    files.sort();
    return files;
}

// Runs one operation; a failure must be a readable sentence.
template <typename F>
bool attempt(const char* what, F&& work) {
    // Only UserError is caught here; any other exception propagates out of the test body.
    try {
        work();
        return true;
    } catch (const UserError& e) {
        EXPECT_FALSE(e.message().isEmpty()) << what;
        // A message such as "The password must be at least 6 characters long." passes; one without
        // the final full stop fails and prints the message.
        EXPECT_TRUE(e.message().endsWith(QLatin1Char('.'))) << what << ": " << e.message().toStdString();
        return false;
    }
}

}  // namespace

TEST(PdfServiceCorpus, EveryFileInspectsAndSurvivesOperations) {
    // A missing corpus skips the test, but a present one with no PDFs fails at the assertion
    // below.
    if (!QFileInfo::exists(QStringLiteral(VELLUMOR_CORPUS_DIR))) GTEST_SKIP() << "no corpus";
    const QStringList files = corpusFiles();
    ASSERT_FALSE(files.isEmpty());
    int opened = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Files over 1,500,000 bytes, or any path containing "generated-", skip deletePages,
        // extractText, compress, addWatermark, mergeBytes and protect.
        const bool large = bytes.size() > 1'500'000 || path.contains(QStringLiteral("generated-"));
        vellumor::DocumentInfo info;
        // A file that can't be inspected must report password protection exactly when its path
        // names a user password; no operations run on it.
        if (!attempt("inspect", [&] { info = PdfService::inspect(bytes); })) {
            const bool userPassword = path.contains(QStringLiteral("encrypted-user-password"));
            EXPECT_EQ(PdfService::isPasswordProtected(bytes), userPassword);
            continue;
        }
        ++opened;
        // A file that opened must not report a password.
        EXPECT_FALSE(PdfService::isPasswordProtected(bytes));
        // qpdf's exit codes: 0 clean, 3 warnings, 2 errors. Some damaged inputs
        // carry broken stream data that no rewrite repairs: there the output may
        // be as bad as qpdf's own rewrite of the same file, never worse.
        auto severity = [](int exitCode) { return exitCode == 0 ? 0 : exitCode == 3 ? 1 : 2; };
        const bool damaged = path.contains(QStringLiteral("damaged-malformed"));
        // qpdf's own rewrite with the options nearest to the operation.
        auto baseline = [&](const QStringList& options) {
            // For undamaged files the baseline is 0, so only a clean check is accepted.
            if (!damaged) return 0;
            QTemporaryDir dir;
            const QString out = dir.filePath(QStringLiteral("out.pdf"));
            ts::runQpdf(QStringList{QStringLiteral("{in}")} + options + QStringList{out}, bytes);
            QFile written(out);
            // If qpdf wrote no file, the baseline is 2, the worst severity, so any output from the
            // service is tolerated.
            if (!written.open(QIODevice::ReadOnly)) return 2;
            return severity(ts::runQpdf({QStringLiteral("--check"), QStringLiteral("--password=secret"),
                                         QStringLiteral("{in}")}, written.readAll()).exitCode);
        };
        // Computed once per file and used by every unencrypted operation except compress, which
        // gets its own baseline.
        const int plainBaseline = baseline({});
        auto written = [&](const char* what, const QByteArray& out, int expectedPages, bool encrypted = false) {
            SCOPED_TRACE(what);
            int allowed = plainBaseline;
            if (encrypted)
                allowed = baseline({QStringLiteral("--encrypt"), QStringLiteral("secret"), QStringLiteral("secret"),
                                    QStringLiteral("256"), QStringLiteral("--")});
            else if (what == std::string("compress"))
                allowed = baseline({QStringLiteral("--object-streams=generate"), QStringLiteral("--recompress-flate")});
            const ts::QpdfRun check = ts::runQpdf(
                {QStringLiteral("--check"), QStringLiteral("--password=") + (encrypted ? QStringLiteral("secret") : QString()),
                 QStringLiteral("{in}")}, out);
            // Exit codes map to 0 → 0, 3 → 1 and anything else → 2. For example, warnings (3) on a
            // clean-baseline file give 1 > 0 and fail.
            EXPECT_LE(severity(check.exitCode), allowed) << check.output.left(1000).toStdString();
            // Page counts are only read back from unencrypted output whose allowed severity is
            // clean.
            if (!encrypted && allowed == 0) EXPECT_EQ(PdfService::inspect(out).pageCount, expectedPages);
        };
        attempt("rotateAllPages", [&] { written("rotate", PdfService::rotateAllPages(bytes), info.pageCount); });
        attempt("describeFormFields", [&] { PdfService::describeFormFields(bytes); });
        // Deleting page 0 needs at least two pages so that one remains; the expected count is one
        // less.
        if (info.pageCount > 1 && !large)
            attempt("deletePages", [&] { written("delete", PdfService::deletePages(bytes, {0}), info.pageCount - 1); });
        // pageSize, selectionRects and the rest address page 0, so they need at least one page.
        if (info.pageCount > 0) {
            if (!large) attempt("extractText", [&] { PdfService::extractText(bytes); });
            attempt("pageSize", [&] { PdfService::pageSize(bytes, 0); });
            attempt("selectionRects", [&] { PdfService::selectionRects(bytes, 0, QStringLiteral("the")); });
            if (!large) {
                attempt("compress", [&] { written("compress", PdfService::compress(bytes), info.pageCount); });
                attempt("addWatermark", [&] { written("watermark", PdfService::addWatermark(bytes, QStringLiteral("Copy"), 30), info.pageCount); });
                // Merging the file with itself must double its page count.
                attempt("mergeBytes", [&] { written("merge", PdfService::mergeBytes({bytes, bytes}), 2 * info.pageCount); });
                attempt("protect", [&] {
                    written("protect", PdfService::protectWithPassword(bytes, QStringLiteral("secret"), true, false),
                            info.pageCount, true);
                });
            }
        }
    }
    // More than 30 corpus files must open, so the test fails if most of the corpus is rejected.
    EXPECT_GT(opened, 30);
}
