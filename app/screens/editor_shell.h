#pragma once
// The editor's shell widgets put into the frame: the toolbar, the document
// tab bar, the find bar of each tab, the tools sidebar and the welcome page,
// with the keyboard table around the whole screen. Every widget is brought in
// line with the editor's state in `refresh()`, which the screen calls from its
// own refresh; the widgets' gestures come back here and run commands.
//
// Also the commands that have no other home: find (open, type with the
// debounce, run, case, close, step), the version history dialog, tab
// switching from the keyboard, Escape and the panel toggles. Commands of other
// families are registered on `commands()` by their own files; until one is, its
// button and row answer with the info toast "Coming soon".
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>

#include "models/tabs_controller.h"
#include "widgets/editor_commands.h"

namespace vellumor {

class DocumentSearchBar;
class DocumentTabBar;
class EditorScreen;
class EditorToolbar;
class ToolsSidebar;
class WelcomeView;

class EditorShell : public QObject {
    Q_OBJECT
public:
    using TabPtr = std::shared_ptr<DocumentTab>;
    static constexpr int searchDebounceMs = 320;

    explicit EditorShell(EditorScreen* screen);
    ~EditorShell() override;

    void refresh();
    CommandDispatcher& commands() { return _commands; }
    void run(EditorCommand command) { _commands.run(command); }

    // Whether the start-up probe found openssl (certificates need it).
    bool opensslFound = false;
    // Whether a secret store answered at start-up (the assistant keeps its
    // keys there). Asked once, off the UI thread; false until it answers.
    bool secretStoreAvailable = false;

    // --- Find -----------------------------------------------------------------
    void _openSearch();
    void _onSearchChanged(const QString& text);
    void _runSearch(const TabPtr& tab);
    void _setSearchCaseSensitive(bool value);
    void _closeSearch();
    void _nextMatch();
    void _previousMatch();

    // --- History, view, tabs ----------------------------------------------------
    QCoro::Task<> _showVersionHistory();
    void _toggleThumbnails();
    void _toggleSidebar();
    void _checkForUpdatesNow();
    QCoro::Task<> _setDefaultPdfApp();
    void _escape();

    EditorToolbar* toolbar() const { return _toolbar; }
    DocumentTabBar* tabBar() const { return _tabBar; }
    ToolsSidebar* sidebar() const { return _sidebar; }
    WelcomeView* welcome() const { return _welcome; }
    // The find bar of a tab, while it exists.
    DocumentSearchBar* searchBarOf(int tabId) const { return _searchBars.value(tabId).data(); }

private:
    void _registerCommands();
    QCoro::Task<> _probeSecretStore();
    void _refreshSearchBars(const TabPtr& active);
    TabPtr _tabById(int id) const;

    QPointer<EditorScreen> _screen;
    CommandDispatcher _commands;
    EditorToolbar* _toolbar = nullptr;
    DocumentTabBar* _tabBar = nullptr;
    ToolsSidebar* _sidebar = nullptr;
    WelcomeView* _welcome = nullptr;
    QHash<int, QPointer<DocumentSearchBar>> _searchBars;
};

}  // namespace vellumor
