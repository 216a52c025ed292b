#pragma once
// One tab's page previews: pdftoppm renders them into temporary folders that
// this service owns. Full renders overtake each other through a generation
// counter (only the latest one's pictures remain, older folders are removed),
// a single page can be re-rendered after an edit that touched only it, and
// disposing removes every folder. UI thread only; the renders themselves run
// as outside programs while the caller awaits.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/page_thumbnail.h"

namespace vellumor {

class ThumbnailService : public std::enable_shared_from_this<ThumbnailService> {
public:
    static constexpr int fullDpi = 40;
    static constexpr int pageDpi = 36;

    ThumbnailService();
    ~ThumbnailService();  // disposes
    ThumbnailService(const ThumbnailService&) = delete;
    ThumbnailService& operator=(const ThumbnailService&) = delete;

    // Every page, in page order. An empty list when a newer render or the
    // disposal overtook this one. Fails without poppler.
    QCoro::Task<QList<PageThumbnail>> render(QByteArray bytes);
    // One page again (0-based); none without poppler, on failure, or when a
    // full render or the disposal started meanwhile.
    QCoro::Task<std::optional<PageThumbnail>> renderPage(QByteArray bytes, int pageIndex);
    // Removes every folder; a render still running discards its result.
    void dispose();

    int generation() const;
    std::optional<QString> currentFolder() const;
    QStringList extraFolders() const;

private:
    struct State;
    std::shared_ptr<State> _state;
};

}  // namespace vellumor
