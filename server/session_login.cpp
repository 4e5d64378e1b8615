// A session's login: the hello that checks a user's code and password, the
// lines that attempts on one code wait in, and the logging out.

#include "serversession.h"

#include "accountreader.h"
#include "brackets.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

namespace {
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kLocked = QStringLiteral("登录失败次数过多，该用户已被暂时锁定，请稍后再试");
const QString kTooManySessions = QStringLiteral("该用户已登录的连接过多，请先退出其他窗口或稍后再试");
const QString kNoPlaces = QStringLiteral("应用服务器的连接已满（%1 个连接都已登录），请稍后再试");

// One attempt's turn in the line of its client's address
// (TServerShared::loginLines): taken when the attempts from that address
// before it are answered, left when it is answered. A failed attempt is
// answered late while it keeps the turn, so a failure puts off the next answer
// to that address, whatever code it tries; attempts from other addresses (the
// right password among them) do not wait for it.
class TLoginTurn {
public:
    TLoginTurn(TServerShared &shared, const QString &address, const std::atomic<bool> &stop)
        : m_shared(shared), m_address(address)
    {
        QMutexLocker lock(&m_shared.mutex);
        std::shared_ptr<TLoginLine> &line = m_shared.loginLines[address];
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
            m_shared.loginTurn.wait(&m_shared.mutex, QDeadlineTimer(1000));   // woken when a line moves
        }
    }
    ~TLoginTurn()
    {
        QMutexLocker lock(&m_shared.mutex);
        m_line->waiting.remove(m_id);
        if (m_line->waiting.empty() && m_line->failures.isEmpty())
            m_shared.loginLines.remove(m_address);
        // Addresses that failed long ago are forgotten, so many addresses cannot fill the memory.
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
    // address within the lockout window, up to LoginDelayMaxMs; the turn is
    // kept meanwhile. (A right password forgets none of them: logging in to an
    // account of one's own does not speed up guessing others.)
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

private:
    TServerShared &m_shared;
    QString m_address;
    std::shared_ptr<TLoginLine> m_line;
    quint64 m_id = 0;
    bool m_taken = false;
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

// What the users table says of a code and a password.
struct TAccountCheck {
    bool match = false;      // the code's password
    bool disabled = false;
    bool upgrade = false;    // stored as plain text
    QString stored;
    QString name;
};

// The code's rows of the users table: on SQLite through the session's own
// connection, on PostgreSQL through the server's shared reader.
QList<TAccountRow> accountRows(TServerShared &shared, TADOConnection &conn, const QString &user)
{
    if (shared.accounts && !conn.IsSqlite())
        return shared.accounts->Rows(user);
    const TResultSet rs = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT pass, Flat, name, bm FROM wwl_user WHERE bm = :bm"), {{QStringLiteral("bm"), user}});
    QList<TAccountRow> rows;
    for (const TRow &r : rs.rows)
        rows.append({r.value(0).toString(), r.value(1).toString(), r.value(2).toString(), r.value(3).toString()});
    return rows;
}

TAccountCheck checkAccount(const QList<TAccountRow> &rows, const QString &user, const QString &password)
{
    TAccountCheck a;
    for (const TAccountRow &r : rows) {
        bool needsUpgrade = false;
        // Codes compare exactly, whatever the column's collation.
        if (!user.isEmpty() && r.code == user && Password::Verify(password, r.pass, &needsUpgrade)) {
            a.match = true;
            a.upgrade = needsUpgrade;
            a.stored = r.pass;
            a.name = r.name;
            a.disabled = r.flat.trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
            break;
        }
    }
    if (std::none_of(rows.cbegin(), rows.cend(), [&](const TAccountRow &r) { return r.code == user; })) {
        // An unknown code costs the same work as a wrong password.
        static const QString dummy = Password::Hash(QStringLiteral("zuvo-no-such-user"));
        Password::Verify(password, dummy);
    }
    return a;
}

// Whether the code is locked out at the address (key: lower-case code|address).
bool lockedOut(TServerShared &shared, const QString &key)
{
    QMutexLocker lock(&shared.mutex);
    const auto it = shared.failures.constFind(key);
    return it != shared.failures.constEnd() && it->lockedUntil.isValid() && it->lockedUntil > QDateTime::currentDateTimeUtc();
}

// A failed attempt at the code from the address, for the lockout.
void countFailure(TServerShared &shared, const QString &key)
{
    const TServerConfig &config = shared.config;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QMutexLocker lock(&shared.mutex);
    const QDateTime windowStart = now.addSecs(-60 * config.lockoutWindowMinutes);
    // Codes tried long ago are forgotten, so guessing codes cannot fill the memory.
    if (shared.failures.size() > 10000)
        shared.failures.removeIf([&](const auto &it) {
            const TLoginFailures &old = it.value();
            return (old.recent.isEmpty() || old.recent.last() < windowStart)
                && (!old.lockedUntil.isValid() || old.lockedUntil < now);
        });
    TLoginFailures &f = shared.failures[key];
    f.recent.removeIf([&](const QDateTime &t) { return t < windowStart; });
    f.recent.append(now);
    if (f.recent.size() >= config.lockoutFailures) {
        f.lockedUntil = now.addSecs(60 * config.lockoutMinutes);
        f.recent.clear();
    }
}

// A place for a session of the user who gave the right password: the refusal, or an empty text.
QString admit(TServerShared &shared, const QString &key, const QString &user)
{
    const TServerConfig &config = shared.config;
    QMutexLocker lock(&shared.mutex);
    shared.failures.remove(key);
    // One user code cannot take every connection.
    int &sessions = shared.sessionsByUser[user];
    if (sessions >= config.maxSessionsPerUser) {
        if (sessions == 0)
            shared.sessionsByUser.remove(user);
        return kTooManySessions;
    }
    // Only logged-in sessions fill the places (those of at least
    // MaxConnections / MaxSessionsPerUser user codes): sockets without a
    // user make room for a new one.
    if (shared.loggedInSessions >= config.maxConnections) {
        if (sessions == 0)
            shared.sessionsByUser.remove(user);
        return kNoPlaces.arg(shared.loggedInSessions);
    }
    ++sessions;
    ++shared.loggedInSessions;
    return {};
}
} // namespace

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
    if (lockedOut(m_shared, key))
        return refusedLogin(kLocked);

    // Attempts from one address are answered one at a time, whatever code they
    // try, and a failure is answered late: each failure puts off the next
    // answer to that address, so its guesses cannot run side by side. Nobody
    // else waits for them: the delay is the failing address's, not the code's.
    TLoginTurn turn(m_shared, m_peer, m_stop);
    if (!turn.Taken())
        return refused(QStringLiteral("应用服务器正在停止"));
    // (The attempts before it may have locked the code out at this address.)
    if (lockedOut(m_shared, key))
        return refusedLogin(kLocked);
    // The wait for the turn was no statement's time.
    m_guard.StartStatement(config.StatementMs());

    const TAccountCheck account = checkAccount(accountRows(m_shared, *m_conn, user), user, password);
    if (!account.match) {
        countFailure(m_shared, key);
        turn.Failed(config);
        return refusedLogin(kBadLogin);
    }
    if (account.disabled)
        return refusedLogin(QStringLiteral("该用户已被停用"));
    // PostgreSQL: the session's own connection, from its first login on.
    if (!m_conn->IsSqlite() && !m_conn->Connected()) {
        // Opening it is work of its own: the password check's time does not count against it.
        m_guard.StartStatement(config.StatementMs());
        if (!installGuard(*m_conn)) {
            QVariantMap reply = refused(QStringLiteral("应用服务器无法连接数据库"));
            reply.insert(QStringLiteral("unreachable"), QStringLiteral("database"));   // said as that by the client
            return reply;
        }
        m_guard.StartStatement(config.StatementMs());
    }
    if (account.upgrade && !databaseReplaced()) {
        // A plain-text password row becomes a hash at its first good login.
        // Only when nobody holds the write lock: a login never waits for another client's save.
        m_guard.SetBusyTimeout(0);
        try {
            TAccountWrites writes(m_guard);
            m_conn->Execute(QStringLiteral("UPDATE wwl_user SET pass = :h WHERE bm = :bm AND pass = :old"),
                            {{QStringLiteral("h"), Password::Hash(password)},
                             {QStringLiteral("bm"), user},
                             {QStringLiteral("old"), account.stored}});
        } catch (const TDbError &) {
            // The login stands; the row is upgraded at a later login.
        }
        m_guard.SetBusyTimeout(config.LockWaitMs());
    }
    const QString refusal = admit(m_shared, key, user);
    if (!refusal.isEmpty())
        return refused(refusal);
    m_authenticated = true;
    m_loggedIn = true;
    m_user = user;
    m_userName = account.name;
    return QVariantMap{{QStringLiteral("ok"), true},
                       {QStringLiteral("message"), QString()},
                       {QStringLiteral("database"), canonical(m_shared.databaseFile)},
                       {QStringLiteral("name"), account.name}};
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
