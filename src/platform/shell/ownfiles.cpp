#include "platform/shell/ownfiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Shell {

namespace {

// folder, made when missing, as a folder of this user's alone: a real folder
// (not a link) owned by the user, which no one else may enter.
bool ownFolder(const QByteArray &folder)
{
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace

QString RuntimeDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString dir = QDir::cleanPath(runtime) + QStringLiteral("/ZuvoMD");
        if (ownFolder(QFile::encodeName(dir)))
            return dir + QLatin1Char('/');
    }
    const QString dir = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/ZuvoMD-%1").arg(::geteuid());
    if (ownFolder(QFile::encodeName(dir)))
        return dir + QLatin1Char('/');
    return {};
}

TSmallFile ReadSmallFile(const QString &file, qsizetype cap, QByteArray *data)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    if (file.isEmpty() || ::stat(path.constData(), &st) != 0)
        return TSmallFile::Unreadable;
    if (!S_ISREG(st.st_mode))
        return TSmallFile::NotRegular;
    // Opened without waiting and looked at again: a pipe put in its place meanwhile is refused too.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return TSmallFile::Unreadable;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return TSmallFile::NotRegular;
    }
    // (Grown as it is read: a large cap costs nothing for a small file.)
    QByteArray read;
    qsizetype got = 0;
    while (got < cap) {
        if (got == read.size())
            read.resize(qMin(cap, got + qMax<qsizetype>(4096, got)));
        const ssize_t n = ::read(fd, read.data() + got, size_t(read.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return TSmallFile::Unreadable;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    read.truncate(got);
    if (data)
        *data = std::move(read);
    return TSmallFile::Read;
}

int OpenOwnFileForWriting(const QString &file, bool truncate, int mode)
{
    if (file.isEmpty())
        return -1;
    // Not through a link; a pipe without a reader refuses at once, one with a
    // reader is opened without waiting and refused below.
    const int fd = ::open(QFile::encodeName(file).constData(),
                          O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode_t(mode));
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()
        || (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace Shell
