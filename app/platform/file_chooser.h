#pragma once
// The platform's file chooser: open a file, save bytes to a chosen file. The
// editor reaches files only through this, so tests can answer the dialogs.
#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vellumor {

struct ChosenFile {
    QString name;  // the file name alone
    QString path;  // absolute
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // One existing file with one of `extensions` ("pdf"); none when cancelled.
    virtual QCoro::Task<std::optional<ChosenFile>> pickFile(QString title, QStringList extensions) = 0;
    // Asks where to save, then writes `bytes` there (whole or not at all) and
    // yields the path; none when cancelled. A failed write is a UserError.
    virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName,
                                                         QString extension) = 0;
    // An existing folder; none when cancelled. A chooser that cannot offer
    // folders answers as if cancelled.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QString title) {
        Q_UNUSED(title);
        co_return std::nullopt;
    }
};

// QFileDialog, modal over `parent`.
class DialogFileChooser : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* parent) : _parent(parent) {}
    QCoro::Task<std::optional<ChosenFile>> pickFile(QString title, QStringList extensions) override;
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString title, QString suggestedName,
                                                 QString extension) override;
    QCoro::Task<std::optional<QString>> pickDirectory(QString title) override;

private:
    QWidget* _parent;
};

}  // namespace vellumor
