#pragma once
// Covers the document area while files are dragged over the window: a dark
// translucent veil with a download icon and what a drop will do.
#include <QWidget>

class QLabel;

namespace vellumor {

class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent = nullptr);
    // The text differs while a document is open.
    void setHasDocument(bool hasDocument);
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* _text = nullptr;
};

}  // namespace vellumor
