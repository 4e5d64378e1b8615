#pragma once
// What the backup (backuprestore.cpp) and the restore's copy (restorecopy.cpp)
// share: the tables of a database, a connection of its own on a file, the
// schema this program makes, and the copy of a table's rows from one
// database into another.

#include "platform/dataset/dataset.h"
#include "platform/dataset/dialect.h"

#include <QMap>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class TADOConnection;

namespace Backup::Parts {

// Table name (lower case) -> its name as stored and its columns in order.
struct TTable {
    QString name;
    QStringList columns;
};
using TCatalogue = QMap<QString, TTable>;

QString Quoted(const QString &identifier);

// A connection of its own on an SQLite file, closed and removed when it goes.
class TSideConnection {
public:
    TSideConnection(const QString &file, bool readOnly);
    ~TSideConnection();
    bool IsOpen() const { return m_open; }
    const QString &Error() const { return m_error; }
    QSqlDatabase Db() const;
    TSideConnection(const TSideConnection &) = delete;
    TSideConnection &operator=(const TSideConnection &) = delete;

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

// The tables and columns of a database (without SQLite's own tables). Throw TDbError.
TCatalogue ReadCatalogue(TADOConnection &conn);
TCatalogue ReadCatalogue(const QSqlDatabase &db);
// An SQLite file's user_version: the schema stamp of the program that made it
// (0: none). Throws TDbError.
int StampOf(const QSqlDatabase &db);

// The schema this program makes, read once from a database it makes in a
// folder of its own: its stamp, its tables and columns, its triggers and
// views ("trigger:name", "view:name", lower case). Throws TDbError.
struct TOwnSchema {
    int stamp = 0;
    TCatalogue tables;
    QSet<QString> objects;
};
const TOwnSchema &OwnSchema();

// A table a backup made before it came may lack: the save tokens (they
// stand for saves of the data being replaced, and are emptied then).
bool OptionalInBackup(const QString &table);

// The live table's columns that the backup's table has too (a backup made
// by this schema lacks at most the change mark; one upgraded has them all).
QStringList CommonColumns(const QStringList &live, const QStringList &backup);

// A value as it is to be written into the table's column of the target
// (the program's words thrown as a refusal, TDbError::Explained, when the
// target cannot hold it); row: the values of the row, columns their names.
using TConvert = std::function<void(QVariantList &row, const QStringList &columns)>;

// Copies every row a source hands over (false past the last) into the table's
// columns of dst, inside its transaction, several rows a statement; answers
// the rows copied. Throws TDbError.
qint64 CopyRows(const std::function<bool(QVariantList &)> &nextRow, TADOConnection &dst, const QString &table,
                const QStringList &columns, const TConvert &convert = {});

// The rows of a table of an SQLite file of its own, read as they are copied.
qint64 CopyRows(const QSqlDatabase &src, TADOConnection &dst, const QString &table, const QStringList &columns,
                const TConvert &convert = {});

// A line of the operation log under window, for what a backup or a restore
// left out, in the caller's transaction.
void LogNote(TADOConnection &conn, const QString &window, const QString &text);

} // namespace Backup::Parts
