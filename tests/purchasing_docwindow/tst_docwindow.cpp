// The purchase receipt, return and order windows: a receipt through its whole
// life, the refusal rules on the state the database holds at the moment of the
// action, amounts and line numbers, the order's source kind and tables, the
// price right in grid and print, and a purchase day from order to return.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/gridtools.h"
#include "core/reportbridge.h"
#include "docwindowtest.h"
#include "mdihost.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/typedinput.h"
#include "purchasing/docstatements.h"
#include "purchasing/doctarget.h"
#include "purchasing/docwindow/wdanju.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QScopeGuard>
#include <QToolButton>
#include <QUuid>
#include <QtTest>

using namespace DocTest;
using namespace Qt::StringLiterals;

// Lets a pointer to a kind's descriptor travel as a column of a test data table, which
// statements_data fills and statements fetches.
Q_DECLARE_METATYPE(const TDocKindConsts *)

void RegisterPurchaseChainForms();

namespace {

// The expected refusal texts further down spell this number out, so the two have to change
// together.
const QString Shown = u"SH24050001"_s;   // a receipt seeded as another workstation left it

// What the line dialog of a transfer writes into its target: one line with the
// source line's open quantity (or qty) and the source document's header values.
void takeLine(TPurchaseDocTarget *target, const QString &srcTop, const QString &srcMain, const QString &srcNo, int dno,
              const QString &qty = QString())
{
    // The result is read by position below: 0 to 9 are the line with its goods, 10 to 22 the
    // header values, 23 the row version. Left joins keep the line when its document has no tax,
    // payment term or shipping method; those columns are then NULL.
    const TResultSet rs = TADOQuery::Fetch(
        fm_data->ADOMain,
        u"select s.bm,g.mcxh,g.gg,g.dw,s.jj,s.jj2,s.jj3,s.shl,s.JHSHL,s.zk,t.gy_bh,c.mc,t.bbid,e.bbcnname,e.bbru,"
        "t.sbid,f.sbmc,f.sblv,t.DinJin,t.fkid,h.fkbz,t.shid,i.shbz,t.RowVer from %1 s join %2 t on t.jhbh=s.jhbh "
        "left join wwl_main g on g.bm=s.bm left join wwl_gys_main c on c.bm=t.gy_bh "
        "left join wabibiehehuilv e on e.bbid=t.bbid left join waShuiBie f on f.sbid=t.sbid "
        "left join wahuokuanfk h on h.fkid=t.fkid left join wasonghuo i on i.shid=t.shid "
        "where s.jhbh=:no and s.DNo=:dno"_s.arg(srcMain, srcTop),
        {{u"no"_s, srcNo}, {u"dno"_s, QString::number(dno)}});
    // A failure here returns from this helper alone. The calling test carries on with the failure
    // recorded, so its later checks may fail as a consequence.
    QVERIFY2(!rs.rows.isEmpty(), qPrintable(srcNo));
    const TRow &r = rs.rows[0];
    auto text = [](const QVariant &v) {
        // NULL becomes an empty text, and a value stored as text passes unchanged, so leading
        // zeros survive. A number is written with up to 15 significant digits, which turns 1.2
        // into "1.2".
        if (v.isNull())
            return QString();
        bool ok = false;
        const double d = v.toDouble(&ok);
        return v.typeId() == QMetaType::QString || !ok ? v.toString() : QString::number(d, 'g', 15);
    };
    // The open quantity is what was ordered less what other documents took. A line of 10 with 6
    // taken offers 4; a NULL JHSHL means nothing was taken and offers the full quantity.
    const QString open = r[8].isNull() ? text(r[7]) : QString::number(r[7].toDouble() - r[8].toDouble(), 'g', 15);
    // lldNO and LDNo tie the new line to its source document and line. lldshl holds the source's
    // full quantity even when a smaller one is taken: the last 4 of an order line of 10 give shl 4
    // and lldshl 10.
    target->LinesDataSet()->AppendRecord({{u"jhbh"_s, target->HeaderText(u"jhbh"_s)},
                                          {u"lldNO"_s, srcNo},
                                          {u"bm"_s, text(r[0])},
                                          {u"mcxh"_s, text(r[1])},
                                          {u"gg"_s, text(r[2])},
                                          {u"dw"_s, text(r[3])},
                                          {u"jj"_s, text(r[4])},
                                          {u"jj2"_s, text(r[5])},
                                          {u"jj3"_s, text(r[6])},
                                          {u"shl"_s, qty.isEmpty() ? open : qty},
                                          {u"lldshl"_s, text(r[7])},
                                          {u"zk"_s, text(r[9])},
                                          {u"LDNo"_s, QString::number(dno)}});
    // The order of these 13 names must match columns 10 to 22 of the select, because the loop
    // pairs them by position. A NULL in the source writes an empty text and so blanks whatever the
    // header held before.
    const char *fields[] = {"gy_bh", "GysName", "bbid", "bbcnname", "bbru", "sbid", "sbmc", "sblv",
                            "DinJin", "fkid", "fkbz", "shid", "shbz"};
    for (int i = 0; i < 13; ++i)
        target->SetHeaderText(QLatin1String(fields[i]), text(r[10 + i]));
    target->SetHeaderText(u"ZRDH"_s, srcNo);
    // As the transfer picker notes it: the source's mark, and what other documents had taken of the line.
    target->SourceTaken(srcNo, RowMark::Of(r[23]));
    target->SourceLineSeen(srcNo, text(r[0]), QString::number(dno), text(r[8]));
}

// Starts a new document with supplier, handler and currency picked.
void addDocument(TPurchaseDocWindow &w)
{
    w.SpeedButton1Click();
    w.BitBtn1Click();
    w.BitBtn2Click();
    w.BitBtnBBClick();
}

// Types a value into a line cell through the grid.
bool typeInto(TPurchaseDocWindow &w, int row, const QString &field, const QVariant &value)
{
    // Goes through the model's edit role, so the grid's own rules apply and false means the cell
    // refused the value. The data set's field index serves as the model's column number.
    QAbstractItemModel *m = w.DBGridEh1->model();
    return m->setData(m->index(row, w.CDM->FieldIndex(field)), value, Qt::EditRole);
}

QStringList lines(const QString &table, const QString &no)
{
    // Gives a document's stored lines as "DNo:bm:shl", for example "2:G1:7". The quantity passes
    // through a double so that 7 and 7.0 read alike.
    const TResultSet rs = TADOQuery::Fetch(
        fm_data->ADOMain, u"select DNo,bm,shl from %1 where jhbh=:no order by DNo"_s.arg(table), {{u"no"_s, no}});
    QStringList out;
    for (const TRow &r : rs.rows)
        out << r[0].toString() + ':' + r[1].toString() + ':' + QString::number(r[2].toDouble());
    return out;
}

// One statement on the database from another workstation.
void elsewhere(TTestProgram &p, const QString &sql)
{
    // A second connection to the same database file, with a fresh name for each call, changes the
    // data behind the window's back. The open window learns of it when it next reads the database.
    TADOConnection other(u"other-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), p.DatabaseFile());
    other.Execute(sql);
    other.Close();
}

// The order routines as the order window calls them, recorded on their way to the engine.
struct TOrderCall {
    // What the order window passed on: the source document, the two source tables and the action,
    // which the order test sees as 1 for saving a new order and 3 for voiding one.
    QString source, sourceTop, sourceMain;
    int action;
};
QList<TOrderCall> &orderCalls()
{
    // The list lasts as long as the process, so a test clears it before it starts counting calls.
    static QList<TOrderCall> calls;
    return calls;
}

TDocKindConsts recordingOrderConsts()
{
    // Works on a copy of the order descriptor in which the save and the void/delete entries are
    // replaced by recorders. Both recorders forward to the untouched OrderDocConsts and not to the
    // copy, which would call itself without end. The real engine therefore still runs, and the
    // tests can check its effect on the tables too.
    TDocKindConsts c = OrderDocConsts;
    c.OrderSave = [](const TDocChanges &h, const TDocChanges &l, const QString &top, const QString &main,
                     const QString &hk, const QString &lk, const QString &prefix, const QString &type,
                     const QString &no, const QString &source, const QVariant &date, const QString &srcTop,
                     const QString &srcMain, int action, const TReadMark &read, const RowMark::TTaken &taken) {
        orderCalls() << TOrderCall{source, srcTop, srcMain, action};
        return OrderDocConsts.OrderSave(h, l, top, main, hk, lk, prefix, type, no, source, date, srcTop, srcMain,
                                        action, read, taken);
    };
    c.OrderVoidDelete = [](const QString &top, const QString &main, const QString &key, const QString &no,
                           const QString &source, const QString &srcTop, const QString &srcMain, int action,
                           const TReadMark &read) {
        orderCalls() << TOrderCall{source, srcTop, srcMain, action};
        return OrderDocConsts.OrderVoidDelete(top, main, key, no, source, srcTop, srcMain, action, read);
    };
    return c;
}

bool columnShown(const TPurchaseDocWindow &w, const QString &field)
{
    // A field with no column in the grid gives a negative index and counts as not shown.
    const int c = w.DBGridEh1->ColumnByField(field);
    return c >= 0 && w.DBGridEh1->ColumnShown(c);
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the table of rows
// for the slot it is named after. The test functions that need a database build their own
// TDocProgram first, so documents do not carry over from one to the next. Windows are driven by
// calling their click handlers directly, messages are caught by a TMessageRecorder, and results
// are read from the database and not just from the window.
class TestDocWindow : public QObject {
    Q_OBJECT

private slots:
    // The statements each kind's window loads with, built from its descriptor:
    // the header with the names its ids point at, the lines with their goods,
    // the browse list, the newest document.
    void statements_data()
    {
        QTest::addColumn<const TDocKindConsts *>("kind");
        // Says whether the kind's line statement delivers JHSHL, the quantity that later documents
        // have taken. The return is the one kind in this table without it.
        QTest::addColumn<bool>("tracked");
        QTest::newRow("receipt") << &ReceiptDocConsts << true;
        QTest::newRow("return") << &ReturnDocConsts << false;
        QTest::newRow("order") << &OrderDocConsts << true;
        QTest::newRow("plan") << &PlanDocConsts << true;
        QTest::newRow("inquiry") << &InquiryDocConsts << true;
    }

    void statements()
    {
        QFETCH(const TDocKindConsts *, kind);
        QFETCH(bool, tracked);
        TDocProgram p;
        const QString top = QString::fromLatin1(kind->MasterTable());
        const QString main = QString::fromLatin1(kind->DetailTable());
        // The window's descriptor and the engine's description of the same kind must name the same
        // header table, or a window would load from one table and save to another.
        QCOMPARE(top, QString::fromLatin1(PurchaseDoc(kind->Engine).headerTable));
        // The second document has the higher number and a single line of other goods, so a
        // statement that picks the wrong document or mixes up their lines is noticed.
        p.SeedDoc(top, main, u"X24050001"_s, u"N"_s, u"N"_s, u"MG002"_s, {u"G1:2:1.5"_s, u"G2:1:0.5"_s});
        p.SeedDoc(top, main, u"X24050002"_s, u"Y"_s, u"N"_s, u"MG002"_s, {u"G3:4:0.1"_s});
        TADOConnection &db = fm_data->ADOMain;

        const TResultSet header = TADOQuery::Fetch(db, PurchaseDocSql::Header(*kind, false), {{u"no"_s, u"X24050001"_s}});
        QCOMPARE(header.rows.size(), 1);
        QCOMPARE(header.rows[0].value(header.fields.indexOf(u"jhbh"_s)).toString(), u"X24050001"_s);
        QCOMPARE(header.rows[0].value(header.fields.indexOf(u"JbrName"_s)).toString(), u"张三"_s);
        QCOMPARE(header.rows[0].value(header.fields.indexOf(u"GysName"_s)).toString(), u"宏达五金"_s);
        QCOMPARE(header.rows[0].value(header.fields.indexOf(u"bbcnname"_s)).toString(), u"人民币"_s);
        QCOMPARE(header.rows[0].value(header.fields.indexOf(u"sbmc"_s)).toString(), u"增值税"_s);

        // With true the statement takes no number and has to find the newest document by itself.
        const TResultSet newest = TADOQuery::Fetch(db, PurchaseDocSql::Header(*kind, true), {});
        QCOMPARE(newest.rows.size(), 1);
        QCOMPARE(newest.rows[0].value(newest.fields.indexOf(u"jhbh"_s)).toString(), u"X24050002"_s);

        const TResultSet lines = TADOQuery::Fetch(db, PurchaseDocSql::Lines(*kind), {{u"no"_s, u"X24050001"_s}});
        QCOMPARE(lines.rows.size(), 2);
        QCOMPARE(lines.rows[0].value(lines.fields.indexOf(u"mcxh"_s)).toString(), u"螺丝"_s);
        QCOMPARE(lines.rows[1].value(lines.fields.indexOf(u"bm"_s)).toString(), u"G2"_s);
        // Both fields are expected for all five kinds: takeLine fills lldNO with the source
        // document, and DNoJs is the line number the window shows.
        QVERIFY(lines.fields.contains(u"lldNO"_s));
        QVERIFY(lines.fields.contains(u"DNoJs"_s));
        QCOMPARE(lines.fields.contains(u"JHSHL"_s), tracked);

        const TResultSet list = TADOQuery::Fetch(db, PurchaseDocSql::BrowseList(*kind), {});
        QCOMPARE(list.rows.size(), 2);
        // The browse buttons walk this list, so its order decides which document counts as newer
        // or older.
        QCOMPARE(list.rows[0].value(0).toString(), u"X24050002"_s);   // newest first
        QCOMPARE(list.rows[0].value(list.fields.indexOf(u"mc"_s)).toString(), u"宏达五金"_s);
    }

    void registration()
    {
        // The next test registers the same forms again in this process, so a repeated registration
        // has to be harmless.
        RegisterPurchaseChainForms();
        for (const QString &c : {u"Twdj_jhd"_s, u"Twdj_thd"_s, u"Twdj_lld"_s}) {
            // Checked first because the following line dereferences the class's kind.
            QVERIFY(FormClassRegistered(c));
            QCOMPARE(*FormClassKind(c), TFormKind::MdiMax);
        }
    }

    // Through the main window's opening routine: once per class, in an MDI frame.
    void opensOnceAsMdiChild()
    {
        TDocProgram p;
        RegisterPurchaseChainForms();
        TTestMdiHost host(QSize(1024, 700));
        QWidget *first = OpenFormGated(4003, u"Twdj_jhd"_s);
        QVERIFY(qobject_cast<Twdj_jhd *>(first));
        // A second opening must hand back the window that is already there. A second instance
        // would compete with the first for the registrations as document target and goods
        // receiver.
        QCOMPARE(OpenFormGated(4003, u"Twdj_jhd"_s), first);
        QCOMPARE(PurchaseDocs::OpenTarget(u"4003"_s), static_cast<TPurchaseDocTarget *>(qobject_cast<Twdj_jhd *>(first)));
        FormInstanceFrame(u"Twdj_jhd"_s)->close();
        // Closing the frame only posts the deletion, and no event loop runs here to carry it out.
        // The deferred deletions are therefore delivered by hand before the registers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FormInstance(u"Twdj_jhd"_s), nullptr);
        QCOMPARE(PurchaseDocs::OpenTarget(u"4003"_s), nullptr);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Receipt), nullptr);
        // The host window is a local of this test, so it is taken out as form host before it is
        // destroyed.
        SetFormHost(nullptr);
    }

    // ------------------------------------------------------------ a receipt's life

    void receiptThroughItsLife()
    {
        TDocProgram p;
        // The order is audited and offers 10 of G1 and 4 of G3. The receipt takes 7 of the G1
        // further down and leaves the G3 line untouched.
        p.SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, u"Y"_s, u"N"_s, u"MG002"_s,
                  {u"G1:10:1.2"_s, u"G3:4:0.3"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        QCOMPARE(w.windowTitle(), u"采购收货单(ID.4003)"_s);
        // The database holds an order but no receipt, so the receipt window opens with nothing to
        // show.
        QVERIFY(w.DocNo().isEmpty());
        QVERIFY(w.EditStatus->text().isEmpty());
        QCOMPARE(PurchaseDocs::OpenTarget(u"4003"_s), static_cast<TPurchaseDocTarget *>(&w));
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Receipt), static_cast<TGoodsReceiver *>(&w));
        // Saving and the header panel are closed while nothing is being edited; Add opens them and
        // closes itself and SpeedButton12 in turn.
        QVERIFY(!w.SpeedButton5->isEnabled());
        QVERIFY(!w.Panel2->isEnabled());

        // Add: a new header, numbered later, made by the login user.
        w.SpeedButton1Click();
        QVERIFY(w.IsEditing());
        // This placeholder stands in the header until the save replaces it with the number the
        // engine gives.
        QCOMPARE(w.DocNo(), u"自动编号"_s);
        QCOMPARE(w.HeaderText(u"ZdrName"_s), u"测试员"_s);
        QCOMPARE(w.HeaderText(u"user_name_bh"_s), u"MG002"_s);
        QVERIFY(!w.HeaderText(u"JianDanRQ"_s).isEmpty());
        QVERIFY(w.SpeedButton5->isEnabled() && w.SpeedButton13->isEnabled() && w.Panel2->isEnabled());
        QVERIFY(!w.SpeedButton1->isEnabled() && !w.SpeedButton12->isEnabled());

        // Picks; the supplier brings its payment and tax defaults.
        w.BitBtn1Click();
        w.BitBtn2Click();
        w.BitBtnBBClick();
        QCOMPARE(w.HeaderText(u"GysName"_s), u"宏达五金"_s);
        // Nobody picked the payment term or the tax. They come from S001, whose record holds term
        // 2 and tax 1.
        QCOMPARE(w.HeaderText(u"fkbz"_s), u"月结30天"_s);
        QCOMPARE(w.HeaderText(u"sbmc"_s), u"增值税"_s);
        QCOMPARE(w.HeaderText(u"JbrName"_s), u"张三"_s);

        // A line from the goods picker, a line transferred from the order.
        PickedGoods() = u"G2"_s;
        w.SpeedButton13Click();
        QCOMPARE(w.CDM->RecordCount(), 1);
        // G2's InPrice becomes the receipt's first price, and the line is numbered at once, before
        // any save.
        QCOMPARE(w.CDM->Value(0, u"jj"_s).toDouble(), 0.5);
        QCOMPARE(w.CDM->Value(0, u"DNoJs"_s).toString(), u"1"_s);
        // Takes 7 of the 10 ordered. The transfer also writes the order's header values over the
        // receipt's, and as the seeded order has no payment term, the one the supplier brought is
        // blanked. That is why fkid is expected to be empty after the save.
        takeLine(PurchaseDocs::OpenTarget(u"4003"_s), u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, 1, u"7"_s);
        QCOMPARE(w.CDM->RecordCount(), 2);
        QCOMPARE(w.CDM->Value(1, u"jejs"_s).toDouble(), 7 * 1.2);
        QCOMPARE(w.HeaderText(u"ZRDH"_s), u"DH24050001"_s);

        // Save.
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        const QString no = EngineNo(u"SH"_s, 1);
        QCOMPARE(w.DocNo(), no);
        QVERIFY(!w.IsEditing());
        QCOMPARE(w.EditStatus->text(), u"未审核"_s);
        // Lines keep the order in which they were added: the picked G2 first, the transferred G1
        // second.
        QCOMPARE(lines(u"wwl_jhd_main"_s, no), (QStringList{u"1:G2:1"_s, u"2:G1:7"_s}));
        QCOMPARE(Text(u"select ZRDH from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"DH24050001"_s);
        QCOMPARE(Text(u"select user_name_bh from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"MG002"_s);
        QCOMPARE(Text(u"select sbid from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"1"_s);
        QCOMPARE(Text(u"select fkid from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), QString());   // the order has none
        // Saving a receipt writes back to its order line: JHSHL rises from nothing to the 7 taken,
        // and JONO names the receipt that took them.
        QCOMPARE(Scalar(u"select JHSHL from wwl_lld_main where jhbh='DH24050001' and bm='G1'"_s).toDouble(), 7.0);
        QCOMPARE(Text(u"select JONO from wwl_lld_main where jhbh='DH24050001' and bm='G1'"_s), no);
        // The save also carries the receipt's price into the goods record, replacing the seeded
        // InPrice of 1.5 with 1.2.
        QCOMPARE(Scalar(u"select InPrice from wwl_main where bm='G1'"_s).toDouble(), 1.2);
        QString bb, sb, yg;
        // The save leaves three values under this window's number, which ReadBaoBiaoConfig reads
        // back.
        ReadBaoBiaoConfig(bb, sb, yg, u"4003"_s);
        QCOMPARE(QStringList({bb, sb, yg}), (QStringList{u"1"_s, u"1"_s, u"1"_s}));
        QCOMPARE(w.BrowseList->RecordCount(), 1);

        // Audit; then void is refused; un-audit.
        w.ShenHeYesClick();
        QCOMPARE(Text(u"select zt from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"Y"_s);
        QCOMPARE(w.EditStatus->text(), u"已审核"_s);
        QVERIFY(w.ShenHeNo->isEnabled() && !w.ShenHeYes->isEnabled());
        // Taken after the audit and before the void, so the comparison shows the refused void
        // alone left the tables as they were.
        const QString before = Dump();
        msgs.Clear();
        w.SpeedButton3Click();
        QCOMPARE(msgs.Texts(), QStringList{u"此单已审核, 单据编号为 %1 不能作废。"_s.arg(no)});
        QCOMPARE(Dump(), before);
        // The audit has to be taken back first, as an audited receipt refuses to be voided.
        w.ShenHeNoClick();
        QCOMPARE(Text(u"select zt from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"N"_s);

        // Void: confirmed, logged, the order gets its quantity back.
        msgs.Clear();
        // No answer was set on the recorder, so the void going through shows that it accepts a
        // confirmation by default. A test that wants a refusal has to say so with Answer.
        w.SpeedButton3Click();
        QCOMPARE(msgs.Texts(), (QStringList{u"确定要作废, 单据编号为 %1 这条记录吗？一旦作废将无法恢复。"_s.arg(no),
                                            u"数据处理成功！"_s}));
        QCOMPARE(msgs.Messages().first().caption, u"提示"_s);
        QCOMPARE(Text(u"select zf from wwl_jhd_top where jhbh=:no"_s, {{u"no"_s, no}}), u"Y"_s);
        // The 7 taken go back to the order line, which offers its full 10 again.
        QCOMPARE(Scalar(u"select JHSHL from wwl_lld_main where jhbh='DH24050001' and bm='G1'"_s).toDouble(), 0.0);
        QCOMPARE(w.EditStatus->text(), u"已作废"_s);
        // Several actions on this receipt may have been logged, so the newest entry is picked by
        // the highest id.
        QCOMPARE(Text(u"select jl from wwl_xtrj_log where jhbh=:no order by id desc limit 1"_s, {{u"no"_s, no}}), u"作废 &Z"_s);
        QCOMPARE(Text(u"select caidan from wwl_xtrj_log where jhbh=:no order by id desc limit 1"_s, {{u"no"_s, no}}), u"采购收货单"_s);

        // Delete.
        w.SpeedButton4Click();
        // The delete is accepted because the receipt is void by now. Header and lines must both
        // go, while the log keeps the trace of it.
        QCOMPARE(Scalar(u"select count(*) from wwl_jhd_top"_s).toInt(), 0);
        QCOMPARE(Scalar(u"select count(*) from wwl_jhd_main"_s).toInt(), 0);
        QCOMPARE(Scalar(u"select count(*) from wwl_xtrj_log where jl='删除 &D'"_s).toInt(), 1);
        QVERIFY(w.DocNo().isEmpty());
        QCOMPARE(w.CDM->RecordCount(), 0);

        w.close();
        // Closing the window takes it off both registers, not its destruction: w is a local and
        // still exists here.
        QCOMPARE(PurchaseDocs::OpenTarget(u"4003"_s), nullptr);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Receipt), nullptr);
    }

    // ------------------------------------------------------------ refusals

    void refusals_data()
    {
        // One row is one attempt. seeded false leaves the database without a receipt, zt Y means
        // audited, zf Y means void, and maker is the user the receipt belongs to. rights is the
        // ten-letter text that Grant takes, and action is 2 for edit, 3 for void and 4 for delete.
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("seeded");
        QTest::addColumn<QString>("zt");
        QTest::addColumn<QString>("zf");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("text");     // empty: allowed (edit starts)
        QTest::addColumn<QString>("caption");

        const QString me = u"MG002"_s, other = u"MG003"_s, all = u"YYYYYYYYYY"_s;
        QTest::newRow("edit audited") << me << true << u"Y"_s << u"N"_s << me << all << 2
                                      << u"此单已审核, 单据编号为 SH24050001 不能编辑。"_s << u"系统提示"_s;
        // Two rules forbid this void, and the audit is the one reported, so the state is judged
        // before the ownership.
        QTest::newRow("void audited of another, audit first")
            << me << true << u"Y"_s << u"N"_s << other << all << 3 << u"此单已审核, 单据编号为 SH24050001 不能作废。"_s
            << u"系统提示"_s;
        QTest::newRow("delete audited") << me << true << u"Y"_s << u"N"_s << me << all << 4
                                        << u"此单已审核, 单据编号为 SH24050001 不能删除。"_s << u"系统提示"_s;
        QTest::newRow("edit void") << me << true << u"N"_s << u"Y"_s << me << all << 2
                                   << u"此单已作废, 单据编号为 SH24050001 不能编辑。"_s << u"系统提示"_s;
        QTest::newRow("void void") << me << true << u"N"_s << u"Y"_s << me << all << 3
                                   << u"此单已作废, 单据编号为 SH24050001 不能作废。"_s << u"系统提示"_s;
        // Deleting needs a void document first, even for its maker with full rights.
        QTest::newRow("delete not void") << me << true << u"N"_s << u"N"_s << me << all << 4
                                         << u"请先作废，后删除。谢谢！"_s << u"提示"_s;
        QTest::newRow("edit of another") << me << true << u"N"_s << u"N"_s << other << all << 2
                                         << u"您没有权限编辑, 单据编号为 SH24050001。"_s << u"系统提示"_s;
        QTest::newRow("void of another") << me << true << u"N"_s << u"N"_s << other << all << 3
                                         << u"您没有权限作废, 单据编号为 SH24050001。"_s << u"系统提示"_s;
        // The receipt is void and could be deleted as far as its state goes, so the refusal comes
        // from the maker alone.
        QTest::newRow("delete of another") << me << true << u"N"_s << u"Y"_s << other << all << 4
                                           << u"您没有权限删除, 单据编号为 SH24050001。"_s << u"提示"_s;
        // MG417 may edit a receipt made by MG003, which MG002 with the same rights may not.
        QTest::newRow("supervisor edits another's") << u"MG417"_s << true << u"N"_s << u"N"_s << other << all << 2
                                                    << QString() << QString();
        QTest::newRow("maker edits") << me << true << u"N"_s << u"N"_s << me << all << 2 << QString() << QString();
        // The third letter is the edit right. The next two rows withhold the fourth and the fifth,
        // for void and delete.
        QTest::newRow("no edit right") << me << true << u"N"_s << u"N"_s << me << u"YYNYYYYYYY"_s << 2
                                       << u"对不起！您没有这个权限,请联系管理员。"_s << u"系统提示"_s;
        QTest::newRow("no void right") << me << true << u"N"_s << u"N"_s << me << u"YYYNYYYYYY"_s << 3
                                       << u"对不起！您没有这个权限,请联系管理员。"_s << u"系统提示"_s;
        QTest::newRow("no delete right") << me << true << u"N"_s << u"Y"_s << me << u"YYYYNYYYYY"_s << 4
                                         << u"对不起！您没有这个权限,请联系管理员。"_s << u"系统提示"_s;
        // With neither a right nor a record the missing right is reported, so the right is checked
        // before the window looks for a document.
        QTest::newRow("no right before no record") << me << false << u"N"_s << u"N"_s << me << u"YYNYYYYYYY"_s << 2
                                                   << u"对不起！您没有这个权限,请联系管理员。"_s << u"系统提示"_s;
        QTest::newRow("edit nothing") << me << false << u"N"_s << u"N"_s << me << all << 2 << u"没有您要编辑的记录"_s
                                      << u"系统提示"_s;
        QTest::newRow("void nothing") << me << false << u"N"_s << u"N"_s << me << all << 3 << u"没有您要作废的记录"_s
                                      << u"系统提示"_s;
        QTest::newRow("delete nothing") << me << false << u"N"_s << u"N"_s << me << all << 4 << u"没有您要删除记录"_s
                                        << u"系统提示"_s;
    }

    void refusals()
    {
        QFETCH(QString, user);
        QFETCH(bool, seeded);
        QFETCH(QString, zt);
        QFETCH(QString, zf);
        QFETCH(QString, maker);
        QFETCH(QString, rights);
        QFETCH(int, action);
        QFETCH(QString, text);
        QFETCH(QString, caption);

        TDocProgram p(user);
        // Replaces the full rights that TDocProgram has just given this user for window 4003, and
        // has to come after it for that reason.
        Grant(p, user, 4003, rights);
        if (seeded)
            p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, zt, zf, maker, {u"G1:2:1"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        const QString before = Dump();
        msgs.Answer(QMessageBox::No);   // a confirmation, should one come, is declined
        switch (action) {
        case 2: w.SpeedButton2Click(); break;
        case 3: w.SpeedButton3Click(); break;
        case 4: w.SpeedButton4Click(); break;
        }
        // Holds for the allowed rows too: starting an edit must not write to the tables.
        QCOMPARE(Dump(), before);
        // An empty expected text marks the rows in which the edit is allowed, so the window must
        // be editing and must not have shown a message.
        if (text.isEmpty()) {
            QVERIFY(msgs.Texts().isEmpty());
            QVERIFY(w.IsEditing());
            return;
        }
        QVERIFY(!w.IsEditing());
        // Comparing the whole list also shows that a refusal is a single message and that no
        // confirmation came before it.
        QCOMPARE(msgs.Texts(), QStringList{text});
        QCOMPARE(msgs.Messages().first().caption, caption);
    }

    // A document changed at another workstation after it was shown is judged
    // by what the database holds now.
    void freshState_data()
    {
        // zt and falt are the state the receipt is seeded with, and change is the statement run by
        // the other workstation once the window shows it. status is what the window has to display
        // after the refusal.
        QTest::addColumn<QString>("zt");
        QTest::addColumn<QString>("falt");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("action");        // 2 edit, 3 void, 5 audit, 6 un-audit
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");    // shown afterwards

        QTest::newRow("audited, then edit") << u"N"_s << u"F"_s << u"update wwl_jhd_top set zt='Y'"_s << 2
                                            << u"此单已审核, 单据编号为 SH24050001 不能编辑。"_s << u"已审核"_s;
        QTest::newRow("audited, then void") << u"N"_s << u"F"_s << u"update wwl_jhd_top set zt='Y'"_s << 3
                                            << u"此单已审核, 单据编号为 SH24050001 不能作废。"_s << u"已审核"_s;
        QTest::newRow("voided, then edit") << u"N"_s << u"F"_s << u"update wwl_jhd_top set zf='Y'"_s << 2
                                           << u"此单已作废, 单据编号为 SH24050001 不能编辑。"_s << u"已作废"_s;
        QTest::newRow("voided, then audit") << u"N"_s << u"F"_s << u"update wwl_jhd_top set zf='Y'"_s << 5
                                            << u"此单已作废, 单据编号为 SH24050001 不能审核。"_s << u"已作废"_s;
        // Settling does not alter the audit state, so the status text stays at audited although
        // the un-audit is refused.
        QTest::newRow("settled, then un-audit") << u"Y"_s << u"F"_s << u"update wwl_jhd_top set Falt='T'"_s << 6
                                                << u"此单已结清，不能反审核，谢谢！"_s << u"已审核"_s;
        // With the header gone the window has nothing left to show, so the expected status is
        // empty.
        QTest::newRow("deleted, then edit") << u"N"_s << u"F"_s << u"delete from wwl_jhd_top"_s << 2
                                            << u"没有您要编辑的记录"_s << QString();
    }

    void freshState()
    {
        QFETCH(QString, zt);
        QFETCH(QString, falt);
        QFETCH(QString, change);
        QFETCH(int, action);
        QFETCH(QString, text);
        QFETCH(QString, status);

        TDocProgram p;
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, zt, u"N"_s, u"MG002"_s, {u"G1:2:1"_s}, falt);
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        // Makes sure the receipt is on screen in its old state before it is changed, or the test
        // would not cover an outdated window.
        QCOMPARE(w.DocNo(), Shown);
        elsewhere(p, change);
        // Taken after the outside change, so a difference could come from the window's own action
        // alone.
        const QString before = Dump();
        switch (action) {
        case 2: w.SpeedButton2Click(); break;
        case 3: w.SpeedButton3Click(); break;
        case 5: w.ShenHeYesClick(); break;
        case 6: w.ShenHeNoClick(); break;
        }
        QCOMPARE(msgs.Texts(), QStringList{text});
        QCOMPARE(Dump(), before);
        QVERIFY(!w.IsEditing());
        // A refused action must also refresh the window, so the user sees the state that caused
        // the refusal.
        QCOMPARE(w.EditStatus->text(), status);
    }

    // 预交订金 shows as the lists show an amount (the settings' decimals, grouped
    // in thousands). Left as shown it is saved as it was stored; a figure pasted
    // with group separators is saved without them.
    void depositAsTheListsShowIt_data()
    {
        QTest::addColumn<QString>("pasted");   // empty: left as shown
        QTest::addColumn<double>("saved");
        // The display rounds to two decimals, but saving an untouched field must not write the
        // rounded figure: 12345.678 is shown as 12,345.68 and is still stored as 12345.678.
        QTest::newRow("left as 12,345.68") << QString() << 12345.678;
        QTest::newRow("pasted 2,345.5") << u"2,345.5"_s << 2345.5;
    }

    void depositAsTheListsShowIt()
    {
        QFETCH(QString, pasted);
        QFETCH(double, saved);
        TDocProgram p;
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, u"N"_s, u"N"_s, u"MG002"_s, {u"G1:2:1"_s});
        // SeedDoc does not fill the deposit, so it is set separately before the window opens.
        elsewhere(p, u"update wwl_jhd_top set DinJin = 12345.678"_s);
        const TLoginState before = LoginState();
        // The amount format is shared login state that Login does not reset. The guard restores it
        // even when a failed check leaves the test early, and since it is declared before the
        // window, the window is destroyed first.
        const auto restore = qScopeGuard([&] { LoginState() = before; });
        LoginState().AmountFormat = u"#,##0.00"_s;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        auto *box = w.findChild<QLineEdit *>(u"DBEdit_DinJin"_s);
        QVERIFY(box);
        QCOMPARE(box->text(), u"12,345.68"_s);
        w.SpeedButton2Click();
        QVERIFY(w.IsEditing());
        if (!pasted.isEmpty()) {
            box->setFocus();
            box->selectAll();
            QGuiApplication::clipboard()->setText(pasted);
            // Sends the real paste shortcut, so the text takes the same way into the box as a
            // user's paste would.
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            // The box keeps the separator as pasted; it has to be dropped at the save, where
            // 2,345.5 becomes 2345.5.
            QCOMPARE(box->text(), pasted);
        }
        w.SpeedButton5Click();
        QVERIFY2(!w.IsEditing(), qPrintable(msgs.Texts().join(u'|')));
        QCOMPARE(Scalar(u"select DinJin from wwl_jhd_top where jhbh = :no"_s, {{u"no"_s, Shown}}).toDouble(), saved);
    }

    // A save the engine refuses leaves the user's header and lines in the window.
    void refusedSaveKeepsTheWork()
    {
        TDocProgram p;
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, u"N"_s, u"N"_s, u"MG002"_s, {u"G1:2:1"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        w.SpeedButton2Click();
        QVERIFY(w.IsEditing());
        // Changes the seeded quantity of 2 to 5, which gives the test something to find again
        // after the refusal.
        QVERIFY(typeInto(w, 0, u"shl"_s, 5));
        w.SetHeaderText(u"yqdh"_s, u"原始-9"_s);
        elsewhere(p, u"update wwl_jhd_top set zt='Y'"_s);   // audited meanwhile
        // Includes the audit made elsewhere, so what remains to be compared is whether the refused
        // save wrote anything.
        const QString before = Dump();
        w.SpeedButton5Click();
        // The rule's own words, not a failure.
        QCOMPARE(msgs.Texts(), QStringList{u"此单已审核, 单据编号为 %1 不能编辑。"_s.arg(Shown)});
        QCOMPARE(Dump(), before);
        QVERIFY(w.IsEditing());
        QCOMPARE(w.DocNo(), Shown);
        QCOMPARE(w.CDM->Value(0, u"shl"_s).toDouble(), 5.0);
        QCOMPARE(w.HeaderText(u"yqdh"_s), u"原始-9"_s);

        // The same for a new return whose line has no price; once priced it saves,
        // and the number was not used up.
        Twdj_thd r;
        r.show();
        addDocument(r);
        // Appended directly to the data set instead of through the picker, because the picker
        // would fill in the three prices whose absence is tested here.
        r.CDM->AppendRecord({{u"jhbh"_s, r.DocNo()}, {u"bm"_s, u"G1"_s}, {u"shl"_s, u"1"_s}, {u"zk"_s, u"0"_s}});
        msgs.Clear();
        r.SpeedButton5Click();
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理不成功！"_s});
        QVERIFY(r.IsEditing());
        // The refused return keeps its placeholder, so no number was given to the window.
        QCOMPARE(r.DocNo(), u"自动编号"_s);
        QCOMPARE(r.CDM->RecordCount(), 1);
        QCOMPARE(Scalar(u"select count(*) from wwl_thd_top"_s).toInt(), 0);
        for (const char *f : {"jj", "jj2", "jj3"})
            QVERIFY(typeInto(r, 0, QLatin1String(f), 2));
        msgs.Clear();
        r.SpeedButton5Click();
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理成功！"_s});
        // Number 1 after a failed attempt shows that the failure left the counter where it was.
        QCOMPARE(r.DocNo(), EngineNo(u"TH"_s, 1));
    }

    void numberCells_data()
    {
        // number tells whether the typed text is to be accepted as a number. Full-width digits, a
        // sign and a thousands separator are accepted; letters and a second decimal point are not.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("number");
        QTest::newRow("quantity letters") << u"shl"_s << u"abc"_s << false;
        QTest::newRow("quantity mixed") << u"shl"_s << u"1a2.5b"_s << false;
        QTest::newRow("quantity full-width") << u"shl"_s << u"１２"_s << true;
        QTest::newRow("price decimal") << u"jj"_s << u"-3.25"_s << true;
        QTest::newRow("price two points") << u"jj"_s << u"1.2.3"_s << false;
        QTest::newRow("discount thousands") << u"zk"_s << u"1,000"_s << true;
    }

    void numberCells()
    {
        // The cell editor of a number column keeps every key typed; a text that
        // is no number is named, with its line and column, until it is mended.
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, number);
        TDocProgram p;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        addDocument(w);
        w.SpeedButton13Click();
        QAbstractItemModel *m = w.DBGridEh1->model();
        const QModelIndex idx = m->index(0, w.CDM->FieldIndex(field));
        // No view opened this editor, so nothing else would delete it during the test. It is
        // declared after the window and so goes before its parent does.
        std::unique_ptr<QWidget> editor(w.DBGridEh1->itemDelegate()->createEditor(w.DBGridEh1->viewport(), {}, idx));
        auto *line = qobject_cast<QLineEdit *>(editor.get());
        QVERIFY(line);
        line->clear();
        // Full-width digits have no key code, so each character is sent as an unknown key that
        // carries its text.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QCOMPARE(line->text(), typed);
        TTypedInput *input = TypedInput::Of(line);
        QVERIFY(input);
        // The title is read from the column, so the expected message follows the grid if a caption
        // is changed.
        const QString caption = w.DBGridEh1->ColumnReadTitle(w.DBGridEh1->ColumnByField(field));
        QCOMPARE(input->Refusal(),
                 number ? QString() : u"第 1 行的 %1 不是有效的数字，请重新输入。"_s.arg(caption));
        // The remark stays free text.
        std::unique_ptr<QWidget> remark(w.DBGridEh1->itemDelegate()->createEditor(
            w.DBGridEh1->viewport(), {}, m->index(0, w.CDM->FieldIndex(u"bz"_s))));
        auto *remarkLine = qobject_cast<QLineEdit *>(remark.get());
        QTest::keyClicks(remarkLine, u"abc"_s);
        QCOMPARE(remarkLine->text(), u"abc"_s);
        // A free text column must have no number check attached at all, beyond letting letters
        // through.
        QVERIFY(!TypedInput::Of(remarkLine));
    }

    void saveNamesTheBadCell()
    {
        // A line value that is not a number (put there other than by typing) is
        // refused at save with its line and column; nothing is written.
        TDocProgram p;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        addDocument(w);
        w.SpeedButton13Click();
        w.SpeedButton13Click();
        w.CDM->SetValue(1, u"jj2"_s, u"abc"_s);
        const QString before = Dump();
        msgs.Clear();
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts(), QStringList{u"第 2 行的 单价2 不是有效的数字，请重新输入。"_s});
        QCOMPARE(Dump(), before);
        QVERIFY(w.IsEditing());
        QCOMPARE(w.CDM->RecordCount(), 2);
    }

    // A value the database's own checks refuse (a date that got past the
    // window's readers) is said in the program's words naming the document,
    // the field and the value, never in the database's; nothing is written
    // and the work stays.
    void databaseRefusalInTheProgramsWords()
    {
        TDocProgram p;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        addDocument(w);
        w.SpeedButton13Click();
        QVERIFY(typeInto(w, 0, u"shl"_s, 5));
        // From here on the database refuses whatever date is put into rq, so today's valid date
        // passes the window's own checks and fails at the write. It is set up this late so that
        // the steps before it run undisturbed.
        for (const QString &s : TestDb::RefuseEveryDate(u"wwl_jhd_top"_s, u"rq"_s))
            p.Exec(s);
        const QString before = Dump();
        msgs.Clear();
        w.SpeedButton5Click();
        // Named by the document's number, the field's caption and the value sent.
        const QStringList said = msgs.Texts();
        // The pattern leaves the document number and the exact date open, since both depend on the
        // run, and allows a time after the date. Having it anchored at both ends means no database
        // wording can hide before or after the sentence.
        static const QRegularExpression named(u"^单据 \\S+ 的日期“\\d{4}-\\d{2}-\\d{2}( \\d{2}:\\d{2}:\\d{2})?”不是有效的日期，请改正后再保存。$"_s);
        QVERIFY2(said.size() == 1 && named.match(said.first()).hasMatch(), qPrintable(said.join(u'|')));
        QCOMPARE(Dump(), before);
        QVERIFY(w.IsEditing());
        QCOMPARE(w.CDM->Value(0, u"shl"_s).toDouble(), 5.0);
    }

    void saveChecks_data()
    {
        // picks names the buttons that are pressed, clear a header field that is emptied
        // afterwards, and text the one message expected from the save.
        QTest::addColumn<QStringList>("picks");     // which picks run
        QTest::addColumn<QString>("clear");         // a header field emptied afterwards
        QTest::addColumn<QString>("text");

        const QStringList all{u"supplier"_s, u"handler"_s, u"currency"_s};
        QTest::newRow("no supplier") << QStringList{u"handler"_s, u"currency"_s} << QString() << u"供应厂商 不能为空"_s;
        // The supplier's name is still in the header here, so the check has to look at the code
        // and not at the name on display.
        QTest::newRow("supplier name without code") << all << u"gy_bh"_s << u"供应厂商 不能为空"_s;
        QTest::newRow("no handler") << QStringList{u"supplier"_s, u"currency"_s} << QString() << u"经办人 不能为空"_s;
        QTest::newRow("no currency") << QStringList{u"supplier"_s, u"handler"_s} << QString() << u"币别 不能为空"_s;
        QTest::newRow("no maker") << all << u"ZdrName"_s << u"制单人 不能为空"_s;
        // The space at the start belongs to the message and is compared with it.
        QTest::newRow("no number") << all << u"jhbh"_s << u" 单据编号 不能为空"_s;
        // A header without lines is accepted by the save, which this row fixes as intended
        // behaviour of the window.
        QTest::newRow("no lines, saved") << all << QString() << u"数据处理成功！"_s;
    }

    void saveChecks()
    {
        QFETCH(QStringList, picks);
        QFETCH(QString, clear);
        QFETCH(QString, text);
        TDocProgram p;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        w.SpeedButton1Click();
        if (picks.contains(u"supplier"_s))
            w.BitBtn1Click();
        if (picks.contains(u"handler"_s))
            w.BitBtn2Click();
        if (picks.contains(u"currency"_s))
            w.BitBtnBBClick();
        if (!clear.isEmpty())
            w.SetHeaderText(clear, QString());
        w.SpeedButton5Click();
        // One message in the list means that the save stops at the check that failed and does not
        // go on to report success.
        QCOMPARE(msgs.Texts(), QStringList{text});
        const bool saved = text == u"数据处理成功！"_s;
        QCOMPARE(Scalar(u"select count(*) from wwl_jhd_top"_s).toInt(), saved ? 1 : 0);
        // A refused save leaves the window in editing, while a successful one ends it.
        QCOMPARE(w.IsEditing(), !saved);
    }

    // Entering the supplier field takes the supplier's groups that are filled.
    void partnerDefaults()
    {
        TDocProgram p;
        Twdj_jhd w;
        w.show();
        w.SpeedButton1Click();
        // The payment term and the shipping method are picked by hand before the supplier, to see
        // which of them the supplier's own defaults replace.
        PickAnswers().insert(u"GetfukuanName"_s, {u"现金"_s, u"1"_s});
        PickAnswers().insert(u"GetSongHuoName"_s, {u"送货"_s, u"1"_s});
        w.BitBtnfkidClick();
        w.BitBtnshidClick();
        // S001 replaces the hand-picked cash term with its own term 2. It has no shipping method,
        // so the picked one stays.
        w.BitBtn1Click();   // S001: a payment term, no shipping method
        QCOMPARE(w.HeaderText(u"fkbz"_s), u"月结30天"_s);
        QCOMPARE(w.HeaderText(u"fkid"_s), u"2"_s);
        QCOMPARE(w.HeaderText(u"shbz"_s), u"送货"_s);
        QCOMPARE(w.HeaderText(u"sblv"_s), u"17"_s);
        PickAnswers().insert(u"GetGYSName"_s, {u"远东贸易"_s, u"S002"_s});
        // S002 brings shipping method 3 and has neither a payment term nor a tax. Those two
        // therefore remain as S001 left them instead of being emptied.
        w.BitBtn1Click();   // S002: shipping only
        QCOMPARE(w.HeaderText(u"shbz"_s), u"快递"_s);
        QCOMPARE(w.HeaderText(u"fkbz"_s), u"月结30天"_s);
        QCOMPARE(w.HeaderText(u"sbmc"_s), u"增值税"_s);
        // The supplier code goes to the database as a value, never as statement text.
        w.SetHeaderText(u"gy_bh"_s, u"x' or '1'='1"_s);
        // Bound as a value, this text matches no supplier, so entering the field finds no defaults
        // and the shipping method stays as it was.
        w.DBEditEh3Enter();
        QCOMPARE(w.HeaderText(u"shbz"_s), u"快递"_s);
    }

    // ------------------------------------------------------------ amounts and line numbers

    void amounts_data()
    {
        // zk is the percentage that is paid, and 0 means no discount instead of a price of
        // nothing. 10 pieces at 5 with zk 90 give 45, 4 at 2.5 with zk 50 give 5, and 10 at 5 with
        // zk 0 give the full 50.
        QTest::addColumn<double>("shl");
        QTest::addColumn<double>("jj");
        QTest::addColumn<QVariant>("zk");
        QTest::addColumn<double>("jejs");

        QTest::newRow("no discount") << 10.0 << 5.0 << QVariant(0) << 50.0;
        QTest::newRow("90 percent") << 10.0 << 5.0 << QVariant(90) << 45.0;
        QTest::newRow("half") << 4.0 << 2.5 << QVariant(50) << 5.0;
        QTest::newRow("discount typed as text") << 10.0 << 5.0 << QVariant(u"90"_s) << 45.0;
    }

    void amounts()
    {
        QFETCH(double, shl);
        QFETCH(double, jj);
        QFETCH(QVariant, zk);
        QFETCH(double, jejs);
        TDocProgram p;
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        addDocument(w);
        w.SpeedButton13Click();
        QVERIFY(typeInto(w, 0, u"shl"_s, shl));
        QVERIFY(typeInto(w, 0, u"jj"_s, jj));
        QVERIFY(typeInto(w, 0, u"zk"_s, zk));
        // The amount is worked out from quantity, price and zk, so the cell has to refuse input
        // even while the document is being edited.
        QVERIFY(!typeInto(w, 0, u"jejs"_s, 1));   // calculated: not typed
        QCOMPARE(w.CDM->Value(0, u"jejs"_s).toDouble(), jejs);
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        // The table and the window differ here: for the 90 percent row je is stored as 50 while
        // the grid shows 45.
        QCOMPARE(Scalar(u"select je from wwl_jhd_main"_s).toDouble(), shl * jj);   // stored without the discount
        QCOMPARE(w.CDM->Value(0, u"jejs"_s).toDouble(), jejs);                    // shown with it, after reload
        // The document has a single line, so the footer's total must equal that line's amount.
        QCOMPARE(w.DBGridEh1->FooterValue(w.DBGridEh1->ColumnByField(u"jejs"_s)).toDouble(), jejs);
        QVERIFY(!typeInto(w, 0, u"shl"_s, 1));   // browse state: nothing is typed
    }

    void renumberAfterRemovedLine()
    {
        TDocProgram p;
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, u"N"_s, u"N"_s, u"MG002"_s,
                  {u"G1:1:1"_s, u"G2:2:1"_s, u"G3:3:1"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        QCOMPARE(w.CDM->RecordCount(), 3);
        w.SpeedButton2Click();
        // Record numbers count from 0, so this selects the second line, G2.
        w.CDM->SetRecNo(1);
        w.SpeedButton14Click();
        QCOMPARE(msgs.Texts(), QStringList{u"请确认是否要删除？"_s});
        // G3 has moved up to index 1 and must be renumbered from 3 to 2 straight away, not first
        // at the save.
        QCOMPARE(w.CDM->Value(1, u"DNoJs"_s).toString(), u"2"_s);
        w.SpeedButton5Click();
        // The stored numbers have no gap, and G3 keeps its own quantity of 3.
        QCOMPARE(lines(u"wwl_jhd_main"_s, Shown), (QStringList{u"1:G1:1"_s, u"2:G3:3"_s}));

        // Declined and empty cases.
        w.SpeedButton2Click();
        msgs.Clear();
        // The answer set here serves one question. The first click is declined and leaves both
        // lines, and the next two are confirmed by default and remove them.
        msgs.Answer(QMessageBox::No);
        w.SpeedButton14Click();
        QCOMPARE(w.CDM->RecordCount(), 2);
        w.SpeedButton14Click();
        w.SpeedButton14Click();
        QCOMPARE(w.CDM->RecordCount(), 0);
        msgs.Clear();
        // With no line left there is nothing to confirm, so the notice is the one message.
        w.SpeedButton14Click();
        QCOMPARE(msgs.Texts(), QStringList{u"没有记录可删除"_s});
    }

    // ------------------------------------------------------------ browsing

    void browseAndCancel()
    {
        TDocProgram p;
        // Rising numbers give the browse list a known order, with SH24050003 as the newest and the
        // one shown on opening.
        for (const char *no : {"SH24050001", "SH24050002", "SH24050003"})
            p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, QLatin1String(no), u"N"_s, u"N"_s, u"MG002"_s,
                      {u"G1:1:1"_s, u"G2:1:1"_s});
        TMessageRecorder msgs;
        Twdj_jhd w;
        w.show();
        QCOMPARE(w.DocNo(), u"SH24050003"_s);
        w.SpeedButton9Click();   // newer: none, the same again
        QCOMPARE(w.DocNo(), u"SH24050003"_s);
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"SH24050002"_s);
        // Two clicks with a single older document left: the first reaches SH24050001 and the
        // second must stay there instead of running off the list.
        w.SpeedButton8Click();
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);

        // Cancel after Add shows the document shown before, with its lines.
        w.SpeedButton1Click();
        // Add clears the lines on screen at once, which is why cancelling has to load them again
        // from the database.
        QCOMPARE(w.CDM->RecordCount(), 0);
        w.SpeedButton6Click();
        QVERIFY(!w.IsEditing());
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
        QCOMPARE(w.CDM->RecordCount(), 2);
        QCOMPARE(w.EditStatus->text(), u"未审核"_s);

        // The find dialog opens on this window's list; its result becomes the
        // list the buttons walk.
        fm_data->QDJFindMtoD3->Open(u"select jhbh from wwl_lld_top"_s);   // another window's
        w.SpeedButton7Click();
        // The find list is shared between windows and was just filled with the orders' list, which
        // is empty. Opening the dialog must replace it with the three receipts and place it on the
        // receipt shown.
        QCOMPARE(fm_data->QDJFindMtoD3->RecordCount(), 3);
        QCOMPARE(fm_data->QDJFindMtoD3->AsString(u"jhbh"_s), u"SH24050001"_s);
        // The find dialog does not block, so the click returned with it still open and the test
        // closes it here.
        for (QDialog *d : w.findChildren<QDialog *>())
            d->close();
        // This list leaves out SH24050002, so stepping from SH24050001 straight to SH24050003
        // shows that the buttons now follow the found rows.
        fm_data->QDJFindMtoD3->Open(
            u"select jhbh,rq,zt,zf,yqdh from wwl_jhd_top where jhbh<>'SH24050002' order by jhbh desc"_s);
        fm_data->QDJFindMtoD3->SetRecNo(1);
        w.LoadListedDoc();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
        w.SpeedButton9Click();
        QCOMPARE(w.DocNo(), u"SH24050003"_s);
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
        // ... but never replaces a document being edited.
        w.SpeedButton2Click();
        // The list now points at SH24050003, but loading it would throw away the edit in progress,
        // so the window must stay where it is.
        fm_data->QDJFindMtoD3->SetRecNo(0);
        w.LoadListedDoc();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
        w.SpeedButton6Click();

        // After a delete the list stands on its newest row again.
        w.SpeedButton9Click();
        w.SpeedButton8Click();
        // A reloaded list is walked from the document shown (the oldest here).
        fm_data->QDJFindMtoD3->Close();
        // Loads the full list again. Reaching SH24050002, which the find result did not contain,
        // shows that the buttons have left the found rows behind.
        w.LoadBrowseList();
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
        w.SpeedButton9Click();
        QCOMPARE(w.DocNo(), u"SH24050002"_s);
        // Voiding first is required, as a document that is not void cannot be deleted.
        w.SpeedButton3Click();
        w.SpeedButton4Click();
        QVERIFY(w.DocNo().isEmpty());
        w.SpeedButton9Click();
        QCOMPARE(w.DocNo(), u"SH24050003"_s);
        // The older neighbour of SH24050003 is now SH24050001, as the deleted receipt is no longer
        // in the list.
        w.SpeedButton8Click();
        QCOMPARE(w.DocNo(), u"SH24050001"_s);
    }

    // ------------------------------------------------------------ the order window

    void orderSourceKinds()
    {
        TDocProgram p;
        p.SeedDoc(u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050001"_s, u"Y"_s, u"N"_s, u"MG002"_s,
                  {u"G2:10:0.6"_s});
        TMessageRecorder msgs;
        const TDocKindConsts consts = recordingOrderConsts();
        orderCalls().clear();
        // The window gets the recording descriptor, which is declared before it and so outlives
        // it.
        Twdj_lld w(nullptr, consts);
        w.show();
        QCOMPARE(w.windowTitle(), u"采购订货单(ID.3000)"_s);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::Order), static_cast<TGoodsReceiver *>(&w));
        // Unlike the return window, the order grid has no column for the source document, while
        // the quantity taken from each line is shown.
        QVERIFY(w.DBGridEh1->ColumnByField(u"lldNO"_s) < 0);
        QVERIFY(w.DBGridEh1->ColumnByField(u"JHSHL"_s) >= 0);

        // Typed in: no source, DJID "L1", the plan tables.
        addDocument(w);
        w.SpeedButton13Click();
        w.SpeedButton5Click();
        const QString first = EngineNo(u"DH"_s, 1);
        QCOMPARE(msgs.Texts().last(), u"数据处理成功！"_s);
        QCOMPARE(Text(u"select DJID from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, first}}), u"L1"_s);
        QCOMPARE(Text(u"select ZRDH from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, first}}), QString());
        QCOMPARE(orderCalls().size(), 1);
        // Without a source document the engine is still handed "1" as the source together with the
        // plan tables, while the stored ZRDH is empty.
        QCOMPARE(orderCalls()[0].source, u"1"_s);
        QCOMPARE(orderCalls()[0].sourceTop, u"Wwl_xsd_top"_s);
        QCOMPARE(orderCalls()[0].sourceMain, u"Wwl_xsd_main"_s);
        QCOMPARE(orderCalls()[0].action, 1);

        // From an inquiry, as its line dialog writes it.
        addDocument(w);
        TPurchaseDocTarget *t = PurchaseDocs::OpenTarget(u"3000"_s);
        QCOMPARE(t, static_cast<TPurchaseDocTarget *>(&w));
        // No quantity is given, so the whole open 10 of the inquiry line is taken and the inquiry
        // is used up.
        takeLine(t, u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050001"_s, 1);
        // takeLine sets neither the source kind nor the source tables, so both are handed over
        // here, before the save reads them.
        t->SetHeaderText(u"DJID"_s, u"X1"_s);
        t->SetSourceTables(u"Wwl_xsthd_top"_s, u"Wwl_xsthd_main"_s);
        w.SpeedButton5Click();
        const QString second = EngineNo(u"DH"_s, 2);
        QCOMPARE(w.DocNo(), second);
        QCOMPARE(Text(u"select DJID from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, second}}), u"X1"_s);
        QCOMPARE(orderCalls().size(), 2);
        QCOMPARE(orderCalls()[1].source, u"XJ24050001"_s);
        QCOMPARE(orderCalls()[1].sourceTop, u"Wwl_xsthd_top"_s);
        // With 10 of 10 taken the line is marked complete, and as it is the inquiry's one line,
        // the header is marked as well.
        QCOMPARE(Scalar(u"select JHSHL from wwl_xsthd_main"_s).toDouble(), 10.0);
        QCOMPARE(Text(u"select LLFalt2 from wwl_xsthd_main"_s), u"1"_s);
        QCOMPARE(Text(u"select Falt2 from wwl_xsthd_top"_s), u"T"_s);

        // Void: the tables follow DJID, whatever was handed over before.
        w.SetSourceTables(u"x"_s, u"y"_s);
        w.SpeedButton3Click();
        QCOMPARE(orderCalls().size(), 3);
        QCOMPARE(orderCalls()[2].action, 3);
        QCOMPARE(orderCalls()[2].source, u"XJ24050001"_s);
        QCOMPARE(orderCalls()[2].sourceTop, u"Wwl_xsthd_top"_s);
        QCOMPARE(orderCalls()[2].sourceMain, u"Wwl_xsthd_main"_s);
        // The void gives the 10 back, and the header's mark returns from T to F.
        QCOMPARE(Scalar(u"select JHSHL from wwl_xsthd_main"_s).toDouble(), 0.0);
        QCOMPARE(Text(u"select Falt2 from wwl_xsthd_top"_s), u"F"_s);

        w.close();
        // Closing empties the source tables, so they cannot be taken over by a later use of the
        // window.
        QVERIFY(w.SourceTopTable().isEmpty() && w.SourceMainTable().isEmpty());
    }

    // Audited orders holding an older program's impossible date: a receipt
    // completing one is stored and leaves its date as it was; the other's
    // header shows the stored text marked (not an empty box), and 反审核 and an
    // edit of its remark are stored keeping the date; a date typed over it is
    // stored.
    void olderImpossibleDateOnAnOrder()
    {
        TDocProgram p;
        for (const QString &no : {u"DH24050001"_s, u"DH24050002"_s}) {
            p.SeedDoc(u"wwl_lld_top"_s, u"wwl_lld_main"_s, no, u"Y"_s, u"N"_s, u"MG002"_s, {u"G1:10:1.2"_s});
            // Stores 30 February in rq as text. The check right after the loop makes sure the
            // value really stands in the table before the windows meet it.
            TestDb::KeepOlderValue(u"wwl_lld_top"_s, u"update wwl_lld_top set rq='2026-02-30' where jhbh='%1'"_s.arg(no));
        }
        auto storedDate = [](const QString &no) {
            return Text(u"select rq from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, no}});
        };
        QCOMPARE(storedDate(u"DH24050001"_s), u"2026-02-30"_s);
        TMessageRecorder msgs;
        {
            Twdj_jhd r;
            r.show();
            addDocument(r);
            // Takes the full 10, so the save also has to update the order that holds the
            // impossible date.
            takeLine(PurchaseDocs::OpenTarget(u"4003"_s), u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s, 1);
            r.SpeedButton5Click();
            // Reads the last message through value, which gives an empty text instead of going out
            // of range when there was no message.
            QCOMPARE(msgs.Texts().value(msgs.Texts().size() - 1), u"数据处理成功！"_s);
            QCOMPARE(Scalar(u"select JHSHL from wwl_lld_main where jhbh='DH24050001'"_s).toDouble(), 10.0);
        }
        QCOMPARE(storedDate(u"DH24050001"_s), u"2026-02-30"_s);

        const QString order = u"DH24050002"_s;
        Twdj_lld w;
        w.show();
        // The second order has the higher number and is the one the window opens with.
        QCOMPARE(w.DocNo(), order);
        QDateEdit *box = w.DBDateTimeEditEh1;
        // A date box cannot hold 30 February as a date, so the stored text is looked for in the
        // line edit inside it, along with the red colour and the hint that mark it.
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026-02-30"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(box->findChild<QLineEdit *>()->toolTip(), u"保存的“2026-02-30”不是有效的日期，请改正。"_s);
        QCOMPARE(w.HeaderText(u"rq"_s), u"2026-02-30"_s);

        // Needed before the edit, since an audited order refuses one. It is also the first write
        // to a header whose date is impossible.
        w.ShenHeNoClick();
        QCOMPARE(Text(u"select zt from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, order}}), u"N"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026-02-30"_s);

        w.SpeedButton2Click();
        QVERIFY(w.IsEditing());
        // The remark is the one field changed, so the save must leave the date it could not read
        // exactly as it was stored.
        w.SetHeaderText(u"bz"_s, u"补记备注"_s);
        msgs.Clear();
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理成功！"_s});
        QCOMPARE(Text(u"select bz from wwl_lld_top where jhbh=:no"_s, {{u"no"_s, order}}), u"补记备注"_s);
        QCOMPARE(storedDate(order), u"2026-02-30"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026-02-30"_s);

        // Mended in the window: the date typed is stored, the mark goes.
        w.SpeedButton2Click();
        // Entered with slashes, kept in the database with dashes. Once a valid date is in, the box
        // must no longer hold on to the old text.
        QVERIFY(DateBox::Of(box)->Enter(u"2026/02/28"_s));
        QVERIFY(DateBox::KeptText(box).isEmpty());
        msgs.Clear();
        w.SpeedButton5Click();
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理成功！"_s});
        QCOMPARE(storedDate(order), u"2026-02-28"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026/02/28"_s);
        QVERIFY(box->findChild<QLineEdit *>()->palette().color(QPalette::Text) != QColor(Qt::red));
    }

    void orderTransferNeedsAuditRight()
    {
        TDocProgram p;
        // The sixth letter is the audit right, SHP. Edit and add rights remain, so the refusal can
        // come from that letter alone.
        Grant(p, u"MG002"_s, 3000, u"YYYYYNYYYY"_s);
        TMessageRecorder msgs;
        Twdj_lld w;
        w.show();
        // Add comes first so that the transfer is tried on a document being edited, as a user
        // would.
        w.SpeedButton1Click();
        w.BitBtn4Click();
        QCOMPARE(msgs.Texts(), QStringList{u"对不起！您没有这个权限,请联系管理员。"_s});
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);
    }

    // ------------------------------------------------------------ the price right

    void priceRight_data()
    {
        QTest::addColumn<QString>("jj");
        QTest::addColumn<QString>("je");
        QTest::addColumn<bool>("pricesShown");
        QTest::addColumn<bool>("amountsShown");
        QTest::addColumn<QString>("pricedPreview");   // template used, or "refused"

        // In these rows N is what hides a group of columns; an empty flag leaves it shown. The
        // priced preview is stricter: with no Y in either flag it is refused, with a Y and no N it
        // uses 4003.rls, and with a Y beside an N it falls back to 400301.rls.
        QTest::newRow("both") << u"Y"_s << u"Y"_s << true << true << u"4003.rls"_s;
        QTest::newRow("no prices") << u"N"_s << u"Y"_s << false << true << u"400301.rls"_s;
        QTest::newRow("no amounts") << u"Y"_s << u"N"_s << true << false << u"400301.rls"_s;
        QTest::newRow("neither") << u"N"_s << u"N"_s << false << false << u"refused"_s;
        QTest::newRow("empty flags") << QString() << QString() << true << true << u"refused"_s;
        QTest::newRow("amounts only given") << QString() << u"Y"_s << true << true << u"4003.rls"_s;
    }

    void priceRight()
    {
        QFETCH(QString, jj);
        QFETCH(QString, je);
        QFETCH(bool, pricesShown);
        QFETCH(bool, amountsShown);
        QFETCH(QString, pricedPreview);

        TDocProgram p;
        // The price is an unusual figure on purpose of the text search: 777.25 and, for two
        // pieces, 1554.5 are easily told from other numbers in the printed text.
        p.SeedDoc(u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, Shown, u"N"_s, u"N"_s, u"MG002"_s, {u"G1:2:777.25"_s});
        // Has to come after TDocProgram, whose login sets both flags to Y, and before the window
        // is built.
        LoginState().RightJJ = jj;
        LoginState().RightJE = je;
        QList<Report::Job> jobs;
        // The hook writes into the local list jobs, so it has to be removed at the end of the
        // test, before that list is gone.
        SetReportOutputHook([&jobs](const Report::Job &j) {
            jobs << j;
            return true;
        });
        TMessageRecorder msgs;
        {
            Twdj_jhd w;
            w.show();
            for (const char *f : {"jj", "jj2", "jj3"})
                QCOMPARE(columnShown(w, QLatin1String(f)), pricesShown);
            for (const char *f : {"jejs", "jejs2", "jejs3"})
                QCOMPARE(columnShown(w, QLatin1String(f)), amountsShown);

            w.NPrAClick();
            if (pricedPreview == u"refused"_s) {
                QCOMPARE(msgs.Texts(), QStringList{u"您没有查看单价或金额的权限,"_s});
                QVERIFY(jobs.isEmpty());
            } else {
                QCOMPARE(jobs.size(), 1);
                QVERIFY2(jobs[0].templatePath.endsWith(u"Report/"_s + pricedPreview), qPrintable(jobs[0].templatePath));
                const QString printed = jobs[0].document.PlainText();
                // Price and amount appear with the priced template and with no other, while the
                // goods' name is printed in both cases.
                QCOMPARE(printed.contains(u"777.25"_s), pricedPreview == u"4003.rls"_s);
                QCOMPARE(printed.contains(u"1554.5"_s), pricedPreview == u"4003.rls"_s);
                QVERIFY(printed.contains(u"螺丝"_s));
            }
            jobs.clear();
            msgs.Clear();

            // The unpriced preview and the direct print never carry prices.
            w.NPrBClick();
            w.NPrCClick();
            // jobs was emptied before, so these are the unpriced preview and then the direct
            // print. Just the direct print reports success with a message.
            QCOMPARE(jobs.size(), 2);
            QCOMPARE(jobs[1].kind, Report::JobKind::Print);
            for (const Report::Job &j : std::as_const(jobs)) {
                QVERIFY(j.templatePath.endsWith(u"Report/400301.rls"_s));
                QVERIFY(!j.document.PlainText().contains(u"777.25"_s));
            }
            QCOMPARE(msgs.Texts(), QStringList{u"打印成功！"_s});

            // The grid settings cannot bring hidden prices or amounts back.
            QTimer::singleShot(0, [] {
                // Runs inside the settings dialog that N4Click opens. It was queued beforehand
                // because N4Click does not return until that dialog is closed. It ticks every
                // item, including columns this user has no right to see.
                auto *dlg = qobject_cast<TFrmColSelect *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                for (int i = 0; i < dlg->State().Items.size(); ++i)
                    dlg->State().SetChecked(i, true);
                dlg->OkClick();
            });
            w.N4Click();
            for (const char *f : {"jj", "jj2", "jj3"})
                QCOMPARE(columnShown(w, QLatin1String(f)), pricesShown);
            for (const char *f : {"jejs", "jejs2", "jejs3"})
                QCOMPARE(columnShown(w, QLatin1String(f)), amountsShown);

            // Design is the supervisor's.
            msgs.Clear();
            // MG002 holds the full set of rights on this window, so the refusal does not depend on
            // the flags Grant writes.
            w.NPrDClick();
            QCOMPARE(msgs.Texts(), QStringList{u"对不起！您没有这个权限,请联系管理员。"_s});
            w.close();
            // The layout kept for the next user is the one this user chose.
            QVERIFY(columnShown(w, u"jj"_s));
            QVERIFY(columnShown(w, u"jejs"_s));
        }
        SetReportOutputHook({});
    }

    // ------------------------------------------------------------ a purchase day

    void purchaseDay()
    {
        TDocProgram p;
        TMessageRecorder msgs;
        // The numbers are worked out in advance from the order in which the documents are saved:
        // one order, then two receipts.
        const QString order = EngineNo(u"DH"_s, 1), r1 = EngineNo(u"SH"_s, 1), r2 = EngineNo(u"SH"_s, 2);
        auto num = [](const QString &sql) { return Scalar(sql).toDouble(); };

        // The order: two lines typed in, saved, audited.
        {
            Twdj_lld o;
            o.show();
            addDocument(o);
            // The picker hands over whatever PickedGoods names at the click, so it is switched
            // between the two lines. The order becomes 10 of G1 and 5 of G2.
            PickedGoods() = u"G1"_s;
            o.SpeedButton13Click();
            PickedGoods() = u"G2"_s;
            o.SpeedButton13Click();
            QVERIFY(typeInto(o, 0, u"shl"_s, 10));
            QVERIFY(typeInto(o, 1, u"shl"_s, 5));
            o.SpeedButton5Click();
            QCOMPARE(o.DocNo(), order);
            o.ShenHeYesClick();
            QCOMPARE(Text(u"select zt from wwl_lld_top"_s), u"Y"_s);
        }

        // Two receipts: part of the first line and all of the second, then the rest.
        Twdj_jhd rw;
        rw.show();
        addDocument(rw);
        takeLine(&rw, u"wwl_lld_top"_s, u"wwl_lld_main"_s, order, 1, u"6"_s);
        takeLine(&rw, u"wwl_lld_top"_s, u"wwl_lld_main"_s, order, 2);
        rw.SpeedButton5Click();
        QCOMPARE(rw.DocNo(), r1);
        QCOMPARE(num(u"select JHSHL from wwl_lld_main where DNo='1'"_s), 6.0);
        QCOMPARE(num(u"select JHSHL from wwl_lld_main where DNo='2'"_s), 5.0);
        QCOMPARE(Text(u"select LLFalt from wwl_lld_main where DNo='1'"_s), u"0"_s);
        QCOMPARE(Text(u"select LLFalt from wwl_lld_main where DNo='2'"_s), u"1"_s);
        QCOMPARE(Text(u"select Falt from wwl_lld_top"_s), u"F"_s);
        rw.ShenHeYesClick();

        addDocument(rw);
        takeLine(&rw, u"wwl_lld_top"_s, u"wwl_lld_main"_s, order, 1);   // the open 4
        // The second receipt is offered 10 less 6, which is 4, while lldshl still tells the 10
        // originally ordered.
        QCOMPARE(rw.CDM->Value(0, u"shl"_s).toDouble(), 4.0);
        QCOMPARE(rw.CDM->Value(0, u"lldshl"_s).toDouble(), 10.0);
        rw.SpeedButton5Click();
        QCOMPARE(rw.DocNo(), r2);
        QCOMPARE(num(u"select JHSHL from wwl_lld_main where DNo='1'"_s), 10.0);
        QCOMPARE(Text(u"select Falt from wwl_lld_top"_s), u"T"_s);
        QCOMPARE(Text(u"select LLFalt from wwl_lld_main where DNo='1'"_s), u"1"_s);

        // The settled order can no longer be un-audited.
        {
            Twdj_lld o;
            o.show();
            QCOMPARE(o.DocNo(), order);
            // The check box shows the settled mark as the database now holds it, in a window
            // opened after the second receipt.
            QVERIFY(o.DBCheckBoxEh1->isChecked());
            msgs.Clear();
            o.ShenHeNoClick();
            QCOMPARE(msgs.Texts(), QStringList{u"此单已结清，不能反审核，谢谢！"_s});
            QCOMPARE(Text(u"select zt from wwl_lld_top"_s), u"Y"_s);
        }

        // A partial return against the first receipt.
        Twdj_thd tw;
        tw.show();
        // The return window differs from the receipt's: no settled box, no column for quantities
        // taken, and a source column titled for receipts.
        QVERIFY(tw.DBCheckBoxEh1->isHidden());
        QVERIFY(tw.DBGridEh1->ColumnByField(u"JHSHL"_s) < 0);
        QCOMPARE(tw.DBGridEh1->Column(tw.DBGridEh1->ColumnByField(u"lldNO"_s)).Title, u"收货单号"_s);
        addDocument(tw);
        takeLine(&tw, u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, r1, 1, u"2"_s);
        tw.SpeedButton5Click();
        QCOMPARE(tw.DocNo(), EngineNo(u"TH"_s, 1));
        QCOMPARE(num(u"select JHSHL from wwl_jhd_main where jhbh='%1' and DNo='1'"_s.arg(r1)), 2.0);
        // 2 of 6 is a part, so neither the receipt line nor the receipt itself is marked complete.
        QCOMPARE(Text(u"select LLFalt from wwl_jhd_main where jhbh='%1' and DNo='1'"_s.arg(r1)), u"0"_s);
        QCOMPARE(Text(u"select Falt from wwl_jhd_top where jhbh='%1'"_s.arg(r1)), u"F"_s);
        QCOMPARE(num(u"select JHSHL from wwl_lld_main where DNo='1'"_s), 10.0);   // the order is not touched

        // Open quantities as the next transfer would offer them.
        QCOMPARE(num(u"select shl-JHSHL from wwl_jhd_main where jhbh='%1' and DNo='1'"_s.arg(r1)), 4.0);
        QCOMPARE(num(u"select sum(shl-JHSHL) from wwl_lld_main"_s), 0.0);

        // A return's un-audit is never refused for being settled.
        tw.ShenHeYesClick();
        msgs.Clear();
        tw.ShenHeNoClick();
        // A successful un-audit is silent, so an empty list means that no refusal was shown; the
        // stored state confirms it below.
        QVERIFY(msgs.Texts().isEmpty());
        QCOMPARE(Text(u"select zt from wwl_thd_top"_s), u"N"_s);
    }
};

// Supplies main with an application object, which the widgets need. As the test class is declared
// in a source file, the moc output has to be included after it.
QTEST_MAIN(TestDocWindow)
#include "tst_docwindow.moc"
