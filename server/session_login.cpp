// A session's login: the hello that checks a user's code and password (and
// the login token a workstation carries from its last login) within the
// limits against guessing and floods, and the logging out. A hello is
// refused at once when its limits say so (what can be told before anything
// is read, before it is read); its password's check waits for its place
// among the server's checks (TPasswordChecks) holding no thread, and every
// wait for the database ends at the login's deadline or when the server stops.

#include "serversession.h"

#include "brackets.h"
#include "loginlimits.h"
#include "loginreader.h"
#include "passwordchecks.h"
#include "serverlog.h"
#include "tokenwrites.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"
#include "platform/shell/typednumber.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <algorithm>

namespace {
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kCodeLocked = QStringLiteral("该用户登录失败次数过多，请稍后再试。");
const QString kTooFrequent = QStringLiteral("登录尝试过于频繁，请在 %1 秒后再试。");
const QString kCodeRate = QStringLiteral("该用户登录过于频繁（每分钟最多 %1 次），请在 %2 秒后再试。");
const QString kAddressRate = QStringLiteral("从本机所在的网络地址登录过于频繁（每分钟最多 %1 次），请在 %2 秒后再试。");
const QString kTokenRate = QStringLiteral("本机登录过于频繁（每分钟最多 %1 次），请在 %2 秒后再试。");
const QString kStopping = QStringLiteral("应用服务器正在停止");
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
// carries) or new. The new token, or an empty text; *pending set when it could
// not be written within the login's deadline (the table locked, the database
// quiet): it is written as soon as the table takes it (TTokenWrites), and the
// log says so.
QString loginWrites(TServerShared &shared, const std::atomic<bool> &stop, const TLoginWait &wait, const TLoginOf &who,
                    const TAccountCheck &account, const QString &tokenHash, const QDateTime &tokenExpires,
                    const QDateTime &now, bool *pending)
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
    if (tokenValid) {
        try {
            // A token still valid is renewed at most once a day (a login
            // within a day of the last renewal writes nothing), and only when
            // the lock is free soon: the workstation that carries it never
            // waits on another's save.
            const TLoginWait soon{std::min(wait.deadline, TConnectionGuard::Now() + kRenewWaitMs), wait.stop};
            if (tokenExpires < expires.addDays(-1))
                ownWrite(TLoginReader::TWrite::RenewToken, {tokenHash, LoginToken::Moment(expires)}, soon);
        } catch (const TDbError &) {
        }
        return {};
    }
    const QString issued = LoginToken::New();
    TTokenIssue issue{LoginToken::Hash(issued), user, expires, now, config.tokensPerCode};
    QString why;
    bool written = false;
    try {
        written = ownWrite(TLoginReader::TWrite::IssueToken, issue.Values(), wait);
        if (!written)
            why = QStringLiteral("写锁或数据库没有及时让出");
    } catch (const TDbError &e) {
        why = e.Message();
    }
    shared.logins->TokenValid(issue.hash, user);   // (its next hellos are answered first)
    if (!written) {
        // The workstation has its token all the same, and is told it is not stored yet.
        shared.tokenWrites->Add(issue);
        *pending = true;
        ServerLog(QStringLiteral("登录成功，但登录令牌没能在登录的时限内写入：用户代码「%1」，地址 %2（%3）；令牌已交给工作站，"
                                 "数据库能写入时即写入")
                      .arg(logged(user), who.peer, why));
    }
    return issued;
}

// A refusal (the client takes it as a failed connection).
QVariantMap refused(const QString &text)
{
    return QVariantMap{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}};
}

// A refusal of the code and password themselves (the client tells it from a
// failed connection), or of an attempt to be made again later.
QVariantMap refusedLogin(const QString &text, bool later = false)
{
    QVariantMap answer{{QStringLiteral("ok"), false}, {QStringLiteral("error"), text}, {QStringLiteral("refused"), true}};
    if (later)
        answer.insert(QStringLiteral("later"), true);
    return answer;
}

// A login's failure as a client that has not logged in hears it: the
// program's words alone (the login reader keeps the database's own for the
// server's log), and whether the database could not be reached.
QVariantMap loginError(const TDbError &e)
{
    QVariantMap reply{{QStringLiteral("error"), e.Message()}};
    if (e.Unreached() == TUnreached::Database)
        reply.insert(QStringLiteral("unreachable"), QStringLiteral("database"));
    else if (e.Unreached() == TUnreached::DatabaseBusy)
        reply.insert(QStringLiteral("unreachable"), QStringLiteral("busy"));
    return reply;
}

// A request before a login that is no hello, answered as a session answers
// it (a ping: that the server is alive).
QVariantMap beforeLogin(const QVariantMap &request)
{
    QVariantMap reply;
    if (request.value(QStringLiteral("op")).toString() != Protocol::Op::Ping)
        reply.insert(QStringLiteral("error"), QStringLiteral("请先登录应用服务器"));
    return reply;
}

// A hello on its way to its password's check: what was read for it, and the
// place it took among its code's, address's or token's checks.
struct TLoginCheck {
    QString user;
    QString password;
    QString peer;
    QString tokenHash;    // the valid token it carries (else empty)
    QDateTime tokenExpires;
    QDateTime now;
    QList<TAccountRow> rows;
    bool known = false;   // the users table holds the code
    TLoginWait wait;
    std::optional<TCheckPlace> place;
    TPasswordChecks::TLane lane = TPasswordChecks::TLane::Stranger;
};

// A refusal of the limits, in words, with when to try again (retryMs); none for Check.
std::optional<QVariantMap> limitRefusal(TLoginLimits::TVerdict verdict, const TServerConfig &config, qint64 retryMs = 0)
{
    const qint64 seconds = qMax<qint64>(1, (retryMs + 999) / 1000);
    QVariantMap answer;
    switch (verdict) {
    case TLoginLimits::TVerdict::Check:
    case TLoginLimits::TVerdict::TokenVoid:
        return std::nullopt;
    case TLoginLimits::TVerdict::CodeLocked:
        answer = refusedLogin(kCodeLocked, true);
        break;
    case TLoginLimits::TVerdict::TooFrequent:
        answer = refusedLogin(kTooFrequent.arg(seconds), true);
        break;
    case TLoginLimits::TVerdict::CodeRate:
        answer = refusedLogin(kCodeRate.arg(config.goodLoginsPerCode).arg(seconds), true);
        break;
    case TLoginLimits::TVerdict::AddressRate:
        answer = refusedLogin(kAddressRate.arg(config.goodLoginsPerAddress).arg(seconds), true);
        break;
    case TLoginLimits::TVerdict::TokenRate:
        answer = refusedLogin(kTokenRate.arg(config.goodLoginsPerCode).arg(seconds), true);
        break;
    }
    // (When to try again, for a program that tries by itself.)
    if (retryMs > 0)
        answer.insert(QStringLiteral("retryAfter"), seconds);
    return answer;
}

// A locked code's hello that carries a token this server has not seen: the
// code's valid tokens are read (once in TokenReadMs for the code); true when
// the token is among them. Else, or when they were read lately, the hello is
// refused as its code's, unread, and its address put off for the code.
bool lockedCodesToken(TServerShared &shared, const TLoginCheck &c, const QString &tokenHash)
{
    TLoginLimits &limits = *shared.logins;
    if (limits.TokenReadDue(c.user)) {
        const QString now = LoginToken::Moment(c.now);
        for (const QString &hash : shared.reader->CodeTokens(c.user, now, shared.config.tokensPerCode, c.wait))
            limits.TokenValid(hash, c.user);
        if (limits.TokenSeenValid(tokenHash, c.user))
            return true;
    }
    limits.TokenRefused(c.user, true, c.peer);
    return false;
}

// A hello up to its password's check: its answer when it ends before it,
// else (*check set) what the check needs. Throws TDbError (the database
// could not be read in time).
QVariantMap loginStart(TServerShared &shared, const QVariantMap &request, const QString &peer,
                       const std::atomic<bool> &stop, std::unique_ptr<TLoginCheck> *check)
{
    const TServerConfig &config = shared.config;
    if (TypedNumber::Whole(request.value(QStringLiteral("version"))) != qint64(Protocol::Version))
        return refused(QStringLiteral("应用服务器版本不符"));
    auto c = std::make_unique<TLoginCheck>();
    c->user = request.value(QStringLiteral("user")).toString().trimmed();
    c->password = request.value(QStringLiteral("password")).toString();
    c->peer = peer;
    c->wait = TLoginWait{TConnectionGuard::Now() + kLoginWaitMs, &stop};
    c->now = QDateTime::currentDateTimeUtc();
    TLoginReader &reader = *shared.reader;
    TLoginLimits &limits = *shared.logins;
    const QString &user = c->user;

    // What the limits can tell before anything is read: a token past its own
    // good logins of the minute; without a valid token, a code or an address
    // past its good logins of the minute, a locked code, an address put off
    // for the code by its failures.
    const QString tokenHash = LoginToken::Hash(request.value(QStringLiteral("token")).toString());
    qint64 retry = 0;
    const TLoginLimits::TVerdict screened = limits.Screen(user, peer, tokenHash, &retry);
    if (auto refusal = limitRefusal(screened, config, retry))
        return *refusal;

    // The token the workstation carries: valid when the database holds it for
    // this code, unexpired, and its failures here have not voided it (or when
    // it waits to be written). A read the database does not answer is said as
    // such (never taken as no token).
    bool tokenRefused = false;
    bool rowsRead = false;
    if (!tokenHash.isEmpty() && !limits.TokenVoid(tokenHash)) {
        std::optional<TTokenRow> row;
        if (const auto waiting = shared.tokenWrites->Find(tokenHash)) {
            row = TTokenRow{waiting->code, waiting->expires};
        } else if (!limits.TokenSeenValid(tokenHash, user) && limits.Locked(user)) {
            if (!lockedCodesToken(shared, *c, tokenHash))
                return *limitRefusal(TLoginLimits::TVerdict::CodeLocked, config);
        }
        if (!row) {
            // (The users' rows of the code come with it: one round trip for both.)
            row = reader.TokenAndRows(tokenHash, user, &c->rows, c->wait);
            rowsRead = true;
        }
        if (row && row->expires > c->now)
            limits.TokenValid(tokenHash, row->code);   // (its next hellos are answered first)
        else
            limits.TokenInvalid(tokenHash);
        if (row && !user.isEmpty() && row->code == user && row->expires > c->now) {
            TLoginLimits::TPlace at;
            const TLoginLimits::TVerdict verdict = limits.AdmitToken(tokenHash, user, peer, &at, &retry);
            if (verdict == TLoginLimits::TVerdict::Check) {
                c->place.emplace(limits, at);
                c->tokenHash = tokenHash;
                c->tokenExpires = row->expires;
                c->lane = TPasswordChecks::TLane::Token;
            } else if (auto refusal = limitRefusal(verdict, config, retry)) {
                return *refusal;
            }
        }
        tokenRefused = c->tokenHash.isEmpty();
    }
    if (!rowsRead)
        c->rows = reader.Rows(user, c->wait);
    // A code of the users table is counted on an entry of its own (as the table compares it: exactly).
    c->known = !user.isEmpty() && std::any_of(c->rows.cbegin(), c->rows.cend(), [&](const TAccountRow &r) { return r.code == user; });
    // Without a token, the attempt is checked only within the code's and the address's limits.
    if (c->tokenHash.isEmpty()) {
        TLoginLimits::TPlace at;
        const TLoginLimits::TVerdict verdict = limits.Admit(user, c->known, peer, &at, &retry);
        if (auto refusal = limitRefusal(verdict, config, retry))
            return *refusal;
        c->place.emplace(limits, at);
        c->lane = limits.Known(peer) ? TPasswordChecks::TLane::Known : TPasswordChecks::TLane::Stranger;
        // A token that is none of this code's puts its address's next tries
        // for the code without a valid one off (this one is checked: a
        // workstation whose token expired logs in with its password).
        if (tokenRefused)
            limits.TokenRefused(user, c->known, peer);
    }
    *check = std::move(c);
    return {};
}

// A hello's check once its place came (placed; else it did not in time), and
// what follows: the answer; *loggedIn and *loggedInName set when its user
// logged in (admitted: counted among the user's sessions).
QVariantMap loginFinish(TServerShared &shared, TLoginCheck &check, bool placed, const std::atomic<bool> &stop,
                        QString *loggedIn, QString *loggedInName)
{
    const TServerConfig &config = shared.config;
    if (!placed)
        return refusedLogin(stop ? kStopping : kBusy, true);
    TLoginLimits &limits = *shared.logins;
    const QString &user = check.user;
    const QString &peer = check.peer;
    const bool tokenValid = !check.tokenHash.isEmpty();
    // The check itself; its place goes back at once (what follows waits for
    // the database, not for the processor).
    const double began = TPasswordChecks::ThreadCpuMs();
    const TAccountCheck account = checkAccount(check.rows, user, check.password);
    shared.checks->Leave(check.lane, TPasswordChecks::ThreadCpuMs() - began);
    if (!account.match) {
        const TLoginLimits::TFailure f = limits.Failed(user, check.known, peer, check.tokenHash);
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
            shared.tokenWrites->Drop(check.tokenHash);   // (one still waiting to be written never is)
            try {
                serverWrite(shared, stop, TLoginReader::TWrite::VoidToken, {check.tokenHash}, check.wait);
            } catch (const TDbError &) {
                // Void here all the same.
            }
        }
        check.place.reset();
        return refusedLogin(kBadLogin);
    }
    limits.Passed(user, peer, check.tokenHash);   // (counted before its check's place goes)
    check.place.reset();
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
    bool pending = false;
    const QString issued = loginWrites(shared, stop, check.wait, {user, peer, check.password}, account, check.tokenHash,
                                       check.tokenExpires, check.now, &pending);
    taken.kept = true;
    *loggedIn = user;
    *loggedInName = account.name;
    QVariantMap answer{{QStringLiteral("ok"), true},
                       {QStringLiteral("message"), QString()},
                       {QStringLiteral("database"), canonical(shared.databaseFile)},
                       {QStringLiteral("name"), account.name}};
    if (!issued.isEmpty())
        answer.insert(QStringLiteral("token"), issued);
    // (Not stored yet: the workstation says so; it is written as soon as the table takes it.)
    if (pending)
        answer.insert(QStringLiteral("tokenPending"), true);
    return answer;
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
    // A session's own hello: its thread is the session's, and waits for the check's place.
    std::unique_ptr<TLoginCheck> check;
    const QVariantMap answer = loginStart(shared, request, peer, stop, &check);
    if (!check)
        return answer;
    const bool placed = shared.checks->Enter(check->lane, TLoginLimits::AddressKey(peer).toUtf8(), check->wait);
    return loginFinish(shared, *check, placed, stop, loggedIn, loggedInName);
}

bool TServerSession::WriteWaitingToken(TServerShared &shared, const TTokenIssue &issue, bool erase, const TLoginWait &wait)
{
    static const std::atomic<bool> never{false};
    const std::atomic<bool> &stop = wait.stop ? *wait.stop : never;
    if (erase)
        return serverWrite(shared, stop, TLoginReader::TWrite::VoidToken, {issue.hash}, wait);
    return serverWrite(shared, stop, TLoginReader::TWrite::IssueToken, issue.Values(), wait);
}

QByteArray TServerSession::BusyAnswer(const QByteArray &frame, const TServerConfig &config)
{
    QVariantMap reply = refusedLogin(kBusy, true);
    try {
        const QVariant v = Protocol::ParseJson(QByteArray::fromRawData(frame.constData() + 4, frame.size() - 4),
                                               config.maxDepth, config.maxElements);
        reply.insert(QStringLiteral("id"), v.toMap().value(QStringLiteral("id")));
    } catch (const TDbError &) {
    }
    return Protocol::Encode(reply);
}

TFirstLook TServerSession::LookAtFirst(TServerShared &shared, const QByteArray &frame, const QString &peer)
{
    TFirstLook look;
    TLoginLimits &limits = *shared.logins;
    look.lane = limits.Known(peer) ? 1 : 2;
    if (frame.size() > TFirstLook::Small)
        return look;   // (a hello is small: a larger frame is read only by the thread that answers it)
    QVariantMap request;
    try {
        const QVariant v = Protocol::ParseJson(QByteArray::fromRawData(frame.constData() + 4, frame.size() - 4),
                                               shared.config.maxDepth, shared.config.maxElements);
        if (v.typeId() != QMetaType::QVariantMap) {
            look.drop = true;
            return look;
        }
        request = v.toMap();
    } catch (const TDbError &) {
        look.drop = true;
        return look;
    }
    QVariantMap reply;
    const bool hello = request.value(QStringLiteral("op")).toString() == Protocol::Op::Hello;
    if (!hello) {
        reply = beforeLogin(request);
    } else {
        const QString hash = LoginToken::Hash(request.value(QStringLiteral("token")).toString());
        const QString user = request.value(QStringLiteral("user")).toString().trimmed();
        const bool validToken = limits.TokenSeenValid(hash, user);
        qint64 retry = 0;
        if (TypedNumber::Whole(request.value(QStringLiteral("version"))) != qint64(Protocol::Version))
            reply = refused(QStringLiteral("应用服务器版本不符"));
        else if (const TLoginLimits::TVerdict v = limits.Screen(user, peer, hash, &retry);
                 auto refusal = limitRefusal(v, shared.config, retry))
            reply = *refusal;
        else
            look.lane = validToken ? 0 : look.lane;
    }
    if (!reply.isEmpty() || !hello) {
        reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
        look.answer = Protocol::Encode(reply);
        look.hello = hello;
    }
    return look;
}

void TServerSession::FirstFrame(TServerShared &shared, const QByteArray &frame, const QString &peer,
                                const std::atomic<bool> &stop, const std::function<void(TFirstHello &&)> &done)
{
    const TServerConfig &config = shared.config;
    QVariantMap request;
    try {
        const QVariant v = Protocol::ParseJson(QByteArray::fromRawData(frame.constData() + 4, frame.size() - 4),
                                               config.maxDepth, config.maxElements);
        if (v.typeId() != QMetaType::QVariantMap)
            return done({});   // not our protocol: the connection is dropped, as a session drops it
        request = v.toMap();
    } catch (const TDbError &) {
        return done({});
    }
    const QVariant id = request.value(QStringLiteral("id"));
    auto answered = [id](QVariantMap reply, bool hello) {
        reply.insert(QStringLiteral("id"), id);
        TFirstHello first;
        first.answer = Protocol::Encode(reply);
        first.hello = hello;
        return first;
    };
    if (request.value(QStringLiteral("op")).toString() != Protocol::Op::Hello)
        return done(answered(beforeLogin(request), false));
    std::shared_ptr<TLoginCheck> check;
    QVariantMap reply;
    try {
        std::unique_ptr<TLoginCheck> made;
        reply = loginStart(shared, request, peer, stop, &made);
        check = std::move(made);
    } catch (const TDbError &e) {
        reply = loginError(e);
    } catch (const std::exception &) {
        reply = loginError(TDbError(kBusy));
    }
    if (!check)
        return done(answered(reply, true));
    // The check is made on a thread of the server's once its place comes; till then this hello holds none.
    const TPasswordChecks::TLane lane = check->lane;
    const bool taken = shared.checks->Submit(lane, TLoginLimits::AddressKey(peer).toUtf8(), check->wait.deadline,
                                             [&shared, &stop, check, answered, done](bool placed) {
        TFirstHello first;
        QVariantMap reply;
        try {
            reply = loginFinish(shared, *check, placed, stop, &first.user, &first.name);
        } catch (const TDbError &e) {
            reply = loginError(e);
        } catch (const std::exception &) {
            reply = loginError(TDbError(kBusy));
        }
        TFirstHello answer = answered(reply, true);
        answer.user = first.user;
        answer.name = first.name;
        done(std::move(answer));
    });
    if (!taken)
        done(answered(refusedLogin(kBusy, true), true));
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
