// Receipts of 20 lines posted per second through the posting engine, into a
// database that already holds 100,000 documents (orders and receipts against
// them), against the raw inserts of the same header and line rows, one
// transaction per receipt. The ratio of the two is the engine's overhead:
// numbering inside the transaction, goods prices, and the recomputed received
// quantities and completion flags of the order lines and header.
//
//   bench_engine [receipts] [--line-key-index]
//   bench_engine --figures
//
// --figures: only the figures of the speed table (a 500-line receipt and
// 1,000 receipts of 10 lines against plain statements doing the same work,
// on a fresh database).
//
// receipts defaults to 200. --line-key-index first adds indexes on the line
// tables' locating keys ((jhbh, bm, DNo) and (lldNo, bm, LDNo)), to show what
// they are worth against the schema as it stands.

#include "core/compaction.h"
#include "core/datamodule.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/sqlrows.h"
#include "purchasing/engine/postingengine.h"
#include "rawreceipt.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSet>
#include <QSqlQuery>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <algorithm>

namespace {
constexpr int LinesPerDoc = 20;
constexpr int Orders = 20000;            // of 20 lines each
constexpr int OldReceipts = 80000;       // of 5 lines each, against the orders
constexpr int LinesPerOldReceipt = 5;
constexpr int Goods = 2000;

void must(QSqlQuery &q)
{
    if (!q.exec())
        throw TDbError(q.lastError().text());
}

QString goods(int i)
{
    return QStringLiteral("HP%1").arg(i % Goods, 6, 10, QChar('0'));
}

// Orders and receipts spread over the last 40 months, as a few years of use leave them.
void fill(TADOConnection &conn)
{
    QSqlDatabase db = conn.Database();
    conn.BeginTrans();
    QSqlQuery g(db), h(db), l(db);
    g.prepare("INSERT INTO wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price) VALUES (?, ?, '规格', '个', 1, 2, 3)");
    for (int i = 0; i < Goods; ++i) {
        g.bindValue(0, goods(i));
        g.bindValue(1, QStringLiteral("货品%1").arg(i));
        must(g);
    }
    const QDate today = QDate::currentDate();
    auto number = [&](const char *prefix, int i, int perMonth) {
        const QDate month = today.addMonths(-1 - i / perMonth);
        return QStringLiteral("%1%2%3")
            .arg(QLatin1String(prefix), month.toString("yyMM"))
            .arg(i % perMonth + 1, 4, 10, QChar('0'));
    };
    h.prepare("INSERT INTO wwl_lld_top (jhbh, rq, djlx, DJID, gy_bh, zt, Falt) "
              "VALUES (?, ?, '3000', 'L1', 'S001', 'Y', ?)");
    l.prepare("INSERT INTO wwl_lld_main (jhbh, DNo, bm, shl, jj, jj2, jj3, je, je2, je3, JHSHL, LLFalt) "
              "VALUES (?, ?, ?, 10, 1, 2, 3, 10, 20, 30, ?, ?)");
    for (int o = 0; o < Orders; ++o) {
        const QString no = number("DH", o, Orders / 40);
        h.bindValue(0, no);
        h.bindValue(1, today.toString(Qt::ISODate));
        h.bindValue(2, "F");
        must(h);
        for (int d = 1; d <= LinesPerDoc; ++d) {
            l.bindValue(0, no);
            l.bindValue(1, QString::number(d));
            l.bindValue(2, goods(o * LinesPerDoc + d));
            l.bindValue(3, 0);
            l.bindValue(4, "0");
            must(l);
        }
    }
    h.prepare("INSERT INTO wwl_jhd_top (jhbh, rq, djlx, ZRDH, gy_bh, zt) VALUES (?, ?, '4003', ?, 'S001', 'Y')");
    l.prepare("INSERT INTO wwl_jhd_main (jhbh, DNo, LDNo, bm, shl, jj, jj2, jj3, je, je2, je3, lldNo, lldshl) "
              "VALUES (?, ?, ?, ?, 1, 1, 2, 3, 1, 2, 3, ?, 10)");
    for (int r = 0; r < OldReceipts; ++r) {
        const QString no = number("SH", r, OldReceipts / 40);
        const int o = r % Orders;
        const QString orderNo = number("DH", o, Orders / 40);
        h.bindValue(0, no);
        h.bindValue(1, today.toString(Qt::ISODate));
        h.bindValue(2, orderNo);
        must(h);
        for (int d = 1; d <= LinesPerOldReceipt; ++d) {
            const int source = (r / Orders * LinesPerOldReceipt + d - 1) % LinesPerDoc + 1;
            l.bindValue(0, no);
            l.bindValue(1, QString::number(d));
            l.bindValue(2, QString::number(source));
            l.bindValue(3, goods(o * LinesPerDoc + source));
            l.bindValue(4, orderNo);
            must(l);
        }
    }
    // The received quantities the old receipts add up to.
    QSqlQuery u(db);
    u.prepare("UPDATE wwl_lld_main SET JHSHL = (SELECT COALESCE(SUM(d.shl), 0) FROM wwl_jhd_main d "
              "WHERE d.lldNo = wwl_lld_main.jhbh AND d.LDNo = wwl_lld_main.DNo AND d.bm = wwl_lld_main.bm)");
    must(u);
    conn.CommitTrans();
}

// One receipt of 20 lines against order o, as the receipt window's change sets hold it.
TSaveRequest receiptRequest(int o)
{
    const QDate today = QDate::currentDate();
    const QString orderNo = QStringLiteral("DH%1%2").arg(today.addMonths(-1 - o / (Orders / 40)).toString("yyMM"))
                                .arg(o % (Orders / 40) + 1, 4, 10, QChar('0'));
    TSaveRequest r;
    r.kind = TPurchaseDocKind::Receipt;
    r.action = EngineAdd;
    r.sourceDocNo = orderNo;
    r.docDate = today;
    TChangeSet top;
    top.fields = QStringList{"jhbh", "rq", "ZRDH", "gy_bh", "ygid", "user_name_bh", "bbid", "sbid", "bz"};
    top.changes.append({TChange::Insert,
                        {{"jhbh", QStringLiteral("自动编号")}, {"rq", today}, {"ZRDH", orderNo}, {"gy_bh", "S001"},
                         {"ygid", 1}, {"user_name_bh", "MG001"}, {"bbid", 1}, {"sbid", 1}, {"bz", "bench"}},
                        {},
                        {}});
    TChangeSet lines;
    lines.fields = QStringList{"jhbh", "DNo", "LDNo", "bm", "shl", "jj", "jj2", "jj3", "zk", "bz", "lldNo", "lldshl"};
    for (int d = 1; d <= LinesPerDoc; ++d)
        lines.changes.append({TChange::Insert,
                              {{"jhbh", QStringLiteral("自动编号")}, {"DNo", QString::number(d)},
                               {"LDNo", QString::number(d)}, {"bm", goods(o * LinesPerDoc + d)}, {"shl", 2},
                               {"jj", 1.25}, {"jj2", 2.5}, {"jj3", 3.75}, {"zk", 0}, {"bz", ""},
                               {"lldNo", orderNo}, {"lldshl", 10}},
                              {},
                              {}});
    r.header = top;
    r.lines = lines;
    return r;
}

// What the transfer picker notes when the clerk picks the receipt's lines
// from its order: the order's change mark and each source line's taken
// quantity as they stand now (the save takes from them only while they are so).
void notePicks(TADOConnection &conn, TSaveRequest &r)
{
    r.taken.clear();
    const QString no = r.sourceDocNo;
    r.taken.insert(no, RowMark::Of(conn.Scalar(QStringLiteral("SELECT RowVer FROM wwl_lld_top WHERE jhbh = :no"),
                                               {{QStringLiteral("no"), no}})));
    TSqlRows lines = conn.Query(QStringLiteral("SELECT bm, DNo, JHSHL FROM wwl_lld_main WHERE jhbh = :no"),
                                {{QStringLiteral("no"), no}});
    while (lines.next())
        r.taken.insert(RowMark::LineKey(no, lines.value(0).toString(), lines.value(1).toString()),
                       RowMark::Of(lines.value(2)));
}

// The same rows written plainly (see TRawWriter): header and lines, one
// transaction, no numbering or tracking.
TRawReceipt rawOf(const TSaveRequest &r, int seq)
{
    TRawReceipt raw;
    raw.no = QStringLiteral("RW%1").arg(seq, 8, 10, QChar('0'));
    const QVariantMap &h = r.header->changes[0].values;
    raw.header << h.value("rq").toDate().toString(Qt::ISODate);
    for (const char *f : {"ZRDH", "gy_bh", "ygid", "user_name_bh", "bbid", "sbid", "bz"})
        raw.header << h.value(f);
    raw.header << QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss");
    for (const TChange &c : r.lines->changes) {
        const QVariantMap &v = c.values;
        const double shl = v.value("shl").toDouble();
        QVariantList line;
        for (const char *f : {"DNo", "LDNo", "bm", "shl", "jj", "jj2", "jj3"})
            line << v.value(f);
        for (const char *f : {"jj", "jj2", "jj3"})
            line << shl * v.value(f).toDouble();
        for (const char *f : {"bz", "zk", "lldNo", "lldshl"})
            line << v.value(f);
        raw.lines << line;
    }
    return raw;
}
} // namespace

// ---- the figures of the speed table (--figures) ----

// An order of `lines` lines, numbered FG<n>, for receipts to be posted against.
QString addOrder(TADOConnection &conn, int n, int lines)
{
    const QString no = QStringLiteral("FG%1").arg(n, 8, 10, QChar('0'));
    TTransaction tx(conn);
    QSqlDatabase db = conn.Database();
    QSqlQuery h(db), l(db);
    h.prepare("INSERT INTO wwl_lld_top (jhbh, rq, djlx, DJID, gy_bh, zt, Falt) VALUES (?, ?, '3000', 'L1', 'S001', 'Y', 'F')");
    h.addBindValue(no);
    h.addBindValue(QDate::currentDate().toString(Qt::ISODate));
    must(h);
    l.prepare("INSERT INTO wwl_lld_main (jhbh, DNo, bm, shl, jj, jj2, jj3, je, je2, je3, JHSHL, LLFalt) "
              "VALUES (?, ?, ?, 10, 1, 2, 3, 10, 20, 30, 0, '0')");
    for (int d = 1; d <= lines; ++d) {
        l.addBindValue(no);
        l.addBindValue(QString::number(d));
        l.addBindValue(goods(d));
        must(l);
    }
    tx.Commit();
    return no;
}

// A receipt of `lines` lines against the order, line d on the order's line d.
TSaveRequest receiptOf(const QString &orderNo, int lines)
{
    TSaveRequest r = receiptRequest(0);
    r.sourceDocNo = orderNo;
    r.header->changes[0].values.insert("ZRDH", orderNo);
    r.lines->changes.clear();
    for (int d = 1; d <= lines; ++d)
        r.lines->changes.append({TChange::Insert,
                                 {{"jhbh", QStringLiteral("自动编号")}, {"DNo", QString::number(d)},
                                  {"LDNo", QString::number(d)}, {"bm", goods(d)}, {"shl", 2}, {"jj", 1.25},
                                  {"jj2", 2.5}, {"jj3", 3.75}, {"zk", 0}, {"bz", ""}, {"lldNo", orderNo},
                                  {"lldshl", 10}},
                                 {},
                                 {}});
    return r;
}

// The statistics of the tables a posting reads and writes, as the server's
// own gathering keeps them in a database in use. The run is shorter than the
// gathering's pause: without this, whether it came during the run (and which
// plans the connection's kept statements took from the tables' sizes then)
// decided the engine's figure more than its work did.
void gatherStatistics(TADOConnection &conn)
{
    if (!conn.IsSqlite())
        conn.Execute(QStringLiteral("ANALYZE wwl_lld_top, wwl_lld_main, wwl_jhd_top, wwl_jhd_main"));
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

void figure(const char *name, double baseline, double measured, double goal)
{
    std::printf("FIGURE|%s|%.2f|%.2f|%.2f\n", name, baseline, measured, goal);
}

// The number k after no (the next ones a writer that is the only one draws).
QString numberAfter(const QString &no, int k)
{
    const qsizetype width = 4;
    return no.left(no.size() - width) + QStringLiteral("%1").arg(no.right(width).toInt() + k, int(width), 10, QChar('0'));
}

// The database's checks' own cost on a save: receipts of 500 lines posted
// by the engine with the checks and with every checked table's checks put
// aside (made again after), in turns; the medians. Putting them aside and
// back is not timed; each is a change of the schema, after which either
// side's first statements are prepared again.
void checksFigure(TADOConnection &conn, int &orders, const std::function<void(TSaveRequest)> &post, bool tiny)
{
    QSet<QString> tables;
    for (const SchemaChecks::TColumn &c : SchemaChecks::Columns())
        tables.insert(c.table);
    bool present = true;
    auto setChecks = [&](bool on) {
        if (on == present)
            return;
        present = on;
        for (const QString &t : std::as_const(tables))
            for (const QString &st : on ? SchemaChecks::BackStatements(t, conn.IsSqlite())
                                        : SchemaChecks::AsideStatements(t, conn.IsSqlite()))
                conn.Execute(st);
    };
    QVector<double> with, without;
    const int lines = tiny ? 20 : 500;
    for (int round = 0; round < (tiny ? 2 : 12); ++round) {
        for (const bool on : {round % 2 == 0, round % 2 != 0}) {
            TSaveRequest r = receiptOf(addOrder(conn, ++orders, lines), lines);
            notePicks(conn, r);
            setChecks(on);
            QElapsedTimer t;
            t.start();
            post(r);
            (on ? with : without) << t.nsecsElapsed() / 1e6;
        }
    }
    setChecks(true);
    std::printf("a receipt of 500 lines: %.2f ms with the database's checks, %.2f ms without (medians)\n",
                median(with), median(without));
    figure("the database's checks on a receipt of 500 lines (ms)", median(without), median(with), 1.1);
}

// Receipts posted through the engine against plain statements doing the same
// work (TRawWork::Posting: the writers' lock, the number read and drawn, the
// header and lines, the order's lines recounted and its flag; one pipeline a
// receipt on one connection), in interleaved rounds on one database; the
// median of the rounds.
void postingFigures(bool tiny)
{
    TTestProgram program;
    program.DataModule();
    // The engine's own work: both sides on a connection of the calling thread
    // (the data module's runs on a thread of its own on PostgreSQL).
    TADOConnection conn(QStringLiteral("bench-engine"), program.DatabaseFile());
    {
        TTransaction tx(conn);
        QSqlQuery g(conn.Database());
        g.prepare("INSERT INTO wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price) VALUES (?, ?, '规格', '个', 1, 2, 3)");
        for (int i = 0; i < Goods; ++i) {
            g.bindValue(0, goods(i));
            g.bindValue(1, QStringLiteral("货品%1").arg(i));
            must(g);
        }
        tx.Commit();
    }
    // A database in use has its statistics (the server gathers them as tables
    // grow); without them a freshly filled goods list is planned as empty.
    if (!conn.IsSqlite())
        conn.Execute(QStringLiteral("ANALYZE"));
    int orders = 0, seq = 0;
    TRawWriter rawWriter(conn, TRawWork::Posting);
    // Each receipt is posted as picked just before (the pick is the window's
    // work before the save, not timed).
    auto post = [&](TSaveRequest r) {
        const TSaveResult res = PostSave(conn, r);
        if (!res)
            throw TDbError(QStringLiteral("posting failed: ") + res.reason);
    };
    // One receipt of 500 lines against an order of 500 lines.
    {
        QVector<double> raw, engine;
        const int lines = tiny ? 20 : 500;
        for (int round = 0; round < (tiny ? 3 : 15); ++round) {
            TSaveRequest r = receiptOf(addOrder(conn, ++orders, lines), lines);
            // The plain rows against an order of their own (they take from it as the engine's do).
            TRawReceipt plainRows = rawOf(receiptOf(addOrder(conn, ++orders, lines), lines), ++seq);
            gatherStatistics(conn);
            notePicks(conn, r);
            auto timed = [](const std::function<void()> &work) {
                QElapsedTimer t;
                t.start();
                work();
                return t.nsecsElapsed() / 1e6;
            };
            // Taking turns at going first, so that neither alone meets what the
            // statistics just gathered leave (plans made anew, pages to read).
            // (The plain rows' number is read just before they go, after any receipt the engine stored.)
            if (round % 2 == 0) {
                plainRows.no = rawWriter.NextNumber();
                raw << timed([&] { rawWriter.Write(plainRows); });
                engine << timed([&] { post(r); });
            } else {
                engine << timed([&] { post(r); });
                plainRows.no = rawWriter.NextNumber();
                raw << timed([&] { rawWriter.Write(plainRows); });
            }
        }
        std::printf("a receipt of 500 lines: the same work in plain statements %.2f ms, posting engine %.2f ms "
                    "(median of 15)\n",
                    median(raw), median(engine));
        // On SQLite every statement is a call, not a round trip: the checks a save
        // makes besides the plain statements' work (the order's lines against the
        // pick, the goods list's rows of every code, the line rules, the save token)
        // are not hidden behind waits as on a server, and show whole.
        figure("receipt of 500 lines against the same work (ms)", median(raw), median(engine),
               1.3);
    }
    checksFigure(conn, orders, post, tiny);
    // 1,000 receipts of 10 lines, in rounds of 100 against 100 orders.
    {
        QVector<double> raw, engine;
        for (int round = 0; round < (tiny ? 2 : 10); ++round) {
            QVector<TSaveRequest> rs;
            QVector<TRawReceipt> plainRows;
            for (int i = 0; i < (tiny ? 5 : 100); ++i) {
                rs << receiptOf(addOrder(conn, ++orders, 10), 10);
                notePicks(conn, rs.back());
                plainRows << rawOf(receiptOf(addOrder(conn, ++orders, 10), 10), ++seq);
            }
            gatherStatistics(conn);
            auto writeRaw = [&] {
                const QString first = rawWriter.NextNumber();   // (after any receipt the engine stored)
                for (int i = 0; i < plainRows.size(); ++i)
                    plainRows[i].no = numberAfter(first, i);
                QElapsedTimer t;
                t.start();
                for (const TRawReceipt &r : plainRows)
                    rawWriter.Write(r);
                raw << t.nsecsElapsed() / 1e6;
            };
            auto postAll = [&] {
                QElapsedTimer t;
                t.start();
                for (const TSaveRequest &r : rs)
                    post(r);
                engine << t.nsecsElapsed() / 1e6;
            };
            // Taking turns at going first, as above.
            if (round % 2 == 0) {
                writeRaw();
                postAll();
            } else {
                postAll();
                writeRaw();
            }
        }
        double rawSum = 0, engineSum = 0;
        for (int i = 0; i < raw.size(); ++i) {
            rawSum += raw[i];
            engineSum += engine[i];
        }
        std::printf("1,000 receipts of 10 lines: the same work in plain statements %.1f ms, posting engine %.1f ms\n",
                    rawSum, engineSum);
        // (On SQLite the save's own checks show whole here too, a tenth of a
        // millisecond and more a receipt: see the 500 lines above.)
        figure("1,000 receipts of 10 lines against the same work (ms)", rawSum, engineSum, 1.3);
    }
    // The exit on this database (little free room): the check of the free pages
    // against a plain open, read and close of the file.
    {
        const QString file = conn.DatabaseFile();
        conn.Close();
        QVector<double> plain, exitTimes;
        for (int round = 0; round < (tiny ? 3 : 9); ++round) {
            QElapsedTimer t;
            t.start();
            {
                TADOConnection c(QStringLiteral("bench-exit-%1").arg(round), file);
                c.Scalar(QStringLiteral("SELECT 1"));
                c.Close();
            }
            plain << t.nsecsElapsed() / 1e6;
            t.restart();
            if (CompactOnExit(file, QString()))
                throw TDbError(QStringLiteral("a file with little free room was compacted at exit"));
            exitTimes << t.nsecsElapsed() / 1e6;
        }
        QElapsedTimer t;
        t.start();
        CompactAndRepairDb(file, QString());
        std::printf("exit: %.2f ms (a plain open and close %.2f ms); a full compaction of this file would take %.1f ms\n",
                    median(exitTimes), median(plain), t.nsecsElapsed() / 1e6);
        figure("exit on a database with little free room (ms)", median(plain), median(exitTimes), 2.0);
    }
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int receipts = 200;
    bool lineKeyIndex = false;
    // --tiny: the figures at a few rows each (the CTest run: they must come out, not meet their goals).
    bool tiny = false;
    for (int i = 1; i < argc; ++i)
        tiny = tiny || QByteArray(argv[i]) == "--tiny";
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--tiny")
            continue;
        if (QByteArray(argv[i]) == "--figures") {
            try {
                postingFigures(tiny);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 1;
            }
            return 0;
        }
        if (QByteArray(argv[i]) == "--line-key-index")
            lineKeyIndex = true;
        else
            receipts = std::max(1, std::atoi(argv[i]));
    }
    try {
        TTestProgram program;
        program.DataModule();
        // The engine's own work, on a connection of the calling thread (see postingFigures).
        TADOConnection conn(QStringLiteral("bench-engine"), program.DatabaseFile());
        QElapsedTimer t;
        t.start();
        fill(conn);
        if (lineKeyIndex) {
            conn.Execute("CREATE INDEX IF NOT EXISTS bench_lld_main_key ON wwl_lld_main (jhbh, bm, DNo)");
            conn.Execute("CREATE INDEX IF NOT EXISTS bench_jhd_main_source ON wwl_jhd_main (lldNo, bm, LDNo)");
        }
        std::printf("%s\n", conn.IsSqlite() ? "SQLite" : "PostgreSQL");
        std::printf("database: %d orders of %d lines, %d receipts of %d lines, %d goods (filled in %.1f s)\n", Orders,
                    LinesPerDoc, OldReceipts, LinesPerOldReceipt, Goods, t.elapsed() / 1000.0);
        if (lineKeyIndex)
            std::printf("with indexes on the line keys (jhbh, bm, DNo) and (lldNo, bm, LDNo)\n");

        // Once as the program runs (every commit waits for the disk), once with
        // the disk waits off, which leaves the work of the statements alone.
        int seq = 0;
        TRawWriter rawWriter(conn);
        for (const bool synced : {true, false}) {
            if (!synced) {
                conn.Execute(conn.IsSqlite() ? "PRAGMA synchronous = OFF" : "SET synchronous_commit = off");
                rawWriter.Session("SET synchronous_commit = off");
            }
            QVector<TSaveRequest> requests;
            for (int i = 0; i < receipts; ++i)
                requests << receiptRequest((seq + i * 37) % Orders);

            QVector<TRawReceipt> plainRows;
            for (int i = 0; i < receipts; ++i)
                plainRows << rawOf(requests[i], seq + i);
            t.restart();
            for (const TRawReceipt &r : plainRows)
                rawWriter.Write(r);
            const double rawSeconds = t.nsecsElapsed() / 1e9;

            double pickSeconds = 0;
            t.restart();
            for (TSaveRequest &r : requests) {
                QElapsedTimer pick;
                pick.start();
                notePicks(conn, r);
                pickSeconds += pick.nsecsElapsed() / 1e9;
                const TSaveResult res = PostSave(conn, r);
                if (!res) {
                    std::fprintf(stderr, "posting failed: %s\n", qPrintable(res.reason));
                    return 1;
                }
            }
            const double engineSeconds = t.nsecsElapsed() / 1e9 - pickSeconds;
            seq += receipts;

            const double rawRate = receipts / rawSeconds;
            const double engineRate = receipts / engineSeconds;
            std::printf("%s\n", synced ? "commits synced to disk (as the program runs):"
                                        : "without waiting for the disk (statement work only):");
            std::printf("  raw inserts:     %8.1f receipts/s (%.2f ms each)\n", rawRate,
                        1000.0 * rawSeconds / receipts);
            std::printf("  posting engine:  %8.1f receipts/s (%.2f ms each)\n", engineRate,
                        1000.0 * engineSeconds / receipts);
            std::printf("  engine overhead: %.2fx the raw inserts\n", rawRate / engineRate);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
