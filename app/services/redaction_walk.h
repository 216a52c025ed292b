#pragma once
// Internal to RedactionService: reading what a PDF object says, everywhere
// below it, for the words being redacted.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <set>

#include <qpdf/QPDFObjectHandle.hh>

namespace vellumor::redaction_walk {

// The match keys of the words (see pdf/text_match.h); blank words are left out.
QStringList keysOf(const QStringList& words);

// Walks every string and every decoded stream (not images, fonts or colour
// spaces) reachable from `root`, without following `/Parent`, `/P` or the
// keys in `skip`, and answers the index of the first key found. Objects in
// `seen` are not read again, and every object read is added to it.
class Reader {
public:
    explicit Reader(QStringList keys) : _keys(std::move(keys)) {}
    std::optional<int> find(QPDFObjectHandle root, const QSet<QString>& skip = {});
    bool alreadyRead(QPDFObjectHandle object) const;
    void markRead(QPDFObjectHandle object);
    // Which key the bytes (as Latin-1, UTF-8 or UTF-16BE, or the strings
    // written in them in PDF syntax) contain.
    std::optional<int> findInBytes(const QByteArray& bytes) const;
    std::optional<int> findInText(const QString& text) const;

private:
    std::optional<int> _walk(QPDFObjectHandle object, const QSet<QString>& skip, int depth, bool content);
    QStringList _keys;
    std::set<QPDFObjGen> _seen;
};

}  // namespace vellumor::redaction_walk
