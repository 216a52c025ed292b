#pragma once
// "Sign document": take a saved signature, draw one on the pad, or clean up a
// photo or scan of one; optionally save it to the library. The dialog answers
// with the signature's PNG (ink on a transparent background), or none when
// cancelled.
//
// Every step that waits (reading the library, a file, cleaning an image,
// saving) checks afterwards that the dialog still exists and stops silently
// when it does not.
#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

#include "services/signature_library.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace vellumor {

class FileChooser;
class SignatureCardGrid;
class SignaturePad;
class SignaturePreview;
class SwitchRow;

// What the dialog hands back: the image to place, and whether (and why) the
// file is to be sealed with a certificate.
struct SignatureChoice {
    QByteArray png;
    bool withCertificate = false;
    QString reason;  // trimmed; empty without a certificate
};

class SignatureDialog : public QDialog {
    Q_OBJECT
public:
    enum class Source { saved, draw, import };

    SignatureDialog(std::shared_ptr<FileChooser> files, QWidget* parent = nullptr);
    ~SignatureDialog() override;

    // Opens the dialog over `parent` and waits for its answer.
    static QCoro::Task<std::optional<SignatureChoice>> ask(QWidget* parent, std::shared_ptr<FileChooser> files);
    std::optional<SignatureChoice> choice() const { return _choice; }

    // --- State -------------------------------------------------------------------
    Source _source = Source::draw;
    bool _busy = false;  // an image is being cleaned
    bool _libraryLoading = true;
    std::optional<SavedSignature> _selected;
    std::optional<QByteArray> _selectedBytes;
    bool _hasInk = false;
    bool _saveDrawn = true;
    std::optional<QByteArray> _imageRaw;
    std::optional<QByteArray> _imagePrepared;
    QString _imageFileName;
    bool _removeBackground = true;
    bool _removeRuledLines = true;
    bool _saveImported = true;
    bool _applying = false;  // the main button waits for the library

    bool _canApply() const;
    void _setSource(Source source);
    QCoro::Task<> _pick(SavedSignature signature);
    QCoro::Task<> _chooseImage();
    QCoro::Task<> _apply();

    // --- Parts, for tests --------------------------------------------------------
    QAbstractButton* sourceButton(Source source) const;
    QPushButton* mainButton() const { return _mainButton; }
    QPushButton* clearButton() const { return _clearButton; }
    SignaturePad* pad() const { return _pad; }
    SignatureCardGrid* grid() const { return _grid; }
    QLineEdit* drawName() const { return _drawName; }
    QCheckBox* saveDrawnBox() const { return _saveDrawnBox; }
    QLineEdit* importName() const { return _importName; }
    QCheckBox* saveImportedBox() const { return _saveImportedBox; }
    SwitchRow* backgroundSwitch() const { return _backgroundSwitch; }
    SwitchRow* ruledLinesSwitch() const { return _ruledLinesSwitch; }
    SignaturePreview* importPreview() const { return _importPreview; }
    QPushButton* chooseImageButton() const { return _chooseButton; }
    QPushButton* chooseAnotherButton() const { return _chooseAnotherButton; }
    QLabel* fileNameLabel() const { return _fileNameLabel; }

private:
    void _build();
    QWidget* _buildSavedPage();
    QWidget* _buildDrawPage();
    QWidget* _buildImagePage();
    void refresh();
    QCoro::Task<> _loadLibrary();
    QCoro::Task<> _afterCardMenu();
    QCoro::Task<> _reprocess();
    QCoro::Task<> _showPrepared(QByteArray png);
    void _showGrid();
    QWidget* _toastContext();

    std::shared_ptr<FileChooser> _files;
    std::optional<SignatureChoice> _choice;
    int _prepareGeneration = 0;  // the newest clean-up wins

    QList<QAbstractButton*> _sourceButtons;
    QStackedWidget* _body = nullptr;
    QStackedWidget* _savedStack = nullptr;
    SignatureCardGrid* _grid = nullptr;
    SignaturePad* _pad = nullptr;
    QCheckBox* _saveDrawnBox = nullptr;
    QLineEdit* _drawName = nullptr;
    QStackedWidget* _imageStack = nullptr;
    QPushButton* _chooseButton = nullptr;
    SignaturePreview* _importPreview = nullptr;
    QWidget* _importOverlay = nullptr;
    QLabel* _fileNameLabel = nullptr;
    QPushButton* _chooseAnotherButton = nullptr;
    SwitchRow* _backgroundSwitch = nullptr;
    SwitchRow* _ruledLinesSwitch = nullptr;
    QCheckBox* _saveImportedBox = nullptr;
    QLineEdit* _importName = nullptr;
    QPushButton* _clearButton = nullptr;
    QPushButton* _mainButton = nullptr;
};

}  // namespace vellumor
