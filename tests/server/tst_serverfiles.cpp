// The files of the application server: a server stopped by SIGTERM or SIGINT
// leaves its SQLite database one whole file (no -wal, no -shm, integrity
// checked); a database file put in the place of the one a running server
// opened is never written (the save is refused in the system's words and the
// server's log says why); the password files of the Database section are
// read only when they are regular files, are warned about when others can
// read them, and a pipe or a device never keeps the start waiting. Its
// heartbeat is a file of each server process's own in the user's runtime
// folder, says the requests in flight and the last answer, and a pipe in its
// place is never waited on.

#include "appserver.h"
#include "serverconfig.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
const QString kUser = u"MG417"_s;
const QString kPassword = u"qupel"_s;
const QString kReplaced = u"数据库文件已被替换，请重新启动服务器。"_s;

// ZuvoServer as an installer runs it, on a database of the test's and a
// settings file of its own, on a free port of the loopback address. Its
// standard error (the server's log) is kept for the test to read.
class TZuvoServer {
public:
    TZuvoServer(const QString &database, const QString &settings)
    {
        m_p.start(qEnvironmentVariable("ZUVO_BIN_DIR") + u"/ZuvoServer"_s,
                  {u"--database"_s, database, u"--settings"_s, settings, u"--port"_s, u"0"_s});
        if (!m_p.waitForStarted(10000))
            return;
        // "应用服务器监听 127.0.0.1:<port>，数据库 ..."
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000 && m_p.state() == QProcess::Running) {
            if (m_p.canReadLine()) {
                const QString line = QString::fromUtf8(m_p.readLine());
                const QRegularExpressionMatch m = QRegularExpression(u":(\\d+)，"_s).match(line);
                if (m.hasMatch()) {
                    m_port = quint16(m.captured(1).toUInt());
                    break;
                }
                continue;
            }
            m_p.waitForReadyRead(100);
        }
    }
    ~TZuvoServer()
    {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(5000);
        }
    }
    quint16 Port() const { return m_port; }
    // Sends the signal and waits for the end; true when it ended by itself in time.
    bool Stop(int signal)
    {
        ::kill(pid_t(m_p.processId()), signal);
        return m_p.waitForFinished(20000);
    }
    QProcess &Process() { return m_p; }
    QString Log()
    {
        m_log += QString::fromUtf8(m_p.readAllStandardError());
        return m_log;
    }
    // The sockets the server holds open that its clients connected.
    int Clients() const { return ClientSocketsOf(m_p.processId(), m_port); }

private:
    QProcess m_p;
    quint16 m_port = 0;
    QString m_log;
};

std::unique_ptr<TSocketConnection> clientOf(quint16 port)
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetPort(port);
    c->Open();
    c->Hello(kUser, kPassword);
    return c;
}

// One goods record through the goods provider; empty when saved, else why not.
QString saveGoods(TSocketConnection &c, const QString &code)
{
    TChangeSet cs;
    TChange ch;
    ch.kind = TChange::Insert;
    ch.values = {{u"bm"_s, code}, {u"mcxh"_s, u"螺丝"_s}};
    cs.changes << ch;
    try {
        const TApplyResult r = c.ApplyProvider(u"DPWLEngGL"_s, cs, 0);
        return r.errorCount == 0 ? QString() : r.messages.join(u' ');
    } catch (const TDbError &e) {
        return e.Message().isEmpty() ? u"?"_s : e.Message();
    }
}

QByteArray bytesOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// The companions SQLite keeps beside a database file while it is open.
QStringList companions(const QString &file)
{
    QStringList found;
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        if (QFileInfo::exists(file + QLatin1String(suffix)))
            found << QLatin1String(suffix);
    return found;
}

// SQLite's own check of a file, and the goods codes in it, read on a
// connection of the test's that is closed again at once.
struct TFileLook {
    QString integrity;
    QStringList goods;
};
TFileLook look(const QString &file)
{
    TFileLook l;
    static int n = 0;
    const QString name = u"serverfiles-look-%1"_s.arg(++n);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(u"PRAGMA integrity_check"_s) && q.next())
                l.integrity = q.value(0).toString();
            if (q.exec(u"SELECT bm FROM wwl_main WHERE bm LIKE 'F%' ORDER BY bm"_s))
                while (q.next())
                    l.goods << q.value(0).toString();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return l;
}

// After the server's stop: the database holds exactly these goods (F…), and on
// SQLite it is one whole file (no -wal or -shm beside it, integrity ok).
void storedWhole(const QString &file, const QStringList &goods)
{
    if (TestDb::Postgres()) {
        TADOConnection conn(u"serverfiles-pg"_s, file);
        const TResultSet rs =
            TADOQuery::Fetch(conn, u"SELECT bm FROM wwl_main WHERE bm LIKE 'F%' ORDER BY bm"_s, {});
        QStringList stored;
        for (const TRow &r : rs.rows)
            stored << r.value(0).toString();
        QCOMPARE(stored, goods);
        return;
    }
    QCOMPARE(companions(file), QStringList());
    const TFileLook l = look(file);
    QCOMPARE(l.integrity, u"ok"_s);
    QCOMPARE(l.goods, goods);
}

void writeFile(const QString &file, const QByteArray &text, QFileDevice::Permissions mode)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    QVERIFY(QFile::setPermissions(file, mode));
}

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kWorldReadable = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
} // namespace

class TestServerFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void signalStopsCleanly_data();
    void signalStopsCleanly();
    void replacedFileIsNotWritten_data();
    void replacedFileIsNotWritten();
    void keptConnections();

    void passwordFiles_data();
    void passwordFiles();
    void startDoesNotWaitOnPasswordFiles();

    void heartbeatOfEachProcess();
    void heartbeatSaysRequestsInFlight();
    void heartbeatPipeNeverWaitedOn();

private:
    // A database of the test's with a settings file for the server beside it.
    void makeDatabase();
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    QString m_settings;
};

void TestServerFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The user's runtime folder, the test's own (the servers it starts take it too).
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
    m_settings = m_dir->filePath(u"ServerConfig.ini"_s);
    m_file.clear();
}

void TestServerFiles::makeDatabase()
{
    if (TestDb::Postgres()) {
        m_file = TestDb::CreatePg(true);
        writeFile(m_settings, "[Database]\nType=PostgreSQL\nPassword=" + Dialect::PgPassword().toUtf8() + '\n', kOwnerOnly);
    } else {
        m_file = m_dir->filePath(u"ZuvoMD.db"_s);
        Schema::EnsureDatabase(m_file, u"serverfiles-create"_s);
        writeFile(m_settings, "[AppServer]\n", kOwnerOnly);
    }
}

void TestServerFiles::cleanup()
{
    if (TestDb::Postgres() && !m_file.isEmpty())
        TestDb::DropPg(m_file);
    m_dir.reset();
}

void TestServerFiles::signalStopsCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// A server with a client logged in and a save just made is told to stop: it
// ends by itself, the save kept, and SQLite's companions gone with it.
void TestServerFiles::signalStopsCleanly()
{
    QFETCH(int, signal);
    makeDatabase();
    TZuvoServer server(m_file, m_settings);
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    auto client = clientOf(server.Port());
    QCOMPARE(saveGoods(*client, u"F001"_s), QString());
    if (!TestDb::Postgres())
        QVERIFY(companions(m_file).contains(u"-wal"_s));   // the save lies in the write-ahead log meanwhile

    QVERIFY2(server.Stop(signal), "the server did not end after the signal");
    QCOMPARE(server.Process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.Process().exitCode(), 0);
    QVERIFY2(server.Log().contains(QString::fromLatin1(signal == SIGTERM ? "SIGTERM" : "SIGINT")), qPrintable(server.Log()));
    client.reset();
    storedWhole(m_file, {u"F001"_s});
}

void TestServerFiles::replacedFileIsNotWritten_data()
{
    QTest::addColumn<bool>("clientStays");
    QTest::newRow("a client connected") << true;
    QTest::newRow("the client gone, its connection kept") << false;
}

// Another file put in the database's place (a restore by hand) while the
// server runs, with a client connected or after it has gone (the server
// keeping its connection): the next save is refused with the system's
// sentence, logged, a client that comes is not served, and neither file gets
// anything; stopped, the server leaves both files whole.
void TestServerFiles::replacedFileIsNotWritten()
{
    QFETCH(bool, clientStays);
    if (TestDb::Postgres())
        QSKIP("a file of SQLite's");
    makeDatabase();
    // The file to be put in place: a copy of the database as it is now, one file on its own.
    const QString copy = m_dir->filePath(u"copy.db"_s);
    {
        TADOConnection conn(u"serverfiles-copy"_s, m_file);
        conn.Execute(u"VACUUM INTO :f"_s, {{u"f"_s, copy}});
        conn.Close();
        TADOConnection c(u"serverfiles-copy2"_s, copy);
        c.Execute(u"PRAGMA journal_mode=DELETE"_s);
        c.Close();
    }
    TZuvoServer server(m_file, m_settings);
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    auto client = clientOf(server.Port());
    QCOMPARE(saveGoods(*client, u"F001"_s), QString());
    if (!clientStays) {
        // Its session ends (the server closes its socket), its connection kept.
        client.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.Clients(), 0, 10000);
    }

    // The server's file stays reachable under another name (a hard link), for the look afterwards.
    const QString old = m_dir->filePath(u"old.db"_s);
    QCOMPARE(::link(QFile::encodeName(m_file).constData(), QFile::encodeName(old).constData()), 0);
    const QByteArray copyBytes = bytesOf(copy);
    QCOMPARE(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(m_file).constData()), 0);

    if (clientStays) {
        QCOMPARE(saveGoods(*client, u"F002"_s), kReplaced);
        QCOMPARE(saveGoods(*client, u"F003"_s), kReplaced);   // and so on, until the server starts again
    }
    // Clients that come now are not served: the file in place would meet the
    // old one's log. The server's log says so once for them (and for every
    // save it refused).
    const QString logged = u"数据库文件 %1 已被替换（不是本服务器打开的文件）"_s.arg(m_file);
    if (clientStays)
        QTRY_COMPARE_WITH_TIMEOUT(server.Log().count(logged), 2, 5000);
    const qsizetype loggedBefore = server.Log().count(logged);
    for (int i = 0; i < 2; ++i) {
        try {
            clientOf(server.Port());
            QFAIL("served on a file put in the place of the server's");
        } catch (const TDbError &e) {
            QCOMPARE(e.Message(), u"应用服务器无法连接数据库（%1）"_s.arg(kReplaced));
        }
    }
    QCOMPARE(bytesOf(m_file), copyBytes);
    QTRY_COMPARE_WITH_TIMEOUT(server.Log().count(logged), loggedBefore + 1, 5000);

    QVERIFY(server.Stop(SIGTERM));
    QCOMPARE(server.Process().exitCode(), 0);
    client.reset();
    QCOMPARE(bytesOf(m_file), copyBytes);
    QVERIFY2(companions(m_file).isEmpty(), qPrintable(server.Log() + QString::number(QFileInfo(m_file + u"-wal"_s).size())));
    const TFileLook put = look(m_file);
    QCOMPARE(put.integrity, u"ok"_s);
    QCOMPARE(put.goods, QStringList());
    const TFileLook before = look(old);
    QCOMPARE(before.integrity, u"ok"_s);
    QCOMPARE(before.goods, QStringList{u"F001"_s});

    // Started again, the server serves the file now in place.
    TZuvoServer again(m_file, m_settings);
    QVERIFY2(again.Port() != 0, qPrintable(again.Log()));
    auto next = clientOf(again.Port());
    QCOMPARE(saveGoods(*next, u"F004"_s), QString());
    QVERIFY(again.Stop(SIGTERM));
    next.reset();
    QCOMPARE(look(m_file).goods, QStringList{u"F004"_s});
}

// Clients that have gone, their database connections kept by the server for
// the next ones (two of them), and one more client served: the stop closes
// every connection and leaves the file one whole file with every save.
void TestServerFiles::keptConnections()
{
    makeDatabase();
    TZuvoServer server(m_file, m_settings);
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    {
        std::vector<std::unique_ptr<TSocketConnection>> clients;
        for (int i = 1; i <= 4; ++i) {
            clients.push_back(clientOf(server.Port()));
            QCOMPARE(saveGoods(*clients.back(), u"F00%1"_s.arg(i)), QString());
        }
    }
    // Their sessions end (the server closes their sockets).
    QTRY_COMPARE_WITH_TIMEOUT(server.Clients(), 0, 10000);
    auto next = clientOf(server.Port());
    QCOMPARE(saveGoods(*next, u"F005"_s), QString());
    next.reset();
    QTRY_COMPARE_WITH_TIMEOUT(server.Clients(), 0, 10000);

    QVERIFY(server.Stop(SIGTERM));
    QCOMPARE(server.Process().exitCode(), 0);
    storedWhole(m_file, {u"F001"_s, u"F002"_s, u"F003"_s, u"F004"_s, u"F005"_s});
}

void TestServerFiles::passwordFiles_data()
{
    QTest::addColumn<QString>("key");       // PasswordFile or ConsolePasswordFile
    QTest::addColumn<QString>("kind");      // what the setting names
    QTest::addColumn<QString>("warning");   // %1: the file, %2: the setting, %3: whose password
    QTest::addColumn<QString>("password");  // what is taken

    const QString notRegular = u"%3密码文件 %1 不是普通文件，不能使用。\n请检查 ServerConfig.ini 中 Database 节的 %2 设置。"_s;
    const QString readable = u"保存%3密码的文件 %1 其他用户也可以读取。\n请执行 chmod 600 %1，只让本机的这个用户读取。"_s;
    const QString unreadable = u"无法读取%3密码文件 %1。\n请检查 ServerConfig.ini 中 Database 节的 %2 设置。"_s;
    for (const QString &key : {u"PasswordFile"_s, u"ConsolePasswordFile"_s}) {
        const QByteArray k = key.toLatin1();
        QTest::addRow("%s: a pipe", k.constData()) << key << u"fifo"_s << notRegular << QString();
        QTest::addRow("%s: a folder", k.constData()) << key << u"folder"_s << notRegular << QString();
        QTest::addRow("%s: a device without end", k.constData()) << key << u"/dev/zero"_s << notRegular << QString();
        QTest::addRow("%s: readable by others", k.constData()) << key << u"shared"_s << readable << u"pw-1"_s;
        QTest::addRow("%s: its owner's only", k.constData()) << key << u"private"_s << QString() << u"pw-1"_s;
        QTest::addRow("%s: a link to its owner's file", k.constData()) << key << u"link"_s << QString() << u"pw-1"_s;
        QTest::addRow("%s: missing", k.constData()) << key << u"missing"_s << unreadable << QString();
        QTest::addRow("%s: a long first line", k.constData()) << key << u"long"_s << QString() << QString(4096, u'p');
    }
    QTest::newRow("ConsolePassword in a shared ini") << u"ConsolePassword"_s << u"ini"_s << readable << u"pw-ini"_s;
    QTest::newRow("Password in a shared ini") << u"Password"_s << u"ini"_s << readable << u"pw-ini"_s;
}

// Each setting as the start reads it: the warning the start gives (the same
// words for both passwords) and the password taken, never waiting on the file.
void TestServerFiles::passwordFiles()
{
    QFETCH(QString, key);
    QFETCH(QString, kind);
    QFETCH(QString, warning);
    QFETCH(QString, password);

    QTemporaryDir dir;
    QString file = dir.filePath(u"pw"_s);
    if (kind == u"fifo"_s)
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    else if (kind == u"folder"_s)
        QVERIFY(QDir().mkpath(file));
    else if (kind.startsWith(u'/'))
        file = kind;
    else if (kind == u"shared"_s)
        writeFile(file, "pw-1\nsecond line\n", kWorldReadable);
    else if (kind == u"private"_s)
        writeFile(file, "pw-1\r\n", kOwnerOnly);
    else if (kind == u"long"_s)
        writeFile(file, QByteArray(6000, 'p'), kOwnerOnly);
    else if (kind == u"link"_s) {
        writeFile(dir.filePath(u"real"_s), "pw-1\n", kOwnerOnly);
        QVERIFY(QFile::link(dir.filePath(u"real"_s), file));
    }
    const bool console = key.startsWith(u"Console"_s);
    const QString ini = dir.filePath(u"ServerConfig.ini"_s);
    if (kind == u"ini"_s) {
        writeFile(ini, u"[Database]\nType=PostgreSQL\nConsoleUser=zuvo_console\n%1=pw-ini\n"_s.arg(key).toUtf8(), kWorldReadable);
        file = ini;
    } else {
        writeFile(ini, u"[Database]\nType=PostgreSQL\nConsoleUser=zuvo_console\n%1=%2\n"_s.arg(key, file).toUtf8(), kOwnerOnly);
    }

    // What the start reads, on a thread of its own: it must answer within
    // seconds (a reader left waiting on the pipe is let go by opening its other end).
    struct TRead {
        QStringList warnings;
        QString password;
    };
    const QString savedPassword = Dialect::PgPassword();
    auto reading = std::async(std::launch::async, [&] {
        TRead r;
        if (console) {
            const TServerConfig c = TServerConfig::FromIni(ini);
            r.warnings = c.warnings;
            r.password = c.consolePassword;
        } else {
            const QString w = DbSettings::PasswordWarning(ini, dir.path() + u'/');
            if (!w.isEmpty())
                r.warnings << w;
            DbSettings::Location(ini, dir.path() + u'/');
            r.password = Dialect::PgPassword();
        }
        return r;
    });
    const bool answered = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!answered) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    const TRead r = reading.get();
    Dialect::SetPgPassword(savedPassword);
    QVERIFY2(answered, "the start waited on the password file");

    const QString what = console ? u"控制台"_s : u"数据库"_s;
    if (warning.isEmpty())
        QCOMPARE(r.warnings, QStringList());
    else
        QCOMPARE(r.warnings, QStringList{QString(warning).replace(u"%1"_s, file).replace(u"%2"_s, key).replace(u"%3"_s, what)});
    QCOMPARE(r.password, password);
}

// ZuvoServer started with a pipe for both password files listens at once and
// says why it did not read them.
void TestServerFiles::startDoesNotWaitOnPasswordFiles()
{
    if (TestDb::Postgres())
        QSKIP("the server runs on the test's SQLite file here");
    makeDatabase();
    const QString fifo = m_dir->filePath(u"pw-fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    writeFile(m_settings,
              u"[Database]\nType=PostgreSQL\nPasswordFile=%1\nConsoleUser=zuvo_console\nConsolePasswordFile=%1\n"_s.arg(fifo)
                  .toUtf8(),
              kOwnerOnly);
    QElapsedTimer t;
    t.start();
    TZuvoServer server(m_file, m_settings);
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    QVERIFY(t.elapsed() < 20000);
    QTRY_VERIFY2_WITH_TIMEOUT(server.Log().contains(u"数据库密码文件 %1 不是普通文件"_s.arg(fifo))
                                  && server.Log().contains(u"控制台密码文件 %1 不是普通文件"_s.arg(fifo)),
                              qPrintable(server.Log()), 5000);
    QVERIFY(server.Stop(SIGTERM));
}

// Each server process keeps its heartbeat in a file of its own in the
// user's runtime folder (two servers of one folder, two files), with its
// longest wait; a save answered moves its last answer on; the file goes with
// the server's stop.
void TestServerFiles::heartbeatOfEachProcess()
{
    makeDatabase();
    TZuvoServer server(m_file, m_settings);
    QVERIFY2(server.Port() != 0, qPrintable(server.Log()));
    TZuvoServer other(m_file, m_settings);
    QVERIFY2(other.Port() != 0, qPrintable(other.Log()));
    const qint64 pid = server.Process().processId();
    const QString file = Protocol::ServerHeartbeatFile(pid);
    QVERIFY(file.startsWith(m_dir->path() + u"/ZuvoMD/"_s));
    QTRY_VERIFY(QFileInfo::exists(file));
    QTRY_VERIFY(QFileInfo::exists(Protocol::ServerHeartbeatFile(other.Process().processId())));
    Protocol::THeartbeat beat = Protocol::ReadHeartbeat(pid);
    QCOMPARE(beat.pid, pid);
    QCOMPARE(beat.longestWaitMs, qint64(TServerConfig().LongestWaitMs()));
    QCOMPARE(beat.inFlight, 0);
    const qint64 before = Protocol::BeatClockMs();
    auto client = clientOf(server.Port());
    QCOMPARE(saveGoods(*client, u"F001"_s), QString());
    QTRY_COMPARE(Protocol::ReadHeartbeat(pid).inFlight, 0);   // (its flight ends just after its answer)
    beat = Protocol::ReadHeartbeat(pid);
    QVERIFY2(beat.lastAnswerMs >= before, qPrintable(u"%1 %2"_s.arg(beat.lastAnswerMs).arg(before)));
    client.reset();
    QVERIFY(server.Stop(SIGTERM));
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(other.Stop(SIGTERM));
}

// A request held on its session thread (the test's server holds them):
// the heartbeat says it is in flight, since when, and an answer to another
// client (a hello) moves the last answer past it; let go, nothing is in flight.
void TestServerFiles::heartbeatSaysRequestsInFlight()
{
    makeDatabase();
    std::atomic<bool> hold{true};
    std::atomic<bool> taken{false};
    TAppServer server(m_file);
    server.SetConfig(TServerConfig());
    server.SetRequestHook([&hold, &taken](const QVariantMap &) {
        taken = true;
        while (hold.load())
            QThread::msleep(10);
    });
    QVERIFY2(server.Listen(QHostAddress::LocalHost, 0), qPrintable(server.ErrorString()));
    const quint16 port = server.Port();
    const qint64 before = Protocol::BeatClockMs();
    auto held = std::async(std::launch::async, [port] {
        auto c = clientOf(port);
        QVariantList args{QVariant()};
        c->Call(u"GetCKName"_s, args);
        return args.value(0).typeId() == QMetaType::QVariantList;
    });
    struct TLetGo {   // (a failure lets the held request go before it is waited for)
        std::atomic<bool> &hold;
        ~TLetGo() { hold = false; }
    } letGo{hold};
    // The held request taken up (the hello before it is in flight for a moment too, unheld).
    QTRY_VERIFY_WITH_TIMEOUT(taken.load(), 30000);
    QCOMPARE(server.Heartbeat().inFlight, 1);
    const Protocol::THeartbeat flying = server.Heartbeat();
    QVERIFY(flying.oldestStartMs >= before);
    QCOMPARE(flying.longestWaitMs, qint64(TServerConfig().LongestWaitMs()));
    // Still past the longest wait with nothing answered: hung; within it: not.
    const qint64 still = qMax(flying.oldestStartMs, flying.lastAnswerMs);
    QVERIFY(flying.HungAt(still + flying.longestWaitMs + 1));
    QVERIFY(!flying.HungAt(still + flying.longestWaitMs - 1));
    auto other = clientOf(port);   // its hello is answered meanwhile
    // (Its flight ends just after its answer has gone.)
    QTRY_COMPARE(server.Heartbeat().inFlight, 1);
    const Protocol::THeartbeat answered = server.Heartbeat();
    QCOMPARE(answered.oldestStartMs, flying.oldestStartMs);
    QVERIFY(answered.lastAnswerMs >= flying.oldestStartMs);
    // Counted from that answer on.
    QVERIFY(!answered.HungAt(answered.lastAnswerMs + answered.longestWaitMs - 1));
    QVERIFY(answered.HungAt(answered.lastAnswerMs + answered.longestWaitMs + 1));
    hold = false;
    QVERIFY(held.get());
    QTRY_COMPARE(server.Heartbeat().inFlight, 0);
    other.reset();
    server.Close();
}

// A pipe in the heartbeat file's place (nobody reading it, or a reader
// waiting on it): the server's keeping of its heartbeat there returns, and
// refuses it; it is never written to.
void TestServerFiles::heartbeatPipeNeverWaitedOn()
{
    makeDatabase();
    TAppServer server(m_file);
    QVERIFY2(server.Listen(QHostAddress::LocalHost, 0), qPrintable(server.ErrorString()));
    const QString fifo = m_dir->filePath(u"beat-fifo"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!server.KeepHeartbeatIn(fifo));
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QVERIFY(!server.KeepHeartbeatIn(fifo));
    char c;
    QCOMPARE(::read(reader, &c, 1), ssize_t(0));   // nothing was written
    ::close(reader);
    // A regular file of the user's own is kept.
    QVERIFY(server.KeepHeartbeatIn(m_dir->filePath(u"beat"_s)));
    QCOMPARE(Protocol::HeartbeatOf([&] {
                 QFile f(m_dir->filePath(u"beat"_s));
                 return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
             }()).pid,
             QCoreApplication::applicationPid());
    server.Close();
    QVERIFY(!QFileInfo::exists(m_dir->filePath(u"beat"_s)));
}

QTEST_GUILESS_MAIN(TestServerFiles)
#include "tst_serverfiles.moc"
