/*
 * Shows a modal offer of a newer release built from an AppRelease: a heading with the version,
 * optional scrolling notes, an optional download size, and the Later and Download buttons. Only
 * Download sets _download before accepting; Later, closing or Escape leave it false. ask runs the
 * dialog on the stack with exec and returns that flag.
 */
#include "widgets/update_available_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "main/theme.h"

namespace vellumor {

namespace {

// Makes a wrapping plain-text label at a pixel size, in demi-bold when asked, in the given text
// colour; every text line of the dialog comes from here.
QLabel* plainLabel(const QString& text, double px, bool bold, const QColor& colour) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);  // feed texts are never markup
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(theme::pxToPt(px));
    if (bold) font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

}  // namespace

UpdateAvailableDialog::UpdateAvailableDialog(const AppRelease& release, QWidget* parent) : QDialog(parent) {
    const QString title = QStringLiteral("Vellumor ") + release.version + QStringLiteral(" is available");
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);

    QLabel* heading = plainLabel(title, 18, true, theme::text);
    heading->setObjectName(QStringLiteral("updateTitle"));
    // The fixed width makes a long title wrap at the content width instead of widening the dialog.
    heading->setFixedWidth(contentWidth);
    column->addWidget(heading);

    // The notes heading and the notes box appear only when the release has notes.
    if (!release.notes.isEmpty()) {
        QLabel* whatsNew = plainLabel(QStringLiteral("What's new"), 12, true, theme::textMuted);
        whatsNew->setObjectName(QStringLiteral("updateNotesHeading"));
        column->addWidget(whatsNew);
        auto* notes = new QPlainTextEdit;
        notes->setObjectName(QStringLiteral("updateNotes"));
        notes->setReadOnly(true);
        notes->setPlainText(release.notes);
        notes->setAccessibleName(QStringLiteral("What's new"));
        notes->setFixedWidth(contentWidth);
        // Past 240 pixels the notes scroll instead of growing the dialog.
        notes->setMaximumHeight(240);
        notes->setFrameShape(QFrame::NoFrame);
        // Line height 1.5 over the whole text.
        QTextCursor cursor(notes->document());
        // Runs after setPlainText so the selection covers the blocks that now exist; merging
        // changes only the line height and keeps the rest of each block's format.
        cursor.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        cursor.mergeBlockFormat(format);
        column->addWidget(notes);
    }

    const QString size = release.sizeLabel();
    // An empty size label drops the line entirely.
    if (!size.isEmpty()) {
        QLabel* sizeLine = plainLabel(QStringLiteral("Download is ") + size + QStringLiteral("."), 12, false,
                                      theme::textMuted);
        sizeLine->setObjectName(QStringLiteral("updateSize"));
        column->addWidget(sizeLine);
    }

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* later = new QPushButton(QStringLiteral("Later"));
    later->setProperty("role", "text");
    later->setAutoDefault(false);
    connect(later, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(later);
    auto* download = new QPushButton(QStringLiteral("Download"));
    download->setProperty("role", "primary");
    // Download is the default button, so Enter chooses it; Later never takes that role because its
    // auto-default is off.
    download->setDefault(true);
    connect(download, &QPushButton::clicked, this, [this] {
        _download = true;
        accept();
    });
    row->addWidget(download);
    column->addLayout(row);
    download->setFocus();
}

bool UpdateAvailableDialog::ask(const AppRelease& release, QWidget* parent) {
    UpdateAvailableDialog dialog(release, parent);
    dialog.exec();
    return dialog.downloadChosen();
}

}  // namespace vellumor
