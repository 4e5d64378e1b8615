// The application server a program started, as the program judges it
// (core/folderserver.h): held by the process handle opened as it started,
// hung only when its heartbeat says what its clients suffer — a request in
// flight past the longest wait the server allows itself with nothing
// answered meanwhile — looked at on a clock the test moves; paused, never
// hung, while its process is stopped. Processes of the test stand in for
// servers (a sleep, under any executable), their heartbeat files written by
// the test in the runtime folder of the test's own; a real server's
// heartbeat: tst_serverfiles and tst_frozenprograms.

#include "core/folderserver.h"
#include "platform/remote/protocol.h"
#include "platform/shell/inifile.h"
#include "platform/shell/ownfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPort = 40123;
constexpr qint64 kLongestWaitMs = 35000;
// A moment of the heartbeat's clock the test puts its requests at.
constexpr qint64 kAt = 1000000;

// A process that runs until it is ended (ended at the test's end).
struct TStandIn {
    QProcess proc;
    TStandIn()
    {
        proc.start(u"/bin/sleep"_s, {u"600"_s});
        proc.waitForStarted();
    }
    ~TStandIn()
    {
        if (proc.state() != QProcess::NotRunning) {
            ::kill(pid_t(proc.processId()), SIGCONT);
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    qint64 Pid() const { return proc.processId(); }
};

// The heartbeat file of process pid as the server keeps it.
void beat(qint64 pid, qint64 inFlight, qint64 oldestStartMs, qint64 lastAnswerMs, qint64 beatPid = 0)
{
    QFile f(Protocol::ServerHeartbeatFile(pid));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Protocol::HeartbeatLine({beatPid ? beatPid : pid, kLongestWaitMs, inFlight, oldestStartMs, lastAnswerMs}));
}
} // namespace

class TestFolderServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void heldByItsHandle();
    void runtimeFolderOwn();
    void hungByWhatItsClientsSuffer_data();
    void hungByWhatItsClientsSuffer();
    void stoppedIsPausedNeverHung();
    void anotherProcessesBeatDoesNotCount();
    void withoutHeartbeatNeverHung();
    void heartbeatReplacedByPipe();
    void settingsReplacedByPipe();
    void endedByItsHandle();

private:
    QTemporaryDir m_runtime;
};

void TestFolderServer::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

// A process started through anything (here /bin/sleep, as a wrapper's shell
// before it runs the server) is held as the one started, with its port.
void TestFolderServer::heldByItsHandle()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    QVERIFY(s.Held());
    QCOMPARE(s.Pid(), p.Pid());
    QCOMPARE(s.Port(), kPort);
    QVERIFY(s.Alive());
    QVERIFY(!s.Stopped());
    p.proc.kill();
    p.proc.waitForFinished(5000);
    QTRY_VERIFY(!s.Alive());
    QVERIFY(!s.Hung());
}

// The heartbeat's file: one per server process, in a folder of the user's
// own inside the runtime folder (or, without one, in the temporary folder),
// which no one else may enter.
void TestFolderServer::runtimeFolderOwn()
{
    const QString file = Protocol::ServerHeartbeatFile(4242);
    QCOMPARE(file, m_runtime.path() + u"/ZuvoMD/ZuvoServer-4242.beat"_s);
    QCOMPARE(QFileInfo(QFileInfo(file).path()).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther
                                                                  | QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup),
             QFile::Permissions());
    QVERIFY(Protocol::ServerHeartbeatFile(4243) != file);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString own = Shell::RuntimeDir();
    qputenv("XDG_RUNTIME_DIR", runtime);
    QCOMPARE(own, QDir::cleanPath(QDir::tempPath()) + u"/ZuvoMD-%1/"_s.arg(::geteuid()));
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(own).constData(), &st) == 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(int(st.st_mode & 0777), 0700);
}

void TestFolderServer::hungByWhatItsClientsSuffer_data()
{
    QTest::addColumn<qint64>("inFlight");
    QTest::addColumn<qint64>("lastAnswerAfterMs");   // after the oldest request came (-1: never answered)
    QTest::addColumn<qint64>("lookedAfterMs");       // the clock when looked at, after the oldest came
    QTest::addColumn<bool>("hung");
    QTest::addRow("a request past the longest wait, nothing answered") << 1LL << -1LL << kLongestWaitMs + 1 << true;
    QTest::addRow("a slow request within its limit") << 1LL << -1LL << kLongestWaitMs - 1 << false;
    QTest::addRow("another request answered meanwhile") << 3LL << 20000LL << kLongestWaitMs + 1 << false;
    QTest::addRow("answered meanwhile, then still past the wait")
        << 3LL << 20000LL << 20000 + kLongestWaitMs + 1 << true;
    QTest::addRow("nothing in flight, however still") << 0LL << -1LL << 10 * kLongestWaitMs << false;
}

// A request in flight past the server's longest wait with nothing answered
// meanwhile: hung. A slow request within its limit, one beside which the
// server answers others, or a server that has nothing to answer: not.
void TestFolderServer::hungByWhatItsClientsSuffer()
{
    QFETCH(qint64, inFlight);
    QFETCH(qint64, lastAnswerAfterMs);
    QFETCH(qint64, lookedAfterMs);
    QFETCH(bool, hung);
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    qint64 now = kAt;
    s.SetClock([&now] { return now; });
    beat(p.Pid(), inFlight, inFlight > 0 ? kAt : 0, lastAnswerAfterMs < 0 ? kAt - 5000 : kAt + lastAnswerAfterMs);
    QVERIFY(!s.Hung());   // (just come)
    now = kAt + lookedAfterMs;
    QCOMPARE(s.Hung(), hung);
}

// A stopped process (a debugger, SIGSTOP) is paused: never hung, whatever
// its heartbeat says; going on, it is judged by its heartbeat again.
void TestFolderServer::stoppedIsPausedNeverHung()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    s.SetClock([] { return kAt + 10 * kLongestWaitMs; });
    beat(p.Pid(), 1, kAt, 0);
    QVERIFY(s.Hung());
    ::kill(pid_t(p.Pid()), SIGSTOP);
    QTRY_VERIFY(s.Stopped());
    QVERIFY(!s.Hung());
    ::kill(pid_t(p.Pid()), SIGCONT);
    QTRY_VERIFY(!s.Stopped());
    QVERIFY(s.Hung());
}

// The file names another process (left under an id reused since): its
// standing still says nothing of this one.
void TestFolderServer::anotherProcessesBeatDoesNotCount()
{
    TStandIn p, other;
    TFolderServer s(p.Pid(), kPort);
    s.SetClock([] { return kAt + 10 * kLongestWaitMs; });
    beat(p.Pid(), 1, kAt, 0, other.Pid());
    QVERIFY(!s.Hung());
    QCOMPARE(Protocol::ReadHeartbeat(p.Pid()).pid, 0);
}

void TestFolderServer::withoutHeartbeatNeverHung()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    s.SetClock([] { return kAt + 10 * kLongestWaitMs; });
    QFile::remove(Protocol::ServerHeartbeatFile(p.Pid()));
    QVERIFY(!s.Hung());
}

// A pipe put in the heartbeat's place (nobody writes to it): the look at the
// server returns (it is not read, so the server is not hung), as does one at
// a device; the file is never waited on.
void TestFolderServer::heartbeatReplacedByPipe()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    s.SetClock([] { return kAt + 10 * kLongestWaitMs; });
    const QString file = Protocol::ServerHeartbeatFile(p.Pid());
    QFile::remove(file);
    QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    QVERIFY(!s.Hung());
    QByteArray read;
    QCOMPARE(Shell::ReadSmallFile(file, 256, &read), Shell::TSmallFile::NotRegular);
    QFile::remove(file);
    QVERIFY(QFile::link(u"/dev/zero"_s, file));
    QVERIFY(!s.Hung());
    QCOMPARE(Shell::ReadSmallFile(file, 256, &read), Shell::TSmallFile::NotRegular);
    QFile::remove(file);
}

// The settings file the program reads beside its server (ServerConfig.ini
// of a shared folder) replaced by a pipe nobody writes to, or a device: it
// reads as no file, at once.
void TestFolderServer::settingsReplacedByPipe()
{
    const QString file = m_runtime.filePath(u"ServerConfig.ini"_s);
    QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
    TIniFile ini(file);
    QCOMPARE(ini.ReadString(u"AppServer"_s, u"Address"_s, u"none"_s), u"none"_s);
    QFile::remove(file);
    QVERIFY(QFile::link(u"/dev/zero"_s, file));
    QCOMPARE(TIniFile(file).ReadString(u"AppServer"_s, u"Address"_s, u"none"_s), u"none"_s);
    QFile::remove(file);
}

// End signals the held process (stopped or not) and waits for it to go; its heartbeat goes too.
void TestFolderServer::endedByItsHandle()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    beat(p.Pid(), 0, 0, 0);
    ::kill(pid_t(p.Pid()), SIGSTOP);
    QTRY_VERIFY(s.Stopped());
    s.End();
    QVERIFY(p.proc.waitForFinished(5000));
    QVERIFY(!s.Alive());
    QVERIFY(!QFileInfo::exists(Protocol::ServerHeartbeatFile(p.Pid())));
}

QTEST_GUILESS_MAIN(TestFolderServer)
#include "tst_folderserver.moc"
