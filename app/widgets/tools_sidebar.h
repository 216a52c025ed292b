#pragma once
// The tools panel on the right of the editor: four sections of command rows.
// Every row's enabled and selected state is worked out again from a plain
// description of the editor on each refresh; a disabled row explains why in
// its tooltip when there is something to say.
#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/placement_mode.h"
#include "widgets/editor_commands.h"

class QLabel;
class QScrollArea;

namespace vellumor {

// What the sidebar needs to know about the editor.
struct SidebarState {
    bool hasDocument = false;
    int currentPage = 1;
    int pageCount = 0;        // 0 while not known
    int annotationCount = 0;  // from the document information; 0 while absent
    PlacementMode placement = PlacementMode::none;
    bool popplerAvailable = false;
    bool ocrAvailable = false;
    int tabCount = 1;
    bool opensslFound = false;
    bool secretStoreAvailable = false;
    int versionCount = 0;
    // The desktop lets us make Vellumor the default PDF application.
    bool canSetDefaultPdfApp = false;
};

// One row: icon, label, enabled and selected look, disabled hint.
class _SidebarTile : public QAbstractButton {
    Q_OBJECT
public:
    _SidebarTile(QString icon, QString label, std::optional<QString> disabledHint, EditorCommand command,
                 QWidget* parent = nullptr);
    void setState(bool enabled, bool selected);
    bool isSelected() const { return _selected; }
    EditorCommand command() const { return _command; }
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _icon;
    std::optional<QString> _hint;
    EditorCommand _command;
    bool _selected = false;
    bool _hovered = false;
};

class ToolsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit ToolsSidebar(QWidget* parent = nullptr);

    void refresh(const SidebarState& state);

    const QList<_SidebarTile*>& tiles() const { return _tiles; }
    _SidebarTile* tile(const QString& label) const;
    // Section titles as shown (upper case).
    QStringList sectionTitles() const;

signals:
    void commandTriggered(EditorCommand command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Row {
        QString section;
        QString icon;
        QString label;
        std::function<bool(const SidebarState&)> enabled;
        std::function<bool(const SidebarState&)> selected;
        std::optional<QString> hint;
        EditorCommand command;
    };
    static QList<Row> _rows();

    QList<Row> _table;
    QList<_SidebarTile*> _tiles;
    QList<QLabel*> _headers;
};

}  // namespace vellumor
