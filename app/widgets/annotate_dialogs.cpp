/*
 * Builds the two modal annotation dialogs: a grid of stamp tiles and a multi-line note field. Each
 * static entry, pick or ask, constructs its dialog, runs it with exec() and reads the answer only
 * if the dialog still exists afterwards. In the stamp dialog a clicked tile stores its preset in
 * _chosen and accepts. In the note dialog only _tryAdd accepts, and only when the trimmed text is
 * not empty. Both close on Cancel through the button box's rejected signal, and no button is
 * auto-default, so Enter goes to the focused tile or the text field.
 */
#include "widgets/annotate_dialogs.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

#include "main/theme.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

// Title label shared by both dialogs: the label's own font at 18 px, converted to points by
// theme::pxToPt and made demi-bold.
QLabel* heading(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    QFont font = label->font();
    font.setPointSizeF(theme::pxToPt(18));
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// One preset: its icon and label in its colour inside a rounded frame of that colour.
class StampTile : public QAbstractButton {
public:
    // Text and accessible name are both the preset's label, so assistive technology names the tile
    // by it. It is at least 160 by 96 px, widens with its grid column and keeps a Fixed vertical
    // policy.
    StampTile(const StampPreset& preset, QWidget* parent) : QAbstractButton(parent), _preset(preset) {
        setText(preset.label);
        setAccessibleName(preset.label);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(160, 96);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // Everything is drawn inside a 2 px inset so the 2.5 px border is not clipped. The fill
    // changes to surfaceHigh while the tile is pressed, focused or hovered, and with focus a
    // dotted ring is drawn 4 px further in. The 22 px icon sits centred, its left edge 11 px left
    // of centre and 18 px below the top. The label starts 46 px down, under the icon, and is
    // elided at the right to the frame width less 12 px.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = _preset.color();
        const QRectF frame = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setBrush(isDown() || hasFocus() || underMouse() ? theme::surfaceHigh : theme::surfaceRaised);
        p.setPen(QPen(colour, 2.5));
        p.drawRoundedRect(frame, 10, 10);
        if (hasFocus()) {
            p.setPen(QPen(theme::primary, 1.5, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame.adjusted(4, 4, -4, -4), 7, 7);
        }
        p.drawPixmap(QPointF(frame.center().x() - 11, frame.top() + 18),
                     icons::pixmap(_preset.icon, 22, colour, devicePixelRatioF()));
        QFont f = font();
        f.setPointSizeF(12);
        f.setBold(true);
        p.setFont(f);
        p.setPen(colour);
        const QRectF textRect(frame.left() + 6, frame.top() + 46, frame.width() - 12, frame.height() - 52);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop,
                   QFontMetricsF(f).elidedText(_preset.label, Qt::ElideRight, textRect.width()));
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Enter and Return choose the tile as Space does.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // Repaints on entering and leaving so the hover fill chosen in paintEvent follows the pointer.
    void enterEvent(QEnterEvent* event) override {
        QAbstractButton::enterEvent(event);
        update();
    }
    void leaveEvent(QEvent* event) override {
        QAbstractButton::leaveEvent(event);
        update();
    }

private:
    // The tile paints from its own copy of the preset.
    StampPreset _preset;
};

}  // namespace

// --- Stamp ------------------------------------------------------------------------------

StampDialog::StampDialog(QWidget* parent) : QDialog(parent) {
    const QString title = QStringLiteral("Choose a stamp");
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(heading(title, this));

    auto* scroll = new QScrollArea(this);
    scroll->setFixedSize(540, 420);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAccessibleName(QStringLiteral("Stamps"));
    // The grid widget has no parent until setWidget gives it to the scroll area, which then owns
    // it.
    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setSpacing(10);
    cells->setContentsMargins(0, 0, 8, 0);
    const QList<StampPreset>& presets = StampPreset::all();
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto* tile = new StampTile(presets[i], grid);
        // Each lambda captures its own copy of the preset; a click records it in _chosen and
        // accepts, which closes the dialog.
        const StampPreset preset = presets[i];
        connect(tile, &QAbstractButton::clicked, this, [this, preset] {
            _chosen = preset;
            accept();
        });
        // Three columns, filled row by row: preset 4 (0-based) lands in row 1, column 1.
        cells->addWidget(tile, int(i / 3), int(i % 3));
        _tiles.append(tile);
    }
    // The stretch goes to the row after the last one: with 13 presets, (13 + 2) / 3 = 5, so rows 0
    // to 4 hold tiles and row 5 takes the spare height, keeping the tiles at the top.
    cells->setRowStretch(int((presets.size() + 2) / 3), 1);
    scroll->setWidget(grid);
    layout->addWidget(scroll);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus starts on the first tile so the keyboard can pick at once; with no presets, nothing
    // takes focus.
    if (!_tiles.isEmpty()) _tiles.first()->setFocus();
}

// Yields the preset only when the dialog was accepted. If it was rejected or destroyed during
// exec(), the result is none. The dialog is deleted here once it has been read.
std::optional<StampPreset> StampDialog::pick(QWidget* parent) {
    // Held by a guard: the parent may close (and delete it) while it is open.
    QPointer<StampDialog> dialog = new StampDialog(parent);
    const int outcome = dialog->exec();
    if (!dialog) return std::nullopt;
    std::optional<StampPreset> chosen = outcome == QDialog::Accepted ? dialog->chosen() : std::nullopt;
    delete dialog;
    return chosen;
}

// --- Note -------------------------------------------------------------------------------

NoteDialog::NoteDialog(QWidget* parent) : QDialog(parent) {
    const QString title = QStringLiteral("Add note");
    setWindowTitle(title);
    setAccessibleName(title);
    setModal(true);
    setFixedWidth(420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    layout->addWidget(heading(title, this));

    _field = new QPlainTextEdit(this);
    _field->setAccessibleName(QStringLiteral("Note"));
    _field->setPlaceholderText(QStringLiteral("Write your note..."));
    _field->setTabChangesFocus(true);  // Enter inserts a line; Tab moves on
    const QFontMetricsF metrics(_field->font());
    // The field is exactly four lines tall: four line spacings, plus the document margin and the
    // frame width at top and bottom, rounded up.
    _field->setFixedHeight(int(std::ceil(4 * metrics.lineSpacing() + 2 * _field->document()->documentMargin() +
                                         2 * _field->frameWidth())));
    layout->addWidget(_field);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // With ActionRole, the Add button triggers neither the box's accepted nor its rejected signal;
    // its click goes only to _tryAdd, where the blank check happens.
    _add = buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::ActionRole);
    // Enter belongs to the text field; neither button is pressed by it.
    cancel->setAutoDefault(false);
    _add->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(_add, &QPushButton::clicked, this, &NoteDialog::_tryAdd);
    layout->addWidget(buttons);
    _field->setFocus();
}

// Whitespace-only text trims to empty, which _tryAdd treats as blank; callers also receive the
// trimmed form.
QString NoteDialog::text() const { return _field->toPlainText().trimmed(); }

void NoteDialog::_tryAdd() {
    if (text().isEmpty()) return;  // blank: stay open
    accept();
}

// Same flow as StampDialog::pick. The result is none when the dialog was rejected or destroyed
// while open; otherwise it is the trimmed text, which _tryAdd has checked is not blank.
std::optional<QString> NoteDialog::ask(QWidget* parent) {
    QPointer<NoteDialog> dialog = new NoteDialog(parent);
    const int outcome = dialog->exec();
    if (!dialog) return std::nullopt;
    std::optional<QString> text = outcome == QDialog::Accepted ? std::optional<QString>(dialog->text()) : std::nullopt;
    delete dialog;
    return text;
}

}  // namespace vellumor
