#pragma once
// The strip of document tabs under the toolbar: one tab per open document,
// the active one and the ones with unsaved edits marked, with switching,
// closing, reordering by drag and a "+" for a new tab.
//
// The bar keeps no document state. The editor hands it a plain description of
// the tabs on every refresh and changes its model when the bar reports a
// gesture. Tab widgets are keyed by tab id, so a tab keeps its hover state when
// tabs are added, closed or moved.
#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace vellumor {

// What the bar shows of one tab.
struct TabBarEntry {
    int id = 0;
    QString shortLabel;  // the name without ".pdf", or "Untitled"
    QString tooltip;     // the full path, or the label when there is none
    bool hasDocument = false;
    bool dirty = false;  // has a document with unsaved edits
};

class DocumentTabBar;

// The "×" of a tab.
class _CloseButton : public QToolButton {
    Q_OBJECT
public:
    explicit _CloseButton(QWidget* parent = nullptr);
    void setDirty(bool dirty);
    bool isDirty() const { return _dirty; }

private:
    bool _dirty = false;
};

// One tab of the bar.
class _Tab : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tooltipDelayMs = 700;

    _Tab(DocumentTabBar* bar, QWidget* parent);

    void setEntry(const TabBarEntry& entry, bool active, bool closable);
    const TabBarEntry& entry() const { return _entry; }
    bool isActive() const { return _active; }
    bool isClosable() const { return _closable; }
    bool isHovered() const { return _hovered; }
    bool isCloseShown() const { return _closable && (_active || _hovered); }
    // The unsaved marker is drawn instead of the close button.
    bool isDotShown() const { return _entry.dirty && !isCloseShown(); }
    _CloseButton* closeButton() const { return _close; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void _setHovered(bool hovered);
    void _updateTrailing();

    DocumentTabBar* _bar;
    TabBarEntry _entry;
    bool _active = false;
    bool _closable = false;
    bool _hovered = false;  // the tab's only state
    _CloseButton* _close = nullptr;
    QTimer _tooltipTimer;
    QPoint _pressPos;
    bool _pressed = false;
    bool _dragging = false;
};

class DocumentTabBar : public QWidget {
    Q_OBJECT
public:
    explicit DocumentTabBar(QWidget* parent = nullptr);

    // The bar is shown when there is more than one tab, or the single tab has a document.
    static bool isShown(int tabCount, bool activeHasDocument) { return tabCount > 1 || activeHasDocument; }
    // A tab can be closed when more than one is open or it has a document.
    static bool isClosable(int tabCount, bool hasDocument) { return tabCount > 1 || hasDocument; }

    void refresh(const QList<TabBarEntry>& tabs, int activeIndex);

    // The tab widgets in display order.
    QList<_Tab*> tabWidgets() const;
    QToolButton* newTabButton() const { return _newTab; }

signals:
    void tabSelected(int id);
    void tabCloseRequested(int id);
    void newTabRequested();
    // The tab at `from` was dragged so that it ends up at `to`.
    void tabMoved(int from, int to);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class _Tab;
    void _layoutTabs();
    void _beginDrag(_Tab* tab, const QPoint& globalPos);
    void _dragTo(const QPoint& globalPos);
    void _endDrag();
    int _dropIndex() const;

    QScrollArea* _scroll = nullptr;
    QWidget* _strip = nullptr;
    QToolButton* _newTab = nullptr;
    QList<int> _order;  // tab ids in display order
    QHash<int, _Tab*> _tabs;

    // A drag in progress.
    QPointer<_Tab> _dragTab;
    int _dragFrom = -1;
    int _grabOffset = 0;  // pointer x inside the dragged tab
    QLabel* _ghost = nullptr;
};

}  // namespace vellumor
