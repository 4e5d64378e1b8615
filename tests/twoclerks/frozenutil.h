#pragma once
// What the frozen-database suites share: their cluster, the short bounds
// they give the program and their server, and the program's own server
// processes (started as the program starts them, looked at, ended).

#include <QStringList>
#include <QtGlobal>

#include <csignal>
#include <sys/types.h>

class TOwnPgCluster;
class TTestProgram;

namespace FrozenTest {

// The suite's own PostgreSQL cluster (set by RunOnOwnCluster).
extern TOwnPgCluster *g_cluster;

// The bounds of the rows: a statement within 3 s, the write lock within 5 s,
// the application server's write hold within 2 s.
constexpr qint64 kReadBoundMs = 3000 + 5000;
constexpr qint64 kWriteBoundMs = 5000 + 5000;
// The application server's: a read within its statement's 3 s + 5 s, a
// write within the longer of its write-lock wait (the hold's 2 s + 5 s) and
// the statement's, + 5 s.
constexpr qint64 kServerReadBoundMs = 3000 + 5000;
constexpr qint64 kServerWriteBoundMs = 2000 + 5000 + 5000;
// Room for a loaded machine past a bound.
constexpr qint64 kSlackMs = 4000;

// The program folder's settings for those bounds.
void shortBounds(TTestProgram &p);

// The program's own application server, as the program starts it (the
// server's executable in the program's folder, started on a free loopback
// port when none answers there); the port. held: the server with the tests'
// seam that holds its session threads (heldserver.cpp; holdRequests).
quint16 ownServer(TTestProgram &p, bool held = false);
// While on, the held server holds every request of a logged-in client on its
// session thread, unanswered (its listener and heartbeat go on), but calls of
// the methods passed, which it answers.
void holdRequests(TTestProgram &p, bool on, const QStringList &passed = {});

// Whether the process has ended (or is a zombie).
bool gone(qint64 pid);

// A process ended when the scope ends (it may be stopped).
struct TKillAtEnd {
    qint64 pid = 0;
    ~TKillAtEnd()
    {
        if (pid > 0)
            ::kill(pid_t(pid), SIGKILL);
    }
};

} // namespace FrozenTest
