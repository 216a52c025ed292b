/*
 * Holds one PDF in memory in a QPDF object and edits it. Loading hands QPDF the caller's bytes
 * without copying them, so a shared Source keeps those bytes alive for as long as the Document
 * lives, and any failure is turned into a user-facing sentence. Saving writes into a QByteArray
 * through a pipeline, with optional best compression (guarded by a process-wide counter) and R6
 * encryption. Page calls normalise the boxes and the rotation the same way, so sizes match what
 * the user sees. Form calls walk /AcroForm /Fields down to the terminal fields, and flattening
 * draws each widget's normal appearance into the page before the form is removed.
 */
#include "pdf/pdf_document.h"

#include <qpdf/Constants.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFAnnotationObjectHelper.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <set>

namespace vellumor::pdf {

namespace {

// Appends everything QPDFWriter writes to a QByteArray, without a second copy.
class ByteArrayPipeline final : public Pipeline {
public:
    // This is the last stage of the output, so there is no next pipeline; the name is only a
    // label.
    explicit ByteArrayPipeline(QByteArray& out) : Pipeline("vellumor-bytes", nullptr), _out(out) {}
    void write(unsigned char const* data, size_t length) override {
        _out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    }
    // Every write() appends straight to the array, so nothing is left to flush.
    void finish() override {}

private:
    QByteArray& _out;
};

// QPDF keeps the Flate level in one process-wide setting. The best level is
// switched on while at least one best-compression save runs and switched back
// afterwards, so that concurrent saves never see the level change half-way
// through a best-compression save.
class BestFlateLevel {
public:
    // A count of users is kept under the mutex: only the first concurrent save raises the level,
    // and later ones leave it as it is.
    BestFlateLevel() {
        std::lock_guard lock(mutex());
        if (users()++ == 0) Pl_Flate::setCompressionLevel(9);
    }
    ~BestFlateLevel() {
        std::lock_guard lock(mutex());
        // Only the last best-compression save to end restores the default, so one save ending
        // early cannot lower the level under another.
        if (--users() == 0) Pl_Flate::setCompressionLevel(-1);  // zlib's default
    }

private:
    // Function-local statics are created on first use, and C++ makes that creation thread-safe.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static int& users() {
        static int n = 0;
        return n;
    }
};

// PDF rectangles may give their corners in either order; for example, [612 792 0 0] becomes (0, 0,
// 612, 792).
QPDFObjectHandle::Rectangle normalised(QPDFObjectHandle::Rectangle r) {
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
}

// Rejects non-rectangles, boxes with zero or negative area, and boxes whose width or height is
// infinite or NaN.
bool validBox(QPDFObjectHandle box) {
    if (!box.isRectangle()) return false;
    const auto r = normalised(box.getArrayAsRectangle());
    return r.urx - r.llx > 0 && r.ury - r.lly > 0 && std::isfinite(r.urx - r.llx) && std::isfinite(r.ury - r.lly);
}

// The page's visible box: its crop box clipped to its media box.
QPDFObjectHandle::Rectangle visibleBox(QPDFPageObjectHelper page) {
    QPDFObjectHandle media = page.getAttribute("/MediaBox", false);
    QPDFObjectHandle::Rectangle box = validBox(media) ? normalised(media.getArrayAsRectangle())
                                                      : QPDFObjectHandle::Rectangle(0, 0, 612, 792);
    QPDFObjectHandle crop = page.getAttribute("/CropBox", false);
    if (validBox(crop)) {
        const auto c = normalised(crop.getArrayAsRectangle());
        const QPDFObjectHandle::Rectangle clipped(std::max(box.llx, c.llx), std::max(box.lly, c.lly),
                                                  std::min(box.urx, c.urx), std::min(box.ury, c.ury));
        // A crop box that does not overlap the media box is ignored. For example, a media box of
        // (0, 0, 612, 792) and a crop box of (700, 0, 800, 100) give llx 700 > urx 612, so the
        // media box is kept.
        if (clipped.urx > clipped.llx && clipped.ury > clipped.lly) box = clipped;
    }
    return box;
}

int normalisedRotation(QPDFObjectHandle rotate) {
    if (!rotate.isNumber()) return 0;
    const double value = rotate.getNumericValue();
    if (!std::isfinite(value)) return 0;
    const long long degrees = static_cast<long long>(std::llround(value));
    // Integer division truncates toward zero, and the +4 lifts negative results. For example, -90
    // gives -1, then 3, so 270; 450 gives 5 % 4 = 1, so 90; 100 gives 90 and -100 gives 270.
    return static_cast<int>((((degrees / 90) % 4) + 4) % 4) * 90;
}

QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string toUtf8(const QString& s) { return s.toStdString(); }

// The marker counts anywhere in the first 1024 bytes, not only at offset 0.
bool hasPdfHeader(const QByteArray& bytes) { return bytes.left(1024).contains("%PDF-"); }

}  // namespace

// --- Failures ---------------------------------------------------------------

void translateCurrentException() {
    // Rethrows the exception in flight so it can be classified. Without an active exception,
    // `throw;` calls std::terminate, which is why this must run inside a handler.
    try {
        throw;
    } catch (const UserError&) {
        throw;
    } catch (const QPDFExc& e) {
        // Only QPDF's password error code gets the password sentence; every other QPDF error
        // counts as damage.
        if (e.getErrorCode() == qpdf_e_password) throw UserError(messages::needsPassword());
        throw UserError(messages::damaged());
    } catch (const std::bad_alloc&) {
        throw UserError(messages::outOfMemory());
    } catch (const std::length_error&) {
        // A container asked to grow beyond its limit is reported like an allocation failure.
        throw UserError(messages::outOfMemory());
    } catch (const std::exception&) {
        throw UserError(messages::damaged());
    } catch (...) {
        throw UserError(messages::damaged());
    }
}

// --- Life cycle -------------------------------------------------------------

struct Document::Source {
    QByteArray bytes;  // shares the caller's data; only constData() is ever read
};

// Without this, QPDF would print its warnings about repaired damage to the standard error stream.
Document::Document() : _qpdf(std::make_unique<QPDF>()) { _qpdf->setSuppressWarnings(true); }
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::load(const QByteArray& bytes) {
    // Empty input is rejected before QPDF sees it, so it gets its own message.
    if (bytes.isEmpty()) throw UserError(messages::empty());
    Document document;
    // The Source is stored before parsing because QPDF keeps reading from data.constData()
    // afterwards. A move of the Document moves the shared_ptr along with the QPDF that uses it.
    document._source = std::make_shared<Source>(Source{bytes});
    try {
        const QByteArray& data = document._source->bytes;
        // No password is passed, so a file that needs a user password fails here with QPDF's
        // password error.
        document._qpdf->processMemoryFile("document", data.constData(), static_cast<size_t>(data.size()), nullptr);
        document._qpdf->getAllPages();  // walks the page tree now, so damage shows here
    } catch (...) {
        try {
            translateCurrentException();
        } catch (const UserError& error) {
            // Any failure other than a password, on bytes without a PDF marker, becomes "not a
            // PDF". For example, a PNG that QPDF calls damaged is reported as not a PDF, while the
            // password message is kept even without a marker.
            if (error.message() != messages::needsPassword() && !hasPdfHeader(bytes))
                throw UserError(messages::notPdf());
            throw;
        }
    }
    return document;
}

// _source stays null here, so save() reserves nothing in advance.
Document Document::createEmpty() {
    Document document;
    document._qpdf->emptyPDF();
    return document;
}

QByteArray Document::save(const SaveOptions& options) {
    return guarded([&] {
        QByteArray out;
        // Reserves the source size plus an eighth plus 4096 bytes. For example, 800,000 bytes
        // reserves 904,096, which cuts reallocations while the writer appends.
        if (_source) out.reserve(_source->bytes.size() + _source->bytes.size() / 8 + 4096);
        ByteArrayPipeline pipeline(out);
        // Declared before the writer, so the raised level is held through write() and dropped when
        // the lambda returns or throws.
        std::optional<BestFlateLevel> best;
        QPDFWriter writer(*_qpdf);
        writer.setOutputPipeline(&pipeline);
        if (options.bestCompression) {
            best.emplace();
            writer.setObjectStreamMode(qpdf_o_generate);
            writer.setCompressStreams(true);
            // Setting a decode level would make QPDFWriter drop the document's
            // encryption; recompressing Flate streams keeps it.
            writer.setRecompressFlate(true);
        }
        if (options.encryption) {
            const Encryption& e = *options.encryption;
            const std::string user = toUtf8(e.userPassword);
            const std::string owner = toUtf8(e.ownerPassword);
            // High-quality printing wins over low-resolution printing; with neither allowed,
            // printing is denied.
            const qpdf_r3_print_e print =
                e.allowHighQualityPrinting ? qpdf_r3p_full : (e.allowPrinting ? qpdf_r3p_low : qpdf_r3p_none);
            // The password strings are locals, so they outlive this call. Assembly, annotation,
            // form filling and other modification are always denied.
            writer.setR6EncryptionParameters(user.c_str(), owner.c_str(), e.allowAccessibility, e.allowCopying,
                                             /*assemble*/ false, /*annotate and form*/ false,
                                             /*form filling*/ false, /*modify other*/ false, print,
                                             /*encrypt metadata*/ true);
        }
        // Any failure here is thrown and turned into a UserError by guarded.
        writer.write();
        return out;
    });
}

// --- Pages ------------------------------------------------------------------

int Document::pageCount() const { return static_cast<int>(_qpdf->getAllPages().size()); }

QPDFPageObjectHelper Document::page(int index) const {
    // An index outside 0..pageCount()-1 makes at() throw std::out_of_range.
    return QPDFPageObjectHelper(_qpdf->getAllPages().at(static_cast<size_t>(index)));
}

QSizeF Document::pageSize(int index) const {
    QPDFPageObjectHelper p = page(index);
    const auto box = visibleBox(p);
    QSizeF size(box.urx - box.llx, box.ury - box.lly);
    // For example, a 612 × 792 page rotated 90° reports 792 × 612.
    if (pageRotation(index) % 180 != 0) size.transpose();
    return size;
}

int Document::pageRotation(int index) const {
    return normalisedRotation(page(index).getAttribute("/Rotate", false));
}

void Document::setPageRotation(int index, int degrees) {
    // The same reduction as normalisedRotation, applied to an int: -90 becomes 270, and 45 becomes
    // 0.
    const int value = ((degrees / 90 % 4) + 4) % 4 * 90;
    page(index).getObjectHandle().replaceKey("/Rotate", QPDFObjectHandle::newInteger(value));
}

// A form field's widget belongs to the form: it is the field on the page, not
// a mark on it, so it is neither counted nor removed with the annotations.
static bool isRemovableAnnotation(QPDFObjectHandle annot) {
    // Entries that are not dictionaries, such as nulls, are not counted as annotations either.
    return annot.isDictionary() && !annot.getKey("/Subtype").isNameAndEquals("/Widget");
}

int Document::annotationCount(int index) const {
    QPDFObjectHandle annots = page(index).getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return 0;
    int count = 0;
    for (QPDFObjectHandle annot : annots.aitems())
        if (isRemovableAnnotation(annot)) ++count;
    return count;
}

int Document::removeAnnotations(int index) {
    QPDFObjectHandle pageObject = page(index).getObjectHandle();
    QPDFObjectHandle annots = pageObject.getKey("/Annots");
    if (!annots.isArray()) return 0;
    // Only widget dictionaries are kept, so any non-dictionary entries are dropped along with the
    // removed annotations.
    std::vector<QPDFObjectHandle> kept;
    int removed = 0;
    for (QPDFObjectHandle annot : annots.aitems()) {
        if (isRemovableAnnotation(annot))
            ++removed;
        else if (annot.isDictionary())
            kept.push_back(annot);
    }
    // When nothing is removable, /Annots is left exactly as it was, stray entries included.
    if (removed == 0) return 0;
    // A new array: one shared with other pages stays as it was for them.
    if (kept.empty())
        pageObject.removeKey("/Annots");
    else
        pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
    return removed;
}

void Document::removePage(int index) { _qpdf->removePage(page(index).getObjectHandle()); }

void Document::keepPages(const QList<bool>& keep) {
    const int count = pageCount();
    // Walks backwards so each removal shifts only pages already visited. Pages past the end of
    // `keep` are removed: five pages with keep {true, false} keep only page 0.
    for (int i = count - 1; i >= 0; --i)
        if (i >= keep.size() || !keep.at(i)) removePage(i);
}

namespace {
// A minimal page: a MediaBox from `size`, empty resources and an empty content stream. It is made
// indirect before it joins the page tree.
QPDFObjectHandle newBlankPage(QPDF& qpdf, QSizeF size) {
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newFromRectangle(
                                     QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height())));
    page.replaceKey("/Resources", QPDFObjectHandle::newDictionary());
    page.replaceKey("/Contents", qpdf.newStream(std::string()));
    return qpdf.makeIndirectObject(page);
}
}  // namespace

void Document::insertBlankPage(int index, QSizeF size) {
    QPDFObjectHandle blank = newBlankPage(*_qpdf, size);
    const int count = pageCount();
    // An index at or past the end appends; a negative index reaches page(), which throws.
    if (index >= count)
        _qpdf->addPage(blank, false);
    else
        _qpdf->addPageAt(blank, true, page(index).getObjectHandle());
}

QPDFPageObjectHelper Document::appendBlankPage(QSizeF size) {
    QPDFObjectHandle blank = newBlankPage(*_qpdf, size);
    _qpdf->addPage(blank, false);
    return page(pageCount() - 1);
}

QPDFObjectHandle Document::pageAsFormXObject(int index, QSizeF* size) const {
    QPDFPageObjectHelper p = page(index);
    // Passing true makes QPDF build the form's matrix from the page's transformations, its
    // rotation included.
    QPDFObjectHandle form = p.getFormXObjectForPage(true);
    // QPDF fills the template by decoding the page's content when it is written,
    // and the writer then compresses it again. A page with one content stream
    // hands over its stream data as it is instead, still compressed.
    QPDFObjectHandle contents = p.getObjectHandle().getKey("/Contents");
    // A one-element array is unwrapped so that it counts as a single stream.
    if (contents.isArray() && contents.getArrayNItems() == 1) contents = contents.getArrayItem(0);
    if (contents.isStream()) {
        QPDFObjectHandle dict = contents.getDict();
        // The raw bytes keep their compression, and the filter and decode parameters go with them
        // so the form decodes them the same way. Pages with several streams stay on QPDF's
        // decode-and-recompress path.
        form.replaceStreamData(contents.getRawStreamData(), dict.getKey("/Filter"), dict.getKey("/DecodeParms"));
    }
    if (size) {
        QPDFObjectHandle bbox = form.getDict().getKey("/BBox");
        QSizeF s;
        // With an invalid BBox, *size is a default QSizeF, which is invalid (-1 × -1).
        if (validBox(bbox)) {
            const auto r = normalised(bbox.getArrayAsRectangle());
            s = QSizeF(r.urx - r.llx, r.ury - r.lly);
            if (pageRotation(index) % 180 != 0) s.transpose();
        }
        *size = s;
    }
    return form;
}

void Document::drawFormXObject(int index, QPDFObjectHandle formXObject, QSizeF size) {
    QPDFPageObjectHelper target = page(index);
    QPDFObjectHandle local = formXObject;
    // A form from another document is copied in together with everything it references; a form
    // already owned here is used as it is.
    if (formXObject.getOwningQPDF() != _qpdf.get()) local = _qpdf->copyForeignObject(formXObject);
    // True makes QPDF copy resources shared with other pages first, so only this page gains the
    // new entry.
    QPDFObjectHandle resources = target.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = QPDFObjectHandle::newDictionary();
        target.getObjectHandle().replaceKey("/Resources", resources);
    }
    if (!resources.getKey("/XObject").isDictionary())
        resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
    int suffix = 0;
    // Gives a name starting with /Fx that the page's resources do not yet use.
    const std::string name = resources.getUniqueResourceName("/Fx", suffix);
    resources.getKey("/XObject").replaceKey(name, local);
    const std::string content = target.placeFormXObject(
        local, name, QPDFObjectHandle::Rectangle(0, 0, size.width(), size.height()), false, true, true);
    target.addPageContents(_qpdf->newStream(content), false);
}

// --- Forms ------------------------------------------------------------------

namespace {
// ReadOnly is bit 1 of /Ff, and Combo is bit 18 for choice fields, as the PDF standard numbers
// them.
constexpr int kReadOnlyFlag = 1 << 0;
constexpr int kComboFlag = 1 << 17;

bool isFieldNode(QPDFObjectHandle node) { return node.isDictionary() && (node.hasKey("/T") || node.hasKey("/Kids")); }

// The seen set of indirect objects and the depth cap of 32 stop cycles and runaway nesting; a node
// reached twice is collected once.
void collectFields(QPDFObjectHandle node, std::set<QPDFObjGen>& seen, QList<FormField>& out, int depth) {
    if (!node.isDictionary() || depth > 32) return;
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
    QPDFObjectHandle kids = node.getKey("/Kids");
    bool hasFieldKids = false;
    if (kids.isArray())
        for (QPDFObjectHandle kid : kids.aitems())
            if (isFieldNode(kid)) hasFieldKids = true;
    // Only kids that are fields are descended into; a node whose kids are all widgets is itself
    // the terminal field.
    if (hasFieldKids) {
        for (QPDFObjectHandle kid : kids.aitems())
            if (isFieldNode(kid)) collectFields(kid, seen, out, depth + 1);
        return;
    }
    FormField field;
    field.helper = QPDFFormFieldObjectHelper(node);
    field.name = fromUtf8(field.helper.getFullyQualifiedName());
    const std::string type = field.helper.getFieldType();
    const int flags = field.helper.getFlags();
    field.readOnly = (flags & kReadOnlyFlag) != 0;
    // Radio buttons, push buttons and list boxes stay FieldKind::other.
    if (type == "/Tx")
        field.kind = FieldKind::text;
    else if (type == "/Btn" && field.helper.isCheckbox())
        field.kind = FieldKind::checkbox;
    else if (type == "/Ch" && (flags & kComboFlag) != 0)
        field.kind = FieldKind::combo;
    out.append(std::move(field));
}

QString textOf(QPDFObjectHandle value) {
    if (value.isString()) return fromUtf8(value.getUTF8Value());
    // mid(1) drops the leading slash of the name.
    if (value.isName()) return fromUtf8(value.getName()).mid(1);
    return {};
}
}  // namespace

QList<FormField> Document::formFields() const {
    QList<FormField> out;
    QPDFObjectHandle acroForm = _qpdf->getRoot().getKey("/AcroForm");
    if (!acroForm.isDictionary()) return out;
    QPDFObjectHandle fields = acroForm.getKey("/Fields");
    if (!fields.isArray()) return out;
    std::set<QPDFObjGen> seen;
    for (QPDFObjectHandle field : fields.aitems()) collectFields(field, seen, out, 0);
    return out;
}

QString Document::textValue(const FormField& field) {
    // Copied so that the helper's non-const methods can be called on a const FormField.
    QPDFFormFieldObjectHelper helper = field.helper;
    return textOf(helper.getValue());
}

bool Document::isChecked(const FormField& field) {
    // Checked when the value is a name other than /Off (files use /Yes, /On, /1 …).
    QPDFFormFieldObjectHelper helper = field.helper;
    QPDFObjectHandle value = helper.getValue();
    // A missing value or a string value counts as unchecked.
    return value.isName() && value.getName() != "/Off";
}

QList<ComboItem> Document::comboItems(const FormField& field) {
    QPDFFormFieldObjectHelper helper = field.helper;
    QList<ComboItem> items;
    // Looked up as inheritable, so options set on a parent field apply here too.
    QPDFObjectHandle opt = helper.getInheritableFieldValue("/Opt");
    if (!opt.isArray()) return items;
    for (QPDFObjectHandle item : opt.aitems()) {
        if (item.isString()) {
            const QString text = fromUtf8(item.getUTF8Value());
            items.append({text, text});
        } else if (item.isArray() && item.getArrayNItems() >= 2) {
            items.append({textOf(item.getArrayItem(0)), textOf(item.getArrayItem(1))});
        } else if (item.isArray() && item.getArrayNItems() == 1) {
            const QString text = textOf(item.getArrayItem(0));
            items.append({text, text});
        }
    }
    return items;
}

QStringList Document::comboSelectedValues(const FormField& field) {
    QPDFFormFieldObjectHelper helper = field.helper;
    QPDFObjectHandle value = helper.getValue();
    QStringList values;
    if (value.isArray()) {
        for (QPDFObjectHandle item : value.aitems())
            if (item.isString() || item.isName()) values << textOf(item);
    } else if (value.isString() || value.isName()) {
        values << textOf(value);
    }
    return values;
}

// True makes setV mark the form as needing appearances, which generateAppearances() acts on.
void Document::setText(FormField& field, const QString& text) { field.helper.setV(toUtf8(text), true); }

void Document::setChecked(FormField& field, bool checked) {
    // Checked writes the name /Yes, unchecked writes /Off.
    field.helper.setV(QPDFObjectHandle::newName(checked ? "/Yes" : "/Off"), true);
}

void Document::setComboSelection(FormField& field, const QStringList& values) {
    // A single value is written as a string; zero or several values are written as an array, so an
    // empty list gives an empty array.
    if (values.size() == 1) {
        field.helper.setV(toUtf8(values.first()), true);
        return;
    }
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (const QString& value : values) array.appendItem(QPDFObjectHandle::newUnicodeString(toUtf8(value)));
    field.helper.setV(array, true);
}

void Document::generateAppearances() {
    QPDFAcroFormDocumentHelper forms(*_qpdf);
    // Only fields flagged as needing appearances get new streams.
    forms.generateAppearancesIfNeeded();
}

void Document::flattenFormFields() {
    QPDFObjectHandle root = _qpdf->getRoot();
    // Without an AcroForm, nothing on any page changes.
    if (!root.getKey("/AcroForm").isDictionary()) return;
    QPDFAcroFormDocumentHelper forms(*_qpdf);
    const int count = pageCount();
    for (int i = 0; i < count; ++i) {
        QPDFPageObjectHelper p = page(i);
        QPDFObjectHandle pageObject = p.getObjectHandle();
        QPDFObjectHandle annots = pageObject.getKey("/Annots");
        if (!annots.isArray()) continue;
        // The page rotation is passed on so QPDF can place each appearance for the rotated page.
        const int rotation = pageRotation(i);
        std::vector<QPDFObjectHandle> kept;
        std::string content;
        QPDFObjectHandle resources;
        // Shared across the page's widgets so that each appearance gets its own unused name.
        int nextName = 0;
        // Set even for widgets without an appearance, so those widgets are still removed from
        // /Annots.
        bool changed = false;
        for (QPDFObjectHandle annot : annots.aitems()) {
            if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Widget")) {
                kept.push_back(annot);
                continue;
            }
            changed = true;
            QPDFAnnotationObjectHelper widget(annot);
            QPDFObjectHandle appearance = widget.getAppearanceStream("/N");
            if (!appearance.isStream()) continue;  // nothing visible to keep
            // Fetched once per page, and only when there is an appearance to place; a resources
            // dictionary shared with other pages is copied first.
            if (!resources.isInitialized()) {
                resources = p.getAttribute("/Resources", true);
                if (!resources.isDictionary()) {
                    resources = QPDFObjectHandle::newDictionary();
                    pageObject.replaceKey("/Resources", resources);
                }
                if (!resources.getKey("/XObject").isDictionary())
                    resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            }
            // The field's default resources (fonts) must travel with its appearance.
            QPDFFormFieldObjectHelper fieldHelper = forms.getFieldForAnnotation(widget);
            QPDFObjectHandle appearanceResources = appearance.getDict().getKey("/Resources");
            QPDFObjectHandle defaults = fieldHelper.getDefaultResources();
            if (defaults.isDictionary()) {
                if (!appearanceResources.isDictionary()) {
                    appearance.getDict().replaceKey("/Resources", defaults.shallowCopy());
                } else {
                    // An indirect resources dictionary may be shared with other appearances, so a
                    // copy is merged into instead.
                    if (appearanceResources.isIndirect()) {
                        appearanceResources = appearanceResources.shallowCopy();
                        appearance.getDict().replaceKey("/Resources", appearanceResources);
                    }
                    appearanceResources.mergeResources(defaults);
                }
            }
            const std::string name = resources.getUniqueResourceName("/Fxo", nextName);
            const std::string drawing =
                widget.getPageContentForAppearance(name, rotation, 0, an_invisible | an_hidden);
            // The appearance is then never added to the resources, so nothing on the page refers
            // to it.
            if (drawing.empty()) continue;
            resources.getKey("/XObject").replaceKey(name, appearance);
            content += drawing;
        }
        if (!changed) continue;
        if (kept.empty())
            pageObject.removeKey("/Annots");
        else
            pageObject.replaceKey("/Annots", QPDFObjectHandle::newArray(kept));
        if (!content.empty()) {
            // Wrapping the old content in q … Q means that any graphics state it leaves changed
            // does not shift the appearances drawn after it.
            p.addPageContents(_qpdf->newStream("q\n"), true);
            p.addPageContents(_qpdf->newStream("\nQ\n" + content), false);
        }
    }
    // Removed only after every page is done, since getFieldForAnnotation uses the form while
    // flattening runs.
    root.removeKey("/AcroForm");
}

}  // namespace vellumor::pdf
