#pragma once
// The statements a connection keeps prepared while it stays open (the
// posting engine runs the same few statements thousands of times in a save,
// and a database server plans each of them once), and how values are bound
// to them. Used on the connection's own thread only (adoconnection.cpp).

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

class QSqlQuery;
class TADOConnection;

namespace KeptStatements {

// The statement kept for sql (bound by name, or in order), or null.
std::shared_ptr<QSqlQuery> Find(const TADOConnection *conn, const QString &sql, bool inOrder);
// The text to prepare for sql. In order on SQLite the places are named
// (:v1, :v2, ...): Qt binds a value by a name it is given much faster than
// by its place, which counts in statements run thousands of times in a save.
QString Text(const TADOConnection &conn, const QString &sql, bool inOrder);
// Keeps a statement prepared from Text(); a set grown past a few hundred
// statements (built from varying field lists) is dropped whole first.
std::shared_ptr<QSqlQuery> Keep(const TADOConnection *conn, const QString &sql, bool inOrder,
                                std::unique_ptr<QSqlQuery> statement);
// Every statement kept for the connection (closed, or opened anew).
void Drop(const TADOConnection *conn);

// The value as it is bound on q's connection: SQLite reads a text bound as
// UTF-16 that begins with U+FEFF or U+FFFE as one with a byte-order mark (it
// drops the mark, and after U+FFFE reads the rest byte-swapped), so there such
// a text is bound behind one mark of our own, which SQLite drops: the text is
// stored exactly. Every bind of a value from outside goes through it.
QVariant Bindable(const QSqlQuery &q, const QVariant &value);
// Binds each value to the place of its name (":name" or "name").
void BindByName(QSqlQuery &q, const QVariantMap &params);
// Binds values[0], values[1], ... to a statement of Text(..., true).
void BindInOrder(const TADOConnection &conn, QSqlQuery &q, const QVariantList &values);

} // namespace KeptStatements
