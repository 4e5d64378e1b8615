// The data module's side of the application server: connecting (and starting a
// local server when none answers), logging the session in, calls and providers.

#include "core/datamodule.h"
#include "platform/dataset/dialect.h"
#include <QUrl>

#include "core/logintokens.h"
#include "core/settings.h"
#include "core/waitnotice.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>

namespace {
// How long the program waits for a server it has just started to listen (a
// loaded machine may take long to start it), with the wait notice.
constexpr qint64 kServerStartMs = 30000;
} // namespace

namespace {
Tfm_data::ServerStarter &starter()
{
    static Tfm_data::ServerStarter s;
    return s;
}

bool isLoopback(const QString &address)
{
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = address.toLatin1();
    in_addr v4{};
    if (::inet_aton(text.constData(), &v4) != 0)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

// True when process pid is an application server listening on port (its
// command line names the port), so that an id reused by another process is
// never signalled.
bool isServerOnPort(qint64 pid, int port)
{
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

void Tfm_data::SetServerStarter(ServerStarter s)
{
    starter() = std::move(s);
}

void Tfm_data::createSocket()
{
    Socket = new TSocketConnection;
    // A request on a closed connection connects and logs in first.
    Socket->SetConnector([this] { EnsureServer(); });
    // No window freezes while the server is waited for.
    Socket->SetWaitHook(&WaitNotice::Waiting);
}

void Tfm_data::endUnansweringServer()
{
    const qint64 pid = m_startedServer;
    m_startedServer = 0;
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0 || !isServerOnPort(pid, Socket->Port()))
        return;
    // Stopped or stuck, it takes no other signal: it ends at once, and with it
    // the port it listened on. What a client left open there is rolled back
    // by the database with its connection.
    ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer t;
    t.start();
    while (::kill(pid_t(pid), 0) == 0 && t.elapsed() < 3000)
        QThread::msleep(20);
}

void Tfm_data::destroySocket()
{
    delete Socket;
    Socket = nullptr;
}

void Tfm_data::SetServerCredentials(const QString &userCode, const QString &password)
{
    if (userCode != m_serverUser || password != m_serverPassword) {
        if (Socket && Socket->Connected())
            Socket->Close();
    }
    m_serverUser = userCode;
    m_serverPassword = password;
}

void Tfm_data::EnsureServer(const std::function<void()> &meanwhile)
{
    Socket->Probe();
    if (Socket->LoggedIn())
        return;
    if (m_serverUser.isEmpty())
        throw TDbError(QStringLiteral("尚未登录，无法连接应用服务器"));
    const QString address = Settings::ServerAddress();
    const int port = Settings::ServerPort();
    Socket->SetAddress(address);
    Socket->SetPort(port);
    // The wait for an answer ends only past the server's own longest bound on a request.
    Socket->SetReplyTimeout(Settings::ServerReplyTimeoutMs());
    // The server this program started and that did not answer in time is
    // ended: the next one this program starts serves.
    if (Socket->TakeGaveUp())
        endUnansweringServer();
    try {
        Socket->Open();
    } catch (const TDbError &) {
        // Nobody answers: start a local server on a loopback address and wait for it.
        if (!isLoopback(address) || !starter() || !Settings::AutoStartServer())
            throw;
        const qint64 started = starter()(ADOMain.DatabaseFile(), address, port);
        if (started < 0)
            throw;
        m_startedServer = started;
        QElapsedTimer t;
        t.start();
        for (;;) {
            for (int i = 0; i < 5; ++i) {
                QThread::msleep(20);
                WaitNotice::Waiting(t.elapsed());
            }
            try {
                Socket->Open();
                break;
            } catch (const TDbError &) {
                if (t.elapsed() > kServerStartMs) {
                    WaitNotice::Waiting(-1);
                    throw;
                }
            }
        }
        WaitNotice::Waiting(-1);
    }
    // The hello carries this workstation user's token of the code, when it has one.
    const QString database = ADOMain.DatabaseFile();
    Socket->SetLoginToken(LoginTokens::Read(database, m_serverUser));
    try {
        Socket->Hello(m_serverUser, m_serverPassword, meanwhile);
    } catch (...) {
        Socket->Close();
        throw;
    }
    // A server on this port that serves another folder's database is not ours:
    // nothing is read from or written to it.
    if (!SameDatabase(Socket->ServerDatabase(), ADOMain.DatabaseFile())) {
        Socket->Close();
        throw TDbError(QStringLiteral("端口 %1 上的应用服务器使用的是另一个数据库，请检查 ServerConfig.ini 中的应用服务器端口")
                           .arg(port));
    }
    LoginTokens::Write(database, m_serverUser, Socket->IssuedLoginToken());
}

bool Tfm_data::SameDatabase(const QString &served, const QString &own)
{
    auto path = [](const QString &file) {
        if (Dialect::IsPostgres(file))
            return QUrl(Dialect::Display(file)).adjusted(QUrl::NormalizePathSegments).toString();
        const QFileInfo fi(file);
        const QString c = fi.canonicalFilePath();
        return c.isEmpty() ? fi.absoluteFilePath() : c;
    };
    return !served.isEmpty() && path(served) == path(own);
}

void Tfm_data::CallServer(const QString &method, QVariantList &args)
{
    EnsureServer();
    Socket->Call(method, args);
}

void Tfm_data::CheckReach(bool server)
{
    ADOMain.Ping();
    if (!server)
        return;
    EnsureServer();
    Socket->Ping();
}

TProvider *Tfm_data::RemoteProvider(const QString &providerName)
{
    auto it = m_remoteProviders.find(providerName);
    if (it == m_remoteProviders.end())
        it = m_remoteProviders.insert(providerName, std::make_shared<TRemoteProvider>(providerName, Socket));
    return it->get();
}
