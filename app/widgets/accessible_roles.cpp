/*
 * Gives screen readers meaningful roles for Vellumor's custom widgets through a factory that Qt
 * consults when it builds a widget's accessible interface. Document tabs become selectable page
 * tabs, the viewer a document, and the tab strip a page tab list. The thumbnail list gets one
 * virtual list item per page. Those items have no QObject, so the list interface creates and
 * registers them on demand and caches their ids by page index. It drops the items past the page
 * count when accessibleThumbnailTilesChanged is called.
 */
#include "widgets/accessible_roles.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QWindow>

#include "widgets/document_tab_bar.h"
#include "widgets/thumbnails/thumbnail_list_view.h"

namespace vellumor {

namespace {

// --- Document tabs ---------------------------------------------------------------

// One document tab: a page tab named by its document, selected when active,
// described by the file's path; "press" switches to it.
class AccessibleDocumentTab : public QAccessibleWidget {
public:
    explicit AccessibleDocumentTab(_Tab* tab) : QAccessibleWidget(tab, QAccessible::PageTab) {}

    QString text(QAccessible::Text t) const override {
        const _Tab* tab = static_cast<const _Tab*>(widget());
        if (t == QAccessible::Name) return tab->entry().shortLabel;
        if (t == QAccessible::Description) return tab->entry().tooltip;
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Selected follows whether this tab's document is the active one, so a reader can announce
        // the current tab.
        s.selected = static_cast<const _Tab*>(widget())->isActive();
        return s;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    // Press clicks the tab widget, as a mouse click would; any other action goes to the base
    // class.
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<_Tab*>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

// --- Page thumbnails -------------------------------------------------------------

// One painted tile of the thumbnail list.
class AccessibleThumbnailTile : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds only the list and a page index; everything it reports is computed from the list on
    // each call, so a tile stays correct across scrolling and re-layout.
    AccessibleThumbnailTile(ThumbnailListView* list, int index) : _list(list), _index(index) {}

    // Invalid once the list is destroyed (the QPointer clears) or the page count drops to this
    // index or below.
    bool isValid() const override { return _list && _index < _list->count(); }
    // The tile has no backing QObject and exists only as this interface, registered with Qt by the
    // list interface.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return _list ? _list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(_list.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return QStringLiteral("Page %1").arg(_index + 1);
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect tile = _list->tileRect(_index);
        // tileRect is in viewport coordinates; only its corner is mapped, so the size is kept and
        // the rectangle comes out in screen coordinates.
        return QRect(_list->viewport()->mapToGlobal(tile.topLeft()), tile.size());
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        s.selected = _list->isTileSelected(_index);
        s.focused = _list->hasFocus() && _index == _list->currentIndex();
        s.disabled = !_list->isEnabled();
        s.invisible = !_list->isVisible();
        // Offscreen means scrolled out of the viewport, even while the list itself is visible.
        s.offscreen = !_list->viewport()->rect().intersects(_list->tileRect(_index));
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // A tile past the current page count ignores the request.
        if (action == pressAction() && isValid()) _list->activateTile(_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<ThumbnailListView> _list;
    int _index;
};

// The thumbnail list: one item per page instead of one unnamed surface.
class AccessibleThumbnailList : public QAccessibleWidget {
public:
    explicit AccessibleThumbnailList(ThumbnailListView* list) : QAccessibleWidget(list, QAccessible::List) {}
    // Registered tile interfaces belong to Qt's registry, so they are deleted explicitly along
    // with the list's own interface.
    ~AccessibleThumbnailList() override { retireFrom(0); }

    ThumbnailListView* list() const { return static_cast<ThumbnailListView*>(widget()); }

    int childCount() const override { return list()->count(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Reuses the cached interface, so a reader sees one stable object per page across queries.
        if (const auto it = _tiles.constFind(index); it != _tiles.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* tile = new AccessibleThumbnailTile(list(), index);
        // Registration transfers ownership to Qt and returns an id; the id is kept rather than the
        // pointer.
        _tiles.insert(index, QAccessible::registerAccessibleInterface(tile));
        return tile;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // Only tiles already created through child() are cached, which covers every tile interface
        // handed out.
        for (auto it = _tiles.constBegin(); it != _tiles.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child) return it.key();
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint pos = list()->viewport()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (list()->tileRect(i).contains(pos)) return child(i);
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        // A current index outside the pages yields null through child()'s range check.
        return list()->hasFocus() ? child(list()->currentIndex()) : nullptr;
    }

    // Drops the items of tiles at or past `count`.
    void retireFrom(int count) {
        for (auto it = _tiles.begin(); it != _tiles.end();) {
            if (it.key() >= count) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = _tiles.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // Maps page index to registry id; it is mutable because the const child() fills it lazily.
    mutable QHash<int, QAccessible::Id> _tiles;
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    // Returning null leaves other objects to Qt's default interfaces; the widget check comes
    // before the static_casts below.
    if (!object || !object->isWidgetType()) return nullptr;
    if (className == QLatin1String("vellumor::_Tab")) return new AccessibleDocumentTab(static_cast<_Tab*>(object));
    if (className == QLatin1String("vellumor::ThumbnailListView"))
        return new AccessibleThumbnailList(static_cast<ThumbnailListView*>(object));
    // The viewer shows one document: a document, not an anonymous surface.
    if (className == QLatin1String("vellumor::PdfViewer"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Document);
    // The tab strip is a plain QWidget, recognized by its object name rather than its class.
    if (className == QLatin1String("QWidget") && object->objectName() == QLatin1String("DocumentTabStrip"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::PageTabList);
    return nullptr;
}

AccessibleThumbnailList* listInterface(ThumbnailListView* list) {
    // dynamic_cast, because the interface Qt returns for the list may be of another type, for
    // instance when the factory was never installed.
    return dynamic_cast<AccessibleThumbnailList*>(QAccessible::queryAccessibleInterface(list));
}

}  // namespace

void installAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* accessibleThumbnailTile(ThumbnailListView* list, int index) {
    AccessibleThumbnailList* iface = listInterface(list);
    return iface ? iface->child(index) : nullptr;
}

void accessibleThumbnailTilesChanged(ThumbnailListView* list) {
    if (AccessibleThumbnailList* iface = listInterface(list)) {
        // Call this after the page count changes: interfaces past the new count are deleted, and
        // ObjectReorder tells readers to query the children again. Tiles below the count are kept,
        // since their names come from their index.
        iface->retireFrom(list->count());
        QAccessibleEvent event(iface, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace vellumor
