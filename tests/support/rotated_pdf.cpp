// Use QPDF without its deprecated PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include "support/rotated_pdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

namespace testing_support {

// Sets /Rotate on the first min(page count, list length) pages: with three pages and {90} only
// page 1 changes, and with one page and {90, 180} the 180 goes unused. Values are written exactly
// as given.
QByteArray withPageRotations(const QByteArray& pdf, const QList<int>& rotations) {
    QPDF qpdf;
    qpdf.processMemoryFile("rotated.pdf", pdf.constData(), size_t(pdf.size()));
    auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
    for (size_t i = 0; i < pages.size() && qsizetype(i) < rotations.size(); ++i)
        pages[i].getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations.at(qsizetype(i))));
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    // getBuffer hands the buffer to the caller, and unique_ptr deletes it after the copy.
    std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
}

// Parses the document once only to count its pages, then builds a list of that many copies of
// `degrees`.
QByteArray withRotation(const QByteArray& pdf, int degrees) {
    QPDF qpdf;
    qpdf.processMemoryFile("count.pdf", pdf.constData(), size_t(pdf.size()));
    const auto count = QPDFPageDocumentHelper(qpdf).getAllPages().size();
    return withPageRotations(pdf, QList<int>(qsizetype(count), degrees));
}

}  // namespace testing_support
