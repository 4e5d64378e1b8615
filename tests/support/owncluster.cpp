#include "owncluster.h"

#include "platform/dataset/dialect.h"

#include <QDir>
#include <QProcess>
#include <QUuid>

namespace {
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
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    for (const QString &v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(versions.filePath(v + QStringLiteral("/bin/initdb"))).isExecutable())
            return true;
    return false;
}

bool TOwnPgCluster::run(const QString &command, QString *output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("bash"), {script(), command, m_dir});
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
    if (m_dir.isEmpty())
        return;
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
