// Redaction from the editor: the selected words are found everywhere in the
// document, the user confirms what will happen, and the apply step runs the
// redaction, which commits only a result its own check found clean.
#include <QPointer>
#include <QSet>

#include "screens/busy_scope.h"
#include "screens/editor_screen.h"
#include "services/native_pdf_service.h"
#include "services/pdf_worker.h"
#include "services/redaction_service.h"
#include "widgets/app_toast.h"
#include "widgets/dialogs/redaction_confirm_dialog.h"

namespace vellumor {

QCoro::Task<> EditorScreen::_redactSelection() {
    // The guard lets each step after an await tell whether the screen was destroyed while the
    // command was suspended.
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy) co_return;
    const std::optional<QString> selected = tab->selectedText;
    if (!selected || selected->isEmpty() || !tab->selectionPage) {
        AppToast::warning(this, QStringLiteral("Select the text you want removed first."));
        co_return;
    }
    QSet<int> selectionPages;
    // Each piece carries its own zero-based page, so a selection that spans pages gives more than
    // one distinct page and is refused.
    for (const SelectedTextPiece& piece : tab->selectionPieces) selectionPages.insert(piece.page);
    if (selectionPages.size() > 1) {
        AppToast::warning(this, QStringLiteral("Select text on one page at a time."));
        co_return;
    }
    // Both the native service and its pdftotext tool must be present before any work starts.
    if (!NativePdfService::isAvailable() || !NativePdfService::_toolPath(QStringLiteral("pdftotext"))) {
        AppToast::error(this, RedactionService::_popplerMissing());
        co_return;
    }
    // The page and text are held in locals so that the worker lambda can capture them by value.
    const int page = *tab->selectionPage;
    const QString words = *selected;
    const QByteArray bytes = *tab->doc->bytes();

    RedactionPlan plan;
    {
        BusyScope busy(this, tab, QStringLiteral("Finding the selected text..."));
        try {
            auto locating = [bytes, words, page] { return RedactionService::locate(bytes, {words}, page); };
            plan = co_await PdfWorker::_run(std::move(locating));
        } catch (...) {
            if (self && !self->isDisposed()) AppToast::error(this, _describe(std::current_exception()));
            // The command ends on any failure; the toast appears only if the screen is still
            // alive.
            co_return;
        }
    }
    // The tab itself may have closed during the search, so it is checked as well as the screen.
    if (!self || self->isDisposed() || tab->isDisposed()) co_return;
    if (plan.rects.isEmpty()) {
        AppToast::warning(this, QStringLiteral("That selection could not be located on page %1.").arg(page + 1));
        co_return;
    }
    QList<int> pages;
    // The plan's keys are zero-based page indexes, and the user sees one-based numbers, so key 0
    // is listed as page 1.
    for (auto it = plan.rects.constBegin(); it != plan.rects.constEnd(); ++it) pages << it.key() + 1;
    if (!_services.confirmRedaction) co_return;
    if (!_services.confirmRedaction(RedactionConfirmation{words, pages, plan.mentioningItems})) co_return;
    if (!self || self->isDisposed() || tab->isDisposed() || _tab() != tab || !tab->hasDocument()) co_return;

    // The document is read again here, after the dialog, rather than reusing the bytes that were
    // searched.
    const QByteArray current = *tab->doc->bytes();
    std::function<QCoro::Task<QByteArray>()> op = [current, plan] { return RedactionService::redact(current, plan); };
    ApplyOptions options;
    options.busyMessage = QStringLiteral("Removing the selected text...");
    // The message and the touched page both come from the one-based list; for example, pages {3}
    // give "Removed from page 3" and a touchedPage of 2.
    options.successMessage = (pages.size() == 1 ? QStringLiteral("Removed from page %1. Save to keep it.")
                                                : QStringLiteral("Removed from pages %1. Save to keep it."))
                                 .arg(RedactionConfirmDialog::_pageList(pages));
    // One page: only its preview is made again (the page's details, the
    // annotation count among them, are read again either way).
    if (pages.size() == 1) options.touchedPage = pages.first() - 1;
    auto applying = _apply(std::move(op), QStringLiteral("Redact"), options);
    // _apply shows the success, undo and error toasts; its bool result is not used here.
    co_await std::move(applying);
}

}  // namespace vellumor
