#pragma once
// One open tab: its document with its history, and every piece of per-document
// editor state, so that switching tabs switches all of it at once.
//
// The tab owns its viewer controller and its thumbnail renderer. The viewer
// controller belongs to the viewer widget's library, which this model layer
// does not link, so the tab holds it by type-erased shared ownership and
// reaches it only through `clearViewerSearch`, which whoever supplies the
// controller installs (see TabsController's parts factory).
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "models/ai_message.h"
#include "models/document_controller.h"
#include "models/page_thumbnail.h"
#include "models/placement_mode.h"
#include "services/pdf_service.h"

namespace vellumor {

class PdfViewerController;  // widgets/pdf_viewer
class PdfSearchResult;      // widgets/pdf_viewer
class ThumbnailService;     // the page-preview renderer
struct SignatureRequest;    // an armed signature
struct StampPreset;         // an armed stamp
struct DocumentContext;     // the document text prepared for the assistant

// The part of the viewer's text selection on one page.
struct SelectedTextPiece {
    int page = 0;        // 0-based
    QString text;
    QRectF shownBounds;  // points, page as shown (origin top-left, y down)
};

class DocumentTab {
public:
    explicit DocumentTab(int id);
    ~DocumentTab();
    DocumentTab(const DocumentTab&) = delete;
    DocumentTab& operator=(const DocumentTab&) = delete;

    // Unique within a run, never reused.
    const int id;
    const std::unique_ptr<DocumentController> doc;

    // The viewer's page, zoom and search; the page-preview renderer.
    std::shared_ptr<PdfViewerController> viewer;
    std::shared_ptr<ThumbnailService> thumbnailService;
    // Clears the viewer's current search and its highlights; installed with `viewer`.
    std::function<void()> clearViewerSearch;

    // Page count, sizes, rotations and annotations as inspected after a change.
    std::optional<DocumentInfo> info;

    // Page previews.
    QList<PageThumbnail> thumbnails;
    bool thumbnailsLoading = false;
    std::optional<QString> thumbnailsError;
    QSet<int> pageSelection;  // 0-based

    // A running command and its overlay.
    bool busy = false;
    QString busyMessage = QStringLiteral("Working...");
    std::optional<double> busyProgress;  // 0..1; none = indeterminate
    bool cancelRequested = false;

    // What a click on the page places.
    PlacementMode mode = PlacementMode::none;
    std::shared_ptr<const SignatureRequest> pendingSignature;  // null = none
    std::shared_ptr<const StampPreset> pendingStamp;           // null = none
    double placementWidthRatio = 0.4;
    double placementRotation = -8.0;  // degrees

    // The viewer's text selection: all of its text, the page of its first piece
    // and each piece with its own page and bounds.
    std::optional<QString> selectedText;
    std::optional<int> selectionPage;  // 0-based
    QList<SelectedTextPiece> selectionPieces;

    // Find.
    std::shared_ptr<PdfSearchResult> searchResult;
    QString searchQuery;
    bool searchOpen = false;
    bool searchCaseSensitive = false;

    // The assistant.
    bool chatOpen = false;
    QList<AiMessage> chatMessages;
    std::shared_ptr<const DocumentContext> chatContext;  // null = none
    std::optional<int> chatContextRevision;
    bool chatBusy = false;
    std::optional<QString> chatStatus;
    std::optional<QString> chatError;

    // 1-based page a reloaded viewer must return to.
    std::optional<int> restoreTarget;
    // The user password the viewer needs after the document was protected in
    // this editor, and the history index at which that happened.
    std::optional<QString> viewerPassword;
    std::optional<int> protectedAtVersion;

    // --- Derived values and small operations --------------------------------
    bool hasDocument() const { return doc->bytes().has_value(); }
    // The file name, or "Untitled".
    QString label() const;
    // The label without a final ".pdf" (any case).
    QString shortLabel() const;
    // Clears the viewer's search result and highlights; the find bar's text is emptied.
    void clearSearch();
    // Empties the conversation and its status lines; the prepared text stays.
    void clearChat();
    // Clears the search, then disposes the document, the viewer controller and
    // the renderer. A command still holding the tab sees `isDisposed()`.
    void dispose();
    bool isDisposed() const { return _disposed; }

private:
    bool _disposed = false;
};

}  // namespace vellumor
