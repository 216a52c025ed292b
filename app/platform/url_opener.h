#pragma once
// The platform's URL opener: hands a web address to the user's default
// browser as one address, never as a command line. The editor reaches the
// browser only through this, so tests can see what would be opened.
#include <QUrl>

namespace vellumor {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the desktop reports that it opened the address.
    virtual bool open(const QUrl& url) = 0;
};

// QDesktopServices: xdg-open and the desktop's portal on Linux.
class DesktopUrlOpener : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

}  // namespace vellumor
