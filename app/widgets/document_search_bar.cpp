/*
 * Builds the find bar of one tab and turns what the user does in it into the owner's callbacks;
 * the bar never runs or steps a search itself. Typing, the case toggle, the arrow buttons, Enter,
 * Shift+Enter, Escape and the close button each map to one callback. The bar follows a
 * PdfSearchResult through its changed signal, and _update derives the counter text, its colour,
 * the field's error border and whether stepping is enabled from that result and the field's text.
 * The owner pushes a new query, case setting or result object through refresh.
 */
#include "widgets/document_search_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "main/theme.h"
#include "platform/shortcut_text.h"
#include "widgets/material_icons.h"
#include "widgets/pdf_viewer/search_result.h"

namespace vellumor {

namespace {

// A flat 20-px icon button that is reached with Tab but not focused by clicking, with the tooltip
// doubling as its accessible name.
QToolButton* iconButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(icons::icon(icon, theme::text, 20));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 4px; }"
                                         "QToolButton:hover { background: %1; }")
                              .arg(theme::css(theme::surfaceHigh)));
    return button;
}

}  // namespace

// --- Case toggle --------------------------------------------------------------------

_CaseButton::_CaseButton(bool caseSensitive, std::function<void(bool)> onChanged, QWidget* parent)
    : QToolButton(parent), _onChanged(std::move(onChanged)) {
    setText(QStringLiteral("Aa"));
    setCheckable(true);
    setFixedSize(34, 28);
    setFocusPolicy(Qt::TabFocus);
    QFont f = font();
    f.setPointSizeF(theme::pxToPt(12.5));
    f.setBold(true);
    setFont(f);
    // Starts at the opposite value so that the first setCaseSensitive call passes its early return
    // and applies the check state, tooltip and style.
    _caseSensitive = !caseSensitive;
    setCaseSensitive(caseSensitive);
    // A tap asks for the opposite; the editor answers with a refresh.
    connect(this, &QToolButton::clicked, this, [this] {
        // A checkable button has already toggled itself by the time clicked fires; setting it back
        // keeps the shown state unchanged until the owner answers through setCaseSensitive, and
        // the callback receives the opposite of the current value.
        setChecked(_caseSensitive);
        if (_onChanged) _onChanged(!_caseSensitive);
    });
}

void _CaseButton::setCaseSensitive(bool caseSensitive) {
    // Repeated refreshes with the same value leave the style sheet alone.
    if (_caseSensitive == caseSensitive) return;
    _caseSensitive = caseSensitive;
    setChecked(caseSensitive);
    const QString tip = caseSensitive ? QStringLiteral("Matching case") : QStringLiteral("Ignoring case");
    setToolTip(tip);
    setAccessibleName(tip);
    if (caseSensitive)
        setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; color: %3; "
                                     "border-radius: 6px; }")
                          .arg(theme::css(theme::withOpacity(theme::primary, 0.22)), theme::css(theme::primary),
                               theme::css(theme::primary.lighter(130))));
    else
        setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: 1px solid %1; color: %2; "
                                     "border-radius: 6px; } QToolButton:hover { background: %3; }")
                          .arg(theme::css(theme::outline), theme::css(theme::textMuted),
                               theme::css(theme::surfaceHigh)));
}

// --- Bar ----------------------------------------------------------------------------

DocumentSearchBar::DocumentSearchBar(const QString& query, bool caseSensitive, PdfSearchResult* result,
                                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("DocumentSearchBar"));
    setFixedHeight(theme::searchBarHeight);
    setAccessibleName(QStringLiteral("Find in document"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 10, 1);
    row->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(QStringLiteral("search"), 18, theme::textMuted, devicePixelRatioF()));
    row->addWidget(icon);

    _field = new QLineEdit(query, this);
    _field->setFixedWidth(260);
    _field->setPlaceholderText(QStringLiteral("Find in document"));
    _field->setAccessibleName(QStringLiteral("Find in document"));
    _field->setClearButtonEnabled(false);
    QFont ff = _field->font();
    ff.setPointSizeF(theme::pxToPt(14));
    _field->setFont(ff);
    _field->installEventFilter(this);
    // textEdited fires only for the user's edits, so the field being cleared by refresh is not
    // reported back through onChanged.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_callbacks.onChanged) _callbacks.onChanged(text);
        _update();  // the status follows the field at once
    });
    row->addWidget(_field);

    _status = new QLabel(this);
    _status->setFixedWidth(110);
    QFont sf = _status->font();
    sf.setPointSizeF(theme::pxToPt(12.5));
    _status->setFont(sf);
    row->addWidget(_status);

    _previous = iconButton(QStringLiteral("keyboard_arrow_up"), withShortcut(QStringLiteral("Previous match"), QKeySequence(Qt::SHIFT | Qt::Key_Enter)), this);
    _next = iconButton(QStringLiteral("keyboard_arrow_down"), withShortcut(QStringLiteral("Next match"), QKeySequence(Qt::Key_Enter)), this);
    // Stepping is passed on only while canStep holds, as with Enter in eventFilter.
    connect(_previous, &QToolButton::clicked, this, [this] {
        if (canStep() && _callbacks.onPrevious) _callbacks.onPrevious();
    });
    connect(_next, &QToolButton::clicked, this, [this] {
        if (canStep() && _callbacks.onNext) _callbacks.onNext();
    });
    row->addWidget(_previous);
    row->addWidget(_next);

    _case = new _CaseButton(caseSensitive, [this](bool value) {
        if (_callbacks.onCaseChanged) _callbacks.onCaseChanged(value);
    }, this);
    row->addWidget(_case);
    row->addStretch(1);

    _close = iconButton(QStringLiteral("close"), withShortcut(QStringLiteral("Close"), QKeySequence(Qt::Key_Escape)), this);
    connect(_close, &QToolButton::clicked, this, [this] {
        if (_callbacks.onClose) _callbacks.onClose();
    });
    row->addWidget(_close);

    // The first result is connected and the counter and buttons are set before the bar is shown.
    _listenTo(result);
    _update();
    // Once shown, the field takes the focus with its text selected, so typing
    // replaces a previous query.
    QTimer::singleShot(0, this, [this] {
        _field->setFocus(Qt::OtherFocusReason);
        _field->selectAll();
    });
}

DocumentSearchBar::~DocumentSearchBar() {
    // Disconnects so the result no longer calls _update on a bar that is going away; the QPointer
    // is null if the result is already gone.
    if (_result) disconnect(_result, nullptr, this, nullptr);
}

void DocumentSearchBar::refresh(const QString& query, bool caseSensitive, PdfSearchResult* result) {
    // Reconnecting only on a different object avoids a second connection to the same result.
    if (result != _result) _listenTo(result);
    // Only an emptied query reaches the field: with "abc" typed, a query of "" clears the field,
    // while a query of "xyz" leaves "abc" in place.
    if (query != _field->text() && query.isEmpty()) _field->clear();
    _case->setCaseSensitive(caseSensitive);
    _update();
}

void DocumentSearchBar::_listenTo(PdfSearchResult* result) {
    // The old result's signals are dropped before the new one is connected; a null result leaves
    // the bar listening to nothing.
    if (_result) disconnect(_result, nullptr, this, nullptr);
    _result = result;
    if (_result) connect(_result, &PdfSearchResult::changed, this, &DocumentSearchBar::_update);
}

bool DocumentSearchBar::canStep() const {
    return _result && !_result->isCleared() && _result->hasMatches() && _result->totalMatches() >= 1;
}

QString DocumentSearchBar::statusText() const {
    // The counter stays empty for a blank field, a missing result or a cleared one.
    if (_field->text().trimmed().isEmpty() || !_result || _result->isCleared()) return QString();
    // With no matches yet, a finished search reads "No matches" and a running one "Searching…".
    if (!_result->hasMatches())
        return _result->isFinished() ? QStringLiteral("No matches") : QStringLiteral("Searching…");
    QString text = QStringLiteral("%1 of %2").arg(_result->currentMatch()).arg(_result->totalMatches());
    // A search still running adds an ellipsis, e.g. "3 of 12…".
    if (!_result->isFinished()) text += QStringLiteral("…");
    return text;
}

bool DocumentSearchBar::isErrorState() const {
    // Only a finished search without matches for a non-blank field counts as an error, never one
    // still running.
    return !_field->text().trimmed().isEmpty() && _result && !_result->isCleared() && _result->isFinished() &&
           !_result->hasMatches();
}

void DocumentSearchBar::_update() {
    _status->setText(statusText());
    // The accessible name follows the visible counter text.
    _status->setAccessibleName(_status->text());
    const bool error = isErrorState();
    QPalette pal = _status->palette();
    pal.setColor(QPalette::WindowText, error ? theme::error : theme::textMuted);
    _status->setPalette(pal);
    // The field's style sheet is rewritten only when the error state flips, or on the first call
    // while it is still empty; the neutral sheet is not empty, so that first-call case fires once.
    if (error != _error || _field->styleSheet().isEmpty()) {
        _error = error;
        _field->setStyleSheet(error ? QStringLiteral("QLineEdit, QLineEdit:focus { border: 1px solid %1; }")
                                          .arg(theme::css(theme::error))
                                    : QStringLiteral("QLineEdit { }"));
    }
    const bool step = canStep();
    _previous->setEnabled(step);
    _next->setEnabled(step);
}

bool DocumentSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _field) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    // Only Enter, Return and Escape in the field are handled here; every other key and event goes
    // its normal way.
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride) return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool escape = key->key() == Qt::Key_Escape;
    if (!enter && !escape) return QWidget::eventFilter(watched, event);
    // An accepted ShortcutOverride makes the key arrive as a KeyPress instead of firing a
    // shortcut, and that KeyPress is handled below.
    if (type == QEvent::ShortcutOverride) {
        // The field's own keys come before the editor's shortcuts.
        event->accept();
        return true;
    }
    // Escape closes; Shift+Enter steps back when it can; plain Enter steps forward when there are
    // matches, and otherwise submits a non-blank field, so the first Enter after typing starts the
    // search and later ones move through its matches.
    if (escape) {
        if (_callbacks.onClose) _callbacks.onClose();
    } else if (key->modifiers() & Qt::ShiftModifier) {
        if (canStep() && _callbacks.onPrevious) _callbacks.onPrevious();
    } else if (canStep()) {
        if (_callbacks.onNext) _callbacks.onNext();
    } else if (!_field->text().trimmed().isEmpty()) {
        if (_callbacks.onSubmit) _callbacks.onSubmit();
    }
    // Every Enter and Escape is consumed, so the line edit itself never sees them.
    return true;
}

// A raised background with a one-pixel outline along the bottom edge.
void DocumentSearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::surfaceRaised);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::outline);
}

}  // namespace vellumor
