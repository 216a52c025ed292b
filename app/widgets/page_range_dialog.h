#pragma once
// Choosing pages: a "Pages" text field in the page-range syntax
// ("1-3, 7, 12-") kept in step with a grid of page tiles, a counter line and
// the actions "Select all", "Cancel" and the command's own button.
#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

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
    static std::optional<QList<int>> pick(int pageCount, const QString& title, const QString& actionLabel,
                                          const QSet<int>& initialSelection, QWidget* parent);

    // 1-based runs joined with ", ": {0,1,2,6,11} → "1-3, 7, 12"; empty → "".
    static QString _formatSelection(const QSet<int>& selected);

private:
    struct Parts;
    Parts* _parts;
};

}  // namespace vellumor
