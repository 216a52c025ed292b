// Dialogs opened from the editor are awaited, not run in a nested event loop:
// pressing a command through the accessibility interface, as a screen reader
// does, returns while its dialog is still open and unanswered.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "support/editor_fixture.h"
#include "widgets/page_range_dialog.h"
#include "widgets/unsaved_changes_dialog.h"
#include "widgets/version_history_dialog.h"

using namespace vellumor;
using namespace testing_support;

namespace {

QDialog* openDialog() { return qobject_cast<QDialog*>(QApplication::activeModalWidget()); }

struct EditorDialogsTest : EditorFixture {
    void SetUp() override {
        EditorFixture::SetUp();
        createEditor();
        editor->services().renderThumbnails = {};
        showEditor();
    }
};

}  // namespace

TEST_F(EditorDialogsTest, APressThroughAccessibilityReturnsWhileTheDialogWaitsForItsAnswer) {
    struct Case {
        QString name;     // the control's accessible name
        const char* dialog;  // the dialog's class
    };
    const Case cases[] = {
        {"Version history", "vellumor::VersionHistoryDialog"},
        {"Delete pages...", "vellumor::PageRangeDialog"},
        {"Extract pages...", "vellumor::PageRangeDialog"},
        {"Close (unsaved changes)", "vellumor::UnsavedChangesDialog"},
    };
    auto tab = openAndWait(3, "report.pdf");
    tab->doc->commit(makeNumberedPdf(4), "Edit");  // dirty, and a history to show
    editor->refresh();
    settleEvents();
    const int versions = tab->doc->versionCount();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Should a nested loop hold the press, this answers the dialog after a
        // while so that the test fails instead of hanging.
        bool answeredLate = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            if (QDialog* dialog = openDialog()) {
                answeredLate = true;
                dialog->reject();
            }
        });
        rescue.start(8000);

        QAccessibleInterface* control = accessibleNamed(editor.get(), c.name);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(pressAccessibly(control));
        // The press has returned; the click lands, the dialog opens, and the
        // test's own loop keeps running while it is up.
        ASSERT_TRUE(waitUntil([] { return openDialog() != nullptr; }, 5000));
        QDialog* dialog = openDialog();
        EXPECT_STREQ(dialog->metaObject()->className(), c.dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(answeredLate);

        // Now the user answers: Cancel changes nothing.
        dialog->reject();
        ASSERT_TRUE(waitUntil([] { return openDialog() == nullptr; }, 5000));
        rescue.stop();
        settleEvents();
        EXPECT_FALSE(answeredLate);
        EXPECT_TRUE(tab->doc->dirty());
        EXPECT_EQ(tab->doc->versionCount(), versions);
        EXPECT_EQ(editor->tabs().count(), 1) << "the tab stays open";
        EXPECT_TRUE(toastMessages(ToastKind::error).isEmpty()) << toastMessages().join(" | ").toStdString();
    }
}
