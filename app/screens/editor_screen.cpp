#include "screens/editor_screen.h"
#include "channel/method_channel.h"
#include "screens/editor_shell.h"
#include "widgets/document_search_bar.h"
#include "widgets/document_tab_bar.h"
#include "widgets/editor_toolbar.h"
#include "widgets/tools_sidebar.h"
#include "widgets/welcome_view.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMetaMethod>
#include <QMimeData>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <ios>

#include "main/theme.h"
#if __has_include("services/pdf_worker.h")
#include "services/pdf_worker.h"
#define VELLUMOR_HAS_PDF_WORKER 1
#endif
#include "platform/mac_integration.h"
#include "platform/print_service.h"
#include "services/thumbnail_service.h"
#include "services/user_error.h"
#include "widgets/page_range_dialog.h"
#include "widgets/dialogs/form_dialog.h"
#include "widgets/dialogs/ocr_dialog.h"
#include "widgets/dialogs/password_dialog.h"
#include "widgets/dialogs/redaction_confirm_dialog.h"
#include "widgets/dialogs/text_view_dialog.h"
#include "widgets/dialogs/watermark_dialog.h"
#include "widgets/unsaved_changes_dialog.h"
#include "widgets/app_toast.h"
#include "widgets/busy_overlay.h"
#include "widgets/document_area.h"
#include "widgets/drop_overlay.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"

namespace vellumor {

namespace {

// How long, in milliseconds, a pending page restore waits for the viewer to reach its target
// before it is dropped.
constexpr int pageRestoreMs = 3000;
// _zoomBy clamps to these bounds, so 3.8 plus 0.5 gives 4.0.
constexpr double minZoom = 0.5;
constexpr double maxZoom = 4.0;

// A named, empty place in the layout that a panel fills later.
QWidget* slot(const QString& name, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(name);
    auto* layout = new QVBoxLayout(widget);
    // With no margins or spacing, the slot takes exactly the size of the panel put into it.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return widget;
}

// Gives the widget a solid background; without autoFillBackground, the palette's Window colour
// would not be painted.
void fill(QWidget* widget, const QColor& colour) {
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

}  // namespace

EditorScreen::EditorScreen(const AppHost& host, QWidget* parent) : QWidget(parent), _host(host) {
    setObjectName(QStringLiteral("EditorScreen"));
    setAcceptDrops(true);
#ifdef VELLUMOR_HAS_PDF_WORKER
    _services.inspect = [](QByteArray bytes) { return PdfWorker::inspect(std::move(bytes)); };
#endif
    _services.renderThumbnails = [this](TabPtr tab, QByteArray bytes) { _renderThumbnails(tab, bytes); };
    _services.renderPagePreview = [](TabPtr tab, QByteArray bytes,
                                     int page) -> QCoro::Task<std::optional<PageThumbnail>> {
        // Each tab renders through its own thumbnail service; a tab without one gets no preview.
        const std::shared_ptr<ThumbnailService> service = tab->thumbnailService;
        if (!service) co_return std::nullopt;
        co_return co_await service->renderPage(bytes, page);
    };
    _services.files = std::make_shared<DialogFileChooser>(this);
    _services.printer = std::make_shared<SystemPrintService>();
    _services.askUnsaved = [this](QString name) -> std::optional<QString> {
        // Closing the dialog without a choice gives nullopt, which is kept apart from an explicit
        // cancel.
        const std::optional<UnsavedChoice> choice = UnsavedChangesDialog::ask(name, this);
        if (!choice) return std::nullopt;
        switch (*choice) {
        case UnsavedChoice::save: return QStringLiteral("save");
        case UnsavedChoice::discard: return QStringLiteral("discard");
        case UnsavedChoice::cancel: break;
        }
        return QStringLiteral("cancel");
    };
    _services.pickPages = [this](int pageCount, QString title, QString actionLabel, QSet<int> initial) {
        return PageRangeDialog::pick(pageCount, title, actionLabel, initial, this);
    };
    _services.askForm = [this](QList<FormFieldInfo> fields) { return FormDialog::ask(fields, this); };
    _services.askOcr = [this](QStringList languages) { return OcrDialog::ask(languages, this); };
    _services.askWatermark = [this] { return WatermarkDialog::ask(this); };
    _services.askPassword = [this] { return PasswordDialog::ask(this); };
    _services.showText = [this](QString text, QString title) { TextViewDialog::showText(text, title, this); };
    _services.confirmRedaction = [this](RedactionConfirmation what) { return RedactionConfirmDialog::ask(what, this); };
    _services.signatureDialog = [this] { return SignatureDialog::ask(this, _services.files); };
    // Every tab the controller creates gets its own viewer controller through this callback.
    _tabs = std::make_unique<TabsController>([this](DocumentTab& tab) { _attachViewerController(tab); });
    connect(this, &EditorScreen::filesDropped, this, &EditorScreen::_onFilesDropped);
    _build();
    initState();
    _shell = std::make_unique<EditorShell>(this);
    refresh();
}

EditorScreen::~EditorScreen() {
    // dispose returns at once if it already ran, so an earlier explicit call makes this one a
    // no-op.
    dispose();
}

// --- Start and end ------------------------------------------------------------------

void EditorScreen::_attachViewerController(DocumentTab& tab) {
    auto controller = std::make_shared<PdfViewerController>();
    tab.viewer = controller;
    // The lambda holds a raw pointer; it stays valid only while tab.viewer keeps owning this
    // controller.
    PdfViewerController* raw = controller.get();
    tab.clearViewerSearch = [raw] { raw->clearSearch(); };
}

void EditorScreen::_subscribe(DocumentTab& tab) {
    // Every document's signal lands in _onDocumentChanged, which acts on the active tab, not
    // necessarily on the sender.
    connect(tab.doc.get(), &DocumentController::changed, this, &EditorScreen::_onDocumentChanged);
}

void EditorScreen::initState() {
    // 1. Every tab's document is listened to exactly once, the first tab included.
    _tabs->onTabCreated = [this](DocumentTab& tab) { _subscribe(tab); };
    _tabs->active();
    // 2.
    connect(_tabs.get(), &TabsController::changed, this, &EditorScreen::_onTabsChanged);
    // 3. A close request reaches onWindowClose instead of closing the window.
    _window([this](WindowManager& window) {
        // Run through _window, so these calls are skipped without a window manager, and their
        // exceptions are swallowed.
        window.addListener(this);
        window.setPreventClose(true);
    });
    // 5. The product mark, for the certified-signature seal; without waiting.
    QPointer<EditorScreen> self(this);
    // Reading is deferred to the next event loop turn; a failed open leaves _brandLogo as it was.
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        QFile file(QStringLiteral(":/logo/Vellumor-mark-144.png"));
        if (file.open(QIODevice::ReadOnly)) self->_brandLogo = file.readAll();
    });
    // 4. Files the host was asked to open, now and later.
    _listenForOpenRequests();
    MacIntegration::registerWithFinder();
    _updateWindowTitle();
    // A deferred rebuild, merged with any others queued during start-up.
    _rebuild();
}

void EditorScreen::dispose() {
    if (_disposed) return;
    // Set first, so every listener and deferred callback that checks _disposed returns early from
    // here on.
    _disposed = true;
    _window([this](WindowManager& window) { window.removeListener(this); });
    // Clearing the handler stops open requests from reaching a screen that is being torn down.
    if (_openFileChannel) _openFileChannel->setMethodCallHandler({});
    if (_searchDebounce) _searchDebounce->stop();
    if (_chatResizeTimer) _chatResizeTimer->stop();
    _shell.reset();
    disconnect(_tabs.get(), &TabsController::changed, this, &EditorScreen::_onTabsChanged);
    for (const ViewerEntry& entry : std::as_const(_viewers))
        if (entry.viewer) delete entry.viewer.data();  // before the controllers they attach to
    _viewers.clear();
    // The tabs go last, after their viewers and the shell have been removed.
    _tabs->dispose();
}

void EditorScreen::_window(const std::function<void(WindowManager&)>& action) {
    // Does nothing without a window manager.
    if (!_host.window) return;
    try {
        action(*_host.window);
    } catch (...) {
        // The window manager's failures never reach the user.
    }
}

// --- Listeners -------------------------------------------------------------------------

void EditorScreen::_onTabsChanged() {
    if (_disposed) return;
    _rebuild();
    _updateWindowTitle();
}

void EditorScreen::_onDocumentChanged() {
    if (_disposed) return;
    const TabPtr tab = _tabs->active();
    // A changed document invalidates the search highlights; the typed query stays.
    if (tab->clearViewerSearch) tab->clearViewerSearch();
    tab->searchResult.reset();
    // Going back past the step that protected the document: the viewer no longer needs its password.
    if (tab->protectedAtVersion && tab->doc->index() < *tab->protectedAtVersion) {
        tab->viewerPassword.reset();
        tab->protectedAtVersion.reset();
    }
    _rebuild();
    _updateWindowTitle();
}

void EditorScreen::_updateWindowTitle() {
    if (_disposed) return;
    const TabPtr tab = _tabs->active();
    // With no document, the window shows only the product name.
    const QString title = tab->hasDocument() ? tab->doc->title() + QStringLiteral(" — Vellumor")
                                             : QStringLiteral("Vellumor");
    _window([&title](WindowManager& window) { window.setTitle(title); });
}

// --- Layout ------------------------------------------------------------------------------

void EditorScreen::_build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The column stacks the toolbar over a body, and the body holds the tab bar, the find bar and
    // a row of thumbnails, document area, assistant and sidebar, in which the document area alone
    // stretches.
    _toolbarSlot = slot(QStringLiteral("ToolbarSlot"), this);
    _toolbarSlot->setFixedHeight(theme::toolbarHeight);
    fill(_toolbarSlot, theme::surface);
    column->addWidget(_toolbarSlot);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("EditorBody"));
    column->addWidget(_body, 1);
    auto* bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    _tabBarSlot = slot(QStringLiteral("TabBarSlot"), _body);
    _findBarSlot = slot(QStringLiteral("FindBarSlot"), _body);
    bodyColumn->addWidget(_tabBarSlot);
    bodyColumn->addWidget(_findBarSlot);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bodyColumn->addLayout(row, 1);
    _thumbnailsSlot = slot(QStringLiteral("ThumbnailsSlot"), _body);
    _documentArea = new DocumentArea(_body);
    _assistantSlot = slot(QStringLiteral("AssistantSlot"), _body);
    _sidebarSlot = slot(QStringLiteral("SidebarSlot"), _body);
    row->addWidget(_thumbnailsSlot);
    row->addWidget(_documentArea, 1);
    row->addWidget(_assistantSlot);
    row->addWidget(_sidebarSlot);

    _content = new QStackedWidget;
    _content->setObjectName(QStringLiteral("DocumentContent"));
    _welcomeSlot = slot(QStringLiteral("WelcomeSlot"), _content);
    _welcomeSlot->setAccessibleName(QStringLiteral("Welcome"));
    _content->addWidget(_welcomeSlot);
    // The content stack and the two overlays become layers of the document area; both overlays
    // start hidden, and refresh then decides their visibility.
    _documentArea->addLayer(_content);
    _dropOverlay = new DropOverlay;
    _documentArea->addLayer(_dropOverlay);
    _busyOverlay = new BusyOverlay;
    _documentArea->addLayer(_busyOverlay);
    _dropOverlay->hide();
    _busyOverlay->hide();
    // The width is only recorded here; nothing is redrawn.
    connect(_documentArea, &DocumentArea::laidOut, this, [this](double width) { _documentAreaWidth = width; });
    // The pointer position matters only while a placement is armed (its preview follows it).
    connect(_documentArea, &DocumentArea::hovered, this, [this](QPointF position) {
        // Every pointer move would otherwise cost a rebuild, so moves are ignored unless a
        // placement is armed.
        if (_disposed || _tab()->mode == PlacementMode::none) return;
        _hoverPosition = position;
        _rebuild();
    });
    connect(_documentArea, &DocumentArea::hoverEnded, this, [this] {
        // Rebuilds only if a position was stored, so hovers outside placement mode cost nothing
        // here.
        if (_disposed || !_hoverPosition) return;
        _hoverPosition.reset();
        _rebuild();
    });
    connect(_busyOverlay, &BusyOverlay::cancelRequested, this, [this] {
        // Cancelling only raises the active tab's flag and redraws.
        _tab()->cancelRequested = true;
        _rebuild();
    });
}

void EditorScreen::_rebuild() {
    // The first call schedules one refresh for the next event loop turn; further calls before it
    // runs do nothing, so three changes in one handler give a single refresh.
    if (_disposed || _refreshPending) return;
    _refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before refresh runs, so a rebuild requested during refresh schedules another
        // turn.
        _refreshPending = false;
        refresh();
    });
}

void EditorScreen::refresh() {
    if (_disposed) return;
    const TabPtr tab = _tabs->active();
    const bool hasDocument = tab->hasDocument();
    // The tab bar shows with more than one tab or with any document; a single empty tab hides it.
    _tabBarSlot->setVisible(_tabs->count() > 1 || hasDocument);
    _findBarSlot->setVisible(tab->searchOpen && hasDocument);
    _thumbnailsSlot->setVisible(_showThumbnails && hasDocument);
    _assistantSlot->setVisible(tab->chatOpen && hasDocument);
    // The sidebar follows its own toggle, with or without a document.
    _sidebarSlot->setVisible(_showSidebar);
    _documentArea->setPrecisePointer(tab->mode != PlacementMode::none);
    _refreshDocumentArea(tab);
    // isVisibleTo checks visibility relative to the screen, so thumbnails are built even while the
    // screen itself is hidden.
    if (_thumbnailsSlot->isVisibleTo(this)) _buildThumbnails();
    if (_shell) _shell->refresh();
}

void EditorScreen::_refreshDocumentArea(const TabPtr& active) {
    // Viewers of tabs that are gone go with them.
    for (auto it = _viewers.begin(); it != _viewers.end();) {
        bool open = false;
        // A viewer is kept while any open tab has its id.
        for (const TabPtr& tab : _tabs->tabs()) open = open || tab->id == it.key();
        if (!open) {
            delete it->viewer.data();
            it = _viewers.erase(it);
        } else {
            ++it;
        }
    }
    if (!active->hasDocument()) {
        _content->setCurrentWidget(_welcomeSlot);
    } else {
        // The key joins the tab id and the document revision, for example "4:7"; any change of
        // revision makes the key differ, and a new viewer replaces the old one.
        const QString key = QStringLiteral("%1:%2").arg(active->id).arg(active->doc->revision());
        ViewerEntry& entry = _viewers[active->id];
        if (!entry.viewer || entry.key != key) {
            // A new revision: a fresh viewer loads the new bytes at the page and zoom to restore.
            delete entry.viewer.data();
            entry.viewer = _makeViewer(active);
            entry.key = key;
            _content->addWidget(entry.viewer);
        }
        _content->setCurrentWidget(entry.viewer);
    }
    _dropOverlay->setHasDocument(active->hasDocument());
    _dropOverlay->setVisible(_dragging);
    // Raised after the viewer may have been added to the stack, so the busy overlay stays on top.
    _busyOverlay->setVisible(active->busy);
    if (active->busy) {
        _busyOverlay->setState(active->busyMessage, active->busyProgress);
        _busyOverlay->raise();
    }
}

PdfViewer* EditorScreen::viewerOf(const DocumentTab* tab) const {
    // value() on an unknown id returns an empty entry, so such tabs yield nullptr.
    return tab ? _viewers.value(tab->id).viewer.data() : nullptr;
}

// --- The viewer and its reports ------------------------------------------------------------

PdfViewer* EditorScreen::_makeViewer(const TabPtr& tab) {
    PdfViewerOptions options;
    // The new viewer starts at the document's restore page, its zoom and any viewer password,
    // which is empty when there is none.
    options.initialPage = tab->doc->restorePage();
    options.initialZoom = tab->doc->zoom;
    options.password = tab->viewerPassword.value_or(QString());
    auto* viewer = new PdfViewer(*tab->doc->bytes(), tab->viewer.get(), options);
    viewer->setAccessibleName(tab->label());
    // A weak reference, so the viewer's connections neither keep a closed tab alive nor touch it
    // once it is gone.
    const std::weak_ptr<DocumentTab> weak = tab;

    connect(viewer, &PdfViewer::documentLoaded, this, [this, weak, viewer](int pageCount) {
        const TabPtr tab = weak.lock();
        if (!tab || tab->isDisposed()) return;
        tab->doc->setPageCount(pageCount);
        if (!tab->restoreTarget) return;
        const int target = *tab->restoreTarget;
        // A target below 2 or beyond the loaded page count is dropped rather than jumped to; for
        // example, target 9 in a 5-page document is cleared.
        if (target < 2 || target > pageCount) {
            tab->restoreTarget.reset();
        } else {
            viewer->jumpToPage(target);
            _setCurrentPage(tab, target);
        }
    });
    connect(viewer, &PdfViewer::loadFailed, this, [this](const QString& description) {
        AppToast::error(this, description);
    });
    // For example, with target 5, a report of 1 is ignored and a report of 5 ends the restore; the
    // current page was already set to 5 when the document loaded.
    connect(viewer, &PdfViewer::pageChanged, this, [this, weak](int page) {
        const TabPtr tab = weak.lock();
        if (!tab || tab->isDisposed()) return;
        // While a restore is pending, a settling viewer's reports do not move the current page.
        if (!tab->restoreTarget)
            _setCurrentPage(tab, page);
        else if (page == *tab->restoreTarget)
            tab->restoreTarget.reset();
    });
    connect(viewer, &PdfViewer::zoomChanged, this, [this, weak](double zoom) {
        const TabPtr tab = weak.lock();
        if (!tab || tab->isDisposed()) return;
        // Storing the zoom on the document lets the viewer for the next revision open at it; a
        // rebuild happens only while a placement is armed.
        tab->doc->zoom = zoom;
        if (tab->mode != PlacementMode::none) _rebuild();
    });
    connect(viewer, &PdfViewer::textSelectionChanged, this, [this, weak](const PdfTextSelection& selection) {
        if (const TabPtr tab = weak.lock()) _onTextSelectionChanged(tab, selection);
    });
    return viewer;
}

void EditorScreen::_onTextSelectionChanged(const TabPtr& tab, const PdfTextSelection& selection) {
    tab->selectionPieces.clear();
    // Whitespace-only text counts as no selection, and it clears both the text and the page.
    if (selection.text.trimmed().isEmpty() || selection.isEmpty()) {
        tab->selectedText.reset();
        tab->selectionPage.reset();
        return;
    }
    tab->selectedText = selection.text;
    // The selection's own page, not the one the viewport happens to show.
    tab->selectionPage = std::max(selection.page() - 1, 0);
    for (const PdfSelectionPiece& piece : selection.pieces)
        tab->selectionPieces.append(SelectedTextPiece{piece.page - 1, piece.text, piece.boundingRect});
}

int EditorScreen::_pageIndex() {
    PdfViewerController* viewer = _viewer();
    // Zero-based, and 0 when there is no viewer controller.
    return viewer ? std::max(viewer->pageNumber() - 1, 0) : 0;
}

void EditorScreen::_setCurrentPage(int page) { _setCurrentPage(_tab(), page); }

void EditorScreen::_setCurrentPage(const TabPtr& tab, int page) {
    // An unchanged page costs no rebuild.
    if (tab->doc->currentPage == page) return;
    tab->doc->currentPage = page;
    _rebuild();
}

void EditorScreen::_zoomBy(double delta) {
    const TabPtr tab = _tab();
    PdfViewerController* viewer = tab->viewer.get();
    if (!viewer) return;
    // The step is added to the viewer's live zoom; for example, 0.6 minus 0.25 is clamped to 0.5.
    const double level = std::clamp(viewer->zoomLevel() + delta, minZoom, maxZoom);
    viewer->setZoomLevel(level);
    tab->doc->zoom = level;
    _rebuild();
}

// --- Drop ----------------------------------------------------------------------------------

void EditorScreen::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying URLs are accepted; others leave the overlay hidden.
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    _dragging = true;
    _rebuild();
}

void EditorScreen::dragLeaveEvent(QDragLeaveEvent* event) {
    _dragging = false;
    _rebuild();
    QWidget::dragLeaveEvent(event);
}

void EditorScreen::dropEvent(QDropEvent* event) {
    // Some platforms send no leave after a drop: the overlay goes either way.
    _dragging = false;
    _rebuild();
    QStringList paths;
    // Only local files are kept, and the signal is sent only when at least one remains.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    if (!paths.isEmpty()) emit filesDropped(paths);
}

// --- The apply step ----------------------------------------------------------------------

QCoro::Task<bool> EditorScreen::_apply(std::function<QCoro::Task<QByteArray>()> op, QString label,
                                       ApplyOptions options) {
    QPointer<EditorScreen> self(this);
    // The tab the command started on, whatever the user does meanwhile.
    const TabPtr tab = _tabs->active();
    // A busy tab refuses a second command and returns false without a message.
    if (!tab->hasDocument() || tab->busy) co_return false;
    tab->busy = true;
    // The default busy message is the label plus dots, for example "Redact...".
    tab->busyMessage = options.busyMessage.value_or(label + QStringLiteral("..."));
    tab->busyProgress.reset();
    _rebuild();

    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await op();
        // Closed meanwhile, or its tab closed: the result is dropped without a word.
        if (!self || self->_disposed || tab->isDisposed()) co_return false;
        // The restore is armed before the commit, so it is already pending when the viewer for the
        // new revision loads and reports its pages.
        if (options.restorePage) tab->doc->currentPage = *options.restorePage;
        const int page = options.restorePage.value_or(tab->doc->currentPage);
        _armPageRestore(tab, page);
        tab->doc->commit(bytes, label, options.newFileName);
        // A one-page change re-renders only that preview; otherwise the full details and every
        // thumbnail are refreshed, and neither task is awaited here.
        if (options.touchedPage)
            _refreshPage(tab, bytes, *options.touchedPage);
        else
            _refreshInfo(tab, bytes);
        AppToast::success(this, options.successMessage.value_or(label + QStringLiteral(" — done")),
                          QStringLiteral("Undo"), [self] {
                              if (self && !self->_disposed) self->_undo();
                          });
        tab->busy = false;
        _rebuild();
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Busy is cleared even when the screen is gone, since the tab can outlive it.
    tab->busy = false;
    if (!self || self->_disposed) co_return false;
    AppToast::error(this, _describe(failure));
    _rebuild();
    co_return false;
}

void EditorScreen::_armPageRestore(const TabPtr& tab, int page) {
    // A second arming within the delay replaces the target; for example, a restore to 4 and then
    // to 6 leaves the first timer seeing 6, so it clears nothing.
    tab->restoreTarget = page;
    const std::weak_ptr<DocumentTab> weak = tab;
    QTimer::singleShot(pageRestoreMs, this, [weak, page] {
        const TabPtr tab = weak.lock();
        if (tab && tab->restoreTarget == page) tab->restoreTarget.reset();
    });
}

QCoro::Task<> EditorScreen::_refreshInfo(TabPtr tab, QByteArray bytes) {
    QPointer<EditorScreen> self(this);
    // The details are read first, then every thumbnail is rendered, but only if the screen and tab
    // still exist.
    co_await _inspectInto(tab, bytes);
    if (self && !self->_disposed && !tab->isDisposed() && _services.renderThumbnails)
        _services.renderThumbnails(tab, bytes);
}

QCoro::Task<> EditorScreen::_inspectInto(TabPtr tab, QByteArray bytes) {
    QPointer<EditorScreen> self(this);
    try {
        if (_services.inspect) {
            const DocumentInfo info = co_await _services.inspect(bytes);
            // Inspections run side by side: one of a version that is no longer
            // current must not overwrite the newer one's result.
            const std::optional<QByteArray> current = tab->isDisposed() ? std::nullopt : tab->doc->bytes();
            // isSharedWith is true only for the very buffer the document now holds, so a slower
            // inspection of an earlier edit that finishes after a later commit is discarded.
            if (self && !self->_disposed && current && current->isSharedWith(bytes)) {
                tab->info = info;
                tab->doc->setPageCount(info.pageCount);
                _rebuild();
            }
        }
    } catch (...) {
        // The new version stays; only its details are missing.
    }
}

QCoro::Task<> EditorScreen::_refreshPage(TabPtr tab, QByteArray bytes, int pageIndex) {
    // A one-page change keeps the page count but may turn the page: its size
    // and rotation are read again, without re-rendering every preview.
    _inspectInto(tab, bytes);
    // A hidden panel keeps no pictures of an older version: showing it renders them anew.
    if (!_showThumbnails) tab->thumbnails.clear();
    // An empty thumbnail list has nothing to patch; the full set is rendered when the panel shows.
    if (!_showThumbnails || tab->thumbnails.isEmpty() || !_services.renderPagePreview) co_return;
    QPointer<EditorScreen> self(this);
    try {
        const std::optional<PageThumbnail> preview = co_await _services.renderPagePreview(tab, bytes, pageIndex);
        if (!preview || !self || self->_disposed || tab->isDisposed()) co_return;
        // A copy is edited and assigned back whole; if no thumbnail has that index, the list stays
        // as it was.
        QList<PageThumbnail> thumbnails = tab->thumbnails;
        for (PageThumbnail& thumbnail : thumbnails) {
            if (thumbnail.pageIndex != pageIndex) continue;
            thumbnail = *preview;
            tab->thumbnails = thumbnails;
            _rebuild();
            break;
        }
    } catch (...) {
        // The old preview stays.
    }
}

QString EditorScreen::_describe(const QString& errorText) {
    static const QString exception = QStringLiteral("Exception: ");
    // For example, "Exception: Bad page" becomes "Bad page"; a file system error becomes a general
    // sentence.
    if (errorText.startsWith(exception)) return errorText.mid(exception.size());
    if (errorText.startsWith(QStringLiteral("FileSystemException: ")))
        return QStringLiteral("The file could not be read or written.");
    return errorText;
}

QString EditorScreen::_describe(std::exception_ptr error) {
    try {
        // Rethrowing lets the type pick the message; a null pointer skips every handler and gets
        // the generic sentence.
        if (error) std::rethrow_exception(error);
    } catch (const UserError& e) {
        return _describe(e.message());
    } catch (const channel::PlatformException& e) {
        // The other side's own sentence, without the exception's wrapping.
        return _describe(e.message());
    } catch (const channel::MissingImplementationException& e) {
        if (e.channel() == QLatin1String("vellumor/credentials"))
            return QStringLiteral("No system secret store is available.");
        return _describe(QString::fromUtf8(e.what()));
    } catch (const std::filesystem::filesystem_error&) {
        return QStringLiteral("The file could not be read or written.");
    } catch (const std::ios_base::failure&) {
        return QStringLiteral("The file could not be read or written.");
    } catch (const std::exception& e) {
        return _describe(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

}  // namespace vellumor
