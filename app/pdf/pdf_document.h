#pragma once
// Our thin layer over QPDF: one loaded PDF document held in memory.
//
// A Document is loaded from bytes (never with a password), changed through
// the page and form calls below or directly through qpdf(), and saved to new
// bytes. The bytes it was loaded from are only read. Failures of QPDF are
// turned into vellumor::UserError sentences by `guarded` at the boundary.
#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "services/user_error.h"

namespace vellumor::pdf {

// The messages a user sees when a document cannot be used.
namespace messages {
inline QString empty() { return QStringLiteral("The document is empty, so it cannot be opened as a PDF."); }
inline QString notPdf() { return QStringLiteral("This file is not a PDF document."); }
inline QString needsPassword() {
    return QStringLiteral("This PDF document is protected by a password and cannot be opened without it.");
}
inline QString damaged() { return QStringLiteral("The PDF document is damaged and cannot be processed."); }
inline QString outOfMemory() { return QStringLiteral("There is not enough memory to process this document."); }
}  // namespace messages

// Runs `work`, turning every failure of the layers underneath into a UserError
// with one readable sentence. A UserError passes through unchanged.
void translateCurrentException();  // call inside a catch (...) block; always throws
template <typename F>
auto guarded(F&& work) -> decltype(work()) {
    try {
        return std::forward<F>(work)();
    } catch (...) {
        translateCurrentException();
        throw;  // not reached
    }
}

struct Encryption {
    QString userPassword;
    QString ownerPassword;
    bool allowPrinting = false;             // low-resolution printing
    bool allowHighQualityPrinting = false;  // full-quality printing
    bool allowCopying = false;              // copy content
    bool allowAccessibility = false;        // copy content for accessibility tools
};

struct SaveOptions {
    // Object streams, every stream compressed with Flate at its best level
    // (existing Flate streams recompressed). Images are never resampled.
    bool bestCompression = false;
    // AES-256 (R6) encryption with these passwords and permissions; without
    // it, a document keeps the encryption it was loaded with.
    std::optional<Encryption> encryption;
};

enum class FieldKind { text, checkbox, combo, other };

// One terminal form field, in the order of the form's field collection.
struct FormField {
    QPDFFormFieldObjectHelper helper;
    QString name;  // fully qualified; empty when the field has none
    FieldKind kind = FieldKind::other;
    bool readOnly = false;
};

struct ComboItem {
    QString exportValue;
    QString displayText;
};

class Document {
public:
    // Throws UserError: empty bytes, not a PDF, needs a password, damaged.
    static Document load(const QByteArray& bytes);
    static Document createEmpty();

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    QPDF& qpdf() { return *_qpdf; }
    const QPDF& qpdf() const { return *_qpdf; }

    QByteArray save(const SaveOptions& options = {});

    // --- Pages -------------------------------------------------------------
    int pageCount() const;
    QPDFPageObjectHelper page(int index) const;
    // The visible size in points (crop box within the media box), as the page
    // is shown: width and height are swapped for a 90° or 270° rotation.
    QSizeF pageSize(int index) const;
    // 0, 90, 180 or 270.
    int pageRotation(int index) const;
    void setPageRotation(int index, int degrees);
    // Annotations on the page other than form-field widgets.
    int annotationCount(int index) const;
    // Removes them (widgets stay); returns how many went.
    int removeAnnotations(int index);
    void removePage(int index);
    // Removes every page whose `keep` entry is false, in one pass.
    void keepPages(const QList<bool>& keep);
    // Inserts an empty page of `size` points (rotation 0) so that it becomes page `index`.
    void insertBlankPage(int index, QSizeF size);
    // Appends an empty page of `size` points; returns it.
    QPDFPageObjectHelper appendBlankPage(QSizeF size);
    // The page's content as a form XObject owned by this document, and its size
    // in points (rotation applied). Not yet referenced from any page.
    QPDFObjectHandle pageAsFormXObject(int index, QSizeF* size) const;
    // Draws a form XObject (possibly from another document) over the whole of
    // page `index` of this document, fitted into (0, 0, width, height).
    void drawFormXObject(int index, QPDFObjectHandle formXObject, QSizeF size);

    // --- Forms -------------------------------------------------------------
    QList<FormField> formFields() const;
    static QString textValue(const FormField& field);
    static bool isChecked(const FormField& field);
    static QList<ComboItem> comboItems(const FormField& field);
    static QStringList comboSelectedValues(const FormField& field);
    static void setText(FormField& field, const QString& text);
    static void setChecked(FormField& field, bool checked);
    static void setComboSelection(FormField& field, const QStringList& values);
    // Creates appearance streams for fields whose values changed.
    void generateAppearances();
    // Draws every form field's appearance into its page and removes the form.
    void flattenFormFields();

private:
    Document();
    struct Source;
    std::unique_ptr<QPDF> _qpdf;
    std::shared_ptr<Source> _source;  // keeps the loaded bytes alive while QPDF reads them
};

}  // namespace vellumor::pdf
