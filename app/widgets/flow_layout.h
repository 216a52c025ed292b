#pragma once
// A layout that places its items in rows that wrap, each row centred, with
// the same spacing between items in both directions.
#include <QLayout>
#include <QList>

namespace vellumor {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 12);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
    int _gap;
};

}  // namespace vellumor
