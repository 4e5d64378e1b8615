#pragma once
// The server's heartbeat: what its clients suffer, kept by the session
// threads as they work (never by a timer of the accepting thread, which
// moves on whatever the sessions do): the requests being answered, each
// from the moment it came whole, and when the server last answered, whole or
// in part. Read in the process (Beat) and, by the program that started the
// server, from a file of the process's own in the user's runtime folder
// (Protocol::ServerHeartbeatFile), written over in place at every change. A
// request in flight past the server's longest wait with nothing answered
// meanwhile says the server is hung (Protocol::THeartbeat::HungAt).

#include "platform/remote/protocol.h"

#include <QString>
#include <map>
#include <mutex>

class THeartbeat {
public:
    THeartbeat() = default;
    ~THeartbeat();
    THeartbeat(const THeartbeat &) = delete;
    THeartbeat &operator=(const THeartbeat &) = delete;

    // The longest wait the server allows itself on a request.
    void SetLongestWait(qint64 ms);
    // Kept in file from now on (written over at every change); false when it
    // cannot be written (no file of the user's own can be made there: a pipe
    // or a link in its place is refused, never waited on).
    bool KeepIn(const QString &file);
    // The file goes (the server stops).
    void Drop();
    // A request came whole and is being answered (on the thread that answers
    // it): its ticket, for End.
    quint64 Begin();
    // Its answer has gone (or it ended without one).
    void End(quint64 ticket);
    // A part of an answer went to its client (a chunk of rows): the server moves.
    void Answered();
    // The heartbeat as it stands (pid: this process's).
    Protocol::THeartbeat Beat() const;

    // One request's flight, from its whole frame to its answer.
    class TFlight {
    public:
        explicit TFlight(THeartbeat &beat) : m_beat(beat), m_ticket(beat.Begin()) {}
        ~TFlight() { m_beat.End(m_ticket); }
        TFlight(const TFlight &) = delete;
        TFlight &operator=(const TFlight &) = delete;

    private:
        THeartbeat &m_beat;
        quint64 m_ticket;
    };

private:
    Protocol::THeartbeat beatLocked() const;
    void writeLocked();

    mutable std::mutex m_mutex;
    std::map<quint64, qint64> m_flying;   // ticket -> when it came (the oldest first)
    quint64 m_next = 0;
    qint64 m_lastAnswerMs = 0;
    int m_fd = -1;
    QString m_file;
    qint64 m_longestWaitMs = 0;
};
