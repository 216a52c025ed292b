// Commands that run the outside tools: render, ocr.
#include <QDir>
#include <QFileInfo>

#include "cli.h"
#include "services/native_pdf_service.h"

namespace vellumor::cli {

namespace {

QCoro::Task<> render(const Arguments& arguments) {
    const QString input = arguments.positional.at(0);
    const QString folder = arguments.positional.at(1);
    RenderOptions options;
    // Options start from RenderOptions' own values (150 dpi, per the summary). The dpi range is
    // checked after any override.
    if (const auto dpi = arguments.value(QStringLiteral("dpi"))) options.dpi = parseNumber(*dpi, QStringLiteral("dpi"));
    if (const auto first = arguments.value(QStringLiteral("first")))
        options.firstPage = parseNumber(*first, QStringLiteral("first"));
    if (const auto last = arguments.value(QStringLiteral("last")))
        options.lastPage = parseNumber(*last, QStringLiteral("last"));
    if (options.dpi < 1 || options.dpi > 2400)
        throw UserError(QStringLiteral("The resolution must be between 1 and 2400 dpi."));
    const QByteArray bytes = readInput(input);
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) throw UserError(QStringLiteral("The folder %1 could not be created.").arg(folder));
    const QStringList written =
        co_await NativePdfService::renderToImages(bytes, folder, QFileInfo(input).completeBaseName(), options);
    // Prints each written file path on its own line.
    printOut(written.join(u'\n'));
}

QCoro::Task<> ocr(const Arguments& arguments) {
    const QByteArray bytes = readInput(arguments.positional.at(0));
    const QString language = arguments.value(QStringLiteral("lang")).value_or(QStringLiteral("eng"));
    // The resolution defaults to 200 dpi and the language to "eng".
    const int dpi = arguments.value(QStringLiteral("dpi"))
                        ? parseNumber(*arguments.value(QStringLiteral("dpi")), QStringLiteral("dpi"))
                        : 200;
    if (dpi < 1 || dpi > 2400) throw UserError(QStringLiteral("The resolution must be between 1 and 2400 dpi."));
    // Empty std::function objects are passed as the cancel check and the progress callback.
    const std::function<bool()> neverCancelled;
    const std::function<void(int, int)> noProgress;
    printOut(co_await NativePdfService::ocrText(bytes, neverCancelled, language, noProgress, dpi));
}

}  // namespace

// render takes IN and DIR. ocr takes only IN and prints the recognised text.
QList<Command> toolCommands() {
    return {
        {"render", "IN DIR [--dpi N] [--first N] [--last N]",
         "write pages as PNG images named after IN into DIR (150 dpi)", 2, 2, {"dpi", "first", "last"}, {}, render},
        {"ocr", "IN [--lang L] [--dpi N]", "recognise the text of every page with tesseract (eng, 200 dpi)", 1, 1,
         {"lang", "dpi"}, {}, ocr},
    };
}

}  // namespace vellumor::cli
