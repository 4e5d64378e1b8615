#pragma once
// The database's own checks of what a column holds, made from the schema files
// (db/*.sql): the last line behind the program's readers, on both databases.
//
// - A number column (declared NUMERIC, INTEGER or REAL; not an INTEGER PRIMARY
//   KEY) refuses a text, a byte string, NaN and an infinity: what the
//   program's number reader reads as no number. On SQLite a text that is no
//   number is stored as text, and a byte string as it came, so triggers
//   refuse them (SQLite stores NULL for a NaN); PostgreSQL refuses a text
//   and a byte string by the column's type, and its triggers refuse what a
//   NUMERIC takes besides finite numbers (NaN, ±Infinity, a magnitude past
//   1e308, which no double holds).
// - A date column is a TEXT column marked "-- @date" (a day) or "-- @moment"
//   (a day and a time) in the schema files. Both kinds take 'yyyy-mm-dd',
//   'yyyy-mm-dd HH:MM:SS' (both stand in today's rows), NULL, and the empty
//   text older rows and empty boxes left there; anything else, a date that
//   does not exist (2026-02-30) and one before 0001-01-01 (the first day
//   TypedDate reads), is refused. SQLite: the triggers compare the text with
//   date(c, '+0 days') and datetime(c, '+0 days'); PostgreSQL: the triggers
//   ask zuvo_is_moment().
// - Both check only a value that is inserted or changes (SQLite: NEW.c IS
//   NOT OLD.c; PostgreSQL: NEW.c IS DISTINCT FROM OLD.c), so a row holding an
//   old bad value can still be saved on its other columns. A table's checks
//   are one trigger a kind of write on SQLite (zuvo_check_ins_<table>,
//   zuvo_check_upd_<table>) and one trigger with its function on PostgreSQL
//   (zuvo_check_<table>). No table is rebuilt on either.
//
// A refusal is raised with a text the program knows (zuvo-check:number:
// table.column, zuvo-check:date:table.column; on PostgreSQL with the
// SQLSTATE 23514); Refusal() gives the program's words for it.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class TADOConnection;
namespace UpgradeWaits {
class TWaits;
}
namespace SchemaModel {
class TModel;
}

// (The checks' statements are part of the schema's stamp: a change of their
// text makes a database stamped before get them anew at its next start.)
namespace SchemaChecks {

enum class TKind { Number, Integer, Date, Moment };

struct TColumn {
    QString table;    // as the schema files spell it
    QString column;
    TKind kind = TKind::Number;
};

// The checked columns of the schema files compiled into the program.
const QList<TColumn> &Columns();
// The checked columns of a schema (an earlier one's, a fixture's).
QList<TColumn> ColumnsOf(const SchemaModel::TModel &model);
// The kind of a column (names compared without regard to case); nullopt when unchecked.
std::optional<TKind> KindOf(const QString &table, const QString &column);

// The kind every table of the schema files gives a column of that name (a
// list's field: InPrice, M_JiaoH); nullopt when no table holds one, or when
// tables differ (a number here, a text or a date there). A day in one table
// and a moment in another (rq: a stock document's day, a receipt's moment)
// is a Date: a list shows a document's date as a day, whatever time its row
// holds.
std::optional<TKind> KindOfField(const QString &column);

// Whether table.column is a memo (a text of several lines, of any length:
// marked "-- @memo" in the schema files); any other text column holds at most
// TextCheck::MaxLength characters, what a one-line box takes. With no table:
// whether every table that holds a text column of that name makes it a memo.
bool IsMemo(const QString &table, const QString &column);

// Whether a value read from a column of the kind is one the checks take: a
// number (or a text the number reader reads), a date in its stored form,
// nothing. Older rows may hold others, kept by Install (and logged).
bool Holds(TKind kind, const QVariant &value);
// The words a window marks such a stored value with («保存的“abc”不是有效的
// 数字，请改正。»); empty when the kind holds it.
QString StoredMark(TKind kind, const QVariant &value);

// The statements that make the checks on a database of the kind that holds
// every table of the schema files (for Install and a new database).
QStringList Statements(bool sqlite);

// One table's checks, for a copy of many rows (a restore, the year-end) that
// puts them aside inside its own transaction and back before it commits:
// the statements that drop them (SQLite: its two triggers; PostgreSQL: its
// trigger, the function stays) and those that make them again as
// Statements makes them. Both empty for a table without checks (names
// compared without regard to case). A transaction that ends without them
// made again must not commit: its rollback brings them back.
QStringList AsideStatements(const QString &table, bool sqlite);
QStringList BackStatements(const QString &table, bool sqlite);

// What Install did.
struct TInstalled {
    int rewritten = 0;     // texts in number columns rewritten as the numbers they read as
    int kept = 0;          // values that are no number or no date, kept as they are and logged
};

// Adds the checks to an existing database, or makes them anew in this
// program's form (run again, it does the same, and logs nothing twice), all
// or nothing, in one transaction: a text in a number column that the program's number reader
// reads (TypedNumber: "１２", "1,234.5") is rewritten as its number (SQLite;
// the text as it was, the row's key and the number written to the operation
// log, so the database itself holds what to put back); a text that reads as
// nothing is set NULL (logged the same way); every other value that the
// checks would refuse (a number column's text that is no number, a byte
// string, NaN or an infinity, a date column's text that is no date) is kept
// and written to the operation log (wwl_xtrj_log, under 数据检查), once.
// Throws TDbError (nothing changed) when it cannot. Inside a transaction of
// the caller (the start's upgrade, under the write lock) the checks are a
// savepoint of it. PostgreSQL: only the tables whose check is not this
// program's are read and changed (their ACCESS EXCLUSIVE locks taken first
// by the caller: PgTablesChanged); outside a transaction, in one of its own
// that takes those locks first, each within a try (waits: the upgrade's, or
// the connection's lock wait in all), rolled back whole and tried again
// when a try runs out: the old checks stay until the new ones are all there.
TInstalled Install(TADOConnection &conn, UpgradeWaits::TWaits *waits = nullptr);

// The checks' triggers the schema files make, by name: "table.trigger" in
// lower case (SQLite: zuvo_check_ins_<table> and zuvo_check_upd_<table>;
// PostgreSQL: zuvo_check_<table>). A start compares them with the
// catalog's names (Schema::Look) to find a check that went missing.
QSet<QString> TriggerNames(bool sqlite);

// PostgreSQL: the tables (sorted by name) whose checks Install would
// change on the database (a check made or made anew, a constraint of the
// earlier form or a check the schema files no longer make dropped): each
// needs its table's ACCESS EXCLUSIVE lock, which the upgrade takes first.
// One read of the catalog.
QStringList PgTablesChanged(TADOConnection &conn);

// Whether the database holds every check of this program as this program
// makes them (the triggers; on PostgreSQL their functions too, and no
// constraint of the earlier form). One read of the catalog.
bool Present(TADOConnection &conn);

// The program's words for a database error raised by these checks ("<caption>
// 不是有效的数字，请重新输入。", "<caption> 不是有效的日期，请重新输入。"), or,
// on PostgreSQL, by a number column's type; empty for any other error. The
// text may be the database's own or a message that carries it (an apply's
// row message, a server's answer); code: the SQLSTATE when known. A
// message that already opens with the program's words for that refusal (a
// writer's RowRefusal before the database's text, TDbError::Explained) gives
// those words, so that they reach the window as the writer said them.
QString Refusal(const QString &errorText, const QString &code);

// A refusal of these checks as the database raised it: the table and the
// column it names (as the schema files spell them) and the column's kind.
// PostgreSQL's refusal of a byte string by a number column's type names the
// column alone (table empty); one of a text names neither, only the value.
struct TRefused {
    QString table;
    QString column;
    TKind kind = TKind::Number;
    QString value;   // the text PostgreSQL's number reader refused (no column named)
    qsizetype at = 0;  // where the database's words stand in the error's text
};
// What a database error says these checks refused (the text may carry the
// database's inside a message, as for Refusal); nullopt for any other error.
std::optional<TRefused> Refused(const QString &errorText, const QString &code);

// The column that names a row of a table in the schema files: a document's
// number (its lines carry their document's), a code of the master data; the
// first column other than a surrogate id. Empty for a table it does not know.
QString NamingColumn(const QString &table);

// The words for a refusal of these checks met while writing one row of table
// with values (by column, names compared without regard to case): the row by
// its naming column (a document's «单据 JH26120001 的», a code of the master
// data's «编号 HP9 的»), the field by its caption and the value written,
// «单据 JH26120001 的日期“2026-02-30”不是有效的日期，请改正后再保存。». docNo: the
// document's number when the writer knows it and the row does not hold it.
// Empty when the error is no refusal of these checks of that table, or its
// column is not among values: the writer says Refusal's words then.
QString RowRefusal(const QString &errorText, const QString &code, const QString &table, const QVariantMap &values,
                   const QString &docNo = {});

// The window under which the operation log keeps the upgrade's notes.
inline const QString LogWindow = QStringLiteral("数据检查");

// What a bulk copy (a restore, the year-end: bulkchecks.h) takes from the
// checks: the test they make, the words and the log they keep.

// The test, in the SQL of the database's kind, that a value of the column
// held by row (a table's name or an alias) is one the checks refuse: the
// test their triggers make of a value written.
QString RefusedTest(const TColumn &column, bool sqlite, const QString &row);

// A stored value of a checked column that the checks refuse; row: the value
// of the table's naming column (NamingColumn) that names its row.
struct TStoredValue {
    QString table;
    QString column;
    QString row;
    QVariant value;
    TKind kind = TKind::Number;
};
// Writes each value to the operation log as Install logs what it keeps
// (under LogWindow, once: a value already logged so is not logged again);
// answers how many were written.
int LogKept(TADOConnection &conn, const QList<TStoredValue> &kept);
// A value as the log and a window's mark show it (a byte string in
// hexadecimal, NaN and the infinities by their names).
QString ShownValue(const QVariant &value);
// The words a write is refused with for such a value, as RowRefusal says
// them: «编号 HP0001 的单价1“abc”不是有效的数字，请改正后再保存。».
QString ValueRefusal(const TStoredValue &value);

} // namespace SchemaChecks
