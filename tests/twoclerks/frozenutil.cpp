/*
 * Sets up a program folder for suites that freeze the database or server: settings go into its
 * ServerConfig.ini, the server executable is linked in, and a marker file there switches the
 * holding of requests.
 */
#include "frozenutil.h"

#include "app/startup.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>

using namespace Qt::StringLiterals;

namespace FrozenTest {

TOwnPgCluster *g_cluster = nullptr;

void shortBounds(TTestProgram &p)
{
    // The constants in frozenutil.h repeat these seconds in milliseconds, so change both together.
    TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"StatementSeconds"_s, u"3"_s);
    ini.WriteString(u"AppServer"_s, u"WriteHoldSeconds"_s, u"2"_s);
    ini.WriteString(u"Database"_s, u"LockWaitSeconds"_s, u"5"_s);
}

quint16 ownServer(TTestProgram &p, bool held)
{
    // QFile::link fails on a name already taken, so a second call could not swap servers without
    // this.
    QFile::remove(p.Dir() + u"ZuvoServer"_s);
    QFile::link(held ? QCoreApplication::applicationDirPath() + u"/zuvo_heldserver"_s
                     : qEnvironmentVariable("ZUVO_BIN_DIR") + u"/ZuvoServer"_s,
                p.Dir() + u"ZuvoServer"_s);
    const quint16 port = UnusedPort();   // not one another suite can take while this server is late
    TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"Address"_s, u"127.0.0.1"_s);
    ini.WriteString(u"AppServer"_s, u"Port"_s, QString::number(port));
    ini.WriteString(u"AppServer"_s, u"AutoStart"_s, u"1"_s);
    InstallLocalServerStarter();
    return port;
}

void holdRequests(TTestProgram &p, bool on, const QStringList &passed)
{
    // An empty list still creates the file, and so holds every method.
    QFile hold(p.Dir() + u"hold-requests"_s);
    if (!on) {
        hold.remove();
        return;
    }
    // (Written whole before the request it is meant for goes out.)
    if (hold.open(QIODevice::WriteOnly))
        hold.write(passed.join(u'\n').toUtf8());
}

bool gone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // A zombie still answers signal 0, so its state decides.
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    // The name in parentheses may itself contain ")" or spaces; from "7 (a) b) Z 1" the last ")"
    // plus 2 gives "Z".
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace FrozenTest
