#pragma once
// PgDriver: the program's own Qt SQL driver for PostgreSQL, over libpq,
// registered with Qt under the name "ZPSQL" (QSqlDatabase::registerSqlDriver).
//
//   * One round trip a statement: a statement with values goes as one
//     extended-protocol request (parse, bind and execute together), its
//     values as parameters in text form with no type given, so the database
//     infers each one's type from its place as it does for a quoted value
//     (a value with no place to infer from needs a cast in the statement:
//     CAST(:v AS TEXT) IS NULL). A value is never written into the text.
//     Named (":name") and '?' places are read outside quotes, quoted names,
//     comments and dollar-quoted texts, and sent as $1, $2, ...
//   * A statement with values whose text the connection sends a second time
//     goes prepared under a name of the driver's own: prepared together with
//     that run (a pipeline of its own, still one request), run by its name
//     after that, so that the server parses and plans it once a connection.
//     A text sent once takes no name. The names are the pipelines' (below:
//     KeptMost at most; inside a transaction a text that finds no room goes
//     unnamed). A kept statement the server refuses because a table it reads
//     changed its columns since (0A000), or because its name is gone (26000),
//     outside a transaction goes once more unnamed (it did not run); inside
//     one it fails as before. Either way its text is prepared anew after.
//   * A statement without values run as it is (QSqlQuery::exec(text)) goes
//     as one simple-protocol request and may hold several statements; a
//     prepared one may not (the database refuses it).
//   * Refused in words before anything is sent: a statement text or a
//     value holding NUL (libpq would cut the text there and run what stands
//     before), a statement with more values than libpq sends with one
//     (65,535). A COPY the server begins is ended at once and refused.
//   * Every wait for the server has a deadline: sending a request (the
//     connection never blocks: requests go to libpq's buffer and are sent
//     as the socket takes them, what the server answers meanwhile read)
//     and the wait for a statement's first answer under one, the wait for
//     each further row under another. The rows of a forward-only query
//     come one by one as next() asks for them (libpq's single-row mode),
//     each under its wait. A wait past its deadline, or a request libpq
//     did not take, gives the connection up: the statement fails as one
//     whose connection broke (SQLSTATE 08006), and so does every request
//     after it, at once and with nothing sent, until it is opened anew.
//   * The connection's settings go in its connection options (libpq's
//     "options": no round trip of their own): the caller's, several
//     "options=" kept together, then the driver's own (DateStyle=ISO,YMD),
//     which win; the texts are UTF-8 whatever the caller gives.
//   * Values come back as Qt's QPSQL driver gives them: numbers as int,
//     qlonglong or double by their type (read alike under every locale),
//     dates as QDate, moments as QDateTime, booleans, byte strings as
//     QByteArray, a NULL as a null QVariant of the column's type. Errors
//     carry the SQLSTATE as their native code.
//   * handle() gives libpq's PGconn* (as "PGconn*").

#include "platform/dataset/batch.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <QtGlobal>

class QSqlDatabase;
class QSqlError;

namespace PgDriver {

// The driver's name for QSqlDatabase::addDatabase.
QString Name();
// Registers the driver with Qt (once; later calls do nothing).
void Register();
// Whether db is open on this driver.
bool Uses(const QSqlDatabase &db);

// The deadlines of the waits of db's connection, in ms (0: none): for a
// statement's first answer (resultMs) and for each further row (rowMs).
void SetWaits(const QSqlDatabase &db, qint64 resultMs, qint64 rowMs);

// The database's own sentence in a text of libpq's (a connection that could
// not be made or broke): its first line alone, without the address it
// tried, the severity's word or the hints on the lines after it ("connection
// to server at \"…\", port 5432 failed: FATAL:  password authentication
// failed for user \"zuvo\"" gives "password authentication failed for user
// \"zuvo\"").
QString PrimaryText(const QString &libpqText);

// How often db's connection has sent a request and waited for its answer
// (every round trip to the server since it was opened).
quint64 RoundTrips(const QSqlDatabase &db);

// ---- pipelines: statements sent together, their answers read in order
//
// Every statement of a pipeline goes out (each one text with its values as
// parameters, as a prepared statement's), then one sync, and the answers
// come back in order: one round trip whatever their number. The server runs
// them one after another; one that fails ends the pipeline there (the server
// runs none after it up to the sync; outside an explicit transaction the
// statements before it are undone too, inside one it is spoiled).

// Each text goes prepared on the connection under a name of the driver's own
// (shared with the single statements'):
// prepared in the pipeline that first sends it, run by its name in every
// later one, so that the server parses and plans it once a connection. A
// connection keeps at most KeptMost texts; outside a transaction the least
// lately used make room, inside one a text that finds none goes unnamed.

// The most statement texts a connection keeps prepared for its pipelines.
constexpr int KeptMost = 300;

// One statement's answer: its columns, its rows (values as a query's) and
// the rows it changed (-1: not known).
using TPipelineAnswer = TBatchAnswer;
// Whether db's connection can send a pipeline: the program's driver on
// libpq 14 or later (any server version).
bool CanPipeline(const QSqlDatabase &db);
// Sends sql[i] with the values params[i] (by name, ":name" places as a
// prepared statement's) and inOrder[i] (the '?' places' in their order) as
// one pipeline, under the waits of SetWaits for each
// answer. True with every answer; false with *error (the SQLSTATE as its
// native code) and *failedAt, the index of the statement that failed
// (answers holds those before it), or -1 when nothing was sent (a value that
// cannot be sent, a text holding NUL, too many values refuse the whole
// pipeline before it goes; no pipeline mode) or when the connection broke
// with every statement sent. A statement libpq did not take gives the
// connection up (08006): *failedAt is that statement, none after it went.
bool RunPipeline(const QSqlDatabase &db, const QStringList &sql, const QList<QVariantMap> &params,
                 const QList<QVariantList> &inOrder, QList<TPipelineAnswer> *answers, QSqlError *error,
                 int *failedAt);

} // namespace PgDriver
