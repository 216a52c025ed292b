#pragma once
// Saved signatures shown as cards, two per row: the image over a
// checkerboard, a star on the library's default, the name and an options menu
// ("Use by default", "Rename…", "Delete"). Both signature dialogs use the same
// grid; what a tap on a card means is up to them.
//
// Card images are read and decoded off the UI thread and kept while the grid
// lives, so a redraw after a library change does not read them again.
#include <QCoroTask>
#include <QDialog>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QScrollArea>
#include <optional>

#include "services/signature_library.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QGridLayout;

namespace vellumor {

class SignaturePreview;

class SavedCard : public QFrame {
    Q_OBJECT
public:
    explicit SavedCard(const SavedSignature& signature, QWidget* parent = nullptr);

    const SavedSignature& signature() const { return _signature; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return _highlighted; }
    void setStarred(bool starred);
    bool isStarred() const { return _starred; }
    void setImage(const QImage& image);
    SignaturePreview* preview() const { return _preview; }
    QToolButton* optionsButton() const { return _options; }
    QMenu* optionsMenu() const { return _menu; }

signals:
    void activated();
    // "default", "rename" or "delete" from the options menu.
    void menuChosen(const QString& action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _restyle();
    void _rebuildMenu();

    SavedSignature _signature;
    bool _highlighted = false;
    bool _starred = false;
    SignaturePreview* _preview;
    QLabel* _star;
    QLabel* _name;
    QToolButton* _options;
    QMenu* _menu;
};

class SignatureCardGrid : public QScrollArea {
    Q_OBJECT
public:
    explicit SignatureCardGrid(QWidget* parent = nullptr);

    // Shows these signatures in order, the card of `highlightedId` highlighted.
    void setSignatures(const QList<SavedSignature>& signatures, const QString& highlightedId);
    QList<SavedCard*> cards() const { return _cards; }
    SavedCard* cardFor(const QString& id) const;

signals:
    void cardActivated(const SavedSignature& signature);
    // An options-menu action has finished; the owner reloads the library.
    void menuFinished();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> _runMenu(SavedSignature signature, QString action);
    QCoro::Task<> _loadImage(SavedSignature signature);
    void _sizeCards();

    QWidget* _content;
    QGridLayout* _layout;
    QList<SavedCard*> _cards;
    QHash<QString, QImage> _images;  // by file name; null while loading or unreadable
};

// The rename dialog: the new name trimmed, or none when cancelled.
class RenameSignatureDialog : public QDialog {
    Q_OBJECT
public:
    RenameSignatureDialog(const QString& currentName, QWidget* parent = nullptr);
    QLineEdit* field() const { return _field; }
    static std::optional<QString> ask(const QString& currentName, QWidget* parent);

private:
    QLineEdit* _field;
};

// "Delete signature?": true only when the user chose Delete.
bool confirmDeleteSignature(const QString& name, QWidget* parent);

}  // namespace vellumor
