/*
 * Reads what tables a database has and moves their rows into another one through multi-row INSERT
 * statements. The catalogue reader takes a fetch function, so the same code serves the program's
 * own connection and a plain Qt connection on an SQLite file. The reference schema is read from a
 * throwaway database and kept for the process. Rows are pulled one at a time from a source
 * callback, converted if asked, gathered into batches and written through the target connection;
 * transactions are left to the caller. Failed reads on side connections are thrown as TDbError.
 */
#include "backupparts.h"

#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/dataset/schema.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace Backup::Parts {

namespace {

// Prefers the database's own message; the driver's combined text stands in when the database gave
// none, as when the statement never reached it.
QString sqlError(const QSqlQuery &q)
{
    const QSqlError e = q.lastError();
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

using TFetch = std::function<TResultSet(const QString &sql)>;

TResultSet fetch(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql))
        throw TDbError(sqlError(q));
    TResultSet rs;
    const int n = q.record().count();
    while (q.next()) {
        TRow row(n);
        for (int i = 0; i < n; ++i)
            row[i] = q.value(i);
        rs.rows << row;
    }
    return rs;
}

TCatalogue readCatalogue(const TFetch &fetch, bool postgres)
{
    TCatalogue out;
    if (postgres) {
        // PostgreSQL: the tables of the database's schema, names as the schema spells them.
        const TResultSet rs = fetch(QStringLiteral("SELECT c.table_name, c.column_name FROM information_schema.columns c "
                                                   "JOIN information_schema.tables t ON t.table_schema = c.table_schema "
                                                   "AND t.table_name = c.table_name AND t.table_type = 'BASE TABLE' "
                                                   "WHERE c.table_schema = current_schema() "
                                                   "ORDER BY c.table_name, c.ordinal_position"));
        for (const TRow &r : rs.rows) {
            const QString table = r.value(0).toString();
            // The first row of a table creates its entry and later rows append to it, so the ORDER
            // BY on ordinal_position is what puts the columns in order.
            TTable &t = out[table.toLower()];
            if (t.name.isEmpty())
                t.name = Dialect::ColumnSpelling(table, QString());
            t.columns << Dialect::ColumnSpelling(r.value(1).toString(), QString());
        }
        return out;
    }
    // An underscore is a wildcard in LIKE; without the escape, a user table named "sqliteX1" would
    // be left out too.
    const TResultSet names = fetch(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"));
    for (const TRow &n : names.rows) {
        const QString name = n.value(0).toString();
        TTable t{name, {}};
        for (const TRow &c : fetch(QStringLiteral("PRAGMA table_info(%1)").arg(Quoted(name))).rows)
            t.columns << c.value(1).toString();
        out.insert(name.toLower(), t);
    }
    return out;
}

// The statement that writes rows rows into the table's columns.
QString insertOf(Dialect::Kind kind, const QString &table, const QStringList &columns, int rows)
{
    // For columns a and b and two rows the text is, apart from quoting, INSERT INTO t (a,b) VALUES
    // (?,?),(?,?). The values must therefore be bound row after row, in column order.
    QStringList cols, marks;
    for (const QString &c : columns) {
        cols << Dialect::Quote(kind, c);
        marks << QStringLiteral("?");
    }
    const QString one = QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    QStringList all;
    for (int i = 0; i < rows; ++i)
        all << one;
    // One arg call with all three strings replaces them in a single pass, so a "%1" inside a name
    // is not expanded again.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(Dialect::Quote(kind, table), cols.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
}

} // namespace

QString Quoted(const QString &identifier)
{
    // Doubles inner quotes, so a"b becomes "a""b".
    QString s = identifier;
    s.replace('"', QStringLiteral("\"\""));
    return '"' + s + '"';
}

TSideConnection::TSideConnection(const QString &file, bool readOnly)
    : m_name(QStringLiteral("backup-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // The random name keeps several side connections apart in Qt's global registry. A failed open
    // does not throw: callers must ask IsOpen first.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(file);
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    m_open = db.open();
    if (!m_open)
        m_error = db.lastError().text();
}

// The inner block lets the local handle go before removeDatabase, which needs every handle on the
// connection gone. Copies from Db() and queries made on them must likewise end before this object
// does.
TSideConnection::~TSideConnection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlDatabase TSideConnection::Db() const
{
    return QSqlDatabase::database(m_name, false);
}

TCatalogue ReadCatalogue(TADOConnection &conn)
{
    return readCatalogue([&conn](const QString &sql) { return TADOQuery::Fetch(conn, sql, {}); }, !conn.IsSqlite());
}

TCatalogue ReadCatalogue(const QSqlDatabase &db)
{
    return readCatalogue([db](const QString &sql) { return fetch(db, sql); }, false);
}

int StampOf(const QSqlDatabase &db)
{
    // value(0) on an empty list yields a default, so a missing row reads as stamp 0 instead of
    // failing.
    return fetch(db, QStringLiteral("PRAGMA user_version")).rows.value(0).value(0).toInt();
}

const TOwnSchema &OwnSchema()
{
    static QMutex mutex;
    static std::optional<TOwnSchema> own;
    // Held while the schema is being built, so a second thread waits for the result instead of
    // building its own.
    QMutexLocker lock(&mutex);
    if (own)
        return *own;
    QTemporaryDir dir;
    if (!dir.isValid())
        throw TDbError(QStringLiteral("无法建立临时数据库"));
    const QString file = dir.filePath(QStringLiteral("schema.db"));
    const QString name = QStringLiteral("own-schema-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A database as this program makes one at its first start, stamped.
    Schema::EnsureDatabase(file, name + QStringLiteral("-make"));
    // Filled completely before it is moved into the static; an exception on the way leaves that
    // empty, and the next call tries again.
    TOwnSchema made;
    {
        TSideConnection side(file, true);
        if (!side.IsOpen())
            throw TDbError(side.Error());
        made.stamp = StampOf(side.Db());
        made.tables = ReadCatalogue(side.Db());
        for (const TRow &r :
             fetch(side.Db(), QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('trigger','view')")).rows)
            made.objects.insert(r.value(0).toString() + ':' + r.value(1).toString().toLower());
    }
    own = std::move(made);
    return *own;
}

bool OptionalInBackup(const QString &table)
{
    return table.compare(SaveToken::Table, Qt::CaseInsensitive) == 0;
}

// Matches without regard to case and keeps the order and spelling of live: live {ID, Name, Mark}
// with backup {name, id} gives {ID, Name}.
QStringList CommonColumns(const QStringList &live, const QStringList &backup)
{
    QSet<QString> have;
    for (const QString &c : backup)
        have.insert(c.toLower());
    QStringList out;
    for (const QString &c : live)
        if (have.contains(c.toLower()))
            out << c;
    return out;
}

qint64 CopyRows(const std::function<bool(QVariantList &)> &nextRow, TADOConnection &dst, const QString &table,
                const QStringList &columns, const TConvert &convert)
{
    // Also keeps the division below from dividing by zero; the source is not asked for a single
    // row.
    if (columns.isEmpty())
        return 0;
    // Several rows a statement: on PostgreSQL one round trip for them all, on
    // SQLite one step; within the values a statement takes on either.
    const int perStatement =
        std::clamp(int((dst.IsSqlite() ? 30000 : 60000) / columns.size()), 1, dst.IsSqlite() ? 100 : 500);
    // The full-batch text is built once and reused. On SQLite, 20 columns allow 30000/20 = 1500
    // rows, capped at 100, while 400 columns allow 75.
    const QString full = insertOf(dst.Kind(), table, columns, perStatement);
    QVariantList values, row;
    values.reserve(perStatement * columns.size());
    int pending = 0;
    qint64 n = 0;
    while (nextRow(row)) {
        // Runs before the row joins the batch and may change values, but must leave one per
        // column, or every later value would shift against its placeholder.
        if (convert)
            convert(row, columns);
        values += row;
        ++n;
        if (++pending == perStatement) {
            dst.RunKeptInOrder(full, values);
            values.clear();
            pending = 0;
        }
    }
    // The rest needs a statement of its own size: 250 rows at 100 a statement go out as 100, 100
    // and 50.
    if (pending > 0)
        dst.RunKeptInOrder(insertOf(dst.Kind(), table, columns, pending), values);
    return n;
}

qint64 CopyRows(const QSqlDatabase &src, TADOConnection &dst, const QString &table, const QStringList &columns,
                const TConvert &convert)
{
    QStringList cols;
    for (const QString &c : columns)
        cols << Quoted(c);
    QSqlQuery read(src);
    // Spares the driver from caching rows already passed, which matters for large tables.
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), Quoted(table))))
        throw TDbError(sqlError(read));
    const int count = int(columns.size());
    return CopyRows(
        [&](QVariantList &values) {
            if (!read.next())
                return false;
            // The same list comes back on each call, so the previous row has to be emptied out
            // first.
            values.clear();
            for (int i = 0; i < count; ++i)
                values << read.value(i);
            return true;
        },
        dst, table, columns, convert);
}

void LogNote(TADOConnection &conn, const QString &window, const QString &text)
{
    // One moment fills both in_date and out_date, since a note has no span between opening and
    // closing a window.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const TLoginState &login = LoginState();
    conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl) "
                                "VALUES (:u, :n, :w, :t, :t, :jl)"),
                 {{QStringLiteral("u"), login.LoginUserCode},
                  {QStringLiteral("n"), login.LoginUserName},
                  {QStringLiteral("w"), window},
                  {QStringLiteral("t"), now},
                  {QStringLiteral("jl"), text}});
}

} // namespace Backup::Parts
