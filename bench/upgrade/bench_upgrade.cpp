// The first start's upgrade of an older database holding many document
// lines: how long the workstation that brings a firm's database up to this
// release takes, by the database's size. On SQLite, and on PostgreSQL with
// ZUVO_TEST_DATABASE=postgres (scripts/bench --pg bench_upgrade).
//
// The older database is a current one made older as an earlier release left
// it: without the database's checks (their triggers) and without the
// schema's generation and stamp. Its lines (ten a document) are spread over
// the stock documents' line tables, with a few values of older programs
// among them (a text in a number column that reads as a number, on SQLite,
// where the upgrade rewrites it and logs the text it held; an impossible
// date in a header, kept and logged). Then the program's start is timed as
// a workstation makes it (Schema::EnsureDatabase), and a second start on the
// database it marked; and the one read every start makes (Schema::Look: the
// mark with the checks' trigger names) beside the mark alone.
//
//   bench_upgrade [--lines N]      N document lines (1,000,000 by default)

#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "stocklines.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// One line in this many holds a text in its quantity (SQLite), one header in
// this many an impossible date.
constexpr int OddLineEvery = 10000;
constexpr int OddHeaderEvery = 1000;

// The database as an earlier release left it: no checks' triggers, no generation, no stamp.
void makeOlder(TADOConnection &conn)
{
    QStringList drops;
    if (conn.IsSqlite()) {
        TSqlRows q = conn.Query(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\'"_s);
        while (q.next())
            drops << u"DROP TRIGGER %1"_s.arg(q.value(0).toString());
        drops << u"PRAGMA application_id = 0"_s << u"PRAGMA user_version = 0"_s;
    } else {
        TSqlRows q = conn.Query(u"SELECT t.tgname, c.relname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
                                "WHERE NOT t.tgisinternal AND t.tgname LIKE 'zuvo\\_check\\_%'"_s);
        while (q.next())
            drops << u"DROP TRIGGER %1 ON %2"_s.arg(q.value(0).toString(), q.value(1).toString());
        drops << u"DROP FUNCTION zuvo_schema_generation()"_s << u"DROP FUNCTION zuvo_schema_stamp()"_s;
    }
    for (const QString &d : std::as_const(drops))
        conn.Execute(d);
}

int run(int lines)
{
    const bool pg = TestDb::Postgres();
    QTemporaryDir temp;
    const QString location = pg ? TestDb::CreatePg(false) : temp.filePath(u"ZuvoMD.db"_s);
    QElapsedTimer made;
    made.start();
    Schema::EnsureDatabase(location, u"bench-make"_s);
    qint64 stored = 0;
    {
        TADOConnection conn(u"bench-fill"_s, location);
        makeOlder(conn);
        if (!pg)
            conn.Execute(u"PRAGMA synchronous=OFF"_s);
        StockLines::Fill(conn, lines, {OddHeaderEvery, OddLineEvery});
        stored = StockLines::Count(conn);
    }
    std::printf("%s: an older database of %lld document lines in %d line tables, made in %.1f s%s\n",
                pg ? "PostgreSQL" : "SQLite", qlonglong(stored), int(StockKinds().size()), made.elapsed() / 1000.0,
                pg ? "" : qPrintable(u" (%1 MB)"_s.arg(QFileInfo(location).size() / 1048576)));

    // The first start: the upgrade.
    QString notice;
    QElapsedTimer first;
    first.start();
    Schema::EnsureDatabase(location, u"bench-upgrade"_s, &notice);
    const double upgradeS = first.elapsed() / 1000.0;
    if (!notice.isEmpty()) {
        std::fprintf(stderr, "the upgrade was not done: %s\n", qPrintable(notice));
        return 1;
    }
    // A second start on the database it stamped.
    QElapsedTimer second;
    second.start();
    Schema::EnsureDatabase(location, u"bench-again"_s, &notice);
    const double againMs = second.nsecsElapsed() / 1e6;
    // What every start reads: the mark alone, and the mark with the checks'
    // trigger names from the catalog (Schema::Look), on an open connection.
    constexpr int reads = 200;
    double markMs = 0, lookMs = 0;
    {
        TADOConnection conn(u"bench-look"_s, location);
        conn.Open();
        (void)Schema::Look(conn);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < reads; ++i)
            (void)Schema::ReadMark(conn);
        markMs = t.nsecsElapsed() / 1e6 / reads;
        t.restart();
        for (int i = 0; i < reads; ++i)
            if (!Schema::Look(conn).UpToDate())
                std::fprintf(stderr, "the look finds the database not up to date\n");
        lookMs = t.nsecsElapsed() / 1e6 / reads;
    }
    qint64 logged = 0;
    {
        TADOConnection conn(u"bench-after"_s, location);
        // The values kept (under the checks' window) and the texts rewritten (under the upgrade's).
        logged = conn.Scalar(u"SELECT count(*) FROM wwl_xtrj_log WHERE caidan IN (:kept, :rewritten)"_s,
                             {{u"kept"_s, SchemaChecks::LogWindow}, {u"rewritten"_s, Schema::LogWindow}})
                     .toLongLong();
    }
    // No copy of the file is made: what is rewritten stands in the log with the text it held.
    const qsizetype files = QDir(temp.path()).entryList({u"*.db"_s}, QDir::Files).size();
    std::printf("first start (the upgrade): %.1f s; values rewritten or kept, logged: %lld%s\n", upgradeS,
                qlonglong(logged), pg ? "" : qPrintable(u"; database files in its folder: %1"_s.arg(files)));
    std::printf("next start (marked): %.1f ms\n", againMs);
    std::printf("a start's read: the mark alone %.3f ms, the mark and the checks' names %.3f ms\n", markMs, lookMs);
    std::printf("RESULT|%s|%lld lines|upgrade %.1f s|next start %.1f ms|mark %.3f ms|look %.3f ms\n",
                pg ? "PostgreSQL" : "SQLite", qlonglong(stored), upgradeS, againMs, markMs, lookMs);
    if (pg)
        TestDb::DropPg(location);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int lines = 1000000;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--lines" && i + 1 < argc)
            lines = std::max(StockLines::LinesADocument, std::atoi(argv[++i]));
    }
    try {
        return run(lines);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
