#pragma once
// Compaction and repair of the database file, at the end of every run and from
// its menu item. SQLite's VACUUM rewrites the file in place: it either
// completes or leaves the file as it was (also while another connection writes).
// On PostgreSQL (DbFile a "postgresql://" address) it is VACUUM (ANALYZE).

#include <QString>

// True when the file was compacted. Closes ADOMain of the data module first
// (it opens itself again with the next statement). Shows nothing.
bool CompactAndRepairDb(const QString &DbFile, const QString &Password);
