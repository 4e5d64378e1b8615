// The data module's side of the application server: connecting (and starting a
// local server when none answers, or replacing one of this folder that has
// stopped answering), logging the session in, calls and providers.

#include "core/datamodule.h"
#include "platform/dataset/dialect.h"
#include <QUrl>

#include "core/logintokens.h"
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
// How long a server this program may end has to answer a ping: at the
// program's start (the first login), and after a request ran out of time.
constexpr int kStartPingMs = 5000;
constexpr int kGaveUpPingMs = 2000;
// How long the program waits for a server it has just started to listen (a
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

// Whether a process has ended (one that nobody has reaped yet counts as ended).
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    const QByteArray stat = f.read(512);
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// True when process pid is this program folder's application server
// listening on port: its program is the folder's ZuvoServer and its command
// line names the port, so that an id reused by another process (or another
// folder's server) is never signalled.
bool isFolderServerOnPort(qint64 pid, int port)
{
    if (pid <= 0 || processGone(pid))
        return false;
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> args = f.readAll().split('\0');
    if (args.isEmpty())
        return false;
    // The program's path as it was started, relative to the folder it was started in.
    QString program = QFile::decodeName(args.first());
    if (QDir::isRelativePath(program))
        program = QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() + u'/' + program;
    if (QDir::cleanPath(program) != QDir::cleanPath(Shell::ProgramDir() + QStringLiteral("ZuvoServer")))
        return false;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--port" && args[i + 1] == QByteArray::number(port))
            return true;
    return false;
}

// The process id the folder's process file names for the server on port (0: none).
qint64 namedServer(int port)
{
    QFile f(Protocol::ServerProcessFile(Shell::ProgramDir(), port));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qint64 pid = f.read(32).trimmed().toLongLong(&ok);
    return ok ? pid : 0;
}

// Ends a process at once (a stopped or stuck one takes no other signal) and
// waits a moment for it to be gone, and with it the port it listened on.
void endProcess(qint64 pid)
{
    ::kill(pid_t(pid), SIGKILL);
    QElapsedTimer t;
    t.start();
    while (!processGone(pid) && t.elapsed() < 3000)
        QThread::msleep(20);
}

// Whether a server answers a ping on address:port within ms, on a connection
// of its own (nothing logged in).
bool answersPing(const QString &address, int port, int ms)
{
    TSocketConnection probe;
    probe.SetAddress(address);
    probe.SetPort(port);
    QElapsedTimer t;
    t.start();
    probe.SetConnectTimeout(ms);
    try {
        probe.Open();
        probe.SetReplyTimeout(int(qMax<qint64>(1, ms - t.elapsed())));
        probe.Ping();
        return true;
    } catch (const TDbError &) {
        return false;
    }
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

void Tfm_data::destroySocket()
{
    delete Socket;
    Socket = nullptr;
}

void Tfm_data::Ending()
{
    // A server this program started that is alive ends by itself once its
    // last program has gone; one that does not answer is ended here.
    const qint64 pid = m_startedServer;
    if (pid > 0 && Socket && isFolderServerOnPort(pid, Socket->Port())
        && !answersPing(Socket->Address(), Socket->Port(), kGaveUpPingMs)) {
        if (Socket->Connected())
            Socket->Close();
        endProcess(pid);
        m_startedServer = 0;
    }
    // Nothing is drawn any more while the windows go: the waits show no notice.
    TDbLimits limits = ADOMain.Limits();
    limits.waitHook = {};
    ADOMain.SetLimits(limits);
    if (Socket)
        Socket->SetWaitHook({});
    ADOMain.EndWithin(1500);
}

void Tfm_data::startServer(const QString &address, int port)
{
    const qint64 started = starter()(ADOMain.DatabaseFile(), address, port);
    if (started < 0)
        throw TDbError::Unreachable(TUnreached::AppServer,
                                    QStringLiteral("无法启动应用服务器 %1:%2").arg(address).arg(port));
    m_startedServer = started;
    QElapsedTimer t;
    t.start();
    struct TNoticeOver {
        ~TNoticeOver() { WaitNotice::Waiting(-1); }
    } over;
    for (;;) {
        for (int i = 0; i < 5; ++i) {
            QThread::msleep(20);
            WaitNotice::Waiting(t.elapsed());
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

bool Tfm_data::serverAnswers(int ms)
{
    const int replyTimeout = Socket->ReplyTimeout();
    Socket->SetReplyTimeout(ms);
    bool answered = true;
    try {
        Socket->Ping();
    } catch (const TDbError &) {
        answered = false;   // the connection is dropped
    }
    Socket->SetReplyTimeout(replyTimeout);
    Socket->TakeGaveUp();   // a ping without its answer is no request that ran out of time
    return answered;
}

bool Tfm_data::replaceHungServer(const QString &address, int port, bool namedByFile)
{
    qint64 pid = m_startedServer;
    if (pid <= 0 && namedByFile)
        pid = namedServer(port);
    if (!isLoopback(address) || !starter() || !Settings::AutoStartServer() || !isFolderServerOnPort(pid, port))
        return false;
    // What a client left open there is rolled back by the database with its connection.
    Socket->Close();
    endProcess(pid);
    m_startedServer = 0;
    startServer(address, port);
    return true;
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
    // A request ran out of time: the server is asked whether it is alive.
    const bool gaveUp = Socket->TakeGaveUp();
    bool restarted = false;
    bool connected = false;
    try {
        Socket->Open();
        connected = true;
    } catch (const TDbError &) {
        // Nobody answers: start a local server on a loopback address and wait
        // for it (a server of this folder that holds the port without taking
        // connections is hung: it is replaced).
        if (!isLoopback(address) || !starter() || !Settings::AutoStartServer())
            throw;
        if (!m_serverAnswered && replaceHungServer(address, port, true))
            restarted = true;
        else
            startServer(address, port);
    }
    // A server that took the connection must answer a ping before the login:
    // at the program's start within 5 s, else it is this folder's hung server
    // (ended, a new one started, and the user told); after a request ran out
    // of time within 2 s, else the server this program started is ended. A
    // slow request alone never ends a server.
    if (connected && (!m_serverAnswered || gaveUp) && !serverAnswers(gaveUp ? kGaveUpPingMs : kStartPingMs)) {
        if (!replaceHungServer(address, port, !m_serverAnswered))
            throw TDbError::Unreachable(TUnreached::AppServer, QStringLiteral("应用服务器 %1:%2 没有响应").arg(address).arg(port));
        restarted = !gaveUp;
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
    if (restarted && qobject_cast<QApplication *>(QCoreApplication::instance()))
        Shell::Message(QApplication::activeWindow(), QStringLiteral("应用服务器没有响应，已重新启动。"),
                       QStringLiteral("系统提示"), QMessageBox::Information, QMessageBox::Ok);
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
