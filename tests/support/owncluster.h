#pragma once
// A PostgreSQL cluster of a suite's own (scripts/pgcluster), beside the
// suites' shared one: made in a folder of its own on a free loopback port,
// halted under the program as an administrator halts it (pg_ctl stop -m fast:
// every connection ended) and resumed on the same port, or frozen as a host
// that hangs (every process of the server stopped: its connections stay open
// and the kernel still answers TCP, but nothing answers a statement) and
// thawed; removed at the end.

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QObject;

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
    // SIGSTOP to the postmaster and every process it started; SIGCONT to them all.
    bool Freeze();
    bool Thaw();
    bool Frozen() const { return !m_frozen.isEmpty(); }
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
    QList<qint64> m_frozen;   // the processes stopped, the postmaster first
};

// A frozen cluster thawed when the scope ends (also when a check failed).
class TThawAtEnd {
public:
    explicit TThawAtEnd(TOwnPgCluster &cluster) : m_cluster(cluster) {}
    ~TThawAtEnd()
    {
        if (m_cluster.Frozen())
            m_cluster.Thaw();
    }
    TThawAtEnd(const TThawAtEnd &) = delete;
    TThawAtEnd &operator=(const TThawAtEnd &) = delete;

private:
    TOwnPgCluster &m_cluster;
};

// The main() of a suite on a cluster of its own: exit 77 (skipped) where the
// server programs are not installed, 1 when the cluster does not start;
// otherwise the tests makeTest() makes are run with cluster pointing at it.
int RunOnOwnCluster(int argc, char *argv[], TOwnPgCluster *&cluster,
                    const std::function<std::unique_ptr<QObject>()> &makeTest);
