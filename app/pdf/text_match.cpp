/*
 * Turns text into a comparison key and looks for such keys in plain text and in raw PDF bytes.
 * matchKey is the base: containsKey applies it to one text, and bytesContainKey applies
 * containsKey to several decodings of the same bytes. syntaxStrings scans PDF syntax once, front
 * to back, with literalString and hexString each advancing the shared index past the string they
 * decode. shownWords only shortens words for messages.
 */
#include "pdf/text_match.h"

#include <QStringDecoder>
#include <algorithm>

namespace vellumor::pdf {

QString matchKey(const QString& text) {
    // NFKC before and after folding: folding can undo a composition.
    const QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    const QString normal = folded.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(normal.size());
    for (const QChar c : normal)
        if (!c.isSpace() && c != QChar(0x00AD)) out.append(c);  // a soft hyphen is not a letter either
    return out;
}

bool containsKey(const QString& text, const QString& key) {
    // An empty key is refused here because QString::contains finds an empty string in any text, so
    // a blank key would match everything.
    return !key.isEmpty() && matchKey(text).contains(key);
}

bool bytesContainKey(const QByteArray& bytes, const QString& key) {
    if (key.isEmpty() || bytes.isEmpty()) return false;
    // The decodings are tried in turn and the first hit ends the search.
    if (containsKey(QString::fromLatin1(bytes), key)) return true;
    if (containsKey(QString::fromUtf8(bytes), key)) return true;
    // UTF-16 text may start at an odd offset, so both alignments are tried: with 5 bytes, shift 0
    // decodes bytes 0–3 and shift 1 decodes bytes 1–4.
    for (int shift : {0, 1}) {
        const QByteArray aligned = bytes.mid(shift);
        if (aligned.size() < 2) continue;
        // A fresh decoder for each alignment, so no half-read unit carries over from the previous
        // try.
        QStringDecoder utf16(QStringDecoder::Utf16BE);
        // Masking off the lowest bit rounds the length down to even, 5 to 4, so no lone trailing
        // byte is decoded.
        if (containsKey(utf16.decode(aligned.left(aligned.size() & ~qsizetype(1))), key)) return true;
    }
    return false;
}

namespace {

// The whitespace bytes of PDF syntax, including NUL.
bool isWhite(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }

// -1 marks a byte that is not a hex digit; hexString skips such bytes.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A literal string from just after its "(" to its closing ")"; `i` ends after it.
QByteArray literalString(const QByteArray& b, qsizetype& i) {
    QByteArray out;
    // Balanced parentheses may stand unescaped inside a literal, so depth counts them: "(a(b)c)"
    // yields "a(b)c".
    int depth = 1;
    while (i < b.size()) {
        const char c = b.at(i++);
        if (c == '\\' && i < b.size()) {
            const char e = b.at(i++);
            switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            // A backslash before a line end continues the line; the break, CR, LF or CRLF, adds
            // nothing.
            case '\r':
                if (i < b.size() && b.at(i) == '\n') ++i;
                break;
            case '\n': break;
            default:
                // Up to three octal digits: "\101" gives 65. The mask keeps "\777" (511) within a
                // byte, as 255.
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i < b.size() && b.at(i) >= '0' && b.at(i) <= '7'; ++k)
                        value = value * 8 + (b.at(i++) - '0');
                    out += char(value & 0xFF);
                } else {
                    // Any other escaped byte stands for itself, so "\(" adds "(" without changing
                    // depth.
                    out += e;
                }
            }
        } else if (c == '(') {
            ++depth;
            out += c;
        } else if (c == ')') {
            if (--depth == 0) break;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// A hex string from just after its "<" to its ">"; `i` ends after it.
QByteArray hexString(const QByteArray& b, qsizetype& i) {
    QByteArray out;
    // high holds a pair's first digit until its second arrives; whitespace and other non-hex bytes
    // are skipped between them.
    int high = -1;
    while (i < b.size()) {
        const char c = b.at(i++);
        if (c == '>') break;
        const int v = hexValue(c);
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out += char(high * 16 + v);
            high = -1;
        }
    }
    // A final unpaired digit counts as followed by 0: "<414>" gives 0x41 and 0x40.
    if (high >= 0) out += char(high * 16);
    return out;
}

bool keywordAt(const QByteArray& b, qsizetype i, const char* word) {
    const qsizetype n = qsizetype(qstrlen(word));
    if (i + n > b.size() || b.mid(i, n) != word) return false;
    // Only the start is checked: "stream" inside "endstream" is preceded by 'd' and does not
    // match.
    const bool startOk = i == 0 || isWhite(b.at(i - 1)) || b.at(i - 1) == '>' || b.at(i - 1) == ']';
    return startOk;
}

}  // namespace

QList<QByteArray> syntaxStrings(const QByteArray& b, const QList<std::pair<qsizetype, qsizetype>>& skip) {
    QList<std::pair<qsizetype, qsizetype>> ranges = skip;
    // Sorted by start, so nextRange only moves forward as i grows.
    std::sort(ranges.begin(), ranges.end());
    qsizetype nextRange = 0;
    QList<QByteArray> out;
    qsizetype i = 0;
    while (i < b.size()) {
        while (nextRange < ranges.size() && ranges.at(nextRange).second <= i) ++nextRange;
        // Inside a skipped range the scan jumps to its end: range (10, 20) with i at 12 resumes at
        // 20.
        if (nextRange < ranges.size() && ranges.at(nextRange).first <= i) {
            i = ranges.at(nextRange).second;
            continue;
        }
        const char c = b.at(i);
        if (c == '(') {
            ++i;
            out << literalString(b, i);
        } else if (c == '<' && i + 1 < b.size() && b.at(i + 1) == '<') {
            // "<<" opens a dictionary, not a hex string, so both bytes are passed over.
            i += 2;
        } else if (c == '<') {
            ++i;
            out << hexString(b, i);
        } else if (c == '%') {
            const qsizetype end = b.indexOf('\n', i);
            const qsizetype stop = end < 0 ? b.size() : end;
            // The text after "%" up to the line feed; the "%" itself is left out.
            const QByteArray comment = b.mid(i + 1, stop - i - 1);
            // The header, the end marker and the binary marker line say nothing.
            if (!comment.startsWith("PDF-") && !comment.startsWith("%EOF")) out << comment;
            i = stop;
        } else if (c == 's' && keywordAt(b, i, "stream")) {
            // Stream data is binary or compressed; its decoded form is checked elsewhere.
            const qsizetype end = b.indexOf("endstream", i + 6);
            // Without "endstream" the rest of the bytes is skipped; otherwise the scan resumes
            // after its nine letters.
            i = end < 0 ? b.size() : end + 9;
        } else {
            // Names, numbers, operators and stray ")" are passed over one byte at a time.
            ++i;
        }
    }
    return out;
}

QString shownWords(const QString& words) {
    const QString trimmed = words.simplified();
    // simplified() has already collapsed inner whitespace runs to single spaces; 40 counts UTF-16
    // units, so a 50-unit text shows its first 40 and "…".
    if (trimmed.size() <= 40) return trimmed;
    return trimmed.left(40) + QStringLiteral("…");
}

}  // namespace vellumor::pdf
