// TADOConnection's statements sent together (adoconnection.h): the pipeline
// of a batch, the writes left for later (sent with the statement after them),
// the reads answered ahead, the statements one after another where there is
// no pipeline, the count of a transaction's round trips and the hooks told of
// a commit.

#include "platform/dataset/adoconnection.h"

#include "platform/dataset/dialect.h"
#include "platform/dataset/keptstatements.h"
#include "platform/dataset/ownerthread.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/statementsavepoints.h"

#include <QMutex>
#include <atomic>
#include <QSqlError>
#include <QSqlField>
#include <utility>

namespace {
// PostgreSQL's code for a session it ended for idling inside its transaction.
constexpr char kIdleInTransactionEnded[] = "25P03";

QString errorText(const QSqlError &e)
{
    const QString t = e.databaseText().isEmpty() ? e.text() : e.databaseText();
    return t.trimmed();
}
} // namespace

bool TADOConnection::sendPipeline(const QList<TBatchStatement> &batch, QList<TBatchAnswer> *got, QSqlError *e,
                                  int *failedAt)
{
    QStringList sql;
    QList<QVariantMap> params;
    QList<QVariantList> inOrder;
    for (const TBatchStatement &st : batch) {
        sql << Dialect::Translate(m_kind, st.sql);
        params << st.params;
        inOrder << st.values;
    }
    return PgDriver::RunPipeline(db(), sql, params, inOrder, got, e, failedAt);
}

QList<TBatchAnswer> TADOConnection::pipeline(const QList<TBatchStatement> &batch)
{
    QList<TBatchAnswer> got;
    QSqlError e;
    int failedAt = -1;
    if (!sendPipeline(batch, &got, &e, &failedAt)) {
        // No statement savepoint undoes part of a pipeline: the transaction is spoiled.
        m_stmtSavepoint = false;
        Fail(e);
    }
    return got;
}

namespace {
QString readKey(const QString &sql, const QVariantMap *byName, const QVariantList *inOrder)
{
    QString key = sql;
    auto add = [&key](const QVariant &v) {
        key += QChar(0x1f) + QString::fromLatin1(v.typeName() ? v.typeName() : "") + QChar(0x1e) + v.toString();
    };
    if (byName)
        for (auto it = byName->cbegin(); it != byName->cend(); ++it) {
            key += QChar(0x1d) + (it.key().startsWith(QLatin1Char(':')) ? it.key().mid(1) : it.key());
            add(it.value());
        }
    if (inOrder)
        for (const QVariant &v : *inOrder)
            add(v);
    return key;
}
} // namespace

void TADOConnection::commitWithLater()
{
    // The writes left for later and the commit in one pipeline, the reads
    // after the commit (TReadsAfterCommit) behind it.
    QList<TBatchStatement> batch = std::exchange(m_later, {});
    // These writes change one document's rows by their keys. PostgreSQL would
    // plan the larger of them afresh at every save (a plan for the values
    // looks cheaper on paper than the kept one, and runs no faster), which
    // took longer than running them: they run on the plan kept for the text.
    if (m_kind == Dialect::Kind::Postgres && !batch.isEmpty())
        batch.prepend(TBatchStatement{QStringLiteral("SET LOCAL plan_cache_mode = force_generic_plan"), {}, {}});
    batch << TBatchStatement{QStringLiteral("COMMIT"), {}, {}};
    const qsizetype commitAt = batch.size() - 1;
    const QList<TBatchStatement> after = std::exchange(m_readsAfterCommit, {});
    batch << after;
    QList<TBatchAnswer> got;
    QSqlError e;
    int failedAt = -1;
    if (!sendPipeline(batch, &got, &e, &failedAt) && got.size() <= commitAt && failedAt <= commitAt) {
        // The commit may have gone before the connection broke: not known,
        // unless a write before it failed or was not sent.
        if ((cut() || Dialect::IsConnectionLost(e.nativeErrorCode(), errorText(e)))
            && (failedAt < 0 || failedAt == commitAt))
            lostCommit(e);
        rollbackHere();   // a write or the commit refused: nothing of the transaction is kept
        if (failedAt == commitAt)
            throw TDbError(QStringLiteral("无法提交事务：%1").arg(errorText(e)), e.nativeErrorCode());
        Fail(e);
    }
    // Committed (a read after it that failed, or a connection that broke
    // after the commit's answer, is met again where that read is made).
    ++m_commits;
    countTrips(false);
    ended();
    for (qsizetype i = 0; i < after.size() && commitAt + 1 + i < got.size(); ++i) {
        const TBatchStatement &r = after[i];
        m_keptAfterCommit << readKey(r.sql, r.values.isEmpty() ? &r.params : nullptr,
                                     r.values.isEmpty() ? nullptr : &r.values);
        m_readAhead.insert(m_keptAfterCommit.last(), got[commitAt + 1 + i]);
    }
    committedHooks();
}

void TADOConnection::lostCommit(const QSqlError &e)
{
    // The database ended the session while it sat idle inside its transaction
    // (its idle-in-transaction limit): that was before the commit came, so
    // nothing was written; said as the connection lost, the result known.
    if (!cut() && e.nativeErrorCode() == QLatin1String(kIdleInTransactionEnded))
        lost(errorText(e), e.nativeErrorCode());
    const QString text = cut() ? QStringLiteral("等待数据库服务器的回答超时") : errorText(e);
    ended();
    KeptStatements::Drop(this);
    closeDb();
    ++m_unreachedCount;
    ++m_unknownCommits;
    throw TDbError::Unreachable(TUnreached::Database,
                                QStringLiteral("提交事务时与数据库服务器的连接已断开（%1）").arg(text),
                                e.nativeErrorCode())
        .SetResultUnknown();
}

void TADOConnection::sendLater()
{
    if (m_later.isEmpty() || !m_inTrans)
        return;
    pipeline(std::exchange(m_later, {}));
}


void TADOConnection::keepReadsAhead(const QList<TBatchStatement> &reads, const QList<TBatchAnswer> &answers)
{
    m_readAhead.clear();
    for (qsizetype i = 0; i < reads.size() && i < answers.size(); ++i) {
        const TBatchStatement &r = reads[i];
        m_readAhead.insert(readKey(r.sql, r.values.isEmpty() ? &r.params : nullptr, r.values.isEmpty() ? nullptr : &r.values),
                           answers[i]);
    }
}

std::optional<TSqlRows> TADOConnection::readAhead(const QString &sql, const QVariantMap *byName,
                                                  const QVariantList *inOrder)
{
    if (m_readAhead.isEmpty())
        return std::nullopt;
    const auto it = m_readAhead.constFind(readKey(sql, inOrder ? nullptr : byName, inOrder));
    if (it == m_readAhead.cend()) {
        // Anything but a read may change what the reads ahead answered.
        if (!sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive))
            m_readAhead.clear();
        return std::nullopt;
    }
    TSqlRows rows = answerRows(*it);
    m_readAhead.erase(it);
    return rows;
}

QStringList TADOConnection::readTogetherHere(const QList<TBatchStatement> &all)
{
    openHere();
    if (m_inTrans || !pipelines())
        return {};
    // What is answered ahead already (behind a commit) is not asked again.
    QList<TBatchStatement> reads;
    for (const TBatchStatement &r : all)
        if (!m_readAhead.contains(readKey(r.sql, r.values.isEmpty() ? &r.params : nullptr,
                                          r.values.isEmpty() ? nullptr : &r.values)))
            reads << r;
    if (reads.size() < 2)
        return {};
    // Each read is a statement like any other: the statement hook is asked
    // before it goes (and may refuse it: then nothing is read ahead).
    for (qsizetype i = 0; i < reads.size(); ++i)
        runHook(m_hook);
    QList<TBatchAnswer> got;
    QSqlError e;
    int failedAt = -1;
    if (!sendPipeline(reads, &got, &e, &failedAt)) {
        // The reads that were answered are kept; the one that failed runs
        // again where it is made and fails there, in the caller's words (a
        // connection that broke is closed now: that read finds it so).
        if (Dialect::IsConnectionLost(e.nativeErrorCode(), e.databaseText()) || cut()) {
            try {
                Fail(e);
            } catch (const TDbError &) {
            }
            return {};
        }
    }
    // Kept beside the reads ahead of an enclosing guard (a window's reads at
    // its showing, those of the document it shows then).
    QStringList keys;
    for (qsizetype i = 0; i < reads.size() && i < got.size(); ++i) {
        const TBatchStatement &r = reads[i];
        keys << readKey(r.sql, r.values.isEmpty() ? &r.params : nullptr, r.values.isEmpty() ? nullptr : &r.values);
        m_readAhead.insert(keys.last(), got[i]);
    }
    return keys;
}

bool TADOConnection::dropReadsAhead(const QStringList &keys)
{
    if (!m_inTrans)
        for (const QString &key : keys)
            m_readAhead.remove(key);
    return true;
}

TADOConnection::TReadsAhead::TReadsAhead(TADOConnection &conn, const QList<TBatchStatement> &reads) : m_conn(conn)
{
    try {
        m_kept = m_conn.readTogether(reads);
    } catch (const TDbError &) {
        // (the first read made finds the database as it is, and says so)
    }
}

TADOConnection::TReadsAhead::~TReadsAhead()
{
    if (m_kept.isEmpty())
        return;
    try {
        m_conn.dropReadsAheadOf(m_kept);
    } catch (...) {
    }
}

// A read answered ahead and a write left for later send nothing and wait for
// nothing: they are done on the thread that asks for them, holding the
// connection as a call holds it, which spares two hand-overs to the
// connection's thread and back each (a receipt's save made a dozen of them
// between its two round trips, under the write lock). Not while a call runs
// or waits: then the call's way, which refuses a second call.
bool TADOConnection::onCallerThread(const std::function<bool()> &work)
{
    if (!m_owner || m_owner->IsCurrent() || !m_owner->TryHold())
        return false;
    struct TRelease {
        TOwnerThread *owner;
        ~TRelease() { owner->Release(); }
    } release{m_owner.get()};
    return work();
}

std::optional<TSqlRows> TADOConnection::readAheadOnCaller(const QString &sql, const QVariantMap *byName,
                                                          const QVariantList *inOrder)
{
    std::optional<TSqlRows> rows;
    onCallerThread([&] {
        if (m_readAhead.isEmpty())
            return false;
        rows = readAhead(sql, inOrder ? nullptr : byName, inOrder);
        return rows.has_value();
    });
    return rows;
}

bool TADOConnection::leaveForLaterOnCaller(const TBatchStatement &st, bool keepReads)
{
    return onCallerThread([&] {
        if (!m_inTrans || !m_pipelining || StatementSavepoints::Held(*this))
            return false;
        runHook(m_hook);
        if (!keepReads)
            m_readAhead.clear();
        m_later << st;
        return true;
    });
}

TSqlRows TADOConnection::answerRows(const TBatchAnswer &answer)
{
    TSqlRows rows;
    for (const QString &f : answer.fields) {
        const QVariant first = answer.rows.isEmpty() ? QVariant() : answer.rows.first().value(rows.m_record.count());
        rows.m_record.append(QSqlField(f, first.metaType()));
    }
    rows.m_recordRead = true;
    rows.m_rows = answer.rows;
    rows.m_affected = answer.affected;
    return rows;
}

QList<TBatchAnswer> TADOConnection::runBatchHere(const QList<TBatchStatement> &batch)
{
    openHere();
    if (batch.isEmpty())
        return {};
    if (!m_inTrans)
        return beginWith(batch, true);
    m_readAhead.clear();
    if (!pipelines())
        return runInTurn(batch);
    before();   // the statement hook, and a statement savepoint of an ended hold released
    for (qsizetype i = 1; i < batch.size(); ++i)
        runHook(m_hook);
    // The writes left for later go first, in the same pipeline.
    const QList<TBatchStatement> later = std::exchange(m_later, {});
    QList<TBatchAnswer> answers = pipeline(later + batch);
    answers.erase(answers.begin(), answers.begin() + qMin(later.size(), answers.size()));
    return answers;
}

std::optional<TSqlRows> TADOConnection::withLater(const TBatchStatement &st)
{
    if (m_later.isEmpty() || !m_inTrans || !pipelines())
        return std::nullopt;
    const QList<TBatchAnswer> answers = runBatchHere({st});
    return answerRows(answers.value(0));
}

namespace {
QMutex g_anyCommittedMutex;
std::function<void(TADOConnection &)> g_anyCommitted;
} // namespace

void TADOConnection::SetAnyCommittedHook(std::function<void(TADOConnection &)> hook)
{
    QMutexLocker lock(&g_anyCommittedMutex);
    g_anyCommitted = std::move(hook);
}

namespace {
std::atomic<bool> g_anyStatementOn{false};
QMutex g_anyStatementMutex;
TADOConnection::TStatementHook g_anyStatement;
} // namespace

void TADOConnection::SetAnyStatementHook(TStatementHook hook)
{
    QMutexLocker lock(&g_anyStatementMutex);
    g_anyStatementOn.store(bool(hook));
    g_anyStatement = std::move(hook);
}

void TADOConnection::noteStatement(const QString &sql, bool next) const
{
    if (!g_anyStatementOn.load(std::memory_order_relaxed))
        return;
    TStatementHook hook;
    {
        QMutexLocker lock(&g_anyStatementMutex);
        hook = g_anyStatement;
    }
    if (hook)
        hook(*this, sql, next ? m_transSerial + 1 : m_inTrans ? m_transSerial : 0);
}

void TADOConnection::noteStatements(const QList<TBatchStatement> &batch, bool next) const
{
    if (!g_anyStatementOn.load(std::memory_order_relaxed))
        return;
    for (const TBatchStatement &st : batch)
        noteStatement(st.sql, next);
}

void TADOConnection::committedHooks()
{
    std::function<void(TADOConnection &)> any;
    {
        QMutexLocker lock(&g_anyCommittedMutex);
        any = g_anyCommitted;
    }
    try {
        if (any)
            any(*this);
        if (m_committedHook)
            m_committedHook();
    } catch (const TDbError &e) {
        // (A test's commit whose answer it takes away: counted as one that went without it.)
        if (e.ResultUnknown())
            ++m_unknownCommits;
        throw;
    }
}

void TADOConnection::countTrips(bool begin)
{
    if (m_kind != Dialect::Kind::Postgres || !m_open.load())
        return;
    const quint64 n = PgDriver::RoundTrips(db());
    if (begin)
        m_tripsAtBegin = n;
    else
        m_lastTransactionTrips = n >= m_tripsAtBegin ? n - m_tripsAtBegin : 0;
}

QList<TBatchAnswer> TADOConnection::runInTurn(const QList<TBatchStatement> &batch)
{
    QList<TBatchAnswer> out;
    for (const TBatchStatement &st : batch) {
        TSqlRows q = st.values.isEmpty() ? queryHere(st.sql, st.params) : runKeptHere(st.sql, nullptr, &st.values);
        TBatchAnswer a;
        const QSqlRecord &rec = q.record();
        for (int c = 0; c < rec.count(); ++c)
            a.fields << rec.fieldName(c);
        a.affected = q.numRowsAffected();
        a.rows = q.TakeRows();
        out << a;
    }
    return out;
}
