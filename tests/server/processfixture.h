#pragma once
// The fixture of the suites that run the server as a process of its own.

#include "serverclients.h"

#include <QTemporaryDir>

// A suite's database with the test users (made anew for each test function)
// and the server as a process of its own on it. A failure is reported as the
// test's (QTest::currentTestFailed()).
class TServerFixture {
protected:
    TServerFixture();
    ~TServerFixture();
    // The database, in a folder of its own, and its users with passwordHash.
    void MakeDatabase(const QString &connectionName, const QString &passwordHash);
    // The server on it: supervisor the [System] section's supervisor, ini further lines.
    void StartServer(const QString &supervisor, const QStringList &ini, const QStringList &ms = {});
    // The server ended (its log's end shown after a failure), the database and its folder gone.
    void ClearServer();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<TADOConnection> m_db;
    std::unique_ptr<TServerProcess> m_server;
};
