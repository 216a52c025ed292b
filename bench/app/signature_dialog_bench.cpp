// The longest stall of the UI thread (the largest gap between the ticks of a
// 5 ms timer) while the signing dialog cleans up a generated 4000 × 3000 photo
// chosen on its "Image file" tab, from the click to the cleaned image shown.
// Run: build/bench/vellumor_app_bench --benchmark_filter=SignatureDialog
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "../signature_photo.h"
#include "platform/file_chooser.h"
#include "services/signature_library.h"
#include "widgets/signature_dialogs/signature_dialog.h"

using namespace vellumor;

namespace {

class OfferedFile : public FileChooser {
public:
    explicit OfferedFile(ChosenFile file) : _file(std::move(file)) {}
    QCoro::Task<std::optional<ChosenFile>> pickFile(QString, QStringList) override { co_return _file; }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString, QString) override {
        co_return std::nullopt;
    }

private:
    ChosenFile _file;
};

void BM_SignatureDialogPhotoLongestStall(benchmark::State& state) {
    QTemporaryDir dir;
    qputenv("APPDATA", dir.path().toUtf8());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(signaturePhotoJpeg());
    file.close();
    auto files = std::make_shared<OfferedFile>(ChosenFile{QStringLiteral("photo.jpg"), path});

    qint64 worst = 0;
    for (auto _ : state) {
        SignatureDialog dialog(files);
        dialog.show();
        QTest::qWaitFor([&] { return !dialog._libraryLoading; }, 10000);
        dialog.sourceButton(SignatureDialog::Source::import)->click();
        QTest::qWait(50);

        qint64 longest = 0;
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.restart());
        });
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start();
        dialog.chooseImageButton()->click();
        if (!QTest::qWaitFor([&] { return dialog._imagePrepared.has_value() && !dialog._busy; }, 60000))
            state.SkipWithError("the photo was never cleaned");
        QTest::qWait(20);  // the repaint with the cleaned image
        ticker.stop();
        longest = std::max(longest, sinceTick.elapsed());
        state.SetIterationTime(total.elapsed() / 1000.0);
        worst = std::max(worst, longest);
    }
    state.counters["longest_stall_ms"] = double(worst);
}

}  // namespace

BENCHMARK(BM_SignatureDialogPhotoLongestStall)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
