#pragma once
// Fixtures shared by the tests: a program folder with a fresh database made
// from db/, recorded message boxes, and an application server in-process.

#include "platform/shell/shell.h"

#include <QList>
#include <QtGlobal>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QAbstractItemModel;
class QObject;
class Tfm_data;
class TADOConnection;

// Attaches Qt's model checker (QAbstractItemModelTester, failures reported to
// the running Qt Test function) to a model: a dataset or the grid's proxy.
// The checker lives as long as the model; a model is checked once.
void CheckModel(QAbstractItemModel *model);
// The same for every dataset and grid proxy at or below root (a window's
// datasets and its grids' proxies, a data module's shared datasets).
void CheckModels(QObject *root);
// Whether the two above attach checkers (and windows shown get theirs): on in
// the tests; off in every benchmark, which measures the program and not the
// checker (bench/nomodelchecks.cpp, linked into each by zuvo_bench).
void SetModelChecks(bool on);

// A loopback port free when asked, below the range the system hands out to
// listen(0) and to outgoing sockets: a server a test starts on it later
// cannot find it taken by another suite's server or client meanwhile, nor can
// a client of another suite that was meant for its own server reach it (a
// test that closes a probe on an ephemeral port and starts its server later
// races every other suite on the machine).
quint16 UnusedPort();


// Which database the suites run on. CTest runs every database suite twice:
// plainly on SQLite, and as "<suite>_pg" with ZUVO_TEST_DATABASE=postgres on the
// PostgreSQL cluster that scripts/test starts (ZUVO_PG_URL, ZUVO_PG_PASSWORD).
// Without that cluster the PostgreSQL runs are skipped.
namespace TestDb {
bool Postgres();                      // this run is on PostgreSQL
// A new database from the schema (empty = without its tables) on the test
// cluster; answers its location. Dropped by Drop() or at the end of the run.
QString CreatePg(bool withSchema);
void DropPg(const QString &location);
// A test's own SQLite trigger statement as the database of this run reads it:
// "CREATE TRIGGER n BEFORE|AFTER INSERT|UPDATE|DELETE ON t [WHEN cond] BEGIN
// ...; END" (SELECT RAISE(ABORT, 'text') among the statements) and "DROP
// TRIGGER n" become a trigger function and its trigger on PostgreSQL; "DROP
// TABLE t" drops the views naming it too, as SQLite does. Any other statement
// is answered as it is.
QString Sql(const QString &sqlite);
// Makes the tables and rows of a schema file that an older program made
// (a fixture of tests/upgrade/fixtures/schemas, made from the history of db/) on the empty
// database at location, as that program left it: never started by this one
// (SQLite's user_version 0). PostgreSQL takes the file up to its line
// "-- SQLite only" (its number columns hold no text).
void LoadOlderDatabase(const QString &location, const QString &schemaFile);
// The statements by which this run's database refuses every value but NULL
// in table.column, a date column of the schema files, through its own date
// check, as it refuses a date that got past the program's readers: a trigger
// raising the check's own words (on PostgreSQL with its function).
QStringList RefuseEveryDate(const QString &table, const QString &column);
// Runs update on the data module's connection with table's checks set aside
// for it: a value the checks would refuse now (2026-02-30 in a date column)
// stands where it is, as an older program left it before they came.
void KeepOlderValue(const QString &table, const QString &update);
// The rows and index entries read in tables (lower-case names) of conn's
// PostgreSQL database so far, as the database counts them for each table (its
// cumulative statistics: conn's own counts handed over first, which it
// otherwise does at most once a second). Throws TDbError where the server
// cannot hand them over at once (before PostgreSQL 15).
qint64 RowsReadPg(TADOConnection &conn, const QStringList &tables);
// What the database at location holds, as text: its tables and their
// columns, its indexes and views, its triggers (on PostgreSQL with their
// functions and the constraints), the mark of its schema, and every row of
// every table. Two dumps are the same when nothing in it changed.
QString Dump(const QString &location);
// The start of a release made before the schema's generation (that of
// schemaFile, a fixture of tests/upgrade/fixtures/schemas) on the database at
// location, as it leaves it: the tables, columns and indexes of its schema
// that the database lacks made; its checks in their earlier form (SQLite:
// every table's triggers of that form in place of this program's;
// PostgreSQL: the NOT VALID constraints on its date columns); its own stamp
// written over this program's, the generation left as it found it.
void UpgradeAsOlderRelease(const QString &location, const QString &schemaFile, int stamp);
} // namespace TestDb

// A temporary program folder with its database made from the schema: the file
// data/ZuvoMD.db, or on PostgreSQL a database of its own on the test cluster,
// named in the Database section of its ServerConfig.ini.
// While it lives, Shell::ProgramDir() points at it; the data module (when
// asked for) uses its database.
class TTestProgram {
public:
    explicit TTestProgram(bool createDatabase = true);
    ~TTestProgram();
    QString Dir() const;              // with trailing '/'
    // The database's location: the file, or the PostgreSQL address.
    QString DatabaseFile() const;
    // A data module on this database (also set as fm_data). Server auto-start is off.
    Tfm_data *DataModule();
    // PostgreSQL: the database reached at location from now on (the same
    // database through a proxy in front of its server): DatabaseFile(), the
    // data module made after the call, the Database section of the
    // program's ServerConfig.ini. Before DataModule().
    void Route(const QString &location);
    // Runs statements on the database through the data module's connection
    // (a test's trigger statements pass through TestDb::Sql).
    void Exec(const QString &sql);
    void Seed(const QStringList &statements);

private:
    QTemporaryDir m_dir;
    QString m_pgLocation;
    QString m_route;   // the location the program reaches its database at (Route), or empty
    std::unique_ptr<Tfm_data> m_data;
};

// Records every message box and answers it from a queue (default: the first
// button offered, or Yes/Ok).
class TMessageRecorder {
public:
    TMessageRecorder();
    ~TMessageRecorder();
    void Answer(QMessageBox::StandardButton button) { m_answers << button; }
    const QList<Shell::MessageRecord> &Messages() const { return m_messages; }
    QStringList Texts() const;
    bool Saw(const QString &text) const { return Texts().contains(text); }
    void Clear() { m_messages.clear(); m_waitsOverBoxes = 0; }
    // How many boxes came while a wait notice or a «请等候» box was still shown.
    int WaitsOverBoxes() const { return m_waitsOverBoxes; }

private:
    QList<Shell::MessageRecord> m_messages;
    int m_waitsOverBoxes = 0;
    QList<QMessageBox::StandardButton> m_answers;
};
