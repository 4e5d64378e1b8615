#include "serversession.h"

#include "brackets.h"
#include "methods.h"
#include "providers.h"
#include "serverlog.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"

#include <QAtomicInt>
#include <bitset>
#include <malloc.h>
#include <QDeadlineTimer>
#include <optional>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtEndian>
#include <utility>

namespace {
QAtomicInt g_sessionCounter;

const QString kTimedOut = QStringLiteral("语句执行超时，已取消并回滚");
const QString kBracketExpired = QStringLiteral("事务保持时间过长，已由应用服务器回滚");
const QString kWriteBusy = QStringLiteral("无法开始事务：其他用户正在保存，等待超时");
const QString kFileReplaced = QStringLiteral("数据库文件已被替换，请重新启动服务器。");
const QString kOneStatement = QStringLiteral("控制台每次只能执行一条语句。");
const QString kConsoleQueriesOnly = QStringLiteral("在 PostgreSQL 上，控制台只能查询：修改数据需要在 ServerConfig.ini 的 "
                                                   "[Database] 节设置控制台的数据库账户 ConsoleUser（见 README）。");
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kLocked = QStringLiteral("登录失败次数过多，该用户已被暂时锁定，请稍后再试");
const QString kMemoryBusy = QStringLiteral("应用服务器正忙（待处理的数据已到上限），请稍后再试");
const QString kTooManySessions = QStringLiteral("该用户已登录的连接过多，请先退出其他窗口或稍后再试");
const QString kNoPlaces = QStringLiteral("应用服务器的连接已满（%1 个连接都已登录），请稍后再试");
// A request that costs more than this (its bytes and its parse) is read only
// while the server's budget has room for it; smaller ones always are.
constexpr qint64 kLargeFrame = 1024 * 1024;
// What a connection costs the server before any request: its thread, its
// socket, its database connection (measured, rounded up; what SQLite holds
// for it besides is counted as SQLite says).
constexpr qint64 kSessionBytes = 2 * 1024 * 1024;
const QString kTooLarge = QStringLiteral("请求的数据过多（超过每个客户端 %1 MB 的内存），应用服务器不予处理");

QVariantMap errorReply(const QString &text)
{
    return QVariantMap{{QStringLiteral("error"), text}};
}

const TServerProvider &provider(const QVariantMap &request)
{
    const QString name = request.value(QStringLiteral("provider")).toString();
    const TServerProvider *p = ServerProviders::Find(name);
    if (!p)
        throw TDbError(QStringLiteral("应用服务器没有提供者 %1").arg(name));
    return *p;
}

// A value a parameter may take: NULL, a number, a text, a flag or bytes.
bool scalar(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
    case QMetaType::QStringList:
        return false;
    default:
        return true;
    }
}

bool isSessionParam(const QString &name)
{
    return name.startsWith(QLatin1String("session_"), Qt::CaseInsensitive);
}

// The parameters a statement names, with the client's values (NULL when not
// sent) and the session's own; nothing else is bound.
QVariantMap bindings(const QString &sql, const QVariantMap &sent, const TServerContext &ctx)
{
    static const QRegularExpression names(QStringLiteral(R"(:([A-Za-z_][A-Za-z0-9_]*))"));
    QVariantMap out;
    auto it = names.globalMatch(sql);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (out.contains(name))
            continue;
        if (name.compare(QLatin1String("session_user"), Qt::CaseInsensitive) == 0)
            out.insert(name, ctx.userCode);
        else if (name.compare(QLatin1String("session_name"), Qt::CaseInsensitive) == 0)
            out.insert(name, ctx.userName);
        else if (name.compare(QLatin1String("session_now"), Qt::CaseInsensitive) == 0)
            out.insert(name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        else if (name.compare(QLatin1String("session_today"), Qt::CaseInsensitive) == 0)
            out.insert(name, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        else
            out.insert(name, sent.value(name));
    }
    return out;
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

// One attempt's turn in the line of its user code (TServerShared::loginLines):
// taken when the attempts before it are answered, left when it is answered.
// A failed attempt is answered late while it keeps the turn, so a failure puts
// off the next answer for the code from whatever address.
class TLoginTurn {
public:
    TLoginTurn(TServerShared &shared, const QString &code, const std::atomic<bool> &stop) : m_shared(shared), m_code(code)
    {
        QMutexLocker lock(&m_shared.mutex);
        std::shared_ptr<TLoginLine> &line = m_shared.loginLines[code];
        if (!line)
            line = std::make_shared<TLoginLine>();
        m_line = line;
        m_id = ++m_shared.loginAttempts;
        m_line->waiting.push_back(m_id);
        while (!stop) {
            if (m_line->waiting.front() == m_id) {
                m_taken = true;
                return;
            }
            m_shared.loginTurn.wait(&m_shared.mutex, QDeadlineTimer(1000));   // woken when the line moves
        }
    }
    ~TLoginTurn()
    {
        QMutexLocker lock(&m_shared.mutex);
        m_line->waiting.remove(m_id);
        if (m_line->waiting.empty() && m_line->failures.isEmpty())
            m_shared.loginLines.remove(m_code);
        // Codes tried long ago are forgotten, so guessing codes cannot fill the memory.
        if (m_shared.loginLines.size() > 10000) {
            const qint64 since = TConnectionGuard::Now() - qint64(m_shared.config.lockoutWindowMinutes) * 60 * 1000;
            m_shared.loginLines.removeIf([&](const auto &it) {
                const TLoginLine &l = *it.value();
                return l.waiting.empty() && (l.failures.isEmpty() || l.failures.last() < since);
            });
        }
        m_shared.loginTurn.wakeAll();
    }
    TLoginTurn(const TLoginTurn &) = delete;
    TLoginTurn &operator=(const TLoginTurn &) = delete;

    bool Taken() const { return m_taken; }

    // A failure: its answer waits LoginDelayMs, doubled for each failure of the
    // code within the lockout window, up to LoginDelayMaxMs; the turn is kept meanwhile.
    void Failed(const TServerConfig &config)
    {
        qint64 delay = config.loginDelayMs;
        {
            QMutexLocker lock(&m_shared.mutex);
            const qint64 now = TConnectionGuard::Now();
            const qint64 window = qint64(config.lockoutWindowMinutes) * 60 * 1000;
            m_line->failures.removeIf([&](qint64 t) { return t < now - window; });
            m_line->failures.append(now);
            for (qsizetype i = 1; i < m_line->failures.size() && delay < config.loginDelayMaxMs; ++i)
                delay *= 2;
        }
        delay = qMin<qint64>(delay, config.loginDelayMaxMs);
        if (delay > 0)
            QThread::msleep(quint64(delay));
    }
    // The right password: the code's failures are forgotten.
    void Passed()
    {
        QMutexLocker lock(&m_shared.mutex);
        m_line->failures.clear();
    }

private:
    TServerShared &m_shared;
    QString m_code;
    std::shared_ptr<TLoginLine> m_line;
    quint64 m_id = 0;
    bool m_taken = false;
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

QString canonical(const QString &file)
{
    // A PostgreSQL database is named by its address (never with a password).
    if (Dialect::IsPostgres(file))
        return Dialect::Display(file);
    const QFileInfo fi(file);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}
} // namespace

TServerSession::TServerSession(qintptr socketDescriptor, TServerShared &shared)
    : m_descriptor(socketDescriptor), m_shared(shared)
{
    m_unauthenticatedSince = TConnectionGuard::Now();
    m_sessionId = QString::number(g_sessionCounter.fetchAndAddRelaxed(1) + 1);
}

TServerSession::TServerSession(TServerShared &shared) : TServerSession(-1, shared) {}

TServerSession::~TServerSession()
{
    Stop();
    wait();
}

bool TServerSession::Serve(qintptr socketDescriptor)
{
    QMutexLocker lock(&m_clientMutex);
    if (m_descriptor >= 0 || m_stop || isFinished())
        return false;
    m_descriptor = socketDescriptor;
    m_unauthenticatedSince = TConnectionGuard::Now();
    m_clientArrived.wakeAll();
    return true;
}

bool TServerSession::installGuard(TADOConnection &conn)
{
    // A file put in the place of the one the server began with, while the old
    // file's write-ahead log still lies beside it, is not opened: it would
    // take that log for its own. Clients are not served until the restart.
    const auto served = m_shared.databaseIdentity;
    if (conn.IsSqlite() && served != std::pair<quint64, quint64>(0, 0)
        && FileIdentity(m_shared.databaseFile) != served && QFileInfo::exists(m_shared.databaseFile + QStringLiteral("-wal"))) {
        ServerLog(QStringLiteral("数据库文件 %1 已被替换（不是本服务器打开的文件），旧文件的 -wal 还在旁边：不为新的连接打开；请重新启动服务器。")
                      .arg(m_shared.databaseFile));
        return false;
    }
    try {
        m_guard.Install(conn);
        return true;
    } catch (const TDbError &) {
        return false;
    }
}


bool TServerSession::waitForClient(TADOConnection &conn, bool &guarded, const std::pair<quint64, quint64> &opened)
{
    {
        QMutexLocker lock(&m_clientMutex);
        if (m_descriptor >= 0)
            return true;
    }
    {
        QMutexLocker lock(&m_clientMutex);
        while (m_descriptor < 0 && !m_stop)
            m_clientArrived.wait(&m_clientMutex);
        if (m_descriptor < 0)
            return false;
    }
    if (!guarded || FileIdentity(m_shared.databaseFile) != opened) {
        m_guard.Remove();
        conn.Close();
        guarded = installGuard(conn);
    }
    return true;
}

void TServerSession::run()
{
    const TServerConfig &config = m_shared.config;
    TADOConnection conn(QStringLiteral("AppServer-%1").arg(m_sessionId), m_shared.databaseFile);
    TBrackets brackets(conn);
    m_conn = &conn;
    m_brackets = &brackets;

    QTcpSocket socket;
    // The write lock is taken in the server's write queue, then from the database.
    conn.SetWriteLockHooks({.before = [this] { beforeWrite(); },
                            .taken = [this] { writeTaken(); },
                            .released = [this] { writeReleased(); }});
    // A writer outside the server (the program's own windows) is waited for as long as another client.
    m_guard.busyTimeout = config.LockWaitMs();
    // The file is looked at before it is opened: one put in its place meanwhile reads as another.
    const auto opened = FileIdentity(m_shared.databaseFile);
    bool guarded = installGuard(conn);
    const bool hasClient = waitForClient(conn, guarded, opened);
    qint64 accounted = 0;   // bytes of this session counted in the server's budget
    if (hasClient)
        ++m_shared.sessions;
    if (!hasClient) {
        // Stopped before a client came: nothing to answer.
    } else if (guarded && socket.setSocketDescriptor(m_descriptor)) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // What the socket holds unread stays small: a client that is not read waits in TCP.
        socket.setReadBufferSize(256 * 1024);
        m_peer = socket.peerAddress().toString();
        QByteArray buffer;
        qint64 announced = 0;  // the length of the frame being read (0: its header is not in yet)
        TFrameMeter meter;     // what parsing it will cost
        qint64 reserved = 0;   // the budget taken for the frame being read and parsed, or for the request parsed
        qint64 skip = 0;       // bytes of a refused request still to pass unread
        TIdScanner skipped;
        QString skipReason;    // said when the refused request has passed
        bool paused = false;   // not read while its answers wait to be sent
        bool processing = false;

        // This client's share, at real size: the frame being read and what its
        // parse takes, the request being answered, the answers not yet sent
        // (paused ones included) and the chunk being built. Past its share a
        // client is ended.
        auto account = [&] {
            // (Unsent answers take an eighth more in the socket's buffer.)
            const qint64 unsent = socket.bytesToWrite();
            const qint64 now = qMax<qint64>(buffer.capacity(), reserved) + unsent + unsent / 8 + m_chunkBytes;
            m_shared.buffered.fetch_add(now - accounted);
            accounted = now;
            if (now > config.maxClientMemoryBytes && socket.state() == QAbstractSocket::ConnectedState)
                socket.abort();
        };
        // Room in the server's budget: what every client holds, besides the
        // server's own memory and that of every connection.
        auto fixedBytes = [&] {
            return m_shared.baseBytes + qint64(m_shared.sessions.load()) * kSessionBytes + TConnectionGuard::SqliteMemory();
        };
        auto overBudget = [&] { return m_shared.buffered.load() + fixedBytes() > config.memoryBudgetBytes; };
        auto budgetRoom = [&](qint64 more) {
            return more <= 0 || m_shared.buffered.load() + more + fixedBytes() <= config.memoryBudgetBytes;
        };
        // A client that does not log in in time, or stays idle, is dropped.
        QTimer loginTimer, idleTimer, bracketTimer, bracketIdleTimer;
        loginTimer.setSingleShot(true);
        idleTimer.setSingleShot(true);
        bracketTimer.setSingleShot(true);
        bracketIdleTimer.setSingleShot(true);
        m_holdTimer = &bracketTimer;   // stopped when the lock goes
        connect(&loginTimer, &QTimer::timeout, &socket, [&] {
            if (!m_authenticated)
                socket.abort();
        });
        connect(&idleTimer, &QTimer::timeout, &socket, [&] { socket.abort(); });
        // A bracket left without a request, or holding the write lock past the
        // hold's limit, is rolled back; the client hears it with its next answer,
        // and its user waits before the next one.
        auto bracketExpired = [&] {
            bracketTimer.stop();
            bracketIdleTimer.stop();
            if (brackets.AnyOpen()) {
                brackets.RollbackAll();
                m_notice = kBracketExpired;
                QMutexLocker lock(&m_shared.mutex);
                if (config.BracketCooldownMs() > 0)
                    m_shared.bracketCooldown.insert(m_user, TConnectionGuard::Now() + config.BracketCooldownMs());
            }
            releaseBracket();
        };
        connect(&bracketTimer, &QTimer::timeout, &socket, bracketExpired);
        connect(&bracketIdleTimer, &QTimer::timeout, &socket, bracketExpired);
        loginTimer.start(config.LoginWithinMs());
        idleTimer.start(config.IdleMs());

        // An answer is written as it is made; while the client lets it pile up past
        // its limit (or the server's budget is spent) the session waits for it to
        // drain, and drops a client that has not taken it within the statement time.
        const TSend send = [&](QByteArray &&frame) {
            socket.write(frame);
            frame = QByteArray();
            socket.flush();
            account();
            // (Never past the hold's deadline while this client holds the write lock.)
            qint64 giveUp = TConnectionGuard::Now() + config.StatementMs();
            if (m_guard.holdDeadline > 0)
                giveUp = qMin(giveUp, m_guard.holdDeadline);
            while (socket.state() == QAbstractSocket::ConnectedState && socket.bytesToWrite() > 0
                   && (socket.bytesToWrite() > config.maxBacklogBytes || overBudget())) {
                if (m_stop || TConnectionGuard::Now() > giveUp) {
                    socket.abort();
                    break;
                }
                socket.waitForBytesWritten(50);
                account();
            }
            account();
            if (socket.state() != QAbstractSocket::ConnectedState)
                throw TDbError(QStringLiteral("客户端没有取走回答，连接已断开"));
        };
        auto refuse = [&](const QVariant &id, const QString &text) {
            QVariantMap reply = errorReply(text);
            reply.insert(QStringLiteral("id"), id);
            socket.write(Protocol::Encode(reply));
            socket.flush();
        };

        // A request that is refused unread: what came of it is dropped, the rest passes unread.
        auto refuseUnread = [&](const QByteArray &part, const QString &why) {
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
        };

        // Requests are answered one after the other, in the order they came.
        std::function<void()> process = [&] {
            if (processing)
                return;   // a wait for the client inside an answer: the next request waits its turn
            processing = true;
            try {
                while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
                    account();
                    if (socket.bytesToWrite() > config.maxBacklogBytes) {
                        paused = true;   // read again when the answers have drained
                        break;
                    }
                    if (skip > 0) {
                        const QByteArray part = socket.read(qMin<qint64>(skip, 256 * 1024));
                        if (part.isEmpty())
                            break;
                        skipped.Feed(part.constData(), part.size());
                        skip -= part.size();
                        if (skip == 0) {
                            refuse(skipped.Id(), skipReason);
                            skipped = TIdScanner();
                        }
                        continue;
                    }
                    const quint32 maxFrame = quint32(m_authenticated ? config.maxFrameAfterLogin : config.maxFrameBeforeLogin);
                    const qsizetype length = Protocol::FrameLength(buffer, maxFrame);
                    if (length < 0) {
                        // Only as much as the frame still needs is taken from the socket.
                        if (buffer.size() >= 4 && announced == 0) {
                            announced = 4 + qint64(qFromBigEndian<quint32>(buffer.constData()));
                            if (announced > kLargeFrame) {
                                // A large request is read only within the client's share and
                                // while the server's budget has room for it; otherwise it
                                // passes unread and is refused.
                                if (announced > config.maxClientMemoryBytes) {
                                    refuseUnread({}, kTooLarge.arg(config.maxClientMemoryBytes / (1024 * 1024)));
                                    continue;
                                }
                                if (!budgetRoom(announced)) {
                                    refuseUnread({}, kMemoryBusy);
                                    continue;
                                }
                                reserved = announced;
                                buffer.reserve(announced);
                                account();
                            }
                        }
                        const qint64 want = buffer.size() < 4 ? 4 - buffer.size() : announced - buffer.size();
                        const QByteArray part = socket.read(qMin<qint64>(want, 256 * 1024));
                        if (part.isEmpty())
                            break;
                        if (announced > 0) {
                            // The frame and its parse, as its values come: within the
                            // client's share, and (when large) within the server's budget.
                            meter.Feed(part.constData(), part.size());
                            if (meter.Values() > config.maxElements) {
                                refuseUnread(part, Protocol::TooManyValuesText(config.maxElements));
                                continue;
                            }
                            const qint64 cost = announced + meter.Cost();
                            if (cost + socket.bytesToWrite() > config.maxClientMemoryBytes) {
                                refuseUnread(part, kTooLarge.arg(config.maxClientMemoryBytes / (1024 * 1024)));
                                continue;
                            }
                            if (cost > kLargeFrame && cost > reserved) {
                                if (!budgetRoom(cost - qMax<qint64>(reserved, buffer.capacity()))) {
                                    refuseUnread(part, kMemoryBusy);
                                    continue;
                                }
                                reserved = cost;
                                account();
                            }
                        }
                        buffer.append(part);
                        continue;
                    }
                    QVariantMap request;
                    try {
                        const QVariant v = Protocol::ParseJson(QByteArray::fromRawData(buffer.constData() + 4, length),
                                                               config.maxDepth, config.maxElements);
                        if (v.typeId() != QMetaType::QVariantMap)
                            throw TDbError(QStringLiteral("通讯数据格式错误"));
                        request = v.toMap();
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
                        continue;
                    }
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
                    const QByteArray answer = handle(request, send);
                    request.clear();
                    if (reserved > 0) {
                        reserved = 0;
                        account();
                        // What a large request took goes back to the system at once.
                        malloc_trim(0);
                    }
                    // A socket without a user (its login refused, or logged out) is
                    // under the login deadline again; a logged-in one is not.
                    if (m_authenticated)
                        loginTimer.stop();
                    else if (!loginTimer.isActive())
                        loginTimer.start(config.LoginWithinMs());
                    if (socket.state() == QAbstractSocket::ConnectedState) {
                        socket.write(answer);
                        socket.flush();   // the answer leaves now, not at the next turn of the loop
                    }
                    idleTimer.start(config.IdleMs());
                    if (!brackets.AnyOpen()) {
                        bracketTimer.stop();
                        releaseBracket();
                    } else {
                        // The bracket holds the write lock across the client's round
                        // trips: till the hold's deadline at most, and its user rests after.
                        m_holdSpanned = true;
                        if (m_guard.holdDeadline > 0 && (!wasOpen || !bracketTimer.isActive()))
                            bracketTimer.start(int(qMax<qint64>(0, m_guard.holdDeadline - TConnectionGuard::Now())));
                        bracketIdleTimer.start(config.BracketIdleMs());
                    }
                }
            } catch (const TDbError &) {
                socket.abort();   // not our protocol, or a frame beyond the limit: drop the connection
            }
            account();
            processing = false;
        };
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
            if (!paused)
                process();
        });
        connect(&socket, &QTcpSocket::bytesWritten, &socket, [&] {
            account();
            if (paused && !processing && socket.bytesToWrite() <= config.maxBacklogBytes / 2) {
                paused = false;
                process();
            }
        });
        connect(&socket, &QTcpSocket::disconnected, &socket, [this] { quit(); });
        connect(&socket, &QTcpSocket::errorOccurred, &socket, [this, &socket] {
            if (socket.state() != QAbstractSocket::ConnectedState)
                quit();
        });
        if (!m_stop && socket.state() == QAbstractSocket::ConnectedState)
            exec();
        m_holdTimer = nullptr;
        socket.abort();
        buffer = QByteArray();
        reserved = 0;
        account();
    } else if (!guarded) {
        socket.setSocketDescriptor(m_descriptor);
        socket.abort();
    }
    m_shared.buffered.fetch_sub(accounted);
    if (hasClient)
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
    conn.Close();
    m_brackets = nullptr;
    m_conn = nullptr;
}

void TServerSession::beforeWrite()
{
    const TServerConfig &config = m_shared.config;
    m_lockAsked = TConnectionGuard::Now();
    qint64 notBefore = 0;
    if (m_loneOpen && !m_user.isEmpty()) {
        // A bracket that will hold the lock across round trips: not before its user has rested.
        QMutexLocker lock(&m_shared.mutex);
        notBefore = m_shared.bracketRest.value(m_user);
    }
    // Clients not logged in never write; each session is its own writer then.
    const QString writer = m_user.isEmpty() ? QLatin1Char('#') + m_sessionId : m_user;
    if (!m_shared.writers.Enter(writer, notBefore, config.LockWaitMs(), &m_stop))
        throw TDbError(kWriteBusy, QStringLiteral("55P03"));
    m_holdStart = TConnectionGuard::Now();
    m_holdSpanned = false;
}

void TServerSession::writeTaken()
{
    // The wait for the lock is no statement time; the hold begins.
    m_guard.Waited(TConnectionGuard::Now() - m_lockAsked);
    m_holdStart = TConnectionGuard::Now();
    m_guard.StartHold(m_shared.config.WriteHoldMs());
    // A file put in the database's place (a restore by hand, a copy) while
    // the server runs is written neither through the old file's connections
    // nor through a connection opened on it since (which would meet the old
    // file's write-ahead log): the write is refused (the connection rolls
    // back) until the server is started again.
    if (databaseReplaced()) {
        ServerLog(QStringLiteral("数据库文件 %1 已被替换（不是本服务器打开的文件），用户 %2 的保存被拒绝；请重新启动服务器。")
                      .arg(m_shared.databaseFile, m_user.isEmpty() ? QStringLiteral("-") : m_user));
        throw TDbError(kFileReplaced);
    }
}

bool TServerSession::databaseReplaced() const
{
    if (!m_conn || !m_conn->IsSqlite())
        return false;
    if (m_conn->FileReplaced())
        return true;
    const auto served = m_shared.databaseIdentity;
    return served != std::pair<quint64, quint64>(0, 0) && FileIdentity(m_shared.databaseFile) != served;
}

void TServerSession::writeReleased()
{
    const qint64 now = TConnectionGuard::Now();
    m_guard.EndHold();
    if (m_holdTimer)
        m_holdTimer->stop();
    if (m_holdSpanned && !m_user.isEmpty()) {
        // A user whose bracket held the lock across round trips waits as long
        // before its next such bracket: it holds the lock half the time at most.
        QMutexLocker lock(&m_shared.mutex);
        m_shared.bracketRest.insert(m_user, now + (now - m_holdStart));
    }
    m_holdSpanned = false;
    m_shared.writers.Leave();
}

void TServerSession::releaseBracket()
{
    if (m_user.isEmpty())
        return;
    QMutexLocker lock(&m_shared.mutex);
    const auto it = m_shared.bracketHolders.constFind(m_user);
    if (it != m_shared.bracketHolders.constEnd() && *it == m_sessionId)
        m_shared.bracketHolders.erase(it);
}

void TServerSession::logOut()
{
    if (m_authenticated && !m_user.isEmpty()) {
        QMutexLocker lock(&m_shared.mutex);
        auto it = m_shared.sessionsByUser.find(m_user);
        if (it != m_shared.sessionsByUser.end() && --*it <= 0)
            m_shared.sessionsByUser.erase(it);
        --m_shared.loggedInSessions;
    }
    if (m_authenticated)
        m_unauthenticatedSince = TConnectionGuard::Now();   // a socket without a user again
    m_authenticated = false;
    m_loggedIn = false;
}

QByteArray TServerSession::handle(const QVariantMap &request, const TSend &send)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QVariant id = request.value(QStringLiteral("id"));
    QVariantMap reply;
    m_guard.StartStatement(m_shared.config.StatementMs());
    try {
        if (op == Protocol::Op::Hello) {
            reply = hello(request);
        } else if (!m_authenticated) {
            reply = errorReply(QStringLiteral("请先登录应用服务器"));
        } else if (!m_notice.isEmpty()) {
            reply = errorReply(m_notice);
            m_notice.clear();
        } else {
            reply = dispatch(op, request, send);
        }
    } catch (const TDbError &e) {
        reply = errorReply(e.Message());
    } catch (const std::exception &e) {
        reply = errorReply(QString::fromLocal8Bit(e.what()));
    }
    m_guard.EndStatement();
    if (m_guard.timedOut || m_consoleGuard.timedOut || m_guard.holdExpired || m_consoleGuard.holdExpired) {
        // Interrupted: what the statement's transaction held is undone too,
        // and rows already sent of an open do not count.
        const bool held = m_guard.holdExpired || m_consoleGuard.holdExpired;
        m_guard.timedOut = false;
        m_consoleGuard.timedOut = false;
        m_guard.holdExpired = false;
        m_consoleGuard.holdExpired = false;
        m_brackets->RollbackAll();
        reply = errorReply(held ? kBracketExpired : kTimedOut);
    }
    reply.insert(QStringLiteral("id"), id);
    return Protocol::Encode(reply);
}

QVariantMap TServerSession::typedStatement(const QString &op, const QString &sql, const QVariantMap &values,
                                           const QVariant &id, const TSend &send)
{
    const bool open = op == Protocol::Op::Open;
    if (m_conn->IsSqlite()) {
        // SQLite's authorizer refuses what the console may not do, whatever the
        // text. A statement that writes takes the write lock as every writer does.
        auto run = [&] {
            // (Only the statement itself is typed: the server's own transaction around it is not.)
            struct TTyped {
                TConnectionGuard &g;
                ~TTyped() { g.typed = false; }
            } typed{m_guard};
            m_guard.typed = true;
            if (open)
                return QVariantMap{{QStringLiteral("end"), streamRows(*m_conn, sql, values, id, send)}};
            return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, values)}};
        };
        if (m_conn->InTransaction() || !m_guard.Writes(sql))
            return run();
        TTransaction t(*m_conn);
        QVariantMap answer = run();
        t.Commit();
        return answer;
    }
    // PostgreSQL: a typed statement can reach its session's settings (through
    // functions that run a query given as text), so it never runs on the
    // connection of the server's own statements, and its connection ends with
    // it: nothing it set or took outlasts it. A query runs in a read-only
    // transaction it cannot leave (it is one statement). A change runs only as
    // the console's account, whose rights the database checks, while this
    // session holds the writers' lock for it, within the hold's limit.
    const bool ownAccount = !m_shared.config.consoleUser.isEmpty();
    if (!open && !ownAccount)
        throw TDbError(kConsoleQueriesOnly);
    struct TDone {
        TServerSession *s;
        ~TDone() { s->closeConsole(); }
    } done{this};
    TADOConnection &console = consoleConnection();
    if (open) {
        m_consoleGuard.StartStatement(m_shared.config.StatementMs());
        struct TEnd {
            TConnectionGuard &g;
            ~TEnd() { g.EndStatement(); }
        } end{m_consoleGuard};
        return QVariantMap{
            {QStringLiteral("end"), m_consoleGuard.ReadOnly([&] { return streamRows(console, sql, values, id, send); })}};
    }
    std::optional<TTransaction> lock;
    if (!m_conn->InTransaction())
        lock.emplace(*m_conn);   // the writers' lock, in this session's turn
    const qint64 rest = m_guard.holdDeadline > 0 ? m_guard.holdDeadline - TConnectionGuard::Now() : m_shared.config.StatementMs();
    const bool byHold = rest < m_shared.config.StatementMs();
    m_consoleGuard.StartStatement(int(qBound<qint64>(1, rest, qint64(m_shared.config.StatementMs()))));
    int rows = 0;
    try {
        rows = console.Execute(sql, values);
    } catch (const TDbError &) {
        m_consoleGuard.EndStatement();
        if (byHold && m_consoleGuard.timedOut) {
            m_consoleGuard.timedOut = false;
            m_consoleGuard.holdExpired = true;
        }
        throw;
    }
    m_consoleGuard.EndStatement();
    if (lock)
        lock->Commit();
    return QVariantMap{{QStringLiteral("rowsAffected"), rows}};
}

void TServerSession::closeConsole()
{
    if (!m_console)
        return;
    m_consoleGuard.Remove();
    m_console->Close();
    m_console.reset();
}

TADOConnection &TServerSession::consoleConnection()
{
    if (!m_console) {
        const TServerConfig &config = m_shared.config;
        QString location = m_shared.databaseFile;
        if (!config.consoleUser.isEmpty()) {
            QUrl url(Dialect::PgLocation(Dialect::ParsePg(location)));
            url.setUserName(config.consoleUser);
            if (!config.consolePassword.isEmpty())   // else the database password
                url.setPassword(config.consolePassword);
            location = url.toString();
        }
        auto console = std::make_unique<TADOConnection>(QStringLiteral("AppServerConsole-%1").arg(m_sessionId), location);
        try {
            m_consoleGuard.busyTimeout = config.LockWaitMs();
            m_consoleGuard.Install(*console);
        } catch (const TDbError &e) {
            console->Close();
            throw TDbError::Explained(QStringLiteral("控制台无法连接数据库"), e.Message());
        }
        m_console = std::move(console);
    }
    return *m_console;
}

qint64 TServerSession::streamRows(TADOConnection &conn, const QString &sql, const QVariantMap &values,
                                  const QVariant &id, const TSend &send)
{
    // Through the connection: the statement as the database reads it, guarded as every other.
    // Prepared anew for each open: the SQLite driver cannot take a kept "select *"
    // statement whose table has gained a column since (its answer grows).
    QSqlQuery q = conn.Query(sql, values);
    auto failed = [&q] {
        const QSqlError e = q.lastError();
        return TDbError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    };
    const QSqlRecord record = q.record();
    const int columns = record.count();
    const bool respell = !conn.IsSqlite();   // PostgreSQL answers names in lower case
    QStringList fields;
    fields.reserve(columns);
    for (int i = 0; i < columns; ++i)
        fields << (respell ? Dialect::ColumnSpelling(record.fieldName(i), sql) : record.fieldName(i));
    send(Protocol::EncodeResultHead(id, fields));
    Protocol::TRowChunks chunks(send);
    struct TDone {
        qint64 &bytes;
        ~TDone() { bytes = 0; }
    } done{m_chunkBytes};
    while (q.next()) {
        chunks.BeginRow();
        for (int i = 0; i < columns; ++i)
            chunks.Cell(q.value(i));
        chunks.EndRow();
        // The chunk being built counts in the client's share (a row may be large).
        m_chunkBytes = chunks.Pending();
        if (m_chunkBytes > m_shared.config.maxClientMemoryBytes / 2)
            throw TDbError(kTooLarge.arg(m_shared.config.maxClientMemoryBytes / (1024 * 1024)));
    }
    // A step that failed (an interrupted statement) ends the answer with its error.
    if (q.lastError().type() != QSqlError::NoError)
        throw failed();
    chunks.Flush();
    return chunks.Rows();
}

QVariantMap TServerSession::hello(const QVariantMap &request)
{
    const TServerConfig &config = m_shared.config;
    // A new hello ends the earlier user's turn: what it left open is undone.
    m_brackets->RollbackAll();
    releaseBracket();
    logOut();
    m_user.clear();
    m_userName.clear();
    auto refused = [](const QString &text) {
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
    };
    // A refusal of the code and password themselves (the client tells it from a failed connection).
    auto refusedLogin = [](const QString &text) {
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}, {QStringLiteral("refused"), true}};
    };
    if (request.value(QStringLiteral("version")).toInt() != Protocol::Version)
        return refused(QStringLiteral("应用服务器版本不符"));
    const QString user = request.value(QStringLiteral("user")).toString().trimmed();
    const QString password = request.value(QStringLiteral("password")).toString();
    // The lockout counts per user code and client address: others cannot lock a user out.
    const QString key = user.toLower() + QLatin1Char('|') + m_peer;
    const QDateTime now = QDateTime::currentDateTimeUtc();

    {
        QMutexLocker lock(&m_shared.mutex);
        const auto it = m_shared.failures.constFind(key);
        if (it != m_shared.failures.constEnd() && it->lockedUntil.isValid() && it->lockedUntil > now)
            return refusedLogin(kLocked);
    }

    // Attempts on one user code are answered one at a time, from whatever
    // address, and a failure is answered late: each failure puts off the next
    // answer for that code, so guesses from many addresses cannot run side by side.
    TLoginTurn turn(m_shared, user.toLower(), m_stop);
    if (!turn.Taken())
        return refused(QStringLiteral("应用服务器正在停止"));

    const TResultSet rs = TADOQuery::Fetch(
        *m_conn, QStringLiteral("SELECT pass, Flat, name, bm FROM wwl_user WHERE bm = :bm"), {{QStringLiteral("bm"), user}});
    bool match = false, disabled = false, upgrade = false;
    QString stored, name;
    for (const TRow &r : rs.rows) {
        bool needsUpgrade = false;
        // Codes compare exactly, whatever the column's collation.
        if (!user.isEmpty() && r.value(3).toString() == user
            && Password::Verify(password, r.value(0).toString(), &needsUpgrade)) {
            match = true;
            upgrade = needsUpgrade;
            stored = r.value(0).toString();
            name = r.value(2).toString();
            disabled = r.value(1).toString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
            break;
        }
    }
    if (std::none_of(rs.rows.cbegin(), rs.rows.cend(), [&](const TRow &r) { return r.value(3).toString() == user; })) {
        // An unknown code costs the same work as a wrong password.
        static const QString dummy = Password::Hash(QStringLiteral("zuvo-no-such-user"));
        Password::Verify(password, dummy);
    }
    if (!match) {
        QMutexLocker lock(&m_shared.mutex);
        const QDateTime windowStart = now.addSecs(-60 * config.lockoutWindowMinutes);
        // Codes tried long ago are forgotten, so guessing codes cannot fill the memory.
        if (m_shared.failures.size() > 10000)
            m_shared.failures.removeIf([&](const auto &it) {
                const TLoginFailures &old = it.value();
                return (old.recent.isEmpty() || old.recent.last() < windowStart)
                    && (!old.lockedUntil.isValid() || old.lockedUntil < now);
            });
        TLoginFailures &f = m_shared.failures[key];
        f.recent.removeIf([&](const QDateTime &t) { return t < windowStart; });
        f.recent.append(now);
        if (f.recent.size() >= config.lockoutFailures) {
            f.lockedUntil = now.addSecs(60 * config.lockoutMinutes);
            f.recent.clear();
        }
        lock.unlock();
        turn.Failed(config);
        return refusedLogin(kBadLogin);
    }
    turn.Passed();
    if (disabled)
        return refusedLogin(QStringLiteral("该用户已被停用"));
    if (upgrade && !databaseReplaced()) {
        // A plain-text password row becomes a hash at its first good login.
        // Only when nobody holds the write lock: a login never waits for another client's save.
        m_guard.SetBusyTimeout(0);
        try {
            TAccountWrites writes(m_guard);
            m_conn->Execute(QStringLiteral("UPDATE wwl_user SET pass = :h WHERE bm = :bm AND pass = :old"),
                            {{QStringLiteral("h"), Password::Hash(password)},
                             {QStringLiteral("bm"), user},
                             {QStringLiteral("old"), stored}});
        } catch (const TDbError &) {
            // The login stands; the row is upgraded at a later login.
        }
        m_guard.SetBusyTimeout(config.LockWaitMs());
    }
    {
        QMutexLocker lock(&m_shared.mutex);
        m_shared.failures.remove(key);
        // One user code cannot take every connection.
        int &sessions = m_shared.sessionsByUser[user];
        if (sessions >= config.maxSessionsPerUser) {
            if (sessions == 0)
                m_shared.sessionsByUser.remove(user);
            return refused(kTooManySessions);
        }
        // Only logged-in sessions fill the places (those of at least
        // MaxConnections / MaxSessionsPerUser user codes): sockets without a
        // user make room for a new one.
        if (m_shared.loggedInSessions >= config.maxConnections) {
            if (sessions == 0)
                m_shared.sessionsByUser.remove(user);
            return refused(kNoPlaces.arg(m_shared.loggedInSessions));
        }
        ++sessions;
        ++m_shared.loggedInSessions;
    }
    m_authenticated = true;
    m_loggedIn = true;
    m_user = user;
    m_userName = name;
    return QVariantMap{{QStringLiteral("ok"), true},
                       {QStringLiteral("message"), QString()},
                       {QStringLiteral("database"), canonical(m_shared.databaseFile)},
                       {QStringLiteral("name"), name}};
}

QVariantMap TServerSession::dispatch(const QString &op, const QVariantMap &request, const TSend &send)
{
    TServerContext ctx{*m_conn, *m_brackets, m_shared, m_user, m_userName, m_sessionId};
    const QVariantMap params = request.value(QStringLiteral("params")).toMap();
    if (op == Protocol::Op::Open || op == Protocol::Op::Execute) {
        const TServerProvider &p = provider(request);
        const QString name = request.value(QStringLiteral("statement")).toString();
        const TStatementDef *s = ServerProviders::Statement(p.def.name, name);
        if (!s)
            throw TDbError(QStringLiteral("提供者 %1 没有语句 %2").arg(p.def.name, name));
        ctx.Require(s->funcId, s->need);
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            if (!scalar(it.value()) || isSessionParam(it.key()))
                throw TDbError(QStringLiteral("参数无效：%1").arg(it.key()));
        const QString sql = s->SqlFor(params);
        if (s->typed) {
            if (IsVacuum(sql))
                throw TDbError(QStringLiteral("不允许在这里压缩或复制数据库"));
            const QString refusal = m_guard.TypedRefusal(sql);
            if (!refusal.isEmpty())
                throw TDbError(refusal);
            const bool ownAccount = !m_shared.config.consoleUser.isEmpty();
            if (!m_conn->IsSqlite() && op != Protocol::Op::Open && !ownAccount)
                throw TDbError(kConsoleQueriesOnly);
            if (!ownAccount) {
                const QString runsText = m_guard.RunsTextRefusal(sql);
                if (!runsText.isEmpty())
                    throw TDbError(runsText);
            }
            if (!m_guard.OneStatement(sql))
                throw TDbError(kOneStatement);
            QVariantMap values = params;
            values.remove(QStringLiteral("sql"));
            return typedStatement(op, sql, values, request.value(QStringLiteral("id")), send);
        }
        const QVariantMap bound = bindings(sql, params, ctx);
        if (op == Protocol::Op::Open)
            return QVariantMap{
                {QStringLiteral("end"), streamRows(*m_conn, sql, bound, request.value(QStringLiteral("id")), send)}};
        // A statement that writes takes the write lock as every writer does, in its
        // own transaction unless a bracket of the client's holds one already.
        if (m_conn->InTransaction())
            return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, bound)}};
        TTransaction t(*m_conn);
        const int n = m_conn->Execute(sql, bound);
        t.Commit();
        return QVariantMap{{QStringLiteral("rowsAffected"), n}};
    }
    if (op == Protocol::Op::Apply) {
        const TServerProvider &p = provider(request);
        const TChangeSet delta = TChangeSet::FromVariant(request.value(QStringLiteral("delta")).toMap());
        bool ok = false;
        int maxErrors = request.value(QStringLiteral("maxErrors")).toInt(&ok);
        if (!ok)
            maxErrors = 0;
        return apply(ctx, p, delta, maxErrors).ToVariant();
    }
    if (op == Protocol::Op::Call) {
        const QString name = request.value(QStringLiteral("method")).toString();
        const TServerMethodDef *method = ServerMethods::Find(name);
        if (!method)
            throw TDbError(QStringLiteral("应用服务器没有方法 %1").arg(name));
        ctx.Require(method->funcId, method->need);
        QVariantList args = request.value(QStringLiteral("args")).toList();
        if (request.contains(QStringLiteral("bracket")))
            return gatheredCall(ctx, *method, request.value(QStringLiteral("bracket")).toString(),
                                request.value(QStringLiteral("doneAt")).toInt(), args);
        // A bracket opened by a request of its own holds the lock across round trips.
        m_loneOpen = TBrackets::IndexOf(name) >= 0 && args.value(0).toInt() == 1;
        struct TReset {
            bool &flag;
            ~TReset() { flag = false; }
        } reset{m_loneOpen};
        method->method(ctx, args);
        return QVariantMap{{QStringLiteral("args"), args}};
    }
    throw TDbError(QStringLiteral("应用服务器不认识请求 %1").arg(op));
}

QVariantMap TServerSession::gatheredCall(TServerContext &ctx, const TServerMethodDef &method, const QString &bracket,
                                         int doneAt, QVariantList &args)
{
    const TServerMethodDef *steer = ServerMethods::Find(bracket);
    if (!steer || TBrackets::IndexOf(bracket) < 0 || TBrackets::IndexOf(QString::fromUtf8(method.name)) >= 0
        || doneAt < 0 || doneAt >= 64)
        throw TDbError(QStringLiteral("事务参数无效：%1").arg(bracket));
    ctx.Require(steer->funcId, steer->need);
    QVariantList open{1};
    steer->method(ctx, open);
    try {
        method.method(ctx, args);
    } catch (...) {
        QVariantList rollback{3};
        steer->method(ctx, rollback);
        throw;
    }
    // Committed only when the call's answer says done; its work rolled back otherwise.
    const bool done = !args.value(doneAt).toString().trimmed().isEmpty();
    QVariantList end{done ? 2 : 3};
    try {
        steer->method(ctx, end);
    } catch (...) {
        QVariantList rollback{3};
        steer->method(ctx, rollback);
        throw;
    }
    return QVariantMap{{QStringLiteral("args"), args}, {QStringLiteral("committed"), done}};
}

namespace {
bool listed(const QStringList &columns, const QString &field)
{
    return columns.contains(field, Qt::CaseInsensitive);
}

void setField(QVariantMap &m, const QString &field, const QVariant &v)
{
    for (auto it = m.begin(); it != m.end(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) {
            it.value() = v;
            return;
        }
    m.insert(field, v);
}

bool hasValue(const QVariantMap &m, const QString &field)
{
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return !it.value().isNull();
    return false;
}

TApplyResult refusedWhole(const TChangeSet &delta, const QString &message)
{
    TApplyResult r;
    r.errorCount = int(delta.changes.size());
    for (int i = 0; i < delta.changes.size(); ++i) {
        r.messages << message;
        r.failed << i;
    }
    r.rolledBack = true;
    return r;
}
} // namespace

// A change set is written only when every change is the provider's to make
// and the user's right: its own table, its own columns, rows found by its key.
TApplyResult TServerSession::apply(TServerContext &ctx, const TServerProvider &p, TChangeSet delta, int maxErrors)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (TChange &c : delta.changes) {
        const TNeed need = c.kind == TChange::Insert ? TNeed::Add : c.kind == TChange::Modify ? TNeed::Edit : TNeed::Delete;
        const bool allowed = c.kind == TChange::Insert ? p.def.allowInsert
            : c.kind == TChange::Modify                ? p.def.allowModify
                                                       : p.def.allowDelete;
        if (!allowed || p.columns.isEmpty())
            return refusedWhole(delta, QStringLiteral("不允许通过 %1 保存").arg(p.def.name));
        if (!ctx.Has(p.funcId, need))
            return refusedWhole(delta, NoRightText());
        if (c.kind != TChange::Insert)
            for (const QString &k : p.def.keyFields)
                if (!hasValue(c.original, k))
                    return refusedWhole(delta, QStringLiteral("无法确定要保存的记录"));
        // The session stamps maker and moments; the client's own values for them do not count.
        if (c.kind == TChange::Insert) {
            for (auto it = c.values.cbegin(); it != c.values.cend(); ++it)
                if (!it.value().isNull() && !listed(p.columns, it.key()))
                    return refusedWhole(delta, QStringLiteral("不允许写入字段 %1").arg(it.key()));
            if (!p.makerColumn.isEmpty())
                setField(c.values, p.makerColumn, ctx.userCode);
            if (!p.createdColumn.isEmpty())
                setField(c.values, p.createdColumn, now);
        } else if (c.kind == TChange::Modify) {
            QStringList changed;
            for (const QString &f : c.changed) {
                if (!listed(p.columns, f))
                    return refusedWhole(delta, QStringLiteral("不允许修改字段 %1").arg(f));
                // Only the supervisor may put another maker on a stored row.
                const bool stamp = f.compare(p.createdColumn, Qt::CaseInsensitive) == 0
                    || f.compare(p.editedColumn, Qt::CaseInsensitive) == 0
                    || (f.compare(p.makerColumn, Qt::CaseInsensitive) == 0 && !ctx.IsSupervisor());
                if (!stamp)
                    changed << f;
            }
            if (!p.editedColumn.isEmpty() && !changed.isEmpty()) {
                setField(c.values, p.editedColumn, now);
                changed << p.editedColumn;
            }
            c.changed = changed;
        }
    }
    return TLocalProvider::ApplyOn(*m_conn, p.def, delta, maxErrors, ctx.shared.config.maxDocumentLines);
}
