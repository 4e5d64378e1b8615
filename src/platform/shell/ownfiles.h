#pragma once
// The small files the program and its application server keep for each other
// and read beside each other (a password file, a server's heartbeat): read
// and written so that a file put in their place that is no regular file (a
// pipe nobody writes to, a device, a folder) never keeps anyone waiting, and
// kept in a folder only the user can write to.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace Shell {

// The user's own folder for files that live as long as the processes that
// keep them (a server's heartbeat): ZuvoMD in the user's runtime folder
// (XDG_RUNTIME_DIR), or, where that is unset or unusable, a folder of the
// program's own in the system's temporary folder (ZuvoMD-<user id>), made
// readable by the user alone. Either is used only as a folder of this user
// that no one else can write to (not a link, mode 0700); otherwise none
// (empty). With a trailing '/'.
QString RuntimeDir();

// A small file read whole without waiting: opened without blocking and
// looked at once open, so that a pipe, a device or a folder in its place is
// refused unread (NotRegular); at most cap bytes are read.
enum class TSmallFile { Read, Unreadable, NotRegular };
TSmallFile ReadSmallFile(const QString &file, qsizetype cap, QByteArray *data);

// A file of the user's own opened for writing without waiting (made with
// mode when missing, emptied when truncate): a link, a pipe, a device, a
// folder or another user's file in its place is refused (-1), never written
// to or waited on. The descriptor is closed on exec.
int OpenOwnFileForWriting(const QString &file, bool truncate, int mode = 0600);

} // namespace Shell
