/*
 * Builds PDF fixtures that hide a word in one place, or in every place, that a redaction must
 * clear. Each builder starts from bytes made by makePdf, QPdfWriter or PdfService::imageAsPage. It
 * loads them into a Loaded wrapper around a QPDF object, grafts annotations, dictionaries, streams
 * or catalog entries onto the parsed objects, and writes the result back uncompressed, so the word
 * stays readable as plain bytes. withoutDocumentData strips the /Info and /Metadata that
 * QPdfWriter adds, so the only copy of the word is the one placed on purpose.
 * withIncrementalCatalogUpdate, where used, runs last: it appends by hand a revision whose catalog
 * lacks a key, so the older catalog holding the word stays in the file's bytes.
 */
#include "support/redaction_fixtures.h"

// Has to come before every qpdf include to take effect, since those headers read it.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "services/pdf_service.h"
#include "support/pdf_factory.h"

namespace testing_support {

namespace {

using Handle = QPDFObjectHandle;

// Keeps the PDF bytes next to the QPDF that parses them, so the memory handed to processMemoryFile
// lives as long as the document does. The qpdf member is declared first, so it exists before the
// constructor body parses bytes.
struct Loaded {
    std::shared_ptr<QPDF> qpdf = std::make_shared<QPDF>();
    QByteArray bytes;
    explicit Loaded(const QByteArray& pdf) : bytes(pdf) {
        qpdf->processMemoryFile("fixture", bytes.constData(), size_t(bytes.size()));
    }
    // Serialises the current object graph. With objectStreams false, no object is packed into an
    // object stream, so each object is a plain "n g obj" block.
    QByteArray save(bool objectStreams = false) {
        QPDFWriter writer(*qpdf);
        writer.setOutputMemory();
        writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.setCompressStreams(false);  // readable fixtures; the word is in plain bytes
        writer.write();
        // The writer's buffer is copied into a QByteArray before the shared pointer releases it.
        auto buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    }
    // Zero-based; vector::at throws std::out_of_range when i is past the last page.
    Handle page(int i) { return QPDFPageDocumentHelper(*qpdf).getAllPages().at(size_t(i)).getObjectHandle(); }
    // newUnicodeString takes UTF-8, which toStdString produces.
    Handle text(const QString& s) { return Handle::newUnicodeString(s.toStdString()); }
    // A new stream owned by this document, with the given bytes as its unfiltered body.
    Handle stream(const QByteArray& data) {
        return Handle::newStream(qpdf.get(), std::string(data.constData(), size_t(data.size())));
    }
};

// Adds a sticky-note (Text) annotation whose /Contents is the text. The note is made indirect, so
// /Annots holds a reference to it rather than a copy.
void addNote(Loaded& doc, int page, const QString& contents) {
    Handle note = doc.qpdf->makeIndirectObject(Handle::parse("<< /Type /Annot /Subtype /Text /Rect [40 700 60 720] >>"));
    note.replaceKey("/Contents", doc.text(contents));
    Handle pageObject = doc.page(page);
    // A page with no /Annots array gets an empty one first, so appendItem has an array to add to.
    if (!pageObject.getKey("/Annots").isArray()) pageObject.replaceKey("/Annots", Handle::newArray());
    pageObject.getKey("/Annots").appendItem(note);
}

// A widget annotation that is also its own text field: /T is the name, /V the value, and /P points
// back to its page. It is listed both in the page's /Annots and in the catalog's /AcroForm
// /Fields.
void addTextField(Loaded& doc, int page, const QString& name, const QString& value) {
    Handle field = doc.qpdf->makeIndirectObject(
        Handle::parse("<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [300 60 500 80] /DA (/Helv 10 Tf 0 g) >>"));
    field.replaceKey("/T", doc.text(name));
    field.replaceKey("/V", doc.text(value));
    field.replaceKey("/P", doc.page(page));
    Handle pageObject = doc.page(page);
    if (!pageObject.getKey("/Annots").isArray()) pageObject.replaceKey("/Annots", Handle::newArray());
    pageObject.getKey("/Annots").appendItem(field);
    Handle root = doc.qpdf->getRoot();
    // The catalog's /AcroForm is replaced outright, so after a second call only the latest field
    // would be listed in /Fields.
    Handle form = Handle::parse("<< /Fields [] /DA (/Helv 10 Tf 0 g) >>");
    form.getKey("/Fields").appendItem(field);
    root.replaceKey("/AcroForm", form);
}

// Replaces any existing trailer /Info with a fresh indirect dictionary that holds only /Title.
void addTitle(Loaded& doc, const QString& title) {
    Handle info = doc.qpdf->makeIndirectObject(Handle::newDictionary());
    info.replaceKey("/Title", doc.text(title));
    doc.qpdf->getTrailer().replaceKey("/Info", info);
}

// Puts the title into an XMP packet as dc:title and attaches it to the catalog as a /Metadata
// stream of type XML, a second copy apart from /Info.
void addXmp(Loaded& doc, const QString& title) {
    const QByteArray xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>" +
                           title.toUtf8() + "</dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    Handle metadata = doc.qpdf->makeIndirectObject(doc.stream(xmp));
    metadata.getDict().replaceKey("/Type", Handle::newName("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", Handle::newName("/XML"));
    doc.qpdf->getRoot().replaceKey("/Metadata", metadata);
}

// A one-item outline: /First and /Last of the /Outlines dictionary are the same item, /Count is 1,
// and the item needs no /Prev or /Next. The item points back through /Parent and opens page 0 with
// /Fit.
void addBookmark(Loaded& doc, const QString& title) {
    Handle outlines = doc.qpdf->makeIndirectObject(Handle::parse("<< /Type /Outlines /Count 1 >>"));
    Handle item = doc.qpdf->makeIndirectObject(Handle::newDictionary());
    item.replaceKey("/Title", doc.text(title));
    item.replaceKey("/Parent", outlines);
    Handle destination = Handle::newArray();
    destination.appendItem(doc.page(0));
    destination.appendItem(Handle::newName("/Fit"));
    item.replaceKey("/Dest", destination);
    outlines.replaceKey("/First", item);
    outlines.replaceKey("/Last", item);
    doc.qpdf->getRoot().replaceKey("/Outlines", outlines);
}

// The word sits in the embedded file's contents ("Notes about <word>") and in the file spec's /F
// name "<word>.txt". The name-tree key is the fixed "notes.txt", so the key itself never holds the
// word. The catalog's /Names is replaced whole.
void addAttachment(Loaded& doc, const QString& word) {
    Handle file = doc.qpdf->makeIndirectObject(doc.stream("Notes about " + word.toUtf8() + "\n"));
    file.getDict().replaceKey("/Type", Handle::newName("/EmbeddedFile"));
    Handle spec = doc.qpdf->makeIndirectObject(Handle::parse("<< /Type /Filespec >>"));
    spec.replaceKey("/F", Handle::newString((word + ".txt").toStdString()));
    Handle ef = Handle::newDictionary();
    ef.replaceKey("/F", file);
    spec.replaceKey("/EF", ef);
    Handle names = Handle::newArray();
    names.appendItem(Handle::newString("notes.txt"));
    names.appendItem(spec);
    Handle tree = Handle::newDictionary();
    tree.replaceKey("/Names", names);
    Handle nameDict = Handle::newDictionary();
    nameDict.replaceKey("/EmbeddedFiles", tree);
    doc.qpdf->getRoot().replaceKey("/Names", nameDict);
}

// Sets the page's /PieceInfo to an /ExampleApp entry whose /Data /Private reads "draft by <word>",
// replacing any /PieceInfo already there.
void addPieceInfo(Loaded& doc, int page, const QString& word) {
    Handle data = Handle::newDictionary();
    data.replaceKey("/Private", doc.text(QStringLiteral("draft by ") + word));
    Handle app = Handle::newDictionary();
    app.replaceKey("/Data", data);
    Handle pieceInfo = Handle::newDictionary();
    pieceInfo.replaceKey("/ExampleApp", app);
    doc.page(page).replaceKey("/PieceInfo", pieceInfo);
}

// Declared ahead because pictureOf uses it before its definition below.
QImage wordImage(const QString& word, QSize size, int pixelSize, QRect where);

// A page that is a picture of the word in large type, without any text.
QByteArray pictureOf(const QString& word) {
    // A4 at 150 dpi.
    const QImage image = wordImage(word, QSize(1240, 1754), 90, QRect(100, 300, 1040, 200));
    // The image is encoded as PNG in memory, then placed on a 595 × 842 point page by imageAsPage,
    // so the word exists only as pixels.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return vellumor::PdfService::imageAsPage(png, QSizeF(595, 842));
}

// Draws the word in black on a white RGB32 image, left-aligned and vertically centred within
// `where`, at a pixel size given by the caller.
QImage wordImage(const QString& word, QSize size, int pixelSize, QRect where) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(where, Qt::AlignLeft | Qt::AlignVCenter, word);
    return image;
}

}  // namespace

// One QPdfWriter page of 595 × 842 points with no margins. The word appears once as real text and
// once inside a drawn picture, and document data is stripped at the end.
QByteArray documentWithWordInTextAndPicture(const QString& word) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so the coordinates below are page points.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(56, 56), QStringLiteral("The file names ") + word + QStringLiteral(" once in text"));
    const QImage picture = wordImage(word, QSize(1200, 300), 120, QRect(40, 0, 1160, 300));
    // A 1200 × 300 pixel image drawn into 480 × 120 points gives 2.5 pixels per point on both
    // axes, so the word is scaled without being stretched.
    painter.drawImage(QRectF(56, 200, 480, 120), picture);
    // Ending the painter makes QPdfWriter finish the PDF into `bytes`; before this the buffer does
    // not hold a complete file.
    painter.end();
    return withoutDocumentData(bytes);
}

// Saved with Loaded::save's defaults: uncompressed streams and no object streams.
QByteArray withoutDocumentData(const QByteArray& pdf) {
    Loaded doc(pdf);
    doc.qpdf->getTrailer().removeKey("/Info");
    doc.qpdf->getRoot().removeKey("/Metadata");
    return doc.save();
}

// The input is first normalised by a save and then reread, to learn the catalog's object number
// and the trailer's /Size. unparseResolved writes the catalog's contents rather than a reference
// to it, while nested references keep pointing at the first revision's objects. The new catalog
// reuses the old number, so no object is added and /Size stays the same.
QByteArray withIncrementalCatalogUpdate(const QByteArray& pdf, const QByteArray& key) {
    // Written uncompressed with a classic table so that the update can follow it.
    Loaded doc(pdf);
    const QByteArray base = doc.save();
    Loaded reread(base);
    Handle root = reread.qpdf->getRoot();
    const QPDFObjGen id = root.getObjGen();
    root.removeKey(key.toStdString());
    const QByteArray catalog = QByteArray::fromStdString(root.unparseResolved());
    // Reads the number after the last "startxref": for "…startxref\n1234\n%%EOF\n", mid(+9) gives
    // "\n1234\n%%EOF\n", which trims and splits to "1234".
    const qsizetype previousXref =
        base.mid(base.lastIndexOf("startxref") + 9).trimmed().split('\n').first().trimmed().toLongLong();
    const int size = reread.qpdf->getTrailer().getKey("/Size").getIntValueAsInt();

    QByteArray out = base;
    // Makes sure the object header starts on its own line, so the offset recorded below points
    // exactly at it.
    if (!out.endsWith('\n')) out += '\n';
    const qsizetype objectOffset = out.size();
    out += QByteArray::number(id.getObj()) + ' ' + QByteArray::number(id.getGen()) + " obj\n" + catalog + "\nendobj\n";
    const qsizetype xrefOffset = out.size();
    // One free head entry for object 0, then a one-entry subsection for the catalog. Each entry is
    // 20 bytes, e.g. catalog 1 0 at offset 812 gives "1 1\n0000000812 00000 n \n".
    out += "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(id.getObj()) + " 1\n" +
           QByteArray::number(objectOffset).rightJustified(10, '0') + ' ' +
           QByteArray::number(id.getGen()).rightJustified(5, '0') + " n \n";
    // /Prev sends readers back to the old table for every other object; this table lists only the
    // catalog.
    out += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(id.getObj()) + ' ' +
           QByteArray::number(id.getGen()) + " R /Prev " + QByteArray::number(previousXref) + " >>\n";
    // startxref names the new table, so readers starting at the end see the updated catalog first.
    out += "startxref\n" + QByteArray::number(xrefOffset) + "\n%%EOF\n";
    return out;
}

// Picture and page text each build their own document and return at once. Every other place starts
// from the plain page with document data removed and adds exactly one copy of the word.
QByteArray documentHidingIn(HidingPlace place, const QString& word) {
    const QByteArray plain = makePdf({PdfPageSpec{{595, 842}, {"An ordinary page", "with nothing to hide"}}});
    if (place == HidingPlace::picture) return pictureOf(word);
    if (place == HidingPlace::pageText)
        return withoutDocumentData(makePdf({PdfPageSpec{{595, 842}, {"An ordinary page", "about " + word}}}));
    Loaded doc(withoutDocumentData(plain));
    switch (place) {
    case HidingPlace::note: addNote(doc, 0, "Ask " + word + " first"); break;
    case HidingPlace::formField: addTextField(doc, 0, "code", word); break;
    case HidingPlace::properties: addTitle(doc, word); break;
    case HidingPlace::bookmark: addBookmark(doc, word); break;
    case HidingPlace::attachment: addAttachment(doc, word); break;
    case HidingPlace::hiddenPageData: addPieceInfo(doc, 0, word); break;
    case HidingPlace::earlierRevision:
        // The word goes into the first catalog, and the appended revision drops it, so it survives
        // only in the earlier revision's bytes.
        doc.qpdf->getRoot().replaceKey("/SecretNote", doc.text(word));
        return withIncrementalCatalogUpdate(doc.save(), "/SecretNote");
    // Both return before the switch; they are listed so that the switch names every enumerator.
    case HidingPlace::pageText:
    case HidingPlace::picture: break;
    }
    return doc.save();
}

// Adds every hiding place to one four-page report. Page indexes below are zero-based, so
// withCropBox's 1 is page 2 and addTextField's 3 is page 4.
QByteArray documentHidingEverywhere(const QString& word) {
    QList<PdfPageSpec> pages(4);
    pages[0].lines = {"Quarterly notes", "Nothing to see on this page"};
    pages[1].lines = {"Alpha line", "The " + word + " plan starts here", "Omega line", "Again " + word + " at the end"};
    pages[2].lines = {"Beta line", "Call " + word + " tomorrow", "Gamma line"};
    pages[3].lines = {"Delta line", "The last page of the report"};
    QByteArray pdf = makePdf(pages);
    // Page 2 shows only its top part: the crop box starts 20 points in from each side.
    pdf = withCropBox(pdf, 1, QRectF(20, 400, 555, 422));
    // The third entry turns page 3 (index 2) by 90 degrees, and the other pages stay upright.
    pdf = withRotations(pdf, {0, 0, 90, 0});
    Loaded doc(pdf);
    // The note and /PieceInfo go on the first page, and the form field on the last.
    addNote(doc, 0, "Remember " + word);
    addPieceInfo(doc, 0, word);
    addTextField(doc, 3, "code", word);
    addTitle(doc, "Report on " + word);
    addXmp(doc, "Report on " + word);
    addBookmark(doc, word + " chapter");
    addAttachment(doc, word);
    // Done last, so every other copy of the word is already in the base revision that the
    // incremental update leaves in place.
    doc.qpdf->getRoot().replaceKey("/SecretNote", doc.text(word));
    return withIncrementalCatalogUpdate(doc.save(), "/SecretNote");
}

}  // namespace testing_support
