#pragma once
// TSocketConnection: the client side of the application server (the data
// module's Socket). Everything runs synchronously on the caller's thread: a
// request is written, then the caller waits for its answer. It is a plain
// TCP socket of the system's, so that the program starts without loading a
// network library. Every failure
// throws TDbError with a text for the user; a server that goes away in the
// middle of a request is a failure, never an empty answer. A server that
// cannot be reached, goes away or does not answer within the reply timeout
// fails as unreachable (TDbError::Unreached, AppServer); a server that says
// its database cannot be reached fails as the database's. A request that may
// have written (a call, an apply, an execute) and went without its answer
// fails with its result unknown; nothing sends it again.
// While it waits (connecting, sending, for an answer) the wait hook, when
// set, is called every tenth of a second or so with the time waited; a
// request made from inside the hook is refused.

#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dataset.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <utility>

// The server refused the code and password of a hello (a wrong password, an
// unknown or disabled user), or refused to check them now (Later: too many
// failed logins of the code, or too many attempts from the address), as
// against a connection that failed.
class TLoginRefused : public TDbError {
public:
    using TDbError::TDbError;
    TLoginRefused(const QString &message, bool later) : TDbError(message), m_later(later) {}
    bool Later() const { return m_later; }

private:
    bool m_later = false;
};

class TSocketConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultPort = 52110;

    explicit TSocketConnection(QObject *parent = nullptr);
    ~TSocketConnection() override;

    void SetAddress(const QString &address) { m_address = address; }
    const QString &Address() const { return m_address; }
    void SetPort(int port) { m_port = port; }
    int Port() const { return m_port; }
    // How long Open() waits for the server to accept, and a request for its answer.
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }
    void SetReplyTimeout(int ms) { m_replyTimeout = ms; }
    int ReplyTimeout() const { return m_replyTimeout; }
    // Called while a request waits: with the milliseconds waited so far, and
    // with -1 once the request is over (answered or failed). While waiting,
    // false ends the wait at once (the program is ending): the request fails
    // as one without its answer, the connection dropped.
    using WaitHook = std::function<bool(qint64 waitedMs)>;
    void SetWaitHook(WaitHook hook) { m_waitHook = std::move(hook); }
    // Told what could not be reached when a request finds the server
    // unreachable, or the server answers that its database could not be
    // reached or was busy (before the request fails).
    using UnreachedHook = std::function<void(TUnreached what)>;
    void SetUnreachedHook(UnreachedHook hook) { m_unreachedHook = std::move(hook); }
    // Asked before every request but a ping (it may throw: the request is
    // not made): one user action that found an outage makes no further request.
    void SetRequestGate(std::function<void()> gate) { m_requestGate = std::move(gate); }
    // Called when a request ran out of time, before it fails (the server
    // may be hung: the program may end it before it says the result).
    void SetGaveUpHook(std::function<void()> hook) { m_gaveUpHook = std::move(hook); }
    // Asked when a request's wait for the server (sending, or its answer)
    // has run out of time, before it gives up: true keeps it waiting (the
    // server is paused, its process stopped), asked again a tenth of a
    // second later; once it says false again (the server goes on) the
    // request has its whole time afresh. The wait hook still ends the wait
    // when the program ends.
    void SetOverdueHook(std::function<bool()> hook) { m_overdueHook = std::move(hook); }
    // True when a request failed because the server did not answer within
    // the reply timeout (the connection was dropped then), and no request
    // has been answered since.
    bool GaveUp() const { return m_gaveUp; }
    // GaveUp(), and from now on false (until the next request without an answer).
    bool TakeGaveUp() { return std::exchange(m_gaveUp, false); }
    // What the server said of the last answer of a call: its database could
    // not be reached while it worked on it (the method's own answer still
    // stands in the arguments), and whether a commit went without its answer.
    TUnreached LastCallUnreached() const { return m_callUnreached; }
    bool LastCallUnknown() const { return m_callUnknown; }
    // How many requests that may have written failed with their result not
    // known (the answer lost, or the server's commit went without its answer).
    quint64 UnknownResults() const { return m_unknownResults; }

    // The token of a window's action (a save, a void, an audit, ...): every
    // call carries it while it is set (empty: none), and the server's method
    // writes it with the change it makes (platform/dataset/savetoken.h).
    void SetSaveToken(const QString &token) { m_saveToken = token; }
    const QString &SaveToken() const { return m_saveToken; }
    // Tests: a call of a method for which the hook answers true loses its
    // answer after the server has done it (the connection is dropped; the
    // call fails as one without its answer, its result not known).
    using ReplyLostHook = std::function<bool(const QString &method)>;
    void SetReplyLostHook(ReplyLostHook hook) { m_replyLostHook = std::move(hook); }

    // Asks the server whether it answers now (it does not ask its database). Throws TDbError.
    void Ping();
    // How many requests this connection has sent (of one operation, Protocol::Op; empty: all).
    quint64 Sent(const QString &op = {}) const { return op.isEmpty() ? m_sentAll : m_sent.value(op); }

    // Connects to Address:Port (closing an earlier connection first).
    // Throws TDbError "无法连接应用服务器".
    void Open();
    // Logs the session in; nothing else is served before. The server checks the
    // password. Throws TLoginRefused when it refuses the code and password,
    // TDbError when the connection or the server fails otherwise. `meanwhile`,
    // when given, runs once the hello is sent, while the server checks it.
    void Hello(const QString &userCode, const QString &password, const std::function<void()> &meanwhile = {});
    // The login token the next hello carries (from this workstation's last
    // login of the same code; empty: none), and the one the server gave at
    // the last good hello (empty: none new, the one carried stays good).
    void SetLoginToken(const QString &token) { m_loginToken = token; }
    const QString &IssuedLoginToken() const { return m_issuedToken; }
    // Whether the token the last good hello gave could not be stored by the
    // server yet (it stores it as soon as it can): till then strangers' wrong
    // passwords may keep this workstation's next login out.
    bool LoginTokenPending() const { return m_tokenPending; }
    // The user's name as the server has it, after a good hello.
    const QString &ServerUserName() const { return m_serverUserName; }
    // The database file the server said it serves (its canonical path), after a good hello.
    const QString &ServerDatabase() const { return m_serverDatabase; }
    bool Connected() const;
    // Notices a connection the server has ended meanwhile (an idle session is
    // ended by the server), so the next request connects again.
    void Probe();
    bool LoggedIn() const { return Connected() && m_loggedIn; }
    void Close();

    // Called by a request made while not connected; it is expected to Open()
    // and Hello() (the data module connects on first use this way).
    using Connector = std::function<void()>;
    void SetConnector(Connector connector) { m_connector = std::move(connector); }

    // A server method; every argument by reference: the answer replaces args.
    void Call(const QString &method, QVariantList &args);

    // A save's bracket gathered into one request, so that the server holds the
    // write lock only while it works, never across a round trip. After
    // GatherBracket(doneAt) the caller goes on as it would without it: the
    // bracket method's 1, the save's call, then the bracket method's 2 or 3.
    // The 1 is kept back and travels with the save's call; the server opens
    // the bracket, runs the call and, before it answers, commits the bracket
    // when the call's answer holds a value at doneAt and rolls it back
    // otherwise. The 2 or 3 that follows is answered here from what the server
    // did (a 2 after a roll back fails as the server's would). Another write
    // between 1 and 2 or 3 is refused: it would not be inside the bracket.
    // EndGather() ends it (a 1 never followed by a call opened nothing).
    void GatherBracket(int doneAt);
    void EndGather();

    // The provider interface: rows of a named statement of the provider, rows
    // affected by one, a change set written. The statement lives on the server;
    // only its name and the values of its parameters travel.
    TResultSet OpenProvider(const QString &provider, const QString &statement, const QVariantMap &params = {});
    int ExecuteProvider(const QString &provider, const QString &statement, const QVariantMap &params = {});
    TApplyResult ApplyProvider(const QString &provider, const TChangeSet &delta, int maxErrors);

    // One request and its answer ("id" and "op" are filled in). Throws TDbError
    // with the server's error text, or when the connection fails.
    QVariantMap Request(const QString &op, QVariantMap body);

private:
    // Drops the connection and throws: the server gone (or not answering) is
    // unreachable, an answer that cannot be read is not.
    [[noreturn]] void fail(const QString &message, bool unreachable = true);
    // An error answer of the server as a TDbError (what it could not reach kept).
    [[noreturn]] void refused(const QVariantMap &reply);
    void readAvailable();                   // what has arrived, read without waiting
    bool waitFor(short events, int ms);      // false when the time ran out
    bool waited();                          // the wait hook, with the time since the request began; false: stop
    void requestOver();                     // the wait hook's end of a request
    // One request and its answer, an error answer included.
    QVariantMap exchange(const QString &op, QVariantMap body);
    qint64 send(const QString &op, QVariantMap body);   // writes a request; its id
    qsizetype waitFrame();                   // waits for a whole frame at the front of the buffer; its length
    QVariantMap takeReply(qint64 id);        // the next frame as a message, which must answer id

    int m_fd = -1;
    bool m_peerClosed = false;   // the server closed its end (what it sent first stays readable)
    QString m_address = QStringLiteral("127.0.0.1");
    int m_port = DefaultPort;
    int m_connectTimeout = 5000;
    int m_replyTimeout = 120000;
    bool m_loggedIn = false;
    QString m_serverDatabase;
    QString m_serverUserName;
    QString m_loginToken;
    QString m_issuedToken;
    bool m_tokenPending = false;
    qint64 m_nextId = 0;
    QByteArray m_buffer;
    Connector m_connector;
    WaitHook m_waitHook;
    bool m_inHook = false;        // the wait hook runs: no request is made from inside it
    bool m_hookCalled = false;    // the wait hook was told of this request's wait
    QElapsedTimer m_requestClock; // since the request began
    bool m_gaveUp = false;
    QHash<QString, quint64> m_sent;   // requests sent, per operation
    quint64 m_sentAll = 0;
    bool m_abandoned = false;     // the wait hook ended the wait
    bool m_writeSent = false;     // a request that may write has gone out, its answer not yet in
    TUnreached m_callUnreached = TUnreached::None;
    bool m_callUnknown = false;
    quint64 m_unknownResults = 0;
    QString m_saveToken;
    ReplyLostHook m_replyLostHook;
    UnreachedHook m_unreachedHook;
    std::function<void()> m_requestGate;
    std::function<void()> m_gaveUpHook;
    std::function<bool()> m_overdueHook;
    // The request's time ran out: it fails, unless the overdue hook keeps it
    // waiting, a slice longer (events: what the socket is waited for); true
    // when the hook, having kept it waiting, lets go (the server goes on):
    // the request's time starts afresh.
    bool waitOverdue(short events);
    bool m_overdueWaited = false;   // the overdue hook kept the request waiting

    struct TGather {
        enum TState { Off, Armed, Opened, Sent };
        TState state = Off;
        int doneAt = 0;
        QString bracket;         // the bracket method whose 1 was kept back
        bool committed = false;  // what the server did with it
    } m_gather;
    // Answers a bracket method's call while gathering; false when it is to be sent.
    bool gatheredBracket(const QString &method, QVariantList &args);
    void refuseInsideGather();   // a write between the kept-back 1 and the save's call
};
