/*
 * Builds the page shown when there is no document: a vertically scrolling, horizontally centred
 * column holding the glowing mark, a gradient title, the pitch, the open button, a drop hint, an
 * optional tools notice and a flow grid of feature cards. The constructor lays the column out once
 * and records the index where the notice belongs. refresh later inserts, replaces or removes the
 * notice at that index together with the spacing after it. The open button runs the callback given
 * at construction when one was given.
 */
#include "widgets/welcome_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QVBoxLayout>

#include "main/theme.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icons.h"

namespace vellumor {

namespace {

// Cap on the content column's width in pixels; markSize is the side of the square the mark pixmap
// is scaled into, centred in the 180 px MarkWithGlow.
constexpr int maxContentWidth = 940;
constexpr int markSize = 104;

// The product mark on a soft circular glow of the primary colour.
class MarkWithGlow : public QWidget {
public:
    // If the resource pixmap fails to load, paintEvent still draws the glow and skips the mark.
    explicit MarkWithGlow(QWidget* parent) : QWidget(parent), _mark(QStringLiteral(":/logo/Vellumor-mark.png")) {
        setFixedSize(180, 180);
        setAccessibleName(QStringLiteral("Vellumor"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // rect().center() of a 180 px rect is the integer point (89, 89); adding half a pixel
        // gives 89.5, the true middle of pixels 0..179, so the glow and mark sit symmetrically.
        const QPointF centre = rect().center() + QPointF(0.5, 0.5);
        // Radius is half the width (90 px); the colour fades from 22% primary at the centre to
        // fully transparent at the rim, so the ellipse has no visible edge.
        QRadialGradient glow(centre, width() / 2.0);
        glow.setColorAt(0, theme::withOpacity(theme::primary, 0.22));
        glow.setColorAt(1, theme::withOpacity(theme::primary, 0.0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(centre, width() / 2.0, height() / 2.0);
        // The mark is scaled into a markSize square around the centre: 89.5 − 52 = 37.5 to 141.5
        // on each axis.
        if (!_mark.isNull())
            p.drawPixmap(QRectF(centre.x() - markSize / 2.0, centre.y() - markSize / 2.0, markSize, markSize), _mark,
                         _mark.rect());
    }

private:
    QPixmap _mark;
};

// A line of large bold text painted with a left-to-right gradient.
class GradientTitle : public QLabel {
public:
    GradientTitle(const QString& text, QWidget* parent) : QLabel(text, parent) {
        QFont f = font();
        f.setPointSizeF(theme::pxToPt(34));
        f.setBold(true);
        setFont(f);
        setAlignment(Qt::AlignCenter);
    }

protected:
    // Replaces QLabel's own painting. The gradient spans only the text's advance, not the widget,
    // so the whole white-to-end range falls across the glyphs: in a 900 px label with 400 px of
    // text it runs from x = 250 to 650.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(font());
        const qreal w = metrics.horizontalAdvance(text());
        const qreal left = (width() - w) / 2.0;
        QLinearGradient gradient(QPointF(left, 0), QPointF(left + w, 0));
        gradient.setColorAt(0, theme::white);
        gradient.setColorAt(1, theme::welcomeGradientEnd);
        // drawText colours glyphs with the pen, so the gradient is given as the pen's brush.
        p.setPen(QPen(QBrush(gradient), 1));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Size is given in pixels and converted to points; the colour goes through the WindowText palette
// role. The label is owned by the parent passed in.
QLabel* textLabel(const QString& text, double px, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSizeF(theme::pxToPt(px));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    return label;
}

}  // namespace

// --- Missing-tools notice ------------------------------------------------------

bool _ToolsNotice::isNeeded(const ToolStatus& status) { return !status.popplerAvailable || !status.ocrAvailable; }

// With both tools missing this gives "Some features are unavailable: page previews, PNG export,
// redaction, OCR."; with none missing the list is empty, so refresh only builds a notice when
// isNeeded holds.
QString _ToolsNotice::headline(const ToolStatus& status) {
    QStringList missing;
    if (!status.popplerAvailable) missing << QStringLiteral("page previews, PNG export, redaction");
    if (!status.ocrAvailable) missing << QStringLiteral("OCR");
    return QStringLiteral("Some features are unavailable: ") + missing.join(QStringLiteral(", ")) + QStringLiteral(".");
}

// Package names are joined with spaces, e.g. "poppler tesseract", and installHint turns them into
// the displayed install text.
QString _ToolsNotice::hint(const ToolStatus& status) {
    QStringList tools;
    if (!status.popplerAvailable) tools << QStringLiteral("poppler");
    if (!status.ocrAvailable) tools << QStringLiteral("tesseract");
    return NativePdfService::installHint(tools.join(QLatin1Char(' ')));
}

_ToolsNotice::_ToolsNotice(const ToolStatus& status, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ToolsNotice"));
    // The selector names the object, so the tinted background and border apply to this frame only
    // and not to the labels inside it.
    setStyleSheet(QStringLiteral("#ToolsNotice { background: %1; border: 1px solid %2; border-radius: 12px; }")
                      .arg(theme::css(theme::withOpacity(theme::warning, 0.08)),
                           theme::css(theme::withOpacity(theme::warning, 0.35))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(icons::pixmap(QStringLiteral("warning_amber"), 22, theme::warning, devicePixelRatioF()));
    // Top alignment keeps the icon beside the first line when the headline wraps onto several
    // lines.
    icon->setAlignment(Qt::AlignTop);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* lead = textLabel(headline(status), 14, theme::white, this);
    lead->setObjectName(QStringLiteral("ToolsNoticeHeadline"));
    QFont bold = lead->font();
    bold.setBold(true);
    lead->setFont(bold);
    lead->setWordWrap(true);
    texts->addWidget(lead);
    auto* detail = textLabel(hint(status), 12.5, theme::textMuted, this);
    detail->setObjectName(QStringLiteral("ToolsNoticeHint"));
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    texts->addWidget(detail);
    // Stretch 1 gives the text column all remaining width, which word wrap then uses.
    row->addLayout(texts, 1);
    // Screen readers get the same headline and hint that are shown.
    setAccessibleName(lead->text());
    setAccessibleDescription(detail->text());
}

// --- Welcome page --------------------------------------------------------------

const QList<_Feature>& WelcomeView::features() {
    // Built once on first call; every caller gets the same list, and its order is the order of the
    // cards.
    static const QList<_Feature> list = {
        {QStringLiteral("layers"), QStringLiteral("Organise pages"),
         QStringLiteral("Merge, extract, rotate, delete, reorder and insert.")},
        {QStringLiteral("border_color"), QStringLiteral("Annotate"),
         QStringLiteral("Highlight, underline and strike through.")},
        {QStringLiteral("sticky_note_2"), QStringLiteral("Notes"), QStringLiteral("Sticky notes placed wherever you click.")},
        {QStringLiteral("draw"), QStringLiteral("Sign"), QStringLiteral("Draw a signature and place it on the page.")},
        {QStringLiteral("approval"), QStringLiteral("Stamps"),
         QStringLiteral("13 rubber stamps: APPROVED, DRAFT, VOID and more.")},
        {QStringLiteral("checklist"), QStringLiteral("Forms"),
         QStringLiteral("Fill text fields, checkboxes and dropdowns, then flatten.")},
        {QStringLiteral("lock"), QStringLiteral("Protect"),
         QStringLiteral("AES-256 encryption with print and copy permissions.")},
        {QStringLiteral("branding_watermark"), QStringLiteral("Watermark"),
         QStringLiteral("Diagonal text across every page.")},
        {QStringLiteral("compress"), QStringLiteral("Compress"), QStringLiteral("Re-save at the best compression.")},
        {QStringLiteral("article"), QStringLiteral("Extract text"), QStringLiteral("Copy it or export it as .txt.")},
        {QStringLiteral("document_scanner"), QStringLiteral("OCR"),
         QStringLiteral("Recognise text in scanned documents.")},
        {QStringLiteral("image"), QStringLiteral("Export"), QStringLiteral("Every page as a PNG.")},
        {QStringLiteral("history"), QStringLiteral("Versions"),
         QStringLiteral("Undo, redo and jump back to any earlier state.")},
    };
    return list;
}

// widgetResizable makes the page follow the viewport width, which the centring stretches need; no
// widget fills its background, so the window's own background shows through.
WelcomeView::WelcomeView(std::function<void()> onOpen, QWidget* parent) : QWidget(parent), _onOpen(std::move(onOpen)) {
    setObjectName(QStringLiteral("WelcomeView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(page);
    centring->setContentsMargins(32, 40, 32, 40);
    auto* content = new QWidget(page);
    content->setMaximumWidth(maxContentWidth);
    // The column takes the width up to its maximum; the stretches share the rest.
    centring->addStretch(1);
    // With a 1400 px viewport and 32 px side margins, 1336 px are free: the content stops at 940
    // and each stretch gets 198.
    centring->addWidget(content, 1000);
    centring->addStretch(1);
    scroll->setWidget(page);

    _column = new QVBoxLayout(content);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    // Centred at its fixed 180 px size instead of stretched across the column.
    _column->addWidget(new MarkWithGlow(content), 0, Qt::AlignHCenter);
    _column->addSpacing(4);
    _column->addWidget(new GradientTitle(QStringLiteral("Welcome to Vellumor"), content));
    _column->addSpacing(8);
    auto* pitch = textLabel(QStringLiteral("The professional Swiss army knife for your PDF documents"), 15.5,
                            theme::textMuted, content);
    pitch->setAlignment(Qt::AlignCenter);
    pitch->setWordWrap(true);
    _column->addWidget(pitch);
    _column->addSpacing(24);

    _openButton = new QPushButton(icons::icon(QStringLiteral("folder_open"), theme::white, 20),
                                  QStringLiteral("Open a PDF"), content);
    _openButton->setProperty("role", QStringLiteral("primary"));
    _openButton->setMinimumHeight(42);
    _openButton->setCursor(Qt::PointingHandCursor);
    QFont buttonFont = _openButton->font();
    buttonFont.setPointSizeF(theme::pxToPt(15));
    buttonFont.setWeight(QFont::DemiBold);
    _openButton->setFont(buttonFont);
    _openButton->setStyleSheet(QStringLiteral("QPushButton { padding: 8px 22px; border-radius: 10px; }"));
    // _onOpen may be empty, so it is checked before the call; using this as the context ends the
    // connection when the view is destroyed.
    connect(_openButton, &QPushButton::clicked, this, [this] {
        if (_onOpen) _onOpen();
    });
    _column->addWidget(_openButton, 0, Qt::AlignHCenter);
    _column->addSpacing(10);
    auto* drop = textLabel(QStringLiteral("or drop a PDF anywhere on this window"), 12.5, theme::textMuted, content);
    drop->setAlignment(Qt::AlignCenter);
    _column->addWidget(drop);
    _column->addSpacing(28);
    // Ten items precede this point (five widgets, five spacings), so the slot is 10; nothing
    // before it ever changes, so the index stays valid across refreshes.
    _noticeSlot = _column->count();  // the notice goes here when needed

    auto* heading = textLabel(QStringLiteral("Everything you can do"), 17, theme::text, content);
    QFont headingFont = heading->font();
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    _column->addWidget(heading);
    _column->addSpacing(14);

    auto* grid = new QWidget(content);
    auto* flow = new FlowLayout(grid, 12);
    // Cards are kept in _cards in the same order as features().
    for (const _Feature& feature : features()) {
        auto* card = new _FeatureCard(feature, grid);
        flow->addWidget(card);
        _cards.append(card);
    }
    _column->addWidget(grid);
    // Pushes everything to the top when the page is taller than its contents.
    _column->addStretch(1);
}

// The first call always builds, since _shownStatus starts empty; later calls compare the whole
// ToolStatus.
void WelcomeView::refresh(const ToolStatus& tools) {
    // The notice is rebuilt only when what it would say changed.
    if (_shownStatus && *_shownStatus == tools) return;
    _shownStatus = tools;
    const bool needed = _ToolsNotice::isNeeded(tools);
    // _notice is a QPointer, so it is null when no notice was ever shown and becomes null again
    // once the old one is deleted here.
    if (_notice) {
        _column->removeWidget(_notice);
        // The spacing item that followed the notice goes with it.
        delete _column->takeAt(_noticeSlot);
        delete _notice;
    }
    if (!needed) return;
    // Parented to the content widget, the same parent as the open button, so the notice belongs to
    // the column's widget.
    _notice = new _ToolsNotice(tools, _openButton->parentWidget());
    _column->insertWidget(_noticeSlot, _notice);
    // The notice and its 28 px spacing are exactly the two items the removal branch takes back
    // out.
    _column->insertSpacing(_noticeSlot + 1, 28);
}

}  // namespace vellumor
