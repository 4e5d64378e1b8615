// What a clerk reads when an action is not done, across the families: one
// table of windows and actions, run twice. With a failure of the database
// injected (a trigger that raises), the box shows the program's sentence for
// the action and no word of the database's, the database's words are under
// the box's details, the database is as before and a save keeps the input.
// With a rule of the program refusing instead (the document changed behind
// the window's back, a right taken away), the rule's text comes through
// unchanged and nothing is written. Then the answers of a save whose
// connection went away after the commit, and a restore over views and
// triggers the schema does not make.
#include "appserver.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/answerbox.h"
#include "core/loginstate.h"
#include "facilities/gate/gateforms.h"
#include "facilities/utilities/facilitydoc.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/saveresult.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "stock/stockdockinds.h"
#include "stock/stockdocwindow.h"
#include "stock/stocktakewindow.h"
#include "stock/yhpdocwindow.h"
#include "system/W_back.h"
#include "system/W_data_clear.h"
#include "system/W_n_zhuanjie.h"
#include "system/W_restore.h"
#include "system/backuprestore.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The injected failure's words: they may stand only under a box's details.
const QString Injected = u"injected database failure"_s;

const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_main (bm, mcxh, gg, dw, ck, leibie, startnu, InPrice, OutPrice, Price, Hdw, HPZTai) VALUES "
    "('G1', '螺丝', 'M3', '个', '原料仓', '五金', 100, 1.5, 2.5, 3.5, 1, 'Y'), "
    "('Y001', '手套', '布', '双', '易耗品仓', '劳保', 0, 1, 1, 1, 1, 'Y')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', '华盛五金')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '行政部'), (1001, '采购部')"_s,
    u"INSERT INTO Wwl_ck (ckid, ck) VALUES (1000, '易耗品仓'), (1001, '原料仓')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1, '人民币', 1)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1, '增值税', 17)"_s,
};

// The program on a fresh database with the application server in-process; the
// clerk MG002 holds every right of every function.
class TFixture {
public:
    // configure: the program's settings before its data module is made;
    // config: the server's limits.
    explicit TFixture(const std::function<void(TTestProgram &)> &configure = {}, const TServerConfig &config = {})
    {
        if (configure)
            configure(m_prog);
        m_prog.DataModule();
        m_prog.Seed(Seed);
        QStringList ids;
        for (const TRow &r : TADOQuery::Fetch(db(), u"select F_ID from Wwl_dj"_s, {}).rows)
            ids << r.value(0).toString().trimmed();
        GrantRights(db(), u"MG002"_s, ids);
        SetTestClerk(u"MG002"_s, u"张三"_s, QDate::currentDate().toString(Qt::ISODate));
        m_server = std::make_unique<TAppServer>(m_prog.DatabaseFile());
        m_server->SetConfig(config);
        QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
        PointAtTestServer(m_prog, m_server->Port());
        fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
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
    void Exec(const QString &sql) { m_prog.Exec(sql); }
    void StopServer()
    {
        if (fm_data->Socket)
            fm_data->Socket->Close();
        m_server.reset();
    }

    template <class W, class... A>
    W *Open(A &&...args)
    {
        auto *w = new W(std::forward<A>(args)...);
        m_windows << w;
        w->resize(1100, 640);
        w->show();
        return w;
    }

    QString Dump(const QStringList &tables)
    {
        QStringList out;
        for (const QString &t : tables)
            out << t << DumpTable(db(), t);
        return out.join(u'\n');
    }

private:
    TTestProgram m_prog;
    std::unique_ptr<TAppServer> m_server;
    QList<QWidget *> m_windows;
};

// ---------------------------------------------------------------- the windows' input

TwdjYHPSQ *consumablesRequisition(TFixture &f, bool save)
{
    auto *w = f.Open<TwdjYHPSQ>();
    w->SpeedButton1Click();
    for (const auto &[k, v] : {std::pair{u"Mshr"_s, u"王经办"_s}, {u"Mshrid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s},
                               {u"MBZ"_s, u"保留我"_s}})
        w->SetHeaderText(k, v);
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"3"_s}});
    if (save)
        QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the document saved first", __FILE__, __LINE__);
    return w;
}

TwdjYHPRuKu *consumablesReceipt(TFixture &f)
{
    auto *w = f.Open<TwdjYHPRuKu>();
    w->SpeedButton1Click();
    for (const auto &[k, v] : {std::pair{u"Mck"_s, u"易耗品仓"_s}, {u"Mckid"_s, u"1000"_s}, {u"Mbum"_s, u"行政部"_s},
                               {u"Mbumid"_s, u"1000"_s}, {u"Mjbr"_s, u"王经办"_s}, {u"Mjbrid"_s, u"1000"_s}})
        w->SetHeaderText(k, v);
    w->CDD->AppendRecord({{u"DBM"_s, u"Y001"_s}, {u"DNU"_s, u"2"_s}, {u"DJJ"_s, u"3"_s}});
    if (!QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the receipt saved first", __FILE__, __LINE__))
        return w;
    w->SpeedButton3Click();   // void, as a delete wants
    return w;
}

TW_QG *requisition(TFixture &f, bool save)
{
    WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
    WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
    auto *w = f.Open<TW_QG>();
    w->SpeedButton1Click();
    w->SetHeaderText(u"SHCH_DanHao"_s, u"保留我"_s);
    w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
    w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"MCXH"_s, u"螺丝"_s}, {u"DJ_SHL"_s, 1}, {u"sqshl_y"_s, 100},
                                  {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
    if (save)
        QTest::qVerify(w->SaveUnsavedInput(), "SaveUnsavedInput()", "the document saved first", __FILE__, __LINE__);
    return w;
}

TW_SShe_SDian *dormitoryUtilities(TFixture &f, bool save)
{
    auto *w = f.Open<TW_SShe_SDian>();
    w->SpeedButton1Click();
    w->SetHeaderText(u"JBR"_s, u"王经办"_s);
    w->SetHeaderText(u"Dong"_s, u"宿舍A栋"_s);
    w->SetHeaderText(u"BZ"_s, u"保留我"_s);
    w->AppendLine({{u"F_Hao"_s, u"101"_s}, {u"bd_sf"_s, u"1"_s}, {u"sj_sf"_s, u"2"_s}});
    if (save)
        QTest::qVerify(w->SaveDoc().IsDone(), "SaveDoc()", "the document saved first", __FILE__, __LINE__);
    return w;
}

// A vehicle inside with an audited pass, ready for its release.
TB_CLJC *vehicleWithPass(TFixture &f)
{
    auto *w = f.Open<TB_CLJC>();
    w->AddPrefix(u"粤B"_s);
    w->Act(ActAdd);
    w->SetFieldText(u"Prefix"_s, u"粤B"_s);
    w->SetFieldText(u"B_Name"_s, u"123"_s);
    w->SetFieldText(u"F_YeWu"_s, u"送货"_s);
    if (!QTest::qVerify(w->Save(), "Save()", "the entry saved first", __FILE__, __LINE__))
        return w;
    const QString entry = w->CurrentKey();
    auto *p = w->PassPanel;
    p->Act(ActAdd);
    p->SetFieldText(u"bumen"_s, u"行政部"_s);
    p->SetFieldText(u"ChePai"_s, u"粤B 123"_s);
    p->SetFieldText(u"BB_NO"_s, entry);
    if (QTest::qVerify(p->Save(), "Save()", "the pass saved first", __FILE__, __LINE__))
        p->AuditYes();
    return w;
}

// A lending (stock document) as another workstation left it, one line of G1.
TStockDocWindow *lending(TFixture &f, const QString &zf = u"N"_s)
{
    f.db().Execute(u"insert into wwl_jiechu_top(jhbh,rq,zt,zf,user_name_bh,zdr,yqdh) "
                   "values('JJ0001','2024-05-15','N',:zf,'MG002','张三','JJ0001')"_s,
                   {{u"zf"_s, zf}});
    f.db().Execute(u"insert into wwl_jiechu_main(jhbh,DNo,bm,shl,jj) values('JJ0001',1,'G1',3,2)"_s);
    return f.Open<TStockDocWindow>(StockDocs::Jiechu);
}

// A stocktake of G1 (book 10, counted 12); audited when an adjustment follows.
void stocktake(TFixture &f, const QString &zt)
{
    f.db().Execute(u"insert into wwl_pdzy_top(pddh,rq,JSDate,pdr,ygid,zdr,user_name_bh,zt,zf) "
                   "values('PD0001','2024-05-15','2024-05-15','王经办',1000,'张三','MG002',:zt,'N')"_s,
                   {{u"zt"_s, zt}});
    f.db().Execute(u"insert into wwl_pdzy_main(pddh,DNo,ck,bm,mcxh,gg,dw,kushl,pdshl) "
                   "values('PD0001',1,'原料仓','G1','螺丝','M3','个',10,12)"_s);
}

Tw_pdzy *stocktakeWindow(TFixture &f)
{
    stocktake(f, u"N"_s);
    return f.Open<Tw_pdzy>();
}

Twdj_dzd *increaseAdjustment(TFixture &f)
{
    stocktake(f, u"Y"_s);
    f.db().Execute(u"insert into wwl_dzd_top(jhbh,rq,pddh,zt,zf,user_name_bh,zdr) "
                   "values('DZ0001','2024-05-15','PD0001','N','N','MG002','张三')"_s);
    f.db().Execute(u"insert into wwl_dzd_main(jhbh,DNo,bm,shl) values('DZ0001',1,'G1',2)"_s);
    return f.Open<Twdj_dzd>();
}

// ---------------------------------------------------------------- the table

struct TCase {
    const char *name;
    // The window with the document (or the typed input) the action works on.
    std::function<QWidget *(TFixture &)> prepare;
    std::function<void(QWidget *)> act;
    QString trigger;    // where the injected failure hangs: "BEFORE UPDATE ON t"
    QString sentence;   // the program's sentence for the failed action
    QString refuse;     // a change behind the window's back after which a rule refuses ("" no refusal row)
    QString rule;       // (a part of) the rule's text
    QStringList tables;   // unchanged by a failure and by a refusal
    // A save keeps the input: true when it is still there (null: no input to keep).
    std::function<bool(QWidget *)> kept;
};

template <class W>
std::function<void(QWidget *)> Do(void (W::*slot)())
{
    return [slot](QWidget *w) { (static_cast<W *>(w)->*slot)(); };
}

const QString SaveFailed = u"数据保存不成功,请重新录入！"_s;
const QString Failed = u"数据处理不成功！"_s;
const QString NoRight = u"对不起！您没有这个权限,请联系管理员。"_s;

const std::vector<TCase> &Cases()
{
    static const std::vector<TCase> cases{
        // ---- consumables (the server's document method)
        TCase{"consumables requisition: save", [](TFixture &f) -> QWidget * { return consumablesRequisition(f, false); },
         [](QWidget *w) { static_cast<TwdjYHPSQ *>(w)->SaveUnsavedInput(); }, u"BEFORE INSERT ON waYiHaoPinSQD"_s,
         SaveFailed, u"update wwl_user1 set ADP='N' where bm='MG002' and F_ID='8020'"_s, NoRight,
         {u"waYiHaoPinSQM"_s, u"waYiHaoPinSQD"_s},
         [](QWidget *w) {
             auto *c = static_cast<TwdjYHPSQ *>(w);
             return c->IsEditing() && c->HeaderText(u"MBZ"_s) == u"保留我"_s && c->CDD->RecordCount() == 1;
         }},
        TCase{"consumables requisition: void", [](TFixture &f) -> QWidget * { return consumablesRequisition(f, true); },
         Do(&TwdjYHPSQ::SpeedButton3Click), u"BEFORE UPDATE ON waYiHaoPinSQM"_s, Failed,
         u"update waYiHaoPinSQM set zt='Y'"_s, u"此单已审核"_s, {u"waYiHaoPinSQM"_s, u"waYiHaoPinSQD"_s}, {}},
        TCase{"consumables requisition: audit", [](TFixture &f) -> QWidget * { return consumablesRequisition(f, true); },
         Do(&TwdjYHPSQ::ShenHeYesClick), u"BEFORE UPDATE ON waYiHaoPinSQM"_s, Failed,
         u"update waYiHaoPinSQM set zf='Y'"_s, u"此单已作废"_s, {u"waYiHaoPinSQM"_s}, {}},
        TCase{"consumables receipt: delete", [](TFixture &f) -> QWidget * { return consumablesReceipt(f); },
         Do(&TwdjYHPRuKu::SpeedButton4Click), u"BEFORE DELETE ON waYiHaoPinRuKuD"_s, Failed,
         u"update wwl_user1 set DLP='N' where bm='MG002' and F_ID='8021'"_s, NoRight,
         {u"waYiHaoPinRuKuM"_s, u"waYiHaoPinRuKuD"_s}, {}},
        // ---- the purchase requisition (the server's document method)
        TCase{"requisition: save", [](TFixture &f) -> QWidget * { return requisition(f, false); },
         [](QWidget *w) { static_cast<TW_QG *>(w)->SaveUnsavedInput(); }, u"BEFORE INSERT ON P_QGD_Main"_s,
         SaveFailed, u"update wwl_user1 set ADP='N' where bm='MG002' and F_ID='4001'"_s, NoRight,
         {u"P_QGD_TOP"_s, u"P_QGD_Main"_s},
         [](QWidget *w) {
             auto *q = static_cast<TW_QG *>(w);
             return q->IsEditing() && q->HeaderText(u"SHCH_DanHao"_s) == u"保留我"_s
                 && q->CD_QGD_main->RecordCount() == 1;
         }},
        TCase{"requisition: void", [](TFixture &f) -> QWidget * { return requisition(f, true); },
         Do(&TW_QG::SpeedButton3Click), u"BEFORE UPDATE ON P_QGD_TOP"_s, Failed, u"update P_QGD_TOP set zt='Y'"_s,
         u"此单已审核"_s, {u"P_QGD_TOP"_s, u"P_QGD_Main"_s}, {}},
        TCase{"requisition: audit", [](TFixture &f) -> QWidget * { return requisition(f, true); },
         Do(&TW_QG::ShenHeYesClick), u"BEFORE UPDATE ON P_QGD_TOP"_s, Failed, u"update P_QGD_TOP set zf='Y'"_s,
         u"此单已作废"_s, {u"P_QGD_TOP"_s}, {}},
        // ---- facilities: the dormitory utilities (the server's document method)
        TCase{"dormitory utilities: save", [](TFixture &f) -> QWidget * { return dormitoryUtilities(f, false); },
         [](QWidget *w) { static_cast<TW_SShe_SDian *>(w)->SaveDoc(); }, u"BEFORE INSERT ON H_SShe_SDian_Main"_s,
         SaveFailed, u"update wwl_user1 set ADP='N' where bm='MG002'"_s, NoRight,
         {u"H_SShe_SDian_Top"_s, u"H_SShe_SDian_Main"_s},
         [](QWidget *w) {
             auto *d = static_cast<TW_SShe_SDian *>(w);
             return d->IsEditing() && d->HeaderText(u"BZ"_s) == u"保留我"_s && d->CDM->RecordCount() == 1;
         }},
        TCase{"dormitory utilities: void", [](TFixture &f) -> QWidget * { return dormitoryUtilities(f, true); },
         Do(&TW_SShe_SDian::SpeedButton3Click), u"BEFORE UPDATE ON H_SShe_SDian_Top"_s, Failed,
         u"update H_SShe_SDian_Top set ZT='Y'"_s, u"此单已审核"_s, {u"H_SShe_SDian_Top"_s, u"H_SShe_SDian_Main"_s},
         {}},
        // ---- the gate: a vehicle's release (the server's gate method)
        TCase{"vehicle pass: release", [](TFixture &f) -> QWidget * { return vehicleWithPass(f); },
         [](QWidget *w) { static_cast<TB_CLJC *>(w)->Release(); }, u"BEFORE UPDATE ON B_CheLiangJinChuGuanLi"_s,
         Failed, u"update B_Fandxingtiao set zf='Y'"_s, u"此条放行单已作废。"_s,
         {u"B_CheLiangJinChuGuanLi"_s, u"B_Fandxingtiao"_s}, {}},
        // ---- stock documents (straight on the database)
        TCase{"lending: void", [](TFixture &f) -> QWidget * { return lending(f); }, Do(&TStockDocWindow::SpeedButton3Click),
         u"BEFORE UPDATE ON wwl_jiechu_top"_s, Failed, {}, {}, {u"wwl_jiechu_top"_s, u"wwl_jiechu_main"_s}, {}},
        TCase{"lending: delete", [](TFixture &f) -> QWidget * { return lending(f, u"Y"_s); },
         Do(&TStockDocWindow::SpeedButton4Click), u"BEFORE DELETE ON wwl_jiechu_top"_s, Failed, {}, {},
         {u"wwl_jiechu_top"_s, u"wwl_jiechu_main"_s}, {}},
        TCase{"lending: audit", [](TFixture &f) -> QWidget * { return lending(f); }, Do(&TStockDocWindow::ShenHeYesClick),
         u"BEFORE UPDATE ON wwl_jiechu_top"_s, Failed, {}, {}, {u"wwl_jiechu_top"_s}, {}},
        // ---- the stocktake and its adjustments (the stocktake rules)
        TCase{"stocktake: audit", [](TFixture &f) -> QWidget * { return stocktakeWindow(f); },
         Do(&Tw_pdzy::ShenHeYesClick), u"BEFORE UPDATE ON wwl_pdzy_top"_s, Failed,
         u"update wwl_pdzy_top set zf='Y'"_s, u"此单已作废"_s, {u"wwl_pdzy_top"_s}, {}},
        TCase{"increase adjustment: audit", [](TFixture &f) -> QWidget * { return increaseAdjustment(f); },
         Do(&Twdj_dzd::ShenHeYesClick), u"BEFORE UPDATE ON wwl_dzd_top"_s, Failed,
         u"update wwl_dzd_top set zf='Y'"_s, u"此单已作废"_s, {u"wwl_dzd_top"_s, u"wwl_pdzy_top"_s}, {}},
        // ---- the system windows
        TCase{"year-end carry-over",
         [](TFixture &f) -> QWidget * {
             f.db().Execute(u"insert into wwl_jhd_top(jhbh,rq,zt,zf) values('SH0001','2024-05-10','Y','N')"_s);
             f.db().Execute(u"insert into wwl_jhd_main(jhbh,DNo,bm,shl) values('SH0001',1,'G1',4)"_s);
             auto *w = f.Open<Tw_n_zhj>();
             w->DateTimePicker1->setDate(QDate(2024, 6, 1));
             return w;
         },
         Do(&Tw_n_zhj::BitBtn1Click), u"BEFORE UPDATE ON Wwl_main"_s, u"转结不成功!"_s, {}, {},
         {u"Wwl_main"_s, u"wwl_jhd_top"_s, u"wwl_jhd_main"_s}, {}},
        TCase{"data clear",
         [](TFixture &f) -> QWidget * {
             f.db().Execute(u"insert into wwl_jcd_top(jhbh,rq) values('QT1','2024-01-02')"_s);
             auto *w = f.Open<Tw_data_cl>();
             w->CheckBoxAll->click();
             return w;
         },
         Do(&Tw_data_cl::BitBtn1Click), u"BEFORE DELETE ON wwl_jcd_top"_s, u"数据库连接出错"_s, {}, {},
         {u"wwl_jcd_top"_s, u"wwl_user"_s, u"Wwl_main"_s}, {}},
    };
    return cases;
}

bool anyContains(const QStringList &texts, const QString &part)
{
    for (const QString &t : texts)
        if (t.contains(part))
            return true;
    return false;
}

QStringList detailsOf(const TMessageRecorder &rec)
{
    QStringList out;
    for (const Shell::MessageRecord &m : rec.Messages())
        out << m.details;
    return out;
}

} // namespace

class TestAnswers : public QObject {
    Q_OBJECT
private slots:
    void failure_data();
    void failure();
    void refusal_data();
    void refusal();

    void busy_data();
    void busy();

    void lostAnswerOfSaveNotDone();
    void serverGoneAfterCommit();
    void lostAnswerOfDoneVoid();
    void backupFailure();
    void restoreFailure();
    void restoreOverForeignViewsAndTriggers();
};

void TestAnswers::failure_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(Cases().size()); ++i)
        QTest::newRow(Cases()[i].name) << i;
}

// Prepares the case's window, makes the database answer as setup says, runs
// the action and has told() check what the clerk was told; then nothing is
// written and a save keeps the input.
static void runCase(const TCase &c, const QString &setup, const std::function<void(const TMessageRecorder &)> &told)
{
    TMessageRecorder rec;
    TFixture f;
    QWidget *w = c.prepare(f);
    QVERIFY(w);
    if (QTest::currentTestFailed())
        return;
    f.Exec(setup);
    const QString before = f.Dump(c.tables);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    c.act(w);
    told(rec);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(f.Dump(c.tables), before);
    if (c.kept)
        QVERIFY(c.kept(w));
}

// The database fails inside the action: the program's sentence, never the
// database's words, which are under the details.
void TestAnswers::failure()
{
    QFETCH(int, index);
    const TCase &c = Cases()[index];
    runCase(c, u"CREATE TRIGGER zz_injected "_s + c.trigger + u" BEGIN SELECT RAISE(ABORT, '"_s + Injected + u"'); END"_s,
            [&c](const TMessageRecorder &rec) {
                const QStringList texts = rec.Texts();
                QVERIFY2(texts.contains(c.sentence), qPrintable(texts.join(u" | ")));
                QVERIFY2(!anyContains(texts, Injected), qPrintable(texts.join(u" | ")));
                QVERIFY2(!anyContains(texts, u"RAISE"_s) && !anyContains(texts, u"trigger"_s),
                         qPrintable(texts.join(u" | ")));
                QVERIFY2(anyContains(detailsOf(rec), Injected), qPrintable(detailsOf(rec).join(u" | ")));
            });
}

void TestAnswers::refusal_data()
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(Cases().size()); ++i)
        if (!Cases()[i].refuse.isEmpty())
            QTest::newRow(Cases()[i].name) << i;
}

// A rule refuses the action: its text comes through as it stands.
void TestAnswers::refusal()
{
    QFETCH(int, index);
    const TCase &c = Cases()[index];
    runCase(c, c.refuse, [&c](const TMessageRecorder &rec) {
        const QStringList texts = rec.Texts();
        QVERIFY2(anyContains(texts, c.rule), qPrintable(texts.join(u" | ")));
    });
}

void TestAnswers::busy_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("how");
    const QStringList saves{u"consumables requisition: save"_s, u"requisition: save"_s, u"dormitory utilities: save"_s};
    for (int i = 0; i < int(Cases().size()); ++i) {
        if (!saves.contains(QString::fromLatin1(Cases()[i].name)))
            continue;
        QTest::addRow("%s, the writers' lock held by another program", Cases()[i].name) << i << u"writers"_s;
        if (TestDb::Postgres())
            QTest::addRow("%s, the rights table locked", Cases()[i].name) << i << u"rights"_s;
        QTest::addRow("%s, a statement past its time", Cases()[i].name) << i << u"slow"_s;
    }
}

// A save through the application server while the database is busy: the
// writers' lock held by another program past the server's wait for it (the
// database's own lock wait), the rights table locked past the server's lock
// wait (PostgreSQL: 55P03), a statement of the save ended at its time
// (PostgreSQL cancels it, 57014; on SQLite the server interrupts it). The
// clerk reads that the database is busy, never the save-failed sentence that
// tells her to type it all again (what she typed is kept), and neither the
// box nor its details carry a statement's text or a value she typed; nothing
// is written.
void TestAnswers::busy()
{
    QFETCH(int, index);
    QFETCH(QString, how);
    const TCase &c = Cases()[index];
    TServerConfig config;
    config.statementMs = 1500;   // (the save's statements on PostgreSQL: its lock wait)
    config.writeHoldMs = 1000;   // the writers' lock waited for 6 s
    TMessageRecorder rec;
    TFixture f(
        [](TTestProgram &p) {
            TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
            ini.WriteString(u"AppServer"_s, u"StatementSeconds"_s, u"3"_s);
            ini.WriteString(u"Database"_s, u"LockWaitSeconds"_s, u"2"_s);
        },
        config);
    QWidget *w = c.prepare(f);
    QVERIFY(w);
    if (QTest::currentTestFailed())
        return;
    const QString before = f.Dump(c.tables);
    std::optional<TADOConnection> holder;
    if (how == u"slow"_s) {
        if (TestDb::Postgres()) {
            f.db().Execute(u"CREATE FUNCTION zz_slow_fn() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$"_s);
            f.db().Execute(u"CREATE TRIGGER zz_slow "_s + c.trigger + u" FOR EACH ROW EXECUTE FUNCTION zz_slow_fn()"_s);
        } else {
            // A statement of some minutes: every triple of a thousand rows.
            f.db().Execute(u"CREATE TABLE zz_rows (x INTEGER)"_s);
            f.db().Execute(u"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000) "
                           "INSERT INTO zz_rows SELECT x FROM n"_s);
            f.db().Execute(u"CREATE TRIGGER zz_slow "_s + c.trigger
                           + u" BEGIN SELECT count(*) FROM zz_rows a, zz_rows b, zz_rows c; END"_s);
        }
    } else {
        holder.emplace(u"answers-holder"_s, f.Program().DatabaseFile());
        holder->BeginTrans();   // the writers' lock, as any other program's save takes it
        if (how == u"rights"_s)
            holder->Execute(u"LOCK TABLE wwl_user1 IN ACCESS EXCLUSIVE MODE"_s);
    }
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    c.act(w);
    if (holder)
        holder->RollbackTrans();
    const QStringList texts = rec.Texts();
    QVERIFY2(!texts.isEmpty() && texts.first().section(u'\n', 0, 0) == Answer::DatabaseBusyText,
             qPrintable(texts.join(u" | ")));
    QCOMPARE(rec.Messages().first().caption, Answer::UnreachedCaption);
    QVERIFY2(!anyContains(texts, SaveFailed), qPrintable(texts.join(u" | ")));
    // Neither a statement nor a typed value, in the box or under its details.
    for (const QString &said : texts + detailsOf(rec))
        for (const QString &word : {u"SELECT"_s, u"INSERT"_s, u"UPDATE"_s, u"pg_sleep"_s, u"zz_"_s,
                                    u"wwl_user1"_s, u"保留我"_s, u"王经办"_s})
            QVERIFY2(!said.contains(word, Qt::CaseInsensitive), qPrintable(said));
    QCOMPARE(f.Dump(c.tables), before);
    if (c.kept)
        QVERIFY(c.kept(w));
}

// A save that was not done and whose answer was lost too (the server
// refused it for a failure of the database, its reply dropped): the clerk
// reads that the result is not known. 取消 then finds it was not stored and
// says so, the window still editing with what was typed (a 取消 that
// discarded it would lose a document the clerk may take for saved); 保存
// then saves it once.
void TestAnswers::lostAnswerOfSaveNotDone()
{
    TMessageRecorder rec;
    TFixture f;
    auto *w = consumablesRequisition(f, false);
    f.Exec(u"CREATE TRIGGER zz_injected BEFORE INSERT ON waYiHaoPinSQD BEGIN SELECT RAISE(ABORT, '"_s + Injected
           + u"'); END"_s);
    bool armed = true;
    fm_data->Socket->SetReplyLostHook([&armed](const QString &method) {
        return method == u"YHPDanJu"_s && std::exchange(armed, false);
    });
    rec.Clear();
    w->SpeedButton5->click();
    fm_data->Socket->SetReplyLostHook({});
    QVERIFY(!armed);
    QVERIFY2(anyContains(rec.Texts(), Answer::UnknownResultText), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(f.db().Scalar(u"select count(*) from waYiHaoPinSQM"_s).toInt(), 0);
    f.Exec(u"DROP TRIGGER zz_injected"_s);

    rec.Clear();
    w->SpeedButton6->click();
    QCOMPARE(rec.Texts(), QStringList{Answer::LostSaveNotStoredText});
    QVERIFY(w->IsEditing());
    QVERIFY(w->HeaderText(u"MBZ"_s) == u"保留我"_s && w->CDD->RecordCount() == 1);
    rec.Clear();
    w->SpeedButton5->click();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(f.db().Scalar(u"select count(*) from waYiHaoPinSQM"_s).toInt(), 1);
    QCOMPARE(f.db().Scalar(u"select MBZ from waYiHaoPinSQM"_s).toString(), u"保留我"_s);
}

// The server goes away just after the requisition's save has committed: the
// window has said "done" once and says nothing that contradicts it; it shows
// the saved number.
void TestAnswers::serverGoneAfterCommit()
{
    TMessageRecorder rec;
    TFixture f;
    class TGoneAfterSave : public TW_QG {
    public:
        explicit TGoneAfterSave(TFixture &f) : m_f(f) {}
        TSaveResult SendSave() override
        {
            const TSaveResult r = TW_QG::SendSave();
            m_f.StopServer();
            return r;
        }

    private:
        TFixture &m_f;
    };
    WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
    WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
    auto *w = f.Open<TGoneAfterSave>(f);
    w->SpeedButton1Click();
    w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
    w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"DJ_SHL"_s, 1}, {u"sqshl_y"_s, 100}, {u"jj"_s, 2}});
    rec.Clear();
    QVERIFY(w->SaveUnsavedInput());
    QVERIFY2(!anyContains(rec.Texts(), u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    const QString no = f.db().Scalar(u"select SQ_NO from P_QGD_TOP"_s).toString();
    QVERIFY(!no.isEmpty());
    QCOMPARE(w->Number(), no);
    QVERIFY(!w->IsEditing());
}

// The void reached the database, its answer did not: the window finds the
// requisition void by its number and says no failure.
void TestAnswers::lostAnswerOfDoneVoid()
{
    TMessageRecorder rec;
    TFixture f;
    class TAnswerLost : public TW_QG {
    public:
        TSaveResult SendVoidOrDelete() override
        {
            const TSaveResult r = TW_QG::SendVoidOrDelete();
            return r ? TSaveResult::Failure(u"应用服务器连接已断开"_s) : r;
        }
    };
    WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
    WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
    auto *w = f.Open<TAnswerLost>();
    w->SpeedButton1Click();
    w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
    w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"DJ_SHL"_s, 1}, {u"sqshl_y"_s, 100}, {u"jj"_s, 2}});
    QVERIFY(w->SaveUnsavedInput());
    const QString no = w->Number();
    rec.Clear();
    w->SpeedButton3->click();   // as the clerk clicks: the click carries its token
    QVERIFY2(!anyContains(rec.Texts(), u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(f.db().Scalar(u"select zf from P_QGD_TOP where SQ_NO = :no"_s, {{u"no"_s, no}}).toString(), u"Y"_s);
    QVERIFY(w->LastResult().IsDone());
    // Not done at all: the failure is said.
    f.db().Execute(u"update P_QGD_TOP set zf='N'"_s);
    f.Exec(u"CREATE TRIGGER zz_injected BEFORE UPDATE ON P_QGD_TOP BEGIN SELECT RAISE(ABORT, '"_s + Injected
           + u"'); END"_s);
    w->ShowDocStatus();
    rec.Clear();
    w->SpeedButton3->click();
    QVERIFY2(rec.Texts().contains(Failed), qPrintable(rec.Texts().join(u" | ")));
}

// A backup the file system cannot take: the program's sentence; the cause under the details.
void TestAnswers::backupFailure()
{
    TMessageRecorder rec;
    TFixture f;
    // A "folder" that is a file: nothing can be written under it.
    QFile blocker(f.Program().Dir() + u"blocker"_s);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString why;
    QVERIFY(!Backup::BackupDatabase(f.db(), blocker.fileName() + u"/ZuvoMD1.db"_s, false, &why));
    const TSaveResult r = TSaveResult::FromWire(why);
    // Either the program's reason, or (a failure) only the file system's words after it.
    QVERIFY2(!r.Said().isEmpty() || !r.Cause().isEmpty(), qPrintable(why));
    auto *w = f.Open<Twbeifen>();
    w->Edit1->setText(u"/proc/ZuvoMD1.db"_s);
    rec.Clear();
    w->BitBtn1->click();
    QCOMPARE(rec.Texts().size(), 1);
    QVERIFY2(rec.Texts().first().startsWith(u"数据库文件备份不成功！"_s), qPrintable(rec.Texts().first()));
    QVERIFY2(!rec.Messages().first().details.isEmpty(), "the cause under the details");
    QVERIFY(!rec.Texts().first().contains(rec.Messages().first().details));
}

// A restore the database refuses half-way: the program's sentence, the
// database's words under the details, the data as it was.
void TestAnswers::restoreFailure()
{
    TMessageRecorder rec;
    TFixture f;
    f.Exec(u"insert into wwl_user(bm,name,pass,Flat) values('MG500','王五','x','N')"_s);
    const QString backup = f.Program().Dir() + u"chosen.db"_s;
    QString why;
    QVERIFY2(Backup::BackupDatabase(f.db(), backup, false, &why), qPrintable(why));
    f.Exec(u"delete from wwl_user where bm='MG500'"_s);
    f.Exec(u"insert into wwl_user(bm,name,pass,Flat) values('MG501','赵六','y','N')"_s);
    if (TestDb::Postgres())
        f.Exec(u"alter table wwl_user add constraint zz_injected check (bm <> 'MG500')"_s);
    else
        f.Exec(u"create temp trigger zz_injected before insert on main.wwl_user when new.bm = 'MG500' "
               "begin select raise(abort, '"_s + Injected + u"'); end"_s);
    const QString before = f.Dump({u"wwl_user"_s});
    auto *w = f.Open<Tw_hf>();
    w->Edit1->setText(QDir::toNativeSeparators(backup));
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    w->BitBtn1->click();
    QCOMPARE(rec.Texts().size(), 2);   // asked, then the failure
    QCOMPARE(rec.Texts().last(), u"数据文件恢复不成功！\n恢复过程中出错，当前数据没有改变。"_s);
    const QString details = rec.Messages().last().details;
    QVERIFY2(TestDb::Postgres() ? details.contains(u"zz_injected"_s) : details.contains(Injected), qPrintable(details));
    QCOMPARE(f.Dump({u"wwl_user"_s}), before);
    if (TestDb::Postgres())
        f.Exec(u"alter table wwl_user drop constraint zz_injected"_s);
}

// Views and triggers that the schema does not make (a view with an INSTEAD OF
// trigger among them) go inside the restore's transaction; the restore succeeds.
void TestAnswers::restoreOverForeignViewsAndTriggers()
{
    TFixture f;
    f.Exec(u"insert into wwl_user(bm,name,pass,Flat) values('MG500','王五','x','N')"_s);
    const QString backup = f.Program().Dir() + u"chosen.db"_s;
    QString why;
    QVERIFY2(Backup::BackupDatabase(f.db(), backup, false, &why), qPrintable(why));
    f.Exec(u"delete from wwl_user where bm='MG500'"_s);
    if (TestDb::Postgres()) {
        f.Exec(u"create view tv_users as select bm, name from wwl_user"_s);
        f.Exec(u"create function zz_tv() returns trigger language plpgsql as $$ begin return new; end $$"_s);
        f.Exec(u"create trigger tv instead of insert on tv_users for each row execute function zz_tv()"_s);
        f.Exec(u"create view tv_more as select bm from tv_users"_s);
    } else {
        f.Exec(u"create view tv_users as select bm, name from wwl_user"_s);
        f.Exec(u"create trigger tv instead of insert on tv_users begin select 1; end"_s);
        f.Exec(u"create view tv_more as select bm from tv_users"_s);
        f.Exec(u"create trigger zz_users after update on wwl_user begin select 1; end"_s);
    }
    QString copy;
    QVERIFY2(Backup::RestoreDatabase(f.db(), backup, &copy, &why), qPrintable(why));
    QCOMPARE(f.db().Scalar(u"select count(*) from wwl_user where bm='MG500'"_s).toInt(), 1);
    const QString objects = TestDb::Postgres()
        ? u"select count(*) from information_schema.views where table_schema = current_schema() "
          "and table_name in ('tv_users','tv_more')"_s
        : u"select count(*) from sqlite_master where name in ('tv_users','tv','tv_more','zz_users')"_s;
    QCOMPARE(f.db().Scalar(objects).toInt(), 0);
    if (TestDb::Postgres())
        f.Exec(u"drop function if exists zz_tv()"_s);
}

QTEST_MAIN(TestAnswers)
#include "tst_answers.moc"
