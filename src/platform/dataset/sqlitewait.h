#pragma once
// How a connection of the program waits for SQLite's write lock held by
// another process: in short sleeps, up to its lock wait. SQLite's own wait
// sleeps ever longer (up to 100 ms at a time), so that with several writers
// the lock often stands free while they all sleep.

class QSqlDatabase;

namespace SqliteWait {

// On an open SQLite connection; waitMs as its busy timeout would be.
void Install(const QSqlDatabase &db, int waitMs);

} // namespace SqliteWait
