/*
 * Checks that PdfWorker's asynchronous calls give the same results and failures as direct
 * PdfService calls, with testing_support::await unwrapping each value and failureOf unwrapping
 * each failure message. The operations run twice: once in the background, and once on the calling
 * thread after setBackgroundAvailableForTesting(false). The fixture's TearDown puts back
 * background availability and NativePdfService's search places, so a switch changed in one test
 * does not carry into the next. Documents are checked by the first two words of each page ("Page
 * N") and, once written, by qpdf --check.
 */
#include "services/pdf_worker.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QPdfDocument>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

#include "services/native_pdf_service.h"
#include "support/await.h"
#include "support/pdf_factory.h"

using testing_support::await;
using vellumor::NativePdfService;
using vellumor::PdfService;
using vellumor::PdfWorker;
using vellumor::UserError;

namespace {

QStringList firstLines(const QByteArray& bytes) {
    QStringList lines;
    // simplified() collapses all whitespace to single spaces, so sections 0 to 1 are the first two
    // words, e.g. "Page 3".
    for (const QString& text : testing_support::pageTexts(bytes)) lines << text.simplified().section(u' ', 0, 1);
    return lines;
}

// Turns one-based page numbers into the labels that firstLines reads off numbered pages.
QStringList pageLabels(std::initializer_list<int> oneBased) {
    QStringList labels;
    for (int n : oneBased) labels << QStringLiteral("Page %1").arg(n);
    return labels;
}

// qpdf's structural check of a written document ("" when clean).
std::string qpdfCheck(const QByteArray& bytes) {
    // The temporary directory and the file inside it are removed when dir goes out of scope, after
    // qpdf has finished.
    QTemporaryDir dir;
    const QString path = dir.filePath("checked.pdf");
    testing_support::writeFile(path, bytes);
    QProcess qpdf;
    qpdf.start("qpdf", {"--check", path});
    // Waits with no time limit. Exit code 0 gives an empty string; otherwise stdout and stderr
    // together become the failure text.
    qpdf.waitForFinished(-1);
    return qpdf.exitCode() == 0 ? std::string() : (qpdf.readAllStandardOutput() + qpdf.readAllStandardError()).toStdString();
}

using testing_support::failureOf;

class PdfWorkerTest : public ::testing::Test {
protected:
    // Runs after every test in this fixture, including failed ones, so the two testing switches
    // never stay changed.
    void TearDown() override {
        NativePdfService::setSearchPlacesForTesting(std::nullopt);
        PdfWorker::setBackgroundAvailableForTesting(true);
    }
};

// --- The background step ------------------------------------------------------------

TEST_F(PdfWorkerTest, RunWorksOffTheCallingThreadWithoutBlockingIt) {
    // The task can only finish if the calling thread keeps turning its event
    // loop and releases the semaphore meanwhile.
    QSemaphore released;
    // The zero-delay timer runs only when the calling thread's event loop turns, which happens
    // inside await. If await blocked the thread, the release would never happen and tryAcquire
    // would time out after 10000 ms and return false.
    QTimer::singleShot(0, [&] { released.release(); });
    QThread* const caller = QThread::currentThread();
    const auto [ranElsewhere, sawRelease] = await(PdfWorker::_run([&released, caller] {
        return std::pair{QThread::currentThread() != caller, released.tryAcquire(1, 10000)};
    }));
    EXPECT_TRUE(ranElsewhere);
    EXPECT_TRUE(sawRelease);
}

TEST_F(PdfWorkerTest, FailuresKeepTheirMessageOnBothPaths) {
    // On both paths, a UserError's message and a std::runtime_error's text come back unchanged.
    // With background off, the task runs on the caller's thread, so the thread comparison must
    // equal !background.
    for (bool background : {true, false}) {
        PdfWorker::setBackgroundAvailableForTesting(background);
        EXPECT_EQ(failureOf(PdfWorker::_run([]() -> int { throw UserError("Select at least one page to extract."); })),
                  "Select at least one page to extract.");
        EXPECT_EQ(failureOf(PdfWorker::_run([]() -> int { throw std::runtime_error("qpdf: file is damaged"); })),
                  "qpdf: file is damaged");
        QThread* const caller = QThread::currentThread();
        EXPECT_EQ(await(PdfWorker::_run([caller] { return QThread::currentThread() == caller; })), !background);
    }
}

// --- The plain operations ---------------------------------------------------------------

TEST_F(PdfWorkerTest, PlainOperationsGiveTheServiceResultOnAnyThread) {
    const QByteArray four = testing_support::makeNumberedPdf(4);
    const QByteArray original = four;
    using Check = std::function<void()>;
    // Each entry compares the worker's result with a direct service call, or inspects the result.
    // The table runs once per path.
    const QList<std::pair<const char*, Check>> checks{
        {"inspect", [&] { EXPECT_EQ(await(PdfWorker::inspect(four)), PdfService::inspect(four)); }},
        {"extractText", [&] { EXPECT_EQ(await(PdfWorker::extractText(four)), PdfService::extractText(four)); }},
        {"isPasswordProtected", [&] { EXPECT_FALSE(await(PdfWorker::isPasswordProtected(four))); }},
        {"describeFormFields", [&] { EXPECT_TRUE(await(PdfWorker::describeFormFields(four)).isEmpty()); }},
        {"rotatePage",
         [&] { EXPECT_EQ(PdfService::inspect(await(PdfWorker::rotatePage(four, 2))).pages[2].rotation, 90); }},
        {"rotatePages",
         [&] {
             // false turns pages backward, so the selected pages 0 and 3 go from 0 to 270 while
             // page 1 stays at 0.
             const auto info = PdfService::inspect(await(PdfWorker::rotatePages(four, {0, 3}, false)));
             EXPECT_EQ(info.pages[0].rotation, 270);
             EXPECT_EQ(info.pages[1].rotation, 0);
             EXPECT_EQ(info.pages[3].rotation, 270);
         }},
        {"rotateAllPages",
         [&] {
             for (const auto& page : PdfService::inspect(await(PdfWorker::rotateAllPages(four))).pages)
                 EXPECT_EQ(page.rotation, 90);
         }},
        {"deletePages",
         [&] { EXPECT_EQ(firstLines(await(PdfWorker::deletePages(four, {1, 2}))), pageLabels({1, 4})); }},
        {"extractPages",
         [&] { EXPECT_EQ(firstLines(await(PdfWorker::extractPages(four, {3, 1}))), pageLabels({2, 4})); }},
        {"insertBlankPage",
         [&] { EXPECT_EQ(PdfService::inspect(await(PdfWorker::insertBlankPage(four, 3))).pageCount, 5); }},
        {"compress", [&] { EXPECT_EQ(firstLines(await(PdfWorker::compress(four))), pageLabels({1, 2, 3, 4})); }},
        {"addWatermark",
         [&] { EXPECT_TRUE(await(PdfWorker::extractText(await(PdfWorker::addWatermark(four, "DRAFT", 30)))).contains("DRAFT")); }},
        {"protectWithPassword",
         [&] { EXPECT_TRUE(await(PdfWorker::isPasswordProtected(await(PdfWorker::protectWithPassword(four, "secret1", true, true))))); }},
        {"fillForm", [&] { EXPECT_EQ(PdfService::inspect(await(PdfWorker::fillForm(four, {}, {}, {}, true))).pageCount, 4); }},
    };
    for (bool background : {true, false}) {
        PdfWorker::setBackgroundAvailableForTesting(background);
        for (const auto& [name, check] : checks) {
            SCOPED_TRACE(std::string(name) + (background ? " in the background" : " on the calling thread"));
            // A UserError is caught and reported here, so one failing operation does not stop the
            // remaining checks.
            try {
                check();
            } catch (const UserError& error) {
                ADD_FAILURE() << error.message().toStdString();
            }
        }
    }
    // After every operation has run on both paths, the caller's bytes must still equal the copy
    // taken before.
    EXPECT_EQ(four, original);  // the caller's bytes never change
    EXPECT_EQ(failureOf(PdfWorker::deletePages(four, {0, 1, 2, 3})), "A document must keep at least one page.");
    EXPECT_EQ(failureOf(PdfWorker::extractPages(four, {})), "Select at least one page to extract.");
    // Only the presence of a failure message is checked for non-PDF input, not its wording.
    EXPECT_FALSE(failureOf(PdfWorker::inspect("this is no PDF")).isEmpty());
}

// --- Merging -----------------------------------------------------------------------------

TEST_F(PdfWorkerTest, MergeJoinsTheDocumentsInOrderAndReportsADamagedInput) {
    const QByteArray two = testing_support::makeNumberedPdf(2);
    const QByteArray one = testing_support::makeNumberedPdf(1);
    // Documents join in the order given: the two pages of the first, then the single page of the
    // second.
    const QByteArray joined = await(PdfWorker::merge({two, one}));
    EXPECT_EQ(firstLines(joined), pageLabels({1, 2, 1}));
    EXPECT_EQ(qpdfCheck(joined), "");
    // One damaged input fails the whole merge with a general sentence.
    EXPECT_EQ(failureOf(PdfWorker::merge({two, "%PDF-1.7 damaged"})),
              "The PDF document is damaged and cannot be processed.");
}

// --- Reordering and moving -------------------------------------------------------------------

TEST_F(PdfWorkerTest, RebuildRepeatsAndDropsPages) {
    const QByteArray three = testing_support::makeNumberedPdf(3);
    // The list gives zero-based source pages, which may repeat or be left out: {2, 0, 0} gives
    // page 3 and then page 1 twice, and page 2 is dropped.
    const QByteArray rebuilt = await(PdfWorker::rebuildPages(three, {2, 0, 0}));
    EXPECT_EQ(firstLines(rebuilt), pageLabels({3, 1, 1}));
    EXPECT_EQ(qpdfCheck(rebuilt), "");
}

// from and to are zero-based indexes; expected holds the page labels after the move.
struct MoveCase {
    int from;
    int to;
    QStringList expected;
};

TEST_F(PdfWorkerTest, MovePutsThePageAtItsFinalPosition) {
    const QByteArray four = testing_support::makeNumberedPdf(4);
    // to is the page's final index: moving 0 to 2 gives 2, 3, 1, 4, with page 1 now at index 2.
    // Equal from and to leaves the order unchanged.
    for (const MoveCase& c : {MoveCase{0, 3, pageLabels({2, 3, 4, 1})}, MoveCase{3, 0, pageLabels({4, 1, 2, 3})},
                              MoveCase{0, 2, pageLabels({2, 3, 1, 4})}, MoveCase{2, 2, pageLabels({1, 2, 3, 4})}}) {
        EXPECT_EQ(firstLines(await(PdfWorker::movePage(four, c.from, c.to, 4))), c.expected)
            << c.from << " -> " << c.to;
    }
    // The last argument is the page count. Out-of-range indexes are reported one-based: index 4 as
    // page 5, and target -1 as position 0.
    EXPECT_EQ(failureOf(PdfWorker::movePage(four, 4, 0, 4)), "Cannot move page 5 to position 1.");
    EXPECT_EQ(failureOf(PdfWorker::movePage(four, 1, -1, 4)), "Cannot move page 2 to position 0.");
}

}  // namespace
