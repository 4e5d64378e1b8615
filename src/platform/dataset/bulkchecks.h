#pragma once
// The database's own checks (schemachecks.h) around a copy of many rows: a
// restore, the year-end.
//
// The checks test each row a write gives them, one trigger call a row; a
// copy of a million rows pays that a million times. A bulk copy instead puts
// the checks of the tables it writes aside inside its own transaction
// (TAside), writes, asks once per table for the values the checks refuse
// among the rows it wrote (Refused: one query, the test the triggers make),
// and puts the checks back before it commits. Both databases change their
// schema inside a transaction, so whatever fails (a statement, the
// connection, the program) the transaction's end brings the checks back as
// they were: no other session ever sees a table without them.
//
// - SQLite: the checks' triggers of the tables (zuvo_check_ins_<table>,
//   zuvo_check_upd_<table>) are dropped and made again from the text the
//   database keeps of them. The copy holds the file's write lock throughout
//   (BEGIN IMMEDIATE): no other connection writes meanwhile.
// - PostgreSQL: ALTER TABLE ... DISABLE TRIGGER zuvo_check_<table>, and
//   ENABLE before the commit. It takes each table's SHARE ROW EXCLUSIVE lock
//   to the end of the transaction: another session's INSERT, UPDATE or DELETE
//   of that table waits for the commit (it cannot write past the disabled
//   check), its reads go on. The program's own writers wait for the write
//   lock the copy's transaction holds anyway. It needs no right beyond owning
//   the tables, which the upgrade's own checks need too; a setting that the
//   triggers' functions obeyed would make every row of every write ask for it,
//   and let any session with the right to write skip the checks.

#include "platform/dataset/schemachecks.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TADOConnection;

namespace BulkChecks {

// The checks of some tables put aside inside the caller's open transaction.
class TAside {
public:
    // Throws TDbError (the caller's transaction is then to be rolled back).
    TAside(TADOConnection &conn, const QStringList &tables);
    // Puts the checks back as they were, still inside the transaction: before
    // it commits. Throws TDbError. Without it, the transaction must not
    // commit: its rollback brings them back.
    void Back();
    // How many triggers were put aside.
    int Count() const { return int(m_triggers.size()); }

    TAside(const TAside &) = delete;
    TAside &operator=(const TAside &) = delete;

private:
    TADOConnection &m_conn;
    // SQLite: a trigger's name and the statement that makes it; PostgreSQL: a
    // trigger's name and its table's.
    QList<std::pair<QString, QString>> m_triggers;
    bool m_back = false;
};

// The columns of table the checks of a database of the kind test
// (PostgreSQL leaves an INTEGER column to its type, which takes no other value).
QList<SchemaChecks::TColumn> CheckedColumns(const QString &table, bool sqlite);

// The tables of the schema files that have checked columns, in the files' order.
QStringList CheckedTables();

// The values the checks refuse among the rows of table that where takes (a
// condition on the row, the table named t; empty: every row), in one query;
// at most limit of them (0: all). Throws TDbError.
QList<SchemaChecks::TStoredValue> Refused(TADOConnection &conn, const QString &table, const QString &where = {},
                                          const QVariantMap &params = {}, int limit = 0);

// Every value the checks refuse in the database (what older rows keep, and
// what was written around the checks), table by table; tables the database
// does not have are passed over. Throws TDbError.
QList<SchemaChecks::TStoredValue> Kept(TADOConnection &conn);

// A value as `ZuvoMD --check` and the supervisor's notice list it: its table,
// its row, its field (by caption) and the value.
QString Listed(const SchemaChecks::TStoredValue &value);

} // namespace BulkChecks
