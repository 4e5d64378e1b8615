#pragma once
// Statements prepared once on a connection and kept while it stays open, for
// code that runs the same statements many times (the posting engine).

#include <QSqlQuery>
#include <QString>

class TADOConnection;

// The statement, prepared on first use (callers bind, run and finish() it each
// time). Dropped when the connection closes. The reference holds until the
// next call: a set grown past a few hundred statements is dropped whole.
// Throws TDbError.
QSqlQuery &PreparedStatement(TADOConnection &conn, const QString &sql);
