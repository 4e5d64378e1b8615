// The application server a program started, as the program judges it
// (core/folderserver.h): held by the process handle opened as it started,
// hung only when it is stopped or its heartbeat has stood still for longer
// than the longest wait the server allows itself. Processes of the test stand
// in for servers (a sleep, under any executable), their heartbeat files
// written by the test; a real server's heartbeat while its session waits on
// a lock: tst_frozenprograms.

#include "core/folderserver.h"
#include "platform/remote/protocol.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPort = 40123;
constexpr qint64 kLongestWaitMs = 600;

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

// The heartbeat file as the server keeps it.
void beat(qint64 pid, quint64 count, qint64 longestWaitMs = kLongestWaitMs)
{
    QFile f(Protocol::ServerHeartbeatFile(Shell::ProgramDir(), kPort));
    QVERIFY(f.open(QIODevice::ReadWrite));
    f.write(Protocol::HeartbeatLine({pid, count, longestWaitMs}));
}

// Whether the server is found hung at some look within ms, beating with
// moving (when true) at every look.
bool hungWithin(TFolderServer &s, qint64 pid, qint64 ms, bool moving)
{
    QElapsedTimer t;
    t.start();
    quint64 count = 1;
    while (t.elapsed() < ms) {
        if (moving)
            beat(pid, ++count);
        if (s.Hung())
            return true;
        QTest::qWait(50);
    }
    return false;
}
} // namespace

class TestFolderServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void heldByItsHandle();
    void beatingIsNeverHung();
    void stillPastItsLongestWait();
    void stillWithinItsLongestWait();
    void stoppedIsHung();
    void anotherProcessesBeatDoesNotCount();
    void withoutHeartbeatOnlyStoppedIsHung();
    void endedByItsHandle();

private:
    QTemporaryDir m_dir;
};

void TestFolderServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    Shell::SetProgramDir(m_dir.path());
}

void TestFolderServer::cleanup()
{
    QFile::remove(Protocol::ServerHeartbeatFile(Shell::ProgramDir(), kPort));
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

// A server whose heartbeat moves is never hung, however long it is watched
// (a session waiting on the database: the accepting thread beats on).
void TestFolderServer::beatingIsNeverHung()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    beat(p.Pid(), 1);
    QVERIFY(!hungWithin(s, p.Pid(), 4 * kLongestWaitMs, true));
    QCOMPARE(s.LongestWaitMs(), kLongestWaitMs);
}

// A heartbeat that has stood still for longer than the server's longest wait: hung.
void TestFolderServer::stillPastItsLongestWait()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    beat(p.Pid(), 7);
    QVERIFY(!s.Hung());   // (just seen)
    QVERIFY(hungWithin(s, p.Pid(), 4 * kLongestWaitMs, false));
    QVERIFY(s.StillMs() > kLongestWaitMs);
}

// Still for less than the server's own longest wait (a long one): not hung.
void TestFolderServer::stillWithinItsLongestWait()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    beat(p.Pid(), 7, 60000);
    QVERIFY(!hungWithin(s, p.Pid(), 2000, false));
    QVERIFY(s.StillMs() >= 1500);
}

// A stopped process is hung, beat or none.
void TestFolderServer::stoppedIsHung()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    beat(p.Pid(), 1, 60000);
    QVERIFY(!s.Hung());
    ::kill(pid_t(p.Pid()), SIGSTOP);
    QTRY_VERIFY(s.Stopped());
    QVERIFY(s.Hung());
    ::kill(pid_t(p.Pid()), SIGCONT);
    QTRY_VERIFY(!s.Stopped());
    QVERIFY(!s.Hung());
}

// The file names another process (a server another program started on the
// port, or one that has gone): its standing still says nothing of this one.
void TestFolderServer::anotherProcessesBeatDoesNotCount()
{
    TStandIn p, other;
    TFolderServer s(p.Pid(), kPort);
    beat(other.Pid(), 7);
    QVERIFY(!hungWithin(s, p.Pid(), 4 * kLongestWaitMs, false));
    QCOMPARE(s.StillMs(), -1);
}

void TestFolderServer::withoutHeartbeatOnlyStoppedIsHung()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    QVERIFY(!hungWithin(s, p.Pid(), 3 * kLongestWaitMs, false));
    ::kill(pid_t(p.Pid()), SIGSTOP);
    QTRY_VERIFY(s.Hung());
}

// End signals the held process (stopped or not) and waits for it to go.
void TestFolderServer::endedByItsHandle()
{
    TStandIn p;
    TFolderServer s(p.Pid(), kPort);
    ::kill(pid_t(p.Pid()), SIGSTOP);
    QTRY_VERIFY(s.Stopped());
    s.End();
    QVERIFY(p.proc.waitForFinished(5000));
    QVERIFY(!s.Alive());
}

QTEST_GUILESS_MAIN(TestFolderServer)
#include "tst_folderserver.moc"
