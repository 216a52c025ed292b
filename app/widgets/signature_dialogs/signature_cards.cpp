/*
 * Builds the card grid that both signature dialogs use. Each SavedCard shows one SavedSignature,
 * draws a thicker primary-coloured frame when highlighted, shows a star and drops "Use by default"
 * from its menu when starred, and emits activated on a left click released inside it, on Space,
 * Return or Enter, or through the accessibility press action. SignatureCardGrid recreates every
 * card on each setSignatures, lays them out two per row, caches decoded images by file name and
 * forwards taps; menu choices run against the shared library and end with menuFinished.
 * RenameSignatureDialog and confirmDeleteSignature are the modal prompts those menu actions open.
 */
#include "widgets/signature_dialogs/signature_cards.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/material_icons.h"
#include "widgets/signature_dialogs/signature_preview.h"

namespace vellumor {

namespace {

// Width-to-height ratio of a card; e.g. a 245 px wide card is 128 px tall (245 / 1.9, truncated).
constexpr double cardAspect = 1.9;
// Pixels between cards, used as the grid spacing and subtracted once when the viewport width is
// split into two columns.
constexpr int cardGap = 10;

// A card is a list item: selected when highlighted, "Default" when starred.
class CardAccessible : public QAccessibleWidget {
public:
    // Exposes the card to assistive tools as a list item and registers activated() as its
    // controlling signal.
    explicit CardAccessible(SavedCard* card) : QAccessibleWidget(card, QAccessible::ListItem) {
        addControllingSignal(QStringLiteral("activated()"));
    }
    QAccessible::State state() const override {
        // The selected flag is read from the card on every query, so it always matches
        // isHighlighted; setHighlighted announces each change.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<SavedCard*>(widget())->isHighlighted();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // The press action emits the same activated signal as a click, so assistive tools reach
        // the same handlers as the mouse.
        if (name == pressAction()) emit static_cast<SavedCard*>(widget())->activated();
    }
};

QAccessibleInterface* cardFactory(const QString& className, QObject* object) {
    // The class name comes from the meta-object and includes the namespace; any other object gets
    // nullptr here, leaving it to the default interfaces.
    if (className == QLatin1String("vellumor::SavedCard") && object && object->isWidgetType())
        return new CardAccessible(static_cast<SavedCard*>(object));
    return nullptr;
}

}  // namespace

SavedCard::SavedCard(const SavedSignature& signature, QWidget* parent)
    : QFrame(parent),
      _signature(signature),
      _preview(new SignaturePreview(4)),
      _star(new QLabel),
      _name(new QLabel),
      _options(new QToolButton),
      _menu(new QMenu(this)) {
    // The static local runs the install once per process, on the first card built, however many
    // cards follow.
    static const bool installed = [] {
        QAccessible::installFactory(cardFactory);
        return true;
    }();
    (void)installed;
    // The object name scopes the stylesheet in _restyle to this frame, so child widgets do not
    // inherit the border.
    setObjectName(QStringLiteral("signatureCard"));
    // The card must take focus for keyPressEvent to see Space, Return and Enter.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(signature.name);
    _preview->setAccessibleName(signature.name);

    _star->setPixmap(icons::icon(QStringLiteral("star"), theme::warning, 16).pixmap(16, 16));
    _star->setAccessibleName(QStringLiteral("Default"));
    _name->setText(signature.name);
    _name->setMinimumWidth(20);
    // The ignored horizontal policy lets a long name shrink with the card instead of widening it,
    // down to 20 px.
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _options->setIcon(icons::icon(QStringLiteral("more_vert"), theme::textMuted, 18));
    _options->setToolTip(QStringLiteral("Signature options"));
    _options->setAccessibleName(QStringLiteral("Signature options"));
    _options->setAutoRaise(true);
    // InstantPopup opens the menu on any press of the button.
    _options->setPopupMode(QToolButton::InstantPopup);
    _options->setMenu(_menu);

    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(_star);
    row->addWidget(_name, 1);
    row->addWidget(_options);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 4, 2);
    column->setSpacing(2);
    column->addWidget(_preview, 1);
    column->addLayout(row);
    _rebuildMenu();
    _restyle();
    // A card starts unstarred with the star hidden; the grid sets the real value right after
    // construction.
    setStarred(false);
}

void SavedCard::setHighlighted(bool highlighted) {
    // Returning early avoids restyling and announcing when nothing changed.
    if (_highlighted == highlighted) return;
    _highlighted = highlighted;
    _restyle();
    // Only the selected flag is marked as changed; the new value is read back through
    // CardAccessible::state.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SavedCard::setStarred(bool starred) {
    // No early return here: the menu is rebuilt each call because its first entry depends on the
    // starred state.
    _starred = starred;
    _star->setVisible(starred);
    setAccessibleDescription(starred ? QStringLiteral("Default") : QString());
    _rebuildMenu();
}

void SavedCard::setImage(const QImage& image) {
    _preview->setImage(image);
}

void SavedCard::_rebuildMenu() {
    // The menu is emptied and refilled; the action strings are the ones _runMenu in the grid
    // compares against.
    _menu->clear();
    if (!_starred)
        connect(_menu->addAction(QStringLiteral("Use by default")), &QAction::triggered, this,
                [this] { emit menuChosen(QStringLiteral("default")); });
    connect(_menu->addAction(QStringLiteral("Rename…")), &QAction::triggered, this,
            [this] { emit menuChosen(QStringLiteral("rename")); });
    connect(_menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
            [this] { emit menuChosen(QStringLiteral("delete")); });
}

void SavedCard::_restyle() {
    // Highlighted cards get a 2 px primary border and a 14% primary fill; others a 1 px outline on
    // the raised surface.
    const QColor border = _highlighted ? theme::primary : theme::outline;
    const QColor background = _highlighted ? theme::withOpacity(theme::primary, 0.14) : theme::surfaceRaised;
    setStyleSheet(QStringLiteral("QFrame#signatureCard { border: %1px solid %2; border-radius: 10px; background: %3; }")
                      .arg(_highlighted ? 2 : 1)
                      .arg(theme::css(border), theme::css(background)));
}

void SavedCard::mousePressEvent(QMouseEvent* event) {
    // Taken here, so the release comes back to the card.
    if (event->button() == Qt::LeftButton) event->accept();
    else QFrame::mousePressEvent(event);
}

void SavedCard::mouseReleaseEvent(QMouseEvent* event) {
    // Activation needs the release inside the card, so dragging off the card before letting go
    // cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit activated();
}

void SavedCard::keyPressEvent(QKeyEvent* event) {
    // Only Space, Return and Enter activate; every other key goes to QFrame so normal key
    // handling, such as focus moves, still works.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QFrame::keyPressEvent(event);
}

// --- The grid ------------------------------------------------------------------

SignatureCardGrid::SignatureCardGrid(QWidget* parent)
    : QScrollArea(parent), _content(new QWidget), _layout(new QGridLayout(_content)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    _layout->setSpacing(cardGap);
    // Top alignment keeps a few cards at the top instead of spreading them over the height.
    _layout->setAlignment(Qt::AlignTop);
    setWidget(_content);
    // The content follows the viewport width, which _sizeCards splits into two columns.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // Cards are sized to fit the width, so only vertical scrolling is ever needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(QStringLiteral("Saved signatures"));
}

SavedCard* SignatureCardGrid::cardFor(const QString& id) const {
    // Linear search by id; returns the first match or nullptr when no card has that id.
    for (SavedCard* card : _cards)
        if (card->signature().id == id) return card;
    return nullptr;
}

void SignatureCardGrid::setSignatures(const QList<SavedSignature>& signatures, const QString& highlightedId) {
    SignatureLibrary& library = SignatureLibrary::shared();
    // Rebuild the cards; images already loaded are reused.
    QSet<QString> files;
    // Freeing is deferred to the event loop, so a card whose own signal led to this rebuild is not
    // destroyed while still in use.
    for (SavedCard* card : std::as_const(_cards)) card->deleteLater();
    _cards.clear();
    for (int i = 0; i < signatures.size(); ++i) {
        const SavedSignature& signature = signatures[i];
        // Every file still listed is collected here so the image cache can be pruned after the
        // loop.
        files.insert(signature.file);
        auto* card = new SavedCard(signature, _content);
        card->setHighlighted(signature.id == highlightedId);
        card->setStarred(library.isDefault(signature));
        // The signature is captured by value, so the emitted copy does not depend on the card
        // still existing.
        connect(card, &SavedCard::activated, this, [this, signature] { emit cardActivated(signature); });
        connect(card, &SavedCard::menuChosen, this,
                [this, signature](const QString& action) { _runMenu(signature, action); });
        // Index i goes to row i / 2, column i % 2; e.g. the fifth signature (i = 4) lands at row
        // 2, column 0.
        _layout->addWidget(card, i / 2, i % 2);
        card->show();  // at once, not on the next turn of the event loop
        _cards << card;
        // A cached entry may be a null placeholder for a load still running; that load sets the
        // image on the matching cards when it ends.
        if (_images.contains(signature.file))
            card->setImage(_images.value(signature.file));
        else
            _loadImage(signature);
    }
    // Cache entries for files no longer listed are dropped; erase returns the next iterator, so
    // the loop advances either way. A load whose entry is dropped discards its result.
    for (auto it = _images.begin(); it != _images.end();) it = files.contains(it.key()) ? std::next(it) : _images.erase(it);
    _sizeCards();
}

void SignatureCardGrid::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    _sizeCards();
}

void SignatureCardGrid::_sizeCards() {
    // Each column gets half of the viewport minus one gap; e.g. a 500 px viewport gives (500 - 10)
    // / 2 = 245 px wide cards, 128 px tall.
    const int width = (viewport()->width() - cardGap) / 2;
    // Heights never go below 40 px, even for a very narrow viewport.
    const int height = std::max(40, int(width / cardAspect));
    for (SavedCard* card : std::as_const(_cards)) card->setFixedHeight(height);
}

QCoro::Task<> SignatureCardGrid::_loadImage(SavedSignature signature) {
    QPointer<SignatureCardGrid> self(this);
    // The null placeholder goes in first, so a rebuild before this load ends finds the key and
    // does not start a second load.
    _images.insert(signature.file, QImage());
    const std::optional<QByteArray> png = co_await SignatureLibrary::shared().bytesOf(signature);
    // On a read failure the null placeholder stays, so this file is not loaded again while it
    // remains cached.
    if (!self || !png) co_return;
    const QImage image = co_await decodeImageOffThread(*png);
    // The key is checked again because setSignatures may have pruned this file during the decode.
    if (!self || !_images.contains(signature.file)) co_return;
    _images.insert(signature.file, image);
    // Cards are matched by file at this point rather than captured, since a rebuild may have
    // replaced the card that started the load.
    for (SavedCard* card : std::as_const(_cards))
        if (card->signature().file == signature.file) card->setImage(image);
}

QCoro::Task<> SignatureCardGrid::_runMenu(SavedSignature signature, QString action) {
    // Both prompts run modally through exec, during which the grid can be deleted, so the guard is
    // checked before the library is touched.
    QPointer<SignatureCardGrid> self(this);
    SignatureLibrary& library = SignatureLibrary::shared();
    if (action == u"default") {
        co_await library.setDefault(signature);
    } else if (action == u"rename") {
        const std::optional<QString> name = RenameSignatureDialog::ask(signature.name, window());
        if (!self) co_return;
        if (name) co_await library.rename(signature, *name);
    } else if (action == u"delete") {
        const bool confirmed = confirmDeleteSignature(signature.name, window());
        if (!self) co_return;
        if (confirmed) co_await library.remove(signature);
    }
    // menuFinished is emitted after every action, also after a cancelled prompt or an unknown
    // action string.
    if (self) emit menuFinished();
}

// --- Rename and delete ----------------------------------------------------------

RenameSignatureDialog::RenameSignatureDialog(const QString& currentName, QWidget* parent)
    : QDialog(parent), _field(new QLineEdit(currentName)) {
    setWindowTitle(QStringLiteral("Rename signature"));
    setAccessibleName(windowTitle());
    auto* label = new QLabel(QStringLiteral("Name"));
    label->setBuddy(_field);
    _field->setAccessibleName(QStringLiteral("Name"));
    // The old name starts selected, so typing replaces it.
    _field->selectAll();
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* rename = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
    rename->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Enter in the field accepts as well, alongside the default Rename button.
    connect(_field, &QLineEdit::returnPressed, this, &QDialog::accept);  // Enter renames
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(_field);
    layout->addWidget(buttons);
    setMinimumWidth(340);
    _field->setFocus();
}

std::optional<QString> RenameSignatureDialog::ask(const QString& currentName, QWidget* parent) {
    // The dialog lives on the stack and exec blocks in a nested event loop until it closes.
    RenameSignatureDialog dialog(currentName, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The text is trimmed; a blank entry gives an empty string, which is returned as is.
    return dialog.field()->text().trimmed();
}

bool confirmDeleteSignature(const QString& name, QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Delete signature?"));
    box.setText(QStringLiteral("\"%1\" will be removed from your saved signatures.").arg(name));
    box.setAccessibleName(box.windowTitle());
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* remove = box.addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    // Cancel is both default and escape button, so Enter or Escape never deletes.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // True only when Delete was the button clicked; every other way of closing gives false.
    return box.clickedButton() == remove;
}

}  // namespace vellumor
