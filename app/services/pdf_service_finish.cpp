// PdfService: password protection, compression and the watermark.
#include <QColor>
#include <cmath>
#include <openssl/rand.h>

#include "pdf/pdf_canvas.h"
#include "services/pdf_service.h"
#include "services/pdf_service_internal.h"

namespace vellumor {

using pdf::PdfCanvas;
using pdf::StandardFont;
using pdf::TextAlign;

namespace {

// An owner password nobody knows: the permissions the user chose then hold for
// everyone who opens the document with the user password (a reader that is
// given the owner password grants every permission).
QString randomOwnerPassword() {
    unsigned char random[32];
    if (RAND_bytes(random, sizeof random) != 1)
        throw UserError(QStringLiteral("The document could not be protected because no secure random numbers are available."));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
}

}  // namespace

QByteArray PdfService::protectWithPassword(const QByteArray& bytes, const QString& password, bool allowCopying,
                                           bool allowPrinting) {
    if (password.size() < 6) throw UserError(QStringLiteral("The password must be at least 6 characters long."));
    pdf::Encryption encryption;
    encryption.userPassword = password;
    encryption.ownerPassword = randomOwnerPassword();
    encryption.allowPrinting = allowPrinting;
    encryption.allowHighQualityPrinting = allowPrinting;
    encryption.allowCopying = allowCopying;
    encryption.allowAccessibility = true;
    pdf::SaveOptions options;
    options.encryption = encryption;
    return pdf_service_internal::edit(bytes, [](pdf::Document&) {}, options);
}

QByteArray PdfService::compress(const QByteArray& bytes) {
    pdf::SaveOptions options;
    options.bestCompression = true;
    return pdf_service_internal::edit(bytes, [](pdf::Document&) {}, options);
}

QByteArray PdfService::addWatermark(const QByteArray& bytes, const QString& text, int opacity) {
    const int percent = std::clamp(opacity, 1, 100);
    const QColor colour(120, 120, 120, percent * 255 / 100);
    return pdf_service_internal::edit(bytes, [&](pdf::Document& document) {
        const int count = document.pageCount();
        for (int i = 0; i < count; ++i) {
            PdfCanvas canvas(document.qpdf(), document.page(i));
            const QSizeF size = canvas.size();  // as the user sees the page
            const double w = size.width();
            const double h = size.height();
            const double diagonal = std::sqrt(w * w + h * h);
            const double fontSize = _fitFontSize(text, 0.8 * diagonal, diagonal);
            canvas.save();
            canvas.translate(w / 2, h / 2);
            // Counter-clockwise by the diagonal's angle: the text runs from the
            // lower-left towards the upper-right corner.
            canvas.rotate(-std::atan2(h, w) * 180.0 / M_PI);
            canvas.drawText(QRectF(-diagonal / 2, -0.8 * fontSize, diagonal, 1.6 * fontSize), text,
                            StandardFont::helveticaBold, fontSize, colour, TextAlign::centred);
            canvas.restore();
            canvas.finish();
        }
    });
}

}  // namespace vellumor
