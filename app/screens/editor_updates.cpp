// The update check as the user meets it: a quiet check at start-up that
// offers a newer release in a toast, "Check for updates..." that always says
// how it ended, and opening the download link in the browser.
#include <QClipboard>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "platform/url_opener.h"
#include "screens/editor_screen.h"
#include "services/update_service.h"
#include "widgets/app_toast.h"

namespace vellumor {

// Runs the quiet check at most once. It returns without a feed URL or a programVersion source, or
// when a service already exists. The existence test repeats after the version arrives, so
// overlapping calls still create a single UpdateService.
QCoro::Task<> EditorScreen::_startUpdateChecks() {
    QPointer<EditorScreen> self(this);
    if (_host.updateFeedUrl.isEmpty() || _updateService || !_services.programVersion) co_return;
    const auto programVersion = _services.programVersion;
    const QString version = co_await programVersion();
    if (!self || self->_disposed || _updateService) co_return;
    _updateService = new UpdateService(_host.updateFeedUrl, version, this);
    const std::optional<AppRelease> release = co_await _updateService->check(false);
    // A failure at start-up stays silent; only a newer release is worth a word.
    if (!self || self->_disposed || !release) co_return;
    // The URL is copied into the button's lambda, and the QPointer makes a click after the screen
    // is gone do nothing.
    const QString url = release->url;
    AppToast::info(this, QStringLiteral("Version %1 is available.").arg(release->version), QStringLiteral("Download"),
                   [self, url] {
                       if (self) self->openOrExplain(url);
                   });
}

QCoro::Task<> EditorScreen::_checkForUpdatesNow() {
    QPointer<EditorScreen> self(this);
    if (_host.updateFeedUrl.isEmpty()) {
        AppToast::info(this, QStringLiteral("This build does not check for updates; it is updated with the package "
                                            "or source it came from."));
        co_return;
    }
    // The service only exists once the start-up check has learned the program version, so an
    // earlier click gets this warning instead of a check.
    if (!_updateService) {
        AppToast::warning(this, QStringLiteral("Still working out this version. Try again in a moment."));
        co_return;
    }
    AppToast::info(this, QStringLiteral("Checking for updates..."));
    // Held as a QPointer and tested after the await, so a service destroyed while the check runs
    // is never read.
    QPointer<UpdateService> service = _updateService;
    const UpdateService::Outcome outcome = co_await service->checkWithOutcome(true);
    if (!self || self->_disposed || !service) co_return;
    if (outcome.failure) {
        AppToast::warning(this, QStringLiteral("Could not check for updates. ") + *outcome.failure);
        co_return;
    }
    if (!outcome.latest) {
        AppToast::success(this,
                          QStringLiteral("You are on the latest version (%1).").arg(service->currentVersion()));
        co_return;
    }
    // The link opens only when the host supplies offerUpdate, it returns true and the screen is
    // still alive.
    const AppRelease release = *outcome.latest;
    if (_services.offerUpdate && _services.offerUpdate(release) && self && !self->_disposed)
        openOrExplain(release.url);
}

// Only valid, absolute, strictly parsed URLs reach the opener. A missing opener or an exception
// thrown by it also gives false.
bool EditorScreen::openInBrowser(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !_services.urlOpener) return false;
    try {
        return _services.urlOpener->open(url);
    } catch (...) {
        return false;
    }
}

// When no browser opens, the link goes to the clipboard so the user can still paste it.
void EditorScreen::openOrExplain(const QString& link) {
    if (openInBrowser(link)) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(link);
    if (!_disposed)
        AppToast::warning(this, QStringLiteral("Could not open your browser. The link is on your clipboard: ") + link);
}

}  // namespace vellumor
