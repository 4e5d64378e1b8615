// A session's login: the hello that checks a user's code and password (and
// the login token a workstation carries from its last login) within the
// limits against guessing, and the logging out. Nothing of a login waits in
// a line or sleeps: an attempt is checked or refused at once, and every wait
// for the database ends at the login's deadline or when the server stops.

#include "serversession.h"

#include "brackets.h"
#include "loginlimits.h"
#include "loginreader.h"
#include "serverlog.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

namespace {
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kCodeLocked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");
const QString kTooFrequent = QStringLiteral("登录尝试过于频繁，请稍后再试。");
const QString kTooManySessions = QStringLiteral("该用户已登录的连接过多，请先退出其他窗口或稍后再试");
const QString kBusy = QStringLiteral("应用服务器正忙，请稍后再试");
const QString kNoPlaces = QStringLiteral("应用服务器的连接已满（%1 个连接都已登录），请稍后再试");
// The writer the server's own writes at a login take their turns as (no user
// code: the codes of a hello are trimmed).
const QString kOwnWriter = QStringLiteral("\n登录");
// How long a login may wait for the database (its answer comes within 5 s).
constexpr qint64 kLoginWaitMs = 4000;
// How long the renewal of a valid token may wait for the write lock.
constexpr qint64 kRenewWaitMs = 150;

QString canonical(const QString &file)
{
    // A PostgreSQL database is named by its address (never with a password).
    if (Dialect::IsPostgres(file))
        return Dialect::Display(file);
    const QFileInfo fi(file);
    const QString c = fi.canonicalFilePath();
    return c.isEmpty() ? fi.absoluteFilePath() : c;
}

// A user code as the log shows it: short, printable.
QString logged(const QString &code)
{
    QString out = code.left(32);
    for (QChar &c : out)
        if (!c.isPrint())
            c = u'?';
    return out + (code.size() > 32 ? QStringLiteral("…") : QString());
}

// What the users table says of a code and a password.
struct TAccountCheck {
    bool match = false;      // the code's password
    bool disabled = false;
    bool upgrade = false;    // stored as plain text
    QString stored;
    QString name;
};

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

// The server's own writes at a login: on SQLite in their turn among the
// clients' writers (then they wait only for writers outside the server),
// every wait within the login's deadline. False when not done in time.
bool serverWrite(TServerShared &shared, const std::atomic<bool> &stop, TLoginReader::TWrite what,
                 const QStringList &values, const TLoginWait &wait)
{
    if (Dialect::IsPostgres(shared.databaseFile))
        return shared.reader->Write(what, values, wait);
    if (!shared.writers.Enter(kOwnWriter, 0, wait.deadline - TConnectionGuard::Now(), &stop))
        return false;
    struct TLeave {
        TWriteQueue &q;
        ~TLeave() { q.Leave(); }
    } leave{shared.writers};
    return shared.reader->Write(what, values, wait);
}

// A place for a session of the user who gave the right password: the refusal, or an empty text.
QString admit(TServerShared &shared, const QString &user)
{
    const TServerConfig &config = shared.config;
    QMutexLocker lock(&shared.mutex);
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

// Who logs in, from where, with which password.
struct TLoginOf {
    const QString &user;
    const QString &peer;
    const QString &password;
};

// What a good login writes once its place is taken: the hash of a password
// row still in plain text, and its token, renewed (tokenHash: the valid one it
// carries) or new. The new token, or an empty text (the log says why when one
// was due but could not be written within the login's deadline).
QString loginWrites(TServerShared &shared, const std::atomic<bool> &stop, const TLoginWait &wait, const TLoginOf &who,
                    const TAccountCheck &account, const QString &tokenHash, const QDateTime &tokenExpires,
                    const QDateTime &now)
{
    const TServerConfig &config = shared.config;
    const QString &user = who.user;
    const bool tokenValid = !tokenHash.isEmpty();
    auto ownWrite = [&](TLoginReader::TWrite what, const QStringList &values, const TLoginWait &w) {
        return serverWrite(shared, stop, what, values, w);
    };
    // The server's own writes wait for the write lock within the login's
    // deadline; the token is written before the login is answered.
    const QDateTime expires = now.addDays(config.loginTokenDays);
    try {
        // A plain-text password row becomes a hash at its first good login.
        if (account.upgrade)
            ownWrite(TLoginReader::TWrite::UpgradePassword, {Password::Hash(who.password), user, account.stored}, wait);
    } catch (const TDbError &) {
    }
    QString issued;
    QString why;
    try {
        if (tokenValid) {
            // A token still valid is renewed at most once a day (a login
            // within a day of the last renewal writes nothing), and only when
            // the lock is free soon: the workstation that carries it never
            // waits on another's save.
            const TLoginWait soon{std::min(wait.deadline, TConnectionGuard::Now() + kRenewWaitMs), wait.stop};
            if (tokenExpires < expires.addDays(-1))
                ownWrite(TLoginReader::TWrite::RenewToken, {tokenHash, LoginToken::Moment(expires)}, soon);
        } else {
            issued = LoginToken::New();
            if (!ownWrite(TLoginReader::TWrite::IssueToken,
                          {LoginToken::Hash(issued), user, LoginToken::Moment(expires), LoginToken::Moment(now),
                           QString::number(config.tokensPerCode)},
                          wait)) {
                issued.clear();
                why = QStringLiteral("写锁或数据库没有及时让出");
            }
        }
    } catch (const TDbError &e) {
        if (!tokenValid) {
            issued.clear();
            why = e.Message();
        }
    }
    if (!tokenValid && issued.isEmpty())
        ServerLog(QStringLiteral("登录成功，但登录令牌没能在登录的时限内写入：用户代码「%1」，地址 %2（%3）；这次登录没有令牌")
                      .arg(logged(user), who.peer, why));
    return issued;
}
} // namespace

QVariantMap TServerSession::hello(const QVariantMap &request)
{
    // (While it is answered, this connection is never the one closed to make room: TRequestLoop.)
    // A new hello ends the earlier user's turn: what it left open is undone.
    m_brackets->RollbackAll();
    releaseBracket();
    logOut();
    m_user.clear();
    m_userName.clear();
    QString user, name;
    QVariantMap answer = login(m_shared, request, m_peer, m_stop, &user, &name);
    if (!user.isEmpty()) {
        m_authenticated = true;
        m_loggedIn = true;
        m_user = user;
        m_userName = name;
    }
    return answer;
}

void TServerSession::Adopt(const QString &user, const QString &name)
{
    m_authenticated = true;
    m_loggedIn = true;
    m_user = user;
    m_userName = name;
}

void TServerSession::Release(TServerShared &shared, const QString &user)
{
    QMutexLocker lock(&shared.mutex);
    auto it = shared.sessionsByUser.find(user);
    if (it != shared.sessionsByUser.end() && --*it <= 0)
        shared.sessionsByUser.erase(it);
    --shared.loggedInSessions;
}

QVariantMap TServerSession::login(TServerShared &shared, const QVariantMap &request, const QString &peer,
                                  const std::atomic<bool> &stop, QString *loggedIn, QString *loggedInName)
{
    const TServerConfig &config = shared.config;
    auto refused = [](const QString &text) {
        return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
    };
    // A refusal of the code and password themselves (the client tells it from
    // a failed connection), or of an attempt to be made again later.
    auto refusedLogin = [](const QString &text, bool later = false) {
        QVariantMap answer{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}, {QStringLiteral("refused"), true}};
        if (later)
            answer.insert(QStringLiteral("later"), true);
        return answer;
    };
    if (request.value(QStringLiteral("version")).toInt() != Protocol::Version)
        return refused(QStringLiteral("应用服务器版本不符"));
    const QString user = request.value(QStringLiteral("user")).toString().trimmed();
    const QString password = request.value(QStringLiteral("password")).toString();
    TLoginReader &reader = *shared.reader;
    TLoginLimits &limits = *shared.logins;
    const TLoginWait wait{TConnectionGuard::Now() + kLoginWaitMs, &stop};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto ownWrite = [&](TLoginReader::TWrite what, const QStringList &values, const TLoginWait &w) {
        return serverWrite(shared, stop, what, values, w);
    };

    // The token the workstation carries: valid when the database holds it for
    // this code, unexpired, and its failures here have not voided it. A read
    // the database does not answer is said as such (never taken as no token).
    const QString tokenHash = LoginToken::Hash(request.value(QStringLiteral("token")).toString());
    bool tokenValid = false;
    QDateTime tokenExpires;
    std::optional<TCheckPlace> place;
    if (!tokenHash.isEmpty() && !limits.TokenVoid(tokenHash)) {
        const std::optional<TTokenRow> row = reader.Token(tokenHash, wait);
        TLoginLimits::TPlace at;
        // With its checks running up to its failures, the token counts as none for this hello.
        tokenValid = row && !user.isEmpty() && row->code == user && row->expires > now && limits.AdmitToken(tokenHash, &at);
        if (tokenValid) {
            place.emplace(limits, at);
            tokenExpires = row->expires;
        }
    }
    const QList<TAccountRow> rows = reader.Rows(user, wait);
    // A code of the users table is counted on an entry of its own.
    const bool known = !user.isEmpty() && std::any_of(rows.cbegin(), rows.cend(), [&](const TAccountRow &r) { return r.code == user; });
    // Without a token, the attempt is checked only within the code's and the address's limits.
    if (!tokenValid) {
        TLoginLimits::TPlace at;
        switch (limits.Admit(user, known, peer, &at)) {
        case TLoginLimits::TVerdict::CodeLocked:
            return refusedLogin(kCodeLocked, true);
        case TLoginLimits::TVerdict::TooFrequent:
            return refusedLogin(kTooFrequent, true);
        case TLoginLimits::TVerdict::Check:
            place.emplace(limits, at);
            break;
        }
    }
    // The password's check waits for its place among the few that run at once.
    TPasswordChecks &checks = *shared.checks;
    if (!checks.Enter(tokenValid, wait))
        return refusedLogin(stop ? QStringLiteral("应用服务器正在停止") : kBusy, true);
    const TAccountCheck account = checkAccount(rows, user, password);
    checks.Leave();
    if (!account.match) {
        const TLoginLimits::TFailure f = limits.Failed(user, known, peer, tokenValid ? tokenHash : QString());
        ServerLog(QStringLiteral("登录失败：用户代码「%1」，地址 %2%3（已检查密码 %4 次，其中错误 %5 次）")
                      .arg(logged(user), peer, tokenValid ? QStringLiteral("，带登录令牌") : QString())
                      .arg(limits.Checked())
                      .arg(limits.Wrong()));
        if (f.codeLocked)
            ServerLog(QStringLiteral("用户代码「%1」在 %2 分钟内登录失败 %3 次：没有登录令牌的登录暂被拒绝")
                          .arg(logged(user))
                          .arg(config.lockoutWindowMinutes)
                          .arg(config.lockoutFailures));
        if (f.tokenVoid) {
            ServerLog(QStringLiteral("用户代码「%1」的一个登录令牌失败 %2 次，已作废").arg(logged(user)).arg(config.tokenFailures));
            try {
                ownWrite(TLoginReader::TWrite::VoidToken, {tokenHash}, wait);
            } catch (const TDbError &) {
                // Void here all the same.
            }
        }
        return refusedLogin(kBadLogin);
    }
    place.reset();
    limits.Passed();
    if (account.disabled)
        return refusedLogin(QStringLiteral("该用户已被停用"));
    // The place first: a login refused for want of one writes nothing (a
    // token issued to it would push out those the user's other workstations
    // carry, and each try would take the write lock from the savers). Once
    // taken, the place is the session's; given back should the rest fail.
    if (const QString refusal = admit(shared, user); !refusal.isEmpty())
        return refused(refusal);
    struct TPlaceTaken {
        TServerShared &shared;
        const QString &user;
        bool kept = false;
        ~TPlaceTaken()
        {
            if (!kept)
                TServerSession::Release(shared, user);
        }
    } taken{shared, user};
    const QString issued = loginWrites(shared, stop, wait, {user, peer, password}, account, tokenValid ? tokenHash : QString(),
                                       tokenExpires, now);
    taken.kept = true;
    *loggedIn = user;
    *loggedInName = account.name;
    QVariantMap answer{{QStringLiteral("ok"), true},
                       {QStringLiteral("message"), QString()},
                       {QStringLiteral("database"), canonical(shared.databaseFile)},
                       {QStringLiteral("name"), account.name}};
    if (!issued.isEmpty())
        answer.insert(QStringLiteral("token"), issued);
    return answer;
}

void TServerSession::logOut()
{
    if (m_authenticated && !m_user.isEmpty())
        Release(m_shared, m_user);
    if (m_authenticated)
        m_unauthenticatedSince = TConnectionGuard::Now();   // a socket without a user again
    m_authenticated = false;
    m_loggedIn = false;
}
