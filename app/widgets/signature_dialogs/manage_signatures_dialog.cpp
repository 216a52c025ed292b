/*
 * Shows the shared signature library as a three-page stack: a spinner until the first reload
 * finishes, an empty-state message, or the card grid. The constructor builds the pages, calls
 * refresh so the spinner shows, then starts _reload. After that, library change signals and the
 * end of each card menu action redraw the grid. Tapping a card makes it the library default. "Add
 * from image…" runs _import, which reads a chosen file, cleans it up and adds it to the library,
 * with _importing keeping the add button disabled meanwhile. run opens the dialog window-modal and
 * schedules its deletion once it closes.
 */
#include "widgets/signature_dialogs/manage_signatures_dialog.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "main/theme.h"
#include "platform/file_chooser.h"
#include "services/file_io.h"
#include "services/signature_image.h"
#include "services/signature_library.h"
#include "services/user_error.h"
#include "widgets/app_toast.h"
#include "widgets/signature_dialogs/signature_cards.h"
#include "widgets/thumbnails/small_spinner.h"

namespace vellumor {

ManageSignaturesDialog::ManageSignaturesDialog(std::shared_ptr<FileChooser> files, QWidget* parent)
    : QDialog(parent), _files(std::move(files)) {
    setWindowTitle(QStringLiteral("My signatures"));
    setAccessibleName(windowTitle());

    // refresh picks pages by index (0 loading, 1 empty, 2 grid), so they must be added in this
    // order.
    _stack = new QStackedWidget;
    _stack->setFixedSize(520, 360);
    auto* loading = new QWidget;
    auto* spinner = new SmallSpinner(28);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    (new QVBoxLayout(loading))->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(loading);

    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setAlignment(Qt::AlignCenter);
    auto* first = new QLabel(QStringLiteral("You have no saved signatures yet."));
    auto* second = new QLabel(QStringLiteral("Add one here, or save it the next time you sign."));
    second->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    for (QLabel* label : {first, second}) {
        label->setAlignment(Qt::AlignCenter);
        emptyLayout->addWidget(label);
    }
    _stack->addWidget(empty);

    _grid = new SignatureCardGrid;
    // The lambda neither waits for setDefault nor redraws the grid itself.
    connect(_grid, &SignatureCardGrid::cardActivated, this,
            [](const SavedSignature& signature) { SignatureLibrary::shared().setDefault(signature); });
    // Each finished card menu action reloads the library from storage and then rebuilds the grid.
    connect(_grid, &SignatureCardGrid::menuFinished, this, [this] { _reload(); });
    _stack->addWidget(_grid);

    _addButton = new QPushButton(QStringLiteral("Add from image…"));
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setDefault(true);
    connect(_addButton, &QPushButton::clicked, this, [this] { _import(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(_addButton);
    actions->addWidget(done);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(_stack);
    layout->addLayout(actions);

    // While the first reload is still pending, change signals are ignored so the spinner stays;
    // _reload clears _loading and calls refresh itself.
    connect(&SignatureLibrary::shared(), &SignatureLibrary::changed, this, [this] {
        if (!_loading) refresh();
    });
    // With _loading still true, this call only selects the spinner page and sets the add button;
    // the grid is left empty.
    refresh();
    // The reload is started but not awaited, so the constructor returns while it runs.
    _reload();
}

QCoro::Task<> ManageSignaturesDialog::run(QWidget* parent, std::shared_ptr<FileChooser> files) {
    // The dialog is owned by `parent` and may be destroyed with it while waiting, so a QPointer
    // holds it and deleteLater runs only if it still exists.
    QPointer<ManageSignaturesDialog> dialog = new ManageSignaturesDialog(std::move(files), parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog) dialog->deleteLater();
}

QWidget* ManageSignaturesDialog::_toastContext() {
    // Toasts attach to the window underneath when there is one, otherwise to the dialog itself.
    return parentWidget() ? parentWidget() : this;
}

// The grid is filled only after the first load; the starred card is the library default, or none
// (empty id) when there is no default. The page is 0 while loading, 1 for an empty library, else
// 2; e.g. a loaded library with three items shows page 2.
void ManageSignaturesDialog::refresh() {
    SignatureLibrary& library = SignatureLibrary::shared();
    if (!_loading) {
        const std::optional<SavedSignature> starred = library.defaultSignature();
        _grid->setSignatures(library.items(), starred ? starred->id : QString());
    }
    _stack->setCurrentIndex(_loading ? 0 : library.isEmpty() ? 1 : 2);
    _addButton->setEnabled(!_importing);
}

QCoro::Task<> ManageSignaturesDialog::_reload() {
    // The dialog can be closed and deleted while the reload is pending; the guard keeps the
    // coroutine from touching it afterwards.
    QPointer<ManageSignaturesDialog> self(this);
    co_await SignatureLibrary::shared().reload();
    if (!self) co_return;
    _loading = false;
    refresh();
}

QCoro::Task<> ManageSignaturesDialog::_import() {
    // A second click while an import is running does nothing.
    if (_importing) co_return;
    QPointer<ManageSignaturesDialog> self(this);
    const QStringList extensions{"png", "jpg", "jpeg", "webp", "bmp", "gif"};
    std::optional<ChosenFile> chosen;
    // A chooser failure of either kind ends the import with a toast, shown only if the dialog
    // still exists; a cancelled chooser yields no file and ends quietly.
    try {
        chosen = co_await _files->pickFile(QStringLiteral("Choose signature image"), extensions);
    } catch (const UserError& error) {
        if (self) AppToast::error(_toastContext(), QStringLiteral("The file chooser is unavailable. ") + error.message());
        co_return;
    } catch (const std::exception& error) {
        if (self)
            AppToast::error(_toastContext(),
                            QStringLiteral("The file chooser is unavailable. ") + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self || !chosen) co_return;

    // From here every exit that keeps the dialog alive clears _importing and calls refresh, which
    // re-enables the add button.
    _importing = true;
    refresh();
    QString failure;
    try {
        const QByteArray bytes = co_await readFileBytes(chosen->path);
        if (!self) co_return;
        // The paper guess decides whether prepare removes the background; ruled-line removal is
        // always asked for here.
        const bool paper = co_await SignatureImage::looksLikePaper(bytes);
        if (!self) co_return;
        const std::optional<QByteArray> png = co_await SignatureImage::prepare(bytes, paper, true);
        if (!self) co_return;
        // No result means the bytes could not be turned into an image; the busy state is reset
        // before the toast.
        if (!png) {
            _importing = false;
            refresh();
            AppToast::error(_toastContext(), QStringLiteral("That file could not be read as an image."));
            co_return;
        }
        // The entry is named from the chosen file name; an empty result from add means the save
        // failed.
        const std::optional<SavedSignature> added = co_await SignatureLibrary::shared().add(
            SignatureLibrary::_nameFromFile(chosen->name), *png, SignatureSource::imported);
        if (!self) co_return;
        _importing = false;
        refresh();
        if (!added)
            AppToast::error(_toastContext(), QStringLiteral("That signature could not be saved."));
        else
            AppToast::success(_toastContext(), QStringLiteral("Saved \"%1\"").arg(added->name));
        // Returning inside the try keeps the shared failure handling below for thrown errors only.
        co_return;
    } catch (const UserError& error) {
        // Reading, checking or preparing can throw; the message is appended to the toast.
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    _importing = false;
    refresh();
    AppToast::error(_toastContext(), QStringLiteral("That image could not be opened. ") + failure);
}

}  // namespace vellumor
