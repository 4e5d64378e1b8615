#pragma once
// The server's heartbeat: a count its accepting thread moves on twice a
// second while its event loop runs, read in the process (Count) and, for the
// programs of the folder, from a file (Protocol::ServerHeartbeatFile) without
// a request. A server whose sessions wait on the database beats on; one whose
// accepting thread hangs, or that is stopped, does not.

#include <QString>
#include <atomic>

class THeartbeat {
public:
    static constexpr int IntervalMs = 500;

    THeartbeat() = default;
    ~THeartbeat();
    THeartbeat(const THeartbeat &) = delete;
    THeartbeat &operator=(const THeartbeat &) = delete;

    // Kept in file from now on (written over in place at every beat), with
    // the longest wait the server allows itself; false when it cannot be written.
    bool KeepIn(const QString &file, qint64 longestWaitMs);
    // The file goes (the server stops).
    void Drop();
    // One beat (on the accepting thread).
    void Beat();
    quint64 Count() const { return m_count.load(); }

private:
    void write();

    std::atomic<quint64> m_count{0};
    int m_fd = -1;
    QString m_file;
    qint64 m_longestWaitMs = 0;
};
