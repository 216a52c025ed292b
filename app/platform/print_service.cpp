#include "platform/print_service.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFuture>
#include <QImage>
#include <QPageLayout>
#include <QPageRanges>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <memory>

#include "services/pdf_worker.h"
#include "services/user_error.h"
#include "widgets/pdf_viewer/viewer_document.h"

namespace vellumor {

namespace {

// Printers report their resolution as Qt's high-resolution mode asks (1200
// dpi for the PDF and CUPS engines); pages are rendered at no more than this,
// and the print engine scales the image up. Text stays sharp and a page image
// of A4 paper stays under 40 million pixels.
constexpr double maxRenderDpi = 600.0;
constexpr double maxPagePixels = 40e6;

// The bytes, the buffer that reads them and the document, in the order they
// must be destroyed (the document first).
struct PrintableDocument {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;

    explicit PrintableDocument(const QByteArray& data) : bytes(data) {
        buffer.setBuffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        document.load(&buffer);
        if (document.status() != QPdfDocument::Status::Ready)
            throw UserError(describeLoadError(document.error(), false));
        if (document.pageCount() <= 0) throw UserError(QStringLiteral("The PDF has no pages to print."));
    }
};

// The 0-based pages the printer asks for, in printing order.
QList<int> pagesToPrint(const QPrinter& printer, int pageCount) {
    QList<int> pages;
    const QPageRanges ranges = printer.pageRanges();
    if (printer.printRange() == QPrinter::PageRange && !ranges.isEmpty()) {
        for (const QPageRanges::Range& range : ranges.toRangeList())
            for (int page = std::max(range.from, 1); page <= std::min(range.to, pageCount); ++page) pages << page - 1;
        if (pages.isEmpty()) throw UserError(QStringLiteral("None of the chosen pages is in this document."));
    } else {
        // All pages; a selection or the current page is never offered in the dialog.
        for (int page = 0; page < pageCount; ++page) pages << page;
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst) std::reverse(pages.begin(), pages.end());
    return pages;
}

// How one page goes onto its sheet: the sheet's orientation (the shape of
// the page), where the page lands on it in painter coordinates (device pixels
// from the printable area's corner: as large as fits, centred) and the size
// it is rendered at (the printer's resolution, within the limits above).
struct Sheet {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QRect target;
    QSize renderSize;
};

QPageLayout::Orientation orientationFor(QSizeF points, QPageLayout::Orientation otherwise) {
    if (points.width() > points.height()) return QPageLayout::Landscape;
    if (points.height() > points.width()) return QPageLayout::Portrait;
    return otherwise;
}

Sheet sheetFor(QPageLayout layout, int dpi, QSizeF points, QPageLayout::Orientation chosen) {
    if (points.isEmpty()) points = QSizeF(595, 842);
    Sheet sheet;
    sheet.orientation = orientationFor(points, chosen);
    layout.setOrientation(sheet.orientation);
    const QSizeF area = layout.paintRectPixels(dpi).size();
    const QSizeF fitted = points.scaled(area, Qt::KeepAspectRatio);
    const QPointF corner((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2);
    sheet.target = QRectF(corner, fitted).toRect();

    double factor = 1.0;
    if (dpi > maxRenderDpi) factor = maxRenderDpi / dpi;
    const double pixels = double(sheet.target.width()) * sheet.target.height() * factor * factor;
    if (pixels > maxPagePixels) factor *= std::sqrt(maxPagePixels / pixels);
    sheet.renderSize = QSize(std::max(1, int(std::lround(sheet.target.width() * factor))),
                             std::max(1, int(std::lround(sheet.target.height() * factor))));
    return sheet;
}

// One page on white paper, with its annotations; null when it cannot be
// rendered. Safe to run on any thread (Qt PDF serialises its engine).
QImage renderPage(QPdfDocument& document, int page, QSize size) {
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = document.render(page, size, options);
    if (image.isNull() || !image.hasAlphaChannel()) return image;
    // The renderer leaves the paper transparent: put white under it, in place,
    // and send an opaque image (no soft mask in the print job).
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// Prints the pages. Runs on a background thread when one is available: the
// printer is used by nothing else meanwhile (its owner awaits this), and
// painting on a QPrinter from another thread is supported by Qt.
void printDocument(QPrinter& printer, const QByteArray& bytes) {
    PrintableDocument source(bytes);
    QPdfDocument& document = source.document;
    const QList<int> pages = pagesToPrint(printer, document.pageCount());

    // Each sheet takes the shape of its page. The orientation chosen in the
    // dialog is put back before the job is closed, because the CUPS engine
    // turns the final orientation into job options (landscape, duplex edge);
    // a sheet keeps the size it had when it was started.
    const QPageLayout::Orientation chosen = printer.pageLayout().orientation();
    const auto sheetOf = [&](int page) {
        return sheetFor(printer.pageLayout(), printer.resolution(), document.pagePointSize(page), chosen);
    };

    // The next page renders while this one is painted (that is, compressed
    // into the print job): at most two page images exist at a time. The
    // render reads the document, so it is waited for on every way out.
    QFuture<QImage> next;
    const auto startRender = [&](int page, QSize size) {
        next = QtConcurrent::run([&document, page, size] { return renderPage(document, page, size); });
    };
    struct Finish {
        QPrinter& printer;
        QFuture<QImage>& next;
        QPainter painter;
        QPageLayout::Orientation chosen;
        ~Finish() {
            next.waitForFinished();
            printer.setPageOrientation(chosen);
            if (painter.isActive()) painter.end();
        }
    } finish{printer, next, {}, chosen};
    QPainter& painter = finish.painter;

    Sheet sheet = sheetOf(pages.first());
    printer.setPageOrientation(sheet.orientation);
    if (!painter.begin(&printer)) throw UserError(QStringLiteral("The printer could not be started."));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    startRender(pages.first(), sheet.renderSize);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QImage image = next.result();
        // Short of memory, perhaps: one more try at half the size.
        if (image.isNull()) image = renderPage(document, pages.at(i), sheet.renderSize / 2);
        if (image.isNull()) {
            printer.abort();  // where the engine can; the PDF and CUPS engines send what was painted
            throw UserError(QStringLiteral("Page %1 could not be prepared for printing.").arg(pages.at(i) + 1));
        }
        const bool last = i + 1 == pages.size();
        Sheet following;
        if (!last) {
            following = sheetOf(pages.at(i + 1));
            startRender(pages.at(i + 1), following.renderSize);
        }
        painter.drawImage(sheet.target, image);
        image = QImage();
        if (!last) {
            printer.setPageOrientation(following.orientation);
            if (!printer.newPage()) throw UserError(QStringLiteral("The printer stopped accepting pages."));
            sheet = following;
        }
    }
}

}  // namespace

QCoro::Task<bool> SystemPrintService::printPdf(QByteArray bytes, QString jobName, QWidget* parent) {
    // Refuse a document that cannot be printed before asking anything.
    int pageCount = 0;
    {
        const PrintableDocument check(bytes);
        pageCount = check.document.pageCount();
    }

    // Shared with the dialog, which may be deleted after this returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(jobName);
    printer->setFromTo(1, pageCount);
    printer->setPrintRange(QPrinter::AllPages);

    // Not WA_DeleteOnClose: QCoro resumes through a queued call on the dialog,
    // which a deletion on close would discard, leaving this waiting forever.
    QPointer<QPrintDialog> dialog = new QPrintDialog(printer.get(), parent);
    QObject::connect(dialog.data(), &QObject::destroyed, [printer] {});
    dialog->setWindowTitle(QStringLiteral("Print"));
    dialog->setMinMax(1, pageCount);
    dialog->setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog->setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted) co_return false;

    co_await printTo(*printer, bytes);
    co_return true;
}

QCoro::Task<> SystemPrintService::printTo(QPrinter& printer, QByteArray bytes) {
    QPrinter* target = &printer;
    auto task = [target, bytes] {
        printDocument(*target, bytes);
        return true;
    };
    co_await PdfWorker::_run(std::move(task));
}

}  // namespace vellumor
