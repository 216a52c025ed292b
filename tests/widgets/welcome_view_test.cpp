// The welcome page as a user meets it: texts, the open button, the feature
// cards and the notice about missing outside tools.
#include "widgets/welcome_view.h"

#include <QLabel>
#include <QPushButton>
#include <QEnterEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/widgets/accessibility_walk.h"

using namespace vellumor;

namespace {

QStringList visibleTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

struct NoticeCase {
    bool poppler;
    bool ocr;
    const char* headline;  // empty: no notice
    const char* hint;
};

}  // namespace

TEST(WelcomeViewTest, NoticeFollowsTheToolsThatAreMissing) {
    const NoticeCase cases[] = {
        {true, true, "", ""},
        {true, false, "Some features are unavailable: OCR.",
         "Install tesseract and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before packaging."},
        // Without poppler OCR is impossible too (it needs pdftoppm).
        {false, false, "Some features are unavailable: page previews, PNG export, redaction, OCR.",
         "Install poppler tesseract and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before "
         "packaging."},
    };
    WelcomeView view([] {});
    view.resize(1000, 800);
    view.show();
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.headline);
        view.refresh(ToolStatus{c.poppler, c.ocr});
        QCoreApplication::processEvents();  // a widget added to a shown page appears on the next turn
        const QStringList texts = visibleTexts(&view);
        if (QString(c.headline).isEmpty()) {
            EXPECT_EQ(view.toolsNotice(), nullptr);
            EXPECT_FALSE(texts.join('\n').contains("unavailable"));
        } else {
            EXPECT_TRUE(texts.contains(c.headline)) << texts.join('\n').toStdString();
            EXPECT_TRUE(texts.contains(c.hint)) << texts.join('\n').toStdString();
            // Exactly one notice, however often the page is refreshed.
            EXPECT_EQ(view.findChildren<_ToolsNotice*>().size(), 1);
        }
    }
    // And back to a complete machine: the notice goes.
    view.refresh(ToolStatus{true, true});
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.findChildren<_ToolsNotice*>().isEmpty());
}

TEST(WelcomeViewTest, ShowsThePitchAndOpensThroughTheButton) {
    int opened = 0;
    WelcomeView view([&] { ++opened; });
    view.resize(1000, 800);
    view.show();
    const QStringList texts = visibleTexts(&view);
    for (const char* expected : {"Welcome to Vellumor", "The professional Swiss army knife for your PDF documents",
                                 "or drop a PDF anywhere on this window", "Everything you can do"})
        EXPECT_TRUE(texts.contains(expected)) << expected;

    const auto button = testing_support::findAccessible(&view, "Open a PDF");
    ASSERT_TRUE(button.has_value());
    EXPECT_FALSE(button->disabled);
    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(WelcomeViewTest, ThirteenCardsInOrderThatRiseWhileHovered) {
    WelcomeView view([] {});
    view.resize(1000, 900);
    view.show();
    ASSERT_EQ(view.cards().size(), 13);
    QStringList titles;
    for (_FeatureCard* card : view.cards()) titles << card->feature().title;
    EXPECT_EQ(titles, (QStringList{"Organise pages", "Annotate", "Notes", "Sign", "Stamps", "Forms", "Protect",
                                   "Watermark", "Compress", "Extract text", "OCR", "Export", "Versions"}));
    EXPECT_EQ(view.cards()[4]->feature().description, "13 rubber stamps: APPROVED, DRAFT, VOID and more.");

    // Cards wrap into centred rows 12 pixels apart.
    _FeatureCard* first = view.cards()[0];
    _FeatureCard* second = view.cards()[1];
    EXPECT_EQ(second->x() - (first->x() + first->width()), 12);
    EXPECT_GT(view.cards().last()->y(), first->y());

    // Hover raises the card over the animation and lowers it again on leave.
    _FeatureCard* card = view.cards()[2];
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), card->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(card, &enter);
    EXPECT_TRUE(card->isHovered());
    EXPECT_LT(card->lift(), 1.0);  // not at once: it animates
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->lift() == 1.0; }, 2000));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(card, &leave);
    EXPECT_FALSE(card->isHovered());
    EXPECT_TRUE(QTest::qWaitFor([&] { return card->lift() == 0.0; }, 2000));
    EXPECT_EQ(card->accessibleName(), "Notes");
}
