#include "core/folderserver.h"

#include "platform/remote/protocol.h"
#include "platform/shell/shell.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr qint64 kLookEveryMs = 200;

int pidfdOpen(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

int pidfdSignal(int fd, int sig)
{
    return int(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

// The state letter of process pid (0: it cannot be read).
char stateOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.read(1024);
    const qsizetype close = text.lastIndexOf(')');
    // After the name: the state.
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : char(0);
}

} // namespace

TFolderServer::TFolderServer(qint64 pid, int port) : m_pid(pid), m_port(port)
{
    if (pid <= 0)
        return;
    const int fd = pidfdOpen(pid);
    if (fd < 0)
        return;
    // The process is the one just started while its handle finds it alive.
    if (pidfdSignal(fd, 0) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_beatFile = Protocol::ServerHeartbeatFile(Shell::ProgramDir(), port);
}

TFolderServer::~TFolderServer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TFolderServer::Alive() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    // A pid handle reads ready once its process has ended.
    return ::poll(&p, 1, 0) == 0;
}

bool TFolderServer::Stopped() const
{
    if (!Alive())
        return false;
    const char state = stateOf(m_pid);
    return state == 'T' || state == 't';
}

void TFolderServer::NoteHeartbeat()
{
    if (!Alive() || (m_lookedAt.isValid() && m_lookedAt.elapsed() < kLookEveryMs))
        return;
    m_lookedAt.start();
    QByteArray line;
    if (const int fd = ::open(QFile::encodeName(m_beatFile).constData(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        char buffer[128];
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        ::close(fd);
        if (n > 0)
            line = QByteArray(buffer, int(n));
    }
    // Only this process's own heartbeat counts (not one another server left).
    const Protocol::THeartbeat beat = Protocol::HeartbeatOf(line);
    if (beat.pid != m_pid) {
        m_beatSeen = false;
        return;
    }
    m_longestWaitMs = beat.longestWaitMs;
    if (!m_beatSeen || beat.count != m_beat) {
        m_beatSeen = true;
        m_beat = beat.count;
        m_stillSince.start();
    }
}

qint64 TFolderServer::StillMs() const
{
    return m_beatSeen ? m_stillSince.elapsed() : -1;
}

bool TFolderServer::Hung()
{
    if (!Alive())
        return false;
    if (Stopped())
        return true;
    NoteHeartbeat();
    return m_beatSeen && m_longestWaitMs > 0 && StillMs() > m_longestWaitMs;
}

void TFolderServer::End()
{
    if (m_fd < 0)
        return;
    pidfdSignal(m_fd, SIGKILL);
    pollfd p{m_fd, POLLIN, 0};
    ::poll(&p, 1, 3000);
}
