/*
 * Builds the table of document families the window tests run over, and the steps those tests
 * share. A family is a bundle of closures around one kind of window: store a document, open it,
 * type into one of two values, read that value back from the window and from the database. The
 * template builders fill these closures for windows of similar shape, and Families() calls them
 * once to make the table. Press maps an abstract action to the concrete button of a window. The
 * functions at the end take a family and work through its closures, so they need no knowledge of
 * the window: showStored stores and opens a document, doneOnceBack repeats an action and checks
 * its effect against an earlier dump.
 */
#include "families.h"

#include "printrecorder.h"

#include "core/baobiaoconfig.h"
#include "core/doctexts.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/gate/gateforms.h"
#include "facilities/gate/gatewindow.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "stock/stockdockinds.h"
#include "stock/stockdocwindow.h"
#include "stock/stocktakewindow.h"
#include "stock/yhpdocwindow.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QToolBar>

namespace DocFamilies {

// The makers below write these keys out literally: G1 and G2 in purchase and stock lines, Y001 and
// Y002 in consumables, HQ00001 and HQ00002 in the back-office entry, GG0001 as supplier, 1000 as
// employee. A key changed here has to change there too. Names go with their ids as well, such as
// warehouse 1001 with 原料仓. MG417 is updated, not inserted, so that row has to exist beforehand;
// without it the statement changes nothing.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MA-603', '结案员', 'pw', 'N'), "
    "('MA-917', '计划结案员', 'pw', 'N'), ('MA-284', '扣款员', 'pw', 'N')"_s,
    u"UPDATE wwl_user SET pass = 'pw', name = '主管' WHERE bm = 'MG417'"_s,
    u"INSERT INTO Wwl_main (bm, mcxh, gg, dw, ck, leibie, startnu, InPrice, OutPrice, Price, Hdw, HPZTai) VALUES "
    "('G1', '螺丝', 'M3', '个', '原料仓', '五金', 100, 1.5, 2.5, 3.5, 1, 'Y'), "
    "('G2', '螺母', 'M3', '个', '原料仓', '五金', 100, 0.5, 0.8, 1, 1, 'Y'), "
    "('Y001', '手套', '布', '双', '易耗品仓', '劳保', 0, 1, 1, 1, 1, 'Y'), "
    "('Y002', '胶带', '宽', '卷', '易耗品仓', '劳保', 0, 1, 1, 1, 1, 'Y')"_s,
    u"INSERT INTO H_Main (BM, mcxh, gg, dw, SHL, user_name_bh) VALUES ('HQ00001', '大米', '25kg', '包', 0, 'MG002'), "
    "('HQ00002', '面粉', '25kg', '包', 0, 'MG002')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', '华盛五金')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '采购部')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓'), (1001, '原料仓')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1, '人民币', 1), (1000, '港币', 0.9)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1, '增值税', 17), (1000, '免税', 0)"_s,
    u"INSERT INTO wahuokuanfk (fkid, fkbz) VALUES (1000, '月结30天')"_s,
    u"INSERT INTO wasonghuo (shid, shbz) VALUES (1000, '送货上门')"_s,
};

// Takes the family by value and hands the changed copy back, so a builder's result can be wrapped
// in place inside the table. Nothing but the full flag differs from the family passed in.
TFamily further(TFamily fam)
{
    fam.full = false;
    return fam;
}

// Numbers compare as numbers ("70" and "70.0" alike), anything else as text.
bool same(const QString &a, const QString &b)
{
    // An empty string does not parse as a number, so it equals another empty string but not "0".
    // The tolerance is absolute: 70 and 70.0000000001 are alike, 70 and 70.001 are not.
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB ? qAbs(x - y) < 1e-9 : a == b;
}

// A null cell and an empty one both come out as empty text, so callers cannot tell them apart.
// Trimming keeps the padding of fixed-width columns out of the comparisons.
QString cellText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// Two kinds of window are told apart by their dynamic type. A gate window holds its actions in a
// toolbar and is asked for them by number; other windows have their buttons as members. A new
// TPress value needs a case in both switches, and one in actionName and doneOnceBack.
void Press(TWindow *w, TPress p)
{
    if (auto *g = dynamic_cast<TGateWindow *>(w)) {
        auto trigger = [g](int act) {
            QAction *b = g->Button(act);
            // A register's 编辑 is an action of its own (the supervisor's).
            if (!b && act == ActEdit)
                for (QAction *a : g->ToolBar1->actions())
                    if (a->text() == u"编辑"_s)
                        b = a;
            // On a missing button QVERIFY2 records the failure and leaves the lambda, so the null
            // pointer is not triggered. Press itself then returns normally: a caller that has to
            // stop must look at the test's state.
            QVERIFY2(b, qPrintable(QString::number(act)));
            b->trigger();
        };
        switch (p) {
        case TPress::Add: trigger(ActAdd); return;
        case TPress::Edit: trigger(ActEdit); return;
        case TPress::Save: trigger(ActSave); return;
        case TPress::Cancel: trigger(ActCancel); return;
        case TPress::Void: trigger(ActVoid); return;
        case TPress::Delete: trigger(ActDelete); return;
        case TPress::Audit: g->ShenHeYes->trigger(); return;
        case TPress::Unaudit: g->ShenHeNo->trigger(); return;
        case TPress::Previous: trigger(ActPrev); return;
        case TPress::Print:
            // The print action has no number here and is found by its caption. The first action
            // whose text contains 打印 is triggered and the search ends, so a second print entry in
            // the toolbar would not fire as well.
            for (QAction *b : g->ToolBar1->actions())
                if (b->text().contains(u"打印"_s)) {
                    b->trigger();
                    return;
                }
            QFAIL("no print button");
        }
        return;
    }
    // Reached by windows that are not gate windows. Audit, unaudit and print are actions and are
    // triggered; the rest are buttons and are clicked.
    switch (p) {
    case TPress::Add: w->SpeedButton1->click(); return;
    case TPress::Edit: w->SpeedButton2->click(); return;
    case TPress::Save: w->SpeedButton5->click(); return;
    case TPress::Cancel: w->SpeedButton6->click(); return;
    case TPress::Void: w->SpeedButton3->click(); return;
    case TPress::Delete: w->SpeedButton4->click(); return;
    case TPress::Audit: w->ShenHeYes->trigger(); return;
    case TPress::Unaudit: w->ShenHeNo->trigger(); return;
    case TPress::Print: w->NPrA->trigger(); return;
    case TPress::Previous: w->SpeedButton8->click(); return;
    }
}

namespace {

// The value of line i (in the order of the ids) of a line table.
std::function<QString(TFixture &, const QString &, int)> storedLine(const QString &lines, const QString &key,
                                                                    const QString &field)
{
    // Table and column names cannot be bound as parameters and are joined into the text; the
    // document number is bound. The index counts from 0: with lines of 80 and 40 stored in that
    // order, i = 0 reads 80 and i = 1 reads 40. Once the second line is deleted, i = 1 gives
    // "<gone>", which stays distinct from the empty text of a null cell.
    return [=](TFixture &f, const QString &no, int i) {
        const TResultSet rs = TADOQuery::Fetch(
            f.db(), u"select "_s + field + u" from "_s + lines + u" where "_s + key + u" = :no order by id"_s,
            {{u"no"_s, no}});
        return i < rs.rows.size() ? cellText(rs.rows[i].value(0)) : u"<gone>"_s;
    };
}

// The value of one of two header fields standing for lines.
std::function<QString(TFixture &, const QString &, int)> storedField(const QString &table, const QString &key,
                                                                     const QStringList &fields)
{
    // The index picks a column here, not a row. It has to be within the list: value(i) past the
    // end is an empty name and the select would have no column.
    return [=](TFixture &f, const QString &no, int i) {
        return cellText(f.db().Scalar(u"select "_s + fields.value(i) + u" from "_s + table + u" where "_s + key
                                          + u" = :no"_s,
                                      {{u"no"_s, no}}));
    };
}

// A window's line dataset, typed into and read back, and its second line removed.
template <class W>
void lineDataSet(TFamily &fam, TDataSet *(*of)(W *), const QString &field)
{
    // The dataset is fetched anew through the function pointer at each call, so the closures hold
    // no pointer into a window. The pointer type also means callers can pass only lambdas without
    // captures. The static_cast is unchecked: W must be the class of the opened window or a base
    // of it, as TPurchaseDocWindow is for the purchase kinds.
    fam.type = [of, field](TWindow *w, int i, const QString &v) { of(static_cast<W *>(w))->SetValue(i, field, v); };
    fam.typed = [of, field](TWindow *w, int i) { return cellText(of(static_cast<W *>(w))->Value(i, field)); };
    fam.removeSecondLine = [of](TWindow *w) {
        // Record numbers count from 0, so 1 is the second line. It is made current first because
        // the delete button works on the current line. The button's slot is called directly and
        // asks for confirmation, so the Yes must be prepared before this closure runs.
        of(static_cast<W *>(w))->SetRecNo(1);
        w->SpeedButton14Click();   // "请确认是否要删除？" answered Yes
    };
    fam.lines = [of](TWindow *w) { return of(static_cast<W *>(w)); };
}

// ---- the purchase chain through the posting engine (straight on the database)

template <class W>
TFamily purchase(const char *name, const QString &top, const QString &main, const QString &no)
{
    // The document is written with plain inserts, past the window and its checks, so make works
    // without any window open. The first two tables given are header and lines; the same pair is
    // what dump later compares.
    TFamily fam{name, top, u"jhbh"_s, {top, main}};
    fam.savedText = DocTexts::Done;   // (the purchase windows' own sentence of a done save)
    fam.make = [=](TFixture &f) {
        // Header first, then its two lines under the same number. The number is fixed per kind, so
        // a second make on the same database would store it again, and storedLine would then see
        // four lines instead of two.
        f.db().Execute(u"insert into "_s + top
                           + u"(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                             "values(:no,'2024-05-15','GG0001',1000,'MG002',1,1,'N','N','F','')"_s,
                       {{u"no"_s, no}});
        f.db().Execute(u"insert into "_s + main
                           + u"(jhbh,DNo,bm,shl,zk,jj,jj2,jj3) values(:no,'1','G1',80,0,1.5,0,0),"
                             "(:no,'2','G2',40,0,0.5,0,0)"_s,
                       {{u"no"_s, no}});
        return no;
    };
    // The number is ignored: the window is expected to show the stored document by itself when it
    // opens. showStored checks this by comparing DocNo() with the number from make.
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<W>(); };
    lineDataSet<TPurchaseDocWindow>(fam, [](TPurchaseDocWindow *w) -> TDataSet * { return w->CDM; }, u"shl"_s);
    fam.stored = storedLine(main, u"jhbh"_s, u"shl"_s);
    return fam;
}

// ... and a new one through the window: the header as the pickers fill it, two priced lines.
template <class W>
TFamily addingPurchase(TFamily fam)
{
    // Returns the window still in its adding state, with nothing saved, so the test itself decides
    // how the save goes. The document number is read from the window for the lines, which is why
    // the add button is pressed first.
    fam.add = [](TFixture &f) -> TWindow * {
        auto *w = f.Open<W>();
        w->SpeedButton1->click();
        // A picker would set the name and the id together, so both are typed here. The pairs have
        // to match Seed: 华盛五金 with GG0001, 王经办 with 1000, 人民币 with 1 at rate 1.
        for (const auto &[field, v] : {std::pair{u"GysName"_s, u"华盛五金"_s}, std::pair{u"gy_bh"_s, u"GG0001"_s},
                                       std::pair{u"JbrName"_s, u"王经办"_s}, std::pair{u"ygid"_s, u"1000"_s},
                                       std::pair{u"bbcnname"_s, u"人民币"_s}, std::pair{u"bbid"_s, u"1"_s},
                                       std::pair{u"bbru"_s, u"1"_s}})
            w->SetHeaderText(field, v);
        for (const auto &[bm, qty] : {std::pair{u"G1"_s, u"80"_s}, std::pair{u"G2"_s, u"40"_s}})
            w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, bm}, {u"shl"_s, qty}, {u"zk"_s, u"0"_s},
                                  {u"jj"_s, u"1.5"_s}, {u"jj2"_s, u"0"_s}, {u"jj3"_s, u"0"_s}});
        return w;
    };
    return fam;
}

// ---- the stock documents, the stocktake and its adjustments (straight on the database)

TFamily stock(const char *name, const TStockDocConsts &k)
{
    // Table names and the number's prefix come from the kind's constants, so one builder serves
    // the lending, return, scrap and outsourcing documents. The number is the prefix followed by
    // 24050001.
    const QString top = QLatin1String(k.MasterTable), main = QLatin1String(k.DetailTable);
    TFamily fam{name, top, u"jhbh"_s, {top, main}};
    const QString no = QLatin1String(k.Prefix) + u"24050001"_s;
    // The constants are held by reference, here and in open and add. They must outlive the family,
    // and the families live in a static table until the program ends; a temporary passed as k
    // would leave the closures dangling.
    fam.make = [=, &k](TFixture &f) {
        // The two sorts of header have different columns: a register carries department and
        // currency, the others warehouse and supplier. The lines below have one shape for both.
        if (k.IsRegister())
            f.db().Execute(u"insert into "_s + top
                               + u"(jhbh,rq,zt,zf,bm_name,bm_bh,jbr,ygid,bbid,bbcnname,bbru,zdr,user_name_bh) "
                                 "values(:no,'2024-05-15','N','N','行政部',1000,'王经办',1000,1,'人民币',1,'张三','MG002')"_s,
                           {{u"no"_s, no}});
        else
            f.db().Execute(u"insert into "_s + top
                               + u"(jhbh,rq,zt,zf,ck,ckid,gy_name,gy_bh,jbr,ygid,zdr,user_name_bh) "
                                 "values(:no,'2024-05-15','N','N','原料仓',1001,'华盛五金','GG0001','王经办',1000,'张三','MG002')"_s,
                           {{u"no"_s, no}});
        f.db().Execute(u"insert into "_s + main
                           + u"(jhbh,DNo,bm,mcxh,dw,shl,jj) values(:no,1,'G1','螺丝','个',80,2),(:no,2,'G2','螺母','个',40,1)"_s,
                       {{u"no"_s, no}});
        return no;
    };
    fam.open = [&k](TFixture &f, const QString &) -> TWindow * { return f.Open<TStockDocWindow>(k); };
    // A register gets no add closure, so fam.add stays unset for it and has to be tested before it
    // is called.
    if (!k.IsRegister())
        fam.add = [&k](TFixture &f) -> TWindow * {
            auto *w = f.Open<TStockDocWindow>(k);
            w->SpeedButton1->click();
            for (const auto &[field, v] : {std::pair{u"ck"_s, u"原料仓"_s}, std::pair{u"ckid"_s, u"1001"_s},
                                           std::pair{u"gy_name"_s, u"华盛五金"_s}, std::pair{u"gy_bh"_s, u"GG0001"_s},
                                           std::pair{u"jbr"_s, u"王经办"_s}, std::pair{u"ygid"_s, u"1000"_s}})
                w->SetHeaderText(field, v);
            // One line is enough for a new document here, unlike the two that make stores. A test
            // that adds through this closure cannot then expect a second line.
            w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, u"G1"_s}, {u"mcxh"_s, u"螺丝"_s},
                                  {u"dw"_s, u"个"_s}, {u"shl"_s, u"80"_s}, {u"jj"_s, u"2"_s}});
            return w;
        };
    lineDataSet<TStockDocWindow>(fam, [](TStockDocWindow *w) -> TDataSet * { return w->CDM; }, u"shl"_s);
    fam.stored = storedLine(main, u"jhbh"_s, u"shl"_s);
    return fam;
}

// The typed and stored value is pdshl, the counted quantity, not kushl, the quantity on the books.
// The lines start as 100 on the books against counts of 80 and 40. The document is keyed by pddh,
// where the other stock kinds use jhbh.
TFamily stocktake()
{
    TFamily fam{"stocktake", u"wwl_pdzy_top"_s, u"pddh"_s, {u"wwl_pdzy_top"_s, u"wwl_pdzy_main"_s}};
    fam.make = [](TFixture &f) {
        f.db().Execute(u"insert into wwl_pdzy_top(pddh,rq,JSDate,pdr,ygid,zdr,user_name_bh,zt,zf) "
                       "values('PD24050001','2024-05-15','2024-05-15','王经办',1000,'张三','MG002','N','N')"_s);
        f.db().Execute(u"insert into wwl_pdzy_main(pddh,DNo,ck,bm,mcxh,gg,dw,kushl,pdshl) values "
                       "('PD24050001',1,'原料仓','G1','螺丝','M3','个',100,80),"
                       "('PD24050001',2,'原料仓','G2','螺母','M3','个',100,40)"_s);
        return u"PD24050001"_s;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<Tw_pdzy>(); };
    lineDataSet<TStockDocWindow>(fam, [](TStockDocWindow *w) -> TDataSet * { return w->CDM; }, u"pdshl"_s);
    fam.stored = storedLine(u"wwl_pdzy_main"_s, u"pddh"_s, u"pdshl"_s);
    return fam;
}

template <class W>
TFamily adjustment(const char *name, const TStockDocConsts &k)
{
    // The stocktake header is listed with the adjustment's own tables, so dump also notices a
    // change that an action on the adjustment makes there.
    const QString top = QLatin1String(k.MasterTable), main = QLatin1String(k.DetailTable);
    TFamily fam{name, top, u"jhbh"_s, {top, main, u"wwl_pdzy_top"_s}};
    const QString no = QLatin1String(k.Prefix) + u"24050001"_s;
    fam.make = [=](TFixture &f) {
        // The adjustment header below refers to PD24050009, so that stocktake is stored first.
        auditedStocktake(f);
        f.db().Execute(u"insert into "_s + top
                           + u"(jhbh,rq,pddh,pdr,dzyy,zt,zf,zdr,user_name_bh) "
                             "values(:no,'2024-05-15','PD24050009','王经办','盘点差异','N','N','张三','MG002')"_s,
                       {{u"no"_s, no}});
        // The quantities 80 and 40 are the differences of that stocktake, 180 - 100 for G1 and 140
        // - 100 for G2. Change one side and the other no longer fits.
        f.db().Execute(u"insert into "_s + main
                           + u"(jhbh,DNo,ck,bm,mcxh,dw,shl) values(:no,1,'原料仓','G1','螺丝','个',80),"
                             "(:no,2,'原料仓','G2','螺母','个',40)"_s,
                       {{u"no"_s, no}});
        return no;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<W>(); };
    lineDataSet<TStockDocWindow>(fam, [](TStockDocWindow *w) -> TDataSet * { return w->CDM; }, u"shl"_s);
    fam.stored = storedLine(main, u"jhbh"_s, u"shl"_s);
    return fam;
}

// ---- consumables (the server's document method)

template <class W>
TFamily consumables(const char *name, const QString &top, const QString &main)
{
    // Unlike the purchase and stock builders, make here goes through the window: it runs add,
    // saves and closes. A stored document thus has whatever the real save writes, and a broken add
    // or save shows up already while the document is being made.
    TFamily fam{name, top, u"Mno"_s, {top, main}};
    // Settled by the window class at compile time: the requisition names a second person (Mshr),
    // while receipt and issue name a warehouse (Mck). The rest of the header and the lines are the
    // same for the three.
    const bool requisition = std::is_same_v<W, TwdjYHPSQ>;
    fam.add = [requisition](TFixture &f) -> TWindow * {
        auto *w = f.Open<W>();
        w->SpeedButton1->click();
        QList<std::pair<QString, QString>> header{{u"Mbum"_s, u"行政部"_s}, {u"Mbumid"_s, u"1000"_s},
                                                  {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s}};
        if (requisition)
            header << std::pair{u"Mshr"_s, u"王经办"_s} << std::pair{u"Mshrid"_s, u"1000"_s};
        else
            header << std::pair{u"Mck"_s, u"易耗品仓"_s} << std::pair{u"Mckid"_s, u"1000"_s};
        for (const auto &[k, v] : header)
            w->SetHeaderText(k, v);
        w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DMC"_s, u"手套"_s}, {u"DNU"_s, u"80"_s}, {u"DJJ"_s, u"3"_s}});
        w->CDD->AppendRecord({{u"DBM"_s, u"Y002"_s}, {u"DMC"_s, u"胶带"_s}, {u"DNU"_s, u"40"_s}, {u"DJJ"_s, u"2"_s}});
        return w;
    };
    // The closure takes its own copy of add. fam is a local that is returned by value, so a
    // reference to it would dangle by the time make is called.
    fam.make = [add = fam.add](TFixture &f) {
        auto *w = static_cast<W *>(add(f));
        // QVERIFY cannot stand here: it contains a bare return, and this lambda returns a string.
        // qVerify records the failure but does not stop, so after a failed save the number is
        // still read and returned, and later checks may fail as well.
        QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the maker's save", __FILE__, __LINE__);
        // Read before the window is closed, because w must not be used after f.Close.
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
    // The number is used here: the window is told which document to load, and does not have to
    // find it by itself on opening.
    fam.open = [](TFixture &f, const QString &no) -> TWindow * {
        auto *w = f.Open<W>();
        w->LoadDocument(no);
        return w;
    };
    lineDataSet<TYHPDocWindow>(fam, [](TYHPDocWindow *w) -> TDataSet * { return w->CDD; }, u"DNU"_s);
    fam.stored = storedLine(main, u"Mno"_s, u"DNU"_s);
    return fam;
}

// ---- the purchase requisition and the purchase order (the server's document methods)

TFamily requisition()
{
    TFamily fam{"requisition", u"P_QGD_TOP"_s, u"SQ_NO"_s, {u"P_QGD_TOP"_s, u"P_QGD_Main"_s}};
    fam.add = [](TFixture &f) -> TWindow * {
        // Both settings are written before the window is opened, so they are in place for whatever
        // the window reads from then on.
        WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
        WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
        auto *w = f.Open<TW_QG>();
        w->SpeedButton1->click();
        w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
        // The second character of the code decides the quantity: G1 gets 8, G2 gets 4. These are
        // the values that typed and stored start from, smaller than the 80 and 40 of most other
        // kinds.
        for (const char *bm : {"G1", "G2"})
            w->CD_QGD_main->AppendRecord({{u"BM"_s, QLatin1String(bm)}, {u"DJ_SHL"_s, bm[1] == '1' ? 8 : 4},
                                          {u"sqshl_y"_s, 100}, {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
        return w;
    };
    fam.make = [add = fam.add](TFixture &f) {
        auto *w = static_cast<TW_QG *>(add(f));
        QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the maker's save", __FILE__, __LINE__);
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<TW_QG>(); };
    lineDataSet<TW_QG>(fam, [](TW_QG *w) -> TDataSet * { return w->CD_QGD_main; }, u"DJ_SHL"_s);
    fam.stored = storedLine(u"P_QGD_Main"_s, u"SQ_NO"_s, u"DJ_SHL"_s);
    return fam;
}

TFamily purchaseOrder()
{
    // Stored with plain inserts and left without an add closure. The ids of 1000 for bbid, sbid,
    // fkid and shid are the rows Seed puts into the currency, tax, payment and delivery tables, so
    // the order uses 港币 and not the base currency with id 1.
    TFamily fam{"purchase order", u"P_CGD_Top"_s, u"PO_NO"_s, {u"P_CGD_Top"_s, u"P_CGD_Main"_s}};
    fam.make = [](TFixture &f) {
        f.db().Execute(u"insert into P_CGD_Top (PO_NO, C_Ri, Top_Y_Ri, QGDX_BH, zdr_bh, ygid, bm_bh, bbid, sbid, fkid, "
                       "shid, SBFalt, zt, zf, Falt) values ('PO24050001', '2024-05-15', '2024-05-30', 'GG0001', 'MG002', "
                       "1000, 1001, 1000, 1000, 1000, 1000, 'F', 'N', 'N', 'F')"_s);
        f.db().Execute(u"insert into P_CGD_Main (PO_NO, BM, MCXH, shl, jj, zk, Jshlh) values "
                       "('PO24050001', 'G1', '螺丝', 80, 5, 0, 1), ('PO24050001', 'G2', '螺母', 40, 3, 0, 1)"_s);
        return u"PO24050001"_s;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<TW_PO>(); };
    lineDataSet<TW_PO>(fam, [](TW_PO *w) -> TDataSet * { return w->CD_CGD_Main; }, u"shl"_s);
    fam.stored = storedLine(u"P_CGD_Main"_s, u"PO_NO"_s, u"shl"_s);
    return fam;
}

// ---- production (the server's document method, inside its brackets)

TFamily productionOrder()
{
    // This order has no line dataset to type into: two fields of the paper form take the place of
    // the two lines. lineDataSet is therefore not called, and removeSecondLine and lines stay
    // unset. Four tables are dumped, since the order is spread over them.
    TFamily fam{"production order", u"M_ShChZhiZao_top"_s, u"Top_NO"_s,
                {u"M_ShChZhiZao_top"_s, u"M_ShChZhiZao_Main"_s, u"M_ShChZhiZao_BaoZH"_s, u"M_ShChZhiZao_BZ"_s}};
    // Static, so that the lambdas of type and typed can use the list without capturing it and it
    // outlives this call. The order matters: index 0 is A_GMH, which add fills with 80, and index
    // 1 is A_KMH with 40.
    static const QStringList fields{u"A_GMH"_s, u"A_KMH"_s};
    fam.add = [](TFixture &f) -> TWindow * {
        auto *w = f.Open<TM_ZhiZDan>();
        w->SpeedButton1->click();
        w->PaperForm()->SetText(u"ShChDHao"_s, u"P-100"_s);
        w->PaperForm()->SetText(u"A_GMH"_s, u"80"_s);
        w->PaperForm()->SetText(u"A_KMH"_s, u"40"_s);
        return w;
    };
    fam.make = [add = fam.add](TFixture &f) {
        auto *w = static_cast<TM_ZhiZDan *>(add(f));
        QTest::qVerify(w->Save(), "Save()", "the maker's save", __FILE__, __LINE__);
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<TM_ZhiZDan>(); };
    fam.type = [](TWindow *w, int i, const QString &v) {
        static_cast<TM_ZhiZDan *>(w)->PaperForm()->SetText(fields.value(i), v);
    };
    fam.typed = [](TWindow *w, int i) { return static_cast<TM_ZhiZDan *>(w)->PaperForm()->Text(fields.value(i)); };
    fam.stored = storedField(u"M_ShChZhiZao_Main"_s, u"Top_NO"_s, fields);
    // (The paper form reads the company's heading: a print asks the database.)
    fam.closer = OrderCloser;
    // Calls the slot directly instead of going through the menu. The test has to be signed in as
    // the closer named above.
    fam.closeOut = [](TWindow *w) { static_cast<TM_ZhiZDan *>(w)->N1_JieAnClick(); };
    fam.remarker = OrderCloser;
    fam.remark = [](TWindow *w) {
        auto *o = static_cast<TM_ZhiZDan *>(w);
        // The text must be in the memo before the button's slot runs, since that slot is what
        // takes it over.
        o->MemoTOP_BZ->setPlainText(u"加急"_s);
        o->BitBtn1Click();
    };
    return fam;
}

TFamily weeklyPlan()
{
    // The lines are reached through Lines(), so type and typed are written out here and, as with
    // the production order, removeSecondLine and lines stay unset. The new plan is saved by make
    // through the window's own Save().
    TFamily fam{"weekly plan", u"M_ZhShChJH_TOP"_s, u"Top_NO"_s, {u"M_ZhShChJH_TOP"_s, u"M_ZhShChJH_Main"_s}};
    fam.add = [](TFixture &f) -> TWindow * {
        auto *w = f.Open<TM_ZhShChJH>();
        w->SpeedButton1->click();
        w->ComBuMen->setEditText(u"A车间装配组"_s);
        w->ComZhuGuan->setEditText(u"黄志明"_s);
        w->DateRQ1->setDate(QDate(2025, 4, 13));
        w->BitBtn1Click();
        for (const auto &[name, qty] : {std::pair{u"AX-1"_s, 80}, std::pair{u"AX-2"_s, 40}}) {
            // Append returns the index of the new row, and both values are set by that index. Rows
            // the window may already hold are left as they are.
            const int r = w->Lines()->Append();
            w->Lines()->SetValue(r, u"M_NAME"_s, name);
            w->Lines()->SetValue(r, u"M_SHL"_s, qty);
        }
        return w;
    };
    fam.make = [add = fam.add](TFixture &f) {
        auto *w = static_cast<TM_ZhShChJH *>(add(f));
        QTest::qVerify(w->Save(), "Save()", "the maker's save", __FILE__, __LINE__);
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<TM_ZhShChJH>(); };
    fam.type = [](TWindow *w, int i, const QString &v) {
        static_cast<TM_ZhShChJH *>(w)->Lines()->SetValue(i, u"M_SHL"_s, v);
    };
    fam.typed = [](TWindow *w, int i) {
        return cellText(static_cast<TM_ZhShChJH *>(w)->Lines()->Value(i, u"M_SHL"_s));
    };
    fam.stored = storedLine(u"M_ZhShChJH_Main"_s, u"TOP_NO"_s, u"M_SHL"_s);
    fam.printReads = false;   // the plan prints what the window shows
    fam.closer = PlanCloser;
    fam.closeOut = [](TWindow *w) { static_cast<TM_ZhShChJH *>(w)->N1_JieAnClick(); };
    return fam;
}

// ---- the facilities: utilities and the back-office entry (the server's document method)

template <class W>
TFamily facility(const char *name, const QString &top, const QString &main, const QString &key,
                 const QList<std::pair<QString, QString>> &header, const QList<QVariantMap> &lines,
                 const QString &field)
{
    // Header and lines are plain data here, so a new facility kind needs only an entry in the
    // table. The field named last is the one that is typed and read back; it has to occur in the
    // lines given.
    TFamily fam{name, top, key, {top, main}};
    // Captures by value: the lists are temporaries at the call in Families() and are gone when add
    // runs.
    fam.add = [=](TFixture &f) -> TWindow * {
        auto *w = f.Open<W>();
        w->SpeedButton1->click();
        for (const auto &[k, v] : header)
            w->SetHeaderText(k, v);
        // A refused line is recorded as a failure, but the loop goes on with the next one, as the
        // lambda has to return a window.
        for (const QVariantMap &l : lines)
            QTest::qVerify(w->AppendLine(l), "AppendLine()", "a line of the maker", __FILE__, __LINE__);
        return w;
    };
    fam.make = [add = fam.add](TFixture &f) {
        auto *w = static_cast<W *>(add(f));
        // The save reports a result object, and only its done state counts as success.
        QTest::qVerify(w->SaveDoc().IsDone(), "SaveDoc()", "the maker's save", __FILE__, __LINE__);
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
    fam.open = [](TFixture &f, const QString &no) -> TWindow * {
        auto *w = f.Open<W>();
        w->LoadDocument(no);
        return w;
    };
    lineDataSet<TFacilityDocWindow>(fam, [](TFacilityDocWindow *w) -> TDataSet * { return w->CDM; }, field);
    fam.stored = storedLine(main, key, field);
    return fam;
}

// ---- the gate and engineering records (the server's record method)

template <class W>
TFamily gate(const char *name, const QString &table, const QString &key, const QStringList &seed,
             const QString &no, const QStringList &fields, bool document)
{
    // A record here is a single row, so there is one table and no line dataset; the two entries of
    // fields play the part of the two lines. The document flag separates numbered documents, which
    // can be voided, from registers, which cannot.
    TFamily fam{name, table, key, {table}};
    // The gate windows walk the list they hold; a document's state is read
    // as it shows (the registers have none).
    fam.previousReads = document;
    fam.make = [=](TFixture &f) {
        for (const QString &s : seed)
            f.db().Execute(s);
        // The registers' rows are inserted without a key, so the database assigns it and the
        // highest one is taken as the row just stored. This holds as long as nothing else inserts
        // in between. Documents pass their number and skip the query.
        return no.isEmpty() ? cellText(f.db().Scalar(u"select max("_s + key + u") from "_s + table)) : no;
    };
    fam.open = [](TFixture &f, const QString &no) -> TWindow * {
        auto *w = f.Open<W>();
        w->SelectKey(no);
        return w;
    };
    fam.type = [fields](TWindow *w, int i, const QString &v) { static_cast<W *>(w)->SetFieldText(fields.value(i), v); };
    fam.typed = [fields](TWindow *w, int i) { return static_cast<W *>(w)->FieldText(fields.value(i)); };
    // A register's key is a number while :no is text, so the key is cast: id 12 is compared as
    // "12". Without the cast the comparison would depend on how the server converts the types.
    fam.stored = [=](TFixture &f, const QString &n, int i) {
        return cellText(f.db().Scalar(u"select "_s + fields.value(i) + u" from "_s + table + u" where cast("_s + key
                                          + u" as varchar(20)) = :no"_s,
                                      {{u"no"_s, n}}));
    };
    fam.voids = document;
    if (!document)
        fam.second = Supervisor;   // a register's row is edited by the supervisor only
    return fam;
}

// ... and a new record through the window: the rows it refers to stored
// first (before), then its fields typed.
template <class W>
TFamily addingGate(TFamily fam, const QStringList &before, const QList<std::pair<QString, QString>> &fields)
{
    // The rows in before are stored by add itself and not left to make, so adding works on a
    // database where make has not run. The gate pass needs this for vehicle entry 7, which its
    // BB_NO field names.
    fam.add = [=](TFixture &f) -> TWindow * {
        for (const QString &s : before)
            f.db().Execute(s);
        auto *w = f.Open<W>();
        // Goes through Press because a gate window's add action sits in its toolbar. The fields
        // are typed afterwards, into the new record.
        Press(w, TPress::Add);
        for (const auto &[field, v] : fields)
            w->SetFieldText(field, v);
        return w;
    };
    return fam;
}

} // namespace

// An audited stocktake PD24050009 whose adjustments the table edits.
void auditedStocktake(TFixture &f)
{
    // The state zt is 'Y' here, where stocktake() stores 'N', and the number ends in 09, so the
    // two can stand in one database. The counts lie above the books: 180 against 100 and 140
    // against 100.
    f.db().Execute(u"insert into wwl_pdzy_top(pddh,rq,JSDate,pdr,ygid,zdr,user_name_bh,zt,zf) "
                   "values('PD24050009','2024-05-15','2024-05-15','王经办',1000,'张三','MG002','Y','N')"_s);
    f.db().Execute(u"insert into wwl_pdzy_main(pddh,DNo,ck,bm,mcxh,gg,dw,kushl,pdshl) values "
                   "('PD24050009',1,'原料仓','G1','螺丝','M3','个',100,180),('PD24050009',2,'原料仓','G2','螺母','M3','个',100,140)"_s);
}

// The table is built at the first call and kept until the program ends. Later calls return the
// same vector, so references and pointers to its families stay valid.
const std::vector<TFamily> &Families()
{
    // The vehicle entry a gate pass is written for.
    static const QString kGateEntry =
        u"insert into B_CheLiangJinChuGuanLi (BB_NO, rqtime, B_Name, B_ChePaiHao, F_YeWu, B_jbr) "
        "values (7, '2024-05-15 08:00:00', '粤B 123', '粤B 123', '送货', '张三')"_s;
    // The wrappers read from the inside out: a builder makes the family, an adding function gives
    // it an add closure, further() clears its full flag. So "receipt" is a purchase with add and
    // "return" is a purchase without it and not full. Names must be unique and in Latin-1, because
    // family() looks them up that way and returns the first match.
    static const std::vector<TFamily> families{
        addingPurchase<Twdj_jhd>(purchase<Twdj_jhd>("receipt", u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"SH24050001"_s)),
        further(purchase<Twdj_thd>("return", u"wwl_thd_top"_s, u"wwl_thd_main"_s, u"TH24050001"_s)),
        purchase<Twdj_lld>("order", u"wwl_lld_top"_s, u"wwl_lld_main"_s, u"DH24050001"_s),
        purchase<Twdj_xsd>("plan", u"wwl_xsd_top"_s, u"wwl_xsd_main"_s, u"JH24050001"_s),
        further(purchase<Twdj_xsthd>("inquiry", u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s, u"XJ24050001"_s)),
        stock("lending", StockDocs::Jiechu),
        further(stock("return-in", StockDocs::Hairu)),
        further(stock("scrap", StockDocs::Cfd)),
        stock("outsourcing issue", StockDocs::Chuku),
        further(stock("outsourcing receipt", StockDocs::Ruku)),
        stocktake(),
        adjustment<Twdj_dzd>("increase adjustment", StockDocs::Dzd),
        further(adjustment<Twdj_djd>("decrease adjustment", StockDocs::Djd)),
        consumables<TwdjYHPSQ>("consumables requisition", u"waYiHaoPinSQM"_s, u"waYiHaoPinSQD"_s),
        further(consumables<TwdjYHPRuKu>("consumables receipt", u"waYiHaoPinRuKuM"_s, u"waYiHaoPinRuKuD"_s)),
        further(consumables<TwdjYHPChuKu>("consumables issue", u"waYiHaoPinChuKuM"_s, u"waYiHaoPinChuKuD"_s)),
        requisition(),
        purchaseOrder(),
        productionOrder(),
        weeklyPlan(),
        [] {
            // A lambda called on the spot, since one more field has to be set after the builder
            // returns and an initializer list has no room for statements.
            TFamily d = facility<TW_SShe_SDian>(
                "dormitory utilities", u"H_SShe_SDian_Top"_s, u"H_SShe_SDian_Main"_s, u"H_NO"_s,
                {{u"JBR"_s, u"王经办"_s}, {u"Dong"_s, u"宿舍A栋"_s}},
                {{{u"F_Hao"_s, u"101"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"80"_s}},
                 {{u"F_Hao"_s, u"102"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"40"_s}}},
                u"sj_sf"_s);
            d.deductionField = u"wxf"_s;
            return d;
        }(),
        further(facility<TW_ChFDSh_GL>("factory utilities", u"H_ChangFang_DSH_GL_Top"_s, u"H_ChangFang_DSH_GL_Main"_s,
                               u"H_NO"_s, {{u"JBR"_s, u"王经办"_s}},
                               {{{u"F_Hao"_s, u"厂房A栋总表"_s}, {u"Dian"_s, u"1"_s}, {u"bd_df"_s, u"1"_s},
                                 {u"sj_df"_s, u"80"_s}},
                                {{u"F_Hao"_s, u"厂房B栋总表"_s}, {u"Dian"_s, u"1"_s}, {u"bd_df"_s, u"1"_s},
                                 {u"sj_df"_s, u"40"_s}}},
                               u"sj_df"_s)),
        further(facility<TH_dj_lr>("back-office entry", u"H_hqlu_top"_s, u"H_hqlu_main"_s, u"jhbh"_s, {},
                           {{{u"bm"_s, u"HQ00001"_s}, {u"mcxh"_s, u"大米"_s}, {u"shl"_s, u"80"_s}, {u"jj"_s, u"1"_s}},
                            {{u"bm"_s, u"HQ00002"_s}, {u"mcxh"_s, u"面粉"_s}, {u"shl"_s, u"40"_s}, {u"jj"_s, u"1"_s}}},
                           u"shl"_s)),
        addingGate<TB_FXTiao>(
            gate<TB_FXTiao>("gate pass", u"B_Fandxingtiao"_s, u"B_NO"_s, {kGateEntry,
                            u"insert into B_Fandxingtiao (B_NO, RQ, ChePai, BB_NO, bumen, bz, jbr, zdr_bh, zt, zf, F_Tong) "
                            "values ('BH24050001', '2024-05-15', '粤B 123', 7, '行政部', '80', '张三', 'MG002', 'N', 'N', 'N')"_s},
                            u"BH24050001"_s, {u"bz"_s, u"Danwei"_s}, true),
            {kGateEntry}, {{u"bumen"_s, u"行政部"_s}, {u"ChePai"_s, u"粤B 123"_s}, {u"BB_NO"_s, u"7"_s}}),
        further(gate<TE_YangBTong>("sample notice", u"E_YangBanT"_s, u"YB_NO"_s,
                           {u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_SHL, YB_BZ, YB_JY, jbr, zdr_bh, zt, zf) "
                            "values ('TB24050001', 'D1', 'M1', '80', '40', '合格', '张三', 'MG002', 'N', 'N')"_s},
                           u"TB24050001"_s, {u"YB_SHL"_s, u"YB_BZ"_s}, true)),
        further(gate<TE_YBJCHDJ>("sample register", u"E_YangBan"_s, u"YB_NO"_s,
                         {u"insert into E_YangBanT (YB_NO, YB_DH, YB_NAME, YB_SHL, YB_JY, jbr, zdr_bh, zt, zf) "
                          "values ('TB24050009', 'D9', 'M9', '1', '合格', '张三', 'MG002', 'Y', 'N')"_s,
                          u"insert into E_YangBan (YB_NO, YB_NO_T, YB_DH, YB_NAME, YB_SHL, YB_BZ, jbr, zdr_bh, zt, zf) "
                          "values ('YB24050001', 'TB24050009', 'D9', 'M9', '80', '40', '张三', 'MG002', 'N', 'N')"_s},
                         u"YB24050001"_s, {u"YB_SHL"_s, u"YB_BZ"_s}, true)),
        gate<Tw_qtg_wai>("call register", u"wl_wai"_s, u"id"_s,
                         {u"insert into wl_wai (rq, jh, fj, bumen, d, name, comp, bz) "
                          "values ('2024-05-15', '话务1', '8001', '非本厂', '钱七', '赵六', '某公司', '80')"_s},
                         QString(), {u"bz"_s, u"comp"_s}, false),
        further(gate<TB_CHLGL>("visitor register", u"B_BAOAN_LURU"_s, u"B_ID"_s,
                               {u"insert into B_BAOAN_LURU (rqtime, B_Name, B_Comp, B_ChePai, S_shenfen, F_BM, F_YeWu, "
                                "B_jbr, F_Fang, zdr, zdr_bh) values ('2024-05-15 08:00:00', '王五', '某公司', '80', "
                                "'40', '行政部', '谈业务', '张三', 'N', '张三', 'MG002')"_s},
                               QString(), {u"B_ChePai"_s, u"S_shenfen"_s}, false)),
    };
    return families;
}

// The match is exact, including case and spaces, as in "purchase order". An unknown name gives
// nullptr, which the caller has to check. The pointer refers into the static table and must not be
// deleted.
const TFamily *family(const QString &name)
{
    for (const TFamily &f : Families())
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// ---------------------------------------------------------------- outages

const char *actionName(TPress a)
{
    // The captions are plain char literals outside Latin-1, so a caller turning them into a
    // QString has to read them as UTF-8. There is no default case, which lets the compiler warn
    // about an action left out; the empty text is for values outside the enum.
    switch (a) {
    case TPress::Add: return "增加";
    case TPress::Edit: return "编辑";
    case TPress::Cancel: return "取消";
    case TPress::Save: return "保存";
    case TPress::Void: return "作废";
    case TPress::Delete: return "删除";
    case TPress::Audit: return "审核";
    case TPress::Unaudit: return "反审核";
    case TPress::Print: return "打印";
    case TPress::Previous: return "前单";
    }
    return "";
}

// Gives the content of the family's tables as one text, so that two calls can be compared for
// "nothing changed" or "something changed". A write to a table missing from fam.tables goes
// unnoticed.
QString dump(TFixture &f, const TFamily &fam)
{
    f.db().Ping();
    return f.Dump(fam.tables);
}

// Expects exactly one message, so an outage that is reported twice fails as well as one that is
// not reported. A failing check leaves just this function, and the test calling it goes on unless
// it looks at the state itself.
void saysUnreached(const TMessageRecorder &rec, const QString &sentence)
{
    const QStringList texts = rec.Texts();
    // Has to come before the next check: texts.first() on an empty list is not allowed.
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    // Only the first line of the message is compared, so "sentence\nmore" passes for "sentence".
    // The details are put into the failure text to show what the database really answered.
    QVERIFY2(texts.first().section(u'\n', 0, 0) == sentence,
             qPrintable(texts.first() + u" ("_s + rec.Messages().first().details + u")"_s));
    QCOMPARE(rec.Messages().first().caption, u"系统提示"_s);
}

// Number and window come back through references because the checks need a function returning
// void. If a check fails early, w may still hold its old value, so the caller has to test for
// failure before using it.
void showStored(TFixture &f, TMessageRecorder &rec, const TFamily &fam, bool editing, QString &no, TWindow *&w)
{
    no = fam.make(f);
    QVERIFY(!no.isEmpty());
    // The user changes between storing and opening: the document is made by whoever was signed in
    // before and shown to fam.second. For registers that is the supervisor, who may edit the row.
    f.As(fam.second);
    w = fam.open(f, no);
    // Several open closures ignore the number, so this is where it is proved that the window shows
    // the right document.
    QCOMPARE(w->DocNo(), no);
    if (editing) {
        // Earlier messages are dropped, so the failure text below lists just what this press
        // brought up.
        rec.Clear();
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(w, 0, u"70"_s);
    }
}

// Repeats an action that failed during an outage, now that the database answers again. It expects
// before to be a dump taken ahead of the failed attempt, and for a save it expects the window as
// showStored leaves it with editing set.
void doneOnceBack(TFixture &f, TMessageRecorder &rec, const TPrintRecorder &prints, const TFamily &fam, TWindow *w,
                  TPress act, const QString &no, const QString &before)
{
    // Must come ahead of the press, which may write to the same tables itself.
    QCOMPARE(dump(f, fam), before);   // nothing was written
    rec.Clear();
    // The answer is prepared before the press, because a confirmation comes up while Press is
    // still running.
    rec.Answer(QMessageBox::Yes);
    Press(w, act);
    // Searches for three fragments: no connection, not successful, no permission. Other messages
    // are let through, such as a success notice or a refusal by a rule of the document.
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"无法连接"_s) && !t.contains(u"不成功"_s) && !t.contains(u"没有权限"_s),
                 qPrintable(rec.Texts().join(u" | ")));
    switch (act) {
    case TPress::Edit:
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        break;
    case TPress::Save:
        // The window has to have left editing and the row has to hold the typed value. same() is
        // used because a numeric column may come back as "70.0".
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
        break;
    case TPress::Void:
    case TPress::Audit:
    case TPress::Unaudit:
        // It is enough that something in the tables changed; which column carries the new state
        // differs between the kinds and is not checked.
        QVERIFY2(dump(f, fam) != before, qPrintable(rec.Texts().join(u" | ")));
        break;
    case TPress::Delete:
        // Done, or refused by the kind's own rule (a document voided first): a rule's word, no failure.
        break;
    case TPress::Print:
        // The recorder is const here and is not reset, so its path has to be empty before the
        // call. A path left from an earlier print would satisfy this check.
        QVERIFY2(!prints.path.isEmpty(), qPrintable(rec.Texts().join(u" | ")));
        break;
    case TPress::Previous:
        QCOMPARE(w->DocNo(), no);   // the one document of the list, read again
        break;
    case TPress::Add:
    case TPress::Cancel: break;   // not rows of the tables
    }
}

} // namespace DocFamilies
