#include "serversession.h"

#include "brackets.h"
#include "methods.h"
#include "providers.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"

#include <QAtomicInt>
#include <algorithm>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpSocket>
#include <QTimer>

namespace {
QAtomicInt g_sessionCounter;

const QString kTimedOut = QStringLiteral("语句执行超时，已取消并回滚");
const QString kBracketExpired = QStringLiteral("事务保持时间过长，已由应用服务器回滚");
const QString kBadLogin = QStringLiteral("用户名或密码不正确");
const QString kLocked = QStringLiteral("登录失败次数过多，该用户已被暂时锁定，请稍后再试");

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
    m_sessionId = QString::number(g_sessionCounter.fetchAndAddRelaxed(1) + 1);
}

TServerSession::~TServerSession()
{
    Stop();
    wait();
}

void TServerSession::run()
{
    const TServerConfig &config = m_shared.config;
    TADOConnection conn(QStringLiteral("AppServer-%1").arg(m_sessionId), m_shared.databaseFile);
    TBrackets brackets(conn);
    m_conn = &conn;
    m_brackets = &brackets;

    QTcpSocket socket;
    bool guarded = false;
    try {
        m_guard.Install(conn);
        guarded = true;
    } catch (const TDbError &) {
    }
    if (guarded && socket.setSocketDescriptor(m_descriptor)) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray buffer;

        // A client that does not log in in time, or stays idle, is dropped.
        QTimer loginTimer, idleTimer, bracketTimer;
        loginTimer.setSingleShot(true);
        idleTimer.setSingleShot(true);
        bracketTimer.setSingleShot(true);
        connect(&loginTimer, &QTimer::timeout, &socket, [&] {
            if (!m_authenticated)
                socket.abort();
        });
        connect(&idleTimer, &QTimer::timeout, &socket, [&] { socket.abort(); });
        // A bracket held open too long is rolled back; the client hears it with its next answer.
        connect(&bracketTimer, &QTimer::timeout, &socket, [&] {
            if (brackets.AnyOpen()) {
                brackets.RollbackAll();
                m_notice = kBracketExpired;
            }
        });
        loginTimer.start(config.LoginWithinMs());
        idleTimer.start(config.IdleMs());

        // Requests are answered one after the other, in the order they came.
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
            buffer.append(socket.readAll());
            QVariantMap request;
            try {
                while (!m_stop && socket.state() == QAbstractSocket::ConnectedState
                       && Protocol::TakeFrame(buffer, &request,
                                              quint32(m_authenticated ? config.maxFrameAfterLogin
                                                                      : config.maxFrameBeforeLogin))) {
                    const bool wasOpen = brackets.AnyOpen();
                    socket.write(handle(request, [&socket](QByteArray &&frame) {
                        socket.write(frame);
                        socket.flush();
                    }));
                    socket.flush();   // the answer leaves now, not at the next turn of the loop
                    idleTimer.start(config.IdleMs());
                    if (!brackets.AnyOpen())
                        bracketTimer.stop();
                    else if (!wasOpen || !bracketTimer.isActive())
                        bracketTimer.start(config.BracketMs());
                }
            } catch (const TDbError &) {
                socket.abort();   // not our protocol, or a frame beyond the limit: drop the connection
            }
        });
        connect(&socket, &QTcpSocket::disconnected, &socket, [this] { quit(); });
        connect(&socket, &QTcpSocket::errorOccurred, &socket, [this, &socket] {
            if (socket.state() != QAbstractSocket::ConnectedState)
                quit();
        });
        if (!m_stop && socket.state() == QAbstractSocket::ConnectedState)
            exec();
        socket.abort();
    } else if (!guarded) {
        socket.setSocketDescriptor(m_descriptor);
        socket.abort();
    }
    // Whatever the client left open is undone; the goods codes it held go back.
    brackets.RollbackAll();
    {
        QMutexLocker lock(&m_shared.mutex);
        m_shared.goodsCodes.remove(m_sessionId);
    }
    m_guard.Remove();
    conn.Close();
    m_brackets = nullptr;
    m_conn = nullptr;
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
    if (m_guard.timedOut) {
        // Interrupted: what the statement's transaction held is undone too,
        // and rows already sent of an open do not count.
        m_guard.timedOut = false;
        m_brackets->RollbackAll();
        reply = errorReply(kTimedOut);
    }
    reply.insert(QStringLiteral("id"), id);
    return Protocol::Encode(reply);
}

qint64 TServerSession::streamRows(const QString &sql, const QVariantMap &values, const QVariant &id, const TSend &send)
{
    // Through the connection: the statement as the database reads it, guarded as every other.
    // Prepared anew for each open: the SQLite driver cannot take a kept "select *"
    // statement whose table has gained a column since (its answer grows).
    QSqlQuery q = m_conn->Query(sql, values);
    auto failed = [&q] {
        const QSqlError e = q.lastError();
        return TDbError(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    };
    const QSqlRecord record = q.record();
    const int columns = record.count();
    const bool respell = !m_conn->IsSqlite();   // PostgreSQL answers names in lower case
    QStringList fields;
    fields.reserve(columns);
    for (int i = 0; i < columns; ++i)
        fields << (respell ? Dialect::ColumnSpelling(record.fieldName(i), sql) : record.fieldName(i));
    send(Protocol::EncodeResultHead(id, fields));
    Protocol::TRowChunks chunks(send);
    while (q.next()) {
        chunks.BeginRow();
        for (int i = 0; i < columns; ++i)
            chunks.Cell(q.value(i));
        chunks.EndRow();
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
    m_authenticated = false;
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
    const QString key = user.toLower();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    {
        QMutexLocker lock(&m_shared.mutex);
        const auto it = m_shared.failures.constFind(key);
        if (it != m_shared.failures.constEnd() && it->lockedUntil.isValid() && it->lockedUntil > now)
            return refusedLogin(kLocked);
    }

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
        int failures = 0;
        {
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
            failures = int(f.recent.size());
            if (failures >= config.lockoutFailures) {
                f.lockedUntil = now.addSecs(60 * config.lockoutMinutes);
                f.recent.clear();
            }
        }
        // Each failure waits longer before it is answered.
        qint64 delay = config.loginDelayMs;
        for (int i = 1; i < failures && delay < config.loginDelayMaxMs; ++i)
            delay *= 2;
        delay = qMin<qint64>(delay, config.loginDelayMaxMs);
        if (delay > 0)
            QThread::msleep(quint64(delay));
        return refusedLogin(kBadLogin);
    }
    if (disabled)
        return refusedLogin(QStringLiteral("该用户已被停用"));
    if (upgrade) {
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
        m_guard.SetBusyTimeout(TConnectionGuard::DefaultBusyTimeout);
    }
    {
        QMutexLocker lock(&m_shared.mutex);
        m_shared.failures.remove(key);
    }
    m_authenticated = true;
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
            QVariantMap values = params;
            values.remove(QStringLiteral("sql"));
            if (op == Protocol::Op::Open)
                return QVariantMap{{QStringLiteral("end"), m_guard.ReadOnly([&] {
                                        return streamRows(sql, values, request.value(QStringLiteral("id")), send);
                                    })}};
            return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, values)}};
        }
        const QVariantMap bound = bindings(sql, params, ctx);
        if (op == Protocol::Op::Open)
            return QVariantMap{{QStringLiteral("end"), streamRows(sql, bound, request.value(QStringLiteral("id")), send)}};
        return QVariantMap{{QStringLiteral("rowsAffected"), m_conn->Execute(sql, bound)}};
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
        method->method(ctx, args);
        return QVariantMap{{QStringLiteral("args"), args}};
    }
    throw TDbError(QStringLiteral("应用服务器不认识请求 %1").arg(op));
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
    return TLocalProvider::ApplyOn(*m_conn, p.def, delta, maxErrors);
}
