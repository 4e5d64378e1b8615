#pragma once
// The whole suite's watch over the writes of marked tables (the tables that
// keep a change mark, platform/dataset/rowmark.h): every statement any
// connection of the suite's process is given, and the login reader's own, is
// read by the database itself, not from its text: it is prepared (never run)
// on a copy of the schema in SQLite, whose authorizer names each table and
// column it updates, inserts into or deletes from, and each column it reads
// (PostgreSQL's runs give the same statements, read the same way). A
// statement that updates or removes rows of a marked table must move the
// table's mark (set RowVer) or compare it (read RowVer), or run in a
// transaction that claimed that table before it; else it stands on the
// exceptions (a table and its exact list of columns set, with the reason) or
// among the statements that remove whole documents (the data clear's, the
// year-end's and a restore's, by their exact text) or the upgrade's rewrite of
// an older number kept as text (by its exact text). Rows removed by an INSERT that
// replaces them count as removed (the copy's delete trigger of each marked
// table tells it), and so do rows an upsert updates.
//
// Judged: every statement of a transaction, every statement given on a thread
// of the program's (the application server's sessions, its workers), and the
// login reader's writes. A statement the suite's own thread gives outside a
// transaction is its fixture's (a test's seed or the state it sets up) and
// is not judged.
//
// What fails is kept; when the suite's process ends, each write that failed
// is printed under the suite's name and the process answers 1, so that the
// suite fails however its own tests went.

#include <QSet>
#include <QString>
#include <QStringList>

class TADOConnection;

namespace StatementWatch {

// Installs the watch for this process (once; every suite does it as its
// application starts, tests/suitestart.cpp). Off with ZUVO_STATEMENT_WATCH=off.
void Install();
bool Installed();
// Sets the watch's hook again (after a suite's own hook of its own).
void Resume();

// The hook the watch sets on every connection (TADOConnection::
// SetAnyStatementHook): a suite that sets its own hook hands each statement
// on to it.
void Note(const TADOConnection &conn, const QString &sql, quint64 transaction);

// What a statement does to one table, as the database reads it.
struct TWrite {
    QString table;            // lower case
    QStringList sets;         // columns updated, lower case and sorted
    bool removes = false;     // rows deleted (or replaced by an insert)
    bool inserts = false;
    bool movesMark = false;   // sets RowVer
    bool readsMark = false;   // reads RowVer (the claim's comparison)
};
// Every table the statement writes; empty for a statement that writes none
// or that the schema's copy cannot prepare (unread, then true).
QList<TWrite> WritesOf(const QString &sql, bool *unread = nullptr);

// The failures the statement would be, given the marked tables its
// transaction claimed before it: one line each, empty when it is sound.
QStringList Judge(const QString &sql, const QSet<QString> &claimed = {});

// The exceptions: a marked table, the exact columns a statement of it sets
// (sorted, lower case, joined by ","; empty: a statement that removes its
// rows), and why it needs no claim.
struct TException {
    const char *table;
    const char *sets;
    const char *reason;
};
const QList<TException> &Exceptions();
// The writes found without their claim and not yet mended, exact as the
// exceptions, each with what is to be done: each seen is said when the suite
// ends (a note, not a failure), and none of them excuses any other write.
const QList<TException> &Unmended();

// While one lives, the watch judges nothing: for a statement that is no
// writer of the program's, named by its reason (the supervisor's own typed
// statement in the console, which the console runs as typed).
class TAside {
public:
    explicit TAside(const char *reason);
    ~TAside();
    TAside(const TAside &) = delete;
    TAside &operator=(const TAside &) = delete;
};

// The failures kept so far (one line each: the statement, what it wrote);
// Forget clears them (a suite that makes failures on purpose).
QStringList Failures();
void Forget();

} // namespace StatementWatch
