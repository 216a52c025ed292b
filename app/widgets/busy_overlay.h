#pragma once
// Covers the document area while a command runs on the tab: a dark veil and,
// centred, a card with a progress bar (moving when the progress is unknown),
// the command's message and, when the progress is known, the percentage and
// a "Cancel" button.
#include <QWidget>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vellumor {

class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget* parent = nullptr);

    // Progress 0..1, or none for indeterminate.
    void setState(const QString& message, std::optional<double> progress);

    QProgressBar* progressBar() const { return _bar; }
    QPushButton* cancelButton() const { return _cancel; }
    QString message() const;
    QString percentage() const;

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _card = nullptr;
    QProgressBar* _bar = nullptr;
    QLabel* _message = nullptr;
    QLabel* _percentage = nullptr;
    QPushButton* _cancel = nullptr;
};

}  // namespace vellumor
