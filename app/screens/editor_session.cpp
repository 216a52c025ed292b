// Session restore: the files open in the editor (each with its page, and
// which tab was active) are recorded whenever the open files or the active
// tab change and once more when the window closes for good; the next start
// without files reopens the ones that still exist. Unsaved edits, version
// histories, documents never saved to a file and viewer passwords are not
// kept.
#include <QFileInfo>
#include <QPointer>
#include <algorithm>

#include "screens/editor_screen.h"
#include "services/session_file.h"
#include "widgets/app_toast.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

namespace vellumor {

void EditorScreen::_writeSession() {
    if (!_host.restoreSession || _disposed || _sessionClosed || _restoringSession) return;
    Session session;
    const TabPtr active = _tabs->active();
    for (const TabPtr& tab : _tabs->tabs()) {
        const std::optional<QString> path = tab->doc->path();
        if (!tab->hasDocument() || !path || path->isEmpty() || !QFileInfo::exists(*path)) continue;
        if (tab == active) session.active = int(session.files.size());
        session.files.append({*path, std::max(1, tab->doc->currentPage)});
    }
    if (_lastSession && *_lastSession == session) return;
    _lastSession = session;
    SessionFile::write(session);
}

QCoro::Task<> EditorScreen::_restoreSession() {
    if (!_host.restoreSession) co_return;
    QPointer<EditorScreen> self(this);
    const std::optional<Session> session = SessionFile::read();
    if (!session || session->files.isEmpty()) {
        _restoringSession = false;
        co_return;
    }
    QStringList existing;
    int missing = 0;
    for (const SessionEntry& entry : session->files) {
        if (QFileInfo(entry.path).isFile())
            existing << entry.path;
        else
            ++missing;
    }
    co_await _openPaths(existing);
    if (!self || self->_disposed) co_return;
    _restoringSession = false;

    // Each reopened tab goes back to its page; the recorded tab shows.
    TabPtr toActivate;
    for (qsizetype i = 0; i < session->files.size(); ++i) {
        const SessionEntry& entry = session->files.at(i);
        for (const TabPtr& tab : _tabs->tabs()) {
            if (tab->doc->path() != entry.path || !tab->hasDocument()) continue;
            const int page = std::clamp(entry.page, 1, std::max(1, tab->doc->pageCount()));
            tab->doc->currentPage = page;
            if (page > 1) {
                _armPageRestore(tab, page);
                if (tab->viewer) tab->viewer->jumpToPage(page);
            }
            if (session->active == i) toActivate = tab;
            break;
        }
    }
    if (toActivate) _tabs->activate(toActivate.get());
    if (missing == 1)
        AppToast::warning(this, QStringLiteral("1 file from your last session could not be found."));
    else if (missing > 1)
        AppToast::warning(this, QStringLiteral("%1 files from your last session could not be found.").arg(missing));
    _rebuild();
    _writeSession();
}

}  // namespace vellumor
