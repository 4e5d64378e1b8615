#include "platform/dataset/pgdriver.h"

#include "platform/dataset/pglib.h"
#include "platform/dataset/pgprepared.h"
#include "platform/dataset/pgstatement.h"
#include "platform/dataset/pgvalues.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlDriverCreatorBase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QVariant>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

// libpq's connection, under the name Qt's drivers give it.
Q_DECLARE_OPAQUE_POINTER(PGconn *)
Q_DECLARE_METATYPE(PGconn *)

namespace {

const QString kName = QStringLiteral("ZPSQL");
// The SQLSTATE of a connection that broke (or whose wait passed its deadline).
const QString kConnectionFailure = QStringLiteral("08006");

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class TPgResult;

class TPgDriver final : public QSqlDriver {
public:
    TPgDriver() : m_pq(PgLib::Get()) {}
    ~TPgDriver() override { close(); }

    bool hasFeature(DriverFeature f) const override
    {
        switch (f) {
        case Transactions:
        case QuerySize:
        case BLOB:
        case Unicode:
        case PreparedQueries:
        case NamedPlaceholders:
        case PositionalPlaceholders:
        case LowPrecisionNumbers:
        case FinishQuery: return true;
        default: return false;
        }
    }

    bool open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
              const QString &options) override;
    void close() override;
    QSqlResult *createResult() const override;
    QVariant handle() const override { return QVariant::fromValue(m_conn); }
    bool beginTransaction() override { return control("BEGIN"); }
    bool commitTransaction() override { return control("COMMIT"); }
    bool rollbackTransaction() override { return control("ROLLBACK"); }
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString &table) const override;
    QSqlIndex primaryIndex(const QString &table) const override;
    QString escapeIdentifier(const QString &identifier, IdentifierType) const override
    {
        if (isIdentifierEscaped(identifier, TableName))
            return identifier;
        QString s = identifier;
        s.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    }

    // ---- used by the results
    const PgLib::TFunctions &pq() const { return *m_pq; }
    PGconn *conn() const { return m_conn; }
    // Another result's rows still coming are read to their end first (one
    // request at a time on a connection).
    void StartRequest(TPgResult *who);
    void Streaming(TPgResult *who) { m_streaming = who; }
    void StreamEnded(TPgResult *who)
    {
        if (m_streaming == who)
            m_streaming = nullptr;
    }
    // The next result of the request under way; first: the request's first
    // answer (else a further row or result). nullptr: no more results, or the
    // wait passed its deadline (*timedOut).
    PGresult *NextResult(bool first, bool *timedOut);
    void Sent() { ++m_roundTrips; }
    // How a single statement with values whose text is key goes: by the name
    // it is kept prepared under (returned), prepared under a new one with its
    // run (*prepare: the connection sends the text the second time and has
    // room for it), or unnamed; idle: outside a transaction.
    QByteArray KeptName(const QByteArray &key, bool idle, bool *prepare);
    // Reads the sync that ends a single statement's pipeline and leaves
    // pipeline mode. False: the connection broke or is given up (its wait
    // passed its deadline, or the answer was not the sync), its names with it.
    bool EndPipeline();
    // A statement failed with e: the names of a connection that broke are
    // forgotten; kept: it went by a kept name (or was prepared under one)
    // and the server no longer knows that name (26000: every name is
    // forgotten) or no longer takes its plan (0A000: every name is dropped).
    void Refused(const QSqlError &e, bool kept);
    QSqlError ErrorOf(const PGresult *r, const QString &what) const;
    QSqlError TimeoutError() const;
    QSqlError ConnectionError(const QString &what) const;

    qint64 resultWaitMs = 0;
    qint64 rowWaitMs = 0;
    quint64 m_roundTrips = 0;
    // The statements kept prepared on this connection.
    TPgPrepared prepared{PgDriver::KeptMost};

private:
    bool control(const char *sql);

    const PgLib::TFunctions *m_pq;
    PGconn *m_conn = nullptr;
    TPgResult *m_streaming = nullptr;
};

class TPgResult final : public QSqlResult {
public:
    explicit TPgResult(const TPgDriver *driver) : QSqlResult(driver), m_drv(const_cast<TPgDriver *>(driver)) {}
    ~TPgResult() override
    {
        Drain();
        clearAnswer();
    }

    QVariant handle() const override { return QVariant::fromValue(static_cast<void *>(m_res)); }
    // Reads the rows still coming to their end, and drops them. False: the
    // pipeline the statement went in did not end right (the connection is gone).
    bool Drain();

protected:
    bool reset(const QString &query) override;
    bool prepare(const QString &query) override;
    bool exec() override;
    bool fetch(int i) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    bool fetchNext() override;
    QVariant data(int i) override;
    bool isNull(int i) override;
    int size() override { return isSelect() && !m_stream ? m_rows : -1; }
    int numRowsAffected() override { return m_affected; }
    QSqlRecord record() const override { return m_record; }
    QVariant lastInsertId() const override { return m_oid ? QVariant(qlonglong(m_oid)) : QVariant(); }
    void detachFromResultSet() override { Drain(); }

private:
    bool run(const QByteArray &sql, const std::vector<PgValues::TParam> *params);
    bool runWithValues(const TPgStatement &s);
    bool send(const TPgStatement &s, const QByteArray &name);
    bool prepareAndRun(const TPgStatement &s);
    bool collect();
    void take(PGresult *r);
    void clearAnswer();
    void fail(const QSqlError &e)
    {
        setLastError(e);
        setActive(false);
    }

    TPgDriver *m_drv;
    PgValues::TNumbered m_numbered;   // the prepared statement with $n places
    PGresult *m_res = nullptr;
    bool m_stream = false;   // the rows come one by one: m_res holds the current one
    bool m_firstPending = false;   // the first row of a stream is in m_res, not yet fetched
    bool m_pipelined = false;   // the stream's statement went in a pipeline: its sync comes after the rows
    int m_rows = 0;
    int m_affected = -1;
    Oid m_oid = 0;
    QSqlRecord m_record;
    std::vector<Oid> m_types;
};

// Sends count statements as one pipeline (see below); *steps: the answers to
// read, in order. False: the connection did not take it.
bool sendPipeline(TPgDriver *d, const TPgStatement *statements, size_t count, std::vector<TPgStep> *steps);
// Reads the answers of count steps of a pipeline (see below). False: the
// wait passed its deadline.
bool readPipeline(TPgDriver *d, const TPgStep *steps, size_t count, QList<TBatchAnswer> *answers, QSqlError *failed,
                  int *failedAt);

// ---------------------------------------------------------------- driver

bool TPgDriver::open(const QString &db, const QString &user, const QString &password, const QString &host, int port,
                     const QString &options)
{
    close();
    if (!m_pq) {
        setLastError(QSqlError(QStringLiteral("本机没有 PostgreSQL 客户端库（libpq）"), QString(),
                               QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    auto add = [&](const char *k, const QString &v) {
        if (v.isEmpty())
            return;
        keys.emplace_back(k);
        values.push_back(v.toUtf8());
    };
    add("host", host);
    add("port", port > 0 ? QString::number(port) : QString());
    add("dbname", db);
    add("user", user);
    add("password", password);
    add("client_encoding", QStringLiteral("UTF8"));
    add("options", QStringLiteral("-c DateStyle=ISO,YMD"));
    for (const QString &o : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        if (eq > 0)
            add(o.left(eq).trimmed().toUtf8().constData(), o.mid(eq + 1).trimmed());
    }
    std::vector<const char *> k;
    std::vector<const char *> v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    m_conn = m_pq->connectdbParams(k.data(), v.data(), 0);
    if (!m_conn || m_pq->status(m_conn) != CONNECTION_OK) {
        const QString text = m_conn ? QString::fromUtf8(m_pq->errorMessage(m_conn)).trimmed() : QString();
        setLastError(QSqlError(QStringLiteral("无法连接数据库服务器"), text, QSqlError::ConnectionError));
        if (m_conn)
            m_pq->finish(m_conn);
        m_conn = nullptr;
        setOpenError(true);
        return false;
    }
    m_roundTrips = 0;
    prepared.Forget();
    setOpen(true);
    setOpenError(false);
    return true;
}

void TPgDriver::close()
{
    if (m_streaming)
        m_streaming->Drain();
    if (m_conn)
        m_pq->finish(m_conn);
    m_conn = nullptr;
    prepared.Forget();
    setOpen(false);
}

QSqlResult *TPgDriver::createResult() const
{
    return new TPgResult(this);
}

void TPgDriver::StartRequest(TPgResult *who)
{
    if (m_streaming && m_streaming != who)
        m_streaming->Drain();
}

PGresult *TPgDriver::NextResult(bool first, bool *timedOut)
{
    *timedOut = false;
    const qint64 limit = first ? resultWaitMs : rowWaitMs;
    const qint64 started = steadyMs();
    const int socket = m_pq->socket(m_conn);
    while (m_pq->isBusy(m_conn)) {
        int wait = -1;
        if (limit > 0) {
            const qint64 left = limit - (steadyMs() - started);
            if (left <= 0) {
                *timedOut = true;
                break;
            }
            wait = int(qMin<qint64>(left, 1 << 30));
        }
        pollfd p{socket, POLLIN, 0};
        const int n = ::poll(&p, 1, wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            *timedOut = true;
            break;
        }
        if (!m_pq->consumeInput(m_conn))
            break;   // the connection broke: libpq says so in the next result
    }
    if (*timedOut) {
        // The server said nothing within the deadline: the connection is given
        // up (whatever the request began is undone there when it notices).
        ::shutdown(socket, SHUT_RDWR);
        m_pq->consumeInput(m_conn);
        while (PGresult *r = m_pq->getResult(m_conn))
            m_pq->clear(r);
        return nullptr;
    }
    return m_pq->getResult(m_conn);
}

QSqlError TPgDriver::ErrorOf(const PGresult *r, const QString &what) const
{
    QString code = QString::fromLatin1(m_pq->resultErrorField(r, PG_DIAG_SQLSTATE));
    // The server's own sentence alone: its detail, context and the statement's
    // line may hold the statement's text and the values bound to it (a row
    // that failed a check, a key that exists), which no box shows.
    QString text = QString::fromUtf8(m_pq->resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(m_pq->resultErrorMessage(r)).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(m_pq->errorMessage(m_conn)).trimmed();
    const bool broke = m_pq->status(m_conn) != CONNECTION_OK;
    if (code.isEmpty() && broke)
        code = kConnectionFailure;
    if (!code.isEmpty())
        text += QStringLiteral("(%1)").arg(code);
    return QSqlError(what, text, broke ? QSqlError::ConnectionError : QSqlError::StatementError, code);
}

QSqlError TPgDriver::TimeoutError() const
{
    const QString text = QStringLiteral("等待数据库服务器的回答超时：%1 秒内没有收到数据，连接已断开").arg(double(rowWaitMs > 0 ? rowWaitMs : resultWaitMs) / 1000.0);
    return QSqlError(QStringLiteral("等待数据库服务器的回答超时"), text, QSqlError::ConnectionError, kConnectionFailure);
}

QSqlError TPgDriver::ConnectionError(const QString &what) const
{
    QString text = m_conn ? QString::fromUtf8(m_pq->errorMessage(m_conn)).trimmed() : QString();
    if (text.isEmpty())
        text = QStringLiteral("no connection to the server");
    return QSqlError(what, text, QSqlError::ConnectionError, kConnectionFailure);
}

QByteArray TPgDriver::KeptName(const QByteArray &key, bool idle, bool *prepare)
{
    const QByteArray name = prepared.Find(key);
    *prepare = name.isEmpty() && m_pq->enterPipelineMode && prepared.SeenBefore(key) && prepared.HasRoom(idle);
    return name;
}

bool TPgDriver::EndPipeline()
{
    bool timedOut = false;
    PGresult *r = m_pq->status(m_conn) == CONNECTION_OK ? NextResult(true, &timedOut) : nullptr;
    const bool synced = r && m_pq->resultStatus(r) == PGRES_PIPELINE_SYNC;
    if (r)
        m_pq->clear(r);
    if (synced && m_pq->exitPipelineMode(m_conn))
        return true;
    // What comes next cannot be read in its order any more: the connection
    // is given up, and fails as one that broke.
    if (!timedOut && m_pq->status(m_conn) == CONNECTION_OK)
        ::shutdown(m_pq->socket(m_conn), SHUT_RDWR);
    prepared.Forget();
    return false;
}

void TPgDriver::Refused(const QSqlError &e, bool kept)
{
    if (m_pq->status(m_conn) != CONNECTION_OK)
        prepared.Forget();
    else if (kept && e.nativeErrorCode() == QLatin1String("26000"))
        prepared.Forget();
    else if (kept && e.nativeErrorCode() == QLatin1String("0A000"))
        prepared.DropAll();
}

bool TPgDriver::control(const char *sql)
{
    if (!isOpen())
        return false;
    QSqlQuery q(createResult());
    if (!q.exec(QString::fromLatin1(sql))) {
        setLastError(q.lastError());
        return false;
    }
    return true;
}

QStringList TPgDriver::tables(QSql::TableType type) const
{
    QStringList kinds;
    if (type & QSql::Tables)
        kinds << QStringLiteral("'r'") << QStringLiteral("'p'");
    if (type & QSql::Views)
        kinds << QStringLiteral("'v'") << QStringLiteral("'m'");
    QStringList out;
    if (!kinds.isEmpty()) {
        QSqlQuery q(createResult());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE c.relkind IN (%1) AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                              "AND left(n.nspname, 8) <> 'pg_toast' AND pg_table_is_visible(c.oid) ORDER BY 1")
                   .arg(kinds.join(QLatin1Char(','))));
        while (q.next())
            out << q.value(0).toString();
    }
    if (type & QSql::SystemTables) {
        QSqlQuery q(createResult());
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                              "WHERE c.relkind IN ('r', 'v') AND n.nspname = 'pg_catalog' ORDER BY 1"));
        while (q.next())
            out << q.value(0).toString();
    }
    return out;
}

// A table's name as the catalog holds it: a quoted name as it is, else in lower case.
QString catalogName(const QString &table)
{
    if (table.size() >= 2 && table.startsWith(QLatin1Char('"')) && table.endsWith(QLatin1Char('"')))
        return table.mid(1, table.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return table.toLower();
}

QSqlRecord TPgDriver::record(const QString &table) const
{
    QSqlRecord rec;
    if (!isOpen())
        return rec;
    QSqlQuery q(createResult());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT a.attname, a.atttypid::integer, a.attnotnull, a.atttypmod, "
                             "pg_get_expr(d.adbin, d.adrelid), COALESCE(t.typbasetype, 0)::integer "
                             "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                             "JOIN pg_type t ON t.oid = a.atttypid "
                             "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                             "WHERE c.relname = ? AND pg_table_is_visible(c.oid) AND a.attnum > 0 "
                             "AND NOT a.attisdropped ORDER BY a.attnum"));
    q.addBindValue(catalogName(table));
    if (!q.exec())
        return rec;
    while (q.next()) {
        // A domain's column is read as its base type.
        const Oid type = q.value(5).toInt() != 0 ? Oid(q.value(5).toInt()) : Oid(q.value(1).toInt());
        QSqlField f(q.value(0).toString(), PgValues::TypeOf(type), catalogName(table));
        f.setRequired(q.value(2).toBool());
        const int mod = q.value(3).toInt();
        if (mod > 4 && type == 1700) {
            f.setLength(((mod - 4) >> 16) & 0xffff);
            f.setPrecision((mod - 4) & 0xffff);
        } else if (mod > 4) {
            f.setLength(mod - 4);
        }
        f.setDefaultValue(q.value(4));
        f.setAutoValue(q.value(4).toString().startsWith(QLatin1String("nextval")));
        rec.append(f);
    }
    return rec;
}

QSqlIndex TPgDriver::primaryIndex(const QString &table) const
{
    QSqlIndex index(catalogName(table));
    if (!isOpen())
        return index;
    QSqlQuery q(createResult());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT a.attname, a.atttypid::integer, i.relname FROM pg_index x "
                             "JOIN pg_class c ON c.oid = x.indrelid JOIN pg_class i ON i.oid = x.indexrelid "
                             "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = ANY (x.indkey) "
                             "WHERE x.indisprimary AND c.relname = ? AND pg_table_is_visible(c.oid) "
                             "ORDER BY array_position(x.indkey::smallint[], a.attnum)"));
    q.addBindValue(catalogName(table));
    if (!q.exec())
        return index;
    while (q.next()) {
        index.append(QSqlField(q.value(0).toString(), PgValues::TypeOf(Oid(q.value(1).toInt())), catalogName(table)));
        index.setName(q.value(2).toString());
    }
    return index;
}

// ---------------------------------------------------------------- results

void TPgResult::clearAnswer()
{
    if (m_res)
        m_drv->pq().clear(m_res);
    m_res = nullptr;
    m_stream = false;
    m_firstPending = false;
    m_rows = 0;
    m_affected = -1;
    m_oid = 0;
}

bool TPgResult::Drain()
{
    if (!m_stream)
        return true;
    m_stream = false;
    m_firstPending = false;
    m_drv->StreamEnded(this);
    bool timedOut = false;
    while (PGresult *r = m_drv->NextResult(false, &timedOut))
        m_drv->pq().clear(r);
    return !std::exchange(m_pipelined, false) || m_drv->EndPipeline();
}

bool TPgResult::reset(const QString &query)
{
    // A statement without values, as it is: one simple-protocol request
    // (several statements in one text allowed).
    m_numbered = {};
    return run(query.toUtf8(), nullptr);
}

bool TPgResult::prepare(const QString &query)
{
    // Nothing is sent: the statement goes with its values at each exec().
    Drain();
    clearAnswer();
    // Qt hands the statement with its names turned into places of its own;
    // the names are read here from the statement as it was given.
    (void)query;
    m_numbered = PgValues::Numbered(lastQuery());
    return true;
}

bool TPgResult::exec()
{
    // Each place's value: a name's from where Qt holds that name's value
    // (its first place), a '?' by its position.
    const QList<QVariant> values = boundValues();
    QStringList names;
    for (int i = 0; i < boundValueCount(); ++i)
        names << boundValueName(i);
    const QList<PgValues::TPlace> &places = m_numbered.places;
    std::vector<PgValues::TParam> params(size_t(places.size()));
    for (qsizetype i = 0; i < places.size(); ++i) {
        const qsizetype at = places[i].name.isEmpty() ? places[i].position : names.indexOf(places[i].name);
        QString refusal;
        if (!PgValues::ToParam(values.value(at), &params[size_t(i)], &refusal)) {
            Drain();
            clearAnswer();
            fail(QSqlError(QStringLiteral("值未发送"), QStringLiteral("第 %1 个值：%2，语句未发送").arg(i + 1).arg(refusal),
                           QSqlError::StatementError));
            return false;
        }
    }
    return run(m_numbered.text.toUtf8(), &params);
}

bool TPgResult::run(const QByteArray &sql, const std::vector<PgValues::TParam> *params)
{
    Drain();
    clearAnswer();
    m_record.clear();
    m_types.clear();
    setSelect(false);
    setActive(false);
    setAt(QSql::BeforeFirstRow);
    if (!m_drv->isOpen() || !m_drv->conn()) {
        fail(QSqlError(QStringLiteral("数据库未打开"), QString(), QSqlError::ConnectionError));
        return false;
    }
    m_drv->StartRequest(this);
    if (params) {
        TPgStatement s;
        s.text = sql;
        s.params = *params;
        s.Arrange();
        return runWithValues(s);
    }
    if (!m_drv->pq().sendQuery(m_drv->conn(), sql.constData())) {
        fail(m_drv->ConnectionError(QStringLiteral("无法发送语句")));
        return false;
    }
    m_drv->Sent();
    // The rows of a forward-only query come one by one, each under its wait.
    if (isForwardOnly())
        m_drv->pq().setSingleRowMode(m_drv->conn());
    return collect();
}

bool TPgResult::runWithValues(const TPgStatement &s)
{
    const PgLib::TFunctions &pq = m_drv->pq();
    const bool idle = pq.transactionStatus(m_drv->conn()) == PQTRANS_IDLE;
    bool prepare = false;
    const QByteArray name = m_drv->KeptName(s.key, idle, &prepare);
    if (prepare)
        return prepareAndRun(s);
    if (send(s, name))
        return true;
    m_drv->Refused(lastError(), !name.isEmpty());
    // A kept statement the server no longer takes as it was prepared (a table
    // it reads changed its columns since, or its name is gone): outside a
    // transaction nothing of it ran (it failed before it began, in a
    // transaction of its own), and it goes once more, unnamed.
    const QString code = lastError().nativeErrorCode();
    if (name.isEmpty() || !idle || pq.status(m_drv->conn()) != CONNECTION_OK
        || (code != QLatin1String("0A000") && code != QLatin1String("26000")))
        return false;
    setLastError(QSqlError());
    if (send(s, {}))
        return true;
    m_drv->Refused(lastError(), false);
    return false;
}

bool TPgResult::send(const TPgStatement &s, const QByteArray &name)
{
    const PgLib::TFunctions &pq = m_drv->pq();
    PGconn *c = m_drv->conn();
    const bool sent = name.isEmpty() ? pq.sendQueryParams(c, s.text.constData(), s.Count(), s.types.data(), s.data.data(),
                                                          s.lengths.data(), s.formats.data(), 0)
                                     : pq.sendQueryPrepared(c, name.constData(), s.Count(), s.data.data(),
                                                            s.lengths.data(), s.formats.data(), 0);
    if (!sent) {
        fail(m_drv->ConnectionError(QStringLiteral("无法发送语句")));
        return false;
    }
    m_drv->Sent();
    // The rows of a forward-only query come one by one, each under its wait.
    if (isForwardOnly())
        pq.setSingleRowMode(c);
    return collect();
}

bool TPgResult::prepareAndRun(const TPgStatement &s)
{
    // Libpq sends a preparation and a run together only in pipeline mode: the
    // statement goes as a pipeline of its own (the names to drop, its text's
    // preparation, its run, the sync), still one request.
    const PgLib::TFunctions &pq = m_drv->pq();
    PGconn *c = m_drv->conn();
    std::vector<TPgStep> steps;
    const bool sent = sendPipeline(m_drv, &s, 1, &steps);
    m_drv->Sent();
    // The answers before the run's: the drops', the preparation's.
    const size_t runAt = steps.size() - 2;
    QList<TBatchAnswer> none;
    QSqlError failed;
    int failedAt = -1;
    const bool inTime = sent && readPipeline(m_drv, steps.data(), runAt, &none, &failed, &failedAt);
    if (inTime && !failed.isValid() && pq.status(c) == CONNECTION_OK) {
        // The rows of a forward-only query come one by one, each under its
        // wait, and the sync after them.
        if (isForwardOnly())
            pq.setSingleRowMode(c);
        bool done = collect();
        if (m_stream) {
            m_pipelined = true;
            return true;
        }
        if (!m_drv->EndPipeline() && done) {
            clearAnswer();
            fail(m_drv->ConnectionError(QStringLiteral("无法读取数据")));
            done = false;
        }
        if (!done)
            m_drv->Refused(lastError(), false);
        return done;
    }
    // The preparation was refused: the run was skipped, the sync ends the
    // pipeline (and the text has no name).
    if (inTime && failed.isValid() && pq.status(c) == CONNECTION_OK) {
        QSqlError skipped;
        readPipeline(m_drv, steps.data() + runAt, 1, &none, &skipped, &failedAt);
        m_drv->EndPipeline();
    }
    if (!sent || !inTime)
        m_drv->prepared.Forget();
    if (!sent)
        failed = m_drv->ConnectionError(QStringLiteral("无法发送语句"));
    else if (!inTime)
        failed = m_drv->TimeoutError();
    else if (!failed.isValid())
        failed = m_drv->ConnectionError(QStringLiteral("无法读取数据"));
    fail(failed);
    m_drv->Refused(failed, false);
    return false;
}

void TPgResult::take(PGresult *r)
{
    const PgLib::TFunctions &pq = m_drv->pq();
    if (m_res)
        pq.clear(m_res);
    m_res = r;
    const int fields = pq.nfields(r);
    if (fields > 0 && m_record.isEmpty()) {
        for (int i = 0; i < fields; ++i) {
            const Oid type = pq.ftype(r, i);
            m_types.push_back(type);
            QSqlField f(QString::fromUtf8(pq.fname(r, i)), PgValues::TypeOf(type));
            const int mod = pq.fmod(r, i);
            if (mod > 4 && type == 1700) {
                f.setLength(((mod - 4) >> 16) & 0xffff);
                f.setPrecision((mod - 4) & 0xffff);
            } else {
                f.setLength(mod > 4 ? mod - 4 : pq.fsize(r, i));
            }
            m_record.append(f);
        }
    }
}

bool TPgResult::collect()
{
    // Every result of the request is read (a text of several statements
    // answers each); the last one is the answer. A stream of rows stops the
    // reading at its first row.
    const PgLib::TFunctions &pq = m_drv->pq();
    QSqlError error;
    bool first = true;
    for (;;) {
        bool timedOut = false;
        PGresult *r = m_drv->NextResult(first, &timedOut);
        first = false;
        if (!r) {
            if (timedOut)
                error = m_drv->TimeoutError();
            break;
        }
        switch (pq.resultStatus(r)) {
        case PGRES_SINGLE_TUPLE:
            if (error.isValid()) {
                pq.clear(r);
                continue;
            }
            take(r);
            m_stream = true;
            m_firstPending = true;
            m_drv->Streaming(this);
            setSelect(true);
            setActive(true);
            return true;
        case PGRES_TUPLES_OK:
        case PGRES_COMMAND_OK:
        case PGRES_EMPTY_QUERY:
            if (error.isValid()) {
                pq.clear(r);
                continue;
            }
            take(r);
            break;
        default:
            if (!error.isValid())
                error = m_drv->ErrorOf(r, QStringLiteral("无法执行语句"));
            pq.clear(r);
            break;
        }
    }
    if (error.isValid()) {
        clearAnswer();
        fail(error);
        return false;
    }
    if (m_res) {
        m_rows = pq.ntuples(m_res);
        m_affected = QByteArray(pq.cmdTuples(m_res)).toInt();
        m_oid = pq.oidValue(m_res);
        setSelect(pq.nfields(m_res) > 0);
    }
    setActive(true);
    return true;
}

bool TPgResult::fetchNext()
{
    if (!m_stream) {
        if (at() + 1 >= m_rows || !m_res)
            return false;
        setAt(at() + 1);
        return true;
    }
    if (m_firstPending) {
        m_firstPending = false;
        setAt(at() + 1);
        return true;
    }
    const PgLib::TFunctions &pq = m_drv->pq();
    bool timedOut = false;
    PGresult *r = m_drv->NextResult(false, &timedOut);
    if (r && pq.resultStatus(r) == PGRES_SINGLE_TUPLE) {
        take(r);
        setAt(at() + 1);
        return true;
    }
    // The end of the rows, or a failure while they came.
    QSqlError error;
    if (timedOut)
        error = m_drv->TimeoutError();
    else if (!r)
        error = m_drv->ConnectionError(QStringLiteral("无法读取数据"));
    else if (pq.resultStatus(r) != PGRES_TUPLES_OK)
        error = m_drv->ErrorOf(r, QStringLiteral("无法读取数据"));
    if (r)
        pq.clear(r);
    if (!Drain() && !error.isValid())
        error = m_drv->ConnectionError(QStringLiteral("无法读取数据"));
    if (m_res)
        pq.clear(m_res);
    m_res = nullptr;
    if (error.isValid())
        setLastError(error);
    return false;
}

bool TPgResult::fetch(int i)
{
    if (!isActive() || i < 0)
        return false;
    if (m_stream || isForwardOnly()) {
        if (i != at() + 1)
            return false;
        return fetchNext();
    }
    if (i >= m_rows)
        return false;
    setAt(i);
    return true;
}

bool TPgResult::fetchFirst()
{
    if (m_stream || isForwardOnly())
        return at() == QSql::BeforeFirstRow && fetchNext();
    return fetch(0);
}

bool TPgResult::fetchLast()
{
    if (m_stream) {
        while (fetchNext()) {
        }
        return false;
    }
    return m_rows > 0 && fetch(m_rows - 1);
}

QVariant TPgResult::data(int i)
{
    if (!m_res || i < 0 || i >= int(m_types.size()))
        return {};
    const int row = m_stream ? 0 : at();
    const PgLib::TFunctions &pq = m_drv->pq();
    const Oid type = m_types[size_t(i)];
    if (pq.getisnull(m_res, row, i))
        return QVariant(PgValues::TypeOf(type));
    return PgValues::FromText(type, pq.getvalue(m_res, row, i), pq.getlength(m_res, row, i),
                              numericalPrecisionPolicy());
}

bool TPgResult::isNull(int i)
{
    if (!m_res || i < 0 || i >= int(m_types.size()))
        return true;
    return m_drv->pq().getisnull(m_res, m_stream ? 0 : at(), i);
}

// ---------------------------------------------------------------- pipelines

// Sends the pipeline: the kept names to drop first, in a part of their own
// (only outside a transaction, so that a failed drop touches nothing), then
// each statement, by its name where its text is kept prepared (prepared here
// the first time, where the set has room), then the sync. *steps: the answers
// to read, in order. False: the connection did not take it.
bool sendPipeline(TPgDriver *d, const TPgStatement *statements, size_t count, std::vector<TPgStep> *steps)
{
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
    sent = sent && pq.pipelineSync(c);
    steps->push_back({TKind::Sync});
    return sent;
}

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

// Reads the pipeline's answers by its steps: each statement's into *answers
// up to the first that failed (*failed, at *failedAt); the server skips what
// follows a failure in its part (its answers say so). A kept name counts only
// once its preparation was read as done. False: the wait passed its deadline.
bool readPipeline(TPgDriver *d, const TPgStep *steps, size_t count, QList<TBatchAnswer> *answers, QSqlError *failed,
                  int *failedAt)
{
    using TKind = TPgStep::Kind;
    const PgLib::TFunctions &pq = d->pq();
    const QSql::NumericalPrecisionPolicy precision = d->numericalPrecisionPolicy();
    bool timedOut = false;
    for (const TPgStep &step : std::span(steps, count)) {
        PGresult *r = d->NextResult(true, &timedOut);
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

bool runPipeline(TPgDriver *d, const QStringList &sql, const QList<QVariantMap> &params,
                 const QList<QVariantList> &inOrder, QList<PgDriver::TPipelineAnswer> *answers, QSqlError *error,
                 int *failedAt)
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
    // Every value is made a parameter before anything goes.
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
        s.Arrange();
    }
    d->StartRequest(nullptr);
    PGconn *c = d->conn();
    std::vector<TPgStep> steps;
    const bool sent = sendPipeline(d, statements.data(), statements.size(), &steps);
    d->Sent();
    QSqlError failed;
    const bool inTime = sent && readPipeline(d, steps.data(), steps.size(), answers, &failed, failedAt);
    if (!sent || !inTime || pq.status(c) != CONNECTION_OK) {
        // The connection is given up or broke: its prepared names with it.
        d->prepared.Forget();
        *error = !sent ? d->ConnectionError(QStringLiteral("无法发送语句")) : !inTime ? d->TimeoutError() : failed;
        if (!error->isValid())
            *error = d->ConnectionError(QStringLiteral("无法读取数据"));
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

class TCreator final : public QSqlDriverCreatorBase {
public:
    QSqlDriver *createObject() const override { return new TPgDriver; }
};

TPgDriver *driverOf(const QSqlDatabase &db)
{
    return db.isValid() ? dynamic_cast<TPgDriver *>(db.driver()) : nullptr;
}

} // namespace

namespace PgDriver {

QString Name()
{
    return kName;
}

void Register()
{
    static std::once_flag once;
    std::call_once(once, [] { QSqlDatabase::registerSqlDriver(kName, new TCreator); });
}

bool Uses(const QSqlDatabase &db)
{
    return driverOf(db) != nullptr;
}

void SetWaits(const QSqlDatabase &db, qint64 resultMs, qint64 rowMs)
{
    if (TPgDriver *d = driverOf(db)) {
        d->resultWaitMs = qMax<qint64>(0, resultMs);
        d->rowWaitMs = qMax<qint64>(0, rowMs);
    }
}

quint64 RoundTrips(const QSqlDatabase &db)
{
    const TPgDriver *d = driverOf(db);
    return d ? d->m_roundTrips : 0;
}

bool CanPipeline(const QSqlDatabase &db)
{
    const TPgDriver *d = driverOf(db);
    return d && d->pq().enterPipelineMode;
}

bool RunPipeline(const QSqlDatabase &db, const QStringList &sql, const QList<QVariantMap> &params,
                 const QList<QVariantList> &inOrder, QList<TPipelineAnswer> *answers, QSqlError *error, int *failedAt)
{
    TPgDriver *d = driverOf(db);
    if (!d) {
        *failedAt = -1;
        *error = QSqlError(QStringLiteral("数据库未打开"), QString(), QSqlError::ConnectionError);
        return false;
    }
    return runPipeline(d, sql, params, inOrder, answers, error, failedAt);
}

} // namespace PgDriver
