#pragma once
// Statements prepared once on a connection and kept while it stays open, for
// code that runs the same statements many times (the posting engine).

#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class TADOConnection;

// The statement, prepared on first use (callers bind, run and finish() it each
// time). Dropped when the connection closes. The reference holds until the
// next call: a set grown past a few hundred statements is dropped whole.
// Throws TDbError.
QSqlQuery &PreparedStatement(TADOConnection &conn, const QString &sql);
// The value as it is bound on q's connection: SQLite reads a text bound as
// UTF-16 that begins with U+FEFF or U+FFFE as one with a byte-order mark (it
// drops the mark, and after U+FFFE reads the rest byte-swapped), so there such
// a text is bound behind one mark of our own, which SQLite drops: the text is
// stored exactly. Every bind of a value from outside goes through it.
QVariant Bindable(const QSqlQuery &q, const QVariant &value);
// Binds each value to the place of its name (":name" or "name").
void BindByName(QSqlQuery &q, const QVariantMap &params);

// The same for a statement with '?' placeholders whose values are bound in
// order by BindInOrder. On SQLite the statement is kept with the places named
// (:v1, :v2, ...): Qt binds a value by a name it is given much faster than by
// its place, which counts in statements run thousands of times in a save.
QSqlQuery &PreparedInOrder(TADOConnection &conn, const QString &sql);
// Binds values[0], values[1], ... to a statement of PreparedInOrder.
void BindInOrder(TADOConnection &conn, QSqlQuery &q, const QVariantList &values);
