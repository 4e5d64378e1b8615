// The stock document windows (lending, return-in, defect and scrap returns,
// outsourcing issue and receipt): numbering and its independence per kind,
// the refusals on the state the database holds at the click, a save that
// fails or is refused keeping the input, two workstations saving the number
// both drew at Add, the outsourcing amounts, the price rights, bad input, and
// closing while editing.

#include "core/answerbox.h"
#include "core/baobiaoconfig.h"
#include "core/closeguard.h"
#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/shell/shell.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/datebox.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/typedinput.h"
#include "purchasing/transfer/wfind.h"
#include "stock/stockdocsave.h"
#include "stock/stockdocstatements.h"
#include "stock/wdanju_stock.h"
#include "fakepick.h"
#include "mdihost.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QUuid>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The goods code the next simulated pick delivers. The static outlives a single test, so
// TStockProgram's constructor sets it back to G1; a test that wants a second article assigns G2
// before pressing the pick button again.
QString &pickedGoods()
{
    static QString g = u"G1"_s;
    return g;
}

// The goods picker as the stock windows receive from it: a line per open
// window, the registers with the goods' three prices, the notes with the
// base-unit factor and price 0.00.
void installFakes()
{
    // Only the pickers are registered here. What they hand back is filled in by TStockProgram's
    // constructor through FakePickAnswers, under these same names, so a name added here needs an
    // answer there.
    for (const char *kind : {"GetBuMen", "GetJbrUserName", "GetBBName", "GetShuiBieName", "GetCkName", "GetGYSName"}) {
        const QString k = QLatin1String(kind);
        RegisterFakePick(k);
    }
    GoodsPick::SetPickerOpener([](QWidget *) {
        // The goods row is read when the pick happens, not when the picker is installed, so a test
        // may change wwl_main first, as outsourcingAmounts does with Hdw. The lines below take the
        // values by position, g[0] to g[7], so the order of the selected columns must stay as it
        // is.
        const TResultSet goods = TADOQuery::Fetch(
            fm_data->ADOMain, u"select bm,mcxh,gg,dw,InPrice,OutPrice,Price,Hdw from wwl_main where bm=:bm"_s,
            {{u"bm"_s, pickedGoods()}});
        if (goods.rows.isEmpty())
            return;
        const TRow &g = goods.rows[0];
        // Walks the delivery codes and skips those with no receiver or no line dataset. One pick
        // therefore appends a line to every receiver that is ready at that moment, and none at all
        // when no window is registered.
        for (int code : GoodsPick::DeliveryOrder()) {
            TGoodsReceiver *r = GoodsPick::Receiver(code);
            if (!r || !r->GoodsLineDataSet())
                continue;
            const bool note = code == GoodsPick::OutsourceIssue || code == GoodsPick::OutsourceReceipt;
            // The line takes its number from the receiver's own header, so it belongs to the
            // document shown there. Its quantity starts at 1, which satisfies the save's demand
            // for a quantity above 0 in tests that never type one.
            QVariantMap line{{u"jhbh"_s, r->GoodsHeaderText(u"jhbh"_s)}, {u"bm"_s, g[0]}, {u"mcxh"_s, g[1]},
                             {u"gg"_s, g[2]}, {u"dw"_s, g[3]}, {u"shl"_s, u"1"_s}};
            // The two outsourcing kinds get the factor and a price of 0.00, so their amount is 0
            // until a price is typed. The other kinds get all three goods prices and a discount
            // field of 0, which leaves the amounts undiscounted.
            if (note) {
                line.insert(u"Jshlh"_s, g[7]);
                line.insert(u"jj"_s, u"0.00"_s);
            } else {
                line.insert(u"jj"_s, g[4]);
                line.insert(u"jj2"_s, g[5]);
                line.insert(u"jj3"_s, g[6]);
                line.insert(u"zk"_s, u"0"_s);
            }
            r->GoodsLineDataSet()->AppendRecord(line);
        }
    });
}

// Writes the process-wide login state directly instead of going through a login dialog. The two
// names repeat those seeded in wwl_user, and the price rights given here have to agree with the
// rows in wwl_user1; the constructor of TStockProgram passes the same values to both.
void login(const QString &code, const QString &jj = u"Y"_s, const QString &je = u"Y"_s)
{
    TLoginState &s = LoginState();
    s.LoginUserCode = code;
    s.LoginUserName = code == u"MG002"_s ? u"测试员"_s : u"别人"_s;
    s.LoginDate = QDate::currentDate().toString(Qt::ISODate);
    s.RightJJ = jj;
    s.RightJE = je;
    s.RightPRP = u"Y"_s;
    s.RightEXE = u"Y"_s;
}

// Year and month as document numbers carry them: a day in May 2024 gives 2405. It follows the
// current date because the windows number their documents by it too.
QString month()
{
    return QDate::currentDate().toString(u"yyMM"_s);
}

// Builds the number a test expects: prefix, month, then the counter padded with zeros to four
// digits. In May 2024, docNo("HH", 3) is HH24050003. A counter above 9999 would not be cut but
// would make the number longer.
QString docNo(const char *prefix, int n)
{
    return QLatin1String(prefix) + month() + QString::number(n).rightJustified(4, u'0');
}

// Reads one value as text. A null value becomes an empty string, so this helper cannot tell the
// two apart; counts are compared as "0" or "1".
QString text(const QString &sql, const QVariantMap &params = {})
{
    const QVariant v = fm_data->ADOMain.Scalar(sql, params);
    return v.isNull() ? QString() : v.toString();
}

// Every row of the stock document tables, to prove that a refusal changed nothing.
QString dump()
{
    // Covers the header and line table of every kind in StockDocs::All(), so a refusal in one
    // window that touched another kind's tables would show as well. Tests take one dump just
    // before the refused action and compare it with a second one after it.
    QStringList out;
    for (const TStockDocConsts *k : StockDocs::All())
        for (const char *t : {k->MasterTable, k->DetailTable}) {
            const TResultSet rs =
                TADOQuery::Fetch(fm_data->ADOMain, u"select * from "_s + QLatin1String(t), {});
            QStringList rows;
            for (const TRow &r : rs.rows) {
                QStringList cells;
                // Null is written out as a marker of its own, so a change from null to an empty
                // string still makes the two dumps differ.
                for (const QVariant &v : r)
                    cells << (v.isNull() ? u"<null>"_s : v.toString());
                rows << cells.join(u'|');
            }
            // The select has no order, so the rows are sorted here; otherwise the same content
            // returned in another order would look like a change.
            rows.sort();
            out << QLatin1String(t) << rows;
        }
    return out.join(u'\n');
}

// Plays the other workstation: the statement runs on a second connection to the same database, so
// the open window hears nothing of it and keeps showing what it read earlier. The random part of
// the name keeps the connections of several calls apart.
void elsewhere(TTestProgram &p, const QString &sql)
{
    TADOConnection other(u"other-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), p.DatabaseFile());
    other.Execute(sql);
    other.Close();
}

// The program environment each test starts from: seeded master data, rights for two users, a
// logged-in user and pickers that answer without a dialog. Tests create it before their windows,
// so on leaving the test the windows are destroyed while it still exists.
class TStockProgram : public TTestProgram {
public:
    explicit TStockProgram(const QString &user = u"MG002"_s, const QString &jj = u"Y"_s, const QString &je = u"Y"_s)
    {
        DataModule();
        // The expected amounts rest on these figures. G1 has the prices 1.5, 2.5 and 3.5 and the
        // factor 12, G2 has 0.5, 0.8, 1 and 6. Nine pieces of G1 at the picked price come to 13.5,
        // for example, so changing a price here changes results in several tests.
        Seed({u"insert into wwl_main(bm,mcxh,gg,dw,InPrice,OutPrice,Price,Hdw,HPZTai) values "
              "('G1','螺丝','M3','个',1.5,2.5,3.5,12,'Y'),('G2','螺母','M3','个',0.5,0.8,1,6,'Y')"_s,
              u"insert into wwl_bm(bmid,bm) values (1,'生产部'),(2,'品管部')"_s,
              u"insert into wwl_ck(ckid,ck) values (1,'原料仓'),(2,'成品仓')"_s,
              u"insert into wwl_gys_main(bm,mc) values ('S001','宏达加工'),('S002','远东五金')"_s,
              u"insert into wwl_yuangong(ygid,name) values (1,'张三'),(2,'李四')"_s,
              u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values (1,'人民币',1),(2,'美元',7.1)"_s,
              u"insert into waShuiBie(sbid,sbmc,sblv) values (1,'增值税',17)"_s,
              u"insert into wwl_user(bm,name) values ('MG002','测试员'),('MG003','别人')"_s});
        // Both users get the full set of rights on every kind in StockDocs::All(), apart from the
        // two price rights taken from the arguments. A refusal for MG003 in ownerCheck therefore
        // comes from who made the document and not from a missing right.
        for (const QString &u : {u"MG002"_s, u"MG003"_s})
            for (const TStockDocConsts *k : StockDocs::All())
                Exec(u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) "
                     "values('%1','%2','Y','Y','Y','Y','Y','Y','Y','%3','%4','Y')"_s.arg(u, k->FuncIdText(), jj, je));
        login(user, jj, je);
        installFakes();
        // The answers are shared by the whole process, so what an earlier test replaced is cleared
        // before the defaults go in. Each answer starts with the text to show, followed by the
        // key, and for currency and tax by the rate: 增值税, 1, 17.
        FakePickAnswers().clear();
        FakePickAnswers().insert(u"GetBuMen"_s, {u"生产部"_s, u"1"_s});
        FakePickAnswers().insert(u"GetJbrUserName"_s, {u"张三"_s, u"1"_s});
        FakePickAnswers().insert(u"GetBBName"_s, {u"人民币"_s, u"1"_s, u"1"_s});
        FakePickAnswers().insert(u"GetShuiBieName"_s, {u"增值税"_s, u"1"_s, u"17"_s});
        FakePickAnswers().insert(u"GetCkName"_s, {u"原料仓"_s, u"1"_s});
        FakePickAnswers().insert(u"GetGYSName"_s, {u"宏达加工"_s, u"S001"_s});
        pickedGoods() = u"G1"_s;
    }

    // A document as another workstation left it, with one line of G1.
    void seedDoc(const TStockDocConsts &k, const QString &no, const QString &zt = u"N"_s,
                 const QString &zf = u"N"_s, const QString &maker = u"MG002"_s)
    {
        // Written straight into the tables, without the window's checks. The header has no
        // department, warehouse, partner or handler, so a test that edits and saves such a
        // document must call fillRequired first. The number is also stored as yqdh, and the date
        // is fixed whatever month the number names.
        fm_data->ADOMain.Execute(u"insert into "_s + QLatin1String(k.MasterTable)
                                     + u"(jhbh,rq,zt,zf,user_name_bh,zdr,yqdh) values(:no,'2024-05-15',:zt,:zf,:m,'x',:no)"_s,
                                 {{u"no"_s, no}, {u"zt"_s, zt}, {u"zf"_s, zf}, {u"m"_s, maker}});
        fm_data->ADOMain.Execute(u"insert into "_s + QLatin1String(k.DetailTable)
                                     + u"(jhbh,DNo,bm,shl,jj) values(:no,1,'G1',3,2)"_s,
                                 {{u"no"_s, no}});
    }
};

// Finds the descriptor by class name, which lets the data tables carry plain strings. A name that
// matches nothing yields StockDocs::Jiechu, so the names in the data rows must match ClassName
// exactly or the row tests lending.
const TStockDocConsts &kindOf(const QString &name)
{
    for (const TStockDocConsts *k : StockDocs::All())
        if (name == QLatin1String(k->ClassName))
            return *k;
    return StockDocs::Jiechu;
}

// Fills what the kind requires through its pick buttons.
void fillRequired(TStockDocWindow &w)
{
    // Registers need a department and a currency, the outsourcing notes a warehouse and a
    // processor, and both need a handler. The picks fill the header of a document being edited, so
    // this is called after Add or Edit.
    if (w.Consts().IsRegister()) {
        w.BitBtnBMClick();
        w.BitBtnBBClick();
    } else {
        w.BitBtnCKClick();
        w.BitBtnGYSClick();
    }
    w.BitBtnJbrClick();
}

// Enters a value through the grid's model, so the model's own checks apply. Returns false both
// when the grid has no such column and when the model refuses the value; the tests use the second
// case to prove that bad input is turned away.
bool typeInto(TStockDocWindow &w, int row, const QString &field, const QVariant &value)
{
    const int col = w.DBGridEh1->ColumnByField(field);
    if (col < 0)
        return false;
    QAbstractItemModel *m = w.DBGridEh1->model();
    // The model's column is the field's index in the dataset, not the column's position in the
    // grid. The two differ, so the grid index found above serves only to check that the column
    // exists.
    return m->setData(m->index(row, w.CDM->FieldIndex(field)), value, Qt::EditRole);
}

bool columnExists(const TStockDocWindow &w, const QString &field)
{
    return w.DBGridEh1->ColumnByField(field) >= 0;
}

// Shows a window of the given kind, which opens on the newest stored document of that kind, or on
// none when its tables are empty. Documents a test wants to see at once must be seeded before this
// call.
std::unique_ptr<TStockDocWindow> openWindow(const TStockDocConsts &k)
{
    auto w = std::make_unique<TStockDocWindow>(k);
    w->resize(1024, 600);
    w->show();
    return w;
}

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus _data. The tests call the windows' click handlers directly; TMessageRecorder collects the
// message boxes and gives the answers queued with Answer, so no box waits for a user.
class TestStockDocWindow : public QObject {
    Q_OBJECT

private slots:
    void registration()
    {
        // opensThroughTheGate calls this again in the same process, so registering the forms must
        // bear being repeated.
        RegisterStockForms();
        for (const TStockDocConsts *k : StockDocs::All()) {
            // Checked before the kind is read, because the next line dereferences what
            // FormClassKind returns and needs a registered class.
            QVERIFY(FormClassRegistered(QLatin1String(k->ClassName)));
            QCOMPARE(*FormClassKind(QLatin1String(k->ClassName)), TFormKind::MdiMax);
        }
    }

    // The menu's way in: the rights gate, then one window per class in an MDI frame.
    void opensThroughTheGate()
    {
        TStockProgram p;
        RegisterStockForms();
        TTestMdiHost host(QSize(1024, 700));
        TMessageRecorder rec;
        QWidget *first = OpenFormGated(3009, u"Twdj_chuku"_s);
        QVERIFY(qobject_cast<Twdj_chuku *>(first));
        // Asking for a class that is already open must return the existing window and not create a
        // second one. The window has also made itself the receiver for its pick code, which the
        // next check confirms.
        QCOMPARE(OpenFormGated(3009, u"Twdj_chuku"_s), first);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::OutsourceIssue), dynamic_cast<TGoodsReceiver *>(first));
        FormInstanceFrame(u"Twdj_chuku"_s)->close();
        // Closing leaves the deletion to a posted event, and no event loop runs inside a test. It
        // is delivered by hand here; only then can the instance and the pick receiver be expected
        // to be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(FormInstance(u"Twdj_chuku"_s), nullptr);
        QCOMPARE(GoodsPick::Receiver(GoodsPick::OutsourceIssue), nullptr);
        // Without the view right the window does not open.
        p.Exec(u"update wwl_user1 set DSP='N' where F_ID='3004'"_s);
        // The right is read from wwl_user1 when the window is asked for, so the update just made
        // takes effect without a new login. Exactly one message is expected, and no window.
        QCOMPARE(OpenFormGated(3004, u"Twdj_hairu"_s), nullptr);
        QCOMPARE(rec.Texts(), QStringList{NoViewRightText});
        // The form host is global while the MDI host is a local object, so the pointer is cleared
        // before the local goes out of scope.
        SetFormHost(nullptr);
    }

    // ------------------------------------------------------------ one table over the members

    // The statements a kind's window reads with, built from its descriptor:
    // each reads the document it names, on the kind's own tables.
    void statementsReadTheirDocument_data()
    {
        QTest::addColumn<QString>("cls");
        // Unlike most tests here, this one also covers the stocktaking kinds, whose descriptors
        // build their statements with the same functions.
        for (auto kinds : {StockDocs::All(), StockDocs::Stocktaking()})
            for (const TStockDocConsts *k : kinds)
                QTest::newRow(k->ClassName) << QString::fromLatin1(k->ClassName);
    }

    void statementsReadTheirDocument()
    {
        QFETCH(QString, cls);
        const TStockDocConsts *kind = nullptr;
        for (auto kinds : {StockDocs::All(), StockDocs::Stocktaking()})
            for (const TStockDocConsts *k : kinds)
                if (cls == QLatin1String(k->ClassName))
                    kind = k;
        // Looked up here over both groups, because kindOf searches StockDocs::All() only and would
        // return lending for a stocktaking class.
        QVERIFY(kind);
        const TStockDocConsts &k = *kind;
        TStockProgram p;
        TADOConnection &db = fm_data->ADOMain;
        // The number column comes from the descriptor and is not written as jhbh, so the same
        // inserts and checks fit every kind's tables.
        const QString key = k.KeyText();
        for (const QString &no : {u"X0001"_s, u"X0002"_s}) {
            db.Execute(u"insert into "_s + QLatin1String(k.MasterTable) + u'(' + key
                           + u",rq,zt,zf) values(:no,'2024-05-15','N','N')"_s,
                       {{u"no"_s, no}});
            // The lines go in as 2, then 1. Getting number 1 back first below shows that the
            // statement sorts the lines and does not merely return them as stored.
            for (int dno : {2, 1})
                db.Execute(u"insert into "_s + QLatin1String(k.DetailTable) + u'(' + key
                               + u",DNo,bm) values(:no,:dno,'G1')"_s,
                           {{u"no"_s, no}, {u"dno"_s, dno}});
        }
        const QVariantMap one{{u"no"_s, u"X0001"_s}};
        TResultSet rs = TADOQuery::Fetch(db, StockDocSql::Header(k, false), one);
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.rows[0].value(rs.fields.indexOf(key)).toString(), u"X0001"_s);
        // With true the statement takes no number and returns a single header, the highest one:
        // X0002 out of X0001 and X0002. This is how a window finds the document to open on.
        rs = TADOQuery::Fetch(db, StockDocSql::Header(k, true), {});
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.rows[0].value(rs.fields.indexOf(key)).toString(), u"X0002"_s);
        rs = TADOQuery::Fetch(db, StockDocSql::Lines(k), one);
        QCOMPARE(rs.rows.size(), 2);
        QCOMPARE(rs.rows[0].value(rs.fields.indexOf(u"DNo"_s)).toInt(), 1);
        // Each field the shape lists must be among the columns read. The field's name is passed as
        // the failure text, so a missing one is named in the test's output.
        for (const QString &f : StockDocs::LineFields(k.Shape))
            QVERIFY2(rs.fields.contains(f), qPrintable(f));
        rs = TADOQuery::Fetch(db, StockDocSql::BrowseList(k), {});
        QCOMPARE(rs.rows.size(), 2);
        // The browse list runs from the newest number down, so X0002 comes first.
        QCOMPARE(rs.rows[0].value(rs.fields.indexOf(key)).toString(), u"X0002"_s);
        rs = TADOQuery::Fetch(db, StockDocSql::State(k), one);
        QCOMPARE(rs.rows.size(), 1);
        QCOMPARE(rs.fields, (QStringList{u"zt"_s, u"zf"_s}));
    }

    void membersThroughTheirLife_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("title");
        for (const TStockDocConsts *k : StockDocs::All())
            QTest::newRow(k->ClassName) << QString::fromLatin1(k->ClassName) << QString::fromLatin1(k->Prefix)
                                        << k->TitleText() + u"(ID."_s + k->FuncIdText() + u')';
    }

    // Takes one document of each kind through add, save, edit, audit, un-audit, void and delete.
    // The steps build on each other: each starts from the state the one before left in the window
    // and in the database, so they cannot be reordered.
    void membersThroughTheirLife()
    {
        QFETCH(QString, cls);
        QFETCH(QString, prefix);
        QFETCH(QString, title);
        const TStockDocConsts &k = kindOf(cls);
        TStockProgram p;
        // Numbers of every other kind do not count for this one.
        for (const TStockDocConsts *other : StockDocs::All())
            if (other != &k)
                p.seedDoc(*other, QLatin1String(other->Prefix) + month() + u"0007"_s);
        TMessageRecorder rec;
        auto w = openWindow(k);
        QVERIFY(w->windowTitle().startsWith(k.TitleText()));
        // Watches the line model for the rest of the test and reports a breach of Qt's item model
        // rules as a test failure, for instance rows added or removed without the proper signals.
        QAbstractItemModelTester tester(w->CDM, QAbstractItemModelTester::FailureReportingMode::QtTest);

        // Add: the number drawn and shown at once.
        w->SpeedButton1Click();
        QVERIFY(w->IsEditing());
        // Every other kind already holds a number ending in 0007 for this month. If those counted,
        // the window would draw 0008 here and not 0001.
        const QString first = docNo(k.Prefix, 1);
        QCOMPARE(w->DocNo(), first);
        QCOMPARE(w->DBDateTimeEditEh1->date(), QDate::currentDate());
        fillRequired(*w);
        w->SpeedButton13Click();
        pickedGoods() = u"G2"_s;
        w->SpeedButton13Click();
        QCOMPARE(w->CDM->RecordCount(), 2);
        // Only the first line gets typed values, 4 at 2.5. The second keeps what the picker
        // delivered for G2.
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"4"_s));
        QVERIFY(typeInto(*w, 0, u"jj"_s, u"2.5"_s));
        w->SpeedButton5Click();
        QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
        QVERIFY(!w->IsEditing());
        QCOMPARE(text(u"select count(*) from "_s + QLatin1String(k.MasterTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"1"_s);
        QCOMPARE(text(u"select user_name_bh from "_s + QLatin1String(k.MasterTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"MG002"_s);
        const TResultSet lines = TADOQuery::Fetch(
            fm_data->ADOMain,
            u"select DNo,bm,shl,jj,je from "_s + QLatin1String(k.DetailTable) + u" where jhbh=:n order by DNo"_s,
            {{u"n"_s, first}});
        QCOMPARE(lines.rows.size(), 2);
        // The save numbers the lines from 1 in the order they stand in the grid.
        QCOMPARE(lines.rows[0][0].toInt(), 1);
        QCOMPARE(lines.rows[1][0].toInt(), 2);
        QCOMPARE(lines.rows[0][4].toDouble(), 10.0);   // je = 4 x 2.5, as shown
        QCOMPARE(w->CDM->Value(0, u"jejs"_s).toDouble(), 10.0);
        QCOMPARE(w->EditStatus->text(), u"未审核"_s);

        // The next Add draws the next number of this kind.
        w->SpeedButton1Click();
        QCOMPARE(w->DocNo(), docNo(k.Prefix, 2));
        // Cancelling the new document goes back to the one shown before. The number drawn for it
        // was only shown, so nothing has to be undone in the tables.
        w->SpeedButton6Click();
        QCOMPARE(w->DocNo(), first);

        // Edit: a line removed, saved again.
        w->SpeedButton2Click();
        QVERIFY(w->IsEditing());
        // Makes the G1 line current, since the delete button removes the current line, and queues
        // the Yes for its question. After the save G2 must be the only line and must have moved up
        // from number 2 to number 1.
        w->CDM->SetRecNo(0);
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton14Click();
        w->SpeedButton5Click();
        QCOMPARE(text(u"select count(*) from "_s + QLatin1String(k.DetailTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"1"_s);
        QCOMPARE(text(u"select DNo||':'||bm from "_s + QLatin1String(k.DetailTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"1:G2"_s);

        // Audited: edit, void and delete are refused and change nothing.
        w->ShenHeYesClick();
        QCOMPARE(w->EditStatus->text(), u"已审核"_s);
        // Taken after the audit, so that the audit's own change is part of the state the three
        // refusals must leave alone.
        const QString before = dump();
        rec.Clear();
        w->SpeedButton2Click();
        w->SpeedButton3Click();
        w->SpeedButton4Click();
        // One box for each of the three clicks: void and delete are refused at once, without first
        // asking for confirmation. The recorder was cleared above so that only these boxes are
        // counted.
        QCOMPARE(rec.Messages().size(), 3);
        for (const QString &t : rec.Texts())
            QVERIFY2(t.startsWith(u"此单已审核,"_s + k.NumberLabelText()), qPrintable(t));
        QCOMPARE(dump(), before);
        QVERIFY(!w->IsEditing());

        // Un-audit, void: edit refused, delete allowed.
        w->ShenHeNoClick();
        QCOMPARE(w->EditStatus->text(), u"未审核"_s);
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton3Click();
        QCOMPARE(w->EditStatus->text(), u"已作废"_s);
        QCOMPARE(text(u"select zf from "_s + QLatin1String(k.MasterTable) + u" where jhbh=:n"_s, {{u"n"_s, first}}),
                 u"Y"_s);
        rec.Clear();
        w->SpeedButton2Click();
        QVERIFY(rec.Texts().value(0).startsWith(u"此单已作废,"_s));
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton4Click();
        QCOMPARE(text(u"select count(*) from "_s + QLatin1String(k.MasterTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"0"_s);
        QCOMPARE(text(u"select count(*) from "_s + QLatin1String(k.DetailTable) + u" where jhbh=:n"_s,
                      {{u"n"_s, first}}),
                 u"0"_s);
        // This was the kind's only document, so the window ends up empty. The documents seeded for
        // the other kinds are still there and must not be shown.
        QCOMPARE(w->DocNo(), QString());
        Q_UNUSED(title);
    }

    // ------------------------------------------------------------ required fields

    void requiredFieldKeepsInput_data()
    {
        // Each row empties one header field that the kind requires and gives the exact text of the
        // refusal. The wording differs from kind to kind, so the texts cannot be built from a
        // common pattern.
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        QTest::newRow("lending department") << u"Twdj_jiechu"_s << u"bm_bh"_s << u"借出部门 不能为空"_s;
        QTest::newRow("return-in department") << u"Twdj_hairu"_s << u"bm_name"_s << u"还入部门 不能为空"_s;
        QTest::newRow("scrap currency") << u"Twdj_cfd"_s << u"bbid"_s << u"币别 不能为空"_s;
        QTest::newRow("issue warehouse") << u"Twdj_chuku"_s << u"ck"_s << u"仓库名称不能为空"_s;
        QTest::newRow("receipt processor") << u"Twdj_ruku"_s << u"gy_bh"_s << u"领料部门不能为空,请选择相关部门"_s;
        QTest::newRow("receipt handler") << u"Twdj_ruku"_s << u"ygid"_s << u"经办人不能为空"_s;
    }

    void requiredFieldKeepsInput()
    {
        QFETCH(QString, cls);
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(kindOf(cls));
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        w->HeaderEdit(u"bz"_s)->setText(u"备注'内容"_s);
        // All required fields were filled first and one is emptied now, so exactly one rule is
        // broken and exactly one message may appear. The remark with an apostrophe shows that the
        // typed text comes through the refusal unchanged.
        w->SetHeaderText(emptied, QString());
        const QString before = dump();
        w->SpeedButton5Click();
        QCOMPARE(rec.Texts(), QStringList{message});
        QVERIFY(w->IsEditing());
        QCOMPARE(w->HeaderEdit(u"bz"_s)->text(), u"备注'内容"_s);
        QCOMPARE(w->CDM->RecordCount(), 1);
        QCOMPARE(dump(), before);
    }

    // A remark longer than its box takes (put there whole: a box never cuts
    // it), or one whose cut split a pair, is refused naming the field by its
    // caption; the input is kept and nothing is written.
    void remarkRefusedByItsCaption_data()
    {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("message");
        QTest::newRow("1 MB") << QString(1 << 20, QChar(u'注'))
                              << u"单据备注的内容超过了32767个字符，不能保存。"_s;
        // The limit is 32767 characters: this text has 32768 and is the shortest that must be
        // refused for its length.
        QTest::newRow("one past the box") << QString(32768, QChar(u'注'))
                                          << u"单据备注的内容超过了32767个字符，不能保存。"_s;
        // The sign 𠀀 takes two UTF-16 units, and left(1) keeps the first alone. With the 32766
        // characters before it the text is 32767 units long, just within the limit, so the broken
        // pair is the only reason left to refuse it.
        QTest::newRow("a cut inside 𠀀") << QString(32766, QChar(u'注')) + u"𠀀"_s.left(1)
                                          << u"单据备注含有不能保存的字符。"_s;
    }

    void remarkRefusedByItsCaption()
    {
        QFETCH(QString, remark);
        QFETCH(QString, message);
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(kindOf(u"Twdj_chuku"_s));
        w->SpeedButton1Click();
        fillRequired(*w);
        w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, u"G1"_s}, {u"shl"_s, u"2"_s}});
        w->HeaderEdit(u"bz"_s)->setText(remark);
        // Makes sure the box still holds the whole text before saving. Had the box cut it, the
        // save would see a shorter remark and the refusal would prove nothing.
        QCOMPARE(w->HeaderEdit(u"bz"_s)->text(), remark);   // whole in the box
        const QString before = dump();
        w->SpeedButton5Click();
        QCOMPARE(rec.Texts(), QStringList{message});
        QVERIFY(w->IsEditing());
        QCOMPARE(w->HeaderEdit(u"bz"_s)->text(), remark);
        QCOMPARE(dump(), before);
    }

    // ------------------------------------------------------------ numbers

    // Two workstations pressed Add before either saved: both were shown the
    // same number; the second save stores the next free one and says so.
    void concurrentSavesOfOneNumber()
    {
        // The numbers in order: both windows show 0001, a stores it, another workstation stores
        // 0002, so b has to pass over two taken numbers and end at 0003.
        TStockProgram p;
        TMessageRecorder rec;
        auto a = openWindow(StockDocs::Hairu);
        auto b = std::make_unique<TStockDocWindow>(StockDocs::Hairu);
        b->show();
        a->SpeedButton1Click();
        b->SpeedButton1Click();
        QCOMPARE(a->DocNo(), docNo("HH", 1));
        QCOMPARE(b->DocNo(), docNo("HH", 1));
        // The lines are appended directly to each window's dataset. The picker delivers to one
        // receiver per code, and two windows of the same kind share that code.
        for (TStockDocWindow *w : {a.get(), b.get()}) {
            fillRequired(*w);
            w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, u"G1"_s}, {u"shl"_s, u"2"_s}});
        }
        a->SpeedButton5Click();
        // Meanwhile another workstation stores the next number as well.
        elsewhere(p, u"insert into wwl_hairu_top(jhbh,zt,zf) values ('"_s + docNo("HH", 2) + u"','N','N')"_s);
        b->SpeedButton5Click();
        QCOMPARE(a->DocNo(), docNo("HH", 1));
        QCOMPARE(b->DocNo(), docNo("HH", 3));
        // The last box must name the number actually stored, because the user has been looking at
        // 0001 since pressing Add.
        QVERIFY2(rec.Texts().last().contains(docNo("HH", 3)), qPrintable(rec.Texts().last()));
        QCOMPARE(text(u"select count(distinct jhbh) from wwl_hairu_top"_s), u"3"_s);
        // The lines must follow their header. The line in b was created carrying 0001 but has to
        // be stored under 0003; 0001 keeps only the line of a, and 0002, inserted as a bare
        // header, must have none.
        QCOMPARE(text(u"select count(*) from wwl_hairu_main where jhbh=:n"_s, {{u"n"_s, docNo("HH", 1)}}), u"1"_s);
        QCOMPARE(text(u"select count(*) from wwl_hairu_main where jhbh=:n"_s, {{u"n"_s, docNo("HH", 3)}}), u"1"_s);
        QCOMPARE(text(u"select count(*) from wwl_hairu_main where jhbh=:n"_s, {{u"n"_s, docNo("HH", 2)}}), u"0"_s);
    }

    // ------------------------------------------------------------ amounts

    void outsourcingAmounts_data()
    {
        QTest::addColumn<QString>("shl");
        QTest::addColumn<QString>("jj");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("base");
        // The amount is quantity times price, 4 x 2.5 = 10, and the base quantity is quantity
        // times factor, 4 x 12 = 48. The next rows change one of the three inputs at a time, so a
        // result that uses the wrong one shows up. An empty price counts as 0 and leaves the base
        // quantity at 48.
        QTest::newRow("4 x 2.5 x 12") << u"4"_s << u"2.5"_s << u"12"_s << 10.0 << 48.0;
        QTest::newRow("3 x 2.5 x 12") << u"3"_s << u"2.5"_s << u"12"_s << 7.5 << 36.0;
        QTest::newRow("5 x 2.5 x 12") << u"5"_s << u"2.5"_s << u"12"_s << 12.5 << 60.0;
        QTest::newRow("4 x 2.4 x 12") << u"4"_s << u"2.4"_s << u"12"_s << 9.6 << 48.0;
        QTest::newRow("4 x 2.5 x 11") << u"4"_s << u"2.5"_s << u"11"_s << 10.0 << 44.0;
        QTest::newRow("empty price") << u"4"_s << u""_s << u"12"_s << 0.0 << 48.0;
        QTest::newRow("empty quantity (refused at save)") << u""_s << u"2.5"_s << u"12"_s << 0.0 << 0.0;
    }

    void outsourcingAmounts()
    {
        QFETCH(QString, shl);
        QFETCH(QString, jj);
        QFETCH(QString, factor);
        QFETCH(double, amount);
        QFETCH(double, base);
        TStockProgram p;
        // Has to come before the pick, because the picker copies the factor from wwl_main into the
        // line at that moment.
        p.Exec(u"update wwl_main set Hdw="_s + factor + u" where bm='G1'"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Chuku);
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        QCOMPARE(w->CDM->Value(0, u"jj"_s).toString(), u"0.00"_s);
        QCOMPARE(w->CDM->Value(0, u"jejs"_s).toDouble(), 0.0);
        QVERIFY(typeInto(*w, 0, u"shl"_s, shl));
        QVERIFY(typeInto(*w, 0, u"jj"_s, jj));
        // The computed columns must follow the typed values at once, before any save. The same
        // amount is then compared with what was stored and with what the window shows after
        // reloading.
        QCOMPARE(w->CDM->Value(0, u"jejs"_s).toDouble(), amount);
        QCOMPARE(w->CDM->Value(0, u"Jshljs"_s).toDouble(), base);
        w->SpeedButton5Click();
        if (shl.isEmpty()) {
            // A line without a quantity is shown with its amounts but not stored.
            QVERIFY2(rec.Texts().join(u'|').contains(u"第 1 行的 数量 必须大于 0，请重新输入。"_s),
                     qPrintable(rec.Texts().join(u'|')));
            // The refusal names the line and the field, and nothing may reach the line table. The
            // row ends here, since the checks below read a stored line.
            QCOMPARE(fm_data->ADOMain.Scalar(u"select count(*) from wwl_chuku_main"_s).toInt(), 0);
            QVERIFY(w->IsEditing());
            return;
        }
        QVERIFY(rec.Saw(u"数据保存成功！"_s));
        QCOMPARE(fm_data->ADOMain.Scalar(u"select je from wwl_chuku_main"_s).toDouble(), amount);
        QCOMPARE(fm_data->ADOMain.Scalar(u"select Jshlh from wwl_chuku_main"_s).toDouble(), factor.toDouble());
        // Reloaded, the window shows what it stored.
        QCOMPARE(w->CDM->Value(0, u"jejs"_s).toDouble(), amount);
    }

    void registerAmountsWithDiscount()
    {
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();   // G1: 1.5, 2.5, 3.5
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"2"_s));
        // 80 means 80 percent of the price, applied to all three amounts: 2 x 1.5 x 0.8 = 2.4, 2 x
        // 2.5 x 0.8 = 4.0 and 2 x 3.5 x 0.8 = 5.6.
        QVERIFY(typeInto(*w, 0, u"zk"_s, u"80"_s));
        w->SpeedButton5Click();
        const TResultSet rs =
            TADOQuery::Fetch(fm_data->ADOMain, u"select je,je2,je3 from wwl_jiechu_main"_s, {});
        QCOMPARE(rs.rows[0][0].toDouble(), 2.4);
        QCOMPARE(rs.rows[0][1].toDouble(), 4.0);
        QCOMPARE(rs.rows[0][2].toDouble(), 5.6);
        QCOMPARE(w->CDM->Value(0, u"jejs3"_s).toDouble(), 5.6);
    }

    // ------------------------------------------------------------ failures keep the input

    void failedSaveKeepsInput()
    {
        TStockProgram p;
        // The trigger refuses lines only and leaves the header table alone. Finding wwl_cfd_top
        // empty after the save therefore shows that header and lines are stored together or not at
        // all.
        p.Exec(u"create trigger no_lines before insert on wwl_cfd_main begin select raise(abort, 'disk full'); end"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Cfd);
        w->SpeedButton1Click();
        const QString no = w->DocNo();
        fillRequired(*w);
        w->HeaderEdit(u"yqdh"_s)->setText(u"Y-1"_s);
        w->SpeedButton13Click();
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"7"_s));
        w->SpeedButton5Click();
        QCOMPARE(rec.Texts(), QStringList{u"数据保存不成功,请重新录入！"_s});
        QVERIFY(w->IsEditing());
        QCOMPARE(w->DocNo(), no);
        QCOMPARE(w->HeaderEdit(u"yqdh"_s)->text(), u"Y-1"_s);
        QCOMPARE(w->HeaderText(u"bm_name"_s), u"生产部"_s);
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toString(), u"7"_s);
        QCOMPARE(text(u"select count(*) from wwl_cfd_top"_s), u"0"_s);
        // Once the cause is gone, the same input saves.
        p.Exec(u"drop trigger no_lines"_s);
        // Saved a second time without touching the input, and under the number drawn at the first
        // Add: the failed attempt must not have used it up.
        w->SpeedButton5Click();
        QCOMPARE(text(u"select yqdh from wwl_cfd_top where jhbh=:n"_s, {{u"n"_s, no}}), u"Y-1"_s);
    }

    // PostgreSQL: the connection to the server is lost in the middle of the
    // save (the server ends it while the lines go in). The lines go with the
    // commit, but the server's answer to a line comes before it ends: the
    // commit never ran, so the box says the database cannot be reached and
    // not that the save's outcome is unknown; nothing of the document is stored, the
    // window keeps the input, and the same input saves once the program is
    // connected again.
    void connectionLostMidSaveKeepsInput()
    {
        // The test ends a server process from within a trigger, which needs a PostgreSQL server;
        // with another database it is reported as skipped.
        if (!TestDb::Postgres())
            QSKIP("a connection to a database server: PostgreSQL run only");
        TStockProgram p;
        // The trigger ends the very server process that runs the insert, so the connection breaks
        // at the first line while the save's transaction is still open.
        p.Exec(u"CREATE FUNCTION lose_connection() RETURNS trigger LANGUAGE plpgsql AS "
               "$$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$"_s);
        p.Exec(u"CREATE TRIGGER lose_connection BEFORE INSERT ON wwl_cfd_main FOR EACH ROW "
               "EXECUTE FUNCTION lose_connection()"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Cfd);
        w->SpeedButton1Click();
        const QString no = w->DocNo();
        fillRequired(*w);
        w->HeaderEdit(u"yqdh"_s)->setText(u"Y-2"_s);
        w->SpeedButton13Click();
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"7"_s));
        w->SpeedButton5Click();
        QCOMPARE(rec.Texts().size(), 1);
        QVERIFY2(rec.Texts().first().startsWith(Answer::DatabaseUnreachedText), qPrintable(rec.Texts().first()));
        // The two texts tell the user different things: either nothing was stored, or it cannot be
        // known. The connection broke before the commit, so the second must not appear.
        QVERIFY2(!rec.Texts().first().contains(Answer::UnknownResultText), qPrintable(rec.Texts().first()));
        QCOMPARE(rec.Messages().first().caption, Answer::UnreachedCaption);
        QVERIFY2(rec.Messages().first().details.contains(u"连接已断开"_s), qPrintable(rec.Messages().first().details));
        QVERIFY(w->IsEditing());
        QCOMPARE(w->DocNo(), no);
        QCOMPARE(w->HeaderEdit(u"yqdh"_s)->text(), u"Y-2"_s);
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toString(), u"7"_s);
        // The next statement connects again; the header of the failed save is not there.
        QCOMPARE(text(u"select count(*) from wwl_cfd_top"_s), u"0"_s);
        // Has to go before the second save, which would otherwise lose its connection in the same
        // way.
        p.Exec(u"DROP TRIGGER lose_connection ON wwl_cfd_main"_s);
        w->SpeedButton5Click();
        QCOMPARE(text(u"select yqdh from wwl_cfd_top where jhbh=:n"_s, {{u"n"_s, no}}), u"Y-2"_s);
        QCOMPARE(text(u"select count(*) from wwl_cfd_main where jhbh=:n"_s, {{u"n"_s, no}}), u"1"_s);
    }

    void failedDeleteSaysSo()
    {
        TStockProgram p;
        const QString no = docNo("JJ", 3);
        p.seedDoc(StockDocs::Jiechu, no);
        // The trigger stops the deletion of the header only. The dump covers both tables, so an
        // unchanged dump shows that the document's lines are still there too.
        p.Exec(u"create trigger keep before delete on wwl_jiechu_top begin select raise(abort, 'locked'); end"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        QCOMPARE(w->DocNo(), no);
        const QString before = dump();
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton4Click();
        QCOMPARE(rec.Texts().last(), u"数据处理不成功！"_s);
        QCOMPARE(dump(), before);
        // After the failed delete the window goes on showing the document with its line and
        // status, and does not move to another one or turn empty.
        QCOMPARE(w->DocNo(), no);
        QCOMPARE(w->CDM->RecordCount(), 1);
        QCOMPARE(w->EditStatus->text(), u"未审核"_s);
    }

    void goodsGoneMeanwhile()
    {
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Ruku);
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        // The goods were there at the pick and are gone at the save, so the save has to look them
        // up again and not rely on what the line was filled with. The message must name the code,
        // here G1, so that the user can find the line.
        elsewhere(p, u"delete from wwl_main where bm='G1'"_s);
        const QString before = dump();
        w->SpeedButton5Click();
        QVERIFY2(rec.Texts().value(0).contains(u"G1"_s), qPrintable(rec.Texts().join(u'|')));
        QCOMPARE(dump(), before);
        QVERIFY(w->IsEditing());
        QCOMPARE(w->CDM->RecordCount(), 1);
    }

    // The value typed into a cell whose editor is still open is saved.
    void saveTakesTheCellBeingEdited()
    {
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        w->activateWindow();
        // The editor is found through the application's focus widget, which exists only while the
        // window is active. Without this wait the lookup below could come back null.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        const QModelIndex cell = w->DBGridEh1->model()->index(0, w->CDM->FieldIndex(u"shl"_s));
        w->DBGridEh1->setFocus();
        w->DBGridEh1->setCurrentIndex(cell);
        w->DBGridEh1->edit(w->DBGridEh1->currentIndex());
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        // Puts the text into the open editor without committing it: no Enter, and the focus stays.
        // The dataset still holds the picked quantity 1 when the save starts, so the save itself
        // has to fetch the 9. The amount is then 9 x 1.5 = 13.5.
        editor->setText(u"9"_s);
        w->SpeedButton5Click();
        QVERIFY(rec.Saw(u"数据保存成功！"_s));
        QCOMPARE(fm_data->ADOMain.Scalar(u"select shl from wwl_jiechu_main"_s).toDouble(), 9.0);
        QCOMPARE(fm_data->ADOMain.Scalar(u"select je from wwl_jiechu_main"_s).toDouble(), 13.5);
    }

    void nonNumberQuantityRefused()
    {
        TStockProgram p;
        auto w = openWindow(StockDocs::Hairu);
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        // A refused value must leave the cell as it was, so the picked quantity 1 is still there
        // afterwards. A comma as decimal sign is refused as well. The remark column takes the same
        // abc, so the refusal depends on the field and not on the text.
        QVERIFY(!typeInto(*w, 0, u"shl"_s, u"abc"_s));
        QVERIFY(!typeInto(*w, 0, u"jj"_s, u"1,5"_s));
        QCOMPARE(w->CDM->Value(0, u"shl"_s).toString(), u"1"_s);
        QVERIFY(typeInto(*w, 0, u"bz"_s, u"abc"_s));
        // The typed tax rate keeps every key; a text that is no number is named
        // (and marked when the box is left), a full-width number is a number.
        QLineEdit *rate = w->HeaderEdit(u"sblv"_s);
        rate->clear();
        // Unlike a grid cell, this box accepts every key and is judged afterwards. Refusal tells
        // what is wrong with the text, while Settle returns false and marks the box with the same
        // sentence as its tooltip.
        QTest::keyClicks(rate, u"1x7.5"_s);
        QCOMPARE(rate->text(), u"1x7.5"_s);
        TTypedInput *input = TypedInput::Of(rate);
        QVERIFY(input);
        QCOMPARE(input->Refusal(), u"税率(%) 不是有效的数字，请重新输入。"_s);
        QVERIFY(!input->Settle());
        QCOMPARE(rate->toolTip(), u"税率(%) 不是有效的数字，请重新输入。"_s);
        rate->setText(u"１７.５"_s);
        QCOMPARE(input->Refusal(), QString());
        QVERIFY(input->Settle());
    }

    // ------------------------------------------------------------ the state at the click

    void stateAtTheClick_data()
    {
        QTest::addColumn<int>("verb");
        QTest::addColumn<QString>("elsewhereSql");
        QTest::addColumn<QString>("message");
        // The expected messages contain this number, so it must be the one stateAtTheClick seeds.
        const QString no = docNo("CH", 5);
        QTest::newRow("edit after audit elsewhere")
            << int(TDocVerb::Edit) << u"update wwl_chuku_top set zt='Y'"_s
            << u"此单已审核, 出库单编号为 "_s + no + u" 不能编辑。"_s;
        QTest::newRow("void after audit elsewhere")
            << int(TDocVerb::Void) << u"update wwl_chuku_top set zt='Y'"_s
            << u"此单已审核, 出库单编号为 "_s + no + u" 不能作废。"_s;
        QTest::newRow("delete after audit elsewhere")
            << int(TDocVerb::Delete) << u"update wwl_chuku_top set zt='Y'"_s
            << u"此单已审核, 出库单编号为 "_s + no + u" 不能删除。"_s;
        QTest::newRow("edit after void elsewhere")
            << int(TDocVerb::Edit) << u"update wwl_chuku_top set zf='Y'"_s
            << u"此单已作废, 出库单编号为 "_s + no + u" 不能编辑。"_s;
        // Only the header is deleted, which is enough: the click looks for the document's state in
        // the header table and finds no row.
        QTest::newRow("edit after delete elsewhere")
            << int(TDocVerb::Edit) << u"delete from wwl_chuku_top"_s << u"没有您要编辑的记录"_s;
    }

    void stateAtTheClick()
    {
        QFETCH(int, verb);
        QFETCH(QString, elsewhereSql);
        QFETCH(QString, message);
        TStockProgram p;
        p.seedDoc(StockDocs::Chuku, docNo("CH", 5));
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Chuku);
        QCOMPARE(w->EditStatus->text(), u"未审核"_s);
        // The window was opened before this change and still shows the document as not audited.
        // The click must therefore go by the database and not by the status on the screen.
        elsewhere(p, elsewhereSql);
        const QString before = dump();
        switch (TDocVerb(verb)) {
        case TDocVerb::Edit: w->SpeedButton2Click(); break;
        case TDocVerb::Void: w->SpeedButton3Click(); break;
        // The data rows use three verbs, so the default branch stands for Delete.
        default: w->SpeedButton4Click(); break;
        }
        // Comparing the whole list proves that the refusal is the only box: no question about
        // voiding or deleting comes before it.
        QCOMPARE(rec.Texts(), QStringList{message});
        QCOMPARE(dump(), before);
        QVERIFY(!w->IsEditing());
    }

    void auditReadsTheDatabase()
    {
        TStockProgram p;
        p.seedDoc(StockDocs::Jiechu, docNo("JJ", 1));
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        elsewhere(p, u"update wwl_jiechu_top set zf='Y'"_s);
        w->ShenHeYesClick();
        // The audit must not be written to a document that has been voided in the meantime. The
        // refused click also brings the window up to date, with the status shown as voided and the
        // audit button disabled.
        QCOMPARE(text(u"select zt from wwl_jiechu_top"_s), u"N"_s);
        QCOMPARE(w->EditStatus->text(), u"已作废"_s);
        QVERIFY(!w->ShenHeYes->isEnabled());
    }

    // A lending holding an older program's impossible date: its header shows
    // the stored text marked (not an empty box); a save of its remark keeps
    // the date as it was (never writes it anew as empty); a date typed over
    // it is stored.
    void olderImpossibleDateKept()
    {
        TStockProgram p;
        const QString no = docNo("JJ", 1);
        p.seedDoc(StockDocs::Jiechu, no);
        // The database may not accept an impossible date in the ordinary way, so the value is
        // planted through a test helper made for it.
        TestDb::KeepOlderValue(u"wwl_jiechu_top"_s, u"update wwl_jiechu_top set rq='2026-02-30'"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        QDateEdit *box = w->DBDateTimeEditEh1;
        // A QDateEdit cannot hold 30 February as its date, so the stored text is checked in the
        // line edit inside the box, together with the red colour and the tooltip that mark it.
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026-02-30"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(box->findChild<QLineEdit *>()->toolTip(), u"保存的“2026-02-30”不是有效的日期，请改正。"_s);

        w->SpeedButton2Click();
        QVERIFY(w->IsEditing());
        // The seeded header lacks the required fields. Without this the save would be refused for
        // them and never get as far as the date.
        fillRequired(*w);
        w->HeaderEdit(u"bz"_s)->setText(u"补记"_s);
        w->SpeedButton5Click();
        QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
        QCOMPARE(text(u"select bz from wwl_jiechu_top"_s), u"补记"_s);
        // The box has no valid date to offer, and the user did not touch it, so the save must
        // leave the stored text alone while it does write the remark.
        QCOMPARE(text(u"select rq from wwl_jiechu_top"_s), u"2026-02-30"_s);
        QCOMPARE(box->findChild<QLineEdit *>()->text(), u"2026-02-30"_s);

        w->SpeedButton2Click();
        // The date is typed with slashes and stored with hyphens, 2026-02-28. The recorder is
        // cleared next because the success text of the first save would otherwise satisfy the
        // check after the second.
        QVERIFY(DateBox::Of(box)->Enter(u"2026/02/28"_s));
        rec.Clear();
        w->SpeedButton5Click();
        QVERIFY2(rec.Saw(u"数据保存成功！"_s), qPrintable(rec.Texts().join(u'|')));
        QCOMPARE(text(u"select rq from wwl_jiechu_top"_s), u"2026-02-28"_s);
    }

    // An edit saved after another workstation audited the document is refused.
    void saveOfEditAfterAuditElsewhere()
    {
        TStockProgram p;
        p.seedDoc(StockDocs::Jiechu, docNo("JJ", 1));
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        w->SpeedButton2Click();
        QVERIFY(w->IsEditing());
        fillRequired(*w);
        // Editing began while the document was still open to changes, so the check at the Edit
        // click has passed. The save has to check the state again, and refuses while leaving the
        // window in edit mode with its input.
        elsewhere(p, u"update wwl_jiechu_top set zt='Y'"_s);
        const QString before = dump();
        w->SpeedButton5Click();
        QVERIFY(rec.Texts().value(0).startsWith(u"此单已审核,"_s));
        QCOMPARE(dump(), before);
        QVERIFY(w->IsEditing());
    }

    void ownerCheck()
    {
        // Logged in as MG003 on a document made by MG002. value(0) yields an empty message when no
        // box appeared, so that case fails the comparison and does not read past the end of the
        // list.
        TStockProgram p(u"MG003"_s);
        p.seedDoc(StockDocs::Hairu, docNo("HH", 1), u"N"_s, u"N"_s, u"MG002"_s);
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Hairu);
        w->SpeedButton4Click();
        QCOMPARE(rec.Messages().value(0).caption, u"提示"_s);
        QCOMPARE(rec.Texts().value(0), u"您没有权限删除, 单据编号为 "_s + docNo("HH", 1) + u"。"_s);
    }

    // ------------------------------------------------------------ browse

    void previousAndNextWalkTheirOwnList()
    {
        TStockProgram p;
        for (int n : {1, 2, 3})
            p.seedDoc(StockDocs::Cfd, docNo("CF", n));
        p.seedDoc(StockDocs::Jiechu, docNo("JJ", 9));
        auto w = openWindow(StockDocs::Cfd);
        auto other = openWindow(StockDocs::Jiechu);
        // The window opens on the newest of the three. Button 8 steps to the older document and
        // button 9 to the newer one.
        QCOMPARE(w->DocNo(), docNo("CF", 3));
        w->SpeedButton8Click();
        QCOMPARE(w->DocNo(), docNo("CF", 2));
        w->SpeedButton8Click();
        // From 0002 the first of these two clicks reaches 0001 and the second has nowhere to go.
        // It must neither wrap round to 0003 nor empty the window.
        w->SpeedButton8Click();   // the oldest stays
        QCOMPARE(w->DocNo(), docNo("CF", 1));
        w->SpeedButton9Click();
        QCOMPARE(w->DocNo(), docNo("CF", 2));
        QCOMPARE(other->DocNo(), docNo("JJ", 9));
    }

    // Quotes and wildcards in a search text are taken literally.
    void findTakesTextLiterally()
    {
        TStockProgram p;
        p.seedDoc(StockDocs::Ruku, docNo("RK", 1));
        p.seedDoc(StockDocs::Ruku, docNo("RK", 2));
        // The doubled quote is SQL's way of writing one, so the stored text is 50%'off. The other
        // document keeps its own number as yqdh and contains none of the searched signs.
        p.Exec(u"update wwl_ruku_top set yqdh='50%''off' where jhbh='"_s + docNo("RK", 1) + u"'"_s);
        auto w = openWindow(StockDocs::Ruku);
        TPurchaseFindForm f(StockDocs::Twfind15, w.get(), w.get());
        f.show();
        QCOMPARE(f.DBGridEh1->Column(2).Caption(), u"入库日期"_s);
        f.ComTitle6->setCurrentIndex(0);   // 原始单号
        // Each of these occurs in the first document only. Taken as a wildcard, % would match both
        // documents and give 2 rows; the quote would break a statement built by joining text. The
        // window behind the search moves to the single match.
        for (const QString &t : {u"%"_s, u"'"_s, u"50%'o"_s}) {
            f.Edit1->setText(t);
            f.BtnRefreshClick();
            QCOMPARE(f.ListQuery()->RecordCount(), 1);
            QCOMPARE(w->DocNo(), docNo("RK", 1));
        }
        // As a wildcard the underscore would match any character and so both documents; taken
        // literally it occurs in neither. The title checked afterwards shows the count of the last
        // search, 0.
        for (const QString &t : {u"_"_s, u"zz%"_s}) {
            f.Edit1->setText(t);
            f.BtnRefreshClick();
            QCOMPARE(f.ListQuery()->RecordCount(), 0);
        }
        QVERIFY(f.windowTitle().startsWith(u"查找(共0笔)"_s));
    }

    // ------------------------------------------------------------ defaults, rights, closing

    void notesStartWithLastWarehouseAndHandler()
    {
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Ruku);
        w->SpeedButton1Click();
        fillRequired(*w);
        // Replaces the handler chosen by fillRequired, so the remembered one has key 2 and cannot
        // be confused with the warehouse's key 1.
        FakePickAnswers().insert(u"GetJbrUserName"_s, {u"李四"_s, u"2"_s});
        w->BitBtnJbrClick();
        w->SpeedButton13Click();
        w->SpeedButton5Click();
        QString a, b, c;
        ReadBaoBiaoConfig(a, b, c, u"3010"_s);
        // The save remembers three keys under the window's function number 3010: processor S001,
        // warehouse 1 and handler 2.
        QCOMPARE(QStringList({a, b, c}), QStringList({u"S001"_s, u"1"_s, u"2"_s}));
        w->SpeedButton1Click();
        QCOMPARE(w->HeaderText(u"ck"_s), u"原料仓"_s);
        QCOMPARE(w->HeaderText(u"jbr"_s), u"李四"_s);
        // The processor was remembered too, yet a new note starts without one: the user has to
        // choose it each time, while warehouse and handler are carried over.
        QCOMPARE(w->HeaderText(u"gy_name"_s), QString());
        QCOMPARE(w->HeaderText(u"gy_bh"_s), QString());
    }

    void registersStartWithLastCurrencyTaxHandler()
    {
        TStockProgram p;
        // Remembered for function number 3003 before the window is opened: currency 2, tax 1,
        // handler 1. Only keys are stored; names and rate are looked up again, so currency 2 comes
        // back as 美元 with 7.1. The maker's name comes from the login state.
        WriteBaoBiaoConfig(u"2"_s, u"1"_s, u"1"_s, u"3003"_s);
        auto w = openWindow(StockDocs::Jiechu);
        w->SpeedButton1Click();
        QCOMPARE(w->HeaderText(u"bbcnname"_s), u"美元"_s);
        QCOMPARE(w->HeaderText(u"bbru"_s), u"7.1"_s);
        QCOMPARE(w->HeaderText(u"sbmc"_s), u"增值税"_s);
        QCOMPARE(w->HeaderText(u"jbr"_s), u"张三"_s);
        QCOMPARE(w->HeaderText(u"zdr"_s), u"测试员"_s);
    }

    void priceRightsRemoveEveryClass_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("jj");
        QTest::addColumn<QString>("je");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("present");
        // The price columns and the amount columns are governed by separate rights, so each of the
        // first two rows takes one away and checks that the other group stays. The base quantity
        // in the third row is no price and must stay without either right.
        QTest::newRow("register without prices") << u"Twdj_jiechu"_s << u"N"_s << u"Y"_s
                                                 << QStringList{u"jj"_s, u"jj2"_s, u"jj3"_s}
                                                 << QStringList{u"jejs"_s, u"jejs2"_s, u"jejs3"_s};
        QTest::newRow("register without amounts") << u"Twdj_cfd"_s << u"Y"_s << u"N"_s
                                                  << QStringList{u"jejs"_s, u"jejs2"_s, u"jejs3"_s}
                                                  << QStringList{u"jj"_s, u"jj2"_s, u"jj3"_s};
        QTest::newRow("note without either") << u"Twdj_chuku"_s << u"N"_s << u"N"_s
                                             << QStringList{u"jj"_s, u"jejs"_s} << QStringList{u"Jshljs"_s};
    }

    void priceRightsRemoveEveryClass()
    {
        QFETCH(QString, cls);
        QFETCH(QString, jj);
        QFETCH(QString, je);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, present);
        // The rights must be in place before the window is built, because the checks look at the
        // columns it has right after opening.
        TStockProgram p(u"MG002"_s, jj, je);
        TMessageRecorder rec;
        auto w = openWindow(kindOf(cls));
        for (const QString &f : absent)
            QVERIFY2(!columnExists(*w, f), qPrintable(f));
        for (const QString &f : present)
            QVERIFY2(columnExists(*w, f), qPrintable(f));
        for (int c : w->DBGridEh1->VisibleColumns())
            QVERIFY(!absent.contains(w->DBGridEh1->Column(c).FieldName));
        if (jj == u"N"_s && je == u"N"_s) {
            // With neither right the priced print is refused with a message.
            w->NPrAClick();
            QCOMPARE(rec.Texts(), QStringList{u"您没有查看单价或金额的权限,"_s});
        }
    }

    // Every print has its template, laid out like the paper form; the print
    // without prices shows neither prices nor amounts.
    void printsUseTheirTemplates_data()
    {
        QTest::addColumn<QString>("cls");
        QTest::addColumn<bool>("priced");
        for (const TStockDocConsts *k : StockDocs::All()) {
            QTest::newRow(qPrintable(QString::fromLatin1(k->ClassName) + u" priced"_s)) << QString::fromLatin1(k->ClassName) << true;
            QTest::newRow(qPrintable(QString::fromLatin1(k->ClassName) + u" unpriced"_s)) << QString::fromLatin1(k->ClassName) << false;
        }
    }

    void printsUseTheirTemplates()
    {
        QFETCH(QString, cls);
        QFETCH(bool, priced);
        const TStockDocConsts &k = kindOf(cls);
        TStockProgram p;
        QDir().mkpath(p.Dir() + u"Report"_s);
        // The templates are copied from the source tree, found through the environment variable or
        // else a path fixed at build time. QFile::copy does not overwrite an existing file, so
        // this relies on the program's directory having no template of that name yet.
        const QString source = qEnvironmentVariable("ZUVO_SOURCE_DIR", QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK));
        for (const QString &name : {PricedTemplateName(k.FuncId), UnpricedTemplateName(k.FuncId)}) {
            const QString file = QFileInfo(name).fileName();
            QVERIFY2(QFile::copy(source + u"/runtime/Report/"_s + file, p.Dir() + u"Report/"_s + file), qPrintable(file));
        }
        p.Exec(u"delete from wwl_comp"_s);
        p.Exec(u"insert into wwl_comp(comp,lxadd,lxtel,lxfax) values ('华东精密机械有限公司','苏州市工业园区星湖街88号','0512-66668888','0512-66668899')"_s);
        TMessageRecorder rec;
        auto w = openWindow(k);
        w->SpeedButton1Click();
        fillRequired(*w);
        w->HeaderEdit(u"yqdh"_s)->setText(u"YS-2024-017"_s);
        w->HeaderEdit(u"bz"_s)->setText(u"按月结算"_s);
        w->SpeedButton13Click();
        pickedGoods() = u"G2"_s;
        w->SpeedButton13Click();
        // The two lines give 4 x 2.5 = 10.00 and 120 x 0.75 = 90.00. The printed totals to look
        // for are therefore 100.00 and the quantity 4 + 120 = 124, neither of which is typed
        // anywhere.
        QVERIFY(typeInto(*w, 0, u"shl"_s, u"4"_s));
        QVERIFY(typeInto(*w, 0, u"jj"_s, u"2.5"_s));
        QVERIFY(typeInto(*w, 1, u"shl"_s, u"120"_s));
        QVERIFY(typeInto(*w, 1, u"jj"_s, u"0.75"_s));
        w->SpeedButton5Click();
        QVERIFY(rec.Saw(u"数据保存成功！"_s));

        QList<Report::Job> jobs;
        // Catches the finished report as a job, so its document can be read as text and its
        // template checked.
        SetReportOutputHook([&jobs](const Report::Job &job) {
            jobs << job;
            return true;
        });
        if (priced)
            w->NPrAClick();
        else
            w->NPrBClick();
        // The hook refers to the local list, so it is removed before anything can leave the
        // function. A failing QCOMPARE returns at once, which is why this stands ahead of the
        // first check.
        SetReportOutputHook({});
        QCOMPARE(jobs.size(), 1);
        const Report::Job &job = jobs[0];
        QVERIFY(job.templateFound);
        QCOMPARE(QFileInfo(job.templatePath).fileName(),
                 QFileInfo(priced ? PricedTemplateName(k.FuncId) : UnpricedTemplateName(k.FuncId)).fileName());
        const QString page = job.document.PlainText();
        for (const QString &t : {u"华东精密机械有限公司"_s, w->DocNo(), u"YS-2024-017"_s, u"张三"_s, u"螺丝"_s, u"螺母"_s,
                                 u"124"_s, u"制单人：测试员"_s})
            QVERIFY2(page.contains(t), qPrintable(t + u"\n"_s + page));
        QVERIFY(page.contains(k.IsRegister() ? u"生产部"_s : u"宏达加工"_s));
        // The same two checks serve both prints: the price heading and the total must be there on
        // the priced one and must be missing on the other.
        QCOMPARE(page.contains(u"单价"_s), priced);
        QCOMPARE(page.contains(u"100.00"_s), priced);   // 10.00 + 90.00
        if (!k.IsRegister())
            QVERIFY(page.contains(u"基本单位数量"_s));

        // An optional extra: with ZUVO_RENDER_DIR set, a picture of the window and a PDF of the
        // print are written there for looking at. Without it the test ends with the checks above.
        const QString out = qEnvironmentVariable("ZUVO_RENDER_DIR");
        if (!out.isEmpty()) {
            const QString name = QFileInfo(priced ? PricedTemplateName(k.FuncId) : UnpricedTemplateName(k.FuncId)).baseName();
            // The datasets and the names in the next list belong together by position, CDT with
            // TOP and CDM with Main, so both lists must be changed together.
            const Report::Input in = MakeReportInput(priced ? PricedTemplateName(k.FuncId) : UnpricedTemplateName(k.FuncId),
                                                     {w->CDT, w->CDM, fm_data->QueryPrintOther, fm_data->QueryPrintComp},
                                                     {u"TOP"_s, u"Main"_s, u"OtherDanJuName"_s, u"OtherDanJuNameComp"_s},
                                                     {}, w.get());
            w->grab().save(out + u'/' + cls + u".png"_s);
            QVERIFY(Report::RenderToPdf(priced ? PricedTemplateName(k.FuncId) : UnpricedTemplateName(k.FuncId), in,
                                        out + u'/' + name + u".pdf"_s));
        }
    }

    void closingWhileEditingAsks()
    {
        TStockProgram p;
        TMessageRecorder rec;
        auto w = openWindow(StockDocs::Jiechu);
        QVERIFY(!w->HasUnsavedInput());
        w->SpeedButton1Click();
        fillRequired(*w);
        w->SpeedButton13Click();
        rec.Answer(QMessageBox::Cancel);
        // Cancel keeps the window open and the document in edit mode, so the same input is still
        // there to be saved by the Yes that follows.
        QVERIFY(!MayCloseWindow(w.get()));
        QVERIFY(w->IsEditing());
        // Yes saves first and then allows closing. That works only because the required fields and
        // a line were filled in above; the count of 1 shows that the document was stored.
        rec.Answer(QMessageBox::Yes);
        QVERIFY(MayCloseWindow(w.get()));
        QCOMPARE(text(u"select count(*) from wwl_jiechu_top"_s), u"1"_s);
        w->SpeedButton1Click();
        // No drops the second new document: closing is allowed, editing ends, and the count stays
        // at the one saved before.
        rec.Answer(QMessageBox::No);
        QVERIFY(MayCloseWindow(w.get()));
        QVERIFY(!w->IsEditing());
        QCOMPARE(text(u"select count(*) from wwl_jiechu_top"_s), u"1"_s);
    }
};

QTEST_MAIN(TestStockDocWindow)
#include "tst_stockdocwindow.moc"
