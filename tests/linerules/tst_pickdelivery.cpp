// The goods picker with several windows open at once, as a clerk works: an
// audited plan, an unaudited inquiry in browse mode, a lending being added, a
// consumables requisition being added and the stock query. Goods picked from
// each window in turn reach that window only, and only while it takes goods;
// after saving, the database holds what each opener was given and nothing
// else. Then the way a new database gives goods their warehouse: a category
// with its warehouse, the batch update, and the consumables pick.

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wmain_wl1.h"
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "reports/reportconsts.h"
#include "reports/stockreports.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QHostAddress>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N')"_s,
    u"INSERT INTO wwl_main (bm, mcxh, gg, dw, InPrice, OutPrice, Price, Hdw, ck, HPZTai) VALUES "
    "('G1', '螺丝', 'M3', '个', 1.5, 2.5, 3.5, 1, '原料仓', 'Y'), "
    "('Y1', '手套', '布', '双', 0, 0, 0, 1, '易耗品仓', 'Y')"_s,
    u"INSERT INTO wwl_ck (ckid, ck) VALUES (1000, '易耗品仓'), (1001, '原料仓')"_s,
    u"INSERT INTO wwl_bm (bmid, bm) VALUES (1000, '行政部')"_s,
    u"INSERT INTO wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO wwl_gys_main (bm, mc) VALUES ('S001', '宏达五金')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1, '人民币', 1)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1, '增值税', 17)"_s,
    // An audited plan of two lines, an unaudited inquiry of one.
    u"INSERT INTO wwl_xsd_top (jhbh, rq, gy_bh, ygid, user_name_bh, bbid, sbid, zt, zf, Falt, Falt2, ZRDH) VALUES "
    "('JH24050001', '2024-05-15', 'S001', 1000, 'MG002', 1, 1, 'Y', 'N', 'F', 'F', '')"_s,
    u"INSERT INTO wwl_xsd_main (jhbh, DNo, bm, shl, zk, jj, jj2, jj3) VALUES "
    "('JH24050001', '1', 'G1', 2, 0, 1, 0, 0), ('JH24050001', '2', 'G1', 1, 0, 1, 0, 0)"_s,
    u"INSERT INTO wwl_xsthd_top (jhbh, rq, gy_bh, ygid, user_name_bh, bbid, sbid, zt, zf, Falt, Falt2, ZRDH) VALUES "
    "('XJ24050001', '2024-05-15', 'S001', 1000, 'MG002', 1, 1, 'N', 'N', 'F', 'F', '')"_s,
    u"INSERT INTO wwl_xsthd_main (jhbh, DNo, bm, shl, zk, jj, jj2, jj3) VALUES "
    "('XJ24050001', '1', 'G1', 5, 0, 1, 0, 0)"_s,
};

// Opens the real goods picker through open() (the window's "增行", or the
// report's goods box) and chooses goods bm in it, then leaves it. False when
// no picker came up or it did not list the goods.
bool pickThrough(const std::function<void()> &open, const QString &bm)
{
    bool chosen = false;
    const TModalStep<Twlmain1> step([&](Twlmain1 *picker) {
        chosen = picker->Query()->Locate(u"bm"_s, bm);
        if (chosen)
            picker->BtnSelectClick();
        if (picker->isVisible())
            picker->BtnExitClick();
    });
    open();
    return chosen;
}

int count(const QString &sql)
{
    return fm_data->ADOMain.Scalar(sql).toInt();
}

QStringList column(TClientDataSet *ds, const QString &field)
{
    QStringList l;
    for (int r = 0; r < ds->RecordCount(); ++r)
        l << ds->Value(r, field).toString();
    return l;
}

} // namespace

class TestPickDelivery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void onlyTheOpenerChanges();
    void warehouseFromAnEmptyDatabase();

private:
    template <class W>
    W *open(W *w)
    {
        m_windows << w;
        w->resize(1000, 640);
        w->show();
        return w;
    }

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
};

void TestPickDelivery::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    RegisterGoodsPicker();
    for (const char *kind : {"GetBuMen", "GetJbrUserName", "GetBBName", "GetShuiBieName", "GetCkName"})
        RegisterFakePick(QLatin1String(kind));
    FakePickAnswers().clear();
    FakePickAnswers().insert(u"GetBuMen"_s, {u"行政部"_s, u"1000"_s});
    FakePickAnswers().insert(u"GetJbrUserName"_s, {u"王经办"_s, u"1000"_s});
    FakePickAnswers().insert(u"GetBBName"_s, {u"人民币"_s, u"1"_s, u"1"_s});
}

void TestPickDelivery::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

void TestPickDelivery::onlyTheOpenerChanges()
{
    m_prog->Seed(Seed);
    GrantRights(fm_data->ADOMain, u"MG002"_s,
                {u"5003"_s, u"5004"_s, u"3003"_s, u"8020"_s, u"802001"_s, u"7800"_s, u"2000"_s});
    SetTestClerk(u"MG002"_s, u"张三"_s);
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
    TMessageRecorder msgs;

    auto *plan = open(new Twdj_xsd);
    auto *inquiry = open(new Twdj_xsthd);
    auto *lending = open(new Twdj_jiechu);
    auto *consumables = open(new TwdjYHPSQ);
    auto *query = open(new TStockReportWindow(*FindReportConsts(7800)));
    QCOMPARE(plan->DocNo(), u"JH24050001"_s);
    QCOMPARE(plan->CDM->RecordCount(), 2);
    QCOMPARE(inquiry->DocNo(), u"XJ24050001"_s);
    lending->SpeedButton1Click();
    consumables->SpeedButton1Click();
    QVERIFY(lending->IsEditing() && consumables->IsEditing() && !plan->IsEditing() && !inquiry->IsEditing());

    // Everyone's lines as they stand: plan, inquiry, lending, consumables, query's goods box.
    auto state = [&] {
        return QStringList{column(plan->CDM, u"bm"_s).join(u','), column(inquiry->CDM, u"bm"_s).join(u','),
                           column(lending->CDM, u"bm"_s).join(u','), column(consumables->CDD, u"DBM"_s).join(u','),
                           query->EditGoods->text()};
    };
    const QStringList start = state();
    QCOMPARE(start, (QStringList{u"G1,G1"_s, u"G1"_s, {}, {}, {}}));

    // The audited plan and the inquiry in browse mode take nothing, and say why.
    QVERIFY(pickThrough([&] { plan->SpeedButton13Click(); }, u"G1"_s));
    QCOMPARE(msgs.Texts(), QStringList{u"此单已审核，不能增加货品。"_s});
    QVERIFY(pickThrough([&] { inquiry->SpeedButton13Click(); }, u"G1"_s));
    QCOMPARE(msgs.Texts().size(), 2);
    QVERIFY(msgs.Texts().last().startsWith(u"单据不在新增或编辑状态"_s));
    QCOMPARE(state(), start);

    // The lending takes any goods; only the lending changes.
    msgs.Clear();
    QVERIFY(pickThrough([&] { lending->SpeedButton13Click(); }, u"G1"_s));
    QCOMPARE(state(), (QStringList{u"G1,G1"_s, u"G1"_s, u"G1"_s, {}, {}}));
    QCOMPARE(lending->CDM->Value(0, u"jj"_s).toDouble(), 1.5);

    // The consumables requisition is offered no goods of another warehouse and
    // takes the consumables warehouse's with quantity 1 and price 0.
    QVERIFY(!pickThrough([&] { consumables->SpeedButton13Click(); }, u"G1"_s));
    QCOMPARE(msgs.Texts().size(), 0);
    QCOMPARE(state(), (QStringList{u"G1,G1"_s, u"G1"_s, u"G1"_s, {}, {}}));
    QVERIFY(pickThrough([&] { consumables->SpeedButton13Click(); }, u"Y1"_s));
    QCOMPARE(state(), (QStringList{u"G1,G1"_s, u"G1"_s, u"G1"_s, u"Y1"_s, {}}));
    QCOMPARE(consumables->CDD->Value(0, u"DNU"_s).toDouble(), 1.0);
    QCOMPARE(consumables->CDD->Value(0, u"DJJ"_s).toDouble(), 0.0);

    // The stock query's goods box takes the code; no document changes.
    QVERIFY(pickThrough([&] { GoodsPick::OpenGoodsPicker(query); }, u"G1"_s));
    QCOMPARE(state(), (QStringList{u"G1,G1"_s, u"G1"_s, u"G1"_s, u"Y1"_s, u"G1"_s}));

    // Saving the openers stores their own lines; editing and saving the
    // inquiry stores its one line again, nothing stray.
    lending->BitBtnBMClick();
    lending->BitBtnBBClick();
    lending->BitBtnJbrClick();
    lending->SpeedButton5Click();
    QVERIFY2(!lending->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    for (const auto &[f, v] : {std::pair{u"Mshr"_s, u"王经办"_s}, {u"Mshrid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s}})
        consumables->SetHeaderText(f, v);
    consumables->SpeedButton5Click();
    QVERIFY2(!consumables->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    inquiry->SpeedButton2Click();
    QVERIFY(inquiry->IsEditing());
    inquiry->SpeedButton5Click();
    QVERIFY2(!inquiry->IsEditing(), qPrintable(msgs.Texts().join(u'|')));

    QCOMPARE(count(u"select count(*) from wwl_xsd_main"_s), 2);
    QCOMPARE(count(u"select count(*) from wwl_xsthd_main"_s), 1);
    QCOMPARE(count(u"select count(*) from wwl_jiechu_main where bm = 'G1' and shl = 1"_s), 1);
    QCOMPARE(count(u"select count(*) from wwl_jiechu_main"_s), 1);
    QCOMPARE(count(u"select count(*) from waYiHaoPinSQD where DBM = 'Y1' and DNU = 1 and DJJ = 0"_s), 1);
    QCOMPARE(count(u"select count(*) from waYiHaoPinSQD"_s), 1);
}

// A new database: the warehouse, a category of it through the categories
// window, goods without a warehouse given it by the batch update; then the
// consumables requisition takes those goods from the picker.
void TestPickDelivery::warehouseFromAnEmptyDatabase()
{
    m_prog->Seed({u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N')"_s,
                  u"INSERT INTO wwl_main (bm, mcxh, gg, dw, leibie, HPZTai) VALUES "
                  "('HP26120001', '劳保手套', '布', '双', NULL, 'Y')"_s});
    GrantRights(fm_data->ADOMain, u"MG002"_s, {u"2003"_s, u"2001"_s, u"2000"_s, u"8020"_s, u"802001"_s});
    SetTestClerk(u"MG002"_s, u"张三"_s);
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
    TMessageRecorder msgs;

    // The warehouse, then a category of it; a category of a warehouse that
    // does not exist is refused.
    {
        Twck warehouses;
        warehouses.show();
        warehouses.BtnAddClick();
        warehouses.Box(u"ck"_s)->setText(u"易耗品仓"_s);
        warehouses.BtnSaveClick();
    }
    {
        Twaddzizu1 categories;
        categories.show();
        QVERIFY(categories.Box(u"ck"_s));
        categories.BtnAddClick();
        categories.Box(u"leibie"_s)->setText(u"劳保用品"_s);
        categories.Box(u"ck"_s)->setText(u"成品仓"_s);
        categories.BtnSaveClick();
        QVERIFY(msgs.Saw(u"仓库 成品仓 不存在，请在仓库资料中选择。"_s));
        QCOMPARE(count(u"select count(*) from wwl_leibie"_s), 0);
        categories.Box(u"ck"_s)->setText(u"易耗品仓"_s);
        categories.BtnSaveClick();
        QCOMPARE(count(u"select count(*) from wwl_leibie where leibie = '劳保用品' and ck = '易耗品仓'"_s), 1);
    }

    // The batch update offers the warehouse's category and gives the goods both.
    SetTestClerk(u"MG417"_s, u"主管"_s);
    fm_data->SetServerCredentials(u"MG417"_s, u"qupel"_s);
    {
        QWidget owner;
        Twlmainupdate::SetCodes({u"HP26120001"_s});
        Twlmainupdate batch({{u"bm"_s, u"货品编码"_s}}, &owner);
        batch.show();
        batch.ComboBoxCk->setCurrentText(u"易耗品仓"_s);
        batch.ComboBoxCkChange();
        QCOMPARE(batch.ComboBoxLeibie->count(), 1);
        QCOMPARE(batch.ComboBoxLeibie->itemText(0), u"劳保用品"_s);
        batch.ComboBoxLeibie->setCurrentIndex(0);
        batch.ComboBoxLb->setCurrentText(u"A"_s);
        batch.BitBtn1Click();
        QCOMPARE(batch.Label1->text(), GoodsBatch::DoneText);
    }
    QCOMPARE(fm_data->ADOMain.Scalar(u"select ck from wwl_main where bm = 'HP26120001'"_s).toString(), u"易耗品仓"_s);
    QCOMPARE(fm_data->ADOMain.Scalar(u"select leibie from wwl_main where bm = 'HP26120001'"_s).toString(),
             u"劳保用品"_s);

    // The consumables requisition takes the goods: quantity 1, price 0.
    SetTestClerk(u"MG002"_s, u"张三"_s);
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
    auto *consumables = open(new TwdjYHPSQ);
    consumables->SpeedButton1Click();
    msgs.Clear();
    QVERIFY(pickThrough([&] { consumables->SpeedButton13Click(); }, u"HP26120001"_s));
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    QCOMPARE(consumables->CDD->RecordCount(), 1);
    QCOMPARE(consumables->CDD->Value(0, u"DBM"_s).toString(), u"HP26120001"_s);
    QCOMPARE(consumables->CDD->Value(0, u"DNU"_s).toDouble(), 1.0);
    QCOMPARE(consumables->CDD->Value(0, u"DJJ"_s).toDouble(), 0.0);
}

QTEST_MAIN(TestPickDelivery)
#include "tst_pickdelivery.moc"
