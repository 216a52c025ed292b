// Text recognition through pdftoppm and tesseract.
#include <QRegularExpression>

#include "services/native_pdf_service.h"
#include "services/native_pdf_service_work.h"

namespace vellumor {

// Writes the bytes to a work folder, renders every page to a PNG with pdftoppm at the given dpi,
// then runs tesseract on each image in path order and joins the texts. Progress is reported after
// each recognised page as (done, total).
QCoro::Task<QString> NativePdfService::ocrText(QByteArray bytes, std::function<bool()> isCancelled, QString language,
                                               std::function<void(int, int)> onProgress, int dpi) {
    // Built before the tools are looked up, so both branches of the check below share one message
    // naming both tool families.
    const QString missing = QStringLiteral("OCR needs tesseract and poppler-utils. ") +
                            installHint(QStringLiteral("tesseract poppler"));
    const std::optional<QString> tesseract = _toolPath(QStringLiteral("tesseract"));
    const std::optional<QString> pdftoppm = _toolPath(QStringLiteral("pdftoppm"));
    // Both tools are checked before any work folder is made or any page rendered, so a missing
    // tesseract fails before a long render.
    if (!tesseract || !pdftoppm) throw UserError(missing);
    // When this gives a folder, it is passed to every tesseract run as --tessdata-dir; otherwise
    // tesseract uses its own default.
    const std::optional<QString> tessdata = _localTessdata();

    // The folder and every rendered image go away when this function ends, whether it returns or
    // throws.
    native_work::WorkFolder work(QStringLiteral("vellumor_ocr_"));
    const QString input = work.file(QStringLiteral("input.pdf"));
    native_work::writeBytes(input, bytes);
    // "page" is only an output prefix: pdftoppm adds a page number and ".png" to it, and
    // sortedFiles later puts those files in path order.
    const QStringList renderArguments{QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), input,
                                      work.file(QStringLiteral("page"))};
    const auto rendered = co_await _runProgram(*pdftoppm, renderArguments);
    if (rendered.exitCode != 0 || rendered.crashed)
        throw UserError(QStringLiteral("pdftoppm failed: ") + _stderr(rendered));

    static const QRegularExpression png(QStringLiteral("\\.png$"));
    const QStringList images = native_work::sortedFiles(work.path(), png);
    // With no images the loop never runs and the result is an empty string.
    const int total = int(images.size());
    QString text;
    // The count is 1-based for the page headers and for progress, so the image is taken at i - 1.
    for (int i = 1; i <= total; ++i) {
        // Asked before every page, so a cancel takes effect between pages.
        if (isCancelled && isCancelled()) throw UserError(QStringLiteral("OCR cancelled."));
        QStringList arguments;
        if (tessdata) arguments << QStringLiteral("--tessdata-dir") << *tessdata;
        // The output base "stdout" makes tesseract print the text instead of writing a file, so it
        // arrives in standardOutput.
        arguments << images.at(i - 1) << QStringLiteral("stdout") << QStringLiteral("-l") << language;
        const auto recognised = co_await _runProgram(*tesseract, arguments);
        if (recognised.exitCode != 0 || recognised.crashed)
            throw UserError(QStringLiteral("tesseract failed: ") + _stderr(recognised));
        // Headers appear only for several pages: with 2 images the text becomes "--- Page 1
        // ---\n<text>\n\n--- Page 2 ---\n<text>", once the final trim removes the trailing blank
        // lines.
        if (total > 1) text += QStringLiteral("--- Page %1 ---\n").arg(i);
        // tesseract writes UTF-8 whatever the system's code page.
        text += QString::fromUtf8(recognised.standardOutput).trimmed() + QStringLiteral("\n\n");
        if (onProgress) onProgress(i, total);
    }
    co_return text.trimmed();
}

// Recognises one PNG with tesseract alone: there is no render step, no cancel check and no
// progress.
QCoro::Task<QString> NativePdfService::ocrImage(QByteArray png, QString language) {
    const std::optional<QString> tesseract = _toolPath(QStringLiteral("tesseract"));
    if (!tesseract) throw UserError(QStringLiteral("OCR needs tesseract. ") + installHint(QStringLiteral("tesseract")));
    native_work::WorkFolder work(QStringLiteral("vellumor_ocr_"));
    const QString image = work.file(QStringLiteral("page.png"));
    native_work::writeBytes(image, png);
    QStringList arguments;
    if (const auto tessdata = _localTessdata()) arguments << QStringLiteral("--tessdata-dir") << *tessdata;
    arguments << image << QStringLiteral("stdout") << QStringLiteral("-l") << language;
    const auto recognised = co_await _runProgram(*tesseract, arguments);
    if (recognised.exitCode != 0 || recognised.crashed)
        throw UserError(QStringLiteral("tesseract failed: ") + _stderr(recognised));
    // Returned untrimmed, unlike the per-page text of ocrText.
    co_return QString::fromUtf8(recognised.standardOutput);
}

QCoro::Task<QStringList> NativePdfService::textOfPages(QByteArray bytes) {
    const std::optional<QString> pdftotext = _toolPath(QStringLiteral("pdftotext"));
    if (!pdftotext)
        throw UserError(QStringLiteral("Reading text needs poppler-utils (pdftotext). ") +
                        installHint(QStringLiteral("poppler")));
    native_work::WorkFolder work(QStringLiteral("vellumor_text_"));
    const QString input = work.file(QStringLiteral("input.pdf"));
    native_work::writeBytes(input, bytes);
    // "-" as the output file makes pdftotext print to standard output.
    const QStringList arguments{QStringLiteral("-enc"), QStringLiteral("UTF-8"), input, QStringLiteral("-")};
    const auto result = co_await _runProgram(*pdftotext, arguments);
    if (result.exitCode != 0 || result.crashed) throw UserError(QStringLiteral("pdftotext failed: ") + _stderr(result));
    // Pages end with a form feed.
    QStringList pages = QString::fromUtf8(result.standardOutput).split(QChar(u'\f'));
    // A form feed after the last page leaves an empty final piece: "a\fb\f" splits into "a", "b",
    // "" and becomes "a", "b". Empty output splits into one empty piece, which is dropped, so the
    // result is an empty list.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    co_return pages;
}

// Without tesseract only "eng" is offered; if tesseract is found but cannot be run, fails or lists
// nothing, "eng" and "spa" are offered.
QCoro::Task<QStringList> NativePdfService::availableOcrLanguages() {
    const QStringList fallback{QStringLiteral("eng"), QStringLiteral("spa")};
    const std::optional<QString> tesseract = _toolPath(QStringLiteral("tesseract"));
    if (!tesseract) co_return QStringList{QStringLiteral("eng")};
    QStringList arguments;
    if (const auto tessdata = _localTessdata()) arguments << QStringLiteral("--tessdata-dir") << *tessdata;
    arguments << QStringLiteral("--list-langs");
    ProgramResult result;
    // Any exception from starting or running tesseract is swallowed here and the fallback list is
    // returned.
    try {
        result = co_await _runProgram(*tesseract, arguments);
    } catch (...) {
        co_return fallback;
    }
    if (result.exitCode != 0 || result.crashed) co_return fallback;
    QStringList codes;
    // Splitting on CR and LN alike turns CRLF output into extra empty lines, which the emptiness
    // check below skips.
    for (const QString& line : QString::fromUtf8(result.standardOutput).split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString code = line.trimmed();
        // The heading line ("List of available languages …") has spaces.
        if (!code.isEmpty() && !code.contains(u' ')) codes << code;
    }
    co_return codes.isEmpty() ? fallback : codes;
}

}  // namespace vellumor
