// A program never works on another folder's database through the application
// server: two program folders on one port, a server started for a program
// that ends with it, and the server's address and port from its settings.

#include "appserver.h"
#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Writes only the port into the program's own ServerConfig.ini; both callers do this before
// EnsureServer().
void pointAt(const TTestProgram &program, quint16 port)
{
    // No separator is added here, so Dir() has to end with one.
    TIniFile ini(program.Dir() + QStringLiteral("ServerConfig.ini"));
    ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(port));
}

QString serverExe()
{
    // With ZUVO_BIN_DIR unset this gives "/ZuvoServer"; the tests that start the program check
    // that the file exists and skip otherwise.
    return qEnvironmentVariable("ZUVO_BIN_DIR") + QStringLiteral("/ZuvoServer");
}

// Waits until something listens on the port.
bool listening(quint16 port, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    // The time is looked at only between tries, so a failing wait can overrun ms by about one try,
    // 200 ms and the pause.
    while (t.elapsed() < ms) {
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), port);
        // The probe drops its connection without a hello, so a server run with --exit-when-unused
        // must outlast it for the caller's own connection to succeed.
        if (s.waitForConnected(200))
            return true;
        // A refused connection on the loopback fails at once; without the pause the loop would
        // spin.
        QThread::msleep(100);
    }
    return false;
}
} // namespace

// The first two tests run a TAppServer inside the test process; the last two start the ZuvoServer
// executable.
class TestServerFolders : public QObject {
    Q_OBJECT
private slots:
    void anotherFoldersServerIsRefused();
    void ownFoldersServerServes();
    void startedServerEndsWithItsLastProgram();
    void serverTakesItsPortFromTheSettings();
};

void TestServerFolders::anotherFoldersServerIsRefused()
{
    // Folder A's database, served on a port ...
    QTemporaryDir a;
    const QString fileA = a.filePath(QStringLiteral("ZuvoMD.db"));
    Schema::EnsureDatabase(fileA, QStringLiteral("folder-a"));
    TAppServer server(fileA);
    // Port 0 lets the system pick a free port, which server.Port() then tells.
    QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
    // ... that folder B's program is set to.
    TTestProgram b;
    Tfm_data *dm = b.DataModule();
    pointAt(b, server.Port());
    dm->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));
    try {
        dm->EnsureServer();
        QFAIL("a program worked through another folder's server");
    } catch (const TDbError &e) {
        // The text must name another database, so a refusal for some other reason fails the test.
        QVERIFY2(e.Message().contains(QStringLiteral("另一个数据库")), qPrintable(e.Message()));
    }
    QVERIFY(!dm->Socket->Connected());
    QVariantList args{QVariant()};
    // After the refusal a direct call must throw too, not reach folder A's data.
    QVERIFY_THROWS_EXCEPTION(TDbError, dm->CallServer(QStringLiteral("GetCKName"), args));
}

void TestServerFolders::ownFoldersServerServes()
{
    TTestProgram b;
    Tfm_data *dm = b.DataModule();
    TAppServer server(b.DatabaseFile());
    QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
    pointAt(b, server.Port());
    dm->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));
    dm->EnsureServer();
    QVERIFY(dm->Socket->LoggedIn());
    QVERIFY(Tfm_data::SameDatabase(dm->Socket->ServerDatabase(), b.DatabaseFile()));
}

void TestServerFolders::startedServerEndsWithItsLastProgram()
{
    if (!QFile::exists(serverExe()))
        QSKIP("ZuvoServer is not built");
    QTemporaryDir a;
    // Nothing has made this file yet; the server has to.
    const QString file = a.filePath(QStringLiteral("ZuvoMD.db"));
    const quint16 port = UnusedPort();
    QProcess p;
    p.start(serverExe(), {QStringLiteral("--database"), file, QStringLiteral("--port"), QString::number(port),
                          QStringLiteral("--exit-when-unused")});
    QVERIFY(p.waitForStarted(5000));
    QVERIFY(listening(port));
    {
        // The connection lives only in this block: its end leaves the server without a program,
        // which the wait below relies on.
        TSocketConnection c;
        c.SetPort(port);
        c.Open();
        c.Hello(QStringLiteral("MG417"), QStringLiteral("qupel"));
        // canonicalFilePath() resolves symbolic links and is empty for a missing file, so it is
        // asked only once the server is up.
        QCOMPARE(c.ServerDatabase(), QFileInfo(file).canonicalFilePath());
        QCOMPARE(p.state(), QProcess::Running);   // it serves while its program is there
    }
    QVERIFY(p.waitForFinished(15000));
    QCOMPARE(p.exitCode(), 0);
}

void TestServerFolders::serverTakesItsPortFromTheSettings()
{
    if (!QFile::exists(serverExe()))
        QSKIP("ZuvoServer is not built");
    // A program folder of its own: the server, its settings and its database.
    QTemporaryDir folder;
    const QString exe = folder.filePath(QStringLiteral("ZuvoServer"));
    // The copy keeps the file's permissions, so it can still be run.
    QVERIFY(QFile::copy(serverExe(), exe));
    const quint16 fromIni = UnusedPort();
    {
        TIniFile ini(folder.filePath(QStringLiteral("ServerConfig.ini")));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(fromIni));
    }
    // The ini file stays the same in both rounds: first its port must be used, then the one given
    // by --port must win over it.
    for (const bool overridden : {false, true}) {
        const quint16 port = overridden ? UnusedPort() : fromIni;
        QStringList args{QStringLiteral("--exit-when-unused")};
        if (overridden)
            args << QStringLiteral("--port") << QString::number(port);
        QProcess p;
        p.start(exe, args);
        QVERIFY(p.waitForStarted(5000));
        QVERIFY2(listening(port), overridden ? "not on the command line's port" : "not on the settings' port");
        TSocketConnection c;
        c.SetPort(port);
        c.Open();
        c.Hello(QStringLiteral("MG417"), QStringLiteral("qupel"));
        // No --database is passed, so the server must find data/ZuvoMD.db under its own folder.
        QCOMPARE(c.ServerDatabase(), QFileInfo(folder.filePath(QStringLiteral("data/ZuvoMD.db"))).canonicalFilePath());
        // c is still in scope during the wait below, so it must be closed here or the server would
        // keep its client and not end.
        c.Close();
        QVERIFY(p.waitForFinished(15000));
    }
}

QTEST_MAIN(TestServerFolders)
#include "tst_serverfolders.moc"
