// A restore of a backup holding many document lines, the program's copy
// (Backup::RestoreRows: every table replaced in one transaction, the
// database's checks put aside for the copy, one query a checked table for the
// values they refuse, the checks back before the commit) beside the same copy
// without checks: the same statements, on the same database with the checks'
// triggers dropped, and no query for refused values. On SQLite, and on
// PostgreSQL with ZUVO_TEST_DATABASE=postgres (scripts/bench --pg).
//
// The database: 10,000 goods and N document lines (ten a document) over the
// stock documents' line tables (bench/common/stocklines.h). The backup is the program's own
// (Backup::BackupDatabase). The two copies take turns at going first; each
// figure is the fastest of its turns. Goal: <= 1.2.
//
//   bench_bulkcopy [--lines N] [--figures]   N document lines (1,000,000 by default)

#include "backupparts.h"
#include "backuprestore.h"

#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "stocklines.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Qt::StringLiterals;
using namespace Backup::Parts;

namespace {

// The database without its checks: their triggers dropped.
void dropChecks(TADOConnection &conn)
{
    QStringList drops;
    if (conn.IsSqlite()) {
        TSqlRows q = conn.Query(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\'"_s);
        while (q.next())
            drops << u"DROP TRIGGER %1"_s.arg(q.value(0).toString());
    } else {
        TSqlRows q = conn.Query(u"SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                "WHERE NOT t.tgisinternal AND t.tgname LIKE 'zuvo\\_check\\_%'"_s);
        while (q.next())
            drops << u"DROP TRIGGER %1 ON %2"_s.arg(q.value(0).toString(), q.value(1).toString());
    }
    for (const QString &d : std::as_const(drops))
        conn.Execute(d);
}

qint64 countOf(TADOConnection &conn, const QString &table)
{
    return conn.Scalar(u"SELECT count(*) FROM %1"_s.arg(table)).toLongLong();
}

// The same copy without checks: the restore's statements, table by table,
// every count checked, in one transaction, and nothing more.
void bareCopy(TADOConnection &conn, const QString &file)
{
    const TCatalogue live = ReadCatalogue(conn);
    TCatalogue backup;
    std::unique_ptr<TSideConnection> side;
    if (conn.IsSqlite()) {
        conn.Execute(u"ATTACH DATABASE :file AS zuvo_restore"_s, {{u"file"_s, file}});
        TSideConnection reader(file, true);
        backup = ReadCatalogue(reader.Db());
    } else {
        side = std::make_unique<TSideConnection>(file, true);
        backup = ReadCatalogue(side->Db());
    }
    {
        TTransaction trans(conn);
        for (auto it = live.cbegin(); it != live.cend(); ++it) {
            const auto b = backup.constFind(it.key());
            if (b == backup.cend())
                continue;
            const QStringList cols = CommonColumns(it->columns, b->columns);
            if (conn.IsSqlite()) {
                QStringList quoted;
                for (const QString &c : cols)
                    quoted << Quoted(c);
                const QString t = Quoted(it->name);
                conn.Execute(u"DELETE FROM main.%1"_s.arg(t));
                conn.Execute(u"INSERT INTO main.%1(%2) SELECT %2 FROM zuvo_restore.%1"_s.arg(t, quoted.join(u',')));
                if (countOf(conn, u"main."_s + t) != countOf(conn, u"zuvo_restore."_s + t))
                    throw TDbError(u"counts differ"_s);
            } else {
                const QString t = Dialect::Quote(conn.Kind(), it->name);
                conn.Execute(u"DELETE FROM %1"_s.arg(t));
                const qint64 copied = CopyRows(side->Db(), conn, it->name, cols);
                QSqlQuery c(side->Db());
                if (!c.exec(u"SELECT count(*) FROM %1"_s.arg(Quoted(it->name))) || !c.next()
                    || c.value(0).toLongLong() != copied || countOf(conn, t) != copied)
                    throw TDbError(u"counts differ"_s);
            }
        }
        trans.Commit();
    }
    if (conn.IsSqlite())
        conn.Execute(u"DETACH DATABASE zuvo_restore"_s);
}

QString makeDatabase(const QString &location, int lines, bool withChecks)
{
    Schema::EnsureDatabase(location, u"bench-make"_s);
    TADOConnection conn(u"bench-fill"_s, location);
    StockLines::Fill(conn, lines);
    if (!withChecks)
        dropChecks(conn);
    return location;
}

int run(int lines, bool figures)
{
    const bool pg = TestDb::Postgres();
    QTemporaryDir temp;
    const QString checked = pg ? TestDb::CreatePg(false) : temp.filePath(u"checked.db"_s);
    const QString bare = pg ? TestDb::CreatePg(false) : temp.filePath(u"bare.db"_s);
    QElapsedTimer made;
    made.start();
    makeDatabase(checked, lines, true);
    makeDatabase(bare, lines, false);
    const QString backup = temp.filePath(u"backup.db"_s);
    qint64 stored = 0;
    {
        TADOConnection conn(u"bench-backup"_s, checked);
        QString why;
        if (!Backup::BackupDatabase(conn, backup, false, &why)) {
            std::fprintf(stderr, "no backup: %s\n", qPrintable(why));
            return 1;
        }
        stored = StockLines::Count(conn);
    }
    std::printf("%s: %lld document lines in %d line tables, the databases and the backup (%lld MB) made in %.1f s\n",
                pg ? "PostgreSQL" : "SQLite", qlonglong(stored), int(StockKinds().size()),
                qlonglong(QFileInfo(backup).size() / 1048576), made.elapsed() / 1000.0);

    TADOConnection withChecks(u"bench-checked"_s, checked);
    TADOConnection without(u"bench-bare"_s, bare);
    const int turns = lines >= 100000 ? (pg ? 2 : 3) : 1;
    double program_s = 1e300, bare_s = 1e300;
    for (int turn = 0; turn < 2 * turns; ++turn) {
        QElapsedTimer t;
        t.start();
        if ((turn % 2 == 0) == (turn / 2 % 2 == 0)) {
            Backup::RestoreRows(withChecks, backup);
            program_s = std::min(program_s, t.elapsed() / 1000.0);
        } else {
            bareCopy(without, backup);
            bare_s = std::min(bare_s, t.elapsed() / 1000.0);
        }
    }
    if (!SchemaChecks::Present(withChecks)) {
        std::fprintf(stderr, "the restore left the database without its checks\n");
        return 1;
    }
    std::printf("restore of %lld lines: the program's %.2f s, the same copy without checks %.2f s (%.2fx)\n",
                qlonglong(stored), program_s, bare_s, program_s / bare_s);
    if (figures)
        std::printf("FIGURE|restore, %lld lines (%s)|%.2f|%.2f|%.2f\n", qlonglong(stored), pg ? "PostgreSQL" : "SQLite",
                    bare_s, program_s, 1.2);
    if (pg) {
        withChecks.Close();
        without.Close();
        TestDb::DropPg(checked);
        TestDb::DropPg(bare);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int lines = 1000000;
    bool figures = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0 && i + 1 < argc)
            lines = std::max(StockLines::LinesADocument, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--figures") == 0)
            figures = true;
    }
    try {
        return run(lines, figures);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
