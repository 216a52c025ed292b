#include "platform/file_chooser.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "services/file_io.h"

namespace vellumor {

namespace {

// "PDF files (*.pdf *.PDF)" for {"pdf"}.
QString filterFor(const QStringList& extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    const QString kind = extensions.size() == 1 ? extensions.first().toUpper() : QStringLiteral("Supported");
    return QStringLiteral("%1 files (%2)").arg(kind, patterns.join(QLatin1Char(' ')));
}

}  // namespace

// The dialogs are deleted only after their answer arrived: a dialog that
// deletes itself on close takes the waiting coroutine's wake-up with it.

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::pickFile(QString title, QStringList extensions) {
    QPointer<QFileDialog> dialog = new QFileDialog(_parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filterFor(extensions));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    const QStringList selected = dialog ? dialog->selectedFiles() : QStringList();
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted || selected.isEmpty()) co_return std::nullopt;
    const QFileInfo info(selected.first());
    co_return ChosenFile{info.fileName(), info.absoluteFilePath()};
}

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QByteArray bytes, QString title,
                                                                QString suggestedName, QString extension) {
    QPointer<QFileDialog> dialog = new QFileDialog(_parent, title);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filterFor({extension}));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    const QStringList selected = dialog ? dialog->selectedFiles() : QStringList();
    if (dialog) dialog->deleteLater();
    if (result != QDialog::Accepted || selected.isEmpty()) co_return std::nullopt;
    const QString path = QFileInfo(selected.first()).absoluteFilePath();
    co_await writeFileReplacing(path, bytes);
    co_return path;
}

}  // namespace vellumor
