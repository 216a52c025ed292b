/*
 * Lets the user pick a signature for signing from three sources, switched by a segmented control
 * over a stacked body: a saved one from the library grid, one drawn on the pad, or an image file
 * cleaned up by SignatureImage. Member flags (_source, _busy, _applying, _hasInk, _selected and
 * the prepared bytes) hold the state, and refresh copies them into the widgets after each change.
 * Async steps check a QPointer and, for image preparation, a generation counter so stale results
 * are dropped. _apply turns the current source into PNG bytes, saves drawn or imported ones when
 * asked, stores them in _choice and accepts; ask returns that choice.
 */
#include "widgets/signature_dialogs/signature_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoroSignal>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "main/theme.h"
#include "platform/file_chooser.h"
#include "services/file_io.h"
#include "services/signature_image.h"
#include "services/user_error.h"
#include "widgets/app_toast.h"
#include "widgets/material_icons.h"
#include "widgets/signature_dialogs/signature_cards.h"
#include "widgets/signature_dialogs/signature_preview.h"
#include "widgets/signature_pad.h"
#include "widgets/switch_row.h"
#include "widgets/thumbnails/small_spinner.h"

namespace vellumor {

namespace {

// Fixed dialog width in pixels, also used for the initial size.
constexpr int dialogWidth = 520;
// Body height for the saved and draw pages, and the least height of the image page (see refresh).
constexpr int bodyHeight = 236;
// Extensions offered by the file chooser.
const QStringList imageExtensions{"png", "jpg", "jpeg", "webp", "bmp", "gif"};

QLabel* mutedLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(theme::css(theme::textMuted)));
    return label;
}

// Serves both as the saved stack's loading page and as the image stack's busy page.
QWidget* spinnerPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* spinner = new SmallSpinner(28);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

// A framed panel with an icon, a title, a line under it and buttons.
QFrame* framedPanel(const QString& icon, const QString& title, const QString& subtitle,
                    const QList<QPushButton*>& buttons) {
    auto* panel = new QFrame;
    // The object name limits the dashed border to the panel, not its child labels.
    panel->setObjectName(QStringLiteral("signaturePanel"));
    panel->setStyleSheet(QStringLiteral("QFrame#signaturePanel { border: 1px dashed %1; border-radius: 12px; }")
                             .arg(theme::css(theme::outline)));
    auto* layout = new QVBoxLayout(panel);
    layout->setAlignment(Qt::AlignCenter);
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(icons::icon(icon, theme::textMuted, 32).pixmap(32, 32));
    iconLabel->setAccessibleName(title);
    layout->addWidget(iconLabel, 0, Qt::AlignHCenter);
    auto* titleLabel = new QLabel(title);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* subtitleLabel = mutedLabel(subtitle);
    subtitleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitleLabel);
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton* button : buttons) row->addWidget(button);
    row->addStretch();
    layout->addLayout(row);
    return panel;
}

// "Save as" and a name field, enabled while the box is ticked.
QWidget* saveRow(QCheckBox*& box, QLineEdit*& field, const QString& name) {
    // The box and field are handed back through the reference parameters so the caller keeps them
    // as members; refresh enables the field from the matching flag.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    box = new QCheckBox(QStringLiteral("Save as"));
    box->setChecked(true);
    field = new QLineEdit(name);
    field->setPlaceholderText(QStringLiteral("Name"));
    field->setAccessibleName(QStringLiteral("Name"));
    layout->addWidget(box);
    layout->addWidget(field, 1);
    return row;
}

}  // namespace

SignatureDialog::SignatureDialog(std::shared_ptr<FileChooser> files, QWidget* parent)
    : QDialog(parent), _files(std::move(files)) {
    setWindowTitle(QStringLiteral("Sign document"));
    setAccessibleName(windowTitle());
    _build();
    // Library changes redraw the grid only after the first load; before that the saved page stays
    // on its spinner.
    connect(&SignatureLibrary::shared(), &SignatureLibrary::changed, this, [this] {
        if (!_libraryLoading) _showGrid();
    });
    // refresh runs before _loadLibrary so the spinner shows while the library loads.
    refresh();
    _loadLibrary();
}

SignatureDialog::~SignatureDialog() = default;

QCoro::Task<std::optional<SignatureChoice>> SignatureDialog::ask(QWidget* parent, std::shared_ptr<FileChooser> files) {
    // A QPointer holds the dialog because it can be deleted with `parent` while open; then ask
    // returns no choice.
    QPointer<SignatureDialog> dialog = new SignatureDialog(std::move(files), parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog) co_return std::nullopt;
    // The choice is copied out before deleteLater, so it survives the dialog.
    const std::optional<SignatureChoice> choice = dialog->choice();
    dialog->deleteLater();
    co_return choice;
}

QAbstractButton* SignatureDialog::sourceButton(Source source) const {
    // QList::value gives nullptr for an index outside the three buttons.
    return _sourceButtons.value(int(source));
}

QWidget* SignatureDialog::_toastContext() {
    return parentWidget() ? parentWidget() : this;
}

// --- Building ---------------------------------------------------------------------

void SignatureDialog::_build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);

    // The three sources as one segmented control.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    auto* group = new QButtonGroup(this);
    // Button ids are cast straight to Source, and refresh uses int(_source) as both button index
    // and body page, so this order, the Source values and the page order below must agree.
    const QList<std::pair<QString, QString>> sources{{"Saved", "bookmark"}, {"Draw", "gesture"}, {"Image file", "image"}};
    for (int i = 0; i < sources.size(); ++i) {
        auto* button = new QPushButton(icons::icon(sources[i].second, theme::text, 18), sources[i].first);
        button->setCheckable(true);
        button->setAccessibleName(sources[i].first);
        group->addButton(button, i);
        segments->addWidget(button, 1);
        _sourceButtons << button;
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { _setSource(Source(id)); });
    column->addLayout(segments);

    _body = new QStackedWidget;
    // Pages 0, 1 and 2 are the saved, draw and image pages.
    _body->addWidget(_buildSavedPage());
    _body->addWidget(_buildDrawPage());
    _body->addWidget(_buildImagePage());
    column->addWidget(_body);

    column->addWidget(
        mutedLabel(QStringLiteral("You will place it by clicking on the page. Shift+scroll resizes it, Ctrl+scroll rotates it.")));
    column->addStretch();

    // The whole content scrolls, so a tall image page still fits the dialog.
    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    _clearButton = new QPushButton(QStringLiteral("Clear"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    _mainButton = new QPushButton(QStringLiteral("Use signature"));
    _mainButton->setDefault(true);
    connect(_clearButton, &QPushButton::clicked, this, [this] {
        // Clearing drops _hasInk, so "Use signature" stays disabled until the next finished
        // stroke.
        _pad->clear();
        _hasInk = false;
        refresh();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_mainButton, &QPushButton::clicked, this, [this] { _apply(); });
    auto* actions = new QHBoxLayout;
    actions->addWidget(_clearButton);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(_mainButton);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    outer->addLayout(actions);
    // Width is fixed; 470 is only the starting height.
    setFixedWidth(dialogWidth);
    resize(dialogWidth, 470);
}

QWidget* SignatureDialog::_buildSavedPage() {
    // Saved pages: 0 spinner, 1 empty panel, 2 grid; refresh chooses among them in this order.
    _savedStack = new QStackedWidget;
    _savedStack->addWidget(spinnerPage());

    auto* drawOne = new QPushButton(QStringLiteral("Draw one"));
    auto* useImage = new QPushButton(QStringLiteral("Use an image"));
    // The empty panel's buttons switch source directly.
    connect(drawOne, &QPushButton::clicked, this, [this] { _setSource(Source::draw); });
    connect(useImage, &QPushButton::clicked, this, [this] { _setSource(Source::import); });
    _savedStack->addWidget(framedPanel(QStringLiteral("draw"), QStringLiteral("You have no saved signatures yet"),
                                       QStringLiteral("Save one and it is ready every time you sign."),
                                       {drawOne, useImage}));

    auto* list = new QWidget;
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    _grid = new SignatureCardGrid;
    // A tap selects the signature by loading its bytes, unlike the manage dialog where it stars
    // it.
    connect(_grid, &SignatureCardGrid::cardActivated, this, [this](const SavedSignature& s) { _pick(s); });
    connect(_grid, &SignatureCardGrid::menuFinished, this, [this] { _afterCardMenu(); });
    layout->addWidget(_grid, 1);
    layout->addWidget(mutedLabel(QStringLiteral("The starred signature is offered first next time.")));
    _savedStack->addWidget(list);
    return _savedStack;
}

QWidget* SignatureDialog::_buildDrawPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("padFrame"));
    frame->setStyleSheet(QStringLiteral("QFrame#padFrame { background: %1; border-radius: 12px; }").arg(theme::css(theme::white)));
    auto* inFrame = new QVBoxLayout(frame);
    inFrame->setContentsMargins(6, 6, 6, 6);
    _pad = new SignaturePad;
    inFrame->addWidget(_pad);
    connect(_pad, &SignaturePad::strokeFinished, this, [this] {
        // Ink counts only after a finished stroke, which is what _canApply checks for the draw
        // source.
        _hasInk = true;
        refresh();
    });
    layout->addWidget(frame, 1);
    layout->addWidget(saveRow(_saveDrawnBox, _drawName, QStringLiteral("My signature")));
    connect(_saveDrawnBox, &QCheckBox::toggled, this, [this](bool on) {
        // The name field's enabled state follows the box through refresh.
        _saveDrawn = on;
        refresh();
    });
    return page;
}

QWidget* SignatureDialog::_buildImagePage() {
    // Image pages: 0 choose panel, 1 spinner, 2 preview and options.
    _imageStack = new QStackedWidget;
    _chooseButton = new QPushButton(QStringLiteral("Choose image…"));
    connect(_chooseButton, &QPushButton::clicked, this, [this] { _chooseImage(); });
    _imageStack->addWidget(framedPanel(QStringLiteral("upload"), QStringLiteral("Use a photo or scan of your signature"),
                                       QStringLiteral("PNG, JPEG, WebP, BMP or GIF."), {_chooseButton}));
    _imageStack->addWidget(spinnerPage());

    auto* after = new QWidget;
    auto* layout = new QVBoxLayout(after);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* previewCell = new QGridLayout;
    _importPreview = new SignaturePreview(8);
    _importPreview->setMinimumHeight(110);
    _importOverlay = new QWidget;
    _importOverlay->setObjectName(QStringLiteral("importOverlay"));
    // Without this attribute a plain QWidget does not paint its stylesheet background.
    _importOverlay->setAttribute(Qt::WA_StyledBackground);
    _importOverlay->setStyleSheet(QStringLiteral("QWidget#importOverlay { background: %1; border-radius: 8px; }")
                                      .arg(theme::css(theme::withOpacity(theme::busyOverlay, 0.6))));
    auto* overlaySpinner = new SmallSpinner(24);
    overlaySpinner->setAccessibleName(QStringLiteral("Cleaning up the image"));
    (new QVBoxLayout(_importOverlay))->addWidget(overlaySpinner, 0, Qt::AlignCenter);
    previewCell->addWidget(_importPreview, 0, 0);
    // Preview and overlay share cell 0,0, so the overlay covers the preview while busy.
    previewCell->addWidget(_importOverlay, 0, 0);
    layout->addLayout(previewCell);

    auto* fileRow = new QHBoxLayout;
    _fileNameLabel = new QLabel;
    _fileNameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _chooseAnotherButton = new QPushButton(QStringLiteral("Choose another"));
    connect(_chooseAnotherButton, &QPushButton::clicked, this, [this] { _chooseImage(); });
    fileRow->addWidget(_fileNameLabel, 1);
    fileRow->addWidget(_chooseAnotherButton);
    layout->addLayout(fileRow);

    _backgroundSwitch = new SwitchRow(QStringLiteral("Remove the paper background"),
                                      QStringLiteral("Leaves only the ink, so the page shows through."));
    _ruledLinesSwitch = new SwitchRow(
        QStringLiteral("Remove the printed line"),
        QStringLiteral("The rule you signed on. Turn this off if it takes part of your signature with it."));
    connect(_backgroundSwitch, &SwitchRow::toggled, this, [this](bool on) {
        // Each switch updates its flag and prepares the raw bytes again with the new options.
        _removeBackground = on;
        _reprocess();
    });
    connect(_ruledLinesSwitch, &SwitchRow::toggled, this, [this](bool on) {
        _removeRuledLines = on;
        _reprocess();
    });
    layout->addWidget(_backgroundSwitch);
    layout->addWidget(_ruledLinesSwitch);
    layout->addWidget(saveRow(_saveImportedBox, _importName, QString()));
    // The preview's accessible name follows the name typed for it.
    connect(_importName, &QLineEdit::textChanged, _importPreview, &QWidget::setAccessibleName);
    connect(_saveImportedBox, &QCheckBox::toggled, this, [this](bool on) {
        _saveImported = on;
        refresh();
    });
    _imageStack->addWidget(after);
    return _imageStack;
}

// --- State to widgets ------------------------------------------------------------

bool SignatureDialog::_canApply() const {
    // Nothing can be applied while busy or already applying; otherwise saved needs loaded bytes,
    // draw needs a finished stroke, and import needs a prepared image.
    if (_busy || _applying) return false;
    switch (_source) {
    case Source::saved:
        return _selectedBytes.has_value();
    case Source::draw:
        return _hasInk;
    case Source::import:
        return _imagePrepared.has_value();
    }
    // Reached only for a value outside the three sources.
    return false;
}

void SignatureDialog::_setSource(Source source) {
    _source = source;
    refresh();
}

void SignatureDialog::refresh() {
    for (int i = 0; i < _sourceButtons.size(); ++i) _sourceButtons[i]->setChecked(i == int(_source));
    _body->setCurrentIndex(int(_source));

    // Loading shows the spinner, an empty library the panel, otherwise the grid.
    _savedStack->setCurrentIndex(_libraryLoading ? 0 : SignatureLibrary::shared().isEmpty() ? 1 : 2);
    for (SavedCard* card : _grid->cards())
        card->setHighlighted(_selected && card->signature().id == _selected->id);

    _drawName->setEnabled(_saveDrawn);

    // A prepared image keeps page 2 even while busy, so reprocessing shows the overlay on the
    // preview rather than the spinner page.
    _imageStack->setCurrentIndex(_imagePrepared ? 2 : _busy ? 1 : 0);
    _importOverlay->setVisible(_busy);
    // The name is elided in the middle to the label width, at least 60 px, since the label may
    // have no width yet.
    _fileNameLabel->setText(_fileNameLabel->fontMetrics().elidedText(_imageFileName, Qt::ElideMiddle,
                                                                     std::max(60, _fileNameLabel->width())));
    _fileNameLabel->setToolTip(_imageFileName);
    _fileNameLabel->setAccessibleName(_imageFileName);
    _chooseAnotherButton->setEnabled(!_busy);
    _backgroundSwitch->setChecked(_removeBackground);
    _backgroundSwitch->setEnabled(!_busy);
    _ruledLinesSwitch->setChecked(_removeRuledLines);
    // Removing the printed line is offered only while background removal is on and nothing is
    // running.
    _ruledLinesSwitch->setEnabled(!_busy && _removeBackground);
    _importName->setEnabled(_saveImported);

    // The image page is as tall as it needs; the others keep the body's height.
    const int height = _source == Source::import && _imagePrepared
                           ? std::max(bodyHeight, _imageStack->widget(2)->sizeHint().height())
                           : bodyHeight;
    _body->setFixedHeight(height);

    _clearButton->setVisible(_source == Source::draw);
    _mainButton->setText(QStringLiteral("Use signature"));
    // The main button tracks _canApply on every refresh, which covers the busy and applying cases.
    _mainButton->setEnabled(_canApply());
}

void SignatureDialog::_showGrid() {
    SignatureLibrary& library = SignatureLibrary::shared();
    // The grid is rebuilt with the current selection highlighted; refresh then reapplies the
    // highlight and page.
    _grid->setSignatures(library.items(), _selected ? _selected->id : QString());
    refresh();
}

// --- Steps ---------------------------------------------------------------------------

QCoro::Task<> SignatureDialog::_loadLibrary() {
    QPointer<SignatureDialog> self(this);
    SignatureLibrary& library = SignatureLibrary::shared();
    // The first reload runs before anything shows; the guard covers a dialog deleted meanwhile.
    co_await library.reload();
    if (!self) co_return;
    _libraryLoading = false;
    _showGrid();
    // When the library has a default, the dialog opens on the saved page with it already picked.
    if (const std::optional<SavedSignature> starred = library.defaultSignature()) {
        _setSource(Source::saved);
        co_await _pick(*starred);
    }
}

QCoro::Task<> SignatureDialog::_pick(SavedSignature signature) {
    QPointer<SignatureDialog> self(this);
    SignatureLibrary& library = SignatureLibrary::shared();
    // A signature is selected only once its bytes are read, so _canApply never sees a selection
    // without bytes.
    const std::optional<QByteArray> png = co_await library.bytesOf(signature);
    if (!self) co_return;
    if (!png) {
        AppToast::error(_toastContext(), QStringLiteral("That signature's image could not be read."));
        // Only an image that is gone takes its entry with it; one that could
        // not be read this time (locked, no permission) stays.
        if (!library.imageExists(signature)) co_await library.remove(signature);
        // Removing the entry can take long enough for the dialog to go away, hence the second
        // guard.
        if (!self) co_return;
        _showGrid();
        co_return;
    }
    // The selection and its bytes are set together, then the grid is rebuilt to highlight it.
    _selected = signature;
    _selectedBytes = *png;
    _showGrid();
}

QCoro::Task<> SignatureDialog::_afterCardMenu() {
    QPointer<SignatureDialog> self(this);
    SignatureLibrary& library = SignatureLibrary::shared();
    // The card menu may have renamed, starred or deleted an entry; reloading gives the current
    // list.
    co_await library.reload();
    if (!self) co_return;
    const QList<SavedSignature> items = library.items();
    const bool stillThere = _selected && std::any_of(items.cbegin(), items.cend(), [&](const SavedSignature& s) {
                                return s.id == _selected->id;
                            });
    // If the selected entry was deleted, the selection is dropped and, when there is one, the
    // default is picked in its place; a renamed or restarred one keeps its id and stays selected.
    if (_selected && !stillThere) {
        _selected.reset();
        _selectedBytes.reset();
        _showGrid();
        if (const std::optional<SavedSignature> starred = library.defaultSignature()) co_await _pick(*starred);
    } else {
        _showGrid();
    }
}

QCoro::Task<> SignatureDialog::_chooseImage() {
    QPointer<SignatureDialog> self(this);
    std::optional<ChosenFile> chosen;
    try {
        chosen = co_await _files->pickFile(QStringLiteral("Choose signature image"), imageExtensions);
    } catch (const UserError& error) {
        if (self) AppToast::error(_toastContext(), QStringLiteral("The file chooser is unavailable. ") + error.message());
        co_return;
    } catch (const std::exception& error) {
        if (self)
            AppToast::error(_toastContext(),
                            QStringLiteral("The file chooser is unavailable. ") + QString::fromUtf8(error.what()));
        co_return;
    }
    // A chooser failure or a cancelled choice leaves the image page as it was.
    if (!self || !chosen) co_return;

    // Taking a new generation makes any earlier choose or reprocess step drop its result when it
    // resumes.
    const int generation = ++_prepareGeneration;
    _busy = true;
    refresh();
    QString failure;
    try {
        const QByteArray bytes = co_await readFileBytes(chosen->path);
        if (!self) co_return;
        const bool paper = co_await SignatureImage::looksLikePaper(bytes);
        if (!self) co_return;
        const std::optional<QByteArray> prepared =
            co_await SignatureImage::prepare(bytes, paper, _removeRuledLines);
        // A newer choice or toggle made while this one was preparing wins; this result is dropped.
        if (!self || generation != _prepareGeneration) co_return;
        if (!prepared) {
            _busy = false;
            refresh();
            AppToast::error(_toastContext(), QStringLiteral("That file could not be read as an image."));
            co_return;
        }
        const QImage shown = co_await decodeImageOffThread(*prepared);
        if (!self || generation != _prepareGeneration) co_return;
        _busy = false;
        // The raw bytes are kept so the switches can prepare them again without rereading the
        // file.
        _imageRaw = bytes;
        _imagePrepared = prepared;
        _imageFileName = chosen->name;
        _removeBackground = paper;  // the switch follows the guess
        // A name the user already typed is kept; only an empty field takes the file's name.
        if (_importName->text().trimmed().isEmpty()) _importName->setText(SignatureLibrary::_nameFromFile(chosen->name));
        _importPreview->setImage(shown);
        refresh();
        co_return;
    } catch (const UserError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self) co_return;
    // A thrown error resets the busy state and keeps any earlier prepared image.
    _busy = false;
    refresh();
    AppToast::error(_toastContext(), QStringLiteral("That image could not be opened. ") + failure);
}

QCoro::Task<> SignatureDialog::_reprocess() {
    // Toggling a switch before any image was chosen only updates the widgets.
    if (!_imageRaw) {
        refresh();
        co_return;
    }
    QPointer<SignatureDialog> self(this);
    const int generation = ++_prepareGeneration;
    // The raw bytes are copied before the await, since a new choice can replace _imageRaw
    // meanwhile.
    const QByteArray raw = *_imageRaw;
    _busy = true;
    refresh();
    const std::optional<QByteArray> prepared = co_await SignatureImage::prepare(raw, _removeBackground, _removeRuledLines);
    // Each await is followed by the guard and generation check, so only the latest toggle's result
    // is shown.
    if (!self || generation != _prepareGeneration) co_return;
    QImage shown;
    if (prepared) shown = co_await decodeImageOffThread(*prepared);
    if (!self || generation != _prepareGeneration) co_return;
    _busy = false;
    if (prepared) {
        // A failed clean-up keeps the previous image.
        _imagePrepared = prepared;
        _importPreview->setImage(shown);
    }
    refresh();
}

QCoro::Task<> SignatureDialog::_apply() {
    // A click arriving while applying or busy does nothing.
    if (!_canApply()) co_return;
    QPointer<SignatureDialog> self(this);
    SignatureLibrary& library = SignatureLibrary::shared();
    _applying = true;  // a second click must not save it twice
    refresh();

    std::optional<QByteArray> png;
    bool saveFailed = false;
    switch (_source) {
    case Source::saved:
        // The bytes read when the signature was picked are used as is.
        png = _selectedBytes;
        break;
    case Source::draw: {
        const QByteArray drawn = _pad->toPng();
        // The pad has no printed rule: a straight stroke across it is the
        // user's own and stays.
        const std::optional<QByteArray> prepared = co_await SignatureImage::prepare(drawn, true, false);
        if (!self) co_return;
        // If the clean-up fails, the pad's own PNG is used instead.
        png = prepared.value_or(drawn);
        if (_saveDrawn) {
            // The typed name goes to the library untrimmed.
            const QString name = _drawName->text();
            const std::optional<SavedSignature> added = co_await library.add(name, *png, SignatureSource::drawn);
            if (!self) co_return;
            saveFailed = !added;
        }
        break;
    }
    case Source::import:
        png = _imagePrepared;
        // An imported image is saved only when a prepared image exists and the box is ticked.
        if (png && _saveImported) {
            const QString name = _importName->text();
            const std::optional<SavedSignature> added = co_await library.add(name, *png, SignatureSource::imported);
            if (!self) co_return;
            saveFailed = !added;
        }
        break;
    }
    // A failed save does not stop the signing; the user hears of it.
    if (saveFailed) AppToast::error(_toastContext(), QStringLiteral("That signature could not be saved."));
    // With no bytes the dialog stays open and the button is enabled again.
    if (!png) {
        _applying = false;
        refresh();
        co_return;
    }
    // Only the PNG comes from this dialog; the other two fields get fixed values.
    _choice = SignatureChoice{*png, false, QString()};
    // Accepting ends the wait in ask, which reads _choice; _applying is left set as the dialog
    // closes.
    accept();
}

}  // namespace vellumor
