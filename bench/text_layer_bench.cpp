// The text layer on a dense page: 80 lines of 7-point text, about 8,000
// characters. Each iteration loads the document from bytes, as PdfService does
// for every call.
#include <QString>
#include <benchmark/benchmark.h>

#include "pdf/pdf_canvas.h"
#include "pdf/text_layer.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace {

const QByteArray& densePage() {
    static const QByteArray pdf = [] {
        QPDF qpdf;
        qpdf.emptyPDF();
        auto page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 595, 842)));
        page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&qpdf, std::string()));
        QPDFPageDocumentHelper(qpdf).addPage(QPDFPageObjectHelper(qpdf.makeIndirectObject(page)), false);
        {
            vellumor::pdf::PdfCanvas canvas(qpdf, QPDFPageDocumentHelper(qpdf).getAllPages().at(0));
            for (int line = 0; line < 80; ++line) {
                const QString text = QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog, "
                                                    "then pays 1,234.56 for invoice %2 and runs off again.")
                                         .arg(line + 1)
                                         .arg(10000 + line * 7);
                canvas.drawText(QRectF(24, 24 + line * 10, 560, 10), text, vellumor::pdf::StandardFont::helvetica, 7,
                                Qt::black, vellumor::pdf::TextAlign::topLeft);
            }
        }
        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        writer.write();
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }();
    return pdf;
}

}  // namespace

// Selection rectangles of a phrase that runs over a line break, near the page's end.
static void BM_TextLayerSelectionRects(benchmark::State& state) {
    const QByteArray& pdf = densePage();
    for (auto _ : state) {
        auto rects = vellumor::pdf::TextLayer::selectionRects(pdf, 0, "runs off again. Line 71: the quick");
        if (rects.size() != 2) state.SkipWithError("phrase not found on two lines");
        benchmark::DoNotOptimize(rects);
    }
}
BENCHMARK(BM_TextLayerSelectionRects)->Unit(benchmark::kMillisecond);

// The page's text split into lines and words, without glyph geometry.
static void BM_TextLayerPageText(benchmark::State& state) {
    const QByteArray& pdf = densePage();
    for (auto _ : state) benchmark::DoNotOptimize(vellumor::pdf::TextLayer(pdf).pageText(0));
}
BENCHMARK(BM_TextLayerPageText)->Unit(benchmark::kMillisecond);

// Every line, word and glyph with its bounds: one engine search per distinct character.
static void BM_TextLayerLinesWithGlyphs(benchmark::State& state) {
    const QByteArray& pdf = densePage();
    qsizetype glyphs = 0;
    for (auto _ : state) {
        const auto lines = vellumor::pdf::TextLayer::lines(pdf, 0);
        glyphs = 0;
        for (const auto& line : lines)
            for (const auto& word : line.words) glyphs += word.glyphs.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["glyphs"] = double(glyphs);
}
BENCHMARK(BM_TextLayerLinesWithGlyphs)->Unit(benchmark::kMillisecond)->Iterations(1);
