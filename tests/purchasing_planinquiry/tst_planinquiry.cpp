// The purchase plan and inquiry windows: a plan through its life, the refusal
// matrix on the state the database holds at the click, amounts with the
// discount, lines refused at save, the find dialogs Twfind7 and Twfind8, the
// transfer of plan lines into an inquiry, and one chain from a plan to a return
// with every open quantity read back after each step.

#include "core/closeguard.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/reportbridge.h"
#include "mdihost.h"
#include "planinquirytest.h"
#include "platform/grid/dbgrideh.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/transfer/wfind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

using namespace PlanTest;
using namespace Qt::StringLiterals;
using PurchaseDocs::TTransferKind;

// Declared by hand instead of through a header, so a changed signature shows up only at link time.
// Two tests below call it in the same process, so registering the same classes twice has to be
// harmless.
void RegisterPurchaseChainForms();

namespace {

// Seeded documents carry these literal numbers. A document saved through a window gets its number
// from the program instead, and the tests then ask EngineNo for it.
const QString PlanNo = u"JH24050001"_s;
const QString Plan2No = u"JH24050002"_s;
const QString InquiryNo = u"XJ24050001"_s;

QString state(const QString &top, const QString &no)
{
    // The table name is spliced in because an SQL placeholder can stand only for a value; the
    // document number is bound. The state is read from the database rather than from a window, so
    // it shows what was really stored.
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, u"select zt,zf from %1 where jhbh=:no"_s.arg(top),
                                           {{u"no"_s, no}});
    // A missing header gives a word of its own, so a test can tell a deleted document from a void
    // one, which would read "zt=N zf=Y".
    if (rs.rows.isEmpty())
        return u"gone"_s;
    return u"zt=%1 zf=%2"_s.arg(rs.rows[0][0].toString(), rs.rows[0][1].toString());
}

// A plan line's tracking: "JHSHL LLFalt LLFalt2".
QString planLine(const QString &no, int dno)
{
    // Bound to the plan's line table, because the result has both completion flags: LLFalt goes
    // with inquiries and LLFalt2 with orders. "4 0 0" reads as 4 taken and complete for neither.
    const TResultSet rs = TADOQuery::Fetch(
        fm_data->ADOMain, u"select JHSHL,LLFalt,LLFalt2 from wwl_xsd_main where jhbh=:no and DNo=:dno"_s,
        {{u"no"_s, no}, {u"dno"_s, QString::number(dno)}});
    if (rs.rows.isEmpty())
        return u"none"_s;
    const TRow &r = rs.rows[0];
    // Format 'g' with 15 digits prints a whole quantity without decimals, so 10.0 compares as
    // "10". A null quantity comes out as 0.
    return u"%1 %2 %3"_s.arg(QString::number(r[0].toDouble(), 'g', 15), r[1].toString(), r[2].toString());
}

// A header's two completion flags: "Falt Falt2".
QString flags(const QString &top, const QString &no)
{
    // On a plan the first flag stands for inquiries and the second for orders, so "T F" is a plan
    // wholly inquired but still open for orders.
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, u"select Falt,Falt2 from %1 where jhbh=:no"_s.arg(top),
                                           {{u"no"_s, no}});
    return rs.rows.isEmpty() ? u"none"_s : rs.rows[0][0].toString() + u' ' + rs.rows[0][1].toString();
}

// Any line's tracked quantity and flag: "JHSHL LLFalt".
QString tracked(const QString &main, const QString &no, int dno)
{
    // Takes the line table as a parameter and leaves LLFalt2 out, so the chain test can use it for
    // order and receipt lines, while planLine serves the plan.
    const TResultSet rs =
        TADOQuery::Fetch(fm_data->ADOMain, u"select JHSHL,LLFalt from %1 where jhbh=:no and DNo=:dno"_s.arg(main),
                         {{u"no"_s, no}, {u"dno"_s, QString::number(dno)}});
    if (rs.rows.isEmpty())
        return u"none"_s;
    return QString::number(rs.rows[0][0].toDouble(), 'g', 15) + u' ' + rs.rows[0][1].toString();
}

// The summed quantity of the non-void lines of `main` taken from a line.
double takenFrom(const QString &top, const QString &main, const QString &no, int dno)
{
    // Adds up the takings from the taking documents themselves, as a check on the JHSHL counter
    // kept in the source line. The inner coalesce counts a header with a null zf as not void; the
    // outer one turns the sum over no rows into 0.
    return Num(u"select coalesce(sum(d.shl),0) from %1 d join %2 c on c.jhbh=d.jhbh "
               "where coalesce(c.zf,'')<>'Y' and d.lldNo=:no and d.LDNo=:dno"_s.arg(main, top),
               {{u"no"_s, no}, {u"dno"_s, QString::number(dno)}});
}

// A document's lines as "DNo:bm:shl", in line order.
QString lineList(const QString &main, const QString &no)
{
    const TResultSet rs = TADOQuery::Fetch(
        fm_data->ADOMain, u"select DNo,bm,shl from %1 where jhbh=:no order by DNo"_s.arg(main), {{u"no"_s, no}});
    QStringList out;
    // Joined with blanks, two lines read "1:G1:2 2:G2:1". A document without lines gives an empty
    // string.
    for (const TRow &r : rs.rows)
        out << r[0].toString() + u':' + r[1].toString() + u':' + QString::number(r[2].toDouble(), 'g', 15);
    return out.join(u' ');
}

// Enters a value through the grid's model with the edit role, the way a cell editor does, so the
// window reacts as it does to typing. CDM->SetValue writes to the dataset without passing the
// grid. The result is false when the model refuses the value, which callers check with QVERIFY.
bool typeInto(TPurchaseDocWindow &w, int row, const QString &field, const QVariant &value)
{
    // The dataset's field index serves as the model column, so the model has to present the fields
    // in dataset order, whatever columns the grid displays.
    QAbstractItemModel *m = w.DBGridEh1->model();
    return m->setData(m->index(row, w.CDM->FieldIndex(field)), value, Qt::EditRole);
}

// The find button must return without waiting for the dialog, since the search for it comes
// straight afterwards. The last child found is taken as the one just opened; null means that none
// appeared.
TPurchaseFindForm *openFind(TPurchaseDocWindow &w)
{
    w.SpeedButton7Click();
    const auto dialogs = w.findChildren<TPurchaseFindForm *>();
    return dialogs.isEmpty() ? nullptr : dialogs.last();
}

} // namespace

// Qt Test runs the private slots in order and calls a test once for each row of its "_data" slot.
// Tests that work on the database declare their TPlanProgram before any window, so the windows are
// destroyed first, while the program and its database are still there.
class TestPlanInquiry : public QObject {
    Q_OBJECT

private slots:
    void registration()
    {
        RegisterPurchaseChainForms();
        for (const QString &c : {u"Twdj_xsd"_s, u"Twdj_xsthd"_s}) {
            // QVERIFY leaves the test on failure, so the dereference on the next line is reached
            // only for a registered class.
            QVERIFY(FormClassRegistered(c));
            QCOMPARE(*FormClassKind(c), TFormKind::MdiMax);
        }
    }

    // The menu items open the windows through the rights gate, once each.
    void opensThroughTheRightsGate()
    {
        // Has to exist before any form opens, because it sets up the database and the rights of
        // the user who is logged in.
        TPlanProgram p;
        RegisterPurchaseChainForms();
        TTestMdiHost host(QSize(1024, 600));
        TMessageRecorder msgs;
        // Must follow the TPlanProgram constructor, which already granted 5004 to Maker. Only the
        // inquiry is narrowed, so the plan can still be opened below.
        Grant(p, Maker, 5004, u"NYYYYYYYYY"_s);   // no view right of the inquiry
        QVERIFY(!OpenFormGated(5004, u"Twdj_xsthd"_s));
        QCOMPARE(msgs.Texts(), QStringList{u" 对不起，您没有查看权限，请联系管理员，谢谢！"_s});
        QWidget *plan = OpenFormGated(5003, u"Twdj_xsd"_s);
        QVERIFY(qobject_cast<Twdj_xsd *>(plan));
        // A second opening must return the very same widget, not another window of the class.
        QCOMPARE(OpenFormGated(5003, u"Twdj_xsd"_s), plan);
        QCOMPARE(plan->windowTitle(), u"采购计划单(ID.5003)"_s);
        // Closes the frame around the form, the way a user does. The form itself is deleted only
        // through a posted event.
        FormInstanceFrame(u"Twdj_xsd"_s)->close();
        // No event loop runs here, so the deferred deletion has to be carried out by hand. Without
        // this line the closed form would still exist when the next check looks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FormInstance(u"Twdj_xsd"_s), nullptr);
        // The window was the receiver for picked plan goods; once gone, it must not stay behind as
        // a dangling pointer.
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Plan), nullptr);
        // The host is a local of this test, so it is taken out of use before it goes out of scope.
        SetFormHost(nullptr);
    }

    // ------------------------------------------------------------ a plan's life

    void planThroughItsLife()
    {
        TPlanProgram p;
        // Written before the window exists, and with ids of 2, because AddDocument later picks
        // entries with id 1. That way the checks can tell a remembered default from a picked
        // value.
        WriteBaoBiaoConfig(u"2"_s, u"2"_s, u"2"_s, u"5003"_s);   // the last save's defaults
        TMessageRecorder msgs;
        Twdj_xsd w;
        w.show();
        QCOMPARE(w.windowTitle(), u"采购计划单(ID.5003)"_s);
        QVERIFY(w.DocNo().isEmpty());
        QVERIFY(w.EditStatus->text().isEmpty());
        // The registry holds a pointer to the TGoodsReceiver base. The cast gives both sides of
        // the comparison the same type and lets the compiler adjust the address for that base.
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Plan), static_cast<TGoodsReceiver *>(&w));
        // The plan's own header: two completion boxes, no source, no bottom panel.
        QCOMPARE(w.DBCheckBoxEh1->text(), u"已做清采购询价"_s);
        // The second box is optional: the inquiry window leaves this pointer null, so it is
        // checked before it is used.
        QVERIFY(w.DBCheckBoxEh2);
        QCOMPARE(w.DBCheckBoxEh2->text(), u"已做清采购订货"_s);
        QVERIFY(!w.LabelZRDH->isVisible() && !w.DBEditEh2->isVisible() && !w.BitBtn4->isVisible());
        QVERIFY(!w.PaneDiBu->isVisible());
        QCOMPARE(w.DBGridEh1->Column(w.DBGridEh1->ColumnByField(u"shl"_s)).Title, u"计划数量"_s);
        // A result of -1 means that the grid has no column for the field. A plan is the start of
        // the chain and shows no source number.
        QCOMPARE(w.DBGridEh1->ColumnByField(u"lldNO"_s), -1);
        QCOMPARE(w.DBGridEh1->Column(w.DBGridEh1->ColumnByField(u"JHSHL"_s)).Title, u"订货数量"_s);

        // Nothing shown: edit, void and delete name the missing record.
        w.SpeedButton2Click();
        w.SpeedButton3Click();
        w.SpeedButton4Click();
        // Comparing the whole list also proves that each refusal gave exactly one message, in the
        // order of the clicks.
        QCOMPARE(msgs.Texts(), (QStringList{u"没有您要编辑的记录"_s, u"没有您要作废的记录"_s, u"没有您要删除记录"_s}));

        // Add: the defaults of the last save come back with their names.
        w.SpeedButton1Click();
        // This text stands in for the number until a save succeeds, so merely adding a document
        // reserves nothing.
        QCOMPARE(w.DocNo(), u"自动编号"_s);
        // The names of id 2 for handler, currency and tax show that the remembered ids were looked
        // up, not just copied.
        QCOMPARE(w.HeaderText(u"JbrName"_s), u"李四"_s);
        QCOMPARE(w.HeaderText(u"bbcnname"_s), u"美元"_s);
        QCOMPARE(w.HeaderText(u"sbmc"_s), u"免税"_s);
        // Add then cancel writes nothing and consumes no number.
        w.SpeedButton6Click();
        QVERIFY(!w.IsEditing());
        QCOMPARE(Scalar(u"select count(*) from wwl_xsd_top"_s).toInt(), 0);

        AddDocument(w);
        QCOMPARE(w.HeaderText(u"sbmc"_s), u"增值税"_s);   // the supplier's tax
        QCOMPARE(w.HeaderText(u"fkbz"_s), QString());    // not its payment term
        // SpeedButton13Click adds a line for whatever code PickedGoods holds at that moment, so
        // the code is set before each click.
        PickedGoods() = u"G1"_s;
        w.SpeedButton13Click();
        PickedGoods() = u"G2"_s;
        w.SpeedButton13Click();
        QCOMPARE(w.CDM->RecordCount(), 2);
        QVERIFY(typeInto(w, 0, u"shl"_s, 2));
        QVERIFY(typeInto(w, 0, u"jj"_s, 5));
        QVERIFY(typeInto(w, 0, u"zk"_s, 80));
        // Checked before the save: the amount must follow the typed cells at once, not only after
        // a reload.
        QCOMPARE(w.CDM->Value(0, u"jejs"_s).toDouble(), 8.0);
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        // Serial 1 is expected although this is the second add, because the cancelled one must not
        // have used up a number.
        const QString no = EngineNo(u"JH"_s, 1);
        QCOMPARE(w.DocNo(), no);
        QCOMPARE(w.EditStatus->text(), u"未审核"_s);
        // The header stores the menu id of the window that made it.
        QCOMPARE(Text(u"select djlx from wwl_xsd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"5003"_s);
        QCOMPARE(Text(u"select rq from wwl_xsd_top where jhbh=:no"_s, {{u"no"_s, no}}),
                 QDate::currentDate().toString(Qt::ISODate));   // the day, without the time
        QCOMPARE(Text(u"select Falt||Falt2 from wwl_xsd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"FF"_s);
        // Nobody typed a quantity for G2, so its 1 is what a freshly picked line starts with.
        QCOMPARE(lineList(u"wwl_xsd_main"_s, no), u"1:G1:2 2:G2:1"_s);
        // The stored amount carries the discount the grid shows: 2 x 5 at 80 % = 8.
        QCOMPARE(Num(u"select je from wwl_xsd_main where jhbh=:no and bm='G1'"_s, {{u"no"_s, no}}), 8.0);
        // Saving also writes the price back to the goods record. It is the typed price of 5, not
        // the discounted 4 that 8 divided by 2 would give.
        QCOMPARE(Num(u"select InPrice from wwl_main where bm='G1'"_s), 5.0);
        QString bb, sb, yg;
        // The save has replaced the ids of 2 written at the start with those AddDocument picked,
        // so the next new plan starts from these.
        ReadBaoBiaoConfig(bb, sb, yg, u"5003"_s);
        QCOMPARE(QStringList({bb, sb, yg}), (QStringList{u"1"_s, u"1"_s, u"1"_s}));

        // Edit: remove the first line, change the second; lines renumbered.
        w.SpeedButton2Click();
        QVERIFY(w.IsEditing());
        // Record numbers start at 0. The delete button acts on the current line, so G1 goes and G2
        // moves up to row 0, where the next typeInto finds it.
        w.CDM->SetRecNo(0);
        w.SpeedButton14Click();
        QVERIFY(typeInto(w, 0, u"shl"_s, 7));
        w.SpeedButton5Click();
        QCOMPARE(lineList(u"wwl_xsd_main"_s, no), u"1:G2:7"_s);

        // Audit, un-audit; the audit menu follows the state.
        w.ShenHeYesClick();
        QCOMPARE(state(u"wwl_xsd_top"_s, no), u"zt=Y zf=N"_s);
        // Exactly one of the two menu entries is open at a time; on a void document, further down,
        // both are closed.
        QVERIFY(w.ShenHeNo->isEnabled() && !w.ShenHeYes->isEnabled());
        w.ShenHeNoClick();
        QCOMPARE(state(u"wwl_xsd_top"_s, no), u"zt=N zf=N"_s);

        // Delete only after void.
        msgs.Clear();
        w.SpeedButton4Click();
        QCOMPARE(msgs.Texts(), QStringList{u"请先作废，后删除。谢谢！"_s});
        // Voiding asks for confirmation. No answer was set beforehand, so the recorder's default
        // has to be the one that goes ahead.
        w.SpeedButton3Click();
        QCOMPARE(state(u"wwl_xsd_top"_s, no), u"zt=N zf=Y"_s);
        QCOMPARE(w.EditStatus->text(), u"已作废"_s);
        QVERIFY(!w.ShenHeNo->isEnabled() && !w.ShenHeYes->isEnabled());
        // The log keeps the caption of the action with its shortcut mark, so renaming the caption
        // changes the stored text too. Only the newest entry for this document is looked at.
        QCOMPARE(Text(u"select jl from wwl_xtrj_log where jhbh=:no order by id desc limit 1"_s, {{u"no"_s, no}}), u"作废 &Z"_s);
        w.SpeedButton4Click();
        QCOMPARE(state(u"wwl_xsd_top"_s, no), u"gone"_s);
        // Deleting must take the lines along with the header. It was the only plan, so the whole
        // table has to be empty and the window has nothing left to show.
        QCOMPARE(Scalar(u"select count(*) from wwl_xsd_main"_s).toInt(), 0);
        QVERIFY(w.DocNo().isEmpty());
    }

    // Previous and next walk the window's own list, newest number first.
    void previousAndNext()
    {
        TPlanProgram p;
        // The three plans differ only in number, so the order of walking can come only from that.
        for (const QString &no : {u"JH24050001"_s, u"JH24050002"_s, u"JH24050003"_s})
            p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, no, u"N"_s, u"N"_s, Maker, {u"G1:1:1"_s});
        p.SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, InquiryNo, u"N"_s, u"N"_s, Maker, {u"G1:1:1"_s});
        Twdj_xsd plan;
        plan.show();
        Twdj_xsthd inquiry;
        inquiry.show();
        // A window opens on the newest number in its own list.
        QCOMPARE(plan.DocNo(), u"JH24050003"_s);
        QCOMPARE(inquiry.DocNo(), InquiryNo);
        plan.SpeedButton8Click();
        QCOMPARE(plan.DocNo(), u"JH24050002"_s);
        inquiry.SpeedButton8Click();   // the inquiry's list is its own
        QCOMPARE(inquiry.DocNo(), InquiryNo);
        // From 0002 this click reaches 0001; the next one has nowhere to go and must not wrap
        // round to 0003.
        plan.SpeedButton8Click();
        plan.SpeedButton8Click();      // the oldest stays
        QCOMPARE(plan.DocNo(), u"JH24050001"_s);
        plan.SpeedButton9Click();
        QCOMPARE(plan.DocNo(), u"JH24050002"_s);
    }

    // Closing while a plan is being added asks to save, discard or stay, as
    // every window of the family does.
    void closingWhileEditingAsks()
    {
        TPlanProgram p;
        TMessageRecorder msgs;
        Twdj_xsd w;
        w.show();
        // The cast starts from a plain QWidget pointer, so whether the window implements
        // TUnsavedInput is found out at run time. If it does not, QSKIP ends the test here and
        // marks it as skipped.
        if (!dynamic_cast<TUnsavedInput *>(static_cast<QWidget *>(&w)))
            QSKIP("the document family does not ask before closing yet");
        AddDocument(w);
        w.SpeedButton13Click();
        // The answer has to be set before MayCloseWindow, because the question is asked and
        // answered inside that call. Cancel must keep both the window and the input, No drops the
        // input, and Yes saves it.
        msgs.Answer(QMessageBox::Cancel);
        QVERIFY(!MayCloseWindow(&w));
        QVERIFY(w.IsEditing());
        QCOMPARE(w.CDM->RecordCount(), 1);
        msgs.Answer(QMessageBox::No);
        QVERIFY(MayCloseWindow(&w));
        QVERIFY(!w.IsEditing());
        QCOMPARE(Scalar(u"select count(*) from wwl_xsd_top"_s).toInt(), 0);
        // A fresh document is needed because the answer No threw the first one away.
        AddDocument(w);
        w.SpeedButton13Click();
        msgs.Answer(QMessageBox::Yes);
        QVERIFY(MayCloseWindow(&w));
        // A count of 1 covers both halves: the second plan was saved, and the line discarded with
        // the first never reached the table.
        QCOMPARE(Scalar(u"select count(*) from wwl_xsd_main"_s).toInt(), 1);
        QVERIFY(msgs.Saw(u"数据已修改但尚未保存，是否保存？"_s));
    }

    // ------------------------------------------------------------ refusals

    // state x action x user, on the state stored when the button is pressed.
    void refusalMatrix_data()
    {
        // The rows are built by crossing document states and actions with three users. All tested
        // documents are stored under Maker, so only the user who is logged in changes.
        QTest::addColumn<bool>("inquiry");
        QTest::addColumn<QString>("stored");    // "zt zf Falt Falt2" [+ " inquired" / " ordered": lines taken]
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("action");        // 2 edit, 3 void, 4 delete, 5 audit, 6 un-audit
        QTest::addColumn<QString>("message");   // first message; empty: allowed without one
        QTest::addColumn<QString>("after");     // the header afterwards, or "editing"

        // The four parts are zt, zf, Falt and Falt2, split at the blanks by the test. A fifth
        // word, added to some rows, asks for another document that has taken part of the line.
        const QString open = u"N N F F"_s, audited = u"Y N F F"_s, voided = u"N Y F F"_s;
        const QString n = PlanNo;
        // In these templates %1 is the number and %2 the action, filled by number and not by
        // position. In the confirmation %2 occurs twice, and one arg call fills both places.
        const QString auditedMsg = u"此单已审核, 单据编号为 %1 不能%2。"_s;
        const QString voidMsg = u"此单已作废, 单据编号为 %1 不能%2。"_s;
        const QString ownerMsg = u"您没有权限%2, 单据编号为 %1。"_s;
        const QString confirm = u"确定要%2, 单据编号为 %1 这条记录吗？一旦%2将无法恢复。"_s;
        const QString inquired = u"此单已做采购询价，不能反审核。(提示：如果要反审核请把采购询价单作废。)"_s;
        const QString ordered = u"此单已做采购订货，不能反审核。(提示：如果要反审核请把采购订货单作废。)"_s;
        const QString unaudited = u"zt=N zf=N"_s, isAudited = u"zt=Y zf=N"_s;
        struct TUser {
            const char *name;
            QString code;
        };
        const TUser users[] = {{"maker", Maker}, {"other user", Other}, {"supervisor", Supervisor}};
        for (const TUser &u : users) {
            // Supervisor counts as owner here although Maker wrote the document; Other is the only
            // one turned away for lack of ownership.
            const bool owner = u.code != Other;
            // Puts the user's name into the row title, which keeps the titles distinct when the
            // same cases are added for each of the three users.
            auto row = [&](const char *what, bool inq, const QString &stored, int action, const QString &msg,
                           const QString &after) {
                QTest::addRow("%s, %s", what, u.name) << inq << stored << u.code << action << msg << after;
            };
            row("unaudited: edit", false, open, 2, owner ? QString() : ownerMsg.arg(n, u"编辑"_s),
                owner ? u"editing"_s : unaudited);
            row("unaudited: void", false, open, 3, owner ? confirm.arg(n, u"作废"_s) : ownerMsg.arg(n, u"作废"_s),
                owner ? u"zt=N zf=Y"_s : unaudited);
            // The same message goes to all three users, so the demand to void first comes before
            // the question of ownership.
            row("unaudited: delete", false, open, 4, u"请先作废，后删除。谢谢！"_s, unaudited);
            // Auditing does not depend on who wrote the plan: the other user may do it as well.
            row("unaudited: audit", false, open, 5, QString(), isAudited);
            // The audited state is reported before ownership, so Other sees this message and not
            // the one about missing permission.
            row("audited: edit", false, audited, 2, auditedMsg.arg(n, u"编辑"_s), isAudited);
            row("audited: void", false, audited, 3, auditedMsg.arg(n, u"作废"_s), isAudited);
            row("audited: delete", false, audited, 4, auditedMsg.arg(n, u"删除"_s), isAudited);
            row("audited: un-audit", false, audited, 6, QString(), unaudited);
            row("void: edit", false, voided, 2, voidMsg.arg(n, u"编辑"_s), u"zt=N zf=Y"_s);
            row("void: void", false, voided, 3, voidMsg.arg(n, u"作废"_s), u"zt=N zf=Y"_s);
            // Once the plan is void, ownership decides: the owner and the supervisor are asked to
            // confirm, the other user is refused and the void plan stays.
            row("void: delete", false, voided, 4, owner ? confirm.arg(n, u"删除"_s) : ownerMsg.arg(n, u"删除"_s),
                owner ? u"gone"_s : u"zt=N zf=Y"_s);
            // The header flags are still "F F" here, so the refusal has to come from finding the
            // lines of the taking document.
            row("partly inquired: un-audit", false, audited + u" inquired"_s, 6, inquired, isAudited);
            row("partly ordered: un-audit", false, audited + u" ordered"_s, 6, ordered, isAudited);
            row("partly inquired: edit", false, audited + u" inquired"_s, 2, auditedMsg.arg(n, u"编辑"_s), isAudited);
            row("partly inquired: void", false, audited + u" inquired"_s, 3, auditedMsg.arg(n, u"作废"_s), isAudited);
            // No taking document is seeded here, so the header flag alone must be enough to
            // refuse.
            row("complete for inquiries: un-audit", false, u"Y N T F"_s, 6, inquired, isAudited);
            // With both flags set, the message about orders wins over the one about inquiries.
            row("complete for orders: un-audit", false, u"Y N T T"_s, 6, ordered, isAudited);
            row("inquiry settled: un-audit", true, u"Y N F T"_s, 6, u"此单已结清，不能反审核，谢谢！"_s, isAudited);
            // Unlike a plan, an inquiry that is only partly ordered can be un-audited; only the
            // settled flag in the row above stops it.
            row("inquiry partly ordered: un-audit", true, audited + u" ordered"_s, 6, QString(), unaudited);
            row("inquiry unaudited: delete", true, open, 4, u"请先作废，后删除。谢谢！"_s, unaudited);
        }
        // A plan taken over although not audited (stored so by an older program):
        // edit and void are refused all the same.
        QTest::newRow("unaudited but inquired: edit")
            << false << open + u" inquired"_s << Maker << 2 << u"此单已转入采购询价单, 单据编号为 %1 不能编辑。"_s.arg(n)
            << unaudited;
        // The supervisor passes the ownership check, so only the order already made from the plan
        // can be what refuses the void.
        QTest::newRow("unaudited but ordered: void")
            << false << open + u" ordered"_s << Supervisor << 3
            << u"此单已转入采购订货单, 单据编号为 %1 不能作废。"_s.arg(n) << unaudited;
    }

    void refusalMatrix()
    {
        QFETCH(bool, inquiry);
        QFETCH(QString, stored);
        QFETCH(QString, user);
        QFETCH(int, action);
        QFETCH(QString, message);
        QFETCH(QString, after);

        // Logs in the user of the row, while SeedDoc below still stores the document under Maker.
        TPlanProgram p(user);
        const QStringList s = stored.split(u' ');
        const QString top = inquiry ? u"wwl_xsthd_top"_s : u"wwl_xsd_top"_s;
        const QString no = inquiry ? InquiryNo : PlanNo;
        p.SeedDoc(top, inquiry ? u"wwl_xsthd_main"_s : u"wwl_xsd_main"_s, no, s[0], s[1], Maker, {u"G1:10:1"_s},
                  s[2], s[3]);
        if (s.size() > 4 && s[4] == u"inquired"_s)
            p.SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050009"_s, u"N"_s, u"N"_s, Other,
                      {u"G1:4:1:"_s + no + u":1"_s});
        if (s.size() > 4 && s[4] == u"ordered"_s)
            p.SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050009"_s, u"N"_s, u"N"_s, Other,
                      {u"G1:4:1:"_s + no + u":1"_s});
        // A void inquiry of the same line counts for nothing.
        p.SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050008"_s, u"N"_s, u"Y"_s, Other,
                  {u"G1:6:1:"_s + no + u":1"_s});

        TMessageRecorder msgs;
        // Held through the common base class, so the steps below are the same for plans and
        // inquiries.
        std::unique_ptr<TPurchaseDocWindow> w;
        if (inquiry)
            w = std::make_unique<Twdj_xsthd>();
        else
            w = std::make_unique<Twdj_xsd>();
        w->show();
        // The inquiry window lists the void XJ24050008 as well, which is newer than the document
        // under test, so it may open there and need a step back. The bound keeps a document that
        // is never found from looping forever; the check below then fails.
        for (int i = 0; i < 3 && w->DocNo() != no; ++i)
            w->SpeedButton8Click();
        QCOMPARE(w->DocNo(), no);
        // Taken once the window is open and on the right document, so that only the action under
        // test can make a difference.
        const QString before = Dump();
        switch (action) {
        case 2: w->SpeedButton2Click(); break;
        case 3: w->SpeedButton3Click(); break;
        case 4: w->SpeedButton4Click(); break;
        case 5: w->ShenHeYesClick(); break;
        case 6: w->ShenHeNoClick(); break;
        }
        // value(0) gives an empty string when no message came, which is just what the rows for
        // silently allowed actions expect.
        QCOMPARE(msgs.Texts().value(0), message);
        if (after == u"editing"_s) {
            QVERIFY(w->IsEditing());
            // Going into edit mode must not write anything; changes reach the database only with a
            // save.
            QCOMPARE(Dump(), before);
            return;
        }
        QVERIFY(!w->IsEditing());
        QCOMPARE(state(top, no), after);
        // When the expected state equals the stored one, the action was refused. For example, "Y N
        // F F" builds "zt=Y zf=N", which matches an audited plan that nobody could edit. The whole
        // database is then compared, not just this header.
        if (after == u"zt=%1 zf=%2"_s.arg(s[0], s[1]))
            QCOMPARE(Dump(), before);   // refused: nothing changed at all
    }

    // ------------------------------------------------------------ lines and amounts

    void amountsWithTheDiscount_data()
    {
        // The column is a QVariant so that an empty discount can be told from 0. The amounts are
        // for 2 pieces at 5: 10 in full, and 8 when 80 % is paid.
        QTest::addColumn<QVariant>("zk");
        QTest::addColumn<double>("amount");
        QTest::newRow("80 % paid") << QVariant(80) << 8.0;
        QTest::newRow("no discount: 0") << QVariant(0) << 10.0;
        QTest::newRow("no discount: empty") << QVariant() << 10.0;
        QTest::newRow("100 % paid") << QVariant(100) << 10.0;
    }

    // The grid's amount and the stored one agree, at the first save and after an edit.
    void amountsWithTheDiscount()
    {
        QFETCH(QVariant, zk);
        QFETCH(double, amount);
        TPlanProgram p;
        TMessageRecorder msgs;
        Twdj_xsthd w;
        w.show();
        AddDocument(w);
        w.SpeedButton13Click();
        QVERIFY(typeInto(w, 0, u"shl"_s, 2));
        QVERIFY(typeInto(w, 0, u"jj"_s, 5));
        // Set in the dataset, past the grid, so the amount has to follow this way of changing a
        // line as well.
        w.CDM->SetValue(0, u"zk"_s, zk);
        QCOMPARE(w.CDM->Value(0, u"jejs"_s).toDouble(), amount);
        w.SpeedButton5Click();
        const QString no = EngineNo(u"XJ"_s, 1);
        QCOMPARE(Num(u"select je from wwl_xsthd_main where jhbh=:no"_s, {{u"no"_s, no}}), amount);
        QCOMPARE(w.CDM->Value(0, u"jejs"_s).toDouble(), amount);
        w.SpeedButton2Click();
        QVERIFY(typeInto(w, 0, u"shl"_s, 4));
        w.SpeedButton5Click();
        // The quantity goes from 2 to 4, so the amount doubles: at 80 % from 8 to 16. An amount
        // left over from the first save would fail here.
        QCOMPARE(Num(u"select je from wwl_xsthd_main where jhbh=:no"_s, {{u"no"_s, no}}), 2 * amount);
        // The second amount follows the same discount but uses a price of 2.5 that nobody typed.
        // At 80 % it is 4 x 2.5 x 0.8 = 8. An empty discount turns into 0, and 0 counts as no
        // discount, so both give 10.
        QCOMPARE(Num(u"select je2 from wwl_xsthd_main where jhbh=:no"_s, {{u"no"_s, no}}),
                 4 * 2.5 * (zk.toDouble() ? zk.toDouble() / 100 : 1));
    }

    void badLinesRefusedAtSave_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("quantity no number") << u"shl"_s << QVariant(u"abc"_s) << u"计划数量 必须是数字"_s;
        QTest::newRow("negative quantity") << u"shl"_s << QVariant(-3) << u"计划数量 不能为负数"_s;
        // Text that reads as a number is judged by its value, so "-0.5" is reported as negative
        // and not as no number.
        QTest::newRow("negative quantity as text") << u"shl"_s << QVariant(u"-0.5"_s) << u"计划数量 不能为负数"_s;
        // Blanks alone count as empty, so the code has to be trimmed before the test.
        QTest::newRow("empty goods code") << u"bm"_s << QVariant(u"  "_s) << u"货品编码 不能为空"_s;
    }

    void badLinesRefusedAtSave()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        TPlanProgram p;
        TMessageRecorder msgs;
        Twdj_xsd w;
        w.show();
        AddDocument(w);
        // The first line stays valid and only the second is spoiled. A save that wrote line by
        // line before checking them all would leave the first one behind.
        w.SpeedButton13Click();
        PickedGoods() = u"G2"_s;
        w.SpeedButton13Click();
        // Goes past the grid, so no cell editor can refuse or convert the value before the save
        // sees it.
        w.CDM->SetValue(1, field, value);
        const QString before = Dump();
        msgs.Clear();
        w.SpeedButton5Click();
        // Exactly one message: no further complaint follows, and no report of success.
        QCOMPARE(msgs.Texts(), QStringList{message});
        QCOMPARE(Dump(), before);
        QVERIFY(w.IsEditing());
        // The placeholder is still there, so the refused save did not give the document a number.
        QCOMPARE(w.DocNo(), u"自动编号"_s);
        QCOMPARE(w.CDM->RecordCount(), 2);
        QCOMPARE(w.CDM->Value(1, field), value);   // the input stays as typed
        QCOMPARE(w.CDM->RecNo(), 1);               // on the line at fault

        // Mended, it saves.
        w.CDM->SetValue(1, field, field == u"bm"_s ? QVariant(u"G2"_s) : QVariant(3));
        // The same window saves after the correction, so the refusal left it in a usable state,
        // with both lines intact.
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        QCOMPARE(Scalar(u"select count(*) from wwl_xsd_main"_s).toInt(), 2);
    }

    // ------------------------------------------------------------ find dialogs

    void findDialogs_data()
    {
        QTest::addColumn<bool>("inquiry");
        QTest::addColumn<QString>("search");   // radio 1..4, "date", or a column title and text "title=text"
        QTest::addColumn<QStringList>("found");

        // Results come newest number first, and the test compares their order as well as their
        // content.
        const QStringList all{u"#4"_s, u"#3"_s, u"#2"_s, u"#1"_s};
        for (bool inq : {false, true}) {
            const char *k = inq ? "Twfind8" : "Twfind7";
            QTest::addRow("%s audited, void or not", k) << inq << u"1"_s << QStringList{u"#3"_s, u"#2"_s};
            QTest::addRow("%s unaudited", k) << inq << u"2"_s << QStringList{u"#4"_s};
            QTest::addRow("%s void, audited or not", k) << inq << u"3"_s << QStringList{u"#3"_s, u"#1"_s};
            QTest::addRow("%s all", k) << inq << u"4"_s << all;
            // The range runs from yesterday to today, and #4 is the one document dated today; the
            // others are from May 2024.
            QTest::addRow("%s date range with today", k) << inq << u"date"_s << QStringList{u"#4"_s};
            // The text sits at the end of the number, so the search has to match anywhere in the
            // field and not only at its start.
            QTest::addRow("%s number contains", k) << inq << u"单据编号=0002"_s << QStringList{u"#2"_s};
            QTest::addRow("%s quote taken literally", k) << inq << u"原始单号=O'Brien"_s << QStringList{u"#1"_s};
            QTest::addRow("%s percent taken literally", k) << inq << u"原始单号=50%"_s << QStringList{u"#2"_s};
            QTest::addRow("%s underscore taken literally", k) << inq << u"原始单号=A_1"_s << QStringList{u"#3"_s};
            // The document stores only the supplier's code S002, so the search has to reach the
            // name through the supplier record. The handler's name in the next row works the same
            // way.
            QTest::addRow("%s supplier name", k) << inq << u"供应厂商=远东"_s << QStringList{u"#4"_s};
            QTest::addRow("%s handler name", k) << inq << u"经办人=李"_s << QStringList{u"#4"_s};
            // Document #4 has no original number at all, and a null never matches LIKE in SQL. To
            // list it too, an empty text has to drop the condition instead of searching for "%%".
            QTest::addRow("%s empty text: every row", k) << inq << u"原始单号="_s << all;
            QTest::addRow("%s nothing found", k) << inq << u"原始单号=zzz"_s << QStringList{};
        }
    }

    void findDialogs()
    {
        QFETCH(bool, inquiry);
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        TPlanProgram p;
        const QString top = inquiry ? u"wwl_xsthd_top"_s : u"wwl_xsd_top"_s;
        const QString prefix = inquiry ? u"XJ2405000"_s : u"JH2405000"_s;
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // #1 void with a quote, #2 audited with 50%, #3 audited and void with A_1, #4 today's unaudited.
        const struct {
            // A null rq stands for today and a null yqdh for a database null. Both are used only
            // by the fourth document.
            const char *zt, *zf, *yqdh, *rq, *gys, *yg;
        } docs[] = {{"N", "Y", "O'Brien", "2024-05-01", "S001", "1"},
                    {"Y", "N", "50%", "2024-05-02", "S001", "1"},
                    {"Y", "Y", "A_1", "2024-05-03", "S001", "1"},
                    {"N", "N", nullptr, nullptr, "S002", "2"}};
        // Headers are inserted directly because SeedDoc fixes the date, supplier and handler,
        // which have to differ here. The documents have no lines.
        for (int i = 0; i < 4; ++i)
            fm_data->ADOMain.Execute(
                u"insert into %1(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,zt,zf,yqdh) values(:no,:rq,:gys,:yg,'MG002',1,:zt,:zf,:yqdh)"_s
                    .arg(top),
                {{u"no"_s, prefix + QString::number(i + 1)},
                 {u"rq"_s, docs[i].rq ? QString::fromLatin1(docs[i].rq) : today},
                 {u"gys"_s, QString::fromLatin1(docs[i].gys)},
                 {u"yg"_s, QString::fromLatin1(docs[i].yg)},
                 {u"zt"_s, QString::fromLatin1(docs[i].zt)},
                 {u"zf"_s, QString::fromLatin1(docs[i].zf)},
                 {u"yqdh"_s, docs[i].yqdh ? QVariant(QString::fromLatin1(docs[i].yqdh)) : QVariant()}});

        TMessageRecorder msgs;
        std::unique_ptr<TPurchaseDocWindow> w;
        if (inquiry)
            w = std::make_unique<Twdj_xsthd>();
        else
            w = std::make_unique<Twdj_xsd>();
        w->show();
        // Kept for the case where nothing is found, in which the window must not move.
        const QString shownBefore = w->DocNo();
        TPurchaseFindForm *f = openFind(*w);
        QVERIFY(f);
        QCOMPARE(f->objectName(), inquiry ? u"Twfind8"_s : u"Twfind7"_s);
        const QString kind = inquiry ? u"询价单"_s : u"销售单"_s;
        // Before any search the dialog already lists all four documents, and no radio button
        // claims to be the filter.
        QCOMPARE(f->windowTitle(), u"查找"_s + kind + u"(共4笔)"_s);
        QVERIFY(!f->RadioButton1->isChecked() && !f->RadioButton4->isChecked());
        QCOMPARE(f->DBGridEh1->Column(2).Title, inquiry ? u"询价日期"_s : u"计划日期"_s);
        // Watches the result list from here on, so each reload by a search is checked for correct
        // model signals. A violation counts as a failure of this test.
        QAbstractItemModelTester tester(fm_data->QDJFindMtoD3, QAbstractItemModelTester::FailureReportingMode::QtTest);

        if (search == u"1"_s)
            f->RadioButton1->click();
        else if (search == u"2"_s)
            f->RadioButton2->click();
        else if (search == u"3"_s)
            f->RadioButton3->click();
        else if (search == u"4"_s)
            f->RadioButton4->click();
        else if (search == u"date"_s) {
            f->DateTimePicker1->setDate(QDate::currentDate().addDays(-1));
            f->DateTimePicker2->setDate(QDate::currentDate());
            f->BtnDateRefreshClick();
        } else {
            const QString title = search.section(u'=', 0, 0);
            // findText gives -1 for an unknown title, which clears the selection; the next check
            // catches that before a search runs on no column.
            f->ComTitle6->setCurrentIndex(f->ComTitle6->findText(title));
            QVERIFY(f->ComTitle6->currentIndex() >= 0);
            // Takes everything after the first equals sign. For a row that ends in the sign this
            // is an empty string, which is the case of searching with no text.
            f->Edit1->setText(search.section(u'=', 1));
            f->BtnRefreshClick();
        }
        // An SQL error, such as an unescaped quote would cause, would show up as a message; the
        // texts are printed if there is one.
        QVERIFY2(msgs.Texts().isEmpty(), qPrintable(msgs.Texts().join(u'|')));
        QStringList listed;
        TADOQuery *list = fm_data->QDJFindMtoD3;
        // The last digit of the number gives back the short name, so JH24050003 and XJ24050003
        // both become "#3" and one table of results serves both windows.
        for (int r = 0; r < list->RecordCount(); ++r)
            listed << u'#' + list->Value(r, u"jhbh"_s).toString().right(1);
        QCOMPARE(listed, found);
        QCOMPARE(f->windowTitle(), u"查找"_s + kind + u"(共%1笔)"_s.arg(found.size()));
        // The window shows the first document found and walks the result; a
        // search that found nothing leaves the document behind as it was.
        if (found.isEmpty()) {
            QCOMPARE(w->DocNo(), shownBefore);
            return;
        }
        QCOMPARE(w->DocNo(), prefix + found[0].mid(1));
        // The next older document must come from the search result, not from the full list. After
        // the search for void documents, the step from #3 goes to #1 and skips #2.
        if (found.size() > 1) {
            w->SpeedButton8Click();
            QCOMPARE(w->DocNo(), prefix + found[1].mid(1));
        }
    }

    // ------------------------------------------------------------ transfer

    void transferOfPlanLines()
    {
        TPlanProgram p;
        // Open: plan 1 (line 1 partly taken); not listed: unaudited 2, void 3, complete 4.
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, PlanNo, u"Y"_s, u"N"_s, Maker, {u"G1:10:1.5"_s, u"G2:5:0.5"_s});
        // The counter is set by hand to match the inquiry seeded next, which takes 4. The two must
        // agree, because the save later expects 10 in total.
        p.Exec(u"update wwl_xsd_main set JHSHL=4, zk=90 where jhbh='JH24050001' and DNo='1'"_s);
        p.SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050009"_s, u"N"_s, u"N"_s, Maker,
                  {u"G1:4:1.5:JH24050001:1"_s});   // the 4 taken before
        // These header values differ from what AddDocument picks in the inquiry, so the checks
        // after the transfer show which ones were copied from the plan.
        p.Exec(u"update wwl_xsd_top set gy_bh='S002', bbid=2, fkid=2, shid=3, DinJin=100 where jhbh='JH24050001'"_s);
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, u"JH24050002"_s, u"N"_s, u"N"_s, Maker, {u"G1:1:1"_s});
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, u"JH24050003"_s, u"Y"_s, u"Y"_s, Maker, {u"G1:1:1"_s});
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, u"JH24050004"_s, u"Y"_s, u"N"_s, Maker, {u"G1:1:1"_s},
                  u"T"_s);
        TMessageRecorder msgs;
        Twdj_xsthd w;
        w.show();
        QCOMPARE(w.DBCheckBoxEh1->text(), u"已结清"_s);
        QVERIFY(!w.DBCheckBoxEh2);
        QVERIFY(w.LabelZRDH->isVisible() && w.BitBtn4->isVisible());
        QCOMPARE(w.DBGridEh1->Column(w.DBGridEh1->ColumnByField(u"lldNO"_s)).Title, u"计划单号"_s);

        // The list: audited, open, not void plans.
        const TTransferConsts &c = Transfer::Consts(TTransferKind::PlanToInquiry);
        {
            // The block destroys the list before the inquiry goes into edit mode and the line
            // dialog opens.
            TTransferListForm list(c, &w);
            list.show();
            QCOMPARE(list.objectName(), u"TWFLJHToX"_s);
            QCOMPARE(list.windowTitle(), u"查找 采购计划单 (共1笔)"_s);
            QCOMPARE(list.ListQuery()->Value(0, u"jhbh"_s).toString(), PlanNo);
            // A search text with quotes and wildcards is taken literally.
            list.ComTitle6->setCurrentIndex(0);
            list.Edit1->setText(u"J'_%"_s);
            list.BtnRefreshClick();
            QCOMPARE(list.ListQuery()->RecordCount(), 0);
            QVERIFY(msgs.Texts().isEmpty());
        }

        // Not editing: nothing to take into.
        QVERIFY(!TakeOver(TTransferKind::PlanToInquiry, PlanNo, 0));
        AddDocument(w);
        TTransferLineForm lines(c, PlanNo, &w);
        lines.show();
        QCOMPARE(lines.windowTitle(), u"从计划单转入询价单"_s);
        QCOMPARE(lines.Edit1->text(), PlanNo);
        QCOMPARE(lines.View()->RecordCount(), 2);
        lines.TakeSourceLine();
        QCOMPARE(lines.View()->RecordCount(), 1);   // taken once in this dialog
        QCOMPARE(w.CDM->RecordCount(), 1);
        QCOMPARE(w.CDM->Value(0, u"shl"_s).toDouble(), 6.0);      // 10 less 4 taken
        // The full quantity of the source line is carried along beside the 6 that are still open.
        QCOMPARE(w.CDM->Value(0, u"lldshl"_s).toDouble(), 10.0);
        // The source number and this line number together are the link by which a save finds the
        // plan line to update.
        QCOMPARE(w.CDM->Value(0, u"LDNo"_s).toString(), u"1"_s);
        QCOMPARE(w.CDM->Value(0, u"lldNO"_s).toString(), PlanNo);
        QCOMPARE(w.CDM->Value(0, u"zk"_s).toDouble(), 90.0);
        QCOMPARE(w.HeaderText(u"ZRDH"_s), PlanNo);
        // Supplier, currency and payment term now come from the plan and replace what AddDocument
        // had picked.
        QCOMPARE(w.HeaderText(u"GysName"_s), u"远东贸易"_s);
        QCOMPARE(w.HeaderText(u"bbcnname"_s), u"美元"_s);
        QCOMPARE(w.HeaderText(u"fkbz"_s), u"月结30天"_s);
        QCOMPARE(w.HeaderText(u"JbrName"_s), u"张三"_s);   // the handler stays
        lines.close();
        QCOMPARE(planLine(PlanNo, 1), u"4 0 0"_s);   // nothing written yet

        w.SpeedButton5Click();
        const QString no = EngineNo(u"XJ"_s, 1);
        // The 4 taken earlier and the 6 just saved make 10 of 10, so the line is complete for
        // inquiries. The flag for orders is untouched.
        QCOMPARE(planLine(PlanNo, 1), u"10 1 0"_s);
        // The plan line also keeps the number of the inquiry that took it.
        QCOMPARE(Text(u"select JONO from wwl_xsd_main where jhbh=:p and DNo='1'"_s, {{u"p"_s, PlanNo}}), no);
        // The second plan line, G2, is still open, so the plan as a whole is not complete.
        QCOMPARE(flags(u"wwl_xsd_top"_s, PlanNo), u"F F"_s);
        QCOMPARE(Text(u"select ZRDH from wwl_xsthd_top where jhbh=:no"_s, {{u"no"_s, no}}), PlanNo);
        QCOMPARE(Text(u"select fkid from wwl_xsthd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"2"_s);
    }

    // "..." beside "转入单号": the plan list, then the line dialog, both modal.
    void transferThroughTheButton()
    {
        TPlanProgram p;
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, PlanNo, u"Y"_s, u"N"_s, Maker, {u"G1:10:1.5"_s, u"G2:5:0.5"_s});
        TMessageRecorder msgs;
        Twdj_xsthd w;
        w.show();
        w.BitBtn4Click();   // browsing: the button does nothing
        QVERIFY(!w.IsEditing());
        AddDocument(w);
        bool listSeen = false, linesSeen = false;
        // Must be set up before the button is clicked, because the click does not return until the
        // modal dialog closes. The inner step is set up inside the outer one for the same reason:
        // ChooseSourceDoc opens the line dialog and waits for it.
        WhenModal<TTransferListForm>([&](TTransferListForm *list) {
            listSeen = list->objectName() == u"TWFLJHToX"_s;
            WhenModal<TTransferLineForm>([&](TTransferLineForm *lines) {
                linesSeen = lines->objectName() == u"TWZhRuShuJuJHToX"_s && lines->BitBtn1->isEnabled();
                // A taken line leaves the dialog's view, so the second click takes the next one,
                // and the last button closes the dialog.
                lines->BitBtn1->click();
                lines->BitBtn1->click();
                lines->BitBtn2->click();
            });
            list->ChooseSourceDoc();
        });
        w.BitBtn4->click();
        // If a dialog had never appeared, its step would not have run and its flag would still be
        // false.
        QVERIFY(listSeen && linesSeen);
        QCOMPARE(w.CDM->RecordCount(), 2);
        QCOMPARE(w.HeaderText(u"ZRDH"_s), PlanNo);
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        QCOMPARE(planLine(PlanNo, 1), u"10 1 0"_s);
        QCOMPARE(planLine(PlanNo, 2), u"5 1 0"_s);
        // Both lines are now complete for inquiries, which sets the plan's first flag; no order
        // exists, so the second stays F.
        QCOMPARE(flags(u"wwl_xsd_top"_s, PlanNo), u"T F"_s);
        // A plan complete for inquiries is listed no more.
        TTransferListForm list(Transfer::Consts(TTransferKind::PlanToInquiry), &w);
        list.show();
        QCOMPARE(list.ListQuery()->RecordCount(), 0);
    }

    // ------------------------------------------------------------ the chain

    // A plan, an inquiry from it, an order from both, two receipts and a return,
    // with the open quantities read back after every step.
    void trackingChain()
    {
        TPlanProgram p;
        for (int id : {4003, 4004, 3000})
            Grant(p, Supervisor, id);
        TMessageRecorder msgs;
        Twdj_xsd plan;
        plan.show();
        Twdj_xsthd inquiry;
        inquiry.show();
        // Looks at the last message only, so earlier ones need no clearing. With no message at all
        // the index is -1, and value() then gives an empty string, which counts as not saved.
        auto saved = [&msgs] { return msgs.Texts().value(msgs.Texts().size() - 1) == u"数据处理成功！"_s; };

        // 1. Plan P1: G1 10, G2 5; audited.
        AddDocument(plan);
        plan.SpeedButton13Click();
        PickedGoods() = u"G2"_s;
        plan.SpeedButton13Click();
        QVERIFY(typeInto(plan, 0, u"shl"_s, 10));
        QVERIFY(typeInto(plan, 1, u"shl"_s, 5));
        plan.SpeedButton5Click();
        QVERIFY(saved());
        const QString p1 = EngineNo(u"JH"_s, 1);
        plan.ShenHeYesClick();
        QCOMPARE(planLine(p1, 1), u"0 0 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"F F"_s);

        // 2. Inquiry X1 takes 4 of P1/1.
        AddDocument(inquiry);
        QVERIFY(TakeOver(TTransferKind::PlanToInquiry, p1, 0, u"4"_s));
        inquiry.SpeedButton5Click();
        QVERIFY(saved());
        const QString x1 = EngineNo(u"XJ"_s, 1);
        QCOMPARE(planLine(p1, 1), u"4 0 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"F F"_s);

        // The plan is partly taken over: un-audit refused on what the database holds now.
        msgs.Clear();
        // The plan window loaded this plan before the inquiry was saved, so the answer cannot come
        // from what the window remembers.
        plan.ShenHeNoClick();
        QCOMPARE(msgs.Texts(), QStringList{u"此单已做采购询价，不能反审核。(提示：如果要反审核请把采购询价单作废。)"_s});
        QCOMPARE(state(u"wwl_xsd_top"_s, p1), u"zt=Y zf=N"_s);

        // 3. X1 raised to 10: P1/1 complete for inquiries; P1/2 still open.
        inquiry.SpeedButton2Click();
        QVERIFY(typeInto(inquiry, 0, u"shl"_s, 10));
        inquiry.SpeedButton5Click();
        QVERIFY(saved());
        // Raising the quantity replaces the earlier 4. If the save only added to the counter, it
        // would read 14.
        QCOMPARE(planLine(p1, 1), u"10 1 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"F F"_s);

        // 4. Plan P2 (G3 8); inquiry X2 from two plans: P1/2 and P2/1.
        plan.SpeedButton1Click();
        plan.BitBtn1Click();
        plan.BitBtn2Click();
        plan.BitBtnBBClick();
        PickedGoods() = u"G3"_s;
        plan.SpeedButton13Click();
        QVERIFY(typeInto(plan, 0, u"shl"_s, 8));
        plan.SpeedButton5Click();
        const QString p2 = EngineNo(u"JH"_s, 2);
        plan.ShenHeYesClick();
        AddDocument(inquiry);
        // Row 0 is P1/2 because the complete P1/1 is no longer offered for inquiries.
        QVERIFY(TakeOver(TTransferKind::PlanToInquiry, p1, 0));   // P1/2, the one open line
        QVERIFY(TakeOver(TTransferKind::PlanToInquiry, p2, 0));
        inquiry.SpeedButton5Click();
        QVERIFY(saved());
        const QString x2 = EngineNo(u"XJ"_s, 2);
        // With lines from two plans, the header names the one taken from last.
        QCOMPARE(Text(u"select ZRDH from wwl_xsthd_top where jhbh=:no"_s, {{u"no"_s, x2}}), p2);
        QCOMPARE(planLine(p1, 2), u"5 1 0"_s);
        QCOMPARE(planLine(p2, 1), u"8 1 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"T F"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p2), u"T F"_s);

        // 5. X2 loses its P1 line: P1 open again, P2 untouched.
        inquiry.SpeedButton2Click();
        // The line from P1 was taken first, so it is row 0 of the inquiry.
        inquiry.CDM->SetRecNo(0);
        inquiry.SpeedButton14Click();
        inquiry.SpeedButton5Click();
        QVERIFY(saved());
        QCOMPARE(planLine(p1, 2), u"0 0 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"F F"_s);
        QCOMPARE(planLine(p2, 1), u"8 1 0"_s);

        // 6. X2 takes P1/2 back (3 of 5) and is voided: both plans get theirs back.
        inquiry.SpeedButton2Click();
        QVERIFY(TakeOver(TTransferKind::PlanToInquiry, p1, 0, u"3"_s));
        inquiry.SpeedButton5Click();
        QVERIFY(saved());
        QCOMPARE(planLine(p1, 2), u"3 0 0"_s);
        // P2 is still in the inquiry, but P1 was the last plan taken from, so the header has
        // changed over to it.
        QCOMPARE(Text(u"select ZRDH from wwl_xsthd_top where jhbh=:no"_s, {{u"no"_s, x2}}), p1);
        inquiry.SpeedButton3Click();
        QCOMPARE(state(u"wwl_xsthd_top"_s, x2), u"zt=N zf=Y"_s);
        QCOMPARE(planLine(p1, 2), u"0 0 0"_s);
        QCOMPARE(planLine(p2, 1), u"0 0 0"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p2), u"F F"_s);
        // X1 also takes from P1, so voiding X2 must give back only what X2 itself had taken.
        QCOMPARE(planLine(p1, 1), u"10 1 0"_s);   // X1 untouched

        // 7. X1 audited; order O1 from both: P1/2 (5) and X1/1 (6).
        inquiry.SpeedButton8Click();   // older: X1
        QCOMPARE(inquiry.DocNo(), x1);
        inquiry.ShenHeYesClick();
        Twdj_lld order;
        order.show();
        AddDocument(order);
        QVERIFY(TakeOver(TTransferKind::PlanToOrder, p1, 1));      // P1/2 (P1/1 is shown first)
        QVERIFY(TakeOver(TTransferKind::InquiryToOrder, x1, 0, u"6"_s));
        order.SpeedButton5Click();
        QVERIFY(saved());
        const QString o1 = EngineNo(u"DH"_s, 1);
        // Inquiries and orders share the one counter, but each has its own flag: the 5 are all
        // ordered, so only the second flag is set.
        QCOMPARE(planLine(p1, 2), u"5 0 1"_s);
        QCOMPARE(flags(u"wwl_xsd_top"_s, p1), u"F F"_s);   // P1/1 still open for orders
        QCOMPARE(Text(u"select JHSHL||' '||LLFalt2 from wwl_xsthd_main where jhbh=:no"_s, {{u"no"_s, x1}}),
                 u"6 0"_s);
        QCOMPARE(flags(u"wwl_xsthd_top"_s, x1), u"F F"_s);
        // Counts the same 5 from the documents: the order has 5, and the voided X2 adds nothing.
        QCOMPARE(takenFrom(u"wwl_lld_top"_s, u"wwl_lld_main"_s, p1, 2) + takenFrom(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, p1, 2),
                 5.0);
        msgs.Clear();
        // The plan window still shows P2, the last plan it saved; one step back is P1.
        plan.SpeedButton8Click();
        QCOMPARE(plan.DocNo(), p1);
        plan.ShenHeNoClick();
        QCOMPARE(msgs.Texts().value(0), u"此单已做采购订货，不能反审核。(提示：如果要反审核请把采购订货单作废。)"_s);
        QCOMPARE(state(u"wwl_xsd_top"_s, p1), u"zt=Y zf=N"_s);

        // 8. Two receipts of O1 and a return of the first.
        order.ShenHeYesClick();
        Twdj_jhd receipt;
        receipt.show();
        AddDocument(receipt);
        // Nothing is saved between the two calls and each opens a new dialog, so both order lines
        // are still listed and row 1 is O1/2 each time. Here 2 of 5 and 4 of 6 are received.
        QVERIFY(TakeOver(TTransferKind::OrderToReceipt, o1, 0, u"2"_s));
        QVERIFY(TakeOver(TTransferKind::OrderToReceipt, o1, 1, u"4"_s));
        receipt.SpeedButton5Click();
        QVERIFY(saved());
        const QString r1 = EngineNo(u"SH"_s, 1);
        QCOMPARE(tracked(u"wwl_lld_main"_s, o1, 1), u"2 0"_s);
        QCOMPARE(tracked(u"wwl_lld_main"_s, o1, 2), u"4 0"_s);
        QCOMPARE(flags(u"wwl_lld_top"_s, o1), u"F F"_s);
        receipt.ShenHeYesClick();
        AddDocument(receipt);
        // Without a quantity the whole open rest is taken: 5 less 2 is 3, and 6 less 4 is 2.
        QVERIFY(TakeOver(TTransferKind::OrderToReceipt, o1, 0));   // the open 3 of O1/1
        QVERIFY(TakeOver(TTransferKind::OrderToReceipt, o1, 1));   // the open 2 of O1/2
        receipt.SpeedButton5Click();
        QVERIFY(saved());
        QCOMPARE(tracked(u"wwl_lld_main"_s, o1, 1), u"5 1"_s);
        QCOMPARE(tracked(u"wwl_lld_main"_s, o1, 2), u"6 1"_s);
        // Only the first flag is compared; the second is left open for the order.
        QCOMPARE(flags(u"wwl_lld_top"_s, o1).left(1), u"T"_s);
        Twdj_thd ret;
        ret.show();
        AddDocument(ret);
        // Row 1 is the receipt's second line, so the returned piece must be counted there and not
        // on the first.
        QVERIFY(TakeOver(TTransferKind::ReceiptToReturn, r1, 1, u"1"_s));
        ret.SpeedButton5Click();
        QVERIFY(saved());
        QCOMPARE(tracked(u"wwl_jhd_main"_s, r1, 2), u"1 0"_s);
        QCOMPARE(tracked(u"wwl_jhd_main"_s, r1, 1), u"0 0"_s);
        // The front of the chain is as it was.
        QCOMPARE(planLine(p1, 1), u"10 1 0"_s);
        QCOMPARE(planLine(p1, 2), u"5 0 1"_s);
        QCOMPARE(planLine(p2, 1), u"0 0 0"_s);
        QCOMPARE(Num(u"select JHSHL from wwl_xsthd_main where jhbh=:no"_s, {{u"no"_s, x1}}), 6.0);
    }

    // ------------------------------------------------------------ prints

    void prints()
    {
        TPlanProgram p(Supervisor);
        // The price 777.25 is unlikely to turn up by chance, so finding it in the printed text
        // shows that the template prints prices.
        p.SeedDoc(u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, PlanNo, u"N"_s, u"N"_s, Maker, {u"G1:2:777.25"_s});
        // The program looks for its templates below its own directory, so the folder has to exist
        // before they are copied in. ZUVO_SOURCE_DIR must point to the source tree, or the copy
        // fails.
        QDir().mkpath(p.Dir() + u"Report"_s);
        for (const char *t : {"5003.rls", "500301.rls", "5004.rls", "500401.rls"})
            QVERIFY(QFile::copy(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Report/"_s + QLatin1String(t),
                                p.Dir() + u"Report/"_s + QLatin1String(t)));
        QList<Report::Job> jobs;
        // Catches each job in place of a printer, preview or designer. Returning true reports
        // success, which is why the print below announces that it worked.
        SetReportOutputHook([&jobs](const Report::Job &j) {
            jobs << j;
            return true;
        });
        TMessageRecorder msgs;
        Twdj_xsd w;
        w.show();
        w.NPrAClick();
        w.NPrBClick();
        w.NPrCClick();
        w.NPrDClick();
        // The hook refers to the local list of jobs, so it is removed before that list goes out of
        // scope.
        SetReportOutputHook({});
        // Just one message for four commands: the print reports success, while the previews and
        // the designer stay silent.
        QVERIFY2(msgs.Texts() == QStringList{u"打印成功！"_s}, qPrintable(msgs.Texts().join(u'|')));
        QCOMPARE(jobs.size(), 4);
        QCOMPARE(jobs[0].kind, Report::JobKind::Preview);
        QCOMPARE(jobs[2].kind, Report::JobKind::Print);
        QCOMPARE(jobs[3].kind, Report::JobKind::Design);
        const char *files[] = {"5003.rls", "500301.rls", "500301.rls", "5003.rls"};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(jobs[i].templateFound);
            QVERIFY(jobs[i].templatePath.endsWith(u"Report/"_s + QLatin1String(files[i])));
            const QString text = jobs[i].document.PlainText();
            QVERIFY2(text.contains(u"采购计划单"_s) && text.contains(PlanNo) && text.contains(u"螺丝"_s)
                         && text.contains(u"宏达五金"_s),
                     qPrintable(text));
            // The two commands in the middle use 500301.rls, which leaves prices out; the first
            // and the last use 5003.rls, which shows them.
            QCOMPARE(text.contains(u"777.25"_s), i == 0 || i == 3);
        }
    }
};

// The test class with Q_OBJECT is defined in this .cpp file, so its generated meta-object code has
// to be included below, after the class.
QTEST_MAIN(TestPlanInquiry)
#include "tst_planinquiry.moc"
