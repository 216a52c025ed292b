// Page organisation: merging, rotating, deleting, extracting, inserting,
// moving and duplicating pages, from the toolbar, the sidebar and the
// thumbnails panel. Each command gathers its input (current page, a page
// range, a chosen file or the panel's selection) and hands one PdfWorker
// operation to the apply step, which commits the result as a new version.
#include <QPointer>
#include <algorithm>
#include <memory>

#include "screens/editor_screen.h"
#include "services/file_io.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/editor_commands.h"

namespace vellumor {

namespace {

using Operation = std::function<QCoro::Task<QByteArray>()>;

// Shown whenever a deletion would leave the document with no pages.
const QString keepOnePage = QStringLiteral("A document must keep at least one page.");

// The page count the viewer reported, or what inspection found before it did.
int pageCountOf(const EditorScreen::TabPtr& tab) {
    // A count of zero means the viewer has not reported yet; with no inspection result either, the
    // function returns 0, which the callers treat as "nothing to delete or move".
    const int count = tab->doc->pageCount();
    if (count > 0) return count;
    return tab->info ? tab->info->pageCount : 0;
}

// std::min_element returns end() for an empty list, which must not be dereferenced; every caller
// returns early on an empty page list before calling this.
int lowest(const QList<int>& pages) { return *std::min_element(pages.begin(), pages.end()); }

}  // namespace

// The two move commands share one handler with a delta of -1 (towards the start) or +1 (towards
// the end).
void EditorScreen::_registerPageCommands(CommandDispatcher& commands) {
    // Each command runs on by itself; the dropped task finishes on its own.
    commands.setHandler(EditorCommand::mergeWith, [this] { _mergeWith(); });
    commands.setHandler(EditorCommand::mergeOpenTabs, [this] { _mergeOpenTabs(); });
    commands.setHandler(EditorCommand::rotatePage, [this] { _rotatePage(); });
    commands.setHandler(EditorCommand::rotateAll, [this] { _rotateAll(); });
    commands.setHandler(EditorCommand::deletePages, [this] { _deletePages(); });
    commands.setHandler(EditorCommand::deleteCurrentPage, [this] { _deleteCurrentPage(); });
    commands.setHandler(EditorCommand::extractPages, [this] { _extractPages(); });
    commands.setHandler(EditorCommand::insertBlankPage, [this] { _insertBlankPage(); });
    commands.setHandler(EditorCommand::movePageUp, [this] { _movePage(-1); });
    commands.setHandler(EditorCommand::movePageDown, [this] { _movePage(1); });
}

// --- Helpers ---------------------------------------------------------------------------

QCoro::Task<std::optional<ChosenFile>> EditorScreen::_pickPdf(QString title) {
    // The chooser suspends this coroutine; the QPointer tells afterwards whether the screen still
    // exists.
    QPointer<EditorScreen> self(this);
    // The chooser is held by its own shared pointer, so it stays alive across the suspension even
    // if the services change.
    const std::shared_ptr<FileChooser> files = _services.files;
    QString failure;
    try {
        const QStringList extensions{QStringLiteral("pdf")};
        auto picking = files->pickFile(title, extensions);
        std::optional<ChosenFile> chosen = co_await std::move(picking);
        co_return chosen;
    } catch (...) {
        // The exception is turned into text here and reported after the handler, and only when the
        // screen is still alive to show a toast.
        failure = _describe(std::current_exception());
    }
    if (self && !self->isDisposed())
        AppToast::error(this, QStringLiteral("The file chooser is unavailable. ") + failure);
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<int>>> EditorScreen::_pickPages(QString actionLabel, QSet<int> initialSelection,
                                                               QString title) {
    // A missing page picker looks to callers exactly like a cancelled one: no list, so nothing is
    // done.
    if (!_services.pickPages) co_return std::nullopt;
    // The picker gets the current page count, so it can offer only existing pages, and starts with
    // the given selection.
    co_return _services.pickPages(pageCountOf(_tab()), title, actionLabel, initialSelection);
}

// Examples: "Report.PDF" gives "Report" (the check ignores case), "notes.txt" stays "notes.txt",
// and a missing or empty name gives "document".
QString EditorScreen::_baseName() {
    const std::optional<QString>& name = _doc().fileName();
    if (!name || name->isEmpty()) return QStringLiteral("document");
    if (name->endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return name->chopped(4);
    return *name;
}

// For "Report.pdf" this gives "Report_pages.pdf".
QString EditorScreen::_derivedName() { return _baseName() + QStringLiteral("_pages.pdf"); }

// --- Merging -----------------------------------------------------------------------------

QCoro::Task<> EditorScreen::_mergeWith() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    auto picking = _pickPdf(QStringLiteral("Merge with..."));
    const std::optional<ChosenFile> chosen = co_await std::move(picking);
    // A cancelled or failed pick ends the merge silently; failures were already reported by
    // _pickPdf.
    if (!self || self->isDisposed() || !chosen) co_return;

    QByteArray other;
    // Set only once the read finishes without throwing, so a failed read ends the merge after its
    // error toast.
    bool read = false;
    try {
        auto reading = readFileBytes(chosen->path);
        other = co_await std::move(reading);
        read = true;
    } catch (...) {
        if (self && !self->isDisposed()) AppToast::error(this, _describe(std::current_exception()));
    }
    if (!read || !self || self->isDisposed()) co_return;
    // The apply step works on the active tab: the merge belongs to the tab it was started on.
    if (tab->isDisposed() || _tab() != tab || !tab->hasDocument()) co_return;

    // The tab's own document is listed first and the chosen file second.
    const QList<QByteArray> documents{*tab->doc->bytes(), other};
    auto merging = _mergeBytes(documents);
    co_await std::move(merging);
}

QCoro::Task<> EditorScreen::_mergeOpenTabs() {
    const TabPtr active = _tab();
    QList<TabPtr> withDocument;
    // Every tab that holds a document counts, the active one included.
    for (const TabPtr& tab : _tabs->tabs())
        if (tab->hasDocument()) withDocument << tab;
    if (withDocument.size() < 2) {
        AppToast::warning(this, QStringLiteral("Open at least two documents to merge them."));
        co_return;
    }
    // With two or more documents elsewhere but none in the active tab, the merge ends without a
    // message, because the result is applied to the active tab.
    if (!active->hasDocument()) co_return;
    // The active tab's document comes first, then the others in tab order.
    QList<QByteArray> documents{*active->doc->bytes()};
    for (const TabPtr& tab : withDocument)
        if (tab != active) documents << *tab->doc->bytes();
    auto merging = _mergeBytes(documents);
    co_await std::move(merging);
}

QCoro::Task<> EditorScreen::_mergeBytes(QList<QByteArray> documents) {
    Operation op = [documents] { return PdfWorker::merge(documents); };
    ApplyOptions options;
    // Example: three documents give "Merging 3 documents...".
    options.busyMessage = QStringLiteral("Merging %1 documents...").arg(documents.size());
    // The merged result is named merged.pdf for its next save instead of keeping the tab's file
    // name.
    options.newFileName = QStringLiteral("merged.pdf");
    auto applying = _apply(std::move(op), QStringLiteral("Merge"), options);
    co_await std::move(applying);
}

// --- Commands on the current page or the whole document ---------------------------------

QCoro::Task<> EditorScreen::_rotatePage() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    // _pageIndex is zero-based; labels add 1, so index 2 reads "Rotate page 3".
    const int page = _pageIndex();
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, page] { return PdfWorker::rotatePage(bytes, page); };
    ApplyOptions options;
    options.touchedPage = page;  // only that page's preview changes
    auto applying = _apply(std::move(op), QStringLiteral("Rotate page %1").arg(page + 1), options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_rotateAll() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes] { return PdfWorker::rotateAllPages(bytes); };
    auto applying = _apply(std::move(op), QStringLiteral("Rotate all pages"));
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_deleteCurrentPage() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    // A count of 0 (not yet known) is blocked here as well as a single page.
    if (pageCountOf(tab) <= 1) {
        AppToast::warning(this, keepOnePage);
        co_return;
    }
    const int page = _pageIndex();
    const QByteArray bytes = *tab->doc->bytes();
    const QList<int> pages{page};
    Operation op = [bytes, pages] { return PdfWorker::deletePages(bytes, pages); };
    auto applying = _apply(std::move(op), QStringLiteral("Delete page %1").arg(page + 1));
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_deletePages() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    // The picker opens with the current page already selected.
    const QSet<int> initial{_pageIndex()};
    auto picking = _pickPages(QStringLiteral("Delete"), initial, QStringLiteral("Delete pages"));
    const std::optional<QList<int>> pages = co_await std::move(picking);
    if (!self || self->isDisposed() || !pages) co_return;
    // The picker may have let the user close or switch tabs, so the tab must still be the active
    // one with a document.
    if (tab->isDisposed() || _tab() != tab || !tab->hasDocument()) co_return;

    const QByteArray bytes = *tab->doc->bytes();
    const QList<int> chosen = *pages;
    Operation op = [bytes, chosen] { return PdfWorker::deletePages(bytes, chosen); };
    auto applying = _apply(std::move(op), QStringLiteral("Delete %1 pages").arg(chosen.size()));
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_extractPages() {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    const QSet<int> initial{_pageIndex()};
    auto picking =
        _pickPages(QStringLiteral("Extract"), initial, QStringLiteral("Extract pages into a new document"));
    const std::optional<QList<int>> pages = co_await std::move(picking);
    if (!self || self->isDisposed() || !pages) co_return;
    if (tab->isDisposed() || _tab() != tab || !tab->hasDocument()) co_return;

    const QByteArray bytes = *tab->doc->bytes();
    const QList<int> chosen = *pages;
    Operation op = [bytes, chosen] { return PdfWorker::extractPages(bytes, chosen); };
    ApplyOptions options;
    options.newFileName = _derivedName();  // the next save writes a new file
    auto applying = _apply(std::move(op), QStringLiteral("Extract %1 pages").arg(chosen.size()), options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_insertBlankPage() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    // The blank page goes after the current page, by its zero-based index.
    const int after = _pageIndex();
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, after] { return PdfWorker::insertBlankPage(bytes, after); };
    auto applying = _apply(std::move(op), QStringLiteral("Insert blank page"));
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_movePage(int delta) {
    if (!_tab()->hasDocument()) co_return;
    const int from = _pageIndex();
    auto moving = _movePageTo(from, from + delta);
    co_await std::move(moving);
}

QCoro::Task<> EditorScreen::_movePageTo(int from, int to) {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    const int count = pageCountOf(tab);
    // Moves past either end or onto the same place are ignored. Example: with 5 pages, moving down
    // from index 4 gives to = 5 and nothing happens; moving up from index 0 gives -1.
    if (to < 0 || to >= count || to == from) co_return;

    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, from, to, count] { return PdfWorker::movePage(bytes, from, to, count); };
    ApplyOptions options;
    // restorePage is one-based, so the view follows the moved page: moving index 2 to 1 restores
    // page 2.
    options.restorePage = to + 1;
    auto applying = _apply(std::move(op), QStringLiteral("Move page %1 to %2").arg(from + 1).arg(to + 1), options);
    co_await std::move(applying);
}

// --- Commands on the thumbnails selection -----------------------------------------------

QCoro::Task<> EditorScreen::_rotateSelection(QList<int> pages, bool clockwise) {
    const TabPtr tab = _tab();
    if (pages.isEmpty() || !tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, pages, clockwise] { return PdfWorker::rotatePages(bytes, pages, clockwise); };
    // One page reads "Rotate page 3" for index 2; several read "Rotate 4 pages".
    const QString label = pages.size() == 1 ? QStringLiteral("Rotate page %1").arg(pages.first() + 1)
                                            : QStringLiteral("Rotate %1 pages").arg(pages.size());
    ApplyOptions options;
    // The view returns to the first selected page, one-based.
    options.restorePage = lowest(pages) + 1;
    // The selection stays: the same pages can be turned again.
    auto applying = _apply(std::move(op), label, options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_duplicateSelection(QList<int> pages) {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (pages.isEmpty() || !tab->hasDocument()) co_return;
    // Each selected page is followed directly by its copy.
    QList<int> order;
    // Example: 4 pages with pages {1, 3} selected give the order 0, 1, 1, 2, 3, 3, which is six
    // pages.
    const int count = pageCountOf(tab);
    for (int i = 0; i < count; ++i) {
        order << i;
        if (pages.contains(i)) order << i;
    }
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, order] { return PdfWorker::rebuildPages(bytes, order); };
    const QString label = pages.size() == 1 ? QStringLiteral("Duplicate page %1").arg(pages.first() + 1)
                                            : QStringLiteral("Duplicate %1 pages").arg(pages.size());
    ApplyOptions options;
    options.restorePage = lowest(pages) + 2;  // the copy of the first selected page
    auto applying = _apply(std::move(op), label, options);
    const bool done = co_await std::move(applying);
    if (!done || !self || self->isDisposed()) co_return;
    // After duplicating, the old indices no longer point at the same pages, so the selection is
    // cleared and the panel rebuilt.
    tab->pageSelection.clear();
    _rebuild();
}

QCoro::Task<> EditorScreen::_deleteSelection(QList<int> pages) {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (pages.isEmpty() || !tab->hasDocument()) co_return;
    const int count = pageCountOf(tab);
    const int k = int(pages.size());
    // Selecting every page (or more, or an unknown count of 0) would leave nothing, so it is
    // refused.
    if (k >= count) {
        AppToast::warning(this, keepOnePage);
        co_return;
    }
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, pages] { return PdfWorker::deletePages(bytes, pages); };
    const QString label = k == 1 ? QStringLiteral("Delete page %1").arg(pages.first() + 1)
                                 : QStringLiteral("Delete %1 pages").arg(k);
    // Example with 5 pages: deleting {1, 2} gives clamp(2, 1, 3) = 2, the page that was fourth;
    // deleting {3, 4} gives clamp(4, 1, 3) = 3, the new last page.
    ApplyOptions options;
    // The page that took the first deleted page's place, or the new last page.
    options.restorePage = std::clamp(lowest(pages) + 1, 1, count - k);
    auto applying = _apply(std::move(op), label, options);
    const bool done = co_await std::move(applying);
    if (!done || !self || self->isDisposed()) co_return;
    // The deleted indices no longer exist, so the selection is dropped.
    tab->pageSelection.clear();
    _rebuild();
}

QCoro::Task<> EditorScreen::_extractSelection(QList<int> pages) {
    QPointer<EditorScreen> self(this);
    const TabPtr tab = _tab();
    if (pages.isEmpty() || !tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, pages] { return PdfWorker::extractPages(bytes, pages); };
    ApplyOptions options;
    // The extracted pages become a document that saves under a new name.
    options.newFileName = _derivedName();
    // The extracted result is opened at its first page.
    options.restorePage = 1;
    auto applying = _apply(std::move(op), QStringLiteral("Extract %1 pages").arg(pages.size()), options);
    const bool done = co_await std::move(applying);
    if (!done || !self || self->isDisposed()) co_return;
    tab->pageSelection.clear();
    _rebuild();
}

QCoro::Task<> EditorScreen::_insertBlankAfter(int index) {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, index] { return PdfWorker::insertBlankPage(bytes, index); };
    ApplyOptions options;
    options.restorePage = index + 2;  // the new blank page
    auto applying = _apply(std::move(op), QStringLiteral("Insert blank page after %1").arg(index + 1), options);
    co_await std::move(applying);
}

}  // namespace vellumor
