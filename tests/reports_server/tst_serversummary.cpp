// The department summaries over the application server (7102, 7151): each
// quantity counted once on a fixture worked out by hand (a department code
// stored with two names, a goods item under two remarks, the whole last day),
// the name filter, the rights that disable export and print (and the grid's
// copy whatever has focus), and a server that does not answer.

#include "core/answerbox.h"
#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridtypes.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "reports/reconciliation.h"
#include "reports/serversummary.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QToolButton>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// May 2024. Department 1000 行政部 lends on LC1 (3 + 2 at 10 each) and, under
// the old name 行政科, on LC2 late on 31 May (4, amount 8); LC3 is void, LC4 is
// dated 1 June. It returns 1 (amount 10) on HR1. Department 1001 生产部 has
// only a void return-in HR2: listed with zeros.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N')"_s,
    u"INSERT INTO wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '生产部'), (1002, 'O''Neil''s 部')"_s,
    u"INSERT INTO wwl_jiechu_top (jhbh, rq, bm_name, bm_bh, zf) VALUES "
    "('LC1', '2024-05-02', '行政部', 1000, 'N'), ('LC2', '2024-05-31 18:30:00', '行政科', 1000, 'N'), "
    "('LC3', '2024-05-10', '行政部', 1000, 'Y'), ('LC4', '2024-06-01', '行政部', 1000, 'N')"_s,
    u"INSERT INTO wwl_jiechu_main (jhbh, bm, shl, je) VALUES ('LC1', 'G1', 3, 30), ('LC1', 'G2', 2, 20), "
    "('LC2', 'G1', 4, 8), ('LC3', 'G1', 100, 100), ('LC4', 'G1', 50, 50)"_s,
    u"INSERT INTO wwl_hairu_top (jhbh, rq, bm_name, bm_bh, zf) VALUES "
    "('HR1', '2024-05-20', '行政部', 1000, 'N'), ('HR2', '2024-05-21', '生产部', 1001, 'Y')"_s,
    u"INSERT INTO wwl_hairu_main (jhbh, bm, shl, je) VALUES ('HR1', 'G1', 1, 10), ('HR2', 'G1', 7, 70)"_s,
    // Scrap: G1 under two remarks on two documents of 1000 (2 + 5), G2 once (1);
    // a void CF3 and a quoted department name on CF4.
    u"INSERT INTO wwl_cfd_top (jhbh, rq, bm_name, bm_bh, zf) VALUES "
    "('CF1', '2024-05-03', '行政部', 1000, 'N'), ('CF2', '2024-05-31 23:59:59', '行政科', 1000, 'N'), "
    "('CF3', '2024-05-04', '行政部', 1000, 'Y'), ('CF4', '2024-05-05', 'O''Neil''s 部', 1002, 'N')"_s,
    u"INSERT INTO wwl_cfd_main (jhbh, bm, mcxh, gg, dw, shl, bz) VALUES "
    "('CF1', 'G1', '螺丝', 'M3', '个', 2, '划伤'), ('CF1', 'G2', '垫片', 'M4', '个', 1, NULL), "
    "('CF2', 'G1', '螺丝', 'M3', '个', 5, '断裂'), ('CF3', 'G1', '螺丝', 'M3', '个', 9, '划伤'), "
    "('CF4', 'G1', '螺丝', 'M3', '个', 6, NULL)"_s,
    // Requisitions of May: supplier code S1 under two names (Q1, Q2 late on the
    // last day), S2 only void (Q3), Q4 in June.
    u"INSERT INTO P_QGD_TOP (SQ_NO, Q_Ri, QGDX, QGDX_BH, zf) VALUES ('Q1', '2024-05-03', 'A厂', 'S1', 'N'), "
    "('Q2', '2024-05-31 12:00:00', 'A公司', 'S1', 'N'), ('Q3', '2024-05-04', 'B厂', 'S2', 'Y'), "
    "('Q4', '2024-06-01', 'A厂', 'S1', 'N')"_s,
    u"INSERT INTO P_QGD_Main (SQ_NO, BM, sqshl, je) VALUES ('Q1', 'G1', 10, 20), ('Q1', 'G2', 5, 5), "
    "('Q2', 'G1', 1, 2), ('Q3', 'G1', 7, 7), ('Q4', 'G1', 100, 100)"_s,
    // Reconciliation: S1's order PO1 has two lines (G1, G2), PO2 the same terms;
    // receipt R1 (audited) takes from PO1 both goods, R2 (unaudited, late on the
    // last day) names no order, R3 is void; S2 has only an unaudited receipt.
    u"INSERT INTO Wwl_gys_main (bm, mc, adde) VALUES ('S1', 'A厂', '东莞'), ('S2', 'B厂', '深圳')"_s,
    u"INSERT INTO P_CGD_Top (PO_NO, QGDX_BH, JiaoYiFangS, zf, C_Ri) VALUES ('PO1', 'S1', '月结', 'N', '2024-04-20'), "
    "('PO2', 'S1', '月结', 'N', '2024-04-21')"_s,
    // PO1/G1 delivered in part, PO1/G2 in full (late on the last day), PO2/G1 not at all
    u"INSERT INTO P_CGD_Main (PO_NO, BM, shl, jj, je, Yao_Ri, Jiao_Shl) VALUES "
    "('PO1', 'G1', 10, 2, 20, '2024-05-10', 6), ('PO1', 'G2', 5, 3, 15, '2024-05-31 10:00:00', 5), "
    "('PO2', 'G1', 1, 2, 2, '2024-05-20', NULL)"_s,
    u"INSERT INTO Wwl_jhd_top (jhbh, gy_bh, ZRDH, rq, zt, zf) VALUES ('R1', 'S1', 'PO1', '2024-05-05', 'Y', 'N'), "
    "('R2', 'S1', 'JH-X', '2024-05-31 23:00:00', 'N', 'N'), ('R3', 'S1', 'PO1', '2024-05-06', 'Y', 'Y'), "
    "('R4', 'S2', '', '2024-05-07', 'N', 'N')"_s,
    u"INSERT INTO Wwl_jhd_main (jhbh, bm, shl, jj, je) VALUES ('R1', 'G1', 6, 2, 12), ('R1', 'G2', 5, 3, 15), "
    "('R2', 'G1', 1, 2, 2), ('R3', 'G1', 50, 2, 100), ('R4', 'G1', 9, 1, 9)"_s,
};

void grant(TADOConnection &db, int funcId, const QString &exe = u"Y"_s, const QString &prp = u"Y"_s,
           const QString &je = u"Y"_s, const QString &jj = u"Y"_s)
{
    const QVariantMap key{{u"bm"_s, u"MG002"_s}, {u"fid"_s, QString::number(funcId)}};
    db.Execute(u"delete from wwl_user1 where bm = :bm and F_ID = :fid"_s, key);
    QVariantMap p = key;
    p.insert(u"exe"_s, exe);
    p.insert(u"prp"_s, prp);
    p.insert(u"je"_s, je);
    p.insert(u"jj"_s, jj);
    db.Execute(u"insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) values "
               "(:bm, :fid, 'Y', 'Y', 'Y', 'Y', 'Y', :prp, :jj, :je, :exe, 'Y')"_s,
               p);
}

// A picture of a window for a look by hand (ZUVO_SHOT_DIR set).
// The rows keyed by their first text columns, each with its numbers.
QMap<QString, QList<double>> rowsOf(TDataSet *ds, const QStringList &keys, const QStringList &numbers)
{
    QMap<QString, QList<double>> out;
    for (int r = 0; r < ds->RecordCount(); ++r) {
        QStringList k;
        for (const QString &f : keys)
            k << ds->Value(r, f).toString();
        QList<double> n;
        for (const QString &f : numbers)
            n << ds->Value(r, f).toDouble();
        out.insert(k.join(u'|'), n);
    }
    return out;
}

} // namespace

class TestServerSummary : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lentReturnedOncePerDepartment();
    void scrapOncePerRemark_data();
    void scrapOncePerRemark();
    void rights_data();
    void rights();
    void serverDown();
    void captionsAndPeriod();
    void requisitionsPerSupplierOnce();
    void documentReports_data();
    void documentReports();
    void reconciliationPairsSameGoods();

private:
    TServerSummaryWindow *open(const TReportConsts &consts);
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TMessageRecorder> m_msgs;
    QList<QWidget *> m_windows;
};

void TestServerSummary::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    grant(fm_data->ADOMain, 7102);
    grant(fm_data->ADOMain, 7151);
    for (int id : {400101, 400102, 400201, 400202, 400203, 400204, 400207})
        grant(fm_data->ADOMain, id);
    grant(fm_data->ADOMain, 6000);
    m_msgs = std::make_unique<TMessageRecorder>();
    TLoginState &s = LoginState();
    s.LoginUserCode = u"MG002"_s;
    s.LoginUserName = u"张三"_s;
    s.LoginDate = u"2024-05-15"_s;
    s.PriceFormat = s.AmountFormat = s.QtyFormat = u"0.00"_s;
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
}

void TestServerSummary::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_msgs.reset();
    m_prog.reset();
}

TServerSummaryWindow *TestServerSummary::open(const TReportConsts &consts)
{
    auto *w = new TServerSummaryWindow(consts);
    m_windows << w;
    w->resize(1000, 600);
    w->show();
    w->DateTimePicker1->setDate(QDate(2024, 5, 1));
    w->DateTimePicker2->setDate(QDate(2024, 5, 31));
    return w;
}

// 行政部 lent 3 + 2 + 4 (30 + 20 + 8) and returned 1 (10), under two names but one
// code: one row. 生产部 only has a void return-in: zeros. LC3 (void) and LC4
// (June) count nowhere; LC2 late on the last day counts.
void TestServerSummary::lentReturnedOncePerDepartment()
{
    auto *w = open(ServerSummaries::Twhzb_churu);
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(w->BitBtn1Click());
    const auto rows = rowsOf(w->ResultSet(), {u"部门名称"_s},
                             {u"借出数量"_s, u"aje"_s, u"还入数量"_s, u"bje"_s, u"合计数量"_s, u"hje"_s});
    Shot(w, w->objectName());
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.value(u"行政部"_s), (QList<double>{9, 58, 1, 10, 8, 48}));
    QCOMPARE(rows.value(u"生产部"_s), (QList<double>{0, 0, 0, 0, 0, 0}));
    const int col = w->DBGridEh1->ColumnByField(u"借出数量"_s);
    QCOMPARE(w->DBGridEh1->FooterValue(col).toDouble(), 9.0);
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"hje"_s)).toDouble(), 48.0);
    QVERIFY(m_msgs->Texts().isEmpty());
    // a department summary opened again shows its last result at once
    m_windows.removeAll(w);
    delete w;
    QCOMPARE(open(ServerSummaries::Twhzb_churu)->ResultSet()->RecordCount(), 2);
}

void TestServerSummary::scrapOncePerRemark_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<double>>("qty");
    QTest::addColumn<double>("total");
    const QStringList all{u"O'Neil's 部|G1|"_s, u"行政部|G1|划伤"_s, u"行政部|G1|断裂"_s, u"行政部|G2|"_s};
    QTest::newRow("every department") << QString() << all << QList<double>{6, 2, 5, 1} << 14.0;
    QTest::newRow("picked name") << u"行政部"_s << all.mid(1) << QList<double>{2, 5, 1} << 8.0;
    QTest::newRow("old stored name") << u"行政科"_s << QStringList{u"行政部|G1|断裂"_s} << QList<double>{5} << 5.0;
    QTest::newRow("quoted name") << u"O'Neil's 部"_s << all.mid(0, 1) << QList<double>{6} << 6.0;
    QTest::newRow("trailing blank finds nothing") << u"行政部 "_s << QStringList{} << QList<double>{} << 0.0;
}

void TestServerSummary::scrapOncePerRemark()
{
    QFETCH(QString, name);
    QFETCH(QStringList, keys);
    QFETCH(QList<double>, qty);
    QFETCH(double, total);
    auto *w = open(ServerSummaries::Tw_cfd_hzb);
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->Edit1->setText(name);
    QVERIFY(w->BitBtn1Click());
    const auto rows = rowsOf(w->ResultSet(), {u"bm_name"_s, u"bm"_s, u"bz"_s}, {u"cfdshl"_s});
    if (name.isEmpty())
        Shot(w, w->objectName());
    QCOMPARE(rows.keys(), keys);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(rows.value(keys[i]).value(0), qty[i]);
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"cfdshl"_s)).toDouble(), total);
}

static const TReportConsts *member(int funcId)
{
    for (const TReportConsts *c : ServerSummaries::Members())
        if (c->FuncId == funcId)
            return c;
    return nullptr;
}

void TestServerSummary::rights_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("prp");
    QTest::addColumn<QString>("jj");
    QTest::addColumn<QString>("je");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    const QStringList sums{u"aje"_s, u"bje"_s, u"hje"_s};
    const QStringList priced{u"jj"_s, u"zk"_s, u"je"_s};
    QTest::newRow("all rights") << 7102 << u"Y"_s << u"Y"_s << u"Y"_s << u"Y"_s << sums << QStringList{};
    QTest::newRow("empty flags pass") << 7102 << QString() << QString() << QString() << QString() << sums
                                      << QStringList{};
    QTest::newRow("no export") << 7102 << u"N"_s << u"Y"_s << u"Y"_s << u"Y"_s << sums << QStringList{};
    QTest::newRow("no print, no amounts") << 7102 << u"Y"_s << u"N"_s << u"Y"_s << u"N"_s << QStringList{} << sums;
    // the discount goes with the price and with the amount
    QTest::newRow("400201 all rights") << 400201 << u"Y"_s << u"Y"_s << u"Y"_s << u"Y"_s << priced << QStringList{};
    QTest::newRow("400201 no amounts") << 400201 << u"Y"_s << u"Y"_s << u"Y"_s << u"N"_s << QStringList{u"jj"_s}
                                       << QStringList{u"zk"_s, u"je"_s};
    QTest::newRow("400203 no amounts") << 400203 << u"Y"_s << u"Y"_s << u"Y"_s << u"N"_s << QStringList{u"jj"_s}
                                       << QStringList{u"zk"_s, u"je"_s};
    QTest::newRow("400204 no amounts") << 400204 << u"Y"_s << u"Y"_s << u"Y"_s << u"N"_s << QStringList{u"jj"_s}
                                       << QStringList{u"zk"_s, u"je"_s};
    QTest::newRow("400204 no prices") << 400204 << u"Y"_s << u"Y"_s << u"N"_s << u"Y"_s << QStringList{u"je"_s}
                                      << QStringList{u"jj"_s, u"zk"_s};
}

// Export and print are enabled from the start, disabled only by the rights;
// without the export right the grid neither copies nor exports, whichever
// control has focus when the window shows and whichever menu asks later. The
// price and amount rights hide their columns.
void TestServerSummary::rights()
{
    QFETCH(int, id);
    QFETCH(QString, exe);
    QFETCH(QString, prp);
    QFETCH(QString, jj);
    QFETCH(QString, je);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    grant(fm_data->ADOMain, id, exe, prp, je, jj);
    auto *w = open(*member(id));
    w->DateTimePicker1->setDate(QDate(2024, 4, 1));
    w->DateTimePicker1->setFocus();   // not the grid
    QVERIFY(w->BitBtn1->isEnabled());
    QCOMPARE(w->BitBtn5->isEnabled(), exe != u"N"_s);
    QCOMPARE(w->BitBtn2->isEnabled(), prp != u"N"_s);
    QVERIFY(w->BitBtn1Click());
    QVERIFY(w->ResultSet()->RecordCount() > 0);
    w->DBGridEh1->selectAll();
    QCOMPARE(w->DBGridEh1->CanCopy(), exe != u"N"_s);
    QCOMPARE(w->DBGridEh1->property("exportRefused").toBool(), exe == u"N"_s);
    auto *popup = w->findChild<TGridPopupMenu *>();
    QVERIFY(popup);
    popup->UpdateGridPopup();
    QCOMPARE(popup->NGridSaveFile->isEnabled(), exe != u"N"_s);
    QCOMPARE(popup->NGridCopy->isEnabled(), exe != u"N"_s);
    QCOMPARE(popup->NGridPrint->isEnabled(), prp != u"N"_s);
    QVERIFY(!popup->NGridDataFilter->isVisible());
    // an export asked for by code is refused too, and writes no file
    const QString file = m_prog->Dir() + u"out.csv"_s;
    QString error;
    QCOMPARE(w->DBGridEh1->ExportToFile(file, TExportFormat::Csv, false, &error), exe != u"N"_s);
    QCOMPARE(QFile::exists(file), exe != u"N"_s);
    if (exe == u"N"_s)
        QCOMPARE(error, u"您没有这个导出权限，请联系管理员。"_s);
    for (const QString &f : shown)
        QVERIFY2(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(f)), qPrintable(f));
    for (const QString &f : hidden)
        QVERIFY2(!w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(f)), qPrintable(f));
    if (id == 7102)
        QVERIFY(w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(u"借出数量"_s)));
}

// No server: the user is told, the grid stays empty and the window usable.
void TestServerSummary::serverDown()
{
    auto *w = open(ServerSummaries::Tw_cfd_hzb);
    QVERIFY(w->BitBtn1Click());
    QVERIFY(w->ResultSet()->RecordCount() > 0);
    if (fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    QVERIFY(!w->BitBtn1Click());
    QVERIFY2(m_msgs->Texts().join(u'\n').contains(Answer::AppServerUnreachedText), qPrintable(m_msgs->Texts().join(u'\n')));
    QCOMPARE(w->ResultSet()->RecordCount(), 0);
    QVERIFY(w->BitBtn1->isEnabled());
}

void TestServerSummary::captionsAndPeriod()
{
    auto *a = open(ServerSummaries::Twhzb_churu);
    QCOMPARE(a->windowTitle(), u"借出\\还入单汇总表(ID.7102)"_s);
    QCOMPARE(a->BitBtn5->text(), u"导出Excel"_s);
    QVERIFY(!a->Edit1->isVisible());
    auto *b = open(ServerSummaries::Tw_cfd_hzb);
    QCOMPARE(b->windowTitle(), u"次\\废品统计表(ID.7151)"_s);
    QCOMPARE(b->BitBtn2->text(), u"打  印"_s);
    QCOMPARE(b->BitBtn3->text(), u"退  出"_s);
    QVERIFY(b->Edit1->isVisible());
    QVERIFY(!b->CheckBoxShenHe->isVisible());
    QVERIFY(!b->CheckBoxFilter->isVisible());
    // a fresh window proposes the first of this month to today
    auto *c = new TServerSummaryWindow(ServerSummaries::Tw_cfd_hzb);
    m_windows << c;
    c->show();
    const QDate today = QDate::currentDate();
    QCOMPARE(c->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
    QCOMPARE(c->DateTimePicker2->date(), today);
}

// S1: 10 + 5 + 1 requested, 20 + 5 + 2 amount, one row for its two names; S2
// only void: listed with empty sums; June not counted.
void TestServerSummary::requisitionsPerSupplierOnce()
{
    auto *w = open(ServerSummaries::TWQGDTJ);
    QCOMPARE(w->DateTimePicker2->date(), QDate(2024, 5, 31));
    QVERIFY(w->BitBtn1Click());
    const auto rows = rowsOf(w->ResultSet(), {u"QGDX_BH"_s}, {u"hjshl"_s, u"aje"_s});
    Shot(w, w->objectName());
    QCOMPARE(rows.keys(), (QList<QString>{u"S1"_s, u"S2"_s}));
    QCOMPARE(rows.value(u"S1"_s), (QList<double>{16, 27}));
    QCOMPARE(rows.value(u"S2"_s), (QList<double>{0, 0}));
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"hjshl"_s)).toDouble(), 16.0);
    // by a supplier name: only that name's headers
    w->Edit1->setText(u"A公司"_s);
    QVERIFY(w->BitBtn1Click());
    QCOMPARE(w->ResultSet()->RecordCount(), 1);
    QCOMPARE(w->ResultSet()->Value(0, u"hjshl"_s).toDouble(), 16.0);
}

// April and May 2024 over the fixture: rows and the quantity footer, by hand.
void TestServerSummary::documentReports_data()
{
    QTest::addColumn<int>("member");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("qtyField");
    QTest::addColumn<double>("qty");
    QTest::newRow("400101 requisition lines") << 0 << 3 << u"sqshl"_s << 16.0;
    QTest::newRow("400201 order lines") << 2 << 3 << u"shl"_s << 16.0;
    QTest::newRow("400202 orders per supplier") << 3 << 1 << u"hjshl"_s << 16.0;
    QTest::newRow("400203 undelivered") << 4 << 2 << u"shl"_s << 11.0;
    QTest::newRow("400204 delivered") << 5 << 2 << u"shl"_s << 15.0;
    QTest::newRow("400207 requisition beside orders") << 6 << 3 << u"SQSHL"_s << qQNaN();
}

void TestServerSummary::documentReports()
{
    QFETCH(int, member);
    QFETCH(int, rows);
    QFETCH(QString, qtyField);
    QFETCH(double, qty);
    const TReportConsts *members[] = {&ServerSummaries::TWQGDMS, &ServerSummaries::TWQGDTJ,
                                      &ServerSummaries::TWCGDMS, &ServerSummaries::TWCGDTJ,
                                      &ServerSummaries::TWCGDWJ, &ServerSummaries::TWCGDYJ, &ServerSummaries::TWQCD};
    auto *w = open(*members[member]);
    w->DateTimePicker1->setDate(QDate(2024, 4, 1));
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(w->BitBtn1Click());
    Shot(w, w->objectName());
    QCOMPARE(w->ResultSet()->RecordCount(), rows);
    double sum = 0;
    for (int r = 0; r < rows; ++r)
        sum += w->ResultSet()->Value(r, qtyField).toDouble();
    if (!qIsNaN(qty)) {
        QCOMPARE(sum, qty);
        QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(qtyField)).toDouble(), qty);
    }
    // closed and opened again: an empty grid until 显示数据
    m_windows.removeAll(w);
    delete w;
    auto *again = open(*members[member]);
    QCOMPARE(again->ResultSet()->RecordCount(), 0);
    QCOMPARE(again->DBGridEh1->RowCount(), 0);
}

// Matches worked out by hand: R1/G1 pairs with PO1's G1 line (10, 20), R1/G2
// with PO1's G2 line (5, 15); R2 names no order: empty order columns; R3 void.
// Each receipt line once: the footers are 6 + 5 + 1 and 12 + 15 + 2.
void TestServerSummary::reconciliationPairsSameGoods()
{
    auto *w = new TCDZhDWindow;
    m_windows << w;
    w->resize(1000, 600);
    w->show();
    w->DateTimePicker1->setDate(QDate(2024, 5, 1));
    w->DateTimePicker2->setDate(QDate(2024, 5, 31));
    // no list yet: refused
    QVERIFY(!w->SpeedButton2Click());
    QVERIFY(m_msgs->Saw(NoSupplierChosenText));
    QVERIFY(w->BitBtn1Click());
    // S1 once (its two orders share their terms); S2 has no audited receipt
    QCOMPARE(w->ListSet()->RecordCount(), 1);
    QCOMPARE(w->ListSet()->Value(0, u"gy_bh"_s).toString(), u"S1"_s);
    QCOMPARE(w->ListSet()->Value(0, u"JiaoYiFangS"_s).toString(), u"月结"_s);
    QVERIFY(w->SpeedButton1->isEnabled());
    w->DBGridEh2->SetCurrentSourceRow(0);
    QAbstractItemModelTester check(w->ResultSet(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(w->SpeedButton2Click());
    QVERIFY(w->StatementInFront());
    QCOMPARE(w->LabelName->text(), u"A厂"_s);
    TDataSet *st = w->ResultSet();
    QCOMPARE(st->RecordCount(), 3);
    QMap<QString, QString> got;
    for (int r = 0; r < st->RecordCount(); ++r)
        got.insert(st->Value(r, u"jhbh"_s).toString() + u'/' + st->Value(r, u"bm"_s).toString(),
                   st->Value(r, u"PO_NO"_s).toString() + u'|' + st->Value(r, u"ashl"_s).toString() + u'|'
                       + st->Value(r, u"aje"_s).toString());
    QCOMPARE(got.value(u"R1/G1"_s), u"PO1|10|20"_s);
    QCOMPARE(got.value(u"R1/G2"_s), u"PO1|5|15"_s);
    QCOMPARE(got.value(u"R2/G1"_s), u"||"_s);
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"shl"_s)).toDouble(), 12.0);
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"je"_s)).toDouble(), 29.0);
    QCOMPARE(w->LabelQty->text(), u"12.00"_s);
    QCOMPARE(w->LabelAmount->text(), u"29.00"_s);
    Shot(w, u"TCDZhD_statement"_s);
    w->SpeedButton1Click();
    QVERIFY(!w->StatementInFront());
}

QTEST_MAIN(TestServerSummary)
#include "tst_serversummary.moc"
