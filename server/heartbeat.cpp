/*
 * Tracks the requests in flight and the moment of the last answer under one mutex, and rewrites
 * the heartbeat line at each change while a file is kept. Begin and End bracket a request by its
 * ticket; Beat reads the same state within the process. The methods ending in Locked expect the
 * mutex held, as it cannot be taken twice.
 */
#include "heartbeat.h"

#include "platform/shell/ownfiles.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

THeartbeat::~THeartbeat()
{
    // Closes the file but leaves it in place; Drop is what removes it.
    if (m_fd >= 0)
        ::close(m_fd);
}

void THeartbeat::SetLongestWait(qint64 ms)
{
    std::lock_guard lock(m_mutex);
    m_longestWaitMs = ms;
    writeLocked();
}

bool THeartbeat::KeepIn(const QString &file)
{
    // Comes before the lock below, since Drop takes the same mutex, and before the opening, since
    // Drop would otherwise remove a new file of the same name.
    Drop();
    const int fd = Shell::OpenOwnFileForWriting(file, true);
    if (fd < 0)
        return false;
    std::lock_guard lock(m_mutex);
    m_fd = fd;
    m_file = file;
    writeLocked();
    return true;
}

void THeartbeat::Drop()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_file);
    m_file.clear();
}

quint64 THeartbeat::Begin()
{
    std::lock_guard lock(m_mutex);
    const quint64 ticket = ++m_next;
    m_flying.emplace(ticket, Protocol::BeatClockMs());
    writeLocked();
    return ticket;
}

void THeartbeat::End(quint64 ticket)
{
    std::lock_guard lock(m_mutex);
    m_flying.erase(ticket);
    m_lastAnswerMs = Protocol::BeatClockMs();
    writeLocked();
}

void THeartbeat::Answered()
{
    std::lock_guard lock(m_mutex);
    m_lastAnswerMs = Protocol::BeatClockMs();
    writeLocked();
}

Protocol::THeartbeat THeartbeat::Beat() const
{
    std::lock_guard lock(m_mutex);
    return beatLocked();
}

Protocol::THeartbeat THeartbeat::beatLocked() const
{
    Protocol::THeartbeat beat;
    beat.pid = QCoreApplication::applicationPid();
    beat.longestWaitMs = m_longestWaitMs;
    beat.inFlight = qint64(m_flying.size());
    // (Tickets are drawn in the order the requests came: the first is the oldest.)
    beat.oldestStartMs = m_flying.empty() ? 0 : m_flying.begin()->second;
    beat.lastAnswerMs = m_lastAnswerMs;
    return beat;
}

void THeartbeat::writeLocked()
{
    if (m_fd < 0)
        return;
    // Into the page cache only: nothing waits for the disk.
    const QByteArray line = Protocol::HeartbeatLine(beatLocked());
    // A failed write is passed over: the request goes on and the next change writes again.
    [[maybe_unused]] const ssize_t n = ::pwrite(m_fd, line.constData(), size_t(line.size()), 0);
}
