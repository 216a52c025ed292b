#pragma once
// The editor: the program's one screen. The widget is also its own state
// object (EditorScreenState): editor-wide fields live here, per-document state
// lives on the tabs. The implementation is split by feature: editor_screen.cpp
// holds the frame, the listeners and the apply step; each family of commands
// has a file of its own (editor_undo.cpp, …).
//
// Widgets take their values from the state in one refresh() path, coalesced to
// once per event-loop turn ("rebuild"). A command is a coroutine on the UI
// thread that keeps the tab it started on and checks after every await that
// the editor still exists.
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "main/app_host.h"
#include "models/tabs_controller.h"
#include "platform/file_chooser.h"
#include "platform/window_manager.h"
#include "widgets/dialog_results.h"
#include "widgets/signature_dialogs/signature_dialog.h"

class QStackedWidget;
namespace channel {
class MethodChannel;
}

namespace vellumor {

class BusyOverlay;
class CommandDispatcher;
class DocumentArea;
class DropOverlay;
class EditorShell;
class PageThumbnailsPanel;
class PdfViewer;
class PrintService;
struct PdfTextSelection;

class EditorScreen : public QWidget, public WindowListener {
    Q_OBJECT
public:
    // Toolbar, tab bar, find bar, sidebar, welcome page and the shortcuts that fill the frame's slots.
    std::unique_ptr<EditorShell> _shell;

    using TabPtr = std::shared_ptr<DocumentTab>;

    // Operations the frame calls through. The constructor sets the program's
    // own; tests replace them with fakes.
    struct Services {
        // Page count, sizes, rotations and annotations of a document, off the UI thread.
        std::function<QCoro::Task<DocumentInfo>(QByteArray)> inspect;
        // Re-renders a tab's page previews (does nothing while the panel is hidden).
        std::function<void(TabPtr, QByteArray)> renderThumbnails;
        // Renders one page's preview again; none when it could not be made.
        std::function<QCoro::Task<std::optional<PageThumbnail>>(TabPtr, QByteArray, int)> renderPagePreview;
        // The open and save dialogs, and the print dialog.
        std::shared_ptr<FileChooser> files;
        std::shared_ptr<PrintService> printer;
        // The unsaved-changes question about the named document: "save",
        // "discard", "cancel", or none when it was dismissed.
        std::function<std::optional<QString>(QString name)> askUnsaved;
        // The page-range dialog: the chosen 0-based pages ascending, or none.
        std::function<std::optional<QList<int>>(int pageCount, QString title, QString actionLabel,
                                                QSet<int> initialSelection)>
            pickPages;
        // The option dialogs of the convert and finish commands: none when cancelled.
        std::function<std::optional<FormResult>(QList<FormFieldInfo> fields)> askForm;
        std::function<std::optional<OcrOptions>(QStringList languages)> askOcr;
        std::function<std::optional<WatermarkResult>()> askWatermark;
        std::function<std::optional<PasswordResult>()> askPassword;
        // Shows a text (with its counts and "Copy") until the user closes it.
        std::function<void(QString text, QString title)> showText;
        // The redaction confirmation: true to go ahead.
        std::function<bool(RedactionConfirmation)> confirmRedaction;
        // The signing dialog: the chosen signature, or none when it was dismissed.
        std::function<QCoro::Task<std::optional<SignatureChoice>>()> signatureDialog;
        // The host's "vellumor/open_file" channel; replaced by tests.
        QString openFileChannel = QStringLiteral("vellumor/open_file");
    };

    // The optional arguments of the apply step.
    struct ApplyOptions {
        std::optional<QString> busyMessage;     // default: the label followed by "..."
        std::optional<QString> newFileName;     // the result is a new, unsaved document
        std::optional<int> restorePage;         // 1-based page to show afterwards
        std::optional<QString> successMessage;  // default: "{label} — done"
        std::optional<int> touchedPage;         // 0-based: the only page the change touched
    };

    explicit EditorScreen(const AppHost& host = {}, QWidget* parent = nullptr);
    ~EditorScreen() override;

    Services& services() { return _services; }
    TabsController& tabs() { return *_tabs; }
    bool isDisposed() const { return _disposed; }

    // --- Editor-wide state ------------------------------------------------------
    bool _showSidebar = true;
    bool _showThumbnails = true;
    bool _dragging = false;
    double _documentAreaWidth = 0;
    std::optional<QPointF> _hoverPosition;
    std::optional<QByteArray> _brandLogo;
    QPointer<QTimer> _searchDebounce;
    QPointer<QTimer> _chatResizeTimer;
    int _chatPanelWidth = 380;

    // --- The active tab and its fields ------------------------------------------
    TabPtr _tab() { return _tabs->active(); }
    DocumentController& _doc() { return *_tab()->doc; }
    PdfViewerController* _viewer() { return _tab()->viewer.get(); }
    // The viewer's current page minus one, never below 0.
    int _pageIndex();

    // --- Lifecycle ----------------------------------------------------------------
    // Everything the editor does once when it starts.
    void initState();
    // Ends the editor: unregisters from the window, stops timers, disposes the tabs.
    void dispose();
    // A close request from the window: every dirty tab is asked about in
    // turn; the window closes only when none of them says Cancel.
    void onWindowClose() override;

    // Marks the screen for one refresh on the next event-loop turn.
    void _rebuild();
    // Brings every widget in line with the state now.
    void refresh();
    void _updateWindowTitle();

    // --- Listeners ------------------------------------------------------------------
    void _onTabsChanged();
    void _onDocumentChanged();

    // --- Commands and their helpers ----------------------------------------------
    // Runs `op` on the active tab's document and commits its bytes as a new
    // version. True when a version was committed.
    QCoro::Task<bool> _apply(std::function<QCoro::Task<QByteArray>()> op, QString label, ApplyOptions options = {});
    QCoro::Task<> _refreshInfo(TabPtr tab, QByteArray bytes);
    QCoro::Task<> _refreshPage(TabPtr tab, QByteArray bytes, int pageIndex);
    // Inspects the bytes and stores the result as the tab's info and page count.
    QCoro::Task<> _inspectInto(TabPtr tab, QByteArray bytes);
    void _armPageRestore(const TabPtr& tab, int page);
    void _setCurrentPage(int page);
    void _setCurrentPage(const TabPtr& tab, int page);
    void _zoomBy(double delta);
    // The user-facing sentence for a failure.
    static QString _describe(std::exception_ptr error);
    static QString _describe(const QString& errorText);
    // Runs one window-manager action; whatever it throws is swallowed.
    void _window(const std::function<void(WindowManager&)>& action);

    // Undo and redo of the active document, with their toasts.
    void _undo();
    void _redo();

    // --- Files (editor_files.cpp) -------------------------------------------------
    // Registers the file and tab commands (open, save, print, close, new tab).
    void _registerFileCommands(CommandDispatcher& commands);
    QCoro::Task<> _openFile();
    void _onFilesDropped(const QStringList& paths);
    // Opens each file in its own tab, strictly one after another.
    QCoro::Task<> _openPaths(QStringList paths);
    QCoro::Task<> _loadBytes(QByteArray bytes, QString name, QString path);
    QCoro::Task<> _loadIntoTab(TabPtr tab, QByteArray bytes, QString name, QString path);
    void _listenForOpenRequests();
    QCoro::Task<bool> _save();
    QCoro::Task<bool> _saveAs();
    QCoro::Task<std::optional<QString>> _pickSaveDestination(QByteArray bytes, QString extension,
                                                             QString suggestedName, QString title);
    // ".../folder/file.pdf" for paths with more than three parts.
    static QString _shortPath(const QString& path);
    QCoro::Task<> _printDocument();
    QCoro::Task<> _closeDocument();
    QCoro::Task<> _closeTab(TabPtr tab);
    void _newTab();
    QCoro::Task<bool> _confirmDiscard();
    QCoro::Task<bool> _confirmCloseAll();
    // Whether the editor is still shown (not disposed).
    bool _mounted() const { return !_disposed; }

    // --- Page organisation (editor_pages.cpp) -----------------------------------------
    void _registerPageCommands(CommandDispatcher& commands);
    QCoro::Task<std::optional<ChosenFile>> _pickPdf(QString title);
    QCoro::Task<std::optional<QList<int>>> _pickPages(QString actionLabel, QSet<int> initialSelection, QString title);
    QString _baseName();
    QString _derivedName();
    QCoro::Task<> _mergeWith();
    QCoro::Task<> _mergeOpenTabs();
    QCoro::Task<> _mergeBytes(QList<QByteArray> documents);
    QCoro::Task<> _rotatePage();
    QCoro::Task<> _rotateAll();
    QCoro::Task<> _deletePages();
    QCoro::Task<> _deleteCurrentPage();
    QCoro::Task<> _extractPages();
    QCoro::Task<> _insertBlankPage();
    QCoro::Task<> _movePage(int delta);
    QCoro::Task<> _movePageTo(int from, int to);
    QCoro::Task<> _rotateSelection(QList<int> pages, bool clockwise);
    QCoro::Task<> _duplicateSelection(QList<int> pages);
    QCoro::Task<> _deleteSelection(QList<int> pages);
    QCoro::Task<> _extractSelection(QList<int> pages);
    QCoro::Task<> _insertBlankAfter(int index);

    // --- Convert (editor_convert.cpp) ---------------------------------------------------
    void _registerConvertCommands(CommandDispatcher& commands);
    // The folder chooser; none when cancelled or when the chooser failed (then said in a toast).
    QCoro::Task<std::optional<QString>> _pickDirectory();
    QCoro::Task<> _fillForm();
    QCoro::Task<> _extractText();
    QCoro::Task<> _exportText();
    QCoro::Task<> _exportImages();
    QCoro::Task<> _runOcr();

    // --- Finish (editor_finish.cpp) ------------------------------------------------------
    void _registerFinishCommands(CommandDispatcher& commands);
    QCoro::Task<> _addWatermark();
    QCoro::Task<> _compress();
    // "Compressed: {before} → {after} ({p}% smaller)", or "Already compressed
    // as far as it goes." when the result is not at least a byte smaller.
    static QString _compressionReport(qint64 before, qint64 after);
    QCoro::Task<> _protect();
    std::optional<QString>& _viewerPassword() { return _tab()->viewerPassword; }
    std::optional<int>& _protectedAtVersion() { return _tab()->protectedAtVersion; }

    // --- Redaction (editor_redaction.cpp) -----------------------------------------------
    QCoro::Task<> _redactSelection();
    // --- Signatures (editor_signatures.cpp) -------------------------------------------
    void _registerSignatureCommands(CommandDispatcher& commands);
    // "My signatures...": the library dialog (works with no document open).
    QCoro::Task<> _manageSignatures();

    // --- Page previews (editor_thumbnails.cpp) -----------------------------------------
    QCoro::Task<> _renderThumbnails(TabPtr tab, QByteArray bytes);
    // Brings the thumbnails panel in line with the active tab (made on first use).
    void _buildThumbnails();
    PageThumbnailsPanel* thumbnailsPanel() const { return _thumbnailsPanel; }

    // --- What the screen shows (for the command files and for tests) -------------
    QWidget* toolbarSlot() const { return _toolbarSlot; }
    QWidget* tabBarSlot() const { return _tabBarSlot; }
    QWidget* findBarSlot() const { return _findBarSlot; }
    QWidget* thumbnailsSlot() const { return _thumbnailsSlot; }
    QWidget* assistantSlot() const { return _assistantSlot; }
    QWidget* sidebarSlot() const { return _sidebarSlot; }
    QWidget* welcomeSlot() const { return _welcomeSlot; }
    DocumentArea* documentArea() const { return _documentArea; }
    BusyOverlay* busyOverlay() const { return _busyOverlay; }
    DropOverlay* dropOverlay() const { return _dropOverlay; }
    // The viewer of a tab, or none.
    PdfViewer* viewerOf(const DocumentTab* tab) const;

signals:
    // Files were dropped on the window.
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void _build();
    QCoro::Task<> _askHostForPaths();
    QCoro::Task<> _closeWindow();
    void _refreshDocumentArea(const TabPtr& active);
    PdfViewer* _makeViewer(const TabPtr& tab);
    void _onTextSelectionChanged(const TabPtr& tab, const PdfTextSelection& selection);
    void _subscribe(DocumentTab& tab);
    void _attachViewerController(DocumentTab& tab);

    AppHost _host;
    Services _services;
    std::unique_ptr<TabsController> _tabs;
    bool _disposed = false;
    bool _refreshPending = false;
    bool _closing = false;
    std::unique_ptr<channel::MethodChannel> _openFileChannel;

    QWidget* _toolbarSlot = nullptr;
    QWidget* _body = nullptr;
    QWidget* _tabBarSlot = nullptr;
    QWidget* _findBarSlot = nullptr;
    QWidget* _thumbnailsSlot = nullptr;
    QWidget* _assistantSlot = nullptr;
    QWidget* _sidebarSlot = nullptr;
    DocumentArea* _documentArea = nullptr;
    QStackedWidget* _content = nullptr;  // the welcome view or the viewers, one per tab
    QWidget* _welcomeSlot = nullptr;
    DropOverlay* _dropOverlay = nullptr;
    BusyOverlay* _busyOverlay = nullptr;
    PageThumbnailsPanel* _thumbnailsPanel = nullptr;

    struct ViewerEntry {
        QPointer<PdfViewer> viewer;
        QString key;  // "{tab id}:{revision}"
    };
    QHash<int, ViewerEntry> _viewers;
};

// The state object of the editor is the screen itself.
using EditorScreenState = EditorScreen;

}  // namespace vellumor
