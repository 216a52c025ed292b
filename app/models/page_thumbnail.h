#pragma once
// One rendered page preview: the 0-based page it shows and its PNG file.
#include <QString>

namespace vellumor {

struct PageThumbnail {
    int pageIndex = 0;
    QString file;
    bool operator==(const PageThumbnail&) const = default;
};

}  // namespace vellumor
