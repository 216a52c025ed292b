// Printing onto a printer that writes a PDF file: what comes out is read back
// with Qt PDF and compared with the source pages rendered directly.
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

#include "platform/print_service.h"
#include "support/await.h"
#include "support/pdf_factory.h"

using testing_support::await;
using testing_support::failureOf;
using testing_support::makeNumberedPdf;
using testing_support::makePdf;
using testing_support::PdfPageSpec;
using vellumor::SystemPrintService;

namespace {

// A page with `lines` lines of text: the more lines, the taller its ink.
PdfPageSpec textPage(int lines, QSizeF size = {595, 842}) {
    PdfPageSpec page;
    page.sizePoints = size;
    for (int i = 0; i < lines; ++i) page.lines << QStringLiteral("Line %1 of a printed page").arg(i + 1);
    return page;
}

// The bounding box of a page's dark pixels, as fractions of the page.
QRectF inkBounds(QPdfDocument& document, int page) {
    // Renders at 1.5 pixels per point, so an A4 page of 595×842 points becomes an image of about
    // 893×1263 pixels. The result is converted to ARGB32 so each scan line can be read as plain
    // QRgb values.
    const QSizeF points = document.pagePointSize(page);
    QImage image = document.render(page, (points * 1.5).toSize()).convertToFormat(QImage::Format_ARGB32);
    // The box starts inside out: left and top sit at the far edges, and right and bottom at -1.
    // The first dark pixel found then sets all four sides.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A pixel counts as ink only if it is mostly opaque and darker than mid-grey. The
            // alpha test keeps transparent pixels out even when their colour channels are zero.
            if (qAlpha(row[x]) > 128 && qGray(row[x]) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // If no pixel was dark, right is still -1. Returning an empty rectangle lets callers spot a
    // blank page with isEmpty().
    if (right < 0) return {};
    // right - left + 1 counts the pixels at both ends. For example, ink from x = 100 to 199 in a
    // 1000-pixel-wide image gives an x of 0.1 and a width of 0.1.
    return QRectF(double(left) / image.width(), double(top) / image.height(), double(right - left + 1) / image.width(),
                  double(bottom - top + 1) / image.height());
}

// Holds the bytes, a read-only buffer over them and the document that reads through that buffer.
// Members are built in declaration order, so bytes exists before the buffer points at it, and it
// is destroyed after the document and buffer are gone.
struct Loaded {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    // The data is moved in, so the buffer reads the object's own copy rather than the caller's
    // array.
    explicit Loaded(QByteArray data) : bytes(std::move(data)) {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
    }
};

// Each test gets a fresh temporary folder and a printer that writes a PDF file into it, so
// printed() reads only what this test's jobs produced.
struct PrintTest : ::testing::Test {
    QTemporaryDir dir;
    // dir is declared just above, so it is already built when this initializer asks it for a path.
    QString output = dir.filePath(QStringLiteral("printed.pdf"));
    QPrinter printer{QPrinter::HighResolution};

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // PDF output format must be set before the output file name, so that the printer writes
        // that file instead of printing to a device.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        printer.setResolution(150);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        // Wider at the sides than at the top and bottom, so that a sheet
        // turned the wrong way or a misplaced page shows.
        printer.setPageMargins(QMarginsF(25, 10, 25, 10), QPageLayout::Millimeter);
    }

    // Returns null when the file is missing or Qt PDF cannot bring it to Ready. Callers then fail
    // on ASSERT_TRUE(out) instead of checking an unusable document.
    std::unique_ptr<Loaded> printed() {
        QFile file(output);
        if (!file.open(QIODevice::ReadOnly)) return nullptr;
        // The whole file is read into memory, so the loaded document does not depend on the file
        // staying open.
        auto loaded = std::make_unique<Loaded>(file.readAll());
        if (loaded->document.status() != QPdfDocument::Status::Ready) return nullptr;
        return loaded;
    }

    // Output page `printedPage` shows source page `sourcePage` on a sheet of
    // the page's shape, as large as the printable area allows and centred.
    void expectSamePage(QPdfDocument& out, int printedPage, QPdfDocument& source, int sourcePage) {
        // Indices are 0-based, but the trace numbers pages from 1 to match how a person counts
        // them.
        SCOPED_TRACE(testing::Message() << "printed page " << printedPage + 1 << ", source page " << sourcePage + 1);
        const QSizeF page = source.pagePointSize(sourcePage);
        const QSizeF sheet = out.pagePointSize(printedPage);
        // The sheet must have the same orientation as the source page: a landscape page on a
        // landscape sheet, a portrait page on a portrait one.
        EXPECT_EQ(page.width() > page.height(), sheet.width() > sheet.height()) << "sheet " << sheet.width() << "x"
                                                                                << sheet.height();
        // The expected placement is recomputed from the printer's own layout, turned to the source
        // page's orientation. The margins used here are therefore the same ones the print job
        // sees.
        QPageLayout layout = printer.pageLayout();
        layout.setOrientation(page.width() > page.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        const QRectF area = layout.paintRect(QPageLayout::Point);
        // For example, a 595×842 source page in a paint area of about 453×785 is scaled to about
        // 453×641. Width is the limiting side.
        const QSizeF fitted = page.scaled(area.size(), Qt::KeepAspectRatio);
        // Centring puts the 453×641 page at the area's centre, leaving about 72 points of blank
        // paint area above and below it.
        const QRectF placed(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);

        const QRectF ink = inkBounds(source, sourcePage);
        ASSERT_FALSE(ink.isEmpty());
        // Maps the ink's fractional box from the source page into sheet points, inside the
        // rectangle where the page was placed.
        const QRectF expected(placed.x() + ink.x() * placed.width(), placed.y() + ink.y() * placed.height(),
                              ink.width() * placed.width(), ink.height() * placed.height());
        const QRectF got = inkBounds(out, printedPage);
        ASSERT_FALSE(got.isEmpty()) << "the printed page is blank";
        // inkBounds gives fractions of the rendered sheet, so the expected box is divided by the
        // full paper size, margins included, before comparing.
        const QSizeF paper = layout.fullRect(QPageLayout::Point).size();
        // On A4 this is about 6 points across and 8 points down.
        const double tolerance = 0.01;  // of the paper's width or height
        EXPECT_NEAR(got.left(), expected.left() / paper.width(), tolerance);
        EXPECT_NEAR(got.right(), expected.right() / paper.width(), tolerance);
        EXPECT_NEAR(got.top(), expected.top() / paper.height(), tolerance);
        EXPECT_NEAR(got.bottom(), expected.bottom() / paper.height(), tolerance);

        // The page is printed on white, and nothing lands in the margins.
        const QImage sheetImage = out.render(printedPage, paper.toSize()).convertToFormat(QImage::Format_ARGB32);
        // Samples the middle of the placed page, 97% of the way down. The text lines are expected
        // not to reach that far, so the pixel must be opaque white paper.
        const QRgb blankPart = sheetImage.pixel((placed.x() + placed.width() * 0.5), placed.y() + placed.height() * 0.97);
        EXPECT_EQ(blankPart, qRgba(255, 255, 255, 255));
        // Samples halfway into the left margin at mid-height. An alpha of 0 means nothing at all
        // was painted there, not even white.
        const QRgb margin = sheetImage.pixel(area.x() / 2, paper.height() / 2);
        EXPECT_EQ(qAlpha(margin), 0);
    }
};

TEST_F(PrintTest, PrintsEveryPageAsItLooks) {
    // Pages with 2, 12 and 30 lines have different ink heights, so a page printed in the wrong
    // place fails the box comparison.
    Loaded source(makePdf({textPage(2), textPage(12), textPage(30)}));
    await(SystemPrintService::printTo(printer, source.bytes));

    auto out = printed();
    ASSERT_TRUE(out);
    ASSERT_EQ(out->document.pageCount(), 3);
    for (int page = 0; page < 3; ++page) expectSamePage(out->document, page, source.document, page);
}

TEST_F(PrintTest, PrintsTheChosenPagesInTheChosenOrder) {
    Loaded source(makePdf({textPage(2), textPage(12), textPage(30)}));
    // Each case gives a range string, a page order, and the 0-based source pages expected in
    // output order.
    struct Case {
        QString ranges;  // empty: all pages
        QPrinter::PageOrder order;
        QList<int> pages;
    };
    // "2-9" reaches past the three pages, and only pages 2 and 3 are expected. An empty range with
    // LastPageFirst expects all pages in reverse.
    const QList<Case> cases = {
        {QStringLiteral("2-3"), QPrinter::FirstPageFirst, {1, 2}},
        {QStringLiteral("1,3"), QPrinter::FirstPageFirst, {0, 2}},
        {QStringLiteral("2-9"), QPrinter::FirstPageFirst, {1, 2}},
        {QString(), QPrinter::LastPageFirst, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ranges.toStdString());
        // An empty string selects AllPages; any other string switches the printer to PageRange
        // with the parsed ranges.
        printer.setPrintRange(c.ranges.isEmpty() ? QPrinter::AllPages : QPrinter::PageRange);
        printer.setPageRanges(QPageRanges::fromString(c.ranges));
        printer.setPageOrder(c.order);
        // Every case prints to the same file on the same printer. The page-count check therefore
        // also shows that the previous case's output was replaced.
        await(SystemPrintService::printTo(printer, source.bytes));
        auto out = printed();
        ASSERT_TRUE(out);
        ASSERT_EQ(out->document.pageCount(), c.pages.size());
        for (int i = 0; i < c.pages.size(); ++i) expectSamePage(out->document, i, source.document, c.pages.at(i));
    }

    // A range that lies wholly beyond the three pages must fail with a sentence rather than
    // produce a file.
    printer.setPrintRange(QPrinter::PageRange);
    printer.setPageRanges(QPageRanges::fromString(QStringLiteral("5-6")));
    printer.setPageOrder(QPrinter::FirstPageFirst);
    EXPECT_EQ(failureOf(SystemPrintService::printTo(printer, source.bytes)),
              QStringLiteral("None of the chosen pages is in this document."));
}

TEST_F(PrintTest, LandscapeAndTurnedPagesKeepTheirShape) {
    // A portrait page, the same page turned by /Rotate, a landscape page.
    const QByteArray portrait = makePdf({textPage(12), textPage(12), textPage(6, {842, 595})});
    // Only the middle page gets a /Rotate of 90. Its displayed size becomes wider than tall, which
    // the next line asserts before anything is printed.
    Loaded source(testing_support::withRotations(portrait, {0, 90, 0}));
    ASSERT_GT(source.document.pagePointSize(1).width(), source.document.pagePointSize(1).height());

    await(SystemPrintService::printTo(printer, source.bytes));
    auto out = printed();
    ASSERT_TRUE(out);
    ASSERT_EQ(out->document.pageCount(), 3);
    // expectSamePage compares each sheet's orientation with the page's displayed size, so the
    // turned page must come out on a landscape sheet.
    for (int page = 0; page < 3; ++page) expectSamePage(out->document, page, source.document, page);
    // The orientation chosen for the job is the printer's again afterwards.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);
}

TEST_F(PrintTest, RefusesWhatCannotBePrintedInOneSentence) {
    QByteArray damaged = makeNumberedPdf(2);
    // Keeping only the first third cuts off the rest of the file, which gives a damaged PDF.
    damaged.truncate(damaged.size() / 3);
    const QByteArray locked = testing_support::encrypted(makeNumberedPdf(1), QStringLiteral("secret"),
                                                         QStringLiteral("owner"));
    const QString damagedSentence = QStringLiteral("The PDF could not be opened because it is damaged or not a PDF file.");
    SystemPrintService service;
    QWidget window;

    EXPECT_EQ(failureOf(SystemPrintService::printTo(printer, damaged)), damagedSentence);
    // Bytes that are not a PDF at all must get the same sentence as a damaged one.
    EXPECT_EQ(failureOf(SystemPrintService::printTo(printer, QByteArray("not a pdf"))), damagedSentence);
    EXPECT_EQ(failureOf(SystemPrintService::printTo(printer, locked)),
              QStringLiteral("This PDF is protected by a password."));
    // printPdf refuses before its dialog would open (an open dialog would hang here).
    EXPECT_EQ(failureOf(service.printPdf(damaged, QStringLiteral("Broken.pdf"), &window)), damagedSentence);
    // None of the refused jobs may leave an output file behind.
    EXPECT_FALSE(QFile::exists(output));

    // A folder that does not exist cannot be written to, so the printer fails to start.
    printer.setOutputFileName(dir.filePath(QStringLiteral("missing/folder/printed.pdf")));
    EXPECT_EQ(failureOf(SystemPrintService::printTo(printer, makeNumberedPdf(1))),
              QStringLiteral("The printer could not be started."));
}

TEST(PrintDialogTest, CancellingTheDialogPrintsNothing) {
    QWidget window;
    window.show();
    SystemPrintService service;

    // Looks for the print dialog until it shows, notes what it offers, and cancels it.
    QString jobName;
    int minPage = -1, maxPage = -1;
    bool modal = false;
    // Started before printPdf, so its 10 ms callback can run while the modal dialog is showing and
    // the test is waiting.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(widget);
            // Only a visible QPrintDialog counts; any other top-level widget is skipped.
            if (!dialog || !dialog->isVisible()) continue;
            // Stopped before rejecting, so the callback cannot run again while the dialog closes.
            poll.stop();
            jobName = dialog->printer()->docName();
            minPage = dialog->minPage();
            maxPage = dialog->maxPage();
            // Counts as modal if either the dialog's own flag or its window modality says so.
            modal = dialog->isModal() || dialog->windowModality() != Qt::NonModal;
            dialog->reject();
            return;
        }
    });
    poll.start();

    // Cancelling resolves to false. The recorded values show that the job was named after the file
    // and that the dialog offered pages 1 to 3 of the three-page PDF.
    EXPECT_FALSE(await(service.printPdf(makeNumberedPdf(3), QStringLiteral("Quarterly report.pdf"), &window)));
    EXPECT_EQ(jobName, QStringLiteral("Quarterly report.pdf"));
    EXPECT_EQ(minPage, 1);
    EXPECT_EQ(maxPage, 3);
    EXPECT_TRUE(modal);
}

}  // namespace
