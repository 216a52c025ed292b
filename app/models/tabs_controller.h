#pragma once
// The list of open tabs and which one is active. There is always at least one
// tab: reading `active` on an empty list makes one, and closing the last tab
// replaces it by a new empty one.
//
// Tabs are held by shared ownership: a command keeps the tab it started on
// alive across its awaits even when the user closes it meanwhile (it then
// finds the tab disposed). Observable: operations that change the list or the
// active tab end with `changed()`. UI thread only.
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "models/document_tab.h"

namespace vellumor {

class TabsController : public QObject {
    Q_OBJECT
public:
    using TabPtr = std::shared_ptr<DocumentTab>;
    // Gives a freshly constructed tab the parts that live above the model
    // layer (its viewer controller, renderer …). Runs before `onTabCreated`.
    using PartsFactory = std::function<void(DocumentTab&)>;

    explicit TabsController(PartsFactory partsFactory = {}, QObject* parent = nullptr);
    ~TabsController() override;

    // In display order; a copy of the list.
    QList<TabPtr> tabs() const { return _tabs; }
    int count() const { return int(_tabs.size()); }
    int activeIndex() const { return _activeIndex; }
    int nextId() const { return _nextId; }

    // Called with every tab `_create` makes (the editor subscribes to its document).
    std::function<void(DocumentTab&)> onTabCreated;

    // The active tab; makes the first one when there is none (no notification).
    TabPtr active();
    // At most one tab, and the active one has no document.
    bool isSingleEmpty();
    // The tabs with a document that has unsaved edits, in list order.
    QList<TabPtr> dirty() const;
    int indexOf(const DocumentTab* tab) const;

    // A new tab, appended and made active.
    TabPtr open();
    // The tab a file should be loaded into: the empty starting tab when that
    // is all there is and no load into it is running, otherwise a new one.
    TabPtr openForFile();
    void activate(const DocumentTab* tab);
    void activateIndex(int i);
    // Moves the active position by `delta`, wrapping at both ends.
    void step(int delta);
    // Moves the tab at `from` so that it ends up at `to`; the active tab stays active.
    void move(int from, int to);
    // Removes and disposes the tab; ignored when it is not in the list.
    void close(const DocumentTab* tab);
    // Disposes every tab and empties the list.
    void dispose();

signals:
    void changed();

private:
    TabPtr _create();

    PartsFactory _partsFactory;
    QList<TabPtr> _tabs;
    int _activeIndex = 0;
    int _nextId = 1;
    bool _disposed = false;
};

}  // namespace vellumor
