#include "pdf/text_layer.h"

#include "pdf/pdf_canvas.h"
#include "pdf/pdf_document.h"
#include "services/user_error.h"

#include <QBuffer>
#include <QPdfDocument>
#include <QPdfLink>
#include <QPdfSearchModel>
#include <QPdfSelection>
#include <QRegularExpression>
#include <QSet>
#include <QTransform>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <vector>

namespace vellumor::pdf {
namespace {

QString pageMissing(int index, int count) {
    return QStringLiteral("Page %1 does not exist (the document has %2).").arg(index + 1).arg(count);
}

QString withoutWhitespace(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace()) out.append(c);
    return out;
}

// One character of a page's text: where it is in the engine's numbering and
// in the text string, and which line it belongs to.
struct CharRef {
    int charIndex = 0;    // the engine's index
    qsizetype offset = 0;  // position in the page text
    qsizetype length = 1;  // UTF-16 units (2 for a surrogate pair)
    int line = 0;
};

// Lines, and within them words, of a page's text as the engine writes it:
// lines end at "\r\n" or "\n", words at whitespace.
struct PageStructure {
    struct Word { std::vector<CharRef> glyphs; };
    struct Line { QString text; std::vector<Word> words; };
    std::vector<Line> lines;
};

PageStructure structureOf(const QString& text) {
    PageStructure page;
    PageStructure::Line line;
    PageStructure::Word word;
    qsizetype lineStart = 0;
    int charIndex = 0;
    auto endWord = [&] {
        if (!word.glyphs.empty()) line.words.push_back(std::move(word));
        word = {};
    };
    auto endLine = [&](qsizetype end) {
        endWord();
        line.text = text.mid(lineStart, end - lineStart).trimmed();
        line.text.replace(QChar(0xFFFE), u'-').replace(QChar(0x0002), u'-');  // hyphens at line ends
        if (!line.words.empty()) page.lines.push_back(std::move(line));
        line = {};
    };
    for (qsizetype i = 0; i < text.size(); ++charIndex) {
        const QChar c = text.at(i);
        qsizetype length = 1;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) length = 2;
        if (c == u'\n' || c == u'\r') {
            endLine(i);
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
                ++i;
                ++charIndex;  // "\r\n" is two characters to the engine
            }
            lineStart = i + 1;
        } else if (c.isSpace() || c.unicode() == 0xFFFE || c.unicode() == 0x0002) {
            endWord();
        } else {
            word.glyphs.push_back(CharRef{charIndex, i, length, int(page.lines.size())});
        }
        i += length;
    }
    endLine(text.size());
    return page;
}

// Qt PDF's search warns on the console for every match whose case differs
// from the search string ("search string … not found in context"); the glyph
// measurement below searches case-insensitively on purpose. That one warning
// is dropped; every other message goes to the handler that was there before.
QtMessageHandler previousHandler = nullptr;

void quietSearchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("search string")) &&
        message.contains(QLatin1String("not found in context")))
        return;
    if (previousHandler) previousHandler(type, context, message);
}

void installSearchWarningFilter() {
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(quietSearchWarnings); });
}

}  // namespace

struct TextLayer::Impl {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
    // Page geometry, read with QPDF when geometry is first needed.
    std::optional<std::vector<PdfPageGeometry>> geometry;
    std::vector<std::optional<QString>> pageTexts;
    // Whether a page's text has one character per engine index. The engine
    // leaves some characters out of the text (overprinted duplicates, some
    // spaces); on such pages positions in the text are not engine indices.
    std::vector<bool> indicesDiverge;

    void checkPage(int index) const {
        if (index < 0 || index >= document.pageCount()) throw UserError(pageMissing(index, document.pageCount()));
    }

    const QString& rawText(int index) {
        auto& slot = pageTexts[size_t(index)];
        if (!slot) {
            const QPdfSelection all = document.getAllText(index);
            slot = all.text();
            qsizetype codePoints = 0;
            for (const QChar c : *slot) codePoints += c.isLowSurrogate() ? 0 : 1;
            indicesDiverge[size_t(index)] = codePoints != all.endIndex() - all.startIndex();
        }
        return *slot;
    }

    // Bounds of the given glyphs, found with one engine search per distinct
    // character: the search measures every occurrence in one page load, and
    // its occurrences, in page order, are matched to the page's glyphs in
    // page order. Characters whose occurrences the engine counts differently
    // (it folds a few characters its own way) are measured one by one where
    // text positions are engine indices, and left without bounds elsewhere.
    std::map<qsizetype, QRectF> searchBounds(int page, const QString& text, const PageStructure& structure,
                                             const QSet<QString>& wanted, const QTransform& t) {
        std::map<QString, std::vector<const CharRef*>> byCharacter;
        for (const auto& line : structure.lines)
            for (const auto& word : line.words)
                for (const CharRef& c : word.glyphs) {
                    const QString key = text.mid(c.offset, c.length).toLower();
                    if (wanted.isEmpty() || wanted.contains(key)) byCharacter[key].push_back(&c);
                }
        std::map<qsizetype, QRectF> bounds;  // text position → glyph bounds
        installSearchWarningFilter();
        QPdfSearchModel search;
        search.setDocument(&document);
        for (const auto& [character, glyphs] : byCharacter) {
            search.setSearchString(character);
            const QList<QPdfLink> found = search.resultsOnPage(page);
            bool matched = found.size() == qsizetype(glyphs.size());
            for (qsizetype k = 0; matched && k < found.size(); ++k) matched = found[k].rectangles().size() == 1;
            for (size_t k = 0; k < glyphs.size(); ++k) {
                if (matched) bounds[glyphs[k]->offset] = mapped(t, found[qsizetype(k)].rectangles().first());
                else if (!indicesDiverge[size_t(page)]) bounds[glyphs[k]->offset] = glyphBounds(page, *glyphs[k], t);
                else bounds[glyphs[k]->offset] = QRectF();
            }
        }
        return bounds;
    }

    // Qt PDF reports a box as (x, pageHeight − y) of the page's user space,
    // where pageHeight is the height as displayed. Turn that into points from
    // the top-left corner of the page as the user sees it.
    QTransform engineToPage(int index) {
        if (!geometry) {
            std::vector<PdfPageGeometry> all;
            try {
                QPDF qpdf;
                qpdf.setSuppressWarnings(true);
                qpdf.processMemoryFile("text layer", bytes.constData(), size_t(bytes.size()));
                for (auto& page : QPDFPageDocumentHelper(qpdf).getAllPages())
                    all.push_back(PdfPageGeometry::of(page));
            } catch (...) {
                all.clear();  // the engine could read what QPDF could not: plain pages assumed
            }
            if (int(all.size()) != document.pageCount()) all.clear();
            geometry = std::move(all);
        }
        const double height = document.pagePointSize(index).height();
        const QTransform toUser(1, 0, 0, -1, 0, height);
        if (geometry->empty()) return QTransform();
        return toUser * (*geometry)[size_t(index)].userToShown;
    }

    QRectF mapped(const QTransform& t, const QRectF& r) const {
        return r.isNull() ? QRectF() : t.mapRect(r);
    }

    QRectF glyphBounds(int page, const CharRef& c, const QTransform& t) {
        const QPdfSelection s = document.getSelectionAtIndex(page, c.charIndex, 1);
        QRectF box;
        for (const QPolygonF& polygon : s.bounds()) box |= polygon.boundingRect();
        return mapped(t, box);
    }

    // The union of the boxes of characters first..last (engine indices).
    QRectF rangeBounds(int page, int first, int last, const QTransform& t) {
        const QPdfSelection s = document.getSelectionAtIndex(page, first, last - first + 1);
        QRectF box;
        for (const QPolygonF& polygon : s.bounds()) box |= polygon.boundingRect();
        return mapped(t, box);
    }
};

TextLayer::TextLayer(const QByteArray& pdfBytes) : _d(std::make_unique<Impl>()) {
    if (pdfBytes.isEmpty()) throw UserError(messages::empty());
    _d->bytes = pdfBytes;
    _d->buffer.setBuffer(&_d->bytes);
    _d->buffer.open(QIODevice::ReadOnly);
    _d->document.load(&_d->buffer);
    if (_d->document.status() != QPdfDocument::Status::Ready) {
        switch (_d->document.error()) {
        case QPdfDocument::Error::IncorrectPassword:
        case QPdfDocument::Error::UnsupportedSecurityScheme:
            throw UserError(messages::needsPassword());
        case QPdfDocument::Error::InvalidFileFormat:
            if (!pdfBytes.left(1024).contains("%PDF-")) throw UserError(messages::notPdf());
            throw UserError(messages::damaged());
        default:
            throw UserError(messages::damaged());
        }
    }
    if (_d->document.pageCount() <= 0) throw UserError(messages::damaged());
    _d->pageTexts.resize(size_t(_d->document.pageCount()));
    _d->indicesDiverge.resize(size_t(_d->document.pageCount()));
}

TextLayer::~TextLayer() = default;

int TextLayer::pageCount() const { return _d->document.pageCount(); }

QSizeF TextLayer::pageSize(int pageIndex) const {
    _d->checkPage(pageIndex);
    return _d->document.pagePointSize(pageIndex);
}

QString TextLayer::pageText(int pageIndex) {
    _d->checkPage(pageIndex);
    QString text = _d->rawText(pageIndex);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    // The engine marks hyphens it found at line ends with these.
    text.replace(QChar(0xFFFE), u'-').replace(QChar(0x0002), u'-');
    return text;
}

QString TextLayer::documentText() {
    QStringList pages;
    pages.reserve(pageCount());
    for (int i = 0; i < pageCount(); ++i) pages.append(pageText(i));
    return pages.join(u'\n');
}

QList<TextLine> TextLayer::lines(int pageIndex) {
    _d->checkPage(pageIndex);
    const QString& text = _d->rawText(pageIndex);
    const PageStructure page = structureOf(text);
    const QTransform t = _d->engineToPage(pageIndex);

    std::map<qsizetype, QRectF> bounds = _d->searchBounds(pageIndex, text, page, {}, t);

    QList<TextLine> result;
    result.reserve(qsizetype(page.lines.size()));
    for (const auto& line : page.lines) {
        TextLine out;
        out.text = line.text;
        for (const auto& word : line.words) {
            TextWord w;
            for (const CharRef& c : word.glyphs) {
                TextGlyph g{text.mid(c.offset, c.length), bounds[c.offset], c.charIndex};
                w.text += g.text;
                w.bounds |= g.bounds;
                w.glyphs.append(std::move(g));
            }
            out.bounds |= w.bounds;
            out.words.append(std::move(w));
        }
        result.append(std::move(out));
    }
    return result;
}

QList<QRectF> TextLayer::selectionRects(int pageIndex, const QString& selectedText, const std::optional<QRectF>& near) {
    const QString compact = withoutWhitespace(selectedText).toLower();
    if (compact.isEmpty()) return {};
    _d->checkPage(pageIndex);
    const QString& text = _d->rawText(pageIndex);
    const PageStructure page = structureOf(text);

    // Every glyph's lower-cased text, joined; which glyph each position came from.
    QString joined;
    std::vector<const CharRef*> owner;
    for (const auto& line : page.lines)
        for (const auto& word : line.words)
            for (const CharRef& c : word.glyphs) {
                const QString lower = text.mid(c.offset, c.length).toLower();
                joined += lower;
                owner.insert(owner.end(), size_t(lower.size()), &c);
            }
    if (joined.isEmpty()) return {};

    const QTransform t = _d->engineToPage(pageIndex);
    // Glyph boxes and a selection's box come from the same engine; a point of
    // slack keeps rounding from separating them.
    const auto meets = [&](const QRectF& r) { return near && r.adjusted(-1, -1, 1, 1).intersects(*near); };
    QList<QRectF> rects;
    qsizetype found = joined.indexOf(compact);
    if (found < 0) {
        // Not there glyph by glyph: whole lines that contain the text or lie in it
        // (with a hint, only those that meet it).
        const bool diverge = _d->indicesDiverge[size_t(pageIndex)];
        for (const auto& line : page.lines) {
            const QString lineText = withoutWhitespace(line.text).toLower();
            if (lineText.isEmpty() || !(lineText.contains(compact) || compact.contains(lineText))) continue;
            QRectF box;
            if (diverge) {  // text positions are not engine indices: search the line's characters
                QSet<QString> wanted;
                for (const auto& word : line.words)
                    for (const CharRef& c : word.glyphs) wanted.insert(text.mid(c.offset, c.length).toLower());
                const auto bounds = _d->searchBounds(pageIndex, text, page, wanted, t);
                for (const auto& word : line.words)
                    for (const CharRef& c : word.glyphs) box |= bounds.at(c.offset);
            } else {
                box = _d->rangeBounds(pageIndex, line.words.front().glyphs.front().charIndex,
                                      line.words.back().glyphs.back().charIndex, t);
            }
            if (!near || meets(box)) rects.append(box);
        }
        return rects;
    }
    // The rectangles of the occurrence at `at`: one per line its glyphs lie on.
    const auto occurrence = [&](qsizetype at) {
        QList<QRectF> out;
        if (_d->indicesDiverge[size_t(pageIndex)]) {
            // Text positions are not engine indices here: measure the matched
            // glyphs by searching their characters instead of by index.
            QSet<QString> wanted;
            for (qsizetype p = at; p < at + compact.size(); ++p)
                wanted.insert(text.mid(owner[size_t(p)]->offset, owner[size_t(p)]->length).toLower());
            const std::map<qsizetype, QRectF> bounds = _d->searchBounds(pageIndex, text, page, wanted, t);
            int currentLine = -1;
            const CharRef* previous = nullptr;
            for (qsizetype p = at; p < at + compact.size(); ++p) {
                const CharRef* c = owner[size_t(p)];
                if (c == previous) continue;
                if (c->line != currentLine) {
                    out.append(QRectF());
                    currentLine = c->line;
                }
                out.last() |= bounds.at(c->offset);
                previous = c;
            }
            return out;
        }
        // The glyphs that made up the match, grouped by line: one rectangle per
        // group, measured with one query over the group's characters.
        const CharRef* first = owner[size_t(at)];
        const CharRef* last = first;
        for (qsizetype p = at; p < at + compact.size(); ++p) {
            const CharRef* c = owner[size_t(p)];
            if (c->line != first->line) {
                out.append(_d->rangeBounds(pageIndex, first->charIndex, last->charIndex, t));
                first = c;
            }
            last = c;
        }
        out.append(_d->rangeBounds(pageIndex, first->charIndex, last->charIndex, t));
        return out;
    };
    rects = occurrence(found);
    if (!near) return rects;
    // With a hint, the occurrence that overlaps it; the first when none does.
    for (qsizetype at = found; at >= 0; at = joined.indexOf(compact, at + 1)) {
        const QList<QRectF> candidate = at == found ? rects : occurrence(at);
        if (std::any_of(candidate.begin(), candidate.end(), meets)) return candidate;
    }
    return rects;
}

QString TextLayer::documentText(const QByteArray& pdfBytes) { return TextLayer(pdfBytes).documentText(); }

QList<TextLine> TextLayer::lines(const QByteArray& pdfBytes, int pageIndex) {
    return TextLayer(pdfBytes).lines(pageIndex);
}

QList<QRectF> TextLayer::selectionRects(const QByteArray& pdfBytes, int pageIndex, const QString& selectedText,
                                        const std::optional<QRectF>& near) {
    if (withoutWhitespace(selectedText).isEmpty()) return {};
    return TextLayer(pdfBytes).selectionRects(pageIndex, selectedText, near);
}

}  // namespace vellumor::pdf
