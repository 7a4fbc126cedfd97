// The instance socket: where it lives, who may speak on it, what is answered,
// and what idle and countless connections leave of it. The server runs on
// this thread's event loop; a launch, which blocks while it waits for its
// answer, runs on a thread of its own.

#include "EventLoop.h"
#include "WidgetTestMain.h"
#include "ui/InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace lyre;

namespace {

// Used with chown for the other user's folder. startAsNobody passes the same number to setpriv as
// text.
constexpr uid_t nobody = 65534;

// One list of files per message that reached the handler, in the order they arrived.
struct Received {
    QList<QList<Url>> handoffs;
};

// A server of this process's user at `path`, recording what reaches its handler.
std::unique_ptr<InstanceChannel> serve(const QString& path, Received& received,
                                       InstanceChannel::Limits limits = {60'000, 64}, uid_t trusted = ::getuid())
{
    // The second argument is the user whose peers the server accepts. The tests pass ::getuid() +
    // 1 to make this process a stranger.
    auto channel = std::make_unique<InstanceChannel>(path, trusted);
    // As the tests below use them, the first limit is how long a connection without a whole
    // message may stay (for example 200), and the second is the cap on open connections (for
    // example 8).
    channel->setLimits(limits);
    // The handler holds received by reference. Tests therefore declare received before the server,
    // so the server is destroyed first.
    if (!channel->listen([&received](const QList<Url>& files) { received.handoffs.append(files); }))
        return nullptr;
    return channel;
}

// A launch handing its files over, on a thread of its own while this one serves.
InstanceChannel::Handoff launch(const QString& path, const QList<Url>& files, uid_t trusted = ::getuid())
{
    // Captures by reference, which holds because result.get() below waits for the thread before
    // path and files go out of scope.
    auto result = std::async(std::launch::async, [&] {
        // The launch makes its own channel on the worker thread and blocks there while it waits
        // for the answer.
        return InstanceChannel(path, trusted).sendToRunningInstance(files, 10'000);
    });
    // Polls with a zero wait so that this thread keeps running its event loop; the server, which
    // lives here, can only accept and answer while it does. If the spin gives up, get() still
    // blocks until the launch returns.
    test::spinUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20'000);
    return result.get();
}

// A connection that never sends anything, made without waiting for the server.
int connectIdle(const QString& path)
{
    // Non-blocking, so connect returns as soon as the kernel queues the connection, without the
    // server accepting it.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The zero-initialised address keeps sun_path terminated after the name's bytes, which are
    // copied without their NUL.
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // With the server's backlog full, a non-blocking connect can fail instead of waiting. The
    // caller then gets -1 and may retry.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

// recv returns 0 only after the peer's orderly close. Pending data, or -1 on an open but empty
// socket, gives false.
bool closedByPeer(int descriptor)
{
    char byte;
    return ::recv(descriptor, &byte, 1, MSG_DONTWAIT) == 0;
}

// Sends the bytes as a peer of this user and answers what came back before the server closed.
QByteArray exchange(const QString& path, const QByteArray& bytes)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    // A distinct reply, so that a failed connection cannot pass for an empty answer.
    if (!socket.waitForConnected(1000))
        return "not connected";
    socket.write(bytes);
    QByteArray answer;
    // Reading happens only while spinUntil runs the event loop, so connecting after the write
    // loses nothing.
    QObject::connect(&socket, &QLocalSocket::readyRead, [&] { answer += socket.readAll(); });
    // Returns once the server has closed the connection. An empty result therefore means the
    // server closed without answering.
    test::spinUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
    return answer;
}

// mkpath is subject to the umask, so chmod afterwards sets the exact mode.
void makeFolder(const QString& path, mode_t mode)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// Returns why a run as the user nobody is impossible here, or an empty string when it is possible.
// The checks go in order: build, root, setpriv, and a probe run of the peer program.
QString runAsNobodyProblem()
{
#ifdef LYRE_NO_CHILD_PROCESSES
    return QStringLiteral("ThreadSanitizer cannot follow the fork that starts another user's process");
#endif
    if (::getuid() != 0)
        return QStringLiteral("only root can run a process as another user here");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv is not installed");
    // The probe runs the peer with the same setpriv arguments that startAsNobody uses, and it must
    // exit normally with code 0 within 10 seconds.
    QProcess probe;
    probe.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                            QStringLiteral("--clear-groups"), QStringLiteral(LYRE_FOREIGN_PEER),
                                            QStringLiteral("probe")});
    if (!probe.waitForFinished(10'000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("user nobody cannot run %1: %2")
            .arg(QStringLiteral(LYRE_FOREIGN_PEER), QString::fromLocal8Bit(probe.readAllStandardError()));
    return {};
}

// The given arguments follow the peer program and tell it what to do, for example "connect" or
// "listen" with a path.
void startAsNobody(QProcess& process, const QStringList& arguments)
{
    process.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                         QStringLiteral("--clear-groups"),
                                                         QStringLiteral(LYRE_FOREIGN_PEER)}
                                                 + arguments);
}

} // namespace

class InstanceChannelTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Both variables are overwritten by tests and restored in cleanup.
    QByteArray savedRuntime_;
    QByteArray savedTemp_;

    // A path in the test object's own temporary folder, shared by the tests that use it.
    QString socketPath() const { return dir_.filePath(QStringLiteral("lyre.instance")); }

private slots:
    void init()
    {
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        savedTemp_ = qgetenv("TMPDIR");
    }
    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        qputenv("TMPDIR", savedTemp_);
    }

    void theSocketLivesInAFolderOnlyTheUserMayEnter_data()
    {
        QTest::addColumn<QString>("runtime"); // what XDG_RUNTIME_DIR names, under a fresh folder
        QTest::addColumn<bool>("used");       // whether the socket goes there, rather than the temporary folder
        QTest::newRow("a private runtime folder") << "run" << true;
        QTest::newRow("a runtime folder others may enter") << "open" << false;
        QTest::newRow("a runtime path that is a file") << "file" << false;
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("no runtime folder") << "" << false;
    }
    void theSocketLivesInAFolderOnlyTheUserMayEnter()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, used);
        // Builds one of each kind of entry in a fresh folder: a private folder, an open folder, a
        // plain file, a link to the private folder, and an open tmp folder.
        QTemporaryDir base;
        makeFolder(base.filePath("run"), 0700);
        makeFolder(base.filePath("open"), 0755);
        QFile(base.filePath("file")).open(QIODevice::WriteOnly);
        QFile::link(base.filePath("run"), base.filePath("link"));
        makeFolder(base.filePath("tmp"), 0777);
        // For the empty row the variable is set to an empty value.
        qputenv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray() : QFile::encodeName(base.filePath(runtime)));
        qputenv("TMPDIR", QFile::encodeName(base.filePath("tmp")));

        const QString folder = QFileInfo(InstanceChannel::defaultSocketPath()).path();
        // For example, in the "open" row the socket's folder is not base/open, so it must be a
        // subfolder of tmp.
        QCOMPARE(folder == base.filePath(runtime), used);
        if (!used)
            QCOMPARE(QFileInfo(folder).path(), base.filePath("tmp"));
        // Wherever the socket ends up, its folder must pass the same privacy check.
        QVERIFY(InstanceChannel::isPrivateFolder(folder, ::getuid()));
    }

    // The name of the folder in the temporary folder is known to everybody:
    // one made there first by someone else is never used.
    void aTemporaryFolderThatIsNotTheUsersAloneIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("open to all") << "open";
        QTest::newRow("another user's") << "foreign";
        QTest::newRow("a link to a private folder") << "link";
    }
    void aTemporaryFolderThatIsNotTheUsersAloneIsRefused()
    {
        QFETCH(QString, kind);
        QTemporaryDir temp;
        // An empty runtime variable forces the fallback into the temporary folder.
        qputenv("XDG_RUNTIME_DIR", QByteArray());
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        const QString expected = QFileInfo(InstanceChannel::defaultSocketPath()).path();
        // Removes whatever defaultSocketPath may have made under that name, so the test can plant
        // its own entry there.
        QVERIFY(QDir(expected).removeRecursively());
        if (kind == "link") {
            makeFolder(temp.filePath("elsewhere"), 0700);
            // A link at the expected name is refused even though the folder it points to is
            // private.
            QFile::link(temp.filePath("elsewhere"), expected);
        } else {
            makeFolder(expected, kind == "open" ? 0777 : 0700);
            if (kind == "foreign" && ::chown(QFile::encodeName(expected).constData(), nobody, nobody) != 0)
                QSKIP("only root can give a folder to another user here");
        }
        // An empty path is how a refused folder is reported.
        QCOMPARE(InstanceChannel::defaultSocketPath(), QString());
        // Without a socket, the launch is an instance of its own and listens nowhere.
        InstanceChannel channel(InstanceChannel::defaultSocketPath());
        // With an empty path the launch cannot lock startup, finds no instance, and cannot listen.
        QVERIFY(!channel.lockStartup(0));
        QCOMPARE(channel.sendToRunningInstance({}, 100), InstanceChannel::Handoff::NoInstance);
        QVERIFY(!channel.listen([](const QList<Url>&) {}));
    }

    // The peer's user id as the kernel gives it, checked against the user a
    // test names: here this process's own is the stranger.
    void aServerAnswersNoPeerOfAnotherUser()
    {
        Received received;
        // This process's own user is made the stranger by trusting the next user id.
        auto server = serve(socketPath(), received, {60'000, 64}, ::getuid() + 1);
        QVERIFY(server);
        // The server closes without answering "ok".
        QCOMPARE(exchange(socketPath(), "{\"files\":[\"/music/a.flac\"]}\n"), QByteArray());
        // NoAnswer: the launch reached the server but got nothing back.
        QCOMPARE(launch(socketPath(), {Url::fileURLWithPath("/music/a.flac")}), InstanceChannel::Handoff::NoAnswer);
        // Lets any queued handler call run before the check that nothing was received.
        QCoreApplication::processEvents();
        QVERIFY(received.handoffs.isEmpty());
    }

    void aLaunchSaysNothingToAServerOfAnotherUser()
    {
        // A plain QLocalServer that accepts every connection, whoever it comes from.
        QLocalServer stranger;
        QVERIFY(stranger.listen(socketPath()));
        QByteArray heard;
        QList<QLocalSocket*> peers;
        connect(&stranger, &QLocalServer::newConnection, this, [&] {
            // Keeps every pending connection and gathers whatever bytes it sends.
            while (QLocalSocket* peer = stranger.nextPendingConnection()) {
                peers.append(peer);
                connect(peer, &QLocalSocket::readyRead, this, [&heard, peer] { heard += peer->readAll(); });
            }
        });
        // The stranger accepts; the launch that finds it is the running instance itself.
        QCOMPARE(launch(socketPath(), {Url::fileURLWithPath("/music/a.flac")}, ::getuid() + 1),
                 InstanceChannel::Handoff::NoInstance);
        QVERIFY(test::spinUntil([&] { return !peers.isEmpty(); }));
        // After the connection is seen, a short wait lets any bytes the launch sent arrive before
        // the check.
        QTest::qWait(50); // bytes the launch would have sent have long arrived
        QCOMPARE(heard, QByteArray());
    }

    void anotherRealUserIsNotAnswered()
    {
        if (const QString problem = runAsNobodyProblem(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        QTemporaryDir shared;
        ::chmod(QFile::encodeName(shared.path()).constData(), 0711);
        const QString path = shared.filePath("lyre.instance");
        Received received;
        auto server = serve(path, received);
        QVERIFY(server);
        ::chmod(QFile::encodeName(path).constData(), 0666); // so that the stranger can connect at all

        QProcess stranger;
        startAsNobody(stranger, {QStringLiteral("connect"), path});
        // The stranger is expected to exit 0 and print "closed", meaning the server closed its
        // connection.
        QTRY_COMPARE_WITH_TIMEOUT(stranger.state(), QProcess::NotRunning, 20'000);
        QCOMPARE(stranger.exitCode(), 0);
        QCOMPARE(stranger.readAllStandardOutput().trimmed(), QByteArray("closed"));
        QVERIFY(received.handoffs.isEmpty());
    }

    void anotherRealUsersServerHearsNothing()
    {
        if (const QString problem = runAsNobodyProblem(); !problem.isEmpty())
            QSKIP(qPrintable(problem));
        QTemporaryDir shared;
        ::chmod(QFile::encodeName(shared.path()).constData(), 0711);
        const QString folder = shared.filePath("theirs");
        makeFolder(folder, 0755);
        // The folder belongs to the other user, so its server's socket is not this user's alone.
        QVERIFY(::chown(QFile::encodeName(folder).constData(), nobody, nobody) == 0);
        const QString path = folder + "/lyre.instance";

        QProcess stranger;
        startAsNobody(stranger, {QStringLiteral("listen"), path});
        // Waits for the peer's "ready" line, so that its server is listening before the launch
        // tries it.
        QVERIFY(stranger.waitForReadyRead(10'000));
        QCOMPARE(stranger.readLine().trimmed(), QByteArray("ready"));
        QCOMPARE(InstanceChannel(path).sendToRunningInstance({Url::fileURLWithPath("/music/a.flac")}, 2000),
                 InstanceChannel::Handoff::NoInstance);
        QVERIFY(stranger.waitForFinished(20'000));
        // The peer prints how many bytes it heard: none.
        QCOMPARE(stranger.readAllStandardOutput().trimmed(), QByteArray("0")); // bytes it heard
    }

    void onlyAWellFormedMessageIsAnswered_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("opened");
        const QStringList none;
        // Each message is one JSON line ending in a newline. The last row's JSON is whole, but
        // without its newline it is not answered.
        QTest::newRow("files") << QByteArray(R"({"files":["/music/a.flac","/music/b c.ogg"]})" "\n") << true
                               << QStringList{"/music/a.flac", "/music/b c.ogg"};
        QTest::newRow("no files") << QByteArray("{\"files\":[]}\n") << true << none;
        QTest::newRow("garbage") << QByteArray("hello\n") << false << none;
        QTest::newRow("an empty line") << QByteArray("\n") << false << none;
        QTest::newRow("no list") << QByteArray("{}\n") << false << none;
        QTest::newRow("a list of something else") << QByteArray("[\"/music/a.flac\"]\n") << false << none;
        QTest::newRow("a path that is not text") << QByteArray("{\"files\":[\"/a.flac\",1]}\n") << false << none;
        QTest::newRow("a relative path") << QByteArray("{\"files\":[\"a.flac\"]}\n") << false << none;
        QTest::newRow("a path holding NUL") << QByteArray(R"({"files":["/music/a.flac\u0000.txt"]})" "\n") << false
                                            << none;
        QTest::newRow("a message without its end") << QByteArray("{\"files\":[\"/a.flac\"]}") << false << none;
    }
    void onlyAWellFormedMessageIsAnswered()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, answered);
        QFETCH(QStringList, opened);
        Received received;
        // The short limit of 500 closes unanswered connections soon, so that exchange returns
        // quickly.
        auto server = serve(socketPath(), received, {500, 64});
        QVERIFY(server);
        QCOMPARE(exchange(socketPath(), message), answered ? QByteArray("ok\n") : QByteArray());
        QCoreApplication::processEvents();
        if (!answered) {
            QVERIFY(received.handoffs.isEmpty());
            return;
        }
        // Polled because the handoff reaches the handler through the event loop.
        QTRY_COMPARE(received.handoffs.size(), 1);
        QStringList paths;
        for (const Url& url : received.handoffs.first())
            paths.append(url.path());
        QCOMPARE(paths, opened);
    }

    void aConnectionWithoutAWholeMessageIsClosedAfterAWhile_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("half a message") << QByteArray("{\"files\":[\"/music/");
    }
    void aConnectionWithoutAWholeMessageIsClosedAfterAWhile()
    {
        QFETCH(QByteArray, sent);
        Received received;
        auto server = serve(socketPath(), received, {200, 64});
        QVERIFY(server);
        // A raw descriptor, so the test sends exactly the given bytes and never reads.
        const int idle = connectIdle(socketPath());
        QVERIFY(idle >= 0);
        // The "silent" row writes zero bytes.
        QCOMPARE(::write(idle, sent.constData(), size_t(sent.size())), ssize_t(sent.size()));
        // Closed by the server once the 200 limit runs out.
        QVERIFY(test::spinUntil([&] { return closedByPeer(idle); }));
        ::close(idle);
        // The server still answers a whole message after dropping the idle connection.
        QCOMPARE(launch(socketPath(), {}), InstanceChannel::Handoff::Delivered);
    }

    // Connections beyond the cap close the oldest, so that descriptors never
    // run out; a launch among them is still answered, and the socket stays.
    void countlessIdleConnectionsLeaveTheInstanceAnswering()
    {
        constexpr int cap = 8;
        Received received;
        auto server = serve(socketPath(), received, {60'000, cap});
        QVERIFY(server);
        std::vector<int> idle;
        // Opens 400 connections, fifty times the cap, and retries any that fail. Every fiftieth
        // one runs the event loop so the server can accept them and close the oldest.
        while (idle.size() < 400) {
            if (const int descriptor = connectIdle(socketPath()); descriptor >= 0)
                idle.push_back(descriptor);
            if (idle.size() % 50 == 0)
                QCoreApplication::processEvents();
        }
        // The launch is delivered despite the flood of idle connections.
        QCOMPARE(launch(socketPath(), {Url::fileURLWithPath("/music/a.flac")}), InstanceChannel::Handoff::Delivered);
        QTRY_COMPARE(received.handoffs.size(), 1);
        QCOMPARE(received.handoffs.first().first().path(), QStringLiteral("/music/a.flac"));

        QCoreApplication::processEvents();
        // Counts the connections the server has not closed, which must not exceed the cap.
        const auto open = std::count_if(idle.begin(), idle.end(), [](int descriptor) { return !closedByPeer(descriptor); });
        QVERIFY2(open <= cap, qPrintable(QStringLiteral("%1 idle connections still open").arg(open)));
        for (int descriptor : idle)
            ::close(descriptor);
        // Evicting connections leaves the socket file in place, and a later launch is still
        // answered.
        QVERIFY(QFileInfo::exists(socketPath()));
        QCOMPARE(launch(socketPath(), {}), InstanceChannel::Handoff::Delivered);
    }
};

LYRE_WIDGET_TEST_MAIN(InstanceChannelTest)
#include "InstanceChannelTest.moc"
