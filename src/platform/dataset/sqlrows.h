#pragma once
// TSqlRows: the answer of one statement of a TADOConnection: its columns, its
// rows read forward once (next(), value()) and how many rows it changed.
// Where the statement ran on the thread the caller is on, the rows are read
// from the statement as next() asks for them (nothing copied), and the
// statement is done with when the answer goes. Where it ran on the
// connection's own thread (a PostgreSQL connection of the program: the window
// thread never touches the database) or under a deadline, every row was read
// there, inside the wait, and the answer holds them.

#include "platform/dataset/dataset.h"

#include <QSqlRecord>
#include <QVariant>
#include <memory>

class QSqlQuery;
class TADOConnection;

class TSqlRows {
public:
    TSqlRows();
    ~TSqlRows();
    TSqlRows(TSqlRows &&other) noexcept;
    TSqlRows &operator=(TSqlRows &&other) noexcept;
    TSqlRows(const TSqlRows &) = delete;
    TSqlRows &operator=(const TSqlRows &) = delete;

    // The next row; false past the last. Throws TDbError when a row cannot be
    // read (the connection broke while the rows came).
    bool next();
    // A column of the current row (invalid before the first and past the last).
    QVariant value(int column) const;
    // The columns (names and types).
    const QSqlRecord &record() const;
    int columnCount() const { return record().count(); }
    // The rows the statement inserted, changed or deleted (-1: not known).
    int numRowsAffected() const { return m_affected; }
    // Every row not read yet, taken over (the answer is used up afterwards).
    QVector<TRow> TakeRows();
    // Reads every row now, on the thread the statement ran on; the statement
    // is done with (its connection free for the next) and the rows held here.
    void ReadAll();

private:
    friend class TADOConnection;
    // An answer read from a statement as it goes; the statement is finished
    // when the answer goes (a kept one stays prepared on the connection).
    static TSqlRows Live(TADOConnection *conn, std::shared_ptr<QSqlQuery> statement);
    void release();

    TADOConnection *m_conn = nullptr;
    std::shared_ptr<QSqlQuery> m_live;   // read as it goes (none: read at once)
    mutable QSqlRecord m_record;
    mutable bool m_recordRead = false;   // live: the record is asked for only when wanted
    int m_affected = -1;
    // Read at once: the rows, and the current one (-1: before the first).
    QVector<TRow> m_rows;
    qsizetype m_at = -1;
};
