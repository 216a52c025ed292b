#include "services/thumbnail_service.h"

#include <QDir>
#include <QTemporaryDir>

#include "services/native_pdf_service.h"
#include "services/user_error.h"

namespace vellumor {

// Shared with every render still under way, so that a render outliving its
// service (the tab closed meanwhile) still finds the counter and the folders.
struct ThumbnailService::State {
    int generation = 0;
    std::optional<QString> currentFolder;
    QStringList extraFolders;
};

namespace {

const QString kBaseName = QStringLiteral("thumb");

// A new, uniquely named folder in the system's temporary folder. It stays on
// disk until this service removes it.
QString makeFolder(const QString& prefix) {
    QTemporaryDir dir(QDir(QDir::tempPath()).filePath(prefix + QStringLiteral("XXXXXX")));
    if (!dir.isValid()) throw UserError(QStringLiteral("The file could not be read or written."));
    dir.setAutoRemove(false);
    return dir.path();
}

// Whatever cannot be removed now is left to the system's clean-up.
void removeFolder(const QString& folder) { QDir(folder).removeRecursively(); }

}  // namespace

ThumbnailService::ThumbnailService() : _state(std::make_shared<State>()) {}

ThumbnailService::~ThumbnailService() { dispose(); }

QCoro::Task<QList<PageThumbnail>> ThumbnailService::render(QByteArray bytes) {
    if (!NativePdfService::isAvailable()) {
        throw UserError(QStringLiteral("Page previews need poppler. ") +
                        NativePdfService::installHint(QStringLiteral("poppler")));
    }
    // The service may be gone when the render ends: only the state is used after the await.
    const std::shared_ptr<State> state = _state;
    const int generation = ++state->generation;
    const QString folder = makeFolder(QStringLiteral("vellumor_thumbs_"));

    QStringList files;
    std::exception_ptr failure;
    try {
        const RenderOptions options{.dpi = fullDpi};
        files = co_await NativePdfService::renderToImages(bytes, folder, kBaseName, options);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure || state->generation != generation) {
        removeFolder(folder);
        // An overtaken render counts for nothing, its failure included: the
        // newer render (or the closed tab) decides what is shown.
        if (failure && state->generation == generation) std::rethrow_exception(failure);
        co_return QList<PageThumbnail>{};
    }

    if (state->currentFolder) removeFolder(*state->currentFolder);
    state->currentFolder = folder;
    for (const QString& extra : std::as_const(state->extraFolders)) removeFolder(extra);
    state->extraFolders.clear();

    QList<PageThumbnail> thumbnails;
    thumbnails.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) thumbnails.append(PageThumbnail{int(i), files.at(i)});
    co_return thumbnails;
}

QCoro::Task<std::optional<PageThumbnail>> ThumbnailService::renderPage(QByteArray bytes, int pageIndex) {
    if (pageIndex < 0 || !NativePdfService::isAvailable()) co_return std::nullopt;
    const std::shared_ptr<State> state = _state;
    const int generation = state->generation;

    std::optional<QString> folder;
    QStringList files;
    bool failed = false;
    try {
        folder = makeFolder(QStringLiteral("vellumor_thumb1_"));
        const RenderOptions options{.dpi = pageDpi, .firstPage = pageIndex + 1, .lastPage = pageIndex + 1};
        files = co_await NativePdfService::renderToImages(bytes, *folder, kBaseName, options);
    } catch (...) {
        // A missed single picture is silent: the old one stays on screen.
        failed = true;
    }

    // A full render or the disposal started meanwhile: this picture is stale.
    if (failed || files.isEmpty() || state->generation != generation) {
        if (folder) removeFolder(*folder);
        co_return std::nullopt;
    }
    state->extraFolders.append(*folder);
    co_return PageThumbnail{pageIndex, files.first()};
}

void ThumbnailService::dispose() {
    ++_state->generation;
    if (_state->currentFolder) removeFolder(*_state->currentFolder);
    _state->currentFolder.reset();
    for (const QString& extra : std::as_const(_state->extraFolders)) removeFolder(extra);
    _state->extraFolders.clear();
}

int ThumbnailService::generation() const { return _state->generation; }

std::optional<QString> ThumbnailService::currentFolder() const { return _state->currentFolder; }

QStringList ThumbnailService::extraFolders() const { return _state->extraFolders; }

}  // namespace vellumor
