/*
 * Builds the shared layout of the editor's small modal dialogs in a fixed order. begin sets the
 * dialog's title, outer column and heading, and hands back an inner column of fixed width for the
 * caller's widgets. addActions then appends the button row under that column. mutedLine makes
 * wrapped secondary text in the theme's muted colour.
 */
#include "widgets/dialogs/dialog_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "main/theme.h"

namespace vellumor::dialog_frame {

QVBoxLayout* begin(QDialog* dialog, const QString& title, int contentWidth) {
    dialog->setWindowTitle(title);
    dialog->setAccessibleName(title);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(14);
    // With a fixed-size constraint the dialog takes exactly the size its contents ask for, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* heading = new QLabel(title, dialog);
    QFont font = heading->font();
    font.setPointSizeF(theme::pxToPt(18));
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    layout->addWidget(heading);

    auto* content = new QWidget(dialog);
    content->setFixedWidth(contentWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    layout->addWidget(content);
    return column;
}

Actions addActions(QDialog* dialog, const QString& actionLabel, const QString& cancelLabel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(cancelLabel, dialog);
    cancel->setProperty("role", QStringLiteral("text"));
    // Neither button becomes default on its own, so Enter presses neither unless a caller calls
    // setDefault, as the OCR dialog does.
    cancel->setAutoDefault(false);
    auto* action = new QPushButton(actionLabel, dialog);
    action->setProperty("role", QStringLiteral("primary"));
    action->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(action);
    // The actions sit under the content, in the dialog's own column.
    static_cast<QVBoxLayout*>(dialog->layout())->addLayout(row);
    // Only Cancel is wired here; the primary button does nothing until the caller connects it. The
    // cast above relies on begin having installed a QVBoxLayout first.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return {cancel, action};
}

QLabel* mutedLine(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, theme::textMuted);
    label->setPalette(palette);
    return label;
}

}  // namespace vellumor::dialog_frame
