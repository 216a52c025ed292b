// The signing dialog and "My signatures", driven with real input on the real
// dialogs over a library in a private support folder.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "platform/file_chooser.h"
#include "services/signature_library.h"
#include "services/user_error.h"
#include "support/await.h"
#include "tests/widgets/accessibility_walk.h"
#include "widgets/app_toast.h"
#include "widgets/signature_dialogs/manage_signatures_dialog.h"
#include "widgets/signature_dialogs/signature_cards.h"
#include "widgets/signature_dialogs/signature_dialog.h"
#include "widgets/signature_dialogs/signature_preview.h"
#include "widgets/signature_pad.h"
#include "widgets/switch_row.h"
#include "widgets/toast_card.h"

using namespace vellumor;
using testing_support::await;

namespace {

// Stands in for the platform file dialog. pickFile answers whatever offer() last stored, or throws
// a UserError when unavailable is set; saveFile always answers no file.
class FakeFiles : public FileChooser {
public:
    std::optional<ChosenFile> toOpen;
    bool unavailable = false;
    QCoro::Task<std::optional<ChosenFile>> pickFile(QString, QStringList) override {
        // The throw happens inside the coroutine, so the dialog under test meets it when it awaits
        // the task.
        if (unavailable) throw UserError(QStringLiteral("No file dialog here."));
        co_return toOpen;
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString, QString) override {
        co_return std::nullopt;
    }
};

// Collects the messages of error-kind toasts only, in the order AppToast::cards lists them.
QStringList errorToasts() {
    QStringList out;
    for (ToastCard* card : AppToast::cards())
        if (card->kind() == ToastKind::error) out << card->message();
    return out;
}

QStringList allToasts() {
    QStringList out;
    for (ToastCard* card : AppToast::cards()) out << card->message();
    return out;
}

// Encodes the image as PNG into an in-memory buffer. Used for library entries and for the small
// image offered as a second file.
QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A phone photo of a signature on lined paper: an off-white page, two grey
// printed rules across it and a dark scribble resting on the lower one.
QByteArray phonePhoto() {
    // The scribble spans x 400 to 1200 and y 420 to 620, about 800×200 pixels. The two 3-pixel
    // rules at y 300 and 640 cross the full 1600-pixel width.
    QImage page(1600, 900, QImage::Format_RGB32);
    page.fill(QColor(236, 234, 228));
    QPainter painter(&page);
    painter.fillRect(0, 300, 1600, 3, QColor(90, 90, 100));
    painter.fillRect(0, 640, 1600, 3, QColor(90, 90, 100));
    painter.setPen(QPen(QColor(20, 25, 60), 9, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(400, 620, 700, 420);
    painter.drawLine(700, 420, 900, 600);
    painter.drawLine(900, 600, 1200, 430);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 85 adds compression noise around the ink and rules, as in a real photo.
    page.save(&buffer, "JPEG", 85);
    return bytes;
}

// A stroke with the left button held, through the given points.
void drag(QWidget* widget, const QList<QPoint>& points) {
    // Presses at the first point, sends a move for each remaining point, and releases at the last.
    QTest::mousePress(widget, Qt::LeftButton, {}, points.first());
    for (const QPoint& point : points.mid(1)) {
        // Each move is built by hand so that its buttons field reports the left button as held, as
        // during a real drag. The button field is NoButton, as for any move event.
        QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(widget, &move);
    }
    QTest::mouseRelease(widget, Qt::LeftButton, {}, points.last());
}

// Counts pixels darker than mid-grey. A cleared white pad gives 0.
int darkPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
    return count;
}

class SignatureDialogsTest : public ::testing::Test {
protected:
    // Points APPDATA at a fresh temporary folder and then reloads the shared library. Each test
    // therefore starts with an empty library and only touches files in that folder.
    void SetUp() override {
        ASSERT_TRUE(_appData.isValid());
        // Kept so TearDown can put the variable back as it was.
        _savedAppData = qgetenv("APPDATA");
        qputenv("APPDATA", _appData.path().toUtf8());
        await(SignatureLibrary::shared().reload());
        AppToast::dismissAll();
        files = std::make_shared<FakeFiles>();
        window.resize(900, 700);
        window.show();
    }
    // Puts APPDATA back and reloads. The shared library then stops holding items from the
    // temporary folder, which is deleted with the fixture.
    void TearDown() override {
        AppToast::dismissAll();
        qputenv("APPDATA", _savedAppData);
        await(SignatureLibrary::shared().reload());
    }

    // A file in the private folder, offered by the fake chooser.
    void offer(const QString& name, const QByteArray& bytes) {
        // Written into the private folder under the given name. The chooser returns that name, and
        // the dialogs derive a signature name from it.
        const QString path = QDir(_appData.path()).filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        files->toOpen = ChosenFile{name, path};
    }
    // Adds a 120×50 transparent image with a single 100×8 bar of ink, recorded as drawn. The
    // result of add is dereferenced directly, so a failed add fails the test here.
    SavedSignature addSaved(const QString& name, QColor ink = Qt::black) {
        QImage image(120, 50, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(10, 20, 100, 8, ink);
        return *await(SignatureLibrary::shared().add(name, pngOf(image), SignatureSource::drawn));
    }
    // Processes events until the condition holds, for up to 10 seconds, and returns whether it
    // came true.
    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }

    QWidget window;
    std::shared_ptr<FakeFiles> files;
    QTemporaryDir _appData;
    QByteArray _savedAppData;
};

TEST_F(SignatureDialogsTest, DrawingEnablesUseSignatureAndTheStrokesComeBackAsInk) {
    SignatureDialog dialog(files, &window);
    dialog.show();
    // The dialog loads the library asynchronously, so the checks wait until loading ends.
    ASSERT_TRUE(waitFor([&] { return !dialog._libraryLoading; }));
    EXPECT_EQ(dialog._source, SignatureDialog::Source::draw);  // an empty library stays on Draw
    EXPECT_TRUE(dialog.sourceButton(SignatureDialog::Source::draw)->isChecked());
    EXPECT_FALSE(dialog.mainButton()->isEnabled());
    EXPECT_EQ(dialog.mainButton()->text(), "Use signature");

    SignaturePad* pad = dialog.pad();
    ASSERT_GT(pad->width(), 300);
    // Every point lies inside the pad, which was just checked to be more than 300 pixels wide.
    drag(pad, {{40, 60}, {80, 30}, {120, 90}, {160, 40}});
    EXPECT_TRUE(dialog.mainButton()->isEnabled());
    QTest::mouseClick(dialog.clearButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.mainButton()->isEnabled());
    // Clear must remove every dark pixel, not only disable the button.
    EXPECT_EQ(darkPixels(pad->toImage()), 0);

    // A scribble and, well below it, a straight underline across most of the pad.
    drag(pad, {{40, 60}, {80, 30}, {120, 90}, {160, 40}, {200, 70}});
    // The underline runs 20 pixels above the pad's bottom edge, far below the scribble, whose
    // lowest point is at y 90.
    const int y = pad->height() - 20;
    QList<QPoint> line;
    // Points every 10 pixels from x = 20 to 20 pixels before the right edge make one long straight
    // stroke.
    for (int x = 20; x <= pad->width() - 20; x += 10) line << QPoint(x, y);
    drag(pad, line);
    ASSERT_TRUE(dialog.mainButton()->isEnabled());
    QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog.result() == QDialog::Accepted; }));

    const QImage png = QImage::fromData(dialog.choice()->png, "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_TRUE(png.hasAlphaChannel());
    // The pad's white background must become transparent in the exported PNG.
    EXPECT_EQ(qAlpha(png.pixel(0, 0)), 0);  // the white pad became transparent
    // Cropped to the ink, the underline included: as wide as the line and
    // reaching down to it.
    EXPECT_GE(png.width(), pad->width() - 40);
    // The scribble's top is at y 30 and the underline at y. A crop that keeps both is at least y -
    // 30 tall.
    EXPECT_GE(png.height(), y - 30);
    // Scans the lower half for the row with the most opaque pixels. The underline row should cover
    // more than 80% of the width.
    int underline = 0;
    for (int yy = png.height() / 2; yy < png.height(); ++yy) {
        int opaque = 0;
        for (int x = 0; x < png.width(); ++x) opaque += qAlpha(png.pixel(x, yy)) > 128;
        underline = std::max(underline, opaque);
    }
    EXPECT_GT(underline, png.width() * 8 / 10);

    // "Save as" was ticked: the drawn signature is in the library.
    ASSERT_EQ(SignatureLibrary::shared().items().size(), 1);
    // With no name typed, the saved drawing gets the default name "My signature".
    EXPECT_EQ(SignatureLibrary::shared().items()[0].name, "My signature");
    EXPECT_EQ(SignatureLibrary::shared().items()[0].source, SignatureSource::drawn);
}

TEST_F(SignatureDialogsTest, AFullLibraryStillPlacesTheSignatureAndSaysItWasNotSaved) {
    // Fills the library up to maxItems before the dialog opens.
    for (int i = 0; i < SignatureLibrary::maxItems; ++i) addSaved("Saved");
    SignatureDialog dialog(files, &window);
    dialog.show();
    // With saved items present, the dialog opens on Saved and loads the selected card's image.
    // Waiting for those bytes shows loading is done.
    ASSERT_TRUE(waitFor([&] { return dialog._selectedBytes.has_value(); }));
    dialog.sourceButton(SignatureDialog::Source::draw)->click();
    drag(dialog.pad(), {{40, 60}, {90, 30}, {150, 80}});
    QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog.result() == QDialog::Accepted; }));
    EXPECT_TRUE(dialog.choice().has_value());
    // Exactly one error toast, while the dialog still closed as accepted with a choice.
    EXPECT_EQ(errorToasts(), QStringList{"That signature could not be saved."});
    // The library keeps the count it had, so the drawn signature was not added.
    EXPECT_EQ(SignatureLibrary::shared().items().size(), 24);
}

TEST_F(SignatureDialogsTest, OpensOnTheStarredSavedSignature) {
    const SavedSignature first = addSaved("First");
    const SavedSignature second = addSaved("Second");
    // The second item is starred, so the dialog must open on it rather than on the first one.
    await(SignatureLibrary::shared().setDefault(second));
    SignatureDialog dialog(files, &window);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog._selectedBytes.has_value(); }));
    EXPECT_EQ(dialog._source, SignatureDialog::Source::saved);
    EXPECT_EQ(dialog._selected->id, second.id);
    ASSERT_EQ(dialog.grid()->cards().size(), 2);
    EXPECT_TRUE(dialog.grid()->cardFor(second.id)->isHighlighted());
    EXPECT_FALSE(dialog.grid()->cardFor(first.id)->isHighlighted());
    EXPECT_TRUE(dialog.mainButton()->isEnabled());
    // Clear belongs to the Draw source and is hidden on Saved.
    EXPECT_FALSE(dialog.clearButton()->isVisible());

    // Tapping the other card picks it; the main button returns its image.
    QTest::mouseClick(dialog.grid()->cardFor(first.id), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return dialog._selected && dialog._selected->id == first.id; }));
    EXPECT_TRUE(dialog.grid()->cardFor(first.id)->isHighlighted());
    QTest::mouseClick(dialog.mainButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog.result() == QDialog::Accepted; }));
    // The returned image must be the exact bytes stored for the first signature.
    EXPECT_EQ(dialog.choice()->png, *await(SignatureLibrary::shared().bytesOf(first)));
}

TEST_F(SignatureDialogsTest, ASignatureWhoseImageIsGoneShowsEmptyAndIsRemovedWhenPicked) {
    const SavedSignature kept = addSaved("Kept");
    const SavedSignature gone = addSaved("Gone");
    await(SignatureLibrary::shared().setDefault(kept));
    SignatureDialog dialog(files, &window);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog._selectedBytes.has_value(); }));
    // The image file is deleted after the dialog has loaded. The card is still shown, but picking
    // it must fail to read the image.
    QFile::remove(SignatureLibrary::folder() + "/" + gone.file);

    SavedCard* card = dialog.grid()->cardFor(gone.id);
    ASSERT_TRUE(card);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return !errorToasts().isEmpty(); }));
    EXPECT_EQ(errorToasts(), QStringList{"That signature's image could not be read."});
    ASSERT_TRUE(waitFor([&] { return SignatureLibrary::shared().items().size() == 1; }));
    // After the broken entry is removed, the selection falls back to the starred signature that is
    // kept.
    EXPECT_EQ(dialog._selected->id, kept.id);
    ASSERT_TRUE(waitFor([&] { return dialog.grid()->cards().size() == 1; }));
}

TEST_F(SignatureDialogsTest, AnImageFileIsCleanedAndItsSwitchesReprocessIt) {
    SignatureDialog dialog(files, &window);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return !dialog._libraryLoading; }));
    dialog.sourceButton(SignatureDialog::Source::import)->click();
    EXPECT_FALSE(dialog.mainButton()->isEnabled());

    offer("my_signature-scan.jpg", phonePhoto());
    QTest::mouseClick(dialog.chooseImageButton(), Qt::LeftButton);
    // Preparing the image is asynchronous, so the test waits for both a result and the end of the
    // busy state.
    ASSERT_TRUE(waitFor([&] { return dialog._imagePrepared.has_value() && !dialog._busy; }));
    EXPECT_TRUE(dialog._removeBackground);  // it looked like paper
    EXPECT_TRUE(dialog.backgroundSwitch()->isChecked());
    // The name comes from the file name: the extension is dropped, and underscores and hyphens
    // become spaces.
    EXPECT_EQ(dialog.importName()->text(), "my signature scan");
    EXPECT_EQ(dialog._imageFileName, "my_signature-scan.jpg");
    const QImage cleaned = QImage::fromData(*dialog._imagePrepared);
    // The scribble only: about 800 × 200 of the 1400-wide scaled photo, no rule.
    EXPECT_LT(cleaned.height(), 240);
    // In the 1400-wide scaled photo the scribble is about 700 by 175 pixels plus pen width, so
    // these bounds hold only if both rules and the paper were cropped away.
    EXPECT_LT(cleaned.width(), 800);
    EXPECT_TRUE(dialog.mainButton()->isEnabled());

    // Background removal off: the line switch is disabled but keeps its value.
    dialog.backgroundSwitch()->toggle()->click();
    // The line switch depends on background removal. It is disabled while removal is off, but its
    // checked value is kept for when removal is turned back on.
    EXPECT_FALSE(dialog.ruledLinesSwitch()->isEnabled());
    EXPECT_TRUE(dialog.ruledLinesSwitch()->isChecked());
    ASSERT_TRUE(waitFor([&] { return !dialog._busy; }));
    // With nothing removed, the prepared image is the whole photo scaled from 1600 to 1400 pixels
    // wide.
    EXPECT_EQ(QImage::fromData(*dialog._imagePrepared).width(), 1400);  // nothing removed: the whole photo

    dialog.backgroundSwitch()->toggle()->click();
    ASSERT_TRUE(waitFor([&] { return !dialog._busy; }));
    EXPECT_TRUE(dialog.ruledLinesSwitch()->isEnabled());
    // Turning removal back on must give the same crop as the first cleaning.
    EXPECT_EQ(QImage::fromData(*dialog._imagePrepared).size(), cleaned.size());

    // A second image keeps the name the user typed.
    dialog.importName()->setText("Mine");
    // Offering a second file replaces the one the chooser returns next.
    offer("other.png", pngOf(QImage(QSize(10, 10), QImage::Format_ARGB32)));
    QTest::mouseClick(dialog.chooseAnotherButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog._imageFileName == "other.png" && !dialog._busy; }));
    // A name the user typed is not overwritten by the new file's name.
    EXPECT_EQ(dialog.importName()->text(), "Mine");
}

TEST_F(SignatureDialogsTest, BadFilesEndInOneToastAndLoseNothing) {
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "JPEG");
    const struct {
        const char* name;
        QByteArray bytes;
    } bad[] = {{"notes.png", "just some text\n"}, {"cut.jpg", jpeg.left(jpeg.size() / 2)}, {"empty.png", {}}};

    ManageSignaturesDialog library(files, &window);
    library.show();
    ASSERT_TRUE(waitFor([&] { return !library._loading; }));
    for (const auto& c : bad) {
        // Cleared before each case, so errorToasts sees only this case's toast.
        AppToast::dismissAll();
        offer(c.name, c.bytes);
        QTest::mouseClick(library.addButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !errorToasts().isEmpty(); })) << c.name;
        EXPECT_EQ(errorToasts(), QStringList{"That file could not be read as an image."}) << c.name;
        // The next case starts only after the add button is enabled again.
        ASSERT_TRUE(waitFor([&] { return library.addButton()->isEnabled(); }));
    }
    // No failed file may have added anything to the library.
    EXPECT_TRUE(SignatureLibrary::shared().isEmpty());

    SignatureDialog dialog(files, &window);
    dialog.show();
    dialog.sourceButton(SignatureDialog::Source::import)->click();
    AppToast::dismissAll();
    offer(bad[0].name, bad[0].bytes);
    QTest::mouseClick(dialog.chooseImageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !errorToasts().isEmpty(); }));
    EXPECT_EQ(errorToasts(), QStringList{"That file could not be read as an image."});
    EXPECT_FALSE(dialog._busy);
    EXPECT_FALSE(dialog._imagePrepared.has_value());

    AppToast::dismissAll();
    // From now on pickFile throws. The dialog shows its own sentence followed by the thrown
    // message.
    files->unavailable = true;
    QTest::mouseClick(dialog.chooseImageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !errorToasts().isEmpty(); }));
    EXPECT_EQ(errorToasts(), QStringList{"The file chooser is unavailable. No file dialog here."});
}

TEST_F(SignatureDialogsTest, MySignaturesImportsStarsRenamesAndDeletes) {
    ManageSignaturesDialog dialog(files, &window);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return !dialog._loading; }));
    // The empty library is announced with a sentence that assistive tools can find.
    EXPECT_TRUE(testing_support::findAccessible(&dialog, "You have no saved signatures yet."));

    offer("my-sig__scan.jpeg", phonePhoto());
    QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
    // Waits for both the new item and the add button's return. The import is finished only when
    // both have happened.
    ASSERT_TRUE(waitFor([&] { return !SignatureLibrary::shared().isEmpty() && dialog.addButton()->isEnabled(); }));
    // "my-sig__scan.jpeg" becomes "my sig scan": runs of separators collapse into one space.
    EXPECT_TRUE(allToasts().contains("Saved \"my sig scan\""));
    const SavedSignature imported = SignatureLibrary::shared().items()[0];
    EXPECT_EQ(imported.source, SignatureSource::imported);
    // The card shows the ink only: no rule, no paper.
    const QImage card = QImage::fromData(*await(SignatureLibrary::shared().bytesOf(imported)));
    EXPECT_LT(card.height(), 240);
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0);

    const SavedSignature drawn = addSaved("Drawn");
    ASSERT_TRUE(waitFor([&] { return dialog.grid()->cards().size() == 2; }));
    // The imported signature, the first one in the library, is shown as starred.
    EXPECT_TRUE(dialog.grid()->cardFor(imported.id)->isStarred());
    // In My signatures, clicking a card makes it the default.
    QTest::mouseClick(dialog.grid()->cardFor(drawn.id), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitFor([&] { return SignatureLibrary::shared().isDefault(drawn); }));
    ASSERT_TRUE(waitFor([&] { return dialog.grid()->cardFor(drawn.id) && dialog.grid()->cardFor(drawn.id)->isHighlighted(); }));

    // Rename to blank keeps the name; then to a real one.
    auto answerRename = [](const QString& text) {
        // Queued before the menu item runs, so it fires inside the modal rename dialog's event
        // loop. That dialog is then the active modal widget, and Return accepts the typed text.
        QTimer::singleShot(0, [text] {
            auto* rename = qobject_cast<RenameSignatureDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(rename);
            EXPECT_EQ(rename->windowTitle(), "Rename signature");
            rename->field()->setText(text);
            QTest::keyClick(rename->field(), Qt::Key_Return);
        });
    };
    // Triggers the card's menu item with the given text. It fails the test if no such item exists.
    auto chooseFromMenu = [&](const QString& id, const QString& item) {
        SavedCard* card = dialog.grid()->cardFor(id);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->optionsButton()->toolTip(), "Signature options");
        for (QAction* action : card->optionsMenu()->actions())
            if (action->text() == item) return action->trigger();
        FAIL() << "no menu item " << item.toStdString();
    };
    answerRename("   ");
    chooseFromMenu(drawn.id, "Rename…");
    // Waits for the rename dialog to close, then 50 ms more so a rename would have had time to
    // land before the name is checked.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(SignatureLibrary::shared().items()[0].name, "Drawn");
    answerRename("Everyday");
    chooseFromMenu(drawn.id, "Rename…");
    ASSERT_TRUE(waitFor([&] {
        return dialog.grid()->cardFor(drawn.id) && dialog.grid()->cardFor(drawn.id)->signature().name == "Everyday";
    }));
    EXPECT_EQ(SignatureLibrary::shared().items()[0].name, "Everyday");

    // Same pattern for the delete confirmation. It checks the title and text, then clicks the
    // Delete button.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        EXPECT_EQ(box->windowTitle(), "Delete signature?");
        EXPECT_EQ(box->text(), "\"Everyday\" will be removed from your saved signatures.");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == "Delete") button->click();
    });
    chooseFromMenu(drawn.id, "Delete");
    ASSERT_TRUE(waitFor([&] { return SignatureLibrary::shared().items().size() == 1; }));
    // Once the starred signature is deleted, the remaining one becomes the default.
    EXPECT_TRUE(SignatureLibrary::shared().isDefault(imported));
    ASSERT_TRUE(waitFor([&] { return dialog.grid()->cards().size() == 1; }));
}

TEST_F(SignatureDialogsTest, EveryControlOfBothDialogsHasAName) {
    const SavedSignature starred = addSaved("Starred");
    addSaved("Other");
    const QList<QAccessible::Role> controls{QAccessible::PushButton, QAccessible::CheckBox,  QAccessible::EditableText,
                                            QAccessible::ListItem,   QAccessible::Graphic,   QAccessible::ComboBox,
                                            QAccessible::ButtonMenu, QAccessible::Client};
    // Lists the roles of visible nodes that have a control role but an empty name. An empty list
    // means every control is named.
    auto unnamed = [&](QWidget* root) {
        QStringList out;
        for (const auto& node : testing_support::accessibleTree(root))
            if (!node.invisible && node.role != QAccessible::Client && controls.contains(node.role) && node.name.isEmpty())
                out << QString::number(node.role);
        return out;
    };

    SignatureDialog dialog(files, &window);
    dialog.show();
    ASSERT_TRUE(waitFor([&] { return dialog._selectedBytes.has_value(); }));
    EXPECT_EQ(unnamed(&dialog), QStringList());
    const auto card = testing_support::findAccessible(&dialog, "Starred");
    ASSERT_TRUE(card);
    for (const char* name : {"Saved", "Draw", "Image file", "Signature options", "Use signature", "Cancel"})
        EXPECT_TRUE(testing_support::findAccessible(&dialog, name)) << name;
    bool starredCard = false;
    for (const auto& node : testing_support::accessibleTree(&dialog))
        if (node.role == QAccessible::ListItem && node.name == "Starred") starredCard = node.description == "Default";
    EXPECT_TRUE(starredCard);
    QAccessibleInterface* selected = QAccessible::queryAccessibleInterface(dialog.grid()->cardFor(starred.id));
    // The starred card is the selected one, and its accessible state must say so.
    EXPECT_TRUE(selected->state().selected);

    dialog.sourceButton(SignatureDialog::Source::draw)->click();
    EXPECT_EQ(unnamed(&dialog), QStringList());
    for (const char* name : {"Signature pad", "Save as", "Name", "Clear"})
        EXPECT_TRUE(testing_support::findAccessible(&dialog, name)) << name;

    // Import controls appear only after an image is prepared, so a file is offered and chosen
    // before the check.
    dialog.sourceButton(SignatureDialog::Source::import)->click();
    offer("photo.jpg", phonePhoto());
    QTest::mouseClick(dialog.chooseImageButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog._imagePrepared.has_value() && !dialog._busy; }));
    EXPECT_EQ(unnamed(&dialog), QStringList());
    QString switchDescription;
    for (const auto& node : testing_support::accessibleTree(&dialog))
        if (node.name == "Remove the paper background" && node.role != QAccessible::StaticText)
            switchDescription = node.description;
    EXPECT_EQ(switchDescription, "Leaves only the ink, so the page shows through.");
    EXPECT_TRUE(testing_support::findAccessible(&dialog, "Remove the printed line"));
    EXPECT_TRUE(testing_support::findAccessible(&dialog, "photo"));  // the preview, named after the signature

    ManageSignaturesDialog manage(files, &window);
    manage.show();
    // Waits for both loading to end and both saved cards to appear before walking the tree.
    ASSERT_TRUE(waitFor([&] { return !manage._loading && manage.grid()->cards().size() == 2; }));
    EXPECT_EQ(unnamed(&manage), QStringList());
    for (const char* name : {"Add from image…", "Done", "Starred", "Other"})
        EXPECT_TRUE(testing_support::findAccessible(&manage, name)) << name;
}

TEST(SignaturePadTest, AClickLeavesADotAndEveryReleaseIsReported) {
    SignaturePad pad;
    pad.resize(300, 150);
    pad.show();
    int releases = 0;
    QObject::connect(&pad, &SignaturePad::strokeFinished, [&] { ++releases; });
    EXPECT_FALSE(pad.hasInk());
    // A click with no movement must still leave ink and report exactly one finished stroke.
    QTest::mouseClick(&pad, Qt::LeftButton, {}, QPoint(100, 70));
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(pad.hasInk());
    const QImage image = pad.toImage();
    // The exported image has the widget's size, with ink where the click landed and white
    // everywhere else.
    EXPECT_EQ(image.size(), QSize(300, 150));
    EXPECT_LT(qGray(image.pixel(100, 70)), 128);
    EXPECT_EQ(image.pixel(10, 10), qRgb(255, 255, 255));
    pad.clear();
    EXPECT_FALSE(pad.hasInk());
    // After clear, the dot's pixel is white again and the pad reports no ink.
    EXPECT_EQ(pad.toImage().pixel(100, 70), qRgb(255, 255, 255));
}

}  // namespace
