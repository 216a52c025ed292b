#pragma once
// The version history of one document: every kept version, oldest first, with
// its time and size; choosing a row asks for that version to be restored.
// Also the two formatters the history uses for sizes and times.
#include <QDateTime>
#include <QCoroTask>
#include <QDialog>
#include <QList>
#include <QString>
#include <optional>

class QListWidget;

namespace vellumor {

// "1023 B", "2 KB", "1024 KB", "5.5 MB" (KB = 1,024 bytes, MB = 1,048,576).
QString _formatBytes(qint64 n);
// Local time as "MM.DD.YYYY HH:MM:SS" on a 24-hour clock.
QString _formatTimestamp(const QDateTime& time);

// What the dialog shows, read from a document's history.
struct VersionHistoryView {
    struct Entry {
        QString label;
        QDateTime timestamp;
        qint64 sizeInBytes = 0;
    };
    QList<Entry> versions;  // oldest first
    int index = -1;         // the current version
    int discardedVersions = 0;
    qint64 historyBytes = 0;
};

class VersionHistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit VersionHistoryDialog(const VersionHistoryView& view, QWidget* parent = nullptr);

    // The row the user chose (also the current one), or none when the dialog
    // was closed without a choice.
    std::optional<int> chosen() const { return _chosen; }
    QListWidget* list() const { return _list; }

    // Shows the dialog modally and returns the chosen row.
    static QCoro::Task<std::optional<int>> choose(VersionHistoryView view, QWidget* parent);

private:
    void _choose(int row);

    QListWidget* _list = nullptr;
    std::optional<int> _chosen;
};

}  // namespace vellumor
