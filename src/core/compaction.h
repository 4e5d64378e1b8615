#pragma once
// Compaction and repair of the database file, from its menu item and at the
// end of a run. SQLite's VACUUM rewrites the file in place: it either
// completes or leaves the file as it was (also while another connection writes).
// On PostgreSQL (DbFile a "postgresql://" address) it is VACUUM (ANALYZE).

#include <QString>

// True when the file was compacted. Closes ADOMain of the data module first
// (it opens itself again with the next statement). Shows nothing.
bool CompactAndRepairDb(const QString &DbFile, const QString &Password);

// The free pages of the file against all its pages.
struct TFilePages {
    qint64 free = 0;
    qint64 total = 0;
};

// Reads the file's free and total pages; false when the file cannot be read.
bool ReadFilePages(const QString &DbFile, TFilePages &pages);

// Compaction at the end of a run is worth its time only when at least a fifth
// of the file is free pages; a large file with little to gain closes at once.
bool CompactionWorthwhile(const TFilePages &pages);

// At the end of a run: compacts (as CompactAndRepairDb) only when worthwhile.
// True when the file was compacted.
bool CompactOnExit(const QString &DbFile, const QString &Password);
