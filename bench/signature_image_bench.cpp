// Importing a signature photo: the paper guess and the clean-up
// (looksLikePaper + prepare, decode to PNG) on a generated 4000 × 3000 photo,
// as JPEG and as PNG, next to ImageMagick doing the same kind of job on the
// same file in the same run:
//   convert-im6.q16 -define jpeg:size=2800x2100 in -resize 1400x1400 -fuzz 28% -transparent white -trim +repage out.png
//
//   build/bench/vellumor_bench --benchmark_filter=Signature
//
// Wall-clock times (ImageMagick runs as a child process).
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "services/signature_image.h"
#include "signature_photo.h"

using vellumor::SignatureImage;

namespace {

void importPhoto(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        const bool paper = SignatureImage::looksLikePaperNow(bytes);
        const std::optional<QByteArray> png = SignatureImage::prepareNow(bytes, paper, true);
        if (!png) state.SkipWithError("the photo could not be cleaned");
        benchmark::DoNotOptimize(png);
    }
    state.counters["input_MB"] = bytes.size() / 1e6;
}

void BM_SignatureImport_jpeg(benchmark::State& state) {
    importPhoto(state, signaturePhotoJpeg());
}

void BM_SignatureImport_png(benchmark::State& state) {
    importPhoto(state, signaturePhotoPng());
}

void imageMagick(benchmark::State& state, const QByteArray& bytes, const QString& extension) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16"));
    if (convert.isEmpty()) {
        state.SkipWithError("ImageMagick (convert-im6.q16) is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.") + extension);
    QFile file(in);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    const QStringList arguments{"-define", "jpeg:size=2800x2100", in,          "-resize", "1400x1400", "-fuzz",
                                "28%",     "-transparent",        "white",     "-trim",   "+repage",   dir.filePath("out.png")};
    for (auto _ : state) {
        QProcess process;
        process.start(convert, arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            state.SkipWithError("ImageMagick failed");
    }
}

void BM_SignatureImageMagick_jpeg(benchmark::State& state) {
    imageMagick(state, signaturePhotoJpeg(), QStringLiteral("jpg"));
}

void BM_SignatureImageMagick_png(benchmark::State& state) {
    imageMagick(state, signaturePhotoPng(), QStringLiteral("png"));
}

}  // namespace

BENCHMARK(BM_SignatureImport_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SignatureImageMagick_jpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SignatureImport_png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SignatureImageMagick_png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
