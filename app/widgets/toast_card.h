#pragma once
// One toast card: the kind's icon, the message and an optional action button
// on a dark rounded card with an accent border and a soft shadow.
//
// The card only reports what the user does (hover, click, action); AppToast
// decides what that means. For assistive technology the card is an alert
// (errors) or a status message (the rest) named "{kind name}. {message}".
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QAccessibleEvent;

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace vellumor {

enum class ToastKind { success, error, warning, info };

// What each kind looks like and how long it stays.
struct ToastStyle {
    QString name;      // "Success", "Error", "Warning", "Info"
    QColor accent;
    QString icon;      // Material icon name
    int durationMs;
};
ToastStyle toastStyle(ToastKind kind);

class ToastCard : public QWidget {
    Q_OBJECT
public:
    // Room left around the card for its shadow.
    static constexpr int shadowMargin = 8;

    ToastCard(int id, ToastKind kind, const QString& message, const QString& actionLabel, QWidget* parent = nullptr);

    int toastId() const { return _id; }
    ToastKind kind() const { return _kind; }
    QString message() const { return _message; }
    // "{kind name}. {message}"
    QString accessibleText() const;
    // The action button, or none.
    QPushButton* actionButton() const { return _action; }

    // The outer width the card wants when up to `available` pixels are free,
    // and its height at an outer width.
    int preferredWidth(int available) const;
    int heightAt(int width) const;

    // Entrance: fades in over the entrance time while sliding down from 35 %
    // of its height above `target` (fade only when `reducedMotion`).
    void enter(QPoint target, bool reducedMotion);
    // Places the card without animation (a running entrance ends where it was heading).
    void place(QPoint target);
    bool isEntering() const;
    double entranceProgress() const { return _progress; }
    // Tells assistive technology about the card once: an Alert event whose
    // interface names the card.
    void announce();
    // Where announcements go instead of the platform's accessibility bridge
    // (tests observe them here; the offscreen platform has no bridge).
    static void setAnnouncer(std::function<void(QAccessibleEvent*)> handler);

signals:
    void hoverChanged(bool hovered);
    void clicked();
    void actionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _applyProgress();

    int _id;
    ToastKind _kind;
    QString _message;
    QLabel* _icon = nullptr;
    QLabel* _text = nullptr;
    QPushButton* _action = nullptr;
    QVariantAnimation* _entrance = nullptr;
    QPoint _target;
    double _progress = 1.0;
    bool _slide = true;
    bool _pressed = false;
    bool _announced = false;
};

}  // namespace vellumor
