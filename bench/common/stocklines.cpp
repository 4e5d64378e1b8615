/*
 * Fills a database with generated goods and stock documents, and counts the document lines. Fill
 * branches on the connection: a loop of bound inserts for SQLite, set-based statements for
 * PostgreSQL. Both take each kind's table names from its stem in StockKinds and compute codes,
 * dates and quantities from the row indexes, so runs repeat. A formula changed in one branch needs
 * the same change in the other.
 */
#include "stocklines.h"

#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace StockLines {

namespace {

// A failed statement ends the process, so an open transaction is never committed.
void check(QSqlQuery &q, bool ok)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::exit(1);
    }
}

QString code(int i)
{
    return u"P%1"_s.arg(i, 5, 10, QChar(u'0'));
}

// Both divisions round down: 1,000 lines over 8 kinds would give 12 documents a kind, 960 lines.
// The floor of 1 gives every kind a document even for a tiny request.
int documentsAKind(int lines)
{
    return std::max(1, lines / LinesADocument / int(StockKinds().size()));
}

void fillSqlite(TADOConnection &conn, int lines, const TOdd &odd)
{
    conn.Execute(u"PRAGMA cache_size=-500000"_s);
    QSqlDatabase db = conn.Database();
    db.transaction();
    QSqlQuery q(db);
    check(q, q.prepare(u"insert into wwl_main(bm,mcxh,gg,dw,startnu,leibie,InPrice) values(?,?,?,?,?,?,?)"_s));
    for (int i = 0; i < Goods; ++i) {
        q.addBindValue(code(i));
        q.addBindValue(u"货品%1"_s.arg(i));
        q.addBindValue(u"规格%1"_s.arg(i % 37));
        q.addBindValue(u"个"_s);
        q.addBindValue(100);
        q.addBindValue(u"类别%1"_s.arg(i % 11));
        q.addBindValue(1.5 + i % 17);
        check(q, q.exec());
    }
    const int docs = documentsAKind(lines);
    int line = 0, header = 0;
    QSqlQuery top(db), main(db);
    for (const TStockKind &k : StockKinds()) {
        const QString stem = QLatin1String(k.Stem);
        check(top, top.prepare(u"insert into wwl_%1_top(jhbh,rq,zf) values(?,?,?)"_s.arg(stem)));
        check(main, main.prepare(u"insert into wwl_%1_main(jhbh,bm,shl) values(?,?,?)"_s.arg(stem)));
        for (int d = 0; d < docs; ++d) {
            const QString no = stem.toUpper() + QString::number(d);
            top.addBindValue(no);
            // The counter runs on across the kinds, whereas fillPg restarts at each: with 15
            // documents a kind and every 10th odd, the second kind's first odd header is d = 4
            // here, d = 9 there.
            top.addBindValue(odd.oddHeaderEvery > 0 && ++header % odd.oddHeaderEvery == 0
                                 ? u"2024-02-30"_s
                                 : QDate(2024, 1, 1).addDays(d % 366).toString(u"yyyy-MM-dd"_s));
            top.addBindValue(u"N"_s);
            check(top, top.exec());
            for (int l = 0; l < LinesADocument; ++l) {
                main.addBindValue(no);
                // 7919 shares no factor with 10,000, so neighbouring lines scatter over the goods:
                // d = 1, l = 2 gives 12 * 7919 = 95028, hence P05028.
                main.addBindValue(code((d * LinesADocument + l) * 7919 % Goods));
                main.addBindValue(odd.oddLineEvery > 0 && ++line % odd.oddLineEvery == 0 ? QVariant(u"１２"_s)
                                                                                          : QVariant((d + l) % 100 + 1));
                check(main, main.exec());
            }
        }
    }
    db.commit();
    check(q, q.exec(u"analyze"_s));
}

void fillPg(TADOConnection &conn, int lines, const TOdd &odd)
{
    // generate_series includes its end, hence Goods - 1.
    conn.Execute(u"INSERT INTO wwl_main (bm, mcxh, gg, dw, startnu, leibie, InPrice) SELECT 'P' || lpad(i::text, 5, '0'),"
                 " '货品' || i, '规格' || (i % 37), '个', 100, '类别' || (i % 11), 1.5 + i % 17"
                 " FROM generate_series(0, %1) i"_s.arg(Goods - 1));
    const int docs = documentsAKind(lines);
    const QString date = odd.oddHeaderEvery > 0
        ? u"CASE WHEN d %% %1 = %1 - 1 THEN '2024-02-30' ELSE to_char(date '2024-01-01' + (d %% 366), 'YYYY-MM-DD') END"_s
              .replace(u"%%"_s, u"%"_s)
              .arg(odd.oddHeaderEvery)
        : u"to_char(date '2024-01-01' + (d % 366), 'YYYY-MM-DD')"_s;
    for (const TStockKind &k : StockKinds()) {
        const QString stem = QLatin1String(k.Stem);
        // The last arg also scans the inserted date expression; the space after its % operators
        // keeps them from being read as markers.
        conn.Execute(u"INSERT INTO wwl_%1_top (jhbh, rq, zf) SELECT '%2' || d, %3, 'N' FROM generate_series(0, %4) d"_s
                         .arg(stem, stem.toUpper(), date)
                         .arg(docs - 1));
        // The bigint cast keeps the product with 7919 from overflowing a 32-bit integer on large
        // fills.
        conn.Execute(u"INSERT INTO wwl_%1_main (jhbh, bm, shl) SELECT '%2' || d,"
                     " 'P' || lpad((((d::bigint * %3 + l) * 7919) %% %4)::text, 5, '0'), (d + l) %% 100 + 1"
                     " FROM generate_series(0, %5) d, generate_series(0, %6) l"_s.replace(u"%%"_s, u"%"_s)
                         .arg(stem, stem.toUpper())
                         .arg(LinesADocument)
                         .arg(Goods)
                         .arg(docs - 1)
                         .arg(LinesADocument - 1));
    }
    // PostgreSQL refuses VACUUM inside a transaction block, so the caller must not have one open.
    conn.Execute(u"VACUUM ANALYZE"_s);
}

} // namespace

void Fill(TADOConnection &conn, int lines, const TOdd &odd)
{
    if (conn.IsSqlite())
        fillSqlite(conn, lines, odd);
    else
        fillPg(conn, lines, odd);
}

// Adds one subquery a kind in a single statement; headers and goods are not counted.
long long Count(TADOConnection &conn)
{
    QStringList counts;
    for (const TStockKind &k : StockKinds())
        counts << u"(SELECT count(*) FROM wwl_%1_main)"_s.arg(QLatin1String(k.Stem));
    return conn.Scalar(u"SELECT "_s + counts.join(u" + "_s)).toLongLong();
}

} // namespace StockLines
