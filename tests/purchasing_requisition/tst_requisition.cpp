// The purchase requisition over an application server in-process on the
// test's database: the line calculation; the server method's saves (number
// drawn inside the transaction, amounts computed for every line, what the
// purchase order recorded on a line kept), its state rules and bad values; a
// save whose last line fails leaves nothing; the window's save, failed save
// with the server gone, server down at opening, quoted names, and the stock on
// hand of every line from one statement.

#include "core/answerbox.h"
#include "appserver.h"
#include "printrecorder.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "core/closeguard.h"
#include "purchasing/requisition/W_Find_QingGouDan.h"
#include "purchasing/requisition/W_QingGouDan.h"
#include "purchasing/requisition/qgdlines.h"
#include "purchasing/requisition/requisitioncalc.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;
using Requisition::TDocAction;

namespace {

// Rows loaded into each test's fresh database by init(). The codes and ids are repeated in
// header() and in the expected texts, so changing one here means changing it there: supplier
// GG0001, clerk 1000, departments 1000 and 1001, tax 17. The supplier's name holds an apostrophe
// (doubled in the SQL literal) and double quotes, so statements and window texts that carry it
// meet both. G3 has a NULL opening stock on purpose, for the stock test.
const QStringList Seed{
    u"INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('MG002', '张三', 'pw', 'N'), ('MG003', '李四', 'pw', 'N')"_s,
    u"INSERT INTO Wwl_main (bm, mcxh, gg, dw, Hdw, startnu, HPZTai) VALUES ('G1', '螺丝', 'M3', '个', 1, 10, 'Y'), "
    "('G2', '垫片', 'M4', '个', 2, 5, 'Y'), ('G3', '弹簧', 'S', '个', 1, NULL, 'Y')"_s,
    u"INSERT INTO Wwl_gys_main (bm, mc) VALUES ('GG0001', 'O''Brien \"五金\"')"_s,
    u"INSERT INTO Wwl_yuangong (ygid, name) VALUES (1000, '王经办')"_s,
    u"INSERT INTO Wwl_bm (bmid, bm) VALUES (1000, '生产部'), (1001, '采购部')"_s,
    u"INSERT INTO wabibiehehuilv (bbid, bbcnname, bbru) VALUES (1, '人民币', 1)"_s,
    u"INSERT INTO waShuiBie (sbid, sbmc, sblv) VALUES (1, '增值税', 17)"_s,
    // stock of G1 before and after the requisition date: receipt 4 on 05-10, lending 1 on 05-12, receipt 100 on 05-20
    u"INSERT INTO wwl_jhd_top (jhbh, rq, gy_bh, zf, zt) VALUES ('SH1', '2024-05-10', 'GG0001', 'N', 'Y'), "
    "('SH2', '2024-05-20', 'GG0001', 'N', 'Y'), ('SH3', '2024-05-11', 'GG0001', 'Y', 'Y')"_s,
    u"INSERT INTO wwl_jhd_main (jhbh, bm, shl) VALUES ('SH1', 'G1', 4), ('SH2', 'G1', 100), ('SH3', 'G1', 1000)"_s,
    u"INSERT INTO wwl_jiechu_top (jhbh, rq, bm_bh, zf) VALUES ('LC1', '2024-05-12 16:00:00', 1000, 'N')"_s,
    u"INSERT INTO wwl_jiechu_main (jhbh, bm, shl) VALUES ('LC1', 'G1', 1)"_s,
};

// Gives a user rights on function 4001, the requisition. The default of ten Y flags leaves no
// right missing, so a refusal in these tests comes from the state or value rules.
void grant(TADOConnection &db, const QString &user, const QString &flags = u"YYYYYYYYYY"_s)
{
    GrantRights(db, user, {u"4001"_s}, flags);
}

// A header that passes the value rules, matching the ids in Seed. Tests change one key of the
// returned copy to reach one rule or one amount. Two values feed the line amounts: SHCH_SHL 10 is
// multiplied by a line's DJ_SHL, and sblv 17 is the tax rate in percent.
QVariantMap header()
{
    return {{u"Q_Ri"_s, u"2024-05-15"_s},  {u"Top_Y_Ri"_s, u"2024-05-30"_s}, {u"QGBM"_s, u"生产部"_s},
            {u"QGBMID"_s, u"1000"_s},      {u"CGBM"_s, u"采购部"_s},         {u"bm_bh"_s, u"1001"_s},
            {u"QGDX"_s, u"O'Brien \"五金\""_s}, {u"QGDX_BH"_s, u"GG0001"_s}, {u"JBR"_s, u"王经办"_s},
            {u"ygid"_s, u"1000"_s},        {u"SHCH_DanHao"_s, u"MO-1"_s},    {u"SHCH_SHL"_s, u"10"_s},
            {u"bbid"_s, u"1"_s},           {u"bbcnname"_s, u"人民币"_s},     {u"bbru"_s, u"1"_s},
            {u"sbid"_s, u"1"_s},           {u"sbmc"_s, u"增值税"_s},         {u"sblv"_s, u"17"_s}};
}

// One line as a client sends it, with values as text. There is no id, so it counts as a new line
// even in an edit. DJ_SHL is fixed at 2 and Jshlh at 1: line("G1", "100", "5", "2") under header()
// gives SJSHL 10 × 2 = 20, sqshl 100 × 1.05 = 105, je 105 × 2 = 210 and HSje 210 × 1.17 = 245.7.
QVariantMap line(const QString &bm, const QString &qty, const QString &hxl, const QString &jj)
{
    return {{u"BM"_s, bm}, {u"MCXH"_s, bm}, {u"DJ_SHL"_s, u"2"_s}, {u"sqshl_y"_s, qty},
            {u"HXL"_s, hxl}, {u"jj"_s, jj}, {u"Jshlh"_s, u"1"_s}};
}

// A picture of a window for a look by hand (ZUVO_SHOT_DIR set).
QString dump(TADOConnection &db, const QString &sql)
{
    // Turns a result into text so that one comparison covers whole rows: cells joined by '|', rows
    // by a line break, and an empty string for no rows. Rows come in the order the statement
    // gives, so an expected text of several rows needs an order by.
    const TResultSet rs = TADOQuery::Fetch(db, sql, {});
    QStringList out;
    for (const TRow &r : rs.rows) {
        QStringList cells;
        // NULL is spelled out, since toString() would make it look the same as an empty text.
        for (const QVariant &v : r)
            cells << (v.isNull() ? u"<null>"_s : v.toString());
        out << cells.join(u'|');
    }
    return out.join(u'\n');
}

} // namespace

// Each test runs against its own database, server and message recorder, set up by init() and taken
// down by cleanup(). Server tests go through client() and call(); window tests go through open()
// and drive the button handlers directly. Both then read the database with dump().
class TestRequisition : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test runs a test once for each row of the function with the same name plus _data, with
    // init() and cleanup() around each row, so rows don't see each other's documents.
    void lineCalculation_data();
    void lineCalculation();
    void numbersTyped_data();
    void numbersTyped();

    void addDrawsNumberAndComputesLines();
    void failureOnLastLineLeavesNothing();
    void editKeepsOrderFieldsAndRecomputes();
    void stateRules_data();
    void stateRules();
    void badValuesRefused_data();
    void badValuesRefused();
    void idsReadByTheOneReader_data();
    void idsReadByTheOneReader();

    void windowSaves();
    void windowKeepsInputWhenServerGone();
    void windowOpensWithServerDown();
    void stockOnHandOneStatement();
    void closeWhileEditingAsks();
    void findWholeLastDayAndBrowse();
    void prints_data();
    void prints();

private:
    // The program's own connection, on the same database file the server opens. What the tests
    // read here is therefore what the server really stored. It is usable only once init() has
    // created the data module.
    TADOConnection &db() { return fm_data->ADOMain; }
    std::unique_ptr<TSocketConnection> client(const QString &user = u"MG002"_s);
    TSaveResult call(TSocketConnection &c, TDocAction action, const QString &no, const QVariantList &lines,
                     const QVariantMap &h = header());
    TW_QG *open();

    // Declared first because the others depend on it: members are destroyed in reverse order, so
    // the program and its database outlast the server and the recorder even without the explicit
    // resets in cleanup().
    std::unique_ptr<TTestProgram> m_prog;
    std::unique_ptr<TAppServer> m_server;
    std::unique_ptr<TMessageRecorder> m_msgs;
    // Windows made by open(). The list holds plain pointers and cleanup() deletes them, so a test
    // must not delete one itself.
    QList<QWidget *> m_windows;
};

// The order matters: the data module must exist before rows are seeded and rights granted, the
// server needs the database file, and the program can be pointed at the server only once its port
// is known.
void TestRequisition::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(Seed);
    grant(db(), u"MG002"_s);
    grant(db(), u"MG003"_s);
    m_msgs = std::make_unique<TMessageRecorder>();
    SetTestClerk(u"MG002"_s, u"张三"_s);
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    // Port 0 lets the system pick a free port, so parallel runs don't collide; Port() then tells
    // which one it was.
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    // The same user and password as in Seed, for the connection the windows use. The tests' own
    // connections come from client().
    fm_data->SetServerCredentials(u"MG002"_s, u"pw"_s);
}

// Takes things down in reverse of their use: windows first, since they work on the data module,
// then the client socket, then the server it talks to, and the database last.
void TestRequisition::cleanup()
{
    qDeleteAll(m_windows);
    m_windows.clear();
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_msgs.reset();
    m_prog.reset();
}

// A connection of its own for the given user, apart from the one the windows share. This lets a
// test act as a second user while the first stays connected.
std::unique_ptr<TSocketConnection> TestRequisition::client(const QString &user)
{
    return TestClient(m_server->Port(), user);
}

// Runs one server action as a client would and returns its answer. An action on an existing
// requisition passes its header through WithStoredMark, which looks the document up by its SQ_NO;
// an add has no stored row to look up, so its header goes as it is.
TSaveResult TestRequisition::call(TSocketConnection &c, TDocAction action, const QString &no, const QVariantList &lines,
                                  const QVariantMap &h)
{
    QVariantList args = Requisition::PackSaveArgs(
        action, no, u"2024-05-15"_s,
        action == TDocAction::Add ? h : WithStoredMark(db(), u"P_QGD_TOP"_s, u"SQ_NO"_s, no, h), lines);
    // The list goes out with the arguments and comes back with the answer, so it can't be const
    // and is read only after the call.
    c.Call(Requisition::SaveMethod, args);
    return Requisition::ReadSaveAnswer(args);
}

// The window is put on the list before it is shown, so cleanup() still deletes it when a failed
// check leaves the test early.
TW_QG *TestRequisition::open()
{
    auto *w = new TW_QG;
    m_windows << w;
    w->resize(1100, 680);
    w->show();
    return w;
}

// ---------------------------------------------------------------- the line calculation

void TestRequisition::lineCalculation_data()
{
    // The columns are the inputs, then the amounts expected. The 5% row reads: sqshl 100 × 1.05 =
    // 105, je 105 × 2 = 210, hsje 210 × 1.17 = 245.7, sjshl 10 × 1.5 = 15. The loss raises the
    // quantity asked but not sjshl, which depends only on prod and djshl.
    QTest::addColumn<double>("prod");
    QTest::addColumn<double>("djshl");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("hxl");
    QTest::addColumn<double>("jj");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("sqshl");
    QTest::addColumn<double>("je");
    QTest::addColumn<double>("hsje");
    QTest::addColumn<double>("sjshl");
    QTest::newRow("no loss") << 10.0 << 2.0 << 100.0 << 0.0 << 3.0 << 17.0 << 100.0 << 300.0 << 351.0 << 20.0;
    // the amount with tax takes the same quantity (105) as the amount without
    QTest::newRow("loss 5%, tax 17%") << 10.0 << 1.5 << 100.0 << 5.0 << 2.0 << 17.0 << 105.0 << 210.0 << 245.7 << 15.0;
    // 8 with a 25% loss gives 10. At rate 0 both amounts are equal, and a production quantity of 0
    // gives sjshl 0 whatever djshl is.
    QTest::newRow("no tax") << 0.0 << 2.0 << 8.0 << 25.0 << 1.0 << 0.0 << 10.0 << 10.0 << 10.0 << 0.0;
    // With no quantity, the loss, price and tax rate must leave plain zeros.
    QTest::newRow("nothing asked") << 5.0 << 0.0 << 0.0 << 10.0 << 9.0 << 13.0 << 0.0 << 0.0 << 0.0 << 0.0;
}

void TestRequisition::lineCalculation()
{
    QFETCH(double, prod);
    QFETCH(double, djshl);
    QFETCH(double, qty);
    QFETCH(double, hxl);
    QFETCH(double, jj);
    QFETCH(double, rate);
    // The sixth input, 2.0, is the factor that turns sqshl into Jshl. It is the same for all rows
    // and is checked by the last comparison: 105 asked gives 210.
    Requisition::TLineInput in{prod, djshl, qty, hxl, jj, 2.0, rate};
    const Requisition::TLineAmounts a = Requisition::CalcLine(in);
    QTEST(a.sqshl, "sqshl");
    QTEST(a.je, "je");
    QFETCH(double, hsje);
    // 210 × 1.17 has no exact binary value, so the check allows a tiny absolute difference. This
    // also works for the row that expects 0, where a relative tolerance would allow none.
    QVERIFY(qAbs(a.HSje - hsje) < 1e-9);
    QTEST(a.SJSHL, "sjshl");
    QCOMPARE(a.Jshl, 2.0 * a.sqshl);
}

void TestRequisition::numbersTyped_data()
{
    // The value column counts only where ok is true. An empty field reads as 0 and blanks around a
    // number are dropped, while a unit sign behind the digits makes the text invalid.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << QString() << true << 0.0;
    QTest::newRow("decimal") << u" 12.5 "_s << true << 12.5;
    QTest::newRow("letters") << u"abc"_s << false << 0.0;
    QTest::newRow("percent sign") << u"5%"_s << false << 0.0;
    // Qt's own conversion accepts "inf" as a number, so a check on its success flag alone would
    // let an infinite amount through.
    QTest::newRow("infinite") << u"inf"_s << false << 0.0;
}

void TestRequisition::numbersTyped()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // The optional keeps "not a number" apart from a real 0. The comparison of has_value() comes
    // first because reading an empty optional is undefined; on a mismatch QCOMPARE leaves the
    // function before that.
    const std::optional<double> d = Requisition::NumberOf(text);
    QCOMPARE(d.has_value(), ok);
    if (ok)
        QCOMPARE(*d, value);
}

// ---------------------------------------------------------------- the server method

void TestRequisition::addDrawsNumberAndComputesLines()
{
    auto c = client();
    // No number is passed for an add: the server draws it and returns it in docNo.
    const TSaveResult r = call(*c, TDocAction::Add, QString(),
                               {line(u"G1"_s, u"100"_s, u"5"_s, u"2"_s), line(u"G2"_s, u"10"_s, u"0"_s, u"1.5"_s)});
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    // The prefix SQ, then 2405 for May 2024 from the document date, then a four-digit sequence
    // that starts at 0001 in the fresh database.
    QCOMPARE(r.docNo, u"SQ24050001"_s);
    // The client sent neither the maker nor the state. The server takes the maker from the
    // logged-in user and starts the document unaudited (zt N), not void (zf N) and open (Falt F).
    QCOMPARE(dump(db(), u"select SQ_NO, zdr_bh, zdr, zt, zf, Falt, QGDX from P_QGD_TOP"_s),
             u"SQ24050001|MG002|张三|N|N|F|O'Brien \"五金\""_s);
    // The client sent no amounts, so these are the server's. For G2: 10 × 2 = 20, no loss so 10,
    // 10 × 1.5 = 15, and 15 × 1.17 = 17.55. Ordering by id shows that the lines were stored in the
    // order sent.
    QCOMPARE(dump(db(), u"select BM, SJSHL, sqshl, je, HSje, Jshl from P_QGD_Main order by id"_s),
             u"G1|20|105|210|245.7|105\nG2|20|10|15|17.55|10"_s);
    // the next one takes the next number
    QCOMPARE(call(*c, TDocAction::Add, QString(), {}).docNo, u"SQ24050002"_s);
}

void TestRequisition::failureOnLastLineLeavesNothing()
{
    // The database refuses the last line: the header and the first line go too, no number is consumed.
    // (Its goods exist: the line passes the line rules and fails in the database.)
    m_prog->Exec(u"INSERT INTO Wwl_main (bm, mcxh) VALUES ('BAD', '坏')"_s);
    // In SQLite, RAISE(ABORT) undoes only the failing insert and leaves the transaction open. The
    // header and the first line disappear only if the server rolls the whole transaction back.
    m_prog->Exec(u"CREATE TRIGGER fail_last BEFORE INSERT ON P_QGD_Main WHEN NEW.BM = 'BAD' "
                 "BEGIN SELECT RAISE(ABORT, 'line refused'); END"_s);
    auto c = client();
    const TSaveResult r = call(*c, TDocAction::Add, QString(),
                               {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s), line(u"BAD"_s, u"1"_s, u"0"_s, u"1"_s)});
    // Failed is not the same as refused: a refusal carries a text for the clerk, while here Said()
    // is empty and the database's own words are found only in Cause().
    QVERIFY(r.IsFailed());
    QVERIFY(r.Said().isEmpty());
    QVERIFY(r.Cause().contains(u"line refused"_s));
    QCOMPARE(dump(db(), u"select count(*) from P_QGD_TOP"_s), u"0"_s);
    QCOMPARE(dump(db(), u"select count(*) from P_QGD_Main"_s), u"0"_s);
    // Getting 0001 shows that the number drawn by the failed add was rolled back with it. This
    // requisition is also the one edited below.
    QCOMPARE(call(*c, TDocAction::Add, QString(), {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s)}).docNo, u"SQ24050001"_s);

    // An edit that fails on its last line leaves the stored requisition as it was.
    const QString before = dump(db(), u"select * from P_QGD_Main"_s) + dump(db(), u"select * from P_QGD_TOP"_s);
    QVariantMap h = header();
    // The changed tax rate makes a half-done edit visible: if the header were written before the
    // lines failed and not rolled back, the comparison below would differ. Replacing G1 by G2 does
    // the same for the lines.
    h.insert(u"sblv"_s, u"6"_s);
    const TSaveResult e = call(*c, TDocAction::Edit, u"SQ24050001"_s,
                               {line(u"G2"_s, u"3"_s, u"0"_s, u"1"_s), line(u"BAD"_s, u"1"_s, u"0"_s, u"1"_s)}, h);
    QVERIFY(e.IsFailed());
    QCOMPARE(dump(db(), u"select * from P_QGD_Main"_s) + dump(db(), u"select * from P_QGD_TOP"_s), before);
}

void TestRequisition::editKeepsOrderFieldsAndRecomputes()
{
    auto c = client();
    const QString no = call(*c, TDocAction::Add, QString(), {line(u"G1"_s, u"100"_s, u"5"_s, u"2"_s)}).docNo;
    QVERIFY(!no.isEmpty());
    // Written straight into the table, as a stand-alone way to put order data on the line. The
    // client doesn't send these fields, so an edit that rebuilt the line from the client's values
    // would lose them.
    m_prog->Exec(u"update P_QGD_Main set PO_SHL = 40, PO_NO = 'PO24050001', PODatetime = '2024-05-16'"_s);
    const QString id = dump(db(), u"select id from P_QGD_Main"_s);
    // A header-only edit: the stored line as read, the rate and production quantity changed.
    QVariantMap l = line(u"G1"_s, u"100"_s, u"5"_s, u"2"_s);
    // The id ties the sent line to its stored row, which is how the order fields can be carried
    // over.
    l.insert(u"id"_s, id);
    QVariantMap h = header();
    h.insert(u"sblv"_s, u"10"_s);
    h.insert(u"SHCH_SHL"_s, u"3"_s);
    // The new header values reach the stored line: SJSHL is 3 × 2 = 6 and HSje is 210 × 1.10 =
    // 231, while je stays 210 because neither quantity nor price changed.
    QVERIFY(call(*c, TDocAction::Edit, no, {l}, h).IsDone());
    QCOMPARE(dump(db(), u"select id, SJSHL, sqshl, je, HSje, PO_SHL, PO_NO, PODatetime from P_QGD_Main"_s),
             id + u"|6|105|210|231|40|PO24050001|2024-05-16"_s);
    // A line removed in the window goes; one added comes.
    QVERIFY(call(*c, TDocAction::Edit, no, {line(u"G2"_s, u"1"_s, u"0"_s, u"1"_s)}, h).IsDone());
    QCOMPARE(dump(db(), u"select BM from P_QGD_Main"_s), u"G2"_s);
}

// Each row: the state the requisition is put in, the user, the action, done or the refusal's text.
void TestRequisition::stateRules_data()
{
    QTest::addColumn<QString>("setup");   // SQL on P_QGD_TOP after the add
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("refusal");   // "" done
    QTest::addColumn<QString>("after");     // zt|zf|count of headers
    const QString no = u"SQ24050001"_s;
    QTest::newRow("edit unaudited") << QString() << u"MG002"_s << int(TDocAction::Edit) << QString() << u"N|N|1"_s;
    QTest::newRow("edit audited") << u"zt='Y'"_s << u"MG002"_s << int(TDocAction::Edit)
                                  << u"此单已审核, 请购单号为 SQ24050001 不能编辑。"_s << u"Y|N|1"_s;
    // Both users hold full rights on the function, so this refusal comes from MG003 not being the
    // maker. Auditing has no such rule: the "audit" row succeeds with the same user.
    QTest::newRow("edit by another user") << QString() << u"MG003"_s << int(TDocAction::Edit)
                                          << u"您没有权限编辑, 请购单号为 SQ24050001。"_s << u"N|N|1"_s;
    QTest::newRow("void") << QString() << u"MG002"_s << int(TDocAction::Void) << QString() << u"N|Y|1"_s;
    QTest::newRow("void twice") << u"zf='Y'"_s << u"MG002"_s << int(TDocAction::Void)
                                << u"此单已作废, 请购单号为 SQ24050001 不能作废。"_s << u"N|Y|1"_s;
    QTest::newRow("delete unvoided") << QString() << u"MG002"_s << int(TDocAction::Delete)
                                     << u"请先作废，后删除。谢谢！"_s << u"N|N|1"_s;
    QTest::newRow("delete void") << u"zf='Y'"_s << u"MG002"_s << int(TDocAction::Delete) << QString() << u"0"_s;
    QTest::newRow("audit") << QString() << u"MG003"_s << int(TDocAction::Audit) << QString() << u"Y|N|1"_s;
    QTest::newRow("unaudit settled") << u"zt='Y', Falt='T'"_s << u"MG002"_s << int(TDocAction::Unaudit)
                                     << u"次单已结清，不能反审核，谢谢！"_s << u"Y|N|1"_s;
    // A NULL flag counts as settled, with the same refusal as 'T'. Only the 'F' that an add stores
    // lets the un-audit through.
    QTest::newRow("unaudit empty flag") << u"zt='Y', Falt=NULL"_s << u"MG002"_s << int(TDocAction::Unaudit)
                                        << u"次单已结清，不能反审核，谢谢！"_s << u"Y|N|1"_s;
    QTest::newRow("unaudit") << u"zt='Y'"_s << u"MG002"_s << int(TDocAction::Unaudit) << QString() << u"N|N|1"_s;
    Q_UNUSED(no);
}

void TestRequisition::stateRules()
{
    QFETCH(QString, setup);
    QFETCH(QString, user);
    QFETCH(int, action);
    QFETCH(QString, refusal);
    QFETCH(QString, after);
    auto maker = client();
    // The requisition is made by MG002 whatever user the row names, so a row with MG003 acts on
    // somebody else's document.
    QVERIFY(call(*maker, TDocAction::Add, QString(), {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s)}).IsDone());
    if (!setup.isEmpty())
        m_prog->Exec(u"update P_QGD_TOP set "_s + setup);
    auto c = client(user);
    const TSaveResult r = call(*c, TDocAction(action), u"SQ24050001"_s, {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s)});
    // An empty refusal means the action must succeed, and a successful answer must then carry no
    // reason either.
    QCOMPARE(r.IsDone(), refusal.isEmpty());
    QCOMPARE(r.reason, refusal);
    // A delete leaves no header to read the state from, so both tables are counted instead; lines
    // left without a header would show here.
    if (after == u"0"_s) {
        QCOMPARE(dump(db(), u"select count(*) from P_QGD_TOP"_s), u"0"_s);
        QCOMPARE(dump(db(), u"select count(*) from P_QGD_Main"_s), u"0"_s);
    } else {
        QCOMPARE(dump(db(), u"select zt, zf, (select count(*) from P_QGD_TOP) from P_QGD_TOP"_s), after);
    }
}

void TestRequisition::badValuesRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("inLine");
    QTest::addColumn<QString>("reason");
    QTest::newRow("loss rate") << u"HXL"_s << u"五"_s << true << u"第 1 行的 耗损率(%) 不是有效的数字，请重新输入。"_s;
    // A comma is not taken as a decimal point, while "1,000" in the id test reads as a thousand:
    // the comma is accepted only as a grouping sign.
    QTest::newRow("price") << u"jj"_s << u"1,5"_s << true << u"第 1 行的 单价 不是有效的数字，请重新输入。"_s;
    QTest::newRow("tax rate") << u"sblv"_s << u"17%"_s << false << u"税率 不是有效的数字，请重新输入。"_s;
    QTest::newRow("no supplier") << u"QGDX_BH"_s << QString() << false << u"请购对象不能为空,请选择。"_s;
    QTest::newRow("no requester") << u"ygid"_s << QString() << false << u"请购人不能为空"_s;
    // Text that begins with digits is refused as a whole instead of being cut to 1 or carried into
    // a statement.
    QTest::newRow("requester id") << u"ygid"_s << u"1 OR 1=1"_s << false << u"请购人 不是有效的数字，请重新输入。"_s;
    // 1000.5 is a valid number but no id, so it gets its own message and is not rounded to an
    // existing clerk.
    QTest::newRow("requester id with a fraction") << u"ygid"_s << u"1000.5"_s << false << u"请购人 只能填写整数。"_s;
    QTest::newRow("department id") << u"bm_bh"_s << u"采购部"_s << false << u"采购部门 不是有效的数字，请重新输入。"_s;
}

// An id as a clerk's input method or a pasted list gives it is read by the
// program's one reader: the row stores the id itself.
void TestRequisition::idsReadByTheOneReader_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("full-width") << u"１０００"_s;
    QTest::newRow("grouped") << u"1,000"_s;
    QTest::newRow("point zero") << u"1000.0"_s;
    QTest::newRow("blanks around") << u" 1000 "_s;
}

void TestRequisition::idsReadByTheOneReader()
{
    QFETCH(QString, value);
    QVariantMap h = header();
    h.insert(u"ygid"_s, value);
    auto c = client();
    const TSaveResult r = call(*c, TDocAction::Add, QString(), {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s)}, h);
    QVERIFY2(r.IsDone(), qPrintable(r.reason));
    // Each spelling must end up as the plain 1000; storing the text as typed would no longer match
    // the clerk's row.
    QCOMPARE(dump(db(), u"select ygid from P_QGD_TOP"_s), u"1000"_s);
}

void TestRequisition::badValuesRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, inLine);
    QFETCH(QString, reason);
    QVariantMap h = header();
    QVariantMap l = line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s);
    (inLine ? l : h).insert(field, value);
    auto c = client();
    const TSaveResult r = call(*c, TDocAction::Add, QString(), {l}, h);
    // The value rules refuse before anything is stored, so the answer is a refusal with a text for
    // the clerk and the header table stays empty.
    QVERIFY(r.IsRefused());
    QCOMPARE(r.reason, reason);
    QCOMPARE(dump(db(), u"select count(*) from P_QGD_TOP"_s), u"0"_s);
}

// ---------------------------------------------------------------- the window

void TestRequisition::windowSaves()
{
    // The remembered defaults are ids only and must be written before a new requisition is
    // started, which is when the window looks up their names.
    WriteBaoBiaoConfig(u"1"_s, u"1"_s, u"1000"_s, u"4001"_s);
    WriteBaoBiaoConfig(u"1000"_s, u"1001"_s, u"GG0001"_s, u"400100"_s);
    TW_QG *w = open();
    // Watches the line model during the whole test and reports a breach of the item model rules as
    // a test failure. It lives on the stack, so it is gone before cleanup() deletes the window.
    QAbstractItemModelTester check(w->CD_QGD_main, QAbstractItemModelTester::FailureReportingMode::QtTest);
    w->SpeedButton1Click();
    QVERIFY(w->IsEditing());
    // the remembered defaults come with their names, quotes and all
    QVERIFY2(m_msgs->Texts().isEmpty(), qPrintable(m_msgs->Texts().join(u'\n') + m_msgs->Messages().value(0).details));
    QCOMPARE(w->HeaderText(u"QGDX"_s), u"O'Brien \"五金\""_s);
    QCOMPARE(w->HeaderText(u"CGBM"_s), u"采购部"_s);
    QCOMPARE(w->HeaderText(u"sblv"_s), u"17"_s);
    QCOMPARE(w->Number(), u"自动编号"_s);
    w->SetHeaderText(u"SHCH_DanHao"_s, u"MO-1"_s);
    w->SetHeaderText(u"SHCH_SHL"_s, u"10"_s);
    const int row = w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"MCXH"_s, u"螺丝"_s}, {u"DJ_SHL"_s, 1},
                                                  {u"sqshl_y"_s, 100}, {u"HXL"_s, 5}, {u"jj"_s, 2}, {u"Jshlh"_s, 1}});
    // The window's own figure, 100 × 1.05 × 2 × 1.17, must agree with the HSje the server stores,
    // checked after the save.
    QCOMPARE(w->CD_QGD_main->Value(row, u"HSjejs"_s).toDouble(), 245.7);
    // a typed rate that is no number: no amounts, and the save says why
    Shot(w, u"TW_QG_editing"_s);
    w->SetHeaderText(u"sblv"_s, u"abc"_s);
    QVERIFY(w->CD_QGD_main->Value(row, u"HSjejs"_s).isNull());
    // The refused save leaves the window in editing, so correcting the rate and saving again is
    // enough.
    w->SpeedButton5Click();
    QVERIFY(m_msgs->Saw(u"税率 不是有效的数字，请重新输入。"_s));
    QVERIFY(w->IsEditing());
    w->SetHeaderText(u"sblv"_s, u"17"_s);
    w->SpeedButton5Click();
    QVERIFY2(w->LastResult().IsDone(), qPrintable(w->LastResult().reason));
    QVERIFY(!w->IsEditing());
    Shot(w, u"TW_QG_saved"_s);
    QCOMPARE(w->Number(), u"SQ24050001"_s);
    QCOMPARE(w->StatusText(), u"未审核"_s);
    QCOMPARE(dump(db(), u"select QGDX_BH, CGBM, zdr_bh, SHCH_SHL, sblv from P_QGD_TOP"_s),
             u"GG0001|采购部|MG002|10|17"_s);
    QCOMPARE(dump(db(), u"select BM, sqshl, je, HSje from P_QGD_Main"_s), u"G1|105|210|245.7"_s);
    QCOMPARE(w->CD_QGD_main->RecordCount(), 1);
}

void TestRequisition::windowKeepsInputWhenServerGone()
{
    TW_QG *w = open();
    w->SpeedButton1Click();
    for (const auto &[f, v] : {std::pair{"CGBM", "采购部"}, std::pair{"bm_bh", "1001"}, std::pair{"QGDX", "华"},
                               std::pair{"QGDX_BH", "GG0001"}, std::pair{"JBR", "王经办"}, std::pair{"ygid", "1000"},
                               std::pair{"SHCH_SHL", "4"}})
        w->SetHeaderText(QLatin1String(f), QString::fromUtf8(v));
    w->CD_QGD_main->AppendRecord({{u"BM"_s, u"G1"_s}, {u"sqshl_y"_s, 3}});
    // The socket is closed before the server goes, so the save has to connect again and finds
    // nobody listening.
    if (fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    w->SpeedButton5Click();
    QVERIFY(w->LastResult().IsFailed());
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(u"QGDX"_s), u"华"_s);
    QCOMPARE(w->CD_QGD_main->RecordCount(), 1);
    // Said as what cannot be reached, not as a save the clerk got wrong.
    QVERIFY2(m_msgs->Texts().join(u'\n').contains(Answer::AppServerUnreachedText), qPrintable(m_msgs->Texts().join(u'\n')));
    QCOMPARE(dump(db(), u"select count(*) from P_QGD_TOP"_s), u"0"_s);
}

void TestRequisition::windowOpensWithServerDown()
{
    m_server.reset();
    TW_QG *w = open();
    QVERIFY(!m_msgs->Messages().isEmpty());   // told, not hung
    QVERIFY(!w->IsEditing());
    QVERIFY(w->SpeedButton12->isEnabled());   // it can still be closed
    QVERIFY(w->Number().isEmpty());
}

// G1 at 2024-05-15: opening 10 + receipt 4 - lending 1 (the void receipt and the
// receipt after the date do not count); G2: opening 5; G3: no opening, empty.
void TestRequisition::stockOnHandOneStatement()
{
    TW_QG *w = open();
    w->SpeedButton1Click();
    // The date is the cut-off for the stock and must be set before the calculation is started.
    w->SetHeaderText(u"Q_Ri"_s, u"2024-05-15"_s);
    for (const char *bm : {"G1", "G2", "G3", "NOPE"})
        w->CD_QGD_main->AppendRecord({{u"BM"_s, QLatin1String(bm)}});
    // Back to the first line, as the calculation has to fill all lines and not just the current
    // one.
    w->CD_QGD_main->SetRecNo(0);
    w->SpeedButton15Click();
    QVERIFY(m_msgs->Saw(u"现有库存量计算完毕!"_s));
    QCOMPARE(w->CD_QGD_main->Value(0, u"KU_SHL"_s).toDouble(), 13.0);
    QCOMPARE(w->CD_QGD_main->Value(1, u"KU_SHL"_s).toDouble(), 5.0);
    // G3 has neither an opening stock nor movements, and NOPE is no goods at all. Both stay empty,
    // so "unknown" isn't shown as a counted 0.
    QVERIFY(w->CD_QGD_main->Value(2, u"KU_SHL"_s).isNull());
    QVERIFY(w->CD_QGD_main->Value(3, u"KU_SHL"_s).isNull());
}

void TestRequisition::closeWhileEditingAsks()
{
    TW_QG *w = open();
    w->SpeedButton1Click();
    // The reply is set beforehand because the question box appears inside MayCloseWindow() and is
    // answered there.
    m_msgs->Answer(QMessageBox::Cancel);   // stay
    QVERIFY(!MayCloseWindow(w));
    QVERIFY(m_msgs->Saw(u"数据已修改但尚未保存，是否保存？"_s));
    QVERIFY(w->IsEditing());
    m_msgs->Answer(QMessageBox::No);       // discard
    QVERIFY(MayCloseWindow(w));
    QVERIFY(!w->IsEditing());
    QCOMPARE(dump(db(), u"select count(*) from P_QGD_TOP"_s), u"0"_s);
}

// A requisition stored with a time of day on the last day of the range is
// found; previous and next walk the listed requisitions in the list's order.
void TestRequisition::findWholeLastDayAndBrowse()
{
    auto c = client();
    for (int i = 0; i < 3; ++i)
        QVERIFY(call(*c, TDocAction::Add, QString(), {line(u"G1"_s, u"1"_s, u"0"_s, u"1"_s)}).IsDone());
    // A comparison with '2024-05-20' alone would miss this row, since its time puts it after
    // midnight. SQ24050001 moves to the 21st, just outside the range, so two of the three must be
    // found.
    m_prog->Exec(u"update P_QGD_TOP set Q_Ri = '2024-05-20 18:30:00' where SQ_NO = 'SQ24050003'"_s);
    m_prog->Exec(u"update P_QGD_TOP set Q_Ri = '2024-05-21' where SQ_NO = 'SQ24050001'"_s);
    TW_QG *w = open();
    QCOMPARE(w->Number(), u"SQ24050003"_s);   // newest first
    w->SpeedButton8Click();
    QCOMPARE(w->Number(), u"SQ24050002"_s);
    w->SpeedButton9Click();
    QCOMPARE(w->Number(), u"SQ24050003"_s);
    // The window is the dialog's parent, so the dialog is deleted with it in cleanup().
    auto *f = new TW_F_Q(w);
    f->show();
    f->DateTimePicker1->setDate(QDate(2024, 5, 15));
    f->DateTimePicker2->setDate(QDate(2024, 5, 20));
    f->BtnDateClick();
    QCOMPARE(w->CD_QGD_list->RecordCount(), 2);
    QCOMPARE(f->windowTitle(), u"查找请购单(共2笔)"_s);
    QCOMPARE(w->Number(), u"SQ24050003"_s);
    f->Edit1->setText(u"O'Brien"_s);
    f->ComTitle6->setCurrentIndex(2);   // 请购对象
    f->BtnFieldClick();
    // The field search doesn't keep the date range of the search before: SQ24050001 of the 21st is
    // back. Part of the name is enough, and its apostrophe must not break the statement.
    QCOMPARE(w->CD_QGD_list->RecordCount(), 3);
    f->Edit1->setText(u"50%"_s);        // a wildcard typed matches only itself
    f->BtnFieldClick();
    QCOMPARE(w->CD_QGD_list->RecordCount(), 0);
    f->close();
}

void TestRequisition::prints_data()
{
    QTest::addColumn<bool>("priced");
    QTest::addColumn<QString>("file");
    QTest::newRow("priced preview") << true << u"4001.rls"_s;
    QTest::newRow("unpriced preview") << false << u"400101.rls"_s;
}

void TestRequisition::prints()
{
    QFETCH(bool, priced);
    QFETCH(QString, file);
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    // The template goes into the test program's own Report folder. QFile::copy doesn't overwrite,
    // so this relies on a fresh folder for each row.
    QVERIFY(QFile::copy(source + file, m_prog->Dir() + u"Report/"_s + file));
    db().Execute(u"update wwl_comp set comp = '华南精密机械有限公司'"_s);
    auto c = client();
    const QString no = call(*c, TDocAction::Add, QString(), {line(u"G1"_s, u"100"_s, u"5"_s, u"2"_s)}).docNo;
    TW_QG *w = open();
    QCOMPARE(w->Number(), no);
    TPrintRecorder printed;
    if (priced)
        w->NPrAClick();
    else
        w->NPrBClick();
    // The hook is cleared before the checks, because a failing check returns at once and would
    // leave it set for the next test.
    SetReportOutputHook({});
    QVERIFY2(printed.path.endsWith(u"Report/"_s + file), qPrintable(printed.path));
    const QString all = printed.texts.join(u'|');
    QVERIFY2(all.contains(no) && all.contains(u"G1"_s) && all.contains(u"请购部门"_s), qPrintable(all));
    QVERIFY2(all.contains(u"O'Brien"_s), qPrintable(all));
    // The price side is checked both ways: the amount heading and 245.70 (100 × 1.05 × 2 × 1.17)
    // must be on the priced paper and absent from the unpriced one.
    QCOMPARE(all.contains(u"含税金额"_s), priced);
    QCOMPARE(all.contains(u"245.70"_s), priced);
}

// The test class is declared in this source file, so its moc output has to be included at the end.
QTEST_MAIN(TestRequisition)
#include "tst_requisition.moc"
