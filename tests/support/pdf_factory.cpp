/*
 * Writes test PDFs in two ways: QPdfWriter paints text lines into plain documents, and QPDF edits
 * existing bytes or builds form documents by hand. Every editing helper goes through transform,
 * which parses the bytes, applies a change to the QPDF object, lets the writer be configured, and
 * serialises again to memory. Because each function takes and returns bytes, edits can be chained,
 * for example rotating and then encrypting. runQpdf hands a document to the qpdf command line
 * through a temporary directory, and pageTexts reads each page's text back with Qt PDF.
 */
#include "support/pdf_factory.h"

#include <QBuffer>
#include <QFile>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace testing_support {

QByteArray makePdf(const QList<PdfPageSpec>& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one device unit is one point
    writer.setCreator(QStringLiteral("Vellumor tests"));
    // ExactMatch keeps the requested size instead of snapping it to a nearby standard size. Zero
    // margins put the painter's origin at the page corner.
    auto layoutFor = [](const PdfPageSpec& spec) {
        return QPageLayout(QPageSize(spec.sizePoints, QPageSize::Point, QString(), QPageSize::ExactMatch),
                           QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
    };
    // An empty list gives empty bytes, not a document without pages. This is checked before the
    // painter exists, because starting to paint opens the first page.
    if (pages.isEmpty()) return {};
    // The first page's layout must be set before the QPainter begins, since beginning opens that
    // page.
    writer.setPageLayout(layoutFor(pages.first()));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const PdfPageSpec& spec = pages.at(i);
        if (i > 0) {
            // The layout is changed before newPage, so the new page gets this spec's size.
            writer.setPageLayout(layoutFor(spec));
            writer.newPage();
        }
        QFont font(QStringLiteral("DejaVu Sans"));
        // At 72 dots per inch, 14 pixels are 14 points.
        font.setPixelSize(14);
        painter.setFont(font);
        // drawText at a point places the baseline there, so line k's baseline sits at 56 + 20k
        // from the top.
        double y = 56;
        for (const QString& line : spec.lines) {
            painter.drawText(QPointF(56, y), line);
            y += 20;
        }
    }
    // Ending the painter finishes the document into the buffer; only then are the bytes complete.
    painter.end();
    return bytes;
}

QByteArray makeNumberedPdf(int pageCount, int extraLines) {
    QList<PdfPageSpec> pages;
    for (int i = 1; i <= pageCount; ++i) {
        PdfPageSpec spec;
        spec.lines << QStringLiteral("Page %1").arg(i);
        for (int l = 0; l < extraLines; ++l)
            spec.lines << QStringLiteral("Line %1 of page %2: the quick brown fox jumps over the lazy dog.").arg(l + 1).arg(i);
        pages << spec;
    }
    return makePdf(pages);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // True only when every byte was written and flushed; Truncate drops any earlier content of the
    // file.
    return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace testing_support

// --- Variations made with QPDF ---------------------------------------------------

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace testing_support {

namespace {

QByteArray transform(const QByteArray& pdf, const std::function<void(QPDF&)>& change,
                     const std::function<void(QPDFWriter&)>& configure = {}) {
    QPDF qpdf;
    // Keeps qpdf from printing warnings about the input while it is loaded.
    qpdf.setSuppressWarnings(true);
    // "fixture" is the description qpdf uses for this input in its messages.
    qpdf.processMemoryFile("fixture", pdf.constData(), static_cast<size_t>(pdf.size()));
    change(qpdf);
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // Runs after memory output is chosen and before write, which is when settings such as
    // encryption must be in place.
    if (configure) configure(writer);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

QPDFObjectHandle rect(double llx, double lly, double urx, double ury) {
    return QPDFObjectHandle::newFromRectangle(QPDFObjectHandle::Rectangle(llx, lly, urx, ury));
}

}  // namespace

QByteArray withRotations(const QByteArray& pdf, const QList<int>& rotations) {
    return transform(pdf, [&](QPDF& qpdf) {
        const auto& pages = qpdf.getAllPages();
        // Bounded by both lengths: extra rotations are ignored, and pages past the list keep their
        // /Rotate. Values are written as given.
        for (qsizetype i = 0; i < rotations.size() && i < static_cast<qsizetype>(pages.size()); ++i) {
            QPDFObjectHandle page = pages.at(static_cast<size_t>(i));
            page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotations.at(i)));
        }
    });
}

QByteArray withMediaBoxOrigin(const QByteArray& pdf, QPointF origin) {
    return transform(pdf, [&](QPDF& qpdf) {
        for (QPDFObjectHandle page : qpdf.getAllPages()) {
            QPDFPageObjectHelper helper(page);
            const auto box = helper.getMediaBox().getArrayAsRectangle();
            const double w = box.urx - box.llx;
            const double h = box.ury - box.lly;
            // For example a box [0 0 595 842] with origin (100, 200) becomes [100 200 695 1042].
            page.replaceKey("/MediaBox", rect(origin.x(), origin.y(), origin.x() + w, origin.y() + h));
            // std::to_string prints six decimals, for example "q 1 0 0 1 100.000000 200.000000
            // cm". The translation moves the content by as much as the box moved.
            const std::string shift = "q 1 0 0 1 " + std::to_string(origin.x() - box.llx) + " " +
                                      std::to_string(origin.y() - box.lly) + " cm\n";
            // Prepended (true) with its q, and closed by the Q appended next (false), so the
            // translation wraps exactly the existing content.
            helper.addPageContents(qpdf.newStream(shift), true);
            helper.addPageContents(qpdf.newStream("\nQ\n"), false);
        }
    });
}

QByteArray withCropBox(const QByteArray& pdf, int pageIndex, const QRectF& cropBox) {
    return transform(pdf, [&](QPDF& qpdf) {
        // at() throws for an index outside the page list.
        QPDFObjectHandle page = qpdf.getAllPages().at(static_cast<size_t>(pageIndex));
        // QRectF's top() is its smaller y and bottom() its larger one, so they give lower-left y
        // and upper-right y; for example QRectF(10, 20, 100, 50) becomes [10 20 110 70].
        page.replaceKey("/CropBox", rect(cropBox.left(), cropBox.top(), cropBox.right(), cropBox.bottom()));
    });
}

QByteArray withDirtyGraphicsState(const QByteArray& pdf) {
    return transform(pdf, [&](QPDF& qpdf) {
        // Appended after the existing content, so whatever is drawn next on the page runs at half
        // scale, shifted by (100, 100), with a red stroke of width 3, unless it resets the state
        // first.
        for (QPDFObjectHandle page : qpdf.getAllPages())
            QPDFPageObjectHelper(page).addPageContents(qpdf.newStream("q 0.5 0 0 0.5 100 100 cm 1 0 0 RG 3 w\n"),
                                                       false);
    });
}

QByteArray withAnnotations(const QByteArray& pdf, const QList<int>& counts) {
    return transform(pdf, [&](QPDF& qpdf) {
        const auto& pages = qpdf.getAllPages();
        for (qsizetype i = 0; i < counts.size() && i < static_cast<qsizetype>(pages.size()); ++i) {
            QPDFObjectHandle page = pages.at(static_cast<size_t>(i));
            QPDFObjectHandle annots = page.getKey("/Annots");
            // An existing /Annots array is kept and extended; otherwise a new one is attached.
            if (!annots.isArray()) {
                annots = QPDFObjectHandle::newArray();
                page.replaceKey("/Annots", annots);
            }
            for (int n = 0; n < counts.at(i); ++n) {
                QPDFObjectHandle note = QPDFObjectHandle::parse(
                    "<< /Type /Annot /Subtype /Text /Contents (Note) /Rect [ 50 50 70 70 ] >>");
                // Each note is a separate indirect object, all at the same rectangle [50 50 70
                // 70]; pages past the end of the list are untouched.
                annots.appendItem(qpdf.makeIndirectObject(note));
            }
        }
    });
}

QByteArray encrypted(const QByteArray& pdf, const QString& userPassword, const QString& ownerPassword,
                     bool allowPrint, bool allowCopy) {
    // The passwords are converted to UTF-8 strings here so the c_str pointers stay valid while the
    // writer is configured inside transform.
    const std::string user = userPassword.toStdString();
    const std::string owner = ownerPassword.toStdString();
    return transform(
        pdf, [](QPDF&) {},
        [&](QPDFWriter& writer) {
            // Accessibility, assembly, annotation, form filling and other changes are always
            // allowed, and metadata is encrypted. Only text extraction and printing follow the
            // arguments, and printing is either full or none.
            writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), true, allowCopy, true, true, true, true,
                                             allowPrint ? qpdf_r3p_full : qpdf_r3p_none, true);
        });
}

QByteArray makeFormPdf(const QList<FormFieldSpec>& fields) {
    QPDF qpdf;
    qpdf.emptyPDF();
    // One Helvetica font serves both the page resources and the form's /DR, under the name /Helv
    // that every /DA string uses.
    QPDFObjectHandle font = qpdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/Helv", font);
    resources.replaceKey("/Font", fonts);
    QPDFObjectHandle page = qpdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [ 0 0 595 842 ] /Resources << >> >>"));
    page.replaceKey("/Contents", qpdf.newStream("BT /Helv 12 Tf 50 800 Td (Form) Tj ET\n"));
    page.replaceKey("/Resources", resources);
    qpdf.addPage(page, false);
    // The widgets' /P entries and the /Annots array below use the page as held in the page tree.
    page = qpdf.getAllPages().at(0);

    QPDFObjectHandle annots = QPDFObjectHandle::newArray();
    QPDFObjectHandle topFields = QPDFObjectHandle::newArray();
    QMap<QString, QPDFObjectHandle> parents;
    // Each field takes a 20-point-high row, 40 points below the previous one; the field at index 2
    // spans [50 660 250 680].
    double y = 760;
    auto str = [](const QString& s) { return QPDFObjectHandle::newUnicodeString(s.toStdString()); };
    for (const FormFieldSpec& spec : fields) {
        QPDFObjectHandle field = QPDFObjectHandle::newDictionary();
        field.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        field.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
        field.replaceKey("/Rect", rect(50, y - 20, 250, y));
        field.replaceKey("/P", page);
        field.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 10 Tf 0 g"));
        if (!spec.name.isEmpty()) field.replaceKey("/T", str(spec.name));
        // Bit value 1 is the read-only field flag.
        int flags = spec.readOnly ? 1 : 0;
        switch (spec.kind) {
        case FormFieldSpec::text:
            field.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
            if (!spec.value.isEmpty()) field.replaceKey("/V", str(spec.value));
            break;
        case FormFieldSpec::checkbox:
        case FormFieldSpec::radio: {
            field.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
            // 1 << 15 is the radio flag of PDF button fields.
            if (spec.kind == FormFieldSpec::radio) flags |= 1 << 15;
            // Only the exact text "true" checks the box; anything else, including empty, leaves it
            // /Off in both /V and /AS.
            const bool on = spec.value == QStringLiteral("true");
            field.replaceKey("/V", QPDFObjectHandle::newName(on ? "/Yes" : "/Off"));
            field.replaceKey("/AS", QPDFObjectHandle::newName(on ? "/Yes" : "/Off"));
            // The /Yes appearance fills a blue 16 × 16 square inset by 2 in a 20 × 20 box; /Off
            // draws nothing.
            QPDFObjectHandle yes = qpdf.newStream("0 0 1 rg 2 2 16 16 re f\n");
            yes.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            yes.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            yes.getDict().replaceKey("/BBox", rect(0, 0, 20, 20));
            QPDFObjectHandle off = qpdf.newStream("");
            off.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            off.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
            off.getDict().replaceKey("/BBox", rect(0, 0, 20, 20));
            QPDFObjectHandle normal = QPDFObjectHandle::newDictionary();
            normal.replaceKey("/Yes", yes);
            normal.replaceKey("/Off", off);
            QPDFObjectHandle ap = QPDFObjectHandle::newDictionary();
            ap.replaceKey("/N", normal);
            field.replaceKey("/AP", ap);
            // The widget is narrowed to 20 × 20 to match the appearance box.
            field.replaceKey("/Rect", rect(50, y - 20, 70, y));
            break;
        }
        case FormFieldSpec::pushButton:
            field.replaceKey("/FT", QPDFObjectHandle::newName("/Btn"));
            // 1 << 16 is the push-button flag; push buttons get no value or appearance.
            flags |= 1 << 16;
            break;
        case FormFieldSpec::combo:
        case FormFieldSpec::listBox: {
            field.replaceKey("/FT", QPDFObjectHandle::newName("/Ch"));
            // 1 << 17 is the combo flag; without it a choice field is a list box.
            if (spec.kind == FormFieldSpec::combo) flags |= 1 << 17;
            QPDFObjectHandle opt = QPDFObjectHandle::newArray();
            for (const QString& option : spec.options) {
                const QStringList parts = option.split(QLatin1Char('|'));
                // "a|b" becomes the pair [a b]. An option with no bar or more than one bar is kept
                // whole as a single string.
                if (parts.size() == 2) {
                    QPDFObjectHandle pair = QPDFObjectHandle::newArray();
                    pair.appendItem(str(parts.at(0)));
                    pair.appendItem(str(parts.at(1)));
                    opt.appendItem(pair);
                } else {
                    opt.appendItem(str(option));
                }
            }
            field.replaceKey("/Opt", opt);
            if (!spec.value.isEmpty()) field.replaceKey("/V", str(spec.value));
            break;
        }
        }
        // /Ff is written only when some flag is set.
        if (flags) field.replaceKey("/Ff", QPDFObjectHandle::newInteger(flags));
        // Made indirect first, so the same object serves as the page's widget and as the form
        // field.
        field = qpdf.makeIndirectObject(field);
        annots.appendItem(field);
        if (spec.parentName.isEmpty()) {
            topFields.appendItem(field);
        } else {
            // A parent is created at the first kid that names it and placed in the top-level list
            // at that point; later kids with the same name join the same parent.
            if (!parents.contains(spec.parentName)) {
                QPDFObjectHandle parent = qpdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
                parent.replaceKey("/T", str(spec.parentName));
                parent.replaceKey("/Kids", QPDFObjectHandle::newArray());
                parents.insert(spec.parentName, parent);
                topFields.appendItem(parent);
            }
            QPDFObjectHandle parent = parents.value(spec.parentName);
            parent.getKey("/Kids").appendItem(field);
            // Kids appear only under their parent's /Kids, not in the top-level /Fields.
            field.replaceKey("/Parent", parent);
        }
        y -= 40;
    }
    // Every widget of the document lives on this one page.
    page.replaceKey("/Annots", annots);
    QPDFObjectHandle acroForm = QPDFObjectHandle::newDictionary();
    acroForm.replaceKey("/Fields", topFields);
    acroForm.replaceKey("/DA", QPDFObjectHandle::newString("/Helv 10 Tf 0 g"));
    acroForm.replaceKey("/DR", resources);
    qpdf.getRoot().replaceKey("/AcroForm", qpdf.makeIndirectObject(acroForm));

    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), static_cast<qsizetype>(buffer->getSize()));
}

}  // namespace testing_support

#include <QProcess>
#include <QTemporaryDir>

namespace testing_support {

QpdfRun runQpdf(const QStringList& arguments, const QByteArray& pdf) {
    QpdfRun run;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.pdf"));
    // An invalid temporary directory or a failed write returns exit code −1 with empty output. The
    // directory and its file are removed when the function returns.
    if (!dir.isValid() || !writeFile(path, pdf)) return run;
    QStringList args;
    // Only an argument that is exactly "{in}" is replaced; a longer argument containing it is
    // passed as is.
    for (const QString& a : arguments) args << (a == QStringLiteral("{in}") ? path : a);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/qpdf"), args);
    // Waits at most 10 seconds for qpdf to start and 120 seconds for it to finish, returning −1
    // otherwise.
    if (!process.waitForStarted(10000) || !process.waitForFinished(120000)) return run;
    // A crash gives −1, but whatever qpdf printed is still returned.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

QString checkWithQpdf(const QByteArray& pdf) {
    const QpdfRun run = runQpdf({QStringLiteral("--check"), QStringLiteral("{in}")}, pdf);
    // Any other code fails, including 3 for warnings and −1 when qpdf did not run.
    if (run.exitCode == 0) return {};
    // The output is cut to its first 2000 characters.
    return QStringLiteral("qpdf --check exit %1: %2").arg(run.exitCode).arg(run.output.left(2000));
}

}  // namespace testing_support

#include <QPdfDocument>

namespace testing_support {

QStringList pageTexts(const QByteArray& pdf) {
    QBuffer buffer;
    // The buffer holds its own copy of the bytes, which lives as long as the document.
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    QStringList texts;
    if (document.status() != QPdfDocument::Status::Ready) return texts;
    // One entry per page, in page order.
    for (int i = 0; i < document.pageCount(); ++i) texts << document.getAllText(i).text();
    return texts;
}

}  // namespace testing_support
