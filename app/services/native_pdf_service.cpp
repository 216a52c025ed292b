/*
 * Finds the poppler and tesseract programs and runs them as child processes for the
 * NativePdfService operations. Tool lookup goes through one process-wide, mutex-guarded cache:
 * _toolPath searches beside the executable, then the PATH, and remembers each answer until
 * setSearchPlacesForTesting replaces the places. _runProgram and _runProgramWatched start a
 * QProcess and suspend the calling coroutine through the ProcessEnded awaitable until the process
 * stops. A failed start becomes a UserError, and the watched form also streams standard-error
 * lines and polls for cancellation. The native_work helpers give operations a temporary folder,
 * whole-file reads and writes, and page-ordered file lists.
 */
#include "services/native_pdf_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <algorithm>

#include "services/native_pdf_service_work.h"

namespace vellumor {

namespace {

#ifdef Q_OS_WIN
// Windows programs carry ".exe" and PATH entries are split on ';'; elsewhere names are bare and
// the separator is ':'.
constexpr auto kExecutableSuffix = ".exe";
constexpr QChar kPathSeparator = u';';
#else
constexpr auto kExecutableSuffix = "";
constexpr QChar kPathSeparator = u':';
#endif

// The per-run cache of tool locations: a bare name maps to its path, or to
// nothing when it was not found. Entries are never refreshed.
struct ToolCache {
    // _toolPath, setSearchPlacesForTesting and _localTessdata each lock this before touching
    // entries or places.
    QMutex mutex;
    // A stored nullopt records "not found", so a missing tool is not searched for again either.
    QHash<QString, std::optional<QString>> entries;
    std::optional<NativePdfService::SearchPlaces> places;  // set by tests only
};

ToolCache& toolCache() {
    static ToolCache cache;
    return cache;
}

// On Windows any existing file counts; elsewhere the file must also carry the execute permission.
bool isProgramFile(const QString& path) {
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    return info.isFile();
#else
    return info.isFile() && info.isExecutable();
#endif
}

// Nothing when no QCoreApplication exists yet or its folder path comes back empty; searchTool then
// skips the folders beside the executable.
std::optional<QString> programFolder() {
    if (!QCoreApplication::instance()) return std::nullopt;
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

// For "pdftoppm" on Windows the file looked for is "pdftoppm.exe". The three folder candidates are
// tried in the order shown and come back cleaned and absolute. PATH entries are tried in order,
// skipping empty ones, and the first executable match is returned as joined.
std::optional<QString> searchTool(const QString& name, const NativePdfService::SearchPlaces& places) {
    const QString file = name + QLatin1String(kExecutableSuffix);
    if (places.programFolder) {
        const QDir folder(*places.programFolder);
        // A tool shipped beside the program wins over one on the PATH.
        for (const QString& relative : {QStringLiteral("../Helpers/"), QString(), QStringLiteral("../Resources/bin/")}) {
            const QString candidate = folder.filePath(relative + file);
            if (isProgramFile(candidate)) return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
        }
    }
    for (const QString& entry : places.path.split(kPathSeparator, Qt::SkipEmptyParts)) {
        const QString candidate = QDir(entry).filePath(file);
        if (isProgramFile(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

// The lock is held across the search, so two threads asking for the same name search once and
// share the cached answer.
std::optional<QString> NativePdfService::_toolPath(const QString& name) {
    ToolCache& cache = toolCache();
    QMutexLocker lock(&cache.mutex);
    if (auto it = cache.entries.constFind(name); it != cache.entries.constEnd()) return *it;
    SearchPlaces places;
    if (cache.places) {
        places = *cache.places;
    } else {
        places.programFolder = programFolder();
        places.path = qEnvironmentVariable("PATH");
    }
    std::optional<QString> found = searchTool(name, places);
    cache.entries.insert(name, found);
    return found;
}

// Emptying the entries makes every later lookup search the new places; passing nothing returns to
// the program folder and the real PATH.
void NativePdfService::setSearchPlacesForTesting(std::optional<SearchPlaces> places) {
    ToolCache& cache = toolCache();
    QMutexLocker lock(&cache.mutex);
    cache.places = std::move(places);
    cache.entries.clear();
}

bool NativePdfService::isAvailable() {
    // Evaluate all three so each is cached, as the sidebar and the notice ask.
    const bool separate = _toolPath(QStringLiteral("pdfseparate")).has_value();
    const bool unite = _toolPath(QStringLiteral("pdfunite")).has_value();
    const bool render = _toolPath(QStringLiteral("pdftoppm")).has_value();
    return separate && unite && render;
}

// Looking up pdftoppm here also caches it, so isAvailable can reuse that answer.
bool NativePdfService::isOcrAvailable() {
    const bool tesseract = _toolPath(QStringLiteral("tesseract")).has_value();
    const bool render = _toolPath(QStringLiteral("pdftoppm")).has_value();
    return tesseract && render;
}

ToolStatus NativePdfService::status() { return ToolStatus{isAvailable(), isOcrAvailable()}; }

// Substitutes tools into a fixed sentence: "poppler" gives "Install poppler and make sure it is on
// your PATH, ...".
QString NativePdfService::installHint(const QString& tools) {
    return QStringLiteral("Install %1 and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before "
                          "packaging.")
        .arg(tools);
}

namespace {

// Resumes the awaiting coroutine once the process is no longer running: it
// finished, crashed or could not be started at all. The resumption is queued,
// so the coroutine never continues (and never destroys the process) inside one
// of the process's own signals.
struct ProcessEnded {
    QProcess* process;
    // A process that already stopped would send no further stateChanged, so the coroutine is not
    // suspended at all.
    bool await_ready() const { return process->state() == QProcess::NotRunning; }
    void await_suspend(std::coroutine_handle<> awaiting) const {
        // The connection sits in a shared_ptr so the lambda can disconnect itself on the first
        // NotRunning, resuming the coroutine exactly once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(process, &QProcess::stateChanged, process,
                                       [connection, awaiting](QProcess::ProcessState state) {
                                           if (state != QProcess::NotRunning) return;
                                           QObject::disconnect(*connection);
                                           QTimer::singleShot(0, [awaiting] { awaiting.resume(); });
                                       });
    }
    void await_resume() const {}
};

// Deleter for std::unique_ptr that defers destruction to the event loop instead of deleting at
// once.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<NativePdfService::ProgramResult> NativePdfService::_runProgram(QString program, QStringList arguments) {
    // Deleted through the event loop: a process must not be destroyed while it
    // is still delivering a signal.
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    process->start(QIODevice::ReadOnly);
    co_await ProcessEnded{process.get()};
    if (process->error() == QProcess::FailedToStart) {
        throw UserError(QStringLiteral("%1 could not be started: %2.")
                            .arg(QFileInfo(program).completeBaseName(), process->errorString()));
    }
    ProgramResult result;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    // A crash that reports exit code 0 is given -1, so a crashed run never carries the success
    // code.
    result.exitCode = result.crashed && process->exitCode() == 0 ? -1 : process->exitCode();
    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    co_return result;
}

QCoro::Task<NativePdfService::ProgramResult> NativePdfService::_runProgramWatched(
    QString program, QStringList arguments, std::function<void(QString)> onErrorLine,
    std::function<bool()> isCancelled) {
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    auto errors = std::make_shared<QByteArray>();  // everything written, for the failure text
    auto pending = std::make_shared<QByteArray>();  // the unfinished last line
    QProcess* raw = process.get();
    // Complete lines are cut from the pending buffer and passed on trimmed. Example: the chunk
    // "a\nb" delivers "a" and keeps "b" until a later newline. An unfinished last line never
    // reaches onErrorLine but stays in errors.
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, errors, pending, onErrorLine] {
        const QByteArray chunk = raw->readAllStandardError();
        errors->append(chunk);
        pending->append(chunk);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            if (onErrorLine && !line.isEmpty()) onErrorLine(line);
        }
    });
    // The flag makes kill() happen once and tells the result the process ended by cancellation.
    // The timer lives in the coroutine frame and is stopped once the process has ended.
    auto cancelled = std::make_shared<bool>(false);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, raw, [raw, cancelled, isCancelled] {
        if (*cancelled || !isCancelled || !isCancelled()) return;
        *cancelled = true;
        raw->kill();
    });
    process->start(QIODevice::ReadOnly);
    poll.start();
    co_await ProcessEnded{raw};
    poll.stop();
    if (process->error() == QProcess::FailedToStart) {
        throw UserError(QStringLiteral("%1 could not be started: %2.")
                            .arg(QFileInfo(program).completeBaseName(), process->errorString()));
    }
    ProgramResult result;
    result.cancelled = *cancelled;
    result.crashed = process->exitStatus() == QProcess::CrashExit;
    result.exitCode = result.crashed && process->exitCode() == 0 ? -1 : process->exitCode();
    result.standardOutput = process->readAllStandardOutput();
    // The slot may not have drained the last output before the process ended, so what is still
    // unread is appended to what it collected.
    result.standardError = *errors + process->readAllStandardError();
    co_return result;
}

// Example: "Syntax Error: x\nI/O Error: Couldn't open" gives "I/O Error: Couldn't open"; no text
// at all gives "exit code 1" for exit code 1.
QString NativePdfService::_stderr(const ProgramResult& result) {
    // poppler writes a line per problem it meets on the way; its last line is
    // the reason it gave up, and the message stays one line.
    const QStringList lines =
        QString::fromLocal8Bit(result.standardError).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty()) return line;
    }
    return QStringLiteral("exit code %1").arg(result.exitCode);
}

// Example: with "page.png" and "page (2).png" present, the stem "page" gives "page (3).png".
QString NativePdfService::_uniquePath(const QString& folder, const QString& stem) {
    const QDir dir(folder);
    QString candidate = dir.filePath(stem + QStringLiteral(".png"));
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2).png").arg(stem).arg(n));
    return candidate;
}

// The folder is copied under the lock, which is released before the disk is checked. A test-set
// programFolder overrides the real one, even when it is nothing.
std::optional<QString> NativePdfService::_localTessdata() {
    std::optional<QString> folder;
    {
        ToolCache& cache = toolCache();
        QMutexLocker lock(&cache.mutex);
        folder = cache.places ? cache.places->programFolder : programFolder();
    }
    if (!folder) return std::nullopt;
    const QDir dir(*folder);
    for (const QString& relative :
         {QStringLiteral("../Resources/tessdata"), QStringLiteral("tessdata"), QStringLiteral("../Resources/share/tessdata")}) {
        const QFileInfo info(dir.filePath(relative));
        if (info.isDir()) return QDir::cleanPath(info.absoluteFilePath());
    }
    return std::nullopt;
}

// --- Working folders and files ----------------------------------------------

namespace native_work {

// QTemporaryDir replaces the XXXXXX with a unique suffix in the system temp folder and by default
// removes the folder with its contents when destroyed. A folder that cannot be created throws the
// generic file error.
WorkFolder::WorkFolder(const QString& prefix)
    : _dir(QDir(QDir::tempPath()).filePath(prefix + QStringLiteral("XXXXXX"))) {
    if (!_dir.isValid()) throw UserError(fileErrorMessage());
}

QString WorkFolder::file(const QString& name) const { return _dir.filePath(name); }

QString fileErrorMessage() { return QStringLiteral("The file could not be read or written."); }

// QSaveFile replaces the target only on commit. Any failing step throws the generic message,
// without the system's reason.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw UserError(fileErrorMessage());
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw UserError(fileErrorMessage());
    return file.readAll();
}

// Only regular files whose names match pattern are kept, as full paths.
QStringList sortedFiles(const QString& folder, const QRegularExpression& pattern) {
    QStringList paths;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files)) {
        if (pattern.match(name).hasMatch()) paths << dir.filePath(name);
    }
    // Plain string order: both pdftoppm and pdfseparate pad page numbers to
    // equal width, so this is page order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace native_work

}  // namespace vellumor
