// What a user without the unit-price (JJ) or amount (JE) right gets to see in
// the grids and on the paper of the goods and purchasing windows, as one case
// table; failures said in the program's words with the database's own text
// under the details; the purchase order's transfer writing into that order;
// the purchase order's un-audit deciding on the settled flag read at the click;
// the category tree in the order of its IDs.

#include "appserver.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/datamodule.h"
#include "core/goodspick.h"
#include "core/gridtools.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/mdsearchbars.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "purchasing/po/podoc.h"
#include "purchasing/po/polines.h"
#include "purchasing/transfer/wfind.h"
#include "purchasing/transfer/wtransfer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The one user of these tests. The seed rows and StoreOneToPrint() repeat the code as a literal,
// so both must change together.
const QString User = u"MG002"_s;
// Every window the table opens, by function ID.
const int FuncIds[] = {2000, 4003, 4002, 3000};

// The fields that carry unit prices and amounts in the grids of the table.
const QStringList PriceFields{u"jj"_s,      u"jj2"_s,      u"jj3"_s,   u"InPrice"_s,
                              u"OutPrice"_s, u"Price"_s,   u"inprice"_s, u"outprice"_s};
// Amounts are kept apart from unit prices because the two rights, JE and JJ, hide them separately.
// Shown() compares the names without regard to case.
const QStringList AmountFields{u"jejs"_s, u"jejs2"_s, u"jejs3"_s, u"HSjejs"_s};

// A program folder with its database, goods with prices, a supplier, an open
// purchase-chain order, and an application server on it.
class TRightsProgram {
public:
    // Sets up in the order of dependence: data module, rows, login state, rights, then the server
    // on the same database file, and last the settings by which the program finds that server. The
    // seeded order DH24050001 is audited, not void and open; the transfer test expects to find
    // exactly this one, with its two lines.
    TRightsProgram()
    {
        program.DataModule();
        program.Seed({
            u"insert into wwl_user(bm,name,pass,Flat) values('MG002','张三','pw','N')"_s,
            u"insert into wwl_leibie(leibid,leibie) values(1000,'螺丝')"_s,
            u"insert into wwl_main(bm,mcxh,gg,dw,Hdw,InPrice,OutPrice,Price,leibie,HPZTai,user_name_bh) values"
            "('G001','螺丝','M3','个',12,2,3,4,'螺丝','Y','MG002'),('G002','螺母','M4','个',1,5,6,7,'螺丝','Y','MG002')"_s,
            u"insert into wwl_gys_main(bm,mc) values('GG24050001','华盛五金')"_s,
            u"insert into wwl_yuangong(ygid,name) values(1000,'王采购')"_s,
            u"insert into Wwl_bm(bmid,bm) values(1000,'采购部')"_s,
            u"insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1000,'人民币',1)"_s,
            u"insert into waShuiBie(sbid,sbmc,sblv) values(1000,'增值税',17)"_s,
            u"insert into wahuokuanfk(fkid,fkname,fkbz) values(1000,'月结','月结30天')"_s,
            u"insert into wasonghuo(shid,shbz) values(1000,'送货上门')"_s,
            // An audited, open order of the purchase chain with two open lines.
            u"insert into wwl_lld_top(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,fkid,shid,zt,zf,Falt,ZRDH) values"
            "('DH24050001','2024-05-15','GG24050001',1000,'MG002',1000,1000,1000,1000,'Y','N','F','')"_s,
            u"insert into wwl_lld_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3,LLFalt) values"
            "('DH24050001',1,'G001',10,0,2.5,3,4,'0'),('DH24050001',2,'G002',4,0,5,6,7,'0')"_s,
        });
        // The login state is shared by the whole process and outlives this object, so it is filled
        // again for each test.
        TLoginState &s = LoginState();
        s.LoginUserCode = User;
        s.LoginUserName = u"张三"_s;
        s.LoginDate = QDate::currentDate().toString(Qt::ISODate);
        s.PriceFormat = s.AmountFormat = s.QtyFormat = u"0.00"_s;
        Grant(u"Y"_s, u"Y"_s);
        server = std::make_unique<TAppServer>(program.DatabaseFile());
        // A constructor can't use QVERIFY to stop the test, so a server that can't listen ends the
        // run here. Port 0 lets the system choose a free port.
        if (!server->Listen(QHostAddress::LocalHost, 0))
            qFatal("no server");
        // The chosen port is known only now. The file has to be there before a window first
        // connects to the server, otherwise the program would not look for it at this port.
        QFile ini(program.Dir() + u"ServerConfig.ini"_s);
        ini.open(QIODevice::WriteOnly);
        ini.write(u"[AppServer]\nAddress=127.0.0.1\nPort=%1\nAutoStart=0\n"_s.arg(server->Port()).toUtf8());
        ini.close();
        fm_data->SetServerCredentials(User, u"pw"_s);
    }
    // The client side closes first, then the server. The program with its database goes last, as
    // the member declared first.
    ~TRightsProgram()
    {
        if (fm_data && fm_data->Socket)
            fm_data->Socket->Close();
        server.reset();
    }

    // Every right of the table's windows, with the given price and amount flags.
    void Grant(const QString &jj, const QString &je)
    {
        // Deleting before inserting lets Grant() be called again: the constructor grants Y/Y and
        // rightsCases() then replaces that with its own flags. Only JJ and JE vary; the other
        // rights stay 'Y', so a refused print comes from those two.
        for (int id : FuncIds) {
            fm_data->ADOMain.Execute(u"delete from wwl_user1 where bm = :bm and F_ID = :id"_s,
                                     {{u"bm"_s, User}, {u"id"_s, QString::number(id)}});
            fm_data->ADOMain.Execute(
                u"insert into wwl_user1(bm,F_ID,DSP,ADP,EDP,ZFP,DLP,SHP,PRP,JJ,JE,EXE) "
                "values(:bm,:id,'Y','Y','Y','Y','Y','Y','Y',:jj,:je,'Y')"_s,
                {{u"bm"_s, User}, {u"id"_s, QString::number(id)}, {u"jj"_s, jj}, {u"je"_s, je}});
        }
    }

    // Must stay declared before the server, which works on this program's database file and has to
    // be destroyed first.
    TTestProgram program;
    std::unique_ptr<TAppServer> server;
};

// The rights gate as the menu runs it before a window opens.
void Gate(int funcId)
{
    // The answer and the message are dropped on purpose. What counts is the side effect: the check
    // puts the flags of this function into the login state, so it has to run just before the
    // window is made.
    QString message;
    CheckViewRight(funcId, message);
}

// What a grid shows of prices and amounts.
QString Shown(const TDBGridEh *grid)
{
    // The has... flags tell a grid without such columns ("no prices") from one that has them but
    // hides them. One visible column is enough for "shown", so a single column that escapes the
    // right fails the row.
    bool hasPrice = false, hasAmount = false, price = false, amount = false;
    for (int c = 0; c < grid->ColumnCount(); ++c) {
        const TColumnEh &col = grid->Column(c);
        if (PriceFields.contains(col.FieldName, Qt::CaseInsensitive)) {
            hasPrice = true;
            price = price || grid->ColumnShown(c);
        }
        if (AmountFields.contains(col.FieldName, Qt::CaseInsensitive)) {
            hasAmount = true;
            amount = amount || grid->ColumnShown(c);
        }
    }
    // Prices come before amounts, and a kind the grid doesn't have is left out. The texts must
    // match the outcome table word for word, for example "prices hidden, amounts shown".
    QStringList parts;
    if (hasPrice)
        parts << (price ? u"prices shown"_s : u"prices hidden"_s);
    if (hasAmount)
        parts << (amount ? u"amounts shown"_s : u"amounts hidden"_s);
    return parts.isEmpty() ? u"no prices"_s : parts.join(u", "_s);
}

// Whether the search bars offer a price field.
QString Searchable(const TSearchBars *bars)
{
    // The field name is in the item's data, while its text is only the caption. Both boxes are
    // searched, since a price field left in either one would let a user find out prices by
    // searching.
    for (const QComboBox *box : {bars->ComboBoxQuickField, bars->ComboBoxField})
        for (int i = 0; i < box->count(); ++i)
            if (PriceFields.contains(box->itemData(i).toString(), Qt::CaseInsensitive))
                return u"prices searchable"_s;
    return u"no price search"_s;
}

// A window holding the receipt's receiving code, as an open receipt does.
class TOpenReceipt : public TGoodsReceiver {
public:
    // Registered for exactly the object's lifetime. Declared before the picker in a route, it is
    // destroyed after it, so the picker doesn't outlive its receiver.
    TOpenReceipt() { GoodsPick::Register(GoodsPick::Receipt, this); }
    ~TOpenReceipt() override { GoodsPick::Unregister(GoodsPick::Receipt, this); }
};


using TRoute = std::function<QString()>;

// The routes of the table: each opens its window as the menu would and says
// what the grid shows, or which template went to the report library
// ("refused" when the print was refused).
QHash<QString, TRoute> &Routes()
{
    // Made on first use and kept for the whole run. BuildRoutes() fills it once, and the entries
    // hold no window or database, so they can be run again for each set of rights.
    static QHash<QString, TRoute> r;
    return r;
}

QString printed(const std::function<void()> &click)
{
    // Runs the click with a hook in place that notes the template's file name for each job. Two
    // prints in one click function give "200001.rls+200001.rls"; no job at all gives "refused".
    QStringList templates;
    SetReportOutputHook([&templates](const Report::Job &j) {
        templates << QFileInfo(j.templatePath).fileName();
        return true;
    });
    click();
    // The hook refers to a local list, so it has to go before the function returns.
    SetReportOutputHook({});
    return templates.isEmpty() ? u"refused"_s : templates.join(u"+"_s);
}

// A stored document of the window's kind (a receipt, a purchase order) or an
// unaudited engineering goods record, so that the window opens showing one:
// a print with nothing shown makes no job whatever the rights.
void StoreOneToPrint(const QString &kind)
{
    // Called by a route before its window is made, because the window picks up its documents when
    // it opens.
    TADOConnection &db = fm_data->ADOMain;
    if (kind == u"receipt"_s) {
        db.Execute(u"insert into wwl_jhd_top(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                   "values('SH24050001','2024-05-16','GG24050001',1000,'MG002',1000,1000,'N','N','F','')"_s);
        db.Execute(u"insert into wwl_jhd_main(jhbh,DNo,bm,shl,jj) values('SH24050001',1,'G001',2,2.5)"_s);
    } else if (kind == u"order"_s) {
        db.Execute(u"insert into P_CGD_Top(PO_NO,C_Ri,Top_Y_Ri,QGDX_BH,zdr_bh,ygid,bm_bh,bbid,sbid,fkid,shid,zt,zf,Falt) "
                   "values('PO24050001','2024-05-15','2024-05-15','GG24050001','MG002',1000,1000,1000,1000,1000,1000,"
                   "'N','N','F')"_s);
    } else {
        // HPZTai 'N' marks the goods as unaudited. The two seeded goods have 'Y', so without this
        // row the engineering list would have nothing to print.
        db.Execute(u"insert into wwl_main(bm,mcxh,gg,dw,Hdw,InPrice,OutPrice,Price,leibie,HPZTai,user_name_bh) "
                   "values('G003','垫片','M5','个',1,8,9,10,'螺丝','N','MG002')"_s);
    }
}

void BuildRoutes()
{
    // The table outlives a single call, so a second call finds it filled and leaves it alone.
    if (!Routes().isEmpty())
        return;
    Routes().insert(u"grid: goods list"_s, [] {
        // The gate runs first because the window takes its rights from the login state. The
        // windows are locals of the route, so they are gone before the next case starts.
        Gate(2000);
        Twlmain w;
        w.show();
        return Shown(w.DBGridEh1);
    });
    Routes().insert(u"grid: goods picker over an open receipt"_s, [] {
        TOpenReceipt receipt;
        Twlmain1 w(nullptr, &receipt);
        w.show();
        return Shown(w.DBGridEh1);
    });
    // No gate here, nor in the other picker routes. The outcome must still follow the granted
    // flags, so the picker can't count on a menu having set the login state for it, nor take over
    // what an earlier window left there.
    Routes().insert(u"grid: goods picker with no window open"_s, [] {
        Twlmain1 w;
        w.show();
        return Shown(w.DBGridEh1);
    });
    Routes().insert(u"search: goods list fields"_s, [] {
        Gate(2000);
        Twlmain w;
        w.show();
        return Searchable(w.SearchBars);
    });
    Routes().insert(u"search: goods picker fields"_s, [] {
        Twlmain1 w;
        w.show();
        return Searchable(w.SearchBars);
    });
    Routes().insert(u"grid: engineering goods list"_s, [] {
        Gate(2000);
        TWmainEgGL w;
        w.show();
        return Shown(w.DBGridEh1);
    });
    Routes().insert(u"dialog: goods edit"_s, [] {
        Gate(2000);
        Twlmain list;
        list.show();
        Twledit dlg(&list);
        dlg.show();
        // isVisible() is true only for a box whose dialog is on the screen, so the dialog is shown
        // first; otherwise the answer would be "hidden" under any right.
        return dlg.Box(u"InPrice"_s)->isVisible() ? u"prices shown"_s : u"prices hidden"_s;
    });
    Routes().insert(u"grid: receipt"_s, [] {
        Gate(4003);
        Twdj_jhd w;
        w.show();
        return Shown(w.DBGridEh1);
    });
    Routes().insert(u"grid: purchase order"_s, [] {
        Gate(4002);
        TW_PO w;
        w.show();
        return Shown(w.DBGridEh1);
    });
    Routes().insert(u"grid after ticking every column: purchase order"_s, [] {
        Gate(4002);
        TW_PO w;
        w.show();
        // Another window's gate in between leaves other flags in the login state.
        LoginState().RightJJ = LoginState().RightJE = u"Y"_s;
        // Prepared before N4Click(), which opens the column dialog modally and doesn't return
        // until it is closed. Ticking all the boxes tries to bring hidden columns back, and the
        // window has to go by its own function's rights, not by the Y/Y now in the login state.
        WhenModal<TFrmColSelect>([](TFrmColSelect *dlg) {
            for (int i = 0; i < dlg->State().Items.size(); ++i)
                dlg->State().SetChecked(i, true);
            dlg->OkClick();
        });
        w.N4Click();
        return Shown(w.DBGridEh1);
    });
    // Opens the seeded order's lines without a gate. No receiver is passed, since only the columns
    // matter here.
    Routes().insert(u"grid: order lines into a receipt"_s, [] {
        TTransferLineForm lines(Transfer::Consts(PurchaseDocs::TTransferKind::OrderToReceipt), u"DH24050001"_s,
                                nullptr);
        lines.show();
        return Shown(lines.DBGridEh1);
    });
    Routes().insert(u"grid: receipt find dialog"_s, [] {
        Gate(4003);
        Twdj_jhd w;
        w.show();
        TPurchaseFindForm find(PurchaseFind::Twfind1, &w, &w);
        find.show();
        return Shown(find.DBGridEh1);
    });
    Routes().insert(u"grid: purchase-order find dialog"_s, [] {
        Gate(4002);
        TW_PO w;
        w.show();
        TW_F_C find(&w);
        find.show();
        return Shown(find.DBGridEh1);
    });
    Routes().insert(u"print: goods list priced preview"_s, [] {
        Gate(2000);
        Twlmain w;
        w.show();
        // A disabled QAction ignores trigger(), so "refused" covers both a disabled menu entry and
        // a handler that turns the print down.
        return printed([&w] { w.NPrA->trigger(); });
    });
    Routes().insert(u"print: goods list unpriced preview and direct print"_s, [] {
        Gate(2000);
        Twlmain w;
        w.show();
        // Preview and direct print in one case, so the outcome names two templates. The unpriced
        // paper needs neither right, so it comes out in all four combinations.
        return printed([&w] {
            w.NPrB->trigger();
            w.NPrC->trigger();
        });
    });
    Routes().insert(u"print: engineering goods priced preview"_s, [] {
        StoreOneToPrint(u"goods"_s);
        Gate(2000);
        TWmainEgGL w;
        w.show();
        return printed([&w] { w.NPrA->trigger(); });
    });
    Routes().insert(u"print: receipt priced preview"_s, [] {
        StoreOneToPrint(u"receipt"_s);
        Gate(4003);
        Twdj_jhd w;
        w.show();
        // Calls the handler itself, so a menu entry that happened to be disabled can't hide a
        // missing check inside it.
        return printed([&w] { w.NPrAClick(); });
    });
    Routes().insert(u"print: receipt unpriced preview and direct print"_s, [] {
        StoreOneToPrint(u"receipt"_s);
        Gate(4003);
        Twdj_jhd w;
        w.show();
        return printed([&w] {
            w.NPrBClick();
            w.NPrCClick();
        });
    });
    Routes().insert(u"print: purchase order priced preview"_s, [] {
        StoreOneToPrint(u"order"_s);
        Gate(4002);
        TW_PO w;
        w.show();
        return printed([&w] { w.NPrAClick(); });
    });
    Routes().insert(u"print: purchase order unpriced preview"_s, [] {
        StoreOneToPrint(u"order"_s);
        Gate(4002);
        TW_PO w;
        w.show();
        return printed([&w] { w.NPrBClick(); });
    });
    Routes().insert(u"print: purchase order direct print"_s, [] {
        StoreOneToPrint(u"order"_s);
        Gate(4002);
        TW_PO w;
        w.show();
        // Direct print falls back to the unpriced template when either right is missing, whereas
        // the priced preview of the same window is refused. The two handlers therefore need
        // separate cases.
        return printed([&w] { w.NPrCClick(); });
    });
}

} // namespace

// A fresh program and database stand behind each data row, and the message recorder catches the
// boxes. The windows are locals of the tests or routes, so they are gone before cleanup() takes
// the program away.
class TestPriceRights : public QObject {
    Q_OBJECT

private slots:
    // Once for the whole run is enough, as a route builds its windows only when it is called.
    void initTestCase() { BuildRoutes(); }
    void init()
    {
        m_prog = std::make_unique<TRightsProgram>();
        m_msgs = std::make_unique<TMessageRecorder>();
    }
    void cleanup()
    {
        // Reverse of init(): the recorder goes while the program it was started over still exists.
        m_msgs.reset();
        m_prog.reset();
    }

    void rightsCases_data();
    void rightsCases();
    void failureSaysNoDriverText_data();
    void failureSaysNoDriverText();
    void purchaseOrderTransferFillsThatOrder();
    void unauditReadsTheSettledFlagAtTheClick_data();
    void unauditReadsTheSettledFlagAtTheClick();
    void categoryTreeInIdOrder();

private:
    std::unique_ptr<TRightsProgram> m_prog;
    std::unique_ptr<TMessageRecorder> m_msgs;
};

void TestPriceRights::rightsCases_data()
{
    // The outcomes show how the rights combine. In grids, JJ governs prices and JE amounts, each
    // on its own. A priced paper needs both: the goods list with JE = N still shows prices in its
    // grid but refuses the priced preview. The receipt's priced preview falls back to 400301.rls
    // with one right and is refused with none; the purchase order's is refused as soon as one is
    // missing.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("jj");
    QTest::addColumn<QString>("je");
    QTest::addColumn<QString>("outcome");
    // Outcomes for the rights JJ/JE = Y/Y, N/Y, Y/N, N/N.
    const struct {
        const char *route;
        const char *outcomes[4];
    } table[] = {
        {"grid: goods list", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"grid: goods picker over an open receipt", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"grid: goods picker with no window open", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"search: goods list fields",
         {"prices searchable", "no price search", "prices searchable", "no price search"}},
        {"search: goods picker fields",
         {"prices searchable", "no price search", "prices searchable", "no price search"}},
        {"grid: engineering goods list", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"dialog: goods edit", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"grid: receipt",
         {"prices shown, amounts shown", "prices hidden, amounts shown", "prices shown, amounts hidden",
          "prices hidden, amounts hidden"}},
        {"grid: purchase order",
         {"prices shown, amounts shown", "prices hidden, amounts shown", "prices shown, amounts hidden",
          "prices hidden, amounts hidden"}},
        {"grid after ticking every column: purchase order",
         {"prices shown, amounts shown", "prices hidden, amounts shown", "prices shown, amounts hidden",
          "prices hidden, amounts hidden"}},
        {"grid: order lines into a receipt", {"prices shown", "prices hidden", "prices shown", "prices hidden"}},
        {"grid: receipt find dialog", {"no prices", "no prices", "no prices", "no prices"}},
        {"grid: purchase-order find dialog", {"no prices", "no prices", "no prices", "no prices"}},
        {"print: goods list priced preview", {"2000.rls", "refused", "refused", "refused"}},
        {"print: goods list unpriced preview and direct print",
         {"200001.rls+200001.rls", "200001.rls+200001.rls", "200001.rls+200001.rls", "200001.rls+200001.rls"}},
        {"print: engineering goods priced preview", {"2000.rls", "refused", "refused", "refused"}},
        {"print: receipt priced preview", {"4003.rls", "400301.rls", "400301.rls", "refused"}},
        {"print: receipt unpriced preview and direct print",
         {"400301.rls+400301.rls", "400301.rls+400301.rls", "400301.rls+400301.rls", "400301.rls+400301.rls"}},
        {"print: purchase order priced preview", {"4002.rls", "refused", "refused", "refused"}},
        {"print: purchase order unpriced preview", {"400201.rls", "400201.rls", "400201.rls", "400201.rls"}},
        {"print: purchase order direct print", {"4002.rls", "400201.rls", "400201.rls", "400201.rls"}},
    };
    // The order must match the four outcomes in each table row, since the same index picks both.
    // The 21 routes with four combinations each make 84 cases, named for instance "grid: receipt,
    // JJ N JE Y".
    const char *rights[4][2] = {{"Y", "Y"}, {"N", "Y"}, {"Y", "N"}, {"N", "N"}};
    for (const auto &row : table)
        for (int i = 0; i < 4; ++i)
            QTest::addRow("%s, JJ %s JE %s", row.route, rights[i][0], rights[i][1])
                << QString::fromUtf8(row.route) << QString::fromLatin1(rights[i][0])
                << QString::fromLatin1(rights[i][1]) << QString::fromUtf8(row.outcomes[i]);
}

void TestPriceRights::rightsCases()
{
    QFETCH(QString, route);
    QFETCH(QString, jj);
    QFETCH(QString, je);
    QFETCH(QString, outcome);
    // Replaces the Y/Y from the constructor, and has to come before the route, which reads the
    // rights as its window opens.
    m_prog->Grant(jj, je);
    // A misspelt route would give an empty std::function, and calling that throws. This check
    // names the route instead.
    QVERIFY2(Routes().contains(route), qPrintable(route));
    QCOMPARE(Routes().value(route)(), outcome);
}

// ------------------------------------------------------------ failures

void TestPriceRights::failureSaysNoDriverText_data()
{
    // Two ways to the database: the goods dialog writes directly, the purchase order saves through
    // the application server. In both the clerk must see only the program's own message.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message");
    QTest::newRow("goods add dialog (direct database)") << u"goods"_s << u"数据处理不成功！"_s;
    QTest::newRow("purchase order (application server)") << u"order"_s << PurchaseOrder::RefusedText;
}

void TestPriceRights::failureSaysNoDriverText()
{
    QFETCH(QString, window);
    QFETCH(QString, message);
    // Latin and Chinese words together, so either part showing up in the message gives the raw
    // database text away.
    const QString raised = u"TRIGGER-SAYS-NO 触发器拒绝"_s;
    // Created after the seeding, which itself inserts goods and would be stopped by the trigger.
    // Only the table the window writes to matters for a row; the other trigger stays idle.
    for (const char *table : {"wwl_main", "P_CGD_Top"})
        m_prog->program.Exec(u"create trigger refuse_%1 before insert on %1 begin select raise(abort, '%2'); end"_s
                                 .arg(QLatin1String(table), raised));
    // Drops what was recorded so far, so that the list compared below holds only what the save
    // said.
    m_msgs->Clear();
    if (window == u"goods"_s) {
        Gate(2000);
        Twlmain list;
        list.show();
        Twladd dlg(&list);
        dlg.show();
        dlg.Box(u"mcxh"_s)->setText(u"垫片"_s);
        dlg.Box(u"gg"_s)->setText(u"M5"_s);
        dlg.Box(u"dw"_s)->setText(u"片"_s);
        dlg.Box(u"CDW"_s)->setText(u"片"_s);
        dlg.ComboBoxLeiBie->setCurrentIndex(0);
        dlg.BitBtn1Click();
        // What was typed stays for another try.
        QCOMPARE(dlg.Box(u"mcxh"_s)->text(), u"垫片"_s);
        // The two seeded goods and nothing more: the refused insert left no row.
        QCOMPARE(fm_data->ADOMain.Scalar(u"select count(*) from wwl_main"_s).toInt(), 2);
    } else {
        Gate(4002);
        TW_PO w;
        w.show();
        w.SpeedButton1Click();
        // Fills names and ids together, as choosing from the lists would. The header has to pass
        // the window's own checks, or the save would stop there and not reach the trigger.
        for (const auto &[field, text] :
             {std::pair{"mc", "华盛五金"}, {"QGDX_BH", "GG24050001"}, {"bumen", "采购部"}, {"bm_bh", "1000"},
              {"name", "王采购"}, {"ygid", "1000"}, {"bbcnname", "人民币"}, {"bbid", "1000"}, {"sbmc", "增值税"},
              {"sbid", "1000"}, {"sblv", "17"}, {"fkbz", "月结30天"}, {"fkid", "1000"}, {"shbz", "送货上门"},
              {"shid", "1000"}})
            w.SetHeaderText(QLatin1String(field), QString::fromUtf8(text));
        w.CD_CGD_Main->AppendRecord({{u"BM"_s, u"G001"_s}, {u"shl"_s, 2}, {u"jj"_s, 3}, {u"zk"_s, 0},
                                     {u"Jshlh"_s, 1}, {u"POFalt"_s, u"0"_s}});
        w.SpeedButton5Click();
        // A failed save must keep the window in editing with its line still there, so the clerk
        // can try again without typing it all over.
        QVERIFY(w.IsEditing());
        QCOMPARE(w.CD_CGD_Main->RecordCount(), 1);
        QCOMPARE(fm_data->ADOMain.Scalar(u"select count(*) from P_CGD_Top"_s).toInt(), 0);
    }
    // Exactly one box with exactly this text. The comparison also ensures there is a first record
    // to read on the next line.
    QCOMPARE(m_msgs->Texts(), QStringList{message});
    const Shell::MessageRecord box = m_msgs->Messages().first();
    QVERIFY2(!box.text.contains(u"TRIGGER"_s) && !box.text.contains(u"触发器"_s), qPrintable(box.text));
    // The cause is kept under the box's details.
    QVERIFY2(box.details.contains(raised), qPrintable(box.details));
}

// ------------------------------------------------------------ the purchase order's transfer

// With a receipt and a purchase order both open and editing, the order list
// opened from the purchase order writes its line and header into that order;
// the receipt stays as it was.
void TestPriceRights::purchaseOrderTransferFillsThatOrder()
{
    // Each window's gate runs just before that window is made. The receipt is opened first and
    // left editing, so there is a second possible receiver that a mixed-up transfer could write
    // into.
    Gate(4003);
    Twdj_jhd receipt;
    receipt.show();
    receipt.SpeedButton1Click();
    QVERIFY(receipt.IsEditing());
    Gate(4002);
    TW_PO order;
    order.show();
    order.SpeedButton1Click();
    QVERIFY(order.IsEditing());

    // The checks inside the callbacks only leave the callback when they fail, and a callback whose
    // dialog doesn't appear isn't run at all. This flag shows that the inner one got as far as
    // taking a line.
    bool tookLine = false;
    // Both dialogs are modal and block their caller, so each callback is prepared before the call
    // that opens its dialog: the list's before BitBtn4Click(), the lines' before
    // ChooseSourceDoc().
    WhenModal<TTransferListForm>([&tookLine](TTransferListForm *list) {
        QCOMPARE(list->ListQuery()->RecordCount(), 1);
        WhenModal<TTransferLineForm>([&tookLine](TTransferLineForm *lines) {
            QVERIFY(lines->BitBtn1->isEnabled());
            QCOMPARE(lines->View()->RecordCount(), 2);
            // Takes the current line, G001, the first of the two. The dialog must then be closed
            // by reject(), otherwise its modal loop would not return to the list.
            lines->TakeSourceLine();
            tookLine = true;
            lines->reject();
        });
        list->ChooseSourceDoc();
    });
    order.BitBtn4Click();
    QVERIFY(tookLine);

    QCOMPARE(order.CD_CGD_Main->RecordCount(), 1);
    QCOMPARE(order.CD_CGD_Main->Value(0, u"BM"_s).toString(), u"G001"_s);
    // The line comes from the seeded order: quantity 10 and price jj 2.5, not jj2 or jj3. Jshlh 12
    // is the Hdw of G001 in the goods table.
    QCOMPARE(order.CD_CGD_Main->Value(0, u"shl"_s).toDouble(), 10.0);
    QCOMPARE(order.CD_CGD_Main->Value(0, u"jj"_s).toDouble(), 2.5);
    QCOMPARE(order.CD_CGD_Main->Value(0, u"Jshlh"_s).toDouble(), 12.0);
    QCOMPARE(order.CD_CGD_Main->Value(0, u"POFalt"_s).toString(), u"0"_s);
    // The source has no due date of its own for the line, so the line takes the one in the
    // purchase order's header.
    QCOMPARE(order.CD_CGD_Main->Value(0, u"Yao_Ri"_s).toString(), order.HeaderText(u"Top_Y_Ri"_s));
    QCOMPARE(order.HeaderText(u"ZRDH"_s), u"DH24050001"_s);
    // The source order stores only ids, so the supplier's name and the payment text show that they
    // were looked up on the way.
    QCOMPARE(order.HeaderText(u"mc"_s), u"华盛五金"_s);
    QCOMPARE(order.HeaderText(u"QGDX_BH"_s), u"GG24050001"_s);
    QCOMPARE(order.HeaderText(u"fkbz"_s), u"月结30天"_s);
    // The order keeps its placeholder: a transfer fills the header but must not give the document
    // a number.
    QCOMPARE(order.HeaderText(u"PO_NO"_s), PurchaseOrder::Placeholder);

    // The receipt has fields for the same source number and supplier. That they stay empty shows
    // the transfer went by the window it was opened from and not by which receiver was registered
    // first.
    QCOMPARE(receipt.CDM->RecordCount(), 0);
    QVERIFY(receipt.HeaderText(u"ZRDH"_s).isEmpty());
    QVERIFY(receipt.HeaderText(u"GysName"_s).isEmpty());
}

// ------------------------------------------------------------ un-audit

void TestPriceRights::unauditReadsTheSettledFlagAtTheClick_data()
{
    // "shown" is the flag when the window opens and "atClick" the one stored just before
    // un-auditing. They differ in both rows, so a decision based on the screen gives the wrong
    // result each time.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("atClick");
    QTest::addColumn<QString>("zt");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("settled since it was shown: refused")
        << u"F"_s << u"T"_s << u"Y"_s << QStringList{u"次单已结清，不能反审核，谢谢！"_s};
    // An un-audit that goes through says nothing, so no message is expected and zt turns to N.
    QTest::newRow("open again since it was shown: un-audited") << u"T"_s << u"F"_s << u"N"_s << QStringList{};
}

void TestPriceRights::unauditReadsTheSettledFlagAtTheClick()
{
    QFETCH(QString, shown);
    QFETCH(QString, atClick);
    QFETCH(QString, zt);
    QFETCH(QStringList, messages);
    TADOConnection &db = fm_data->ADOMain;
    // An audited order (zt Y) stored before the window is made, so the window opens on it with the
    // old flag on display.
    db.Execute(u"insert into P_CGD_Top(PO_NO,C_Ri,Top_Y_Ri,QGDX_BH,zdr_bh,ygid,bm_bh,bbid,sbid,fkid,shid,zt,zf,Falt) "
               "values('PO24050001','2024-05-15','2024-05-15','GG24050001','MG002',1000,1000,1000,1000,1000,1000,"
               "'Y','N',:falt)"_s,
               {{u"falt"_s, shown}});
    Gate(4002);
    TW_PO w;
    w.show();
    QCOMPARE(w.HeaderText(u"PO_NO"_s), u"PO24050001"_s);
    // Confirms that the window really shows the old flag; without that the change below would
    // prove nothing.
    QCOMPARE(w.CheckFalt->isChecked(), shown == u"T"_s);
    // Another workstation settles (or reopens) the order meanwhile.
    db.Execute(u"update P_CGD_Top set Falt = :falt"_s, {{u"falt"_s, atClick}});
    m_msgs->Clear();
    w.ShenHeNo->trigger();
    QCOMPARE(m_msgs->Texts(), messages);
    QCOMPARE(db.Scalar(u"select zt from P_CGD_Top"_s).toString(), zt);
    // After the click the box must follow the stored flag, also when the un-audit was refused, so
    // that the clerk sees the reason.
    QCOMPARE(w.CheckFalt->isChecked(), atClick == u"T"_s);
}

// ------------------------------------------------------------ list order

// The categories go in as the first child each, in the order of their IDs,
// so the tree shows them in reverse ID order, whatever their names.
void TestPriceRights::categoryTreeInIdOrder()
{
    // The seeded category is removed first. By id the names run Z, A, M and they are inserted as
    // M, Z, A, so neither sorting by name nor keeping the insertion order gives the expected M, A,
    // Z.
    m_prog->program.Seed({u"delete from wwl_leibie"_s,
                          u"insert into wwl_leibie(leibid,leibie) values(1002,'M'),(1000,'Z'),(1001,'A')"_s});
    QTreeWidget tree;
    FillGoodsTree(&tree, nullptr);
    // The categories hang under a single root item, so its children are read and not the top
    // level.
    QTreeWidgetItem *root = tree.topLevelItem(0);
    QStringList shown;
    for (int i = 0; i < root->childCount(); ++i)
        shown << root->child(i)->text(0);
    // The extra parentheses keep the commas of the list from being read as further arguments of
    // the macro.
    QCOMPARE(shown, (QStringList{u"M"_s, u"A"_s, u"Z"_s}));
}

QTEST_MAIN(TestPriceRights)
#include "tst_pricerights.moc"
