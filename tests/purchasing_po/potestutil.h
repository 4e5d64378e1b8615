/*
 * Inline helpers that carry a test from an empty set of tables to a checked save. Seed puts in the
 * rows whose keys Header and the lines use, so it comes before a save that looks them up. Header
 * gives the top values, Line and TakenLine give the rows, and SaveArgs turns both into the
 * argument list of one save. Count, Scalar and Dump then read the database directly. The helpers
 * share no state: a database is passed in by reference, and the rest is returned by value, so a
 * test can alter a header or line before packing it.
 */
#pragma once
// What the purchase-order tests share: the lists an order refers to, an
// order's values for the server's save method, and reading the tables back.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "purchasing/po/podoc.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

namespace PoTest {

// The number head of orders saved today ("PO" + yymm).
inline QString TodayHead()
{
    // Follows the clock, not the C_Ri of Header: in May 2024 it gives PO2405, whatever order date
    // a test sends.
    return QStringLiteral("PO") + QDate::currentDate().toString(QStringLiteral("yyMM"));
}

// Plain inserts with fixed keys and no check for existing rows, so they are meant to run once per
// database. Header repeats some of these keys, such as GG24050001 and MG002; change them in both
// places.
inline QStringList SeedStatements()
{
    return {
        QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), "
                       "('MG003', '李四', 'pw', 'N')"),
        QStringLiteral("INSERT INTO Wwl_main (bm, mcxh, gg, dw, Hdw) VALUES ('G001', '螺丝', 'M3', '个', 1), "
                       "('G002', '弹簧', 'S1', '只', 12), ('G003', '纸箱', '大', '个', 1)"),
        QStringLiteral("INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG24050001', '华盛五金'), ('GG24050002', '大同塑胶')"),
        QStringLiteral("INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王采购')"),
        QStringLiteral("INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '采购部'), (1001, '生产部')"),
        QStringLiteral("INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1000, '人民币', 1)"),
        QStringLiteral("INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1000, '增值税', 17)"),
        QStringLiteral("INSERT INTO wahuokuanfk (fkid, fkbz) VALUES (1000, '月结30天')"),
        QStringLiteral("INSERT INTO wasonghuo (shid, shbz) VALUES (1000, '送货上门')"),
        // Both clerks may do everything with purchase orders; the server checks it.
        QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) VALUES "
                       "('MG002', '4002', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y'), "
                       "('MG003', '4002', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')"),
    };
}

inline void Seed(TADOConnection &db)
{
    for (const QString &s : SeedStatements())
        db.Execute(s);
}

// The header values of an order as the window sends them.
inline QHash<QString, QVariant> Header(const QString &number = PurchaseOrder::Placeholder,
                                       const QString &maker = QStringLiteral("MG002"))
{
    // The totals are constants, not sums of the lines. They fit one line of 100 at price 2: 100 *
    // 2 = 200, and with the seeded rate of 17 percent 200 * 1.17 = 234. A test with other lines
    // that looks at totals has to replace them.
    return {
        {QStringLiteral("PO_NO"), number},       {QStringLiteral("C_Ri"), QDate(2024, 5, 15)},
        {QStringLiteral("Top_Y_Ri"), QStringLiteral("2024-05-30")},
        {QStringLiteral("QGDX_BH"), QStringLiteral("GG24050001")},
        {QStringLiteral("ZRDH"), QString()},     {QStringLiteral("zdr_bh"), maker},
        {QStringLiteral("PO"), QStringLiteral("HS-778")},
        {QStringLiteral("ygid"), QStringLiteral("1000")},
        {QStringLiteral("bz"), QStringLiteral("加急")},
        {QStringLiteral("SYBMID"), QStringLiteral("1001")},
        {QStringLiteral("bm_bh"), QStringLiteral("1000")},
        {QStringLiteral("HKPONO"), QStringLiteral("HK-1")},
        {QStringLiteral("bbid"), QStringLiteral("1000")},
        {QStringLiteral("sbid"), QStringLiteral("1000")},
        {QStringLiteral("SBFalt"), QStringLiteral("F")},
        {QStringLiteral("fkid"), QStringLiteral("1000")},
        {QStringLiteral("shid"), QStringLiteral("1000")},
        {QStringLiteral("Djin_Shl"), QStringLiteral("100")},
        {QStringLiteral("Hj_Je"), QStringLiteral("200")},
        {QStringLiteral("Hj_HSJe"), QStringLiteral("234")},
    };
}

// The fields of the window's line dataset.
inline QStringList LineFields()
{
    // SaveArgs builds its dataset from this list, so a key added to Line or TakenLine needs its
    // field here too. Line fills ten of the fields and TakenLine two more; the others get no value
    // from these helpers.
    return {QStringLiteral("id"),       QStringLiteral("PO_NO"),  QStringLiteral("BM"),     QStringLiteral("MCXH"),
            QStringLiteral("GG"),       QStringLiteral("DW"),     QStringLiteral("shl"),    QStringLiteral("Jshlh"),
            QStringLiteral("jj"),       QStringLiteral("zk"),     QStringLiteral("je"),     QStringLiteral("Jshl"),
            QStringLiteral("SHL2"),     QStringLiteral("HSje"),   QStringLiteral("Qing_SHL"), QStringLiteral("Y_SHL"),
            QStringLiteral("Jiao_Shl"), QStringLiteral("Y_Ri"),   QStringLiteral("Yao_Ri"), QStringLiteral("BZ"),
            QStringLiteral("JH_NO"),    QStringLiteral("JH_Datetime"), QStringLiteral("SQ_NO"), QStringLiteral("POFalt"),
            QStringLiteral("lldNo"),    QStringLiteral("LDNo"),   QStringLiteral("jejs"), QStringLiteral("HSjejs"),
            QStringLiteral("Jshljs")};
}

// A line as the goods picker adds it, with a quantity and a price.
inline QVariantMap Line(const QString &bm, double shl, double jj, double hsjejs = 0, double factor = 1)
{
    // Nothing is calculated here: hsjejs goes in as passed and stays 0 by default, whatever shl
    // and jj are. BZ ends in the goods code, which tells lines of different goods apart when read
    // back.
    return {{QStringLiteral("BM"), bm},
            {QStringLiteral("shl"), shl},
            {QStringLiteral("jj"), jj},
            {QStringLiteral("zk"), 0},
            {QStringLiteral("Jshlh"), factor},
            {QStringLiteral("HSjejs"), hsjejs},
            {QStringLiteral("Y_Ri"), QStringLiteral("2024-05-30")},
            {QStringLiteral("Yao_Ri"), QStringLiteral("2024-05-30")},
            {QStringLiteral("POFalt"), QStringLiteral("0")},
            {QStringLiteral("BZ"), QStringLiteral("备注") + bm}};
}

// A line 转入 took from line ldno of the chain's order src.
inline QVariantMap TakenLine(const QString &bm, double shl, const QString &src, const QString &ldno)
{
    // The price is fixed at 2, with hsjejs 0 and factor 1 from the defaults of Line.
    QVariantMap l = Line(bm, shl, 2);
    l.insert(QStringLiteral("lldNo"), src);
    l.insert(QStringLiteral("LDNo"), ldno);
    return l;
}

// The 47 values of a save with these lines.
inline QVariantList SaveArgs(PurchaseOrder::TDocAction action, const QHash<QString, QVariant> &header,
                             const QList<QVariantMap> &lines)
{
    TClientDataSet ds;
    // The fields have to exist before rows are appended. With no lines the dataset keeps its
    // fields and has zero rows.
    ds.CreateDataSet(LineFields());
    for (const QVariantMap &l : lines)
        ds.AppendRecord(l);
    return PurchaseOrder::PackSaveArgs(action, header, &ds);
}

inline int Count(TADOConnection &db, const QString &sql, const QVariantMap &params = {})
{
    // A NULL result also becomes 0, for example SUM over no rows; use Scalar where the difference
    // matters.
    return db.Scalar(sql, params).toInt();
}

inline QVariant Scalar(TADOConnection &db, const QString &sql, const QVariantMap &params = {})
{
    return db.Scalar(sql, params);
}

// A table's content as text, to prove that a refused or failed save changed nothing.
inline QString Dump(TADOConnection &db, const QString &table)
{
    const TResultSet rs = TADOQuery::Fetch(db, QStringLiteral("select * from ") + table, {});
    QStringList lines;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        // NULL gets its own mark, so a cell going from NULL to an empty text shows up as a change.
        for (const QVariant &v : r)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        lines << cells.join('|');
    }
    // The query has no ORDER BY, so sorting keeps row order from affecting a comparison. The order
    // is textual, with 10 before 2, and duplicate rows all stay.
    lines.sort();
    return lines.join('\n');
}

} // namespace PoTest
