#include "services/signature_image.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <new>

namespace vellumor {

namespace {

// Luminance from 0 to 1 of the colour bytes as they stand.
inline double luminance(const uchar* p) {
    return (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255.0;
}

// Whether a JPEG ends its last scan with the end-of-image marker. A cut-off
// photo is otherwise decoded with its missing part filled in grey. Scan data
// never holds a marker (0xFF is followed by 0x00 or a restart code there), so
// the last start-of-scan found is the image's own.
bool jpegIsComplete(const QByteArray& bytes) {
    const qsizetype scan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return scan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), scan) > scan;
}

inline int roundHalfUp(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

std::optional<QImage> SignatureImage::_decode(const QByteArray& bytes, bool* isPng) {
    if (isPng) *isPng = false;
    if (bytes.isEmpty()) return std::nullopt;
    try {
        QBuffer buffer;
        buffer.setData(bytes);
        if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);  // a photo's orientation tag is honoured
        const QByteArray format = reader.format();
        if (format.isEmpty()) return std::nullopt;
        if (isPng) *isPng = format == "png";
        if (format == "jpeg" && !jpegIsComplete(bytes)) return std::nullopt;
        // The header's size decides the scale, so a JPEG decoder scales while
        // decoding and a huge photo never exists at full size.
        const QSize header = reader.size();
        if (header.isValid()) {
            const int side = std::max(header.width(), header.height());
            if (side > maxSide) {
                reader.setScaledSize(QSize(std::max(1, roundHalfUp(header.width() * double(maxSide) / side)),
                                           std::max(1, roundHalfUp(header.height() * double(maxSide) / side))));
            }
        }
        QImage image = reader.read();  // the first frame only
        if (image.isNull()) return std::nullopt;
        if (std::max(image.width(), image.height()) > maxSide)  // a format that could not tell its size first
            image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        image.convertTo(QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull() || image.format() != QImage::Format_RGBA8888_Premultiplied) return std::nullopt;
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

void SignatureImage::_erasePaper(QImage& pixels) {
    const int w = pixels.width();
    for (int y = 0; y < pixels.height(); ++y) {
        uchar* p = pixels.scanLine(y);
        for (int x = 0; x < w; ++x, p += 4) {
            if (p[3] == 0) continue;
            const double l = luminance(p);
            if (l >= 0.72) {
                // Fully transparent; in premultiplied form its colour is zero too.
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if (l > 0.42) {
                const double factor = (0.72 - l) / 0.3;
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uchar>(std::clamp(roundHalfUp(p[c] * factor), 0, 255));
            }
        }
    }
}

void SignatureImage::_eraseRules(QImage& pixels) {
    const int w = pixels.width();
    const int h = pixels.height();
    if (w < 20 || h < 6) return;
    const int maxThickness = std::max(roundHalfUp(h * 0.02), 3);
    const double ruleCount = 0.6 * w;

    auto isRuleRow = [&](int y) {
        const uchar* p = pixels.constScanLine(y);
        int opaque = 0;
        for (int x = 0; x < w; ++x) opaque += p[4 * x + 3] != 0;
        return opaque >= ruleCount;
    };
    auto clearRows = [&](int from, int to) {
        for (int y = from; y < to; ++y) std::fill_n(pixels.scanLine(y), 4 * w, uchar(0));
    };

    int runStart = -1;
    for (int y = 0; y <= h; ++y) {
        const bool rule = y < h && isRuleRow(y);
        if (rule && runStart < 0) runStart = y;
        if (!rule && runStart >= 0) {
            // A thick bar, or an image that is mostly opaque, is not a rule.
            if (y - runStart <= maxThickness) clearRows(runStart, y);
            runStart = -1;
        }
    }
}

SignatureImage::_Bounds SignatureImage::_inkBounds(const QImage& pixels) {
    const int w = pixels.width();
    const int h = pixels.height();
    int minX = w, maxX = -1, minY = h, maxY = -1;
    for (int y = 0; y < h; ++y) {
        const uchar* p = pixels.constScanLine(y);
        int first = -1, last = -1;
        for (int x = 0; x < w; ++x) {
            if (p[4 * x + 3] >= 24) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY > y) minY = y;
        maxY = y;
    }
    if (maxX < 0) return {};
    // A margin of 3 % of the ink's width and 6 % of its height, plus 2 pixels.
    const int mx = roundHalfUp((maxX - minX + 1) * 0.03);
    const int my = roundHalfUp((maxY - minY + 1) * 0.06);
    return {std::clamp(minX - mx - 2, 0, w - 1), std::clamp(minY - my - 2, 0, h - 1),
            std::clamp(maxX + mx + 2, 0, w - 1), std::clamp(maxY + my + 2, 0, h - 1)};
}

std::optional<QByteArray> SignatureImage::_encode(const QImage& pixels, const _Bounds& bounds) {
    if (bounds.isEmpty()) return std::nullopt;
    try {
        const QRect rect(QPoint(bounds.left, bounds.top), QPoint(bounds.right, bounds.bottom));
        const QImage cropped = rect == pixels.rect() ? pixels : pixels.copy(rect);
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !cropped.save(&buffer, "PNG")) return std::nullopt;
        return png;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> SignatureImage::prepareNow(const QByteArray& bytes, bool removeBackground,
                                                     bool removeRuledLines) {
    bool isPng = false;
    std::optional<QImage> image = _decode(bytes, &isPng);
    if (!image) return std::nullopt;
    if (removeBackground) {
        _erasePaper(*image);
        if (removeRuledLines) _eraseRules(*image);
    }
    const _Bounds bounds = _inkBounds(*image);
    if (!bounds.isEmpty()) return _encode(*image, bounds);

    // No ink: an empty pad's PNG comes back as it was; anything else as its
    // decoded picture, so the result is always a PNG.
    if (isPng) return bytes;
    image.reset();
    std::optional<QImage> original = _decode(bytes);
    if (!original) return std::nullopt;
    return _encode(*original, {0, 0, original->width() - 1, original->height() - 1});
}

bool SignatureImage::looksLikePaperNow(const QByteArray& bytes) {
    const std::optional<QImage> image = _decode(bytes);
    if (!image) return false;
    const int w = image->width();
    const qint64 total = qint64(w) * image->height();
    qint64 counted = 0;
    qint64 bright = 0;
    for (qint64 i = 0; i < total; i += 17) {
        const uchar* p = image->constScanLine(int(i / w)) + 4 * (i % w);
        if (p[3] < 128) continue;
        ++counted;
        if (luminance(p) >= 0.72) ++bright;
    }
    return counted > 0 && bright * 2 > counted;
}

QCoro::Task<std::optional<QByteArray>> SignatureImage::prepare(QByteArray bytes, bool removeBackground,
                                                               bool removeRuledLines) {
    auto work = [bytes, removeBackground, removeRuledLines] {
        return prepareNow(bytes, removeBackground, removeRuledLines);
    };
    auto future = QtConcurrent::run(std::move(work));
    co_return co_await future;
}

QCoro::Task<bool> SignatureImage::looksLikePaper(QByteArray bytes) {
    auto work = [bytes] { return looksLikePaperNow(bytes); };
    auto future = QtConcurrent::run(std::move(work));
    co_return co_await future;
}

}  // namespace vellumor
