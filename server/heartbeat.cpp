#include "heartbeat.h"

#include "platform/remote/protocol.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

THeartbeat::~THeartbeat()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool THeartbeat::KeepIn(const QString &file, qint64 longestWaitMs)
{
    Drop();
    m_fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return false;
    m_file = file;
    m_longestWaitMs = longestWaitMs;
    write();
    return true;
}

void THeartbeat::Drop()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_file);
    m_file.clear();
}

void THeartbeat::Beat()
{
    ++m_count;
    if (m_fd >= 0)
        write();
}

void THeartbeat::write()
{
    // Into the page cache only: nothing waits for the disk.
    const QByteArray line = Protocol::HeartbeatLine(
        {QCoreApplication::applicationPid(), m_count.load(), m_longestWaitMs});
    [[maybe_unused]] const ssize_t n = ::pwrite(m_fd, line.constData(), size_t(line.size()), 0);
}
