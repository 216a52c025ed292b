// Convert: filling a form, reading the text, saving it as a .txt file, saving
// every page as a PNG picture and recognising scanned text. Only form filling
// changes the document (through the apply step); the other commands read the
// current bytes, drive the tab's busy state themselves and report in toasts.
#include <QPointer>
#include <memory>

#include "screens/busy_scope.h"
#include "screens/editor_screen.h"
#include "services/native_pdf_service.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/editor_commands.h"

namespace vellumor {

namespace {

// Whether a command that awaited something may still act on its tab.
bool stillThere(const QPointer<EditorScreen>& screen, const EditorScreen::TabPtr& tab) {
    // Each command checks this after an await. The screen may have been deleted or disposed, or
    // the tab closed, while it waited.
    return screen && !screen->isDisposed() && !tab->isDisposed();
}

// Reports page n of t as the tab's progress and message.
std::function<void(int, int)> progressInto(QPointer<EditorScreen> screen, std::weak_ptr<DocumentTab> weak,
                                           QString messageFormat) {
    // Holds only a weak tab pointer and a guarded screen pointer, so reporting never keeps a
    // closed tab alive. A total of zero or less is ignored. E.g. n=3 and total=12 set progress to
    // 0.25 and the message "Writing page 3 of 12...".
    return [screen, weak, messageFormat](int n, int total) {
        const EditorScreen::TabPtr tab = weak.lock();
        if (!tab || !screen || screen->isDisposed() || total <= 0) return;
        tab->busyProgress = double(n) / total;
        tab->busyMessage = messageFormat.arg(n).arg(total);
        screen->_rebuild();
    };
}

// Whether the busy overlay's "Cancel" was pressed on that tab.
std::function<bool()> cancelOf(std::weak_ptr<DocumentTab> weak) {
    return [weak] {
        const EditorScreen::TabPtr tab = weak.lock();
        // A tab that no longer exists, or was disposed, reports cancelled, the same as a pressed
        // Cancel.
        return !tab || tab->isDisposed() || tab->cancelRequested;
    };
}

}  // namespace

// The lambdas discard the returned tasks; each command starts at once and guards itself after
// every await.
void EditorScreen::_registerConvertCommands(CommandDispatcher& commands) {
    commands.setHandler(EditorCommand::fillForm, [this] { _fillForm(); });
    commands.setHandler(EditorCommand::extractText, [this] { _extractText(); });
    commands.setHandler(EditorCommand::exportText, [this] { _exportText(); });
    commands.setHandler(EditorCommand::exportImages, [this] { _exportImages(); });
    commands.setHandler(EditorCommand::runOcr, [this] { _runOcr(); });
}

QCoro::Task<std::optional<QString>> EditorScreen::_pickDirectory() {
    // The service pointer is copied into the coroutine so the chooser stays alive while its dialog
    // is open, even if the screen goes.
    QPointer<EditorScreen> self(this);
    const std::shared_ptr<FileChooser> files = _services.files;
    QString failure;
    try {
        auto picking = files->pickDirectory(QStringLiteral("Choose a folder"));
        std::optional<QString> chosen = co_await std::move(picking);
        co_return chosen;
    } catch (...) {
        failure = _describe(std::current_exception());
    }
    if (self && !self->isDisposed())
        AppToast::error(this, QStringLiteral("The folder chooser is unavailable. ") + failure);
    co_return std::nullopt;
}

QCoro::Task<> EditorScreen::_fillForm() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    // A busy tab ignores the command, so a second command does not start driving its busy state.
    if (!tab->hasDocument() || tab->busy) co_return;
    // The current bytes are copied up front, so the worker reads a fixed snapshot.
    const QByteArray bytes = *tab->doc->bytes();

    QList<FormFieldInfo> fields;
    {
        // The block limits the busy state to reading the fields, so the overlay is cleared before
        // the form dialog asks the user.
        BusyScope busy(this, tab, QStringLiteral("Reading form fields..."));
        try {
            auto reading = PdfWorker::describeFormFields(bytes);
            fields = co_await std::move(reading);
        } catch (...) {
            if (stillThere(self, tab)) AppToast::error(this, _describe(std::current_exception()));
            // Returning from inside the block still runs BusyScope's destructor, which clears the
            // busy state.
            co_return;
        }
    }
    if (!stillThere(self, tab)) co_return;
    if (fields.isEmpty()) {
        AppToast::warning(this, QStringLiteral("This PDF has no fillable form fields."));
        co_return;
    }
    if (!_services.askForm) co_return;
    const std::optional<FormResult> answer = _services.askForm(fields);
    // The user may have switched or closed tabs during the dialog. The fill goes ahead only if the
    // same tab is still active and still holds a document.
    if (!answer || !stillThere(self, tab) || _tab() != tab || !tab->hasDocument()) co_return;

    // The bytes are read again rather than reusing the earlier copy, so the fill applies to the
    // document as it is now.
    const QByteArray current = *tab->doc->bytes();
    const FormResult form = *answer;
    // The operation captures copies of the bytes and the answers. It is handed to _apply together
    // with a label that says whether the form is flattened.
    std::function<QCoro::Task<QByteArray>()> op = [current, form] {
        return PdfWorker::fillForm(current, form.textValues, form.checkValues, form.comboValues, form.flatten);
    };
    const QString label = form.flatten ? QStringLiteral("Fill and flatten form") : QStringLiteral("Fill form");
    auto applying = _apply(std::move(op), label);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_extractText() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    // The busy state lasts until the text's dialog is closed.
    BusyScope busy(this, tab, QStringLiteral("Extracting text..."));
    QString text;
    try {
        auto extracting = PdfWorker::extractText(bytes);
        text = co_await std::move(extracting);
    } catch (...) {
        if (stillThere(self, tab)) AppToast::error(this, _describe(std::current_exception()));
        co_return;
    }
    if (!stillThere(self, tab)) co_return;
    // Whitespace-only text counts as none, and the warning points to OCR.
    if (text.trimmed().isEmpty()) {
        AppToast::warning(this, QStringLiteral("No selectable text found. If this is a scan, use OCR instead."));
        co_return;
    }
    if (_services.showText) _services.showText(text, QStringLiteral("Extracted text"));
}

QCoro::Task<> EditorScreen::_exportText() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    // The suggested name is computed before the extraction awaits.
    const QString suggested = _baseName() + QStringLiteral(".txt");
    QString text;
    {
        BusyScope busy(this, tab, QStringLiteral("Extracting text..."));
        try {
            auto extracting = PdfWorker::extractText(bytes);
            text = co_await std::move(extracting);
        } catch (...) {
            if (stillThere(self, tab)) AppToast::error(this, _describe(std::current_exception()));
            co_return;
        }
    }
    if (!stillThere(self, tab)) co_return;
    if (text.trimmed().isEmpty()) {
        AppToast::warning(this, QStringLiteral("There is no selectable text to export."));
        co_return;
    }
    // The UTF-8 bytes go to _pickSaveDestination, which reports its own failure. An empty result
    // ends the command quietly.
    auto saving = _pickSaveDestination(text.toUtf8(), QStringLiteral("txt"), suggested, QStringLiteral("Export text"));
    const std::optional<QString> path = co_await std::move(saving);
    if (!path || !self || self->isDisposed()) co_return;
    AppToast::success(this, QStringLiteral("Text exported to ") + _shortPath(*path));
}

QCoro::Task<> EditorScreen::_exportImages() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy) co_return;
    // Checked before asking for a folder, so the user is not asked to choose one that cannot be
    // used.
    if (!NativePdfService::isAvailable()) {
        AppToast::error(this, QStringLiteral("Exporting images needs poppler. ") +
                                  NativePdfService::installHint(QStringLiteral("poppler")));
        co_return;
    }
    const QString baseName = _baseName();
    auto picking = _pickDirectory();
    const std::optional<QString> folder = co_await std::move(picking);
    // The folder dialog awaits, so the tab and its document are checked again, and the bytes are
    // read only afterwards.
    if (!folder || !stillThere(self, tab) || !tab->hasDocument()) co_return;

    const QByteArray bytes = *tab->doc->bytes();
    // Progress starts at 0.0 and is updated per page through progressInto. The overlay's Cancel
    // reaches the renderer through cancelOf.
    BusyScope busy(this, tab, QStringLiteral("Rendering pages..."), 0.0);
    RenderOptions options;
    options.dpi = 150;
    options.onProgress = progressInto(self, tab, QStringLiteral("Writing page %1 of %2..."));
    options.isCancelled = cancelOf(tab);
    try {
        auto rendering = NativePdfService::renderToImages(bytes, *folder, baseName, options);
        const QStringList written = co_await std::move(rendering);
        if (!self || self->isDisposed()) co_return;
        // The count is taken from the list of written files that the renderer returns.
        AppToast::success(this, QStringLiteral("%1 pages exported to %2").arg(written.size()).arg(_shortPath(*folder)));
    } catch (...) {
        if (self && !self->isDisposed()) AppToast::error(this, _describe(std::current_exception()));
    }
}

QCoro::Task<> EditorScreen::_runOcr() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || tab->busy) co_return;
    if (!NativePdfService::isOcrAvailable()) {
        AppToast::error(this, QStringLiteral("OCR needs Tesseract. ") +
                                  NativePdfService::installHint(QStringLiteral("tesseract")));
        co_return;
    }
    // The installed languages are listed first so the OCR dialog can offer them.
    auto listing = NativePdfService::availableOcrLanguages();
    const QStringList languages = co_await std::move(listing);
    if (!stillThere(self, tab) || !_services.askOcr) co_return;
    const std::optional<OcrOptions> chosen = _services.askOcr(languages);
    // The tab is checked for busy again because another command may have started during the
    // dialog.
    if (!chosen || !stillThere(self, tab) || !tab->hasDocument() || tab->busy) co_return;

    const QByteArray bytes = *tab->doc->bytes();
    // The busy state lasts until the recognised text's dialog is closed.
    BusyScope busy(this, tab, QStringLiteral("Recognising text..."), 0.0);
    // Both callbacks are built once and hold only weak references to the tab.
    const std::function<bool()> cancelled = cancelOf(tab);
    const std::function<void(int, int)> progress = progressInto(self, tab, QStringLiteral("Reading page %1 of %2..."));
    QString text;
    try {
        auto recognising = NativePdfService::ocrText(bytes, cancelled, chosen->language, progress, chosen->dpi);
        text = co_await std::move(recognising);
    } catch (...) {
        if (self && !self->isDisposed()) AppToast::error(this, _describe(std::current_exception()));
        co_return;
    }
    if (!stillThere(self, tab)) co_return;
    if (text.trimmed().isEmpty()) {
        AppToast::warning(this, QStringLiteral("No text was recognised in this document."));
        co_return;
    }
    if (_services.showText) _services.showText(text, QStringLiteral("Recognised text (OCR)"));
}

}  // namespace vellumor
