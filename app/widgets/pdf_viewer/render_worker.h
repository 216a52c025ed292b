#pragma once
// The viewer's one background thread: loads the document, renders pages and
// searches text.
//
// Qt PDF guards every PDFium call with one process-wide lock, so a second
// thread would only wait; one thread per viewer keeps the order under our
// control instead: the load, then the most urgent render, then one page of
// search, then the next render. Results are delivered on the UI thread through
// the context object; nothing is delivered after the worker is destroyed.
#include "widgets/pdf_viewer/search_result.h"
#include "widgets/pdf_viewer/viewer_document.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPdfDocument;
class QPdfSearchModel;
class QThread;

namespace vellumor {

struct RenderJob {
    int page = 0;     // 0-based
    QSize pixelSize;  // device pixels of the whole page
    QRect clip;       // when set, only this part of the page (within pixelSize) is rendered

    bool operator==(const RenderJob&) const = default;
};

// Finds every occurrence of `needle` in `text` (no overlaps); character indices.
QList<int> findOccurrences(const QString& text, const QString& needle, Qt::CaseSensitivity cs);

// What the worker needs to load a document, and to render the first page it
// shows before the UI has even laid the pages out.
struct LoadRequest {
    QByteArray bytes;
    QString password;
    QThread* uiThread = nullptr;  // the loaded document is handed over to it
    int firstPage = 0;            // 0-based page to render right after loading
    // Device pixels of that page, from its size in points; empty: render nothing.
    std::function<QSize(QSizeF pagePoints)> firstPageSize;
};

class RenderWorker {
public:
    using LoadedFn = std::function<void(LoadedDocument loaded, int firstPage, QImage firstImage)>;
    using RenderedFn = std::function<void(RenderJob job, QImage image)>;
    using SearchPageFn = std::function<void(quint64 searchId, int page, QList<PdfSearchMatch> matches)>;
    using SearchDoneFn = std::function<void(quint64 searchId)>;

    // Starts the thread, which loads the document first. The worker owns the
    // document; the UI thread may use it (Qt PDF serialises every call).
    RenderWorker(LoadRequest request, QObject* context, LoadedFn onLoaded, RenderedFn onRendered,
                 SearchPageFn onSearchPage, SearchDoneFn onSearchDone);
    ~RenderWorker();

    RenderWorker(const RenderWorker&) = delete;
    RenderWorker& operator=(const RenderWorker&) = delete;

    // Replaces the pending renders; the first job is the most urgent.
    void setJobs(QList<RenderJob> jobs);
    // The render running right now, if any.
    std::optional<RenderJob> running() const;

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
    void _load();
    QList<PdfSearchMatch> _searchPage(const Search& search, int page);

    // The text layer's own search for the running search (worker thread only).
    std::unique_ptr<QPdfSearchModel> _finder;
    quint64 _finderSearchId = 0;

    LoadRequest _request;
    std::unique_ptr<QPdfDocument> _owned;  // lives on the UI thread once loaded
    QPdfDocument* _document = nullptr;
    QObject* _context;                  // outlives the worker
    LoadedFn _onLoaded;
    RenderedFn _onRendered;
    SearchPageFn _onSearchPage;
    SearchDoneFn _onSearchDone;

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<RenderJob> _jobs;
    std::optional<RenderJob> _running;
    std::optional<Search> _search;
    bool _stopping = false;
    std::unique_ptr<QThread> _thread;
};

}  // namespace vellumor
