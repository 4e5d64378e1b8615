#pragma once
// TAppServer: the application server. It listens on a TCP address (loopback
// unless told otherwise) and accepts clients on a thread of its own, whose
// event loop also reads each new client till its first frame is whole (a
// socket that stalls before costs no thread). A first frame is answered on a
// session thread without a session (no socket object, event loop or database
// connection of its own), a few at a time; a hello's password is checked when
// its place among the server's checks comes, holding no thread till then
// (TPasswordChecks). A socket whose hello was refused, or that sent anything
// else, goes back to the listener's loop for its next frame, weighed as one
// without a user; only a client whose user logged in is served from then on
// by a session on a thread of its own with its own database connection. The
// threads are kept for the next clients (TSessionThreads): short connections
// cost none made and ended each.
// It can run inside any process: tests and the desktop program start it
// in-process, the ZuvoServer executable runs it alone.
//
//   TAppServer server(databaseFile);
//   if (!server.Listen(QHostAddress::LocalHost, 0))   // 0: any free port
//       ... server.ErrorString() ...
//   const quint16 port = server.Port();

#include "serverconfig.h"

#include "platform/remote/protocol.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

class TAppServer : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 52110;

    // For a process that is a server and nothing else (ZuvoServer): what the
    // clients make it hold goes back to the system when they are done (few
    // heaps shared by the sessions' threads, large blocks mapped on their own).
    static void TuneHeap();
    // The same, once the settings are known: SQLite's own memory kept within
    // three quarters of the budget (MemoryBudgetMB).
    static void LimitMemory(const TServerConfig &config);

    explicit TAppServer(const QString &databaseFile, QObject *parent = nullptr);
    ~TAppServer() override;   // stops listening and ends every client connection

    const QString &DatabaseFile() const;

    // The limits and the supervisor code; set before Listen (default: TServerConfig's defaults).
    void SetConfig(const TServerConfig &config);
    const TServerConfig &Config() const;
    // The clock of the login limits' windows (steady ms), for the tests: set
    // before Listen; none set, the steady clock.
    void SetLoginClock(std::function<qint64()> clock);
    // The number of client connections served so far (ended ones included).
    int SessionsServed() const;

    // Starts listening; false (with ErrorString) when the address cannot be taken.
    bool Listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = DefaultPort);
    bool Listen(const QString &address, quint16 port);
    bool IsListening() const;
    QHostAddress Address() const;
    quint16 Port() const;      // the port actually taken (also when 0 was asked)
    QString ErrorString() const;

    // Stops listening and ends every client connection (rolling back what they left open).
    void Close();
    // Client connections being served now.
    int SessionCount() const;
    // Database connections kept open for the next clients by the threads of
    // the servers of this process (SQLite: two at most; none after Close).
    static int KeptConnections();
    // Clients waiting now for their turn at the database's write lock.
    int WritersWaiting() const;
    // The heartbeat (server/heartbeat.h): the requests being answered and
    // the server's last answer, kept by the session threads as they work;
    // kept in file too from now on until Close (false: the file cannot be
    // written, or the server does not listen).
    Protocol::THeartbeat Heartbeat() const;
    bool KeepHeartbeatIn(const QString &file);
    // Tests: called on a session's thread as each request of a logged-in
    // client is taken up (in flight already), before it is answered, with the
    // request; set before Listen, on the test's own server (none by default).
    void SetRequestHook(std::function<void(const QVariantMap &request)> hook);
    // The login tokens this server knows as valid (their hellos answered
    // first): those the database held unexpired when it began to listen, and
    // those seen valid or issued since.
    int LoginTokensKnown() const;
    // The tokens of good logins still waiting to be written (the table did not take them in time).
    int LoginTokensWaiting() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
