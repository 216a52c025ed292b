#pragma once
// The bar across the top of the editor: the product mark, the name, the
// active document's title and the command buttons. It holds no state of its
// own: every refresh hands it a plain description of the editor, from which
// each button's enabled and active state follows.
#include <QList>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include "widgets/editor_commands.h"

class QLabel;

namespace vellumor {

// What the toolbar needs to know about the editor.
struct ToolbarState {
    bool hasDocument = false;
    QString title;         // the active document's title ("report.pdf •"); shown only with a document
    int index = -1;        // the history cursor of the active document
    int versionCount = 0;  // versions kept in that history
    bool showThumbnails = true;
    bool showSidebar = true;
};

// A compact icon button with its tooltip; disabled when it has no action, its
// icon in the primary colour while it is enabled and active.
class _ToolbarButton : public QToolButton {
    Q_OBJECT
public:
    _ToolbarButton(QString icon, QString tooltip, EditorCommand command, QWidget* parent = nullptr);
    void setState(bool enabled, bool active, const QString& icon = {});
    EditorCommand command() const { return _command; }
    bool isActive() const { return _active; }

private:
    QString _icon;
    EditorCommand _command;
    bool _active = false;
};

class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    explicit EditorToolbar(QWidget* parent = nullptr);

    void refresh(const ToolbarState& state);

    // Buttons in display order; the one with a tooltip.
    const QList<_ToolbarButton*>& buttons() const { return _buttons; }
    _ToolbarButton* button(const QString& tooltip) const;
    QLabel* titleLabel() const { return _title; }

signals:
    void commandTriggered(EditorCommand command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<_ToolbarButton*> _buttons;
    QLabel* _title = nullptr;
};

}  // namespace vellumor
