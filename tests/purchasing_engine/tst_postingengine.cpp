// The posting engine of the purchase chain: quantity tracking across all five
// kinds step by step, numbering, what a save writes, failures that must leave
// the database as it was, refusals of documents changed elsewhere, and two
// processes posting receipts against the same order at once.

#include "core/datamodule.h"
#include "enginechain.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/pgdriver.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDriver>
#include <QtTest>
#include <sqlite3.h>

using TChainOp = std::function<int(TChain &)>;
using TInterference = std::function<void(TChain &, TADOConnection &)>;
Q_DECLARE_METATYPE(TChainOp)
Q_DECLARE_METATYPE(TInterference)

namespace {
using K = TPurchaseDocKind;

QDate day(int d)
{
    return QDate(2025, 3, d);
}

QString date(int d)
{
    return day(d).toString(Qt::ISODate);
}

QVariant scalar(TADOConnection &c, const QString &sql, const QVariantMap &p = {})
{
    return c.Scalar(sql, p);
}

// Setups shared by the failure and refusal tests: an order O of G1 10 and G2 5,
// a receipt R of 4 and 5 against it.
void orderOnly(TChain &c)
{
    QCOMPARE(c.Add("O", K::Order, day(1), {{"G1", 10}, {"G2", 5}}), 0);
}

void orderAndReceipt(TChain &c)
{
    orderOnly(c);
    QCOMPARE(c.Add("R", K::Receipt, day(2), {{"G1", 4, "O", 1}, {"G2", 5, "O", 2}}, "O"), 0);
}

void planOnly(TChain &c)
{
    QCOMPARE(c.Add("P", K::Plan, day(1), {{"G1", 10}, {"G2", 5}}), 0);
}

// Default of a tracked column on a document that nothing has been posted against.
QString trackedDefault(const QString &key)
{
    const QString column = key.section('.', -1);
    if (column.startsWith(QLatin1String("Falt")))
        return QStringLiteral("F");
    if (column == QLatin1String("JONO") || column == QLatin1String("JHDateTime"))
        return QString();
    return QStringLiteral("0");
}

QString docOfKey(const QString &key)
{
    return key.section('.', 0, 0).section('/', 0, 0);
}

// A child process: posts receipts of one unit of each of the order's two lines.
// A receipt whose order lines the other process took from since the pick is
// refused; the process picks again, as a clerk does.
int postReceipts(const QString &databaseFile, const QString &orderNo, int count)
{
    Tfm_data dm(databaseFile);
    fm_data = &dm;
    const QString changed = RowMark::SourceChangedText(orderNo);
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        QString number;
        for (;;) {
            TDocEdit doc(K::Receipt, QString(), dm.ADOMain);
            doc.Top.AppendRecord({{"jhbh", QStringLiteral("自动编号")}, {"rq", day(20)}, {"ZRDH", orderNo}});
            doc.AppendLine({"G1", 1, {}, 1}, orderNo);
            doc.AppendLine({"G2", 1, {}, 2}, orderNo);
            if (doc.Save(&number) == 0)
                break;
            if (doc.Answer.reason != changed || ++refused > 20 * count) {
                std::fprintf(stderr, "save %d failed: %s\n", i, qPrintable(doc.Answer.reason));
                return 1;
            }
        }
        std::printf("%s\n", qPrintable(number));
    }
    return 0;
}
} // namespace

class TestPostingEngine : public QObject {
    Q_OBJECT

private slots:
    void testDescriptors();
    void testQuantityTrackingScenario();
    void testLongReceiptTracksEveryLine();
    void testNumbering_data();
    void testNumbering();
    void testNumberTakesTheMonthOfTheSave();
    void testUsedSaveTokenAnswersAsSaved();
    void testWrittenFields();
    void testGoodsPricesOfANewDocument();
    void testEmptiedFieldsTakeTheirNewValue();
    void testEmptyPrices_data();
    void testEmptyPrices();
    void testNullChangeSets();
    void testLinesSwappingNumbers();
    void testVoidDeleteContract();
    void testFailureLeavesDatabaseUnchanged_data();
    void testFailureLeavesDatabaseUnchanged();
    void testFailedFirstSaveReportsItsNumber();
    void testRefusedWhenChangedElsewhere_data();
    void testRefusedWhenChangedElsewhere();
    void testConcurrentReceipts();
    void testSourceLinesReadOnce_data();
    void testSourceLinesReadOnce();
    void testSaveReadsNoMoreLateInTheMonth();
};

void TestPostingEngine::testDescriptors()
{
    int i = 0;
    for (const auto &d : EnginePurchaseKinds()) {
        QCOMPARE(static_cast<int>(d.kind), i++);
        QCOMPARE(PurchaseDocByHeaderTable(QString::fromLatin1(d.headerTable).toUpper()), &d);
        for (const auto &link : d.Sources())
            QVERIFY(static_cast<int>(link.source) < static_cast<int>(d.kind));   // the chain runs one way
    }
    QCOMPARE(PurchaseDocByHeaderTable("wwl_main"), nullptr);
}

// Every tracked column of every document after every step of one chain:
// plan -> inquiry and order, inquiry -> order, order -> receipts, receipt -> return.
void TestPostingEngine::testQuantityTrackingScenario()
{
    struct TStep {
        const char *name;
        TChainOp act;
        QStringList expect;   // changes to the expected columns: "P1/1 JHSHL=4 LLFalt=0", "P1 Falt=T"
    };
    const QVector<TStep> steps = {
        {"plan P1 of G1 10 and G2 5", [](TChain &c) { return c.Add("P1", K::Plan, day(1), {{"G1", 10}, {"G2", 5}}); },
         {}},
        {"inquiry X1 takes 4 of P1/1",
         [](TChain &c) { return c.Add("X1", K::Inquiry, day(2), {{"G1", 4, "P1", 1}}, "P1"); },
         {"P1/1 JHSHL=4 JONO=X1 JHDateTime=" + date(2)}},
        {"X1 raised to 10 completes P1/1 for inquiries", [](TChain &c) { return c.SetQty("X1", 1, 10); },
         {"P1/1 JHSHL=10 LLFalt=1"}},
        {"order O1 from P1 adds into the same JHSHL",
         [](TChain &c) { return c.Add("O1", K::Order, day(4), {{"G1", 4, "P1", 1}, {"G2", 5, "P1", 2}}, "P1"); },
         {"P1/1 JHSHL=14 JONO=O1 JHDateTime=" + date(4),
          "P1/2 JHSHL=5 LLFalt2=1 JONO=O1 JHDateTime=" + date(4)}},
        {"order O2 from inquiry X1",
         [](TChain &c) { return c.Add("O2", K::Order, day(5), {{"G1", 10, "X1", 1}}, "X1"); },
         {"X1/1 JHSHL=10 LLFalt2=1 JONO=O2 JHDateTime=" + date(5), "X1 Falt2=T"}},
        {"receipt RA of 6 against O2",
         [](TChain &c) { return c.Add("RA", K::Receipt, day(6), {{"G1", 6, "O2", 1}}, "O2"); },
         {"O2/1 JHSHL=6 JONO=RA JHDateTime=" + date(6)}},
        {"receipt RB of 4 completes O2",
         [](TChain &c) { return c.Add("RB", K::Receipt, day(7), {{"G1", 4, "O2", 1}}, "O2"); },
         {"O2/1 JHSHL=10 LLFalt=1 JONO=RB JHDateTime=" + date(7), "O2 Falt=T"}},
        {"RB lowered to 3 opens O2 again", [](TChain &c) { return c.SetQty("RB", 1, 3); },
         {"O2/1 JHSHL=9 LLFalt=0", "O2 Falt=F"}},
        {"RB raised to 6: over-receipt", [](TChain &c) { return c.SetQty("RB", 1, 6); },
         {"O2/1 JHSHL=12 LLFalt=1", "O2 Falt=T"}},
        {"RB voided; JONO keeps RB", [](TChain &c) { return c.Void("RB"); }, {"O2/1 JHSHL=6 LLFalt=0", "O2 Falt=F"}},
        {"receipt RD takes the rest of O2/1 in two lines",
         [](TChain &c) { return c.Add("RD", K::Receipt, day(10), {{"G1", 3, "O2", 1}, {"G1", 1, "O2", 1}}, "O2"); },
         {"O2/1 JHSHL=10 LLFalt=1 JONO=RD JHDateTime=" + date(10), "O2 Falt=T"}},
        {"receipt RC of both O1 lines and a picked goods line",
         [](TChain &c) {
             return c.Add("RC", K::Receipt, day(11), {{"G1", 4, "O1", 1}, {"G2", 2, "O1", 2}, {"G3", 1}}, "O1");
         },
         {"O1/1 JHSHL=4 LLFalt=1 JONO=RC JHDateTime=" + date(11), "O1/2 JHSHL=2 JONO=RC JHDateTime=" + date(11)}},
        {"RC loses its second line (the rest renumbered)", [](TChain &c) { return c.RemoveLine("RC", 2); },
         {"O1/2 JHSHL=0"}},
        {"RC gets a line completing O1/2", [](TChain &c) { return c.AddLine("RC", {"G2", 5, "O1", 2}); },
         {"O1/2 JHSHL=5 LLFalt=1", "O1 Falt=T"}},
        {"return T1 of all of RA",
         [](TChain &c) { return c.Add("T1", K::Return, day(14), {{"G1", 6, "RA", 1}}, "RA"); },
         {"RA/1 JHSHL=6 LLFalt=1 JONO=T1 JHDateTime=" + date(14), "RA Falt=T"}},
        {"X1 voided gives P1/1 back; X1 keeps its order tracking", [](TChain &c) { return c.Void("X1"); },
         {"P1/1 JHSHL=4 LLFalt=0"}},
        {"O1 voided; its receipts still count on it", [](TChain &c) { return c.Void("O1"); },
         {"P1/1 JHSHL=0", "P1/2 JHSHL=0 LLFalt2=0"}},
        {"O1 deleted", [](TChain &c) { return c.Delete("O1"); }, {}},
        {"plan P2 of G3 8", [](TChain &c) { return c.Add("P2", K::Plan, day(18), {{"G3", 8}}); }, {}},
        {"inquiry X2 takes lines of two plans",
         [](TChain &c) { return c.Add("X2", K::Inquiry, day(19), {{"G2", 5, "P1", 2}, {"G3", 8, "P2", 1}}, "P2"); },
         {"P1/2 JHSHL=5 LLFalt=1 JONO=X2 JHDateTime=" + date(19),
          "P2/1 JHSHL=8 LLFalt=1 JONO=X2 JHDateTime=" + date(19), "P2 Falt=T"}},
        {"X2 voided gives both plans back", [](TChain &c) { return c.Void("X2"); },
         {"P1/2 JHSHL=0 LLFalt=0", "P2/1 JHSHL=0 LLFalt=0", "P2 Falt=F"}},
        {"P2 voided: only its own flag", [](TChain &c) { return c.Void("P2"); }, {}},
    };

    TChain chain;
    QMap<QString, QString> expected;
    for (const TStep &step : steps) {
        const int result = step.act(chain);
        QVERIFY2(result == 0, step.name);
        const QSet<QString> touched = chain.TakeTouched();
        const QMap<QString, QString> actual = chain.Tracked();
        // The documents posted in this step: new lines start at the defaults,
        // removed lines and deleted documents go; earlier values stay expected.
        for (auto it = actual.cbegin(); it != actual.cend(); ++it)
            if (touched.contains(docOfKey(it.key())) && !expected.contains(it.key()))
                expected.insert(it.key(), trackedDefault(it.key()));
        for (const QString &key : expected.keys())
            if (touched.contains(docOfKey(key)) && !actual.contains(key))
                expected.remove(key);
        for (const QString &change : step.expect) {
            const QStringList parts = change.split(' ');
            for (int i = 1; i < parts.size(); ++i)
                expected.insert(parts[0] + '.' + parts[i].section('=', 0, 0), parts[i].section('=', 1));
        }
        QStringList wrong;
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            if (actual.value(it.key(), QStringLiteral("<missing>")) != it.value())
                wrong << QStringLiteral("%1 = %2, expected %3")
                             .arg(it.key(), actual.value(it.key(), QStringLiteral("<missing>")), it.value());
        for (auto it = actual.cbegin(); it != actual.cend(); ++it)
            if (!expected.contains(it.key()))
                wrong << QStringLiteral("%1 = %2 unexpected").arg(it.key(), it.value());
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after \"%1\": %2").arg(step.name, wrong.join("; "))));
    }
    // The void of a plan changed only its own flag.
    QCOMPARE(scalar(chain.Conn(), "SELECT zf FROM wwl_xsd_top WHERE jhbh = :no", {{"no", chain.No("P2")}}).toString(),
             QStringLiteral("Y"));
}

// A receipt of more lines than a short document has (its source lines are
// summed by one statement on either database), twins on some order lines:
// every order line carries its own sum, its flag follows it, and the order's
// flag turns only when the last open line is completed.
void TestPostingEngine::testLongReceiptTracksEveryLine()
{
    constexpr int lines = 40;
    TChain chain;
    QVector<TLineSpec> order;
    for (int d = 1; d <= lines; ++d)
        order.append({QStringLiteral("G%1").arg(d % 3 + 1), 10});
    QCOMPARE(chain.Add("O", K::Order, day(1), order), 0);
    // Line d receives d % 10 + 1; every fifth line twice (once more as a twin).
    QVector<TLineSpec> receipt;
    for (int d = 1; d <= lines; ++d) {
        receipt.append({QStringLiteral("G%1").arg(d % 3 + 1), d % 10 + 1, "O", d});
        if (d % 5 == 0)
            receipt.append({QStringLiteral("G%1").arg(d % 3 + 1), 9 - d % 10, "O", d});
    }
    QCOMPARE(chain.Add("R1", K::Receipt, day(2), receipt, "O"), 0);
    QMap<QString, QString> tracked = chain.Tracked();
    for (int d = 1; d <= lines; ++d) {
        const int received = d % 10 + 1 + (d % 5 == 0 ? 9 - d % 10 : 0);
        const QString line = QStringLiteral("O/%1.").arg(d);
        QCOMPARE(tracked.value(line + "JHSHL"), QString::number(received));
        QCOMPARE(tracked.value(line + "LLFalt"), received >= 10 ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(tracked.value(line + "JONO"), QStringLiteral("R1"));
        QCOMPARE(tracked.value(line + "JHDateTime"), date(2));
    }
    QCOMPARE(tracked.value("O.Falt"), QStringLiteral("F"));
    // A second long receipt fills every line up to its quantity, in twins where
    // two units or more are left: the order is complete.
    QVector<TLineSpec> rest;
    for (int d = 1; d <= lines; ++d) {
        const int left = 10 - (d % 10 + 1 + (d % 5 == 0 ? 9 - d % 10 : 0));
        const QString goods = QStringLiteral("G%1").arg(d % 3 + 1);
        if (left >= 2)
            rest.append({goods, left - 1, "O", d});
        if (left >= 1)
            rest.append({goods, 1, "O", d});
    }
    QVERIFY(rest.size() > 32);
    QCOMPARE(chain.Add("R2", K::Receipt, day(3), rest, "O"), 0);
    tracked = chain.Tracked();
    for (int d = 1; d <= lines; ++d) {
        const QString line = QStringLiteral("O/%1.").arg(d);
        QCOMPARE(tracked.value(line + "JHSHL"), QStringLiteral("10"));
        QCOMPARE(tracked.value(line + "LLFalt"), QStringLiteral("1"));
    }
    QCOMPARE(tracked.value("O.Falt"), QStringLiteral("T"));
}

void TestPostingEngine::testNumbering_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");
    QTest::newRow("first of the month") << QStringList{} << "SH25030001";
    QTest::newRow("other months and prefixes do not count")
        << QStringList{"SH25020007", "SH26030009", "TH25030005"} << "SH25030001";
    QTest::newRow("0009 -> 0010") << QStringList{"SH25030002", "SH25030009"} << "SH25030010";
    QTest::newRow("0999 -> 1000") << QStringList{"SH25030999"} << "SH25031000";
    QTest::newRow("1000 -> 1001") << QStringList{"SH25030999", "SH25031000"} << "SH25031001";
    QTest::newRow("9999 grows to five digits") << QStringList{"SH25039999"} << "SH250310000";
    QTest::newRow("five digits go on") << QStringList{"SH25039999", "SH250310000", "SH250310001"} << "SH250310002";
    QTest::newRow("five digits past 10999")
        << QStringList{"SH25039999", "SH250310000", "SH250319999", "SH250310999"} << "SH250320000";
    QTest::newRow("numbers with trailing or foreign text are skipped")
        << QStringList{"SH25030003", "SH2503000A", "SH25030007X"} << "SH25030004";
}

void TestPostingEngine::testNumbering()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    TChain c;
    for (const QString &no : stored)
        c.Conn().Execute("INSERT INTO wwl_jhd_top (jhbh) VALUES (:no)", {{"no", no}});
    QCOMPARE(DocNumber::Draw(c.Conn(), "wwl_jhd_top", "jhbh", DocNumber::Head("SH", day(15))), next);
}

// An add sent again with the save token its stored save carried (its answer
// was lost): answered as saved, with the stored document's number; nothing
// is stored twice.
void TestPostingEngine::testUsedSaveTokenAnswersAsSaved()
{
    TChain c;
    const SaveToken::TScope token(c.Conn(), SaveToken::Draw());
    auto add = [&] {
        TSaveRequest req;
        req.kind = K::Plan;
        TDocEdit doc(K::Plan, {}, c.Conn());
        doc.Top.AppendRecord({{"jhbh", "自动编号"}, {"rq", day(30)}});
        req.header = EngineChanges(&doc.Top);
        req.sourceDocNo = "1";
        return PostSave(c.Conn(), req);
    };
    const TSaveResult first = add();
    QVERIFY2(first.IsDone(), qPrintable(first.reason));
    const TSaveResult again = add();
    QVERIFY2(again.IsDone(), qPrintable(again.reason));
    QCOMPARE(again.docNo, first.docNo);
    QCOMPARE(scalar(c.Conn(), "SELECT count(*) FROM wwl_xsd_top").toInt(), 1);
}

void TestPostingEngine::testNumberTakesTheMonthOfTheSave()
{
    TChain c;
    TSaveRequest req;
    req.kind = K::Plan;
    TDocEdit doc(K::Plan, {}, c.Conn());
    doc.Top.AppendRecord({{"jhbh", "自动编号"}, {"rq", day(30)}});
    req.header = EngineChanges(&doc.Top);
    req.sourceDocNo = "1";
    req.now = QDateTime(QDate(2025, 4, 2), QTime(9, 30));
    const TSaveResult r = PostSave(c.Conn(), req);
    QCOMPARE(r.kind, TSaveResult::Done);
    QCOMPARE(r.docNo, QStringLiteral("JH25040001"));
    QCOMPARE(scalar(c.Conn(), "SELECT JianDanRQ FROM wwl_xsd_top").toString(), QStringLiteral("2025-04-02 09:30:00"));

    // The windows' own numbering call: this month, and only for the chain's tables.
    QCOMPARE(GetEngineDocNo("Wwl_lld_top", "jhbh", "DH"),
             "DH" + QDate::currentDate().toString("yyMM") + "0001");
    QCOMPARE(GetEngineDocNo("wwl_main", "bm", "HP"), QString());
    QCOMPARE(GetEngineDocNo("wwl_lld_top", "bz", "DH"), QString());
}

void TestPostingEngine::testWrittenFields()
{
    TChain c;
    orderOnly(c);
    QString number;
    QCOMPARE(c.Add("R", K::Receipt, day(2), {{"G1", 4, "O", 1, 5, 6, 7}}, "O",
                   {{"bz", "备注"}, {"yqdh", "Y-1"}, {"HKPONO", "H-1"}, {"DinJin", "12.5"}, {"fkid", 3}, {"shid", ""}},
                   &number),
             0);
    QVERIFY(number.startsWith("SH" + QDate::currentDate().toString("yyMM")));
    const TResultSet h = TADOQuery::Fetch(
        c.Conn(), "SELECT djlx, ZRDH, rq, gy_bh, ygid, bz, yqdh, HKPONO, DinJin, fkid, shid, JianDanRQ, zt, zf, Falt "
                  "FROM wwl_jhd_top WHERE jhbh = :no",
        {{"no", number}});
    QCOMPARE(h.rows.size(), 1);
    const TRow &t = h.rows[0];
    QCOMPARE(t[0].toString(), QStringLiteral("4003"));
    QCOMPARE(t[1].toString(), c.No("O"));
    QCOMPARE(t[2].toString(), date(2));
    QCOMPARE(t[3].toString(), QStringLiteral("S001"));
    QCOMPARE(t[4].toInt(), 1);
    QCOMPARE(t[5].toString(), QStringLiteral("备注"));
    QCOMPARE(t[6].toString(), QStringLiteral("Y-1"));
    QCOMPARE(t[7].toString(), QStringLiteral("H-1"));
    QCOMPARE(t[8].toDouble(), 12.5);
    QCOMPARE(t[9].toInt(), 3);
    QVERIFY(t[10].isNull());   // an empty id is stored as none
    QVERIFY(QDateTime::fromString(t[11].toString(), "yyyy-MM-dd HH:mm:ss").isValid());
    QCOMPARE(t[12].toString() + t[13].toString() + t[14].toString(), QStringLiteral("NNF"));   // database defaults

    const TResultSet l = TADOQuery::Fetch(
        c.Conn(), "SELECT DNo, LDNo, bm, shl, jj, jj2, jj3, je, je2, je3, zk, lldNo, lldshl FROM wwl_jhd_main "
                  "WHERE jhbh = :no",
        {{"no", number}});
    QCOMPARE(l.rows.size(), 1);
    QStringList line;
    for (const QVariant &v : l.rows[0])
        line << v.toString();
    QCOMPARE(line, QStringList({"1", "1", "G1", "4", "5", "6", "7", "20", "24", "28", "0", c.No("O"), "10"}));
    // The prices of a new line go to the goods record; an edit of them does not.
    auto goods = [&] {
        const TRow r = TADOQuery::Fetch(c.Conn(), "SELECT InPrice, OutPrice, Price FROM wwl_main WHERE bm = 'G1'", {})
                           .rows.value(0);
        return QStringList{r.value(0).toString(), r.value(1).toString(), r.value(2).toString()};
    };
    QCOMPARE(goods(), QStringList({"5", "6", "7"}));
    QCOMPARE(c.Edit("R", [](TDocEdit &d) { d.Lines.SetValue(0, "jj", 9); }), 0);
    QCOMPARE(goods(), QStringList({"5", "6", "7"}));
    QCOMPARE(scalar(c.Conn(), "SELECT je FROM wwl_jhd_main").toDouble(), 36.0);

    // An order keeps its source kind; a document without source stores an empty ZRDH.
    QCOMPARE(scalar(c.Conn(), "SELECT DJID FROM wwl_lld_top").toString(), QStringLiteral("L1"));
    QCOMPARE(scalar(c.Conn(), "SELECT ZRDH FROM wwl_lld_top").toString(), QString());
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM wwl_lld_top WHERE ZRDH = ''").toInt(), 1);
}

// A new document gives every goods of its lines the prices of its last line of
// that goods, however many goods it names (they are written together, after the
// lines); a goods it does not name keeps its prices.
void TestPostingEngine::testGoodsPricesOfANewDocument()
{
    TChain c;
    for (int i = 4; i <= 14; ++i)
        c.Conn().Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, InPrice, OutPrice, Price) "
                                        "VALUES (:bm, 'x', 1, 1, 1)"),
                         {{QStringLiteral("bm"), QStringLiteral("G%1").arg(i)}});
    QVector<TLineSpec> lines{{"G1", 1, "", 0, 5, 6, 7}, {"G1", 1, "", 0, 8, 9, 10}};
    for (int i = 4; i <= 14; ++i)
        lines.append({QStringLiteral("G%1").arg(i), 1, "", 0, i, i + 0.25, 2 * i});
    lines.append({"G4", 1, "", 0, 1, 1, 1});   // back to what it held
    QCOMPARE(c.Add("O", K::Order, day(1), lines), 0);
    auto prices = [&](const QString &bm) {
        const TRow r = TADOQuery::Fetch(c.Conn(), "SELECT InPrice, OutPrice, Price FROM wwl_main WHERE bm = :bm",
                                        {{"bm", bm}})
                           .rows.value(0);
        return QList<double>{r.value(0).toDouble(), r.value(1).toDouble(), r.value(2).toDouble()};
    };
    QCOMPARE(prices("G1"), (QList<double>{8, 9, 10}));
    QCOMPARE(prices("G2"), (QList<double>{0, 0, 0}));
    QCOMPARE(prices("G4"), (QList<double>{1, 1, 1}));
    for (int i = 5; i <= 14; ++i)
        QCOMPARE(prices(QStringLiteral("G%1").arg(i)), (QList<double>{double(i), i + 0.25, 2.0 * i}));
}

// An edit that empties a field stores it empty instead of keeping the old value.
void TestPostingEngine::testEmptiedFieldsTakeTheirNewValue()
{
    TChain c;
    QCOMPARE(c.Add("R", K::Receipt, day(2), {{"G1", 4, {}, 0, 5, 6, 7}}, {}, {{"bz", "备注"}, {"yqdh", "Y-1"}}), 0);
    QCOMPARE(c.Edit("R",
                    [](TDocEdit &d) {
                        d.Top.SetValue(0, "bz", "");
                        d.Top.SetValue(0, "yqdh", QVariant());
                        d.Lines.SetValue(0, "bz", "");
                        d.Lines.SetValue(0, "jj", "");
                    }),
             0);
    const TRow h = TADOQuery::Fetch(c.Conn(), "SELECT bz, yqdh, gy_bh FROM wwl_jhd_top", {}).rows.value(0);
    QCOMPARE(h.value(0).toString(), QString());
    QVERIFY(!h.value(0).isNull());
    QVERIFY(h.value(1).isNull());
    QCOMPARE(h.value(2).toString(), QStringLiteral("S001"));   // untouched fields keep their value
    const TRow l = TADOQuery::Fetch(c.Conn(), "SELECT bz, jj, je, jj2, je2 FROM wwl_jhd_main", {}).rows.value(0);
    QCOMPARE(l.value(0).toString(), QString());
    QCOMPARE(l.value(1).toDouble(), 0.0);
    QCOMPARE(l.value(2).toDouble(), 0.0);
    QCOMPARE(l.value(3).toDouble(), 6.0);
    QCOMPARE(l.value(4).toDouble(), 24.0);
}

void TestPostingEngine::testEmptyPrices_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("atInsert");
    QTest::addColumn<int>("result");
    QTest::newRow("receipt line added") << int(K::Receipt) << true << 0;
    QTest::newRow("inquiry line added") << int(K::Inquiry) << true << 0;
    QTest::newRow("return line added") << int(K::Return) << true << 1;
    QTest::newRow("order line added") << int(K::Order) << true << 1;
    QTest::newRow("plan line added") << int(K::Plan) << true << 1;
    QTest::newRow("receipt price emptied") << int(K::Receipt) << false << 0;
    QTest::newRow("order price emptied") << int(K::Order) << false << 1;
}

void TestPostingEngine::testEmptyPrices()
{
    QFETCH(int, kind);
    QFETCH(bool, atInsert);
    QFETCH(int, result);
    TChain c;
    c.Conn().Execute("UPDATE wwl_main SET InPrice = 8, OutPrice = 8, Price = 8");
    const auto k = static_cast<K>(kind);
    if (!atInsert)
        QCOMPARE(c.Add("D", k, day(1), {{"G1", 2, {}, 0, 5, 6, 7}}), 0);
    const QStringList before = c.Dump();
    int r = 0;
    if (atInsert)
        r = c.Add("D", k, day(1), {{"G1", 2, {}, 0, "", 6, 7}});
    else
        r = c.Edit("D", [](TDocEdit &d) { d.Lines.SetValue(0, "jj", ""); });
    QCOMPARE(r, result);
    if (result != 0) {
        QCOMPARE(c.Dump(), before);
    } else {
        QCOMPARE(scalar(c.Conn(), QStringLiteral("SELECT jj FROM ") + PurchaseDoc(k).lineTable).toDouble(), 0.0);
        QCOMPARE(scalar(c.Conn(), "SELECT InPrice FROM wwl_main WHERE bm = 'G1'").toDouble(), atInsert ? 0.0 : 5.0);
    }
}

void TestPostingEngine::testNullChangeSets()
{
    TChain c;
    orderAndReceipt(c);
    // Add with nothing to write: a number, nothing stored.
    TSaveResult r = SaveReceiptDoc(std::nullopt, std::nullopt, "wwl_jhd_top", "wwl_jhd_main", "jhbh", "jhbh", "SH",
                                   "4003", "自动编号", "1", day(3), EngineAdd);
    QCOMPARE(r.kind, TSaveResult::Done);
    QVERIFY(r.docNo.startsWith("SH"));
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM wwl_jhd_top").toInt(), 1);
    // Edit with nothing to write still recomputes the source header.
    c.Conn().Execute("UPDATE wwl_lld_top SET Falt = 'T'");
    r = SaveReceiptDoc(std::nullopt, std::nullopt, "wwl_jhd_top", "wwl_jhd_main", "jhbh", "jhbh", "SH", "4003",
                       c.No("R"), c.No("O"), day(3), EngineEdit);
    QCOMPARE(r.kind, TSaveResult::Done);
    QCOMPARE(r.docNo, c.No("R"));
    QCOMPARE(scalar(c.Conn(), "SELECT Falt FROM wwl_lld_top").toString(), QStringLiteral("F"));
    // A save with a table of another kind, or with an action that is no save, is refused.
    r = SaveReceiptDoc(std::nullopt, std::nullopt, "wwl_lld_top", "wwl_jhd_main", "jhbh", "jhbh", "SH", "4003",
                       c.No("R"), "1", day(3), EngineEdit);
    QCOMPARE(r.kind, TSaveResult::Refused);
    QVERIFY(!r.reason.isEmpty());
    r = SaveReceiptDoc(std::nullopt, std::nullopt, "wwl_jhd_top", "wwl_jhd_main", "jhbh", "jhbh", "SH", "4003",
                       c.No("R"), "1", day(3), EngineVoid);
    QCOMPARE(r.kind, TSaveResult::Refused);
}

// Two lines of one goods that swap their numbers in one edit stay two lines.
void TestPostingEngine::testLinesSwappingNumbers()
{
    TChain c;
    QCOMPARE(c.Add("R", K::Receipt, day(1), {{"G1", 1}, {"G1", 2}}), 0);
    auto doc = c.Prepare("R");
    doc->Lines.SetValue(0, "DNo", "2");
    doc->Lines.SetValue(1, "DNo", "1");
    QCOMPARE(doc->Save(), 0);
    const TResultSet rs = TADOQuery::Fetch(c.Conn(), "SELECT DNo, shl FROM wwl_jhd_main ORDER BY DNo", {});
    QCOMPARE(rs.rows.size(), 2);
    QCOMPARE(rs.rows[0].value(0).toString() + ":" + rs.rows[0].value(1).toString(), QStringLiteral("1:2"));
    QCOMPARE(rs.rows[1].value(0).toString() + ":" + rs.rows[1].value(1).toString(), QStringLiteral("2:1"));
}

void TestPostingEngine::testVoidDeleteContract()
{
    TChain c;
    planOnly(c);
    const QString no = c.No("P");
    c.Conn().Execute("INSERT INTO CGDHuoKuan (DanHNo) VALUES (:no)", {{"no", no}});
    // Any other action writes nothing and answers Done, without a number.
    const QStringList before = c.Dump();
    TSaveResult r = VoidDeletePlanDoc("wwl_xsd_top", "wwl_xsd_main", "jhbh", no, "", 5);
    QCOMPARE(r.kind, TSaveResult::Done);
    QCOMPARE(r.docNo, QString());
    QCOMPARE(c.Dump(), before);
    // The extra table of the plan window's call must be the known one.
    r = VoidDeletePlanDoc("wwl_xsd_top", "wwl_xsd_main", "wwl_main", "bm", 1, "jhbh", no, "", EngineVoid);
    QCOMPARE(r.kind, TSaveResult::Refused);
    QCOMPARE(c.Void("P"), 0);
    // Flag 2 leaves the extra table alone, flag 1 deletes its rows.
    r = VoidDeletePlanDoc("wwl_xsd_top", "wwl_xsd_main", "CGDHuoKuan", "DanHNo", 2, "jhbh", no, "", EngineDelete);
    QCOMPARE(r.kind, TSaveResult::Done);
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM wwl_xsd_main").toInt(), 0);
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM CGDHuoKuan").toInt(), 1);
    r = VoidDeletePlanDoc("wwl_xsd_top", "wwl_xsd_main", "CGDHuoKuan", "DanHNo", 1, "jhbh", no, "", EngineDelete);
    QCOMPARE(r.kind, TSaveResult::Done);
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM CGDHuoKuan").toInt(), 0);
}

// The last statement of each posting fails (a trigger the fixture adds):
// the database is exactly as before. Without the trigger the same posting works.
void TestPostingEngine::testFailureLeavesDatabaseUnchanged_data()
{
    QTest::addColumn<TChainOp>("setup");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<TChainOp>("op");
    const QString orderHeader = "BEFORE UPDATE ON wwl_lld_top";
    const TChainOp withReceipt = [](TChain &c) { orderAndReceipt(c); return 0; };
    QTest::newRow("receipt added, order header fails")
        << TChainOp([](TChain &c) { orderOnly(c); return 0; }) << orderHeader
        << TChainOp([](TChain &c) {
               return c.Add("R", K::Receipt, day(2), {{"G1", 4, "O", 1}, {"G2", 5, "O", 2}}, "O");
           });
    QTest::newRow("receipt edited, order header fails")
        << withReceipt << orderHeader << TChainOp([](TChain &c) { return c.SetQty("R", 1, 10); });
    QTest::newRow("receipt line removed, order header fails")
        << withReceipt << orderHeader << TChainOp([](TChain &c) { return c.RemoveLine("R", 1); });
    QTest::newRow("receipt voided, order header fails")
        << withReceipt << orderHeader << TChainOp([](TChain &c) { return c.Void("R"); });
    QTest::newRow("receipt deleted, header delete fails")
        << TChainOp([](TChain &c) { orderAndReceipt(c); return c.Void("R"); }) << "BEFORE DELETE ON wwl_jhd_top"
        << TChainOp([](TChain &c) { return c.Delete("R"); });
    QTest::newRow("return added, receipt header fails")
        << withReceipt << "BEFORE UPDATE ON wwl_jhd_top"
        << TChainOp([](TChain &c) { return c.Add("T", K::Return, day(3), {{"G1", 4, "R", 1}}, "R"); });
    QTest::newRow("inquiry added, plan header fails")
        << TChainOp([](TChain &c) { planOnly(c); return 0; }) << "BEFORE UPDATE ON wwl_xsd_top"
        << TChainOp([](TChain &c) { return c.Add("X", K::Inquiry, day(2), {{"G1", 4, "P", 1}}, "P"); });
    QTest::newRow("order from inquiry added, inquiry header fails")
        << TChainOp([](TChain &c) {
               planOnly(c);
               return c.Add("X", K::Inquiry, day(2), {{"G1", 4, "P", 1}}, "P");
           })
        << "BEFORE UPDATE ON wwl_xsthd_top"
        << TChainOp([](TChain &c) { return c.Add("O", K::Order, day(3), {{"G1", 4, "X", 1}}, "X"); });
    QTest::newRow("order from plan voided, plan header fails")
        << TChainOp([](TChain &c) {
               planOnly(c);
               return c.Add("O", K::Order, day(2), {{"G1", 4, "P", 1}}, "P");
           })
        << "BEFORE UPDATE ON wwl_xsd_top" << TChainOp([](TChain &c) { return c.Void("O"); });
    QTest::newRow("plan added, last goods price fails")
        << TChainOp([](TChain &) { return 0; }) << "BEFORE UPDATE ON wwl_main WHEN NEW.bm = 'G2'"
        << TChainOp([](TChain &c) { return c.Add("P", K::Plan, day(1), {{"G1", 10}, {"G2", 5}}); });
}

void TestPostingEngine::testFailureLeavesDatabaseUnchanged()
{
    QFETCH(TChainOp, setup);
    QFETCH(QString, trigger);
    QFETCH(TChainOp, op);
    TChain c;
    QCOMPARE(setup(c), 0);
    c.Conn().Execute(TestDb::Sql("CREATE TRIGGER zz_injected_failure " + trigger
                                 + " BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    const QStringList before = c.Dump();
    QCOMPARE(op(c), 1);
    // A failure, never a refusal: the database's words are only its cause.
    QCOMPARE(c.LastAnswer().kind, TSaveResult::Failed);
    QCOMPARE(c.LastAnswer().Said(), QString());
    QVERIFY2(c.LastAnswer().reason.contains("injected failure"), qPrintable(c.LastAnswer().reason));
    QCOMPARE(c.Dump(), before);
    QVERIFY(!c.Conn().InTransaction());

    c.Conn().Execute(TestDb::Sql("DROP TRIGGER zz_injected_failure"));
    QCOMPARE(op(c), 0);
    QVERIFY(c.Dump() != before);
}

void TestPostingEngine::testFailedFirstSaveReportsItsNumber()
{
    TChain c;
    c.Conn().Execute(TestDb::Sql("CREATE TRIGGER zz_injected_failure BEFORE INSERT ON wwl_xsd_main "
                                 "BEGIN SELECT RAISE(ABORT, 'injected failure'); END"));
    QString failed, saved;
    QCOMPARE(c.Add("P", K::Plan, day(1), {{"G1", 1}}, {}, {}, &failed), 1);
    QVERIFY(failed.startsWith("JH"));
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(*) FROM wwl_xsd_top").toInt(), 0);
    c.Conn().Execute(TestDb::Sql("DROP TRIGGER zz_injected_failure"));
    QCOMPARE(c.Add("P", K::Plan, day(1), {{"G1", 1}}, {}, {}, &saved), 0);
    QCOMPARE(saved, failed);
}

// Another workstation changed the document after this one loaded it: the
// save, void or delete is refused and nothing is written.
void TestPostingEngine::testRefusedWhenChangedElsewhere_data()
{
    QTest::addColumn<TInterference>("elsewhere");
    QTest::addColumn<QString>("action");
    const TInterference audit = [](TChain &c, TADOConnection &other) {
        other.Execute("UPDATE wwl_jhd_top SET zt = 'Y' WHERE jhbh = :no", {{"no", c.No("R")}});
    };
    const TInterference voidIt = [](TChain &c, TADOConnection &other) {
        QCOMPARE(PostVoidDelete(other, {K::Receipt, c.No("R"), c.No("O"), EngineVoid, false}).kind, TSaveResult::Done);
    };
    const TInterference voidAndDelete = [](TChain &c, TADOConnection &other) {
        QCOMPARE(PostVoidDelete(other, {K::Receipt, c.No("R"), c.No("O"), EngineVoid, false}).kind, TSaveResult::Done);
        QCOMPARE(PostVoidDelete(other, {K::Receipt, c.No("R"), c.No("O"), EngineDelete, false}).kind, TSaveResult::Done);
    };
    const TInterference nothing = [](TChain &, TADOConnection &) {};
    // The receipt audited, then a return of all its lines settles it.
    const TInterference returned = [](TChain &c, TADOConnection &other) {
        other.Execute("UPDATE wwl_jhd_top SET zt = 'Y' WHERE jhbh = :no", {{"no", c.No("R")}});
        QCOMPARE(c.Add("T", K::Return, day(3), {{"G1", 4, "R", 1}, {"G2", 5, "R", 2}}, "R"), 0);
    };
    QTest::newRow("line edit after an audit elsewhere") << audit << "lines";
    QTest::newRow("header edit after an audit elsewhere") << audit << "header";
    QTest::newRow("line edit after a void elsewhere") << voidIt << "lines";
    QTest::newRow("header edit after a delete elsewhere") << voidAndDelete << "header";
    QTest::newRow("void after an audit elsewhere") << audit << "void";
    QTest::newRow("void after a void elsewhere") << voidIt << "void";
    QTest::newRow("delete of a document that is not void") << nothing << "delete";
    // Audit and un-audit decide in the statement that writes them.
    QTest::newRow("audit after a void elsewhere") << voidIt << "audit";
    QTest::newRow("un-audit after a return elsewhere settled it") << returned << "unaudit";
}

void TestPostingEngine::testRefusedWhenChangedElsewhere()
{
    QFETCH(TInterference, elsewhere);
    QFETCH(QString, action);
    TChain c;
    orderAndReceipt(c);
    auto edit = c.Prepare("R", [&](TDocEdit &d) {
        if (action == "lines")
            d.Lines.SetValue(0, "shl", 10);
        else
            d.Top.SetValue(0, "bz", "改过");
    });
    TADOConnection other("other-workstation", c.Program().DatabaseFile());
    elsewhere(c, other);
    const QStringList before = c.Dump();
    int result = -1;
    if (action == "void")
        result = c.Void("R");
    else if (action == "delete")
        result = c.Delete("R");
    else if (action == "audit" || action == "unaudit")
        result = PostAudit(c.Conn(), K::Receipt, c.No("R"), action == "audit").IsDone() ? 0 : 1;
    else
        result = edit->Save();
    QCOMPARE(result, 1);
    QCOMPARE(c.Dump(), before);
}

// Two processes post receipts against the same two order lines at once:
// every receipt gets its own number and no received quantity is lost (a
// receipt refused because the other took from the lines since its pick is
// picked again).
void TestPostingEngine::testConcurrentReceipts()
{
    const int perProcess = 25;
    TChain c;
    QCOMPARE(c.Add("O", K::Order, day(1), {{"G1", 100}, {"G2", 40}}), 0);
    QList<QProcess *> children;
    for (int i = 0; i < 2; ++i) {
        auto *p = new QProcess(this);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--post-receipts", c.Program().DatabaseFile(), c.No("O"), QString::number(perProcess)});
        children << p;
    }
    QStringList numbers;
    for (QProcess *p : children) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        numbers += QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    QCOMPARE(numbers.size(), 2 * perProcess);
    QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * perProcess);
    QCOMPARE(scalar(c.Conn(), "SELECT COUNT(DISTINCT jhbh) FROM wwl_jhd_top").toInt(), 2 * perProcess);
    const TResultSet lines = TADOQuery::Fetch(
        c.Conn(),
        "SELECT o.DNo, o.JHSHL, o.LLFalt, (SELECT SUM(r.shl) FROM wwl_jhd_main r WHERE r.lldNo = o.jhbh "
        "AND r.LDNo = o.DNo AND r.bm = o.bm) FROM wwl_lld_main o ORDER BY o.DNo",
        {});
    QCOMPARE(lines.rows.size(), 2);
    QCOMPARE(lines.rows[0].value(1).toDouble(), 2.0 * perProcess);
    QCOMPARE(lines.rows[0].value(3).toDouble(), 2.0 * perProcess);
    QCOMPARE(lines.rows[0].value(2).toString(), QStringLiteral("0"));   // 50 of 100
    QCOMPARE(lines.rows[1].value(1).toDouble(), 2.0 * perProcess);
    QCOMPARE(lines.rows[1].value(2).toString(), QStringLiteral("1"));   // 50 of 40
    QCOMPARE(scalar(c.Conn(), "SELECT Falt FROM wwl_lld_top").toString(), QStringLiteral("F"));
}

using TPicked = QList<QPair<QString, QString>>;

void TestPostingEngine::testSourceLinesReadOnce_data()
{
    QTest::addColumn<TPicked>("lines");
    QTest::addColumn<QVariantMap>("taken");   // line key ("G1/1") -> taken of it by others when picked
    QTest::addColumn<bool>("refused");
    const TPicked all{{"G1", "1"}, {"G2", "2"}, {"G3", "3"}};
    const QVariantMap asPicked{{"G1/1", "4"}, {"G2/2", "5"}, {"G3/3", "0"}};
    QVariantMap since = asPicked;
    since["G2/2"] = "4";
    QVariantMap notNoted = asPicked;
    notNoted.remove("G3/3");
    QTest::newRow("three lines as picked") << all << asPicked << false;
    QTest::newRow("one line taken from since") << all << since << true;
    QTest::newRow("a line not noted at the pick") << all << notNoted << true;
    QTest::newRow("a line that is not there") << TPicked{{"G1", "1"}, {"G4", "4"}} << QVariantMap{{"G1/1", "4"}, {"G4/4", "0"}}
                                              << true;
    QTest::newRow("a goods code on another line") << TPicked{{"G1", "2"}} << QVariantMap{{"G1/2", "5"}} << true;
    QTest::newRow("a line with no number takes from none") << TPicked{{"G1", ""}} << QVariantMap{} << false;
}

// The source check of a save: the lines taken from one source document are
// compared with what the pick saw, the document's lines read in one statement.
void TestPostingEngine::testSourceLinesReadOnce()
{
    QFETCH(TPicked, lines);
    QFETCH(QVariantMap, taken);
    QFETCH(bool, refused);
    TChain c;
    QCOMPARE(c.Add("O", K::Order, day(1), {{"G1", 10}, {"G2", 5}, {"G3", 7}}), 0);
    QCOMPARE(c.Add("R", K::Receipt, day(2), {{"G1", 4, "O", 1}, {"G2", 5, "O", 2}}, "O"), 0);
    const QString no = c.No("O");
    RowMark::TTaken picked;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        picked.insert(RowMark::LineKey(no, it.key().section('/', 0, 0), it.key().section('/', 1)), it.value().toString());
    const quint64 before = c.Conn().RoundTrips();
    const QString refusal = RowMark::TakenLinesRefusal(c.Conn(), "wwl_lld_main", "jhbh", TrackedQtyField, no, lines,
                                                       picked);
    const quint64 after = c.Conn().RoundTrips();
    QCOMPARE(refusal, refused ? RowMark::SourceChangedText(no) : QString());
    // One read of the document's lines at most, however many were taken
    // (counted by the program's PostgreSQL driver).
    if (TestDb::Postgres())
        QVERIFY2(before > 0 && after - before <= 1, qPrintable(QString::number(after - before)));
}

namespace {
// Lines of the order and of each receipt below: more than a short document's
// (on SQLite each source line is then updated by a statement of its own).
constexpr int ReceiptLines = 40;

QString goodsOfLine(int d)
{
    return QStringLiteral("G%1").arg((d - 1) % 3 + 1);
}

// The work of a receipt's save as the database counts it: on PostgreSQL the
// rows and index entries read in the receipts' and the orders' tables (its
// cumulative statistics), on SQLite the steps of its virtual machine over
// every statement the save runs, triggers included.
class TSaveWork {
public:
    explicit TSaveWork(TADOConnection &conn) : m_conn(conn)
    {
        if (conn.IsSqlite()) {
            m_handle = *static_cast<sqlite3 *const *>(conn.Database().driver()->handle().data());
            sqlite3_trace_v2(m_handle, SQLITE_TRACE_PROFILE, &TSaveWork::profiled, this);
        } else {
            m_work = -rowsRead();
        }
    }
    ~TSaveWork()
    {
        if (m_handle)
            sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    }
    qint64 Done() { return m_handle ? m_work : m_work + rowsRead(); }

private:
    TADOConnection &m_conn;
    sqlite3 *m_handle = nullptr;
    qint64 m_work = 0;

    qint64 rowsRead() { return TestDb::RowsReadPg(m_conn, {"wwl_jhd_top", "wwl_jhd_main", "wwl_lld_top", "wwl_lld_main"}); }
    static int profiled(unsigned, void *self, void *statement, void *)
    {
        static_cast<TSaveWork *>(self)->m_work +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }
};

// The work of a receipt's save of a unit of each of the order's lines (the
// lines taken as a pick takes them, before the count starts); why it failed,
// in refusal.
qint64 receiptSaveWork(TADOConnection &conn, const QString &orderNo, QString *number, QString *refusal)
{
    TDocEdit doc(K::Receipt, QString(), conn);
    doc.Top.AppendRecord({{"jhbh", QStringLiteral("自动编号")}, {"rq", day(2)}, {"ZRDH", orderNo}});
    QVector<TLineSpec> lines;
    for (int d = 1; d <= ReceiptLines; ++d)
        lines.append({goodsOfLine(d), 1, {}, d});
    doc.AppendLines(lines, orderNo);
    TSaveWork work(conn);
    if (doc.Save(number) != 0) {
        *refusal = doc.Answer.reason;
        return -1;
    }
    return work.Done();
}

// 2,000 receipts more of the month, numbered from 8 on after base, each of a
// unit of every order line.
void fillTheMonth(TADOConnection &conn, const QString &base, const QString &orderNo)
{
    const QVariantMap p{{"base", base}, {"o", orderNo}, {"lines", ReceiptLines}};
    const QString receipts = QStringLiteral("WITH RECURSIVE g(n) AS (SELECT 8 UNION ALL SELECT n + 1 FROM g WHERE n < 2007) ");
    const QString lines = QStringLiteral(", d(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM d WHERE n < :lines) ");
    const QString number = conn.IsSqlite() ? QStringLiteral(":base || substr('000' || g.n, -4)")
                                           : QStringLiteral(":base || lpad(g.n::text, 4, '0')");
    const QString text = conn.IsSqlite() ? QStringLiteral("CAST(d.n AS TEXT)") : QStringLiteral("d.n::text");
    TTransaction t(conn);
    conn.Execute(receipts + QStringLiteral("INSERT INTO wwl_jhd_top (jhbh, rq, ZRDH) SELECT %1, '2025-03-02', :o FROM g").arg(number),
                 p);
    conn.Execute(receipts + lines +
                     QStringLiteral("INSERT INTO wwl_jhd_main (jhbh, DNo, LDNo, bm, shl, lldNo) SELECT %1, %2, %2,"
                                    " 'G' || %3, 1, :o FROM g, d")
                         .arg(number, text, conn.IsSqlite() ? QStringLiteral("CAST((d.n - 1) % 3 + 1 AS TEXT)")
                                                            : QStringLiteral("((d.n - 1) % 3 + 1)::text")),
                 p);
    t.Commit();
}
} // namespace

// A receipt's save does as much work late in a month of 2,000 receipts taken
// from its order as early in it: the month's highest number is read backwards
// on the key's index, every read by a key on its index, the receipt's own lines
// found by its number, never among every line taken from the order. On
// PostgreSQL with statistics older than the month's rows, as a new database has
// them in its first weeks and a benchmark throughout (no plan kept from when
// the table was small, scanning it whole); on SQLite, which read the lines
// taken from the order on the source's index.
void TestPostingEngine::testSaveReadsNoMoreLateInTheMonth()
{
    TChain c;
    QVector<TLineSpec> orderLines;
    for (int d = 1; d <= ReceiptLines; ++d)
        orderLines.append({goodsOfLine(d), 5000});
    QCOMPARE(c.Add("O", K::Order, day(1), orderLines), 0);
    TADOConnection &conn = c.Conn();
    if (!conn.IsSqlite()) {
        try {
            TSaveWork{conn}.Done();
        } catch (const TDbError &) {
            QSKIP("the server cannot hand over a connection's statistics at once (PostgreSQL before 15)");
        }
        // The receipts' statistics taken before the first receipt, the lines'
        // never; none taken while the test runs.
        for (const char *table : {"wwl_jhd_top", "wwl_jhd_main", "wwl_lld_main"})
            conn.Execute(QStringLiteral("ALTER TABLE %1 SET (autovacuum_enabled = false)").arg(QLatin1String(table)));
        conn.Execute("ANALYZE wwl_jhd_top");
    }
    // A few receipts first: the connection keeps one plan for each statement
    // of a save after five, made while the month held a few receipts.
    QString number, refusal;
    for (int i = 1; i <= 6; ++i)
        QVERIFY2(receiptSaveWork(conn, c.No("O"), &number, &refusal) >= 0, qPrintable(refusal));
    const qint64 early = receiptSaveWork(conn, c.No("O"), &number, &refusal);
    QVERIFY2(early > 0, qPrintable(refusal));
    const QString base = number.chopped(4);
    QCOMPARE(number, base + "0007");
    fillTheMonth(conn, base, c.No("O"));
    const qint64 late = receiptSaveWork(conn, c.No("O"), &number, &refusal);
    QVERIFY2(late >= 0, qPrintable(refusal));
    QCOMPARE(number, base + "2008");
    qInfo("a receipt's save of %d lines: %lld %s early in the month, %lld late", ReceiptLines, early,
          conn.IsSqlite() ? "steps" : "rows and index entries read", late);
    // The month's 2,000 receipts and 80,000 lines are not read again.
    QVERIFY2(late <= early + early / 20 + 20, qPrintable(QStringLiteral("early %1, late %2").arg(early).arg(late)));
}

int main(int argc, char *argv[])
{
    if (argc >= 5 && qstrcmp(argv[1], "--post-receipts") == 0) {
        QCoreApplication app(argc, argv);
        return postReceipts(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestPostingEngine t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_postingengine.moc"
