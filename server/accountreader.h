#pragma once
// TPgAccountReader: the users table's row of a code, for the logins on
// PostgreSQL, read through a few connections of libpq's that every session
// shares (a Qt connection belongs to its thread), so that a client without an
// account makes the database open no connection for it.

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>
#include <vector>

struct pg_conn;

struct TAccountRow {
    QString pass;
    QString flat;
    QString name;
    QString code;
};

class TPgAccountReader {
public:
    explicit TPgAccountReader(QString database);
    ~TPgAccountReader();
    TPgAccountReader(const TPgAccountReader &) = delete;
    TPgAccountReader &operator=(const TPgAccountReader &) = delete;

    // The rows whose code is code (as the column compares); throws TDbError.
    // Waits for a free connection when `Most` are busy.
    QList<TAccountRow> Rows(const QString &code);

    static constexpr int Most = 4;

private:
    pg_conn *take();
    void give(pg_conn *conn, bool ok);

    QString m_database;
    QMutex m_mutex;
    QWaitCondition m_freed;
    std::vector<pg_conn *> m_free;
    int m_open = 0;   // taken or free
};
