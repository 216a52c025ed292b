/*
 * Builds small PDFs, PNGs and JPEGs in memory whose headers or structure ask far more of a reader
 * than the bytes hold. rawPdf() lays out numbered objects with a byte-exact cross-reference table.
 * The PDF builders give it a catalog (1), a page tree (2), one page (3) and a content stream (4),
 * plus an image (5) where needed; onePage() and stream() format those objects. zlibZeros()
 * supplies the Flate data for the decompression bomb, while pngChunk() and a marker walk over a
 * Qt-written JPEG produce the image headers.
 */
#include "support/hostile_files.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <zlib.h>

namespace testing_support {

namespace {

// A zlib stream of `total` zero bytes, written without ever holding them: one
// megabyte is compressed once with a full flush (so the block stands alone)
// and that block is repeated; the checksum of n zero bytes is known.
QByteArray zlibZeros(qint64 total) {
    constexpr int chunk = 1 << 20;
    const QByteArray zeros(chunk, '\0');
    z_stream z{};
    deflateInit(&z, 9);
    // Sized above compressBound() so that one deflate() call with Z_FULL_FLUSH emits the whole
    // megabyte. The full flush ends on a byte boundary with no back-references, so copies of the
    // block can be concatenated.
    QByteArray block(compressBound(chunk) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
    z.avail_in = chunk;
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = uInt(block.size());
    deflate(&z, Z_FULL_FLUSH);
    block.truncate(block.size() - z.avail_out);
    deflateEnd(&z);
    // `block` starts with the two-byte zlib header; the repeats must not.
    const QByteArray body = block.mid(2);
    QByteArray out = block.left(2);
    // Example: a total of 3 MiB repeats the block three times.
    const qint64 chunks = total / chunk;
    out.reserve(2 + body.size() * chunks + 8);
    for (qint64 i = 0; i < chunks; ++i) out += body;
    out += QByteArray::fromHex("0300");  // a final, empty fixed block
    // Adler-32 of n zero bytes: a stays 1, b grows by 1 with every byte.
    const quint32 b = quint32((chunks * chunk) % 65521);
    const quint32 adler = (b << 16) | 1;
    char sum[4];
    // zlib stores the Adler-32 trailer big-endian.
    qToBigEndian(adler, sum);
    out.append(sum, 4);
    return out;
}

QByteArray onePage(const QByteArray& pageExtras, const QByteArray& mediaBox = "[0 0 612 792]") {
    // Names object 2 as parent, so callers of rawPdf() must put the page tree second.
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " " + pageExtras + " >>";
}

QByteArray stream(const QByteArray& dictExtras, const QByteArray& data) {
    // /Length counts only data; the newline before endstream is outside it.
    return "<< /Length " + QByteArray::number(data.size()) + " " + dictExtras + " >>\nstream\n" + data +
           "\nendstream";
}

quint32 crc(const QByteArray& bytes) {
    return quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    char length[4];
    qToBigEndian(quint32(data.size()), length);
    char sum[4];
    // The CRC covers chunk type and data but not the length field.
    qToBigEndian(crc(type + data), sum);
    return QByteArray(length, 4) + type + data + QByteArray(sum, 4);
}

}  // namespace

QByteArray rawPdf(const QList<QByteArray>& objects) {
    QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is taken before the object is appended, for its xref entry.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // Entry 0 is the head of the free list, so /Size is one more than the number of objects; for
    // example, two objects give "0 3".
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry is a ten-digit offset, generation 00000 and 'n', which is twenty bytes with "
    // \n".
    for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // /Root is fixed at object 1, so the first object must be the catalog.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray decompressionBombPdf(qint64 unpackedBytes) {
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   onePage("/Contents 4 0 R"), stream("/Filter /FlateDecode", zlibZeros(unpackedBytes))});
}

QByteArray claimedPageCountPdf(qint64 claimed) {
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                   "<< /Type /Pages /Kids [3 0 R] /Count " + QByteArray::number(claimed) + " >>",
                   onePage("/Contents 4 0 R"), stream("", "BT /F1 12 Tf 72 720 Td (Hello) Tj ET")});
}

QByteArray deeplyNestedPdf(int depth) {
    // Example: depth 3 gives "[[[]]]".
    const QByteArray nested = QByteArray(depth, '[') + QByteArray(depth, ']');
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   onePage("/Resources << /Deep " + nested + " >> /Contents 4 0 R"), stream("", "0 0 m 10 10 l S")});
}

QByteArray hugePagePdf(double inches) {
    // Uses 72 points per inch, rounded to a whole number: 200 inches gives 14400.
    const QByteArray side = QByteArray::number(inches * 72, 'f', 0);
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   onePage("/Contents 4 0 R", "[0 0 " + side + " " + side + "]"),
                   stream("", "0 0 1 rg 0 0 " + side + " " + side + " re f")});
}

QByteArray hugeImagePdf(int width, int height) {
    return rawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   onePage("/Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R"),
                   stream("", "q 612 0 0 792 0 0 cm /Im0 Do Q"),
                   stream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " +
                              QByteArray::number(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                          QByteArray(16, '\x80'))});
}

QByteArray pngClaiming(int width, int height) {
    // IHDR holds width, height, bit depth and colour type; the compression, filter and interlace
    // bytes stay 0.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), header.data());
    qToBigEndian(quint32(height), header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // colour type: RGB
    // One filter byte plus 16 RGB pixels, compressed into the only IDAT chunk whatever size is
    // claimed.
    QByteArray row(1 + 3 * 16, '\0');
    QByteArray packed(compressBound(uLong(row.size())) + 16, '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(row.constData()),
             uLong(row.size()));
    packed.truncate(qsizetype(packedSize));
    return QByteArray::fromHex("89504e470d0a1a0a") + pngChunk("IHDR", header) + pngChunk("IDAT", packed) +
           pngChunk("IEND", {});
}

QByteArray jpegClaiming(int width, int height) {
    // A real 8 × 8 JPEG whose frame header is then made to claim more.
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    small.save(&buffer, "JPEG");
    // Starts after the two-byte start-of-image marker and hops segment by segment. Each segment
    // has 0xFF, a marker byte and a big-endian length that counts itself, so the next begins 2 +
    // length further on. The bound keeps the width bytes at i + 7 and i + 8 inside the data.
    for (qsizetype i = 2; i + 9 < bytes.size();) {
        if (uchar(bytes[i]) != 0xFF) break;
        const uchar marker = uchar(bytes[i + 1]);
        const int length = (uchar(bytes[i + 2]) << 8) | uchar(bytes[i + 3]);
        if (marker == 0xC0 || marker == 0xC2) {  // start of frame: precision, height, width
            // The quint16 cast cuts values above 65,535 to 16 bits.
            qToBigEndian(quint16(height), bytes.data() + i + 5);
            qToBigEndian(quint16(width), bytes.data() + i + 7);
            break;
        }
        i += 2 + length;
    }
    return bytes;
}

}  // namespace testing_support
