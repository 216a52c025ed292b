// The watermark, password and redaction-confirmation dialogs as the user meets them.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/dialogs/password_dialog.h"
#include "widgets/dialogs/redaction_confirm_dialog.h"
#include "widgets/dialogs/watermark_dialog.h"

using namespace vellumor;

TEST(WatermarkDialog, SubmitsTheTrimmedTextAndRefusesABlankOne) {
    WatermarkDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Add watermark");
    // The dialog opens with this text and 18% opacity.
    EXPECT_EQ(dialog._textField()->text(), "CONFIDENTIAL");
    EXPECT_EQ(dialog._opacityLine()->text(), "Opacity: 18%");

    // Whitespace-only text is refused: apply keeps the dialog open and sets no result.
    dialog._textField()->setText("    ");
    QTest::mouseClick(dialog._applyButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.result());

    dialog._textField()->setText("  Draft ");
    // Return in the field submits like the apply button. The result holds the trimmed text and the
    // untouched opacity.
    QTest::keyClick(dialog._textField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->text, "Draft");
    EXPECT_EQ(dialog.result()->opacity, 18);
}

TEST(WatermarkDialog, TheOpacitySliderRunsFrom5To60InStepsOf5) {
    WatermarkDialog dialog;
    QSlider* slider = dialog._opacitySlider();
    const struct {
        int set;
        int got;
    } moves[] = {{0, 5}, {100, 60}, {23, 25}, {22, 20}, {60, 60}};
    for (const auto& m : moves) {
        // setValue alone snaps the value; no user drag is needed.
        slider->setValue(m.set);
        EXPECT_EQ(slider->value(), m.got) << m.set;
    }
    // The label follows the last value, 60.
    EXPECT_EQ(dialog._opacityLine()->text(), "Opacity: 60%");
    QTest::mouseClick(dialog._applyButton(), Qt::LeftButton);
    ASSERT_TRUE(dialog.result());
    EXPECT_EQ(dialog.result()->opacity, 60);
}

TEST(PasswordDialog, ChecksTheLengthBeforeComparingAndNeverTrims) {
    const struct {
        QString password, repeat, error;
    } refusals[] = {
        {"12345", "different", "Use at least 6 characters."},
        {"     ", "     ", "Use at least 6 characters."},
        {"123456", "1234567", "The two passwords do not match."},
    };
    // Length is checked before the two fields are compared, so "12345" gets the length error
    // despite the mismatch. Five spaces fail too, because spaces count and nothing is trimmed. A
    // new dialog per row keeps errors from carrying over.
    for (const auto& r : refusals) {
        PasswordDialog dialog;
        dialog.show();
        dialog._passwordField()->setText(r.password);
        dialog._repeatField()->setText(r.repeat);
        QTest::mouseClick(dialog._protectButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << r.password.toStdString();
        EXPECT_EQ(dialog._errorLine()->text(), r.error);
        EXPECT_FALSE(dialog.result());
    }

    PasswordDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Protect with a password");
    // Both permissions start out checked.
    EXPECT_TRUE(dialog._printingBox()->isChecked());
    EXPECT_TRUE(dialog._copyingBox()->isChecked());
    // " abc12 " is 7 characters only with its spaces. It passes the 6-character minimum because
    // the input is not trimmed.
    dialog._passwordField()->setText(" abc12 ");
    dialog._repeatField()->setText(" abc12 ");
    dialog._copyingBox()->setChecked(false);
    // Return in the repeat field submits, like the protect button.
    QTest::keyClick(dialog._repeatField(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(dialog.result());
    // The password is kept exactly as typed, spaces included.
    EXPECT_EQ(dialog.result()->password, " abc12 ");
    EXPECT_TRUE(dialog.result()->allowPrinting);
    EXPECT_FALSE(dialog.result()->allowCopying);
}

TEST(PasswordDialog, ShowAndHideSwitchBothFieldsTogether) {
    PasswordDialog dialog;
    EXPECT_EQ(dialog._passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog._repeatField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog._showHide()->toolTip(), "Show");
    // One action switches both fields' echo mode, and its tooltip names what the next press will
    // do.
    dialog._showHide()->trigger();
    EXPECT_EQ(dialog._passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog._repeatField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dialog._showHide()->toolTip(), "Hide");
    dialog._showHide()->trigger();
    EXPECT_EQ(dialog._repeatField()->echoMode(), QLineEdit::Password);
}

TEST(RedactionConfirmDialog, ShowsTheTextCollapsedAndCutAfter90Characters) {
    // _shownText trims the ends and collapses runs of spaces, newlines and tabs into single
    // spaces.
    EXPECT_EQ(RedactionConfirmDialog::_shownText("  John \n  Smith\t"), "John Smith");
    const QString ninety(90, u'a');
    // Exactly 90 characters pass unchanged. At 92, the first 90 are kept and an ellipsis is added.
    EXPECT_EQ(RedactionConfirmDialog::_shownText(ninety), ninety);
    EXPECT_EQ(RedactionConfirmDialog::_shownText(ninety + "bc"), ninety + "…");

    // The dialog quotes the collapsed text. The last two initialiser values are the page list and
    // a count, which feeds the notes clause seen below.
    RedactionConfirmDialog dialog({"  secret\n word ", {3}, 0});
    EXPECT_EQ(dialog.windowTitle(), "Remove this text for good?");
    EXPECT_EQ(dialog._quoted()->text(), "\"secret word\"");
}

TEST(RedactionConfirmDialog, NamesEveryPageAndWhatElseLeavesTheFile) {
    // _pageList joins with commas and puts "and" before the last page.
    EXPECT_EQ(RedactionConfirmDialog::_pageList({4}), "4");
    EXPECT_EQ(RedactionConfirmDialog::_pageList({2, 5}), "2 and 5");
    EXPECT_EQ(RedactionConfirmDialog::_pageList({2, 5, 9}), "2, 5 and 9");

    // With one page and a count of 0 there are four lines: singular page wording, and a last line
    // without the notes clause.
    const QStringList one = RedactionConfirmDialog::_lines({"x", {4}, 0});
    ASSERT_EQ(one.size(), 4);
    EXPECT_EQ(one[0], "It is deleted, not covered. Nobody can select it, search it or recover it from the saved file.");
    EXPECT_EQ(one[1], "Page 4 becomes an image. The other text on that page stays visible but stops being selectable "
                      "or searchable. Other pages are untouched.");
    EXPECT_EQ(one[2], "Undo still works here until you save.");
    EXPECT_EQ(one[3], "Also removed from the file: bookmarks, attached files and document properties");

    // Several pages take the plural "Pages ... become images", and a count of 3 appends the
    // notes-or-form-fields clause.
    const QStringList three = RedactionConfirmDialog::_lines({"x", {2, 5, 9}, 3});
    EXPECT_TRUE(three[1].startsWith("Pages 2, 5 and 9 become images. "));
    EXPECT_EQ(three[3], "Also removed from the file: bookmarks, attached files and document properties, and 3 notes "
                        "or form fields that mention it");
}
