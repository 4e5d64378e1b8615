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
