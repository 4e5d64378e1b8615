#include "platform/dataset/pgconnection.h"

#include <QHash>
#include <QSqlQuery>

#include <span>

// The pipelines of the program's own PostgreSQL driver (pgdriver.h).

namespace {

// The rows of a statement that come one by one, gathered into *answer from
// r, the first: libpq keeps the row-by-row mode set for a single statement
// until the connection's next command outside a pipeline, so the first
// statement of a pipeline that follows one answers so. Returns the result
// that ends the rows (the answer's end, or a failure), or nullptr (the
// connection broke, or the wait passed its deadline: *timedOut).
PGresult *gatherRows(TPgDriver *d, PGresult *r, PgDriver::TPipelineAnswer *answer, bool *timedOut)
{
    const PgLib::TFunctions &pq = d->pq();
    const QSql::NumericalPrecisionPolicy precision = d->numericalPrecisionPolicy();
    *answer = PgStatement::AnswerOf(pq, r, precision);
    pq.clear(r);
    while ((r = d->NextResult(false, timedOut)) && pq.resultStatus(r) == PGRES_SINGLE_TUPLE) {
        answer->rows << PgStatement::AnswerOf(pq, r, precision).rows;
        pq.clear(r);
    }
    return r;
}

} // namespace

namespace PgPipeline {

// Sends the pipeline: the kept names to drop first, in a part of their own
// (only outside a transaction, so that a failed drop touches nothing), then
// each statement, by its name where its text is kept prepared (prepared here
// the first time, where the set has room), then the sync. *steps: the answers
// to read, in order. False: the connection did not take it.
bool Send(TPgDriver *d, const TPgStatement *statements, size_t count, std::vector<TPgStep> *steps, int *refusedAt)
{
    if (refusedAt)
        *refusedAt = -1;
    using TKind = TPgStep::Kind;
    const PgLib::TFunctions &pq = d->pq();
    PGconn *c = d->conn();
    TPgPrepared &kept = d->prepared;
    const bool idle = pq.transactionStatus(c) == PQTRANS_IDLE;
    kept.StartPipeline();
    std::vector<QByteArray> names(count);
    std::vector<bool> prepareHere(count, false);
    QHash<QByteArray, QByteArray> newNames;
    for (size_t i = 0; i < count; ++i) {
        const QByteArray &key = statements[i].key;
        names[i] = kept.Find(key);
        if (!names[i].isEmpty())
            continue;
        names[i] = newNames.value(key);
        if (!names[i].isEmpty())
            continue;
        names[i] = kept.Reserve(int(newNames.size()), idle);
        if (!names[i].isEmpty()) {
            newNames.insert(key, names[i]);
            prepareHere[i] = true;
        }
    }
    bool sent = pq.enterPipelineMode(c);
    if (idle) {
        for (const QByteArray &name : kept.TakeDrops()) {
            const QByteArray sql = "DEALLOCATE " + name;
            sent = sent && pq.sendQueryParams(c, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
            steps->push_back({TKind::Drop, -1, name, {}});
        }
        if (!steps->empty()) {
            sent = sent && pq.pipelineSync(c);
            steps->push_back({TKind::Sync});
        }
    }
    for (size_t i = 0; i < count && sent; ++i) {
        if (refusedAt)
            *refusedAt = int(i);
        const TPgStatement &s = statements[i];
        const int n = int(s.params.size());
        if (prepareHere[i]) {
            sent = pq.sendPrepare(c, names[i].constData(), s.text.constData(), n, s.types.data());
            steps->push_back({TKind::Prepare, int(i), names[i], s.key});
        }
        if (names[i].isEmpty())
            sent = sent && pq.sendQueryParams(c, s.text.constData(), n, s.types.data(), s.data.data(), s.lengths.data(),
                                              s.formats.data(), 0);
        else
            sent = sent && pq.sendQueryPrepared(c, names[i].constData(), n, s.data.data(), s.lengths.data(),
                                                s.formats.data(), 0);
        steps->push_back({TKind::Run, int(i)});
    }
    if (sent && refusedAt)
        *refusedAt = -1;   // (a sync refused: every statement may have gone)
    sent = sent && pq.pipelineSync(c);
    steps->push_back({TKind::Sync});
    return sent;
}

// Reads the pipeline's answers by its steps: each statement's into *answers
// up to the first that failed (*failed, at *failedAt); the server skips what
// follows a failure in its part (its answers say so). A kept name counts only
// once its preparation was read as done. False: the wait passed its deadline.
bool Read(TPgDriver *d, const TPgStep *steps, size_t count, QList<TBatchAnswer> *answers, QSqlError *failed,
          int *failedAt)
{
    using TKind = TPgStep::Kind;
    const PgLib::TFunctions &pq = d->pq();
    const QSql::NumericalPrecisionPolicy precision = d->numericalPrecisionPolicy();
    bool timedOut = false;
    for (const TPgStep &step : std::span(steps, count)) {
        PGresult *r = d->NextResult(true, &timedOut);
        // A COPY in a pipeline: refused, the connection given up (nothing
        // after it can be read in its order).
        if (const QSqlError copy = d->TakeRefusedCopy(); copy.isValid() && !failed->isValid()) {
            *failed = copy;
            *failedAt = step.statement;
        }
        if (!r) {
            if (!timedOut && !failed->isValid())
                *failed = d->ConnectionError(QStringLiteral("无法读取数据"));
            break;
        }
        ExecStatusType status = pq.resultStatus(r);
        PgDriver::TPipelineAnswer rowByRow;
        const bool gathered = step.kind == TKind::Run && status == PGRES_SINGLE_TUPLE;
        if (gathered) {
            r = gatherRows(d, r, &rowByRow, &timedOut);
            if (!r) {
                if (!timedOut && !failed->isValid())
                    *failed = d->ConnectionError(QStringLiteral("无法读取数据"));
                break;
            }
            status = pq.resultStatus(r);
        }
        const bool done = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY;
        if ((status == PGRES_PIPELINE_SYNC) != (step.kind == TKind::Sync)) {
            pq.clear(r);
            if (!failed->isValid())
                *failed = d->ConnectionError(QStringLiteral("无法读取数据"));
            d->GiveUp();   // what comes next cannot be read in its order
            break;
        }
        if (step.kind == TKind::Sync) {
            pq.clear(r);
            continue;
        }
        // A drop not done is tried again with the next pipeline's, unless the
        // server does not know the name (nothing is left to drop).
        if (step.kind == TKind::Drop && !done
            && QByteArray(pq.resultErrorField(r, PG_DIAG_SQLSTATE)) != QByteArrayLiteral("26000"))
            d->prepared.DropLater(step.name);
        if (step.kind == TKind::Prepare && done)
            d->prepared.Add(step.key, step.name);
        if (step.kind == TKind::Run && done && !failed->isValid()) {
            answers->append(PgStatement::AnswerOf(pq, r, precision));
            if (gathered)
                answers->last().rows = rowByRow.rows + answers->last().rows;
        }
        if (step.kind != TKind::Drop && !done && status != PGRES_PIPELINE_ABORTED && !failed->isValid()) {
            *failed = d->ErrorOf(r, QStringLiteral("无法执行语句"));
            // Only the server's own answer (it carries its SQLSTATE) says that
            // this statement failed, and so that what follows it up to the
            // sync never ran. The failure libpq makes of a connection that
            // broke (or was cut at the deadline) says nothing of what the
            // server did: where it stopped is not known.
            if (const char *state = pq.resultErrorField(r, PG_DIAG_SQLSTATE); state && *state)
                *failedAt = step.statement;
        }
        pq.clear(r);
        // The end of this step's results.
        while (PGresult *more = d->NextResult(false, &timedOut))
            pq.clear(more);
        if (timedOut)
            break;
    }
    return !timedOut;
}

bool Run(TPgDriver *d, const QStringList &sql, const QList<QVariantMap> &params, const QList<QVariantList> &inOrder,
         QList<PgDriver::TPipelineAnswer> *answers, QSqlError *error, int *failedAt)
{
    answers->clear();
    *failedAt = -1;
    if (!d->isOpen() || !d->conn()) {
        *error = QSqlError(QStringLiteral("数据库未打开"), QString(), QSqlError::ConnectionError);
        return false;
    }
    const PgLib::TFunctions &pq = d->pq();
    if (!pq.enterPipelineMode) {
        *error = QSqlError(QStringLiteral("本机的 PostgreSQL 客户端库不能成批发送语句"), QString(),
                           QSqlError::StatementError);
        return false;
    }
    // Every value is made a parameter before anything goes: one statement
    // that cannot go refuses the whole pipeline.
    std::vector<TPgStatement> statements(size_t(sql.size()));
    for (qsizetype i = 0; i < sql.size(); ++i) {
        TPgStatement &s = statements[size_t(i)];
        const PgValues::TNumbered numbered = PgValues::Numbered(sql[i]);
        QString refusal;
        if (!PgStatement::ParamsOf(numbered, params.value(i), inOrder.value(i), &s.params, &refusal)) {
            *error = QSqlError(QStringLiteral("值未发送"), QStringLiteral("第 %1 条语句的%2，语句未发送").arg(i + 1).arg(refusal),
                               QSqlError::StatementError);
            return false;
        }
        s.text = numbered.text.toUtf8();
        if (const QSqlError e = TPgDriver::Unsendable(s.text, s.params.size()); e.isValid()) {
            *error = QSqlError(e.driverText(), QStringLiteral("第 %1 条语句：%2").arg(i + 1).arg(e.databaseText()),
                               QSqlError::StatementError);
            return false;
        }
        s.Arrange();
    }
    d->StartRequest(nullptr);
    d->TakeRefusedCopy();
    if (d->GivenUp()) {
        *error = d->GivenUpError();
        return false;
    }
    PGconn *c = d->conn();
    std::vector<TPgStep> steps;
    int refusedAt = -1;
    QSqlError failed = d->AfterSend(Send(d, statements.data(), statements.size(), &steps, &refusedAt));
    const bool sent = !failed.isValid();
    // A statement libpq did not take: it and those after it never went (the
    // ones before it may have, and ran in the transaction the broken
    // connection undoes).
    if (!sent)
        *failedAt = refusedAt;
    const bool inTime = sent && Read(d, steps.data(), steps.size(), answers, &failed, failedAt);
    if (!sent || !inTime || d->GivenUp() || pq.status(c) != CONNECTION_OK) {
        // The connection is given up or broke: nothing more goes on it.
        if (!sent)
            *error = failed;
        else
            *error = !inTime ? d->TimeoutError() : failed.isValid() ? failed : d->ConnectionError(QStringLiteral("无法读取数据"));
        d->GiveUp();
        return false;
    }
    pq.exitPipelineMode(c);
    if (failed.isValid()) {
        // Names the server no longer knows (dropped by a statement of its own):
        // every text is prepared anew. A kept statement whose table changed its
        // columns since (a restore, an upgrade by another program) answers
        // 0A000 ("cached plan must not change result type"): its names are
        // dropped and the next pipeline prepares its texts again.
        d->Refused(failed, true);
        *error = failed;
        return false;
    }
    return true;
}

} // namespace PgPipeline
