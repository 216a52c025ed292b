// The system keyring when it cannot serve: locked (and the unlock prompt
// dismissed, as it is without a display) or not running at all. Each case runs
// a child program in a D-Bus session of its own, so the shared test keyring
// stays unlocked for the tests running beside it. Also checks that a secret
// written, read and refused shows up in no output and no file.
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The messages the child prints when the keyring cannot be reached or is locked.
const QString kUnavailable =
    QStringLiteral("No system keyring is running. Start GNOME Keyring or KWallet, then try again.");
const QString kLocked = QStringLiteral("The system keyring is locked. Unlock it, then try again.");

struct ChildRun {
    QStringList lines;  // standard output, line by line
    QByteArray output;  // standard output and error together
};

class KeyringStates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_root.isValid());
        for (const char* folder : {"data", "config", "appdata", "runtime", "cache"})
            ASSERT_TRUE(QDir(_root.path()).mkpath(QString::fromLatin1(folder)));
        // The runtime folder is owner-only, as XDG_RUNTIME_DIR expects.
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const char* folder) const { return _root.path() + u'/' + QString::fromLatin1(folder); }

    // A private environment: settings, data and the keyring's files in the
    // temporary folder, no display (so an unlock prompt is dismissed).
    QProcessEnvironment environment() const {
        // Starts from the test's own environment so PATH and similar settings still reach the
        // child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        env.insert(QStringLiteral("APPDATA"), path("appdata"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Writes `secret` to the child's standard input and then closes it, so the child sees end of
    // input. `lines` comes from standard output only, without empty lines; `output` adds standard
    // error for the leak check and failure messages. The EXPECTs do not abort, so a child that
    // failed to start still yields an empty run.
    ChildRun run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                 const QByteArray& secret) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(program, arguments);
        EXPECT_TRUE(child.waitForStarted(10000)) << program.toStdString() << " did not start";
        child.write(secret);
        child.closeWriteChannel();
        // A hang guard only: the outcomes come back promptly.
        EXPECT_TRUE(child.waitForFinished(90000)) << "the child did not finish";
        ChildRun result;
        const QByteArray out = child.readAllStandardOutput();
        result.output = out + child.readAllStandardError();
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty()) result.lines << QString::fromUtf8(line);
        return result;
    }

    // The child in a new session bus with a new, unlocked keyring.
    ChildRun runWithOwnKeyring(const QString& mode, const QString& name, const QByteArray& secret) {
        // sh -c sets $0 to the first argument after the script, so $0 is the child program, $1 the
        // mode and $2 the name. The daemon reads its unlock password from printf's pipe, then exec
        // replaces the shell with the child, which inherits the secret on standard input.
        // dbus-run-session gives it a private bus.
        const QString script = QStringLiteral(
            "printf %s vellumor-child-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
            "exec \"$0\" \"$1\" \"$2\"");
        return run(QStringLiteral("dbus-run-session"),
                   {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                    QStringLiteral(VELLUMOR_KEYRING_CHILD), mode, name},
                   environment(), secret);
    }

    // A new UUID per run, so no earlier run's item can interfere.
    static QString uniqueName() { return QStringLiteral("child ") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

    QTemporaryDir _root;
};

}  // namespace

// read, write and delete each report the locked message instead of reading as empty or succeeding,
// while available stays true because a keyring is running.
TEST_F(KeyringStates, LockedKeyringIsReportedNotTakenForNothingStored) {
    const ChildRun child = runWithOwnKeyring(QStringLiteral("locked"), uniqueName(), "pässwörd 🔑");
    EXPECT_EQ(child.lines, QStringList({
                               QStringLiteral("write while unlocked: ok"),
                               QStringLiteral("lock: ok"),
                               QStringLiteral("read: failed: ") + kLocked,
                               QStringLiteral("write: failed write_failed: ") + kLocked,
                               QStringLiteral("delete: failed: ") + kLocked,
                               QStringLiteral("available: true"),
                           }))
        << child.output.toStdString();
}

TEST_F(KeyringStates, NoSessionBusMeansNoKeyringAndNoAvailability) {
    QProcessEnvironment env = environment();
    // Points the session bus at a socket that does not exist, and the child runs without
    // dbus-run-session, so no keyring can answer.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + path("runtime") + "/no-bus");
    const ChildRun child =
        run(QStringLiteral(VELLUMOR_KEYRING_CHILD), {QStringLiteral("unavailable"), uniqueName()}, env, "secret");
    EXPECT_EQ(child.lines, QStringList({
                               QStringLiteral("read: failed: ") + kUnavailable,
                               QStringLiteral("write: failed write_failed: ") + kUnavailable,
                               QStringLiteral("delete: failed: ") + kUnavailable,
                               QStringLiteral("available: false"),
                           }))
        << child.output.toStdString();
}

TEST_F(KeyringStates, SecretsStayOutOfOutputAndFiles) {
    // A fresh UUID marker means any match can only come from this run.
    const QByteArray marker = "marker-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const ChildRun child = runWithOwnKeyring(QStringLiteral("leak"), uniqueName(), marker);
    EXPECT_EQ(child.lines, QStringList({
                               QStringLiteral("write: ok"),
                               QStringLiteral("read: matches"),
                               QStringLiteral("write too long: failed write_failed: The system keyring refused to "
                                              "store it (longer than 2,560 bytes)."),
                               QStringLiteral("available: true"),
                           }))
        << child.output.toStdString();
    // Covers standard output and standard error together.
    EXPECT_FALSE(child.output.contains(marker)) << "a console line shows the secret";

    int files = 0;
    // Searches every file, hidden ones and subfolders included, in the data, config and appdata
    // folders.
    for (const char* folder : {"data", "config", "appdata"}) {
        QDirIterator it(path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            EXPECT_FALSE(file.readAll().contains(marker)) << file.fileName().toStdString() << " holds the secret";
            ++files;
        }
    }
    // At least one file must have been scanned, so the search was not vacuous.
    EXPECT_GT(files, 0) << "the keyring's own file was written under XDG_DATA_HOME";
}
