// Commands on signature images: signature-clean.
#include "cli.h"
#include "services/signature_image.h"

namespace vellumor::cli {

namespace {

// Cleans a photo, scan or drawing of a signature into a PNG of the ink. The
// paper background is removed when the image looks like paper, unless
// --keep-background says otherwise; printed rules go with it unless
// --keep-lines.
QCoro::Task<> signatureClean(const Arguments& arguments) {
    const QByteArray bytes = readInput(arguments.positional.at(0));
    bool removeBackground = !arguments.flag(QStringLiteral("keep-background"));
    if (removeBackground) removeBackground = co_await SignatureImage::looksLikePaper(bytes);
    const bool removeRuledLines = !arguments.flag(QStringLiteral("keep-lines"));
    const std::optional<QByteArray> png = co_await SignatureImage::prepare(bytes, removeBackground, removeRuledLines);
    if (!png) throw UserError(QStringLiteral("That file could not be read as an image."));
    writeOutput(arguments.positional.at(1), *png);
}

}  // namespace

QList<Command> signatureCommands() {
    return {
        {"signature-clean", "IN OUT [--keep-background] [--keep-lines]",
         "clean a signature photo or drawing into a PNG of the ink (paper and printed rule removed)", 2, 2, {},
         {"keep-background", "keep-lines"}, signatureClean},
    };
}

}  // namespace vellumor::cli
