#pragma once
// The tab's busy state for one command that drives it itself (rather than
// through the apply step): set when made, cleared with its progress and
// cancel request when the command ends, on every path.
#include <QPointer>
#include <optional>

#include "screens/editor_screen.h"

namespace vellumor {

class BusyScope {
public:
    BusyScope(EditorScreen* screen, EditorScreen::TabPtr tab, const QString& message,
              std::optional<double> progress = std::nullopt)
        : _screen(screen), _tab(std::move(tab)) {
        _tab->busy = true;
        _tab->busyMessage = message;
        _tab->busyProgress = progress;
        _tab->cancelRequested = false;
        _screen->_rebuild();
    }
    ~BusyScope() { end(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    void end() {
        if (_ended) return;
        _ended = true;
        _tab->busy = false;
        _tab->busyProgress.reset();
        _tab->cancelRequested = false;
        if (_screen && !_screen->isDisposed()) _screen->_rebuild();
    }

private:
    QPointer<EditorScreen> _screen;
    EditorScreen::TabPtr _tab;
    bool _ended = false;
};

}  // namespace vellumor
