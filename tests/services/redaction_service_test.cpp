// Redaction with the real tools: what it finds, what it removes, and the check
// that refuses a result still holding the words, one hiding place at a time.
#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "pdf/text_layer.h"
#include "pdf/text_match.h"
#include "services/native_pdf_service.h"
#include "services/pdf_service.h"
#include "services/redaction_service.h"
#include "support/await.h"
#include "support/pdf_factory.h"
#include "support/redaction_fixtures.h"

using namespace vellumor;
using testing_support::await;
using testing_support::failureOf;
using testing_support::HidingPlace;

namespace {

// The word every fixture hides. refusal writes it into its sentence literally, so changing this
// value also means changing refusal.
const QString secret = QStringLiteral("Zanzibar");

// The sentence that verify and redact fail with, naming where the word would remain.
QString refusal(const QString& place) {
    return QStringLiteral("Nothing was redacted because “Zanzibar” would still be in %1.").arg(place);
}

// Runs an outside program on the bytes (written to a file given as "{in}").
QString run(const QString& program, QStringList arguments, const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath("in.pdf");
    testing_support::writeFile(path, pdf);
    // Every argument equal to "{in}" is swapped for the temporary file's path.
    arguments.replaceInStrings("{in}", path);
    QProcess process;
    process.start(program, arguments);
    // Waits up to 60000 ms. The exit code is not returned, so callers judge only the merged stdout
    // and stderr.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Whether the bytes spell the word in any case as Latin-1, UTF-8 or UTF-16BE.
bool spells(const QByteArray& bytes, const QString& word) { return pdf::bytesContainKey(bytes, pdf::matchKey(word)); }

// The sentence a call fails with, or "(no failure)".
QString failureOfCall(const std::function<void()>& call) {
    // Like failureOf but for a plain call. The fixed "(no failure)" text lets a call that succeeds
    // be compared with an expected string.
    try {
        call();
    } catch (const UserError& error) {
        return error.message();
    }
    return QStringLiteral("(no failure)");
}

QByteArray whitePng(int width, int height) {
    // RGB32 has no alpha channel, so the white fill is fully opaque paper for _paintOut to paint
    // on.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// The key drops whitespace and soft hyphens, lowercases, maps compatibility forms such as
// ligatures and full-width letters to plain letters, and folds ß to ss; whitespace alone gives an
// empty key.
TEST(TextMatch, ComparesWithoutWhitespaceCaseOrCompatibilityForms) {
    const struct {
        QString text, key;
    } cases[] = {
        {"Secret Plan", "secretplan"},
        {QString::fromUtf8("\xEF\xAC\x81nance"), "finance"},         // the "fi" ligature
        {QString::fromUtf8("\xEF\xBC\xB3\xEF\xBD\x85c"), "sec"},     // full-width letters
        {QString::fromUtf8("STRA\xC3\x9F" "E"), "strasse"},           // ß folds to ss
        {QString::fromUtf8("re\xC2\xAD" "dact"), "redact"},           // a soft hyphen
        {" \t\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pdf::matchKey(c.text), c.key) << c.text.toStdString();
    // Text longer than 40 characters is cut to 40 and followed by an ellipsis.
    EXPECT_EQ(pdf::shownWords(QString(50, u'x')), QString(40, u'x') + "…");
}

TEST(TextMatch, FindsTheWordInEachEncodingAndInWrittenStrings) {
    // Uppercase bytes match the lowercase key.
    EXPECT_TRUE(pdf::bytesContainKey("xx ZANZIBAR yy", "zanzibar"));
    const QString word = QString::fromUtf8("Zürich");
    EXPECT_TRUE(pdf::bytesContainKey(word.toUtf8(), pdf::matchKey(word)));
    EXPECT_TRUE(pdf::bytesContainKey(word.toLatin1(), pdf::matchKey(word)));
    // The leading zero byte puts each big-endian UTF-16 pair at an odd offset, so the search must
    // not depend on even alignment.
    QByteArray utf16("\x00", 1);  // odd alignment
    // The comma operator appends the high byte and then the low byte of each character.
    for (QChar c : word) utf16 += char(c.unicode() >> 8), utf16 += char(c.unicode() & 0xFF);
    EXPECT_TRUE(pdf::bytesContainKey(utf16, pdf::matchKey(word)));
    // The key ends in an extra "x" that the bytes never hold, so no match is found.
    EXPECT_FALSE(pdf::bytesContainKey("zanziba r", "zanzibarx"));

    // Literal strings come back with their escapes undone, hex strings decoded, and comment text
    // included, while "(hidden)" inside stream data is not returned.
    const QList<QByteArray> strings =
        pdf::syntaxStrings("1 0 obj << /T (a\\(b\\)) /U <5A616E> >> stream\n(hidden)\nendstream %note\n");
    EXPECT_EQ(strings, (QList<QByteArray>{"a(b)", "Zan", "note"}));
}

TEST(TextLayerMatches, GivesARectanglePerLineOfEveryOccurrence) {
    const QByteArray pdf = testing_support::makePdf(
        {testing_support::PdfPageSpec{{595, 842}, {"zanzibar and ZANZIBAR", "no match here", "Zanzi bar again"}}});
    pdf::TextLayer layer(pdf);
    // The match ignores case and whitespace, so "Zanzi bar" on the third line counts, giving one
    // rectangle per occurrence.
    const QList<QRectF> rects = layer.matchRects(0, pdf::matchKey(secret));
    ASSERT_EQ(rects.size(), 3);
    EXPECT_NEAR(rects[0].top(), rects[1].top(), 1.0) << "two on the first line";
    EXPECT_LT(rects[0].right(), rects[1].left());
    // The third rectangle starts more than 20 points below the bottom of the first line's matches.
    EXPECT_GT(rects[2].top(), rects[0].bottom() + 20) << "the third across a space on the third line";
    EXPECT_TRUE(layer.matchRects(0, pdf::matchKey("Mombasa")).isEmpty());
}

TEST(RedactionLocate, FindsEveryOccurrenceOnEveryPageAndWhatMentionsIt) {
    const QByteArray fixture = testing_support::documentHidingEverywhere(secret);
    // The last argument is the selection's page. Page 1 holds two occurrences and page 2 one,
    // while the note and the form field that mention the word are counted, not given rectangles.
    const RedactionPlan plan = RedactionService::locate(fixture, {secret}, 1);
    EXPECT_EQ(plan.rects.keys(), (QList<int>{1, 2}));
    EXPECT_EQ(plan.rects.value(1).size(), 2) << "both occurrences on the cropped page";
    EXPECT_EQ(plan.rects.value(2).size(), 1);
    EXPECT_EQ(plan.mentioningItems, 2) << "the note on page 1 and the field on page 4";
    // Every rectangle lies on its page as the user sees it.
    for (int page : plan.rects.keys()) {
        // Each rectangle must have positive width and lie within the page size reported by
        // pageSize.
        const QSizeF size = PdfService::pageSize(fixture, page);
        for (const PageRect& r : plan.rects.value(page)) {
            EXPECT_GT(r.right, r.left);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, size.width());
            EXPECT_LE(r.bottom, size.height());
        }
    }
}

TEST(RedactionLocate, FallsBackToWholeLinesOnlyOnTheSelectionPageAndOnlyWithoutAnExactMatch) {
    const QByteArray pdf = testing_support::makePdf(
        {testing_support::PdfPageSpec{{595, 842}, {"The quiet harbour", "Other words"}},
         testing_support::PdfPageSpec{{595, 842}, {"The quiet harbour"}}});
    // The selection runs past the line: no exact match anywhere.
    const RedactionPlan fallback = RedactionService::locate(pdf, {"The quiet harbour and more"}, 0);
    EXPECT_EQ(fallback.rects.keys(), QList<int>{0});
    ASSERT_EQ(fallback.rects.value(0).size(), 1);
    // With an exact match, both pages get rectangles and no fallback is used.
    const RedactionPlan exact = RedactionService::locate(pdf, {"quiet"}, 0);
    EXPECT_EQ(exact.rects.keys(), (QList<int>{0, 1}));
    // Whitespace alone finds nothing on any page.
    const RedactionPlan spaces = RedactionService::locate(pdf, {"   "}, 0);
    EXPECT_TRUE(spaces.rects.isEmpty());
}

TEST(RedactionLocate, RefusesDocumentsTheEngineCannotRead) {
    const QByteArray pdf = testing_support::makeNumberedPdf(1);
    // Empty input and a password-locked document are each refused with their own sentence.
    EXPECT_EQ(failureOfCall([&] { RedactionService::locate(QByteArray(), {"x"}, 0); }),
              "The document is empty, so it cannot be opened as a PDF.");
    EXPECT_EQ(failureOfCall([&] { RedactionService::locate(testing_support::encrypted(pdf, "user1", "owner1"), {"x"}, 0); }),
              "This PDF document is protected by a password and cannot be opened without it.");
}

TEST(RedactionPaintOut, FillsEachRectangleGrownByOneAndAHalfPoints) {
    // 200 × 200 pixels for a 72 × 72 point page: 2.78 pixels per point.
    const QByteArray painted =
        RedactionService::_paintOut(whitePng(200, 200), QSizeF(72, 72), {{10, 10, 20, 14}, {30, 40, 50, 44}});
    QImage image;
    ASSERT_TRUE(image.loadFromData(painted, "PNG"));
    ASSERT_EQ(image.size(), QSize(200, 200));
    // Converts points to pixels at 200 / 72 and counts a pixel as black when its gray level is
    // below 20.
    const auto black = [&](double x, double y) { return qGray(image.pixel(int(x * 200 / 72), int(y * 200 / 72))) < 20; };
    EXPECT_TRUE(black(9, 12));      // inside the margin left of the first box
    EXPECT_TRUE(black(21, 15));     // inside the margin below and right of it
    EXPECT_FALSE(black(22.5, 12));  // beyond the margin
    EXPECT_TRUE(black(40, 42));
    EXPECT_FALSE(black(40, 47));
    // Bytes that are not an image raise a UserError.
    EXPECT_EQ(failureOfCall([&] { RedactionService::_paintOut("not a png", QSizeF(72, 72), {}); }),
              "The redacted page could not be encoded.");
}

// Each fixture hides the word in one place, and verify must refuse with the sentence naming that
// place. The third argument maps a page index to its painted boxes.
TEST(RedactionCheck, RefusesEveryPlaceTheWordCanHideInWithThatPlacesSentence) {
    const struct {
        HidingPlace place;
        QString sentence;
    } cases[] = {
        {HidingPlace::pageText, refusal("the text of page 1")},
        {HidingPlace::note, refusal("a note on page 1")},
        {HidingPlace::formField, refusal("the form field “code”")},
        {HidingPlace::properties, refusal("the document properties")},
        {HidingPlace::bookmark, refusal("a bookmark")},
        {HidingPlace::attachment, refusal("an attached file")},
        {HidingPlace::earlierRevision, refusal("an earlier revision of the file")},
        {HidingPlace::hiddenPageData, refusal("hidden data on page 1")},
        {HidingPlace::picture, refusal("the picture of page 1")},
    };
    for (const auto& c : cases) {
        const QByteArray pdf = testing_support::documentHidingIn(c.place, secret);
        // The picture is checked as a painted page: one box that misses the word.
        QMap<int, QList<PageRect>> painted;
        // Page 0 counts as painted, with a box at (500, 780)–(560, 800) that misses the word, so
        // the word in the picture remains.
        if (c.place == HidingPlace::picture) painted.insert(0, {PageRect{500, 780, 560, 800}});
        EXPECT_EQ(failureOf(RedactionService::verify(pdf, {secret}, painted)), c.sentence) << c.sentence.toStdString();
    }
    // The same documents pass for a word they do not hold: the checks do not refuse everything.
    for (HidingPlace place : {HidingPlace::pageText, HidingPlace::note, HidingPlace::formField,
                              HidingPlace::hiddenPageData}) {
        const QByteArray pdf = testing_support::documentHidingIn(place, secret);
        EXPECT_EQ(failureOf(RedactionService::verify(pdf, {"Mombasa"}, {})), "(no failure)");
    }
}

TEST(RedactionCheck, APaintedPageMustBeBlackInsideItsBoxesAndItsVisibleSize) {
    // This picture holds "Mombasa", not the secret, so only the painted boxes decide the result.
    const QByteArray picture = testing_support::documentHidingIn(HidingPlace::picture, "Mombasa");
    // A box over white paper is not painted.
    const QMap<int, QList<PageRect>> overWhite{{0, {PageRect{400, 700, 500, 720}}}};
    // A box lying over white paper is refused as if the word were still in the picture, while page
    // 0 with an empty box list passes.
    EXPECT_EQ(failureOf(RedactionService::verify(picture, {secret}, overWhite)), refusal("the picture of page 1"));
    EXPECT_EQ(failureOf(RedactionService::verify(picture, {secret}, {{0, {}}})), "(no failure)");
}

TEST(Redaction, ClearsEveryPlaceAndOutsideToolsAgree) {
    const QByteArray fixture = testing_support::documentHidingEverywhere(secret);
    const RedactionPlan plan = RedactionService::locate(fixture, {secret}, 1);
    // Page 1 is the selection page. The fixture has four pages, and the word is found on pages 1
    // and 2.
    const QByteArray redacted = await(RedactionService::redact(fixture, plan));

    EXPECT_EQ(PdfService::inspect(redacted).pageCount, 4);
    const QStringList texts = testing_support::pageTexts(redacted);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts[0].contains("Quarterly notes")) << "untouched pages keep their text";
    EXPECT_TRUE(texts[3].contains("Delta line"));
    // Redacted pages become pictures with no text, page 2 comes out with rotation 0, and both
    // widths stay within half a point of the source.
    EXPECT_TRUE(texts[1].trimmed().isEmpty()) << "a redacted page is a picture";
    EXPECT_TRUE(texts[2].trimmed().isEmpty());
    EXPECT_EQ(PdfService::inspect(redacted).pages[2].rotation, 0);
    EXPECT_NEAR(PdfService::pageSize(redacted, 1).width(), PdfService::pageSize(fixture, 1).width(), 0.5);
    EXPECT_NEAR(PdfService::pageSize(redacted, 2).width(), PdfService::pageSize(fixture, 2).width(), 0.5);

    EXPECT_FALSE(spells(run("pdftotext", {"{in}", "-"}, redacted).toUtf8(), secret));
    // --qdf with object streams disabled writes every object uncompressed, so a plain byte search
    // reaches text that would otherwise be compressed.
    const testing_support::QpdfRun expanded =
        testing_support::runQpdf({"--qdf", "--object-streams=disable", "{in}", "-"}, redacted);
    EXPECT_EQ(expanded.exitCode, 0);
    EXPECT_FALSE(spells(expanded.output.toLatin1(), secret));
    EXPECT_FALSE(spells(redacted, secret));
    // The checks require no embedded files, no Title entry, no metadata stream, and a single
    // %%EOF, so no earlier revision is left appended.
    EXPECT_TRUE(run("pdfdetach", {"-list", "{in}"}, redacted).startsWith("0 embedded files"));
    const QString info = run("pdfinfo", {"{in}"}, redacted);
    EXPECT_FALSE(info.contains("Title:")) << info.toStdString();
    EXPECT_TRUE(info.contains("Metadata Stream: no")) << info.toStdString();
    EXPECT_EQ(redacted.count("%%EOF"), 1);
    EXPECT_EQ(testing_support::checkWithQpdf(redacted), "");

    // Read back by OCR: the neighbours are there, the word is not.
    for (const auto& [page, neighbour] : {std::pair{1, "Alpha"}, std::pair{2, "Gamma"}}) {
        const QString read = await(NativePdfService::ocrImage(await(NativePdfService::renderPage(redacted, page))));
        EXPECT_TRUE(read.contains(neighbour)) << read.toStdString();
        EXPECT_FALSE(pdf::containsKey(read, pdf::matchKey(secret))) << read.toStdString();
    }
}

TEST(Redaction, AWordThatAlsoSitsInAPictureIsRefused) {
    const QByteArray pdf = testing_support::documentWithWordInTextAndPicture(secret);
    // Only the text occurrence on page 0 becomes a rectangle; the copy drawn inside the picture is
    // caught by redact's own check.
    const RedactionPlan plan = RedactionService::locate(pdf, {secret}, 0);
    ASSERT_EQ(plan.rects.keys(), QList<int>{0});
    EXPECT_EQ(failureOf(RedactionService::redact(pdf, plan)), refusal("the picture of page 1"));
}

TEST(Redaction, RefusesAnEmptyPlanAndMissingPopplerBeforeDoingAnything) {
    const QByteArray pdf = testing_support::makeNumberedPdf(1);
    // An empty plan is refused before anything else runs.
    EXPECT_EQ(failureOf(RedactionService::redact(pdf, RedactionPlan{})), "Nothing was selected to redact.");
    // Search places with nothing to search, so poppler cannot be found.
    NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, QString()});
    RedactionPlan plan;
    plan.words = {"Page"};
    plan.rects.insert(0, {PageRect{10, 10, 20, 20}});
    // The poppler refusal comes before any page is rendered, even though the plan is valid.
    EXPECT_EQ(failureOf(RedactionService::redact(pdf, plan)),
              "Redaction needs poppler, which renders the page. Install poppler and make sure it is on your PATH, or "
              "run scripts/bundle_native_tools.ps1 before packaging.");
    // This is a plain test without a TearDown, so the search places are put back here.
    NativePdfService::setSearchPlacesForTesting(std::nullopt);
}
