#include "core/folderserver.h"

#include "platform/remote/protocol.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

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

bool TFolderServer::Hung() const
{
    if (!Alive() || Stopped())
        return false;
    const Protocol::THeartbeat beat = Protocol::ReadHeartbeat(m_pid);
    return beat.HungAt(m_clock ? m_clock() : Protocol::BeatClockMs());
}

void TFolderServer::End()
{
    if (m_fd < 0)
        return;
    pidfdSignal(m_fd, SIGKILL);
    pollfd p{m_fd, POLLIN, 0};
    ::poll(&p, 1, 3000);
    if (!Alive())
        QFile::remove(Protocol::ServerHeartbeatFile(m_pid));
}
