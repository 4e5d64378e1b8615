/*
 * Sets up a database, runs the server process on it and takes both down; MakeDatabase must come
 * before StartServer, which uses its m_file and m_dir.
 */
#include "processfixture.h"

#include "platform/dataset/adoconnection.h"
#include "testsupport.h"

#include <QtTest>

TServerFixture::TServerFixture() = default;
// Defined where adoconnection.h is included, since unique_ptr needs the complete TADOConnection to
// delete it.
TServerFixture::~TServerFixture() = default;

void TServerFixture::MakeDatabase(const QString &connectionName, const QString &passwordHash)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = newServerDatabase(m_dir->path());
    QVERIFY(!m_file.isEmpty());
    m_db = std::make_unique<TADOConnection>(connectionName, m_file);
    seedServerUsers(*m_db, passwordHash);
}

void TServerFixture::StartServer(const QString &supervisor, const QStringList &ini, const QStringList &ms)
{
    // The ini lines follow [System], so they belong to it until one opens another section.
    m_server = std::make_unique<TServerProcess>(
        m_file, m_dir->path(), QStringList{QStringLiteral("[System]"), QStringLiteral("SupervisorCode=") + supervisor} + ini,
        ms);
    QVERIFY2(m_server->Port() != 0, "the server process did not start");
}

void TServerFixture::ClearServer()
{
    // The log is read through m_server, so this must precede the reset.
    if (QTest::currentTestFailed() && m_server)
        qInfo("%s", qPrintable(m_server->Log().right(4000)));
    m_server.reset();
    m_db.reset();
    if (TestDb::Postgres() && !m_file.isEmpty())
        TestDb::DropPg(m_file);
    m_file.clear();
    m_dir.reset();
}
