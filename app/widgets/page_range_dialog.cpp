// PLACEHOLDER — replaced by the page-range dialog.
#include "widgets/page_range_dialog.h"

namespace vellumor {
struct PageRangeDialog::Parts {};
PageRangeDialog::PageRangeDialog(int, QString, QString, QSet<int>, QWidget* parent)
    : QDialog(parent), _parts(new Parts) {}
PageRangeDialog::~PageRangeDialog() { delete _parts; }
QList<int> PageRangeDialog::selection() const { return {}; }
std::optional<QList<int>> PageRangeDialog::pick(int, const QString&, const QString&, const QSet<int>&, QWidget*) {
    return std::nullopt;
}
QString PageRangeDialog::_formatSelection(const QSet<int>&) { return {}; }
}  // namespace vellumor
