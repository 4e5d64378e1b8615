// TADOConnection's statements sent together (adoconnection.h): the pipeline
// of a batch, the writes left for later (sent with the statement after them),
// the reads answered ahead, the statements one after another where there is
// no pipeline, the count of a transaction's round trips and the hooks told of
// a commit.

#include "platform/dataset/adoconnection.h"

#include "platform/dataset/dialect.h"
#include "platform/dataset/ownerthread.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/statementsavepoints.h"

#include <QMutex>
#include <atomic>
#include <QSqlError>
#include <QSqlField>
#include <utility>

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

void TADOConnection::sendLater()
{
    if (m_later.isEmpty() || !m_inTrans)
        return;
    pipeline(std::exchange(m_later, {}));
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

bool TADOConnection::leaveForLaterOnCaller(const TBatchStatement &st)
{
    return onCallerThread([&] {
        if (!m_inTrans || !m_pipelining || StatementSavepoints::Held(*this))
            return false;
        runHook(m_hook);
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
    if (any)
        any(*this);
    if (m_committedHook)
        m_committedHook();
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
