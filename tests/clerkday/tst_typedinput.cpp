// Typed input, every way in: a date or a number gets into a box or a grid
// cell by typing, Ctrl+V, the context menu's 粘贴, a drop, an input method's
// commit or undo and redo, and is stored as entered or refused in words,
// read back from the database. The editors: the manufacturing order's
// 交货日期 (a header date box), the weekly plan's 回复交货期 (a grid date cell)
// and 生产数量 (a grid number cell), the order find's range, the lending's
// 单价1 and 数量 (grid number cells) and its 税率 (a header number box).
// Besides: an editor opened and left stores nothing new, and 新增行 / 增行
// put the cursor where the next typing belongs.
//
// The steps share one program and its application server; each row makes and
// removes its own documents.

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/startup.h"
#include "core/closeguard.h"
#include "core/datamodule.h"
#include "core/goodspick.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/numberbox.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/typednumber.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "production/productionfind.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

// A check in a function that answers a value: the failure is recorded, and an empty answer given.
#define QVERIFY_RETURN(cond)                                                                                          \
    do {                                                                                                              \
        if (!QTest::qVerify(static_cast<bool>(cond), #cond, "", __FILE__, __LINE__))                                  \
            return {};                                                                                                \
    } while (false)

namespace {

const QString Clerk = u"MG002"_s;
const QString ClerkName = u"张三"_s;
const QString NotADate = u"“%1”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。"_s;

enum class TWay { Keys, CtrlV, MenuPaste, Drop, InputMethod, Undo };

const char *wayName(TWay w)
{
    switch (w) {
    case TWay::Keys: return "typed";
    case TWay::CtrlV: return "Ctrl+V";
    case TWay::MenuPaste: return "context menu paste";
    case TWay::Drop: return "dropped";
    case TWay::InputMethod: return "input method";
    case TWay::Undo: return "undo and redo";
    }
    return "";
}

// The text an editor shows: a date box's text field, or a line edit's text.
QString shownText(QWidget *w)
{
    if (auto *box = qobject_cast<QDateTimeEdit *>(w))
        return box->findChild<QLineEdit *>()->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    return {};
}

// Keys with their text, as a keyboard (or an input method sending keys) gives them.
void typeText(const QString &text)
{
    for (const QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// The context menu of w, and its 粘贴 chosen (a box's menu runs modally, a
// line edit's pops up and returns).
void menuPaste(QWidget *w)
{
    auto pasted = std::make_shared<bool>(false);
    auto choose = std::make_shared<std::function<void(int)>>();
    *choose = [pasted, choose](int triesLeft) {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (triesLeft > 0)
                QTimer::singleShot(10, [choose, triesLeft] { (*choose)(triesLeft - 1); });
            return;
        }
        // 粘贴 (Paste where Qt's words are not translated).
        for (QAction *a : menu->actions())
            if (const QString name = a->text().section(u'\t', 0, 0).remove(u'&');
                (name == u"Paste"_s || name.startsWith(u"粘贴"_s)) && a->isEnabled()) {
                a->trigger();
                *pasted = true;
            }
        menu->close();
    };
    QTimer::singleShot(0, [choose] { (*choose)(200); });
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(4, 4), w->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(w, &event);
    QTRY_VERIFY2(*pasted, "the context menu offered no 粘贴");
    QTRY_VERIFY(!QApplication::activePopupWidget());
}

// Enters text into the editor with the focus (its text wholly selected) the way given.
void enter(TWay way, const QString &text)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY(w);
    switch (way) {
    case TWay::Keys:
        typeText(text);
        break;
    case TWay::CtrlV:
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        break;
    case TWay::MenuPaste:
        QGuiApplication::clipboard()->setText(text);
        menuPaste(w);
        // The menu gone, its window is active again and the editor has the focus.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->setFocus();
        break;
    case TWay::Drop: {
        // As a drag brings it: it enters the editor, which takes it, then drops.
        QMimeData mime;
        mime.setText(text);
        QDragEnterEvent enter(QPoint(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(4, 4), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        break;
    }
    case TWay::InputMethod: {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(w, &commit);
        break;
    }
    case TWay::Undo: {
        const QString before = shownText(w);
        typeText(text);
        QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shownText(w), before);
        QTest::keySequence(w, QKeySequence(QKeySequence::Redo));
        break;
    }
    }
    QCOMPARE(QApplication::focusWidget(), w);
    // What was entered stays as entered; a date box that took it already (a
    // drop, its window left meanwhile) shows the date in its own form.
    const QDate date = QDate::fromString(TypedNumber::Ascii(text, true), u"yyyy/M/d"_s);
    const bool taken = qobject_cast<QDateTimeEdit *>(w) && date.isValid()
                       && shownText(w) == date.toString(u"yyyy/MM/dd"_s);
    QVERIFY2(shownText(w) == text || taken, qPrintable(shownText(w)));
}

void selectAll()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
}

QString stored(const QString &sql, const QString &no)
{
    const QVariant v = TADOQuery::Fetch(fm_data->ADOMain, sql, {{u"no"_s, no}}).rows.value(0).value(0);
    return v.isNull() ? QString() : v.toString();
}

// The same number, as the database gives it back (12 may read as "12" or "12.0").
bool sameNumber(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB ? x == y : a == b;
}

// One editor of one window, made for a row: the window with a stored
// document whose value the editor shows, and what the row does with it.
struct TSubject {
    std::unique_ptr<QWidget> window;
    QString no;                              // the stored document
    QString before;                          // its value as stored first
    std::function<void()> focus;             // the editor opened, with the focus, its text wholly selected
    std::function<void()> leave;             // as a clerk leaves it (Tab, Enter)
    std::function<bool()> save;              // the window's save or search: true when done
    std::function<QString()> value;          // what the database holds (a search: what it found)
    std::function<QWidget *()> editor;       // the editor itself (open)
    std::function<void()> discard;
    std::function<void()> remove;            // the row's documents gone
};

} // namespace

class TestTypedInput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void enteredEveryWay_data();
    void enteredEveryWay();
    void editorOpenedAndLeft_data();
    void editorOpenedAndLeft();
    void gridPaste_data();
    void gridPaste();
    void newLineTakesTheTyping_data();
    void newLineTakesTheTyping();

private:
    TSubject subject(const QString &editor);
    TSubject orderDate();
    TSubject planCell(const QString &field, const QVariant &before);
    TSubject findRange();
    TSubject lending(const QString &field);
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    int m_made = 0;
};

void TestTypedInput::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed({
        u"insert into wwl_user(bm,name,pass,Flat) values ('MG002','张三','123','N')"_s,
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y')"_s,
        u"insert into wwl_yuangong(ygid,name) values (1,'王经办')"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部'),(1001,'生产部')"_s,
        u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values (1,'人民币',1)"_s,
        u"insert into waShuiBie(sbid,sbmc,sblv) values (1,'增值税',17)"_s,
        u"insert into wwl_gys_main(bm,mc) values ('S001','宏达五金')"_s,
    });
    GrantRights(fm_data->ADOMain, Clerk, {u"3003"_s, u"5003"_s, u"8020"_s, u"9000"_s, u"9001"_s});
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Clerk, u"123"_s);
    SetTestClerk(Clerk, ClerkName, QDate::currentDate().toString(Qt::ISODate));
    for (const char *kind : {"GetJbrUserName", "GetBuMen", "GetBBName", "GetShuiBieName", "GetGYSName"})
        RegisterFakePick(QLatin1String(kind));
    FakePickAnswers().insert(u"GetJbrUserName"_s, {u"王经办"_s, u"1"_s});
    FakePickAnswers().insert(u"GetBuMen"_s, {u"生产部"_s, u"1001"_s});
    FakePickAnswers().insert(u"GetBBName"_s, {u"人民币"_s, u"1"_s, u"1"_s});
    FakePickAnswers().insert(u"GetShuiBieName"_s, {u"增值税"_s, u"1"_s, u"17"_s});
    FakePickAnswers().insert(u"GetGYSName"_s, {u"宏达五金"_s, u"S001"_s});
    RegisterGoodsPicker();   // the real picker
    UseChineseLocale();
}

void TestTypedInput::cleanupTestCase()
{
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

// ---------------------------------------------------------------- the editors

// 交货日期 of a stored manufacturing order, edited (a header date box).
TSubject TestTypedInput::orderDate()
{
    TSubject s;
    auto owned = std::make_unique<TM_ZhiZDan>();
    TM_ZhiZDan *w = owned.get();
    s.window = std::move(owned);
    w->resize(1018, 470);
    w->show();
    QVERIFY_RETURN(QTest::qWaitForWindowExposed(w));
    w->SpeedButton1Click();
    w->PaperForm()->SetText(u"ShChDHao"_s, u"SC-T%1"_s.arg(++m_made));
    s.before = u"2026-12-30"_s;
    w->PaperForm()->SetText(u"A_RQ1"_s, s.before);
    w->SpeedButton5->click();
    s.no = w->DocNo();
    w->SpeedButton2Click();
    const QString sql = u"select A_RQ1 from M_ShChZhiZao_Main where Top_NO = :no"_s;
    auto *box = qobject_cast<QDateEdit *>(w->PaperForm()->Control(u"A_RQ1"_s));
    s.editor = [box] { return box; };
    s.focus = [box] {
        box->setFocus();
        selectAll();
    };
    s.leave = [box] { QTest::keyClick(box, Qt::Key_Tab); };
    s.save = [w] {
        w->SpeedButton5->click();
        return !w->IsEditing();
    };
    s.value = [sql, no = s.no] { return stored(sql, no).left(10); };
    s.discard = [w] { w->DiscardUnsavedInput(); };
    s.remove = [no = s.no] {
        for (const char *t : {"M_ShChZhiZao_BaoZH", "M_ShChZhiZao_Main", "M_ShChZhiZao_top"})
            fm_data->ADOMain.Execute(u"delete from "_s + QLatin1String(t) + u" where Top_NO = :no"_s, {{u"no"_s, no}});
    };
    return s;
}

// A cell of the line of a stored weekly plan, edited (回复交货期: a date cell;
// 生产数量: a number cell).
TSubject TestTypedInput::planCell(const QString &field, const QVariant &before)
{
    TSubject s;
    auto owned = std::make_unique<TM_ZhShChJH>();
    TM_ZhShChJH *w = owned.get();
    s.window = std::move(owned);
    w->resize(1018, 470);
    w->show();
    QVERIFY_RETURN(QTest::qWaitForWindowExposed(w));
    w->SpeedButton1Click();
    w->ComBuMen->setEditText(u"A车间装配组"_s);
    w->ComZhuGuan->setEditText(u"黄志明"_s);
    w->BitBtn1Click();
    TDBGridEh *g = w->DBGridEh1;
    g->setFocus();
    QTest::keyClick(g, Qt::Key_Insert);
    w->Lines()->SetValue(0, u"M_DanHao"_s, u"SC-T%1"_s.arg(++m_made));
    w->Lines()->SetValue(0, u"M_SHL"_s, 500);
    w->Lines()->SetValue(0, u"M_JiaoH"_s, u"2026-12-30"_s);
    w->Lines()->SetValue(0, field, before);
    w->SpeedButton5->click();
    s.no = w->DocNo();
    w->SpeedButton2Click();
    const QString sql = u"select "_s + field + u" from M_ZhShChJH_Main where TOP_NO = :no"_s;
    s.before = stored(sql, s.no);
    s.editor = [] { return QApplication::focusWidget(); };
    s.focus = [g, field] {
        g->setFocus();
        g->setCurrentIndex(g->model()->index(0, g->ModelColumn(g->ColumnByField(field))));
        QTest::keyClick(g, Qt::Key_F2);
        selectAll();
    };
    s.leave = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    s.save = [w] {
        w->SpeedButton5->click();
        return !w->IsEditing();
    };
    s.value = [sql, no = s.no, date = field == u"M_JiaoH"_s] {
        const QString v = stored(sql, no);
        return date ? v.left(10) : v;
    };
    s.discard = [w] { w->DiscardUnsavedInput(); };
    s.remove = [no = s.no] {
        fm_data->ADOMain.Execute(u"delete from M_ZhShChJH_Main where TOP_NO = :no"_s, {{u"no"_s, no}});
        fm_data->ADOMain.Execute(u"delete from M_ZhShChJH_TOP where Top_NO = :no"_s, {{u"no"_s, no}});
    };
    return s;
}

// The order find's first date: what a search finds (the orders of that day).
TSubject TestTypedInput::findRange()
{
    TSubject s;
    TADOConnection &db = fm_data->ADOMain;
    db.Execute(u"delete from M_ShChZhiZao_top where Top_NO like 'MF%'"_s);
    db.Execute(u"insert into M_ShChZhiZao_top (Top_NO, Top_RQ, ShChDHao, Y_ZT, Y_ZF, B_ZT, B_ZF) values "
               "('MF26123001', '2026-12-30 09:00:00', 'F-1230', 'N', 'N', 'N', 'N'), "
               "('MF27020501', '2027-02-05 10:00:00', 'F-0205', 'N', 'N', 'N', 'N'), "
               "('MF27021001', '2027-02-10 11:00:00', 'F-0210', 'N', 'N', 'N', 'N')"_s);
    auto owned = std::make_unique<TM_ZhiZDan>();
    TM_ZhiZDan *w = owned.get();
    s.window = std::move(owned);
    w->show();
    QVERIFY_RETURN(QTest::qWaitForWindowExposed(w));
    w->SpeedButton7Click();
    TProductionFindForm *f = w->FindForm();
    QVERIFY_RETURN(f && QTest::qWaitForWindowExposed(f));
    f->RunMode(TProductionFindForm::All);
    f->DateTimePicker1->setDate(QDate(2026, 12, 30));
    f->DateTimePicker2->setDate(QDate(2026, 12, 30));
    f->BitBtnDates->click();
    auto listed = [w] {
        QStringList days;
        for (int r = 0; r < w->HeaderList()->RecordCount(); ++r)
            if (const QString n = w->HeaderList()->Value(r, u"Top_NO"_s).toString(); n.startsWith(u"MF"_s))
                days << QDate(2000 + n.mid(2, 2).toInt(), n.mid(4, 2).toInt(), n.mid(6, 2).toInt()).toString(Qt::ISODate);
        return days.join(u',');
    };
    s.before = listed().section(u',', 0, 0);
    s.editor = [f] { return f->DateTimePicker1; };
    s.focus = [f] {
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->DateTimePicker1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->DateTimePicker1));
        selectAll();
    };
    s.leave = [f] { QTest::keyClick(f->DateTimePicker1, Qt::Key_Tab); };
    // The range's end follows the day entered, so that a search finds that day's orders.
    s.save = [f] {
        f->DateTimePicker2->setDate(QDate(2027, 12, 31));
        f->BitBtnDates->click();
        return true;
    };
    s.value = [listed] {
        QStringList days = listed().split(u',', Qt::SkipEmptyParts);
        days.sort();
        return days.isEmpty() ? QString() : days.first();
    };
    s.discard = [f] { f->close(); };
    s.remove = [] { fm_data->ADOMain.Execute(u"delete from M_ShChZhiZao_top where Top_NO like 'MF%'"_s); };
    return s;
}

// A stored lending, edited: a cell of its line (单价1, 数量) or its 税率 box.
TSubject TestTypedInput::lending(const QString &field)
{
    TSubject s;
    auto owned = std::make_unique<Twdj_jiechu>();
    Twdj_jiechu *w = owned.get();
    s.window = std::move(owned);
    w->resize(1024, 600);
    w->show();
    QVERIFY_RETURN(QTest::qWaitForWindowExposed(w));
    w->SpeedButton1Click();
    w->BitBtnBMClick();
    w->BitBtnBBClick();
    w->BitBtnSBClick();
    w->BitBtnJbrClick();
    w->CDM->AppendRecord({{u"jhbh"_s, w->HeaderText(u"jhbh"_s)}, {u"bm"_s, u"G1"_s}, {u"mcxh"_s, u"螺丝"_s},
                          {u"shl"_s, 3}, {u"jj"_s, 5}, {u"jj2"_s, 6}, {u"jj3"_s, 7}, {u"zk"_s, 0}});
    w->SpeedButton5Click();
    s.no = w->DocNo();
    w->SpeedButton2Click();
    const bool box = field == u"sblv"_s;
    const QString sql = box ? u"select sblv from wwl_jiechu_top where jhbh = :no"_s
                            : u"select "_s + field + u" from wwl_jiechu_main where jhbh = :no"_s;
    s.before = stored(sql, s.no);
    TDBGridEh *g = w->DBGridEh1;
    TNumberEdit *rate = w->findChildren<TNumberEdit *>().value(0);
    s.editor = [] { return QApplication::focusWidget(); };
    s.focus = [g, field, box, rate] {
        if (box) {
            rate->setFocus();
            selectAll();
            return;
        }
        g->setFocus();
        g->setCurrentIndex(g->model()->index(0, g->ModelColumn(g->ColumnByField(field))));
        QTest::keyClick(g, Qt::Key_F2);
        selectAll();
    };
    s.leave = [box] { QTest::keyClick(QApplication::focusWidget(), box ? Qt::Key_Tab : Qt::Key_Return); };
    s.save = [w] {
        w->SpeedButton5->click();
        return !w->IsEditing();
    };
    s.value = [sql, no = s.no] { return stored(sql, no); };
    s.discard = [w] { w->DiscardUnsavedInput(); };
    s.remove = [no = s.no] {
        fm_data->ADOMain.Execute(u"delete from wwl_jiechu_main where jhbh = :no"_s, {{u"no"_s, no}});
        fm_data->ADOMain.Execute(u"delete from wwl_jiechu_top where jhbh = :no"_s, {{u"no"_s, no}});
    };
    return s;
}

TSubject TestTypedInput::subject(const QString &editor)
{
    if (editor == u"header date"_s)
        return orderDate();
    if (editor == u"grid date"_s)
        return planCell(u"M_JiaoH"_s, u"2026-12-30"_s);
    if (editor == u"find range"_s)
        return findRange();
    if (editor == u"plan quantity"_s)
        return planCell(u"M_SHL"_s, 500);
    if (editor == u"lending price"_s)
        return lending(u"jj"_s);
    if (editor == u"lending quantity"_s)
        return lending(u"shl"_s);
    return lending(u"sblv"_s);
}

// ---------------------------------------------------------------- every way in

void TestTypedInput::enteredEveryWay_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("taken");   // the value stored; empty: refused
    QTest::addColumn<QString>("why");     // the refusal

    struct TCase {
        QString text, taken, why;
    };
    const QString planQty = u"第 1 行的 生产数量 不是有效的数字，请重新输入。"_s;   // named as the clerk says it, not «生产数量 单位PCS»
    const QString price = u"第 1 行的 单价1 不是有效的数字，请重新输入。"_s;
    const QString rate = u"税率(%) 不是有效的数字，请重新输入。"_s;
    struct TEditor {
        const char *name;
        bool date;
        QString why;   // a number editor's refusal
    };
    const TEditor editors[] = {
        {"header date", true, {}},     {"grid date", true, {}},        {"find range", true, {}},
        {"plan quantity", false, planQty}, {"lending price", false, price}, {"tax rate box", false, rate},
    };
    const TWay ways[] = {TWay::Keys, TWay::CtrlV, TWay::MenuPaste, TWay::Drop, TWay::InputMethod, TWay::Undo};
    for (const TEditor &e : editors) {
        // Every way in: full-width characters read as ASCII, and a text that is no value.
        const TCase taken = e.date ? TCase{u"２０２７／２／５"_s, u"2027-02-05"_s, {}} : TCase{u"１２"_s, u"12"_s, {}};
        const TCase refused = e.date ? TCase{u"2026/02/30"_s, {}, NotADate.arg(u"2026/02/30"_s)}
                                     : TCase{u"x1"_s, {}, e.why};
        for (TWay way : ways)
            for (const TCase &c : {taken, refused})
                QTest::addRow("%s, %s %s", e.name, wayName(way), qPrintable(c.text))
                    << QString::fromLatin1(e.name) << int(way) << c.text << c.taken << c.why;
        // The other texts, typed: every date box reads with the one date
        // reader, which takes the stored form as well as the shown one.
        const QList<TCase> more =
            e.date ? QList<TCase>{{u"2027/02/10"_s, u"2027-02-10"_s, {}},
                                  {u"2027-02-10"_s, u"2027-02-10"_s, {}},
                                  {u"2027/3/33"_s, {}, NotADate.arg(u"2027/3/33"_s)}}
                   : QList<TCase>{{u"1,234.5"_s, u"1234.5"_s, {}}, {u"abc"_s, {}, e.why}, {u"1。5"_s, {}, e.why}};
        for (const TCase &c : more)
            QTest::addRow("%s, typed %s", e.name, qPrintable(c.text))
                << QString::fromLatin1(e.name) << int(TWay::Keys) << c.text << c.taken << c.why;
    }
    QTest::newRow("lending quantity, typed abc")
        << u"lending quantity"_s << int(TWay::Keys) << u"abc"_s << QString()
        << u"第 1 行的 数量 不是有效的数字，请重新输入。"_s;
}

void TestTypedInput::enteredEveryWay()
{
    QFETCH(QString, editor);
    QFETCH(int, way);
    QFETCH(QString, text);
    QFETCH(QString, taken);
    QFETCH(QString, why);
    TMessageRecorder msgs;
    TSubject s = subject(editor);
    const auto gone = qScopeGuard([&] { s.remove(); });
    QVERIFY2(!s.no.isEmpty() || editor == u"find range"_s, qPrintable(msgs.Texts().join(u'|')));
    QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
    const QString before = s.before;
    s.focus();
    enter(TWay(way), text);
    if (QTest::currentTestFailed())
        return;
    s.leave();
    msgs.Clear();
    const bool done = s.save();
    if (!taken.isEmpty()) {
        // Done: at most the window's word of success.
        QVERIFY2(done && !msgs.Texts().join(u'|').contains(u"不是有效"_s), qPrintable(msgs.Texts().join(u'|')));
        QVERIFY2(sameNumber(s.value(), taken), qPrintable(s.value()));
        return;
    }
    // Refused: the text stays as entered, marked with the sentence as its tip,
    // the save (or search) refused in the same words, and nothing written.
    QVERIFY(!done || editor == u"find range"_s);
    QCOMPARE(msgs.Texts(), QStringList{why});
    QWidget *e = s.editor();
    QVERIFY(e);
    QCOMPARE(shownText(e), text);
    QCOMPARE(e->toolTip(), why);
    QCOMPARE(s.value(), before);
    // Esc puts the stored value back; the document is as it was.
    s.discard();
    QCOMPARE(s.value(), before);
}

// ---------------------------------------------------------------- opened and left

// A grid cell opened and left without a change stores nothing new, whatever
// it holds: a placeholder day (read as no date), a price with more decimals
// than the grid shows.
void TestTypedInput::editorOpenedAndLeft_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("before");
    QTest::addColumn<int>("leave");   // the key that leaves the cell
    QTest::newRow("date 1899-12-30, Enter") << u"M_JiaoH"_s << QVariant(u"1899-12-30"_s) << int(Qt::Key_Return);
    QTest::newRow("date 1900-01-01, Tab") << u"M_JiaoH"_s << QVariant(u"1900-01-01"_s) << int(Qt::Key_Tab);
    QTest::newRow("date 2026-12-30, Enter") << u"M_JiaoH"_s << QVariant(u"2026-12-30"_s) << int(Qt::Key_Return);
    QTest::newRow("no date, Tab") << u"M_JiaoH"_s << QVariant() << int(Qt::Key_Tab);
    QTest::newRow("quantity 0.12345, Enter") << u"M_SHL"_s << QVariant(0.12345) << int(Qt::Key_Return);
}

void TestTypedInput::editorOpenedAndLeft()
{
    QFETCH(QString, field);
    QFETCH(QVariant, before);
    QFETCH(int, leave);
    TMessageRecorder msgs;
    TSubject s = planCell(field, before);
    const auto gone = qScopeGuard([&] { s.remove(); });
    QVERIFY2(!s.no.isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    const QString stored = s.value();
    s.focus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(leave));
    QCoreApplication::processEvents();
    msgs.Clear();
    QVERIFY2(s.save(), qPrintable(msgs.Texts().join(u'|')));
    QCOMPARE(s.value(), stored);
}

// ---------------------------------------------------------------- the grid's paste

// The weekly plan's 粘贴 on a cell that is not being edited: the cell takes the
// text exactly as typing into it does; a refused text stays in the cell, marked,
// and 保存 is refused with the same sentence, nothing written.
void TestTypedInput::gridPaste_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("taken");   // the value stored; empty: refused
    QTest::addColumn<QString>("why");
    const QString qty = u"第 1 行的 生产数量 不是有效的数字，请重新输入。"_s;   // named as the clerk says it, not «生产数量 单位PCS»
    QTest::newRow("date, full-width") << u"M_JiaoH"_s << u"２０２７／２／５"_s << u"2027-02-05"_s << QString();
    QTest::newRow("date, impossible") << u"M_JiaoH"_s << u"2026/02/30"_s << QString()
                                      << NotADate.arg(u"2026/02/30"_s);
    QTest::newRow("number, full-width") << u"M_SHL"_s << u"１２"_s << u"12"_s << QString();
    QTest::newRow("number, grouped") << u"M_SHL"_s << u"1,234.5"_s << u"1234.5"_s << QString();
    QTest::newRow("number, letters") << u"M_SHL"_s << u"abc"_s << QString() << qty;
    QTest::newRow("number, exponent") << u"M_SHL"_s << u"1e3"_s << QString() << qty;
}

void TestTypedInput::gridPaste()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, taken);
    QFETCH(QString, why);
    TMessageRecorder msgs;
    TSubject s = planCell(field, field == u"M_SHL"_s ? QVariant(500) : QVariant(u"2026-12-30"_s));
    const auto gone = qScopeGuard([&] { s.remove(); });
    QVERIFY2(!s.no.isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    auto *w = static_cast<TM_ZhShChJH *>(s.window.get());
    TDBGridEh *g = w->DBGridEh1;
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, g->ModelColumn(g->ColumnByField(field))));
    QGuiApplication::clipboard()->setText(text);
    auto *paste = w->findChild<QAction *>(u"Patse"_s);
    QVERIFY(paste && paste->isEnabled());
    paste->trigger();
    QCoreApplication::processEvents();
    msgs.Clear();
    const bool done = s.save();
    if (!taken.isEmpty()) {
        QVERIFY2(done && !msgs.Texts().join(u'|').contains(u"不是有效"_s), qPrintable(msgs.Texts().join(u'|')));
        QVERIFY2(sameNumber(s.value(), taken), qPrintable(s.value()));
        return;
    }
    QVERIFY(!done);
    QCOMPARE(msgs.Texts(), QStringList{why});
    QWidget *e = QApplication::focusWidget();
    QVERIFY(e);
    QCOMPARE(shownText(e), text);
    QCOMPARE(e->toolTip(), why);
    QCOMPARE(s.value(), s.before.left(field == u"M_JiaoH"_s ? 10 : -1));
    s.discard();
    QCOMPARE(s.value(), s.before.left(field == u"M_JiaoH"_s ? 10 : -1));
}

// ---------------------------------------------------------------- a new line

// 新增行 (the weekly plan) and 增行 (a goods picked) put the cursor in the new
// line's first cell that takes typing and that the line does not fill itself:
// what is typed at once lands there, and nothing moves a column over.
void TestTypedInput::newLineTakesTheTyping_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("field");   // where the typing lands
    QTest::addColumn<QString>("typed");
    QTest::newRow("weekly plan, 新增行") << u"weekly plan"_s << u"M_DanHao"_s << u"1SC-2612-01"_s;
    // A goods picked fills the line's goods, prices and a default quantity of 1:
    // the clerk types the quantity first, over the default.
    QTest::newRow("purchase plan, 增行") << u"purchase plan"_s << u"shl"_s << u"12"_s;
    QTest::newRow("lending, 增行") << u"lending"_s << u"shl"_s << u"12"_s;
    QTest::newRow("consumables request, 增行") << u"consumables request"_s << u"DNU"_s << u"12"_s;
}

void TestTypedInput::newLineTakesTheTyping()
{
    QFETCH(QString, window);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    TMessageRecorder msgs;
    std::unique_ptr<QWidget> w;
    TDBGridEh *grid = nullptr;
    TClientDataSet *lines = nullptr;
    // The new line's values before the typing.
    auto pick = [](auto *doc, const QString &code) {
        WhenModal<Twlmain1>([code](Twlmain1 *picker) {
            QVERIFY(picker->Query()->Locate(u"bm"_s, code));
            picker->BtnSelectClick();
            picker->BtnExitClick();
        });
        doc->SpeedButton13Click();
    };
    if (window == u"weekly plan"_s) {
        auto *plan = new TM_ZhShChJH;
        w.reset(plan);
        plan->show();
        QVERIFY(QTest::qWaitForWindowExposed(plan));
        plan->SpeedButton1Click();
        grid = plan->DBGridEh1;
        lines = plan->Lines();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Insert);   // 新增行
    } else if (window == u"purchase plan"_s) {
        auto *doc = new Twdj_xsd;
        w.reset(doc);
        doc->show();
        doc->SpeedButton1Click();
        grid = doc->DBGridEh1;
        lines = doc->CDM;
        pick(doc, u"G1"_s);
    } else if (window == u"lending"_s) {
        auto *doc = new Twdj_jiechu;
        w.reset(doc);
        doc->show();
        doc->SpeedButton1Click();
        grid = doc->DBGridEh1;
        lines = doc->CDM;
        pick(doc, u"G1"_s);
    } else {
        auto *doc = new TwdjYHPSQ;
        w.reset(doc);
        doc->show();
        doc->SpeedButton1Click();
        grid = doc->DBGridEh1;
        lines = doc->CDD;
        pick(doc, u"Y001"_s);
    }
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCOMPARE(lines->RecordCount(), 1);
    // The window active again (the picker gone), the grid has the focus.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(grid));
    QCOMPARE(grid->Column(grid->GridColumn(grid->currentIndex().column())).FieldName, field);
    QVariantMap filled;
    for (const QString &f : lines->FieldNames())
        filled.insert(f, lines->Value(0, f));
    typeText(typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(lines->Value(0, field).toString(), typed);
    // Nothing the line held itself was typed over (its amounts follow the quantity).
    for (auto it = filled.cbegin(); it != filled.cend(); ++it)
        if (it.key() != field && !it.key().startsWith(u"jejs"_s) && !it.value().toString().isEmpty())
            QVERIFY2(lines->Value(0, it.key()) == it.value(), qPrintable(it.key()));
    if (auto *shell = dynamic_cast<TUnsavedInput *>(w.get()))
        shell->DiscardUnsavedInput();
    Q_UNUSED(msgs);
}

QTEST_MAIN(TestTypedInput)
#include "tst_typedinput.moc"
