#pragma once
// Creating a database from the schema files compiled into the program
// (db/*.sql, read once into the schema's model, schemamodel.h), and bringing
// an existing one up to them.

#include "platform/dataset/dberror.h"

#include <QStringList>
#include <functional>

class TADOConnection;
namespace SchemaModel {
class TModel;
}

namespace Schema {
// The schema files, in the order they run.
QStringList Files();
// The statements of one schema text (split at ';' ending a line).
QStringList Statements(const QString &text);
// Runs every schema file on an empty database in one transaction. Throws TDbError.
void Create(TADOConnection &conn);
// Brings an existing database up to the schema files where that needs no
// change of its rows: every table the files name and it lacks, every column
// of a plain kind a table lacks, and every index the files name on a table it
// has, and it lacks, is made; the tables and indexes the files retire (an
// earlier schema's) are dropped (each in a transaction of its own; one that
// cannot be made, say a unique index over duplicate rows, is left out and
// named in failures, so that the next start tries it again).
// Answers how many were made. Throws TDbError when the database cannot be read.
int Upgrade(TADOConnection &conn, QStringList *failures = nullptr);
// The same for another schema than the program's (what an earlier release's
// start does to a database, made again by a test).
int Upgrade(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures = nullptr);
// True when the database holds the tables a login needs.
bool Present(TADOConnection &conn);

// The schema's generation (db/schemageneration.h) and stamp: a number of
// what the schema files make of a database (their statements but the rows,
// and the database's checks made from them).
int Generation();
int Stamp();
// What a database says of the schema it was last brought up to: its
// generation (0 when it has none: made before generations, or by a release
// before them) and stamp (0 when none).
struct TMark {
    int generation = 0;
    int stamp = 0;
    bool operator==(const TMark &) const = default;
};
TMark ProgramMark();   // this program's: {Generation(), Stamp()}
// One read. Throws TDbError when the database cannot be reached.
TMark ReadMark(TADOConnection &conn);
// Inside the caller's transaction.
void WriteMark(TADOConnection &conn, const TMark &mark);

// What a start reads of a database before anything else, in one statement:
// its mark, and the names of the checks' triggers in its catalog (SQLite's
// sqlite_master, PostgreSQL's pg_trigger, a disabled one not counted) against
// those the schema files make (SchemaChecks::TriggerNames): a check dropped
// since the database was marked is made again by the start.
struct TLook {
    TMark mark;
    QStringList missing;       // the checks' triggers the catalog lacks ("table.trigger")
    bool checksThere = false;  // the catalog names the schema's triggers and no other
    bool UpToDate() const { return checksThere && mark == ProgramMark(); }
};
// Throws TDbError when the database cannot be reached or read.
TLook Look(TADOConnection &conn);

// A start that may not go on with the database as it stands: it is of a
// newer generation than this program's (nothing was changed in it), or the
// upgrade it needs could not be done now: another program held the database
// past the start's lock wait (nothing was changed), or the connection to the
// database server was lost in the middle of the upgrade (what was done is
// rolled back, unstamped; the next start does it). The program's words are
// Said(), the cause (if any) in Message().
class TNotUpgraded : public TDbError {
public:
    enum class TWhy { Newer, Busy, Lost };
    TNotUpgraded(TWhy why, const QString &cause, int waitedSeconds = 0);
    TWhy Why() const { return m_why; }

private:
    TWhy m_why;
};

// Makes the file (and its folder) when it does not exist yet, and upgrades one
// that exists: Upgrade, then the database's own checks (SchemaChecks::Install,
// all or nothing). A database is upgraded only when its look (Look) is not
// up to date: its mark not this program's, or a check's trigger missing; it
// is marked only when all of it was done. A start on an up-to-date database
// reads its look (one statement) and nothing more. A database of a newer
// generation is not touched: TNotUpgraded (Newer). One of this generation
// marked with another stamp was upgraded since by a release before
// generations; one of this program's mark that lacks a check had it dropped
// since: either is said in the log (the program's, and the operation log
// under LogWindow), and upgraded again. The upgrade is one transaction
// under the write lock and reads the look again under it, so of programs
// starting together one upgrades and the others wait for it (a try at a
// time, said between tries: UpgradeWaits), then find it done; one that waits
// past the lock wait goes on with no older schema: TNotUpgraded (Busy). On
// PostgreSQL the transaction takes the locks of every table it changes
// first, each within a try, and is rolled back whole and tried again when a
// try runs out: a failure leaves the old checks in place. The lock is the
// session's there, held throughout: a connection lost stops the upgrade,
// TNotUpgraded (Lost), nothing kept. A step that cannot be made (a unique
// index over duplicate rows) is left out, named in notice (the program's
// words, an empty line, then the causes), and tried again at the next start;
// the checks are made all or nothing. An upgrade that could not be done at
// all is said in notice the same way. A database that cannot be read at all
// is no error here. Answers whether it was created.
bool EnsureDatabase(const QString &file, const QString &connectionName, QString *notice = nullptr,
                    const std::function<void(TADOConnection &)> &onSameConnection = {});
// The rows a newly created program database starts with (units, the home
// currency, tax types); EnsureDatabase() adds them, the test databases do not.
void AddStarterRows(TADOConnection &conn);

// The window under which the operation log keeps what the upgrade itself says.
inline const QString LogWindow = QStringLiteral("数据库更新");
} // namespace Schema
