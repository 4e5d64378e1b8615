#include "core/folderserver.h"

#include "platform/shell/shell.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <csignal>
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

// The executable of process pid is the folder's ZuvoServer and its command
// line names the port.
bool isFolderServerOnPort(qint64 pid, int port)
{
    QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program file replaced since the process started still names the process's own.
    const QString deleted = QStringLiteral(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    const QFileInfo own(Shell::ProgramDir() + QStringLiteral("ZuvoServer"));
    const QString ownExe = own.canonicalFilePath();
    if (exe.isEmpty() || ownExe.isEmpty() || QDir::cleanPath(exe) != ownExe)
        return false;
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = f.readAll().split('\0');
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--port" && args[i + 1] == QByteArray::number(port))
            return true;
    return false;
}

} // namespace

TFolderServer::TFolderServer(qint64 pid, int port) : m_pid(pid)
{
    if (pid <= 0)
        return;
    const int fd = pidfdOpen(pid);
    if (fd < 0)
        return;
    // Looked at after the handle is held, and the handle's process still
    // alive afterwards: what was looked at is that process, not a later one
    // under the same id.
    if (!isFolderServerOnPort(pid, port) || pidfdSignal(fd, 0) != 0) {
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

TFolderServer::TStat TFolderServer::stat() const
{
    TStat s;
    QFile f(QStringLiteral("/proc/%1/stat").arg(m_pid));
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QByteArray text = f.read(1024);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return s;
    // After the name: state (3rd field), ..., utime (14th), stime (15th).
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return s;
    s.read = true;
    s.state = fields[0].isEmpty() ? 0 : fields[0][0];
    s.cpuTicks = fields[11].toULongLong() + fields[12].toULongLong();
    return s;
}

bool TFolderServer::Alive() const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    // A pid handle reads ready once its process has ended.
    return ::poll(&p, 1, 0) == 0;
}

void TFolderServer::Sample()
{
    const TStat s = stat();
    m_hasSample = s.read;
    m_sampled = s.cpuTicks;
}

bool TFolderServer::Hung() const
{
    if (!Alive())
        return false;
    const TStat s = stat();
    if (!s.read)
        return false;
    if (s.state == 'T' || s.state == 't')
        return true;
    return m_hasSample && s.cpuTicks == m_sampled;
}

void TFolderServer::End()
{
    if (m_fd < 0)
        return;
    pidfdSignal(m_fd, SIGKILL);
    pollfd p{m_fd, POLLIN, 0};
    ::poll(&p, 1, 3000);
}
