#pragma once
// SignatureImage turns a drawn or photographed signature into a tight PNG of
// the ink only: the paper becomes transparent, light grey fades out, thin
// printed rules across the image are removed, and the result is cropped to
// the ink with a small margin. It also guesses whether an image shows paper.
//
// Images are capped at 1400 pixels on the longer side while decoding (a JPEG
// is scaled by its decoder, so a huge photo never exists at full size). The
// asynchronous operations run all their work (decode, passes, encode) in a
// background task with the input copied in; the *Now forms run on the calling
// thread. Bad input (not an image, truncated, empty, larger than the image
// allocation limit) gives none or false, never a failure.
#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <optional>

namespace vellumor {

class SignatureImage {
public:
    // The longest side worked on; larger images are scaled down while decoding.
    static constexpr int maxSide = 1400;

    // A PNG of the cleaned, cropped ink, or none when the input cannot be
    // decoded. With no ink found, a PNG input comes back unchanged and any
    // other input as its decoded image in PNG form.
    static QCoro::Task<std::optional<QByteArray>> prepare(QByteArray bytes, bool removeBackground = true,
                                                          bool removeRuledLines = true);
    // Whether more than half of the opaque samples are bright (paper).
    static QCoro::Task<bool> looksLikePaper(QByteArray bytes);

    static std::optional<QByteArray> prepareNow(const QByteArray& bytes, bool removeBackground = true,
                                                bool removeRuledLines = true);
    static bool looksLikePaperNow(const QByteArray& bytes);

    // --- The steps, public for tests -----------------------------------------
    // Inclusive pixel bounds of the ink; empty when right < left.
    struct _Bounds {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        bool isEmpty() const { return right < left; }
        bool operator==(const _Bounds&) const = default;
    };

    // The first frame in Format_RGBA8888_Premultiplied, scaled to maxSide.
    // `isPng` tells whether the input was a PNG.
    static std::optional<QImage> _decode(const QByteArray& bytes, bool* isPng = nullptr);
    static void _erasePaper(QImage& pixels);
    static void _eraseRules(QImage& pixels);
    static _Bounds _inkBounds(const QImage& pixels);
    static std::optional<QByteArray> _encode(const QImage& pixels, const _Bounds& bounds);
};

}  // namespace vellumor
