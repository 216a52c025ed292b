#pragma once
// "My signatures": the saved signatures as cards (tap one to star it), their
// options menus, and "Add from image…", which cleans up a photo or scan and
// saves it to the library.
#include <QCoroTask>
#include <QDialog>
#include <memory>

class QPushButton;
class QStackedWidget;

namespace vellumor {

class FileChooser;
class SignatureCardGrid;

class ManageSignaturesDialog : public QDialog {
    Q_OBJECT
public:
    ManageSignaturesDialog(std::shared_ptr<FileChooser> files, QWidget* parent = nullptr);

    // Opens the dialog over `parent` and waits until it is closed.
    static QCoro::Task<> run(QWidget* parent, std::shared_ptr<FileChooser> files);

    bool _loading = true;
    bool _importing = false;
    QCoro::Task<> _import();

    SignatureCardGrid* grid() const { return _grid; }
    QPushButton* addButton() const { return _addButton; }

private:
    void refresh();
    QCoro::Task<> _reload();
    QWidget* _toastContext();

    std::shared_ptr<FileChooser> _files;
    QStackedWidget* _stack = nullptr;
    SignatureCardGrid* _grid = nullptr;
    QPushButton* _addButton = nullptr;
};

}  // namespace vellumor
