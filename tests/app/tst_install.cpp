// A program folder laid out by scripts/install, as an installer meets it: what
// it holds (and that it holds no database), its ServerConfig.ini with every
// setting at its default, a start on SQLite, through a symbolic link, and, on
// the PostgreSQL run, the README's commands for several workstations tried on
// the test cluster and two workstations started on the database they made,
// and the guide's backup of an update. Also the warning about a database
// password that others can read, the guide's commands that lay out a program
// folder from a copy of the build's package and from a package file without
// the source or a build tool, and `--check` on a database that keeps values
// its checks refuse.

#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/settings.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/shell/inifile.h"
#include "serverconfig.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <functional>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QString sourceDir() { return qEnvironmentVariable("ZUVO_SOURCE_DIR"); }

struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a program (or "bash -c" a command line) to its end, with input on stdin.
TRun run(const QString &program, const QStringList &args, const QByteArray &input = {},
         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), const QString &workDir = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString();
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A command line of the README as bash runs it, without a terminal (setsid):
// a password prompt reads standard input.
TRun shell(const QString &command, const QByteArray &input, const QProcessEnvironment &env,
           const QString &workDir = {})
{
    return run(QStringLiteral("setsid"), {QStringLiteral("-w"), QStringLiteral("bash"), QStringLiteral("-c"), command},
               input, env, workDir);
}

QString failure(const TRun &r)
{
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(r.exitCode).arg(r.out, r.err);
}

QProcessEnvironment programEnv(const QString &home = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!home.isEmpty())
        env.insert(QStringLiteral("HOME"), home);
    return env;
}

bool copyTree(const QString &from, const QString &to)
{
    return run(QStringLiteral("cp"), {QStringLiteral("-a"), from + QStringLiteral("/."), to}).exitCode == 0;
}

QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QString readText(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString &file, const QByteArray &text, QFileDevice::Permissions permissions)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    QVERIFY(QFile::setPermissions(file, permissions));
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kWorldReadable = kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// The administrator's guide's section on several workstations (the commands
// the README sends its reader to): its indented lines.
QStringList readmeSection()
{
    const QStringList lines = readText(sourceDir() + QStringLiteral("/docs/administrator.md")).split(QLatin1Char('\n'));
    QStringList out;
    bool in = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("## ")))
            in = line.startsWith(QLatin1String("## Several workstations"));
        else if (in && line.startsWith(QLatin1String("    ")))
            out << line.trimmed();
    }
    return out;
}

QStringList readmeLines(const QString &start)
{
    QStringList out;
    for (const QString &line : readmeSection())
        if (line.startsWith(start))
            out << line;
    return out;
}

// The command lines of a section of the administrator's guide (its indented
// lines, a list item's too) that start with start.
QStringList guideLines(const QString &section, const QString &start)
{
    const QStringList lines = readText(sourceDir() + QStringLiteral("/docs/administrator.md")).split(QLatin1Char('\n'));
    QStringList out;
    bool in = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("## ")))
            in = line.startsWith(QStringLiteral("## ") + section);
        else if (in && line.startsWith(QLatin1String("    ")) && line.trimmed().startsWith(start))
            out << line.trimmed();
    }
    return out;
}

// A folder of links to the tools a workstation without the source has (no
// CMake, no compiler), for a PATH of its own.
QString workstationTools(const QString &dir)
{
    QDir().mkpath(dir);
    for (const char *tool : {"bash", "sh", "cp", "mv", "mkdir", "chmod", "realpath", "dirname", "tar", "gzip", "cat",
                             "head", "setsid"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        if (!found.isEmpty())
            QFile::link(found, dir + QLatin1Char('/') + QString::fromLatin1(tool));
    }
    return dir;
}
} // namespace

class TestInstall : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void folderHoldsTheProgramAndNoDatabase();
    void templateHoldsEverySettingAtItsDefault();
    void programKeepsTheTemplatesComments();
    void startsOnSqlite();
    void checksWithoutDisplay();
    void startsThroughALink();
    void passwordWarning_data();
    void passwordWarning();
    void workstationsStartTogetherOnAnOlderDatabase();
    void checkNamesAFailedUpgrade();
    void checkLeavesANewerDatabaseAlone();
    void checkWaitsForTheLockWithinItsWait();
    void checkWithATableHeldChangesNothing();
    void checkListsKeptValues();
    void installsWithoutTheSource();

    void readmeCommandsOnPostgres();

private:
    QString adminSql(const QString &statement, const QString &database = QString());
    void twoWorkstations(const QStringList &settings, QStringList &folders, QString &passwordFileSetting);
    void firstStartMakesTheDatabase(const QString &folder, const QProcessEnvironment &env);
    void passwordFileSaid(const QString &folder, const QString &passwordPath, const QProcessEnvironment &env);
    void updateBackups(const QString &folder, const QProcessEnvironment &userEnv,
                       const std::function<QString(QString)> &ours);

    // A fresh copy of the installed folder.
    QString workstation();
    // A fresh copy whose database (location) is one an older program made,
    // holding values the checks refuse: a file in its data folder, or on the
    // PostgreSQL run a database of the test cluster named in its settings.
    QString olderDatabaseWorkstation(QString &location);

    QTemporaryDir m_tmp;
    QString m_installed;
    int m_copies = 0;
    // PostgreSQL run: what the README's commands made, dropped at the end.
    QString m_pgAccount;
    QString m_pgDatabase;
    QProcessEnvironment m_pgAdminEnv;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_installed = m_tmp.filePath(QStringLiteral("installed"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUVO_BUILD_DIR"), QStringLiteral(ZUVO_BUILD_DIR));
    const TRun r = run(QStringLiteral("bash"),
                       {sourceDir() + QStringLiteral("/scripts/install"), QStringLiteral("--no-build"), m_installed}, {},
                       env);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
}

void TestInstall::cleanupTestCase()
{
    if (!m_pgDatabase.isEmpty())
        run(QStringLiteral("dropdb"), {QStringLiteral("--force"), QStringLiteral("--if-exists"), m_pgDatabase}, {}, m_pgAdminEnv);
    if (!m_pgAccount.isEmpty()) {
        run(QStringLiteral("dropuser"), {QStringLiteral("--if-exists"), m_pgAccount + QStringLiteral("_console")}, {},
            m_pgAdminEnv);
        run(QStringLiteral("dropuser"), {QStringLiteral("--if-exists"), m_pgAccount}, {}, m_pgAdminEnv);
    }
}

QString TestInstall::workstation()
{
    const QString dir = m_tmp.filePath(QStringLiteral("ws%1").arg(++m_copies));
    QDir().mkpath(dir);
    if (!copyTree(m_installed, dir))
        return QString();
    return dir;
}

void TestInstall::folderHoldsTheProgramAndNoDatabase()
{
    if (TestDb::Postgres())
        QSKIP("the layout is the same on every run");
    const QStringList files = filesUnder(m_installed);
    for (const QString &exe : {QStringLiteral("ZuvoMD"), QStringLiteral("ZuvoServer")})
        QVERIFY2(QFileInfo(m_installed + '/' + exe).isExecutable(), qPrintable(exe));
    QVERIFY(files.contains(QStringLiteral("ServerConfig.ini")));
    QVERIFY(files.filter(QRegularExpression(QStringLiteral("^Report/"))).size() > 0);
    QVERIFY(files.filter(QRegularExpression(QStringLiteral("^Images/"))).size() > 0);
    QCOMPARE(readText(m_installed + QStringLiteral("/ServerConfig.ini")),
             readText(sourceDir() + QStringLiteral("/deploy/ServerConfig.ini")));
    // No database, no test programs, nothing the build left in its own bin folder.
    QVERIFY2(files.filter(QRegularExpression(QStringLiteral("\\.db|-wal$|-shm$|^data/|^tst_|^BACKUP/"))).isEmpty(),
             qPrintable(files.join(' ')));
    for (const QString &f : files)
        QVERIFY2(QStringList({QStringLiteral("ZuvoMD"), QStringLiteral("ZuvoServer"), QStringLiteral("ServerConfig.ini")})
                         .contains(f)
                     || f.startsWith(QLatin1String("Report/")) || f.startsWith(QLatin1String("Images/")),
                 qPrintable(f));

    // Installing again over a folder in use keeps its settings.
    TIniFile(m_installed + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("52999"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUVO_BUILD_DIR"), QStringLiteral(ZUVO_BUILD_DIR));
    const TRun r = run(QStringLiteral("bash"),
                       {sourceDir() + QStringLiteral("/scripts/install"), QStringLiteral("--no-build"), m_installed}, {},
                       env);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QCOMPARE(TIniFile(m_installed + QStringLiteral("/ServerConfig.ini")).ReadString(QStringLiteral("AppServer"), QStringLiteral("Port")),
             QStringLiteral("52999"));
    TIniFile(m_installed + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QStringLiteral("52110"));
}

void TestInstall::templateHoldsEverySettingAtItsDefault()
{
    if (TestDb::Postgres())
        QSKIP("the template is the same on every run");
    const QString templ = sourceDir() + QStringLiteral("/deploy/ServerConfig.ini");
    const TIniFile ini(templ);

    // Every key the program and the server read from ServerConfig.ini stands in it.
    static const QRegularExpression pair(QStringLiteral(
        R"re(QStringLiteral\("(Database|AppServer|System|Production|Gate|Menu|Programs|ConfigLogin|FindPublic)"\),\s*(?:QStringLiteral\(|QLatin1String\()?"(\w+)")re"));
    static const QRegularExpression serverNumber(QStringLiteral(R"re(\bnumber\("(\w+)")re"));
    static const QRegularExpression serverText(QStringLiteral(R"re(\btext\((?:s|QStringLiteral\("(\w+)"\)),\s*"(\w+)")re"));
    static const QRegularExpression dbKey(QStringLiteral(R"re(read\((?:ini|TIniFile\(iniFile\)), QStringLiteral\("(\w+)"\))re"));
    int keys = 0;
    QDirIterator it(sourceDir(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(sourceDir()).relativeFilePath(file);
        if (!rel.startsWith(QLatin1String("src/")) && !rel.startsWith(QLatin1String("server/")))
            continue;
        const QString text = readText(file);
        auto expect = [&](const QString &section, const QString &key) {
            ++keys;
            QVERIFY2(ini.ValueExists(section, key), qPrintable(QStringLiteral("[%1] %2 (%3)").arg(section, key, rel)));
        };
        for (auto m = pair.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            expect(match.captured(1), match.captured(2));
        }
        if (rel == QLatin1String("server/serverconfig.cpp")) {
            for (auto m = serverNumber.globalMatch(text); m.hasNext();)
                expect(QStringLiteral("AppServer"), m.next().captured(1));
            for (auto m = serverText.globalMatch(text); m.hasNext();) {
                const auto match = m.next();
                expect(match.captured(1).isEmpty() ? QStringLiteral("AppServer") : match.captured(1), match.captured(2));
            }
        }
        if (rel == QLatin1String("src/platform/dataset/dbsettings.cpp"))
            for (auto m = dbKey.globalMatch(text); m.hasNext();)
                expect(QStringLiteral("Database"), m.next().captured(1));
        if (rel == QLatin1String("src/core/settings.cpp"))
            for (const QString &key : {QStringLiteral("OrderCloseOutCode"), QStringLiteral("PlanCloseOutCode"),
                                      QStringLiteral("OrderRemarkCode"), QStringLiteral("ViewCloseOutCode"),
                                      QStringLiteral("ViewRemarkCode")})
                if (text.contains(key))
                    expect(QStringLiteral("System"), key);
    }
    QVERIFY2(keys > 40, qPrintable(QString::number(keys)));   // the patterns still find the keys
    for (const QString &program : {QStringLiteral("Word"), QStringLiteral("Excel"), QStringLiteral("Calculator")})
        QVERIFY(ini.ValueExists(QStringLiteral("Programs"), program));

    // Its values are the defaults: the server's settings from it equal those
    // without any file, and so do the program's.
    const TServerConfig fromTemplate = TServerConfig::FromIni(templ);
    const TServerConfig defaults;
    QCOMPARE(fromTemplate.address, defaults.address);
    QCOMPARE(fromTemplate.port, defaults.port);
    QCOMPARE(fromTemplate.supervisorCode, defaults.supervisorCode);
    QCOMPARE(fromTemplate.orderCloseOutCode, defaults.orderCloseOutCode);
    QCOMPARE(fromTemplate.planCloseOutCode, defaults.planCloseOutCode);
    QCOMPARE(fromTemplate.orderRemarkCode, defaults.orderRemarkCode);
    QCOMPARE(fromTemplate.viewCloseOutCode, defaults.viewCloseOutCode);
    QCOMPARE(fromTemplate.viewRemarkCode, defaults.viewRemarkCode);
    QCOMPARE(fromTemplate.deductionCode, defaults.deductionCode);
    QCOMPARE(fromTemplate.vehicleEntryDeleter, defaults.vehicleEntryDeleter);
    QCOMPARE(fromTemplate.switchboardUsers, defaults.switchboardUsers);
    QCOMPARE(fromTemplate.maxFrameBeforeLogin, defaults.maxFrameBeforeLogin);
    QCOMPARE(fromTemplate.maxFrameAfterLogin, defaults.maxFrameAfterLogin);
    QCOMPARE(fromTemplate.loginWithinSeconds, defaults.loginWithinSeconds);
    QCOMPARE(fromTemplate.maxConnections, defaults.maxConnections);
    QCOMPARE(fromTemplate.idleSessionMinutes, defaults.idleSessionMinutes);
    QCOMPARE(fromTemplate.statementSeconds, defaults.statementSeconds);
    QCOMPARE(fromTemplate.maxElements, defaults.maxElements);
    QCOMPARE(fromTemplate.maxDepth, defaults.maxDepth);
    QCOMPARE(fromTemplate.maxBacklogBytes, defaults.maxBacklogBytes);
    QCOMPARE(fromTemplate.memoryBudgetBytes, defaults.memoryBudgetBytes);
    QCOMPARE(fromTemplate.maxClientMemoryBytes, defaults.maxClientMemoryBytes);
    QCOMPARE(fromTemplate.reservedPercent, defaults.reservedPercent);
    QCOMPARE(fromTemplate.maxSessionsPerUser, defaults.maxSessionsPerUser);
    QCOMPARE(fromTemplate.bracketIdleSeconds, defaults.bracketIdleSeconds);
    QCOMPARE(fromTemplate.writeHoldSeconds, defaults.writeHoldSeconds);
    QCOMPARE(fromTemplate.bracketCooldownSeconds, defaults.bracketCooldownSeconds);
    QCOMPARE(fromTemplate.loginDelayMs, defaults.loginDelayMs);
    QCOMPARE(fromTemplate.loginDelayMaxMs, defaults.loginDelayMaxMs);
    QCOMPARE(fromTemplate.lockoutFailures, defaults.lockoutFailures);
    QCOMPARE(fromTemplate.lockoutWindowMinutes, defaults.lockoutWindowMinutes);
    QCOMPARE(fromTemplate.tokenFailures, defaults.tokenFailures);
    QCOMPARE(fromTemplate.loginTokenDays, defaults.loginTokenDays);
    QCOMPARE(fromTemplate.pendingGoodsCodes, defaults.pendingGoodsCodes);

    auto programSettings = [] {
        QStringList s{Settings::SupervisorCode(), Settings::DeductionEditCode(), Settings::DatabasePassword(),
                      Settings::PhotoServerAddress(), Settings::ServerAddress(), QString::number(Settings::ServerPort()),
                      QString::number(Settings::AutoStartServer()), QString::number(Settings::MenuShows(QStringLiteral("ZuvoD00"))),
                      Settings::VehicleEntryDeleter(), Settings::SwitchboardDeskUser(), Settings::SwitchboardUsers().join(','),
                      QDir(Shell::ProgramDir()).relativeFilePath(Settings::DatabaseFile()),
                      DesktopProgramCommand(QStringLiteral("Word")), DesktopProgramCommand(QStringLiteral("Excel")),
                      DesktopProgramCommand(QStringLiteral("Calculator"))};
        for (const QString &key : {QStringLiteral("OrderCloseOutCode"), QStringLiteral("PlanCloseOutCode"),
                                  QStringLiteral("OrderRemarkCode"), QStringLiteral("ViewCloseOutCode"),
                                  QStringLiteral("ViewRemarkCode")})
            s << Settings::ProductionCode(key);
        return s;
    };
    QTemporaryDir empty;
    Shell::SetProgramDir(empty.path());
    const QStringList withoutFile = programSettings();
    Shell::SetProgramDir(sourceDir() + QStringLiteral("/deploy"));
    const QStringList withTemplate = programSettings();
    Shell::SetProgramDir(QString());
    QCOMPARE(withTemplate, withoutFile);
    QVERIFY(!DbSettings::UsesPostgres(templ));
}

void TestInstall::programKeepsTheTemplatesComments()
{
    if (TestDb::Postgres())
        QSKIP("the same on every run");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ServerConfig.ini"));
    QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/deploy/ServerConfig.ini"), file));
    QVERIFY(QFile::setPermissions(file, kOwnerOnly));
    const QStringList before = readText(file).split('\n');
    TIniFile ini(file);
    // What the program writes itself: the last login name (a key that stands
    // in the file), a new key of a section, a new section.
    ini.WriteString(QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"), QStringLiteral("qupel"));
    ini.WriteString(QStringLiteral("Menu"), QStringLiteral("ZuvoD00"), QStringLiteral("1"));
    ini.WriteString(QStringLiteral("Extra"), QStringLiteral("Key"), QStringLiteral("v"));
    const QStringList after = readText(file).split('\n');
    for (const QString &line : before)
        if (line.startsWith(';'))
            QVERIFY2(after.contains(line), qPrintable(line));
    QCOMPARE(ini.ReadString(QStringLiteral("ConfigLogin"), QStringLiteral("LoginName")), QStringLiteral("qupel"));
    QVERIFY(after.contains(QStringLiteral("LoginName=qupel")));
    QVERIFY(!after.contains(QStringLiteral("LoginName=")));
    QCOMPARE(ini.ReadString(QStringLiteral("Menu"), QStringLiteral("ZuvoD00")), QStringLiteral("1"));
    QCOMPARE(ini.ReadString(QStringLiteral("Menu"), QStringLiteral("ShowHidden")), QStringLiteral("0"));
    QCOMPARE(ini.ReadString(QStringLiteral("Extra"), QStringLiteral("Key")), QStringLiteral("v"));
    QCOMPARE(after.size(), before.size() + 4);   // the new key, a blank line, the new section and its key
    // A file that holds a password stays readable by its owner only.
    QCOMPARE(QFileInfo(file).permissions() & kWorldReadable, kOwnerOnly);
    ini.DeleteKey(QStringLiteral("Menu"), QStringLiteral("ZuvoD00"));
    ini.EraseSection(QStringLiteral("Extra"));
    // What stays is the template as it was, but for the login name written.
    QStringList expected = before;
    expected.replaceInStrings(QRegularExpression(QStringLiteral("^LoginName=$")), QStringLiteral("LoginName=qupel"));
    QCOMPARE(readText(file).split('\n').mid(0, before.size() - 1), expected.mid(0, before.size() - 1));
}

void TestInstall::startsOnSqlite()
{
    if (TestDb::Postgres())
        QSKIP("the SQLite start runs on the plain run");
    const QString ws = workstation();
    QVERIFY(!ws.isEmpty());
    const quint16 port = UnusedPort();
    TIniFile(ws + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(port));
    TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.out.contains(QStringLiteral("程序目录：") + ws + '/'), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("数据库已建立")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("用户：1 个")), qPrintable(r.out));
    QVERIFY2(!r.err.contains(QStringLiteral("警告")), qPrintable(r.err));
    QVERIFY(QFileInfo::exists(ws + QStringLiteral("/data/ZuvoMD.db")));
    // The second start finds it made; the application server it starts from its folder serves it.
    r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check"), QStringLiteral("--server")}, "MG417\nqupel\n",
            programEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY(!r.out.contains(QStringLiteral("数据库已建立")));
    QVERIFY2(r.out.contains(QStringLiteral("应用服务器：127.0.0.1:%1 已登录").arg(port)), qPrintable(r.out));
}

// "--check" on a machine without a desktop (a server, an installer's shell
// over ssh): no display, no platform named; it needs none.
void TestInstall::checksWithoutDisplay()
{
    if (TestDb::Postgres())
        QSKIP("the SQLite start runs on the plain run");
    const QString ws = workstation();
    QVERIFY(!ws.isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.out.contains(QStringLiteral("程序目录：") + ws + '/'), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("数据库已建立")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("用户：1 个")), qPrintable(r.out));
    QVERIFY(QFileInfo::exists(ws + QStringLiteral("/data/ZuvoMD.db")));
}

void TestInstall::startsThroughALink()
{
    if (TestDb::Postgres())
        QSKIP("the SQLite start runs on the plain run");
    // A workstation's own folder with links to the shared executables.
    const QString ws = m_tmp.filePath(QStringLiteral("linked"));
    QVERIFY(QDir().mkpath(ws));
    for (const QString &exe : {QStringLiteral("ZuvoMD"), QStringLiteral("ZuvoServer")})
        QVERIFY(QFile::link(m_installed + '/' + exe, ws + '/' + exe));
    const quint16 port = UnusedPort();
    TIniFile(ws + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(port));
    TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check"), QStringLiteral("--server")},
                 "MG417\nqupel\n", programEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.out.contains(QStringLiteral("程序目录：") + ws + '/'), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("已登录")), qPrintable(r.out));
    QVERIFY(QFileInfo::exists(ws + QStringLiteral("/data/ZuvoMD.db")));
    QVERIFY(!QFileInfo::exists(m_installed + QStringLiteral("/data")));
    // Started by name from PATH, and by a path relative to the working folder.
    QProcessEnvironment env = programEnv();
    env.insert(QStringLiteral("PATH"), ws + ':' + env.value(QStringLiteral("PATH")));
    r = run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec ZuvoMD --check")}, {}, env);
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("程序目录：") + ws + '/'), qPrintable(failure(r)));
    r = run(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec ./linked/ZuvoMD --check")}, {}, programEnv(),
            m_tmp.path());
    QVERIFY2(r.exitCode == 0 && r.out.contains(QStringLiteral("程序目录：") + ws + '/'), qPrintable(failure(r)));
}

void TestInstall::passwordWarning_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("inLine");            // [Database] Password
    QTest::addColumn<QString>("file");              // [Database] PasswordFile
    QTest::addColumn<int>("iniMode");               // 0: owner only, 1: readable by others
    QTest::addColumn<int>("fileMode");              // 0: owner only, 1: readable by others, 2: missing
    QTest::addColumn<QString>("warnsAbout");        // "ini", "file", "unreadable" or empty
    QTest::addColumn<QString>("password");          // what the connections get

    QTest::newRow("password in a shared ini") << u"PostgreSQL"_s << u"pw1"_s << u""_s << 1 << 2 << u"ini"_s << u"pw1"_s;
    QTest::newRow("password in an owner's ini") << u"PostgreSQL"_s << u"pw1"_s << u""_s << 0 << 2 << u""_s << u"pw1"_s;
    QTest::newRow("password file readable by others") << u"PostgreSQL"_s << u""_s << u"~/pw"_s << 1 << 1 << u"file"_s << u"pw2"_s;
    QTest::newRow("password file of its owner") << u"PostgreSQL"_s << u""_s << u"~/pw"_s << 1 << 0 << u""_s << u"pw2"_s;
    QTest::newRow("password file wins over the ini") << u"PostgreSQL"_s << u"pw1"_s << u"~/pw"_s << 1 << 0 << u""_s << u"pw2"_s;
    QTest::newRow("relative password file") << u"PostgreSQL"_s << u""_s << u"secret/pw"_s << 1 << 1 << u"file"_s << u"pw2"_s;
    QTest::newRow("password file missing") << u"PostgreSQL"_s << u""_s << u"~/pw"_s << 1 << 2 << u"unreadable"_s << u""_s;
    QTest::newRow("sqlite needs none") << u"SQLite"_s << u"pw1"_s << u""_s << 1 << 2 << u""_s << u""_s;
}

void TestInstall::passwordWarning()
{
    QFETCH(QString, type);
    QFETCH(QString, inLine);
    QFETCH(QString, file);
    QFETCH(int, iniMode);
    QFETCH(int, fileMode);
    QFETCH(QString, warnsAbout);
    QFETCH(QString, password);

    QTemporaryDir home;
    QTemporaryDir programDir;
    const QString savedHome = qEnvironmentVariable("HOME");
    qputenv("HOME", home.path().toUtf8());
    const QString dir = programDir.path() + '/';
    const QString ini = dir + QStringLiteral("ServerConfig.ini");
    writeText(ini, QStringLiteral("[Database]\nType=%1\nPassword=%2\nPasswordFile=%3\n").arg(type, inLine, file).toUtf8(),
              iniMode ? kWorldReadable : kOwnerOnly);
    const QString passwordFile = file.startsWith('~') ? home.path() + file.mid(1) : dir + file;
    if (!file.isEmpty() && fileMode != 2) {
        QDir().mkpath(QFileInfo(passwordFile).absolutePath());
        writeText(passwordFile, "pw2\n", fileMode ? kWorldReadable : kOwnerOnly);
    }

    const QString warning = DbSettings::PasswordWarning(ini, dir);
    const QString savedPassword = Dialect::PgPassword();
    const QString location = DbSettings::Location(ini, dir);
    const QString got = Dialect::IsPostgres(location) ? Dialect::PgPassword() : QString();
    Dialect::SetPgPassword(savedPassword);
    qputenv("HOME", savedHome.toUtf8());

    if (warnsAbout.isEmpty())
        QVERIFY2(warning.isEmpty(), qPrintable(warning));
    else if (warnsAbout == QLatin1String("unreadable"))
        QCOMPARE(warning, QStringLiteral("无法读取数据库密码文件 %1。\n请检查 ServerConfig.ini 中 Database 节的 PasswordFile 设置。")
                              .arg(passwordFile));
    else {
        const QString holder = warnsAbout == QLatin1String("ini") ? ini : passwordFile;
        QCOMPARE(warning, QStringLiteral("保存数据库密码的文件 %1 其他用户也可以读取。\n请执行 chmod 600 %1，只让本机的这个用户读取。")
                              .arg(holder));
    }
    QCOMPARE(got, password);
}

// psql as the cluster's superuser (the README's postgres user): a statement's
// answer, or "ERROR " and what psql said.
QString TestInstall::adminSql(const QString &statement, const QString &database)
{
    QStringList args{QStringLiteral("-X"), QStringLiteral("-tA"), QStringLiteral("-c"), statement};
    if (!database.isEmpty())
        args << QStringLiteral("-d") << database;
    const TRun r = run(QStringLiteral("psql"), args, {}, m_pgAdminEnv);
    return r.exitCode == 0 ? r.out.trimmed() : QStringLiteral("ERROR ") + r.err;
}

// Two workstations' folders with the README's [Database] settings, each with
// a port of its own; the PasswordFile setting they hold.
void TestInstall::twoWorkstations(const QStringList &settings, QStringList &folders, QString &passwordFileSetting)
{
    for (int i = 0; i < 2; ++i) {
        const QString ws = workstation();
        QVERIFY(!ws.isEmpty());
        TIniFile ini(ws + QStringLiteral("/ServerConfig.ini"));
        for (const QString &kv : settings)
            ini.WriteString(QStringLiteral("Database"), kv.section('=', 0, 0), kv.section('=', 1));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(UnusedPort()));
        passwordFileSetting = ini.ReadString(QStringLiteral("Database"), QStringLiteral("PasswordFile"));
        folders << ws;
    }
}

// The workstation's first start (its folder, its user's environment) makes
// the README's database: the extension, the tables, the default account and
// the starter rows, all the account's.
void TestInstall::firstStartMakesTheDatabase(const QString &folder, const QProcessEnvironment &env)
{
    const TRun r = run(folder + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.out.contains(QStringLiteral("数据库已建立")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("数据库：postgresql://%1@").arg(m_pgAccount)), qPrintable(r.out));
    QVERIFY2(!r.err.contains(QStringLiteral("警告")), qPrintable(r.err));
    QCOMPARE(adminSql(QStringLiteral("SELECT extname FROM pg_extension WHERE extname = 'citext'"), m_pgDatabase),
             QStringLiteral("citext"));
    QCOMPARE(adminSql(QStringLiteral("SELECT name FROM wwl_user"), m_pgDatabase), QStringLiteral("qupel"));
    QCOMPARE(adminSql(QStringLiteral("SELECT bm FROM wwl_user"), m_pgDatabase), QStringLiteral("MG417"));
    QCOMPARE(adminSql(QStringLiteral("SELECT bbcnname || ' ' || bbys FROM wabibiehehuilv"), m_pgDatabase),
             QStringLiteral("人民币 1"));
    QCOMPARE(adminSql(QStringLiteral("SELECT string_agg(sbmc || ' ' || sblv, ',' ORDER BY sbid) FROM waShuiBie"), m_pgDatabase),
             QStringLiteral("增值税 13,免税 0"));
    QVERIFY(adminSql(QStringLiteral("SELECT count(*) FROM wwl_dw"), m_pgDatabase).toInt() > 0);
    QCOMPARE(adminSql(QStringLiteral("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"), m_pgDatabase),
             m_pgAccount);
}

// A workstation's start (its folder, its user's environment) with a password
// file that others can read: said, and the start goes on; with one that cannot
// be read: named, and nothing else happens.
void TestInstall::passwordFileSaid(const QString &folder, const QString &passwordPath, const QProcessEnvironment &env)
{
    QVERIFY(QFile::setPermissions(passwordPath, kWorldReadable));
    TRun r = run(folder + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, env);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.err.contains(QStringLiteral("保存数据库密码的文件 %1 其他用户也可以读取").arg(passwordPath)), qPrintable(r.err));
    // A wrong password is named at start; nothing else happens.
    QVERIFY(QFile::setPermissions(passwordPath, kOwnerOnly));
    TIniFile(folder + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("Database"), QStringLiteral("PasswordFile"), QStringLiteral("~/none"));
    r = run(folder + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, env);
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("无法读取数据库密码文件")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("无法打开数据库")), qPrintable(r.err));
}

QString TestInstall::olderDatabaseWorkstation(QString &location)
{
    const QString ws = workstation();
    if (ws.isEmpty())
        return ws;
    TIniFile ini(ws + QStringLiteral("/ServerConfig.ini"));
    ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(UnusedPort()));
    if (TestDb::Postgres()) {
        location = TestDb::CreatePg(false);
        const Dialect::TPgAddress a = Dialect::ParsePg(location);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("PostgreSQL"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Host"), a.host);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Port"), QString::number(a.port));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Name"), a.database);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("User"), a.user);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Password"), Dialect::PgPassword());
        QFile::setPermissions(ini.FileName(), kOwnerOnly);
    } else {
        QDir().mkpath(ws + QStringLiteral("/data"));
        location = ws + QStringLiteral("/data/ZuvoMD.db");
        QFile f(location);
        f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
    }
    TestDb::LoadOlderDatabase(location, QFINDTESTDATA("../upgrade/fixtures/schemas/20261215-115749-a1f56b2.sql"));
    return ws;
}

// Four workstations started at the same moment on a database of the older
// program (the morning after the update): each answers, none names a fault,
// and each went on with the database of this program's schema; one of them
// upgraded it: the checks are there, each value they would refuse is logged
// once, and no copy of an SQLite file was made (the texts it rewrote stand
// in the log as they were).
void TestInstall::workstationsStartTogetherOnAnOlderDatabase()
{
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    std::vector<std::unique_ptr<QProcess>> starts;
    for (int i = 0; i < 4; ++i) {
        starts.push_back(std::make_unique<QProcess>());
        starts.back()->setProcessEnvironment(programEnv());
    }
    for (const auto &p : starts)
        p->start(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")});
    for (const auto &p : starts) {
        QVERIFY(p->waitForFinished(120000));
        const QString err = QString::fromUtf8(p->readAllStandardError());
        // (The older database keeps values its checks refuse: each start lists them.)
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == CheckExit::KeptValues, qPrintable(err));
        QVERIFY2(!err.contains(QStringLiteral("数据库")), qPrintable(err));
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        QVERIFY(out.contains(QStringLiteral("用户：")));
        QVERIFY2(out.contains(QStringLiteral("数据库结构：第 %1 代，已是本程序的").arg(Schema::Generation())), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("保留的值：")), qPrintable(out));
    }
    {
        TADOConnection c(QStringLiteral("after-starts"), location);
        QVERIFY(SchemaChecks::Present(c));
        const QString logged = QStringLiteral("SELECT count(*) FROM wwl_xtrj_log WHERE caidan = '%1'").arg(SchemaChecks::LogWindow);
        QCOMPARE(c.Scalar(logged).toInt(), TestDb::Postgres() ? 3 : 4);
        QCOMPARE(c.Scalar(QStringLiteral("SELECT count(DISTINCT jl) FROM wwl_xtrj_log WHERE caidan = '%1'")
                              .arg(SchemaChecks::LogWindow))
                     .toInt(),
                 TestDb::Postgres() ? 3 : 4);   // (the fixture's audited order of an impossible day among them)
    }
    if (TestDb::Postgres())
        TestDb::DropPg(location);
    else
        QCOMPARE(QDir(ws + QStringLiteral("/data")).entryList({QStringLiteral("*.db")}, QDir::Files),
                 QStringList{QStringLiteral("ZuvoMD.db")});
}

// "--check" on a database a newer release upgraded: it changes nothing in
// it (its dump the same before and after), says so on standard error and
// answers its own code; the program's start says the same.
void TestInstall::checkLeavesANewerDatabaseAlone()
{
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    // (the older database's odd values are kept and listed)
    QVERIFY2(r.exitCode == CheckExit::KeptValues, qPrintable(failure(r)));
    {
        // A newer release's upgrade: its generation, its stamp, a table this program does not know.
        TADOConnection c(QStringLiteral("newer-release"), location);
        c.Execute(QStringLiteral("CREATE TABLE zz_newer (id INTEGER PRIMARY KEY, t TEXT)"));
        c.Execute(QStringLiteral("DROP TABLE wwl_save_token"));
        TTransaction trans(c);
        Schema::WriteMark(c, Schema::TMark{Schema::Generation() + 1, 55555});
        trans.Commit();
    }
    const QString before = TestDb::Dump(location);
    r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QCOMPARE(r.exitCode, CheckExit::NewerDatabase);
    QVERIFY2(r.err.contains(QStringLiteral("数据库已由较新版本的程序更新，请先更新本程序。")), qPrintable(r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("用户：")), qPrintable(r.out));
    QCOMPARE(TestDb::Dump(location), before);
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// "--check" on a database that needs an upgrade while another program holds
// the write lock past the lock wait (LockWaitSeconds): it says so as it
// waits, then answers its own code, the database unchanged; once the lock
// is let go it upgrades and answers 0.
void TestInstall::checkWaitsForTheLockWithinItsWait()
{
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    TIniFile(ws + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("Database"), QStringLiteral("LockWaitSeconds"),
                                                                  QStringLiteral("5"));
    const QString before = TestDb::Dump(location);
    {
        // Another program's hold on the writers' lock (SQLite: the file's; PostgreSQL: the advisory lock).
        TADOConnection holder(QStringLiteral("lock-holder"), location);
        holder.BeginTrans();
        const TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
        holder.RollbackTrans();
        QCOMPARE(r.exitCode, CheckExit::LockNotTaken);
        QVERIFY2(r.out.contains(QStringLiteral("数据库更新：数据库正被其他程序使用")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("数据库需要更新，但已等待")), qPrintable(r.err));
    }
    QCOMPARE(TestDb::Dump(location), before);
    const TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    // (the older database's odd values are kept and listed)
    QVERIFY2(r.exitCode == CheckExit::KeptValues, qPrintable(failure(r)));
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// PostgreSQL: "--check" on a database that needs an upgrade while a reader
// holds a table the upgrade changes (wwl_main open in a transaction) past the
// lock wait: it names the table as it waits, answers the lock's own code, and
// the database is as it was (the upgrade is one transaction); once the
// reader goes it upgrades.
void TestInstall::checkWithATableHeldChangesNothing()
{
    if (!TestDb::Postgres())
        QSKIP("SQLite's readers hold no upgrade up");
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    TIniFile(ws + QStringLiteral("/ServerConfig.ini")).WriteString(QStringLiteral("Database"), QStringLiteral("LockWaitSeconds"),
                                                                  QStringLiteral("5"));
    const QString before = TestDb::Dump(location);
    {
        TADOConnection reader(QStringLiteral("table-reader"), location);
        QSqlQuery q(reader.Database());
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM wwl_main")) && q.next());
        const TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
        QSqlQuery(reader.Database()).exec(QStringLiteral("ROLLBACK"));
        QVERIFY2(r.exitCode == CheckExit::LockNotTaken, qPrintable(failure(r)));
        QVERIFY2(r.out.contains(QStringLiteral("数据库更新：数据表 wwl_main 正被其他程序使用")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("数据库需要更新，但已等待")), qPrintable(r.err));
    }
    QCOMPARE(TestDb::Dump(location), before);
    const TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QVERIFY2(r.exitCode == CheckExit::KeptValues, qPrintable(failure(r)));
    TestDb::DropPg(location);
}

// "--check" on a database whose upgrade could not be done (here: its
// operation log refuses the upgrade's notes) names the fault and its cause on
// standard error and answers 1; once the cause is gone it upgrades and answers 0.
void TestInstall::checkNamesAFailedUpgrade()
{
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    {
        TADOConnection c(QStringLiteral("block-log"), location);
        c.Execute(TestDb::Sql(QStringLiteral("CREATE TRIGGER block_log BEFORE INSERT ON wwl_xtrj_log "
                                             "BEGIN SELECT RAISE(ABORT, 'log closed'); END")));
    }
    TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains(QStringLiteral("没有完成更新")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("数据库的数据检查没有加上")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("log closed")), qPrintable(r.err));
    {
        TADOConnection c(QStringLiteral("open-log"), location);
        QVERIFY(!SchemaChecks::Present(c));
        c.Execute(TestDb::Sql(QStringLiteral("DROP TRIGGER block_log")));
    }
    r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QVERIFY2(r.exitCode == CheckExit::KeptValues, qPrintable(failure(r)));   // (the values it kept)
    QVERIFY2(!r.err.contains(QStringLiteral("没有完成更新")), qPrintable(failure(r)));
    {
        TADOConnection c(QStringLiteral("upgraded"), location);
        QVERIFY(SchemaChecks::Present(c));
    }
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// "--check" on a database that keeps values its checks refuse (an older
// program's, kept by the upgrade): each listed by table, row, field and
// value, and its own exit code; mended, none listed and 0.
void TestInstall::checkListsKeptValues()
{
    QString location;
    const QString ws = olderDatabaseWorkstation(location);
    QVERIFY(!ws.isEmpty());
    TRun r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QCOMPARE(r.exitCode, CheckExit::KeptValues);
    QList<SchemaChecks::TStoredValue> kept;
    {
        TADOConnection c(QStringLiteral("kept"), location);
        kept = BulkChecks::Kept(c);
    }
    QCOMPARE(kept.size(), TestDb::Postgres() ? 3 : 4);
    QVERIFY2(r.out.contains(QStringLiteral("保留的值：%1 个").arg(kept.size())), qPrintable(r.out));
    for (const SchemaChecks::TStoredValue &v : std::as_const(kept)) {
        QVERIFY2(r.out.contains(BulkChecks::Listed(v)), qPrintable(BulkChecks::Listed(v) + '\n' + r.out));
        QVERIFY(BulkChecks::Listed(v).contains(v.table) && BulkChecks::Listed(v).contains(v.row)
                && BulkChecks::Listed(v).contains(QStringLiteral("“%1”").arg(SchemaChecks::ShownValue(v.value))));
    }
    if (!TestDb::Postgres())
        QVERIFY2(r.out.contains(QStringLiteral("HP0001")) && r.out.contains(QStringLiteral("“abc”")), qPrintable(r.out));
    {
        // Mended in their windows: emptied here.
        TADOConnection c(QStringLiteral("mend"), location);
        for (const SchemaChecks::TStoredValue &v : std::as_const(kept))
            c.Execute(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = :row")
                          .arg(v.table, v.column, SchemaChecks::NamingColumn(v.table)),
                      {{QStringLiteral("row"), v.row}});
    }
    r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY(!r.out.contains(QStringLiteral("保留的值")));
    if (TestDb::Postgres())
        TestDb::DropPg(location);
}

// The guide's commands that lay out a program folder without the source and
// without building: from a copy of the build's package folder (a build tree
// copied to the workstation), and from the package file unpacked there,
// with none of the build's tools on the PATH; each folder as scripts/install
// lays it out, its settings kept on an update, and it starts.
void TestInstall::installsWithoutTheSource()
{
    if (TestDb::Postgres())
        QSKIP("the layout is the same on every run");
    const QString section = QStringLiteral("A program folder for a workstation");
    const QStringList fromTree = guideLines(section, QStringLiteral("bash build/package/ZuvoMD/install "));
    const QStringList pack = guideLines(section, QStringLiteral("bash scripts/package "));
    const QStringList unpack = guideLines(section, QStringLiteral("tar -xzf "));
    QCOMPARE(fromTree.size(), 1);
    QCOMPARE(pack.size(), 1);
    QCOMPARE(unpack.size(), 1);
    QProcessEnvironment bare = programEnv();
    bare.insert(QStringLiteral("PATH"), workstationTools(m_tmp.filePath(QStringLiteral("tools"))));
    const QStringList expected = filesUnder(m_installed);

    // A copy of the build tree (its package folder is all the command reads).
    const QString tree = m_tmp.filePath(QStringLiteral("copied"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/build/package/ZuvoMD")));
    QVERIFY(copyTree(QStringLiteral(ZUVO_BUILD_DIR) + QStringLiteral("/package/ZuvoMD"),
                     tree + QStringLiteral("/build/package/ZuvoMD")));
    const QString fromCopy = m_tmp.filePath(QStringLiteral("from-tree"));
    TRun r = shell(QString(fromTree.first()).replace(QStringLiteral("/opt/ZuvoMD"), fromCopy), {}, bare, tree);
    QVERIFY2(r.exitCode == 0, qPrintable(fromTree.first() + '\n' + failure(r)));
    QCOMPARE(filesUnder(fromCopy), expected);

    // The package file, made on the build machine, unpacked and laid out on a workstation.
    QProcessEnvironment buildEnv = QProcessEnvironment::systemEnvironment();
    buildEnv.insert(QStringLiteral("ZUVO_BUILD_DIR"), QStringLiteral(ZUVO_BUILD_DIR));
    const QString file = m_tmp.filePath(QStringLiteral("zuvomd.tar.gz"));
    r = shell(QString(pack.first()).replace(QStringLiteral("bash scripts/"), QStringLiteral("bash ") + sourceDir()
                                                + QStringLiteral("/scripts/"))
                  .replace(QStringLiteral("zuvomd.tar.gz"), file),
              {}, buildEnv);
    QVERIFY2(r.exitCode == 0, qPrintable(pack.first() + '\n' + failure(r)));
    const QString unpacked = m_tmp.filePath(QStringLiteral("unpacked"));
    QVERIFY(QDir().mkpath(unpacked));
    const QString fromPackage = m_tmp.filePath(QStringLiteral("from-package"));
    const QString command =
        QString(unpack.first()).replace(QStringLiteral("zuvomd.tar.gz"), file).replace(QStringLiteral("/opt/ZuvoMD"), fromPackage);
    r = shell(command, {}, bare, unpacked);
    QVERIFY2(r.exitCode == 0, qPrintable(command + '\n' + failure(r)));
    QCOMPARE(filesUnder(fromPackage), expected);
    QCOMPARE(readText(fromPackage + QStringLiteral("/ServerConfig.ini")),
             readText(sourceDir() + QStringLiteral("/deploy/ServerConfig.ini")));

    // An update over a folder in use keeps its settings; the folder starts.
    TIniFile(fromPackage + QStringLiteral("/ServerConfig.ini"))
        .WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(UnusedPort()));
    const QString settings = readText(fromPackage + QStringLiteral("/ServerConfig.ini"));
    r = shell(command, {}, bare, unpacked);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QCOMPARE(readText(fromPackage + QStringLiteral("/ServerConfig.ini")), settings);
    r = run(fromPackage + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, programEnv());
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    QVERIFY2(r.out.contains(QStringLiteral("程序目录：") + fromPackage + '/'), qPrintable(r.out));
}

void TestInstall::readmeCommandsOnPostgres()
{
    if (!TestDb::Postgres())
        QSKIP("runs on the PostgreSQL run (the test cluster)");
    const QStringList section = readmeSection();
    QVERIFY2(!section.isEmpty(), "docs/administrator.md: no section on several workstations");

    // The test cluster's superuser plays the postgres user of the README.
    const Dialect::TPgAddress admin = Dialect::ParsePg(qEnvironmentVariable("ZUVO_PG_URL"));
    m_pgAdminEnv = QProcessEnvironment::systemEnvironment();
    m_pgAdminEnv.insert(QStringLiteral("PGUSER"), admin.user);
    m_pgAdminEnv.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("ZUVO_PG_PASSWORD"));
    m_pgAdminEnv.insert(QStringLiteral("PGHOST"), admin.host);
    m_pgAdminEnv.insert(QStringLiteral("PGPORT"), QString::number(admin.port));
    m_pgAdminEnv.insert(QStringLiteral("PGDATABASE"), admin.database);
    auto sql = [this](const QString &statement, const QString &database = QString()) {
        return adminSql(statement, database);
    };
    const QString socketDir = sql(QStringLiteral("SHOW unix_socket_directories")).section(',', 0, 0).trimmed();
    QVERIFY2(QFileInfo(socketDir).isDir(), qPrintable(socketDir));

    const QString suffix = QString::number(QCoreApplication::applicationPid()) + QStringLiteral("_")
        + QString::number(QDateTime::currentMSecsSinceEpoch() % 1000000);
    m_pgAccount = QStringLiteral("zuvo_ws") + suffix;
    m_pgDatabase = QStringLiteral("zuvomd_ws") + suffix;
    const QByteArray accountPassword = "Ws-" + suffix.toLatin1();
    // The README's names and server, as the test cluster has them.
    auto ours = [&](QString line) {
        static const QRegularExpression account(QStringLiteral(R"(\bzuvo\b)"));
        line.replace(QStringLiteral("zuvomd"), QStringLiteral("\x01"));
        line.replace(account, m_pgAccount);
        line.replace(QStringLiteral("\x01"), m_pgDatabase);
        line.replace(QStringLiteral("/var/run/postgresql"), socketDir);
        line.replace(QStringLiteral("5432"), QString::number(admin.port));
        line.replace(QStringLiteral("192.168.1.0/24"), QStringLiteral("127.0.0.1/32"));
        line.replace(QStringLiteral("192.168.1.10"), admin.host);
        return line;
    };

    // The account and the database, with host and port named.
    const QStringList createuser = readmeLines(QStringLiteral("createuser "));
    const QStringList createdb = readmeLines(QStringLiteral("createdb "));
    QCOMPARE(createuser.size(), 1);
    QCOMPARE(createdb.size(), 1);
    for (const QString &line : createuser + createdb) {
        QVERIFY2(line.contains(QLatin1String("--host ")) && line.contains(QLatin1String("--port ")), qPrintable(line));
    }
    TRun r = shell(ours(createuser.first()), accountPassword + '\n' + accountPassword + '\n', m_pgAdminEnv);
    QVERIFY2(r.exitCode == 0, qPrintable(ours(createuser.first()) + '\n' + failure(r)));
    r = shell(ours(createdb.first()), {}, m_pgAdminEnv);
    QVERIFY2(r.exitCode == 0, qPrintable(ours(createdb.first()) + '\n' + failure(r)));
    // The rights the README gives it: log in and own the database, nothing more.
    QCOMPARE(sql(QStringLiteral("SELECT rolcanlogin::text || rolsuper::text || rolcreatedb::text || rolcreaterole::text "
                                "FROM pg_roles WHERE rolname = '%1'").arg(m_pgAccount)),
             QStringLiteral("truefalsefalsefalse"));
    QCOMPARE(sql(QStringLiteral("SELECT pg_get_userbyid(datdba) || ' ' || pg_encoding_to_char(encoding) FROM pg_database "
                                "WHERE datname = '%1'").arg(m_pgDatabase)),
             m_pgAccount + QStringLiteral(" UTF8"));

    // pg_hba.conf's line, then the reload as the README says it.
    const QStringList hba = readmeLines(QStringLiteral("host "));
    QCOMPARE(hba.size(), 1);
    const QString hbaFile = sql(QStringLiteral("SHOW hba_file"));
    {
        QFile f(hbaFile);
        QVERIFY2(f.open(QIODevice::Append), qPrintable(hbaFile));
        f.write('\n' + ours(hba.first()).toUtf8() + '\n');
    }
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM pg_hba_file_rules WHERE error IS NOT NULL")), QStringLiteral("0"));
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM pg_hba_file_rules WHERE '%1' = ANY(database) AND '%2' = ANY(user_name)")
                     .arg(m_pgDatabase, m_pgAccount)),
             QStringLiteral("1"));
    const QStringList reload = readmeLines(QStringLiteral("psql ")).filter(QStringLiteral("pg_reload_conf"));
    QCOMPARE(reload.size(), 1);
    QVERIFY(reload.first().contains(QLatin1String("pg_reload_conf()")));
    r = shell(ours(reload.first()), {}, m_pgAdminEnv);
    QVERIFY2(r.exitCode == 0 && r.out.contains(QLatin1Char('t')), qPrintable(failure(r)));

    // The password file in the workstation user's home, readable by that user only.
    QTemporaryDir home;
    const QStringList passwordFile = readmeLines(QStringLiteral("(umask 077"));
    QCOMPARE(passwordFile.size(), 1);
    QProcessEnvironment userEnv = programEnv(home.path());
    r = shell(ours(passwordFile.first()), accountPassword + '\n', userEnv);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));

    // The README's [Database] section in two workstations' folders, each with a port of its own.
    QStringList settings;
    bool inBlock = false;
    for (const QString &line : section) {
        if (line == QLatin1String("[Database]"))
            inBlock = true;
        else if (inBlock && line.contains('='))
            settings << ours(line);
        else if (inBlock)
            break;
    }
    QVERIFY2(settings.size() >= 5, qPrintable(settings.join('\n')));
    QString passwordFileSetting;
    QStringList folders;
    twoWorkstations(settings, folders, passwordFileSetting);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(passwordFileSetting.startsWith(QLatin1String("~/")), qPrintable(passwordFileSetting));
    const QString passwordPath = home.path() + passwordFileSetting.mid(1);
    QCOMPARE(QFileInfo(passwordPath).permissions() & kWorldReadable, kOwnerOnly);

    // The first start makes the database: the extension, the tables, the default account and the starter rows.
    firstStartMakesTheDatabase(folders[0], userEnv);
    if (QTest::currentTestFailed())
        return;

    // The console's account, made as the README says after the first start:
    // it may change rows, but not those of the users and rights tables.
    {
        const QStringList section = readmeSection();
        const qsizetype from = section.indexOf(QRegularExpression(QStringLiteral("^psql .*<<'SQL'$")));
        QVERIFY(from >= 0);
        const qsizetype to = section.indexOf(QStringLiteral("SQL"), from + 1);
        QVERIFY(to > from);
        const QString console = m_pgAccount + QStringLiteral("_console");
        const QString script = ours(section.mid(from, to - from + 1).join('\n')).replace(QStringLiteral("zuvo_console"), console);
        r = shell(script, {}, m_pgAdminEnv);
        QVERIFY2(r.exitCode == 0 && r.err.isEmpty(), qPrintable(script + '\n' + failure(r)));
        QCOMPARE(sql(QStringLiteral("SELECT has_table_privilege('%1', 'wwl_user', 'UPDATE')::text || "
                                    "has_table_privilege('%1', 'wwl_user1', 'INSERT')::text || "
                                    "has_table_privilege('%1', 'wwl_main', 'UPDATE')::text")
                         .arg(console),
                     m_pgDatabase),
                 QStringLiteral("falsefalsetrue"));
    }

    // Both workstations of one machine log in, each to the application server
    // it started from its own folder on its own port, on the one database.
    for (const QString &ws : folders) {
        r = run(ws + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check"), QStringLiteral("--server")}, "MG417\nqupel\n",
                userEnv);
        QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
        QVERIFY(!r.out.contains(QStringLiteral("数据库已建立")));
        QVERIFY2(r.out.contains(QStringLiteral("已登录")), qPrintable(r.out));
    }

    // The update's backups, as the guide's "Updating a firm" gives them.
    updateBackups(folders[0], userEnv, ours);

    // A password file that others can read, and one that cannot be read: said at start.
    passwordFileSaid(folders[1], passwordPath, userEnv);
}

// The guide's dump before an update (with pg_dump's password line made from
// the workstation's password file), its restore, and the dump made and checked
// after it: each names the host, the port and the account, asks for no
// password, and works.
void TestInstall::updateBackups(const QString &folder, const QProcessEnvironment &userEnv,
                                const std::function<QString(QString)> &ours)
{
    const QString section = QStringLiteral("Updating a firm");
    const QStringList pgpass = guideLines(section, QStringLiteral("(umask 077 && printf"));
    const QStringList dumps = guideLines(section, QStringLiteral("pg_dump "));
    const QStringList restores = guideLines(section, QStringLiteral("pg_restore --host"));
    const QStringList lists = guideLines(section, QStringLiteral("pg_restore --list"));
    QCOMPARE(pgpass.size(), 1);
    QCOMPARE(dumps.size(), 2);
    QCOMPARE(restores.size(), 1);
    QCOMPARE(lists.size(), 1);
    for (const QString &line : dumps + restores)
        QVERIFY2(line.contains(QLatin1String("--host ")) && line.contains(QLatin1String("--port "))
                     && line.contains(QLatin1String("--username ")) && line.contains(QLatin1String("--no-password")),
                 qPrintable(line));
    // pg_dump's user, with no password of the test run's around.
    QProcessEnvironment env = userEnv;
    for (const char *name : {"PGPASSWORD", "PGPASSFILE", "PGUSER", "PGHOST", "PGPORT", "PGDATABASE"})
        env.remove(QString::fromLatin1(name));
    QTemporaryDir work;
    TRun r = shell(ours(pgpass.first()), {}, env, work.path());
    QVERIFY2(r.exitCode == 0, qPrintable(ours(pgpass.first()) + '\n' + failure(r)));
    for (const QString &line : dumps) {
        r = shell(ours(line), {}, env, work.path());
        QVERIFY2(r.exitCode == 0, qPrintable(ours(line) + '\n' + failure(r)));
    }
    r = shell(ours(lists.first()), {}, env, work.path());
    QVERIFY2(r.exitCode == 0, qPrintable(ours(lists.first()) + '\n' + failure(r)));
    // A cut dump fails the check.
    {
        const QString after = work.filePath(ours(QStringLiteral("zuvomd-after-update.dump")));
        QFile f(after);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(f.size() / 2));
    }
    r = shell(ours(lists.first()), {}, env, work.path());
    QVERIFY2(r.exitCode != 0, qPrintable(failure(r)));
    // The dump made before goes back over the database, which then starts.
    r = shell(ours(restores.first()), {}, env, work.path());
    QVERIFY2(r.exitCode == 0, qPrintable(ours(restores.first()) + '\n' + failure(r)));
    r = run(folder + QStringLiteral("/ZuvoMD"), {QStringLiteral("--check")}, {}, userEnv);
    QVERIFY2(r.exitCode == 0, qPrintable(failure(r)));
    // The user's ~/.pgpass goes again: the program's own password file is what the cases after this try.
    const QString pgpassFile = userEnv.value(QStringLiteral("HOME")) + QStringLiteral("/.pgpass");
    QVERIFY(QFile::exists(pgpassFile));
    QVERIFY(QFile::remove(pgpassFile));
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
