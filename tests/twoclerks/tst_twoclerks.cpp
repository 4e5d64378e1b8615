// Two clerks on one document, across the document families: one table of
// windows, run on the database of the run (SQLite, and PostgreSQL as the _pg
// run). Two real windows of a family show the same stored document; the second
// clerk enters the edit state, the first saves an edit (or voids, audits,
// removes a line, closes out, keeps the remark, edits the deductions), then
// the second saves an edit of the same line or of another line. The second is
// refused with who changed the document and when (caption "提示", warning
// icon), nothing of it is written, and its window stays in the edit state with
// what was typed. Beside the table: a window's own second action is never
// refused, 编辑 without the database or the server says so and stays in browse
// mode, another document's transfer into a source leaves an edit of the source
// free and its taken quantities as the transfer left them, and one test clicks
// through two windows as a user does.
// Two further tables: a state another workstation changes (on a connection of
// its own) between a clerk's look at a document and the action's write, and a
// source another clerk changes, un-audits or voids between the take-over of
// its lines and the save, for every transfer kind.

#include "appserver.h"
#include "enginechain.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "docwindow/docwindowshell.h"
#include "facilities/backoffice/backofficeentry.h"
#include "facilities/gate/gateforms.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "production/M_ZhiZaoDan.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "production/orderpaperform.h"
#include "core/formfamilies.h"
#include "masterdata/smallpicklist.h"
#include "purchasing/transfer/wtransfer.h"
#include "stock/stocktakerules.h"
#include "purchasing/docwindow/wdanju.h"
#include "purchasing/docwindow/wdanju_xsd.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "stock/stockdockinds.h"
#include "stock/stockdocwindow.h"
#include "stock/stocktakewindow.h"
#include "stock/yhpdocwindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// ---------------------------------------------------------------- the clerks

struct TClerk {
    QString code, name;
};
// The maker of every document and the second clerk of the table.
const TClerk Clerk{u"MG002"_s, u"张三"_s};
// The supervisor (the delivered code): edits, voids and audits any document.
const TClerk Supervisor{u"MG417"_s, u"主管"_s};
// The privileged users of the delivered settings.
const TClerk OrderCloser{u"MA-603"_s, u"结案员"_s};      // closes out orders, keeps their remark
const TClerk PlanCloser{u"MA-917"_s, u"计划结案员"_s};   // closes out weekly plans
const TClerk Deducter{u"MA-284"_s, u"扣款员"_s};         // the deductions of audited dormitory documents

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

// ---------------------------------------------------------------- the fixture

// The program on a fresh database with the application server in-process;
// every clerk holds every right of every function.
class TFixture {
public:
    TFixture()
    {
        m_prog.DataModule();
        m_prog.Seed(Seed);
        // Every right of every function, in two statements (a fixture is made per row).
        const QString clerks = u"'MG002', 'MG417', 'MA-603', 'MA-917', 'MA-284'"_s;
        db().Execute(u"delete from wwl_user1 where bm in ("_s + clerks + u")"_s);
        db().Execute(u"insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) "
                      "select u.bm, d.F_ID, 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y' from wwl_user u "
                      "cross join (select distinct trim(F_ID) as F_ID from Wwl_dj) d where u.bm in ("_s
                      + clerks + u")"_s);
        m_server = std::make_unique<TAppServer>(m_prog.DatabaseFile());
        QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
        PointAtTestServer(m_prog, m_server->Port());
        As(Clerk);
    }
    ~TFixture()
    {
        for (QWidget *w : std::as_const(m_windows))
            delete w;
        if (fm_data && fm_data->Socket)
            fm_data->Socket->Close();
        m_server.reset();
    }

    TADOConnection &db() { return fm_data->ADOMain; }
    TTestProgram &Program() { return m_prog; }

    // The clerk at the keyboard from now on: the login (a window reads it when
    // shown, the posting engine at each save) and the server session.
    void As(const TClerk &c)
    {
        SetTestClerk(c.code, c.name, QDate::currentDate().toString(Qt::ISODate));
        fm_data->SetServerCredentials(c.code, u"pw"_s);
    }

    void StopServer()
    {
        if (fm_data->Socket)
            fm_data->Socket->Close();
        m_server.reset();
    }

    // A window of the fixture, shown (and so reading its rights and its document).
    template <class W, class... A>
    W *Open(A &&...args)
    {
        auto *w = new W(std::forward<A>(args)...);
        m_windows << w;
        w->resize(1100, 700);
        w->show();
        return w;
    }
    // A window the fixture forgets now (the maker's window of a document).
    void Close(QWidget *w)
    {
        m_windows.removeAll(w);
        delete w;
    }

    QString Dump(const QStringList &tables)
    {
        QStringList out;
        for (const QString &t : tables)
            out << t << DumpTable(db(), t);
        return out.join(u'\n');
    }
    QString Mark(const QString &table, const QString &key, const QString &no)
    {
        return RowMark::Stored(db(), table, key, no);
    }

private:
    TTestProgram m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
};

// ---------------------------------------------------------------- the families

using TWindow = TDocWindowShell;

// A family of document windows as the table drives it. "Lines" are the
// document's lines; for a kind without lines (the gate's records, the
// production order's paper form) two fields of the header stand for them.
struct TFamily {
    const char *name;
    QString table, key;      // the header and its number column
    QStringList tables;      // what an action of the family writes
    // A stored document with two lines, unaudited, made by Clerk; its number.
    std::function<QString(TFixture &)> make = {};
    // A window showing the document (opened as the clerk logged in now).
    std::function<TWindow *(TFixture &, const QString &)> open = {};
    // Line i's value typed into the window, as the window holds it, as stored.
    std::function<void(TWindow *, int, const QString &)> type = {};
    std::function<QString(TWindow *, int)> typed = {};
    std::function<QString(TFixture &, const QString &, int)> stored = {};
    // Removes the second line in the edit state (empty: the kind has no lines to remove).
    std::function<void(TWindow *)> removeSecondLine = {};
    bool voids = true;       // the kind has void and audit
    // Who edits besides the maker (the supervisor; the registers: only the supervisor).
    TClerk first = Supervisor;
    TClerk second = Clerk;
    // The production kinds' close-out: who, and the click.
    std::optional<TClerk> closer = std::nullopt;
    std::function<void(TWindow *)> closeOut = {};
    // The order's remark: who, and the click with a text.
    std::optional<TClerk> remarker = std::nullopt;
    std::function<void(TWindow *)> remark = {};
    // The dormitory's deduction edit: the line field it types.
    QString deductionField = {};
    // Every row of the table; false for a further member of a window class
    // another member stands for: its own tables and kind, by an edit of
    // another line and a void.
    bool full = true;
};

TFamily further(TFamily fam)
{
    fam.full = false;
    return fam;
}

// Numbers compare as numbers ("70" and "70.0" alike), anything else as text.
bool same(const QString &a, const QString &b)
{
    bool okA = false, okB = false;
    const double x = a.toDouble(&okA), y = b.toDouble(&okB);
    return okA && okB ? qAbs(x - y) < 1e-9 : a == b;
}

QString cellText(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

// The value of line i (in the order of the ids) of a line table.
std::function<QString(TFixture &, const QString &, int)> storedLine(const QString &lines, const QString &key,
                                                                    const QString &field)
{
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
    fam.type = [of, field](TWindow *w, int i, const QString &v) { of(static_cast<W *>(w))->SetValue(i, field, v); };
    fam.typed = [of, field](TWindow *w, int i) { return cellText(of(static_cast<W *>(w))->Value(i, field)); };
    fam.removeSecondLine = [of](TWindow *w) {
        of(static_cast<W *>(w))->SetRecNo(1);
        w->SpeedButton14Click();   // "请确认是否要删除？" answered Yes
    };
}

// ---- the purchase chain through the posting engine (straight on the database)

template <class W>
TFamily purchase(const char *name, const QString &top, const QString &main, const QString &no)
{
    TFamily fam{name, top, u"jhbh"_s, {top, main}};
    fam.make = [=](TFixture &f) {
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
    fam.open = [](TFixture &f, const QString &) -> TWindow * { return f.Open<W>(); };
    lineDataSet<TPurchaseDocWindow>(fam, [](TPurchaseDocWindow *w) -> TDataSet * { return w->CDM; }, u"shl"_s);
    fam.stored = storedLine(main, u"jhbh"_s, u"shl"_s);
    return fam;
}

// ---- the stock documents, the stocktake and its adjustments (straight on the database)

TFamily stock(const char *name, const TStockDocConsts &k)
{
    const QString top = QLatin1String(k.MasterTable), main = QLatin1String(k.DetailTable);
    TFamily fam{name, top, u"jhbh"_s, {top, main}};
    const QString no = QLatin1String(k.Prefix) + u"24050001"_s;
    fam.make = [=, &k](TFixture &f) {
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
    lineDataSet<TStockDocWindow>(fam, [](TStockDocWindow *w) -> TDataSet * { return w->CDM; }, u"shl"_s);
    fam.stored = storedLine(main, u"jhbh"_s, u"shl"_s);
    return fam;
}

// An audited stocktake PD24050009 whose adjustments the table edits.
void auditedStocktake(TFixture &f)
{
    f.db().Execute(u"insert into wwl_pdzy_top(pddh,rq,JSDate,pdr,ygid,zdr,user_name_bh,zt,zf) "
                   "values('PD24050009','2024-05-15','2024-05-15','王经办',1000,'张三','MG002','Y','N')"_s);
    f.db().Execute(u"insert into wwl_pdzy_main(pddh,DNo,ck,bm,mcxh,gg,dw,kushl,pdshl) values "
                   "('PD24050009',1,'原料仓','G1','螺丝','M3','个',100,180),('PD24050009',2,'原料仓','G2','螺母','M3','个',100,140)"_s);
}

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
    const QString top = QLatin1String(k.MasterTable), main = QLatin1String(k.DetailTable);
    TFamily fam{name, top, u"jhbh"_s, {top, main, u"wwl_pdzy_top"_s}};
    const QString no = QLatin1String(k.Prefix) + u"24050001"_s;
    fam.make = [=](TFixture &f) {
        auditedStocktake(f);
        f.db().Execute(u"insert into "_s + top
                           + u"(jhbh,rq,pddh,pdr,dzyy,zt,zf,zdr,user_name_bh) "
                             "values(:no,'2024-05-15','PD24050009','王经办','盘点差异','N','N','张三','MG002')"_s,
                       {{u"no"_s, no}});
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
    TFamily fam{name, top, u"Mno"_s, {top, main}};
    const bool requisition = std::is_same_v<W, TwdjYHPSQ>;
    fam.make = [requisition](TFixture &f) {
        auto *w = f.Open<W>();
        w->SpeedButton1Click();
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
        QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the maker's save", __FILE__, __LINE__);
        const QString no = w->DocNo();
        f.Close(w);
        return no;
    };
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
    fam.make = [](TFixture &f) {
        WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
        WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
        auto *w = f.Open<TW_QG>();
        w->SpeedButton1Click();
        w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
        for (const char *bm : {"G1", "G2"})
            w->CD_QGD_main->AppendRecord({{u"BM"_s, QLatin1String(bm)}, {u"DJ_SHL"_s, bm[1] == '1' ? 8 : 4},
                                          {u"sqshl_y"_s, 100}, {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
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
    TFamily fam{"production order", u"M_ShChZhiZao_top"_s, u"Top_NO"_s,
                {u"M_ShChZhiZao_top"_s, u"M_ShChZhiZao_Main"_s, u"M_ShChZhiZao_BaoZH"_s, u"M_ShChZhiZao_BZ"_s}};
    static const QStringList fields{u"A_GMH"_s, u"A_KMH"_s};
    fam.make = [](TFixture &f) {
        auto *w = f.Open<TM_ZhiZDan>();
        w->SpeedButton1Click();
        w->PaperForm()->SetText(u"ShChDHao"_s, u"P-100"_s);
        w->PaperForm()->SetText(u"A_GMH"_s, u"80"_s);
        w->PaperForm()->SetText(u"A_KMH"_s, u"40"_s);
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
    fam.closer = OrderCloser;
    fam.closeOut = [](TWindow *w) { static_cast<TM_ZhiZDan *>(w)->N1_JieAnClick(); };
    fam.remarker = OrderCloser;
    fam.remark = [](TWindow *w) {
        auto *o = static_cast<TM_ZhiZDan *>(w);
        o->MemoTOP_BZ->setPlainText(u"加急"_s);
        o->BitBtn1Click();
    };
    return fam;
}

TFamily weeklyPlan()
{
    TFamily fam{"weekly plan", u"M_ZhShChJH_TOP"_s, u"Top_NO"_s, {u"M_ZhShChJH_TOP"_s, u"M_ZhShChJH_Main"_s}};
    fam.make = [](TFixture &f) {
        auto *w = f.Open<TM_ZhShChJH>();
        w->SpeedButton1Click();
        w->ComBuMen->setEditText(u"A车间装配组"_s);
        w->ComZhuGuan->setEditText(u"黄志明"_s);
        w->DateRQ1->setDate(QDate(2025, 4, 13));
        w->BitBtn1Click();
        for (const auto &[name, qty] : {std::pair{u"AX-1"_s, 80}, std::pair{u"AX-2"_s, 40}}) {
            const int r = w->Lines()->Append();
            w->Lines()->SetValue(r, u"M_NAME"_s, name);
            w->Lines()->SetValue(r, u"M_SHL"_s, qty);
        }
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
    TFamily fam{name, top, key, {top, main}};
    fam.make = [=](TFixture &f) {
        auto *w = f.Open<W>();
        w->SpeedButton1Click();
        for (const auto &[k, v] : header)
            w->SetHeaderText(k, v);
        for (const QVariantMap &l : lines)
            QTest::qVerify(w->AppendLine(l), "AppendLine()", "a line of the maker", __FILE__, __LINE__);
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
    TFamily fam{name, table, key, {table}};
    fam.make = [=](TFixture &f) {
        for (const QString &s : seed)
            f.db().Execute(s);
        return no.isEmpty() ? cellText(f.db().Scalar(u"select max("_s + key + u") from "_s + table)) : no;
    };
    fam.open = [](TFixture &f, const QString &no) -> TWindow * {
        auto *w = f.Open<W>();
        w->SelectKey(no);
        return w;
    };
    fam.type = [fields](TWindow *w, int i, const QString &v) { static_cast<W *>(w)->SetFieldText(fields.value(i), v); };
    fam.typed = [fields](TWindow *w, int i) { return static_cast<W *>(w)->FieldText(fields.value(i)); };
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

const std::vector<TFamily> &Families()
{
    static const std::vector<TFamily> families{
        purchase<Twdj_jhd>("receipt", u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"SH24050001"_s),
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
        gate<TB_FXTiao>("gate pass", u"B_Fandxingtiao"_s, u"B_NO"_s,
                        {u"insert into B_CheLiangJinChuGuanLi (BB_NO, rqtime, B_Name, B_ChePaiHao, F_YeWu, B_jbr) "
                         "values (7, '2024-05-15 08:00:00', '粤B 123', '粤B 123', '送货', '张三')"_s,
                         u"insert into B_Fandxingtiao (B_NO, RQ, ChePai, BB_NO, bumen, bz, jbr, zdr_bh, zt, zf, F_Tong) "
                         "values ('BH24050001', '2024-05-15', '粤B 123', 7, '行政部', '80', '张三', 'MG002', 'N', 'N', 'N')"_s},
                        u"BH24050001"_s, {u"bz"_s, u"Danwei"_s}, true),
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

const TFamily *family(const QString &name)
{
    for (const TFamily &f : Families())
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// ---------------------------------------------------------------- what the first clerk does

enum class TFirst {
    EditSameLine,    // edits line 1; the second then edits line 1 too
    EditOtherLine,   // edits line 1; the second then edits line 2
    Void,
    Audit,
    RemoveLine,      // removes line 2 in an edit; the second then edits line 2
    CloseOut,        // audits and closes out; the second then saves her edit
    Remark,          // the order's remark on an audited order; the second then un-audits it
    Deduction,       // the deductions of an audited document; the second then saves its own
};

const char *firstName(TFirst a)
{
    switch (a) {
    case TFirst::EditSameLine: return "edit, same line";
    case TFirst::EditOtherLine: return "edit, other line";
    case TFirst::Void: return "void";
    case TFirst::Audit: return "audit";
    case TFirst::RemoveLine: return "line removed";
    case TFirst::CloseOut: return "close-out";
    case TFirst::Remark: return "remark";
    case TFirst::Deduction: return "deductions";
    }
    return "";
}

bool applies(const TFamily &fam, TFirst a)
{
    if (!fam.full && a != TFirst::EditOtherLine && a != TFirst::Void)
        return false;
    switch (a) {
    case TFirst::Void:
    case TFirst::Audit: return fam.voids;
    case TFirst::RemoveLine: return bool(fam.removeSecondLine);
    case TFirst::CloseOut: return fam.closer.has_value();
    case TFirst::Remark: return fam.remarker.has_value();
    case TFirst::Deduction: return !fam.deductionField.isEmpty();
    default: return true;
    }
}

// The box another user's change shows: RowMark's words of the stored mark
// (who and when), caption "提示", the warning icon; no other box.
void saysChanged(const TMessageRecorder &rec, const QString &stored, const TClerk &by)
{
    const QStringList texts = rec.Texts();
    QVERIFY2(rec.Messages().size() == 1, qPrintable(texts.join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    QCOMPARE(m.text, RowMark::DocChangedText(stored));
    QVERIFY2(m.text.startsWith(u"该单据已被"_s + by.name + u"于"_s), qPrintable(m.text));
    QCOMPARE(m.caption, u"提示"_s);
    QCOMPARE(m.icon, QMessageBox::Warning);
}

// The stored document audited by the supervisor in a window of its own.
void audit(TFixture &f, const TFamily &fam, const QString &no)
{
    f.As(Supervisor);
    TWindow *w = fam.open(f, no);
    w->ShenHeYesClick();
    f.Close(w);
}


// ---------------------------------------------------------------- another workstation meanwhile

// A purchase document of kind saved by the supervisor through the posting
// engine on connection c (another workstation's), its lines taken from source:
// goods code, the source line's number, quantity.
TSaveResult saveOn(TADOConnection &c, TPurchaseDocKind kind, const QString &source,
                   const QList<std::tuple<QString, QString, double>> &lines)
{
    TSaveRequest r;
    r.kind = kind;
    r.action = EngineAdd;
    r.sourceDocNo = source;
    r.docDate = QDate::currentDate().toString(Qt::ISODate);
    r.byCode = Supervisor.code;
    r.byName = Supervisor.name;
    TChange h;
    h.values = {{u"jhbh"_s, u"自动编号"_s}, {u"rq"_s, QDate::currentDate().toString(Qt::ISODate)},
                {u"gy_bh"_s, u"GG0001"_s}, {u"ygid"_s, 1000}, {u"user_name_bh"_s, Supervisor.code},
                {u"bbid"_s, 1}, {u"sbid"_s, 1}};
    r.header = TChangeSet{{}, {h}};
    TChangeSet l;
    int dno = 0;
    for (const auto &[bm, ldno, qty] : lines) {
        TChange c;
        c.values = {{u"jhbh"_s, u"自动编号"_s}, {u"bm"_s, bm}, {u"shl"_s, qty}, {u"jj"_s, 1.5}, {u"jj2"_s, 0},
                    {u"jj3"_s, 0}, {u"zk"_s, 0}, {u"lldNo"_s, source}, {u"LDNo"_s, ldno},
                    {u"DNo"_s, QString::number(++dno)}};
        l.changes << c;
    }
    r.lines = l;
    return PostSave(c, r);
}

// What another workstation does while a clerk's action is on its way from
// her look at the document (the click) to its write.
struct TMeanwhile {
    const char *name;
    const char *family;
    QString auditSql;   // run before the window opens (the document's state); empty: none
    std::function<void(TWindow *)> act;
    std::function<void(TADOConnection &, const QString &)> meanwhile;
    std::function<bool(const QString &)> refusal;   // the words the clerk reads
    QString stateSql;   // what stands afterwards ...
    QString state;      // ... as its first value reads
};

const std::vector<TMeanwhile> &Meanwhiles()
{
    const auto engineSave = [](TPurchaseDocKind kind, QList<std::tuple<QString, QString, double>> lines) {
        return [kind, lines](TADOConnection &c, const QString &no) {
            const TSaveResult r = saveOn(c, kind, no, lines);
            QVERIFY2(r.IsDone(), qPrintable(r.reason));
        };
    };
    const auto is = [](const QString &text) { return [text](const QString &t) { return t == text; }; };
    static const std::vector<TMeanwhile> rows{
        {"receipt un-audit, a return settles it", "receipt",
         u"update wwl_jhd_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Return, {{u"G1"_s, u"1"_s, 80}, {u"G2"_s, u"2"_s, 40}}), is(DocTexts::Settled),
         u"select zt || Falt from wwl_jhd_top where jhbh = :no"_s, u"YT"_s},
        {"order un-audit, a receipt completes it", "order",
         u"update wwl_lld_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Receipt, {{u"G1"_s, u"1"_s, 80}, {u"G2"_s, u"2"_s, 40}}), is(DocTexts::Settled),
         u"select zt || Falt from wwl_lld_top where jhbh = :no"_s, u"YT"_s},
        {"plan un-audit, an inquiry takes a line", "plan",
         u"update wwl_xsd_top set zt = 'Y' where jhbh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         engineSave(TPurchaseDocKind::Inquiry, {{u"G1"_s, u"1"_s, 30}}), is(DocTexts::InquiredNoUnaudit),
         u"select zt from wwl_xsd_top where jhbh = :no"_s, u"Y"_s},
        {"stocktake un-audit, an adjustment made from it", "stocktake",
         u"update wwl_pdzy_top set zt = 'Y' where pddh = :no"_s, [](TWindow *w) { w->ShenHeNoClick(); },
         [](TADOConnection &c, const QString &no) {
             TTransaction t(c);
             c.Execute(u"insert into wwl_dzd_top(jhbh,rq,pddh,pdr,dzyy,zt,zf,zdr,user_name_bh) "
                       "values('DZ24059999','2024-05-15',:no,'王经办','盘点差异','N','N','主管','MG417')"_s,
                       {{u"no"_s, no}});
             t.Commit();
         },
         is(Stocktaking::UnauditRefusalText), u"select zt from wwl_pdzy_top where pddh = :no"_s, u"Y"_s},
        // A state that moved without its mark (written by another program):
        // the void's own statement still sees it.
        {"lending void, audited meanwhile without its mark", "lending", QString(),
         [](TWindow *w) { w->SpeedButton3Click(); },
         [](TADOConnection &c, const QString &no) {
             c.Execute(u"update wwl_jiechu_top set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});
         },
         [](const QString &t) { return t.startsWith(u"此单已审核,"_s) && t.endsWith(u"不能作废。"_s); },
         u"select zt || zf from wwl_jiechu_top where jhbh = :no"_s, u"YN"_s},
    };
    return rows;
}

// ---------------------------------------------------------------- a source changed before the save

enum class TSourceChange { None, Changed, Unaudited, Voided };

const char *changeName(TSourceChange c)
{
    switch (c) {
    case TSourceChange::None: return "unchanged";
    case TSourceChange::Changed: return "changed";
    case TSourceChange::Unaudited: return "un-audited";
    case TSourceChange::Voided: return "voided";
    }
    return "";
}

// A document lines are taken from, as the table makes and changes it.
struct TSource {
    QString table, key, audit, isVoid;   // its header, number, audit and void flags
    QString lineTable, lineKey, lineQty; // a line value the "changed" row changes
    // An audited source with open lines; its number (the header's key) and the
    // number the taking window names it by.
    std::function<std::pair<QString, QString>(TFixture &)> make;
};

// Another clerk (the supervisor) changes the source as the program's writers
// do: the claim of its mark, then the change, in one transaction.
void changeSource(TFixture &f, const TSource &src, const QString &no, TSourceChange change)
{
    if (change == TSourceChange::None)
        return;
    TTransaction t(f.db());
    QVERIFY(RowMark::Claim(f.db(), src.table, src.key, no, RowMark::Stored(f.db(), src.table, src.key, no),
                           Supervisor.code, Supervisor.name)
                .isEmpty());
    const QVariantMap byNo{{u"no"_s, no}};
    switch (change) {
    case TSourceChange::None: break;
    case TSourceChange::Changed:
        // A text column (the production order's numbers are text) takes a digit more.
        f.db().Execute(u"update "_s + src.lineTable + u" set "_s + src.lineQty + u" = "_s
                           + (src.lineTable.startsWith(u"M_"_s, Qt::CaseInsensitive)
                                  ? u"COALESCE("_s + src.lineQty + u", '') || '1'"_s
                                  : src.lineQty + u" + 1"_s)
                           + u" where "_s
                           + src.lineKey + u" = :no"_s,
                       byNo);
        break;
    case TSourceChange::Unaudited:
        f.db().Execute(u"update "_s + src.table + u" set "_s + src.audit + u" = 'N' where "_s + src.key + u" = :no"_s,
                       byNo);
        break;
    case TSourceChange::Voided:
        f.db().Execute(u"update "_s + src.table + u" set "_s + src.audit + u" = 'N', "_s + src.isVoid + u" = 'Y' where "_s
                           + src.key + u" = :no"_s,
                       byNo);
        break;
    }
    t.Commit();
}

TSource purchaseSource(const char *family, const QString &top, const QString &main)
{
    return {top, u"jhbh"_s, u"zt"_s, u"zf"_s, main, u"jhbh"_s, u"shl"_s, [=](TFixture &f) {
                const QString no = ::family(QLatin1String(family))->make(f);
                f.db().Execute(u"update "_s + top + u" set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});
                return std::pair{no, no};
            }};
}

// Takes every line of the source through the window's own transfer picker
// (its list chooses the source, its line dialog takes each line).
void takeThroughPicker(TWindow *w, const QString &source, const std::function<void()> &click)
{
    WhenModal<TTransferListForm>([source](TTransferListForm *list) {
        list->ListQuery()->Locate(u"jhbh"_s, source);
        WhenModal<TTransferLineForm>([](TTransferLineForm *lines) {
            while (lines->BitBtn1->isEnabled())
                lines->TakeSourceLine();
            lines->BitBtn2->click();
        });
        list->ChooseSourceDoc();
    });
    click();
    Q_UNUSED(w);
}

// A kind of taking over and the window it fills.
struct TTakeOver {
    const char *name;
    TSource source;
    QStringList tables;   // what the window's save writes
    // The window adding a new document with its header filled, before the take-over.
    std::function<TWindow *(TFixture &)> open;
    std::function<void(TWindow *, const QString &)> take;
    std::function<int(TWindow *)> lines;   // the lines on screen
    // What the header still needs after the take-over (which writes the source's terms).
    std::function<void(TWindow *)> finish = {};
};

template <class W>
TTakeOver purchaseTake(const char *name, const TSource &source, const QString &top, const QString &main,
                       void (W::*transfer)())
{
    return {name, source, {top, main},
            [](TFixture &f) -> TWindow * {
                auto *w = f.Open<W>();
                w->SpeedButton1Click();
                w->SetHeaderText(u"ygid"_s, u"1000"_s);
                w->SetHeaderText(u"JbrName"_s, u"王经办"_s);
                return w;
            },
            [transfer](TWindow *w, const QString &no) {
                takeThroughPicker(w, no, [w, transfer] { (static_cast<W *>(w)->*transfer)(); });
            },
            [](TWindow *w) { return static_cast<TPurchaseDocWindow *>(w)->CDM->RecordCount(); }};
}

const std::vector<TTakeOver> &TakeOvers()
{
    static const TSource order = purchaseSource("order", u"wwl_lld_top"_s, u"wwl_lld_main"_s);
    static const TSource receipt = purchaseSource("receipt", u"wwl_jhd_top"_s, u"wwl_jhd_main"_s);
    static const TSource plan = purchaseSource("plan", u"wwl_xsd_top"_s, u"wwl_xsd_main"_s);
    static const TSource inquiry = purchaseSource("inquiry", u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s);
    static const TSource stocktake{u"wwl_pdzy_top"_s, u"pddh"_s, u"zt"_s, u"zf"_s, u"wwl_pdzy_main"_s, u"pddh"_s,
                                   u"pdshl"_s, [](TFixture &f) {
                                       auditedStocktake(f);
                                       return std::pair{u"PD24050009"_s, u"PD24050009"_s};
                                   }};
    static const TSource production{u"M_ShChZhiZao_top"_s, u"Top_NO"_s, u"Y_ZT"_s, u"Y_ZF"_s,
                                    u"M_ShChZhiZao_Main"_s, u"Top_NO"_s, u"A_GMH"_s, [](TFixture &f) {
                                        const QString no = ::family(u"production order"_s)->make(f);
                                        f.db().Execute(u"update M_ShChZhiZao_top set Y_ZT = 'Y' where Top_NO = :no"_s,
                                                       {{u"no"_s, no}});
                                        f.db().Execute(u"update M_ShChZhiZao_Main set A_ShL = 10 where Top_NO = :no"_s,
                                                       {{u"no"_s, no}});
                                        return std::pair{no, u"P-100"_s};
                                    }};
    static const std::vector<TTakeOver> rows{
        purchaseTake<Twdj_jhd>("receipt from an order", order, u"wwl_jhd_top"_s, u"wwl_jhd_main"_s,
                               &TPurchaseDocWindow::BitBtn4Click),
        purchaseTake<Twdj_thd>("return from a receipt", receipt, u"wwl_thd_top"_s, u"wwl_thd_main"_s,
                               &TPurchaseDocWindow::BitBtn4Click),
        purchaseTake<Twdj_lld>("order from a plan", plan, u"wwl_lld_top"_s, u"wwl_lld_main"_s,
                               &Twdj_lld::MenuItem1Click),
        purchaseTake<Twdj_lld>("order from an inquiry", inquiry, u"wwl_lld_top"_s, u"wwl_lld_main"_s,
                               &Twdj_lld::MenuItem2Click),
        purchaseTake<Twdj_xsthd>("inquiry from a plan", plan, u"wwl_xsthd_top"_s, u"wwl_xsthd_main"_s,
                                 &TPurchaseDocWindow::BitBtn4Click),
        {"purchase order from an order", order, {u"P_CGD_Top"_s, u"P_CGD_Main"_s},
         [](TFixture &f) -> TWindow * {
             auto *w = f.Open<TW_PO>();
             w->SpeedButton1Click();
             return w;
         },
         [](TWindow *w, const QString &no) {
             takeThroughPicker(w, no, [w] { static_cast<TW_PO *>(w)->BitBtn4Click(); });
         },
         [](TWindow *w) { return static_cast<TW_PO *>(w)->CD_CGD_Main->RecordCount(); },
         [](TWindow *w) {
             for (const auto &[k, v] : {std::pair{u"bumen"_s, u"采购部"_s}, std::pair{u"bm_bh"_s, u"1001"_s},
                                        std::pair{u"name"_s, u"王经办"_s}, std::pair{u"ygid"_s, u"1000"_s},
                                        std::pair{u"sbmc"_s, u"增值税"_s}, std::pair{u"sbid"_s, u"1"_s},
                                        std::pair{u"sblv"_s, u"17"_s}, std::pair{u"fkbz"_s, u"月结30天"_s},
                                        std::pair{u"fkid"_s, u"1000"_s}, std::pair{u"shbz"_s, u"送货上门"_s},
                                        std::pair{u"shid"_s, u"1000"_s}})
                 static_cast<TW_PO *>(w)->SetHeaderText(k, v);
         }},
        {"increase adjustment from a stocktake", stocktake, {u"wwl_dzd_top"_s, u"wwl_dzd_main"_s},
         [](TFixture &f) -> TWindow * {
             auto *w = f.Open<Twdj_dzd>();
             w->SpeedButton1Click();
             w->SetHeaderText(u"dzyy"_s, u"盘点差异"_s);
             return w;
         },
         [](TWindow *w, const QString &no) {
             auto *a = static_cast<Twdj_dzd *>(w);
             a->SetHeaderText(u"pddh"_s, no);
             a->LinesFromStocktake();
         },
         [](TWindow *w) { return static_cast<Twdj_dzd *>(w)->CDM->RecordCount(); }},
        {"requisition from a production order", production, {u"P_QGD_TOP"_s, u"P_QGD_Main"_s},
         [](TFixture &f) -> TWindow * {
             WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
             WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
             auto *w = f.Open<TW_QG>();
             w->SpeedButton1Click();
             w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"DJ_SHL"_s, 8}, {u"sqshl_y"_s, 100},
                                           {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
             return w;
         },
         [](TWindow *w, const QString &prodNo) {
             WhenModal<TSmallPickList>([prodNo](TSmallPickList *pick) {
                 TDataSet *list = pick->DataSet();
                 for (int r = 0; r < list->RecordCount(); ++r)
                     if (cellText(list->Value(r, u"ShChDHao"_s)) == prodNo)
                         pick->DBGridEh1->SetCurrentRow(r);
                 pick->BitBtn1Click();
             });
             static_cast<TW_QG *>(w)->BitBtnSHCHClick();
         },
         [](TWindow *w) { return static_cast<TW_QG *>(w)->CD_QGD_main->RecordCount(); }},
    };
    return rows;
}

} // namespace

class TestTwoClerks : public QObject {
    Q_OBJECT
private slots:
    // The windows' pick lists (the production orders a requisition takes).
    void initTestCase() { RegisterMasterdataForms(); }
    void secondIsRefused_data();
    void secondIsRefused();
    void ownSecondAction_data();
    void ownSecondAction();
    void ownCloseOutAndRemark_data();
    void ownCloseOutAndRemark();
    void editWithoutDatabase_data();
    void editWithoutDatabase();
    void transferIntoSourceMeanwhile_data();
    void transferIntoSourceMeanwhile();
    void twoWindowsByClicks();
    void stateChangedBeforeWrite_data();
    void stateChangedBeforeWrite();
    void sourceChangedBeforeSave_data();
    void sourceChangedBeforeSave();
};

void TestTwoClerks::secondIsRefused_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("first");
    for (const TFamily &fam : Families())
        for (TFirst a : {TFirst::EditSameLine, TFirst::EditOtherLine, TFirst::Void, TFirst::Audit, TFirst::RemoveLine,
                         TFirst::CloseOut, TFirst::Remark, TFirst::Deduction})
            if (applies(fam, a))
                QTest::addRow("%s: %s", fam.name, firstName(a)) << QString::fromLatin1(fam.name) << int(a);
}

// Both windows show the document; the second clerk is in the edit state when
// the first acts. The second's save is refused with who and when, writes
// nothing and keeps the window in the edit state with what was typed.
void TestTwoClerks::secondIsRefused()
{
    QFETCH(QString, family);
    QFETCH(int, first);
    const TFamily &fam = *::family(family);
    const TFirst act = TFirst(first);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    QVERIFY(!no.isEmpty());
    const bool onAudited = act == TFirst::Remark || act == TFirst::Deduction;
    if (onAudited)
        audit(f, fam, no);
    const TClerk firstClerk = act == TFirst::CloseOut ? *fam.closer
                            : act == TFirst::Remark   ? *fam.remarker
                            : act == TFirst::Deduction ? Deducter
                                                       : fam.first;
    const TClerk secondClerk = act == TFirst::Deduction ? Deducter : fam.second;
    // The second clerk saves an edit, except on an audited document: there
    // she un-audits it (the deduction edit: saves her own deductions).
    const bool secondSaves = !onAudited || act == TFirst::Deduction;
    const int secondLine = act == TFirst::EditSameLine || act == TFirst::Void ? 0 : 1;

    f.As(firstClerk);
    TWindow *a = fam.open(f, no);
    f.As(secondClerk);
    TWindow *b = fam.open(f, no);
    QCOMPARE(a->DocNo(), no);
    QCOMPARE(b->DocNo(), no);
    const QString read = f.Mark(fam.table, fam.key, no);
    if (secondSaves) {
        b->SpeedButton2Click();
        QVERIFY2(b->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // The first clerk's action, done.
    f.As(firstClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    switch (act) {
    case TFirst::EditSameLine:
    case TFirst::EditOtherLine:
    case TFirst::Deduction:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(a)->CDM->SetValue(0, fam.deductionField, u"王五"_s);
        else
            fam.type(a, 0, u"70"_s);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        if (act != TFirst::Deduction)
            QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
        break;
    case TFirst::Void: a->SpeedButton3Click(); break;
    case TFirst::Audit: a->ShenHeYesClick(); break;
    case TFirst::RemoveLine:
        a->SpeedButton2Click();
        QVERIFY2(a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        rec.Answer(QMessageBox::Yes);
        fam.removeSecondLine(a);
        a->SpeedButton5Click();
        QVERIFY2(!a->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QCOMPARE(fam.stored(f, no, 1), u"<gone>"_s);
        break;
    case TFirst::CloseOut:
        a->ShenHeYesClick();
        rec.Answer(QMessageBox::Yes);
        fam.closeOut(a);
        break;
    case TFirst::Remark: fam.remark(a); break;
    }
    const QString changed = f.Mark(fam.table, fam.key, no);
    const int steps = act == TFirst::CloseOut ? 2 : 1;   // the close-out's audit first
    QVERIFY2(RowMark::Count(changed) == RowMark::Count(read) + steps && RowMark::Who(changed) == firstClerk.name,
             qPrintable(read + u" -> "_s + changed + u": "_s + rec.Texts().join(u" | ")));
    const QString after = f.Dump(fam.tables);

    // The second clerk's action: refused with the first's name and time.
    f.As(secondClerk);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    if (secondSaves) {
        if (act == TFirst::Deduction)
            static_cast<TFacilityDocWindow *>(b)->CDM->SetValue(1, fam.deductionField, u"赵六"_s);
        else
            fam.type(b, secondLine, u"60"_s);
        b->SpeedButton5Click();
    } else {
        b->ShenHeNoClick();
    }
    saysChanged(rec, changed, firstClerk);
    QCOMPARE(f.Dump(fam.tables), after);
    if (secondSaves) {
        QVERIFY(b->IsEditing());
        if (act == TFirst::Deduction)
            QCOMPARE(cellText(static_cast<TFacilityDocWindow *>(b)->CDM->Value(1, fam.deductionField)), u"赵六"_s);
        else
            QVERIFY2(same(fam.typed(b, secondLine), u"60"_s), qPrintable(fam.typed(b, secondLine)));
    }
}

void TestTwoClerks::ownSecondAction_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.full)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// A window's own change is no other user's: after its save it edits and
// saves again, after its audit it un-audits, without a word of another user.
void TestTwoClerks::ownSecondAction()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    for (const QString &v : {u"70"_s, u"65"_s}) {
        rec.Clear();
        w->SpeedButton2Click();
        QVERIFY2(w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        fam.type(w, 0, v);
        w->SpeedButton5Click();
        QVERIFY2(!w->IsEditing(), qPrintable(v + u": "_s + rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), v), qPrintable(fam.stored(f, no, 0)));
    }
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 2);
    if (!fam.voids)
        return;
    rec.Clear();
    w->ShenHeYesClick();
    w->ShenHeNoClick();
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t), qPrintable(t));
    QCOMPARE(RowMark::Count(f.Mark(fam.table, fam.key, no)), 4);
    QCOMPARE(RowMark::Who(f.Mark(fam.table, fam.key, no)), fam.second.name);
    // ... and edits once more.
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 1, u"30"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"30"_s));
}

void TestTwoClerks::ownCloseOutAndRemark_data()
{
    QTest::addColumn<QString>("family");
    for (const TFamily &fam : Families())
        if (fam.closer)
            QTest::newRow(fam.name) << QString::fromLatin1(fam.name);
}

// The close-out user audits, closes out and (the order) keeps the remark in
// one window: each action after the window's own is done.
void TestTwoClerks::ownCloseOutAndRemark()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(*fam.closer);
    TWindow *w = fam.open(f, no);
    rec.Answer(QMessageBox::Yes);
    w->ShenHeYesClick();
    rec.Answer(QMessageBox::Yes);
    fam.closeOut(w);
    int steps = 2;
    if (fam.remarker && fam.remarker->code == fam.closer->code) {
        fam.remark(w);
        fam.remark(w);
        steps += 2;
    }
    for (const QString &t : rec.Texts())
        QVERIFY2(!RowMark::IsChangedText(t) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    const QString mark = f.Mark(fam.table, fam.key, no);
    QCOMPARE(RowMark::Count(mark), steps);
    QCOMPARE(RowMark::Who(mark), fam.closer->name);
}

void TestTwoClerks::editWithoutDatabase_data()
{
    ownSecondAction_data();
}

// 编辑 cannot read the document's state: the database (for a window on the
// database) or the server (for a window on the server) is gone. The window
// says so in the program's words and stays in browse mode.
void TestTwoClerks::editWithoutDatabase()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    const QString gone = u"connection to the database lost"_s;
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const bool onServer = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    if (onServer)
        f.StopServer();
    else
        f.db().SetStatementHook([gone] { throw TDbError(gone); });
    rec.Clear();
    w->SpeedButton2Click();
    f.db().SetStatementHook({});
    QVERIFY(!w->IsEditing());
    // One box: the failure in the program's words (the family's sentence for
    // a failed action), no rule's refusal; the cause under the details.
    static const QStringList failed{ShellTexts::Failed, u"操作没有成功，数据没有改变。"_s};
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    const Shell::MessageRecord &m = rec.Messages().first();
    QVERIFY2(failed.contains(m.text), qPrintable(m.text));
    QVERIFY2(onServer ? !m.details.isEmpty() : m.details.contains(gone), qPrintable(m.details));
    // The database back, 编辑 goes on as before.
    if (onServer)
        return;
    rec.Clear();
    w->SpeedButton2Click();
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
}

void TestTwoClerks::transferIntoSourceMeanwhile_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("kind");   // the document that takes lines from it
    QTest::newRow("order, a receipt takes line 1") << u"order"_s << int(TPurchaseDocKind::Receipt);
    QTest::newRow("receipt, a return takes line 1") << u"receipt"_s << int(TPurchaseDocKind::Return);
}

// The source is open in the edit state when another document takes lines
// from it. What the posting engine writes into the source (its taken
// quantities and flags) is no change of it: the edit of the source saves, and
// keeps the taken quantities as the transfer left them.
void TestTwoClerks::transferIntoSourceMeanwhile()
{
    QFETCH(QString, family);
    QFETCH(int, kind);
    const TFamily &fam = *::family(family);
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return)
        f.db().Execute(u"update wwl_jhd_top set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});   // a return takes from audited receipts
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    const QString read = f.Mark(fam.table, fam.key, no);
    rec.Clear();
    w->SpeedButton2Click();
    if (TPurchaseDocKind(kind) == TPurchaseDocKind::Return) {
        // An audited receipt is not edited; the transfer still leaves its mark alone.
        QVERIFY(!w->IsEditing());
    } else {
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    }

    // Another document takes 30 of line 1, through the engine as its window saves it.
    f.As(Supervisor);
    TDocEdit taker(TPurchaseDocKind(kind), QString(), f.db());
    taker.Top.AppendRecord({{u"jhbh"_s, u"自动编号"_s}, {u"rq"_s, QDate::currentDate()}, {u"gy_bh"_s, u"GG0001"_s},
                            {u"ygid"_s, 1000}, {u"user_name_bh"_s, Supervisor.code}, {u"bbid"_s, 1}, {u"sbid"_s, 1},
                            {u"ZRDH"_s, no}});
    taker.AppendLine({u"G1"_s, 30, {}, 1}, no);
    QCOMPARE(taker.Save(), 0);
    const QString taken = cellText(f.db().Scalar(
        u"select JHSHL from "_s + fam.tables.value(1) + u" where jhbh = :no and DNo = '1'"_s, {{u"no"_s, no}}));
    QVERIFY2(same(taken, u"30"_s), qPrintable(taken));
    QCOMPARE(f.Mark(fam.table, fam.key, no), read);
    if (!w->IsEditing())
        return;

    // The source's own edit saves, and the taken quantity stays.
    f.As(fam.second);
    rec.Clear();
    fam.type(w, 1, u"45"_s);
    w->SpeedButton5Click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(same(fam.stored(f, no, 1), u"45"_s));
    QVERIFY(same(cellText(f.db().Scalar(u"select JHSHL from "_s + fam.tables.value(1)
                                            + u" where jhbh = :no and DNo = '1'"_s,
                                        {{u"no"_s, no}})),
                 u"30"_s));
}

// Two receipt windows on one database, clicked and typed into as a user does:
// the toolbar buttons by mouse, the quantity through the grid's cell editor.
void TestTwoClerks::twoWindowsByClicks()
{
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const TFamily &fam = *::family(u"receipt"_s);
    const QString no = fam.make(f);
    f.As(Supervisor);
    auto *a = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    f.As(Clerk);
    auto *b = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    auto typeCell = [](TPurchaseDocWindow *w, int row, const QString &text) {
        TDBGridEh *g = w->DBGridEh1;
        const QModelIndex idx = g->model()->index(row, w->CDM->FieldIndex(u"shl"_s));
        g->setCurrentIndex(idx);
        g->edit(idx);
        auto *editor = g->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);   // committed by the delegate a moment later
        QTRY_VERIFY(same(cellText(w->CDM->Value(row, u"shl"_s)), text));
    };
    auto click = [](QToolButton *button) {
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    };

    click(b->SpeedButton2);
    QVERIFY(b->IsEditing());
    f.As(Supervisor);
    a->activateWindow();
    click(a->SpeedButton2);
    QVERIFY(a->IsEditing());
    typeCell(a, 0, u"70"_s);
    rec.Clear();
    click(a->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"70"_s));
    const QString after = f.Dump(fam.tables);

    f.As(Clerk);
    b->activateWindow();
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    saysChanged(rec, f.Mark(fam.table, fam.key, no), Supervisor);
    QCOMPARE(f.Dump(fam.tables), after);
    QVERIFY(b->IsEditing());
    QVERIFY(same(cellText(b->CDM->Value(0, u"shl"_s)), u"60"_s));
    // Cancelled, the window still shows the document as it read it: 编辑 says
    // so again. Opened anew, the clerk's edit saves.
    rec.Answer(QMessageBox::Yes);
    click(b->SpeedButton6);
    QVERIFY(!b->IsEditing());
    rec.Clear();
    click(b->SpeedButton2);
    QVERIFY(!b->IsEditing());
    saysChanged(rec, f.Mark(fam.table, fam.key, no), Supervisor);
    f.Close(b);
    b = static_cast<TPurchaseDocWindow *>(fam.open(f, no));
    click(b->SpeedButton2);
    QVERIFY(b->IsEditing());
    typeCell(b, 0, u"60"_s);
    rec.Clear();
    click(b->SpeedButton5);
    QCOMPARE(rec.Texts(), QStringList{u"数据处理成功！"_s});
    QVERIFY(same(fam.stored(f, no, 0), u"60"_s));
}


void TestTwoClerks::stateChangedBeforeWrite_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(Meanwhiles().size()); ++i)
        QTest::newRow(Meanwhiles()[size_t(i)].name) << i;
}

// A clerk clicks an action on a document; the window looks at its state and
// finds it allowed; before the action writes, another workstation (a
// connection of its own) saves what changes that state without changing the
// document itself (a return settling a receipt, a receipt completing an
// order, an inquiry taking a plan's line, an adjustment made from a
// stocktake), or changes it without its mark. The action's write sees the
// state as it stands then: refused with the rule's words, the state as the
// other workstation left it.
void TestTwoClerks::stateChangedBeforeWrite()
{
    QFETCH(int, row);
    const TMeanwhile &m = Meanwhiles()[size_t(row)];
    const TFamily &fam = *::family(QLatin1String(m.family));
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    if (!m.auditSql.isEmpty())
        f.db().Execute(m.auditSql, {{u"no"_s, no}});
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    TADOConnection other(u"other workstation"_s, f.Program().DatabaseFile());
    // The other workstation's save comes once the clerk's action has looked
    // and is about to take the write lock for its write.
    bool done = false;
    f.db().SetWriteLockHooks({.before = [&] {
        if (std::exchange(done, true))
            return;
        m.meanwhile(other, no);
    }});
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    m.act(w);
    f.db().SetWriteLockHooks({});
    QVERIFY2(done, "the action wrote nothing: nothing came between its look and its write");
    const QStringList said = rec.Texts();
    QVERIFY2(std::any_of(said.cbegin(), said.cend(), m.refusal), qPrintable(said.join(u" | ")));
    QCOMPARE(cellText(f.db().Scalar(m.stateSql, {{u"no"_s, no}})), m.state);
}

void TestTwoClerks::sourceChangedBeforeSave_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("change");
    for (int i = 0; i < int(TakeOvers().size()); ++i)
        for (TSourceChange c : {TSourceChange::None, TSourceChange::Changed, TSourceChange::Unaudited,
                                TSourceChange::Voided})
            QTest::addRow("%s, source %s", TakeOvers()[size_t(i)].name, changeName(c)) << i << int(c);
}

// A clerk takes the lines of an audited source into a new document; before
// she saves, another clerk changes the source, un-audits it or voids it. The
// save is refused with «来源单据<号>已被其他用户修改，请重新选取。»: nothing is
// written (neither the new document nor the source's taken quantities), and
// the lines stay on screen in the edit state. A source left as it was saves.
void TestTwoClerks::sourceChangedBeforeSave()
{
    QFETCH(int, kind);
    QFETCH(int, change);
    const TTakeOver &t = TakeOvers()[size_t(kind)];
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const auto [sourceNo, shownNo] = t.source.make(f);
    f.As(Clerk);
    TWindow *w = t.open(f);
    QVERIFY(w->IsEditing());
    rec.Clear();
    t.take(w, shownNo);
    const int taken = t.lines(w);
    QVERIFY2(taken > 0, qPrintable(rec.Texts().join(u" | ")));
    if (t.finish)
        t.finish(w);

    f.As(Supervisor);
    changeSource(f, t.source, sourceNo, TSourceChange(change));
    QStringList tables = t.tables;
    tables << t.source.table << t.source.lineTable;
    const QString before = f.Dump(tables);

    f.As(Clerk);
    rec.Clear();
    w->SpeedButton5Click();
    if (TSourceChange(change) == TSourceChange::None) {
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        for (const QString &text : rec.Texts())
            QVERIFY2(!RowMark::IsChangedText(text), qPrintable(text));
        QVERIFY(f.Dump(tables) != before);
        return;
    }
    QVERIFY2(rec.Messages().size() == 1, qPrintable(rec.Texts().join(u" | ")));
    const Shell::MessageRecord &said = rec.Messages().first();
    QCOMPARE(said.text, RowMark::SourceChangedText(shownNo));
    QCOMPARE(said.caption, u"提示"_s);
    QCOMPARE(said.icon, QMessageBox::Warning);
    QCOMPARE(f.Dump(tables), before);
    QVERIFY(w->IsEditing());
    QCOMPARE(t.lines(w), taken);
}

QTEST_MAIN(TestTwoClerks)
#include "tst_twoclerks.moc"
