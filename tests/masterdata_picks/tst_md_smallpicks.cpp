// The small pick lists opened through the pick dispatcher: what each lists,
// how its searches narrow the list, what it hands back and that closing
// without a choice hands back nothing. Also the two main-menu windows that
// only show their layout.

#include "picktestutil.h"
#include "modalstep.h"
#include "suitehelpers.h"

#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "masterdata/B_ChePai_List.h"
#include "masterdata/Find_SHCH_List.h"
#include "masterdata/Wwl_jchziliao.h"
#include "masterdata/Wwl_jchzl_qingdan.h"
#include "masterdata/w_main_tidaipin.h"
#include "masterdata/w_prt_list1.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QLabel>
#include <QtTest>
#include <functional>

using namespace MdTest;
using namespace PickTest;

// Opens the pick lists through the dispatcher, as a caller would, and works on them while they are
// modal. The list tests build a program, seed the same rows and go through pick(), then compare
// the rows the grid shows, the message boxes recorded and the three results. The seed puts rows on
// both sides of each list's opening filter, so a filter that is lost shows up as an extra row. The
// kinds have to be registered before the first pick, which initTestCase does. The last test skips
// the dispatcher and builds its two windows directly.
void RegisterSmallPickLists();

namespace {

using TAct = std::function<void(TSmallPickList *)>;

// Opens a kind through the dispatcher, lets act work on the shown list, and
// answers the three results. The list is closed afterwards if act left it open.
QStringList pick(const QString &kind, const TAct &act)
{
    // The step must exist before PickBasicData is called, because that call does not come back
    // until the list is closed. The act therefore runs inside the call, on the list while it is
    // shown.
    const TModalStep<TSmallPickList> step([&](TSmallPickList *w) {
        act(w);
        // A failed QVERIFY or QCOMPARE inside act returns from the lambda only, so control still
        // arrives here and the list is closed. Without this the dispatcher would go on waiting.
        if (w->isVisible())
            w->reject();
    });
    QString r1, r2, r3;
    PickBasicData(QStringLiteral("3000"), kind, r1, r2, r3);
    // One marker value instead of three: a caller that expects three empty results then fails when
    // no list appeared, rather than taking it for a cancelled pick.
    if (!step.Seen())
        return {QStringLiteral("<no list>")};
    return {r1, r2, r3};
}

// The values of one field over the rows the grid shows, in order.
QStringList column(TSmallPickList *w, const QString &field)
{
    QStringList out;
    // The values are read from the grid, not from the data set, so the tests see the rows in the
    // order and number the user would.
    const int col = w->DBGridEh1->ColumnByField(field);
    for (int row = 0; row < w->DBGridEh1->RowCount(); ++row)
        out << w->DBGridEh1->Value(row, col).toString();
    return out;
}

// Makes the row whose field holds value current.
void choose(TSmallPickList *w, const QString &field, const QString &value)
{
    // indexOf gives the first match, so of rows with equal values the upper one is taken, and -1
    // when the value is not listed.
    const int row = column(w, field).indexOf(value);
    QVERIFY2(row >= 0, qPrintable(value));
    w->DBGridEh1->SetCurrentRow(row);
}

// Chooses the condition before the text, because a list with searchAsTyped searches as soon as the
// text changes and must already have the right condition. The other lists search only when the
// refresh button's handler runs, so it is called for them.
void search(TSmallPickList *w, const QString &condition, const QString &text)
{
    w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(condition));
    w->Edit1->setText(text);
    if (!w->Consts().searchAsTyped)
        w->BtnRefreshClick();
}

// Fills the tables behind all four lists, whichever one a test opens. Each table holds at least
// one row that its list must leave out on opening: HP0003, PD24020001, vehicle 12 and the orders
// MO3 to MO5.
void seedAll(TTestProgram &p)
{
    // The order dates are worked out at run time because the production list's date boxes start at
    // the current day. With fixed dates the search from today to today would find nothing.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
    // HP0003 is chosen with care: its name contains 螺丝 and its dtime is the latest, but HPZTai is
    // N. It would come first on opening, and turn up in a name search, if either forgot the audit
    // condition.
    p.Seed({
        // goods: audited and not
        QStringLiteral("insert into wwl_main(bm,bm2,mcxh,gg,dw,leibie,bz,HPZTai,dtime) values"
                       "('HP0001','A1','螺丝','M3','个','五金','常用','Y','2024-01-01'),"
                       "('HP0002','A2','螺母','M3','个','五金','','Y','2024-03-01'),"
                       "('HP0003','A3','螺丝钉','M5','个','五金','','N','2024-04-01'),"
                       "('HP0004','B1','垫片','D5','片','辅料','备用','Y','2024-02-01')"),
        // stocktakes: audited and not
        QStringLiteral("insert into wwl_pdzy_top(pddh,rq,pdr,zdr,zt) values"
                       "('PD24010001','2024-01-05','张三','李四','Y'),"
                       "('PD24020001','2024-02-05','王五','李四','N'),"
                       "('PD24030001','2024-03-05','张三','李四','Y')"),
        // vehicles: inside and let out
        QStringLiteral("insert into B_CheLiangJinChuGuanLi(BB_NO,rqtime,B_ChePaiHao,B_Comp,F_YG,F_Fang) values"
                       "(11,'2024-05-01 08:00:00','粤B12345','顺达物流','赵六','N'),"
                       "(12,'2024-05-01 09:00:00','粤B12399','宏达运输','钱七','Y'),"
                       "(13,'2024-05-02 10:00:00','粤A88888','宏达运输','孙八','N')"),
        // production orders: open ones today and yesterday; void, unaudited and closed ones
        QStringLiteral("insert into M_ShChZhiZao_Top(Top_NO,Top_RQ,Top_LuRuYuan,Y_ZT,Y_ZF,B_ZT) values"
                       "('MO1','%1 09:30:00','张三','Y','N','N'),"
                       "('MO2','%2 16:00:00','李四','Y','N','N'),"
                       "('MO3','%1 10:00:00','张三','Y','Y','N'),"
                       "('MO4','%1 11:00:00','张三','N','N','N'),"
                       "('MO5','%1 12:00:00','张三','Y','N','Y')")
            .arg(today, yesterday),
        QStringLiteral("insert into M_ShChZhiZao_Main(Top_NO,ShChDHao,A_ShL) values"
                       "('MO1','SC-001','500'),('MO2','SC-002','300'),('MO3','SC-003','1'),"
                       "('MO4','SC-004','2'),('MO5','SC-005','3')"),
    });
}

} // namespace

class TestSmallPicks : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the kinds are known to the dispatcher by
    // the time any test opens one.
    void initTestCase()
    {
        RegisterSmallPickLists();
    }

    void registered()
    {
        for (const char *kind : {"GetHuoPinTiDaiPin", "GetPanDianHuoPin", "GetFangXingTiao", "GetShengChanDanHaoList"})
            QVERIFY2(PickKindRegistered(QLatin1String(kind)), kind);
        // FormClassKind answers an optional. Comparing it with a filled one fails both for a class
        // that is not registered and for one registered as another kind.
        QCOMPARE(FormClassKind(QStringLiteral("TW_jchzl")), std::optional<TFormKind>(TFormKind::Modal));
        QCOMPARE(FormClassKind(QStringLiteral("TW_jchzl_qd")), std::optional<TFormKind>(TFormKind::Modal));
    }

    // What each list shows when it opens (its filter and order), and what its
    // select button hands back for a chosen row.
    void opensAndHandsBack_data()
    {
        // keyField is the grid field that identifies a row: listed holds its expected values, and
        // chosen is the one made current before selecting. results are the three values handed
        // back, in order.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("keyField");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("results");

        // Ordered by dtime: March (HP0002), February (HP0004), January (HP0001). This differs from
        // the order of the codes, so a list sorted by code would fail.
        QTest::newRow("substitutes: audited goods, newest first")
            << "GetHuoPinTiDaiPin" << "替代品查询" << "bm" << QStringList{"HP0002", "HP0004", "HP0001"} << "HP0004"
            << QStringList{"HP0004", "", ""};
        QTest::newRow("stocktakes: audited ones, newest number first")
            << "GetPanDianHuoPin" << "货品列表" << "PDDH" << QStringList{"PD24030001", "PD24010001"} << "PD24010001"
            << QStringList{"PD24010001", "", ""};
        // Vehicle 12 has F_Fang Y and is left out. The results are the plate, the company and
        // BB_NO as text, all from the chosen row.
        QTest::newRow("vehicles: still inside")
            << "GetFangXingTiao" << "查找" << "B_ChePaiHao" << QStringList{"粤B12345", "粤A88888"} << "粤A88888"
            << QStringList{"粤A88888", "宏达运输", "13"};
        // MO3 fails on Y_ZF, MO4 on Y_ZT and MO5 on B_ZT, one condition each, so dropping any
        // single condition lets exactly one more order in. The 300 is the A_ShL of SC-002.
        QTest::newRow("production orders: audited, not void, not closed")
            << "GetShengChanDanHaoList" << "生产单查询" << "ShChDHao" << QStringList{"SC-001", "SC-002"} << "SC-002"
            << QStringList{"SC-002", "300", "0"};   // the third: the order's change mark
    }
    void opensAndHandsBack()
    {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(QString, keyField);
        QFETCH(QStringList, listed);
        QFETCH(QString, chosen);
        QFETCH(QStringList, results);
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        // Made before the list opens, so that boxes raised while it opens are recorded too.
        TMessageRecorder msgs;
        QStringList shown;
        QString title;
        // Title and rows are copied out while the list is open and compared after pick() returns.
        // A failed comparison then ends the test itself and not just the lambda.
        const QStringList got = pick(kind, [&](TSmallPickList *w) {
            title = w->windowTitle();
            QStringList rows = column(w, keyField);
            if (kind == QLatin1String("GetFangXingTiao") || kind == QLatin1String("GetShengChanDanHaoList"))
                rows.sort();   // these lists keep the tables' order
            shown = rows;
            choose(w, keyField, chosen);
            w->BitBtn1Click();
        });
        QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(title, caption);
        // The expected values need the same sorting as the shown ones: 粤A88888 sorts before
        // 粤B12345, although the data row names it second.
        if (kind == QLatin1String("GetFangXingTiao") || kind == QLatin1String("GetShengChanDanHaoList"))
            listed.sort();
        QCOMPARE(shown, listed);
        QCOMPARE(got, results);
    }

    // Closing without a choice hands back nothing, also after an earlier pick
    // left results. The production list's exit stores three empty values; the
    // substitute list's exit selects (an empty list refuses and stays open).
    void closingHandsBackNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("useExitButton");
        QTest::newRow("substitutes, close box") << "GetHuoPinTiDaiPin" << false;
        QTest::newRow("stocktakes, exit") << "GetPanDianHuoPin" << true;
        QTest::newRow("stocktakes, close box") << "GetPanDianHuoPin" << false;
        QTest::newRow("vehicles, exit") << "GetFangXingTiao" << true;
        QTest::newRow("production, exit") << "GetShengChanDanHaoList" << true;
        QTest::newRow("production, close box") << "GetShengChanDanHaoList" << false;
    }
    void closingHandsBackNothing()
    {
        QFETCH(QString, kind);
        QFETCH(bool, useExitButton);
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        // Leaves values behind as an earlier pick would. Three empty results then prove that they
        // were cleared, which they could not if nothing had been stored before.
        SetPickResult(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
        const QStringList got = pick(kind, [&](TSmallPickList *w) {
            // With rows listed there is something that could be handed back by mistake, so the
            // empty results below mean something.
            QVERIFY(w->DataSet()->RecordCount() > 0);
            if (useExitButton)
                w->BitBtn2Click();
            else
                w->close();
        });
        QCOMPARE(got, QStringList({QString(), QString(), QString()}));
        QVERIFY(msgs.Messages().isEmpty());
    }

    // Walks one showing through a chain of searches. The steps depend on each other, since the
    // list remembers the column searched last and the exit button acts on whatever the latest
    // search left, so they cannot be reordered freely.
    void substituteList()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        const QStringList got = pick(QStringLiteral("GetHuoPinTiDaiPin"), [&](TSmallPickList *w) {
            QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("货品规格"));
            QCOMPARE(w->DBGridEh1->FooterText(w->DBGridEh1->ColumnByField(QStringLiteral("bm"))),
                     QStringLiteral("记录数:"));
            // Three of the four seeded goods are audited, and the footer counts those listed.
            QCOMPARE(w->DBGridEh1->FooterText(w->DBGridEh1->ColumnByField(QStringLiteral("mcxh"))),
                     QStringLiteral("3"));
            // A search keeps to audited goods.
            search(w, QStringLiteral("货品名称"), QStringLiteral("螺丝"));
            QCOMPARE(column(w, QStringLiteral("bm")), QStringList{QStringLiteral("HP0001")});
            search(w, QStringLiteral("中分类"), QStringLiteral("五金"));
            // Three goods have 五金 as their leibie, but HP0003 is not audited, which leaves two.
            QCOMPARE(column(w, QStringLiteral("bm")).size(), 2);
            // "仓库" names no column: it searches the column of the previous search.
            search(w, QStringLiteral("仓库"), QStringLiteral("辅料"));
            // The search before this one was by 中分类, so 辅料 is looked for in leibie, where only
            // HP0004 has it.
            QCOMPARE(column(w, QStringLiteral("bm")), QStringList{QStringLiteral("HP0004")});
            // A quote in the text is only text.
            search(w, QStringLiteral("备注"), QStringLiteral("'"));
            // A quote that broke the statement would leave the data set closed. Open with no rows
            // means that the search ran and found no remark containing a quote.
            QVERIFY(w->DataSet()->Active());
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            QVERIFY(msgs.Messages().isEmpty());
            // Exit on an empty list: its box, and the list stays.
            w->BitBtn2Click();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择 货品编号")});
            QCOMPARE(msgs.Messages().first().caption, QStringLiteral("提示"));
            QVERIFY(w->isVisible());
            // No condition chosen.
            msgs.Clear();
            // The handler is called directly because search() would choose a condition again.
            w->ComboBox1->setCurrentIndex(-1);
            w->BtnRefreshClick();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择条件")});
            QCOMPARE(msgs.Messages().first().caption, QStringLiteral("提示"));
            // Title click sorts; the exit button selects the current row.
            search(w, QStringLiteral("货品编码"), QStringLiteral("HP"));
            // HP matches all three audited codes, so the sort below has three rows to put in
            // order.
            const int code = w->DBGridEh1->ColumnByField(QStringLiteral("bm"));
            // The marker is set first and the click signalled by hand, in place of a real click on
            // the title. With smUp the codes come out descending.
            w->DBGridEh1->SetSortMarker(code, TSortMarker::smUp);
            emit w->DBGridEh1->TitleBtnClick(code);
            QCOMPARE(column(w, QStringLiteral("bm")),
                     QStringList({QStringLiteral("HP0004"), QStringLiteral("HP0002"), QStringLiteral("HP0001")}));
            // Rows count from 0, so this is HP0002 in the sorted order. In the opening order row 1
            // would be HP0004, so the result shows that selecting follows the order on screen.
            w->DBGridEh1->SetCurrentRow(1);
            w->BitBtn2Click();
        });
        QCOMPARE(got, QStringList({QStringLiteral("HP0002"), QString(), QString()}));

        // The column of the previous search stays for the next showing.
        const QStringList again = pick(QStringLiteral("GetHuoPinTiDaiPin"), [&](TSmallPickList *w) {
            // 类别 names no column either. The last search of the earlier showing was by 货品编码, so
            // this text is looked for among the codes and finds HP0001.
            search(w, QStringLiteral("类别"), QStringLiteral("HP0001"));
            QCOMPARE(column(w, QStringLiteral("bm")), QStringList{QStringLiteral("HP0001")});
        });
        // pick() rejects the list that was left open, so a row being current is not enough to hand
        // it back.
        QCOMPARE(again, QStringList({QString(), QString(), QString()}));
    }

    // Covers the searches of the stocktake list, its two refusals and the Enter key. The search
    // that finds nothing has to come just before the select button, whose refusal needs an empty
    // list.
    void stocktakeList()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        pick(QStringLiteral("GetPanDianHuoPin"), [&](TSmallPickList *w) {
            // A search lists unaudited stocktakes too.
            search(w, QStringLiteral("盘点单号"), QStringLiteral("PD2402"));
            QCOMPARE(column(w, QStringLiteral("PDDH")), QStringList{QStringLiteral("PD24020001")});
            search(w, QStringLiteral("制单人"), QStringLiteral("李四"));
            // 李四 is the zdr of all three stocktakes, and the one with zt N is counted as well.
            QCOMPARE(column(w, QStringLiteral("PDDH")).size(), 3);
            search(w, QStringLiteral("盘点人"), QStringLiteral("没有"));
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            w->BitBtn1Click();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择 盘点单号")});
            QVERIFY(w->isVisible());
            msgs.Clear();
            w->ComboBox1->setCurrentIndex(-1);
            w->BtnRefreshClick();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择条件")});
            // This list captions the box 系统提示, while the substitute list uses 提示 for the same
            // text.
            QCOMPARE(msgs.Messages().first().caption, QStringLiteral("系统提示"));
            // Enter in the text box moves the focus to the refresh button.
            w->Edit1->setFocus();
            QTest::keyClick(w->Edit1, Qt::Key_Return);
            // The window's own focusWidget() is asked, which answers even when the window is not
            // the active one on the desktop.
            QCOMPARE(w->focusWidget(), static_cast<QWidget *>(w->BtnRefresh));
        });
    }

    // This list searches as typed, so no refresh is called: each change of the text is followed
    // directly by a look at the rows.
    void vehicleList()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        const QStringList got = pick(QStringLiteral("GetFangXingTiao"), [&](TSmallPickList *w) {
            QCOMPARE(w->ComboBox1->currentText(), QStringLiteral("车牌号码"));
            QVERIFY(w->LabelNoRows && !w->LabelNoRows->isVisible());   // vehicles inside: no hint
            // Every key stroke narrows the list; vehicles let out never show.
            QTest::keyClicks(w->Edit1, QStringLiteral("B"));
            // Two plates contain B, 粤B12345 and 粤B12399, but the second has been let out.
            QCOMPARE(column(w, QStringLiteral("B_ChePaiHao")), QStringList{QStringLiteral("粤B12345")});
            QTest::keyClick(w->Edit1, Qt::Key_Backspace);
            // With the text empty again, both vehicles inside are back.
            QCOMPARE(column(w, QStringLiteral("B_ChePaiHao")).size(), 2);
            QTest::keyClicks(w->Edit1, QStringLiteral("B1239"));
            // B1239 fits only 粤B12399, which is let out, so nothing is listed.
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            w->ComboBox1->setCurrentIndex(w->ComboBox1->findText(QStringLiteral("车辆所属单位")));
            w->Edit1->setText(QStringLiteral("宏达"));
            // 宏达运输 has vehicles 12 and 13, and only 13 is inside. It is the single row left, so
            // the select button below takes it without a row being chosen first.
            QCOMPARE(column(w, QStringLiteral("B_ChePaiHao")), QStringList{QStringLiteral("粤A88888")});
            QVERIFY(msgs.Messages().isEmpty());
            w->BitBtn1Click();
        });
        QCOMPARE(got, QStringList({QStringLiteral("粤A88888"), QStringLiteral("宏达运输"), QStringLiteral("13")}));

        pick(QStringLiteral("GetFangXingTiao"), [&](TSmallPickList *w) {
            w->Edit1->setText(QStringLiteral("12399"));
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            w->BitBtn1Click();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择 车牌号码")});
            QVERIFY(w->isVisible());
        });
    }

    // No vehicle inside the gate: the list says where vehicles are entered.
    // A search that finds nothing says nothing of the kind.
    void emptyVehicleList()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        // Vehicle 12 stays in the table with F_Fang Y. The hint thus has to depend on vehicles
        // inside the gate, not on the table being empty.
        p.Exec(QStringLiteral("delete from B_CheLiangJinChuGuanLi where F_Fang='N'"));
        TMessageRecorder msgs;
        pick(QStringLiteral("GetFangXingTiao"), [&](TSmallPickList *w) {
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            QVERIFY(w->LabelNoRows);
            QVERIFY(w->LabelNoRows->isVisible());
            QVERIFY2(w->LabelNoRows->text().contains(QStringLiteral("其它管理 → 来访登记管理 → 车辆进出登记管理")),
                     qPrintable(w->LabelNoRows->text()));
            QVERIFY(msgs.Messages().isEmpty());
            w->BitBtn2Click();
        });
        // One vehicle inside is enough to open the list without the hint. The search for 12399
        // then empties the list, and the hint must still stay hidden.
        p.Exec(QStringLiteral("insert into B_CheLiangJinChuGuanLi(BB_NO,rqtime,B_ChePaiHao,B_Comp,F_YG,F_Fang) values"
                              "(14,'2024-05-03 08:00:00','粤B55555','顺达物流','赵六','N')"));
        pick(QStringLiteral("GetFangXingTiao"), [&](TSmallPickList *w) {
            QVERIFY(!w->LabelNoRows->isVisible());
            w->Edit1->setText(QStringLiteral("12399"));
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            QVERIFY(!w->LabelNoRows->isVisible());
            w->BitBtn2Click();
        });
    }

    // Tries the two ways of narrowing, by date range and by text. Both have to keep the opening
    // filter, which the void, unaudited and closed orders entered today put to the test.
    void productionList()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        pick(QStringLiteral("GetShengChanDanHaoList"), [&](TSmallPickList *w) {
            QCOMPARE(w->DateTimePicker1->date(), QDate::currentDate());
            QCOMPARE(w->DateTimePicker2->date(), QDate::currentDate());
            // From and to both today: only the open orders entered today, whatever their hour.
            w->BtnDateRefreshClick();
            // MO1 was entered at 09:30, so the range has to reach past midnight at the start of
            // the end date. MO3 to MO5 carry the same date and are held back by their states
            // alone.
            QCOMPARE(column(w, QStringLiteral("ShChDHao")), QStringList{QStringLiteral("SC-001")});
            w->DateTimePicker1->setDate(QDate::currentDate().addDays(-1));
            w->BtnDateRefreshClick();
            // Starting a day earlier brings in MO2, entered yesterday at 16:00. The values are
            // sorted before comparing because the order of the rows is not part of this check.
            QStringList both = column(w, QStringLiteral("ShChDHao"));
            both.sort();
            QCOMPARE(both, QStringList({QStringLiteral("SC-001"), QStringLiteral("SC-002")}));
            // A text search without date limit, still open orders only.
            search(w, QStringLiteral("录入员"), QStringLiteral("张三"));
            // 张三 entered four of the five orders, and only MO1 is open.
            QCOMPARE(column(w, QStringLiteral("ShChDHao")), QStringList{QStringLiteral("SC-001")});
            search(w, QStringLiteral("生产单号"), QStringLiteral("SC-00"));
            // SC-00 fits all five order numbers, so the two found are the open ones.
            QCOMPARE(column(w, QStringLiteral("ShChDHao")).size(), 2);
            search(w, QStringLiteral("生产单号"), QStringLiteral("SC-004"));
            // SC-004 exists but is unaudited. The empty list it leaves is what the select button
            // below refuses.
            QCOMPARE(w->DataSet()->RecordCount(), 0);
            QVERIFY(msgs.Messages().isEmpty());
            w->BitBtn1Click();
            QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("对不起，没您要的信息，请重新选择，谢谢！")});
            QCOMPARE(msgs.Messages().first().caption, QStringLiteral("系统提示"));
            QCOMPARE(msgs.Messages().first().icon, QMessageBox::NoIcon);
            QVERIFY(w->isVisible());
        });
    }

    // A server error reaches the error box and leaves the list empty.
    void serverErrorLeavesListEmpty()
    {
        TServerProgram p(QStringLiteral("MG002"));
        seedAll(p);
        TMessageRecorder msgs;
        pick(QStringLiteral("GetFangXingTiao"), [&](TSmallPickList *w) {
            QCOMPARE(w->DataSet()->RecordCount(), 2);
            // The table goes away while the list is open, so the next search fails on the server
            // although opening succeeded.
            p.Exec(QStringLiteral("drop table B_CheLiangJinChuGuanLi"));
            w->Edit1->setText(QStringLiteral("粤"));
            // One change of the text gives exactly one error box.
            QCOMPARE(msgs.Messages().size(), 1);
            QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);
            // The two rows listed before the error must not remain: the data set is closed and the
            // grid has nothing to show.
            QVERIFY(!w->DataSet()->Active());
            QCOMPARE(w->DBGridEh1->RowCount(), 0);
        });
    }

    // The two windows without actions show their layout only.
    void windowsWithoutActions()
    {
        TTestProgram p;
        // Called before the windows are built. They are declared after the program, so they are
        // also destroyed before it.
        p.DataModule();
        TW_jchzl a;
        QCOMPARE(a.windowTitle(), QStringLiteral("物料资料"));
        // The counts pin down the layout, so adding or removing a tool bar entry, condition or
        // column means changing them here. QToolBar counts separators among its actions.
        QCOMPARE(a.ToolBar1->actions().size(), 4);
        QCOMPARE(a.ComboBox1->count(), 9);
        QCOMPARE(a.DBGridEh1->ColumnCount(), 8);
        QCOMPARE(a.DBGridEh1->Column(0).Caption(), QStringLiteral("物料编号"));
        QCOMPARE(a.DBGridEh1->RowCount(), 0);
        TW_jchzl_qd b;
        QCOMPARE(b.windowTitle(), QStringLiteral("货品清单"));
        QCOMPARE(b.ToolBar1->actions().size(), 11);
        QCOMPARE(b.DBGridEh1->RowCount(), 0);
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSmallPicks)
#include "tst_md_smallpicks.moc"
