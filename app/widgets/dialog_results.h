#pragma once
// What the editor's option dialogs answer with (the dialogs themselves live in
// widgets/dialogs/). Kept apart so the editor's services can name them
// without pulling in any widget.
#include <QList>
#include <QMap>
#include <QString>

namespace vellumor {

// The form dialog's answer. Read-only fields are in the maps too, with their
// unchanged values; filling skips them.
struct FormResult {
    QMap<QString, QString> textValues;
    QMap<QString, bool> checkValues;
    QMap<QString, QString> comboValues;
    bool flatten = false;
};

// The OCR dialog's answer.
struct OcrOptions {
    QString language;  // a tesseract language code
    int dpi = 200;
};

// The watermark dialog's answer.
struct WatermarkResult {
    QString text;  // trimmed, never empty
    int opacity = 18;  // percent
};

// The password dialog's answer.
struct PasswordResult {
    QString password;  // exactly as typed, at least 6 characters
    bool allowPrinting = true;
    bool allowCopying = true;
};

// What the redaction confirmation shows.
struct RedactionConfirmation {
    QString selectedText;
    QList<int> pages;  // 1-based, ascending: the pages that become pictures
    int removedItems = 0;  // notes and form fields that mention the text
};

}  // namespace vellumor
