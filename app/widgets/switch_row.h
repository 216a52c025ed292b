#pragma once
// A settings row: a title, a muted subtitle under it and an on/off switch at
// the right. Clicking anywhere on the row flips the switch. The switch is
// announced by the title, with the subtitle as its description.
#include <QAbstractButton>
#include <QWidget>

class QLabel;

namespace vellumor {

// The switch itself: a rounded track with a knob, checkable.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class SwitchRow : public QWidget {
    Q_OBJECT
public:
    SwitchRow(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    bool isChecked() const;
    // Sets the value without emitting toggled().
    void setChecked(bool checked);
    ToggleSwitch* toggle() const { return _switch; }

signals:
    // The user flipped the switch.
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QLabel* _title;
    QLabel* _subtitle;
    ToggleSwitch* _switch;
};

}  // namespace vellumor
