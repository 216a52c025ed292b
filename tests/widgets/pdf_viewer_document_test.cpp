// Reading page sizes and rotations for the viewer's layout.
#include "support/pdf_factory.h"
#include "support/rotated_pdf.h"
#include "widgets/pdf_viewer/viewer_document.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPdfDocument>
#include <QThread>

#include <gtest/gtest.h>

using namespace vellumor;

namespace {

// Opens the bytes with QPdfDocument from an in-memory buffer and returns the point sizes of at
// most maxPages pages; a document that is not Ready, such as bad bytes or a wrong password, gives
// an empty list and leaves pageCount untouched.
QList<QSizeF> rendererSizes(const QByteArray& bytes, const QString& password, int maxPages, int* pageCount = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    // An empty password is never set on the document.
    if (!password.isEmpty()) document.setPassword(password);
    document.load(&buffer);
    QList<QSizeF> sizes;
    if (document.status() != QPdfDocument::Status::Ready) return sizes;
    if (pageCount) *pageCount = document.pageCount();
    for (int i = 0; i < std::min(maxPages, document.pageCount()); ++i) sizes << document.pagePointSize(i);
    return sizes;
}

}  // namespace

TEST(ViewerDocument, ReadsRotationsAndTurnedSizes) {
    QList<testing_support::PdfPageSpec> pages(4);
    for (auto& page : pages) page.sizePoints = QSizeF(300, 500);
    // Four 300 by 500 pages turned 0, 90, 180 and -90 degrees; -90 is expected back as 270.
    const QByteArray bytes =
        testing_support::withPageRotations(testing_support::makePdf(pages), {0, 90, 180, -90});
    const QList<PageGeometry> geometry = readPageGeometry(bytes, {}, 4, QSizeF(300, 500));
    ASSERT_EQ(geometry.size(), 4);
    EXPECT_EQ(geometry.at(0).rotation, 0);
    EXPECT_EQ(geometry.at(1).rotation, 90);
    EXPECT_EQ(geometry.at(2).rotation, 180);
    EXPECT_EQ(geometry.at(3).rotation, 270);
    EXPECT_EQ(geometry.at(0).size, QSizeF(300, 500));
    // Quarter turns swap width and height; a half turn does not.
    EXPECT_EQ(geometry.at(1).size, QSizeF(500, 300));
    EXPECT_EQ(geometry.at(2).size, QSizeF(300, 500));
    EXPECT_EQ(geometry.at(3).size, QSizeF(500, 300));
    // The renderer agrees.
    const QList<QSizeF> rendered = rendererSizes(bytes, {}, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(geometry.at(i).size, rendered.at(i)) << i;

    // When QPDF disagrees with the renderer, the renderer's sizes are used as they are.
    const QList<PageGeometry> fallback = readPageGeometry(bytes, {}, 5, QSizeF(300, 500));
    ASSERT_EQ(fallback.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fallback.at(i).size, rendered.at(i)) << i;
        EXPECT_EQ(fallback.at(i).rotation, 0) << i;
    }
}

TEST(ViewerDocument, LoadsOffTheUiThreadAndDescribesFailures) {
    QThread* ui = QThread::currentThread();
    LoadedDocument loaded;
    // Loads on a worker thread while naming the ui thread, which the test expects to own the
    // document afterwards; wait() completes before loaded is read.
    QThread* worker = QThread::create([&] { loaded = loadViewerDocument(testing_support::makeNumberedPdf(3), {}, ui); });
    worker->start();
    worker->wait();
    delete worker;
    ASSERT_NE(loaded.document, nullptr);
    EXPECT_EQ(loaded.document->thread(), ui);
    EXPECT_EQ(loaded.pageCount, 3);
    // The numbered test PDF is expected to have 595 by 842 point pages.
    EXPECT_EQ(loaded.firstPageSize, QSizeF(595, 842));
    // The caller owns the returned document and deletes it.
    delete loaded.document;

    // A PDF header with nothing after it gives no document and a non-empty error.
    const LoadedDocument failed = loadViewerDocument(QByteArrayLiteral("%PDF-1.7 nothing else"), {}, ui);
    EXPECT_EQ(failed.document, nullptr);
    EXPECT_FALSE(failed.error.isEmpty());
    // Bytes that are not a PDF give no geometry at all.
    EXPECT_TRUE(readPageGeometry(QByteArrayLiteral("not a pdf"), {}, 0, {}).isEmpty());
}

// On every readable corpus file the page sizes used for the layout match the
// renderer's, so pages are drawn where the text layer expects them.
TEST(ViewerDocument, GeometryMatchesTheRendererOnTheCorpus) {
    const QString root = QStringLiteral(VELLUMOR_CORPUS_DIR);
    // Skipped unless the corpus directory and its INDEX.md are present.
    if (!QFileInfo::exists(root + QStringLiteral("/INDEX.md"))) GTEST_SKIP() << "the PDF corpus is not present";
    // Files not listed get an empty password from value().
    const QMap<QString, QString> passwords{{QStringLiteral("libreoffice-writer-password.pdf"), QStringLiteral("openpassword")},
                                           {QStringLiteral("enc-R3,V2,U=view,O=master.pdf"), QStringLiteral("view")},
                                           {QStringLiteral("enc-XI-R6,V5,U=view,O=master.pdf"), QStringLiteral("view")},
                                           {QStringLiteral("encrypted-40-bit-R3.pdf"), QStringLiteral("623")},
                                           {QStringLiteral("20-pages.pdf"), QStringLiteral("user")}};
    int checked = 0;
    QDirIterator it(root, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Files over 4 MiB are skipped.
        if (info.size() > 4 * 1024 * 1024) continue;
        QFile file(info.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QString password = passwords.value(info.fileName());
        int pageCount = 0;
        // The renderer reads at most 60 pages but reports the full page count, which is passed on
        // to readPageGeometry.
        const QList<QSizeF> rendered = rendererSizes(bytes, password, 60, &pageCount);
        if (rendered.isEmpty()) continue;  // the renderer cannot open it either
        SCOPED_TRACE(info.fileName().toStdString());
        const QList<PageGeometry> geometry = readPageGeometry(bytes, password, pageCount, rendered.first());
        // The geometry may be longer than the renderer's list, since that list stops at 60 pages.
        ASSERT_GE(geometry.size(), rendered.size());
        for (qsizetype i = 0; i < rendered.size(); ++i) {
            // Each side may differ by at most one point.
            EXPECT_NEAR(geometry.at(i).size.width(), rendered.at(i).width(), 1.0) << "page " << i;
            EXPECT_NEAR(geometry.at(i).size.height(), rendered.at(i).height(), 1.0) << "page " << i;
        }
        ++checked;
    }
    // More than 30 files must actually be compared for the test to pass.
    EXPECT_GT(checked, 30);
}
