#include "serversession.h"

#include "brackets.h"
#include "serverlog.h"
#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/protocol.h"

#include <QAtomicInt>
#include <atomic>
#include <memory>
#include <QEventLoop>
#include <bitset>
#include <malloc.h>
#include <optional>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <utility>

using namespace SessionTexts;

namespace {
QAtomicInt g_sessionCounter;

const QString kTimedOut = QStringLiteral("语句执行超时，已取消并回滚");
const QString kMemoryBusy = QStringLiteral("应用服务器正忙（待处理的数据已到上限），请稍后再试");
// A request that costs more than this (its bytes and its parse) is read only
// while the server's budget has room for it; smaller ones always are.
constexpr qint64 kLargeFrame = 1024 * 1024;
// What a connection costs the server before any request: its thread, its
// socket, its database connection (measured, rounded up; what SQLite holds
// for it besides is counted as SQLite says).
constexpr qint64 kSessionBytes = 2 * 1024 * 1024;

// A session thread's database connection, kept open after its client has
// gone for the next client the thread serves: on SQLite, opening one reads
// the file's whole schema, some 6 ms of every login's first request. A few
// at most in the whole server, each with its page cache given back; closed on
// their own threads as these end (DropKeptConnection; the server's stop ends
// its waiting threads).
std::atomic<int> g_keptConnections{0};
constexpr int kKeptConnections = 2;

struct TKeptConnection {
    std::unique_ptr<TADOConnection> conn;
    void Drop()
    {
        if (conn) {
            --g_keptConnections;
            conn->Close();
            conn.reset();
        }
    }
    ~TKeptConnection() { Drop(); }   // (a thread that ends without DropKeptConnection)
};
thread_local TKeptConnection t_kept;

// The thread's kept connection to file, if it is still good to use: a file
// put in its place meanwhile is opened anew.
std::unique_ptr<TADOConnection> takeKeptConnection(const QString &file)
{
    std::unique_ptr<TADOConnection> conn = std::move(t_kept.conn);
    if (!conn)
        return nullptr;
    --g_keptConnections;
    if (conn->DatabaseFile() == file && conn->Connected() && !conn->FileReplaced())
        return conn;
    conn->Close();
    return nullptr;
}

// Keeps conn for the thread's next client when it is as a new one would be
// (SQLite, open, no transaction, nothing unreached while it served), or closes it.
void keepOrClose(std::unique_ptr<TADOConnection> conn, quint64 unreachedAtStart)
{
    const bool asNew = conn->IsSqlite() && conn->Connected() && !conn->InTransaction() && !conn->FileReplaced()
                       && conn->UnreachedCount() == unreachedAtStart;
    if (asNew && ++g_keptConnections <= kKeptConnections) {
        try {
            conn->Execute(QStringLiteral("PRAGMA shrink_memory"));
            t_kept.conn = std::move(conn);
            return;
        } catch (const TDbError &) {
        }
    }
    if (asNew)
        --g_keptConnections;
    conn->Close();
}

QVariantMap errorReply(const QString &text)
{
    return QVariantMap{{QStringLiteral("error"), text}};
}

// An error of the database as the client reads it: what could not be reached,
// and whether a commit went without its answer.
QVariantMap errorReply(const TDbError &e)
{
    QVariantMap reply = errorReply(e.Message());
    if (const QString what = UnreachedName(e.Unreached()); !what.isEmpty())
        reply.insert(QStringLiteral("unreachable"), what);
    if (e.ResultUnknown())
        reply.insert(QStringLiteral("unknown"), true);
    return reply;
}

// Finds the top-level "id" of a JSON object as its bytes pass, without
// keeping them: the answer to a request refused unread still carries its id.
class TIdScanner {
public:
    void Feed(const char *p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            step(p[i]);
    }
    QVariant Id() const
    {
        bool ok = false;
        const qint64 id = m_id.toLongLong(&ok);
        return ok ? QVariant(id) : QVariant();
    }

private:
    void step(char c)
    {
        if (m_inString) {
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else if (c == '"') {
                m_inString = false;
                if (m_depth == 1 && m_expectKey)
                    m_key = m_text;
            } else if (m_text.size() < 8)
                m_text.append(c);
            else
                m_text = "........";   // longer than any key looked for
            return;
        }
        switch (c) {
        case '"':
            m_inString = true;
            m_text.clear();
            m_capture = false;
            return;
        case '{':
        case '[':
            if (++m_depth == 1)
                m_expectKey = true;
            m_capture = false;
            return;
        case '}':
        case ']':
            --m_depth;
            m_capture = false;
            return;
        case ':':
            if (m_depth == 1) {
                m_expectKey = false;
                m_capture = m_key == "id";
                if (m_capture)
                    m_id.clear();
            }
            return;
        case ',':
            if (m_depth == 1)
                m_expectKey = true;
            m_capture = false;
            return;
        default:
            if (m_capture && m_depth == 1 && ((c >= '0' && c <= '9') || c == '-') && m_id.size() < 20)
                m_id.append(c);
        }
    }

    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_expectKey = false;
    bool m_capture = false;
    QByteArray m_text;
    QByteArray m_key;
    QByteArray m_id;
};

// What parsing a frame will cost, counted as its bytes pass: every value,
// key and text at what the parsed message takes in memory (a value of a list
// or a map about 100 bytes, a text two bytes a character besides), measured
// on the parser's messages and rounded up.
class TFrameMeter {
public:
    static constexpr qint64 ValueBytes = 96;
    static constexpr qint64 TextBytes = 48;

    void Feed(const char *p, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            step(p[i]);
    }
    qint64 Cost() const { return m_cost; }
    // The values so far, counted as the parser counts them (keys are none).
    qint64 Values() const { return m_values; }

private:
    void value()
    {
        ++m_values;
        m_cost += ValueBytes;
    }
    void step(char c)
    {
        if (m_inString) {
            if (m_escape)
                m_escape = false;
            else if (c == '\\')
                m_escape = true;
            else if (c == '"') {
                m_inString = false;
                return;
            }
            m_cost += 2;
            return;
        }
        // Which container the text is in: objects take keys after "{" and ",".
        const bool inObject = m_depth > 0 && m_depth <= 256 && m_objects[size_t(m_depth - 1)];
        switch (c) {
        case '"':
            m_inString = true;
            m_inAtom = false;
            if (inObject && m_expectKey)
                m_cost += ValueBytes;   // the map's node
            else
                value();
            m_cost += TextBytes;
            m_expectKey = false;
            return;
        case '{':
        case '[':
            m_inAtom = false;
            value();
            if (++m_depth <= 256)
                m_objects[size_t(m_depth - 1)] = c == '{';
            m_expectKey = c == '{';
            return;
        case '}':
        case ']':
            m_inAtom = false;
            if (m_depth > 0)
                --m_depth;
            m_expectKey = false;
            return;
        case ',':
            m_inAtom = false;
            m_expectKey = inObject;
            return;
        default:
            if ((c >= '0' && c <= '9') || c == '-' || (c >= 'a' && c <= 'z') || c == '.' || c == '+' || c == 'E') {
                if (!m_inAtom)
                    value();
                m_inAtom = true;
            } else {
                m_inAtom = false;
            }
        }
    }

    bool m_inString = false;
    bool m_escape = false;
    bool m_inAtom = false;
    bool m_expectKey = false;
    int m_depth = 0;
    std::bitset<256> m_objects;
    qint64 m_cost = 0;
    qint64 m_values = 0;
};
} // namespace

TServerSession::TServerSession(qintptr socketDescriptor, TServerShared &shared)
    : m_descriptor(socketDescriptor), m_shared(shared)
{
    m_unauthenticatedSince = TConnectionGuard::Now();
    m_sessionId = QString::number(g_sessionCounter.fetchAndAddRelaxed(1) + 1);
}

TServerSession::~TServerSession()
{
    Stop();
    wait();
}

void TServerSession::quit()
{
    std::lock_guard lock(m_loopMutex);
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void TServerSession::wait()
{
    if (!m_queued)
        return;
    std::unique_lock lock(m_loopMutex);
    m_ended.wait(lock, [this] { return m_finished.load(); });
}

bool TServerSession::installGuard(TADOConnection &conn)
{
    // A file put in the place of the one the server began with, while the old
    // file's write-ahead log still lies beside it, is not opened: it would
    // take that log for its own. Clients are not served until the restart.
    const auto served = m_shared.databaseIdentity;
    if (conn.IsSqlite() && served != std::pair<quint64, quint64>(0, 0)
        && FileIdentity(m_shared.databaseFile) != served && QFileInfo::exists(m_shared.databaseFile + QStringLiteral("-wal"))) {
        ServerLog(SessionTexts::kFileReplacedLog.arg(m_shared.databaseFile));
        return false;
    }
    try {
        m_guard.Install(conn);
        return true;
    } catch (const TDbError &) {
        return false;
    }
}


// One client's connection while Serve serves it: the frame being read and
// what it costs, the timers that end a client or its bracket, and the
// requests answered one after the other as they come.
struct TServerSession::TRequestLoop {
    TRequestLoop(TServerSession &session, QTcpSocket &client, TBrackets &clientBrackets, qint64 &accountedBytes);
    ~TRequestLoop();

    void account();
    qint64 fixedBytes() const;
    bool overBudget() const;
    bool budgetRoom(qint64 more) const;
    void bracketExpired();
    void send(QByteArray &&frame);
    void refuse(const QVariant &id, const QString &text);
    void refuseUnread(const QByteArray &part, const QString &why);
    void process();
    // Passes a part of a refused request unread; false when nothing came.
    bool passSkipped();
    // Reads what the frame still needs; false when nothing came.
    bool readMore();
    // The request of the frame read whole; none when it was refused.
    std::optional<QVariantMap> parse(qsizetype length);
    void answer(QVariantMap &request);

    TServerSession &s;
    QTcpSocket &socket;
    TBrackets &brackets;
    const TServerConfig &config;
    qint64 &accounted;   // bytes of this session counted in the server's budget
    QByteArray buffer;
    qint64 announced = 0;  // the length of the frame being read (0: its header is not in yet)
    TFrameMeter meter;     // what parsing it will cost
    qint64 reserved = 0;   // the budget taken for the frame being read and parsed, or for the request parsed
    qint64 skip = 0;       // bytes of a refused request still to pass unread
    TIdScanner skipped;
    QString skipReason;    // said when the refused request has passed
    bool paused = false;   // not read while its answers wait to be sent
    bool processing = false;
    // A client that does not log in in time, or stays idle, is dropped.
    QTimer loginTimer, idleTimer, bracketTimer, bracketIdleTimer;
    const TSend sender;
};

TServerSession::TRequestLoop::TRequestLoop(TServerSession &session, QTcpSocket &client, TBrackets &clientBrackets,
                                           qint64 &accountedBytes)
    : s(session), socket(client), brackets(clientBrackets), config(session.m_shared.config), accounted(accountedBytes),
      sender([this](QByteArray &&frame) { send(std::move(frame)); })
{
    loginTimer.setSingleShot(true);
    idleTimer.setSingleShot(true);
    bracketTimer.setSingleShot(true);
    bracketIdleTimer.setSingleShot(true);
    s.m_holdTimer = &bracketTimer;   // stopped when the lock goes
    QObject::connect(&loginTimer, &QTimer::timeout, &socket, [this] {
        if (!s.m_authenticated)
            socket.abort();
    });
    QObject::connect(&idleTimer, &QTimer::timeout, &socket, [this] { socket.abort(); });
    QObject::connect(&bracketTimer, &QTimer::timeout, &socket, [this] { bracketExpired(); });
    QObject::connect(&bracketIdleTimer, &QTimer::timeout, &socket, [this] { bracketExpired(); });
    loginTimer.start(config.LoginWithinMs());
    idleTimer.start(config.IdleMs());

    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
        if (!paused)
            process();
    });
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [this] {
        account();
        if (paused && !processing && socket.bytesToWrite() <= config.maxBacklogBytes / 2) {
            paused = false;
            process();
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { s.quit(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this] {
        if (socket.state() != QAbstractSocket::ConnectedState)
            s.quit();
    });
}

TServerSession::TRequestLoop::~TRequestLoop()
{
    s.m_holdTimer = nullptr;
    socket.abort();
    buffer = QByteArray();
    reserved = 0;
    account();
}

// This client's share, at real size: the frame being read and what its
// parse takes, the request being answered, the answers not yet sent
// (paused ones included) and the chunk being built. Past its share a
// client is ended.
void TServerSession::TRequestLoop::account()
{
    // (Unsent answers take an eighth more in the socket's buffer.)
    const qint64 unsent = socket.bytesToWrite();
    const qint64 now = qMax<qint64>(buffer.capacity(), reserved) + unsent + unsent / 8 + s.m_chunkBytes;
    s.m_shared.buffered.fetch_add(now - accounted);
    accounted = now;
    if (now > config.maxClientMemoryBytes && socket.state() == QAbstractSocket::ConnectedState)
        socket.abort();
}

// Room in the server's budget: what every client holds, besides the
// server's own memory and that of every connection.
qint64 TServerSession::TRequestLoop::fixedBytes() const
{
    return s.m_shared.baseBytes + qint64(s.m_shared.sessions.load()) * kSessionBytes + TConnectionGuard::SqliteMemory();
}

bool TServerSession::TRequestLoop::overBudget() const
{
    return s.m_shared.buffered.load() + fixedBytes() > config.memoryBudgetBytes;
}

bool TServerSession::TRequestLoop::budgetRoom(qint64 more) const
{
    return more <= 0 || s.m_shared.buffered.load() + more + fixedBytes() <= config.memoryBudgetBytes;
}

// A bracket left without a request, or holding the write lock past the
// hold's limit, is rolled back; the client hears it with its next answer,
// and its user waits before the next one.
void TServerSession::TRequestLoop::bracketExpired()
{
    bracketTimer.stop();
    bracketIdleTimer.stop();
    s.expireBracket();
}

// An answer is written as it is made; while the client lets it pile up past
// its limit (or the server's budget is spent) the session waits for it to
// drain, and drops a client that has not taken it within the statement time.
void TServerSession::TRequestLoop::send(QByteArray &&frame)
{
    socket.write(frame);
    frame = QByteArray();
    socket.flush();
    s.m_shared.heartbeat.Answered();
    account();
    // (Never past the hold's deadline while this client holds the write lock.)
    qint64 giveUp = TConnectionGuard::Now() + config.StatementMs();
    if (s.m_guard.holdDeadline > 0)
        giveUp = qMin(giveUp, s.m_guard.holdDeadline);
    while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() > 0
           && (socket.bytesToWrite() > config.maxBacklogBytes || overBudget())) {
        if (s.m_stop || TConnectionGuard::Now() > giveUp) {
            socket.abort();
            break;
        }
        socket.waitForBytesWritten(50);
        account();
    }
    account();
    if (socket.state() != QAbstractSocket::ConnectedState)
        throw TDbError(QStringLiteral("客户端没有取走回答，连接已断开"));
}

void TServerSession::TRequestLoop::refuse(const QVariant &id, const QString &text)
{
    QVariantMap reply = errorReply(text);
    reply.insert(QStringLiteral("id"), id);
    socket.write(Protocol::Encode(reply));
    socket.flush();
}

// A request that is refused unread: what came of it is dropped, the rest passes unread.
void TServerSession::TRequestLoop::refuseUnread(const QByteArray &part, const QString &why)
{
    skipped = TIdScanner();
    skipped.Feed(buffer.constData() + 4, buffer.size() - 4);
    skipped.Feed(part.constData(), part.size());
    skip = announced - buffer.size() - part.size();
    skipReason = why;
    buffer = QByteArray();
    announced = 0;
    meter = TFrameMeter();
    reserved = 0;
    account();
    if (skip == 0) {
        refuse(skipped.Id(), skipReason);
        skipped = TIdScanner();
    }
}

// Requests are answered one after the other, in the order they came.
void TServerSession::TRequestLoop::process()
{
    if (processing)
        return;   // a wait for the client inside an answer: the next request waits its turn
    processing = true;
    try {
        while (!s.m_stop && socket.state() == QAbstractSocket::ConnectedState) {
            account();
            if (socket.bytesToWrite() > config.maxBacklogBytes) {
                paused = true;   // read again when the answers have drained
                break;
            }
            if (skip > 0) {
                if (!passSkipped())
                    break;
                continue;
            }
            const quint32 maxFrame = quint32(s.m_authenticated ? config.maxFrameAfterLogin : config.maxFrameBeforeLogin);
            const qsizetype length = Protocol::FrameLength(buffer, maxFrame);
            if (length < 0) {
                if (!readMore())
                    break;
                continue;
            }
            s.m_framed = true;   // (connections that never send a whole frame are closed first to make room)
            // From its whole frame to its answer, a request's connection is never the one closed to make room.
            struct TAnswering {
                std::atomic<bool> &flag;
                ~TAnswering() { flag = false; }
            } answering{s.m_answering};
            s.m_answering = true;
            std::optional<QVariantMap> request = parse(length);
            if (request)
                answer(*request);
        }
    } catch (const TDbError &) {
        socket.abort();   // not our protocol, or a frame beyond the limit: drop the connection
    }
    account();
    processing = false;
}

bool TServerSession::TRequestLoop::passSkipped()
{
    const QByteArray part = socket.read(qMin<qint64>(skip, 256 * 1024));
    if (part.isEmpty())
        return false;
    skipped.Feed(part.constData(), part.size());
    skip -= part.size();
    if (skip == 0) {
        refuse(skipped.Id(), skipReason);
        skipped = TIdScanner();
    }
    return true;
}

bool TServerSession::TRequestLoop::readMore()
{
    // Only as much as the frame still needs is taken from the socket.
    if (buffer.size() >= 4 && announced == 0) {
        announced = 4 + qint64(qFromBigEndian<quint32>(buffer.constData()));
        if (announced > kLargeFrame) {
            // A large request is read only within the client's share and
            // while the server's budget has room for it; otherwise it
            // passes unread and is refused.
            if (announced > config.maxClientMemoryBytes) {
                refuseUnread({}, kTooLarge.arg(config.maxClientMemoryBytes / (1024 * 1024)));
                return true;
            }
            if (!budgetRoom(announced)) {
                refuseUnread({}, kMemoryBusy);
                return true;
            }
            reserved = announced;
            buffer.reserve(announced);
            account();
        }
    }
    const qint64 want = buffer.size() < 4 ? 4 - buffer.size() : announced - buffer.size();
    const QByteArray part = socket.read(qMin<qint64>(want, 256 * 1024));
    if (part.isEmpty())
        return false;
    if (announced > 0) {
        // The frame and its parse, as its values come: within the
        // client's share, and (when large) within the server's budget.
        meter.Feed(part.constData(), part.size());
        if (meter.Values() > config.maxElements) {
            refuseUnread(part, Protocol::TooManyValuesText(config.maxElements));
            return true;
        }
        const qint64 cost = announced + meter.Cost();
        if (cost + socket.bytesToWrite() > config.maxClientMemoryBytes) {
            refuseUnread(part, kTooLarge.arg(config.maxClientMemoryBytes / (1024 * 1024)));
            return true;
        }
        if (cost > kLargeFrame && cost > reserved) {
            if (!budgetRoom(cost - qMax<qint64>(reserved, buffer.capacity()))) {
                refuseUnread(part, kMemoryBusy);
                return true;
            }
            reserved = cost;
            account();
        }
    }
    buffer.append(part);
    return true;
}

std::optional<QVariantMap> TServerSession::TRequestLoop::parse(qsizetype length)
{
    try {
        const QVariant v = Protocol::ParseJson(QByteArray::fromRawData(buffer.constData() + 4, length), config.maxDepth,
                                               config.maxElements);
        if (v.typeId() != QMetaType::QVariantMap)
            throw TDbError(QStringLiteral("通讯数据格式错误"));
        return v.toMap();
    } catch (const TDbError &e) {
        if (e.Code() != QLatin1String("too-many-values"))
            throw;
        TIdScanner id;
        id.Feed(buffer.constData() + 4, length);
        buffer = QByteArray();
        announced = 0;
        meter = TFrameMeter();
        reserved = 0;
        refuse(id.Id(), e.Message());
        return std::nullopt;
    }
}

void TServerSession::TRequestLoop::answer(QVariantMap &request)
{
    // The frame's room is not kept for the small ones after it; the
    // parsed request's stays while it is answered.
    buffer = QByteArray();
    announced = 0;
    const qint64 parsed = meter.Cost();
    meter = TFrameMeter();
    reserved = parsed > kLargeFrame ? parsed : 0;
    account();
    const bool wasOpen = brackets.AnyOpen();
    bracketIdleTimer.stop();
    // In flight from its whole frame till its answer has gone (the heartbeat).
    const THeartbeat::TFlight flight(s.m_shared.heartbeat);
    if (s.m_shared.requestHook && s.m_authenticated)
        s.m_shared.requestHook(request);
    const QByteArray reply = s.handle(request, sender);
    request.clear();
    if (reserved > 0) {
        reserved = 0;
        account();
        // What a large request took goes back to the system at once.
        malloc_trim(0);
    }
    // A socket without a user (its login refused, or logged out) is
    // under the login deadline again; a logged-in one is not.
    if (s.m_authenticated)
        loginTimer.stop();
    else if (!loginTimer.isActive())
        loginTimer.start(config.LoginWithinMs());
    if (socket.state() == QAbstractSocket::ConnectedState) {
        socket.write(reply);
        socket.flush();   // the answer leaves now, not at the next turn of the loop
    }
    idleTimer.start(config.IdleMs());
    if (!brackets.AnyOpen()) {
        bracketTimer.stop();
        s.releaseBracket();
    } else {
        // The bracket holds the write lock across the client's round
        // trips: till the hold's deadline at most, and its user rests after.
        s.m_holdSpanned = true;
        if (s.m_guard.holdDeadline > 0 && (!wasOpen || !bracketTimer.isActive()))
            bracketTimer.start(int(qMax<qint64>(0, s.m_guard.holdDeadline - TConnectionGuard::Now())));
        bracketIdleTimer.start(config.BracketIdleMs());
    }
}

void TServerSession::Serve()
{
    serve();
    // Done with this object: it may go now.
    std::lock_guard lock(m_loopMutex);
    m_finished = true;
    m_ended.notify_all();
}

int TServerSession::KeptConnections()
{
    return g_keptConnections.load();
}

void TServerSession::DropKeptConnection()
{
    t_kept.Drop();
}

void TServerSession::serve()
{
    std::unique_ptr<TADOConnection> own = takeKeptConnection(m_shared.databaseFile);
    if (!own)
        own = std::make_unique<TADOConnection>(QStringLiteral("AppServer-%1").arg(m_sessionId), m_shared.databaseFile);
    const quint64 unreachedAtStart = own->UnreachedCount();
    serveOn(*own);
    keepOrClose(std::move(own), unreachedAtStart);
}

void TServerSession::serveOn(TADOConnection &conn)
{
    const TServerConfig &config = m_shared.config;
    config.LimitWaits(conn);
    TBrackets brackets(conn);
    m_conn = &conn;
    m_brackets = &brackets;

    QTcpSocket socket;
    // The write lock is taken in the server's write queue, then from the database.
    conn.SetWriteLockHooks({.before = [this] { beforeWrite(); },
                            .taken = [this] { writeTaken(); },
                            .released = [this, &config] {
                                if (config.releasePauseMs > 0)
                                    QThread::msleep(config.releasePauseMs);
                                writeReleased();
                            }});
    // A writer outside the server (the program's own windows) is waited for as long as another client.
    m_guard.busyTimeout = config.LockWaitMs();
    // The session's own database connection is opened at the first request
    // after its user has logged in (handle): a client without an account opens
    // none. (One kept by this thread from its last client is open already.)
    qint64 accounted = 0;   // bytes of this session counted in the server's budget
    ++m_shared.sessions;
    if (socket.setSocketDescriptor(m_descriptor)) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // What the socket holds unread stays small: a client that is not read waits in TCP.
        socket.setReadBufferSize(256 * 1024);
        m_peer = socket.peerAddress().toString();
        TRequestLoop loop(*this, socket, brackets, accounted);
        QEventLoop events;
        {
            // (A stop from now on ends the loop: one before it keeps it from running.)
            std::lock_guard lock(m_loopMutex);
            m_loop = &events;
        }
        if (!m_stop && socket.state() == QAbstractSocket::ConnectedState)
            events.exec();
        std::lock_guard lock(m_loopMutex);
        m_loop = nullptr;
    }
    m_shared.buffered.fetch_sub(accounted);
    --m_shared.sessions;
    // Whatever the client left open is undone; the goods codes it held go back.
    brackets.RollbackAll();
    releaseBracket();
    logOut();
    {
        QMutexLocker lock(&m_shared.mutex);
        m_shared.goodsCodes.remove(m_sessionId);
    }
    closeConsole();
    m_guard.Remove();
    conn.SetWriteLockHooks({});
    m_brackets = nullptr;
    m_conn = nullptr;
}

QByteArray TServerSession::handle(const QVariantMap &request, const TSend &send)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QVariant id = request.value(QStringLiteral("id"));
    QVariantMap reply;
    // What the database did under this request: a method answers a failure of
    // its own when its connection broke, and the client says the database
    // cannot be reached then (and, after a commit without its answer, that the
    // result is not known).
    const quint64 unreached = m_conn->UnreachedCount();
    const quint64 unknown = m_conn->UnknownCommits();
    const quint64 commits = m_conn->CommitCount();
    // A method answers a failure of its own also when the database ended its
    // work at its own limit: the client says the database is busy then.
    const quint64 busy = m_conn->BusyCount();
    // The first request after a login opens the session's connection, before its own time begins.
    const bool opened = op == Protocol::Op::Hello || !m_authenticated || m_guarded || (m_guarded = installGuard(*m_conn));
    m_guard.StartStatement(m_shared.config.StatementMs());
    try {
        if (op == Protocol::Op::Hello) {
            reply = hello(request);
        } else if (op == Protocol::Op::Ping) {
            // The server answers that it is alive, without asking its database
            // (whose state the next request's own statements find).
        } else if (!m_authenticated) {
            reply = errorReply(QStringLiteral("请先登录应用服务器"));
        } else if (!opened) {
            reply = errorReply(TDbError::Unreachable(TUnreached::Database, QStringLiteral("应用服务器无法连接数据库")));
        } else if (!m_notice.isEmpty()) {
            reply = errorReply(m_notice);
            m_notice.clear();
        } else {
            reply = dispatch(op, request, send);
        }
        if (m_conn->UnreachedCount() != unreached)
            reply.insert(QStringLiteral("unreachable"), UnreachedName(TUnreached::Database));
        else if (m_conn->BusyCount() != busy)
            reply.insert(QStringLiteral("unreachable"), UnreachedName(TUnreached::DatabaseBusy));
        if (m_conn->UnknownCommits() != unknown)
            reply.insert(QStringLiteral("unknown"), true);
    } catch (const TDbError &e) {
        reply = errorReply(e);
    } catch (const std::exception &e) {
        reply = errorReply(QString::fromLocal8Bit(e.what()));
    }
    // A request under which the database went away failed because of that,
    // whatever a check read from its failure on the way.
    const bool lost = m_conn->UnreachedCount() != unreached;
    if (reply.contains(QStringLiteral("error")) && lost)
        reply.insert(QStringLiteral("unreachable"), UnreachedName(TUnreached::Database));
    else if (reply.contains(QStringLiteral("error")) && !reply.contains(QStringLiteral("unreachable"))
             && m_conn->BusyCount() != busy)
        reply.insert(QStringLiteral("unreachable"), UnreachedName(TUnreached::DatabaseBusy));
    m_guard.EndStatement();
    // The timers may fire between a commit the database confirmed and the
    // release of the lock: what was stored stands, and so does its answer (one
    // without an error, and with no transaction of the client left open).
    // Per-change failures of an apply come without "error": the count of
    // confirmed commits tells a stored request from one that never got there.
    if (m_conn->CommitCount() != commits && !reply.contains(QStringLiteral("error")) && !m_brackets->AnyOpen()) {
        m_guard.timedOut = false;
        m_consoleGuard.timedOut = false;
        m_guard.holdExpired = false;
        m_consoleGuard.holdExpired = false;
    }
    if (m_guard.timedOut || m_consoleGuard.timedOut || m_guard.holdExpired || m_consoleGuard.holdExpired) {
        // Interrupted: what the statement's transaction held is undone too,
        // and rows already sent of an open do not count.
        const bool held = m_guard.holdExpired || m_consoleGuard.holdExpired;
        m_guard.timedOut = false;
        m_consoleGuard.timedOut = false;
        m_guard.holdExpired = false;
        m_consoleGuard.holdExpired = false;
        // A bracket kept busy past its hold rests its user as one left idle does.
        const bool bracketHeld = held && m_brackets->AnyOpen();
        if (bracketHeld)
            restAfterHold();
        // (A bracket gathered into this one request is the save's own work.)
        const bool acrossRequests = bracketHeld && !request.contains(QStringLiteral("bracket"));
        m_brackets->RollbackAll();
        // A database that gave no answer at all (its connection closed at the
        // deadline kept here) is said as unreachable, not as work that ran long.
        if (!lost || !reply.contains(QStringLiteral("error"))) {
            reply = errorReply(held ? kBracketExpired : kTimedOut);
            // Work the database did not finish in its time: the database is
            // busy (a client's own bracket held across its requests is said
            // in its own words).
            if (!acrossRequests)
                reply.insert(QStringLiteral("unreachable"), UnreachedName(TUnreached::DatabaseBusy));
        }
    }
    reply.insert(QStringLiteral("id"), id);
    return Protocol::Encode(reply);
}
