#pragma once
// Choosing pages: a "Pages" text field in the page-range syntax
// ("1-3, 7, 12-") kept in step with a grid of page tiles, a counter line and
// the actions "Select all", "Cancel" and the command's own button.
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vellumor {

class PageRangeDialog : public QDialog {
    Q_OBJECT
public:
    PageRangeDialog(int pageCount, QString title, QString actionLabel, QSet<int> initialSelection,
                    QWidget* parent = nullptr);
    ~PageRangeDialog() override;

    // The selected 0-based indices, ascending.
    QList<int> selection() const;

    // Shows the dialog modally: the chosen indices ascending, or none when cancelled.
    static QCoro::Task<std::optional<QList<int>>> pick(int pageCount, QString title, QString actionLabel,
                                                       QSet<int> initialSelection, QWidget* parent);

    // 1-based runs joined with ", ": {0,1,2,6,11} → "1-3, 7, 12"; empty → "".
    static QString _formatSelection(const QSet<int>& selected);

    // For tests: the "Pages" field, the counter line, the command's button and
    // the tile grid; _tileRect scrolls a page's tile into view and gives its
    // rectangle in the grid's viewport coordinates.
    QLineEdit* _field() const;
    QLabel* _counter() const;
    QPushButton* _actionButton() const;
    QAbstractScrollArea* _grid() const;
    QRect _tileRect(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _textEdited(const QString& text);
    void _toggle(int index);
    void _selectAll();
    // Writes the formatted selection into the field without parsing it back.
    void _rewriteText();
    // Counter, grid and action button after the selection changed.
    void _selectionChanged();

    struct Parts;
    Parts* _parts;
};

}  // namespace vellumor
