// The data module's side of the application server: connecting (and starting a
// local server when none answers, or replacing one of this folder that has
// stopped answering), logging the session in, calls and providers.

#include "core/datamodule.h"
#include "platform/dataset/dialect.h"
#include <QUrl>

#include "core/answerbox.h"
#include "core/logintokens.h"
#include "core/folderserver.h"
#include "core/settings.h"
#include "core/waitnotice.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/protocol.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>

namespace {
// How long a server that took this program's connection has to answer a
// ping before its first hello (the first login).
constexpr int kHungPingMs = 5000;
// How long the program waits for a server it has started to listen (a
// loaded machine may take long to start it), with the wait notice.
constexpr int kStartWaitMs = 30000;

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
    // No window freezes while the server is waited for (the notice says so
    // when the server this program started is paused).
    Socket->SetWaitHook([this](qint64 waited) {
        if (waited < 0)
            m_serverPaused = false;
        return m_serverPaused ? WaitNotice::WaitingForPausedServer(waited) : WaitNotice::Waiting(waited);
    });
    // A request whose time ran out while the server this program started is
    // stopped (a debugger, SIGSTOP) keeps waiting for it: it is paused, not hung.
    Socket->SetOverdueHook([this] { return serverPaused(); });
    // One action that found the server, or through it the database, out of
    // reach makes no further request of either: it says so once.
    Socket->SetUnreachedHook([this](TUnreached what) {
        Answer::TClickScope::Found(what);
        ADOMain.NoteUnreached(what);
    });
    Socket->SetRequestGate([this] {
        if (ADOMain.ActionUnreached())
            throw TDbError::Unreachable(Answer::TClickScope::FoundUnreached() == TUnreached::AppServer
                                            ? TUnreached::AppServer
                                            : TUnreached::Database,
                                        QStringLiteral("本次操作已经没有得到回答，不再请求应用服务器"));
    });
    // A request of this program that ran out of time: its server is ended
    // when it is hung, before the request says its result.
    Socket->SetGaveUpHook([this] { endHungServer(); });
}

void Tfm_data::SetHungClock(TFolderServer::TClock clock)
{
    m_hungClock = std::move(clock);
    if (m_started)
        m_started->SetClock(m_hungClock);
}

void Tfm_data::destroySocket()
{
    delete Socket;
    Socket = nullptr;
}

void Tfm_data::Ending()
{
    // A server is never ended here: another program may use it, and one
    // this program started ends by itself once its last program has gone.
    // Nothing is drawn any more while the windows go: the waits show no notice.
    TDbLimits limits = ADOMain.Limits();
    limits.waitHook = {};
    ADOMain.SetLimits(limits);
    if (Socket) {
        Socket->SetWaitHook({});
        Socket->SetOverdueHook({});   // a paused server is not waited for past a request's time
    }
    ADOMain.EndWithin(1500);
}

void Tfm_data::startServer(const QString &address, int port)
{
    const qint64 started = starter()(ADOMain.DatabaseFile(), address, port);
    if (started < 0)
        throw TDbError::Unreachable(TUnreached::AppServer,
                                    QStringLiteral("无法启动应用服务器 %1:%2").arg(address).arg(port));
    // Held from now on by its handle: this program's own server, on this port.
    m_started = started > 0 ? std::make_unique<TFolderServer>(started, port) : nullptr;
    if (m_started)
        m_started->SetClock(m_hungClock);
    waitForServer();
}

void Tfm_data::waitForServer()
{
    QElapsedTimer t;
    t.start();
    struct TNoticeOver {
        ~TNoticeOver() { WaitNotice::Waiting(-1); }
    } over;
    for (;;) {
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(20);
            if (!WaitNotice::Waiting(t.elapsed()))
                throw TDbError::Unreachable(TUnreached::AppServer, QStringLiteral("程序正在退出，不再等待应用服务器"));
        }
        try {
            Socket->Open();
            return;
        } catch (const TDbError &) {
            if (t.elapsed() > kStartWaitMs)
                throw;
        }
    }
}

bool Tfm_data::serverStarting(int port) const
{
    return m_started && m_started->Port() == port && m_started->Alive();
}

bool Tfm_data::ownServer(const QString &address, int port) const
{
    return isLoopback(address) && m_started && m_started->Port() == port && m_started->Held();
}

bool Tfm_data::serverPaused()
{
    // (A ping asks whether the server answers in time: it is not waited for past it.)
    m_serverPaused = !m_pinging && Socket && ownServer(Socket->Address(), Socket->Port()) && m_started->Stopped();
    return m_serverPaused;
}

bool Tfm_data::endIfHung(const QString &address, int port)
{
    // Hung as its heartbeat says it (a request in flight past its longest
    // wait, nothing answered meanwhile), not as its listener answers: a ping
    // on a connection of its own would be answered by the listener alone.
    if (!ownServer(address, port) || !m_started->Hung())
        return false;
    // What a client left open there is rolled back by the database with its connection.
    Socket->Close();
    m_started->End();
    m_started.reset();
    return true;
}

bool Tfm_data::serverAnswers(int ms)
{
    const int replyTimeout = Socket->ReplyTimeout();
    Socket->SetReplyTimeout(ms);
    bool answered = true;
    // The caller decides about a server that does not answer: the ping's
    // own time running out ends nothing behind its back.
    m_pinging = true;
    try {
        Socket->Ping();
    } catch (const TDbError &) {
        answered = false;   // the connection is dropped
    }
    m_pinging = false;
    Socket->SetReplyTimeout(replyTimeout);
    Socket->TakeGaveUp();   // a ping without its answer is no request that ran out of time
    return answered;
}

void Tfm_data::endHungServer()
{
    if (!Socket || m_pinging)
        return;
    endIfHung(Socket->Address(), Socket->Port());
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
    // (A request that ran out of time had its server looked at already.)
    Socket->TakeGaveUp();
    bool restarted = false;
    bool started = false;
    try {
        Socket->Open();
    } catch (const TDbError &) {
        // Nobody answers: start a local server on a loopback address and wait
        // for it. One this program started that is still starting is waited
        // for (known by its handle, whatever runs it), never a second one
        // beside it.
        if (!isLoopback(address) || !starter() || !Settings::AutoStartServer())
            throw;
        if (serverStarting(port))
            waitForServer();
        else
            startServer(address, port);
        started = true;
    }
    // Until a server has answered a hello of this program, one that took the
    // connection must answer a ping within 5 s; one that does not is said not
    // to answer, unless it is the server this program started and it is hung
    // (its heartbeat: a request in flight past its longest wait, nothing
    // answered meanwhile): that one is ended, a new one started, and the user
    // told. A slow server alone, a stopped one (paused), and one this program
    // did not start are never ended.
    if (!started && !m_serverAnswered && !serverAnswers(kHungPingMs)) {
        const bool ours = m_started && m_started->Port() == port;
        if (!isLoopback(address) || !starter() || !Settings::AutoStartServer() || !ours || !m_started->Hung())
            throw TDbError::Unreachable(TUnreached::AppServer,
                                        QStringLiteral("应用服务器 %1:%2 没有响应").arg(address).arg(port));
        Socket->Close();
        m_started->End();
        m_started.reset();
        startServer(address, port);
        restarted = true;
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
    m_serverAnswered = true;
    // A token the server could not store yet: the workstation is told (its next login may be held up till then).
    const QString notice = Socket->LoginTokenPending() ? NoLoginTokenText() : QString();
    if (notice != m_tokenNotice) {
        m_tokenNotice = notice;
        emit LoginTokenNoticeChanged(m_tokenNotice);
    }
    if (restarted && qobject_cast<QApplication *>(QCoreApplication::instance()))
        Shell::Message(QApplication::activeWindow(), QStringLiteral("应用服务器没有响应，已重新启动。"),
                       QStringLiteral("系统提示"), QMessageBox::Information, QMessageBox::Ok);
}

QString Tfm_data::NoLoginTokenText()
{
    return QStringLiteral("本机还没有登录令牌，他人登录失败过多时可能挡住本机的下次登录");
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
