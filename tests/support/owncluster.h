#pragma once
// A PostgreSQL cluster of a suite's own (scripts/pgcluster), beside the
// suites' shared one: made in a folder of its own on a free loopback port,
// halted under the program as an administrator halts it (pg_ctl stop -m fast:
// every connection ended) and resumed on the same port, removed at the end.

#include <QString>

class TOwnPgCluster {
public:
    TOwnPgCluster() = default;
    ~TOwnPgCluster();   // stops the server and removes the folder
    TOwnPgCluster(const TOwnPgCluster &) = delete;
    TOwnPgCluster &operator=(const TOwnPgCluster &) = delete;

    // Whether the PostgreSQL server programs are installed here.
    static bool Available();
    // Makes and starts the cluster; false with Error().
    bool Start();
    bool Halt();
    bool Resume();
    void Stop();

    // The cluster's address for a test run (ZUVO_PG_URL's form) and its password.
    const QString &Url() const { return m_url; }
    const QString &Password() const { return m_password; }
    const QString &Error() const { return m_error; }
    // Points this process's test databases (testsupport.h: TestDb) at the
    // cluster: TTestProgram made after it uses a database of its own there.
    void UseForTestDatabases() const;

private:
    bool run(const QString &command, QString *output = nullptr);
    QString m_dir;
    QString m_url;
    QString m_password;
    QString m_error;
};
