/*
 * Shows a modal list of the document's versions from a VersionHistoryView and returns the row the
 * user picks. Each item holds its label as display text, with a subtitle and a current flag in
 * custom roles that VersionRowDelegate reads to paint it. A click or an activation goes through
 * _choose, which records the row once and accepts. choose awaits the dialog, reads the chosen row
 * and deletes the dialog.
 */
#include "widgets/version_history_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/awaited_dialog.h"
#include "widgets/material_icons.h"

namespace vellumor {

// Below 1024 prints bytes, from 1 MiB up prints megabytes to one decimal, and otherwise prints
// kilobytes rounded to a whole number: 512 gives "512 B", 1536 gives "2 KB" (1.5 rounds up) and
// 3145728 gives "3.0 MB".
QString _formatBytes(qint64 n) {
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = 1024 * 1024;
    if (n < kb) return QString::number(n) + QStringLiteral(" B");
    if (n >= mb) return QString::number(double(n) / double(mb), 'f', 1) + QStringLiteral(" MB");
    return QString::number(qRound64(double(n) / double(kb))) + QStringLiteral(" KB");
}

// Converts to local time and prints month.day.year, then hours:minutes:seconds; every field except
// the year is zero-padded to two digits, as in 09:05:07.
QString _formatTimestamp(const QDateTime& time) {
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QStringLiteral("%1.%2.%3 %4:%5:%6")
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(d.year())
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

namespace {

// Roles above Qt::UserRole so they stay clear of Qt's own roles; the dialog writes them and the
// delegate reads them.
constexpr int subtitleRole = Qt::UserRole + 1;
constexpr int currentRole = Qt::UserRole + 2;

// A row: leading icon, title, and "{time} · {size}" below it.
class VersionRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return QSize(200, 56); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(option.rect).adjusted(4, 2, -4, -2);
        const bool current = index.data(currentRole).toBool();
        // The current version is always tinted with the primary colour at 18 %; any other row is
        // filled only on hover, which relies on the list's mouse tracking.
        if (current)
            p->setBrush(theme::withOpacity(theme::primary, 0.18));
        else if (option.state & QStyle::State_MouseOver)
            p->setBrush(theme::surfaceHigh);
        else
            p->setBrush(Qt::NoBrush);
        p->setPen(Qt::NoPen);
        p->drawRoundedRect(r, 8, 8);

        const QString iconName = current ? QStringLiteral("check_circle") : QStringLiteral("history");
        const QColor iconColour = current ? theme::success : theme::textMuted;
        // The 22-pixel icon sits 12 pixels in, centred by subtracting half its size.
        p->drawPixmap(QPointF(r.left() + 12, r.center().y() - 11),
                      icons::pixmap(iconName, 22, iconColour, p->device()->devicePixelRatioF()));

        // Text starts 50 pixels in (12 + 22 icon + 16 gap) and ends 12 pixels before the right
        // edge; both lines are elided to that width.
        const qreal textLeft = r.left() + 50;
        const qreal textWidth = r.right() - 12 - textLeft;
        QFont title = option.font;
        title.setPointSizeF(theme::pxToPt(14));
        if (current) title.setWeight(QFont::DemiBold);
        p->setFont(title);
        p->setPen(current ? theme::primary : theme::text);
        const QFontMetricsF tm(title);
        p->drawText(QPointF(textLeft, r.top() + 8 + tm.ascent()),
                    tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        QFont small = option.font;
        small.setPointSizeF(theme::pxToPt(12));
        p->setFont(small);
        p->setPen(theme::textMuted);
        const QFontMetricsF sm(small);
        // The subtitle baseline sits 3 pixels below the title's full line height, and both lines
        // are measured from an 8-pixel top inset.
        p->drawText(QPointF(textLeft, r.top() + 8 + tm.height() + 3 + sm.ascent()),
                    sm.elidedText(index.data(subtitleRole).toString(), Qt::ElideRight, textWidth));
        p->restore();
    }
};

QLabel* smallText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(theme::pxToPt(12));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, theme::textMuted);
    label->setPalette(pal);
    label->setWordWrap(true);
    return label;
}

}  // namespace

VersionHistoryDialog::VersionHistoryDialog(const VersionHistoryView& view, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Version history"));
    setAccessibleName(QStringLiteral("Version history"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 14);
    layout->setSpacing(10);

    auto* heading = new QLabel(QStringLiteral("Version history"), this);
    QFont hf = heading->font();
    hf.setPointSizeF(theme::pxToPt(18));
    hf.setWeight(QFont::DemiBold);
    heading->setFont(hf);
    layout->addWidget(heading);

    auto* content = new QWidget(this);
    content->setFixedSize(480, 440);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (view.discardedVersions > 0)
        column->addWidget(smallText(
            QStringLiteral("%1 older versions were discarded to stay inside the memory budget.").arg(view.discardedVersions),
            content));

    _list = new QListWidget(content);
    _list->setAccessibleName(QStringLiteral("Versions"));
    _list->setItemDelegate(new VersionRowDelegate(_list));
    _list->setMouseTracking(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; }"));
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (int i = 0; i < view.versions.size(); ++i) {
        const auto& entry = view.versions[i];
        auto* item = new QListWidgetItem(entry.label, _list);
        const QString subtitle = _formatTimestamp(entry.timestamp) + QStringLiteral(" · ") + _formatBytes(entry.sizeInBytes);
        item->setData(subtitleRole, subtitle);
        item->setData(currentRole, i == view.index);
        item->setToolTip(subtitle);
    }
    // The range check keeps an index of -1 or past the end from selecting or scrolling; such an
    // index also marks no row as current.
    if (view.index >= 0 && view.index < _list->count()) {
        _list->setCurrentRow(view.index);
        _list->scrollToItem(_list->item(view.index));
    }
    // A click (or Enter on a row) restores that version.
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { _choose(_list->row(item)); });
    // A single click can emit both itemClicked and itemActivated; _choose turns the second call
    // into a no-op.
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { _choose(_list->row(item)); });
    column->addWidget(_list, 1);
    column->addWidget(smallText(QStringLiteral("History in memory: ") + _formatBytes(view.historyBytes), content));
    layout->addWidget(content);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    // Close is not auto-default, so focusing it does not make it the button that answers Enter.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void VersionHistoryDialog::_choose(int row) {
    // A negative row (no item) is ignored, as is any call once _chosen holds a value, so the
    // dialog accepts at most once.
    if (row < 0 || _chosen) return;
    _chosen = row;
    accept();
}

QCoro::Task<std::optional<int>> VersionHistoryDialog::choose(VersionHistoryView view, QWidget* parent) {
    // The QPointer makes a dialog destroyed while awaited yield nullopt; leaving through Close
    // also yields nullopt, because no row was chosen.
    QPointer<VersionHistoryDialog> dialog = new VersionHistoryDialog(view, parent);
    co_await openAndAwait(dialog);
    if (!dialog) co_return std::nullopt;
    const std::optional<int> chosen = dialog->chosen();
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace vellumor
