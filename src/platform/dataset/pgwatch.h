#pragma once
// The deadlines of the waits for a PostgreSQL server, kept on the waiting
// side. A server that stops answering without closing (a frozen host, a
// stopped process, a cable pulled between two packets) leaves a statement
// waiting for ever: a stopped process's kernel still acknowledges TCP, so
// neither the connection nor its keepalives notice. One watch of the process
// shuts down the socket of a connection whose wait passes its deadline; the
// statement then fails there as one whose connection broke.
// And libpq's side of a connection as Qt's driver holds it: its socket, and
// the keepalive settings that socket carries.

#include <QString>
#include <QtGlobal>
#include <optional>

class QSqlDatabase;

namespace PgWatch {

// One wait under a deadline, from construction to destruction.
class TArm {
public:
    // deadlineMs from now (<= 0: no deadline; the wait can still be cut).
    explicit TArm(qint64 deadlineMs);
    ~TArm();
    TArm(const TArm &) = delete;
    TArm &operator=(const TArm &) = delete;

    // The socket the wait is for (known once the connection is open): shut
    // down at the deadline (at once when the deadline has passed already).
    void Attach(int socket);
    // Time spent meanwhile on something else than the database (the
    // caller's hooks) does not count against the deadline.
    void Pause();
    void Resume();
    // Cuts the wait now (the program is ending).
    void CutNow();
    // Whether the socket was shut down (or the deadline passed) under this wait.
    bool Fired() const;
    quint64 Id() const { return m_id; }

private:
    quint64 m_id;
};

// CutNow() of the wait with that id, from another thread (nothing once it is over).
void Cut(quint64 id);

// The socket of an open PostgreSQL connection of Qt's driver (-1: none).
int SocketOf(const QSqlDatabase &db);

// Whether the server has closed an open PostgreSQL connection of Qt's driver
// (it stopped or restarted, or ended the session), as libpq finds it from
// what has come in on the socket: no statement is sent. A connection between
// statements holds nothing to read, except the server's last words before it
// closed. (Only on the thread that uses the connection, between its statements.)
bool ClosedByServer(const QSqlDatabase &db);

// The options every PostgreSQL connection is opened with, as libpq's keywords
// and values: libpq waits at most 5 s for a connection to be made; TCP
// keepalives after 5 s of silence, every 2 s, given up after 3 unanswered
// (about 11 s); data sent without the other side's acknowledgement for 15 s
// ends the connection. So a host really gone is found within about 20 s, also
// while no statement runs.
struct TOption {
    const char *key;
    const char *value;
};
extern const TOption ConnectOptions[6];
// The same as Qt's driver takes them ("key=value;...").
QString ConnectOptionsText();

// The database's side of the same connection, as settings the session
// starts with (libpq's "options": "-c name=value ..."): the server sends its
// own keepalives on the same terms (5 s, every 2 s, 3 unanswered) and ends
// the connection when what it sent goes unacknowledged for 15 s, so a
// workstation that loses its power or its network in the middle of a
// transaction leaves nothing held there for longer than about 20 s; and a
// session that stays idle inside a transaction for idleInTransactionMs (0:
// no limit) is ended by the database (the last guard: a workstation whose
// connection still answers TCP but sends nothing, such as a program that
// hangs). The limit stays above the longest pause the program itself makes
// inside a transaction.
QString DatabaseSideOptions(qint64 idleInTransactionMs);
// The program's own limit on a session idle inside a transaction: the
// program pauses there only between the statements of one piece of work
// (a save, a batch of a backup or a restore, a step of an upgrade), each
// pause well within a second.
constexpr int IdleInTransactionMs = 20000;

// The keepalive settings of a socket as the system holds them.
struct TKeepalive {
    bool on = false;
    int idleSeconds = 0;
    int intervalSeconds = 0;
    int count = 0;
    int userTimeoutMs = 0;
};
std::optional<TKeepalive> KeepaliveOf(int socket);

} // namespace PgWatch
