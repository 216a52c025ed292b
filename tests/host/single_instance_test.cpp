// One running Vellumor: the lock decides who runs, a later launch hands its
// files over (absolute, held until the editor is ready), malformed messages
// are dropped unanswered, a dead instance's lock is taken over; and the real
// program run twice.
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <gtest/gtest.h>

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "host/host_window.h"
#include "host/open_file_channel.h"
#include "host/single_instance.h"
#include "support/await.h"
#include "support/pdf_factory.h"

using host::OpenRequest;
using host::SingleInstance;

namespace {

// Runs a blocking hand-over on another thread while this one serves it.
bool forwardWhileServing(const QString& socketPath, const OpenRequest& request, int timeoutMs = 3000) {
    // forward blocks its calling thread until the hand-over completes or times out. The listening
    // SingleInstance lives on this thread, so forward runs on a pool thread while qWaitFor pumps
    // this thread's events; run here, it would wait on a server that never gets to run.
    QFuture<bool> sent = QtConcurrent::run([=] { return SingleInstance::forward(socketPath, request, timeoutMs); });
    // The wait allows two seconds beyond forward's own timeout. A stuck forward is reported as
    // failure instead of blocking on result().
    if (!QTest::qWaitFor([&] { return sent.isFinished(); }, timeoutMs + 2000)) return false;
    return sent.result();
}

}  // namespace

TEST(SingleInstance, TheFirstRunsAndLaterLaunchesHandTheirFilesOver) {
    QTemporaryDir runtime;
    SingleInstance first(runtime.path());
    ASSERT_TRUE(first.tryLock());
    ASSERT_TRUE(first.listen());
    // After listen, the runtime folder must be unreadable by group and others. The mask keeps just
    // those two read bits and expects neither set.
    EXPECT_EQ(QFile::permissions(runtime.path()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    SingleInstance second(runtime.path());
    // The second instance shares the runtime folder, so it finds the lock held and must hand over
    // instead.
    EXPECT_FALSE(second.tryLock()) << "one running instance per user";

    // The spy records one entry per accepted hand-over, with the OpenRequest as its first
    // argument. Its size therefore shows exactly how many messages got through.
    QSignalSpy requests(&first, &SingleInstance::openRequested);
    // The later launch names files relative to its own working folder.
    const QStringList paths = host::openRequestPaths(
        {QStringLiteral("vellumor"), QStringLiteral("a.pdf"), QStringLiteral("../b b.pdf")}, QStringLiteral("/home/u/docs"));
    // The test expects the signal to have been emitted by the time forward returns true, because
    // the count is checked at once.
    EXPECT_TRUE(forwardWhileServing(second.socketPath(), {paths, "token-123"}));
    ASSERT_EQ(requests.size(), 1);
    const auto received = requests.at(0).at(0).value<OpenRequest>();
    // openRequestPaths drops the first argument, the program name, and resolves the rest against
    // the given folder. "a.pdf" becomes /home/u/docs/a.pdf, and "../b b.pdf" collapses to
    // /home/u/b b.pdf with its space kept.
    EXPECT_EQ(received.paths, (QStringList{QStringLiteral("/home/u/docs/a.pdf"), QStringLiteral("/home/u/b b.pdf")}));
    // The activation token arrives as the same bytes that were sent.
    EXPECT_EQ(received.activationToken, QByteArray("token-123"));

    // Without files a launch only raises the running window.
    EXPECT_TRUE(forwardWhileServing(second.socketPath(), {{}, {}}));
    ASSERT_EQ(requests.size(), 2);
    // An empty request is still delivered, and it still emits openRequested.
    EXPECT_TRUE(requests.at(1).at(0).value<OpenRequest>().paths.isEmpty());

    // Once the running one stops listening, a launch gets no answer.
    first.stopListening();
    // Once listening has stopped, forward must fail. The short 300 ms timeout keeps the test
    // quick, and the helper adds its usual two-second margin.
    EXPECT_FALSE(forwardWhileServing(second.socketPath(), {paths, {}}, 300));
}

TEST(SingleInstance, MalformedMessagesAreDroppedUnanswered) {
    QTemporaryDir runtime;
    SingleInstance running(runtime.path());
    ASSERT_TRUE(running.tryLock());
    ASSERT_TRUE(running.listen());
    QSignalSpy requests(&running, &SingleInstance::openRequested);

    // Encoding accepts a relative path, so this frame is well formed except for its content, and
    // only the receiving side can refuse it.
    QByteArray relative = SingleInstance::encode({{QStringLiteral("relative.pdf")}, {}});
    QByteArray wrongMagic = SingleInstance::encode({{QStringLiteral("/a.pdf")}, {}});
    // Changing one byte of the marker keeps the length and size intact, so only the marker check
    // can catch this frame.
    wrongMagic.replace("VLMR-OPEN", "VLMR-OPEX");
    QByteArray trailing = SingleInstance::encode({{QStringLiteral("/a.pdf")}, {}});
    trailing.append('x');
    // The length is a big-endian four-byte prefix, so byte 3 is its lowest byte. Adding one makes
    // the declared length cover the appended byte, and the frame arrives complete with one extra
    // byte at the end.
    trailing[3] = char(trailing[3] + 1);  // the length covers the extra byte
    QByteArray huge;
    {
        QDataStream out(&huge, QIODevice::WriteOnly);
        // Only the four-byte prefix is sent, declaring one byte more than maxMessageBytes. The
        // server has to refuse from the prefix alone, because no body follows.
        out << quint32(SingleInstance::maxMessageBytes + 1);
    }
    const QList<QPair<const char*, QByteArray>> messages = {
        {"garbage", QByteArray("\x00\x00\x00\x05hello", 9)},
        {"relative path", relative},
        {"wrong magic", wrongMagic},
        {"trailing bytes", trailing},
        {"too long", huge},
    };
    for (const auto& [what, bytes] : messages) {
        // Each malformed frame gets its own connection, so one rejection cannot hide the next.
        QLocalSocket socket;
        socket.connectToServer(running.socketPath());
        ASSERT_TRUE(socket.waitForConnected(2000)) << what;
        socket.write(bytes);
        socket.flush();
        QByteArray answer;
        (void)QTest::qWaitFor([&] {
            // Reading on every poll collects anything the server writes before it hangs up. The
            // wait ends when the connection closes, or after two seconds.
            answer += socket.readAll();
            return socket.state() == QLocalSocket::UnconnectedState;
        }, 2000);
        EXPECT_TRUE(answer.isEmpty()) << what;
        // Every malformed frame must end with no reply and a closed connection, and none of them
        // may emit openRequested.
        EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState) << what << ": the connection is closed";
    }
    EXPECT_EQ(requests.size(), 0);

    // A frame that never completes is cut off after the read limit.
    QLocalSocket slow;
    slow.connectToServer(running.socketPath());
    ASSERT_TRUE(slow.waitForConnected(2000));
    // The first ten bytes of a valid frame promise more than is sent. The server must drop the
    // connection after readTimeoutMs, and the wait allows two seconds beyond that.
    slow.write(SingleInstance::encode({{QStringLiteral("/a.pdf")}, {}}).left(10));
    slow.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.state() == QLocalSocket::UnconnectedState; },
                                SingleInstance::readTimeoutMs + 2000));
    EXPECT_EQ(requests.size(), 0);

    // The server still answers a good message afterwards.
    EXPECT_TRUE(forwardWhileServing(running.socketPath(), {{QStringLiteral("/a.pdf")}, {}}));
    EXPECT_EQ(requests.size(), 1);
}

TEST(SingleInstance, ADeadInstancesLockAndSocketAreTakenOver) {
    QTemporaryDir runtime;
    // What a killed process leaves: its lock file naming a process that is gone, and its socket file.
    {
        // The lock file is written by hand as three lines: a process id, the application name and
        // this machine's host name.
        QFile stale(QDir(runtime.path()).filePath(QStringLiteral("vellumor.lock")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        // The test relies on 999999 being a process id that is not running. With the name and host
        // matching this process, the missing process is what marks the lock as left behind.
        stale.write("999999\n" + QCoreApplication::applicationName().toUtf8() + "\n" +
                    QSysInfo::machineHostName().toUtf8() + "\n");
    }
    SingleInstance next(runtime.path());
    // Taking over must work both for the lock and for listening on the socket path.
    EXPECT_TRUE(next.tryLock());
    EXPECT_TRUE(next.listen());
}

TEST(OpenFileService, FilesAreHeldUntilTheEditorIsReadyThenSentWithOpen) {
    // join links the two messengers in-process, so a call made on the app end reaches handlers
    // registered on the host end, and the other way round.
    channel::BinaryMessenger hostEnd;
    channel::BinaryMessenger appEnd;
    channel::BinaryMessenger::join(&hostEnd, &appEnd);
    // The file list given at registration stands for files from the command line; like deliveries,
    // it waits for the editor's ready call.
    auto service = host::registerOpenFileChannel(&hostEnd, {QStringLiteral("/cmd.pdf")});
    channel::MethodChannel editor(host::kOpenFileChannel, &appEnd);
    QList<QStringList> opened;
    editor.setMethodCallHandler([&opened](const channel::MethodCall& call, std::unique_ptr<channel::MethodResult> r) {
        if (call.method == QLatin1String("open")) opened << call.arguments.toStringList();
        // Every call is answered with success, so the host side's pending calls complete.
        r->success();
    });

    service->deliver({QStringLiteral("/early.pdf")});
    // Before ready, a delivery is queued and no open call goes out.
    EXPECT_TRUE(opened.isEmpty()) << "the editor is not listening yet";
    const QStringList ready = testing_support::await(editor.invokeMethod(QStringLiteral("ready"))).toStringList();
    // The reply to ready holds every file queued so far, the registration list first and then
    // deliveries in arrival order.
    EXPECT_EQ(ready, (QStringList{QStringLiteral("/cmd.pdf"), QStringLiteral("/early.pdf")}));

    service->deliver({QStringLiteral("/late.pdf")});
    // After ready, a delivery goes out as an open call. Because the call arrives asynchronously,
    // the test polls for up to two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }, 2000));
    EXPECT_EQ(opened.at(0), QStringList{QStringLiteral("/late.pdf")});
}

TEST(HostWindow, BringToFrontRestoresAMinimisedWindow) {
    host::HostWindow window;
    window.show();
    window.setWindowState(Qt::WindowMinimized);
    // The token is an arbitrary string; only the restored window state is checked.
    window.bringToFront("token");
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}

#ifdef VELLUMOR_HOST_PROGRAM
TEST(SingleInstanceProgram, ASecondLaunchHandsOverAndAKilledOneIsReplaced) {
    // The real program runs as separate processes with private runtime and app-data folders, so
    // its lock, socket and session file never touch the user's own.
    QTemporaryDir scratch;
    const QString runtime = scratch.filePath(QStringLiteral("runtime"));
    const QString appData = scratch.filePath(QStringLiteral("appdata"));
    QDir().mkpath(runtime);
    QDir().mkpath(appData);
    // The runtime folder is limited to its owner, as a per-user runtime folder would be.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // offscreen lets the program start without a display. XDG_RUNTIME_DIR moves the lock and
    // socket into scratch, which is where the socket path below is built, and APPDATA moves the
    // session file read later.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("APPDATA"), appData);
    const QString socket = QDir(runtime).filePath(QStringLiteral("vellumor.socket"));
    const auto launch = [&](QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        // Working in scratch lets the second launch name its file relative to that folder.
        process.setWorkingDirectory(scratch.path());
        process.start(QStringLiteral(VELLUMOR_HOST_PROGRAM), arguments);
        return process.waitForStarted(10000);
    };

    QProcess first;
    ASSERT_TRUE(launch(first, {}));
    // The socket file appearing is the sign that the first instance has started listening.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(socket); }, 20000)) << "the first one listens";

    QFile document(scratch.filePath(QStringLiteral("handed over.pdf")));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write(testing_support::makeNumberedPdf(2));
    document.close();
    QProcess second;
    ASSERT_TRUE(launch(second, {QStringLiteral("handed over.pdf")}));  // relative to its working folder
    ASSERT_TRUE(second.waitForFinished(15000)) << "a later launch hands over and leaves";
    // The second launch must exit normally with code 0 while the first keeps running.
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    // The running one opened it: its session now lists the file.
    const QString sessionPath = QDir(appData).filePath(QStringLiteral("Vellumor/session.json"));
    const auto sessionText = [&] {
        QFile file(sessionPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The running instance's session file is the visible proof that it opened the handed-over
    // file. It is polled until it lists the absolute path, and on timeout its text is printed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sessionText().contains(QFileInfo(document).absoluteFilePath()); }, 20000))
        << sessionText().toStdString();

    first.kill();  // SIGKILL: the lock and the socket file stay behind
    ASSERT_TRUE(first.waitForFinished(10000));
    const auto answers = [&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        // A 200 ms connect attempt tells whether anything is listening behind the socket path.
        return probe.waitForConnected(200);
    };
    EXPECT_FALSE(answers()) << "nobody listens behind the dead one's socket file";

    QProcess third;
    ASSERT_TRUE(launch(third, {}));
    EXPECT_TRUE(QTest::qWaitFor(answers, 20000)) << "the next launch takes over the dead one's lock and listens";
    // waitForFinished returning false after one second means the third launch kept running instead
    // of exiting.
    EXPECT_FALSE(third.waitForFinished(1000)) << "it runs rather than handing over to nobody";
    third.terminate();
    // terminate asks the program to stop; if it is still running after ten seconds it is killed,
    // and waited for again so no process outlives the test.
    if (!third.waitForFinished(10000)) third.kill();
    third.waitForFinished(5000);
}
#endif
