/*
 * Keeps one process-wide list of toasts and shows it as a column of ToastCards in a single
 * floating layer window. show() treats a repeat of a live message and kind as an alias of that
 * toast and restarts its timer. Otherwise it appends a new toast, drops the oldest past four, and
 * has the layer rebuild its cards from the list. Each toast's single-shot timer calls _expire, and
 * hovering its card pauses the timer or starts it over. The layer is made for the context's root
 * window, replaced when a toast arrives for another root, and removed once the list empties.
 */
#include "widgets/app_toast.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QHash>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <memory>

#include "main/theme.h"

namespace vellumor {

// One toast on screen.
struct AppToast::Toast {
    int id = 0;
    QString message;
    ToastKind kind = ToastKind::info;
    // Lifetime in ms: the kind's style duration times durationScale, fixed when show creates the
    // toast.
    int durationMs = 0;
    QString actionLabel;
    Action action;
    QSet<int> aliases;  // ids of later identical toasts merged into this one
    QTimer* timer = nullptr;  // deleted later: it may be the one firing

    // Destroying a toast stops its timer and schedules its deletion, so a removed toast cannot
    // fire _expire afterwards.
    ~Toast() { cancelTimer(); }

    // dismiss matches through this, so an id returned for a merged repeat still removes the card
    // it joined; _expire and _hovered match only the toast's own id.
    bool answersTo(int otherId) const { return id == otherId || aliases.contains(otherId); }
    // Starts the full duration again.
    void restartTimer() {
        // The timer is created on first start, without a parent, and captures only the id, so on
        // timeout _expire looks the toast up again and a stale id matches nothing.
        if (!timer) {
            timer = new QTimer();
            timer->setSingleShot(true);
            const int toastId = id;
            QObject::connect(timer, &QTimer::timeout, timer, [toastId] { AppToast::_expire(toastId); });
        }
        // Calling start on a running timer begins the full duration again, which is how a merged
        // repeat extends the card.
        timer->start(durationMs);
    }
    void pause() {
        // Stopped, not cancelled: a later restartTimer runs the full duration again, not the
        // remainder.
        if (timer) timer->stop();
    }
    void cancelTimer() {
        if (!timer) return;
        timer->stop();
        timer->deleteLater();
        timer = nullptr;
    }
};

namespace {

// Oldest first: new toasts append at the end and the overflow is taken from the front.
QList<std::shared_ptr<AppToast::Toast>>& toasts() {
    static QList<std::shared_ptr<AppToast::Toast>> list;
    return list;
}

// Ids start at 1 and only grow, leaving -1 for show's no-context result.
int nextId = 1;
// Unset means the desktop setting decides; see reducedMotion().
std::optional<bool> reducedMotionOverride;
double durationScale = 1.0;

constexpr int maxToasts = 4;
constexpr int cardSpacing = 0;  // the cards' shadow margins already space them

// The desktop's "reduce animations" choice, where Linux desktops record it:
// GTK's gtk-enable-animations and KDE's animation speed factor.
bool platformReducedMotion() {
    // Read once and cached for the process. GTK 4, then GTK 3 settings.ini under the user's config
    // folder are checked, where "false" or "0" in any case means reduced. After that, kdeglobals
    // counts only if it has an AnimationDurationFactor of exactly 0. Missing files or keys yield
    // false.
    static const bool reduced = [] {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        for (const char* gtk : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
            QSettings settings(QDir(config).filePath(QLatin1String(gtk)), QSettings::IniFormat);
            const QString value = settings.value(QStringLiteral("Settings/gtk-enable-animations")).toString().toLower();
            if (value == QLatin1String("false") || value == QLatin1String("0")) return true;
        }
        QSettings kde(QDir(config).filePath(QStringLiteral("kdeglobals")), QSettings::IniFormat);
        const QVariant factor = kde.value(QStringLiteral("KDE/AnimationDurationFactor"));
        return factor.isValid() && factor.toDouble() == 0.0;
    }();
    return reduced;
}

// The outermost window above `widget`: a dialog's toasts show over the main window.
QWidget* rootWindow(QWidget* widget) {
    // Moves from window to parent's window until a window has no parent. For a dialog opened from
    // a tool window of the main window, this gives the main window. A null widget gives null,
    // which show turns into -1.
    QWidget* window = widget ? widget->window() : nullptr;
    while (window && window->parentWidget()) window = window->parentWidget()->window();
    return window;
}

}  // namespace

// The stack of cards: its own frameless window that floats over the top of
// the application window, above the window's dialogs. While a modal dialog of
// that window is open, the layer becomes a transient of the dialog, so the
// dialog's modality does not block it and the cards' buttons keep working.
class ToastLayer : public QWidget {
public:
    // The layer is a child of the overlay but a ToolTip-type window, so it floats above it without
    // taking activation. The overlay filter tracks the overlay's geometry and state; the
    // application-wide filter sees every widget's Show and Hide, including modal dialogs.
    explicit ToastLayer(QWidget* overlay)
        : QWidget(overlay, Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), _overlay(overlay) {
        setObjectName(QStringLiteral("ToastLayer"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_DeleteOnClose, false);
        setAccessibleName(QStringLiteral("Notifications"));
        overlay->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    QWidget* overlay() const { return _overlay; }

    // Ordered by the toast list, not the hash, so the column runs oldest first; ids without a live
    // card are skipped.
    QList<ToastCard*> cards() const {
        QList<ToastCard*> out;
        for (const auto& toast : toasts())
            if (ToastCard* card = _cards.value(toast->id)) out.append(card);
        return out;
    }

    // Rebuilds the column from the list: new cards enter, gone ones leave at once.
    void refresh() {
        QSet<int> live;
        for (const auto& toast : toasts()) live.insert(toast->id);
        // Cards of toasts no longer listed are hidden at once and deleted later, because the
        // card's own click signal may be what removed its toast.
        for (auto it = _cards.begin(); it != _cards.end();) {
            if (!live.contains(it.key())) {
                if (it.value()) {
                    it.value()->hide();
                    it.value()->deleteLater();
                }
                it = _cards.erase(it);
            } else {
                ++it;
            }
        }
        QList<ToastCard*> entering;
        for (const auto& toast : toasts()) {
            // Existing cards are kept, and only toasts without a card get one; only those new
            // cards take the entrance animation.
            if (_cards.value(toast->id)) continue;
            auto* card = new ToastCard(toast->id, toast->kind, toast->message, toast->actionLabel, this);
            const int id = toast->id;
            // Each connection captures the id and uses the card as context, so it ends with the
            // card; the card's event filter lets the X11 mask follow its geometry.
            QObject::connect(card, &ToastCard::hoverChanged, card, [id](bool on) { AppToast::_hovered(id, on); });
            QObject::connect(card, &ToastCard::clicked, card, [id] { AppToast::dismiss(id); });
            QObject::connect(card, &ToastCard::actionTriggered, card, [id] { AppToast::_action(id); });
            card->installEventFilter(this);
            _cards.insert(toast->id, card);
            entering.append(card);
        }
        _layout(entering);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _overlay && (event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            // A modal dialog opened or closed: follow it once the application knows.
            if (widget != this && widget->isWindow() && widget->windowModality() != Qt::NonModal)
                QTimer::singleShot(0, this, [this] { _layout({}); });
        }
        // A card moved, resized or hid, so the X11 mask is rebuilt to match.
        if (qobject_cast<ToastCard*>(watched) &&
            (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Hide))
            _updateMask();
        // The overlay's own moves, resizes, visibility and window-state changes reposition the
        // whole layer.
        if (watched == _overlay) {
            switch (event->type()) {
                case QEvent::Move:
                case QEvent::Resize:
                case QEvent::Show:
                case QEvent::Hide:
                case QEvent::WindowStateChange: _layout({}); break;
                default: break;
            }
        }
        // The filter never consumes events; every watched object still receives them.
        return QWidget::eventFilter(watched, event);
    }

private:
    // All cards share the column width of the widest preferred width. That width is limited by the
    // overlay width less 16 px, but the limit is never under 120 px, and narrower cards are
    // centred. For example, with an 800 px overlay the limit is 784; cards preferring 300 and 360
    // px give a 360 px layer, with the 300 px card at x 30. Cards stack with no gap. The layer is
    // centred over the overlay, toastTopOffset below its top, raised by the shadow margin so the
    // card bodies start at that offset.
    void _layout(const QList<ToastCard*>& entering) {
        if (!_overlay) return;
        const QList<ToastCard*> column = cards();
        const QRect area(_overlay->mapToGlobal(QPoint(0, 0)), _overlay->size());
        const int available = std::max(area.width() - 16, 120);
        int width = 0;
        for (ToastCard* card : column) width = std::max(width, card->preferredWidth(available));
        int y = 0;
        QList<QPair<ToastCard*, QRect>> placed;
        for (ToastCard* card : column) {
            const int w = card->preferredWidth(available);
            const int h = card->heightAt(w);
            placed.append({card, QRect((width - w) / 2, y, w, h)});
            y += h + cardSpacing;
        }
        // With no cards, or with the overlay hidden or minimised, only the layer hides; the cards
        // keep their places.
        const bool shown = !column.isEmpty() && _overlay->isVisible() && !_overlay->isMinimized();
        if (!shown) {
            hide();
            return;
        }
        setGeometry(area.x() + (area.width() - width) / 2, area.y() + theme::toastTopOffset - ToastCard::shadowMargin,
                    width, y);
        for (const auto& [card, rect] : placed) {
            card->resize(rect.size());
            // Only new cards animate in, honouring reduced motion; the others move straight to
            // their slot.
            if (entering.contains(card))
                card->enter(rect.topLeft(), AppToast::reducedMotion());
            else
                card->place(rect.topLeft());
            card->show();
        }
        show();
        _updateMask();
        // Runs after show so the layer has a window handle for setTransientParent; then the layer
        // is raised above its host.
        _followModalDialog();
        raise();
        // New cards are announced last, once they are placed and visible.
        for (ToastCard* card : entering) card->announce();
    }

    // Without a compositing manager an X11 window cannot be see-through: the
    // window is then cut to the cards' rounded shapes (their soft shadow goes).
    void _updateMask() {
        // The mask is applied only on the xcb platform; elsewhere the translucent window is used
        // as is.
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
        QRegion region;
        for (const auto& card : std::as_const(_cards)) {
            if (!card || card->isHidden()) continue;
            // Each card's masked shape is its body: the card geometry inset by shadowMargin on
            // every side and rounded by cardRadius.
            const QRectF body = QRectF(card->geometry()).adjusted(ToastCard::shadowMargin, ToastCard::shadowMargin,
                                                                 -ToastCard::shadowMargin, -ToastCard::shadowMargin);
            QPainterPath path;
            path.addRoundedRect(body, theme::cardRadius, theme::cardRadius);
            region += QRegion(path.toFillPolygon().toPolygon());
        }
        // With no visible card, the mask is cleared rather than set to an empty region.
        if (region.isEmpty())
            clearMask();
        else
            setMask(region);
    }

    // The host is the active modal dialog when it belongs to this overlay's root window, and the
    // overlay otherwise. The transient parent is set only when it differs, so repeated layouts do
    // not reassign it.
    void _followModalDialog() {
        QWindow* window = windowHandle();
        if (!window) return;
        QWidget* modal = QApplication::activeModalWidget();
        QWidget* host = modal && rootWindow(modal) == _overlay ? modal : _overlay.data();
        QWindow* transient = host ? host->windowHandle() : nullptr;
        if (transient && window->transientParent() != transient) window->setTransientParent(transient);
    }

    QPointer<QWidget> _overlay;
    // Keyed by toast id; QPointer makes a card deleted elsewhere read as null.
    QHash<int, QPointer<ToastCard>> _cards;
};

namespace {
// The single layer; QPointer makes it read as null once deleted, including along with its overlay.
QPointer<ToastLayer> currentLayer;
}

int AppToast::show(QWidget* context, const QString& message, Action action, const QString& actionLabel,
                   ToastKind kind) {
    QWidget* overlay = rootWindow(context);
    if (!overlay) return -1;
    const int id = nextId++;
    // A repeat of a live message and kind makes no new card: its id becomes an alias and that
    // toast's timer starts over. The repeat's action and label are not used.
    for (const auto& toast : toasts()) {
        if (toast->message == message && toast->kind == kind) {
            toast->aliases.insert(id);
            toast->restartTimer();
            _ensureLayer(overlay);
            _refresh();
            return id;
        }
    }
    auto toast = std::make_shared<Toast>();
    toast->id = id;
    toast->message = message;
    toast->kind = kind;
    // For example, a 4000 ms kind at scale 0.5 lives 2000 ms.
    toast->durationMs = int(toastStyle(kind).durationMs * durationScale);
    // Without an action the label is dropped, so the card shows no button.
    toast->actionLabel = action ? actionLabel : QString();
    toast->action = std::move(action);
    toasts().append(toast);
    while (toasts().size() > maxToasts) toasts().takeFirst()->cancelTimer();
    _ensureLayer(overlay);
    _refresh();
    // The timer starts only after the card exists, so the card's full lifetime is on screen.
    toast->restartTimer();
    return id;
}

int AppToast::success(QWidget* context, const QString& message, const QString& actionLabel, Action action) {
    return show(context, message, std::move(action), actionLabel, ToastKind::success);
}

int AppToast::info(QWidget* context, const QString& message, const QString& actionLabel, Action action) {
    return show(context, message, std::move(action), actionLabel, ToastKind::info);
}

int AppToast::warning(QWidget* context, const QString& message) {
    return show(context, message, {}, {}, ToastKind::warning);
}

int AppToast::error(QWidget* context, const QString& message) {
    return show(context, message, {}, {}, ToastKind::error);
}

// Unknown ids are ignored; the layer goes when the last toast leaves.
void AppToast::dismiss(int id) {
    auto& list = toasts();
    for (int i = 0; i < list.size(); ++i) {
        if (!list.at(i)->answersTo(id)) continue;
        list.takeAt(i)->cancelTimer();
        _refresh();
        if (list.isEmpty()) _removeLayer();
        return;
    }
}

void AppToast::dismissAll() {
    for (const auto& toast : toasts()) toast->cancelTimer();
    toasts().clear();
    _refresh();
    _removeLayer();
}

// Only the own id matches, since each timer was created with it.
void AppToast::_expire(int id) {
    auto& list = toasts();
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i)->id != id) continue;
        list.takeAt(i)->cancelTimer();
        _refresh();
        if (list.isEmpty()) _removeLayer();
        return;
    }
}

// Hover pauses the timer; leaving starts the full duration again rather than resuming.
void AppToast::_hovered(int id, bool hovered) {
    for (const auto& toast : toasts()) {
        if (toast->id != id) continue;
        if (hovered)
            toast->pause();
        else
            toast->restartTimer();
    }
}

// The action is copied out before dismiss destroys the toast that holds it.
void AppToast::_action(int id) {
    Action action;
    for (const auto& toast : toasts())
        if (toast->id == id) action = toast->action;
    // The card goes first, so that the action may show a toast of its own.
    dismiss(id);
    if (action) action();
}

// A toast for another root window replaces the layer. The old toasts stay in the list, and the new
// layer's refresh rebuilds their cards.
void AppToast::_ensureLayer(QWidget* overlay) {
    if (currentLayer && currentLayer->overlay() == overlay) return;
    _removeLayer();
    currentLayer = new ToastLayer(overlay);
}

// The pointer is cleared before hiding and deletion is deferred, since this can run from a card's
// signal inside the layer.
void AppToast::_removeLayer() {
    if (!currentLayer) return;
    ToastLayer* layer = currentLayer;
    currentLayer = nullptr;
    layer->hide();
    layer->deleteLater();
}

void AppToast::_refresh() {
    if (currentLayer) currentLayer->refresh();
}

// The success toast shows before run is awaited and, on normal completion, simply runs its course.
// On an exception, the success is dismissed, rollback is awaited with its own exceptions
// swallowed, and then the error is shown. The error appears only if the context widget survived
// the awaits; without errorMessage its text is empty.
QCoro::Task<> AppToast::optimistic(QWidget* context, std::function<QCoro::Task<>()> run,
                                   std::function<QString(std::exception_ptr)> errorMessage, QString message,
                                   std::function<QCoro::Task<>()> rollback) {
    QPointer<QWidget> guard(context);
    const int shown = success(context, message);
    std::exception_ptr failure;
    try {
        co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    dismiss(shown);
    if (rollback) {
        try {
            co_await rollback();
        } catch (...) {
            // The rollback restores what it can; the error below still reports the failure.
        }
    }
    if (guard) error(guard, errorMessage ? errorMessage(failure) : QString());
}

QList<ToastCard*> AppToast::cards() { return currentLayer ? currentLayer->cards() : QList<ToastCard*>{}; }

QWidget* AppToast::layer() { return currentLayer; }

int AppToast::count() { return int(toasts().size()); }

void AppToast::setDurationScale(double scale) { durationScale = scale; }

void AppToast::setReducedMotion(std::optional<bool> reduced) { reducedMotionOverride = reduced; }

// An explicit override wins; otherwise the cached desktop reading is used.
bool AppToast::reducedMotion() { return reducedMotionOverride.value_or(platformReducedMotion()); }

}  // namespace vellumor
