// The file dialogs answer once the user chose or cancelled, and a save writes
// the bytes to the chosen file.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/file_chooser.h"
#include "support/await.h"

using namespace vellumor;

namespace {

// Answers the next file dialog: accepts it with `path` chosen, or cancels it when empty.
void answerDialog(const QString& path) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->deleteLater();
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");  // as pressing its Open or Save button
    });
    poll->start(10);
}

}  // namespace

TEST(DialogFileChooserTest, OpenAnswersTheChosenFileOrNothingWhenCancelled) {
    QTemporaryDir folder;
    QFile file(folder.filePath("a.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QWidget parent;
    parent.show();
    DialogFileChooser chooser(&parent);

    answerDialog(QString());
    EXPECT_FALSE(testing_support::await(chooser.pickFile("Open PDF", {"pdf"})));

    answerDialog(folder.filePath("a.pdf"));
    const std::optional<ChosenFile> chosen = testing_support::await(chooser.pickFile("Open PDF", {"pdf"}));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->name, "a.pdf");
    EXPECT_EQ(chosen->path, folder.filePath("a.pdf"));
}

TEST(DialogFileChooserTest, SaveWritesTheBytesToTheChosenFile) {
    QTemporaryDir folder;
    QWidget parent;
    parent.show();
    DialogFileChooser chooser(&parent);

    answerDialog(QString());
    EXPECT_FALSE(testing_support::await(chooser.saveFile("%PDF-1.7", "Save PDF as...", "a.pdf", "pdf")));

    answerDialog(folder.filePath("out.pdf"));
    const std::optional<QString> path = testing_support::await(chooser.saveFile("%PDF-1.7", "Save PDF as...", "a.pdf", "pdf"));
    ASSERT_TRUE(path);
    QFile written(*path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "%PDF-1.7");
}
