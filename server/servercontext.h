#pragma once
// What a server method works with: the client connection's database
// connection and brackets, who is logged in, and what all connections share.

#include "heartbeat.h"
#include "serverconfig.h"
#include "writelock.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>

class TADOConnection;
class TBrackets;
class TLoginLimits;
class TLoginReader;
class TPasswordChecks;
class TTokenWrites;

// State shared by every client connection of one server.
struct TServerShared {
    QString databaseFile;
    // SQLite: the file the database's path named when the server began to
    // listen, as device and inode (0, 0: none then, or PostgreSQL).
    std::pair<quint64, quint64> databaseIdentity{0, 0};
    TServerConfig config;
    QMutex mutex;          // guards what follows
    QSet<QString> busy;    // names of work in progress that others must wait for
    QHash<QString, QSet<QString>> goodsCodes;  // goods codes handed out and not stored, by session
    QHash<QString, QString> bracketHolders;    // user code -> the session whose brackets are open
    QHash<QString, qint64> bracketCooldown;    // user code -> no new bracket before (steady ms)
    QHash<QString, qint64> bracketRest;        // user code -> its next bracket held across round trips not before (steady ms)
    QHash<QString, int> sessionsByUser;        // user code -> logged-in sessions
    int loggedInSessions = 0;                  // of every user code

    // Bytes of frames being read, requests being answered and answers not yet
    // sent, by every session (the clients' shares at real size).
    std::atomic<qint64> buffered{0};
    // The server's own memory when it began to listen, and the connections
    // being served, which cost their share besides.
    qint64 baseBytes = 0;
    std::atomic<int> sessions{0};
    // The clients' writers take the database's write lock in turn here.
    TWriteQueue writers;
    // What the clients suffer: the requests in flight and the last answer.
    THeartbeat heartbeat;
    // Tests: run as each request of a logged-in client is taken up (TAppServer::SetRequestHook).
    std::function<void(const QVariantMap &request)> requestHook;
    // Where the logins read the users table and the login tokens (a session
    // opens a database connection of its own only once its user has logged
    // in), and what they count against guessing; made when the server begins
    // to listen.
    std::shared_ptr<TLoginReader> reader;
    std::shared_ptr<TLoginLimits> logins;
    std::shared_ptr<TPasswordChecks> checks;
    // The tokens of good logins that could not be written in time, written as soon as the table takes them.
    std::shared_ptr<TTokenWrites> tokenWrites;
    // Whether the console's account has passed its check (consolecheck.h):
    // until it has, no console statement runs and each asks the database again
    // (one at a time).
    std::atomic<bool> consoleChecked{false};
    QMutex consoleCheckMutex;
};

// What a request needs of the session's user.
enum class TNeed { LoggedIn, View, Add, Edit, Void, Delete, Audit, Supervisor };

struct TServerContext {
    TADOConnection &conn;
    TBrackets &brackets;
    TServerShared &shared;
    QString userCode;      // the user of the hello
    QString userName;
    QString sessionId;     // unique per client connection of this server

    bool IsSupervisor() const;
    // Whether the user may write with some function whose save runs inside a bracket.
    bool MayHoldBracket() const;
    // Throws TDbError (the system's refusal) when the user lacks the right of funcId.
    void Require(int funcId, TNeed need) const;
    // Whether the user holds the right. A read that could not reach the
    // database answers neither: its TDbError (unreached) goes on, as it does
    // from MayHoldBracket and Require.
    bool Has(int funcId, TNeed need) const;
};

// The refusal of a request the user has no right to.
QString NoRightText();
