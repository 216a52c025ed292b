/*
 * Keeps an ordered list of shared tabs plus an active index, and makes every tab through _create
 * so each gets its parts and the creation hook before anyone uses it. The mutators that change the
 * list or the selection adjust _activeIndex so the selection stays on the same or a neighbouring
 * tab, then emit changed. active and close refill an empty list, so a tab is always there. dispose
 * disposes each tab once and drops all signal connections; the destructor calls it.
 */
#include "models/tabs_controller.h"

#include <algorithm>

namespace vellumor {

TabsController::TabsController(PartsFactory partsFactory, QObject* parent)
    : QObject(parent), _partsFactory(std::move(partsFactory)) {}

TabsController::~TabsController() { dispose(); }

TabsController::TabPtr TabsController::_create() {
    // _nextId only grows, so a closed tab's id is never handed out again.
    auto tab = std::make_shared<DocumentTab>(_nextId++);
    if (_partsFactory) _partsFactory(*tab);
    if (onTabCreated) onTabCreated(*tab);
    return tab;
}

TabsController::TabPtr TabsController::active() {
    if (_tabs.isEmpty()) {
        _tabs.append(_create());
        _activeIndex = 0;
    }
    return _tabs.at(std::clamp(_activeIndex, 0, count() - 1));
}

bool TabsController::isSingleEmpty() { return count() <= 1 && !active()->hasDocument(); }

QList<TabsController::TabPtr> TabsController::dirty() const {
    QList<TabPtr> result;
    for (const TabPtr& tab : _tabs)
        if (tab->hasDocument() && tab->doc->dirty()) result.append(tab);
    return result;
}

int TabsController::indexOf(const DocumentTab* tab) const {
    for (int i = 0; i < count(); ++i)
        if (_tabs.at(i).get() == tab) return i;
    return -1;
}

TabsController::TabPtr TabsController::open() {
    TabPtr tab = _create();
    _tabs.append(tab);
    _activeIndex = count() - 1;
    emit changed();
    return tab;
}

TabsController::TabPtr TabsController::openForFile() {
    // A tab that is still loading is not empty: it is promised to its document.
    return isSingleEmpty() && !active()->busy ? active() : open();
}

void TabsController::activate(const DocumentTab* tab) { activateIndex(indexOf(tab)); }

void TabsController::activateIndex(int i) {
    if (i < 0 || i >= count() || i == _activeIndex) return;
    _activeIndex = i;
    emit changed();
}

void TabsController::step(int delta) {
    if (count() <= 1) return;
    const int n = count();
    // The double modulo keeps negative steps in range: with 3 tabs, index 0 and delta -1 give ((-1
    // % 3) + 3) % 3 = 2, the last tab.
    _activeIndex = ((_activeIndex + delta) % n + n) % n;
    emit changed();
}

void TabsController::move(int from, int to) {
    if (from == to || from < 0 || from >= count()) return;
    // The active tab is captured before the list changes and looked up again afterwards, so it
    // stays active however the indices shift.
    const TabPtr current = active();
    const TabPtr moved = _tabs.takeAt(from);
    // to is clamped against the shortened list, so any large value appends at the end.
    _tabs.insert(std::clamp(to, 0, count()), moved);
    _activeIndex = indexOf(current.get());
    emit changed();
}

void TabsController::close(const DocumentTab* tab) {
    const int i = indexOf(tab);
    if (i < 0) return;
    const TabPtr removed = _tabs.takeAt(i);
    removed->dispose();
    if (_tabs.isEmpty()) {
        _tabs.append(_create());
        _activeIndex = 0;
    } else {
        // With tabs A B C and B active (1), closing A shifts the index to 0, which is still B.
        // Closing B leaves the index at 1, so C becomes active. Closing C, the last tab, while it
        // is active clamps the index to the new last tab.
        if (_activeIndex >= count()) _activeIndex = count() - 1;
        else if (i < _activeIndex) --_activeIndex;
    }
    emit changed();
}

void TabsController::dispose() {
    if (_disposed) return;
    _disposed = true;
    for (const TabPtr& tab : std::as_const(_tabs)) tab->dispose();
    _tabs.clear();
    // Cuts every connection from this object's signals, so no receiver hears anything during
    // teardown.
    disconnect(this, nullptr, nullptr, nullptr);
}

}  // namespace vellumor
