#pragma once
// Gives pages of a test PDF a /Rotate entry, written with QPDF.
#include <QByteArray>
#include <QList>

namespace testing_support {

// The same document with every page's /Rotate set to `degrees` (0, 90, 180 or 270).
QByteArray withRotation(const QByteArray& pdf, int degrees);

// The same document with page i's /Rotate set to rotations[i]; pages beyond the
// list keep theirs.
QByteArray withPageRotations(const QByteArray& pdf, const QList<int>& rotations);

}  // namespace testing_support
