// Signature clean-up on images drawn in code.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>
#include <gtest/gtest.h>

#include "services/signature_image.h"
#include "support/await.h"

using vellumor::SignatureImage;

namespace {

QImage transparent(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

QImage decoded(const QByteArray& png) {
    QImage image = QImage::fromData(png, "PNG");
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// A signature on lined paper: a white page, a grey printed rule across it and
// a dark scribble above the rule.
QImage signatureOnPaper(int w, int h) {
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(0, h * 3 / 4, w, 2, QColor(60, 60, 60));
    painter.setPen(QPen(QColor(20, 20, 40), 4));
    painter.drawLine(w / 4, h / 2, w / 2, h / 4);
    painter.drawLine(w / 2, h / 4, w * 3 / 4, h / 2);
    return page;
}

int opaqueCount(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}

// Bytes of a premultiplied pixel, as the passes see them.
std::array<int, 4> bytesAt(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

TEST(SignatureImage, PaperRemovalClearsWhiteFadesLightGreyAndKeepsInk) {
    QImage pixels = transparent(4, 1);
    pixels.setPixelColor(0, 0, QColor(255, 255, 255));
    pixels.setPixelColor(1, 0, QColor(145, 145, 145));  // L = 0.569: about half
    pixels.setPixelColor(2, 0, QColor(102, 102, 102));  // L = 0.40: ink
    pixels.setPixelColor(3, 0, QColor(184, 184, 184));  // L = 0.7216: paper
    SignatureImage::_erasePaper(pixels);

    EXPECT_EQ(bytesAt(pixels, 0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    const auto half = bytesAt(pixels, 1, 0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(half[c], 145 / 2, 1);
    EXPECT_NEAR(half[3], 255 / 2, 2);
    EXPECT_EQ(bytesAt(pixels, 2, 0), (std::array<int, 4>{102, 102, 102, 255}));
    EXPECT_EQ(bytesAt(pixels, 3, 0), (std::array<int, 4>{0, 0, 0, 0}));
}

// Opaque runs of rows across the full width; which survive rule removal.
struct RuleCase {
    int width;
    int height;
    int runHeight;
    bool removed;
};

class SignatureImageRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(SignatureImageRules, ThinRunsAcrossTheWidthAreRemoved) {
    const RuleCase c = GetParam();
    QImage pixels = transparent(c.width, c.height);
    QPainter(&pixels).fillRect(0, 2, c.width, c.runHeight, Qt::black);
    const int before = opaqueCount(pixels);
    SignatureImage::_eraseRules(pixels);
    EXPECT_EQ(opaqueCount(pixels), c.removed ? 0 : before);
}

INSTANTIATE_TEST_SUITE_P(Limits, SignatureImageRules,
                         ::testing::Values(RuleCase{100, 1000, 20, true}, RuleCase{100, 1000, 21, false},
                                           RuleCase{100, 100, 3, true}, RuleCase{100, 100, 4, false},
                                           RuleCase{19, 100, 1, false}, RuleCase{20, 100, 1, true},
                                           RuleCase{100, 5, 1, false}));

TEST(SignatureImage, ARowLessThanSixtyPercentOpaqueIsNotARule) {
    QImage pixels = transparent(100, 100);
    QPainter(&pixels).fillRect(0, 10, 59, 1, Qt::black);
    SignatureImage::_eraseRules(pixels);
    EXPECT_EQ(opaqueCount(pixels), 59);
    QPainter(&pixels).fillRect(0, 10, 60, 1, Qt::black);
    SignatureImage::_eraseRules(pixels);
    EXPECT_EQ(opaqueCount(pixels), 0);
}

TEST(SignatureImage, InkBoundsKeepAMarginWithinTheImage) {
    QImage pixels = transparent(200, 100);
    QPainter(&pixels).fillRect(50, 40, 100, 20, Qt::black);
    // 3 % of 100 + 2 left and right, 6 % of 20 (rounded to 1) + 2 above and below.
    EXPECT_EQ(SignatureImage::_inkBounds(pixels), (SignatureImage::_Bounds{45, 37, 154, 62}));

    QImage edge = transparent(200, 100);
    QPainter(&edge).fillRect(0, 0, 200, 10, Qt::black);
    EXPECT_EQ(SignatureImage::_inkBounds(edge), (SignatureImage::_Bounds{0, 0, 199, 12}));

    QImage faint = transparent(50, 50);
    faint.setPixelColor(10, 10, QColor(0, 0, 0, 23));  // below the ink threshold
    EXPECT_TRUE(SignatureImage::_inkBounds(faint).isEmpty());
}

TEST(SignatureImage, PrepareLeavesTheInkOfAPhotoWithoutPaperOrRule) {
    const QByteArray jpeg = encoded(signatureOnPaper(600, 300), "JPEG", 90);
    ASSERT_TRUE(testing_support::await(SignatureImage::looksLikePaper(jpeg)));
    const std::optional<QByteArray> png = testing_support::await(SignatureImage::prepare(jpeg, true, true));
    ASSERT_TRUE(png);
    const QImage result = decoded(*png);
    ASSERT_FALSE(result.isNull());
    // Cropped to the scribble (300 × 75 pixels of ink) with its margins: the
    // rule at y = 225 and the page around it are gone.
    EXPECT_LT(result.width(), 340);
    EXPECT_LT(result.height(), 100);
    EXPECT_GT(result.width(), 300);
    EXPECT_EQ(qAlpha(result.pixel(0, 0)), 0);
    EXPECT_GT(opaqueCount(result), 300);

    // Without rule removal the rule stays and widens the crop to the page.
    const QImage withRule = decoded(*testing_support::await(SignatureImage::prepare(jpeg, true, false)));
    EXPECT_EQ(withRule.width(), 600);
}

TEST(SignatureImage, WithoutBackgroundRemovalAnOpaquePhotoIsOnlyReencoded) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(200, 190, 180));
    const QByteArray jpeg = encoded(photo, "JPEG", 80);
    const std::optional<QByteArray> png = SignatureImage::prepareNow(jpeg, false, true);
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(decoded(*png).size(), QSize(1400, 1050));
}

TEST(SignatureImage, WithNoInkAPngComesBackUnchangedAndOtherInputAsPng) {
    const QByteArray emptyPad = encoded(transparent(300, 120), "PNG");
    EXPECT_EQ(SignatureImage::prepareNow(emptyPad), emptyPad);

    QImage blank(320, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const std::optional<QByteArray> fromJpeg = SignatureImage::prepareNow(encoded(blank, "JPEG", 90));
    ASSERT_TRUE(fromJpeg);
    EXPECT_TRUE(fromJpeg->startsWith("\x89PNG"));
    EXPECT_EQ(decoded(*fromJpeg).size(), QSize(320, 200));
}

TEST(SignatureImage, PaperGuess) {
    // Transparent with dark ink on a tenth of it: the ink is all that counts.
    QImage ink = transparent(200, 100);
    QPainter(&ink).fillRect(0, 0, 20, 100, Qt::black);
    EXPECT_FALSE(SignatureImage::looksLikePaperNow(encoded(ink, "PNG")));
    EXPECT_FALSE(SignatureImage::looksLikePaperNow(encoded(transparent(50, 50), "PNG")));
    EXPECT_TRUE(SignatureImage::looksLikePaperNow(encoded(signatureOnPaper(200, 100), "PNG")));
    QImage dark(200, 100, QImage::Format_RGB32);
    dark.fill(QColor(40, 40, 40));
    EXPECT_FALSE(SignatureImage::looksLikePaperNow(encoded(dark, "BMP")));
}

TEST(SignatureImage, ReadsEveryOfferedFormat) {
    const QImage page = signatureOnPaper(240, 120);
    for (const char* format : {"PNG", "JPEG", "WEBP", "BMP"}) {
        const std::optional<QByteArray> png = SignatureImage::prepareNow(encoded(page, format, 95));
        ASSERT_TRUE(png) << format;
        EXPECT_LT(decoded(*png).height(), 80) << format;
    }
}

// --- Hand-made files ---------------------------------------------------------

// A GIF of 20 × 10 pixels with two frames: all black, then all white. Pixels
// are written as literal LZW codes with a clear code before every second one,
// so the code width stays at 3 bits.
QByteArray twoFrameGif() {
    QByteArray gif("GIF89a");
    gif.append(char(20)).append(char(0)).append(char(10)).append(char(0));
    gif.append(char(0xF1)).append(char(0)).append(char(0));  // global table of 4 colours
    gif.append(QByteArray::fromHex("000000FFFFFF0000000000FF"));
    for (int colour : {0, 1}) {
        gif.append(QByteArray::fromHex("21F904000A000000"));  // 0.1 s per frame
        gif.append(char(0x2C)).append(QByteArray(4, 0));
        gif.append(char(20)).append(char(0)).append(char(10)).append(char(0)).append(char(0));
        gif.append(char(2));  // minimum code size
        QByteArray data;
        quint32 bits = 0;
        int count = 0;
        auto put = [&](int code) {
            bits |= quint32(code) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        };
        for (int i = 0; i < 200; ++i) {
            if (i % 2 == 0) put(4);
            put(colour);
        }
        put(5);
        if (count > 0) data.append(char(bits & 0xFF));
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

TEST(SignatureImage, UsesTheFirstFrameOfAnAnimatedGif) {
    const QByteArray gif = twoFrameGif();
    QByteArray copy = gif;
    QBuffer device(&copy);
    ASSERT_EQ(QImageReader(&device).imageCount(), 2);
    const std::optional<QImage> image = SignatureImage::_decode(gif);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(20, 10));
    EXPECT_EQ(image->pixelColor(5, 5), QColor(Qt::black));
    EXPECT_FALSE(SignatureImage::looksLikePaperNow(gif));
}

// A JPEG 40 × 20 (black left half) with an orientation tag of 6 (turn a
// quarter clockwise) in an Exif block after the start marker.
QByteArray jpegTurnedByItsTag() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 20, 20, Qt::black);
    const QByteArray plain = encoded(image, "JPEG", 95);
    const QByteArray exif = QByteArray("Exif", 4) + QByteArray(2, 0) +
                            QByteArray::fromHex("4D4D002A00000008" "0001" "011200030000000100060000" "00000000");
    QByteArray segment = QByteArray::fromHex("FFE1");
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xFF)).append(exif);
    return plain.left(2) + segment + plain.mid(2);
}

TEST(SignatureImage, HonoursThePhotosOrientationTag) {
    const std::optional<QImage> image = SignatureImage::_decode(jpegTurnedByItsTag());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->size(), QSize(20, 40));
    // Turned clockwise, the black left half ends on top.
    EXPECT_LT(qGray(image->pixel(10, 5)), 60);
    EXPECT_GT(qGray(image->pixel(10, 35)), 200);
}

// A black grey-scale PNG whose zeros are packed into a deflate stream of
// repeated 258-byte matches (fixed Huffman codes). At 20000 × 20000 it is a
// decompression bomb: 2.5 MB that decode to 400 MB, past the image allocation
// limit.
QByteArray blackPng(quint32 side) {
    const quint64 raw = quint64(side) * (side + 1);  // each row: filter byte + pixels
    QByteArray deflate;
    quint64 bits = 0;
    int count = 0;
    auto put = [&](quint32 value, int n) {  // least significant bit first
        bits |= quint64(value) << count;
        count += n;
        while (count >= 8) {
            deflate.append(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    auto code = [&](quint32 value, int n) {  // Huffman codes go most significant bit first
        quint32 reversed = 0;
        for (int i = 0; i < n; ++i) reversed |= ((value >> i) & 1) << (n - 1 - i);
        put(reversed, n);
    };
    put(1, 1);                   // last block
    put(1, 2);                   // fixed Huffman codes
    code(0x30, 8);               // literal 0
    const quint64 matches = (raw - 1) / 258;
    for (quint64 i = 0; i < matches; ++i) {
        code(0xC5, 8);           // length 258
        code(0, 5);              // distance 1
    }
    for (quint64 i = 0; i < (raw - 1) % 258; ++i) code(0x30, 8);
    code(0, 7);                  // end of block
    if (count > 0) put(0, 8 - count);
    QByteArray zlib = QByteArray::fromHex("7801") + deflate + QByteArray(4, 0);
    qToBigEndian<quint32>(quint32((raw % 65521) << 16 | 1), zlib.data() + zlib.size() - 4);

    auto chunk = [](const char* type, const QByteArray& body) {
        QByteArray out(4, 0);
        qToBigEndian<quint32>(body.size(), out.data());
        QByteArray typed = QByteArray(type) + body;
        quint32 crc = 0xFFFFFFFF;
        for (char ch : typed) {
            crc ^= quint8(ch);
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
        QByteArray tail(4, 0);
        qToBigEndian<quint32>(~crc, tail.data());
        return out + typed + tail;
    };
    QByteArray header(13, 0);
    qToBigEndian<quint32>(side, header.data());
    qToBigEndian<quint32>(side, header.data() + 4);
    header[8] = 8;  // 8-bit grey
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) + chunk("IEND", {});
}

TEST(SignatureImage, BadInputGivesNoneAndNoPaper) {
    // The bomb's stream is sound: the same file at a small size decodes.
    const QImage small = QImage::fromData(blackPng(300), "PNG");
    ASSERT_EQ(small.size(), QSize(300, 300));
    EXPECT_EQ(small.pixel(299, 299), qRgb(0, 0, 0));

    QImage page = signatureOnPaper(300, 200);
    const QByteArray jpeg = encoded(page, "JPEG", 90);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"text", QByteArray("This is a plain text file, not an image.\n")},
        {"empty", QByteArray()},
        {"truncated JPEG", jpeg.left(jpeg.size() / 2)},
        {"decompression bomb", blackPng(20000)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(testing_support::await(SignatureImage::prepare(c.bytes))) << c.what;
        EXPECT_FALSE(SignatureImage::looksLikePaperNow(c.bytes)) << c.what;
    }
}

}  // namespace
