#pragma once
// Toasts: the program's one way of telling the user the outcome of an action.
// Short cards near the top of the window that stack (at most 4), leave after a
// time that depends on their kind (success 3 s, info 4 s, warning 5 s, error
// 6 s), pause while the pointer is over them and may carry one action button
// such as "Undo".
//
// Callers pass any widget of the window; the cards are shown in one layer
// above everything in that window, open dialogs included. The same message of
// the same kind shown again while its card is up does not stack: the card
// stays and its time starts over.
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "widgets/toast_card.h"

namespace vellumor {

class AppToast {
public:
    using Action = std::function<void()>;

    // Shows a toast and returns its id; -1 (and nothing shown) without a context.
    static int show(QWidget* context, const QString& message, Action action = {}, const QString& actionLabel = {},
                    ToastKind kind = ToastKind::info);
    static int success(QWidget* context, const QString& message, const QString& actionLabel = {}, Action action = {});
    static int info(QWidget* context, const QString& message, const QString& actionLabel = {}, Action action = {});
    static int warning(QWidget* context, const QString& message);
    static int error(QWidget* context, const QString& message);

    // Removes the toast with that id, or the one it was merged into.
    static void dismiss(int id);
    // Removes every toast (used when the window goes away).
    static void dismissAll();

    // Shows `message` as a success at once, then runs `run`. When it fails the
    // success card goes, `rollback` undoes what the caller did ahead, and an
    // error toast with `errorMessage(error)` follows while `context` exists.
    static QCoro::Task<> optimistic(QWidget* context, std::function<QCoro::Task<>()> run,
                                    std::function<QString(std::exception_ptr)> errorMessage, QString message,
                                    std::function<QCoro::Task<>()> rollback);

    // What is on screen, oldest first, and the window the cards live in.
    static QList<ToastCard*> cards();
    static QWidget* layer();
    static int count();

    // Entrance motion: by default the platform decides (the desktop's
    // "animations off" setting); tests may force it.
    static void setReducedMotion(std::optional<bool> reduced);
    static bool reducedMotion();
    // Multiplies every lifetime (1.0 in the program; tests shorten them).
    static void setDurationScale(double scale);

    // One toast on screen (internal).
    struct Toast;

private:
    friend class ToastLayer;
    static void _ensureLayer(QWidget* overlay);
    static void _removeLayer();
    static void _refresh();
    static void _expire(int id);
    static void _hovered(int id, bool hovered);
    static void _action(int id);
};

}  // namespace vellumor
