#pragma once
// Files made to exhaust a reader: each a few kilobytes, each asking for far
// more than it holds. Built in code so that no test ships a harmful file.
#include <QByteArray>
#include <QList>

namespace testing_support {

// A PDF of the given objects (object 1 is the catalog), with a correct
// cross-reference table.
QByteArray rawPdf(const QList<QByteArray>& objects);

// One page whose content stream unpacks (Flate) to `unpackedBytes` of blanks.
QByteArray decompressionBombPdf(qint64 unpackedBytes);
// A page tree of one page that claims `claimed` pages in its /Count.
QByteArray claimedPageCountPdf(qint64 claimed);
// One page whose resources hold an array nested `depth` levels deep.
QByteArray deeplyNestedPdf(int depth);
// One square page `inches` on a side (no user unit: 72 points an inch).
QByteArray hugePagePdf(double inches);
// One page drawing a picture whose dictionary declares `width` × `height`
// pixels (its data is a few bytes).
QByteArray hugeImagePdf(int width, int height);

// A PNG whose header claims `width` × `height` pixels (the data is one row).
QByteArray pngClaiming(int width, int height);
// A JPEG whose header claims `width` × `height` pixels (at most 65,535 each).
QByteArray jpegClaiming(int width, int height);

}  // namespace testing_support
