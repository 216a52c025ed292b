// PdfService on a generated 1,000-page text document, each operation side by
// side with the qpdf command line doing the nearest same job on the same file.
//
//   build/bench/vellumor_bench --benchmark_filter=PdfService
//
// The BM_Qpdf* rows run /usr/bin/qpdf as a whole process (start, read the file,
// work, write the file); the BM_PdfService* rows work on bytes in memory. The
// peak_mem_x counter of a PdfService row is the process's peak resident memory
// during the operation above the resident memory before it, divided by the
// document's size.
#include <QBuffer>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "services/pdf_service.h"

using vellumor::PdfService;

#include "bench_documents.h"
#include "bench_memory.h"

namespace {

constexpr int kPages = 1000;

// The document and its file, made once per run.
struct Fixture {
    QTemporaryDir dir;
    QByteArray bytes;
    QString path;
    QString watermarkPath;  // a one-page watermark for `qpdf --overlay`
    QString out;

    // Writes the input file and a one-page watermark file, both built with the service's own
    // operations. The watermark uses the same text and size as BM_PdfService_addWatermark, so the
    // qpdf overlay adds a matching mark.
    Fixture() {
        bytes = makeTextDocument(kPages);
        path = dir.filePath(QStringLiteral("in.pdf"));
        out = dir.filePath(QStringLiteral("out.pdf"));
        watermarkPath = dir.filePath(QStringLiteral("watermark.pdf"));
        write(path, bytes);
        const QByteArray blank = PdfService::extractPages(bytes, {0});
        write(watermarkPath, PdfService::addWatermark(PdfService::deletePages(PdfService::insertBlankPage(blank, 0), {0}),
                                                      QStringLiteral("CONFIDENTIAL"), 18));
    }
    // A file that cannot be opened is left unwritten, and the qpdf row that reads it fails at run
    // time.
    static void write(const QString& path, const QByteArray& data) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(data);
    }
};

// A function-local static builds the fixture on first use and shares it with every row.
Fixture& fixture() {
    static Fixture f;
    return f;
}

template <typename F>
void runService(benchmark::State& state, F&& operation) {
    Fixture& f = fixture();
    double worstPeak = 0;
    for (auto _ : state) {
        // The peak is reset before each operation and read after it; the difference, from KiB to
        // bytes, is what the operation added. For example, a 20 MB document whose operation adds
        // 60 MB reports peak_mem_x = 3. Only the worst iteration is kept.
        const long before = bench_memory::resetPeak();
        benchmark::DoNotOptimize(operation(f.bytes));
        const long peak = bench_memory::peakKb();
        worstPeak = std::max(worstPeak, double(peak - before) * 1024.0);
    }
    state.counters["doc_MB"] = double(f.bytes.size()) / 1e6;
    state.counters["peak_mem_x"] = worstPeak / double(f.bytes.size());
}

void runQpdf(benchmark::State& state, const QStringList& arguments) {
    Fixture& f = fixture();
    QStringList args;
    for (const QString& a : arguments)
        args << QString(a).replace(QStringLiteral("{in}"), f.path).replace(QStringLiteral("{out}"), f.out).replace(
                    QStringLiteral("{wm}"), f.watermarkPath);
    for (auto _ : state) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/qpdf"), args);
        // Waits up to 10 minutes. A timeout is caught by the exit-status check below, not by this
        // call's return value.
        process.waitForFinished(600000);
        // qpdf exits with code 3 when it succeeds with warnings, so that code still counts as a
        // completed run.
        if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 3)) {
            // The first 300 bytes of qpdf's merged output become the error message.
            state.SkipWithError(process.readAll().left(300).constData());
            break;
        }
        benchmark::DoNotOptimize(process.readAll());
    }
}

QList<int> everyOtherPage() {
    QList<int> pages;
    // Zero-based indexes 1, 3, …, 999 are the even 1-based pages, 500 in all, so the pages that
    // remain are the odd pages that the qpdf row keeps with "1-z:odd".
    for (int i = 1; i < kPages; i += 2) pages << i;
    return pages;
}

QList<int> firstHundred() {
    QList<int> pages;
    // Zero-based 0 to 99, the same pages as qpdf's 1-based "1-100".
    for (int i = 0; i < 100; ++i) pages << i;
    return pages;
}

}  // namespace

// Each paired row runs 5 timed iterations, measured in wall-clock time.
#define VELLUMOR_PDF_BENCH(name) BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)

// Returning the page count keeps the inspection from being optimized away.
static void BM_PdfService_inspect(benchmark::State& s) { runService(s, [](const QByteArray& b) { return PdfService::inspect(b).pageCount; }); }
static void BM_Qpdf_showNpages(benchmark::State& s) { runQpdf(s, {"--show-npages", "{in}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_inspect);
VELLUMOR_PDF_BENCH(BM_Qpdf_showNpages);

static void BM_PdfService_rotateAllPages(benchmark::State& s) { runService(s, [](const QByteArray& b) { return PdfService::rotateAllPages(b); }); }
static void BM_Qpdf_rotate(benchmark::State& s) { runQpdf(s, {"{in}", "--rotate=+90", "--", "{out}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_rotateAllPages);
VELLUMOR_PDF_BENCH(BM_Qpdf_rotate);

static void BM_PdfService_deletePages_everyOther(benchmark::State& s) {
    const QList<int> pages = everyOtherPage();
    runService(s, [&](const QByteArray& b) { return PdfService::deletePages(b, pages); });
}
static void BM_Qpdf_pages_odd(benchmark::State& s) { runQpdf(s, {"{in}", "--pages", ".", "1-z:odd", "--", "{out}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_deletePages_everyOther);
VELLUMOR_PDF_BENCH(BM_Qpdf_pages_odd);

static void BM_PdfService_extractPages_100(benchmark::State& s) {
    const QList<int> pages = firstHundred();
    runService(s, [&](const QByteArray& b) { return PdfService::extractPages(b, pages); });
}
static void BM_Qpdf_pages_1_100(benchmark::State& s) { runQpdf(s, {"{in}", "--pages", ".", "1-100", "--", "{out}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_extractPages_100);
VELLUMOR_PDF_BENCH(BM_Qpdf_pages_1_100);

static void BM_PdfService_compress(benchmark::State& s) { runService(s, [](const QByteArray& b) { return PdfService::compress(b); }); }
static void BM_Qpdf_compress(benchmark::State& s) {
    // qpdf is asked to generate object streams and re-deflate the streams at its highest level.
    runQpdf(s, {"{in}", "--object-streams=generate", "--recompress-flate", "--compression-level=9", "{out}"});
}
VELLUMOR_PDF_BENCH(BM_PdfService_compress);
VELLUMOR_PDF_BENCH(BM_Qpdf_compress);

static void BM_PdfService_protectWithPassword(benchmark::State& s) {
    runService(s, [](const QByteArray& b) { return PdfService::protectWithPassword(b, QStringLiteral("secret1"), false, true); });
}
static void BM_Qpdf_encrypt(benchmark::State& s) {
    // Encrypts with 256-bit keys and turns off the listed permissions.
    runQpdf(s, {"{in}", "--encrypt", "secret1", "owner-secret", "256", "--extract=n", "--assemble=n", "--annotate=n",
                "--form=n", "--modify-other=n", "--", "{out}"});
}
VELLUMOR_PDF_BENCH(BM_PdfService_protectWithPassword);
VELLUMOR_PDF_BENCH(BM_Qpdf_encrypt);

static void BM_PdfService_addWatermark(benchmark::State& s) {
    runService(s, [](const QByteArray& b) { return PdfService::addWatermark(b, QStringLiteral("CONFIDENTIAL"), 18); });
}
// --repeat=1 lays the watermark file's first page over every page of the input.
static void BM_Qpdf_overlay(benchmark::State& s) { runQpdf(s, {"{in}", "--overlay", "{wm}", "--repeat=1", "--", "{out}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_addWatermark);
VELLUMOR_PDF_BENCH(BM_Qpdf_overlay);

static void BM_PdfService_mergeBytes_twoCopies(benchmark::State& s) {
    runService(s, [](const QByteArray& b) { return PdfService::mergeBytes({b, b}); });
}
// --empty starts from a blank document and takes all pages of the input twice.
static void BM_Qpdf_merge_twoCopies(benchmark::State& s) { runQpdf(s, {"--empty", "--pages", "{in}", "{in}", "--", "{out}"}); }
VELLUMOR_PDF_BENCH(BM_PdfService_mergeBytes_twoCopies);
VELLUMOR_PDF_BENCH(BM_Qpdf_merge_twoCopies);

// The redaction command asks this on the user-interface thread: a dense page
// (one page of the document above, 51 lines), text near its end.
static void BM_PdfService_selectionRects_densePage(benchmark::State& s) {
    // Index 499 is page 500. The static extracts it once, outside the timed loop.
    static const QByteArray page = PdfService::extractPages(fixture().bytes, {499});
    for (auto _ : s)
        benchmark::DoNotOptimize(PdfService::selectionRects(page, 0, QStringLiteral("Line 50 of page 500: the quick brown")));
}
// No fixed iteration count is set here, so the library chooses how many runs to time.
BENCHMARK(BM_PdfService_selectionRects_densePage)->Unit(benchmark::kMillisecond)->UseRealTime();
