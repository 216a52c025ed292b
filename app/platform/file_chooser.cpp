/*
 * Implements FileChooser with QFileDialog. Each method configures a dialog for its mode and hands
 * it to answerOf, which shows it window-modal, awaits finished and deletes it. The first selected
 * path then becomes the result, and an empty selection means cancelled. saveFile writes the bytes
 * with writeFileReplacing before yielding the path, so a path is returned only once the write has
 * completed.
 */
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
    // Each extension adds a lower- and an upper-case pattern.
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension.toLower() << QStringLiteral("*.") + extension.toUpper();
    // With several extensions the kind is "Supported": {"pdf", "png"} gives "Supported files
    // (*.pdf *.PDF *.png *.PNG)".
    const QString kind = extensions.size() == 1 ? extensions.first().toUpper() : QStringLiteral("Supported");
    return QStringLiteral("%1 files (%2)").arg(kind, patterns.join(QLatin1Char(' ')));
}

// Shows the dialog window-modal and yields the chosen files, none when
// cancelled. The dialog is deleted only after its answer arrived: one that
// deletes itself on close takes the waiting coroutine's wake-up with it.
QCoro::Task<QStringList> answerOf(QFileDialog* created) {
    // The QPointer goes null if the dialog is destroyed while the coroutine waits, and every later
    // use checks it.
    QPointer<QFileDialog> dialog = created;
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QDialog::finished);
    // A dialog destroyed before answering counts as cancelled.
    const QStringList selected = dialog && result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
    if (dialog) dialog->deleteLater();
    co_return selected;
}

}  // namespace

QCoro::Task<std::optional<ChosenFile>> DialogFileChooser::pickFile(QString title, QStringList extensions) {
    // Parented to _parent, so it is modal over that window and owned by it until deleteLater.
    auto* dialog = new QFileDialog(_parent, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(filterFor(extensions));
    const QStringList selected = co_await answerOf(dialog);
    if (selected.isEmpty()) co_return std::nullopt;
    // ExistingFile mode allows a single choice, so only the first entry is read.
    const QFileInfo info(selected.first());
    co_return ChosenFile{info.fileName(), info.absoluteFilePath()};
}

QCoro::Task<std::optional<QString>> DialogFileChooser::saveFile(QByteArray bytes, QString title,
                                                                QString suggestedName, QString extension) {
    auto* dialog = new QFileDialog(_parent, title);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(filterFor({extension}));
    // The extension is appended when the typed name has no suffix of its own.
    dialog->setDefaultSuffix(extension);
    dialog->selectFile(suggestedName);
    const QStringList selected = co_await answerOf(dialog);
    if (selected.isEmpty()) co_return std::nullopt;
    const QString path = QFileInfo(selected.first()).absoluteFilePath();
    // The write comes only after a path is chosen; if it throws, no path is yielded.
    co_await writeFileReplacing(path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> DialogFileChooser::pickDirectory(QString title) {
    auto* dialog = new QFileDialog(_parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    // Files are hidden, so only folders can be picked.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList selected = co_await answerOf(dialog);
    if (selected.isEmpty()) co_return std::nullopt;
    co_return QFileInfo(selected.first()).absoluteFilePath();
}

}  // namespace vellumor
