/*
 * Builds the confirmation shown before a redaction from a RedactionConfirmation. It shows the
 * selected text quoted in a box, then four explanatory lines, each beside its own icon, then
 * Cancel and Redact buttons. The static helpers _shownText, _pageList and _lines produce all the
 * wording, so that wording can be checked without building widgets; the constructor only lays it
 * out. ask returns whether the dialog was accepted.
 */
#include "widgets/dialogs/redaction_confirm_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/dialogs/dialog_frame.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {
constexpr int contentWidth = 460;
constexpr int shownCharacters = 90;
}  // namespace

QString RedactionConfirmDialog::_shownText(const QString& text) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QString shown = text.trimmed();
    shown.replace(whitespace, QStringLiteral(" "));
    // The cut happens after collapsing and counts UTF-16 units: a 100-character selection keeps
    // its first 90 characters plus "…", and "a \n\n b" becomes "a b", three characters.
    if (shown.size() > shownCharacters) shown = shown.left(shownCharacters) + QStringLiteral("…");
    return shown;
}

QString RedactionConfirmDialog::_pageList(const QList<int>& pages) {
    QStringList numbers;
    for (int page : pages) numbers << QString::number(page);
    // No pages gives an empty string and one page gives its number alone. For {2, 5, 9} the last
    // number is taken off and the rest joined, giving "2, 5 and 9".
    if (numbers.size() <= 1) return numbers.join(QString());
    const QString last = numbers.takeLast();
    return numbers.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QStringList RedactionConfirmDialog::_lines(const RedactionConfirmation& what) {
    // Exactly one page chooses the singular sentence; any other count, zero included, takes the
    // plural one.
    const bool one = what.pages.size() == 1;
    const QString pages =
        one ? QStringLiteral("Page %1 becomes an image. The other text on that page stays visible but stops being "
                             "selectable or searchable. Other pages are untouched.")
                  .arg(_pageList(what.pages))
            : QStringLiteral("Pages %1 become images. The other text on those pages stays visible but stops being "
                             "selectable or searchable. Other pages are untouched.")
                  .arg(_pageList(what.pages));
    QString alsoRemoved = QStringLiteral("Also removed from the file: bookmarks, attached files and document properties");
    // The clause is added only for a positive count: 3 adds ", and 3 notes or form fields that
    // mention it".
    if (what.removedItems > 0)
        alsoRemoved += QStringLiteral(", and %1 notes or form fields that mention it").arg(what.removedItems);
    return {QStringLiteral("It is deleted, not covered. Nobody can select it, search it or recover it from the saved "
                           "file."),
            pages, QStringLiteral("Undo still works here until you save."), alsoRemoved};
}

RedactionConfirmDialog::RedactionConfirmDialog(RedactionConfirmation what, QWidget* parent) : QDialog(parent) {
    QVBoxLayout* column = dialog_frame::begin(this, QStringLiteral("Remove this text for good?"), contentWidth);

    _quote = new QLabel(QStringLiteral("\"%1\"").arg(_shownText(what.selectedText)), this);
    _quote->setWordWrap(true);
    _quote->setFrameShape(QFrame::Box);
    _quote->setMargin(10);
    // Plain text, so markup-like characters in the selection are shown as typed rather than read
    // as rich text.
    _quote->setTextFormat(Qt::PlainText);
    column->addWidget(_quote);
    column->addSpacing(4);

    const QStringList lines = _lines(what);
    const QList<std::pair<QString, QColor>> marks{{QStringLiteral("shield"), theme::primary},
                                                 {QStringLiteral("warning"), theme::error},
                                                 {QStringLiteral("undo"), theme::textMuted},
                                                 {QStringLiteral("delete_sweep"), theme::textMuted}};
    // marks.at(i) needs at least as many marks as lines; _lines returns four lines and marks holds
    // four, paired by position.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(icons::pixmap(marks.at(i).first, 18, marks.at(i).second, devicePixelRatioF()));
        icon->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(lines.at(i), this);
        text->setWordWrap(true);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
    }

    _redact = dialog_frame::addActions(this, QStringLiteral("Redact")).primary;
    connect(_redact, &QPushButton::clicked, this, &QDialog::accept);
}

bool RedactionConfirmDialog::ask(const RedactionConfirmation& what, QWidget* parent) {
    QPointer<RedactionConfirmDialog> dialog = new RedactionConfirmDialog(what, parent);
    const int outcome = dialog->exec();
    if (!dialog) return false;
    delete dialog;
    return outcome == QDialog::Accepted;
}

}  // namespace vellumor
