// "Open PDFs with Vellumor" with the real xdg-mime, in a private desktop
// setup (temporary config and data folders, no desktop session named): the
// first run makes Vellumor the default, the second says it already is, and
// without an installed entry the row is disabled with its hint. The desktop
// entry the build configures passes desktop-file-validate.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/default_pdf_app.h"
#include "screens/editor_screen.h"
#include "screens/editor_shell.h"
#include "widgets/document_search_bar.h"
#include "services/native_pdf_service.h"
#include "support/fake_window.h"
#include "widgets/app_toast.h"
#include "widgets/toast_card.h"
#include "widgets/tools_sidebar.h"

using namespace vellumor;

namespace {

// Sets environment variables for the life of the object, then puts them back.
class ScopedEnvironment {
public:
    // Records the variable's original state before the first change, then sets it.
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    // Restores each recorded variable: one that existed gets its old value back, one that did not
    // is unset again.
    ~ScopedEnvironment() {
        for (const auto& [name, value] : _saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
    }

private:
    // Only the first call for a name records anything, so after several set or unset calls the
    // destructor still restores the value from before the first change.
    void remember(const char* name) {
        for (const auto& saved : _saved)
            if (saved.first == name) return;
        _saved.append({name, qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt});
    }
    QList<QPair<QByteArray, std::optional<QByteArray>>> _saved;
};

QString readText(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty string, which the desktop entry test treats as a failure.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList toasts() {
    QStringList out;
    // Collects the message of every toast card currently shown.
    for (ToastCard* card : AppToast::cards()) out << card->message();
    return out;
}

}  // namespace

TEST(DefaultPdfApp, MakesVellumorTheDefaultWithXdgMime) {
    // The real xdg-mime is needed; without it the test is skipped.
    if (!NativePdfService::_toolPath(QStringLiteral("xdg-mime"))) GTEST_SKIP() << "xdg-utils is not installed";
    QTemporaryDir home;
    ScopedEnvironment environment;
    const QString config = home.filePath(QStringLiteral("config"));
    const QString data = home.filePath(QStringLiteral("data"));
    QDir().mkpath(config);
    QDir().mkpath(data + QStringLiteral("/applications"));
    // Config and data homes point into the temporary folder, and the system folder lists point at
    // paths that do not exist, so only files written by this test count.
    environment.set("XDG_CONFIG_HOME", config.toUtf8());
    environment.set("XDG_DATA_HOME", data.toUtf8());
    environment.set("XDG_CONFIG_DIRS", home.filePath(QStringLiteral("no-config")).toUtf8());
    environment.set("XDG_DATA_DIRS", home.filePath(QStringLiteral("no-data")).toUtf8());
    // Unsets the desktop session variables, so xdg-mime sees no desktop session named.
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        environment.unset(desktop);

    // Another viewer is installed and is the default for PDF files.
    {
        QFile other(data + QStringLiteral("/applications/other-viewer.desktop"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nType=Application\nName=Other viewer\nExec=true %F\nMimeType=application/pdf;\n");
        QFile list(config + QStringLiteral("/mimeapps.list"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        // A user-level mimeapps.list makes the other viewer the current default for PDF.
        list.write("[Default Applications]\napplication/pdf=other-viewer.desktop\n");
    }

    testing_support::FakeWindow window;
    EditorScreen editor(AppHost{&window, nullptr});
    editor.resize(1280, 860);
    editor.show();
    // Refreshes the editor before each lookup, so the tile reflects the files as they are at that
    // moment.
    const auto row = [&] {
        editor.refresh();
        return editor._shell->sidebar()->tile(QStringLiteral("Open PDFs with Vellumor"));
    };

    // Not installed: the row says what it needs.
    EXPECT_FALSE(DefaultPdfApp::available());
    EXPECT_FALSE(row()->isEnabled());
    EXPECT_EQ(row()->toolTip(), QStringLiteral("Needs an installed Vellumor and xdg-utils"));

    // Installed: the configured entry, naming the program where this build put it
    // (xdg-mime passes over entries whose program does not exist).
    {
        QString entry = readText(QStringLiteral(VELLUMOR_DESKTOP_ENTRY));
        // The lookbehind also matches after "TryExec=", so both lines come to name the host
        // program: "Exec=/usr/bin/vellumor %F" becomes Exec=, the build's program path, then "
        // %F".
        const QRegularExpression installed(QStringLiteral("(?<=Exec=)/\\S+/vellumor"));
        entry.replace(installed, QStringLiteral(VELLUMOR_HOST_PROGRAM));
        QFile file(data + QStringLiteral("/applications/vellumor.desktop"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.toUtf8());
    }
    EXPECT_TRUE(DefaultPdfApp::available());
    EXPECT_TRUE(row()->isEnabled());

    // The default is set asynchronously; the result shows up only as a toast, hence the wait of up
    // to 20 seconds.
    editor._shell->_setDefaultPdfApp();
    ASSERT_TRUE(QTest::qWaitFor([] { return toasts().contains(QStringLiteral("PDFs now open in Vellumor.")); }, 20000))
        << toasts().join(" | ").toStdString();
    // xdg-mime must have written the new default into the private mimeapps.list.
    EXPECT_TRUE(readText(config + QStringLiteral("/mimeapps.list")).contains(QStringLiteral("application/pdf=vellumor.desktop")))
        << readText(config + QStringLiteral("/mimeapps.list")).toStdString();

    // Clears the first toast, so the next wait can only be satisfied by the second run.
    AppToast::dismissAll();
    editor._shell->_setDefaultPdfApp();
    ASSERT_TRUE(
        QTest::qWaitFor([] { return toasts().contains(QStringLiteral("Vellumor already opens PDFs by default.")); }, 20000))
        << toasts().join(" | ").toStdString();
    AppToast::dismissAll();
}

TEST(DesktopEntry, TheConfiguredEntryIsValidAndNamesTheInstalledProgram) {
    const QString entry = readText(QStringLiteral(VELLUMOR_DESKTOP_ENTRY));
    ASSERT_FALSE(entry.isEmpty());
    // The Exec line must be exactly an absolute path ending in /vellumor followed by %F; the
    // captured path must match the TryExec line.
    const QRegularExpression exec(QStringLiteral("^Exec=(/\\S+/vellumor) %F$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = exec.match(entry);
    ASSERT_TRUE(match.hasMatch()) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nTryExec=") + match.captured(1) + QStringLiteral("\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=application/pdf;")));

    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // Validation needs desktop-file-validate; without it the structural checks above still ran.
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-utils is not installed";
    QProcess check;
    check.start(validate, {QStringLiteral(VELLUMOR_DESKTOP_ENTRY)});
    ASSERT_TRUE(check.waitForFinished(10000));
    // A non-zero exit prints the validator's output and errors.
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
}
