#pragma once
// What the server suites use to attack a server from outside: raw sockets
// from a chosen loopback address, the server as a process of its own, clients
// of the protocol, and the console's typed statements.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class TADOConnection;
class TSocketConnection;

QByteArray rawFrame(const QByteArray &body, quint32 announced = 0);
// The hello of a user as a frame (with the login token it carries, when given).
QByteArray helloFrame(const QString &user, const QString &password, int id = 1, const QString &token = QString());
// A client on a raw socket, logged in, from the given local address.
std::unique_ptr<QTcpSocket> rawClient(quint16 port, const QString &user, const QString &password,
                                      const QString &from = QString());
// The next answer on a raw socket (an empty map when none came in time).
QVariantMap rawAnswer(QTcpSocket &s, int ms = 10000);

// The application server as a process of its own (zuvo_serverprocess, beside
// the tests), with an ini file of the given lines and the tests' times in ms;
// its memory as /proc shows it, its log (its standard error) in a file of the
// folder. It ends when this object goes.
class TServerProcess {
public:
    TServerProcess(const QString &database, const QString &dir, const QStringList &ini, const QStringList &ms);
    ~TServerProcess();
    TServerProcess(const TServerProcess &) = delete;
    TServerProcess &operator=(const TServerProcess &) = delete;

    quint16 Port() const { return m_port; }
    bool Running() const { return m_p.state() == QProcess::Running; }
    // A line of /proc/<pid>/status in bytes ("VmHWM": the peak resident memory).
    qint64 Status(const char *key) const;
    // What the server has written to its log so far.
    QString Log() const;
    // The wrong passwords the server has checked, as its log counts them (0: none yet).
    qint64 WrongPasswords() const;
    // How many of its open files are the file at path.
    int OpenFiles(const QString &path) const;
    // The sockets it holds open that its clients connected.
    int Clients() const;

private:
    QProcess m_p;
    quint16 m_port = 0;
    QString m_log;
};

// A socket connected to the loopback port from the local address 127.0.<subnet>.<host>
// (-1 when it could not be).
int connectFrom(int subnet, int host, quint16 port);

// Sockets that connect from many loopback addresses (127.0.<subnet>.1 to
// .<addresses>) and stall before a whole hello (half of them after two bytes
// of a frame's length, half after half a hello), or (Ping) send a whole ping
// as their first frame and then nothing; `threads` threads open them one after
// another as fast as they can, each closing its oldest when it has its share
// of `most` open, so new ones keep coming while it runs. Its threads end when
// it goes.
class TStaller {
public:
    enum TKind { Stall, Ping };
    TStaller(quint16 port, int subnet, int addresses, int most, int threads = 4, TKind kind = Stall);
    ~TStaller() { Stop(); }
    TStaller(const TStaller &) = delete;
    TStaller &operator=(const TStaller &) = delete;
    void Stop();
    int Opened() const { return m_opened; }
    // Waits till n more have been opened (false: not within 20 s).
    bool WaitFor(int n) const;
    // The processor time its threads took, in seconds (once stopped).
    double CpuSeconds() const { return m_cpu.load(); }

private:
    void run(int k, int threads);

    quint16 m_port;
    int m_subnet;
    int m_addresses;
    int m_most;
    TKind m_kind;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_opened{0};
    std::atomic<double> m_cpu{0};
    std::vector<std::thread> m_threads;
};

// A hello on a raw socket from the given loopback address, with a login token
// when given: its answer (empty when none came) and how long it took.
QVariantMap loginFrom(quint16 port, const QString &from, const QString &user, const QString &password,
                      qint64 *ms, const QString &token = QString());

// A workstation's login: its user code, password and login token (empty: none).
struct TWorkstation {
    QString user;
    QString password;
    QString token;
};
// An office of workstations behind one address (127.0.<subnet>.<host>), all
// logging in at once as the program does: each connects, sends a ping and,
// once that is answered, its hello. Their hellos' answers, one for each
// (empty: its socket closed, or nothing came within ms), and *pinged how many
// pings were answered.
QList<QVariantMap> officeLogins(quint16 port, int subnet, int host, const QList<TWorkstation> &office, int *pinged = nullptr,
                                int ms = 30000);

// A new database from the schema for a suite's server: the file ZuvoMD.db in
// dir, or on PostgreSQL a database of its own on the test cluster. Empty when
// the file could not be made.
QString newServerDatabase(const QString &dir);

// The users of the server suites: T01 the supervisor (the console's user),
// T02 who saves goods, T03 to T30 who may look at them; each with password.
void seedServerUsers(TADOConnection &db, const QString &passwordHash);

// A client logged in (its refusal in refusal), carrying a login token when given.
std::unique_ptr<TSocketConnection> clientOf(quint16 port, const QString &user, const QString &password,
                                            QString *refusal = nullptr, const QString &token = QString());
// One goods record through the goods provider's change set; false when it was not saved.
bool saveGoods(TSocketConnection &c, const QString &code, QString *why = nullptr);
// A typed statement of the console; its refusal or error, or an empty text.
QString typedAnswer(TSocketConnection &c, const QString &sql, bool open);
// The commands of the administrator's guide (docs/administrator.md) that keep
// the lock and signal functions from every account but the application's (the
// SQL between "DO $$" and "END $$;").
QString readmeLockGrants();
