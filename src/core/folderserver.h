#pragma once
// The application server this program started, held by the process handle
// (pidfd) opened as it was started, with the port it was started for: the
// program knows its own server by that handle alone (also one started through
// a wrapper, whose executable is not ZuvoServer), and an id reused by another
// process meanwhile is never signalled. A process found only by its port is
// never held, so never ended.
//
// Hung is decided on what the server itself shows: it is stopped (state T),
// or its heartbeat (Protocol::ServerHeartbeatFile: a count its accepting
// thread moves on, with the longest wait the server allows itself) has not
// moved for longer than that wait. A server whose sessions wait on a database
// lock or on the disk beats on: it is never taken for hung, however little
// CPU time it uses meanwhile.

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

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
    // Whether the process is stopped (SIGSTOP, a debugger).
    bool Stopped() const;
    // Looks at the heartbeat (at most every 200 ms): a count moved on since
    // the last look starts the still time afresh.
    void NoteHeartbeat();
    // How long the heartbeat has been seen still (-1: no heartbeat of this
    // process seen), and the longest wait the server allows itself.
    qint64 StillMs() const;
    qint64 LongestWaitMs() const { return m_longestWaitMs; }
    // Hung: alive, and stopped or its heartbeat still past its longest wait
    // (the heartbeat looked at now).
    bool Hung();
    // Ends the process (SIGKILL: a stopped process takes no other signal)
    // and waits up to 3 s for it to be gone, and the port with it.
    void End();

private:
    qint64 m_pid = 0;
    int m_port = 0;
    int m_fd = -1;
    QString m_beatFile;
    bool m_beatSeen = false;
    quint64 m_beat = 0;
    qint64 m_longestWaitMs = 0;
    QElapsedTimer m_stillSince;
    QElapsedTimer m_lookedAt;
};
