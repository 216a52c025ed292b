/*
 * Opens PDF bytes for the viewer and reads every page's displayed geometry. loadViewerDocument
 * builds a QPdfDocument over an in-memory buffer, turns a failed load into a readable sentence,
 * and moves a ready document to the target thread before handing it to the caller.
 * readPageGeometry reads page boxes and rotation with QPDF and keeps that reading only when its
 * page count and first page size agree with what the renderer reported. Otherwise it falls back to
 * page sizes from Qt PDF with no rotation.
 */
#include "widgets/pdf_viewer/viewer_document.h"

// Use QPDF without its deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <QBuffer>
#include <QThread>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <exception>
#include <memory>

namespace vellumor {

QString describeLoadError(QPdfDocument::Error error, bool passwordGiven) {
    switch (error) {
    // Only the password error depends on whether a password was given; every other error, None
    // included, falls through to the generic damaged-file sentence.
    case QPdfDocument::Error::IncorrectPassword:
        return passwordGiven ? QStringLiteral("The password for this PDF is incorrect.")
                             : QStringLiteral("This PDF is protected by a password.");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("This PDF is protected in a way that cannot be opened.");
    case QPdfDocument::Error::InvalidFileFormat:
    case QPdfDocument::Error::FileNotFound:
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::Unknown:
    case QPdfDocument::Error::None:
        break;
    }
    return QStringLiteral("The PDF could not be opened because it is damaged or not a PDF file.");
}

LoadedDocument loadViewerDocument(const QByteArray& bytes, const QString& password, QThread* target) {
    LoadedDocument outcome;
    auto document = std::make_unique<QPdfDocument>();
    // The buffer is the document's child so that it moves and dies with it.
    auto* buffer = new QBuffer(document.get());
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    if (!password.isEmpty()) document->setPassword(password);
    document->load(buffer);
    // Any status other than Ready is a failure; the unique_ptr then deletes the document together
    // with its child buffer.
    if (document->status() != QPdfDocument::Status::Ready) {
        outcome.error = describeLoadError(document->error(), !password.isEmpty());
        return outcome;
    }
    outcome.pageCount = document->pageCount();
    // A document that loads but reports no pages is also treated as a failure.
    if (outcome.pageCount <= 0) {
        outcome.error = QStringLiteral("The PDF has no pages to show.");
        return outcome;
    }
    outcome.firstPageSize = document->pagePointSize(0);
    // The move comes after every read on the loading thread, and is skipped when the target is
    // null or is already the current thread; release then passes ownership to the caller.
    if (target && target != QThread::currentThread()) document->moveToThread(target);
    outcome.document = document.release();
    return outcome;
}

namespace {

// [llx lly urx ury] of a box, normalised; empty when the box is missing or malformed.
QRectF boxRect(QPDFObjectHandle box) {
    // A missing or malformed box gives an empty rect; min and max normalise swapped corners, so
    // [612 792 0 0] becomes the rect from (0,0) of size 612 by 792.
    if (!box.isRectangle()) return {};
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    return QRectF(QPointF(std::min(r.llx, r.urx), std::min(r.lly, r.ury)),
                  QPointF(std::max(r.llx, r.urx), std::max(r.lly, r.ury)));
}

QList<PageGeometry> geometryFromQpdf(const QByteArray& bytes, const QString& password) {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    const std::string pw = password.toStdString();
    // An empty password is passed to QPDF as null, meaning no password; a file QPDF cannot process
    // throws, and readPageGeometry catches that.
    qpdf.processMemoryFile("viewer.pdf", bytes.constData(), size_t(bytes.size()), pw.empty() ? nullptr : pw.c_str());
    QList<PageGeometry> pages;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(qpdf).getAllPages()) {
        // The renderer shows the crop box clipped to the media box; a missing
        // media box means US Letter.
        QRectF media = boxRect(page.getAttribute("/MediaBox", false));
        // An empty or missing media box is replaced by 612 by 792 points, US Letter.
        if (media.isEmpty()) media = QRectF(0, 0, 612, 792);
        QRectF visible = media;
        const QRectF crop = boxRect(page.getAttribute("/CropBox", false));
        if (!crop.isEmpty()) {
            visible = crop.intersected(media);
            // A crop box wholly outside the media box leaves an empty intersection, in which case
            // the whole media box is shown.
            if (visible.isEmpty()) visible = media;
        }
        PageGeometry geometry;
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        geometry.rotation = rotate.isInteger() ? normalisedRotation(int(rotate.getIntValue())) : 0;
        geometry.cropOrigin = visible.topLeft();  // lower-left in PDF terms: the smaller x and y
        // A rotation that is not a multiple of 180 swaps width and height: a 612 by 792 page
        // rotated 90 gives 792 by 612.
        geometry.size = (geometry.rotation % 180) ? visible.size().transposed() : visible.size();
        pages << geometry;
    }
    return pages;
}

QList<PageGeometry> geometryFromQtPdf(const QByteArray& bytes, const QString& password) {
    QPdfDocument document;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (!password.isEmpty()) document.setPassword(password);
    document.load(&buffer);
    QList<PageGeometry> pages;
    // When Qt PDF cannot load the bytes the list is empty, and so is readPageGeometry's result.
    if (document.status() != QPdfDocument::Status::Ready) return pages;
    for (int i = 0; i < document.pageCount(); ++i) {
        PageGeometry geometry;
        geometry.size = document.pagePointSize(i);
        pages << geometry;
    }
    return pages;
}

// Qt PDF reports page sizes truncated to whole points in some places; a
// quarter point either way is the same page.
bool sameSize(const QSizeF& a, const QSizeF& b) {
    // Differences under one point in each dimension count as equal, so 612.4 and 612 are the same
    // width.
    return qAbs(a.width() - b.width()) < 1.0 && qAbs(a.height() - b.height()) < 1.0;
}

}  // namespace

QList<PageGeometry> readPageGeometry(const QByteArray& bytes, const QString& password, int rendererPageCount,
                                     const QSizeF& rendererFirstPageSize) {
    QList<PageGeometry> pages;
    try {
        pages = geometryFromQpdf(bytes, password);
    } catch (const std::exception&) {
        pages.clear();
    }
    // QPDF's pages are kept only when both readers agree on page count and first page size; on any
    // mismatch the bytes are loaded again with Qt PDF and the same password.
    if (!pages.isEmpty() && pages.size() == rendererPageCount && sameSize(pages.first().size, rendererFirstPageSize))
        return pages;
    return geometryFromQtPdf(bytes, password);
}

}  // namespace vellumor
