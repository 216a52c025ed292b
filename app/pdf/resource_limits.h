#pragma once
// What one document may ask of the program before it is shown or changed. A
// file of a few kilobytes can claim two billion pages, unpack one stream to
// gigabytes or declare a picture of 100,000 × 100,000 pixels; such a file is
// refused with one sentence instead of exhausting memory on the way.
#include <QString>
#include <string>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDFObjectHandle.hh>

namespace vellumor::pdf {

class Document;

namespace limits {
// The most pages a document may have, or claim to have in its page tree.
inline constexpr int maxPages = 100'000;
// The most bytes one page's drawing instructions may unpack to.
inline constexpr qint64 maxPageContentBytes = 256LL * 1024 * 1024;
}  // namespace limits

// Throws UserError with one sentence when `document` asks for more than the
// limits allow: too many pages (found or claimed), a page whose content
// unpacks beyond maxPageContentBytes, or a picture declared larger than the
// image pixel budget. Content is unpacked piece by piece and counted, never
// held whole.
void checkResourceLimits(const Document& document);

// The data of `stream` with its filters undone. Throws UserError once it
// passes `limit` bytes (nothing beyond that is unpacked); std::runtime_error
// when the stream cannot be decoded.
std::string decodedStreamData(QPDFObjectHandle stream, qint64 limit);

}  // namespace vellumor::pdf
