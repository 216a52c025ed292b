/*
 * Searches a PDF object and everything reachable below it for the match keys of the words being
 * redacted. keysOf turns the words into keys. A Reader holds those keys and a set of the indirect
 * objects it has visited, so one Reader used for several find calls reads each indirect object
 * only once. _walk recurses through arrays, dictionaries and streams, reads strings as raw bytes
 * and as UTF-8 text, and stops at the first key it finds, answering that key's index in the list.
 */
#include "services/redaction_walk.h"

#include <qpdf/QUtil.hh>

#include "pdf/text_match.h"

namespace vellumor::redaction_walk {

namespace {

// Keys whose values are never user text: links back up the tree, and the
// binary worlds of fonts and colour profiles.
const QSet<QString>& neverFollowed() {
    // These keys are skipped at every level of the walk, in addition to the caller's own skip set.
    static const QSet<QString> keys{QStringLiteral("/Parent"),    QStringLiteral("/P"),
                                    QStringLiteral("/Font"),      QStringLiteral("/ColorSpace"),
                                    QStringLiteral("/FontFile"),  QStringLiteral("/FontFile2"),
                                    QStringLiteral("/FontFile3"), QStringLiteral("/Length")};
    return keys;
}

bool isImage(QPDFObjectHandle stream) {
    QPDFObjectHandle dict = stream.getDict();
    return dict.getKey("/Subtype").isNameAndEquals("/Image");
}

// Every step into an array item or dictionary value adds one, so a chain more than 200 levels deep
// is cut off and counts as not found.
constexpr int maxDepth = 200;  // deeper than any real document; guards against crafted ones

}  // namespace

QStringList keysOf(const QStringList& words) {
    QStringList keys;
    for (const QString& word : words) {
        // A blank word has an empty key, which would be contained in any text; leaving it out
        // stops it from matching everything.
        const QString key = pdf::matchKey(word);
        if (!key.isEmpty()) keys << key;
    }
    return keys;
}

std::optional<int> Reader::findInText(const QString& text) const {
    if (text.isEmpty()) return std::nullopt;
    // The text is put into the same form the words were given by keysOf, so both sides are
    // compared alike.
    const QString form = pdf::matchKey(text);
    // The first key in list order wins, not the one that occurs earliest in the text.
    for (qsizetype i = 0; i < _keys.size(); ++i)
        if (form.contains(_keys.at(i))) return int(i);
    return std::nullopt;
}

std::optional<int> Reader::findInBytes(const QByteArray& bytes) const {
    if (bytes.isEmpty()) return std::nullopt;
    // The raw bytes are checked first; then each string written in them in PDF syntax is decoded
    // and checked on its own.
    for (qsizetype i = 0; i < _keys.size(); ++i)
        if (pdf::bytesContainKey(bytes, _keys.at(i))) return int(i);
    for (const QByteArray& written : pdf::syntaxStrings(bytes))
        for (qsizetype i = 0; i < _keys.size(); ++i)
            if (pdf::bytesContainKey(written, _keys.at(i))) return int(i);
    return std::nullopt;
}

bool Reader::alreadyRead(QPDFObjectHandle object) const {
    // Only indirect objects have an id, so a direct object is never counted as read.
    return object.isIndirect() && _seen.count(object.getObjGen()) > 0;
}

void Reader::markRead(QPDFObjectHandle object) {
    if (object.isIndirect()) _seen.insert(object.getObjGen());
}

std::optional<int> Reader::find(QPDFObjectHandle root, const QSet<QString>& skip) {
    // A Reader with no keys finds nothing and marks nothing as seen.
    if (_keys.isEmpty()) return std::nullopt;
    return _walk(root, skip, 0, false);
}

std::optional<int> Reader::_walk(QPDFObjectHandle object, const QSet<QString>& skip, int depth, bool content) {
    if (depth > maxDepth || object.isNull()) return std::nullopt;
    if (object.isIndirect()) {
        // insert fails for an id already in the set, which skips repeats and also ends reference
        // cycles.
        if (!_seen.insert(object.getObjGen()).second) return std::nullopt;
    }
    if (object.isString()) {
        const std::string raw = object.getStringValue();
        // The raw bytes are read first, then the same string as UTF-8 text.
        if (auto found = findInBytes(QByteArray(raw.data(), qsizetype(raw.size())))) return found;
        return findInText(QString::fromStdString(object.getUTF8Value()));
    }
    if (object.isName()) return std::nullopt;  // names are syntax, not text
    if (object.isArray()) {
        for (QPDFObjectHandle item : object.aitems())
            if (auto found = _walk(item, skip, depth + 1, content)) return found;
        return std::nullopt;
    }
    QPDFObjectHandle dict = object;
    if (object.isStream()) {
        // An image stream is left out entirely, its dictionary included.
        if (isImage(object)) return std::nullopt;
        std::shared_ptr<Buffer> data;
        try {
            // Decoding uses qpdf's generalized filters; if that throws, the raw data is read
            // instead; if both throw, only the dictionary is searched.
            data = object.getStreamData(qpdf_dl_generalized);
        } catch (...) {
            try {
                data = object.getRawStreamData();
            } catch (...) {
            }
        }
        if (data) {
            const QByteArray bytes(reinterpret_cast<const char*>(data->getBuffer()), qsizetype(data->getSize()));
            // A content stream is mostly operators ("Do", "re", "cm"): only
            // the strings it writes are text.
            const bool drawing = content || object.getDict().getKey("/Subtype").isNameAndEquals("/Form");
            if (drawing) {
                for (const QByteArray& written : pdf::syntaxStrings(bytes))
                    if (auto found = findInBytes(written)) return found;
            } else if (auto found = findInBytes(bytes)) {
                return found;
            }
        }
        dict = object.getDict();
    }
    if (!dict.isDictionary()) return std::nullopt;
    for (auto& [key, value] : dict.ditems()) {
        const QString name = QString::fromStdString(key);
        if (neverFollowed().contains(name) || skip.contains(name)) continue;
        // A value under /Contents is read as drawing; a string found there is checked the same way
        // as any other string.
        if (auto found = _walk(value, skip, depth + 1, name == QStringLiteral("/Contents"))) return found;
    }
    return std::nullopt;
}

}  // namespace vellumor::redaction_walk
