#include "frozenutil.h"

#include "app/startup.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

using namespace Qt::StringLiterals;

namespace FrozenTest {

TOwnPgCluster *g_cluster = nullptr;

void shortBounds(TTestProgram &p)
{
    TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"StatementSeconds"_s, u"3"_s);
    ini.WriteString(u"AppServer"_s, u"WriteHoldSeconds"_s, u"2"_s);
    ini.WriteString(u"Database"_s, u"LockWaitSeconds"_s, u"5"_s);
}

quint16 ownServer(TTestProgram &p)
{
    QFile::link(qEnvironmentVariable("ZUVO_BIN_DIR") + u"/ZuvoServer"_s, p.Dir() + u"ZuvoServer"_s);
    // A free port below the range the system hands out to outgoing sockets
    // and to listen(0): while this server is late to start, no other suite's
    // client or server can take it.
    int low = 32768;
    QFile range(u"/proc/sys/net/ipv4/ip_local_port_range"_s);
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt();
    quint16 port = 0;
    for (int attempt = 0; attempt < 100 && !port && low > 11000; ++attempt) {
        QTcpServer probe;
        const auto candidate = quint16(10000 + QRandomGenerator::global()->bounded(low - 10000));
        if (probe.listen(QHostAddress::LocalHost, candidate))
            port = candidate;
    }
    if (!port) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"Address"_s, u"127.0.0.1"_s);
    ini.WriteString(u"AppServer"_s, u"Port"_s, QString::number(port));
    ini.WriteString(u"AppServer"_s, u"AutoStart"_s, u"1"_s);
    InstallLocalServerStarter();
    return port;
}

bool gone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile f(u"/proc/%1/stat"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace FrozenTest
