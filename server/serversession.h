#pragma once
#include <functional>
// One client connection of the application server whose user has logged in,
// served by one of the server's session threads (TSessionThreads: from the
// hello that logged its user in; till then the listener's loop reads it and
// FirstFrame answers its frames, and no session is made) with a database
// connection of its own
// (opened once its user has logged in: the logins read through the server's
// shared login reader), so a client that waits for a lock never holds up the
// others. The session ends when the client goes away (rolling back whatever
// it left open), when it does not log in in time, when it stays idle too
// long, or when the server stops.

#include "guard.h"
#include "servercontext.h"

#include <QByteArray>
#include <memory>
#include <optional>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <QVariantMap>
#include <atomic>

class QEventLoop;
class TADOConnection;
class TBrackets;
class QTimer;
struct TServerProvider;
struct TServerMethodDef;
struct TTokenIssue;
struct TLoginWait;
struct TApplyResult;
struct TChangeSet;
namespace Protocol {
class TRowChunks;
}

// A client's first frame answered without a session (TServerSession::FirstFrame).
struct TFirstHello {
    QByteArray answer;   // the answer's whole frame (empty: not our protocol, the connection is dropped)
    QString user;        // who logged in (empty: nobody)
    QString name;
    bool hello = false;  // the frame was a hello (else another request, answered as one before a login)
};

// What can be told of a client's first frame before a thread takes it
// (TServerSession::LookAtFirst): its answer, when it needs neither the
// database nor a password's check (a ping, any other request before a login,
// a hello its limits refuse before anything is read); else the lane it waits
// in for a thread: 0, a hello that carries a token the database was last
// seen to hold as valid; 1, from an address that logged in before; 2, any other.
struct TFirstLook {
    static constexpr int Small = 4096;   // larger frames are looked at by the thread that answers them
    QByteArray answer;   // the whole answer's frame (empty: none yet)
    bool hello = false;  // the frame is a hello
    bool drop = false;   // not our protocol: the connection is dropped
    int lane = 2;
};

class TServerSession {
public:
    // A client's first whole frame, looked at on the listener's thread (TFirstLook). peer: its address.
    static TFirstLook LookAtFirst(TServerShared &shared, const QByteArray &frame, const QString &peer);
    // The whole answer to a client's first frame that found no thread in
    // time: the server is busy, to be tried later (with the frame's id).
    static QByteArray BusyAnswer(const QByteArray &frame, const TServerConfig &config);
    // Answers a client's first frame as a session would before a login, but
    // with no socket object, event loop or database connection of a session
    // (a refused hello costs none): a hello is checked (its password's check
    // given a place among the server's checks: till then it holds no thread),
    // a ping answered, any other request refused as one before a login.
    // done is called once with the answer, on the calling thread or on the
    // one its password's check was made on. peer: the client's address.
    static void FirstFrame(TServerShared &shared, const QByteArray &frame, const QString &peer,
                           const std::atomic<bool> &stop, const std::function<void(TFirstHello &&)> &done);
    // Before Serve: the connection's user, logged in by its first hello (FirstFrame).
    void Adopt(const QString &user, const QString &name);
    // A login that FirstFrame admitted and that no session serves: its place goes back.
    static void Release(TServerShared &shared, const QString &user);
    // A good login's token that could not be written in time, written now
    // (erase: its row deleted), on SQLite in its turn among the clients'
    // writers; false when not done within the wait (TTokenWrites' writer).
    static bool WriteWaitingToken(TServerShared &shared, const TTokenIssue &issue, bool erase, const TLoginWait &wait);

    TServerSession(qintptr socketDescriptor, TServerShared &shared);
    ~TServerSession();   // ends the session and waits till Serve is done with it
    TServerSession(const TServerSession &) = delete;
    TServerSession &operator=(const TServerSession &) = delete;

    // Serves the connection on the calling thread till it ends.
    void Serve();
    // Database connections the session threads keep open for their next
    // clients, in the whole process (SQLite; two at most).
    static int KeptConnections();
    // Closes the calling thread's kept connection (as a session thread ends).
    static void DropKeptConnection();
    // Whether Serve has been asked for and is done (thread-safe).
    bool Finished() const { return m_finished; }
    // The session is given to a thread that will call Serve (Wait waits for it then).
    void Queued() { m_queued = true; }

    // Whether a user has logged in on this connection (thread-safe).
    bool LoggedIn() const { return m_loggedIn; }
    // Whether a request of this connection (a hello) is being read or answered (thread-safe).
    bool Answering() const { return m_answering; }
    // Whether the client has sent a whole frame (thread-safe).
    bool Framed() const { return m_framed; }
    // Since when the connection has had no user (steady ms; thread-safe).
    qint64 UnauthenticatedSince() const { return m_unauthenticatedSince; }
    // Whether it is ending (thread-safe).
    bool Stopping() const { return m_stop; }

    // Ends the session (thread-safe); a request being answered is finished first.
    void Stop()
    {
        m_stop = true;
        quit();
        m_shared.writers.Interrupt();   // a wait for the write lock ends too (a login's waits look at m_stop)
    }

private:
    // Ends the connection's event loop (thread-safe; before it runs: it does not run).
    void quit();
    // Waits till Serve is done, when it was asked for.
    void wait();
    void serve();   // Serve's work, on the thread's kept database connection or a new one
    void serveOn(TADOConnection &conn);   // the client served, its connection's objects gone at its end

    struct TRequestLoop;   // the client's connection while Serve serves it

    // Answers one request: frames before the last go to send (the rows of an
    // open, as they are read), the last one is returned.
    using TSend = std::function<void(QByteArray &&)>;
    QByteArray handle(const QVariantMap &request, const TSend &send);
    QVariantMap hello(const QVariantMap &request);
    // A hello's check and answer; *user and *name set when its user logged in
    // (admitted: counted among the user's sessions).
    static QVariantMap login(TServerShared &shared, const QVariantMap &request, const QString &peer,
                             const std::atomic<bool> &stop, QString *user, QString *name);
    // The answer's fields; an open sends its head and rows through send and answers its row count.
    QVariantMap dispatch(const QString &op, const QVariantMap &request, const TSend &send);
    // Runs an open's statement and writes its rows straight into chunks; the row count.
    qint64 streamRows(TADOConnection &conn, const QString &sql, const QVariantMap &values, const QVariant &id,
                      const TSend &send);
    // The console's typed statement, open or execute, on the connection its database allows.
    QVariantMap typedStatement(const QString &op, const QString &sql, const QVariantMap &values, const QVariant &id,
                               const TSend &send);
    // PostgreSQL: the typed statement on the console's own connection (PgConsole).
    QVariantMap pgTypedStatement(bool open, const QString &sql, const QVariantMap &values, const QVariant &id,
                                 const TSend &send);
    // An open's row has gone into chunks: the chunk being built counts in the
    // client's share (a row may be large); past half of it the open is refused.
    void rowSent(const Protocol::TRowChunks &chunks);
    // PostgreSQL: the console's own connection, opened for each typed statement
    // and closed after it: as the console's account ([Database] ConsoleUser) when one is set.
    TADOConnection &consoleConnection();
    void closeConsole();
    // Throws TDbError (ConsoleNotCheckedText) until the console's account has passed its check.
    void requireConsoleChecked();
    TApplyResult apply(TServerContext &ctx, const TServerProvider &p, TChangeSet delta, int maxErrors);
    // Opens the session's database connection under its guard (at the first
    // request after its user's login); false when it cannot be opened.
    bool installGuard(TADOConnection &conn);
    void releaseBracket();   // the user code's bracket is no longer this session's
    // A bracket left too long: rolled back, said with the next answer, and its user rests.
    void expireBracket();
    void restAfterHold();   // the user code waits BracketCooldownMs before its next bracket
    void logOut();           // the user's session no longer counts
    // The write lock, as the connection takes and leaves it (TADOConnection's hooks):
    // the turn in the server's write queue, the hold's deadline, the user's rest.
    void beforeWrite();
    void writeTaken();
    void writeReleased();
    // SQLite: whether the database's path names another file now than the one
    // the server began with, or than the one this session's connection opened.
    bool databaseReplaced() const;
    // A call of a method inside a bracket of its own, opened, committed when the
    // call's answer holds a value at doneAt and rolled back otherwise, in one request.
    QVariantMap gatheredCall(TServerContext &ctx, const TServerMethodDef &method, const QString &bracket, int doneAt,
                             QVariantList &args);

    qintptr m_descriptor;
    TServerShared &m_shared;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_loggedIn{false};
    std::atomic<bool> m_answering{false};
    std::atomic<bool> m_framed{false};
    std::atomic<bool> m_queued{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_loopMutex;   // guards m_loop and m_ended
    std::condition_variable m_ended;
    QEventLoop *m_loop = nullptr;   // while Serve runs it
    bool m_guarded = false;   // the connection is open under its guard
    std::atomic<qint64> m_unauthenticatedSince{0};
    QString m_peer;   // the client's address
    // Valid while Serve works.
    TADOConnection *m_conn = nullptr;
    TBrackets *m_brackets = nullptr;
    TConnectionGuard m_guard;
    std::unique_ptr<TADOConnection> m_console;
    TConnectionGuard m_consoleGuard;
    QString m_user;
    QString m_userName;
    QString m_sessionId;
    bool m_authenticated = false;
    QString m_notice;   // said once with the next answer (a bracket rolled back by the server)
    // The write lock: when this session asked for it and got it, whether its
    // hold has outlasted a request (a bracket kept open), and the timer that
    // rolls such a bracket back at the hold's deadline.
    qint64 m_lockAsked = 0;
    qint64 m_holdStart = 0;
    bool m_holdSpanned = false;
    bool m_loneOpen = false;   // a bracket is being opened by a request of its own
    QTimer *m_holdTimer = nullptr;
    qint64 m_chunkBytes = 0;   // the chunk of an open's rows being built
};
