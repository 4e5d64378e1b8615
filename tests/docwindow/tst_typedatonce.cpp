// Where a clerk's keys land in the windows with a line grid: typed at once
// after 增加 (and 编辑) they go into the first control the clerk fills by
// hand, never a read-only box; typed at once after 增行 into the new line's
// quantity where the line brings a default one, else its first cell the line
// does not fill itself. A goods picked while a cell holds a refused text
// leaves the next key in that cell. In the find dialogs Esc gives up a
// box's entry before it closes the dialog, and a dialog closed keeps no
// refused text. While a document is browsed its header boxes say why they
// take no typing; a key typed into a box or grid that takes none is refused
// in words at it. Real windows, the real goods picker, the
// application server on the suite's own database (SQLite, or PostgreSQL as
// tst_typedatonce_pg).

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/formregistry.h"
#include "core/datamodule.h"
#include "core/goodspick.h"
#include "core/gridtools.h"
#include "core/reportbridge.h"
#include "core/righttips.h"
#include "docwindow/headerform.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/gate/gateforms.h"
#include "facilities/utilities/facilitydoc.h"
#include "masterdata/Find_SHCH_List.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/numberbox.h"
#include "platform/grid/typedinput.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/typedkeys.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/transfer/wfind.h"
#include "purchasing/transfer/wtransfer.h"
#include "stock/wdanju_stock.h"
#include "stock/yhpdocwindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QHash>
#include <QLayout>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScopeGuard>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <functional>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace {

const QString Clerk = u"MG002"_s;

// The windows of the table, by class name.
const std::map<QString, std::function<TDocWindowShell *()>> &Windows()
{
    static const std::map<QString, std::function<TDocWindowShell *()>> windows{
        {u"Twdj_jhd"_s, [] { return new Twdj_jhd; }},
        {u"Twdj_thd"_s, [] { return new Twdj_thd; }},
        {u"Twdj_lld"_s, [] { return new Twdj_lld; }},
        {u"Twdj_xsd"_s, [] { return new Twdj_xsd; }},
        {u"TW_PO"_s, [] { return new TW_PO; }},
        {u"TW_QG"_s, [] { return new TW_QG; }},
        {u"Twdj_ruku"_s, [] { return new Twdj_ruku; }},
        {u"Twdj_chuku"_s, [] { return new Twdj_chuku; }},
        {u"Twdj_jiechu"_s, [] { return new Twdj_jiechu; }},
        {u"Twdj_cfd"_s, [] { return new Twdj_cfd; }},
        {u"TwdjYHPSQ"_s, [] { return new TwdjYHPSQ; }},
        {u"TwdjYHPRuKu"_s, [] { return new TwdjYHPRuKu; }},
        {u"TwdjYHPChuKu"_s, [] { return new TwdjYHPChuKu; }},
        {u"TW_SShe_SDian"_s, [] { return new TW_SShe_SDian; }},
        {u"TW_ChFDSh_GL"_s, [] { return new TW_ChFDSh_GL; }},
        {u"TM_ZhShChJH"_s, [] { return new TM_ZhShChJH; }},
        {u"TH_dj_lr"_s, [] { return new TH_dj_lr; }},
        {u"TM_ZhiZDan"_s, [] { return new TM_ZhiZDan; }},
        {u"TB_FXTiao"_s, [] { return new TB_FXTiao; }},
        {u"TFDDJ"_s, [] { return new TFDDJ; }},
        {u"TFDDJA"_s, [] { return new TFDDJA; }},
        {u"TE_YangBTong"_s, [] { return new TE_YangBTong; }},
    };
    return windows;
}

// The find dialogs of the table, each made over its window as the window makes it.
const std::map<QString, std::function<QDialog *(TDocWindowShell *)>> &FindDialogs()
{
    static const std::map<QString, std::function<QDialog *(TDocWindowShell *)>> dialogs{
        {u"TW_F_C"_s, [](TDocWindowShell *w) -> QDialog * { return new TW_F_C(static_cast<TW_PO *>(w)); }},
        {u"Twfind1"_s,
         [](TDocWindowShell *w) -> QDialog * {
             return new TPurchaseFindForm(PurchaseFind::Twfind1, static_cast<Twdj_jhd *>(w), w);
         }},
        {u"TW_F_QList"_s,
         [](TDocWindowShell *w) -> QDialog * {
             return new TTransferListForm(Transfer::Consts(PurchaseDocs::TTransferKind::OrderToReceipt), w);
         }},
        {u"TFind_SHCH"_s, [](TDocWindowShell *w) -> QDialog * { return new TFind_SHCH(w); }},
        {u"frmFindPublic"_s,
         [](TDocWindowShell *w) -> QDialog * {
             TDBGridEh *g = w->findChild<TDBGridEh *>();
             auto *d = new TfrmFindPublic(g->DataSet(), g, w);
             d->Fill();
             return d;
         }},
    };
    return dialogs;
}

// The widget the keys go to now, or the nearest of its own that carries a
// name (a date box's inner line edit: the date box).
QString focusName(const QWidget *window)
{
    for (const QWidget *w = QApplication::focusWidget(); w && w != window; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(u"qt_"_s))
            return w->objectName();
    return QApplication::focusWidget() ? u"<"_s + QApplication::focusWidget()->metaObject()->className() + u">"_s
                                       : u"<none>"_s;
}

// Keys as a clerk types them: each to the widget that has the focus then.
void type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY2(w, "a key typed with no control holding the focus");
        QTest::keyClick(w, c.toLatin1());
    }
}

// The text of the box with the focus (a line edit, a date box, a drop-down list).
QString focusText()
{
    QWidget *w = QApplication::focusWidget();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return s->text();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    return {};
}

// The lines grid of w (the one showing its dataset of lines).
TDBGridEh *linesGrid(QWidget *w)
{
    for (TDBGridEh *g : w->findChildren<TDBGridEh *>())
        if (g->isVisibleTo(w) && g->editTriggers() != QAbstractItemView::NoEditTriggers)
            return g;
    return nullptr;
}

// A line's value by field.
QVariant lineValue(TDBGridEh *g, int row, const QString &field)
{
    auto *ds = qobject_cast<TDataSet *>(g->DataSet());
    return ds ? ds->Value(row, field) : QVariant();
}

int lineCount(TDBGridEh *g)
{
    auto *ds = qobject_cast<TDataSet *>(g->DataSet());
    return ds ? ds->RecordCount() : -1;
}

QString currentField(TDBGridEh *g)
{
    const QModelIndex i = g->currentIndex();
    return i.isValid() ? g->Column(g->GridColumn(i.column())).FieldName : QString();
}

void showActive(QWidget *w)
{
    w->resize(1000, 560);
    w->show();
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// 增行: picks the first goods the picker lists (closing it), or the window's own new line
// (the weekly plan's 新增行).
void addLine(TDocWindowShell *w, bool picker)
{
    if (picker) {
        bool picked = false;
        WhenModal<Twlmain1>([&](Twlmain1 *p) {
            if (p->Query()->RecordCount() > 0) {
                p->Query()->SetRecNo(0);
                p->BtnSelectClick();
                picked = true;
            }
            p->BtnExitClick();
        });
        w->SpeedButton13->click();
        QVERIFY2(picked, "the picker listed no goods");
    } else if (auto *insert = w->findChild<QAction *>(u"NInsert"_s)) {
        insert->trigger();   // the weekly plan's 新增行
    } else {
        w->SpeedButton13->click();
    }
    // The window is active again, as the window manager makes it when the picker goes.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// The first pick box of w shown: a read-only name box filled by its "..." button.
QWidget *firstPickBox(QWidget *w)
{
    for (QLineEdit *e : w->findChildren<QLineEdit *>())
        if (e->isVisibleTo(w) && e->property("pickButton").isValid())
            return e;
    return nullptr;
}

// The box of w named for field (whatever the window's prefix).
QWidget *boxOfField(QWidget *w, const QString &field)
{
    for (QLineEdit *e : w->findChildren<QLineEdit *>())
        if (e->isVisibleTo(w) && e->objectName().endsWith(field, Qt::CaseInsensitive))
            return e;
    return nullptr;
}

// The boxes of w shown that take no typing now, as a click finds them.
QList<QWidget *> boxesTakingNothing(QWidget *w)
{
    QList<QWidget *> boxes;
    for (QWidget *c : w->findChildren<QWidget *>())
        if (c->isVisibleTo(w) && c->window() == w->window() && Shell::BoxTakingNothing(c) == c)
            boxes << c;
    return boxes;
}

// A box of w that takes typing (a plain line edit), to hold the focus before a click elsewhere.
QLineEdit *typingBox(QWidget *w)
{
    for (QLineEdit *e : w->findChildren<QLineEdit *>()) {
        QWidget *p = e->parentWidget();
        if (e->isVisibleTo(w) && e->isEnabled() && !e->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(p)
            && !qobject_cast<QComboBox *>(p) && !Shell::BoxTakingNothing(e) && e->window() == w->window()) {
            bool inGrid = false;
            for (QWidget *q = p; q && q != w; q = q->parentWidget())
                inGrid = inGrid || qobject_cast<QAbstractItemView *>(q);
            if (!inGrid)
                return e;
        }
    }
    return nullptr;
}

} // namespace

class TestTypedAtOnce : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // First: it needs windows with no document shown (the later tests save some).
    void nothingShownToActOn_data();
    void nothingShownToActOn();
    void printWithNothingShown_data();
    void printWithNothingShown();
    void keysLandAfterAddAndNewLine_data();
    void keysLandAfterAddAndNewLine();
    void goodsPickedBesideARefusedCell();
    void keysLandAfterEdit();
    void lockedControlsSayWhy_data();
    void lockedControlsSayWhy();
    void findDialogsGiveUpOnEsc_data();
    void findDialogsGiveUpOnEsc();
    void headerNumberBoxGivesUpOnEsc();
    void headerBoxesSayWhyWhileBrowsing_data();
    void headerBoxesSayWhyWhileBrowsing();
    void auditedDocumentSaysSo();
    void keysRefusedInWords_data();
    void keysRefusedInWords();
    void clickOnABoxThatTakesNothing_data();
    void clickOnABoxThatTakesNothing();
    void clickOnBoxesOfEveryWindow();
    void refusedDateGoesWithCancel();
    void auditedGatePassSaysSo();
    void tipsFollowRights_data();
    void tipsFollowRights();
    void groundsKeptInEveryState_data();
    void groundsKeptInEveryState();
    void viewOnlyClerkIsToldWhy_data();
    void viewOnlyClerkIsToldWhy();
    void addThenEscAsksNothing_data();
    void addThenEscAsksNothing();
    void pickBoxesSayHowToPick_data();
    void pickBoxesSayHowToPick();

private:
    QStringList m_windowIds;   // every window's function ID, the clerk's rights granted on each
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
};

void TestTypedAtOnce::initTestCase()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed({
        u"insert into wwl_user(bm,name,pass,Flat) values ('MG002','张三','123','N')"_s,
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y')"_s,
        u"insert into wwl_yuangong(ygid,name) values (1,'王经办')"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部')"_s,
    });
    QStringList ids;
    for (const TRow &r : TADOQuery::Fetch(fm_data->ADOMain, u"select F_ID from Wwl_dj"_s, {}).rows)
        ids << r.value(0).toString().trimmed();
    GrantRights(fm_data->ADOMain, Clerk, ids);
    m_windowIds = ids;
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Clerk, u"123"_s);
    SetTestClerk(Clerk, u"张三"_s, QDate::currentDate().toString(Qt::ISODate));
    for (const char *kind : {"GetJbrUserName", "GetBuMen", "GetGYSName"})
        RegisterFakePick(QLatin1String(kind));
    RegisterGoodsPicker();   // the real picker
    UseChineseLocale();
}

void TestTypedAtOnce::cleanupTestCase()
{
    GoodsPick::SetPickerOpener({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

void TestTypedAtOnce::cleanup()
{
    // A row that failed half-way leaves no box or picker open for the next.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog *>(w) && w->isVisible())
            w->close();
}

void TestTypedAtOnce::keysLandAfterAddAndNewLine_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("header");    // the control 增加 gives the focus
    QTest::addColumn<QString>("keys");      // typed at once after 增加 ...
    QTest::addColumn<QString>("shown");     // ... and what that control then shows
    QTest::addColumn<bool>("picker");       // 增行 opens the goods picker
    QTest::addColumn<QString>("cell");      // the field of the new line's cell the keys go to
    QTest::addColumn<QString>("stored");    // what "7" typed there and Enter store in it

    const QString date = u"2027/2/5"_s;
    const struct {
        const char *row, *window, *header;
        bool picker;
        const char *cell;
    } rows[] = {
        {"采购收货单", "Twdj_jhd", "DBDateTimeEditEh1", true, "shl"},
        {"采购退货单", "Twdj_thd", "DBDateTimeEditEh1", true, "shl"},
        {"采购订货单", "Twdj_lld", "DBDateTimeEditEh1", true, "shl"},
        {"采购计划单", "Twdj_xsd", "DBDateTimeEditEh1", true, "shl"},
        {"采购单", "TW_PO", "DateC_Ri", true, "shl"},
        {"请购单", "TW_QG", "DateQ_Ri", true, "DJ_SHL"},
        {"入库单", "Twdj_ruku", "DBDateTimeEditEh1", true, "shl"},
        {"出库单", "Twdj_chuku", "DBDateTimeEditEh1", true, "shl"},
        {"借出登记", "Twdj_jiechu", "DBDateTimeEditEh1", true, "shl"},
        {"次品登记", "Twdj_cfd", "DBDateTimeEditEh1", true, "shl"},
        {"易耗品请购单", "TwdjYHPSQ", "DBDateTime1", true, "DNU"},
        {"易耗品入库单", "TwdjYHPRuKu", "DBDateTime1", true, "DNU"},
        {"易耗品出库单", "TwdjYHPChuKu", "DBDateTime1", true, "DNU"},
        {"宿舍电水录入单", "TW_SShe_SDian", "DBDateTimeRQ", false, "F_Hao"},
        {"厂房电水录入单", "TW_ChFDSh_GL", "DBDateTimeRQ", false, "F_Hao"},
        {"周生产计划", "TM_ZhShChJH", "DBTOP_BUMEN", false, "M_DanHao"},
    };
    for (const auto &r : rows)
        QTest::newRow(r.row) << QString::fromLatin1(r.window) << QString::fromLatin1(r.header) << date << date
                             << r.picker << QString::fromLatin1(r.cell) << u"7"_s;
}

void TestTypedAtOnce::keysLandAfterAddAndNewLine()
{
    QFETCH(QString, window);
    QFETCH(QString, header);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(bool, picker);
    QFETCH(QString, cell);
    QFETCH(QString, stored);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());

    w->SpeedButton1->click();
    QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    QCOMPARE(focusName(w.get()), header);
    type(keys);
    QCOMPARE(focusText(), shown);

    if (cell.isEmpty())
        return;
    if (auto *qg = qobject_cast<TW_QG *>(w.get()))
        qg->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);   // its goods are asked for with the quantity to make
    addLine(w.get(), picker);
    TDBGridEh *g = linesGrid(w.get());
    QVERIFY(g);
    QTRY_VERIFY2(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()), qPrintable(focusName(w.get())));
    QCOMPARE(currentField(g), cell);
    type(u"7"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    const int row = g->CurrentSourceRow();
    QCOMPARE(lineValue(g, row >= 0 ? row : 0, cell).toString(), stored);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    w->SpeedButton6->click();   // 取消: nothing stored
}

// A quantity typed as "abc" stays in its cell, refused; 增行 picks a goods:
// the next key still lands in that cell (and mends it), never nowhere.
void TestTypedAtOnce::goodsPickedBesideARefusedCell()
{
    TMessageRecorder msgs;
    Twdj_jhd w;
    showActive(&w);
    w.SpeedButton1->click();
    addLine(&w, true);
    TDBGridEh *g = linesGrid(&w);
    QVERIFY(g);
    QTRY_VERIFY(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(currentField(g), u"shl"_s);
    type(u"abc"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY2(g->RefusedCellEditor(), "abc was taken as a quantity");

    addLine(&w, true);
    QTRY_COMPARE(QApplication::focusWidget(), g->RefusedCellEditor());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    type(u"5"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();   // the editor commits and closes
    QVERIFY(!g->RefusedCellEditor());
    QCOMPARE(lineValue(g, 0, u"shl"_s).toString(), u"5"_s);
    QCOMPARE(lineCount(g), 2);
    w.SpeedButton6->click();
}

// 编辑 of a stored receipt: keys typed at once land in its first header box
// that takes typing, as after 增加.
void TestTypedAtOnce::keysLandAfterEdit()
{
    m_prog->Seed({u"insert into wwl_jhd_top(jhbh,rq,zt,zf,user_name_bh,zdr) values "
                  "('JH26120001','2026-12-01','N','N','MG002','张三')"_s});
    TMessageRecorder msgs;
    Twdj_jhd w;
    showActive(&w);
    QCOMPARE(w.DocNo(), u"JH26120001"_s);
    w.SpeedButton2->click();
    QVERIFY2(w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    QCOMPARE(focusName(&w), u"DBDateTimeEditEh1"_s);
    type(u"2027/2/5"_s);
    QCOMPARE(focusText(), u"2027/2/5"_s);
    w.SpeedButton6->click();
}

// The controls that only show a value in every state: read-only, on the
// window's ground, never given the focus, and saying why in their tips.
void TestTypedAtOnce::lockedControlsSayWhy_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("why");
    const QString state = ShellTexts::StatusTip;
    for (const char *w : {"Twdj_jhd", "TW_PO", "TW_QG", "Twdj_ruku", "TwdjYHPRuKu", "TW_SShe_SDian"}) {
        const QString name = QLatin1String(w);
        const QString box = name == u"TwdjYHPRuKu"_s ? u"DBEditMZT"_s
                          : name == u"TW_SShe_SDian"_s ? u"DBEdit10"_s : u"EditStatus"_s;
        QTest::addRow("%s 状态", w) << name << box << state;
    }
}

void TestTypedAtOnce::lockedControlsSayWhy()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, why);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    for (bool editing : {false, true}) {
        if (editing)
            w->SpeedButton1->click();
        QCOMPARE(w->IsEditing(), editing);
        auto *box = w->findChild<QLineEdit *>(control);
        QVERIFY(box);
        QVERIFY(box->isReadOnly());
        // on a ground of its own, never the white of a box that takes typing
        QVERIFY(box->palette().color(QPalette::Base) != QApplication::palette(box).color(QPalette::Base));
        QCOMPARE(box->focusPolicy(), Qt::NoFocus);
        QCOMPARE(box->toolTip(), why);
    }
    w->SpeedButton6->click();
}

// Each find dialog: Esc in its date box holding a refused text puts the
// box's date back and the dialog stays; a dialog hidden (退出, 取消) with a
// refused text shows again without it; Esc with nothing to give up closes it.
void TestTypedAtOnce::findDialogsGiveUpOnEsc_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("dated");   // it has a date range
    QTest::newRow("采购单 查找") << u"TW_PO"_s << u"TW_F_C"_s << true;
    QTest::newRow("采购收货单 查找") << u"Twdj_jhd"_s << u"Twfind1"_s << true;
    QTest::newRow("采购收货单 转入订货单") << u"Twdj_jhd"_s << u"TW_F_QList"_s << true;
    QTest::newRow("生产单查询") << u"TW_QG"_s << u"TFind_SHCH"_s << true;
    QTest::newRow("数据查找") << u"Twdj_jhd"_s << u"frmFindPublic"_s << false;
}

void TestTypedAtOnce::findDialogsGiveUpOnEsc()
{
    QFETCH(QString, window);
    QFETCH(QString, dialog);
    QFETCH(bool, dated);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    QPointer<QDialog> d = FindDialogs().at(dialog)(w.get());
    const auto drop = qScopeGuard([&] { delete d.data(); });
    const auto showDialog = [&] {
        d->show();
        QApplication::setActiveWindow(d);
        QVERIFY(QTest::qWaitForWindowActive(d));
    };
    showDialog();
    if (dated) {
        TDateBox *box = nullptr;
        for (TDateBox *b : d->findChildren<TDateBox *>())
            if (!box && b->isVisibleTo(d))
                box = b;
        QVERIFY(box);
        QLineEdit *edit = box->findChild<QLineEdit *>();
        const QString before = edit->text();
        const auto refuse = [&] {
            box->setFocus();
            edit->selectAll();
            QTest::keyClicks(box, u"2026/13/45"_s);
            QVERIFY(!box->Settle());
            QVERIFY(TypedInput::FirstRefused(d));
        };
        refuse();
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(d && d->isVisible());
        QCOMPARE(edit->text(), before);
        QVERIFY(!TypedInput::FirstRefused(d));
        refuse();
        d->hide();
        QVERIFY(!TypedInput::FirstRefused(d));
        QCOMPARE(edit->text(), before);
        showDialog();
        box->setFocus();
    }
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus && d->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_Escape);
    QVERIFY(!d || !d->isVisible());
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
}

// A header's number box (采购单's 预交订金): Esc puts back the value it held
// as the clerk came in, a refused text's mark going with it; a number the
// entry ended with is its value from then on.
void TestTypedAtOnce::headerNumberBoxGivesUpOnEsc()
{
    TMessageRecorder msgs;
    TW_PO w;
    showActive(&w);
    w.SpeedButton1->click();
    QVERIFY2(w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    TNumberEdit *box = nullptr;
    for (TNumberEdit *n : w.findChildren<TNumberEdit *>())
        if (n->objectName().endsWith(u"Djin_Shl"_s))
            box = n;
    QVERIFY(box);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    const QString held = box->text();
    box->selectAll();
    QTest::keyClicks(box, u"12"_s);
    box->insert(u"x"_s);   // a text that is no number, as a paste brings it
    QVERIFY(!box->Settle());
    QVERIFY(TypedInput::FirstRefused(&w));
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(box->text(), held);
    QVERIFY(!TypedInput::FirstRefused(&w));
    QVERIFY(w.IsEditing());
    box->selectAll();
    QTest::keyClicks(box, u"30"_s);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, u"5"_s);
    QTest::keyClick(box, Qt::Key_Escape);
    QCOMPARE(box->text(), u"30"_s);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    w.SpeedButton6->click();
}

// A header box its panel locks while the document is browsed says so in its
// tip; 增加 gives it its own tip back (none), 取消 the browse tip again.
void TestTypedAtOnce::headerBoxesSayWhyWhileBrowsing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::newRow("采购收货单 供应厂商") << u"Twdj_jhd"_s << u"DBEditEh3"_s;
    QTest::newRow("采购收货单 日期") << u"Twdj_jhd"_s << u"DBDateTimeEditEh1"_s;
    QTest::newRow("采购单 日期") << u"TW_PO"_s << u"DateC_Ri"_s;
    QTest::newRow("请购单 日期") << u"TW_QG"_s << u"DateQ_Ri"_s;
    QTest::newRow("入库单 日期") << u"Twdj_ruku"_s << u"DBDateTimeEditEh1"_s;
    QTest::newRow("易耗品入库单 日期") << u"TwdjYHPRuKu"_s << u"DBDateTime1"_s;
    QTest::newRow("宿舍电水录入单 日期") << u"TW_SShe_SDian"_s << u"DBDateTimeRQ"_s;
}

void TestTypedAtOnce::headerBoxesSayWhyWhileBrowsing()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    auto *b = w->findChild<QWidget *>(box);
    QVERIFY(b);
    const QString browsing = w->DocNo().isEmpty() ? ShellTexts::BrowseEmptyTip : ShellTexts::BrowseTip;
    QVERIFY(!b->isEnabled());
    QCOMPARE(b->toolTip(), browsing);
    w->SpeedButton1->click();
    QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    QVERIFY(b->isEnabled());
    // its own tip back: a pick box says how it is filled, the others have none
    QCOMPARE(b->toolTip(), b->property("pickButton").isValid() ? HeaderTexts::PickTip : QString());
    // the state box keeps its own words in either state
    QCOMPARE(w->EditStatus->toolTip(), ShellTexts::StatusTip);
    w->SpeedButton6->click();
    QVERIFY(!w->IsEditing());
    QCOMPARE(b->toolTip(), w->DocNo().isEmpty() ? ShellTexts::BrowseEmptyTip : ShellTexts::BrowseTip);
    QCOMPARE(w->EditStatus->toolTip(), ShellTexts::StatusTip);
}

// An audited document shown: its header boxes say the audit forbids a
// change; the boxes locked for a reason of their own keep their own tips.
void TestTypedAtOnce::auditedDocumentSaysSo()
{
    m_prog->Seed({u"insert into wwl_jhd_top(jhbh,rq,zt,zf,user_name_bh,zdr) values "
                  "('JH26129901','2026-12-02','Y','N','MG002','张三')"_s});
    const auto drop = qScopeGuard([this] { m_prog->Seed({u"delete from wwl_jhd_top where jhbh='JH26129901'"_s}); });
    TMessageRecorder msgs;
    Twdj_jhd w;
    showActive(&w);
    QCOMPARE(w.DocNo(), u"JH26129901"_s);
    QCOMPARE(w.EditStatus->text(), ShellTexts::StatusAudited);
    for (const char *name : {"DBEditEh3", "DBDateTimeEditEh1"})
        QCOMPARE(w.findChild<QWidget *>(QLatin1String(name))->toolTip(), ShellTexts::AuditedTip);
    QCOMPARE(w.EditStatus->toolTip(), ShellTexts::StatusTip);
    QCOMPARE(w.findChild<QWidget *>(u"DBEdit1"_s)->toolTip(), QString());   // the number: disabled itself
    // a key typed into its lines says the same
    TDBGridEh *g = w.findChild<TDBGridEh *>(u"DBGridEh1"_s);
    QVERIFY(g);
    QCOMPARE(Shell::RefusedKeyWords(g), ShellTexts::AuditedTip);
    // the document before it, unaudited, is browsed
    w.SpeedButton8->click();
    QCOMPARE(w.EditStatus->text(), ShellTexts::StatusUnaudited);
    QCOMPARE(w.findChild<QWidget *>(u"DBEditEh3"_s)->toolTip(), ShellTexts::BrowseTip);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
}

// A key typed into the focused control: a box or cell that takes typing gets
// it; a read-only box, or lines browsed, refuse it in words at the control
// (its tip), and nothing changes.
void TestTypedAtOnce::keysRefusedInWords_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("editing");    // after 增加 (and 增行)
    QTest::addColumn<QString>("control"); // "": the lines grid; "grid:<field>": its cell of that field
    QTest::addColumn<QString>("words");   // the words shown; "": the key lands
    const QString lines;
    const QString browse = u"<browse>"_s;   // the browse tip, by whether a document is shown
    const QString shownOnly = u"这里只显示，不能输入。"_s;
    QTest::newRow("采购收货单 浏览 明细") << u"Twdj_jhd"_s << false << lines << browse;
    QTest::newRow("采购单 浏览 明细") << u"TW_PO"_s << false << lines << browse;
    QTest::newRow("请购单 浏览 明细") << u"TW_QG"_s << false << lines << browse;
    QTest::newRow("易耗品入库单 浏览 明细") << u"TwdjYHPRuKu"_s << false << lines << browse;
    QTest::newRow("宿舍电水录入单 浏览 明细") << u"TW_SShe_SDian"_s << false << lines << browse;
    const QString pick = u"点 ... 或双击选择，不能直接输入。"_s;
    QTest::newRow("采购收货单 增加 供应厂商") << u"Twdj_jhd"_s << true << u"DBEditEh3"_s << pick;
    QTest::newRow("易耗品出库单 增加 仓库") << u"TwdjYHPChuKu"_s << true << u"<pick>"_s << pick;
    QTest::newRow("借出登记 增加 经办人") << u"Twdj_jiechu"_s << true << u"<pick>"_s << pick;
    QTest::newRow("借出登记 增加 税率") << u"Twdj_jiechu"_s << true << u"<field>sblv"_s << QString();
    QTest::newRow("采购收货单 增加 汇率") << u"Twdj_jhd"_s << true << u"<field>bbru"_s << shownOnly;
    QTest::newRow("采购收货单 增加 日期") << u"Twdj_jhd"_s << true << u"DBDateTimeEditEh1"_s << QString();
    QTest::newRow("采购收货单 增行 数量") << u"Twdj_jhd"_s << true << lines << QString();
    QTest::newRow("采购收货单 增行 金额1") << u"Twdj_jhd"_s << true << u"grid:jejs"_s << u"金额1 不能在这里输入。"_s;
}

void TestTypedAtOnce::keysRefusedInWords()
{
    QFETCH(QString, window);
    QFETCH(bool, editing);
    QFETCH(QString, control);
    QFETCH(QString, words);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    if (words == u"<browse>"_s)
        words = w->DocNo().isEmpty() ? ShellTexts::BrowseEmptyTip : ShellTexts::BrowseTip;
    if (editing) {
        w->SpeedButton1->click();
        QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
        if (control.isEmpty() || control.startsWith(u"grid:"_s))
            addLine(w.get(), true);
    }
    const QString cellField = control.startsWith(u"grid:"_s) ? control.mid(5) : QString();
    QWidget *c = control.isEmpty() || !cellField.isEmpty() ? linesGrid(w.get()) : w->findChild<QWidget *>(control);
    if (control == u"<pick>"_s)
        c = firstPickBox(w.get());
    else if (control.startsWith(u"<field>"_s))
        c = boxOfField(w.get(), control.mid(7));
    if (!c)
        c = w->findChild<TDBGridEh *>();
    QVERIFY(c);
    QTRY_VERIFY(c->isVisible());
    QApplication::setActiveWindow(w.get());
    c->setFocus();
    QTRY_VERIFY(c->hasFocus() || c->isAncestorOf(QApplication::focusWidget()));
    if (auto *g = qobject_cast<TDBGridEh *>(c); g && !cellField.isEmpty()) {
        g->setCurrentIndex(g->model()->index(g->currentIndex().row(), g->ModelColumn(g->ColumnByField(cellField))));
        g->setFocus();
        QCOMPARE(currentField(g), cellField);
    }
    const QString before = focusText();
    QToolTip::hideText();
    QCoreApplication::processEvents();
    type(u"5"_s);
    if (words.isEmpty()) {
        QVERIFY2(!QToolTip::isVisible(), qPrintable(QToolTip::text()));
        if (c != QApplication::focusWidget() && c->isAncestorOf(QApplication::focusWidget())) {   // a cell's editor took the key
            QVERIFY(c->isAncestorOf(QApplication::focusWidget()));
            QCOMPARE(focusText(), u"5"_s);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            QVERIFY2(focusText() != before, qPrintable(before));
        }
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), words);
        QCOMPARE(focusText(), before);
    }
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    if (w->IsEditing())
        w->SpeedButton6->click();
}

// Every box of every window family that takes no typing, as the window is
// browsed and while a document is added: a click on it gives it the keys (or,
// greyed, keeps them from the box that had the focus) and says why at it; a
// key typed next says the same, and the box that held the focus before is
// as it was.
void TestTypedAtOnce::clickOnABoxThatTakesNothing_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("editing");
    for (const auto &[name, make] : Windows()) {
        QTest::addRow("%s 浏览", qPrintable(name)) << name << false;
        QTest::addRow("%s 增加", qPrintable(name)) << name << true;
    }
}

void TestTypedAtOnce::clickOnABoxThatTakesNothing()
{
    QFETCH(QString, window);
    QFETCH(bool, editing);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    if (editing) {
        w->SpeedButton1Click();
        QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    }
    const QList<QWidget *> boxes = boxesTakingNothing(w.get());
    QVERIFY(!boxes.isEmpty());
    QLineEdit *typing = editing ? typingBox(w.get()) : nullptr;
    QVERIFY(!editing || typing);
    for (QWidget *box : boxes) {
        const QString name = box->objectName();
        const QString why = Shell::WhyBoxTakesNothing(box);
        QVERIFY2(!why.isEmpty(), qPrintable(name));
        QString before;
        if (typing) {
            typing->setFocus();
            QTRY_VERIFY(typing->hasFocus());
            before = typing->text();
        }
        QToolTip::hideText();
        QCoreApplication::processEvents();
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(name + u": a click, no words"_s));
        QCOMPARE(QToolTip::text(), why);
        // The keys go to the box (or stand in for it), never to the box that had the focus.
        QWidget *focus = QApplication::focusWidget();
        QVERIFY2(focus && focus != typing, qPrintable(name));
        QToolTip::hideText();
        QCoreApplication::processEvents();
        QTest::keyClick(focus, 'x');
        QTRY_VERIFY2(QToolTip::isVisible(), qPrintable(name + u": a key, no words"_s));
        QCOMPARE(QToolTip::text(), why);
        if (typing)
            QCOMPARE(typing->text(), before);
    }
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    if (w->IsEditing())
        w->SpeedButton6Click();
}

// Every window of the menu as it opens (lists, reports, the system's windows,
// the documents): a click and a key on each box of it that takes nothing say
// why at the box.
void TestTypedAtOnce::clickOnBoxesOfEveryWindow()
{
    TMessageRecorder msgs;
    RegisterAllForms();
    TWFmmain main;
    main.resize(1000, 560);
    main.show();
    QApplication::setActiveWindow(&main);
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QStringList faults;
    int boxes = 0;
    for (const QString &name : RegisteredFormClasses()) {
        const auto kind = FormClassKind(name);
        if (kind != TFormKind::MdiMax && kind != TFormKind::MdiOwnSize)
            continue;
        QWidget *w = nullptr;
        try {
            w = OpenForm(name);
        } catch (...) {
        }
        QMdiSubWindow *frame = FormInstanceFrame(name);
        if (!w || !frame)
            continue;
        QCoreApplication::processEvents();
        for (QWidget *box : boxesTakingNothing(w)) {
            ++boxes;
            const QString why = Shell::WhyBoxTakesNothing(box);
            const QString where = name + u' ' + box->objectName() + u": "_s;
            QToolTip::hideText();
            QCoreApplication::processEvents();
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000) || QToolTip::text() != why) {
                faults << where + u"a click says «"_s + QToolTip::text() + u"»"_s;
                continue;
            }
            QToolTip::hideText();
            QCoreApplication::processEvents();
            if (QWidget *focus = QApplication::focusWidget())
                QTest::keyClick(focus, 'x');
            if (!QTest::qWaitFor([] { return QToolTip::isVisible(); }, 1000) || QToolTip::text() != why)
                faults << where + u"a key says «"_s + QToolTip::text() + u"»"_s;
        }
        frame->close();
        QCoreApplication::processEvents();
    }
    QVERIFY(boxes > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

// 编辑, 作废 and 删除 with no document shown say so in words in every window
// family (as «没有您要编辑的记录» does); so does 停止发电 with no run listed.
void TestTypedAtOnce::nothingShownToActOn_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("words");
    for (const auto &[name, make] : Windows()) {
        QTest::addRow("%s 编辑", qPrintable(name)) << name << u"编辑"_s << u"没有您要编辑的记录"_s;
        QTest::addRow("%s 作废", qPrintable(name)) << name << u"作废"_s << u"没有您要作废的记录"_s;
        QTest::addRow("%s 删除", qPrintable(name)) << name << u"删除"_s << u"没有您要删除记录"_s;
    }
    QTest::newRow("TFDDJ 停止发电") << u"TFDDJ"_s << u"停止发电"_s << u"没有您要停止发电的记录"_s;
    // At either end of the list, and with none at all, the walk stays silent.
    for (const auto &[name, make] : Windows()) {
        QTest::addRow("%s 前单", qPrintable(name)) << name << u"前单"_s << QString();
        QTest::addRow("%s 后单", qPrintable(name)) << name << u"后单"_s << QString();
    }
}

void TestTypedAtOnce::nothingShownToActOn()
{
    QFETCH(QString, window);
    QFETCH(QString, action);
    QFETCH(QString, words);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    QVERIFY2(w->DocNo().isEmpty(), qPrintable(w->DocNo()));
    // The window's own button for the action, as the clerk clicks it.
    static const QHash<QString, int> gateActs{{u"编辑"_s, ActEdit},   {u"作废"_s, ActVoid}, {u"删除"_s, ActDelete},
                                              {u"停止发电"_s, TFDDJ::ActStop}, {u"前单"_s, ActPrev}, {u"后单"_s, ActNext}};
    static const QHash<QString, QToolButton *TDocWindowShell::*> shellButtons{
        {u"编辑"_s, &TDocWindowShell::SpeedButton2}, {u"作废"_s, &TDocWindowShell::SpeedButton3},
        {u"删除"_s, &TDocWindowShell::SpeedButton4}, {u"前单"_s, &TDocWindowShell::SpeedButton8},
        {u"后单"_s, &TDocWindowShell::SpeedButton9}};
    // A walk's button may be greyed with nothing to walk to: silent as well.
    const bool walk = words.isEmpty();
    if (auto *gate = qobject_cast<TGateWindow *>(w.get())) {
        QAction *a = gate->Button(gateActs.value(action));
        if (!a || !a->isVisible())
            QSKIP("the window has no such button");
        QVERIFY(walk || a->isEnabled());
        a->trigger();
    } else {
        QToolButton *b = w.get()->*shellButtons.value(action);
        if (!b || !b->isVisibleTo(w.get()))
            QSKIP("the window has no such button");
        QVERIFY(walk || b->isEnabled());
        b->click();
    }
    if (walk)
        QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    else
        QVERIFY2(msgs.Texts().size() == 1 && msgs.Texts().first().startsWith(words),
                 qPrintable(msgs.Texts().join(u'|')));
    QVERIFY(!w->IsEditing());
}

// 打印 with no document shown says so in words in every window, and makes
// no print job: no blank form.
void TestTypedAtOnce::printWithNothingShown_data()
{
    QTest::addColumn<QString>("window");
    for (const auto &[name, make] : Windows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestTypedAtOnce::printWithNothingShown()
{
    QFETCH(QString, window);
    int jobs = 0;
    SetReportOutputHook([&jobs](const Report::Job &) {
        ++jobs;
        return true;
    });
    const auto unhook = qScopeGuard([] { SetReportOutputHook({}); });
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    QVERIFY2(w->DocNo().isEmpty(), qPrintable(w->DocNo()));
    // The print menu's previews and its direct print, or the window's own 打印.
    QList<QAction *> prints;
    if (w->SpeedButton11 && w->SpeedButton11->isVisibleTo(w.get()))
        for (QAction *a : {w->NPrA, w->NPrB, w->NPrC})
            if (a && a->isVisible())
                prints << a;
    if (prints.isEmpty() && !w->SpeedButton11)
        for (QAction *a : w->findChildren<QAction *>())
            if (a->text().remove(u'&').trimmed().startsWith(u"打印"_s) && a->isVisible())
                prints << a;
    if (prints.isEmpty())
        QSKIP("the window prints nothing");
    for (QAction *a : prints) {
        msgs.Clear();
        a->trigger();
        QVERIFY2(msgs.Texts().size() == 1 && msgs.Texts().first().contains(u"打印"_s)
                     && msgs.Texts().first().startsWith(u"没有"_s),
                 qPrintable(a->text() + u": "_s + msgs.Texts().join(u'|')));
    }
    QCOMPARE(jobs, 0);
}

// 采购单: a date refused in 采购日期 (marked red, why in its tip) goes with
// 取消: the box shows its date again, unmarked.
void TestTypedAtOnce::refusedDateGoesWithCancel()
{
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(u"TW_PO"_s)());
    showActive(w.get());
    w->SpeedButton1Click();
    QVERIFY(w->IsEditing());
    auto *box = w->findChild<QDateEdit *>(u"DateC_Ri"_s);
    QVERIFY(box);
    auto *text = box->findChild<QLineEdit *>();
    QVERIFY(text);
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    type(u"xx"_s);
    QCOMPARE(text->text(), u"xx"_s);
    TTypedInput *typed = TypedInput::Of(box);
    QVERIFY(typed);
    QVERIFY(!typed->Settle());
    const QString refusal = typed->Refusal();
    QVERIFY(!refusal.isEmpty());
    QCOMPARE(box->toolTip(), refusal);
    w->SpeedButton6Click();
    QVERIFY(!w->IsEditing());
    QCOMPARE(typed->Refusal(), QString());
    QVERIFY2(box->toolTip() != refusal, qPrintable(box->toolTip()));
    QVERIFY(text->text() != u"xx"_s);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
}

// An audited gate pass shown: its boxes say the audit forbids a change (never
// «浏览状态：点击 编辑 后修改。», which 编辑 would then refuse).
void TestTypedAtOnce::auditedGatePassSaysSo()
{
    m_prog->Seed({u"insert into B_Fandxingtiao(B_NO,RQ,ChePai,bumen,jbr,zt,zf,F_Tong) values "
                  "('FX26120001','2026-12-02','粤B 123','行政部','张三','Y','N','N')"_s});
    const auto drop = qScopeGuard([this] { m_prog->Seed({u"delete from B_Fandxingtiao"_s}); });
    TMessageRecorder msgs;
    TB_FXTiao w;
    showActive(&w);
    QCOMPARE(w.DocNo(), u"FX26120001"_s);
    QCOMPARE(w.EditStatus->text(), ShellTexts::StatusAudited);
    int locked = 0;
    for (QWidget *box : boxesTakingNothing(&w)) {
        if (box == w.EditStatus)
            continue;
        const QString why = Shell::WhyBoxTakesNothing(box);
        QVERIFY2(why != ShellTexts::BrowseTip, qPrintable(box->objectName()));
        locked += why == ShellTexts::AuditedTip;
    }
    QVERIFY(locked > 3);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
}

// A clerk whose rights refuse 增加 and 编辑: a browsed box never invites the
// action 增加 or 编辑 would refuse; it says there is only looking.
void TestTypedAtOnce::tipsFollowRights_data()
{
    headerBoxesSayWhyWhileBrowsing_data();
}

void TestTypedAtOnce::tipsFollowRights()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    m_prog->Seed({u"insert into wwl_jhd_top(jhbh,rq,zt,zf,user_name_bh,zdr) values "
                  "('JH26129902','2026-12-02','N','N','MG002','张三')"_s});
    GrantRights(fm_data->ADOMain, Clerk, m_windowIds, u"NNYYYYYYYY"_s);
    const auto restore = qScopeGuard([this] {
        GrantRights(fm_data->ADOMain, Clerk, m_windowIds);
        m_prog->Seed({u"delete from wwl_jhd_top where jhbh='JH26129902'"_s});
    });
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    if (window == u"Twdj_jhd"_s)
        QCOMPARE(w->DocNo(), u"JH26129902"_s);
    auto *b = w->findChild<QWidget *>(box);
    QVERIFY(b);
    const bool none = w->DocNo().isEmpty();
    QCOMPARE(b->toolTip(), none ? ShellTexts::BrowseNoAddTip : ShellTexts::BrowseNoEditTip);
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    // The tip told the truth: the action it no longer invites is refused.
    (none ? w->SpeedButton1 : w->SpeedButton2)->click();
    QVERIFY(!w->IsEditing());
    QVERIFY2(msgs.Texts().size() == 1, qPrintable(msgs.Texts().join(u'|')));
}

// The grounds the windows give their boxes hold in every state: the state box
// cream, 借出登记's 汇率 and 税率 in the info colour (the tax rate typed, the
// rate picked), browsed, added and after 取消.
void TestTypedAtOnce::groundsKeptInEveryState_data()
{
    QTest::addColumn<QString>("window");
    for (const auto &[name, make] : Windows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestTypedAtOnce::groundsKeptInEveryState()
{
    QFETCH(QString, window);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    QList<std::pair<QWidget *, QColor>> grounds;
    if (w->EditStatus && w->EditStatus->isVisibleTo(w.get()))
        grounds.append({w->EditStatus, ShellTexts::StatusGround});
    if (window == u"Twdj_jiechu"_s) {
        for (const QString &field : {u"bbru"_s, u"sblv"_s})
            grounds.append({boxOfField(w.get(), field), ShellTexts::InfoGround});
    }
    if (grounds.isEmpty())
        QSKIP("the window shows no state box");
    auto check = [&](const char *when) {
        for (const auto &[box, ground] : grounds) {
            QVERIFY2(box, when);
            const QColor shown = box->palette().color(QPalette::Base);
            QVERIFY2(shown == ground,
                     qPrintable(u"%1 %2: %3"_s.arg(QLatin1String(when), box->objectName(), shown.name())));
        }
    };
    check("浏览");
    if (qobject_cast<TGateWindow *>(w.get()) || !w->SpeedButton1 || !w->SpeedButton1->isVisibleTo(w.get()))
        return;   // the gate's entries start with dialogs of their own
    w->SpeedButton1->click();
    QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    check("增加");
    w->SpeedButton6->click();
    QVERIFY(!w->IsEditing());
    check("取消");
}

// A view-only clerk: each action her rights refuse says why in its tip
// before she clicks (增加, 编辑, 作废, 删除, 审核, 打印), and a click gets the
// window's refusal; nothing begins.
void TestTypedAtOnce::viewOnlyClerkIsToldWhy_data()
{
    QTest::addColumn<QString>("window");
    for (const auto &[name, make] : Windows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestTypedAtOnce::viewOnlyClerkIsToldWhy()
{
    QFETCH(QString, window);
    GrantRights(fm_data->ADOMain, Clerk, m_windowIds, u"NNNNNNNNNY"_s);
    const auto restore = qScopeGuard([this] { GrantRights(fm_data->ADOMain, Clerk, m_windowIds); });
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    struct TAction {
        QString right;
        QObject *control;
    };
    QList<TAction> actions;
    if (auto *gate = qobject_cast<TGateWindow *>(w.get())) {
        if (gate->Consts().KindId != gate->Consts().FuncId)
            QSKIP("the kind is worked on under another function's rights");
        for (const auto &[act, right] : {std::pair{int(ActAdd), u"增加"_s}, std::pair{int(ActEdit), u"编辑"_s},
                                         std::pair{int(ActVoid), u"作废"_s}, std::pair{int(ActDelete), u"删除"_s},
                                         std::pair{int(ActAudit), u"审核"_s}})
            if (QAction *a = gate->Button(act); a && a->isVisible())
                actions.append({right, a});
    } else {
        for (const auto &[b, right] : {std::pair{w->SpeedButton1, u"增加"_s}, std::pair{w->SpeedButton2, u"编辑"_s},
                                       std::pair{w->SpeedButton3, u"作废"_s}, std::pair{w->SpeedButton4, u"删除"_s},
                                       std::pair{w->SpeedButton10, u"审核"_s}, std::pair{w->SpeedButton11, u"打印"_s}})
            if (b && b->isVisibleTo(w.get()))
                actions.append({right, b});
    }
    QVERIFY(!actions.isEmpty());
    for (const TAction &a : actions) {
        const QString tip = a.control->property("toolTip").toString();
        QVERIFY2(tip == Shell::NoRightReason(a.right), qPrintable(a.right + u": "_s + tip));
    }
    // The tip told the truth: 增加 is refused in the window's words.
    if (auto *b = qobject_cast<QToolButton *>(actions.first().control))
        b->click();
    else
        static_cast<QAction *>(actions.first().control)->trigger();
    QVERIFY(!w->IsEditing());
    QVERIFY2(msgs.Texts().size() == 1 && msgs.Texts().first().contains(u"权限"_s),
             qPrintable(msgs.Texts().join(u'|')));
}

// 增加, then Esc (or the window closed) with nothing typed: the new document
// goes without a question; with a key typed, the window asks.
void TestTypedAtOnce::addThenEscAsksNothing_data()
{
    QTest::addColumn<QString>("window");
    for (const auto &[name, make] : Windows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestTypedAtOnce::addThenEscAsksNothing()
{
    QFETCH(QString, window);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    if (auto *gate = qobject_cast<TGateWindow *>(w.get())) {
        QAction *add = gate->Button(ActAdd);
        if (!add || !add->isVisible())
            QSKIP("the window adds nothing");
        add->trigger();
    } else {
        if (!w->SpeedButton1 || !w->SpeedButton1->isVisibleTo(w.get()))
            QSKIP("the window adds nothing");
        w->SpeedButton1->click();
    }
    QVERIFY2(w->IsEditing(), qPrintable(msgs.Texts().join(u'|')));
    msgs.Clear();
    QVERIFY2(!w->HasUnsavedInput(), "增加 alone asks before closing");
    QVERIFY(MayCloseWindow(w.get()));
    QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
    QLineEdit *box = typingBox(w.get());
    if (!box)
        return;
    box->setFocus();
    QTest::keyClicks(box, u"7"_s);
    QVERIFY2(w->HasUnsavedInput(), qPrintable(box->objectName()));
}

// Every pick box (a read-only box filled by its "..." button) says how to
// pick, while a document is being added: at a key typed into it and in its tip.
void TestTypedAtOnce::pickBoxesSayHowToPick_data()
{
    QTest::addColumn<QString>("window");
    for (const auto &[name, make] : Windows())
        QTest::newRow(qPrintable(name)) << name;
}

void TestTypedAtOnce::pickBoxesSayHowToPick()
{
    QFETCH(QString, window);
    TMessageRecorder msgs;
    std::unique_ptr<TDocWindowShell> w(Windows().at(window)());
    showActive(w.get());
    if (auto *gate = qobject_cast<TGateWindow *>(w.get())) {
        if (QAction *add = gate->Button(ActAdd); add && add->isVisible())
            add->trigger();
    } else if (w->SpeedButton1 && w->SpeedButton1->isVisibleTo(w.get())) {
        w->SpeedButton1->click();
    }
    if (!w->IsEditing())
        QSKIP("the window adds nothing");
    int boxes = 0;
    QStringList faults;
    for (QToolButton *dots : w->findChildren<QToolButton *>()) {
        if (dots->text() != u"..."_s || !dots->isVisibleTo(w.get()) || !dots->isEnabled())
            continue;
        // The box the button fills, in the button's row: the one that names
        // it as its pick button, else the nearest before it (a box between,
        // such as 汇率 after 币别, only shows what the pick filled in).
        QWidget *row = dots->parentWidget();
        QLineEdit *beside = nullptr;
        if (QLayout *l = row ? row->layout() : nullptr) {
            for (int i = l->indexOf(dots) - 1; i >= 0; --i) {
                auto *box = qobject_cast<QLineEdit *>(l->itemAt(i)->widget());
                if (!box)
                    continue;
                if (!beside || box->property("pickButton").value<QObject *>() == dots)
                    beside = box;
            }
            if (beside && beside->property("pickButton").isValid()
                && beside->property("pickButton").value<QObject *>() != dots)
                beside = nullptr;
        }
        if (!beside || !beside->isReadOnly() || !beside->isVisibleTo(w.get()) || !beside->isEnabled())
            continue;
        ++boxes;
        const QString why = Shell::WhyBoxTakesNothing(beside);
        if (why != HeaderTexts::PickTip)
            faults << beside->objectName() + u": "_s + why;
    }
    if (!boxes)
        QSKIP("the window has no pick box");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

QTEST_MAIN(TestTypedAtOnce)
#include "tst_typedatonce.moc"
