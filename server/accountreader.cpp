/*
 * Reads account rows by code through a small pool of libpq connections, opened on demand and kept
 * for reuse. Rows borrows one with take, runs a single bound query and hands it back with give, on
 * success or failure alike. The mutex guards the free list and the count of open connections, but
 * is not held while connecting or querying.
 */
#include "accountreader.h"

#include "pgresult.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QByteArrayList>
#include <QMutexLocker>

namespace {
const QString kNoDatabase = QStringLiteral("应用服务器无法连接数据库");

// The reader's statement: a code's row, its one value bound.
constexpr const char *kRowSql = "SELECT pass, Flat, name, bm FROM wwl_user WHERE bm = $1";

// A NULL column gives a null QString, which callers can tell from an empty text.
QString text(const PGresult *r, int row, int col)
{
    return PQgetisnull(r, row, col) ? QString() : QString::fromUtf8(PQgetvalue(r, row, col));
}
} // namespace

TPgAccountReader::TPgAccountReader(QString database) : m_database(std::move(database)) {}

// Closes the free connections alone, so no Rows call may still be running.
TPgAccountReader::~TPgAccountReader()
{
    for (PGconn *c : m_free)
        PQfinish(c);
}

PGconn *TPgAccountReader::take()
{
    {
        QMutexLocker lock(&m_mutex);
        while (m_free.empty() && m_open >= Most)
            m_freed.wait(&m_mutex);
        if (!m_free.empty()) {
            PGconn *c = m_free.back();
            m_free.pop_back();
            return c;
        }
        // Counted before connecting, so callers opening at the same moment cannot pass Most: with
        // 3 open, one caller makes it 4 and a second waits.
        ++m_open;
    }
    // A new one, opened outside the lock (the others are not held up meanwhile).
    const Dialect::TPgAddress a = Dialect::ParsePg(m_database);
    // These arrays must outlive the connect call, since values holds bare pointers into them.
    const QByteArray host = a.host.toUtf8(), port = QByteArray::number(a.port), name = a.database.toUtf8(),
                     user = a.user.toUtf8(),
                     password = (a.password.isEmpty() ? Dialect::PgPassword() : a.password).toUtf8();
    const char *keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "client_encoding",
                          "application_name", nullptr};
    const char *values[] = {host.constData(), port.constData(), name.constData(), user.constData(),
                            password.constData(), "5", "UTF8", "ZuvoServer-logins", nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(c)).trimmed();
        PQfinish(c);
        // Returns the place counted above; without this, four failed connects would leave every
        // later caller waiting forever.
        give(nullptr, false);
        throw TDbError::Explained(kNoDatabase, why).SetUnreached(TUnreached::Database);
    }
    // A login's read never waits long: past 10 s it is refused.
    PQclear(PQexec(c, "SET statement_timeout = '10s'"));
    return c;
}

void TPgAccountReader::give(PGconn *conn, bool ok)
{
    QMutexLocker lock(&m_mutex);
    if (conn && ok && PQstatus(conn) == CONNECTION_OK) {
        m_free.push_back(conn);
    } else {
        if (conn)
            PQfinish(conn);   // a broken one is opened anew when needed
        --m_open;
    }
    // Either branch makes room for one caller: a connection to reuse, or a place to open another.
    m_freed.wakeOne();
}

QList<TAccountRow> TPgAccountReader::Rows(const QString &code)
{
    PGconn *c = take();
    const QByteArray value = code.toUtf8();
    const char *values[] = {value.constData()};
    TPgResult r(PQexecParams(c, kRowSql, 1, nullptr, values, nullptr, nullptr, 0));
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK) {
        const QString why = QString::fromUtf8(PQresultErrorMessage(r.r)).trimmed();
        give(c, false);
        throw TDbError::Explained(kNoDatabase, why).SetUnreached(TUnreached::Database);
    }
    QList<TAccountRow> rows;
    // The column order of kRowSql must match the field order of TAccountRow, bm filling code.
    for (int i = 0; i < PQntuples(r.r); ++i)
        rows.append({text(r.r, i, 0), text(r.r, i, 1), text(r.r, i, 2), text(r.r, i, 3)});
    give(c, true);
    return rows;
}
