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

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::pickFile(QString title, QStringList extensions) {
    QPointer<QFileDialog> dialog = new QFileDialog(_parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filterFor(extensions));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
    const QFileInfo info(dialog->selectedFiles().first());
    co_return ChosenFile{info.fileName(), info.absoluteFilePath()};
}

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QByteArray bytes, QString title,
                                                                QString suggestedName, QString extension) {
    QPointer<QFileDialog> dialog = new QFileDialog(_parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filterFor({extension}));
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) co_return std::nullopt;
    const QString path = QFileInfo(dialog->selectedFiles().first()).absoluteFilePath();
    co_await writeFileReplacing(path, bytes);
    co_return path;
}

}  // namespace vellumor
