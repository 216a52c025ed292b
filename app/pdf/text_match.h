#pragma once
// Comparing words the way redaction does: whitespace removed, case folded and
// NFKC-normalised, so "Ｓｅｃｒｅｔ", "SECRET" and "se cret" all match
// "secret", and a ligature glyph ("ﬁ") matches the letters it stands for.
//
// Also the readers redaction checks its result with: the strings (and
// comments) written in PDF syntax, and the three ways a PDF spells text in
// bytes (PDFDocEncoding/Latin-1, UTF-8, UTF-16BE).
#include <QByteArray>
#include <QList>
#include <QString>

namespace vellumor::pdf {

// The comparison form of a text: NFKC, case folded, without whitespace.
QString matchKey(const QString& text);
// Whether the comparison form of `text` contains `key` (already a match key).
bool containsKey(const QString& text, const QString& key);
// Whether bytes read as Latin-1, UTF-8 or UTF-16BE (either byte alignment) contain `key`.
bool bytesContainKey(const QByteArray& bytes, const QString& key);

// The literal and hexadecimal strings and the comments in PDF syntax, decoded
// to their bytes; the data between "stream" and "endstream" is skipped, and
// so are ranges listed in `skip` (pairs of offsets: start, end).
QList<QByteArray> syntaxStrings(const QByteArray& bytes, const QList<std::pair<qsizetype, qsizetype>>& skip = {});

// The words as a message shows them: trimmed, cut after 40 characters with "…".
QString shownWords(const QString& words);

}  // namespace vellumor::pdf
