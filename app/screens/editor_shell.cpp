/*
 * Builds the editor's toolbar, tab bar, sidebar and welcome page into the screen's slots and sends
 * their signals, and the keyboard shortcuts, through one command dispatcher to handlers here or on
 * the screen. refresh() copies the screen's state into each widget's state struct on every pass,
 * and keeps one find bar per tab that has find open, showing only the active tab's bar. Typing in
 * a find bar is debounced on a single timer owned by the screen. Search state (query, case flag,
 * result, open flag) lives on each tab, so switching tabs keeps each tab's find.
 */
#include "screens/editor_shell.h"

#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/mac_integration.h"
#include "screens/editor_screen.h"
#include "services/native_pdf_service.h"
#include "services/secret_store.h"
#include "widgets/app_toast.h"
#include "widgets/document_search_bar.h"
#include "widgets/document_tab_bar.h"
#include "widgets/editor_toolbar.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/pdf_viewer/search_result.h"
#include "widgets/tools_sidebar.h"
#include "widgets/version_history_dialog.h"
#include "widgets/welcome_view.h"

namespace vellumor {

namespace {

// Puts `child` as the only content of a frame slot.
void fillSlot(QWidget* slot, QWidget* child) {
    // A slot that has a non-vertical layout or no layout gets a fresh vertical one with no margins
    // or spacing; a slot that already has a vertical layout keeps its children, so a new child is
    // added next to them.
    auto* layout = qobject_cast<QVBoxLayout*>(slot->layout());
    if (!layout) {
        delete slot->layout();
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    child->setParent(slot);
    layout->addWidget(child);
}

}  // namespace

EditorShell::EditorShell(EditorScreen* screen) : QObject(screen), _screen(screen) {
    // Checked once here: openssl must be on the PATH, and the sidebar reads this flag on every
    // refresh without checking again.
    opensslFound = !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty();
    // The coroutine runs until its first await; the secret-store answer arrives later and triggers
    // its own refresh.
    _probeSecretStore();

    _toolbar = new EditorToolbar;
    fillSlot(screen->toolbarSlot(), _toolbar);
    _tabBar = new DocumentTabBar;
    fillSlot(screen->tabBarSlot(), _tabBar);
    _sidebar = new ToolsSidebar;
    fillSlot(screen->sidebarSlot(), _sidebar);
    // The welcome page's open button goes through the same dispatcher as the toolbar's open
    // command.
    _welcome = new WelcomeView([this] { run(EditorCommand::openFile); });
    fillSlot(screen->welcomeSlot(), _welcome);

    connect(_toolbar, &EditorToolbar::commandTriggered, this, &EditorShell::run);
    connect(_sidebar, &ToolsSidebar::commandTriggered, this, &EditorShell::run);
    // Ids come from the bar and are looked up again, so an id with no matching tab does nothing.
    connect(_tabBar, &DocumentTabBar::tabSelected, this, [this](int id) {
        if (const TabPtr tab = _tabById(id)) _screen->tabs().activate(tab.get());
    });
    connect(_tabBar, &DocumentTabBar::tabCloseRequested, this, [this](int id) {
        const TabPtr tab = _tabById(id);
        if (!tab) return;
        // The tab is made active first so the question is about what is shown.
        _screen->_closeTab(tab);
    });
    connect(_tabBar, &DocumentTabBar::newTabRequested, this, [this] { run(EditorCommand::newTab); });
    // The bar's indices are passed to the tabs controller unchanged.
    connect(_tabBar, &DocumentTabBar::tabMoved, this, [this](int from, int to) { _screen->tabs().move(from, to); });

    _registerCommands();
    // Shortcuts also go through run(), so keys, toolbar and sidebar trigger the same handlers.
    installEditorShortcuts(screen, [this](EditorCommand command) { run(command); });
}

EditorShell::~EditorShell() = default;

// Linear search over the open tabs; null when no tab has the id.
EditorShell::TabPtr EditorShell::_tabById(int id) const {
    for (const TabPtr& tab : _screen->tabs().tabs())
        if (tab->id == id) return tab;
    return nullptr;
}

void EditorShell::_registerCommands() {
    using C = EditorCommand;
    EditorScreen* s = _screen;
    // Runs for any command that has no handler registered.
    _commands.setFallback([this](EditorCommand) {
        if (_screen) AppToast::info(_screen, QStringLiteral("Coming soon"));
    });
    _commands.setHandler(C::undo, [s] { s->_undo(); });
    _commands.setHandler(C::redo, [s] { s->_redo(); });
    _commands.setHandler(C::versionHistory, [this] { _showVersionHistory(); });
    // Each zoom command changes the zoom by a fixed 0.25, up or down.
    _commands.setHandler(C::zoomIn, [s] { s->_zoomBy(+0.25); });
    _commands.setHandler(C::zoomOut, [s] { s->_zoomBy(-0.25); });
    _commands.setHandler(C::toggleThumbnails, [this] { _toggleThumbnails(); });
    _commands.setHandler(C::toggleSidebar, [this] { _toggleSidebar(); });
    _commands.setHandler(C::openSearch, [this] { _openSearch(); });
    _commands.setHandler(C::nextMatch, [this] { _nextMatch(); });
    _commands.setHandler(C::previousMatch, [this] { _previousMatch(); });
    _commands.setHandler(C::nextTab, [s] { s->tabs().step(+1); });
    _commands.setHandler(C::previousTab, [s] { s->tabs().step(-1); });
    const C numbered[] = {C::activateTab1, C::activateTab2, C::activateTab3, C::activateTab4,
                          C::activateTab5, C::activateTab6, C::activateTab7, C::activateTab8};
    // The numbered commands map to 0-based indices: activateTab1 activates index 0 and
    // activateTab8 activates index 7; i is captured by value.
    for (int i = 0; i < 8; ++i) _commands.setHandler(numbered[i], [s, i] { s->tabs().activateIndex(i); });
    // With five tabs this activates index 4.
    _commands.setHandler(C::activateLastTab, [s] { s->tabs().activateIndex(s->tabs().count() - 1); });
    _commands.setHandler(C::checkForUpdates, [this] { _checkForUpdatesNow(); });
    _commands.setHandler(C::setDefaultPdfApp, [this] { _setDefaultPdfApp(); });
    _commands.setHandler(C::escape, [this] { _escape(); });
    // The screen's command families register their handlers into this same dispatcher.
    s->_registerFileCommands(_commands);
    s->_registerPageCommands(_commands);
    s->_registerConvertCommands(_commands);
    s->_registerFinishCommands(_commands);
    s->_registerSignatureCommands(_commands);
}

QCoro::Task<> EditorShell::_probeSecretStore() {
    QPointer<EditorShell> self(this);
    const bool available = co_await SecretStore::isAvailable();
    // The shell or the screen may be gone by the time the await returns; both are checked before
    // state is touched.
    if (!self || !self->_screen) co_return;
    self->secretStoreAvailable = available;
    self->_screen->refresh();
}

// --- Refresh ------------------------------------------------------------------------------

void EditorShell::refresh() {
    if (!_screen) return;
    TabsController& tabs = _screen->tabs();
    const TabPtr active = tabs.active();
    // The active tab is dereferenced with no check, so a tab must always be active when refresh
    // runs.
    const DocumentController& doc = *active->doc;
    const bool hasDocument = active->hasDocument();
    const ToolStatus tools = NativePdfService::status();

    ToolbarState toolbar;
    toolbar.hasDocument = hasDocument;
    toolbar.title = doc.title();
    toolbar.index = doc.index();
    // Without a document the version count is 0, and the sidebar reuses this value below.
    toolbar.versionCount = hasDocument ? doc.versionCount() : 0;
    toolbar.showThumbnails = _screen->_showThumbnails;
    toolbar.showSidebar = _screen->_showSidebar;
    _toolbar->refresh(toolbar);

    SidebarState sidebar;
    sidebar.hasDocument = hasDocument;
    sidebar.currentPage = doc.currentPage;
    sidebar.pageCount = doc.pageCount();
    // Stays 0 until the tab's document info has been inspected.
    sidebar.annotationCount = active->info ? active->info->annotationCount : 0;
    sidebar.placement = active->mode;
    sidebar.popplerAvailable = tools.popplerAvailable;
    sidebar.ocrAvailable = tools.ocrAvailable;
    sidebar.tabCount = tabs.count();
    sidebar.opensslFound = opensslFound;
    sidebar.secretStoreAvailable = secretStoreAvailable;
    sidebar.versionCount = toolbar.versionCount;
#ifdef Q_OS_MACOS
    // Set only in macOS builds.
    sidebar.isMacOS = true;
#endif
    _sidebar->refresh(sidebar);

    QList<TabBarEntry> entries;
    for (const TabPtr& tab : tabs.tabs()) {
        TabBarEntry e;
        e.id = tab->id;
        e.shortLabel = tab->shortLabel();
        // A tab whose document has no path shows its label as the tooltip.
        e.tooltip = tab->doc->path().value_or(tab->label());
        e.hasDocument = tab->hasDocument();
        // The dirty mark is shown only for tabs that hold a document.
        e.dirty = e.hasDocument && tab->doc->dirty();
        entries.append(e);
    }
    _tabBar->refresh(entries, tabs.activeIndex());

    // The welcome page is refreshed only while the active tab has no document.
    if (!hasDocument) _welcome->refresh(tools);
    _refreshSearchBars(active);
}

void EditorShell::_refreshSearchBars(const TabPtr& active) {
    // Bars of tabs that are gone, or whose find was closed, go.
    for (auto it = _searchBars.begin(); it != _searchBars.end();) {
        const TabPtr tab = _tabById(it.key());
        // A bar is removed when its widget is gone, when its tab is closed, when find was closed,
        // or when the tab no longer holds a document; delete on a null pointer does nothing.
        if (!it.value() || !tab || !tab->searchOpen || !tab->hasDocument()) {
            delete it.value().data();
            it = _searchBars.erase(it);
        } else {
            // Bars that remain stay in the find slot; only the active tab's bar is visible.
            it.value()->setVisible(tab == active);
            ++it;
        }
    }
    if (!active->searchOpen || !active->hasDocument()) return;
    // operator[] adds an empty pointer for a tab seen for the first time, so the null test below
    // decides between updating a bar and creating one.
    QPointer<DocumentSearchBar>& bar = _searchBars[active->id];
    if (bar) {
        bar->refresh(active->searchQuery, active->searchCaseSensitive, active->searchResult.get());
        bar->setVisible(true);
        return;
    }
    DocumentSearchBar::Callbacks callbacks;
    callbacks.onChanged = [this](const QString& text) { _onSearchChanged(text); };
    callbacks.onCaseChanged = [this](bool value) { _setSearchCaseSensitive(value); };
    callbacks.onNext = [this] { _nextMatch(); };
    callbacks.onPrevious = [this] { _previousMatch(); };
    // Submit searches the active tab at once and does not wait for the debounce.
    callbacks.onSubmit = [this] {
        if (_screen) _runSearch(_screen->tabs().active());
    };
    callbacks.onClose = [this] { _closeSearch(); };
    bar = new DocumentSearchBar(active->searchQuery, active->searchCaseSensitive, active->searchResult.get(),
                                callbacks);
    // The find slot keeps its vertical layout, so bars for several tabs sit in it together, and
    // visibility decides which one shows.
    fillSlot(_screen->findBarSlot(), bar);
    bar->show();
}

// --- Find ----------------------------------------------------------------------------------

void EditorShell::_openSearch() {
    const TabPtr tab = _screen->tabs().active();
    // Find opens only on a tab with a document; its bar is created on the next refresh.
    if (!tab->hasDocument()) return;
    tab->searchOpen = true;
    _screen->_rebuild();
}

void EditorShell::_onSearchChanged(const QString& text) {
    if (_screen->_searchDebounce) _screen->_searchDebounce->stop();
    const TabPtr tab = _screen->tabs().active();
    tab->searchQuery = text;
    // An empty or whitespace-only query clears the results at once, with no wait.
    if (text.trimmed().isEmpty()) {
        tab->clearSearch();
        _screen->_rebuild();
        return;
    }
    // The search runs in the tab the text was typed in, even when the user
    // switched tabs meanwhile.
    if (!_screen->_searchDebounce) {
        // Created on first use, parented to the screen and single-shot.
        _screen->_searchDebounce = new QTimer(_screen);
        _screen->_searchDebounce->setSingleShot(true);
    }
    QTimer* timer = _screen->_searchDebounce;
    // Drops the previous keystroke's timeout handler, so only the latest text triggers a search.
    timer->disconnect(this);
    // A weak pointer, so a pending search does not keep a closed tab alive; the handler checks
    // that the tab and the screen still exist.
    std::weak_ptr<DocumentTab> remembered = tab;
    connect(timer, &QTimer::timeout, this, [this, remembered] {
        const TabPtr tab = remembered.lock();
        if (_screen && !_screen->isDisposed() && tab && !tab->isDisposed()) _runSearch(tab);
    });
    // Restarting resets the countdown: typing "abc" quickly runs one search searchDebounceMs after
    // the last key.
    timer->start(searchDebounceMs);
}

void EditorShell::_runSearch(const TabPtr& tab) {
    // The old result is cleared before it is replaced or dropped.
    if (tab->searchResult) tab->searchResult->clear();
    const QString query = tab->searchQuery.trimmed();
    // A search needs a non-empty trimmed query, a document and a viewer; otherwise the tab ends up
    // with no result.
    if (!query.isEmpty() && tab->hasDocument() && tab->viewer)
        tab->searchResult = tab->viewer->searchText(query, tab->searchCaseSensitive);
    else
        tab->searchResult.reset();
    _screen->_rebuild();
}

void EditorShell::_setSearchCaseSensitive(bool value) {
    const TabPtr tab = _screen->tabs().active();
    tab->searchCaseSensitive = value;
    // Changing case sensitivity searches again at once, with no debounce.
    _runSearch(tab);
}

void EditorShell::_closeSearch() {
    // Stops a pending search so results do not come back after find is closed.
    if (_screen->_searchDebounce) _screen->_searchDebounce->stop();
    const TabPtr tab = _screen->tabs().active();
    tab->searchOpen = false;
    tab->clearSearch();
    _screen->_rebuild();
}

void EditorShell::_nextMatch() {
    // Does nothing when the active tab has no search result.
    if (const auto& result = _screen->tabs().active()->searchResult) result->nextMatch();
}

void EditorShell::_previousMatch() {
    if (const auto& result = _screen->tabs().active()->searchResult) result->previousMatch();
}

// --- History, view, program -------------------------------------------------------------------

void EditorShell::_showVersionHistory() {
    const TabPtr tab = _screen->tabs().active();
    const DocumentController& doc = *tab->doc;
    if (!tab->hasDocument()) return;
    VersionHistoryView view;
    for (const DocumentVersion& v : doc.versions()) view.versions.append({v.label(), v.timestamp(), v.sizeInBytes()});
    view.index = doc.index();
    view.discardedVersions = doc.discardedVersions();
    view.historyBytes = doc.historyBytes();
    QPointer<EditorScreen> screen = _screen;
    // The dialog is modal; while it is open, the screen may be destroyed or the tab closed, which
    // is why both are checked again after it returns.
    const std::optional<int> chosen = VersionHistoryDialog::choose(view, _screen);
    if (!screen || !chosen || tab->isDisposed()) return;
    if (!tab->doc->jumpToVersion(*chosen)) return;  // the current row changes nothing
    AppToast::info(screen, QStringLiteral("Restored: ") + view.versions.at(*chosen).label);
    // Passes the restored version's bytes to _refreshInfo so the tab's info follows the restored
    // version.
    screen->_refreshInfo(tab, *tab->doc->bytes());
}

void EditorShell::_toggleThumbnails() {
    _screen->_showThumbnails = !_screen->_showThumbnails;
    const TabPtr tab = _screen->tabs().active();
    // Previews are rendered only when the panel is being turned on for a tab that has a document,
    // no previews yet and no render in progress, and only when a render service is set.
    if (_screen->_showThumbnails && tab->hasDocument() && tab->thumbnails.isEmpty() && !tab->thumbnailsLoading &&
        _screen->services().renderThumbnails)
        _screen->services().renderThumbnails(tab, *tab->doc->bytes());
    _screen->_rebuild();
}

void EditorShell::_toggleSidebar() {
    _screen->_showSidebar = !_screen->_showSidebar;
    _screen->_rebuild();
}

void EditorShell::_checkForUpdatesNow() {
    // The update service is created once the program's version is known; it
    // does not exist yet in this build.
    AppToast::warning(_screen, QStringLiteral("Still working out this version. Try again in a moment."));
}

QCoro::Task<> EditorShell::_setDefaultPdfApp() {
    // The screen is held through a QPointer so that toasts after an await are skipped once the
    // screen is gone.
    QPointer<EditorScreen> screen = _screen;
    if (co_await MacIntegration::isDefaultPdfApp()) {
        if (screen) AppToast::info(screen, QStringLiteral("Vellumor already opens PDFs by default."));
        co_return;
    }
    const bool nowDefault = co_await MacIntegration::isDefaultPdfApp();
    if (!screen) co_return;
    if (nowDefault)
        AppToast::success(screen, QStringLiteral("PDFs now open in Vellumor."));
    else
        AppToast::error(screen, QStringLiteral("macOS would not change the default. You can set it in Finder: "
                                               "right-click a PDF, Get Info, Open with, then Change All."));
}

void EditorShell::_escape() {
    const TabPtr tab = _screen->tabs().active();
    // Escape first leaves a signature or stamp placement and gives the mouse wheel back to the
    // viewer; only when no placement is active does it close find, so with both active it takes
    // two presses.
    if (tab->mode != PlacementMode::none) {
        tab->mode = PlacementMode::none;
        tab->pendingSignature.reset();
        tab->pendingStamp.reset();
        if (tab->viewer) tab->viewer->setWheelClaimed(false);
        _screen->_rebuild();
        return;
    }
    if (tab->searchOpen) _closeSearch();
}

}  // namespace vellumor
