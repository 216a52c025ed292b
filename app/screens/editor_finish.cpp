// Finish: a text watermark on every page, compression with a size report and
// password protection. Each asks for its options where needed and hands one
// PdfWorker operation to the apply step.
#include <QPointer>

#include "screens/editor_screen.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/editor_commands.h"
#include "widgets/version_history_dialog.h"

namespace vellumor {

// Each handler starts the coroutine and drops the returned task, so the command returns at once
// while the operation carries on.
void EditorScreen::_registerFinishCommands(CommandDispatcher& commands) {
    commands.setHandler(EditorCommand::addWatermark, [this] { _addWatermark(); });
    commands.setHandler(EditorCommand::compress, [this] { _compress(); });
    commands.setHandler(EditorCommand::protect, [this] { _protect(); });
}

QCoro::Task<> EditorScreen::_addWatermark() {
    const TabPtr tab = _tab();
    // Without a document or a watermark dialog service there is nothing to ask, so the command
    // ends before showing anything.
    if (!tab->hasDocument() || !_services.askWatermark) co_return;
    const std::optional<WatermarkResult> chosen = _services.askWatermark();
    // The dialog may have let the user close or switch tabs in the meantime, so the tab is checked
    // again and must still be the active one with a document.
    if (!chosen || tab->isDisposed() || _tab() != tab || !tab->hasDocument()) co_return;
    // The bytes are copied now and captured by value, so the operation works on this version even
    // if the tab changes later.
    const QByteArray bytes = *tab->doc->bytes();
    const WatermarkResult watermark = *chosen;
    std::function<QCoro::Task<QByteArray>()> op = [bytes, watermark] {
        return PdfWorker::addWatermark(bytes, watermark.text, watermark.opacity);
    };
    auto applying = _apply(std::move(op), QStringLiteral("Add watermark"));
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_compress() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    // Unlike the watermark, compression refuses to start while the tab is already busy.
    if (!tab->hasDocument() || tab->busy) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    // The size before compression is taken from the same snapshot the worker receives, so the
    // report compares like with like.
    const qint64 before = bytes.size();
    std::function<QCoro::Task<QByteArray>()> op = [bytes] { return PdfWorker::compress(bytes); };
    auto applying = _apply(std::move(op), QStringLiteral("Compress"));
    const bool done = co_await std::move(applying);
    // The screen may have been destroyed while the worker ran; the QPointer turns null in that
    // case, and the report then reads the size of the version now committed.
    if (!done || !self || self->isDisposed() || tab->isDisposed() || !tab->hasDocument()) co_return;
    AppToast::info(this, _compressionReport(before, tab->doc->bytes()->size()));
}

// Sizes are never negative, so a saving of at least one byte also means before is at least 1 and
// the division cannot be by zero. Example: before 1,000,000 and after 750,000 give 250,000 × 100 /
// 1,000,000 = 25, shown as "25% smaller"; an equal or larger result gives the "already compressed"
// text.
QString EditorScreen::_compressionReport(qint64 before, qint64 after) {
    if (before - after < 1) return QStringLiteral("Already compressed as far as it goes.");
    const qint64 percent = qRound64(double(before - after) * 100.0 / double(before));
    return QStringLiteral("Compressed: %1 → %2 (%3% smaller)")
        .arg(_formatBytes(before), _formatBytes(after))
        .arg(percent);
}

QCoro::Task<> EditorScreen::_protect() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy || !_services.askPassword) co_return;
    const std::optional<PasswordResult> chosen = _services.askPassword();
    // The password dialog may have let the tab close, switch or start another operation, so every
    // condition is checked again before anything changes.
    if (!chosen || tab->isDisposed() || _tab() != tab || !tab->hasDocument() || tab->busy) co_return;

    const PasswordResult protection = *chosen;
    const QByteArray bytes = *tab->doc->bytes();
    // A failure restores what the viewer needed before: a tab protected
    // earlier still needs its old password for the bytes it keeps.
    const std::optional<QString> previousPassword = tab->viewerPassword;
    // Set first, so the viewer opens the encrypted result at once.
    tab->viewerPassword = protection.password;
    std::function<QCoro::Task<QByteArray>()> op = [bytes, protection] {
        return PdfWorker::protectWithPassword(bytes, protection.password, protection.allowCopying,
                                              protection.allowPrinting);
    };
    ApplyOptions options;
    options.successMessage = QStringLiteral("Protected. Save the file to keep the encryption.");
    auto applying = _apply(std::move(op), QStringLiteral("Protect with password"), options);
    const bool done = co_await std::move(applying);
    // On success the version index is recorded as the point where protection was applied; on
    // failure the earlier password comes back.
    if (tab->isDisposed()) co_return;
    if (done)
        tab->protectedAtVersion = tab->doc->index();
    else
        tab->viewerPassword = previousPassword;
    // The rebuild is skipped when the screen itself was destroyed during the operation.
    if (self && !self->isDisposed()) _rebuild();
}

}  // namespace vellumor
