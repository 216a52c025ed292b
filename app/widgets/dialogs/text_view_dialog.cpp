/*
 * Shows a block of text read-only in a fixed-size dialog, with a word and character count above
 * it. A Copy button puts the whole text on the clipboard, and a Close button ends the dialog. The
 * text is kept in _text, so copying uses the original string rather than the view's contents.
 * showText runs the dialog modally and deletes it afterwards.
 */
#include "widgets/dialogs/text_view_dialog.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "widgets/app_toast.h"
#include "widgets/dialogs/dialog_frame.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 620;
constexpr int contentHeight = 440;
}  // namespace

TextViewDialog::TextViewDialog(QString text, QString title, QWidget* parent) : QDialog(parent), _text(std::move(text)) {
    QVBoxLayout* column = dialog_frame::begin(this, title, contentWidth);
    column->parentWidget()->setFixedHeight(contentHeight);
    _countsLabel = dialog_frame::mutedLine(_countLine(_text), this);
    column->addWidget(_countsLabel);
    _textView = new QPlainTextEdit(this);
    _textView->setPlainText(_text);
    _textView->setReadOnly(true);
    _textView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _textView->setAccessibleName(title);
    column->addWidget(_textView, 1);

    // "Copy" takes the cancel place on the left of the row; "Close" ends the dialog.
    const dialog_frame::Actions actions = dialog_frame::addActions(this, QStringLiteral("Close"), QStringLiteral("Copy"));
    QPushButton* close = actions.primary;
    _copy = actions.cancel;
    // addActions wired the left button to reject; without this disconnect, pressing Copy would
    // also close the dialog.
    disconnect(_copy, &QPushButton::clicked, this, &QDialog::reject);
    connect(_copy, &QPushButton::clicked, this, [this] { _copyAll(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QString TextViewDialog::_countLine(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QString trimmed = text.trimmed();
    // Splitting an empty string would still give one part, hence the explicit 0. For example, "
    // hello   world\n" trims to "hello   world" and splits into 2 words.
    const qsizetype words = trimmed.isEmpty() ? 0 : trimmed.split(whitespace).size();
    // Characters as the user counts them: a letter outside the basic plane is one.
    const qsizetype characters = text.toUcs4().size();
    // Characters are counted on the untrimmed text, so leading and trailing spaces and newlines
    // are included.
    return QStringLiteral("%1 words · %2 characters").arg(words).arg(characters);
}

void TextViewDialog::_copyAll() {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(_text);
    AppToast::success(this, QStringLiteral("Text copied to the clipboard"));
}

void TextViewDialog::showText(const QString& text, const QString& title, QWidget* parent) {
    QPointer<TextViewDialog> dialog = new TextViewDialog(text, title, parent);
    dialog->exec();
    delete dialog;
}

}  // namespace vellumor
