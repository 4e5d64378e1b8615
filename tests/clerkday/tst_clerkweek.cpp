// A clerk's first week through the real windows, after the first day: the
// weekly plan typed with Enter between its cells at 1024×600, the
// manufacturing order's two date boxes typed and picked, four goods
// categories typed one after another with their warehouse, a window opened
// from the menu behind a maximized one, the visitor vehicles' plate prefix
// across new entries, the goods picker of the consumables and the other
// windows, a restore to the end, and the controls that must not stay silent.
//
// The steps share one program and run in order; each says what it needs.

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/FormMain3.h"
#include "app/WFormMain.h"
#include "app/startup.h"
#include "core/dateboxes.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "facilities/backoffice/backofficegoods.h"
#include "facilities/gate/gateforms.h"
#include "masterdata/basicdata.h"
#include "masterdata/w_prt_list1.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/remote/socketconnection.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "production/productionfind.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/transfer/wtransfer.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"
#include "system/W_restore.h"
#include "system/backuprestore.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QString Clerk = u"MG002"_s;
const QString ClerkName = u"张三"_s;

// Keys as a clerk types them: each to the widget that has the focus then.
void type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClick(w, c.toLatin1() ? c.toLatin1() : '?');
    }
}

// Text a clerk types through an input method (Chinese): a key with its text.
void typeUnicode(const QString &text)
{
    for (const QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The steps of one typing into the date editor that has the focus: text typed
// key by key, or "^A" (select all), "Home", "Del", "F2" (opens the grid's
// current cell), "pick:yyyy-MM-dd" (the day picked from the box's calendar).
void typeSteps(const QStringList &steps)
{
    for (const QString &s : steps) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        if (s == u"^A"_s) {
            QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        } else if (s == u"Home"_s) {
            QTest::keyClick(w, Qt::Key_Home);
        } else if (s == u"Del"_s) {
            QTest::keyClick(w, Qt::Key_Delete);
        } else if (s == u"F2"_s) {
            QTest::keyClick(w, Qt::Key_F2);
        } else if (s.startsWith(u"pick:"_s)) {
            auto *box = qobject_cast<QDateTimeEdit *>(w);
            QVERIFY2(box, w->metaObject()->className());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
            QCalendarWidget *calendar = box->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            emit calendar->clicked(QDate::fromString(s.mid(5), Qt::ISODate));
        } else {
            type(s);
        }
    }
}

// The day a statement reads for document no (yyyy-MM-dd; empty: none).
QString storedDay(const QString &sql, const QString &no)
{
    return TADOQuery::Fetch(fm_data->ADOMain, sql, {{u"no"_s, no}}).rows.value(0).value(0).toString().left(10);
}

// Saves the new document of w, reads back the day it stored (as before), and
// edits it again; its number.
void saveThenEdit(TProductionDocWindow &w, const TMessageRecorder &msgs, const QString &select, const QString &before,
                  QString &no)
{
    w.SpeedButton5->click();
    QVERIFY2(!w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    no = w.DocNo();
    QCOMPARE(storedDay(select, no), before);
    w.SpeedButton2Click();
    QVERIFY(w.IsEditing());
}

// What the date editor with the focus shows.
QString shownInFocus()
{
    auto *box = qobject_cast<QDateTimeEdit *>(QApplication::focusWidget());
    return box ? box->findChild<QLineEdit *>()->text() : QString();
}

void pressEnter()
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    QTest::keyClick(w, Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits and closes, then the move
}

// The whole rows a grid shows between its titles and its footer.
int wholeRows(TDBGridEh *g)
{
    return (g->viewport()->height() - g->FooterRowCount() * g->RowHeight()) / qMax(1, g->RowHeight());
}

QStringList column(const TResultSet &rs, int c = 0)
{
    QStringList l;
    for (const TRow &r : rs.rows)
        l << r.value(c).toString().trimmed();
    return l;
}

// The goods codes a picker opened from w lists.
template <typename W>
QStringList pickerList(W &w)
{
    QStringList codes;
    WhenModal<Twlmain1>([&](Twlmain1 *picker) {
        for (int r = 0; r < picker->Query()->RecordCount(); ++r)
            codes << picker->Query()->Value(r, u"bm"_s).toString();
        picker->BtnExitClick();
    });
    w.SpeedButton13Click();
    codes.sort();
    return codes;
}

} // namespace

class TestClerkWeek : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void weeklyPlanTypedWithEnter();
    void orderDatesTypedAndPicked();
    void datesTypedInEveryEditor_data();
    void datesTypedInEveryEditor();
    void chineseCalendarAndFileDates();
    void fourCategoriesTypedAndSaved();
    void windowOpenedBehindMaximized();
    void vehiclePrefixKeptAcrossEntries();
    void pickerListsTheOpenersGoods_data();
    void pickerListsTheOpenersGoods();
    void pickerCodesWholeOnSecondOpening();
    void stocktakeListFilledWhenShown();
    void silentControls_data();
    void silentControls();
    void shownForms_data();
    void shownForms();
    void restoreToTheEnd();

private:
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    QString m_planNo;
};

void TestClerkWeek::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed({
        u"insert into wwl_user(bm,name,pass,Flat) values ('MG002','张三','123','N')"_s,
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓'),(1002,'成品仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('G2','螺母','M3','个',NULL,1,1.2,1.3,'Y'),"
        "('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y'),('Y002','胶带','透明','卷','易耗品仓',4,0,0,'Y'),"
        "('HP2611000001','深沟球轴承','6204-2RS-C3','个','原料仓',12.5,13.75,15,'Y')"_s,
        u"insert into wwl_yuangong(ygid,name) values (1,'王经办')"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部')"_s,
        u"insert into B_ChePai_Name(Name) values ('粤B'),('粤A')"_s,
    });
    GrantRights(fm_data->ADOMain, Clerk,
                {u"2001"_s, u"3003"_s, u"5003"_s, u"5004"_s, u"8020"_s, u"9000"_s, u"9001"_s, u"8009"_s, u"8011"_s,
                 u"1005"_s});
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Clerk, u"123"_s);
    SetTestClerk(Clerk, ClerkName, QDate::currentDate().toString(Qt::ISODate));
    for (const char *kind : {"GetJbrUserName", "GetBuMen"})
        RegisterFakePick(QLatin1String(kind));
    RegisterGoodsPicker();   // the real picker
    // As the program starts: Chinese dates and names.
    UseChineseLocale();
}

void TestClerkWeek::cleanupTestCase()
{
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

// ---------------------------------------------------------------- weekly plan

void TestClerkWeek::weeklyPlanTypedWithEnter()
{
    TMessageRecorder msgs;
    // Opened from the menu of the program's main window on a 1024×600 screen.
    // A 1024×600 screen without a window manager.
    Shell::SetDesktopRoom([] { return Shell::TDesktopRoom{QRect(0, 0, 1024, 600), QSize(0, 0)}; });
    const auto screenBack = qScopeGuard([] { Shell::SetDesktopRoom({}); });
    TWFmmain main;
    main.setGeometry(0, 0, 1024, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(main.height(), 600);
    auto *opened = qobject_cast<TM_ZhShChJH *>(OpenForm(u"TM_ZhShChJH"_s));
    QVERIFY(opened);
    TM_ZhShChJH &w = *opened;
    QCoreApplication::processEvents();
    w.SpeedButton1Click();
    QVERIFY(w.IsEditing());
    w.ComBuMen->setEditText(u"A车间装配组"_s);
    w.ComZhuGuan->setEditText(u"黄志明"_s);
    w.BitBtn1Click();
    QCoreApplication::processEvents();
    Shot(&main, u"weekly-plan-1024x600"_s);
    QVERIFY2(wholeRows(w.DBGridEh1) >= 5, qPrintable(u"%1 whole rows"_s.arg(wholeRows(w.DBGridEh1))));

    // A new line, the cursor on 生产单号; then typed as a clerk types: a value, Enter, the next value.
    TDBGridEh *g = w.DBGridEh1;
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    QCOMPARE(w.Lines()->RecordCount(), 1);
    // 新增行 fills 项号 itself: the cursor waits in 生产单号.
    QCOMPARE(g->Column(g->GridColumn(g->currentIndex().column())).FieldName, u"M_DanHao"_s);
    QCOMPARE(w.Lines()->Value(0, u"M_XH"_s).toString(), u"1"_s);
    type(u"SC-2612-01"_s);
    pressEnter();
    type(u"ZK-100"_s);
    pressEnter();
    QCOMPARE(w.Lines()->Value(0, u"M_DanHao"_s).toString(), u"SC-2612-01"_s);
    QCOMPARE(w.Lines()->Value(0, u"M_NAME"_s).toString(), u"ZK-100"_s);
    // Enter on a cell left as it is moves on as well: 类别 (untouched), then 生产数量.
    pressEnter();
    QCOMPARE(g->Column(g->GridColumn(g->currentIndex().column())).FieldName, u"M_SHL"_s);
    type(u"500"_s);
    pressEnter();
    // 物料状态 left; 回复交货期 typed into the empty cell, as it shows dates; 业务员, 生产状态,
    // 安排车间 left; the seven days typed.
    pressEnter();
    QCOMPARE(g->Column(g->GridColumn(g->currentIndex().column())).FieldName, u"M_JiaoH"_s);
    type(u"2026/12/30"_s);
    QCOMPARE(shownInFocus(), u"2026/12/30"_s);   // as typed, from the first key on
    pressEnter();
    QCOMPARE(w.Lines()->Value(0, u"M_JiaoH"_s).toString(), u"2026-12-30"_s);
    for (int i = 0; i < 3; ++i)
        pressEnter();
    for (int d = 1; d <= 7; ++d) {
        QCOMPARE(g->Column(g->GridColumn(g->currentIndex().column())).FieldName, u"M_RQ"_s + QString::number(d));
        type(QString::number(d * 10));
        pressEnter();
    }
    typeUnicode(u"加急"_s);
    pressEnter();
    // Past the last cell a new line starts, its first cell current.
    QCOMPARE(w.Lines()->RecordCount(), 2);
    QCOMPARE(g->currentIndex().row(), 1);
    type(u"2"_s);
    pressEnter();
    type(u"SC-2612-02"_s);
    pressEnter();
    type(u"ZK-200"_s);
    pressEnter();
    pressEnter();   // 类别
    type(u"300"_s);  // 生产数量: a plan line needs one
    pressEnter();
    // 物料状态, then 回复交货期 of the second line: its own date, not the first line's.
    pressEnter();
    type(u"2026/12/20"_s);
    pressEnter();

    const QStringList expected{u"SC-2612-01"_s, u"ZK-100"_s, u"500"_s, u"10"_s, u"70"_s, u"加急"_s};
    const QStringList got{w.Lines()->Value(0, u"M_DanHao"_s).toString(), w.Lines()->Value(0, u"M_NAME"_s).toString(),
                          w.Lines()->Value(0, u"M_SHL"_s).toString(), w.Lines()->Value(0, u"M_RQ1"_s).toString(),
                          w.Lines()->Value(0, u"M_RQ7"_s).toString(), w.Lines()->Value(0, u"M_BZ"_s).toString()};
    QCOMPARE(got, expected);
    QCOMPARE(w.Lines()->Value(1, u"M_DanHao"_s).toString(), u"SC-2612-02"_s);
    QCOMPARE(w.Lines()->Value(1, u"M_NAME"_s).toString(), u"ZK-200"_s);

    w.SpeedButton5Click();
    QVERIFY2(!w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    m_planNo = w.DocNo();
    QVERIFY(!m_planNo.isEmpty());
    const TResultSet saved = TADOQuery::Fetch(
        fm_data->ADOMain,
        u"select M_DanHao, M_NAME, M_JiaoH from M_ZhShChJH_Main where Top_NO = :no order by M_DanHao"_s,
        {{u"no"_s, m_planNo}});
    QCOMPARE(column(saved, 0), (QStringList{u"SC-2612-01"_s, u"SC-2612-02"_s}));
    QCOMPARE(column(saved, 1), (QStringList{u"ZK-100"_s, u"ZK-200"_s}));
    QCOMPARE(column(saved, 2), (QStringList{u"2026-12-30"_s, u"2026-12-20"_s}));
    FormInstanceFrame(u"TM_ZhShChJH"_s)->close();
}

// ---------------------------------------------------------------- dates

void TestClerkWeek::orderDatesTypedAndPicked()
{
    TMessageRecorder msgs;
    TM_ZhiZDan w;
    w.resize(1018, 470);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.SpeedButton1Click();
    QVERIFY(w.IsEditing());
    auto *delivery = qobject_cast<QDateEdit *>(w.PaperForm()->Control(u"A_RQ1"_s));   // 交货日期
    auto *ordered = qobject_cast<QDateEdit *>(w.PaperForm()->Control(u"A_RQ2"_s));    // 落单日期
    QVERIFY(delivery && ordered);
    // A new order's date boxes hold no date and show none.
    for (QDateEdit *d : {delivery, ordered}) {
        QVERIFY(DateBoxes::HoldsNoDate(d));
        QVERIFY(d->findChild<QLineEdit *>()->text().trimmed().isEmpty());
    }

    // 交货日期 picked: its calendar opens on today's month (not January 1900), in Chinese.
    QTest::mouseClick(delivery, Qt::LeftButton, {}, QPoint(delivery->width() - 6, delivery->height() / 2));
    QCalendarWidget *calendar = delivery->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    const QDate today = QDate::currentDate();
    QCOMPARE(calendar->yearShown(), today.year());
    QCOMPARE(calendar->monthShown(), today.month());
    QCOMPARE(calendar->locale().monthName(12), u"十二月"_s);
    const QDate picked(today.year(), today.month(), 15);
    emit calendar->clicked(picked);
    QCOMPARE(delivery->date(), picked);
    QCOMPARE(w.PaperForm()->Text(u"A_RQ1"_s), picked.toString(u"yyyy-MM-dd"_s));

    // 落单日期 typed in the form it shows.
    ordered->setFocus();
    QTest::keyClicks(ordered, u"2026/12/30"_s);
    QCOMPARE(ordered->findChild<QLineEdit *>()->text(), u"2026/12/30"_s);
    QCOMPARE(ordered->date(), QDate(2026, 12, 30));
    delivery->setFocus();   // left: the typed date stays
    QCOMPARE(w.PaperForm()->Text(u"A_RQ2"_s), u"2026-12-30"_s);
    // A stored date opens its calendar on that date.
    QTest::mouseClick(ordered, Qt::LeftButton, {}, QPoint(ordered->width() - 6, ordered->height() / 2));
    QTRY_VERIFY(ordered->calendarWidget()->isVisible());
    QCOMPARE(ordered->calendarWidget()->monthShown(), 12);
    QCOMPARE(ordered->calendarWidget()->yearShown(), 2026);
    ordered->calendarWidget()->window()->close();

    // Emptied by the clerk, it holds no date again: never a placeholder day.
    ordered->setFocus();
    ordered->findChild<QLineEdit *>()->selectAll();
    QTest::keyClick(ordered, Qt::Key_Delete);
    delivery->setFocus();
    QVERIFY(DateBoxes::HoldsNoDate(ordered));
    QCOMPARE(w.PaperForm()->Text(u"A_RQ2"_s), QString());
    w.SpeedButton6Click();
    w.close();
}

// Every kind of date editor takes exactly the date typed in the form it shows,
// whatever it held before, and never another one: the manufacturing order's
// 交货日期 (a header box), the weekly plan's 回复交货期 (a line grid's cell) and
// the order find dialog's range. Each typing is read back from the database:
// the saved document, or the documents the range finds.
void TestClerkWeek::datesTypedInEveryEditor_data()
{
    QTest::addColumn<QString>("editor");     // header, cell, find
    QTest::addColumn<QString>("before");     // what the editor holds first (yyyy-MM-dd; empty: no date)
    QTest::addColumn<QStringList>("steps");  // typeSteps
    QTest::addColumn<QString>("stored");     // the date taken (yyyy-MM-dd); empty: refused
    QTest::addColumn<QString>("why");        // the refusal

    const QString notADate = u"“%1”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。"_s;
    struct TTyping {
        const char *name;
        QString before;
        QStringList header, cell;   // the find's range types as the header box
        QString stored, why;
    };
    const TTyping typings[] = {
        {"over a whole selection", u"2026-12-30"_s, {u"^A"_s, u"2027/02/10"_s}, {u"2027/02/10"_s}, u"2027-02-10"_s, {}},
        {"into an empty box", {}, {u"2026/12/30"_s}, {u"2026/12/30"_s}, u"2026-12-30"_s, {}},
        {"after Home", u"2026-12-30"_s, {u"Home"_s, u"2027/02/10"_s}, {u"F2"_s, u"Home"_s, u"2027/02/10"_s},
         u"2027-02-10"_s, {}},
        {"selected, then typed", u"2026-12-30"_s, {u"^A"_s, u"2026/12/20"_s}, {u"F2"_s, u"^A"_s, u"2026/12/20"_s},
         u"2026-12-20"_s, {}},
        {"one-digit month and day", u"2026-12-30"_s, {u"^A"_s, u"2027/2/5"_s}, {u"2027/2/5"_s}, u"2027-02-05"_s, {}},
        {"no month 13", u"2026-12-30"_s, {u"^A"_s, u"2026/13/40"_s}, {u"2026/13/40"_s}, {}, notADate.arg(u"2026/13/40"_s)},
        {"no 30 February", u"2026-12-30"_s, {u"^A"_s, u"2026/02/30"_s}, {u"2026/02/30"_s}, {}, notADate.arg(u"2026/02/30"_s)},
        {"letters", u"2026-12-30"_s, {u"^A"_s, u"abcd"_s}, {u"abcd"_s}, {}, notADate.arg(u"abcd"_s)},
        {"picked from the calendar", u"2026-12-30"_s, {u"pick:2027-03-15"_s}, {u"F2"_s, u"pick:2027-03-15"_s},
         u"2027-03-15"_s, {}},
    };
    for (const char *editor : {"header", "cell", "find"})
        for (const TTyping &t : typings) {
            QStringList steps = qstrcmp(editor, "cell") == 0 ? t.cell : t.header;
            // A find's range always holds a date: it is emptied first.
            QString before = t.before;
            if (qstrcmp(editor, "find") == 0 && before.isEmpty()) {
                before = u"2026-12-14"_s;
                steps = QStringList{u"^A"_s, u"Del"_s} + steps;
            }
            QTest::addRow("%s: %s", editor, t.name) << QString::fromLatin1(editor) << before << steps << t.stored << t.why;
        }
}

void TestClerkWeek::datesTypedInEveryEditor()
{
    QFETCH(QString, editor);
    QFETCH(QString, before);
    QFETCH(QStringList, steps);
    QFETCH(QString, stored);
    QFETCH(QString, why);
    TMessageRecorder msgs;
    TADOConnection &db = fm_data->ADOMain;
    const QString typed = steps.last();
    QString no;

    if (editor == u"header"_s) {
        // 交货日期 of a stored order, edited.
        TM_ZhiZDan w;
        w.resize(1018, 470);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SpeedButton1Click();
        w.PaperForm()->SetText(u"ShChDHao"_s, u"SC-"_s + QString::fromLatin1(QTest::currentDataTag()));
        w.PaperForm()->SetText(u"A_RQ1"_s, before);
        const QString select = u"select A_RQ1 from M_ShChZhiZao_Main where Top_NO = :no"_s;
        saveThenEdit(w, msgs, select, before, no);
        if (QTest::currentTestFailed())
            return;
        auto *box = qobject_cast<QDateEdit *>(w.PaperForm()->Control(u"A_RQ1"_s));
        box->setFocus();
        typeSteps(steps);
        QTest::keyClick(box, Qt::Key_Tab);
        msgs.Clear();
        w.SpeedButton5->click();
        if (!stored.isEmpty()) {
            QVERIFY2(!w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
            QCOMPARE(storedDay(select, no), stored);
            QCOMPARE(box->findChild<QLineEdit *>()->text(), QDate::fromString(stored, Qt::ISODate).toString(u"yyyy/MM/dd"_s));
        } else {
            // Refused, the text kept as typed and said why; the stored date as it was.
            QVERIFY(w.IsEditing());
            QCOMPARE(msgs.Texts(), QStringList{why});
            QCOMPARE(box->findChild<QLineEdit *>()->text(), typed);
            QCOMPARE(box->toolTip(), why);
            QCOMPARE(DateBoxes::Refusal(box), why);
            QCOMPARE(storedDay(select, no), before);
            QVERIFY(!w.Save());   // also when the save comes another way
            QCOMPARE(storedDay(select, no), before);
            w.DiscardUnsavedInput();
        }
        w.close();
        // The steps after this one find the documents they made.
        db.Execute(u"delete from M_ShChZhiZao_BaoZH where Top_NO = :no"_s, {{u"no"_s, no}});
        db.Execute(u"delete from M_ShChZhiZao_Main where Top_NO = :no"_s, {{u"no"_s, no}});
        db.Execute(u"delete from M_ShChZhiZao_top where Top_NO = :no"_s, {{u"no"_s, no}});
    } else if (editor == u"cell"_s) {
        // 回复交货期 of a stored plan's line, edited.
        TM_ZhShChJH w;
        w.resize(1018, 470);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SpeedButton1Click();
        w.ComBuMen->setEditText(u"A车间装配组"_s);
        w.ComZhuGuan->setEditText(u"黄志明"_s);
        w.BitBtn1Click();
        TDBGridEh *g = w.DBGridEh1;
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Insert);
        QCOMPARE(w.Lines()->RecordCount(), 1);
        w.Lines()->SetValue(0, u"M_DanHao"_s, u"SC-"_s + QString::fromLatin1(QTest::currentDataTag()));
        w.Lines()->SetValue(0, u"M_SHL"_s, 500);
        w.Lines()->SetValue(0, u"M_JiaoH"_s, before.isEmpty() ? QVariant() : QVariant(before));
        const QString select = u"select M_JiaoH from M_ZhShChJH_Main where TOP_NO = :no"_s;
        saveThenEdit(w, msgs, select, before, no);
        if (QTest::currentTestFailed())
            return;
        g->setFocus();
        g->setCurrentIndex(g->model()->index(0, g->ModelColumn(g->ColumnByField(u"M_JiaoH"_s))));
        typeSteps(steps);
        pressEnter();
        msgs.Clear();
        if (!stored.isEmpty()) {
            QCOMPARE(w.Lines()->Value(0, u"M_JiaoH"_s).toString().left(10), stored);
            w.SpeedButton5->click();
            QVERIFY2(!w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
            QCOMPARE(storedDay(select, no), stored);
        } else {
            // Enter leaves the cell open with the text as typed; the line keeps its date.
            QCOMPARE(shownInFocus(), typed);
            QCOMPARE(w.Lines()->Value(0, u"M_JiaoH"_s).toString().left(10), before);
            w.SpeedButton5->click();
            QVERIFY(w.IsEditing());
            QCOMPARE(msgs.Texts(), QStringList{why});
            QCOMPARE(shownInFocus(), typed);
            QCOMPARE(storedDay(select, no), before);
            w.DiscardUnsavedInput();
        }
        w.close();
        db.Execute(u"delete from M_ZhShChJH_Main where TOP_NO = :no"_s, {{u"no"_s, no}});
        db.Execute(u"delete from M_ZhShChJH_TOP where Top_NO = :no"_s, {{u"no"_s, no}});
    } else {
        // The order find's range: the orders entered on the day typed.
        db.Execute(u"delete from M_ShChZhiZao_top where Top_NO like 'MF%'"_s);
        db.Execute(u"insert into M_ShChZhiZao_top (Top_NO, Top_RQ, ShChDHao, Y_ZT, Y_ZF, B_ZT, B_ZF) values "
                   "('MF26123001', '2026-12-30 09:00:00', 'F-1230', 'N', 'N', 'N', 'N'), "
                   "('MF26122001', '2026-12-20 10:00:00', 'F-1220', 'N', 'N', 'N', 'N'), "
                   "('MF27021001', '2027-02-10 23:59:00', 'F-0210', 'N', 'N', 'N', 'N'), "
                   "('MF27020501', '2027-02-05 00:00:00', 'F-0205', 'N', 'N', 'N', 'N'), "
                   "('MF27031501', '2027-03-15 12:00:00', 'F-0315', 'N', 'N', 'N', 'N')"_s);
        TM_ZhiZDan w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.SpeedButton7Click();
        TProductionFindForm *f = w.FindForm();
        QVERIFY(f);
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QVERIFY(f->RunMode(TProductionFindForm::All));
        auto listed = [&] {
            QStringList numbers;
            for (int r = 0; r < w.HeaderList()->RecordCount(); ++r)
                if (const QString n = w.HeaderList()->Value(r, u"Top_NO"_s).toString(); n.startsWith(u"MF"_s))
                    numbers << n;
            return numbers;
        };
        const QStringList all = listed();
        QCOMPARE(all.size(), 5);
        f->DateTimePicker1->setDate(QDate::fromString(before, Qt::ISODate));
        f->DateTimePicker2->setDate(stored.isEmpty() ? QDate(2027, 12, 31) : QDate::fromString(stored, Qt::ISODate));
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->DateTimePicker1->setFocus();
        typeSteps(steps);
        msgs.Clear();
        f->BitBtnDates->click();
        if (!stored.isEmpty()) {
            QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
            QCOMPARE(f->DateTimePicker1->date(), QDate::fromString(stored, Qt::ISODate));
            const TResultSet onThatDay = TADOQuery::Fetch(
                db, u"select Top_NO from M_ShChZhiZao_top where Top_RQ >= :d1 and Top_RQ < :d2 and Top_NO like 'MF%'"_s,
                {{u"d1"_s, stored}, {u"d2"_s, QDate::fromString(stored, Qt::ISODate).addDays(1).toString(Qt::ISODate)}});
            QCOMPARE(listed(), column(onThatDay));
            QCOMPARE(listed().size(), 1);
        } else {
            // Nothing searched: the list as it was, the text kept.
            QCOMPARE(msgs.Texts(), QStringList{why});
            QCOMPARE(listed(), all);
            QCOMPARE(f->DateTimePicker1->findChild<QLineEdit *>()->text(), typed);
        }
        f->close();
        w.close();
        db.Execute(u"delete from M_ShChZhiZao_top where Top_NO like 'MF%'"_s);
    }
}

void TestClerkWeek::chineseCalendarAndFileDates()
{
    QDateEdit box;
    box.setCalendarPopup(true);
    QCOMPARE(box.calendarWidget()->locale().dayName(1, QLocale::ShortFormat), u"周一"_s);
    // The file dialogs' dates, in a program started as ZuvoMD starts.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"CLERKWEEK_FILE_DATES"_s, u"1"_s);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(60000));
    const QString shown = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    QVERIFY2(QRegularExpression(u"^\\d{4}/\\d{1,2}/\\d{1,2}"_s).match(shown).hasMatch(), qPrintable(shown));
}

// ---------------------------------------------------------------- categories

void TestClerkWeek::fourCategoriesTypedAndSaved()
{
    TMessageRecorder msgs;
    TBasicDataForm w(BasicData::Categories);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<std::pair<QString, QString>> typed{
        {u"电子料"_s, u"原料仓"_s}, {u"劳保用品"_s, u"易耗品仓"_s}, {u"包装材料"_s, u"原料"_s}, {u"成品"_s, QString()}};
    for (const auto &[name, warehouse] : typed) {
        QTest::mouseClick(w.BtnAdd, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w.Box(u"leibie"_s));
        typeUnicode(name);
        if (!warehouse.isEmpty()) {
            QTest::mouseClick(w.Box(u"ck"_s), Qt::LeftButton);
            typeUnicode(warehouse);
        }
        // Nothing pops up over the window to take the click meant for 保存.
        QVERIFY(!QApplication::activePopupWidget());
        QTest::mouseClick(w.BtnSave, Qt::LeftButton);
        QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
        // Saved: the panel closed, the boxes show the saved row (nothing piled up).
        QVERIFY(!w.BtnSave->isEnabled());
        QCOMPARE(w.Box(u"leibie"_s)->text(), name);
    }
    const TResultSet rows = TADOQuery::Fetch(
        fm_data->ADOMain, u"select leibie, COALESCE(ck, '') from wwl_leibie order by leibid"_s, {});
    QCOMPARE(column(rows, 0), (QStringList{u"电子料"_s, u"劳保用品"_s, u"包装材料"_s, u"成品"_s}));
    // A warehouse typed in part is completed from the list.
    QCOMPARE(column(rows, 1), (QStringList{u"原料仓"_s, u"易耗品仓"_s, u"原料仓"_s, QString()}));
}

// ---------------------------------------------------------------- window order

void TestClerkWeek::windowOpenedBehindMaximized()
{
    TMessageRecorder msgs;
    TWFmmain main;
    main.resize(1024, 600);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TFormMain3 *centre = CreateControlCentre(&main);   // as the program shows it, under every window
    QVERIFY(centre);
    QCoreApplication::processEvents();
    // 车辆放行单录入 from the menu, over the control centre that fills the work area.
    QVERIFY(OpenForm(u"TB_FXTiao"_s));
    QMdiSubWindow *pass = FormInstanceFrame(u"TB_FXTiao"_s);
    QVERIFY(pass);
    QCoreApplication::processEvents();
    Shot(&main, u"pass-over-centre"_s);
    QCOMPARE(main.MdiArea->activeSubWindow(), pass);
    QCOMPARE(main.MdiArea->subWindowList(QMdiArea::StackingOrder).constLast(), pass);
    // The main window gives the focus back into it when it is activated again
    // (after the menu): the window the focus was in before would come back to the front.
    const auto focusIn = [&main](QMdiSubWindow *frame) {
        QWidget *back = main.focusWidget();
        return back && (back == frame || frame->isAncestorOf(back));
    };
    QVERIFY(focusIn(pass));
    // A window maximized in the work area, then 车辆放行单录入 from the menu again.
    QWidget *first = OpenForm(u"TB_CLJC"_s);
    QVERIFY(first);
    FormInstanceFrame(u"TB_CLJC"_s)->showMaximized();
    QVERIFY(OpenForm(u"TB_FXTiao"_s));
    QCoreApplication::processEvents();
    Shot(&main, u"pass-over-maximized"_s);
    QCOMPARE(main.MdiArea->activeSubWindow(), pass);
    QCOMPARE(main.MdiArea->subWindowList(QMdiArea::StackingOrder).constLast(), pass);
    QVERIFY(pass->isVisible());
    QVERIFY(main.MdiArea->viewport()->rect().intersects(pass->geometry()));
    // Opened again from the menu while another window is in front, it comes to the front again.
    main.MdiArea->setActiveSubWindow(FormInstanceFrame(u"TB_CLJC"_s));
    QVERIFY(OpenForm(u"TB_FXTiao"_s));
    QCOMPARE(main.MdiArea->activeSubWindow(), pass);
    QCOMPARE(main.MdiArea->subWindowList(QMdiArea::StackingOrder).constLast(), pass);
    QVERIFY(pass->isVisible());
    QVERIFY(focusIn(pass));
    // The same from the control centre.
    ShowControlCentre(&main);
    QVERIFY(OpenForm(u"TB_FXTiao"_s));
    QCOMPARE(main.MdiArea->activeSubWindow(), pass);
    QCOMPARE(main.MdiArea->subWindowList(QMdiArea::StackingOrder).constLast(), pass);
    for (const char *name : {"TB_FXTiao", "TB_CLJC"})
        FormInstanceFrame(QLatin1String(name))->close();
    delete centre->Frame();
}

// ---------------------------------------------------------------- vehicles

void TestClerkWeek::vehiclePrefixKeptAcrossEntries()
{
    TMessageRecorder msgs;
    TB_CLJC w;
    w.resize(1018, 470);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The prefix shows the first of the list after loading, and stays at every 贵宾进入.
    QCOMPARE(w.FieldText(u"Prefix"_s), u"粤B"_s);
    for (const QString &number : {u"12345"_s, u"67890"_s}) {
        w.Act(ActAdd);
        QCOMPARE(w.FieldText(u"Prefix"_s), u"粤B"_s);
        w.SetFieldText(u"B_Name"_s, number);
        w.SetFieldText(u"F_YeWu"_s, u"送货"_s);
        QVERIFY2(w.Save(), qPrintable(msgs.Texts().join(u'|')));
        QVERIFY(!msgs.Saw(u"车牌号不能为空！"_s));
    }
    const TResultSet rows = TADOQuery::Fetch(
        fm_data->ADOMain, u"select B_ChePaiHao from B_CheLiangJinChuGuanLi order by B_ChePaiHao"_s, {});
    QCOMPARE(column(rows), (QStringList{u"粤B 12345"_s, u"粤B 67890"_s}));
}

// ---------------------------------------------------------------- goods picker

void TestClerkWeek::pickerListsTheOpenersGoods_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("consumables requisition: the consumables warehouse's")
        << u"consumables"_s << QStringList{u"Y001"_s, u"Y002"_s};
    QTest::newRow("purchase plan: the other warehouses' (and none)")
        << u"plan"_s << QStringList{u"G1"_s, u"G2"_s, u"HP2611000001"_s};
    QTest::newRow("lending: every goods")
        << u"lending"_s << QStringList{u"G1"_s, u"G2"_s, u"HP2611000001"_s, u"Y001"_s, u"Y002"_s};
}

void TestClerkWeek::pickerListsTheOpenersGoods()
{
    QFETCH(QString, window);
    QFETCH(QStringList, listed);
    TMessageRecorder msgs;
    QStringList got;
    if (window == u"consumables"_s) {
        TwdjYHPSQ w;
        w.show();
        w.SpeedButton1Click();
        got = pickerList(w);
    } else if (window == u"plan"_s) {
        Twdj_xsd w;
        w.show();
        w.SpeedButton1Click();
        got = pickerList(w);
    } else {
        Twdj_jiechu w;
        w.show();
        w.SpeedButton1Click();
        got = pickerList(w);
    }
    QCOMPARE(got, listed);
}

void TestClerkWeek::pickerCodesWholeOnSecondOpening()
{
    TMessageRecorder msgs;
    Twdj_xsd w;
    w.show();
    w.SpeedButton1Click();
    for (int opening = 1; opening <= 2; ++opening) {
        int width = 0, need = 0;
        WhenModal<Twlmain1>([&](Twlmain1 *picker) {
            QVERIFY(QTest::qWaitForWindowExposed(picker));
            TDBGridEh *g = picker->DBGridEh1;
            const int c = g->ColumnByField(u"bm"_s);
            width = g->ColumnWidth(c);
            for (int r = 0; r < g->RowCount(); ++r)
                need = qMax(need, g->fontMetrics().horizontalAdvance(g->DisplayText(r, c)) + 6);
            picker->BtnExitClick();
        });
        w.SpeedButton13Click();
        QVERIFY2(need > 0 && width >= need, qPrintable(u"opening %1: %2 < %3"_s.arg(opening).arg(width).arg(need)));
    }
}

// The adjustments' 盘点单号 list: the audited stocktakes as soon as it shows.
void TestClerkWeek::stocktakeListFilledWhenShown()
{
    TMessageRecorder msgs;
    m_prog->Seed({u"insert into wwl_pdzy_top(pddh,rq,pdr,zdr,zt,zf) values "
                  "('PD26120001','2026-12-01','王经办','张三','Y','N'),('PD26120002','2026-12-02','王经办','张三','N','N')"_s});
    Tw_prtlist1 list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QStringList listed;
    for (int r = 0; r < list.QPanDianDanHao->RecordCount(); ++r)
        listed << list.QPanDianDanHao->Value(r, u"PDDH"_s).toString();
    QCOMPARE(listed, QStringList{u"PD26120001"_s});
    QCOMPARE(list.DBGridEh1->RowCount(), 1);
}

// ---------------------------------------------------------------- silent controls

void TestClerkWeek::silentControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("恢复 with no file chosen is not offered") << u"restore"_s;
    QTest::newRow("选 定 on an empty source list is not offered") << u"transfer"_s;
    QTest::newRow("取消 of a new weekly plan shows the plan shown before") << u"plan cancel"_s;
    QTest::newRow("取消 of a new weekly plan with none shown empties the header") << u"plan cancel, none"_s;
}

void TestClerkWeek::silentControls()
{
    QFETCH(QString, control);
    TMessageRecorder msgs;
    if (control == u"restore"_s) {
        Tw_hf w;
        w.show();
        QVERIFY(!w.BitBtn1->isEnabled());
        w.Edit1->setText(u"   "_s);
        QVERIFY(!w.BitBtn1->isEnabled());
        w.BitBtn1->click();
        QVERIFY(msgs.Texts().isEmpty());   // a click on it does nothing, as before
        w.Edit1->setText(m_prog->Dir() + u"BACKUP/ZuvoMD20260101000000.db"_s);
        QVERIFY(w.BitBtn1->isEnabled());
    } else if (control == u"transfer"_s) {
        // No audited plan: the list is empty and offers no choice.
        TTransferListForm list(Transfer::Consts(PurchaseDocs::TTransferKind::PlanToInquiry), nullptr);
        list.show();
        QVERIFY(list.ListQuery()->IsEmpty());
        QVERIFY(!list.BitBtn1->isEnabled());
    } else {
        const bool none = control.endsWith(u"none"_s);
        if (!none && m_planNo.isEmpty())
            QSKIP("needs the weekly plan");
        if (none)
            m_prog->Seed({u"delete from M_ZhShChJH_Main"_s, u"delete from M_ZhShChJH_TOP"_s});
        TM_ZhShChJH w;
        w.resize(1018, 470);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QString weekBefore = w.HeaderEdit(u"TOP_Zhou"_s)->text();
        const QString dateBefore = w.HeaderEdit(u"Top_RQ1_2"_s)->text();
        QCOMPARE(w.DocNo(), none ? QString() : m_planNo);
        w.SpeedButton1Click();
        w.DateRQ1->setDate(QDate::currentDate().addDays(21));
        w.SpeedButton6Click();
        QVERIFY(!w.IsEditing());
        QCOMPARE(w.DocNo(), none ? QString() : m_planNo);
        QCOMPARE(w.HeaderEdit(u"TOP_Zhou"_s)->text(), weekBefore);
        QCOMPARE(w.HeaderEdit(u"Top_RQ1_2"_s)->text(), dateBefore);
        if (none) {
            QCOMPARE(weekBefore, QString());
            QCOMPARE(dateBefore, QString());
            QVERIFY(w.DateRQ1->findChild<QLineEdit *>()->text().trimmed().isEmpty());
        }
        w.close();
    }
}

// ---------------------------------------------------------------- shown forms

// One row per kind of box that shows a stored date, moment or number: the box
// shows it as the grids and lists do (yyyy/MM/dd, yyyy/MM/dd HH:mm:ss, the
// settings' decimals, prices grouped in thousands), and the save stores what
// the box was shown with, or what was typed over it, in the stored form.
void TestClerkWeek::shownForms_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("shown");    // a pattern of the box's text
    // Typed over the whole text before the save ("" nothing; "a>b": a in the text typed over with b).
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");   // a pattern of what the database holds after the save
    const QString moment = u"^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s;
    const QString date = u"^\\d{4}/\\d{2}/\\d{2}$"_s;
    QTest::newRow("typed moment of a register (车辆进出登记 进入日期)")
        << u"register moment"_s << moment << u"2026/12/15 10:01:59"_s << u"^2026-12-15 10:01:59$"_s;
    QTest::newRow("typed moment left as shown (客人来访登记 进入日期)")
        << u"register moment kept"_s << moment << QString() << u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s;
    QTest::newRow("typed date of a document (样板通知单 要求样板日期)")
        << u"document date"_s << date << u"2026/12/30"_s << u"^2026-12-30$"_s;
    QTest::newRow("typed date left as shown (样板通知单 来单日期)")
        << u"document date kept"_s << date << QString() << u"^\\d{4}-\\d{2}-\\d{2}$"_s;
    QTest::newRow("moment of a step dialog (编辑结束时间)") << u"step moment"_s << moment << QString() << QString();
    QTest::newRow("date shown in a dialog (货品修改 创建日期)")
        << u"dialog date"_s << u"^2026/12/01$"_s << QString() << u"^2026-12-01$"_s;
    QTest::newRow("moment shown in a dialog (货品修改 修改时间)")
        << u"dialog moment"_s << u"^2026/12/02 08:30:00$"_s << QString() << QString();
    QTest::newRow("date shown on adding (后勤货品增加 创建时间)") << u"adding date"_s << date << QString() << QString();
    QTest::newRow("unit price in a dialog (货品修改 单价1)")
        << u"price"_s << u"^0\\.2500$"_s << QString() << u"^0\\.25$"_s;
    QTest::newRow("unit price past a thousand (货品修改 单价3)")
        << u"grouped price"_s << u"^1,698\\.0000$"_s << u"698>234"_s << u"^1234(\\.0*)?$"_s;
    QTest::newRow("price with more decimals than shown (货品修改 单价2)")
        << u"finer price"_s << u"^0\\.1235$"_s << QString() << u"^0\\.12345$"_s;
    QTest::newRow("quantity in a dialog (货品修改 存量上限)")
        << u"quantity"_s << u"^162\\.00$"_s << u"170"_s << u"^170$"_s;
}

void TestClerkWeek::shownForms()
{
    QFETCH(QString, box);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TMessageRecorder msgs;
    GrantRights(fm_data->ADOMain, Clerk, {u"2000"_s, u"200002"_s, u"8010"_s, u"8015"_s, u"8008"_s});
    // The settings: unit prices with four decimals, quantities and amounts with two.
    m_prog->Seed({u"update W_system set S_JJ = 4, S_SHL = 2, S_JE = 2"_s,
                  u"update wwl_main set InPrice = 0.25, OutPrice = 0.12345, Price = 1698, DepotUp = 162, "
                  "leibie = '标准件', CDW = dw, dtime = '2026-12-01', EditTime = '2026-12-02 08:30:00' where bm = 'G2'"_s});
    LoadDisplayFormats();
    auto restoreFormats = qScopeGuard([] { SetTestClerk(Clerk, ClerkName, QDate::currentDate().toString(Qt::ISODate)); });
    // Types over the whole of the box, or over a part of its text, as a clerk does.
    auto typeOver = [](QLineEdit *e, const QString &text) {
        e->setFocus();
        if (const qsizetype arrow = text.indexOf(u'>'); arrow > 0) {
            e->setCursorPosition(int(e->text().indexOf(text.left(arrow))));
            for (qsizetype i = 0; i < arrow; ++i)
                QTest::keyClick(e, Qt::Key_Delete);
            QTest::keyClicks(e, text.mid(arrow + 1));
            return;
        }
        e->selectAll();
        QTest::keyClicks(e, text);
    };
    auto fetch = [](const QString &sql) {
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, sql, {});
        return rs.rows.isEmpty() ? QString() : GridFormat::PlainText(rs.rows.first().value(0));
    };
    QString text, after;
    if (box.startsWith(u"register"_s)) {
        const bool vehicle = box == u"register moment"_s;
        std::unique_ptr<TGateWindow> w;
        if (vehicle)
            w = std::make_unique<TB_CLJC>();
        else
            w = std::make_unique<TB_CHLGL>();
        w->resize(1018, 470);
        w->show();
        w->Act(ActAdd);
        auto *e = qobject_cast<QLineEdit *>(w->FieldWidget(u"rqtime"_s));
        QVERIFY(e);
        text = e->text();
        Shot(w.get(), vehicle ? u"vehicle_entry_shown"_s : u"visitor_entry_shown"_s);
        if (!typed.isEmpty())
            typeOver(e, typed);
        if (vehicle) {
            w->SetFieldText(u"B_Name"_s, u"55555"_s);
            w->SetFieldText(u"F_YeWu"_s, u"送货"_s);
        } else {
            w->SetFieldText(u"B_Comp"_s, u"宏达五金"_s);
            w->SetFieldText(u"F_BM"_s, u"行政部"_s);
        }
        QVERIFY2(w->Save(), qPrintable(msgs.Texts().join(u'|')));
        after = fetch(vehicle ? u"select rqtime from B_CheLiangJinChuGuanLi where B_Name = '55555'"_s
                              : u"select rqtime from B_BAOAN_LURU where B_Comp = '宏达五金'"_s);
        // The saved row shows as the grid shows it.
        QCOMPARE(e->text(), GridFormat::ShownDateText(after));
        if (typed.isEmpty())
            QCOMPARE(GridFormat::ShownDateText(after), text);
    } else if (box.startsWith(u"document date"_s)) {
        TE_YangBTong w;
        w.resize(1018, 470);
        w.show();
        w.Act(ActAdd);
        const QString field = typed.isEmpty() ? u"YB_LaiRQ"_s : u"YB_ChuBRQ"_s;
        auto *e = qobject_cast<QLineEdit *>(w.FieldWidget(field));
        QVERIFY(e);
        if (typed.isEmpty()) {
            text = e->text();
        } else {
            typeOver(e, typed);
            text = qobject_cast<QLineEdit *>(w.FieldWidget(u"YB_LaiRQ"_s))->text();
        }
        w.SetFieldText(u"YB_DH"_s, u"DA-"_s + box.section(u' ', -1));
        w.SetFieldText(u"YB_NAME"_s, u"遥控器外壳"_s);
        w.SetFieldText(u"YB_SHL"_s, u"5"_s);
        QVERIFY2(w.Save(), qPrintable(msgs.Texts().join(u'|')));
        after = fetch(u"select "_s + field + u" from E_YangBanT where YB_DH = 'DA-"_s + box.section(u' ', -1) + u"'"_s);
        QCOMPARE(e->text(), GridFormat::ShownDateText(after));
    } else if (box == u"step moment"_s) {
        Tw_qtg_wai calls;
        Tw_qtgl_w dlg(&calls, QString());
        text = dlg.DBEdit1->text();
    } else if (box == u"adding date"_s) {
        TH_M_add dlg(nullptr);
        text = dlg.DBEdit7->text();
    } else {
        Twlmain list;
        list.resize(1018, 470);
        list.show();
        QVERIFY(list.Query()->Locate(u"bm"_s, u"G2"_s));
        Twledit dlg(&list);
        dlg.show();
        const QString field = box == u"dialog date"_s     ? u"dtime"_s
                              : box == u"dialog moment"_s ? u"EditTime"_s
                              : box == u"price"_s         ? u"InPrice"_s
                              : box == u"grouped price"_s ? u"Price"_s
                              : box == u"finer price"_s   ? u"OutPrice"_s
                                                          : u"DepotUp"_s;
        QLineEdit *e = dlg.Box(field);
        QVERIFY(e);
        text = e->text();
        Shot(&dlg, u"goods_edit_shown"_s);
        // The list shows the same.
        const int col = list.DBGridEh1->ColumnByField(field);
        if (list.DBGridEh1->VisibleColumns().contains(col))
            QCOMPARE(list.DBGridEh1->DisplayText(list.DBGridEh1->ViewRow(list.Query()->RecNo()), col), text);
        if (!typed.isEmpty())
            typeOver(e, typed);
        if (!stored.isEmpty()) {
            dlg.BitBtn1Click();
            QVERIFY2(msgs.Saw(u"保存成功"_s), qPrintable(msgs.Texts().join(u'|')));
            after = fetch(u"select "_s + field + u" from wwl_main where bm = 'G2'"_s);
        }
    }
    QVERIFY2(QRegularExpression(shown).match(text).hasMatch(), qPrintable(text));
    if (!stored.isEmpty())
        QVERIFY2(QRegularExpression(stored).match(after).hasMatch(), qPrintable(after));
}

// ---------------------------------------------------------------- restore

void TestClerkWeek::restoreToTheEnd()
{
    TMessageRecorder msgs;
    const QString backup = m_prog->Dir() + u"ZuvoMD20260101000000.db"_s;
    QString why;
    QVERIFY2(Backup::BackupDatabase(fm_data->ADOMain, backup, false, &why), qPrintable(why));
    TWFmmain main;
    main.resize(1024, 600);
    main.show();
    bool ended = false;
    connect(&main, &TWFmmain::ExitConfirmed, this, [&] { ended = true; });
    {
        Tw_hf w(&main);
        w.show();
        w.Edit1->setText(backup);
        msgs.Answer(QMessageBox::Yes);
        w.BitBtn1->click();
    }
    QCoreApplication::processEvents();
    // The restore says it ends the program, and it ends: no exit question, no window left.
    QCOMPARE(msgs.Texts(), (QStringList{Tw_hf::ConfirmText,
                                        u"数据文件恢复成功！软件需要重新登陆。按《确定》按扭，软件将退出。"_s}));
    QVERIFY(!msgs.Saw(u"请确认是否退出本系统"_s));
    QVERIFY(ended);
    QVERIFY(!main.isVisible());
}

// The date a file dialog shows for a file, in an application started as the program starts.
static int fileDateAsShown(int argc, char *argv[])
{
    PrepareChineseLocale();
    QApplication app(argc, argv);
    UseChineseLocale();
    QTemporaryDir dir;
    QFile f(dir.filePath(u"a.db"_s));
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.close();
    QFileSystemModel model;
    model.setRootPath(dir.path());
    QTextStream(stdout) << model.index(f.fileName(), 3).data().toString() << Qt::endl;
    return 0;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet("CLERKWEEK_FILE_DATES"))
        return fileDateAsShown(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClerkWeek test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clerkweek.moc"
