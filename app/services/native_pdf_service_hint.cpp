// The install hint: what to install, and how, when an outside program is missing.
#include <QStringList>

#include "services/install_hint.h"
#include "services/native_pdf_service.h"

namespace vellumor {

namespace {

// One family of outside programs as a Linux distribution packages it.
struct ToolFamily {
    QLatin1String name;              // as callers name it: "poppler"
    QStringList programs;            // missing when any of these is not found
    QStringList packages;            // what `apt install` needs
    QString phrase;                  // how the hint names the packages
};

const QList<ToolFamily>& families() {
    static const QList<ToolFamily> all = {
        {QLatin1String("poppler"),
         {QStringLiteral("pdftoppm"), QStringLiteral("pdfseparate"), QStringLiteral("pdfunite")},
         {QStringLiteral("poppler-utils")},
         QStringLiteral("poppler-utils")},
        {QLatin1String("tesseract"),
         {QStringLiteral("tesseract")},
         {QStringLiteral("tesseract-ocr"), QStringLiteral("tesseract-ocr-eng")},
         QStringLiteral("tesseract-ocr with tesseract-ocr-eng")},
        {QLatin1String("openssl"), {QStringLiteral("openssl")}, {QStringLiteral("openssl")}, QStringLiteral("openssl")},
    };
    return all;
}

bool isMissing(const ToolFamily& family) {
    for (const QString& program : family.programs)
        if (!NativePdfService::_toolPath(program)) return true;
    return false;
}

QString linuxHint(const QString& tools) {
    const QStringList named = tools.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<const ToolFamily*> wanted;
    for (const ToolFamily& family : families())
        if (named.contains(family.name)) wanted.append(&family);
    if (wanted.isEmpty()) return QStringLiteral("Install %1.").arg(tools);
    // Name only what this machine lacks; a message raised while every tool is
    // present (a tool that vanished since the search) still names them all.
    QList<const ToolFamily*> missing;
    for (const ToolFamily* family : wanted)
        if (isMissing(*family)) missing.append(family);
    if (missing.isEmpty()) missing = wanted;

    QStringList phrases;
    QStringList packages;
    for (const ToolFamily* family : missing) {
        phrases << family->phrase;
        packages << family->packages;
    }
    QString what;
    const bool poppler = missing.first()->name == QLatin1String("poppler");
    if (poppler && missing.size() > 1 && missing.at(1)->name == QLatin1String("tesseract")) {
        // poppler-utils serves most features; tesseract only adds OCR.
        phrases[1] = QStringLiteral("(and %1 for OCR)").arg(phrases[1]);
        what = phrases[0] + u' ' + phrases[1];
        if (phrases.size() > 2) what += QStringLiteral(" and ") + phrases.mid(2).join(QStringLiteral(" and "));
    } else {
        what = phrases.join(QStringLiteral(" and "));
    }
    return QStringLiteral("Install %1, for example with: sudo apt install %2").arg(what, packages.join(u' '));
}

}  // namespace

QString installHintFor(const QString& tools, HintPlatform platform) {
    if (platform == HintPlatform::linuxDistribution) return linuxHint(tools);
    return QStringLiteral("Install %1 and make sure it is on your PATH, or run scripts/bundle_native_tools.ps1 before "
                          "packaging.")
        .arg(tools);
}

QString NativePdfService::installHint(const QString& tools) {
#ifdef Q_OS_LINUX
    return installHintFor(tools, HintPlatform::linuxDistribution);
#else
    return installHintFor(tools, HintPlatform::windows);
#endif
}

}  // namespace vellumor
