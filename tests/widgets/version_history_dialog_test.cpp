// The version history dialog and the size and time formats it shows.
#include "widgets/version_history_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/widgets/accessibility_walk.h"
#include "support/await.h"

using namespace vellumor;

// Below 1024 the size is whole bytes. KB values are rounded to whole numbers: 1536 gives 2 KB, and
// 1048575 still shows as 1024 KB rather than MB. From 1048576 up it is MB with one decimal, so
// 5767168 / 1048576 gives 5.5 MB.
TEST(VersionHistoryFormatTest, SizesInBytesKilobytesAndMegabytes) {
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {
        {0, "0 B"},           {1023, "1023 B"},         {1024, "1 KB"},
        {1536, "2 KB"},       {1048575, "1024 KB"},     {1048576, "1.0 MB"},
        {5767168, "5.5 MB"},  {536870912, "512.0 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(_formatBytes(c.n), c.text) << c.n;
}

TEST(VersionHistoryFormatTest, TimesMonthFirstWithLeadingZeros) {
    // Month, day and year, then time, each padded to two digits.
    EXPECT_EQ(_formatTimestamp(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 7))), "03.04.2025 09:05:07");
    EXPECT_EQ(_formatTimestamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))), "12.31.2024 23:59:59");
    // A time given in another zone is shown in local time.
    const QDateTime utc(QDate(2025, 7, 1), QTime(12, 0, 0), Qt::UTC);
    // Comparing against toLocalTime() keeps the check true in any machine time zone. The length 19
    // matches "MM.DD.YYYY HH:MM:SS".
    EXPECT_EQ(_formatTimestamp(utc), _formatTimestamp(utc.toLocalTime()));
    EXPECT_EQ(_formatTimestamp(utc).size(), 19);
}

namespace {

// Builds count versions, the first named "Document opened" and the rest "Step i". They are 61
// seconds apart and 1536 * (i + 1) bytes in size, so version 1 is at 09:01:01 with 3072 bytes,
// shown as "3 KB". historyBytes is the sum of all sizes.
VersionHistoryView history(int count, int index, int discarded) {
    VersionHistoryView view;
    const QDateTime start(QDate(2025, 3, 4), QTime(9, 0, 0));
    for (int i = 0; i < count; ++i) {
        const qint64 size = 1536 * (i + 1);
        view.versions.append({i == 0 ? QStringLiteral("Document opened") : QStringLiteral("Step %1").arg(i),
                              start.addSecs(i * 61), size});
        view.historyBytes += size;
    }
    view.index = index;
    view.discardedVersions = discarded;
    return view;
}

// Collects every QLabel, hidden ones included.
QStringList labelTexts(QWidget* root) {
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>()) out << label->text();
    return out;
}

}  // namespace

TEST(VersionHistoryDialogTest, ListsEveryKeptVersionWithTimeSizeAndBudgetLines) {
    // Thirty versions with the last one current and two discarded. This is what the budget line
    // and the selected row 29 are checked against.
    VersionHistoryDialog dialog(history(30, 29, 2));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Version history");
    const QStringList texts = labelTexts(&dialog);
    EXPECT_TRUE(texts.contains("2 older versions were discarded to stay inside the memory budget."));
    EXPECT_TRUE(texts.contains("History in memory: " + _formatBytes(history(30, 29, 2).historyBytes)));
    ASSERT_EQ(dialog.list()->count(), 30);
    EXPECT_EQ(dialog.list()->item(0)->text(), "Document opened");
    EXPECT_EQ(dialog.list()->item(1)->toolTip(), "03.04.2025 09:01:01 · 3 KB");
    // The current version is the selected row.
    EXPECT_EQ(dialog.list()->currentRow(), 29);

    // Without discarded versions there is no such line.
    VersionHistoryDialog fresh(history(2, 1, 0));
    // The dialog is never shown; its labels exist without that.
    EXPECT_FALSE(labelTexts(&fresh).join('\n').contains("discarded"));
}

TEST(VersionHistoryDialogTest, ClickingARowChoosesItAndCloses) {
    for (int row : {3, 5 /* the current one: chosen too, the document just won't change */}) {
        VersionHistoryDialog dialog(history(8, 5, 0));
        dialog.show();
        QListWidget* list = dialog.list();
        const QRect rect = list->visualItemRect(list->item(row));
        // The click lands in viewport coordinates at the centre of the item's visual rect.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_EQ(dialog.chosen(), row);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(VersionHistoryDialogTest, CloseChoosesNothingAndEverythingIsNamed) {
    VersionHistoryDialog dialog(history(3, 2, 0));
    dialog.show();
    const auto close = testing_support::findAccessible(&dialog, "Close");
    ASSERT_TRUE(close.has_value());
    EXPECT_FALSE(close->disabled);
    for (const char* row : {"Document opened", "Step 1", "Step 2"})
        EXPECT_TRUE(testing_support::findAccessible(&dialog, row).has_value()) << row;

    QPushButton* button = nullptr;
    // The Close button is found by its text; if several match, the last one wins.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == "Close") button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.chosen().has_value());

    // The modal helper returns the choice the user made.
    QTimer::singleShot(0, [] {
        auto* shown = qobject_cast<VersionHistoryDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        emit shown->list()->itemClicked(shown->list()->item(1));
    });
    EXPECT_EQ(testing_support::await(VersionHistoryDialog::choose(history(3, 2, 0), nullptr)), 1);
}
