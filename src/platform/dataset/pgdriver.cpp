#include "platform/dataset/pgdriver.h"

#include "platform/dataset/pgconnection.h"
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
#include <cstring>
#include <chrono>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>

namespace {

const QString kName = QStringLiteral("ZPSQL");
// The SQLSTATE of a connection that broke (or whose wait passed its deadline).
const QString kConnectionFailure = QStringLiteral("08006");

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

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
    // The caller's keywords ("key=value;..."): the server's settings
    // ("options", as many as given) are kept together, with the driver's own
    // after them, which win: dates as ISO texts, the texts in UTF-8.
    QStringList settings;
    for (const QString &o : options.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        const QString key = o.left(eq).trimmed();
        if (eq <= 0 || key == QLatin1String("client_encoding"))
            continue;
        if (key == QLatin1String("options"))
            settings << o.mid(eq + 1).trimmed();
        else
            add(key.toUtf8().constData(), o.mid(eq + 1).trimmed());
    }
    settings << QStringLiteral("-c DateStyle=ISO,YMD");
    add("client_encoding", QStringLiteral("UTF8"));
    add("options", settings.join(QLatin1Char(' ')));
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
        // (08001: the connection could not be made.)
        QString text = m_conn ? PgDriver::PrimaryText(QString::fromUtf8(m_pq->errorMessage(m_conn))) : QString();
        if (!text.isEmpty())
            text += QStringLiteral("(08001)");
        setLastError(QSqlError(QStringLiteral("无法连接数据库服务器"), text, QSqlError::ConnectionError,
                               QStringLiteral("08001")));
        if (m_conn)
            m_pq->finish(m_conn);
        m_conn = nullptr;
        setOpenError(true);
        return false;
    }
    // Requests go without blocking (Flush sends them under their deadline).
    m_pq->setnonblocking(m_conn, 1);
    m_roundTrips = 0;
    m_givenUp = false;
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
    m_givenUp = false;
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
        GiveUp();
        m_pq->consumeInput(m_conn);
        while (PGresult *r = m_pq->getResult(m_conn))
            m_pq->clear(r);
        return nullptr;
    }
    PGresult *r = m_pq->getResult(m_conn);
    const ExecStatusType status = r ? m_pq->resultStatus(r) : PGRES_EMPTY_QUERY;
    if (status != PGRES_COPY_IN && status != PGRES_COPY_OUT && status != PGRES_COPY_BOTH)
        return r;
    // A COPY: ended at once and refused (TakeRefusedCopy); what follows it is
    // read on (its end, a text's further statements).
    const QSqlError refused = RefuseCopy(r);
    if (!m_copyRefused.isValid())
        m_copyRefused = refused;
    return m_givenUp ? nullptr : NextResult(false, timedOut);
}

QSqlError TPgDriver::ErrorOf(const PGresult *r, const QString &what) const
{
    QString code = QString::fromLatin1(m_pq->resultErrorField(r, PG_DIAG_SQLSTATE));
    // The server's own sentence alone: its detail, context and the statement's
    // line may hold the statement's text and the values bound to it (a row
    // that failed a check, a key that exists), which no box shows.
    QString text = QString::fromUtf8(m_pq->resultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)).trimmed();
    if (text.isEmpty())
        text = PgDriver::PrimaryText(QString::fromUtf8(m_pq->resultErrorMessage(r)));
    if (text.isEmpty())
        text = PgDriver::PrimaryText(QString::fromUtf8(m_pq->errorMessage(m_conn)));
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
    QString text = m_conn ? PgDriver::PrimaryText(QString::fromUtf8(m_pq->errorMessage(m_conn))) : QString();
    if (text.isEmpty())
        text = QStringLiteral("no connection to the server");
    return QSqlError(what, text + QStringLiteral("(%1)").arg(kConnectionFailure), QSqlError::ConnectionError,
                     kConnectionFailure);
}

QSqlError TPgDriver::GivenUpError() const
{
    return QSqlError(QStringLiteral("与数据库服务器的连接已断开"),
                     QStringLiteral("上一个请求没能按顺序发送或读完，连接已放弃，语句未发送"), QSqlError::ConnectionError,
                     kConnectionFailure);
}

void TPgDriver::GiveUp()
{
    if (!m_givenUp && m_conn)
        ::shutdown(m_pq->socket(m_conn), SHUT_RDWR);
    m_givenUp = true;
    prepared.Forget();
}

int TPgDriver::WaitForSocket(short events, qint64 limit, qint64 started, short *revents) const
{
    for (;;) {
        int wait = -1;
        if (limit > 0) {
            const qint64 left = limit - (steadyMs() - started);
            if (left <= 0)
                return 0;
            wait = int(qMin<qint64>(left, 1 << 30));
        }
        pollfd p{m_pq->socket(m_conn), events, 0};
        const int n = ::poll(&p, 1, wait);
        if (n < 0 && errno == EINTR)
            continue;
        if (revents)
            *revents = p.revents;
        return n < 0 ? -1 : n;
    }
}

bool TPgDriver::Flush(bool *timedOut)
{
    *timedOut = false;
    const qint64 started = steadyMs();
    for (;;) {
        const int pending = m_pq->flush(m_conn);
        if (pending == 0)
            return true;
        short revents = 0;
        const int ready = pending < 0 ? -1 : WaitForSocket(POLLIN | POLLOUT, resultWaitMs, started, &revents);
        // What the server answers meanwhile is read, so that it never waits to send it.
        if (ready > 0 && !((revents & POLLIN) && !m_pq->consumeInput(m_conn)))
            continue;
        *timedOut = ready == 0;
        GiveUp();
        return false;
    }
}

QSqlError TPgDriver::AfterSend(bool sent)
{
    if (!sent) {
        const QSqlError e = ConnectionError(QStringLiteral("无法发送语句"));
        GiveUp();
        return e;
    }
    ++m_roundTrips;
    bool timedOut = false;
    if (Flush(&timedOut))
        return {};
    return timedOut ? TimeoutError() : ConnectionError(QStringLiteral("无法发送语句"));
}

QSqlError TPgDriver::Unsendable(const QByteArray &text, size_t values)
{
    if (text.contains('\0'))
        return QSqlError(QStringLiteral("语句未发送"), QStringLiteral("语句中含有空字符（NUL），语句未发送"),
                         QSqlError::StatementError);
    if (values > PgMostValues)
        return QSqlError(QStringLiteral("语句未发送"),
                         QStringLiteral("语句带有 %1 个值，一条语句最多能带 %2 个，语句未发送").arg(values).arg(PgMostValues),
                         QSqlError::StatementError);
    return {};
}

QSqlError TPgDriver::RefuseCopy(PGresult *r)
{
    const ExecStatusType status = m_pq->resultStatus(r);
    m_pq->clear(r);
    const QSqlError refused(QStringLiteral("不能执行 COPY 语句"),
                            QStringLiteral("本程序不经数据库连接收发 COPY 数据（COPY ... FROM STDIN、COPY ... TO STDOUT），语句未执行"),
                            QSqlError::StatementError);
    // In a pipeline, or a copy both ways: no end of it keeps what follows in
    // its order, and the connection is given up (the next request opens anew).
    if (status == PGRES_COPY_BOTH || (m_pq->pipelineStatus && m_pq->pipelineStatus(m_conn) != PQ_PIPELINE_OFF)) {
        GiveUp();
        return refused;
    }
    bool timedOut = false;
    if (status == PGRES_COPY_IN) {
        // The server is told that the copy failed: it undoes it and answers with an error.
        int ended = 0;
        while ((ended = m_pq->putCopyEnd(m_conn, "COPY is refused by the program")) == 0)
            if (!Flush(&timedOut))   // (libpq's buffer was full)
                return timedOut ? TimeoutError() : ConnectionError(QStringLiteral("无法发送语句"));
        if (ended < 0) {
            GiveUp();
            return ConnectionError(QStringLiteral("无法发送语句"));
        }
        if (!Flush(&timedOut))
            return timedOut ? TimeoutError() : ConnectionError(QStringLiteral("无法发送语句"));
        return refused;
    }
    // COPY ... TO STDOUT: its rows are read to their end, each within the wait
    // of a row, and dropped; the COPY's own result follows.
    for (;;) {
        char *row = nullptr;
        const int n = m_pq->getCopyData(m_conn, &row, 1);
        if (row)
            m_pq->freemem(row);
        if (n > 0)
            continue;
        if (n == -1)
            return refused;
        const int ready = n == 0 ? WaitForSocket(POLLIN, rowWaitMs, steadyMs(), nullptr) : -1;
        if (ready > 0 && m_pq->consumeInput(m_conn))
            continue;
        GiveUp();
        return ready == 0 ? TimeoutError() : ConnectionError(QStringLiteral("无法读取数据"));
    }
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
    GiveUp();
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

namespace {
// A table's name as the catalog holds it: a quoted name as it is, else in lower case.
QString catalogName(const QString &table)
{
    if (table.size() >= 2 && table.startsWith(QLatin1Char('"')) && table.endsWith(QLatin1Char('"')))
        return table.mid(1, table.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
    return table.toLower();
}

} // namespace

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
    // A text libpq would cut at a NUL, or more values than it sends: nothing goes.
    if (const QSqlError e = TPgDriver::Unsendable(sql, params ? params->size() : 0); e.isValid()) {
        fail(e);
        return false;
    }
    m_drv->StartRequest(this);
    m_drv->TakeRefusedCopy();   // (one met while another answer was read to its end is past)
    if (m_drv->GivenUp()) {
        fail(m_drv->GivenUpError());
        return false;
    }
    if (params) {
        TPgStatement s;
        s.text = sql;
        s.params = *params;
        s.Arrange();
        return runWithValues(s);
    }
    const bool sent = m_drv->pq().sendQuery(m_drv->conn(), sql.constData());
    // The rows of a forward-only query come one by one, each under its wait.
    if (sent && isForwardOnly())
        m_drv->pq().setSingleRowMode(m_drv->conn());
    if (const QSqlError e = m_drv->AfterSend(sent); e.isValid()) {
        fail(e);
        return false;
    }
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
    // The rows of a forward-only query come one by one, each under its wait.
    if (sent && isForwardOnly())
        pq.setSingleRowMode(c);
    if (const QSqlError e = m_drv->AfterSend(sent); e.isValid()) {
        fail(e);
        return false;
    }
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
    QSqlError failed = m_drv->AfterSend(PgPipeline::Send(m_drv, &s, 1, &steps));
    const bool sent = !failed.isValid();
    // The answers before the run's: the drops', the preparation's.
    const size_t runAt = steps.size() >= 2 ? steps.size() - 2 : 0;
    QList<TBatchAnswer> none;
    int failedAt = -1;
    const bool inTime = sent && PgPipeline::Read(m_drv, steps.data(), runAt, &none, &failed, &failedAt);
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
        PgPipeline::Read(m_drv, steps.data() + runAt, 1, &none, &skipped, &failedAt);
        m_drv->EndPipeline();
    }
    if (!sent || !inTime)
        m_drv->GiveUp();
    if (sent && !inTime)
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
        if (m_drv->GivenUp())
            break;
    }
    // A COPY is said as refused (not as the failure the server answers its end with).
    if (const QSqlError copy = m_drv->TakeRefusedCopy(); copy.isValid())
        error = copy;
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
    if (const QSqlError copy = m_drv->TakeRefusedCopy(); copy.isValid())
        error = copy;   // (a COPY after the rows, in the same text)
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

namespace {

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

QString PrimaryText(const QString &libpqText)
{
    QString line;
    for (const QString &l : libpqText.split(QLatin1Char('\n'))) {
        if (!l.trimmed().isEmpty()) {
            line = l.trimmed();
            break;
        }
    }
    // What a connection's attempt said, after the address it tried.
    static const QLatin1String failed("failed: ");
    if (const qsizetype at = line.lastIndexOf(failed); at >= 0)
        line = line.mid(at + failed.size()).trimmed();
    for (const char *severity : {"FATAL:", "ERROR:", "PANIC:"})
        if (line.startsWith(QLatin1String(severity)))
            line = line.mid(qsizetype(std::strlen(severity))).trimmed();
    return line;
}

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
    return PgPipeline::Run(d, sql, params, inOrder, answers, error, failedAt);
}

} // namespace PgDriver
