// Only sound lines reach the database, in every document family: the posting
// engine (plan, inquiry, order, receipt, return), the direct-database stock
// documents (lending, return-in, scrap, outsourcing, stocktake) and the server
// methods (consumables, requisition, purchase order). One case table: a sound
// line is saved; a line of goods deleted meanwhile, a value that is no number,
// a quantity of the wrong sign is refused naming its line and column, and
// nothing is written. Lines kept from before may keep goods deleted since.

#include "../purchasing_engine/enginechain.h"
#include "../purchasing_po/potestutil.h"
#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/linerules.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/po/podoc.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "stock/stockdocsave.h"
#include "stock/yhpdocwindow.h"

#include <QHostAddress>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A family's one-line save, with the line's fields overridden; which table
// holds its lines, and which of its fields are "goods", "qty" and "price".
struct TFamily {
    const char *lineTable;
    const char *goods;
    const char *qty;
    const char *price;   // null: the family has no price column
};

const QHash<QString, TFamily> &Families()
{
    static const QHash<QString, TFamily> f{
        {u"plan"_s, {"wwl_xsd_main", "bm", "shl", "jj"}},
        {u"inquiry"_s, {"wwl_xsthd_main", "bm", "shl", "jj"}},
        {u"order"_s, {"wwl_lld_main", "bm", "shl", "jj2"}},
        {u"receipt"_s, {"wwl_jhd_main", "bm", "shl", "jj3"}},
        {u"return"_s, {"wwl_thd_main", "bm", "shl", "jj"}},
        {u"lending"_s, {"wwl_jiechu_main", "bm", "shl", "jj"}},
        {u"return-in"_s, {"wwl_hairu_main", "bm", "shl", "jj2"}},
        {u"scrap"_s, {"wwl_cfd_main", "bm", "shl", "zk"}},
        {u"outsourcing issue"_s, {"wwl_chuku_main", "bm", "shl", "jj"}},
        {u"outsourcing receipt"_s, {"wwl_ruku_main", "bm", "shl", "Jshlh"}},
        {u"stocktake"_s, {"wwl_pdzy_main", "bm", "pdshl", "kushl"}},
        {u"consumables request"_s, {"waYiHaoPinSQD", "DBM", "DNU", "DJJ"}},
        {u"consumables issue"_s, {"waYiHaoPinChuKuD", "DBM", "DNU", "DJJ"}},
        {u"requisition"_s, {"P_QGD_Main", "BM", "DJ_SHL", "sqshl_y"}},
        {u"purchase order"_s, {"P_CGD_Main", "BM", "shl", "jj"}},
    };
    return f;
}

// A value that stands for "the line has no such field".
const QString Absent = u"<absent>"_s;

// Puts the fields over a line's own; a field given as Absent is taken out.
void overlay(QVariantMap &line, const QVariantMap &fields)
{
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value() == QVariant(Absent))
            line.remove(it.key());
        else
            line.insert(it.key(), it.value());
    }
}

bool isEngine(const QString &family)
{
    return QStringList{u"plan"_s, u"inquiry"_s, u"order"_s, u"receipt"_s, u"return"_s}.contains(family);
}

TPurchaseDocKind engineKind(const QString &family)
{
    using K = TPurchaseDocKind;
    return family == u"plan"_s      ? K::Plan
           : family == u"inquiry"_s ? K::Inquiry
           : family == u"order"_s   ? K::Order
           : family == u"receipt"_s ? K::Receipt
                                    : K::Return;
}

const TStockDocConsts *stockKind(const QString &family)
{
    static const QHash<QString, const TStockDocConsts *> k{
        {u"lending"_s, &StockDocs::Jiechu}, {u"return-in"_s, &StockDocs::Hairu},
        {u"scrap"_s, &StockDocs::Cfd},      {u"outsourcing issue"_s, &StockDocs::Chuku},
        {u"outsourcing receipt"_s, &StockDocs::Ruku}, {u"stocktake"_s, &StockDocs::Pdzy},
    };
    return k.value(family, nullptr);
}

const QStringList ServerSeed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', '华盛五金'), ('GG24050001', '大同塑胶')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '生产部')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1000, '人民币', 1)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1000, '增值税', 17)"_s,
    u"INSERT INTO wahuokuanfk (fkid, fkbz) VALUES (1000, '月结30天')"_s,
    u"INSERT INTO wasonghuo (shid, shbz) VALUES (1000, '送货上门')"_s,
};

} // namespace

class TestLineRules : public QObject {
    Q_OBJECT

private slots:
    void numberOf_data();
    void numberOf();
    void lineRules_data();
    void lineRules();
    void keptLinesMayNameDeletedGoods_data();
    void keptLinesMayNameDeletedGoods();

private:
    // Saves a new document of the family with one line of goods G1, its
    // fields overridden by line; answers the save's result. The database is
    // the chain's (engine families) or m_prog's.
    TSaveResult saveNew(const QString &family, const QVariantMap &line, QString *number = nullptr);
    TSaveResult callServer(const QString &family, int action, const QString &number, const QVariantMap &line);
    void startServer();
    // The family's database (the purchase chain's, or a program with one goods G1 and,
    // but for the stock documents, an application server) with the clerk logged in.
    void start(const QString &family);

    std::unique_ptr<TChain> m_chain;   // the engine families' database
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TSocketConnection> m_client;
};

void TestLineRules::numberOf_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("number");
    QTest::newRow("null") << QVariant() << true << 0.0;
    QTest::newRow("blank text") << QVariant(u"  "_s) << true << 0.0;
    QTest::newRow("number text") << QVariant(u" -2.5 "_s) << true << -2.5;
    QTest::newRow("number") << QVariant(3) << true << 3.0;
    QTest::newRow("comma") << QVariant(u"1,5"_s) << false << 0.0;
    QTest::newRow("thousands grouped") << QVariant(u"1,234.5"_s) << true << 1234.5;
    QTest::newRow("thousands grouped badly") << QVariant(u"12,34"_s) << false << 0.0;
    // No clerk types an exponent: "1e3" is no number.
    QTest::newRow("exponent") << QVariant(u"1e3"_s) << false << 0.0;
    QTest::newRow("plus sign") << QVariant(u"+5"_s) << true << 5.0;
    QTest::newRow("above the largest magnitude") << QVariant(1e13) << false << 0.0;
    // What an input method gives in full-width mode reads as ASCII.
    QTest::newRow("full-width digits") << QVariant(u"１２"_s) << true << 12.0;
    QTest::newRow("full-width point and minus") << QVariant(u"－１．５"_s) << true << -1.5;
    QTest::newRow("full-width comma") << QVariant(u"１，２３４"_s) << true << 1234.0;
    QTest::newRow("ideographic full stop") << QVariant(u"1。5"_s) << false << 0.0;
    QTest::newRow("letter first") << QVariant(u"x1"_s) << false << 0.0;
    QTest::newRow("letter last") << QVariant(u"1x"_s) << false << 0.0;
    QTest::newRow("letters") << QVariant(u"abc"_s) << false << 0.0;
    QTest::newRow("not a number") << QVariant(u"nan"_s) << false << 0.0;
    QTest::newRow("infinite") << QVariant(u"inf"_s) << false << 0.0;
    // A truth value converts to 1 or 0, but no quantity is sent as one.
    QTest::newRow("true") << QVariant(true) << false << 0.0;
    QTest::newRow("false") << QVariant(false) << false << 0.0;
}

void TestLineRules::numberOf()
{
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(double, number);
    double d = -1;
    QCOMPARE(LineRules::NumberOf(value, d), ok);
    if (ok)
        QCOMPARE(d, number);
}

void TestLineRules::start(const QString &family)
{
    if (isEngine(family)) {
        m_chain = std::make_unique<TChain>();
    } else {
        m_prog = std::make_unique<TTestProgram>();
        m_prog->DataModule();
        // The consumables documents take the goods of 易耗品仓 only (the server refuses others).
        fm_data->ADOMain.Execute(u"INSERT INTO wwl_main (bm, mcxh, gg, dw, ck, HPZTai) VALUES ('G1', '货品G1', "
                                 "'规格', '个', :ck, 'Y')"_s,
                                 {{u"ck"_s, family.startsWith(u"consumables"_s) ? u"易耗品仓"_s : u"原料仓"_s}});
        if (!stockKind(family))
            startServer();
    }
    SetTestClerk(u"MG002"_s, u"张三"_s);
}

void TestLineRules::startServer()
{
    m_prog->Seed(ServerSeed);
    GrantRights(fm_data->ADOMain, u"MG002"_s,
                {u"8020"_s, u"8021"_s, u"8022"_s, u"4001"_s, u"4002"_s, u"3006"_s});
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    m_client = TestClient(m_server->Port(), u"MG002"_s);
}

TSaveResult TestLineRules::callServer(const QString &family, int action, const QString &number,
                                      const QVariantMap &line)
{
    if (family.startsWith(u"consumables"_s)) {
        const bool request = family == u"consumables request"_s;
        QVariantMap h{{u"Mdate"_s, u"2024-05-15"_s}, {u"Mbum"_s, u"行政部"_s}, {u"Mbumid"_s, u"1000"_s},
                      {u"Mjbr"_s, u"王经办"_s},       {u"Mjbrid"_s, u"1000"_s}};
        if (request)
            h.insert(u"Mshr"_s, u"王经办"_s);
        else
            h.insert(u"Mck"_s, u"易耗品仓"_s);
        QVariantMap l{{u"DBM"_s, u"G1"_s}, {u"DMC"_s, u"货品G1"_s}, {u"DNU"_s, u"3"_s}, {u"DJJ"_s, u"2.5"_s}};
        overlay(l, line);
        // A stored document goes with the mark it was read with, as a window sends it.
        if (action != 1)
            h = WithStoredMark(fm_data->ADOMain, request ? u"waYiHaoPinSQM"_s : u"waYiHaoPinChuKuM"_s, u"Mno"_s,
                               number, h);
        QVariantList args{request ? u"8020"_s : u"8022"_s, action, number, u"2024-05-15"_s, h, QVariantList{l},
                          QString(), QString()};
        m_client->Call(YHPDocs::Method, args);
        return YHPDocs::ReadAnswer(args);
    }
    if (family == u"requisition"_s) {
        QVariantMap h{{u"Q_Ri"_s, u"2024-05-15"_s}, {u"Top_Y_Ri"_s, u"2024-05-30"_s}, {u"CGBM"_s, u"采购部"_s},
                      {u"bm_bh"_s, u"1001"_s},      {u"QGDX"_s, u"华盛五金"_s},     {u"QGDX_BH"_s, u"GG0001"_s},
                      {u"JBR"_s, u"王经办"_s},       {u"ygid"_s, u"1000"_s},        {u"SHCH_SHL"_s, u"10"_s}};
        if (action != 1)
            h = WithStoredMark(fm_data->ADOMain, u"P_QGD_TOP"_s, u"SQ_NO"_s, number, h);
        QVariantMap l{{u"BM"_s, u"G1"_s}, {u"MCXH"_s, u"货品G1"_s}, {u"DJ_SHL"_s, u"2"_s}, {u"sqshl_y"_s, u"5"_s},
                      {u"HXL"_s, u"0"_s}, {u"jj"_s, u"1"_s},        {u"Jshlh"_s, u"1"_s}};
        overlay(l, line);
        QVariantList args = Requisition::PackSaveArgs(Requisition::TDocAction(action), number, u"2024-05-15"_s, h,
                                                      QVariantList{l});
        m_client->Call(Requisition::SaveMethod, args);
        return Requisition::ReadSaveAnswer(args);
    }
    // the purchase order
    QVariantMap l = PoTest::Line(u"G1"_s, 4, 2);
    overlay(l, line);
    QVariantList args = PoTest::SaveArgs(PurchaseOrder::TDocAction(action),
                                         PoTest::Header(number.isEmpty() ? PurchaseOrder::Placeholder : number), {l});
    if (action != 1)
        args[43] = RowMark::Stored(fm_data->ADOMain, u"P_CGD_Top"_s, u"PO_NO"_s, number);   // the order's mark, as read
    m_client->Call(PurchaseOrder::SaveMethod, args);
    return PurchaseOrder::ReadSaveAnswer(args);
}

TSaveResult TestLineRules::saveNew(const QString &family, const QVariantMap &line, QString *number)
{
    if (isEngine(family)) {
        TLineSpec wanted{u"G1"_s, 4};
        for (auto it = line.cbegin(); it != line.cend(); ++it) {
            if (it.key() == u"bm"_s)
                wanted.bm = it.value().toString();
            else if (it.key() == u"shl"_s)
                wanted.shl = it.value();
            else if (it.key() == u"jj"_s)
                wanted.jj = it.value();
            else if (it.key() == u"jj2"_s)
                wanted.jj2 = it.value();
            else if (it.key() == u"jj3"_s)
                wanted.jj3 = it.value();
        }
        QString no;
        m_chain->Add(u"D"_s, engineKind(family), QDate(2024, 5, 15), {wanted}, {}, {}, &no);
        if (number)
            *number = no;
        return m_chain->LastAnswer();
    }
    if (const TStockDocConsts *kind = stockKind(family)) {
        TStockDocInput in;
        in.no = kind->IsStocktake() ? u"PD24050001"_s : QLatin1String(kind->Prefix) + u"24050001"_s;
        in.header = {{u"rq"_s, u"2024-05-15"_s}, {u"jbr"_s, u"张三"_s}, {u"pdr"_s, u"张三"_s}, {u"ck"_s, u"原料仓"_s}};
        QVariantMap l{{u"bm"_s, u"G1"_s}, {u"mcxh"_s, u"货品G1"_s}};
        if (kind->IsStocktake()) {
            l.insert(u"ck"_s, u"原料仓"_s);
            l.insert(u"kushl"_s, 5);
            l.insert(u"pdshl"_s, 4);
        } else {
            l.insert(u"shl"_s, 4);
            l.insert(u"jj"_s, 2);
        }
        for (auto it = line.cbegin(); it != line.cend(); ++it) {
            if (it.key().startsWith(u"header:"_s))
                in.header.insert(it.key().mid(7), it.value());
            else
                overlay(l, {{it.key(), it.value()}});
        }
        in.lines = {l};
        const TSaveResult r = SaveStockDoc(*kind, in);
        if (number)
            *number = r.docNo;
        return r;
    }
    const TSaveResult r = callServer(family, 1, {}, line);
    if (number)
        *number = r.docNo;
    return r;
}

void TestLineRules::lineRules_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("field");       // "goods", "qty", "price" (the family's own column)
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");     // what the refusal says after "第 1 行的 "; empty: saved
    for (auto it = Families().cbegin(); it != Families().cend(); ++it) {
        const QString f = it.key();
        const TFamily &k = it.value();
        const QString qty = QString::fromUtf8(f == u"stocktake"_s ? "实盘数量"
                                              : f == u"requisition"_s ? "单机用量"
                                              : f == u"purchase order"_s ? "采购数量"
                                                                         : "数量");
        auto row = [&](const char *name, const char *field, const QVariant &v, const QString &refusal) {
            QTest::addRow("%s: %s", qPrintable(f), name) << f << QString::fromLatin1(field) << v << refusal;
        };
        row("sound", "qty", 4, {});
        row("goods deleted meanwhile", "goods", u"GONE"_s, u"货品编码 GONE 在货品资料中不存在"_s);
        row("quantity no number", "qty", u"4x"_s, qty + u" 不是有效的数字"_s);
        if (k.price)
            row("price no number", "price", u"1,5"_s, u" 不是有效的数字"_s);
        // Numbers a save cannot store as they are, or whose products would not stay finite.
        row("quantity infinite", "qty", u"inf"_s, qty + u" 不是有效的数字"_s);
        row("quantity NaN", "qty", u"nan"_s, qty + u" 不是有效的数字"_s);
        row("quantity 1e308", "qty", 1e308, qty + u" 不是有效的数字"_s);
        row("quantity past 1e12", "qty", 1.5e12, qty + u" 不是有效的数字"_s);
        row("quantity 1e12", "qty", 1e12, {});
        row("quantity true", "qty", true, qty + u" 不是有效的数字"_s);
        if (k.price)
            row("price 1e308", "price", 1e308, u" 不是有效的数字"_s);
        // A line without its quantity is no line of quantity 0 (a count not yet made stays allowed).
        if (!isEngine(f))
            row("quantity missing", "qty", Absent, f == u"stocktake"_s ? QString() : qty + u" 必须大于 0"_s);
        if (f == u"stocktake"_s) {
            row("counted zero", "qty", 0, {});
            row("counted negative", "qty", -1, qty + u" 不能小于 0"_s);
            row("book quantity negative", "price", -5, {});   // the book keeps its sign
        } else {
            row("quantity zero", "qty", 0, qty + u" 必须大于 0"_s);
            row("quantity negative", "qty", -3, qty + u" 必须大于 0"_s);
        }
    }
    // A header number of a stock document is no more stored as NULL than a line's.
    QTest::newRow("lending: header rate no number")
        << u"lending"_s << u"header:bbru"_s << QVariant(u"七"_s) << u"汇率 不是有效的数字，请重新输入。"_s;
}

void TestLineRules::lineRules()
{
    QFETCH(QString, family);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    const TFamily &k = Families().value(family);
    start(family);
    TADOConnection &db = fm_data->ADOMain;
    const QString column = field.startsWith(u"header:"_s) ? field
                           : QString::fromLatin1(field == u"goods"_s ? k.goods : field == u"qty"_s ? k.qty : k.price);
    const QString before = DumpTable(db, QLatin1String(k.lineTable));

    const TSaveResult r = saveNew(family, {{column, value}});
    if (refusal.isEmpty()) {
        QVERIFY2(r.IsDone(), qPrintable(r.reason));
        QCOMPARE(db.Scalar(u"select count(*) from "_s + QLatin1String(k.lineTable)).toInt(), 1);
        if (value.typeId() == QMetaType::Double)   // stored as given
            QCOMPARE(db.Scalar(u"select "_s + column + u" from "_s + QLatin1String(k.lineTable)).toDouble(),
                     value.toDouble());
    } else {
        QVERIFY(r.IsRefused());
        // A refusal in the system's words, naming the line and the column.
        if (field.startsWith(u"header:"_s))
            QCOMPARE(r.Said(), refusal);
        else
            QVERIFY2(r.Said().startsWith(u"第 1 行的 "_s) && r.Said().contains(refusal), qPrintable(r.reason));
        QCOMPARE(DumpTable(db, QLatin1String(k.lineTable)), before);
    }

    m_client.reset();
    m_server.reset();
    m_prog.reset();
    m_chain.reset();
}

void TestLineRules::keptLinesMayNameDeletedGoods_data()
{
    QTest::addColumn<QString>("family");
    for (const char *f : {"receipt", "lending", "stocktake", "consumables request", "requisition", "purchase order"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// A stored line whose goods were deleted since stays as it is when the
// document is edited; a line newly naming those goods is refused.
void TestLineRules::keptLinesMayNameDeletedGoods()
{
    QFETCH(QString, family);
    const TFamily &k = Families().value(family);
    const bool engine = isEngine(family);
    start(family);
    TADOConnection &db = fm_data->ADOMain;
    QString number;
    const TSaveResult added = saveNew(family, {});
    QVERIFY2(added.IsDone(), qPrintable(added.reason));
    number = added.docNo;
    db.Execute(u"delete from wwl_main where bm = 'G1'"_s);

    // The edit changes the kept line's quantity (2 is sound for every family).
    TSaveResult edited;
    if (engine) {
        QCOMPARE(m_chain->SetQty(u"D"_s, 1, 2), 0);
        edited = m_chain->LastAnswer();
    } else if (const TStockDocConsts *kind = stockKind(family)) {
        TStockDocInput in;
        in.action = DocEdit;
        in.no = number;
        in.header = {{u"rq"_s, u"2024-05-15"_s}, {u"jbr"_s, u"张三"_s}, {u"pdr"_s, u"张三"_s}};
        in.lines = {{{u"bm"_s, u"G1"_s}, {QLatin1String(k.qty), 2}}};
        edited = SaveStockDoc(*kind, in);
    } else {
        edited = callServer(family, 2, number, {{QLatin1String(k.qty), 2}});
    }
    QVERIFY2(edited.IsDone(), qPrintable(edited.reason));
    QCOMPARE(db.Scalar(u"select count(*) from "_s + QLatin1String(k.lineTable)).toInt(), 1);

    // A new document naming the deleted goods is refused.
    const TSaveResult again = saveNew(family, {});
    QVERIFY(again.IsRefused());
    QVERIFY2(again.Said().contains(u"G1 在货品资料中不存在"_s), qPrintable(again.reason));

    m_client.reset();
    m_server.reset();
    m_prog.reset();
    m_chain.reset();
}

QTEST_MAIN(TestLineRules)
#include "tst_linerules.moc"
