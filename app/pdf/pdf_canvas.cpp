/*
 * PdfCanvas writes vector drawing, text in the standard Type1 fonts, images and form XObjects as
 * PDF content, either onto an existing page or into a new form XObject. Drawing calls append
 * operators to Impl::ops in a y-down coordinate system and register the fonts, graphics states and
 * images they need in a private copy of the target's resource dictionary, under generated names.
 * finish() wraps the operators in q, the base cm and Q. For a page it first scans the page's
 * existing content for its q/Q balance and fences it off, then appends the compressed stream; for
 * a form it replaces the form's stream data. The destructor calls finish() if it has not run yet,
 * and font dictionaries are shared across canvases through a process-wide cache keyed by QPDF
 * instance.
 */
#include "pdf/pdf_canvas.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/image_limits.h"
#include "pdf/resource_limits.h"

namespace vellumor::pdf {
namespace {

// Numbers as content streams want them: fixed point, no exponent, no
// trailing zeros.
QByteArray num(double value) {
    // NaN and infinities become 0, so no non-numeric token can reach a content stream.
    if (!std::isfinite(value)) value = 0;
    // Anything this small would print as 0.0000 or -0.0000 at four decimals, so it is written as a
    // plain "0".
    if (std::abs(value) < 5e-6) return "0";
    // Four decimals, then trailing zeros are trimmed: 1.5 gives "1.5000" and then "1.5", and 2.0
    // gives "2.0000", then "2.", then "2".
    QByteArray s = QByteArray::number(value, 'f', 4);
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    // A small negative such as -0.00004 prints as "-0.0000", is trimmed to "-0" and is returned as
    // "0".
    return s == "-0" ? QByteArray("0") : s;
}

// Maps a blend mode to its PDF name. Normal falls out of the switch, as would any value not
// listed, and gets /Normal.
std::string blendModeName(BlendMode mode) {
    switch (mode) {
    case BlendMode::multiply: return "/Multiply";
    case BlendMode::screen: return "/Screen";
    case BlendMode::darken: return "/Darken";
    case BlendMode::lighten: return "/Lighten";
    case BlendMode::normal: break;
    }
    return "/Normal";
}

QByteArray point(QPointF p) { return num(p.x()) + ' ' + num(p.y()); }

// Emits the six values in the a b c d e f order that the cm operator takes, matching QTransform's
// m11 m12 m21 m22 dx dy.
QByteArray matrixOperands(const QTransform& t) {
    return num(t.m11()) + ' ' + num(t.m12()) + ' ' + num(t.m21()) + ' ' + num(t.m22()) + ' ' +
           num(t.dx()) + ' ' + num(t.dy());
}

// Colour components are written as fractions from 0 to 1, as the rg and RG operators expect.
QByteArray rgb(const QColor& c) {
    return num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
}

// The same dictionary, private to its holder: an indirect (possibly shared)
// dictionary is replaced by a direct copy so that our additions reach no other
// page. A missing entry becomes an empty dictionary.
QPDFObjectHandle privateDictionary(QPDFObjectHandle holder, const std::string& key) {
    QPDFObjectHandle dict = holder.getKey(key);
    if (!dict.isDictionary()) {
        dict = QPDFObjectHandle::newDictionary();
        holder.replaceKey(key, dict);
    } else if (dict.isIndirect()) {
        // The copy is shallow, so nested dictionaries stay shared. This is why addResource calls
        // privateDictionary again for each resource category before adding to it.
        dict = dict.shallowCopy();
        holder.replaceKey(key, dict);
    }
    return dict;
}

// Operators that change the graphics state for whatever follows them.
bool isStateOperator(std::string_view op) {
    // Includes the clipping operators W and W* and the text-state operators, since each of these
    // affects later painting.
    static const std::set<std::string_view> ops = {
        "cm", "w",  "J",  "j",  "M",  "d",  "ri", "i",  "gs", "CS", "cs", "SC", "SCN", "sc", "scn",
        "G",  "g",  "RG", "rg", "K",  "k",  "Tc", "Tw", "Tz", "TL", "Tf", "Tr", "Ts",  "W",  "W*",
    };
    return ops.count(op) > 0;
}

// How existing content must be fenced off: its q/Q balance, the deepest
// unmatched Q, and whether anything changes the state outside q … Q.
struct Balance {
    // depth is the net count of q minus Q at the end of the scan. minDepth is the lowest depth
    // reached, and it is negative when some Q has no q before it. leavesState is set when a state
    // operator runs at depth zero or below.
    int depth = 0;
    int minDepth = 0;
    bool leavesState = false;
};

// PDF counts NUL and form feed as whitespace along with the usual four characters.
bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool isDelimiter(char c) {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
           c == '/' || c == '%';
}

// A byte-level walk over content: only operator tokens are looked at; strings,
// names, comments, dictionaries and inline image data are skipped. (Building
// objects for every token, as a full parse does, costs far more on large pages.)
void scanContent(std::string_view data, Balance& balance) {
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
        const char c = data[i];
        if (isWhite(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
        } else if (c == '(') {
            // Literal strings nest and a backslash skips the byte after it. For example,
            // "(a(b)c\))" ends at its final ')' and a following " q" is still counted.
            int nesting = 1;
            for (++i; i < n && nesting > 0; ++i) {
                if (data[i] == '\\') ++i;
                else if (data[i] == '(') ++nesting;
                else if (data[i] == ')') --nesting;
            }
        } else if (c == '<') {
            // "<<" opens a dictionary. Both bytes are skipped and its contents are scanned as
            // ordinary tokens, with keys dropped as names. Any other '<' starts a hex string,
            // which is skipped through its closing '>'.
            if (i + 1 < n && data[i + 1] == '<') {
                i += 2;
            } else {
                while (i < n && data[i] != '>') ++i;
                ++i;
            }
        } else if (c == '/') {
            // A name runs until whitespace or the next delimiter.
            for (++i; i < n && !isWhite(data[i]) && !isDelimiter(data[i]);) ++i;
        } else if (isDelimiter(c)) {
            // Single delimiter bytes are skipped one at a time, so ">>" takes two passes through
            // this branch.
            ++i;  // > ] [ { } )
        } else {
            // Regular tokens cover operators as well as numbers and keywords. Anything that is not
            // q, Q, ID or a state operator is ignored.
            const size_t start = i;
            while (i < n && !isWhite(data[i]) && !isDelimiter(data[i])) ++i;
            const std::string_view token = data.substr(start, i - start);
            if (token == "q") {
                ++balance.depth;
            } else if (token == "Q") {
                // For content "Q q", depth goes to -1 (minDepth -1) and then back to 0. The net
                // balance is zero, but the fence still has to absorb the early Q.
                --balance.depth;
                balance.minDepth = std::min(balance.minDepth, balance.depth);
            } else if (token == "ID") {
                // Inline image data runs to an "EI" standing on its own.
                for (++i; i + 1 < n; ++i)
                    if (data[i] == 'E' && data[i + 1] == 'I' && isWhite(data[i - 1]) &&
                        (i + 2 == n || isWhite(data[i + 2]) || isDelimiter(data[i + 2])))
                        break;
                // Steps past "EI". If no match is found, i ends beyond the data and the outer loop
                // stops.
                i += 2;
            } else if (balance.depth <= 0 && isStateOperator(token)) {
                // A state change at depth zero or below would stay in force for content appended
                // after this stream, so it forces a fence.
                balance.leavesState = true;
            }
        }
    }
}

// Fonts are shared by every canvas on one document: one dictionary per font.
struct FontCache {
    QMutex mutex;
    // Keyed by QPDF::getUniqueId. Each entry maps a StandardFont value to the object id and
    // generation of its font dictionary in that document.
    std::deque<std::pair<unsigned long long, std::map<int, QPDFObjGen>>> entries;  // newest last
};
FontCache& fontCache() {
    static FontCache cache;
    return cache;
}

// Builds a Type1 font dictionary for one of the standard fonts with WinAnsi encoding. The /Widths
// array has 224 entries, for codes 32 through 255.
QPDFObjectHandle makeFont(QPDF& qpdf, StandardFont font) {
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
    dict.replaceKey("/BaseFont",
                    QPDFObjectHandle::newName(std::string("/") + standard_font_metrics::baseFontName(font)));
    dict.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
    // The widths we measure with, so every reader places the glyphs as we do.
    dict.replaceKey("/FirstChar", QPDFObjectHandle::newInteger(32));
    dict.replaceKey("/LastChar", QPDFObjectHandle::newInteger(255));
    auto widths = QPDFObjectHandle::newArray();
    for (int code = 32; code <= 255; ++code)
        widths.appendItem(QPDFObjectHandle::newInteger(
            standard_font_metrics::glyphWidth(font, static_cast<unsigned char>(code))));
    dict.replaceKey("/Widths", widths);
    // Made indirect so that every page and form using the font can refer to one object.
    return qpdf.makeIndirectObject(dict);
}

QPDFObjectHandle sharedFont(QPDF& qpdf, StandardFont font) {
    auto& cache = fontCache();
    QMutexLocker lock(&cache.mutex);
    // The unique id tells QPDF instances apart even when a new one is allocated at the address of
    // an old one.
    const auto id = qpdf.getUniqueId();
    auto it = std::find_if(cache.entries.begin(), cache.entries.end(),
                           [&](const auto& e) { return e.first == id; });
    if (it != cache.entries.end()) {
        auto found = it->second.find(int(font));
        if (found != it->second.end()) {
            // A remembered object is reused only if it still is a font dictionary with the
            // expected /BaseFont; otherwise a new font is made and the mapping is overwritten.
            QPDFObjectHandle object = qpdf.getObject(found->second);
            if (object.isDictionary() && object.getKey("/BaseFont").isName() &&
                object.getKey("/BaseFont").getName() ==
                    std::string("/") + standard_font_metrics::baseFontName(font))
                return object;
        }
    } else {
        // At most 64 documents are remembered, and the oldest is dropped first.
        if (cache.entries.size() >= 64) cache.entries.pop_front();
        cache.entries.emplace_back(id, std::map<int, QPDFObjGen>{});
        it = std::prev(cache.entries.end());
    }
    QPDFObjectHandle object = makeFont(qpdf, font);
    it->second[int(font)] = object.getObjGen();
    return object;
}

QByteArray deflate(const QByteArray& raw) {
    // qCompress writes a 4-byte length and then a zlib stream, which is what
    // /FlateDecode reads.
    return qCompress(raw, 6).mid(4);
}

// Compresses raw, copies every key of dict into the stream dictionary and then sets /Filter, so a
// /Filter already in dict is overridden.
QPDFObjectHandle flateStream(QPDF& qpdf, const QByteArray& raw, QPDFObjectHandle dict) {
    const QByteArray packed = deflate(raw);
    auto stream = QPDFObjectHandle::newStream(&qpdf, std::string(packed.constData(), size_t(packed.size())));
    auto streamDict = stream.getDict();
    for (const auto& key : dict.getKeys()) streamDict.replaceKey(key, dict.getKey(key));
    streamDict.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
    return stream;
}

// An image XObject with its alpha channel as a soft mask.
QPDFObjectHandle makeImage(QPDF& qpdf, QImage image) {
    const int w = image.width(), h = image.height();
    // Alpha is collected only for images with an alpha channel, and it is dropped again if every
    // pixel is 255. An opaque PNG with an alpha channel therefore gets no /SMask.
    bool hasAlpha = image.hasAlphaChannel();
    QByteArray alpha;
    if (hasAlpha) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
        alpha.resize(qsizetype(w) * h);
        bool opaque = true;
        for (int y = 0; y < h; ++y) {
            const uchar* line = image.constScanLine(y);
            for (int x = 0; x < w; ++x) {
                const uchar a = line[x * 4 + 3];
                alpha[qsizetype(y) * w + x] = char(a);
                opaque = opaque && a == 255;
            }
        }
        hasAlpha = !opaque;
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    // allGray() holds only when each pixel has equal red, green and blue. Such images store one
    // byte per pixel, taken from the red channel.
    const bool gray = image.allGray();
    const int channels = gray ? 1 : 3;
    QByteArray colour(qsizetype(w) * h * channels, Qt::Uninitialized);
    // RGBA8888 has four bytes per pixel and RGB888 has three; the alpha byte is skipped here.
    const int step = image.format() == QImage::Format_RGBA8888 ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        const uchar* line = image.constScanLine(y);
        // Output rows are packed with no padding, and each source row is read through
        // constScanLine because QImage rows may be padded.
        char* out = colour.data() + qsizetype(y) * w * channels;
        for (int x = 0; x < w; ++x) {
            if (gray) {
                out[x] = char(line[x * step]);
            } else {
                out[x * 3] = char(line[x * step]);
                out[x * 3 + 1] = char(line[x * step + 1]);
                out[x * 3 + 2] = char(line[x * step + 2]);
            }
        }
    }
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(gray ? "/DeviceGray" : "/DeviceRGB"));
    if (hasAlpha) {
        auto maskDict = QPDFObjectHandle::newDictionary();
        maskDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        maskDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        maskDict.replaceKey("/Width", QPDFObjectHandle::newInteger(w));
        maskDict.replaceKey("/Height", QPDFObjectHandle::newInteger(h));
        maskDict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        maskDict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        // The soft mask is a separate grey image of the same size, holding the alpha bytes.
        dict.replaceKey("/SMask", flateStream(qpdf, alpha, maskDict));
    }
    return flateStream(qpdf, colour, dict);
}

// An elliptical arc as cubic Bézier segments of at most 90°, in a y-down
// system where angles grow clockwise. Starts with a move or a line to the
// arc's first point.
QByteArray arcSegments(const QRectF& rect, double startDeg, double sweepDeg, bool moveFirst) {
    const QPointF c = rect.center();
    const double rx = rect.width() / 2, ry = rect.height() / 2;
    // Point on the ellipse at parameter angle a. Because y grows downwards, a growing angle moves
    // clockwise on the page.
    auto at = [&](double a) { return QPointF(c.x() + rx * std::cos(a), c.y() + ry * std::sin(a)); };
    const double start = startDeg * std::numbers::pi / 180;
    // The sweep is clamped to one full turn in either direction.
    const double sweep = std::clamp(sweepDeg, -360.0, 360.0) * std::numbers::pi / 180;
    QByteArray out = point(at(start)) + (moveFirst ? " m\n" : " l\n");
    // One segment per started quarter turn, so 45° gives 1, 100° gives 2 and 360° gives 4. The
    // epsilon keeps exactly 90° from rounding up to 2.
    const int parts = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / parts;
    // The usual control-point distance for a cubic approximating a circular arc of angle step,
    // scaled per axis below. For 90° it is about 0.5523.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < parts; ++i) {
        const double a1 = start + i * step, a2 = a1 + step;
        const QPointF p0 = at(a1), p3 = at(a2);
        // Each control point lies along the tangent (-rx·sin a, ry·cos a): forward from the
        // segment's start and backward from its end.
        const QPointF p1(p0.x() - k * rx * std::sin(a1), p0.y() + k * ry * std::cos(a1));
        const QPointF p2(p3.x() + k * rx * std::sin(a2), p3.y() - k * ry * std::cos(a2));
        out += point(p1) + ' ' + point(p2) + ' ' + point(p3) + " c\n";
    }
    return out;
}

}  // namespace

// --- page geometry ---------------------------------------------------------

// --- canvas ----------------------------------------------------------------

struct PdfCanvas::Impl {
    // Not owned; the QPDF must outlive the canvas.
    QPDF* qpdf = nullptr;
    // Set only for page canvases. When it is empty, the canvas draws into form.
    std::optional<QPDFPageObjectHelper> page;
    QPDFObjectHandle form;  // the form being drawn, when not drawing on a page
    // Filled lazily by res() and reused by every later resource addition.
    QPDFObjectHandle resources;
    QSizeF size;
    QTransform base;  // our coordinates → the target's own
    // Operators in canvas coordinates. finish() wraps them in the base transform.
    QByteArray ops;
    QPDFObjectHandle result;
    bool finished = false;

    struct State {
        // A new canvas strokes with a default pen and does not fill.
        std::optional<PdfPen> pen = PdfPen{};
        std::optional<QColor> brush;
        double opacity = 1.0;
        BlendMode blend = BlendMode::normal;
    };
    State state;
    // One entry per save(), matching each q that save() emitted.
    std::vector<State> saved;

    std::map<int, QByteArray> fontNames;
    // Key is stroke alpha and fill alpha in thousandths, plus the blend mode. Value is the
    // ExtGState resource name.
    std::map<std::tuple<int, int, int>, QByteArray> alphaNames;
    QHash<QByteArray, QByteArray> imageNames;  // image digest → resource name
    std::map<QPDFObjGen, QByteArray> formNames;
    // Category plus name pairs handed out by this canvas, for example "/FontVmF1". They are
    // checked along with the dictionary's own keys.
    std::set<QByteArray> usedNames;

    QPDFObjectHandle res() {
        if (resources.isInitialized()) return resources;
        if (page) {
            QPDFObjectHandle pageObject = page->getObjectHandle();
            // An inherited dictionary is copied onto the page; a shared one too.
            QPDFObjectHandle inherited = page->getAttribute("/Resources", true);
            if (inherited.isDictionary() && !pageObject.getKey("/Resources").isDictionary())
                pageObject.replaceKey("/Resources", inherited);
            // Cached, so later calls return the same private dictionary.
            resources = privateDictionary(pageObject, "/Resources");
        } else {
            resources = privateDictionary(form.getDict(), "/Resources");
        }
        return resources;
    }

    // Tries prefix1, prefix2 and so on until a name is free. If /Font already holds /VmF1, the
    // font gets /VmF2. The result carries the leading slash used in content streams.
    QByteArray addResource(const std::string& category, const char* prefix, QPDFObjectHandle object) {
        QPDFObjectHandle dict = privateDictionary(res(), category);
        for (int n = 1;; ++n) {
            const QByteArray name = QByteArray(prefix) + QByteArray::number(n);
            const std::string key = "/" + name.toStdString();
            if (dict.hasKey(key) || usedNames.count(category.c_str() + name)) continue;
            dict.replaceKey(key, object);
            usedNames.insert(category.c_str() + name);
            return "/" + name;
        }
    }

    // Memoised per canvas. The resource points at the font object shared through sharedFont.
    QByteArray fontName(StandardFont font) {
        auto it = fontNames.find(int(font));
        if (it != fontNames.end()) return it->second;
        const QByteArray name = addResource("/Font", "VmF", sharedFont(*qpdf, font));
        fontNames[int(font)] = name;
        return name;
    }

    // The graphics state for these opacities and the current blend mode, or
    // nothing when both opacities are full and the blend mode is normal.
    QByteArray alphaOperator(double strokeAlpha, double fillAlpha) {
        // Opacities are rounded to thousandths so that near-equal values share one ExtGState. For
        // example, 0.5 becomes 500.
        const int sa = int(std::lround(std::clamp(strokeAlpha, 0.0, 1.0) * 1000));
        const int fa = int(std::lround(std::clamp(fillAlpha, 0.0, 1.0) * 1000));
        if (sa == 1000 && fa == 1000 && state.blend == BlendMode::normal) return {};
        auto key = std::make_tuple(sa, fa, int(state.blend));
        auto it = alphaNames.find(key);
        if (it == alphaNames.end()) {
            auto gs = QPDFObjectHandle::newDictionary();
            gs.replaceKey("/Type", QPDFObjectHandle::newName("/ExtGState"));
            gs.replaceKey("/CA", QPDFObjectHandle::newReal(sa / 1000.0, 3));
            gs.replaceKey("/ca", QPDFObjectHandle::newReal(fa / 1000.0, 3));
            gs.replaceKey("/BM", QPDFObjectHandle::newName(blendModeName(state.blend)));
            it = alphaNames.emplace(key, addResource("/ExtGState", "VmGs", gs)).first;
        }
        return it->second + " gs\n";
    }

    // Paints the path in `path` with the current pen and brush.
    void paint(const QByteArray& path, bool closedShape, bool evenOdd = false) {
        // Only closed shapes fill, and only with a brush that is not fully transparent. A pen of
        // width 0 still strokes, drawing the thinnest line.
        const bool fill = closedShape && state.brush && state.brush->alpha() > 0;
        const bool stroke = state.pen && state.pen->color.alpha() > 0 && state.pen->width >= 0;
        if (!fill && !stroke) return;
        // The q … Q pair keeps this shape's colours, width, caps and joins from reaching later
        // drawing.
        QByteArray out = "q\n";
        // Effective alpha is the colour's alpha times the canvas opacity. A pen alpha of 0.5 at
        // opacity 0.5 gives CA 0.25. A side that is not painted stays at 1.0.
        out += alphaOperator(stroke ? state.pen->color.alphaF() * state.opacity : 1.0,
                             fill ? state.brush->alphaF() * state.opacity : 1.0);
        if (fill) out += rgb(*state.brush) + " rg\n";
        if (stroke) {
            const PdfPen& pen = *state.pen;
            out += rgb(pen.color) + " RG\n" + num(pen.width) + " w\n";
            // PDF cap codes are 0 butt, 1 round and 2 projecting square. The join codes below are
            // 0 miter, 1 round and 2 bevel.
            out += QByteArray::number(pen.cap == LineCap::round ? 1 : pen.cap == LineCap::square ? 2 : 0) + " J\n";
            out += QByteArray::number(pen.join == LineJoin::round ? 1 : pen.join == LineJoin::bevel ? 2 : 0) + " j\n";
        }
        out += path;
        // B, f and S paint both, fill only and stroke only. The starred forms use the even-odd
        // rule.
        if (fill && stroke) out += evenOdd ? "B*\n" : "B\n";
        else if (fill) out += evenOdd ? "f*\n" : "f\n";
        else out += "S\n";
        out += "Q\n";
        ops += out;
    }

    void drawXObject(const QRectF& rect, const QByteArray& name) {
        const QRectF r = rect.normalized();
        if (r.width() <= 0 || r.height() <= 0) return;
        // The image's unit square, upright in our y-down system.
        QByteArray out = "q\n" + alphaOperator(1.0, state.opacity);
        // For rect (10, 20, 100, 50) this emits "100 0 0 -50 10 70 cm". The image's bottom edge
        // goes to y 70 and the flipped y axis makes it stand upright.
        out += num(r.width()) + " 0 0 " + num(-r.height()) + ' ' + num(r.left()) + ' ' + num(r.bottom()) + " cm\n";
        out += name + " Do\nQ\n";
        ops += out;
    }

    void fenceExistingContent() {
        QPDFPageObjectHelper& p = *page;
        QPDFObjectHandle contents = p.getObjectHandle().getKey("/Contents");
        // A missing /Contents or an empty array needs no fence.
        const bool hasContent = contents.isStream() || (contents.isArray() && contents.getArrayNItems() > 0);
        int prefix = 0, suffix = 0;
        if (hasContent) {
            Balance scan;
            bool parsed = true;
            try {
                for (QPDFObjectHandle stream : p.getPageContents()) {
                    // Unpacked within the page budget: a stream that would unpack to
                    // gigabytes is fenced off unread.
                    const std::string data = decodedStreamData(stream, limits::maxPageContentBytes);
                    scanContent(std::string_view(data), scan);
                    // Each stream on its own: tokens do not run across streams.
                }
            } catch (...) {
                parsed = false;  // undecodable content: fence it off all the same
            }
            if (!parsed) {
                // When the content cannot be read, one q before it and one Q after it are used.
                prefix = suffix = 1;
            } else if (scan.leavesState || scan.depth != 0 || scan.minDepth < 0) {
                // Enough q's go first that the deepest unmatched Q still leaves one level open,
                // and the suffix closes every remaining level. For "Q Q q", depth is -1 and
                // minDepth is -2, giving prefix 3 and suffix 2. Balanced content that changes no
                // state at top level gets no fence.
                prefix = 1 - scan.minDepth;
                suffix = prefix + scan.depth;
            }
        }
        if (prefix > 0) {
            QByteArray qs;
            for (int i = 0; i < prefix; ++i) qs += "q\n";
            // true puts the stream of q's before the existing content.
            p.addPageContents(QPDFObjectHandle::newStream(qpdf, qs.toStdString()), true);
        }
        QByteArray closing;
        for (int i = 0; i < suffix; ++i) closing += "Q\n";
        // ops was cleared by finish(), so it now holds only the closing Qs, which finish() puts
        // before the canvas's own body.
        ops.prepend(closing);
    }
};

PdfCanvas::PdfCanvas(std::unique_ptr<Impl> impl) : _d(std::move(impl)) {}

// base maps canvas coordinates into the page's user space as PdfPageGeometry reports it, and size
// is the page's shown size.
PdfCanvas::PdfCanvas(QPDF& qpdf, QPDFPageObjectHelper page) : _d(std::make_unique<Impl>()) {
    _d->qpdf = &qpdf;
    _d->page = page;
    const PdfPageGeometry geometry = PdfPageGeometry::of(page);
    _d->size = geometry.size;
    _d->base = geometry.shownToUser;
}

PdfCanvas PdfCanvas::forForm(QPDF& qpdf, QSizeF size) {
    auto impl = std::make_unique<Impl>();
    impl->qpdf = &qpdf;
    impl->size = size;
    // Flips y so the canvas origin is at the top left. With height 50, canvas point (0, 0) maps to
    // (0, 50).
    impl->base = QTransform(1, 0, 0, -1, 0, size.height());
    auto dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray(
                                 QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height())));
    dict.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    // The stream stays empty until finish() writes its compressed data.
    impl->form = QPDFObjectHandle::newStream(&qpdf, std::string());
    auto streamDict = impl->form.getDict();
    for (const auto& key : dict.getKeys()) streamDict.replaceKey(key, dict.getKey(key));
    return PdfCanvas(std::move(impl));
}

PdfCanvas::PdfCanvas(PdfCanvas&&) noexcept = default;
PdfCanvas& PdfCanvas::operator=(PdfCanvas&&) noexcept = default;

// A moved-from canvas has no Impl. Errors from finish() are swallowed because a destructor must
// not throw.
PdfCanvas::~PdfCanvas() {
    if (!_d || _d->finished) return;
    try {
        finish();
    } catch (...) {
    }
}

QSizeF PdfCanvas::size() const { return _d->size; }

// State and q are pushed together so that restore() undoes both.
void PdfCanvas::save() {
    _d->saved.push_back(_d->state);
    _d->ops += "q\n";
}

void PdfCanvas::restore() {
    // A restore() without a matching save() is ignored, so no stray Q is written.
    if (_d->saved.empty()) return;
    _d->state = _d->saved.back();
    _d->saved.pop_back();
    _d->ops += "Q\n";
}

// Transforms are written into ops in canvas coordinates and compose with each other inside the
// base transform that finish() adds.
void PdfCanvas::translate(double dx, double dy) {
    _d->ops += "1 0 0 1 " + num(dx) + ' ' + num(dy) + " cm\n";
}

void PdfCanvas::rotate(double degreesClockwise) {
    // y grows downwards, so a positive angle turns clockwise on the page.
    const double a = degreesClockwise * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    // At 90° this writes "0 1 -1 0 0 0 cm": cos(90°) is tiny enough that num() prints 0.
    _d->ops += num(c) + ' ' + num(s) + ' ' + num(-s) + ' ' + num(c) + " 0 0 cm\n";
}

void PdfCanvas::scale(double sx, double sy) { _d->ops += num(sx) + " 0 0 " + num(sy) + " 0 0 cm\n"; }

void PdfCanvas::setOpacity(double opacity) { _d->state.opacity = std::clamp(opacity, 0.0, 1.0); }
void PdfCanvas::setBlendMode(BlendMode mode) { _d->state.blend = mode; }
void PdfCanvas::setPen(const PdfPen& pen) { _d->state.pen = pen; }
void PdfCanvas::setNoPen() { _d->state.pen.reset(); }
void PdfCanvas::setBrush(const QColor& color) { _d->state.brush = color; }
void PdfCanvas::setNoBrush() { _d->state.brush.reset(); }

void PdfCanvas::drawLine(QPointF from, QPointF to) {
    // Lines are never closed shapes, so they are stroked only.
    _d->paint(point(from) + " m\n" + point(to) + " l\n", false);
}

void PdfCanvas::drawPolyline(const QList<QPointF>& points) {
    // With fewer than two points there is no segment to draw.
    if (points.size() < 2) return;
    QByteArray path = point(points.first()) + " m\n";
    for (qsizetype i = 1; i < points.size(); ++i) path += point(points[i]) + " l\n";
    _d->paint(path, false);
}

void PdfCanvas::drawArc(const QRectF& rect, double startDegrees, double sweepDegrees) {
    if (rect.width() <= 0 || rect.height() <= 0 || sweepDegrees == 0) return;
    // Open arc, stroked only.
    _d->paint(arcSegments(rect, startDegrees, sweepDegrees, true), false);
}

void PdfCanvas::drawRect(const QRectF& rect) {
    const QRectF r = rect.normalized();
    // re takes the corner and the size. Normalising first keeps width and height non-negative.
    _d->paint(num(r.x()) + ' ' + num(r.y()) + ' ' + num(r.width()) + ' ' + num(r.height()) + " re\n", true);
}

void PdfCanvas::drawEllipse(const QRectF& rect) {
    const QRectF r = rect.normalized();
    if (r.width() <= 0 || r.height() <= 0) return;
    // A full turn from angle 0 gives four quarter segments, which h then closes.
    _d->paint(arcSegments(r, 0, 360, true) + "h\n", true);
}

void PdfCanvas::drawPolygon(const QList<QPointF>& points) {
    if (points.size() < 2) return;
    QByteArray path = point(points.first()) + " m\n";
    for (qsizetype i = 1; i < points.size(); ++i) path += point(points[i]) + " l\n";
    // Closed with h so it can be filled, even with only two points.
    _d->paint(path + "h\n", true);
}

void PdfCanvas::drawPath(const QPainterPath& path) {
    QByteArray out;
    QPointF subpathStart;
    int subpathElements = 0;
    auto closeIfReturned = [&](QPointF last) {
        // Closes a subpath that has more than two elements and ends where it began, so the start
        // is drawn as a join. A move followed by a line back to the start has only two elements
        // and stays open.
        if (subpathElements > 2 && QLineF(last, subpathStart).length() < 1e-9) out += "h\n";
    };
    QPointF last;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // Before a new subpath begins, the previous one gets its closing check.
            if (i > 0) closeIfReturned(last);
            out += point(e) + " m\n";
            subpathStart = e;
            subpathElements = 1;
            last = e;
            break;
        case QPainterPath::LineToElement:
            out += point(e) + " l\n";
            ++subpathElements;
            last = e;
            break;
        case QPainterPath::CurveToElement:
            // Qt stores a cubic as one CurveToElement followed by two CurveToDataElements. A curve
            // lacking its two data elements is dropped.
            if (i + 2 < path.elementCount()) {
                const QPointF c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                out += point(e) + ' ' + point(c2) + ' ' + point(end) + " c\n";
                ++subpathElements;
                last = end;
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;  // consumed with its curve
        }
    }
    if (out.isEmpty()) return;
    closeIfReturned(last);
    // Paths count as closed shapes, and OddEvenFill selects the starred painting operators.
    _d->paint(out, true, path.fillRule() == Qt::OddEvenFill);
}

double PdfCanvas::textWidth(const QString& text, StandardFont font, double size) {
    const QByteArray codes = standard_font_metrics::toWinAnsi(text);
    // Widths are in thousandths of the font size, so 500 units at size 12 give 6.
    return standard_font_metrics::textWidthUnits(font, codes) * size / 1000.0;
}

void PdfCanvas::drawText(const QRectF& rect, const QString& text, StandardFont font, double size,
                         const QColor& color, TextAlign align) {
    if (size <= 0 || text.isEmpty()) return;
    QString normalised = text;
    // CRLF and lone CR become LF, so every line break splits the same way.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = normalised.split(u'\n');
    const double ascent = standard_font_metrics::ascender(font) / 1000.0 * size;
    // The descender is negative below the baseline, so it is negated to give a positive depth.
    const double descent = -standard_font_metrics::descender(font) / 1000.0 * size;
    const double leading = 1.15 * size;
    // For three lines at size 10, the leading is 11.5 and the block is 23 plus ascent plus descent
    // tall. The text is neither wrapped nor clipped to rect.
    const double blockHeight = (lines.size() - 1) * leading + ascent + descent;
    // Centred text is centred vertically as a block. Otherwise the first baseline sits one ascent
    // below the top of rect.
    double baseline = align == TextAlign::centred ? rect.center().y() - blockHeight / 2 + ascent
                                                  : rect.top() + ascent;
    const double alpha = color.alphaF() * _d->state.opacity;
    // Fully transparent text writes nothing.
    if (alpha <= 0) return;
    QByteArray out = "q\n" + _d->alphaOperator(1.0, alpha) + rgb(color) + " rg\nBT\n" + _d->fontName(font) + ' ' +
                     num(size) + " Tf\n";
    for (const QString& line : lines) {
        const QByteArray codes = standard_font_metrics::toWinAnsi(line);
        if (!codes.isEmpty()) {
            const double width = standard_font_metrics::textWidthUnits(font, codes) * size / 1000.0;
            // Each line is centred on its own measured width; otherwise it starts at the left edge
            // of rect.
            const double x = align == TextAlign::centred ? rect.center().x() - width / 2 : rect.left();
            // Flip y back so the glyphs stand upright in our y-down system.
            out += "1 0 0 -1 " + num(x) + ' ' + num(baseline) + " Tm\n<" + codes.toHex() + "> Tj\n";
        }
        // A line with no codes still advances the baseline, so blank lines keep their space.
        baseline += leading;
    }
    out += "ET\nQ\n";
    _d->ops += out;
}

bool PdfCanvas::drawImage(const QRectF& rect, const QByteArray& encodedImage) {
    if (encodedImage.isEmpty()) return false;
    // A SHA-256 digest of the encoded bytes lets the same bytes drawn again reuse one XObject.
    const QByteArray digest = QCryptographicHash::hash(encodedImage, QCryptographicHash::Sha256);
    auto known = _d->imageNames.constFind(digest);
    if (known == _d->imageNames.constEnd()) {
        const QImage image = decodeImageWithinLimits(encodedImage);  // too large: UserError
        // Bytes that do not decode return false and draw nothing.
        if (image.isNull()) return false;
        known = _d->imageNames.insert(digest, _d->addResource("/XObject", "VmIm", makeImage(*_d->qpdf, image)));
    }
    _d->drawXObject(rect, *known);
    return true;
}

bool PdfCanvas::drawImage(const QRectF& rect, const QImage& image) {
    if (image.isNull()) return false;
    // Decoded images are not deduplicated: each call adds a new XObject.
    _d->drawXObject(rect, _d->addResource("/XObject", "VmIm", makeImage(*_d->qpdf, image)));
    return true;
}

void PdfCanvas::drawForm(const QRectF& rect, QPDFObjectHandle form) {
    if (!form.isStream()) return;
    const QRectF r = rect.normalized();
    if (r.width() <= 0 || r.height() <= 0) return;
    // The box is mapped through the form's /Matrix so that placement uses the box as it appears
    // when drawn.
    QRectF bbox = rectangleOf(form.getDict().getKey("/BBox"));
    QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
    if (matrix.isMatrix()) {
        const auto m = matrix.getArrayAsMatrix();
        bbox = QTransform(m.a, m.b, m.c, m.d, m.e, m.f).mapRect(bbox);
    }
    if (bbox.width() <= 0 || bbox.height() <= 0) return;
    QByteArray name;
    auto it = _d->formNames.find(form.getObjGen());
    // A direct form has no stable object id, so it is reused only when it is indirect.
    if (it != _d->formNames.end() && form.isIndirect()) {
        name = it->second;
    } else {
        if (!form.isIndirect()) form = _d->qpdf->makeIndirectObject(form);
        name = _d->addResource("/XObject", "VmFm", form);
        _d->formNames[form.getObjGen()] = name;
    }
    const double sx = r.width() / bbox.width(), sy = r.height() / bbox.height();
    // Maps the box into rect with y flipped. For bbox (0, 0, 200, 100) and rect (10, 10, 100, 50)
    // the result is 0.5 0 0 -0.5 10 60, which sends box y 100 to 10 and y 0 to 60.
    const QTransform place(sx, 0, 0, -sy, r.left() - bbox.left() * sx, r.top() + bbox.bottom() * sy);
    // The form is painted with the canvas opacity for both strokes and fills.
    QByteArray out = "q\n" + _d->alphaOperator(_d->state.opacity, _d->state.opacity);
    out += matrixOperands(place) + " cm\n" + name + " Do\nQ\n";
    _d->ops += out;
}

QPDFObjectHandle PdfCanvas::finish() {
    // Repeated calls return the same stream without adding it again.
    if (_d->finished) return _d->result;
    _d->finished = true;
    while (!_d->saved.empty()) restore();
    // The outer q … Q keeps the base transform and every later cm from reaching content added
    // after this stream.
    QByteArray body = "q\n" + matrixOperands(_d->base) + " cm\n" + _d->ops + "Q\n";
    if (_d->page) {
        _d->ops.clear();
        _d->fenceExistingContent();  // puts the closing Qs into ops
        body.prepend(_d->ops);
        _d->result = flateStream(*_d->qpdf, body, QPDFObjectHandle::newDictionary());
        // false appends the stream after the page's existing content, so the drawing lies on top.
        _d->page->addPageContents(_d->result, false);
    } else {
        // The form's data is replaced with the compressed body, marked /FlateDecode, with no
        // decode parameters.
        const QByteArray packed = deflate(body);
        _d->form.replaceStreamData(std::string(packed.constData(), size_t(packed.size())),
                                   QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
        _d->result = _d->form;
    }
    return _d->result;
}

}  // namespace vellumor::pdf
