#pragma once
// The viewer's one background thread: renders pages and searches text.
//
// Qt PDF guards every PDFium call with one process-wide lock, so a second
// thread would only wait; one thread per viewer keeps the order under our
// control instead: the most urgent render first, then one page of search,
// then the next render. Results are delivered on the UI thread through the
// context object; nothing is delivered after the worker is destroyed.
#include "widgets/pdf_viewer/search_result.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class QPdfDocument;

namespace vellumor {

struct RenderJob {
    int page = 0;     // 0-based
    QSize pixelSize;  // device pixels
};

// Finds every occurrence of `needle` in `text` (no overlaps); character indices.
QList<int> findOccurrences(const QString& text, const QString& needle, Qt::CaseSensitivity cs);

class RenderWorker {
public:
    using RenderedFn = std::function<void(int page, QImage image)>;
    using SearchPageFn = std::function<void(quint64 searchId, int page, QList<PdfSearchMatch> matches)>;
    using SearchDoneFn = std::function<void(quint64 searchId)>;

    RenderWorker(QPdfDocument* document, QObject* context, RenderedFn onRendered, SearchPageFn onSearchPage,
                 SearchDoneFn onSearchDone);
    ~RenderWorker();

    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Replaces the pending renders; the first job is the most urgent.
    void setJobs(QList<RenderJob> jobs);
    // Whether a render of that page at that size is running right now.
    bool isRunning(int page, const QSize& pixelSize) const;

    // Starts a search (stopping any other) from page 0 to the last page.
    void startSearch(quint64 searchId, const QString& text, bool caseSensitive, int pageCount);
    void stopSearch();

private:
    struct Search {
        quint64 id = 0;
        QString text;
        Qt::CaseSensitivity cs = Qt::CaseInsensitive;
        int nextPage = 0;
        int pageCount = 0;
    };

    void _run();
    QList<PdfSearchMatch> _searchPage(const Search& search, int page);

    QPdfDocument* _document;
    QObject* _context;  // outlives the worker
    RenderedFn _onRendered;
    SearchPageFn _onSearchPage;
    SearchDoneFn _onSearchDone;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<RenderJob> _jobs;
    std::optional<RenderJob> _running;
    std::optional<Search> _search;
    bool _stopping = false;
    std::thread _thread;
};

}  // namespace vellumor
