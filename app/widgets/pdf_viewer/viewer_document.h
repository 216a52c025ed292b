#pragma once
// Loading a viewer's document off the UI thread, and reading every page's
// size and rotation.
#include "widgets/pdf_viewer/page_layout.h"

#include <QByteArray>
#include <QList>
#include <QPdfDocument>
#include <QSizeF>
#include <QString>

class QThread;

namespace vellumor {

struct LoadedDocument {
    QPdfDocument* document = nullptr;  // owned by the caller; null on failure
    int pageCount = 0;
    QSizeF firstPageSize;              // displayed size of the first page, in points
    QString error;                     // readable description on failure
};

// Loads the bytes into a new QPdfDocument, then hands the document over to
// `target` (the UI thread). Safe to run on any thread.
LoadedDocument loadViewerDocument(const QByteArray& bytes, const QString& password, QThread* target);

// Every page's displayed size, rotation and visible-box origin, read with QPDF
// (fast, no page content is parsed). QPDF's reading is used only when it
// agrees with the renderer's page count and first page size; otherwise the
// sizes come from Qt PDF, with rotation 0. Empty when neither can read the
// file. Safe to run on any thread.
QList<PageGeometry> readPageGeometry(const QByteArray& bytes, const QString& password, int rendererPageCount,
                                     const QSizeF& rendererFirstPageSize);

// The sentence shown when a document cannot be opened.
QString describeLoadError(QPdfDocument::Error error, bool passwordGiven);

}  // namespace vellumor
