#pragma once
// Tfm_data: the one data module of the program. It owns the local connection
// ADOMain (also the carrier of local transactions), the application-server
// connection Socket, the working queries that the shared services use, and the
// providers of the document windows. Created before the main window; lives
// until the end of the process.
// On PostgreSQL ADOMain lives on a thread of its own and every wait for it is
// bounded (Settings::DatabaseLimits): the window thread waits for its answers
// with the wait notice (WaitNotice::WaitingForDatabase), redrawing.

#include "core/folderserver.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/provider.h"

#include <QHash>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>

class TSocketConnection;
class TClientDataSet;

// The shared working queries on ADOMain, by the names the windows use.
#define ZUVO_SHARED_QUERIES(X) \
    X(QueryLoginComp) X(QueryDanJuPublic) X(QueryDanJuUser1) X(QueryDanJuUser) X(QueryDanJuBM) \
    X(QueryShenHe) X(QueryPublicDel) X(QueryPublicUpate) X(QueryPrintComp) X(QueryPrintOther) \
    X(QueryxtrjLog) X(QueryJChZiLiao) X(QueryGYS) X(QuGysSel) X(QueryHP) X(QueryHPUser) X(QueryZu0) \
    X(QueryZu101) X(QueryHPSel) X(QueryShenHe1) X(QDJFindMtoD3) X(QPublicFindOther) X(QPanDianDanHao) \
    X(QYunSuan1) X(QYunSuan2) X(QViewCkShow) X(QViewLeiBieShow) X(QlldList) X(QzrdhView) X(QthdList)

class Tfm_data : public QObject {
    Q_OBJECT
public:
    // databaseFile: empty for the program's own (Settings::DatabaseFile()).
    explicit Tfm_data(const QString &databaseFile = QString(), QObject *parent = nullptr);
    ~Tfm_data() override;

    TADOConnection ADOMain;
    TSocketConnection *Socket = nullptr;

#define ZUVO_DECLARE_QUERY(name) TADOQuery *name = nullptr;
    ZUVO_SHARED_QUERIES(ZUVO_DECLARE_QUERY)
#undef ZUVO_DECLARE_QUERY

    // A working query by name (the shared ones above, or one a window family adds).
    TADOQuery *Query(const QString &name);

    // --- local providers (created on first use from their definition) ---
    TLocalProvider *LocalProvider(const TProviderDef &def);

    // --- the application server ---
    // The credentials the server session is opened with (kept in memory only).
    void SetServerCredentials(const QString &userCode, const QString &password);
    bool HasServerCredentials() const { return !m_serverUser.isEmpty(); }
    // Connects (and logs in) when not connected. Starts a local server when none
    // answers on a loopback address. `meanwhile` runs while the server checks
    // the password of a new login (not at all when already logged in). Throws TDbError.
    void EnsureServer(const std::function<void()> &meanwhile = {});
    // True when the server's database (as its hello names it) is the file own.
    static bool SameDatabase(const QString &served, const QString &own);
    // A server method; every argument by reference. Throws TDbError.
    void CallServer(const QString &method, QVariantList &args);
    // A server provider, for client datasets of the server-path windows.
    TProvider *RemoteProvider(const QString &providerName);
    // How a local server is started when none answers (the program sets it;
    // tests start their own): the started server's process id, 0 when one
    // was started whose id is not known, -1 when none was started. The
    // program holds the server it started by the process handle it opens at
    // once (core/folderserver.h), with its port: it waits for that server
    // while it starts (never starting a second one beside it), and ends it
    // only when a request of this program ran out of time and found it hung
    // (its heartbeat: a request in flight for longer than the longest wait
    // the server allows itself, nothing answered meanwhile); another is
    // started at the next request. One whose process is stopped (a debugger)
    // is paused: the request keeps waiting for it, the notice saying so. A
    // server found only by its port is never ended.
    using ServerStarter = std::function<qint64(const QString &databaseFile, const QString &address, int port)>;
    static void SetServerStarter(ServerStarter starter);
    // The process id of the server this data module started last (0: none).
    qint64 StartedServer() const { return m_started ? m_started->Pid() : 0; }
    // What the main window's status line says of this workstation's login
    // token after the last login through the application server: the words
    // NoLoginTokenText when the server gave a token it could not store yet
    // (it stores it as soon as the table takes it), else nothing.
    const QString &LoginTokenNotice() const { return m_tokenNotice; }
    static QString NoLoginTokenText();

    // Tests: the clock the servers this data module starts are judged hung
    // on (TFolderServer::SetClock); none: the system's.
    void SetHungClock(TFolderServer::TClock clock);
    // The program ends: no server is pinged or ended (another program may
    // use it; one this program started ends by itself once its last program
    // has gone), and from then on the database's waits end within a moment
    // and no connection is made anew.
    void Ending();

signals:
    // LoginTokenNotice changed.
    void LoginTokenNoticeChanged(const QString &text);

private:
    void createSocket();
    void destroySocket();
    // Starts a local server on the port and waits until it takes connections.
    void startServer(const QString &address, int port);
    // Waits up to 30 s, with the notice, until the server takes a connection. Throws TDbError.
    void waitForServer();
    // Whether the server this data module started for the port still runs
    // (it may still be starting).
    bool serverStarting(int port) const;
    // Whether the server the socket has just connected to answers a ping within ms.
    bool serverAnswers(int ms);
    // Whether the server on address:port is the one this data module started (held by its handle).
    bool ownServer(const QString &address, int port) const;
    // Whether the server the socket waits for is this data module's own and
    // stopped (paused): the request keeps waiting, the notice says so.
    bool serverPaused();
    // Ends the server this data module started for the port when it is hung
    // (TFolderServer::Hung). True when it was ended.
    bool endIfHung(const QString &address, int port);
    // A request of this program ran out of time: its server, when hung, is ended.
    void endHungServer();

    QHash<QString, TADOQuery *> m_queries;
    QHash<QString, std::shared_ptr<TLocalProvider>> m_localProviders;
    QHash<QString, std::shared_ptr<TProvider>> m_remoteProviders;
    QString m_serverUser;
    QString m_serverPassword;
    std::unique_ptr<TFolderServer> m_started;   // the server this data module started last
    TFolderServer::TClock m_hungClock;
    bool m_serverAnswered = false;   // a server answered a hello of this data module
    bool m_pinging = false;          // serverAnswers is asking: a ping that times out ends no server
    QString m_tokenNotice;           // (LoginTokenNotice)
    bool m_serverPaused = false;     // the request waits for this data module's own server, stopped
};

// The data module of the process (null before it is created and after it is gone).
extern Tfm_data *fm_data;
