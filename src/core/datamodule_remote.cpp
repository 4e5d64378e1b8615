// The data module's side of the application server: connecting (and starting a
// local server when none answers), logging the session in, calls and providers.

#include "core/datamodule.h"
#include "platform/dataset/dialect.h"
#include <QUrl>

#include "core/settings.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>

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
    try {
        Socket->Open();
    } catch (const TDbError &) {
        // Nobody answers: start a local server on a loopback address and wait for it.
        if (!isLoopback(address) || !starter() || !Settings::AutoStartServer()
            || !starter()(ADOMain.DatabaseFile(), address, port))
            throw;
        QElapsedTimer t;
        t.start();
        for (;;) {
            QThread::msleep(100);
            try {
                Socket->Open();
                break;
            } catch (const TDbError &) {
                if (t.elapsed() > 8000)
                    throw;
            }
        }
    }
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

TProvider *Tfm_data::RemoteProvider(const QString &providerName)
{
    auto it = m_remoteProviders.find(providerName);
    if (it == m_remoteProviders.end())
        it = m_remoteProviders.insert(providerName, std::make_shared<TRemoteProvider>(providerName, Socket));
    return it->get();
}
