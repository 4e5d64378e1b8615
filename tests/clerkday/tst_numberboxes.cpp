// Numbers in the boxes of the document windows, in the form the lists show
// them: with the settings' decimals (here 3 for quantities, 4 for unit prices,
// 2 for amounts), unit prices and amounts grouped in thousands, quantities
// not. Each row compares a box's text with what a grid shows for the same
// field and value, and with the text written out. A number left as a box
// shows it is saved as it was stored; one typed with group separators is
// saved without them. The windows run against an application server on the
// test's database.

#include "../purchasing_po/potestutil.h"

#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/numberbox.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/po/W_CaiGouDan.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Today = QDate::currentDate().toString(u"yyyy-MM-dd"_s);

const QStringList FacilitySeed{
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1001, '王抄表')"_s,
};

// The order the window shows first, with its deposit and totals as given.
void insertOrder(TADOConnection &db, const QVariant &deposit, const QVariant &amount, const QVariant &taxed)
{
    db.Execute(u"insert into P_CGD_Top (PO_NO, C_Ri, Top_Y_Ri, QGDX_BH, zdr_bh, ygid, bm_bh, bbid, sbid, fkid, shid, "
               "zt, zf, Falt, Djin_Shl, Hj_Je, Hj_HSJe) values ('PO24050001', :d, :d, 'GG24050001', 'MG002', 1000, "
               "1000, 1000, 1000, 1000, 1000, 'N', 'N', 'F', :dj, :je, :hsje)"_s,
               {{u"d"_s, Today}, {u"dj"_s, deposit}, {u"je"_s, amount}, {u"hsje"_s, taxed}});
    db.Execute(u"insert into P_CGD_Main (PO_NO, BM, shl, jj, zk, Jshlh) values ('PO24050001', 'G001', 4, 5, 0, 1)"_s);
}

// The dormitory document the window shows first, with its prices as given.
void insertDormitory(TADOConnection &db, const QVariant &power, const QVariant &water)
{
    db.Execute(u"insert into H_SShe_SDian_Top (H_NO, RQ, JBR, ZDR, zdr_bh, Dian, Shui, Dong, ZhiBiao_D, ZhiBiao_S) "
               "values ('SS24050001', '2024-05-15 09:30:00', '王抄表', '张三', 'MG002', :dian, :shui, '宿舍A栋', 30, 3)"_s,
               {{u"dian"_s, power}, {u"shui"_s, water}});
    db.Execute(u"insert into H_SShe_SDian_Main (H_NO, F_Hao, Renshu, bd_sf, sj_sf, bd_df, sj_df, Falt) "
               "values ('SS24050001', '101', 4, 10, 18, 100, 150, 'N')"_s);
}

// What a grid of the program shows for value in a column of field that its
// window gives no format of its own: the list's form.
QString listForm(const QString &field, const QVariant &value)
{
    TClientDataSet rows;
    rows.CreateDataSet({field});
    rows.AppendRecord({{field, value}});
    TDBGridEh grid;
    TColumnEh column(field, field, 80);
    column.Kind = TColumnKind::Number;
    grid.SetColumns({column});
    grid.SetDataSet(&rows);
    return grid.DisplayText(0, 0);
}

} // namespace

class TestNumberBoxes : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void shownAsTheList_data();
    void shownAsTheList();
    void savedAsStored_data();
    void savedAsStored();

private:
    TADOConnection &db() { return fm_data->ADOMain; }
    // The window of kind ("dormitory", "order"), shown, with its document in
    // add mode (adding) or as stored.
    QWidget *open(const QString &kind, bool adding);
    QLineEdit *box(const QString &field) const;

    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QPointer<QWidget> m_window;
};

void TestNumberBoxes::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(PoTest::SeedStatements());
    m_prog->Seed(FacilitySeed);
    GrantRights(db(), u"MG002"_s, {u"8005"_s});
    db().Execute(u"update W_system set S_SHL = 3, S_JJ = 4, S_JE = 2"_s);
    SetTestClerk(u"MG002"_s, u"张三"_s, Today);
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
    LoadDisplayFormats();
    QCOMPARE(LoginState().PriceFormat, u"#,##0.0000"_s);
    QCOMPARE(LoginState().AmountFormat, u"#,##0.00"_s);
    QCOMPARE(LoginState().QtyFormat, u"0.000"_s);
}

void TestNumberBoxes::cleanup()
{
    delete m_window;
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

QWidget *TestNumberBoxes::open(const QString &kind, bool adding)
{
    if (kind == u"dormitory"_s) {
        auto *w = new TW_SShe_SDian;
        m_window = w;
        w->resize(1100, 600);
        w->show();
        if (adding)
            w->SpeedButton1Click();
        return w;
    }
    auto *w = new TW_PO;
    m_window = w;
    w->resize(1100, 700);
    w->show();
    if (adding)
        w->SpeedButton1Click();
    return w;
}

QLineEdit *TestNumberBoxes::box(const QString &field) const
{
    if (auto *w = qobject_cast<TFacilityDocWindow *>(m_window.data()))
        return qobject_cast<QLineEdit *>(w->HeaderControl(field));
    // The order's boxes are named Edit_ and their field.
    return m_window ? m_window->findChild<QLineEdit *>(u"Edit_"_s + field) : nullptr;
}

// Each row: the window, its document (the values stored; none: a new one in
// add mode), the box's field, the value it holds and the text it shows.
void TestNumberBoxes::shownAsTheList_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantList>("stored");   // dormitory: 电单价, 水单价; order: 预交订金, 两个合计
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    const QVariantList adding;
    QTest::newRow("宿舍电水录入单 add: 电单价") << u"dormitory"_s << adding << u"Dian"_s << QVariant(1.3)
                                          << u"1.3000"_s;
    QTest::newRow("宿舍电水录入单 add: 水单价") << u"dormitory"_s << adding << u"Shui"_s << QVariant(1.5)
                                          << u"1.5000"_s;
    const QVariantList dormitory{1234.56789, 0.5};
    QTest::newRow("宿舍电水录入单 stored: 电单价 grouped, rounded")
        << u"dormitory"_s << dormitory << u"Dian"_s << QVariant(1234.56789) << u"1,234.5679"_s;
    QTest::newRow("宿舍电水录入单 stored: 水单价") << u"dormitory"_s << dormitory << u"Shui"_s << QVariant(0.5)
                                             << u"0.5000"_s;
    QTest::newRow("采购单 add: 预交订金") << u"order"_s << adding << u"Djin_Shl"_s << QVariant(0.0) << u"0.00"_s;
    QTest::newRow("采购单 add: 未税金额合计") << u"order"_s << adding << u"Hj_Je"_s << QVariant(0.0) << u"0.00"_s;
    QTest::newRow("采购单 add: 含税金额合计") << u"order"_s << adding << u"Hj_HSJe"_s << QVariant(0.0) << u"0.00"_s;
    const QVariantList order{12345.678, 1234567, 20};
    QTest::newRow("采购单 stored: 预交订金 grouped, rounded")
        << u"order"_s << order << u"Djin_Shl"_s << QVariant(12345.678) << u"12,345.68"_s;
    QTest::newRow("采购单 stored: 未税金额合计 grouped")
        << u"order"_s << order << u"Hj_Je"_s << QVariant(1234567) << u"1,234,567.00"_s;
    QTest::newRow("采购单 stored: 含税金额合计") << u"order"_s << order << u"Hj_HSJe"_s << QVariant(20) << u"20.00"_s;
}

void TestNumberBoxes::shownAsTheList()
{
    QFETCH(QString, kind);
    QFETCH(QVariantList, stored);
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    if (kind == u"dormitory"_s && !stored.isEmpty())
        insertDormitory(db(), stored.value(0), stored.value(1));
    if (kind == u"order"_s && !stored.isEmpty())
        insertOrder(db(), stored.value(0), stored.value(1), stored.value(2));
    TMessageRecorder messages;
    open(kind, stored.isEmpty());
    QVERIFY2(messages.Messages().isEmpty(), qPrintable(messages.Texts().join(u'|')));
    QLineEdit *e = box(field);
    QVERIFY2(e, qPrintable(field));
    QVERIFY(qobject_cast<TNumberEdit *>(e));
    QCOMPARE(e->text(), shown);
    QCOMPARE(e->text(), listForm(field, value));
}

// Each row: the window, its stored document, the box, what is typed into it
// (nothing: left as shown), and the value the database holds after the save.
void TestNumberBoxes::savedAsStored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariantList>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("saved");
    const QVariantList dormitory{1.23456, 1234.56789};
    QTest::newRow("宿舍电水录入单: 电单价 left as 1.2346")
        << u"dormitory"_s << dormitory << u"Dian"_s << QString() << 1.23456;
    QTest::newRow("宿舍电水录入单: 水单价 left as 1,234.5679")
        << u"dormitory"_s << dormitory << u"Shui"_s << QString() << 1234.56789;
    QTest::newRow("宿舍电水录入单: 水单价 typed 2,345.5")
        << u"dormitory"_s << dormitory << u"Shui"_s << u"2,345.5"_s << 2345.5;
    const QVariantList order{1234.5678, 0, 0};
    QTest::newRow("采购单: 预交订金 left as 1,234.57") << u"order"_s << order << u"Djin_Shl"_s << QString() << 1234.5678;
    QTest::newRow("采购单: 预交订金 typed 2,345") << u"order"_s << order << u"Djin_Shl"_s << u"2,345"_s << 2345.0;
}

void TestNumberBoxes::savedAsStored()
{
    QFETCH(QString, kind);
    QFETCH(QVariantList, stored);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(double, saved);
    const bool dormitory = kind == u"dormitory"_s;
    if (dormitory)
        insertDormitory(db(), stored.value(0), stored.value(1));
    else
        insertOrder(db(), stored.value(0), stored.value(1), stored.value(2));
    TMessageRecorder messages;
    QWidget *w = open(kind, false);
    QLineEdit *e = box(field);
    QVERIFY2(e, qPrintable(field));
    if (dormitory)
        static_cast<TFacilityDocWindow *>(w)->SpeedButton2Click();
    else
        static_cast<TW_PO *>(w)->SpeedButton2Click();
    QVERIFY2(!e->isReadOnly() && e->isEnabled(), "the box takes typing while editing");
    if (!typed.isEmpty()) {
        // Pasted over the box's text, as a clerk copies a figure from elsewhere.
        e->setFocus();
        e->selectAll();
        QGuiApplication::clipboard()->setText(typed);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->text(), typed);
    }
    messages.Clear();
    if (dormitory)
        static_cast<TFacilityDocWindow *>(w)->SpeedButton5Click();
    else
        static_cast<TW_PO *>(w)->SpeedButton5Click();
    QVERIFY2(messages.Texts().join(u'|').contains(u"保存成功"_s), qPrintable(messages.Texts().join(u'|')));
    const QString sql = dormitory ? u"select %1 from H_SShe_SDian_Top where H_NO = 'SS24050001'"_s.arg(field)
                                  : u"select %1 from P_CGD_Top where PO_NO = 'PO24050001'"_s.arg(field);
    QCOMPARE(db().Scalar(sql).toDouble(), saved);
}

QTEST_MAIN(TestNumberBoxes)
#include "tst_numberboxes.moc"
