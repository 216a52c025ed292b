#pragma once
// The stamp chooser and the note editor. Both are modal and answer with
// what the user chose, or none when dismissed.
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

#include "models/stamp_preset.h"

class QAbstractButton;
class QPlainTextEdit;
class QPushButton;

namespace vellumor {

// "Choose a stamp": the thirteen presets as tiles, three to a row. A tile is
// a button named by its label; activating it closes the dialog with that preset.
class StampDialog : public QDialog {
    Q_OBJECT
public:
    explicit StampDialog(QWidget* parent = nullptr);
    std::optional<StampPreset> chosen() const { return _chosen; }
    // The tiles in dialog order (for tests).
    QList<QAbstractButton*> tiles() const { return _tiles; }

    static std::optional<StampPreset> pick(QWidget* parent);

private:
    std::optional<StampPreset> _chosen;
    QList<QAbstractButton*> _tiles;
};

// "Add note": a text field ("Note"); "Add" accepts only text that is not blank.
class NoteDialog : public QDialog {
    Q_OBJECT
public:
    explicit NoteDialog(QWidget* parent = nullptr);
    // The trimmed text once accepted.
    QString text() const;
    QPlainTextEdit* field() const { return _field; }
    QPushButton* addButton() const { return _add; }

    static std::optional<QString> ask(QWidget* parent);

private:
    void _tryAdd();
    QPlainTextEdit* _field = nullptr;
    QPushButton* _add = nullptr;
};

}  // namespace vellumor
