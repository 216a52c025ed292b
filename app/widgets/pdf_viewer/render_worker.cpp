/*
 * Runs one thread per viewer: it loads the document, then takes turns between the newest render
 * queue and one page at a time of the running search. Each result is posted to the context
 * object's thread as a queued call. The job queue, the running job, the search state and the stop
 * flag are shared with the UI thread under one mutex, and a condition variable wakes the worker
 * whenever they change. Each search carries an id, and a finished page is posted only if its
 * search is still the current one.
 */
#include "widgets/pdf_viewer/render_worker.h"

#include <QMetaObject>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QThread>

#include <algorithm>

namespace vellumor {

// Scanning restarts after each match's end, so overlaps are skipped: "aa" in "aaaa" gives 0 and 2.
// An empty needle gives an empty list.
QList<int> findOccurrences(const QString& text, const QString& needle, Qt::CaseSensitivity cs) {
    QList<int> found;
    if (needle.isEmpty()) return found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(needle, from, cs);
        if (at < 0) break;
        found << int(at);
        from = at + needle.size();
    }
    return found;
}

RenderWorker::RenderWorker(LoadRequest request, QObject* context, LoadedFn onLoaded, RenderedFn onRendered,
                           SearchPageFn onSearchPage, SearchDoneFn onSearchDone)
    : _request(std::move(request)),
      _context(context),
      _onLoaded(std::move(onLoaded)),
      _onRendered(std::move(onRendered)),
      _onSearchPage(std::move(onSearchPage)),
      _onSearchDone(std::move(onSearchDone)) {
    // A QThread rather than a bare thread: Qt PDF's search model starts a
    // timer, which needs a thread Qt knows.
    _thread.reset(QThread::create([this] {
        // The search model was created on this thread, so it is destroyed here, before the thread
        // ends, rather than by the destructor on another thread.
        _run();
        _finder.reset();
    }));
    _thread->start();
}

// The stop flag is set and pending work is dropped under the lock before the wake-up, so the
// worker sees _stopping at its next check. wait() then blocks until _run has returned, and nothing
// new is posted after that.
RenderWorker::~RenderWorker() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
        _search.reset();
    }
    _wake.notify_all();
    _thread->wait();
}

void RenderWorker::setJobs(QList<RenderJob> jobs) {
    {
        std::lock_guard lock(_mutex);
        // Replaces the queue rather than appending to it; a job that is already running is not
        // affected.
        _jobs.assign(jobs.begin(), jobs.end());
    }
    _wake.notify_all();
}

std::optional<RenderJob> RenderWorker::running() const {
    std::lock_guard lock(_mutex);
    return _running;
}

void RenderWorker::startSearch(quint64 searchId, const QString& text, bool caseSensitive, int pageCount) {
    {
        std::lock_guard lock(_mutex);
        _search = Search{searchId, text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive, 0, pageCount};
    }
    _wake.notify_all();
}

// No wake-up is needed: a page being searched right now still finishes, but its matches are
// dropped because _search no longer holds its id.
void RenderWorker::stopSearch() {
    std::lock_guard lock(_mutex);
    _search.reset();
}

QList<PdfSearchMatch> RenderWorker::_searchPage(const Search& search, int page) {
    // Qt PDF's search model finds the matches with their rectangles on one
    // loading of the page; asking the text layer for each match's rectangles
    // separately would load the page once per match.
    if (!_finder || _finderSearchId != search.id) {
        _finder = std::make_unique<QPdfSearchModel>();
        _finder->setDocument(_document);
        _finder->setSearchString(search.text);
        _finderSearchId = search.id;
    }
    const QList<QPdfLink> found = _finder->resultsOnPage(page);
    const int length = int(search.text.size());
    auto matchAt = [&](int startIndex, const QList<QRectF>& bounds) {
        PdfSearchMatch match;
        match.page = page;
        match.startIndex = startIndex;
        match.length = length;
        match.bounds = bounds;
        return match;
    };
    auto boundsAt = [&](int startIndex) {
        QList<QRectF> bounds;
        const QPdfSelection selection = _document->getSelectionAtIndex(page, startIndex, length);
        for (const QPolygonF& polygon : selection.bounds()) bounds << polygon.boundingRect();
        return bounds;
    };

    // The engine matches without regard to case. Our own matching over the
    // page text tells which of its matches are which occurrence, and which
    // ones match the case when that is asked for.
    const QString text = _document->getAllText(page).text();
    const QList<int> anyCase = findOccurrences(text, search.text, Qt::CaseInsensitive);
    QList<PdfSearchMatch> matches;
    // When our count of occurrences equals the engine's count, the i-th engine match is taken as
    // the i-th occurrence and its rectangles are reused. On a mismatch, every occurrence's
    // rectangles come from the text layer instead: 3 occurrences but 2 engine results means all 3
    // use boundsAt.
    if (search.cs == Qt::CaseInsensitive) {
        if (anyCase.size() == found.size()) {
            for (qsizetype i = 0; i < found.size(); ++i) matches << matchAt(anyCase.at(i), found.at(i).rectangles());
        } else {
            for (int at : anyCase) matches << matchAt(at, boundsAt(at));
        }
        return matches;
    }
    // Only exact-case occurrences are kept. Each one borrows the engine's rectangles through its
    // position among the case-insensitive ones: "Ab" in "ab Ab" gives exact [3], which is found at
    // k = 1.
    const QList<int> exact = findOccurrences(text, search.text, Qt::CaseSensitive);
    for (int at : exact) {
        const qsizetype k = anyCase.indexOf(at);
        if (anyCase.size() == found.size() && k >= 0)
            matches << matchAt(at, found.at(k).rectangles());
        else
            matches << matchAt(at, boundsAt(at));
    }
    return matches;
}

static QPdfDocumentRenderOptions renderOptions() {
    QPdfDocumentRenderOptions options;
    // Annotations are drawn into every page image, including the first one rendered after loading.
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return options;
}

void RenderWorker::_load() {
    LoadedDocument loaded = loadViewerDocument(_request.bytes, _request.password, _request.uiThread);
    // The bytes are not needed after loading, so this copy is released.
    _request.bytes.clear();
    _owned.reset(loaded.document);
    _document = loaded.document;
    QImage first;
    int firstPage = -1;
    if (_document && _request.firstPageSize) {
        // Render the page the viewer opens on straight away, at the size the
        // viewer would ask for now; saves a round trip through the UI thread.
        firstPage = std::clamp(_request.firstPage, 0, loaded.pageCount - 1);
        const QSize size = _request.firstPageSize(firstPage == 0 ? loaded.firstPageSize
                                                                 : _document->pagePointSize(firstPage));
        if (!size.isEmpty()) {
            first = _document->render(firstPage, size, renderOptions());
            // Converted to the same premultiplied format that later renders are delivered in.
            if (!first.isNull()) first = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    QMetaObject::invokeMethod(
        _context, [fn = _onLoaded, loaded, firstPage, first] { fn(loaded, firstPage, first); }, Qt::QueuedConnection);
}

void RenderWorker::_run() {
    _load();
    // A failed load ends the thread after it has been reported, so jobs and searches are never
    // served.
    if (!_document) return;
    const QPdfDocumentRenderOptions options = renderOptions();
    bool lastWasRender = false;
    while (true) {
        std::optional<RenderJob> job;
        std::optional<Search> search;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty() || _search.has_value(); });
            if (_stopping) return;
            // Renders and search pages take turns, so that neither a long
            // search nor constant scrolling starves the other.
            const bool searchTurn = _search.has_value() && (_jobs.empty() || lastWasRender);
            if (!searchTurn) {
                job = _jobs.front();
                _jobs.pop_front();
                // The job has left the queue, so _running is what lets running() report it while
                // it renders.
                _running = job;
            } else {
                search = _search;
            }
            lastWasRender = !searchTurn;
        }

        if (job) {
            QImage image;
            // With a clip, the page is scaled to pixelSize and only the clip is produced, so the
            // image has the clip's size rather than the whole page's.
            if (job->clip.isEmpty()) {
                image = _document->render(job->page, job->pixelSize, options);
            } else {
                QPdfDocumentRenderOptions clipped = options;
                clipped.setScaledSize(job->pixelSize);
                clipped.setScaledClipRect(job->clip);
                image = _document->render(job->page, job->clip.size(), clipped);
            }
            {
                std::lock_guard lock(_mutex);
                _running.reset();
                // Checked after the unlocked render, so that a destructor which began meanwhile is
                // not followed by a post.
                if (_stopping) return;
            }
            if (!image.isNull())
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QMetaObject::invokeMethod(_context, [fn = _onRendered, done = *job, image] { fn(done, image); },
                                      Qt::QueuedConnection);
            continue;
        }

        if (search) {
            const int page = search->nextPage;
            QList<PdfSearchMatch> matches;
            // A page at or past pageCount (a search over 0 pages) is not searched and not
            // reported, but it still completes the search.
            if (page < search->pageCount) matches = _searchPage(*search, page);
            bool done = false;
            {
                std::lock_guard lock(_mutex);
                if (_stopping) return;
                // Deliver only when the search was not replaced or stopped meanwhile.
                if (!_search || _search->id != search->id) continue;
                _search->nextPage = page + 1;
                // The last page resets _search so that the loop goes back to waiting. Its matches
                // are posted before the done call, and both queued calls arrive in that order.
                done = _search->nextPage >= _search->pageCount;
                if (done) _search.reset();
            }
            const quint64 id = search->id;
            if (page < search->pageCount)
                QMetaObject::invokeMethod(
                    _context, [fn = _onSearchPage, id, page, matches] { fn(id, page, matches); },
                    Qt::QueuedConnection);
            if (done)
                QMetaObject::invokeMethod(_context, [fn = _onSearchDone, id] { fn(id); },
                                          Qt::QueuedConnection);
        }
    }
}

}  // namespace vellumor
