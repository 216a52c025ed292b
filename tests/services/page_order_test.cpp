// Page order and merging keep what ties a document together: bookmarks,
// named destinations, links, form fields and annotations.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <QSet>
#include <gtest/gtest.h>

#include "services/pdf_service.h"
#include "services/pdf_worker.h"
#include "support/await.h"
#include "support/linked_pdf.h"
#include "support/pdf_factory.h"

using namespace vellumor;
using testing_support::await;
using Targets = QList<QPair<QString, int>>;
using Links = QList<QPair<int, int>>;

namespace {

// "Page N" of each page, in order.
QStringList pageNames(const QByteArray& pdf) {
    QStringList names;
    for (const QString& text : testing_support::pageTexts(pdf)) names << text.simplified().section(u' ', 0, 1);
    return names;
}

// Every bookmark "Heading N" leads to a page that reads "Page N".
void expectBookmarksLeadToTheirPages(const QByteArray& pdf) {
    const QStringList pages = pageNames(pdf);
    for (const auto& [title, page] : testing_support::bookmarkTargets(pdf)) {
        ASSERT_GE(page, 1) << title.toStdString() << " leads nowhere";
        EXPECT_EQ(pages.value(page - 1), QString(title).replace("Heading", "Page")) << title.toStdString();
    }
}

// Fills every field with a text of its own, flattens the form and says which
// page shows which field's value.
QMap<QString, int> filledFieldPages(const QByteArray& pdf) {
    QMap<QString, QString> values;
    for (const FormFieldInfo& field : PdfService::describeFormFields(pdf))
        values.insert(field.name, QStringLiteral("filled %1").arg(field.name));
    const QStringList texts = testing_support::pageTexts(PdfService::fillForm(pdf, values, {}, {}, true));
    QMap<QString, int> shownOn;
    for (int i = 0; i < texts.size(); ++i) {
        QSet<QString> lines;
        for (const QString& line : texts[i].split(QRegularExpression("[\r\n]+"))) lines.insert(line.trimmed());
        for (auto it = values.begin(); it != values.end(); ++it)
            if (lines.contains(it.value()))
                shownOn.insert(it.key(), shownOn.contains(it.key()) ? -1 : i + 1);  // -1: on several pages
    }
    return shownOn;
}

// qpdf --check's verdict ordered by gravity: 0 clean, 1 warnings, 2 errors.
int qpdfSeverity(const QByteArray& pdf) {
    const int code = testing_support::runQpdf({QStringLiteral("--check"), QStringLiteral("{in}")}, pdf).exitCode;
    return code == 0 ? 0 : (code == 3 ? 1 : 2);
}

// How bad the document may come out: as bad as qpdf's own rewrite of it (a
// damaged file's broken streams travel with its pages), never worse.
int rewriteSeverity(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    testing_support::runQpdf({QStringLiteral("{in}"), out}, pdf);
    QFile written(out);
    if (!written.open(QIODevice::ReadOnly)) return 2;
    return std::max(qpdfSeverity(pdf), qpdfSeverity(written.readAll()));
}

}  // namespace

TEST(PageOrderTest, ReorderWithARepeatAndAnOmissionKeepsEveryTieOfTheRemainingPages) {
    const QByteArray four = testing_support::makeLinkedPdf(4);
    // Page 2 is left out; page 1 appears twice.
    const QByteArray result = PdfService::reorderPages(four, {3, 0, 0, 2});

    EXPECT_EQ(testing_support::checkWithQpdf(result).toStdString(), "");
    EXPECT_EQ(pageNames(result), (QStringList{"Page 4", "Page 1", "Page 1", "Page 3"}));
    // "Heading 2" led only to the page that went; the others follow their pages
    // (to the first occurrence of a repeated page).
    EXPECT_EQ(testing_support::bookmarkTargets(result),
              (Targets{{"Heading 1", 2}, {"Heading 3", 4}, {"Heading 4", 1}}));
    // Links to the page that went go with it, on the copy too; the others still lead there.
    EXPECT_EQ(testing_support::linkTargets(result), (Links{{1, 2}, {4, 1}}));
    EXPECT_EQ(testing_support::annotationsOnMoreThanOnePage(result), 0);
    // Each page keeps its note and field; the copy has its own.
    EXPECT_EQ(PdfService::inspect(result).annotationCount, 3 + 2 + 2 + 3);

    const QMap<QString, int> fields = filledFieldPages(result);
    ASSERT_EQ(fields.size(), 4) << QStringList(fields.keys()).join(", ").toStdString();
    EXPECT_EQ(fields.value("field_4"), 1);
    EXPECT_EQ(fields.value("field_1"), 2);
    EXPECT_EQ(fields.value("field_3"), 4);
    QStringList others = fields.keys();
    others.removeAll("field_1");
    others.removeAll("field_3");
    others.removeAll("field_4");
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(fields.value(others.first()), 3) << "the copy's field is its own and shows its own value";
}

TEST(PageOrderTest, MoveAndDuplicateKeepBookmarksLinksAndFieldsOnTheirPages) {
    const QByteArray four = testing_support::makeLinkedPdf(4);

    const QByteArray moved = await(PdfWorker::movePage(four, 0, 3, 4));
    EXPECT_EQ(testing_support::checkWithQpdf(moved).toStdString(), "");
    EXPECT_EQ(pageNames(moved), (QStringList{"Page 2", "Page 3", "Page 4", "Page 1"}));
    expectBookmarksLeadToTheirPages(moved);
    EXPECT_EQ(testing_support::bookmarkTargets(moved).size(), 4);
    // Page N links to page N+1 wherever both went.
    EXPECT_EQ(testing_support::linkTargets(moved), (Links{{1, 2}, {2, 3}, {3, 4}, {4, 1}}));
    EXPECT_EQ(filledFieldPages(moved),
              (QMap<QString, int>{{"field_1", 4}, {"field_2", 1}, {"field_3", 2}, {"field_4", 3}}));

    // Duplicating pages 2 and 4 as the thumbnails panel does.
    const QByteArray doubled = await(PdfWorker::rebuildPages(four, {0, 1, 1, 2, 3, 3}));
    EXPECT_EQ(testing_support::checkWithQpdf(doubled).toStdString(), "");
    expectBookmarksLeadToTheirPages(doubled);
    EXPECT_EQ(testing_support::annotationsOnMoreThanOnePage(doubled), 0);
    const Links links = testing_support::linkTargets(doubled);
    EXPECT_EQ(links.size(), 6);
    for (const auto& [from, to] : links) EXPECT_GE(to, 1) << "a link on page " << from << " leads nowhere";
    const QMap<QString, int> fields = filledFieldPages(doubled);
    EXPECT_EQ(fields.size(), 6);
    QSet<int> pagesWithAField;
    for (int page : fields) pagesWithAField.insert(page);
    EXPECT_EQ(pagesWithAField, (QSet<int>{1, 2, 3, 4, 5, 6})) << "every copy shows its own field's value";
}

TEST(PageOrderTest, DeletingAPageRetargetsItsBookmarkToTheSubEntryThatStaysAndDropsLinksToIt) {
    const QByteArray result = PdfService::deletePages(testing_support::makeLinkedPdf(4), {0});
    EXPECT_EQ(testing_support::checkWithQpdf(result).toStdString(), "");
    EXPECT_EQ(testing_support::bookmarkTargets(result),
              (Targets{{"Heading 1", 1}, {"Heading 2", 1}, {"Heading 3", 2}, {"Heading 4", 3}}));
    EXPECT_EQ(testing_support::linkTargets(result), (Links{{1, 2}, {2, 3}}));
    EXPECT_EQ(filledFieldPages(result), (QMap<QString, int>{{"field_2", 1}, {"field_3", 2}, {"field_4", 3}}));
}

TEST(PageOrderTest, MergeCarriesBookmarksLinksAndFieldsOfEveryInput) {
    const QByteArray result =
        await(PdfWorker::merge({testing_support::makeLinkedPdf(3), testing_support::makeLinkedPdf(2)}));
    EXPECT_EQ(testing_support::checkWithQpdf(result).toStdString(), "");
    EXPECT_EQ(pageNames(result), (QStringList{"Page 1", "Page 2", "Page 3", "Page 1", "Page 2"}));
    EXPECT_EQ(testing_support::bookmarkTargets(result),
              (Targets{{"Heading 1", 1}, {"Heading 2", 2}, {"Heading 3", 3}, {"Heading 1", 4}, {"Heading 2", 5}}));
    EXPECT_EQ(testing_support::linkTargets(result), (Links{{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 4}}));
    EXPECT_EQ(testing_support::annotationsOnMoreThanOnePage(result), 0);
    // The second input's field names collide with the first's: they are made unique.
    const QMap<QString, int> fields = filledFieldPages(result);
    EXPECT_EQ(fields.size(), 5);
    QSet<int> pagesWithAField;
    for (int page : fields) pagesWithAField.insert(page);
    EXPECT_EQ(pagesWithAField, (QSet<int>{1, 2, 3, 4, 5}));
}

TEST(PageOrderTest, OrdersOutsideTheDocumentAreRefused) {
    const QByteArray three = testing_support::makeNumberedPdf(3);
    EXPECT_EQ(testing_support::failureOf(PdfWorker::rebuildPages(three, {})), "A document must keep at least one page.");
    EXPECT_EQ(testing_support::failureOf(PdfWorker::rebuildPages(three, {0, 3})),
              "Invalid page order: page 4 is outside the 3-page document.");
    EXPECT_EQ(testing_support::failureOf(PdfWorker::rebuildPages(three, {-1})),
              "Invalid page order: page 0 is outside the 3-page document.");
}

// --- Real-world files -------------------------------------------------------------------------

TEST(PageOrderTest, EveryCorpusFileThatOpensCanBeReversedAndMergedWithItself) {
    const QDir corpus(QStringLiteral(VELLUMOR_CORPUS_DIR));
    if (!corpus.exists()) GTEST_SKIP() << "corpus not present";
    QDirIterator files(corpus.path(), {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    int tried = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        SCOPED_TRACE(path.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        int pageCount = 0;
        try {
            pageCount = PdfService::inspect(bytes).pageCount;
        } catch (const UserError&) {
            continue;  // refused on opening: nothing to reorder
        }
        // The long generated files are measured by the benchmarks instead.
        if (pageCount == 0 || pageCount > 300) continue;
        ++tried;
        const int allowed = path.contains(QStringLiteral("damaged-malformed")) ? rewriteSeverity(bytes) : 0;
        const QStringList texts = testing_support::pageTexts(bytes);
        const bool readable = texts.size() == pageCount;
        QList<int> reversed;
        for (int i = pageCount - 1; i >= 0; --i) reversed << i;
        try {
            const QByteArray backwards = PdfService::reorderPages(bytes, reversed);
            EXPECT_LE(qpdfSeverity(backwards), allowed) << testing_support::checkWithQpdf(backwards).toStdString();
            QStringList expected = texts;
            std::reverse(expected.begin(), expected.end());
            if (readable) EXPECT_EQ(testing_support::pageTexts(backwards), expected);

            const QByteArray twice = PdfService::mergeBytes({bytes, bytes});
            EXPECT_LE(qpdfSeverity(twice), allowed) << testing_support::checkWithQpdf(twice).toStdString();
            if (readable) EXPECT_EQ(testing_support::pageTexts(twice), texts + texts);
        } catch (const UserError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
    }
    EXPECT_GT(tried, 30);
}
