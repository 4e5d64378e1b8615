#pragma once
// A process of this program folder's application server, held by a pid
// handle (pidfd) from before anything is asked of it until it is signalled:
// an id reused meanwhile by another process is never signalled. Held only
// when the process is the folder's ZuvoServer (by its executable) listening
// on the port (by its --port).

#include <QtGlobal>

class TFolderServer {
public:
    TFolderServer(qint64 pid, int port);
    ~TFolderServer();
    TFolderServer(const TFolderServer &) = delete;
    TFolderServer &operator=(const TFolderServer &) = delete;

    bool Held() const { return m_fd >= 0; }
    qint64 Pid() const { return m_pid; }
    // Whether the process still runs (a zombie has ended).
    bool Alive() const;
    // Notes the CPU time the process has used so far.
    void Sample();
    // Hung: the process is stopped (state T), or it has used no CPU time since Sample().
    bool Hung() const;
    // Ends the process (SIGKILL: a stopped process takes no other signal)
    // and waits up to 3 s for it to be gone, and the port with it.
    void End();

private:
    struct TStat {
        bool read = false;
        char state = 0;
        quint64 cpuTicks = 0;
    };
    TStat stat() const;

    qint64 m_pid = 0;
    int m_fd = -1;
    quint64 m_sampled = 0;
    bool m_hasSample = false;
};
