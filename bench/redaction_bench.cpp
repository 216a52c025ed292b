// Redacting one word on page 1 of a 200-page document whose pages share one
// font, three ways, in the same run:
//
//   build/bench/vellumor_bench --benchmark_filter=Redaction
//
// BM_RedactionVerified: RedactionService end to end (find, remove, picture,
// swap in one QPDF pass, check), with OCR off. BM_RedactionOcrCheck: the OCR
// part of the check alone (tesseract on the redacted page). BM_RedactionChain:
// the unverified chain alone: pdftoppm of the page, the picture as a page,
// pdfseparate and pdfunite. The counters give the input, picture and output sizes.
#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>

#include "services/native_pdf_service.h"
#include "services/pdf_service.h"
#include "services/redaction_service.h"
#include "support/await.h"

using namespace vellumor;

namespace {

constexpr int kPages = 200;
const QString kWord = QStringLiteral("Zanzibar");

QByteArray makeDocument() {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (int page = 1; page <= kPages; ++page) {
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(56, 50), QStringLiteral("Page %1").arg(page));
        for (int line = 0; line < 50; ++line) {
            QString text = QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog.").arg(line + 1);
            if (page == 1 && line == 10) text = QStringLiteral("The meeting in ") + kWord + QStringLiteral(" is moved.");
            painter.drawText(QPointF(56, 70 + line * 14), text);
        }
    }
    painter.end();
    return bytes;
}

const QByteArray& document() {
    static const QByteArray bytes = makeDocument();
    return bytes;
}

// A folder holding links to poppler's programs and nothing else: the tool
// search then finds no tesseract, and the check runs without OCR.
struct PopplerOnly {
    QTemporaryDir dir;
    PopplerOnly() {
        for (const char* tool : {"pdftoppm", "pdfseparate", "pdfunite", "pdftotext"})
            if (const auto path = NativePdfService::_toolPath(QString::fromLatin1(tool)))
                QFile::link(*path, dir.filePath(QString::fromLatin1(tool)));
        NativePdfService::setSearchPlacesForTesting(NativePdfService::SearchPlaces{std::nullopt, dir.path()});
    }
    ~PopplerOnly() { NativePdfService::setSearchPlacesForTesting(std::nullopt); }
};

void BM_RedactionVerified(benchmark::State& state) {
    const RedactionPlan plan = RedactionService::locate(document(), {kWord}, 0);
    PopplerOnly withoutOcr;
    QByteArray result;
    for (auto _ : state) {
        result = testing_support::await(RedactionService::redact(document(), plan));
        benchmark::DoNotOptimize(result);
    }
    state.counters["input_bytes"] = double(document().size());
    state.counters["output_bytes"] = double(result.size());
}

void BM_RedactionLocate(benchmark::State& state) {
    for (auto _ : state) {
        const RedactionPlan plan = RedactionService::locate(document(), {kWord}, 0);
        benchmark::DoNotOptimize(plan);
    }
}

void BM_RedactionOcrCheck(benchmark::State& state) {
    const QByteArray png = testing_support::await(NativePdfService::renderPage(document(), 0));
    for (auto _ : state) {
        const QString text = testing_support::await(NativePdfService::ocrImage(png));
        benchmark::DoNotOptimize(text);
    }
}

void BM_RedactionChain(benchmark::State& state) {
    const RedactionPlan plan = RedactionService::locate(document(), {kWord}, 0);
    QByteArray result;
    qint64 pictureBytes = 0;
    for (auto _ : state) {
        const QByteArray png = testing_support::await(NativePdfService::renderPage(document(), 0));
        const QSizeF size = PdfService::pageSize(document(), 0);
        const QByteArray page = PdfService::imageAsPage(RedactionService::_paintOut(png, size, plan.rects.value(0)), size);
        pictureBytes = page.size();
        result = testing_support::await(NativePdfService::replacePages(document(), {{0, page}}));
        benchmark::DoNotOptimize(result);
    }
    state.counters["input_bytes"] = double(document().size());
    state.counters["picture_bytes"] = double(pictureBytes);
    state.counters["output_bytes"] = double(result.size());
}

}  // namespace

BENCHMARK(BM_RedactionChain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedactionVerified)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedactionLocate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RedactionOcrCheck)->Unit(benchmark::kMillisecond)->Iterations(3);
