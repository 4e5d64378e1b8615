/*
 * Drives the cluster through a bash script, called with a command and the cluster's folder, and
 * reads address and password from what its start prints. Start() chooses the folder the other
 * calls depend on. Freezing and thawing bypass the script and signal the server's processes
 * directly. RunOnOwnCluster ties this together for a suite: it starts a cluster, lends it to the
 * tests and stops it after them.
 */
#include "owncluster.h"

#include "platform/dataset/dialect.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <cstdio>

namespace {
// Without ZUVO_SOURCE_DIR the path is relative to the working directory.
QString script()
{
    const QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR");
    return (source.isEmpty() ? QStringLiteral(".") : source) + QStringLiteral("/scripts/pgcluster");
}
} // namespace

TOwnPgCluster::~TOwnPgCluster()
{
    Stop();
}

bool TOwnPgCluster::Available()
{
    // One version folder with an executable initdb is enough, for example 15/bin/initdb.
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(versions.filePath(v + QStringLiteral("/bin/initdb"))).isExecutable())
            return true;
    return false;
}

bool TOwnPgCluster::run(const QString &command, QString *output)
{
    QProcess p;
    // Kept apart, the error stream cannot mix into the output that Start() parses; it goes into
    // m_error instead.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("bash"), {script(), command, m_dir});
    // A command gets three minutes; running over counts as a failure, like a crash or a nonzero
    // exit code.
    if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("pgcluster %1: %2").arg(command, QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

bool TOwnPgCluster::Start()
{
    // Straight under the temporary folder: the cluster's owner (postgres,
    // when the tests run as root) must reach it.
    m_dir = QDir::tempPath() + QStringLiteral("/zuvo-own-pg-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QString out;
    if (!run(QStringLiteral("start"), &out))
        return false;
    // Everything after the first equals sign is kept, so a value may contain more of them. Other
    // lines are ignored.
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("ZUVO_PG_URL=")))
            m_url = line.section(QLatin1Char('='), 1).trimmed();
        else if (line.startsWith(QLatin1String("ZUVO_PG_PASSWORD=")))
            m_password = line.section(QLatin1Char('='), 1).trimmed();
    }
    if (m_url.isEmpty()) {
        m_error = QStringLiteral("pgcluster start: no address in %1").arg(out);
        return false;
    }
    return true;
}

bool TOwnPgCluster::Freeze()
{
    QFile pidFile(m_dir + QStringLiteral("/data/postmaster.pid"));
    bool ok = false;
    const qint64 postmaster = pidFile.open(QIODevice::ReadOnly) ? pidFile.readLine().trimmed().toLongLong(&ok) : 0;
    // The file's first line is the postmaster's process id. Zero or less must not reach kill(),
    // which would take it for a whole group of processes.
    if (!ok || postmaster <= 0) {
        m_error = QStringLiteral("freeze: no postmaster in %1").arg(m_dir);
        return false;
    }
    // The postmaster first, so that it starts nothing more; then its children.
    QList<qint64> stopped{postmaster};
    ::kill(pid_t(postmaster), SIGSTOP);
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool number = false;
        const qint64 pid = e.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may have ended since the folder was listed; it is passed over.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The process name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last one. In "812 (postgres) S 800 ..." fields[0] is S and
        // fields[1] is 800, the parent.
        const qsizetype close = s.lastIndexOf(')');
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == postmaster) {
            ::kill(pid_t(pid), SIGSTOP);
            stopped << pid;
        }
    }
    m_frozen = stopped;
    return true;
}

bool TOwnPgCluster::Thaw()
{
    // The children first, then the postmaster.
    for (auto it = m_frozen.crbegin(); it != m_frozen.crend(); ++it)
        ::kill(pid_t(*it), SIGCONT);
    // Once emptied, Frozen() is false and a further Thaw() signals nothing.
    m_frozen.clear();
    return true;
}

bool TOwnPgCluster::Halt()
{
    return run(QStringLiteral("halt"));
}

bool TOwnPgCluster::Resume()
{
    return run(QStringLiteral("resume"));
}

void TOwnPgCluster::Stop()
{
    // The folder's name doubles as the mark of a started cluster: a second Stop(), such as the
    // destructor's, does nothing.
    if (m_dir.isEmpty())
        return;
    // A stopped process cannot act on a request to shut down, so the server is woken first.
    Thaw();
    run(QStringLiteral("stop"));
    m_dir.clear();
}

void TOwnPgCluster::UseForTestDatabases() const
{
    qputenv("ZUVO_PG_URL", m_url.toUtf8());
    qputenv("ZUVO_PG_PASSWORD", m_password.toUtf8());
    qputenv("ZUVO_TEST_DATABASE", "postgres");
    Dialect::SetPgPassword(m_password);
}

int RunOnOwnCluster(int argc, char *argv[], TOwnPgCluster *&cluster,
                    const std::function<std::unique_ptr<QObject>()> &makeTest)
{
    if (!TOwnPgCluster::Available()) {
        std::fprintf(stdout, "SKIP: the PostgreSQL server programs are not installed (Debian package postgresql)\n");
        return 77;
    }
    QApplication app(argc, argv);
    TOwnPgCluster own;
    if (!own.Start()) {
        std::fprintf(stderr, "%s\n", qPrintable(own.Error()));
        return 1;
    }
    // Set before makeTest() runs, so the tests can use the cluster from their construction on; it
    // is cleared before own goes away.
    cluster = &own;
    const std::unique_ptr<QObject> tests = makeTest();
    const int rc = QTest::qExec(tests.get(), argc, argv);
    cluster = nullptr;
    own.Stop();
    return rc;
}
