// Writes the fuzz targets' starting inputs: documents the tests make (odd
// page geometry, forms, text), plus typed page ranges
// and encoded channel messages. The corpus beside the repository is added by
// scripts/fuzz.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstring>

#include "channel/method_codec.h"
#include "support/odd_pages.h"
#include "support/pdf_factory.h"

namespace ts = testing_support;

namespace {

// Parent folders are created as needed. A file that fails to open is skipped silently, so the tool
// still finishes.
void write(const QString& folder, const QString& name, const QByteArray& bytes) {
    QDir().mkpath(folder);
    QFile file(folder + "/" + name);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // This is set before the application is constructed, so it starts without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // argv[1] is the output root. Without it the program writes nothing and exits with status 2.
    if (argc < 2) return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);

    QList<QPair<QString, QByteArray>> documents = {
        {"numbered.pdf", ts::makeNumberedPdf(3, 4)},
        {"rotated.pdf", ts::withRotations(ts::makeNumberedPdf(2), {90, 270})},
        {"cropped.pdf", ts::withCropBox(ts::makeNumberedPdf(1), 0, QRectF(50, 50, 300, 400))},
        {"annotated.pdf", ts::withAnnotations(ts::makeNumberedPdf(2), {2, 1})},
        {"dirty-state.pdf", ts::withDirtyGraphicsState(ts::makeNumberedPdf(1))},
        {"helvetica.pdf", ts::makeHelveticaTextPdf({{"Hello world", "second line"}})},
    };
    // Adds one seed for each odd-page kind, named after that kind.
    for (ts::OddPage kind : ts::allOddPages()) documents.append({"odd-" + ts::nameOf(kind) + ".pdf", ts::makeOddPagePdf(kind)});
    using F = ts::FormFieldSpec;
    // The form covers a text field, a checkbox, a combo whose second option has a "|" label, a
    // field with an empty name, and one named with a parent.
    documents.append({"form.pdf", ts::makeFormPdf({F{F::text, "first_name", "Ada"}, F{F::checkbox, "agree", "true"},
                                                   F{F::combo, "colour", "red", false, {"red", "green|Green"}},
                                                   F{F::text, "", "unnamed"}, F{F::text, "child", "x", true, {}, "parent"}})});
    // Each document is written under the same name into the folders of all three document targets.
    for (const auto& [name, bytes] : documents)
        for (const char* target : {"document_round_trip", "text_layer", "form_fields"})
            write(root + "/" + target, name, bytes);

    int index = 0;
    for (const auto& [count, text] : QList<QPair<int, QByteArray>>{
             {10, "1-3, 7, 12-"}, {5, "-"}, {100, "-5;9 ; 20-10, x, 0"}, {0, "1"}, {2147483647, "2147483640-"}}) {
        // The layout matches the page_range target: 4 count bytes in host order, then the typed
        // text. For example, count 2147483647 becomes 2147483647 % 100001 = 62173 there.
        QByteArray input(4, '\0');
        std::memcpy(input.data(), &count, 4);
        write(root + "/page_range", QString::number(index++), input + text);
    }
    using channel::MethodCodec::encodeCall;
    // Mixes encoded calls and encoded replies, because the method_codec target runs both decoders
    // on every input.
    const QList<QByteArray> messages = {
        encodeCall({"ready", {}}), encodeCall({"open", QVariant(QStringList{"/tmp/a.pdf", "/tmp/b.pdf"})}),
        encodeCall({"answer", QVariantMap{{"n", 1}, {"list", QVariantList{1.5, "x", true}}}}),
        channel::MethodCodec::encodeSuccess(QVariant(QStringList{"a"})),
        channel::MethodCodec::encodeError({"code", "message", QVariant(3)}),
        channel::MethodCodec::encodeNotImplemented()};
    // The counter restarts, so each folder numbers its files from 0.
    index = 0;
    for (const QByteArray& message : messages) write(root + "/method_codec", QString::number(index++), message);
    return 0;
}
