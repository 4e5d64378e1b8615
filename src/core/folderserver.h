#pragma once
// The application server this program started, held by the process handle
// (pidfd) opened as it was started, with the port it was started for: the
// program knows its own server by that handle alone (also one started through
// a wrapper, whose executable is not ZuvoServer), and an id reused by another
// process meanwhile is never signalled. A process found only by its port is
// never held, so never ended.
//
// Hung is decided on what the server's clients suffer, as its heartbeat
// (Protocol::ServerHeartbeatFile, one file per server process in the user's
// runtime folder) says it: a request has been in flight for longer than the
// longest wait the server allows itself, and nothing was answered meanwhile
// (Protocol::THeartbeat::HungAt). A server whose sessions wait on a database
// lock or on the disk within its bounds, one that answers other requests
// meanwhile, and one whose listener alone has stopped are not hung. A
// process stopped by a debugger or a signal (state T or t) is paused, never
// hung: it is waited for.

#include <QString>
#include <QtGlobal>
#include <functional>

class TFolderServer {
public:
    // The process pid, just started for port (its handle opened now).
    TFolderServer(qint64 pid, int port);
    ~TFolderServer();
    TFolderServer(const TFolderServer &) = delete;
    TFolderServer &operator=(const TFolderServer &) = delete;

    bool Held() const { return m_fd >= 0; }
    qint64 Pid() const { return m_pid; }
    int Port() const { return m_port; }
    // Whether the process still runs (a zombie has ended).
    bool Alive() const;
    // Whether the process is stopped (SIGSTOP, a debugger): paused, not hung.
    bool Stopped() const;
    // Hung: alive, not stopped, and its heartbeat (read now) says a request
    // has been in flight past the server's longest wait with nothing answered
    // meanwhile. Without a heartbeat of its own the process is never hung.
    bool Hung() const;
    // The clock Hung reads the moment on (Protocol::BeatClockMs by default;
    // a test puts its own here to look past the server's longest wait).
    using TClock = std::function<qint64()>;
    void SetClock(TClock clock) { m_clock = std::move(clock); }
    // Ends the process (SIGKILL: a stopped process takes no other signal)
    // and waits up to 3 s for it to be gone, and the port with it; its
    // heartbeat file goes with it.
    void End();

private:
    qint64 m_pid = 0;
    int m_port = 0;
    int m_fd = -1;
    TClock m_clock;
};
