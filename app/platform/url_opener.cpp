/*
 * Passes the address to QDesktopServices::openUrl and returns its success flag.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace vellumor {

bool DesktopUrlOpener::open(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace vellumor
