#pragma once
// TSocketConnection: the client side of the application server (the data
// module's Socket). Everything runs synchronously on the caller's thread: a
// request is written, then the caller waits for its answer. It is a plain
// TCP socket of the system's, so that the program starts without loading a
// network library. Every failure
// throws TDbError with a text for the user; a server that goes away in the
// middle of a request is a failure, never an empty answer.

#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dataset.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// The server refused the code and password of a hello (a wrong password, an
// unknown or disabled user, a locked code), as against a connection that failed.
class TLoginRefused : public TDbError {
public:
    using TDbError::TDbError;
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

    // Connects to Address:Port (closing an earlier connection first).
    // Throws TDbError "无法连接应用服务器".
    void Open();
    // Logs the session in; nothing else is served before. The server checks the
    // password. Throws TLoginRefused when it refuses the code and password,
    // TDbError when the connection or the server fails otherwise. `meanwhile`,
    // when given, runs once the hello is sent, while the server checks it.
    void Hello(const QString &userCode, const QString &password, const std::function<void()> &meanwhile = {});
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
    [[noreturn]] void fail(const QString &message);   // drops the connection and throws
    void readAvailable();                   // what has arrived, read without waiting
    bool waitFor(short events, int ms);      // false when the time ran out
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
    qint64 m_nextId = 0;
    QByteArray m_buffer;
    Connector m_connector;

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
