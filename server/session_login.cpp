// A session's login: the hello that checks a user's code and password, the
// lines that attempts on one code wait in, and the logging out.

#include "serversession.h"

#include "brackets.h"
#include "serverlog.h"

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
