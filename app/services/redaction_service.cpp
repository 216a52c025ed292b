// Redaction's steps in order: remove what mentions the words, picture the
// pages, swap them in and write the file anew, then check the result.
#include "services/redaction_service.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "pdf/text_match.h"
#include "services/native_pdf_service.h"
#include "services/pdf_worker.h"

namespace vellumor {

namespace {

// Each rectangle grows by this much on every side, so anti-aliased edges cover the glyphs fully.
constexpr double margin = 1.5;

}  // namespace

QString RedactionService::_popplerMissing() {
    return QStringLiteral("Redaction needs poppler, which renders the page. ") +
           NativePdfService::installHint(QStringLiteral("poppler"));
}

QString RedactionService::_failure(const QString& words, const QString& place) {
    return QStringLiteral("Nothing was redacted because “%1” would still be in %2.").arg(pdf::shownWords(words), place);
}

// The PNG is the page as poppler drew it; rectangles arrive in page points and are scaled to
// pixels here.
QByteArray RedactionService::_paintOut(const QByteArray& png, QSizeF size, const QList<PageRect>& rects) {
    QImage decoded;
    // Writing the test as !(x > 0) also rejects NaN, so the divisions below never get a zero or
    // NaN size.
    if (!decoded.loadFromData(png, "PNG") || decoded.isNull() || !(size.width() > 0) || !(size.height() > 0))
        throw UserError(QStringLiteral("The redacted page could not be encoded."));
    // Pixels per point on each axis: a 1700-px-wide picture of a 612-pt page gives sx ≈ 2.78, so
    // the 1.5-pt margin becomes about 4.2 px.
    const double sx = decoded.width() / size.width();
    const double sy = decoded.height() / size.height();
    QImage canvas(decoded.size(), QImage::Format_RGB32);
    {
        // The painter lives in its own block so it has finished painting before the canvas is
        // saved.
        QPainter painter(&canvas);
        painter.drawImage(0, 0, decoded);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const PageRect& r : rects) {
            const QRectF grown((r.left - margin) * sx, (r.top - margin) * sy, (r.right - r.left + 2 * margin) * sx,
                               (r.bottom - r.top + 2 * margin) * sy);
            painter.fillRect(grown, Qt::black);
        }
    }
    // The decoded picture is released before encoding, so it is not held in memory alongside the
    // canvas and the PNG.
    decoded = QImage();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // An empty buffer counts as a failure just as a failed save does.
    if (!canvas.save(&buffer, "PNG") || out.isEmpty())
        throw UserError(QStringLiteral("The redacted page could not be encoded."));
    return out;
}

QCoro::Task<QByteArray> RedactionService::redact(QByteArray bytes, RedactionPlan plan) {
    if (plan.rects.isEmpty()) throw UserError(QStringLiteral("Nothing was selected to redact."));
    // Both tools are checked before any step touches the document.
    if (!NativePdfService::isAvailable() || !NativePdfService::_toolPath(QStringLiteral("pdftotext")))
        throw UserError(_popplerMissing());
    const QStringList words = plan.words;

    // What mentions the words goes first, so the pictures do not show it.
    auto removing = [bytes, words] { return _removeMentioning(bytes, words); };
    // The lambda holds its own copies of the bytes and words because it runs on the worker while
    // this coroutine is suspended.
    const QByteArray cleaned = co_await PdfWorker::_run(std::move(removing));

    QMap<int, QByteArray> pictures;
    for (auto it = plan.rects.constBegin(); it != plan.rects.constEnd(); ++it) {
        const int page = it.key();
        const QList<PageRect> rects = it.value();
        // Pages are rendered from the cleaned bytes, one after another, so notes and fields
        // already removed do not appear in the pictures.
        const QByteArray png = co_await NativePdfService::renderPage(cleaned, page);
        auto picturing = [cleaned, page, png, rects] {
            // The size in points serves both for scaling the rectangles and for the size of the
            // one-page picture document.
            const QSizeF size = PdfService::pageSize(cleaned, page);
            return PdfService::imageAsPage(_paintOut(png, size, rects), size);
        };
        pictures.insert(page, co_await PdfWorker::_run(std::move(picturing)));
    }

    auto swapping = [cleaned, pictures] { return _swapAndStrip(cleaned, pictures); };
    // Every picture is swapped in within a single load-change-save.
    const QByteArray result = co_await PdfWorker::_run(std::move(swapping));
    // verify throws when the words remain, so the bytes are returned only after the check passes.
    co_await verify(result, words, plan.rects);
    co_return result;
}

}  // namespace vellumor
