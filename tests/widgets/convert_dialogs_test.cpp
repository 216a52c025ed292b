// The form, text and OCR dialogs as the user meets them.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/app_toast.h"
#include "widgets/dialogs/form_dialog.h"
#include "widgets/dialogs/ocr_dialog.h"
#include "widgets/dialogs/text_view_dialog.h"

using namespace vellumor;

namespace {

// The label repeats the name. By default the field is editable and has no options.
FormFieldInfo field(QString name, QString kind, QString value, bool readOnly = false, QStringList options = {}) {
    FormFieldInfo f;
    f.name = name;
    f.label = name;
    f.kind = kind;
    f.value = value;
    f.readOnly = readOnly;
    f.options = options;
    return f;
}

}  // namespace

TEST(FormDialog, EditorsStartFromTheFieldsAndReadOnlyOnesAreLocked) {
    const QString longOption = QString(200, u'x');
    FormDialog dialog({field("name", "text", "Ann"), field("id", "text", "A-1", true), field("agree", "checkbox", "true"),
                       field("size", "combo", "XXL", false, {"S", "M", longOption}),
                       field("colour", "combo", "Red", true, {"Red", "Blue"})});
    // The title counts all five fields, read-only ones included.
    EXPECT_EQ(dialog.windowTitle(), "Fill form (5 fields)");
    EXPECT_FALSE(dialog._flattenBox()->isChecked());

    auto* id = qobject_cast<QLineEdit*>(dialog._editor("id"));
    ASSERT_TRUE(id);
    EXPECT_TRUE(id->isReadOnly());
    // A read-only text field gets exactly one action, whose tooltip marks it; editable fields get
    // none, and a read-only combo is disabled instead.
    ASSERT_EQ(id->actions().size(), 1);
    EXPECT_EQ(id->actions()[0]->toolTip(), "Read-only field");
    EXPECT_TRUE(qobject_cast<QLineEdit*>(dialog._editor("name"))->actions().isEmpty());
    EXPECT_FALSE(dialog._editor("colour")->isEnabled());

    auto* size = qobject_cast<QComboBox*>(dialog._editor("size"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->currentIndex(), -1) << "a value outside the options shows no choice";
    // The 200-character option is shown shortened with an ellipsis, while the full string is kept
    // for the result.
    EXPECT_TRUE(size->itemText(2).endsWith(u'…'));
    EXPECT_LT(size->itemText(2).size(), 200);

    // Untouched: the off-list value and the read-only values come back as they were.
    FormResult untouched = dialog.result();
    EXPECT_EQ(untouched.comboValues.value("size"), "XXL");
    EXPECT_EQ(untouched.textValues.value("id"), "A-1");
    EXPECT_EQ(untouched.checkValues.value("agree"), true);

    qobject_cast<QLineEdit*>(dialog._editor("name"))->setText("Bea");
    qobject_cast<QCheckBox*>(dialog._editor("agree"))->setChecked(false);
    size->setCurrentIndex(2);
    // Clicking at x 4, halfway down, lands on the check indicator, so the box toggles the way a
    // user would toggle it.
    QTest::mouseClick(dialog._flattenBox(), Qt::LeftButton, {}, QPoint(4, dialog._flattenBox()->height() / 2));
    const FormResult changed = dialog.result();
    EXPECT_EQ(changed.textValues.value("name"), "Bea");
    EXPECT_EQ(changed.checkValues.value("agree"), false);
    EXPECT_EQ(changed.comboValues.value("size"), longOption) << "the full option, not its shortened text";
    EXPECT_TRUE(changed.flatten);
}

TEST(TextViewDialog, CountsWordsAndCharactersOfTheWholeText) {
    // Characters include whitespace, so "  two words  " has 13, and whitespace alone counts
    // characters but no words. The emoji is a UTF-16 surrogate pair, yet counts as one, so "😀 ok"
    // is emoji, space, o and k: 4.
    const struct {
        QString text;
        QString line;
    } cases[] = {
        {"  two words  ", "2 words · 13 characters"},
        {"", "0 words · 0 characters"},
        {" \n\t ", "0 words · 4 characters"},
        {"one\n\nline\ttwo", "3 words · 13 characters"},
        {QString::fromUtf8("\xF0\x9F\x98\x80 ok"), "2 words · 4 characters"},  // an emoji counts as one
    };
    for (const auto& c : cases) EXPECT_EQ(TextViewDialog::_countLine(c.text), c.line) << c.text.toStdString();
}

TEST(TextViewDialog, CopyPutsTheWholeTextOnTheClipboardAndStaysOpen) {
    // This is not a fixture test, so leftover toasts are cleared here and again at the end.
    AppToast::dismissAll();
    QWidget window;
    window.resize(800, 600);
    window.show();
    TextViewDialog dialog("first line\nsecond line", "Extracted text", &window);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Extracted text");
    // "first line\nsecond line" is 10 + 1 + 11 = 22 characters and four words.
    EXPECT_EQ(dialog._counts()->text(), "4 words · 22 characters");
    EXPECT_TRUE(dialog._view()->isReadOnly());
    QTest::mouseClick(dialog._copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first line\nsecond line");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(AppToast::count(), 1);
    EXPECT_EQ(AppToast::cards()[0]->message(), "Text copied to the clipboard");
    AppToast::dismissAll();
}

TEST(OcrDialog, StartsOnEnglishOrTheFirstCodeAndNamesTheLanguages) {
    // "eng" is present, so English is chosen whatever its position. Known codes are shown by
    // language name, and the unknown "xyz" as its raw code.
    OcrDialog several({"deu", "eng", "xyz", "fra"});
    EXPECT_EQ(several.windowTitle(), "Recognise text (OCR)");
    EXPECT_EQ(several._languageBox()->currentText(), "English");
    QStringList shown;
    for (int i = 0; i < several._languageBox()->count(); ++i) shown << several._languageBox()->itemText(i);
    EXPECT_EQ(shown, (QStringList{"German", "English", "xyz", "French"}));

    // Without "eng" the first code is chosen, and "osd" is shown as "Orientation detection".
    OcrDialog osdOnly({"osd"});
    EXPECT_EQ(osdOnly._languageBox()->currentText(), "Orientation detection");
    EXPECT_EQ(osdOnly.options().language, "osd");
}

// Eight stops 40 DPI apart: 120, 160, 200, 240, 280, 320, 360, 400, so 200 is the third stop and
// minimum + 5 is 320.
TEST(OcrDialog, TheQualitySliderHasEightStopsFrom120To400StartingAt200) {
    OcrDialog dialog({"eng", "fra"});
    EXPECT_EQ(dialog.options().dpi, 200);
    EXPECT_EQ(dialog._dpiLine()->text(), "Render quality: 200 DPI");
    QSlider* slider = dialog._dpiSlider();
    slider->setValue(slider->minimum());
    EXPECT_EQ(dialog.options().dpi, 120);
    slider->setValue(slider->maximum());
    EXPECT_EQ(dialog.options().dpi, 400);
    EXPECT_EQ(dialog._dpiLine()->text(), "Render quality: 400 DPI");
    EXPECT_EQ(slider->maximum() - slider->minimum(), 7);
    // Index 1 is "fra", because the box keeps the order of the codes passed in.
    dialog._languageBox()->setCurrentIndex(1);
    slider->setValue(slider->minimum() + 5);
    const OcrOptions chosen = dialog.options();
    EXPECT_EQ(chosen.language, "fra");
    EXPECT_EQ(chosen.dpi, 320);
}
