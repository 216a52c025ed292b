// Rendering, joining, splitting and reordering through poppler-utils.
// Use QPDF without its deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "pdf/pdf_document.h"
#include "services/native_pdf_service.h"
#include "services/native_pdf_service_work.h"

namespace vellumor {

using native_work::WorkFolder;

namespace {

QString popplerMessage(const QString& lead) { return lead + u' ' + NativePdfService::installHint(QStringLiteral("poppler")); }

QString requireTool(const QString& name, const QString& missingMessage) {
    const std::optional<QString> path = NativePdfService::_toolPath(name);
    if (!path) throw UserError(missingMessage);
    return *path;
}

const QRegularExpression& pngPattern() {
    static const QRegularExpression pattern(QStringLiteral("\\.png$"));
    return pattern;
}

const QRegularExpression& pageFilePattern() {
    static const QRegularExpression pattern(QStringLiteral("page-\\d+\\.pdf$"));
    return pattern;
}

// Splits {work}/input.pdf into one file per page; the page files in order.
QCoro::Task<QStringList> separatePages(QString pdfseparate, QString workPath) {
    const QDir work(workPath);
    // (The argument list is built before the await: g++ 12 rejects braced lists inside co_await.)
    const QStringList arguments{work.filePath(QStringLiteral("input.pdf")), work.filePath(QStringLiteral("page-%06d.pdf"))};
    const auto result = co_await NativePdfService::_runProgram(pdfseparate, arguments);
    if (result.exitCode != 0 || result.crashed)
        throw UserError(QStringLiteral("pdfseparate failed: ") + NativePdfService::_stderr(result));
    QStringList pages = native_work::sortedFiles(workPath, pageFilePattern());
    if (pages.isEmpty()) throw UserError(QStringLiteral("pdfseparate produced no pages."));
    co_return pages;
}

QCoro::Task<> unite(QString pdfunite, QStringList parts, QString output) {
    parts << output;
    const auto result = co_await NativePdfService::_runProgram(pdfunite, parts);
    if (result.exitCode != 0 || result.crashed)
        throw UserError(QStringLiteral("pdfunite failed: ") + NativePdfService::_stderr(result));
}

// pdfunite leaves a slightly wrong cross-reference size behind; writing its
// output once more through the PDF library gives a clean file with every
// object unchanged. Runs in the background (it parses the whole document);
// if the library cannot read the output, poppler's bytes are kept as they are.
QCoro::Task<QByteArray> tidy(QByteArray bytes) {
    auto rewrite = [bytes]() -> QByteArray {
        try {
            return pdf::Document::load(bytes).save();
        } catch (...) {
            return bytes;
        }
    };
    co_return co_await QtConcurrent::run(std::move(rewrite));
}

// pdfunite refuses encrypted files, and pdfseparate keeps the encryption of the
// document it splits, so an encrypted document that opens without a password
// (owner restrictions only) is handed to poppler decrypted; its restrictions
// are dropped, as they are by the library-only fallback. Anything else goes
// unchanged and poppler reports what it finds.
QCoro::Task<QByteArray> openForPoppler(QByteArray bytes) {
    auto decrypt = [bytes]() -> QByteArray {
        try {
            QPDF qpdf;
            qpdf.setSuppressWarnings(true);
            qpdf.processMemoryFile("input.pdf", bytes.constData(), size_t(bytes.size()));
            if (!qpdf.isEncrypted()) return bytes;
            QPDFWriter writer(qpdf);
            writer.setOutputMemory();
            writer.setPreserveEncryption(false);
            writer.write();
            auto buffer = writer.getBufferSharedPointer();
            return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
        } catch (...) {
            return bytes;
        }
    };
    co_return co_await QtConcurrent::run(std::move(decrypt));
}

}  // namespace

QCoro::Task<QStringList> NativePdfService::renderToImages(QByteArray bytes, QString outputFolder, QString baseName,
                                                          RenderOptions options) {
    const QString pdftoppm = requireTool(
        QStringLiteral("pdftoppm"), popplerMessage(QStringLiteral("Exporting images needs poppler-utils (pdftoppm).")));
    const QString cancelledMessage = QStringLiteral("Export cancelled.");
    WorkFolder work(QStringLiteral("vellumor_render_"));
    native_work::writeBytes(work.file(QStringLiteral("input.pdf")), bytes);

    // -cropbox: the picture shows the page as the viewer does (its visible
    // area), and page geometry measured from the crop box lands where it should.
    // -progress: pdftoppm reports "{page} {last page} {file}" on standard error
    // after each page, which drives the caller's progress.
    QStringList arguments{QStringLiteral("-png"), QStringLiteral("-cropbox"), QStringLiteral("-progress"),
                          QStringLiteral("-r"), QString::number(options.dpi)};
    if (options.firstPage) arguments << QStringLiteral("-f") << QString::number(*options.firstPage);
    if (options.lastPage) arguments << QStringLiteral("-l") << QString::number(*options.lastPage);
    arguments << work.file(QStringLiteral("input.pdf")) << work.file(QStringLiteral("out"));
    auto reported = std::make_shared<int>(0);
    const int first = options.firstPage.value_or(1);
    const std::function<void(int, int)> onProgress = options.onProgress;
    std::function<void(QString)> onLine = [reported, first, onProgress](QString line) {
        static const QRegularExpression report(QStringLiteral("^(\\d+) (\\d+) "));
        const QRegularExpressionMatch match = report.match(line);
        if (!match.hasMatch()) return;
        const int page = match.captured(1).toInt();
        const int last = match.captured(2).toInt();
        ++*reported;
        if (onProgress && page >= first && last >= first) onProgress(page - first + 1, last - first + 1);
    };
    const auto result = co_await _runProgramWatched(pdftoppm, arguments, std::move(onLine), options.isCancelled);
    if (result.cancelled) throw UserError(cancelledMessage);
    if (result.exitCode != 0 || result.crashed) throw UserError(QStringLiteral("pdftoppm failed: ") + _stderr(result));

    const QStringList images = native_work::sortedFiles(work.path(), pngPattern());
    if (images.isEmpty()) throw UserError(QStringLiteral("pdftoppm rendered no pages."));

    QStringList written;
    const int total = int(images.size());
    for (int n = 1; n <= total; ++n) {
        if (options.isCancelled && options.isCancelled()) {
            // A cancelled export leaves no half set behind.
            for (const QString& path : std::as_const(written)) QFile::remove(path);
            throw UserError(cancelledMessage);
        }
        const QString destination =
            _uniquePath(outputFolder, QStringLiteral("%1_%2").arg(baseName).arg(n, 3, 10, QLatin1Char('0')));
        // A move within one file system is a rename, not a copy of the picture:
        // hundreds of previews then cost the calling thread next to nothing.
        // (QFile::rename copies by itself when the folders are on different devices.)
        if (!QFile::rename(images.at(n - 1), destination)) throw UserError(native_work::fileErrorMessage());
        written << destination;
        // Only when pdftoppm said nothing of its pages (an older poppler).
        if (options.onProgress && *reported == 0) options.onProgress(n, total);
    }
    co_return written;
}

QCoro::Task<QByteArray> NativePdfService::renderPage(QByteArray bytes, int pageIndex) {
    WorkFolder work(QStringLiteral("vellumor_page_"));
    // Options built before the await: g++ 12 mishandles some temporaries inside co_await.
    const RenderOptions options{.dpi = 200, .firstPage = pageIndex + 1, .lastPage = pageIndex + 1};
    const QStringList images = co_await renderToImages(bytes, work.path(), QStringLiteral("page"), options);
    if (images.isEmpty()) throw UserError(QStringLiteral("The page could not be rendered."));
    co_return native_work::readBytes(images.first());
}

QCoro::Task<QByteArray> NativePdfService::mergeLossless(QList<QByteArray> documents) {
    if (documents.size() < 2) throw UserError(QStringLiteral("Merging needs at least two documents."));
    const QString pdfunite = requireTool(QStringLiteral("pdfunite"), popplerMessage(QStringLiteral("pdfunite not found.")));
    WorkFolder work(QStringLiteral("vellumor_merge_"));
    QStringList inputs;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QString path = work.file(QStringLiteral("in_%1.pdf").arg(i));
        native_work::writeBytes(path, co_await openForPoppler(documents.at(i)));
        inputs << path;
    }
    co_await unite(pdfunite, inputs, work.file(QStringLiteral("merged.pdf")));
    co_return co_await tidy(native_work::readBytes(work.file(QStringLiteral("merged.pdf"))));
}

QCoro::Task<QByteArray> NativePdfService::replacePages(QByteArray bytes, QMap<int, QByteArray> replacements) {
    if (replacements.isEmpty()) co_return bytes;
    const QString missing =
        popplerMessage(QStringLiteral("This needs poppler-utils (pdfseparate/pdfunite)."));
    const QString pdfseparate = requireTool(QStringLiteral("pdfseparate"), missing);
    const QString pdfunite = requireTool(QStringLiteral("pdfunite"), missing);
    WorkFolder work(QStringLiteral("vellumor_replace_"));
    native_work::writeBytes(work.file(QStringLiteral("input.pdf")), co_await openForPoppler(bytes));
    const QStringList pages = co_await separatePages(pdfseparate, work.path());
    const int n = int(pages.size());
    for (auto it = replacements.constBegin(); it != replacements.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= n)
            throw UserError(QStringLiteral("Page %1 is outside the %2-page document.").arg(it.key() + 1).arg(n));
    }
    QStringList parts;
    for (int i = 0; i < n; ++i) {
        if (auto it = replacements.constFind(i); it != replacements.constEnd()) {
            const QString path = work.file(QStringLiteral("replaced-%1.pdf").arg(i));
            native_work::writeBytes(path, co_await openForPoppler(*it));
            parts << path;
        } else {
            parts << pages.at(i);
        }
    }
    co_await unite(pdfunite, parts, work.file(QStringLiteral("output.pdf")));
    co_return co_await tidy(native_work::readBytes(work.file(QStringLiteral("output.pdf"))));
}

QCoro::Task<QByteArray> NativePdfService::reorderPages(QByteArray bytes, QList<int> order) {
    const QString missing = popplerMessage(QStringLiteral("Reordering needs poppler-utils (pdfseparate/pdfunite)."));
    const QString pdfseparate = requireTool(QStringLiteral("pdfseparate"), missing);
    const QString pdfunite = requireTool(QStringLiteral("pdfunite"), missing);
    if (order.isEmpty()) throw UserError(QStringLiteral("The new page order is empty."));
    WorkFolder work(QStringLiteral("vellumor_reorder_"));
    native_work::writeBytes(work.file(QStringLiteral("input.pdf")), co_await openForPoppler(bytes));
    const QStringList pages = co_await separatePages(pdfseparate, work.path());
    const int n = int(pages.size());
    QStringList parts;
    for (int k : order) {
        if (k < 0 || k >= n)
            throw UserError(
                QStringLiteral("Invalid page order: page %1 is outside the %2-page document.").arg(k + 1).arg(n));
        parts << pages.at(k);
    }
    co_await unite(pdfunite, parts, work.file(QStringLiteral("output.pdf")));
    co_return co_await tidy(native_work::readBytes(work.file(QStringLiteral("output.pdf"))));
}

}  // namespace vellumor
