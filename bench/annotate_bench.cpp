// Stamping one page and removing every annotation of a generated 1,000-page
// document with ten links per page, each next to the qpdf command line doing
// the nearest same job on the same file.
//
//   build/bench/vellumor_bench --benchmark_filter='Stamp|ClearAnnotations|Qpdf_(overlayStamp|copy)'
//
// The BM_Qpdf* rows run /usr/bin/qpdf as a whole process (start, read, work,
// write); the BM_PdfService* rows work on bytes in memory and also write the
// whole document.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "bench_documents.h"
#include "services/pdf_service.h"

using vellumor::PdfService;

namespace {

// 1,000 pages with ten links each gives 10,000 link annotations to clear.
constexpr int kPages = 1000;
constexpr int kLinksPerPage = 10;

// Parses the PDF in memory with qpdf, gives every page a fresh /Annots array of ten indirect link
// annotations (replacing any it had), and writes the whole document back to bytes.
QByteArray withLinks(const QByteArray& pdf) {
    QPDF qpdf;
    qpdf.processMemoryFile("links", pdf.constData(), size_t(pdf.size()));
    // n counts across the whole document, so every link has its own URI: the fifth link on the
    // third page gets n = 2 × 10 + 4 = 24.
    int n = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        auto annots = QPDFObjectHandle::newArray();
        for (int i = 0; i < kLinksPerPage; ++i, ++n) {
            auto link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] >>");
            // Rectangles are 14 units high and step down 20 units: link 0 spans y 700..714, link 9
            // spans 520..534.
            link.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(56, 700 - 20 * i, 300, 714 - 20 * i)));
            auto action = QPDFObjectHandle::parse("<< /S /URI >>");
            action.replaceKey("/URI", QPDFObjectHandle::newString("https://example.org/" + std::to_string(n)));
            link.replaceKey("/A", action);
            annots.appendItem(qpdf.makeIndirectObject(link));
        }
        page.getObjectHandle().replaceKey("/Annots", annots);
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// The temporary directory and its three files live as long as the fixture.
struct Fixture {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path, stampPath, out;

    Fixture() {
        bytes = withLinks(makeTextDocument(kPages));
        path = dir.filePath("in.pdf");
        stampPath = dir.filePath("stamp.pdf");
        out = dir.filePath("out.pdf");
        write(path, bytes);
        // The same stamp on a blank page of the same size, for qpdf to lay over page 500.
        const QByteArray blank = PdfService::deletePages(PdfService::insertBlankPage(PdfService::extractPages(bytes, {0}), 0), {0});
        write(stampPath, PdfService::stampPage(blank, 0, "APPROVED", 46, 125, 50, vellumor::StampGlyph::check,
                                               vellumor::PlacementRatio{0.5, 0.5, 0.4, -8}));
    }
    static void write(const QString& path, const QByteArray& data) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(data);
    }
};

// Built once on first use, before any timed loop, and shared by every benchmark here.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void runQpdf(benchmark::State& state, const QStringList& arguments) {
    Fixture& f = fixture();
    QStringList args;
    for (const QString& a : arguments)
        args << QString(a).replace("{in}", f.path).replace("{out}", f.out).replace("{stamp}", f.stampPath);
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("/usr/bin/qpdf", args);
        process.waitForFinished(600000);
        // Exit code 3, which qpdf uses for success with warnings, is accepted; anything else stops
        // the run with at most 300 bytes of qpdf's merged output as the message.
        if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 3)) {
            state.SkipWithError(process.readAll().left(300).constData());
            break;
        }
    }
}

}  // namespace

// Five fixed iterations on wall time, since the qpdf rows do their work in a child process.
#define VELLUMOR_ANNOTATE_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)

// Page index 499 is the 500th page, the same page qpdf's 1-based --to=500 selects.
static void BM_PdfService_stampPage_page500(benchmark::State& s) {
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : s)
        benchmark::DoNotOptimize(PdfService::stampPage(bytes, 499, "APPROVED", 46, 125, 50, vellumor::StampGlyph::check,
                                                       vellumor::PlacementRatio{0.5, 0.5, 0.4, -8}));
}
static void BM_Qpdf_overlayStamp_page500(benchmark::State& s) {
    runQpdf(s, {"{in}", "--overlay", "{stamp}", "--to=500", "--", "{out}"});
}
VELLUMOR_ANNOTATE_BENCH(BM_PdfService_stampPage_page500);
VELLUMOR_ANNOTATE_BENCH(BM_Qpdf_overlayStamp_page500);

static void BM_PdfService_clearAnnotations(benchmark::State& s) {
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : s) benchmark::DoNotOptimize(PdfService::clearAnnotations(bytes));
}
// qpdf reads and rewrites the whole file unchanged, the counterpart to clearAnnotations, which
// also writes the whole document.
static void BM_Qpdf_copy(benchmark::State& s) { runQpdf(s, {"{in}", "{out}"}); }
VELLUMOR_ANNOTATE_BENCH(BM_PdfService_clearAnnotations);
VELLUMOR_ANNOTATE_BENCH(BM_Qpdf_copy);
