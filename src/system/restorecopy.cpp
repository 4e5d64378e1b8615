// The restore's copy: the rows of a checked backup (of this program's schema,
// or brought up to it) into the live database, in one transaction, with the
// database's own checks put aside for the copy and back before the commit.

#include "backupparts.h"
#include "backuprestore.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/shell/typednumber.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

namespace Backup {

using namespace Parts;

namespace {

const QString kRestoreSchema = QStringLiteral("zuvo_restore");
const QString kLogWindow = QStringLiteral("数据恢复");

// Drops every trigger and view of the live SQLite database that the schema
// does not make, so nothing planted in it runs while the rows come in or stays after.
void dropForeignObjects(TADOConnection &conn)
{
    const QSet<QString> &known = OwnSchema().objects;
    QStringList drops;
    {
        // Triggers first; a view's INSTEAD OF trigger also goes with its view,
        // so every drop tolerates an object already gone.
        const TResultSet rs = TADOQuery::Fetch(
            conn,
            QStringLiteral("SELECT type, name FROM main.sqlite_master WHERE type IN ('trigger','view') "
                           "ORDER BY CASE type WHEN 'trigger' THEN 0 ELSE 1 END, name"),
            {});
        for (const TRow &r : rs.rows) {
            const QString type = r.value(0).toString();
            const QString name = r.value(1).toString();
            if (!known.contains(type + ':' + name.toLower()))
                drops << (type == QLatin1String("trigger") ? QStringLiteral("DROP TRIGGER IF EXISTS main.%1")
                                                           : QStringLiteral("DROP VIEW IF EXISTS main.%1"))
                             .arg(Quoted(name));
        }
    }
    for (const QString &d : drops)
        conn.Execute(d);
}

// PostgreSQL: the triggers and views the schema makes ("trigger:name",
// "view:name", lower case), read from the schema's own statements.
const QSet<QString> &pgSchemaObjects()
{
    static const QSet<QString> objects = [] {
        static const QRegularExpression made(
            QStringLiteral(R"(^\s*CREATE\s+(?:OR\s+REPLACE\s+)?(TRIGGER|VIEW)\s+(?:IF\s+NOT\s+EXISTS\s+)?"?(\w+))"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        QStringList statements = Dialect::SchemaEpilogue(Dialect::Kind::Postgres);
        // The database's own checks are the schema's too.
        statements += SchemaChecks::Statements(false);
        for (const QString &f : Schema::Files()) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                statements += Schema::Statements(QString::fromUtf8(file.readAll()));
        }
        QSet<QString> out;
        for (const QString &st : std::as_const(statements)) {
            const QRegularExpressionMatch m = made.match(st);
            if (m.hasMatch())
                out.insert(m.captured(1).toLower() + ':' + m.captured(2).toLower());
        }
        return out;
    }();
    return objects;
}

// PostgreSQL: drops every trigger and view of the live database that the
// schema does not make (in the restoring transaction).
void dropForeignObjectsPostgres(TADOConnection &conn)
{
    const QSet<QString> &known = pgSchemaObjects();
    QStringList drops;
    const TResultSet triggers = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                       "JOIN pg_namespace n ON n.oid = c.relnamespace "
                       "WHERE NOT t.tgisinternal AND n.nspname = current_schema()"),
        {});
    for (const TRow &r : triggers.rows) {
        const QString name = r.value(0).toString();
        if (!known.contains(QStringLiteral("trigger:") + name.toLower()))
            drops << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                         .arg(Dialect::Quote(conn.Kind(), name), Dialect::Quote(conn.Kind(), r.value(1).toString()));
    }
    const TResultSet views = TADOQuery::Fetch(
        conn, QStringLiteral("SELECT table_name FROM information_schema.views WHERE table_schema = current_schema()"), {});
    for (const TRow &r : views.rows) {
        const QString name = r.value(0).toString();
        if (!known.contains(QStringLiteral("view:") + name.toLower()))
            drops << QStringLiteral("DROP VIEW IF EXISTS %1 CASCADE").arg(Dialect::Quote(conn.Kind(), name));
    }
    for (const QString &d : std::as_const(drops))
        conn.Execute(d);
}

// What a restore copies: the tables of the schema that the live database
// has, each with the columns the backup has too; the backup's tables the
// schema does not make are left out, and said in the log.
struct TPlan {
    QList<TTable> tables;   // live name, the columns to copy (empty: emptied only)
    QStringList leftOut;    // the backup's tables left out
    QStringList filled;     // the tables the backup has rows for: those the copy writes
};

TPlan planOf(const TCatalogue &live, const TCatalogue &backup)
{
    TPlan plan;
    const TCatalogue &own = OwnSchema().tables;
    for (auto it = own.cbegin(); it != own.cend(); ++it) {
        const auto l = live.constFind(it.key());
        if (l == live.cend())
            continue;
        const auto b = backup.constFind(it.key());
        plan.tables << TTable{l->name, b == backup.cend() ? QStringList() : CommonColumns(l->columns, b->columns)};
    }
    for (auto it = backup.cbegin(); it != backup.cend(); ++it)
        if (!own.contains(it.key()))
            plan.leftOut << it->name;
    return plan;
}

// The tables of the plan that the copy writes rows into (countInBackup: a
// table's rows in the backup). Only their checks are put aside and asked for
// what they refuse: emptying a table fires no check, and a table left empty
// holds nothing to refuse.
QStringList filledTables(const TPlan &plan, const std::function<qint64(const QString &)> &countInBackup)
{
    QStringList out;
    for (const TTable &t : plan.tables)
        if (!t.columns.isEmpty() && countInBackup(t.name) > 0)
            out << t.name;
    return out;
}

// After the copy, before the checks come back: the values they would have
// refused among the rows copied, one query a table, kept and logged once
// (as the upgrade keeps what an older database holds); the backup's tables
// left out, named in the log.
void keepAndLog(TADOConnection &conn, const TPlan &plan)
{
    QList<SchemaChecks::TStoredValue> kept;
    for (const QString &t : plan.filled)
        kept << BulkChecks::Refused(conn, t);
    SchemaChecks::LogKept(conn, kept);
    for (const QString &t : plan.leftOut)
        LogNote(conn, kLogWindow, QStringLiteral("备份中的数据表 %1 不是本程序的数据表，没有恢复").arg(t));
}

qint64 countOf(TADOConnection &conn, const QString &table)
{
    return conn.Scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toLongLong();
}

[[noreturn]] void countsDiffer(const QString &table, qint64 stored, qint64 inBackup)
{
    throw TDbError(QStringLiteral("数据表 %1 恢复的记录数（%2）与备份（%3）不符").arg(table).arg(stored).arg(inBackup));
}

// SQLite: the backup attached, every table replaced by INSERT ... SELECT.
void restoreSqlite(TADOConnection &conn, const QString &file)
{
    TCatalogue live = ReadCatalogue(conn), backup;
    {
        TSideConnection side(file, true);
        if (!side.IsOpen())
            throw TDbError(side.Error());
        backup = ReadCatalogue(side.Db());
    }
    TPlan plan = planOf(live, backup);
    conn.Execute(QStringLiteral("ATTACH DATABASE :file AS %1").arg(kRestoreSchema), {{QStringLiteral("file"), file}});
    struct TDetach {
        TADOConnection &conn;
        ~TDetach()
        {
            try {
                conn.Execute(QStringLiteral("DETACH DATABASE %1").arg(kRestoreSchema));
            } catch (const TDbError &) {
                conn.Close();   // closing the connection lets the file go in any case
            }
        }
    } detach{conn};
    TTransaction trans(conn);
    conn.Execute(QStringLiteral("PRAGMA defer_foreign_keys=ON"));
    dropForeignObjects(conn);
    plan.filled = filledTables(plan, [&conn](const QString &t) {
        return countOf(conn, kRestoreSchema + QLatin1Char('.') + Quoted(t));
    });
    BulkChecks::TAside aside(conn, plan.filled);
    for (const TTable &t : plan.tables) {
        const QString table = Quoted(t.name);
        conn.Execute(QStringLiteral("DELETE FROM main.%1").arg(table));
        if (t.columns.isEmpty())
            continue;
        QStringList cols;
        for (const QString &c : t.columns)
            cols << Quoted(c);
        const QString list = cols.join(',');
        conn.Execute(QStringLiteral("INSERT INTO main.%1(%2) SELECT %2 FROM %3.%1").arg(table, list, kRestoreSchema));
        // Every row of the backup came, and nothing else: otherwise the restore fails whole.
        const qint64 copied = countOf(conn, QStringLiteral("main.") + table);
        const qint64 inBackup = countOf(conn, kRestoreSchema + QLatin1Char('.') + table);
        if (copied != inBackup)
            countsDiffer(t.name, copied, inBackup);
    }
    keepAndLog(conn, plan);
    aside.Back();
    // The counters of AUTOINCREMENT keys come along.
    auto hasSequence = [&conn](const QString &schema) {
        return conn.Scalar(QStringLiteral("SELECT count(*) FROM %1.sqlite_master WHERE name='sqlite_sequence'").arg(schema))
                   .toInt()
            > 0;
    };
    if (hasSequence(QStringLiteral("main"))) {
        conn.Execute(QStringLiteral("DELETE FROM main.sqlite_sequence"));
        if (hasSequence(kRestoreSchema))
            conn.Execute(QStringLiteral("INSERT INTO main.sqlite_sequence(name,seq) SELECT name,seq FROM %1.sqlite_sequence")
                             .arg(kRestoreSchema));
    }
    trans.Commit();
}

// PostgreSQL: what an SQLite backup holds in a number column, as the column
// takes it: a text that reads as a number is that number (as the upgrade
// rewrites it), an empty one nothing, NaN and the infinities as PostgreSQL
// reads them; any other (a text that is no number, a byte string, a
// fraction in an INTEGER column) cannot be stored there, and refuses the
// restore in the program's words, naming the row, the field and the value.
QVariant pgNumber(const QString &table, const QString &column, SchemaChecks::TKind kind, const QVariant &value,
                  const QString &row)
{
    const int type = value.typeId();
    if (!value.isValid() || value.isNull() || type == QMetaType::LongLong || type == QMetaType::Int)
        return value;
    const bool whole = kind == SchemaChecks::TKind::Integer;
    if (type == QMetaType::Double) {
        const double d = value.value<double>();
        if (!whole || (std::isfinite(d) && d == std::floor(d)))
            return value;   // an infinity is kept in a NUMERIC column
    } else if (type == QMetaType::QString) {
        const QString text = value.toString();
        double n = 0;
        switch (TypedNumber::Read(text, n)) {
        case TypedNumber::TRead::Empty:
            return QVariant();
        case TypedNumber::TRead::Number:
            if (!whole)
                return n;
            if (n == std::floor(n))
                return qlonglong(n);
            break;
        case TypedNumber::TRead::NotANumber: {
            static const QRegularExpression special(QStringLiteral("^\\s*[-+]?(nan|infinity|inf)\\s*$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (!whole && special.match(text).hasMatch())
                return text.trimmed();
            break;
        }
        }
    }
    throw TDbError::Explained(SchemaChecks::ValueRefusal({table, column, row, value, kind}), QString());
}

// PostgreSQL: the converter of a table's rows (none when it has no number column).
TConvert pgConverter(const QString &table, const QStringList &columns)
{
    QList<std::pair<int, SchemaChecks::TKind>> numbers;
    for (int i = 0; i < columns.size(); ++i) {
        const auto kind = SchemaChecks::KindOf(table, columns[i]);
        if (kind && (*kind == SchemaChecks::TKind::Number || *kind == SchemaChecks::TKind::Integer))
            numbers << std::pair{i, *kind};
    }
    if (numbers.isEmpty())
        return {};
    const int naming = int(columns.indexOf(
        QRegularExpression(QStringLiteral("^%1$").arg(QRegularExpression::escape(SchemaChecks::NamingColumn(table))),
                           QRegularExpression::CaseInsensitiveOption)));
    return [table, numbers, naming](QVariantList &row, const QStringList &cols) {
        for (const auto &[at, kind] : numbers)
            row[at] = pgNumber(table, cols[at], kind, row[at], naming >= 0 ? row[naming].toString() : QString());
    };
}

// PostgreSQL: the rows of an SQLite backup file copied into the live
// database in one transaction, every table's count checked; identity keys go
// on after the highest restored key.
void restorePostgres(TADOConnection &conn, const QString &file)
{
    TSideConnection side(file, true);
    if (!side.IsOpen())
        throw TDbError(side.Error());
    TPlan plan = planOf(ReadCatalogue(conn), ReadCatalogue(side.Db()));
    QHash<QString, qint64> inBackup;
    plan.filled = filledTables(plan, [&side, &inBackup](const QString &t) {
        QSqlQuery c(side.Db());
        const qint64 n = c.exec(QStringLiteral("SELECT count(*) FROM %1").arg(Quoted(t))) && c.next() ? c.value(0).toLongLong() : -1;
        inBackup.insert(t, n);
        return n;
    });
    TTransaction trans(conn);
    dropForeignObjectsPostgres(conn);
    BulkChecks::TAside aside(conn, plan.filled);
    for (const TTable &t : plan.tables) {
        const QString table = Dialect::Quote(conn.Kind(), t.name);
        conn.Execute(QStringLiteral("DELETE FROM %1").arg(table));
        if (t.columns.isEmpty())
            continue;
        const qint64 copied = CopyRows(side.Db(), conn, t.name, t.columns, pgConverter(t.name, t.columns));
        const qint64 stored = countOf(conn, table);
        if (copied != inBackup.value(t.name) || stored != inBackup.value(t.name))
            countsDiffer(t.name, stored, inBackup.value(t.name));
    }
    // Identity keys continue after the highest key restored (before the log's own lines).
    const TResultSet ids = TADOQuery::Fetch(
        conn,
        QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                       "WHERE table_schema = current_schema() AND is_identity = 'YES'"),
        {});
    for (const TRow &r : ids.rows) {
        const QString table = Dialect::Quote(conn.Kind(), r.value(0).toString());
        const QString column = Dialect::Quote(conn.Kind(), r.value(1).toString());
        conn.Scalar(QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :c), "
                                   "COALESCE((SELECT max(%2) FROM %1), 0) + 1, false)")
                        .arg(table, column),
                    {{QStringLiteral("t"), table}, {QStringLiteral("c"), r.value(1).toString().toLower()}});
    }
    keepAndLog(conn, plan);
    aside.Back();
    trans.Commit();
}

} // namespace

void RestoreRows(TADOConnection &conn, const QString &file)
{
    if (conn.IsSqlite())
        restoreSqlite(conn, file);
    else
        restorePostgres(conn, file);
}

} // namespace Backup
