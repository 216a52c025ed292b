#pragma once
// NativePdfService: the outside command-line programs that do what the PDF
// library cannot do well — poppler-utils (pdftoppm renders pages to PNG,
// pdfseparate splits a document into one file per page, pdfunite joins PDF
// files) and tesseract (recognises text in page images).
//
// Programs are started directly with an argument list (never through a
// shell) and awaited without blocking the calling thread. Each operation
// works in its own temporary folder ("vellumor_<operation>_…") that is removed
// when the operation ends, whether it succeeded or failed. Failures are
// vellumor::UserError with one user-readable sentence; the caller's bytes are
// never changed.
//
// Tools are looked up once per run: first beside the program's executable,
// then on the PATH; the answer (found or not) is cached until the program ends.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "services/user_error.h"

namespace vellumor {

// Availability of both tool families at one moment.
struct ToolStatus {
    bool popplerAvailable = false;  // pdfseparate, pdfunite and pdftoppm found
    bool ocrAvailable = false;      // tesseract and pdftoppm found
    bool operator==(const ToolStatus&) const = default;
};

// The named options of NativePdfService::renderToImages.
struct RenderOptions {
    int dpi = 150;
    std::optional<int> firstPage{};  // 1-based
    std::optional<int> lastPage{};   // 1-based
    // Told (page, total) as pdftoppm reports each finished page.
    std::function<void(int page, int total)> onProgress{};
    // Asked while pdftoppm runs and between the pictures moved into place; a
    // true answer ends the render with "Export cancelled.".
    std::function<bool()> isCancelled{};
};

class NativePdfService {
public:
    // --- Finding the programs ------------------------------------------------
    // The full path of a tool by its bare name ("pdftoppm"), or nothing.
    static std::optional<QString> _toolPath(const QString& name);
    static bool isAvailable();
    static bool isOcrAvailable();
    static ToolStatus status();
    // "Install {tools} and make sure it is on your PATH, or run
    // scripts/bundle_native_tools.ps1 before packaging."
    static QString installHint(const QString& tools);

    // Where tools are looked for. By default the running program's folder and
    // the PATH environment variable; tests point both elsewhere to simulate a
    // machine with or without the tools. Setting (or resetting) the places
    // empties the tool cache.
    struct SearchPlaces {
        std::optional<QString> programFolder;  // nothing: skip the folders beside the executable
        QString path;                          // a PATH value, entries separated as on the platform
    };
    static void setSearchPlacesForTesting(std::optional<SearchPlaces> places);

    // --- Operations ----------------------------------------------------------
    // Renders pages to "{baseName}_001.png", … in outputFolder (never
    // overwriting: an existing name gets " (2)", " (3)" …). The written paths,
    // in page order.
    static QCoro::Task<QStringList> renderToImages(QByteArray bytes, QString outputFolder, QString baseName,
                                                   RenderOptions options = {});
    // The PNG bytes of one page (0-based) at 200 dpi.
    static QCoro::Task<QByteArray> renderPage(QByteArray bytes, int pageIndex);
    // Joins whole documents; every page, annotation, form field and link survives.
    static QCoro::Task<QByteArray> mergeLossless(QList<QByteArray> documents);
    // Replaces pages (0-based) by the single page of the given documents; the
    // other pages pass through unchanged.
    static QCoro::Task<QByteArray> replacePages(QByteArray bytes, QMap<int, QByteArray> replacements);
    // Page i of the result is old page order[i] (0-based; repeats allowed).
    static QCoro::Task<QByteArray> reorderPages(QByteArray bytes, QList<int> order);
    // Recognised text of every page. isCancelled is asked before each page;
    // onProgress is told (page, total) after each page.
    static QCoro::Task<QString> ocrText(QByteArray bytes, std::function<bool()> isCancelled = {},
                                        QString language = QStringLiteral("eng"),
                                        std::function<void(int page, int total)> onProgress = {}, int dpi = 200);
    // Each page's text as pdftotext reads it (text drawn by annotation and
    // field appearances included), in page order.
    static QCoro::Task<QStringList> textOfPages(QByteArray bytes);
    // The text tesseract reads in one PNG picture.
    static QCoro::Task<QString> ocrImage(QByteArray png, QString language = QStringLiteral("eng"));
    // Language codes tesseract knows, in its order; never fails.
    static QCoro::Task<QStringList> availableOcrLanguages();

    // --- Shared routines ------------------------------------------------------
    struct ProgramResult {
        int exitCode = 0;
        bool crashed = false;
        QByteArray standardOutput;
        QByteArray standardError;
        bool cancelled = false;  // ended because isCancelled said so
    };
    // Starts program with arguments and waits for it to end. A program that
    // cannot be started fails with a UserError naming it.
    static QCoro::Task<ProgramResult> _runProgram(QString program, QStringList arguments);
    // The same, watched: every line the program writes to its standard error
    // reaches onErrorLine as it comes, and isCancelled is asked every 50 ms;
    // a true answer ends the program and marks the result cancelled.
    static QCoro::Task<ProgramResult> _runProgramWatched(QString program, QStringList arguments,
                                                         std::function<void(QString line)> onErrorLine,
                                                         std::function<bool()> isCancelled);
    // The trimmed standard error, or "exit code {code}" when it is empty.
    static QString _stderr(const ProgramResult& result);
    // {folder}/{stem}.png, or the first free "{stem} (n).png" from n = 2.
    static QString _uniquePath(const QString& folder, const QString& stem);
    // The local tesseract language data folder beside the program, if any.
    static std::optional<QString> _localTessdata();
};

}  // namespace vellumor
