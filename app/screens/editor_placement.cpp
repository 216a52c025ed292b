// Placing on the page (arming, the wheel, the click, the preview and the
// banner), stamps, notes, text markup and removing annotations.
#include <QPointer>
#include <QSet>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "screens/editor_screen.h"
#include "services/pdf_worker.h"
#include "widgets/app_toast.h"
#include "widgets/document_area.h"
#include "widgets/editor_commands.h"
#include "widgets/pdf_viewer/pdf_viewer.h"
#include "widgets/pdf_viewer/pdf_viewer_controller.h"
#include "widgets/placement_overlays.h"

namespace vellumor {

namespace {

using Operation = std::function<QCoro::Task<QByteArray>()>;

// A stamp is never narrower than this on the page, in points.
constexpr double kStampMinimumWidth = 60;

// Shown by the markup commands when no text is selected.
QString noSelection() { return QStringLiteral("Select some text in the document first."); }

}  // namespace

// Highlight, underline and strike-through share one handler that differs only in the kind string
// passed to the worker and the history label.
void EditorScreen::_registerAnnotateCommands(CommandDispatcher& commands) {
    using C = EditorCommand;
    commands.setHandler(C::startStamp, [this] { _startStamp(); });
    commands.setHandler(C::startNote, [this] { _startNote(); });
    commands.setHandler(C::highlightSelection,
                        [this] { _markSelection(QStringLiteral("highlight"), QStringLiteral("Highlight")); });
    commands.setHandler(C::underlineSelection,
                        [this] { _markSelection(QStringLiteral("underline"), QStringLiteral("Underline")); });
    commands.setHandler(C::strikeThroughSelection,
                        [this] { _markSelection(QStringLiteral("strikethrough"), QStringLiteral("Strike through")); });
    commands.setHandler(C::clearAnnotations, [this] { _clearAnnotations(); });
}

// --- Arming and disarming ------------------------------------------------------------------

QCoro::Task<> EditorScreen::_startStamp() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || !_services.pickStamp) co_return;
    const std::optional<StampPreset> preset = _services.pickStamp();
    // The stamp dialog may have let the editor unmount or the tab change, so the chosen stamp is
    // dropped in those cases.
    if (!preset || !_mounted() || tab->isDisposed() || tab != _tab()) co_return;
    // Any other armed item is cleared first, so only one placement is pending per tab.
    _resetPlacementOn(tab);
    tab->pendingStamp = std::make_shared<const StampPreset>(*preset);
    // A stamp starts at 40% of the page width, tilted 8 degrees the negative way.
    tab->placementWidthRatio = 0.4;
    tab->placementRotation = -8;
    tab->mode = PlacementMode::stamp;
    // The wheel is claimed while an item is armed and released again in _resetPlacementOn.
    if (tab->viewer) tab->viewer->setWheelClaimed(true);
    _rebuild();
}

void EditorScreen::_startNote() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) return;
    _resetPlacementOn(tab);
    tab->mode = PlacementMode::note;  // a note keeps the tab's size and angle
    if (tab->viewer) tab->viewer->setWheelClaimed(true);
    _rebuild();
}

void EditorScreen::_armSignature(SignatureRequest request) {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) return;
    _resetPlacementOn(tab);
    // A signature with a certificate starts a little wider (34% of the page width instead of 30%)
    // and always upright.
    tab->placementWidthRatio = request.hasCertificate() ? 0.34 : 0.3;
    tab->placementRotation = 0;
    tab->pendingSignature = std::make_shared<const SignatureRequest>(std::move(request));
    tab->mode = PlacementMode::signature;
    if (tab->viewer) tab->viewer->setWheelClaimed(true);
    _rebuild();
}

// Runs both when a new item is armed and after each click, leaving the tab with nothing pending.
void EditorScreen::_resetPlacementOn(const TabPtr& tab) {
    tab->mode = PlacementMode::none;
    tab->pendingSignature.reset();
    tab->pendingStamp.reset();
    // The size and angle stay for the next item.
    if (tab->viewer) tab->viewer->setWheelClaimed(false);
    // Without a hover position _movePreview hides the preview until the pointer moves again.
    _hoverPosition.reset();
    if (_placementPreview) _placementPreview->setHover(std::nullopt, 0);
    _rebuild();
}

// --- Wheel and click -----------------------------------------------------------------------

bool EditorScreen::_onDocumentPointerSignal(QWheelEvent* event) {
    const TabPtr tab = _tab();
    // Returning false lets the viewer handle the event as usual.
    if (tab->mode == PlacementMode::none || !event) return false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (!shift && !control) return false;  // the viewer scrolls
    // Positive when turned away from the user, 120 per notch; Shift+wheel may
    // arrive horizontal.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    // A zero delta is still consumed, so the viewer does not scroll while a modifier is held.
    if (delta == 0) return true;
    // The delta is clamped to one notch, so one notch or more gives a step of 3.0. With Shift that
    // changes the width by 0.09 of the page, kept between 5% and 95%; with Control or Meta it
    // turns the item by 15 degrees.
    const double step = std::clamp(delta, -120, 120) / 40.0;
    if (shift) {  // Shift wins when both are held
        tab->placementWidthRatio = std::clamp(tab->placementWidthRatio + step * 0.03, 0.05, 0.95);
    } else {
        // Into [0, 360) first (fmod keeps the sign), then into (-180, 180].
        double rotation = std::fmod(tab->placementRotation + step * 5, 360.0);
        if (rotation < 0) rotation += 360;
        if (rotation > 180) rotation -= 360;
        tab->placementRotation = rotation;
    }
    _rebuild();
    return true;
}

void EditorScreen::_onDocumentTap(const PdfTapDetails& details) {
    const TabPtr tab = _tab();
    // details.page is one-based; 0 or less means the click was not on a page.
    if (tab->mode == PlacementMode::none || details.page <= 0) return;
    // The armed state is copied out first because _resetPlacementOn clears the pending stamp and
    // signature.
    PendingPlacement placement;
    placement.mode = tab->mode;
    if (tab->pendingStamp) placement.stamp = *tab->pendingStamp;
    if (tab->pendingSignature) placement.signature = *tab->pendingSignature;
    placement.widthRatio = tab->placementWidthRatio;
    placement.rotation = tab->placementRotation;
    // Used once: each item needs a new arming.
    _resetPlacementOn(tab);
    // The page is passed on zero-based; the returned task is not awaited, so the click handler
    // returns at once.
    applyPlacement(std::move(placement), details.page - 1, details.shownPosition);
}

// --- Geometry --------------------------------------------------------------------------------

double EditorScreen::_viewerScale() {
    // A zoom that is not finite, or is zero or negative, counts as 1.0 so that sizes derived from
    // it stay usable.
    const double zoom = _tab()->doc->zoom;
    return std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
}

std::optional<PageInfo> EditorScreen::_pageInfo(int pageIndex) {
    const TabPtr tab = _tab();
    // Out-of-range indices and a tab with no inspection result both give no page information.
    if (!tab->info || pageIndex < 0 || pageIndex >= tab->info->pages.size()) return std::nullopt;
    return tab->info->pages.at(pageIndex);
}

QPointF EditorScreen::_ratioFor(int pageIndex, QPointF position) {
    const std::optional<PageInfo> info = _pageInfo(pageIndex);
    // Without page information the item goes to the centre of the page.
    if (!info) return {0.5, 0.5};
    // The summary holds the page box as it lies; the click is on the page as shown.
    const QSizeF shown = info->rotation % 180 ? QSizeF(info->height, info->width) : QSizeF(info->width, info->height);
    return placementRatioFor(shown, position);
}

// --- Dispatch and the placing handlers -----------------------------------------------------

QCoro::Task<> EditorScreen::applyPlacement(PendingPlacement placement, int pageIndex, QPointF position) {
    switch (placement.mode) {
    case PlacementMode::signature: co_await _placeSignature(std::move(placement), pageIndex, position); break;
    case PlacementMode::stamp: co_await _placeStamp(std::move(placement), pageIndex, position); break;
    case PlacementMode::note: co_await _placeNote(pageIndex, position); break;
    case PlacementMode::none: break;
    }
}

QCoro::Task<> EditorScreen::_placeStamp(PendingPlacement placement, int pageIndex, QPointF position) {
    const TabPtr tab = _tab();
    if (!placement.stamp || !tab->hasDocument()) co_return;
    // The stamp is placed by its position relative to the shown page, not by the raw click point.
    const QPointF at = _ratioFor(pageIndex, position);
    const PlacementRatio ratio{at.x(), at.y(), placement.widthRatio, placement.rotation};
    const StampPreset stamp = *placement.stamp;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, pageIndex, stamp, ratio] {
        return PdfWorker::stampPage(bytes, pageIndex, stamp.label, stamp.red, stamp.green, stamp.blue, stamp.glyph,
                                    ratio);
    };
    ApplyOptions options;
    // Only the stamped page's preview needs to be redrawn.
    options.touchedPage = pageIndex;
    auto applying = _apply(std::move(op), QStringLiteral("Stamp ") + stamp.label, options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_placeNote(int pageIndex, QPointF position) {
    const TabPtr tab = _tab();
    if (!tab->hasDocument() || !_services.askNote) co_return;
    // The note text is asked only after the click, so the page and position are already fixed.
    const std::optional<QString> text = _services.askNote();
    // Cancelled, or the editor or the tab went away meanwhile: nothing is added.
    if (!text || !_mounted() || tab->isDisposed() || tab != _tab() || !tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    const QString note = *text;
    // The note gets the raw click position and page index, not a ratio as the stamp does.
    Operation op = [bytes, pageIndex, position, note] { return PdfWorker::addNote(bytes, pageIndex, position, note); };
    ApplyOptions options;
    options.touchedPage = pageIndex;
    auto applying = _apply(std::move(op), QStringLiteral("Add note"), options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_placeSignature(PendingPlacement, int, QPointF) {
    AppToast::info(this, QStringLiteral("Coming soon"));
    co_return;
}

QCoro::Task<> EditorScreen::_markSelection(QString kind, QString label) {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    // Both the text and the page it was selected on are needed, even for the fallback piece below.
    if (!tab->selectedText || !tab->selectionPage) {
        AppToast::warning(this, noSelection());
        co_return;
    }
    // Each piece on its own page, found where the user selected it.
    QList<MarkPiece> pieces;
    QSet<int> pages;
    for (const SelectedTextPiece& piece : std::as_const(tab->selectionPieces)) {
        std::optional<QRectF> near;
        // An empty shown rectangle gives the worker no hint about where on the page to look.
        if (!piece.shownBounds.isEmpty()) near = piece.shownBounds;
        pieces.append(MarkPiece{piece.page, piece.text, near});
        pages.insert(piece.page);
    }
    // When no pieces were recorded, the whole selected text becomes one piece on the selection
    // page; the pages set then stays empty, so that page counts as the touched page below.
    if (pieces.isEmpty()) pieces.append(MarkPiece{*tab->selectionPage, *tab->selectedText, std::nullopt});
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes, pieces, kind] { return PdfWorker::markPieces(bytes, pieces, kind); };
    ApplyOptions options;
    if (pages.size() <= 1) options.touchedPage = pieces.first().pageIndex;  // over two pages: no one touched page
    auto applying = _apply(std::move(op), label, options);
    co_await std::move(applying);
}

QCoro::Task<> EditorScreen::_clearAnnotations() {
    const TabPtr tab = _tab();
    if (!tab->hasDocument()) co_return;
    const QByteArray bytes = *tab->doc->bytes();
    Operation op = [bytes] { return PdfWorker::clearAnnotations(bytes); };
    auto applying = _apply(std::move(op), QStringLiteral("Remove annotations"));
    co_await std::move(applying);
}

// --- Preview and banner --------------------------------------------------------------------

void EditorScreen::_buildPlacementPreview() {
    const TabPtr tab = _tab();
    const bool armed = tab->mode != PlacementMode::none && tab->hasDocument();
    // The preview is hidden and cleared whenever nothing is armed or the tab has no document.
    _placementPreview->setVisible(armed);
    if (!armed) {
        _placementPreview->clearItem();
        _placementPreview->setHover(std::nullopt, 0);
        return;
    }
    if (tab->mode == PlacementMode::signature && tab->pendingSignature)
        _placementPreview->setSignature(tab->pendingSignature->png, tab->pendingSignature->hasCertificate());
    else if (tab->mode == PlacementMode::stamp && tab->pendingStamp)
        _placementPreview->setStamp(*tab->pendingStamp);
    else
        _placementPreview->clearItem();  // a note shows no preview
    // The angle is set for every mode, including a note, whose preview is empty.
    _placementPreview->setRotation(tab->placementRotation);
    _movePreview();
}

void EditorScreen::_movePreview() {
    const TabPtr tab = _tab();
    // A note has no preview, and without a hover position there is nowhere to draw one.
    if (!_hoverPosition || tab->mode == PlacementMode::none || tab->mode == PlacementMode::note) {
        _placementPreview->setHover(std::nullopt, 0);
        return;
    }
    const double ratio = tab->placementWidthRatio;
    // Over a page the preview has the size the item will have there.
    double width = _documentAreaWidth * _viewerScale() * ratio;
    if (PdfViewer* viewer = viewerOf(tab.get())) {
        const QPointF inViewport = viewer->viewport()->mapFrom(_documentArea, _hoverPosition->toPoint());
        if (const std::optional<PdfTapDetails> over = viewer->pageAt(inViewport)) {
            const double pageWidth = viewer->pageRectInViewport(over->page).width();
            const std::optional<PageInfo> info = _pageInfo(over->page - 1);
            // The page width in points as shown, with width and height swapped for pages turned a
            // quarter-turn.
            const double shownPoints =
                info ? (info->rotation % 180 ? info->height : info->width) : 0;
            if (tab->mode == PlacementMode::stamp && shownPoints > 0) {
                const double pixelsPerPoint = pageWidth / shownPoints;
                // Example: a page 600 pixels wide that is 612 points wide gives about 0.98 pixels
                // per point; a ratio of 0.05 gives 30 pixels, which is raised to the 60-point
                // minimum of about 58.8 pixels and capped at 570 pixels.
                width = std::min(std::max(ratio * pageWidth, kStampMinimumWidth * pixelsPerPoint), 0.95 * pageWidth);
            } else {
                // Signatures, and stamps on pages with no known size, simply scale with the page
                // width shown.
                width = ratio * pageWidth;
            }
        }
    }
    _placementPreview->setHover(_hoverPosition, width);
}

void EditorScreen::_buildPlacementBanner() {
    const TabPtr tab = _tab();
    const bool armed = tab->mode != PlacementMode::none && tab->hasDocument();
    _placementBanner->setVisible(armed);
    if (!armed) return;
    QString prompt;
    switch (tab->mode) {
    case PlacementMode::note: prompt = QStringLiteral("Click the page to place the note"); break;
    case PlacementMode::stamp:
        // A stamp with no pending preset gets a prompt without its label.
        prompt = QStringLiteral("Click to place ") + (tab->pendingStamp ? tab->pendingStamp->label : QString());
        break;
    case PlacementMode::signature:
        prompt = tab->pendingSignature && tab->pendingSignature->hasCertificate()
                     ? QStringLiteral("Click to place your certified signature")
                     : QStringLiteral("Click to place your signature");
        break;
    case PlacementMode::none: break;
    }
    std::optional<QString> chip;
    // Only stamps and signatures show their size and angle chip; a note has neither.
    if (tab->mode != PlacementMode::note)
        chip = PlacementBanner::chipText(tab->placementWidthRatio, tab->placementRotation);
    _placementBanner->setTexts(prompt, chip);
}

}  // namespace vellumor
