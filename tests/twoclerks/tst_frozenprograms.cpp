// The whole program and its own application server while something hangs:
// zuvo_exitprogram (tests/app) logging in, or choosing 退出系统, with the
// database frozen (every process of a PostgreSQL cluster of the suite's own
// stopped with SIGSTOP); the program's own server stopped (paused: waited
// for) or hung inside (its session threads held: ended and replaced) past a
// request's bound, slow to start, or left stopped for the next start of the
// folder; two programs sharing one server. The program never ends a server
// another program may be using unless it is hung, ends a hung one before it
// says the result is unknown, never ends a paused one, and never stays as a
// main window without a user.
// Skipped (exit 77) where the PostgreSQL server programs are not installed.

#include "families.h"
#include "frozenutil.h"
#include "owncluster.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/folderserver.h"
#include "core/logincheck.h"
#include "core/waitnotice.h"
#include "platform/remote/protocol.h"
#include "platform/shell/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace DocFamilies;
using namespace FrozenTest;

class TestFrozenPrograms : public QObject {
    Q_OBJECT
private slots:
    void exitWithFrozenDatabase();
    void loginWhileFrozen();
    void exitBesideHungServer();
    void sharedServerOutlivesAnExit();
    void pausedServerWaitedFor();
    void hungServerReplaced();
    void heartbeatReplacedByPipe();
    void serverWaitingOnLockKept();
    void lateServerStart_data();
    void lateServerStart();
    void nextStartLeavesHungServer();
};

namespace {
// The whole program (zuvo_exitprogram) in a folder of its own, logged in,
// its main window up and a receipt window open, waiting for the word to
// choose 退出系统; the lines it writes.
class TProgramRun {
public:
    explicit TProgramRun(const QStringList &args, const QProcessEnvironment &env)
    {
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QCoreApplication::applicationDirPath() + u"/zuvo_exitprogram"_s, args);
        m_started.start();
    }
    ~TProgramRun()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    // The first line that begins with prefix (waiting up to ms for it), or empty.
    QString Line(const QString &prefix, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            while (m_proc.canReadLine()) {
                const QString line = QString::fromUtf8(m_proc.readLine()).trimmed();
                m_lines << line;
                m_at << m_started.elapsed();
                if (line.startsWith(prefix))
                    return line;
            }
            if (m_proc.state() == QProcess::NotRunning && !m_proc.canReadLine())
                return {};
            m_proc.waitForReadyRead(50);
        }
        return {};
    }
    void Exit() { m_proc.write("exit\n"); }
    bool WaitForEnd(int ms) { return m_proc.waitForFinished(ms); }
    QString Lines() const { return m_lines.join(u" | "); }
    // For a failure: each line with when it was read (ms from the start), and
    // whether the program still runs (a hang) or has ended, and how (a crash).
    QString Said() const
    {
        QStringList said;
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            said << u"%1 (%2 ms)"_s.arg(m_lines.at(i)).arg(m_at.at(i));
        if (m_proc.state() != QProcess::NotRunning)
            said << u"still running at %1 ms"_s.arg(m_started.elapsed());
        else
            said << (m_proc.exitStatus() == QProcess::CrashExit ? u"crashed"_s : u"ended with %1"_s.arg(m_proc.exitCode()));
        return said.join(u" | ");
    }

private:
    QProcess m_proc;
    QElapsedTimer m_started;
    QStringList m_lines;
    QList<qint64> m_at;   // when each line was read
};
// The state letter of a process (0: none).
char processState(qint64 pid)
{
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : char(0);
}
// The environment of a program on the suite's cluster.
QProcessEnvironment onCluster()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZUVO_PG_URL"_s, g_cluster->Url());
    env.insert(u"ZUVO_PG_PASSWORD"_s, g_cluster->Password());
    env.insert(u"ZUVO_TEST_DATABASE"_s, u"postgres"_s);
    return env;
}
} // namespace

// 退出系统 while the database is frozen: the program ends while the
// database is still frozen (its connection's wait ends at once, not at a
// statement's deadline).
void TestFrozenPrograms::exitWithFrozenDatabase()
{
    const QProcessEnvironment env = onCluster();
    TProgramRun run({u"--exit-on-input"_s, u"--open-receipt"_s}, env);
    QVERIFY2(!run.Line(u"main shown"_s, 60000).isEmpty(), qPrintable(run.Said()));
    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    run.Exit();
    QVERIFY2(!run.Line(u"exit question answered"_s, 20000).isEmpty(), qPrintable(run.Said()));
    QVERIFY2(!run.Line(u"program ended"_s, 30000).isEmpty(), qPrintable(run.Said()));
    QVERIFY(g_cluster->Frozen());   // ended before the thaw
    QVERIFY(g_cluster->Thaw());
    QVERIFY(run.WaitForEnd(60000));
}

// A login while the database is frozen: the login dialog says its
// «服务器正忙！请稍候再登陆。谢谢合作！» once the check's wait ends, and the
// program ends, still frozen: no main window without a user, no exit question.
void TestFrozenPrograms::loginWhileFrozen()
{
    const QProcessEnvironment env = onCluster();
    TProgramRun run({u"--login-on-input"_s, u"--short-bounds"_s}, env);
    QVERIFY2(!run.Line(u"login shown"_s, 60000).isEmpty(), qPrintable(run.Said()));
    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    run.Exit();   // the line that logs in
    const QString box = run.Line(u"box "_s, kReadBoundMs + kSlackMs + 30000);
    QCOMPARE(box, u"box 服务器正忙！请稍候再登陆。谢谢合作！"_s);
    QVERIFY2(!run.Line(u"program ended"_s, 30000).isEmpty(), qPrintable(run.Said()));
    QVERIFY(g_cluster->Frozen());   // ended before the thaw
    QVERIFY2(!run.Lines().contains(u"main shown"_s) && !run.Lines().contains(u"exit question"_s), qPrintable(run.Said()));
    QCOMPARE(run.Lines().count(u"box "_s), 1);
    QVERIFY(g_cluster->Thaw());
    QVERIFY(run.WaitForEnd(60000));
}

// 退出系统 while the program's own application server is stopped: the
// program neither pings nor ends it (another program may be using it) and
// ends itself while the server is still stopped; let go on, the server ends
// by itself, its last program gone.
void TestFrozenPrograms::exitBesideHungServer()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"ZUVO_TEST_DATABASE"_s);   // SQLite
    TProgramRun run({u"--exit-on-input"_s, u"--own-server"_s}, env);
    const qint64 server = run.Line(u"server "_s, 60000).section(u' ', 1).toLongLong();
    QVERIFY2(server > 0, qPrintable(run.Said()));
    QVERIFY2(!run.Line(u"main shown"_s, 10000).isEmpty(), qPrintable(run.Said()));
    TKillAtEnd end{server};
    ::kill(pid_t(server), SIGSTOP);
    run.Exit();
    QVERIFY2(!run.Line(u"exit question answered"_s, 20000).isEmpty(), qPrintable(run.Said()));
    QVERIFY2(!run.Line(u"program ended"_s, 30000).isEmpty(), qPrintable(run.Said()));
    QVERIFY(run.WaitForEnd(30000));
    QVERIFY(!gone(server));
    ::kill(pid_t(server), SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(gone(server), 30000);
}

// Two programs of one folder share the server the first started: the first
// exits while the server is slow (stopped for 3 s), the server stays, and
// the other's request, made meanwhile, is answered once it goes on.
void TestFrozenPrograms::sharedServerOutlivesAnExit()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    ownServer(f.Program());
    QString name;
    auto first = std::make_unique<Tfm_data>(f.Program().DatabaseFile());
    QCOMPARE(CheckLogin(*first, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 server = first->StartedServer();
    QVERIFY(server > 0);
    TKillAtEnd end{server};
    Tfm_data other(f.Program().DatabaseFile());
    QCOMPARE(CheckLogin(other, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    QCOMPARE(other.StartedServer(), 0);   // the first one's server serves it

    ::kill(pid_t(server), SIGSTOP);
    QVERIFY(QProcess::startDetached(u"/bin/sh"_s, {u"-c"_s, u"sleep 3; kill -CONT %1"_s.arg(server)}));
    first->Ending();
    first.reset();   // the first program is gone
    QVERIFY(!gone(server));
    QVariantList args{QVariant()};
    other.CallServer(u"GetCKName"_s, args);
    QCOMPARE(args.value(0).typeId(), QMetaType::QVariantList);
    QVERIFY(!gone(server));
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    other.Socket->Close();
}

// The program's own server stopped (SIGSTOP, as a debugger stops it) past a
// request's bound: it is paused, not hung. The request keeps waiting, the
// notice saying that the server is paused, and the server is never ended;
// let go on (SIGCONT), it answers the same request.
void TestFrozenPrograms::pausedServerWaitedFor()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    ownServer(f.Program());
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 server = fm_data->StartedServer();
    QVERIFY(server > 0);
    TKillAtEnd end{server};
    fm_data->EnsureServer();
    fm_data->Socket->SetReplyTimeout(2000);
    ::kill(pid_t(server), SIGSTOP);
    // Looked at while the request waits: the notice says the server is
    // paused; once that was seen, and the server is looked at stopped, it goes on.
    bool pausedSaid = false;
    bool stoppedSeen = false;
    QTimer look;
    look.setInterval(100);
    connect(&look, &QTimer::timeout, this, [&] {
        auto *notice = qobject_cast<QLabel *>(WaitNotice::Shown());
        if (notice && notice->text().startsWith(WaitNotice::PausedServerText))
            pausedSaid = true;
        stoppedSeen |= !gone(server) && processState(server) == 'T';
        if (pausedSaid && stoppedSeen)
            ::kill(pid_t(server), SIGCONT);
    });
    look.start();
    QVariantList args{QVariant()};
    fm_data->Socket->Call(u"GetCKName"_s, args);
    look.stop();
    QVERIFY(pausedSaid);
    QCOMPARE(args.value(0).typeId(), QMetaType::QVariantList);
    QVERIFY(!gone(server));
    QCOMPARE(fm_data->StartedServer(), server);
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    fm_data->Socket->Close();
}

// The program's own server whose session threads are held (the tests'
// server, its listener answering on): a request that runs out within the
// server's longest wait finds it slow, not hung, and it is kept; on a clock
// past that wait (nothing answered meanwhile) the next request that runs out
// finds it hung, and it is ended before the request says that the server
// cannot be reached; the request after that is served by a new server.
void TestFrozenPrograms::hungServerReplaced()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    ownServer(f.Program(), true);
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 first = fm_data->StartedServer();
    QVERIFY(first > 0);
    TKillAtEnd endFirst{first};
    holdRequests(f.Program(), true);
    struct TLetGo {
        TTestProgram &p;
        ~TLetGo() { holdRequests(p, false); }
    } letGo{f.Program()};
    auto call = [] {
        try {
            fm_data->EnsureServer();
            fm_data->Socket->SetReplyTimeout(2000);
            QVariantList args{QVariant()};
            fm_data->Socket->Call(u"GetCKName"_s, args);
            return TUnreached::None;
        } catch (const TDbError &e) {
            return e.Unreached();
        }
    };
    QCOMPARE(call(), TUnreached::AppServer);   // slow within its limit
    QVERIFY(!gone(first));
    QCOMPARE(Protocol::ReadHeartbeat(first).inFlight, 1);
    qint64 offset = 0;
    fm_data->SetHungClock([&offset] { return Protocol::BeatClockMs() + offset; });
    offset = 60000;   // past the server's longest wait (12 s here)
    QCOMPARE(call(), TUnreached::AppServer);
    QVERIFY(gone(first));   // ended before the request said so
    holdRequests(f.Program(), false);
    QCOMPARE(call(), TUnreached::None);
    const qint64 second = fm_data->StartedServer();
    TKillAtEnd endSecond{second};
    QVERIFY(second > 0 && second != first);
    fm_data->SetHungClock({});
    fm_data->Socket->Close();
}

// The heartbeat file of the program's own server replaced by a pipe (nobody
// writing to it) while a request of the program is held there: the request
// runs out, the program's look at the server returns (the pipe is not read:
// no heartbeat, so the server is not taken for hung) and the request says
// that the server cannot be reached; the server is not ended.
void TestFrozenPrograms::heartbeatReplacedByPipe()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    ownServer(f.Program(), true);
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 server = fm_data->StartedServer();
    QVERIFY(server > 0);
    TKillAtEnd end{server};
    const QString beat = Protocol::ServerHeartbeatFile(server);
    QTRY_VERIFY(QFileInfo::exists(beat));
    QVERIFY(QFile::remove(beat));
    QCOMPARE(::mkfifo(QFile::encodeName(beat).constData(), 0600), 0);
    struct TRemove {
        QString file;
        ~TRemove() { QFile::remove(file); }
    } removePipe{beat};
    holdRequests(f.Program(), true);
    struct TLetGo {
        TTestProgram &p;
        ~TLetGo() { holdRequests(p, false); }
    } letGo{f.Program()};
    fm_data->SetHungClock([] { return Protocol::BeatClockMs() + 60000; });   // (a heartbeat read would say hung)
    fm_data->EnsureServer();
    fm_data->Socket->SetReplyTimeout(2000);
    try {
        QVariantList args{QVariant()};
        fm_data->Socket->Call(u"GetCKName"_s, args);
        QFAIL("a held request answered");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::AppServer);
    }
    QVERIFY(!gone(server));
    fm_data->SetHungClock({});
    fm_data->Socket->Close();
}

namespace {
// The application server processes started for port and running: ZuvoServer
// itself, or a wrapper that runs it (its command line names a ZuvoServer).
int serversOnPort(quint16 port)
{
    int n = 0;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || gone(pid.toLongLong()))
            continue;
        QFile cmd(u"/proc/%1/cmdline"_s.arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        bool server = false, onPort = false;
        for (qsizetype i = 0; i < args.size(); ++i) {
            server |= QFileInfo(QString::fromLocal8Bit(args[i])).fileName().startsWith(u"ZuvoServer"_s);
            onPort |= i + 1 < args.size() && args[i] == "--port" && args[i + 1] == QByteArray::number(port);
        }
        if (server && onPort)
            ++n;
    }
    return n;
}
} // namespace

// The program's own server (SQLite) while another program holds the
// database's write lock: the server's session waits for it up to the
// server's lock wait (7 s here), its heartbeat saying the request in flight
// within the server's longest wait, so the program never takes it for hung;
// the request is answered that the database is busy, and the server runs on.
// A request whose own wait runs out first (a short wait set here) finds the
// server slow, within its bounds: it is not ended either.
void TestFrozenPrograms::serverWaitingOnLockKept()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false, [](TTestProgram &p) {
        TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
        ini.WriteString(u"AppServer"_s, u"WriteHoldSeconds"_s, u"2"_s);   // the writers' lock waited for 7 s
    });
    if (QTest::currentTestFailed())
        return;
    const quint16 port = ownServer(f.Program());
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 server = fm_data->StartedServer();
    QVERIFY(server > 0);
    TKillAtEnd end{server};
    TFolderServer watch(server, port);   // the test's own look, as the program's
    QVERIFY(watch.Held());
    TADOConnection holder(u"frozen-holder"_s, f.Program().DatabaseFile());
    holder.BeginTrans();
    bool hungSeen = false;
    bool inFlightSeen = false;
    QTimer look;
    look.setInterval(100);
    connect(&look, &QTimer::timeout, this, [&] {
        hungSeen |= watch.Hung();
        inFlightSeen |= Protocol::ReadHeartbeat(server).inFlight > 0;
    });
    look.start();
    auto openBracket = [] {
        QVariantList args{1, QVariant()};
        fm_data->CallServer(u"AppBCR"_s, args);
    };
    QElapsedTimer t;
    t.start();
    try {
        openBracket();
        QFAIL("a bracket opened beside another program's write");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::DatabaseBusy);
        QCOMPARE(Answer::FailureText(e, u"数据保存不成功,请重新录入！"_s), Answer::DatabaseBusyText);
    }
    QVERIFY2(t.elapsed() > 5000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!hungSeen);
    QVERIFY(inFlightSeen);   // its heartbeat said the request in flight
    QVERIFY(!gone(server));

    // The program's own wait shorter than the server's: the request runs out,
    // and the server, within its own bounds, is not hung.
    fm_data->Socket->SetReplyTimeout(2000);
    try {
        openBracket();
        QFAIL("a bracket opened beside another program's write");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::AppServer);
    }
    look.stop();
    QVERIFY(!hungSeen);
    QVERIFY(!gone(server));
    QCOMPARE(fm_data->StartedServer(), server);
    holder.RollbackTrans();
    // Free again: the same server serves.
    QVariantList args{QVariant()};
    fm_data->CallServer(u"GetCKName"_s, args);
    QCOMPARE(args.value(0).typeId(), QMetaType::QVariantList);
    QCOMPARE(fm_data->StartedServer(), server);
    QCOMPARE(serversOnPort(port), 1);
    fm_data->Socket->Close();
}

void TestFrozenPrograms::lateServerStart_data()
{
    QTest::addColumn<bool>("wrapper");
    QTest::addRow("the server late itself") << false;
    QTest::addRow("through a wrapper that runs it late") << true;
}

// A server that takes 45 s to start (ZUVO_TEST_START_DELAY_MS), or a
// wrapper of the folder that runs it only after 35 s (its process is a shell
// meanwhile, not ZuvoServer): the login waits for it up to its 30 s and goes
// on without it, before the server is up (checked on the program's own
// connection); the program knows the process it started by the handle it
// opened then, so no second server is started; the first server request
// after the login waits for that same server, which then serves it.
void TestFrozenPrograms::lateServerStart()
{
    QFETCH(bool, wrapper);
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false);
    if (QTest::currentTestFailed())
        return;
    const quint16 port = ownServer(f.Program());
    if (wrapper) {
        // The folder's ZuvoServer a script that runs the server (under a name
        // of the folder, which it takes for its own) after a while.
        const QString dir = f.Program().Dir();
        QFile::rename(dir + u"ZuvoServer"_s, dir + u"ZuvoServer.real"_s);
        QFile script(dir + u"ZuvoServer"_s);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 35\nexec \"$(dirname \"$0\")/ZuvoServer.real\" \"$@\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        qputenv("ZUVO_TEST_START_DELAY_MS", "45000");
    }
    struct TUnset {
        ~TUnset() { qunsetenv("ZUVO_TEST_START_DELAY_MS"); }
    } unset;
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 server = fm_data->StartedServer();
    TKillAtEnd end{server};
    QVERIFY(server > 0);
    QVERIFY(!fm_data->Socket->LoggedIn());   // done before the server was up
    QCOMPARE(serversOnPort(port), 1);
    QVariantList args{QVariant()};
    fm_data->CallServer(u"GetCKName"_s, args);
    QCOMPARE(args.value(0).typeId(), QMetaType::QVariantList);
    QCOMPARE(fm_data->StartedServer(), server);
    QCOMPARE(serversOnPort(port), 1);
    fm_data->Socket->Close();
}

// The program ended without a word while its server hung (the server stays,
// stopped): the next start of the same folder finds the port not answering.
// It never ends that process, found by its port alone (it may be another
// program's, or no server of this folder at all), and starts no second
// server beside it: the login goes on without the server, and a request says
// the server does not answer. Let go on, it ends by itself, its last program gone.
void TestFrozenPrograms::nextStartLeavesHungServer()
{
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false);
    if (QTest::currentTestFailed())
        return;
    const quint16 port = ownServer(f.Program());
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    const qint64 first = fm_data->StartedServer();
    QVERIFY(first > 0);
    TKillAtEnd endFirst{first};
    QFile named(Protocol::ServerProcessFile(f.Program().Dir(), port));
    QVERIFY(named.open(QIODevice::ReadOnly));
    QCOMPARE(named.readAll().trimmed().toLongLong(), first);
    ::kill(pid_t(first), SIGSTOP);
    fm_data->Socket->Close();

    Tfm_data next(f.Program().DatabaseFile());   // the next start of the folder
    rec.Clear();
    QCOMPARE(CheckLogin(next, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    QVERIFY(!next.Socket->LoggedIn());
    QCOMPARE(next.StartedServer(), 0);
    QVERIFY2(!rec.Saw(u"应用服务器没有响应，已重新启动。"_s), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(!gone(first));
    QCOMPARE(serversOnPort(port), 1);
    try {
        QVariantList args{QVariant()};
        next.CallServer(u"GetCKName"_s, args);
        QFAIL("a stopped server answered");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::AppServer);
    }
    QVERIFY(!gone(first));
    QCOMPARE(serversOnPort(port), 1);
    // Let go on, it ends by itself (its last program gone), as a server does.
    next.Socket->Close();
    ::kill(pid_t(first), SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(gone(first), 30000);
}

int main(int argc, char *argv[])
{
    return RunOnOwnCluster(argc, argv, g_cluster, [] { return std::make_unique<TestFrozenPrograms>(); });
}

#include "tst_frozenprograms.moc"
