// How documents get into the editor and out of it: the open command, dropped
// files, paths handed over by the host, loading into a tab, Save and Save as,
// printing, closing a document, a tab or the window, and the question asked
// before unsaved edits are lost.
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "channel/method_channel.h"
#include "platform/print_service.h"
#include "screens/editor_screen.h"
#include "services/file_io.h"
#include "services/pdf_worker.h"
#include "services/user_error.h"
#include "widgets/app_toast.h"
#include "widgets/editor_commands.h"

namespace vellumor {

namespace {

// E.g. the name "a.pdf" and the reason "Access denied." give: Could not open "a.pdf". Access
// denied.
QString couldNotOpen(const QString& name, const QString& reason) {
    return QStringLiteral("Could not open \"%1\". %2").arg(name, reason);
}

}  // namespace

void EditorScreen::_registerFileCommands(CommandDispatcher& commands) {
    using C = EditorCommand;
    commands.setHandler(C::openFile, [this] { _openFile(); });
    commands.setHandler(C::save, [this] { _save(); });
    commands.setHandler(C::saveAs, [this] { _saveAs(); });
    commands.setHandler(C::printDocument, [this] { _printDocument(); });
    commands.setHandler(C::closeDocument, [this] { _closeDocument(); });
    commands.setHandler(C::newTab, [this] { _newTab(); });
}

// --- Opening ---------------------------------------------------------------------------------

QCoro::Task<> EditorScreen::_openFile() {
    QPointer<EditorScreen> self(this);
    const std::optional<ChosenFile> chosen = co_await _pickPdf(QStringLiteral("Open PDF"));
    // The screen may have been disposed while the dialog was open; a cancelled dialog gives
    // nullopt.
    if (!self || self->_disposed || !chosen) co_return;
    const QStringList paths{chosen->path};
    // The single path goes through the same queue as drops and host requests.
    co_await _openPaths(paths);
}

void EditorScreen::_onFilesDropped(const QStringList& paths) {
    QStringList pdfs;
    for (const QString& path : paths)
        if (path.toLower().endsWith(QStringLiteral(".pdf"))) pdfs << path;
    if (pdfs.isEmpty()) {
        AppToast::warning(this, QStringLiteral("Only PDF files can be opened here."));
        return;
    }
    _openPaths(pdfs);
}

QCoro::Task<> EditorScreen::_openPaths(QStringList paths) {
    qDebug().noquote() << QStringLiteral("opening %1 path(s) from Finder").arg(paths.size());
    QPointer<EditorScreen> self(this);
    if (paths.isEmpty() || _disposed) co_return;
    // Batches (the host's, a drop, the open command, a restored session) run
    // one at a time in the order they came, so two never race for one tab.
    const quint64 ticket = _openTickets++;
    while (self && !self->_disposed && _openServing != ticket) co_await qCoro(this, &EditorScreen::openBatchFinished);
    // E.g. with tickets 0 and 1 handed out, batch 1 waits through the signals until batch 0 raises
    // _openServing to 1.
    if (!self || self->_disposed) co_return;
    co_await _openBatch(paths);
    if (!self) co_return;
    // The queue moves on and waiting batches wake even when this batch stopped early because the
    // screen was disposed. Only a deleted screen skips this step.
    ++_openServing;
    emit openBatchFinished();
}

QCoro::Task<> EditorScreen::_openBatch(QStringList paths) {
    QPointer<EditorScreen> self(this);
    for (const QString& path : paths) {
        // A path with no file-name part, e.g. one ending in a separator, is shown whole.
        const QString name = QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
        QByteArray bytes;
        try {
            bytes = co_await readFileBytes(path);
        } catch (...) {
            if (!self || self->_disposed) co_return;
            AppToast::error(this, couldNotOpen(name, _describe(std::current_exception())));
            // A file that cannot be read is reported, and the rest of the batch still opens.
            continue;
        }
        if (!self || self->_disposed) co_return;
        co_await _loadBytes(bytes, name, path);
        if (!self || self->_disposed) co_return;
    }
}

QCoro::Task<> EditorScreen::_loadBytes(QByteArray bytes, QString name, QString path) {
    // Each file gets its own tab from openForFile. The tab is activated and drawn before loading,
    // so its busy overlay shows.
    const TabPtr tab = _tabs->openForFile();
    _tabs->activate(tab.get());
    _rebuild();
    co_await _loadIntoTab(tab, bytes, name, path);
}

QCoro::Task<> EditorScreen::_loadIntoTab(TabPtr tab, QByteArray bytes, QString name, QString path) {
    QPointer<EditorScreen> self(this);
    // Captures by reference, which holds because it is only called inside this coroutine, whose
    // frame keeps self and tab.
    const auto gone = [&self, &tab] { return !self || self->_disposed || tab->isDisposed(); };
    tab->busy = true;
    tab->busyMessage = QStringLiteral("Opening %1...").arg(name);
    tab->busyProgress.reset();
    _rebuild();
    try {
        // Protection only triggers a warning; the document still opens.
        const bool locked = co_await PdfWorker::isPasswordProtected(bytes);
        if (gone()) co_return;
        if (locked)
            AppToast::warning(this, QStringLiteral("\"%1\" is password protected. Vellumor can display it but cannot "
                                                   "edit it until the protection is removed.")
                                        .arg(name));
        const DocumentInfo info = co_await _services.inspect(bytes);
        if (gone()) co_return;
        // A page tree the editing engine cannot find: every command would fail
        // on it, and announcing "0 pages" would be plainly wrong.
        if (info.pageCount <= 0)
            throw UserError(QStringLiteral("The PDF could not be opened because it is damaged or not a PDF file."));
        // The tab's state is replaced only after every check passes, so a failed load changes
        // nothing but the busy state.
        tab->info = info;
        tab->viewerPassword.reset();
        tab->protectedAtVersion.reset();
        tab->restoreTarget.reset();
        tab->doc->open(bytes, name, path.isEmpty() ? std::nullopt : std::optional<QString>(path));
        tab->doc->setPageCount(info.pageCount);
        tab->pageSelection.clear();
        tab->thumbnails.clear();
        _resetPlacementOn(tab);
        if (_services.renderThumbnails) _services.renderThumbnails(tab, bytes);
        AppToast::success(this, QStringLiteral("%1 opened · %2 pages").arg(name).arg(info.pageCount));
    } catch (...) {
        // When the tab or screen is gone, the coroutine ends without touching either, including
        // the busy flag.
        if (gone()) co_return;
        AppToast::error(this, couldNotOpen(name, _describe(std::current_exception())));
    }
    // Reached both after success and after a reported failure, so the overlay clears whenever the
    // tab and screen remain.
    tab->busy = false;
    _rebuild();
}

void EditorScreen::_listenForOpenRequests() {
    // Nothing is recorded until the start-up files (or the last session) are decided.
    _restoringSession = _host.restoreSession;
    if (!_host.messenger) {
        _restoreSession();
        return;
    }
    _openFileChannel = std::make_unique<channel::MethodChannel>(_services.openFileChannel, _host.messenger);
    QPointer<EditorScreen> self(this);
    _openFileChannel->setMethodCallHandler(
        [self](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> result) {
            // Only "open" is served. The host gets its success reply at once, before the files
            // load.
            if (call.method != QLatin1String("open")) {
                result->notImplemented();
                return;
            }
            result->success();
            // The list joins the open queue behind any batch already running.
            if (self && !self->_disposed) self->_openPaths(call.arguments.toStringList());
        });
    _askHostForPaths();
}

QCoro::Task<> EditorScreen::_askHostForPaths() {
    QPointer<EditorScreen> self(this);
    QStringList paths;
    try {
        // The reply to "ready" lists the files handed over at start.
        const QVariant reply = co_await _openFileChannel->invokeMethod(QStringLiteral("ready"));
        paths = reply.toStringList();
    } catch (...) {
        // A host that does not serve the channel simply has nothing to hand over.
    }
    if (!self || self->_disposed) co_return;
    // Started with files, only those open; otherwise the last session comes back.
    if (paths.isEmpty()) {
        co_await self->_restoreSession();
    } else {
        // Clearing the flag lets recording start, since no session restore follows.
        _restoringSession = false;
        co_await self->_openPaths(paths);
    }
}

// --- Saving ----------------------------------------------------------------------------------

QCoro::Task<bool> EditorScreen::_save() {
    const TabPtr tab = _tabs->active();
    const std::optional<QByteArray> current = tab->doc->bytes();
    if (!current) co_return false;
    const std::optional<QString> path = tab->doc->path();
    // A document with no path, or an empty one, goes through Save as instead.
    if (!path || path->isEmpty()) co_return co_await _saveAs();

    QPointer<EditorScreen> self(this);
    const bool wasDirty = tab->doc->dirty();
    const QByteArray bytes = *current;
    const QString target = *path;
    // The document is marked saved before the write, so the change shows at once. If the write
    // fails, rollback commits the same bytes again as an edit labelled "Save failed", but only if
    // the document was dirty before.
    tab->doc->markSaved(target);
    // Shared with rollback so it can be read after the lambdas have been moved away.
    auto failed = std::make_shared<bool>(false);
    auto write = [target, bytes]() -> QCoro::Task<> { co_await writeFileReplacing(target, bytes); };
    // A failed write puts the unsaved state back where the user can see it.
    auto rollback = [failed, wasDirty, tab, bytes]() -> QCoro::Task<> {
        *failed = true;
        if (wasDirty && !tab->isDisposed()) tab->doc->commit(bytes, QStringLiteral("Save failed"));
        co_return;
    };
    auto describe = [](std::exception_ptr error) {
        return QStringLiteral("Could not save. ") + _describe(error);
    };
    // The write, the error text, the success text and the rollback all go to AppToast::optimistic.
    // The result depends only on whether rollback ran.
    co_await AppToast::optimistic(this, std::move(write), std::move(describe),
                                  QStringLiteral("Saved to ") + _shortPath(target), std::move(rollback));
    co_return !*failed;
}

QCoro::Task<bool> EditorScreen::_saveAs() {
    const TabPtr tab = _tabs->active();
    const std::optional<QByteArray> current = tab->doc->bytes();
    if (!current) co_return false;
    QPointer<EditorScreen> self(this);
    // A document with no name, or an empty one, is suggested as "document.pdf".
    const QString suggested = tab->doc->fileName().value_or(QString()).isEmpty()
                                  ? QStringLiteral("document.pdf")
                                  : *tab->doc->fileName();
    const std::optional<QString> path =
        co_await _pickSaveDestination(*current, QStringLiteral("pdf"), suggested, QStringLiteral("Save PDF as..."));
    // A cancelled or failed chooser gives nullopt. The tab is marked saved whenever it still
    // exists, even if the screen is gone.
    if (!path || tab->isDisposed()) co_return false;
    tab->doc->markSaved(*path);
    if (self && !self->_disposed) {
        AppToast::success(this, QStringLiteral("Saved to ") + _shortPath(*path));
        _rebuild();
    }
    co_return true;
}

QCoro::Task<std::optional<QString>> EditorScreen::_pickSaveDestination(QByteArray bytes, QString extension,
                                                                       QString suggestedName, QString title) {
    QPointer<EditorScreen> self(this);
    const std::shared_ptr<FileChooser> files = _services.files;
    try {
        // The chooser gets the bytes with the title, name and extension, and its path or nullopt
        // is returned unchanged.
        co_return co_await files->saveFile(bytes, title, suggestedName, extension);
    } catch (...) {
        if (self && !self->_disposed)
            AppToast::error(this,
                            QStringLiteral("The file chooser is unavailable. ") + _describe(std::current_exception()));
    }
    co_return std::nullopt;
}

QString EditorScreen::_shortPath(const QString& path) {
    // E.g. "/home/me/docs/a.pdf" splits into five parts and becomes ".../docs/a.pdf". At three
    // parts or fewer, e.g. "/tmp/a.pdf", the path is returned as given.
    const QStringList parts = QDir::toNativeSeparators(path).split(QDir::separator());
    if (parts.size() <= 3) return path;
    return QStringLiteral(".../") + parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

// --- Printing --------------------------------------------------------------------------------

QCoro::Task<> EditorScreen::_printDocument() {
    const TabPtr tab = _tabs->active();
    const std::optional<QByteArray> bytes = tab->doc->bytes();
    if (!bytes) co_return;
    // A tab opened with a viewer password is refused here, before the print service sees its
    // bytes.
    if (tab->viewerPassword) {
        AppToast::warning(this, QStringLiteral("Save the protected file and print it from there — an encrypted "
                                               "document cannot be sent straight to the printer."));
        co_return;
    }
    QPointer<EditorScreen> self(this);
    // The service is copied so it stays alive through the dialog even if the screen goes.
    const std::shared_ptr<PrintService> printer = _services.printer;
    const QString jobName = tab->doc->fileName().value_or(QString()).isEmpty() ? QStringLiteral("document.pdf")
                                                                                : *tab->doc->fileName();
    try {
        const bool sent = co_await printer->printPdf(*bytes, jobName, this);
        if (sent && self && !self->_disposed) AppToast::success(this, QStringLiteral("Sent to the printer"));
    } catch (...) {
        if (self && !self->_disposed)
            AppToast::error(this, QStringLiteral("Could not print. ") + _describe(std::current_exception()));
    }
}

// --- Closing ---------------------------------------------------------------------------------

QCoro::Task<> EditorScreen::_closeDocument() {
    QPointer<EditorScreen> self(this);
    // The tab is taken before asking, so the tab closed is the one asked about, even if another
    // became active meanwhile.
    const TabPtr tab = _tabs->active();
    const bool allowed = co_await _confirmDiscard();
    if (!allowed || !self || self->_disposed) co_return;
    _tabs->close(tab.get());
    _rebuild();
    _updateWindowTitle();
}

QCoro::Task<> EditorScreen::_closeTab(TabPtr tab) {
    // _closeDocument works on the active tab, so activating first makes it ask about and close
    // this one.
    _tabs->activate(tab.get());
    _rebuild();
    co_await _closeDocument();
}

void EditorScreen::_newTab() {
    _tabs->open();
    _rebuild();
    _updateWindowTitle();
}

QCoro::Task<bool> EditorScreen::_confirmDiscard() {
    const TabPtr tab = _tabs->active();
    // No question is asked when the tab is clean or empty, the screen is disposed, or no dialog
    // exists; the close is allowed.
    if (!tab->doc->dirty() || !tab->hasDocument() || _disposed || !_services.askUnsaved) co_return true;
    QPointer<EditorScreen> self(this);
    auto asking = _services.askUnsaved(tab->label());
    const std::optional<QString> answer = co_await std::move(asking);
    if (!self || self->_disposed) co_return false;
    // Choosing save returns whether the save succeeded, so a failed or cancelled save keeps the
    // document open.
    if (answer == QStringLiteral("save")) co_return co_await _save();
    // Any other answer, including a dismissed dialog, keeps the document.
    co_return answer == QStringLiteral("discard");
}

QCoro::Task<bool> EditorScreen::_confirmCloseAll() {
    QPointer<EditorScreen> self(this);
    // The first tab whose close is not allowed stops the walk and the whole close.
    for (const TabPtr& tab : _tabs->dirty()) {
        if (!self || self->_disposed) co_return false;
        if (tab->isDisposed()) continue;
        _tabs->activate(tab.get());
        refresh();  // the user sees the document being asked about
        if (!co_await _confirmDiscard()) co_return false;
    }
    co_return true;
}

// Reached when the window refuses a close because closing is prevented.
void EditorScreen::onWindowClose() { _closeWindow(); }

QCoro::Task<> EditorScreen::_closeWindow() {
    // A second request while the first is still asking is the same request.
    if (_closing) co_return;
    // The flag is cleared after the questions whatever the answer, so a later request may ask
    // again.
    _closing = true;
    QPointer<EditorScreen> self(this);
    // Kept so the user returns to their tab after the questions have activated others.
    const TabPtr activeAtRequest = _tabs->active();
    const bool allowed = co_await _confirmCloseAll();
    if (!self) co_return;
    _closing = false;
    if (allowed && !_disposed) {
        // The questions walked through the tabs; the session keeps the one
        // the user was on. The record is final before the tabs go: disposing
        // must not empty it.
        if (!activeAtRequest->isDisposed()) _tabs->activate(activeAtRequest.get());
        _writeSession();
        _sessionClosed = true;
        // Closing goes through destroy, so the window does not route this close back to the
        // listeners.
        _window([](WindowManager& window) { window.destroy(); });
    }
}

}  // namespace vellumor
