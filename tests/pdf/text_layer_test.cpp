// The text layer: text in reading order, lines with glyph geometry in the
// page's top-left/y-down points, fast selection rectangles, failures.
#include "pdf/pdf_canvas.h"
#include "pdf/pdf_document.h"
#include "pdf/text_layer.h"
#include "services/user_error.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"

#include <QBuffer>
#include <QDir>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QDirIterator>
#include <QFuture>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

using namespace vellumor::pdf;
using testing_support::OddPage;
using vellumor::UserError;

namespace {

// Serializes the qpdf object into memory; with encrypt set, R6 encryption puts a user password on
// the output, which the needs-a-password case below depends on.
QByteArray written(QPDF& qpdf, bool encrypt = false) {
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    if (encrypt)
        writer.setR6EncryptionParameters("secret", "secret", true, true, true, true, true, true, qpdf_r3p_full, true);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    // The QByteArray constructor copies the writer's bytes, so the result stays valid after the
    // writer and its shared buffer go away.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Collapses any outcome into one comparable string: a UserError gives its message, any other
// std::exception gives "not a UserError: " plus its text, and no exception gives "no failure", so
// a single EXPECT_EQ also reports the wrong kind of failure.
QString messageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("not a UserError: ") + e.what();
    }
    return QStringLiteral("no failure");
}

// Starts from a null rectangle; QRectF's union ignores a null operand, so the first glyph's box
// becomes the start and a word without glyphs yields a null rectangle.
QRectF glyphUnion(const TextWord& word) {
    QRectF box;
    for (const TextGlyph& g : word.glyphs) box |= g.bounds;
    return box;
}

// Compares edge by edge within a tolerance (0.01 points by default), because QRectF equality would
// fail on floating-point noise from coordinate mapping.
void expectSameRect(const QRectF& actual, const QRectF& expected, double tolerance = 0.01) {
    EXPECT_NEAR(actual.left(), expected.left(), tolerance);
    EXPECT_NEAR(actual.top(), expected.top(), tolerance);
    EXPECT_NEAR(actual.right(), expected.right(), tolerance);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance);
}

const QByteArray& twoLinePdf() {
    static const QByteArray pdf = testing_support::makeHelveticaTextPdf({{"say hello", "world again and again"}});
    return pdf;
}

}  // namespace

TEST(TextLayerTest, LinesWordsAndGlyphsInReadingOrder) {
    const QByteArray pdf = testing_support::makeHelveticaTextPdf({{"Hello brave world", "Second line"}});
    TextLayer layer(pdf);
    ASSERT_EQ(layer.pageCount(), 1);
    // The factory's page is A4 in points, reported without any rotation or cropping.
    EXPECT_EQ(layer.pageSize(0), QSizeF(595, 842));
    const QList<TextLine> lines = layer.lines(0);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "Hello brave world");
    EXPECT_EQ(lines[1].text, "Second line");
    ASSERT_EQ(lines[0].words.size(), 3);
    EXPECT_EQ(lines[0].words[2].text, "world");
    ASSERT_EQ(lines[0].words[0].glyphs.size(), 5);
    EXPECT_EQ(lines[0].words[0].glyphs[1].text, "e");

    // The first line's box starts at (56, 44); 14-point capitals and ascenders
    // reach about 10 points above the baseline at 54.05; no descenders.
    const QRectF first = lines[0].bounds;
    EXPECT_NEAR(first.left(), 56, 1.5);
    EXPECT_NEAR(first.top(), 44, 1.0);
    EXPECT_NEAR(first.bottom(), 54.05, 0.5);
    EXPECT_GT(lines[1].bounds.top(), first.bottom()) << "second line not below the first";

    double previousRight = 0;
    for (const TextWord& word : lines[0].words) {
        // A word's bounds must equal the union of its glyph boxes, not a box of its own.
        expectSameRect(word.bounds, glyphUnion(word));
        for (const TextGlyph& g : word.glyphs) {
            EXPECT_FALSE(g.bounds.isEmpty()) << g.text.toStdString();
            // Glyph boxes must advance left to right across the whole line, word after word,
            // allowing half a point of overlap between neighbours.
            EXPECT_GE(g.bounds.left(), previousRight - 0.5) << "glyphs out of order at " << g.text.toStdString();
            EXPECT_TRUE(first.contains(g.bounds));
            previousRight = g.bounds.right();
        }
    }
}

TEST(TextLayerTest, GlyphBoundsAreTheEnginesBoxForEachCharacter) {
    // Repeated letters in both cases, punctuation, accents, characters the
    // engine may fold differently, and one text object per line.
    const QByteArray pdf = testing_support::makeHelveticaTextPdf(
        {{"Anna and ANNA, a.a.a; --", QString::fromUtf8("Straße Ärger ärger ÆØÅ æøå \u00b5m 1,000.00 €"),
          QString::fromUtf8("“quoted” ‘single’ — dash – and … ellipsis"), "x"}});
    TextLayer layer(pdf);
    // QBuffer needs a non-const QByteArray, hence the copy; bytes and buffer must stay alive while
    // the reference engine reads from them, which holds for the whole test.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument reference;
    reference.load(&buffer);
    int glyphs = 0;
    for (const TextLine& line : layer.lines(0))
        for (const TextWord& word : line.words)
            for (const TextGlyph& g : word.glyphs) {
                // Asks the reference engine for exactly one character at the glyph's charIndex, so
                // a glyph carries an index into the engine's text and not a position in the
                // layer's own strings.
                const QPdfSelection one = reference.getSelectionAtIndex(0, g.charIndex, 1);
                EXPECT_EQ(one.text(), g.text);
                QRectF box;
                for (const QPolygonF& p : one.bounds()) box |= p.boundingRect();
                expectSameRect(g.bounds, box, 1e-6);  // a plain page: the engine's own space
                ++glyphs;
            }
    EXPECT_EQ(glyphs, 20 + 33 + 34 + 1);
}

TEST(TextLayerTest, SelectionRectsAreTheGlyphsUnionPerLine) {
    TextLayer layer(twoLinePdf());
    const QList<TextLine> lines = layer.lines(0);
    ASSERT_EQ(lines.size(), 2);

    // Across a line break, with case and whitespace ignored: one rectangle per line.
    const QList<QRectF> across = layer.selectionRects(0, "Hello\n  World");
    ASSERT_EQ(across.size(), 2);
    expectSameRect(across[0], glyphUnion(lines[0].words[1]));
    expectSameRect(across[1], glyphUnion(lines[1].words[0]));

    // Inside one line, over a space: the glyphs from "ld" of world to "ag" of again.
    const QList<QRectF> inside = layer.selectionRects(0, "ldag");
    ASSERT_EQ(inside.size(), 1);
    // In "world again", glyphs 3 and 4 of "world" are "l" and "d" and glyphs 0 and 1 of "again"
    // are "a" and "g"; the space between them adds nothing, so the expected box is the union of
    // those four glyphs.
    QRectF expected = lines[1].words[1].glyphs[0].bounds | lines[1].words[1].glyphs[1].bounds;
    expected |= lines[1].words[0].glyphs[3].bounds;
    expected |= lines[1].words[0].glyphs[4].bounds;
    expectSameRect(inside[0], expected);

    // The first occurrence wins.
    const QList<QRectF> again = layer.selectionRects(0, "again");
    ASSERT_EQ(again.size(), 1);
    expectSameRect(again[0], lines[1].words[1].bounds);
}

TEST(TextLayerTest, WholeLinesWhenTheExactGlyphsAreNotThere) {
    TextLayer layer(twoLinePdf());
    const QList<TextLine> lines = layer.lines(0);
    // The selection contains line 1; no line contains the selection.
    const QList<QRectF> containing = layer.selectionRects(0, "Say hello there");
    ASSERT_EQ(containing.size(), 1);
    expectSameRect(containing[0], lines[0].bounds);
    EXPECT_TRUE(layer.selectionRects(0, "nowhere on this page").isEmpty());
    // Only whitespace: nothing, and nothing is loaded (these bytes are no PDF).
    EXPECT_TRUE(TextLayer::selectionRects(QByteArray("not a pdf"), 0, " \n\t  ").isEmpty());
}

TEST(TextLayerTest, DocumentTextHasEveryPageInOrder) {
    QList<QStringList> pages;
    for (int i = 1; i <= 3; ++i)
        pages << QStringList{QStringLiteral("Page %1").arg(i),
                             QStringLiteral("Line 2 of page %1: the quick brown fox jumps over the lazy dog.").arg(i)};
    const QString text = TextLayer::documentText(testing_support::makeHelveticaTextPdf(pages));
    // Each page's heading must come after the one before it in the joined text.
    const qsizetype p1 = text.indexOf("Page 1"), p2 = text.indexOf("Page 2"), p3 = text.indexOf("Page 3");
    EXPECT_GE(p1, 0);
    EXPECT_GT(p2, p1);
    EXPECT_GT(p3, p2);
    EXPECT_TRUE(text.contains("Line 2 of page 3: the quick brown fox jumps over the lazy dog."));
    EXPECT_FALSE(text.contains(u'\r'));
}

TEST(TextLayerTest, UnreadableDocumentsFailWithOneSentence) {
    QPDF qpdf;
    const QByteArray plain = twoLinePdf();
    qpdf.processMemoryFile("plain", plain.constData(), size_t(plain.size()));
    // An encrypted copy of the same two-line document, written from the qpdf object loaded just
    // above.
    const QByteArray encrypted = written(qpdf, true);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString message;
    };
    const QList<Case> cases = {
        {"empty", QByteArray(), messages::empty()},
        {"not a pdf", QByteArray("Just some words, no document at all."), messages::notPdf()},
        {"garbage after the header", QByteArray("%PDF-1.7\n") + QByteArray(400, '#'), messages::damaged()},
        {"needs a password", encrypted, messages::needsPassword()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(messageOf([&] { TextLayer layer(c.bytes); }), c.message) << c.name;
    EXPECT_TRUE(messages::needsPassword().contains("password"));

    // A truncated file either loads what is left or fails with a sentence.
    const QByteArray numbered = testing_support::makeHelveticaTextPdf({{"one"}, {"two"}, {"three"}});
    // Keeping the first half of the bytes cuts off the end of the file; whether the parser
    // recovers depends on the file, so both outcomes are accepted.
    const QByteArray truncated = numbered.left(numbered.size() / 2);
    const QString truncatedResult = messageOf([&] { TextLayer::documentText(truncated); });
    EXPECT_TRUE(truncatedResult == "no failure" || truncatedResult == messages::damaged()) << truncatedResult.toStdString();

    // Page indices are zero-based, but the message counts from one: index 1 is reported as "Page
    // 2", index -1 as "Page 0".
    EXPECT_EQ(messageOf([&] { TextLayer(plain).lines(1); }), "Page 2 does not exist (the document has 1).");
    EXPECT_EQ(messageOf([&] { TextLayer(plain).selectionRects(-1, "hello"); }),
              "Page 0 does not exist (the document has 1).");
}

TEST(TextLayerTest, WorksOnBackgroundThreads) {
    const QByteArray numbered =
        testing_support::makeHelveticaTextPdf({{"Page 1"}, {"Page 2"}, {"Page 3", "more"}, {"Page 4"}, {"Page 5"}});
    // The expected text comes from the calling thread before any task starts.
    const QString expected = TextLayer::documentText(numbered);
    QList<QFuture<QString>> runs;
    for (int i = 0; i < 4; ++i)
        runs << QtConcurrent::run([numbered] { return TextLayer::documentText(numbered); });
    QFuture<QList<QRectF>> rects =
        QtConcurrent::run([numbered] { return TextLayer::selectionRects(numbered, 2, "Page 3"); });
    QFuture<int> glyphs = QtConcurrent::run([numbered] {
        int count = 0;
        // Page index 2 is the third page, whose lines are "Page 3" and "more".
        for (const TextLine& line : TextLayer::lines(numbered, 2))
            for (const TextWord& word : line.words) count += int(word.glyphs.size());
        return count;
    });
    // The task's exception must reach this thread through failing.result() and arrive as the same
    // not-a-PDF sentence.
    QFuture<QString> failing = QtConcurrent::run([] { return TextLayer::documentText(QByteArray("nonsense")); });
    for (auto& run : runs) EXPECT_EQ(run.result(), expected);
    EXPECT_EQ(rects.result().size(), 1);
    EXPECT_EQ(glyphs.result(), 5 + 4);  // "Page" "3" "more"
    EXPECT_EQ(messageOf([&] { failing.result(); }), messages::notPdf());
}

namespace {
// Parameterised over every OddPage kind from the support library, one instantiation each.
class CanvasTextOnPageKinds : public ::testing::TestWithParam<OddPage> {};
}  // namespace

TEST_P(CanvasTextOnPageKinds, IsFoundWhereItWasDrawn) {
    const QByteArray input = testing_support::makeOddPagePdf(GetParam());
    QPDF qpdf;
    qpdf.processMemoryFile("input", input.constData(), size_t(input.size()));
    // The box for "Marker" in the page's top-left, y-down points; it has no alignment argument,
    // and the checks below expect it to be centred horizontally.
    const QRectF box(100, 120, 200, 40);
    {
        PdfCanvas canvas(qpdf, QPDFPageDocumentHelper(qpdf).getAllPages().at(0));
        canvas.drawText(box, "Marker", StandardFont::helveticaBold, 24, Qt::black);
        canvas.drawText(QRectF(20, 200, 200, 40), QString::fromUtf8("Ünïcode café"), StandardFont::helvetica, 14,
                        Qt::black, TextAlign::topLeft);
    }
    const QByteArray pdf = written(qpdf);
    TextLayer layer(pdf);
    // Each odd page kind is expected to appear as 400 by 300 points once the page's own geometry
    // has been applied.
    EXPECT_EQ(layer.pageSize(0), QSizeF(400, 300));

    const QList<QRectF> found = layer.selectionRects(0, "marker");
    ASSERT_EQ(found.size(), 1);
    const QRectF r = found[0];
    // The width the canvas computes for the word is the yardstick; the found rectangle may differ
    // from it by a tenth of the font size, 2.4 points.
    const double width = PdfCanvas::textWidth("Marker", StandardFont::helveticaBold, 24);
    EXPECT_NEAR(r.center().x(), box.center().x(), 1.5);
    EXPECT_NEAR(r.width(), width, 0.1 * 24);
    EXPECT_TRUE(box.adjusted(-1, -1, 1, 1).contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();

    // What the rectangle covers is where the ink is.
    const QImage image = testing_support::renderPage(pdf);
    int inside = 0, around = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Pixel to point divides by two, so the test assumes renderPage renders at two pixels
            // per point: pixel (240, 280) lands on point (120, 140).
            const QPointF p(x / 2.0, y / 2.0);
            // Light pixels are skipped; only ink (gray at or below 128) is counted.
            if (qGray(image.pixel(x, y)) > 128) continue;
            if (r.contains(p)) ++inside;
            else if (r.adjusted(-8, -8, 8, 8).contains(p) && !r.adjusted(-1.5, -1.5, 1.5, 1.5).contains(p)) ++around;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(around, 0);

    const QList<TextLine> lines = layer.lines(0);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "Marker");
    EXPECT_EQ(lines[1].text, QString::fromUtf8("Ünïcode café"));
    expectSameRect(lines[0].bounds, r);
    // The second line was drawn top-left at x 20.
    EXPECT_NEAR(lines[1].bounds.left(), 20, 2);
    // Capitals reach the top of the box, accents above it; no descenders: the
    // bottom is the baseline, one ascender (0.718 em) below the top.
    EXPECT_LT(lines[1].bounds.top(), 200.5);
    // With 14-point text the top may rise at most 3.5 points above 200 for the accents, giving
    // 196.5, and the baseline sits near 200 + 10.05 = 210.05.
    EXPECT_GT(lines[1].bounds.top(), 200 - 0.25 * 14);
    EXPECT_NEAR(lines[1].bounds.bottom(), 200 + 0.718 * 14, 1.0);
}

INSTANTIATE_TEST_SUITE_P(OddPages, CanvasTextOnPageKinds, ::testing::ValuesIn(testing_support::allOddPages()),
                         [](const auto& info) { return testing_support::nameOf(info.param).toStdString(); });

TEST(TextLayerTest, CorpusDocumentsReadOrFailCleanly) {
    // The corpus folder is set by the build; without it the test is skipped, not failed.
    const QDir corpus(QStringLiteral(VELLUMOR_CORPUS_DIR));
    if (!corpus.exists()) GTEST_SKIP() << "corpus folder absent";
    int readable = 0, located = 0;
    QDirIterator it(corpus.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        SCOPED_TRACE(path.toStdString());
        try {
            // A UserError at any step lands in the catch below; any other exception leaves the
            // test.
            TextLayer layer(bytes);
            // Pages over 300 are skipped before they are counted as readable.
            if (layer.pageCount() > 300) continue;  // page-count scale files: covered by the benchmarks
            const QString text = layer.documentText();
            ++readable;
            // A word from the first page is found on it, inside the page, over ink.
            const QString pageText = layer.pageText(0);
            // The first run of five or more ASCII letters on page 0 is the probe word; pages
            // without one still count as readable but not as located.
            static const QRegularExpression wordPattern(QStringLiteral("\\b[A-Za-z]{5,}\\b"));
            const auto match = wordPattern.match(pageText);
            if (!match.hasMatch()) continue;
            const QList<QRectF> rects = layer.selectionRects(0, match.captured());
            ASSERT_FALSE(rects.isEmpty()) << match.captured().toStdString();
            const QSizeF size = layer.pageSize(0);
            const QRectF page(QPointF(0, 0), size);
            // The found rectangle must lie on the page, with two points of slack for glyph boxes
            // that reach past the edge.
            EXPECT_TRUE(page.adjusted(-2, -2, 2, 2).contains(rects[0]))
                << match.captured().toStdString() << " at " << rects[0].x() << "," << rects[0].y();
            // Rendered at scale 1.0, so one pixel is one point and the rectangle can be used as
            // pixel coordinates directly.
            const QImage image = testing_support::renderPage(bytes, 0, 1.0);
            int ink = 0;
            const QRect area = rects[0].toAlignedRect().intersected(image.rect());
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) ink += qGray(image.pixel(x, y)) < 200;
            EXPECT_GT(ink, 0) << match.captured().toStdString() << " found where nothing is drawn";
            ++located;
        } catch (const UserError& e) {
            // A document that cannot be read passes only if its failure carries a non-empty
            // sentence.
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // Lower bounds make sure the corpus was actually exercised and not skipped file by file.
    EXPECT_GT(readable, 30);
    EXPECT_GT(located, 15);
}

TEST(TextLayerTest, CorpusGlyphBoundsMatchTheEnginePerCharacter) {
    // Real fonts (ligatures, Arabic, accents) against the engine's own box for
    // each character, mapped into top-left page points.
    const QDir corpus(QStringLiteral(VELLUMOR_CORPUS_DIR));
    if (!corpus.exists()) GTEST_SKIP() << "corpus folder absent";
    int compared = 0, diverging = 0;
    // Only these two subfolders are sampled, and only the first page of each file.
    for (const QString& folder : {QStringLiteral("non-latin"), QStringLiteral("baseline")}) {
        for (const QFileInfo& info : QDir(corpus.filePath(folder)).entryInfoList({"*.pdf"}, QDir::Files)) {
            QFile file(info.filePath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray bytes = file.readAll();
            SCOPED_TRACE(info.fileName().toStdString());
            std::unique_ptr<TextLayer> layer;
            try {
                // Files the layer refuses are skipped here; their failure message is checked by
                // the previous test.
                layer = std::make_unique<TextLayer>(bytes);
            } catch (const UserError&) {
                continue;
            }
            const QList<TextLine> lines = layer->lines(0);
            QPDF qpdf;
            qpdf.processMemoryFile("corpus", bytes.constData(), size_t(bytes.size()));
            const PdfPageGeometry geometry = PdfPageGeometry::of(QPDFPageDocumentHelper(qpdf).getAllPages().at(0));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QPdfDocument reference;
            reference.load(&buffer);
            // Maps the engine's box by flipping y against the page height, (x, y) to (x, h − y),
            // and then through the page's userToShown transform; QTransform applies the left
            // factor first.
            const QTransform toPage = QTransform(1, 0, 0, -1, 0, reference.pagePointSize(0).height()) * geometry.userToShown;
            const QPdfSelection all = reference.getAllText(0);
            // When the engine's end index differs from the length of its text, character indices
            // and string positions disagree.
            if (all.endIndex() != all.text().size()) {
                // The engine left characters out of the text: text positions are
                // not its indices, so the index-based reference does not apply.
                // The fast selection search must still agree with the glyphs.
                ++diverging;
                for (const TextLine& line : lines)
                    for (const TextWord& word : line.words) {
                        const QList<QRectF> rects = layer->selectionRects(0, word.text);
                        ASSERT_FALSE(rects.isEmpty()) << word.text.toStdString();
                        // Only a word that occurs once on the page, case ignored, is compared
                        // exactly, because the search returns the first occurrence and a repeated
                        // word may match an earlier copy.
                        if (layer->pageText(0).count(word.text, Qt::CaseInsensitive) == 1)
                            expectSameRect(rects.first(), word.bounds, 1e-3);
                    }
                continue;
            }
            int checked = 0;
            for (const TextLine& line : lines)
                for (const TextWord& word : line.words)
                    for (const TextGlyph& g : word.glyphs) {
                        // Caps the comparisons at 300 per page; the break leaves only the glyph
                        // loop, so each later word breaks again at once.
                        if (checked >= 300) break;  // one query each: a sample is enough
                        QRectF box;
                        for (const QPolygonF& p : reference.getSelectionAtIndex(0, g.charIndex, 1).bounds())
                            box |= p.boundingRect();
                        // When the engine returns no polygons the box stays null; the glyph must
                        // then be an empty rectangle at the origin rather than a mapped null box.
                        expectSameRect(g.bounds, box.isNull() ? QRectF() : toPage.mapRect(box), 1e-3);
                        ++checked;
                    }
            compared += checked;
        }
    }
    EXPECT_GT(compared, 500);
    // At least one diverging page must exist, so the fallback branch above actually runs.
    EXPECT_GT(diverging, 0) << "no page where the engine's indices and text positions differ";
}
