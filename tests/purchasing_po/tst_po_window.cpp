// The purchase-order window and its find dialog, offscreen, against an
// application server in-process on the test's database: add, save, audit,
// void and delete read back from the database; the refusal texts; a refused,
// busy or vanished server leaving the window editing with what was typed.

#include "core/answerbox.h"
#include "appserver.h"
#include "core/closeguard.h"
#include "potestutil.h"
#include "serverfixture.h"
#include "testsupport.h"

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/goodspick.h"
#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/inifile.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "purchasing/po/polines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace PurchaseOrder;
using namespace PoTest;

// Declared at global scope because no included header is relied on for it. Inside the unnamed
// namespace below, the same declaration would name a different, file-local function and the call
// in registeredForTheMenu would not link.
void RegisterPurchaseOrderForms();

namespace {
// Read at each use: a run that crosses midnight must not compare with the day it started on.
QString Today() { return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")); }

// A stand-in server on its own thread: it answers the hello and the busy
// question ("free"), then answers the save with the given values 42 and 43,
// or, without an answer, drops the connection in the middle of the save.
class TFakeServer {
public:
    // The thread starts in the initialiser list and the body then waits until run() has published
    // a port, so a test may call Port() as soon as the object exists. After five seconds the wait
    // gives up and Port() stays 0.
    explicit TFakeServer(std::optional<std::pair<QString, QString>> saveAnswer)
        : m_thread([this, saveAnswer] { run(saveAnswer); })
    {
        QElapsedTimer t;
        t.start();
        while (m_port == 0 && t.elapsed() < 5000)
            QThread::msleep(5);
    }
    // A std::thread that is destroyed while still joinable ends the whole process, so the
    // destructor joins even when a failed check has left the test early.
    ~TFakeServer() { Join(); }
    quint16 Port() const { return m_port; }
    // Read it after Join(): the flag is set on the server's thread while the save is being
    // handled, and only the join tells that this has happened.
    bool SawSave() const { return m_sawSave; }
    // May be called more than once. After the first join the thread is no longer joinable, so the
    // destructor's call does nothing when a test has already joined.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Serves one connection and then ends. The sockets are created here because Qt sockets belong
    // to the thread that makes them, and as no event loop runs in this thread, everything goes
    // through the blocking waitFor calls. Each of these has a time limit, so Join() comes back
    // even if the client never shows up.
    void run(const std::optional<std::pair<QString, QString>> &saveAnswer)
    {
        QTcpServer srv;
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The
        // chosen number can be read only after listening has begun, hence the order of these two
        // lines.
        srv.listen(QHostAddress::LocalHost, 0);
        m_port = srv.serverPort();
        if (!srv.waitForNewConnection(10000))
            return;
        // The socket is a child of srv, which lives on this function's stack, so each return below
        // also closes the connection.
        QTcpSocket *s = srv.nextPendingConnection();
        // Kept outside the loop because TCP has no message borders: one read may bring half a
        // frame or several. What TakeFrame cannot use yet stays here for the next read.
        QByteArray buffer;
        for (;;) {
            // False means ten silent seconds or a client that has gone; either way there is
            // nothing left to serve.
            if (!s->waitForReadyRead(10000))
                return;
            buffer += s->readAll();
            QVariantMap req;
            while (Protocol::TakeFrame(buffer, &req)) {
                // Each answer carries the id of the request it belongs to.
                const QVariant id = req.value(QStringLiteral("id"));
                const QString method = req.value(QStringLiteral("method")).toString();
                if (req.value(QStringLiteral("op")).toString() == Protocol::Op::Hello) {
                    // It says it serves the program's own database.
                    s->write(Protocol::Encode({{QStringLiteral("id"), id},
                                               {QStringLiteral("ok"), true},
                                               {QStringLiteral("database"), fm_data->ADOMain.DatabaseFile()}}));
                } else if (method == BusyMethod) {
                    // The answer has the shape of the two arguments that the busy question is sent
                    // with; the "F" in the second place is what says free.
                    s->write(Protocol::Encode({{QStringLiteral("id"), id},
                                               {QStringLiteral("args"), QVariantList{QString(), QStringLiteral("F")}}}));
                } else {
                    // Whatever is neither the hello nor the busy question ends the service, but
                    // the flag becomes true only if the request really was the save. A test that
                    // checks SawSave() therefore also notices an unexpected call.
                    m_sawSave = method == SaveMethod;
                    if (!saveAnswer) {
                        // abort() drops the connection at once without sending anything, so the
                        // client has sent its save and gets no word about the result.
                        s->abort();
                        return;
                    }
                    // The arguments go back as they came, except for two. The indexes count from
                    // 0, so 41 and 42 are the values 42 and 43 of the class comment, and the
                    // request has to bring at least 43 arguments.
                    QVariantList args = req.value(QStringLiteral("args")).toList();
                    args[41] = saveAnswer->first;
                    args[42] = saveAnswer->second;
                    s->write(Protocol::Encode({{QStringLiteral("id"), id}, {QStringLiteral("args"), args}}));
                    // Without an event loop the written bytes leave only while something waits for
                    // them. The second wait keeps the socket open until the client hangs up, or
                    // for two seconds, because returning destroys it.
                    s->waitForBytesWritten(5000);
                    s->waitForDisconnected(2000);
                    return;
                }
                s->waitForBytesWritten(5000);
            }
        }
    }

    // Written by the server's thread and read by the test's, hence atomic. 0 means that the server
    // is not listening yet.
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_sawSave{false};
    // Must stay the last member. Members are built in the order of declaration, and the thread
    // writes to the two atomics above as soon as it starts.
    std::thread m_thread;
};
} // namespace

// QtTest runs each private slot as a test of its own, with init() before and cleanup() after it,
// and repeats a test for every row of its _data slot. No test sees the orders, rights or log of
// another. The helpers sit under plain private so that they are not run as tests.
class TestPoWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void registeredForTheMenu();
    void addSaveAuditFlow();
    void cancelAfterAddShowsTheOrderBefore();
    void saveChecks_data();
    void saveChecks();
    void taxInclusiveFlagIsSent();
    void lineAmountsFollowTheRate();
    void refusalTexts_data();
    void refusalTexts();
    void noRecordTexts();
    void noRightRefuses();
    void voidThenDeleteThroughTheWindow();
    void unauditOfSettledOrderIsRefused();
    void serverRefusalKeepsWhatWasTyped();
    void busyServerKeepsWhatWasTyped();
    void serverGoneMidSave();
    void unsavedAnswers_data();
    void unsavedAnswers();
    void closeWhileEditing_data();
    void closeWhileEditing();
    void printing();
    void lineEditsTakeOnlyTheirKind();
    void browseListWalks();
    void findDialog();

private:
    // The pointer is only borrowed: m_window keeps hold of the window and cleanup() deletes it.
    TW_PO *openWindow();
    void login(const QString &user, const QString &name = QStringLiteral("张三"));
    void grant(const QString &user, const QString &flags = QStringLiteral("YYYYYYYYYY"));
    void fillHeader(TW_PO *w);
    // The defaults give an order that can be edited: not audited (zt), not void (zf) and not
    // settled (Falt).
    QString insertOrder(const QString &no, const QString &maker, const QString &zt = QStringLiteral("N"),
                        const QString &zf = QStringLiteral("N"), const QString &falt = QStringLiteral("F"),
                        const QString &date = QStringLiteral("2024-05-15"), int department = 1000);
    // The program's own connection, so a test reads the same database that the window shows and
    // the server writes.
    TADOConnection &db() { return fm_data->ADOMain; }
    void pointAtServer(quint16 port);

    std::unique_ptr<TTestProgram> m_prog;
    // Serves the database file that m_prog owns, so it is created after m_prog and has to go
    // before it.
    std::unique_ptr<TAppServer> m_server;
    // A QPointer turns null when the window is deleted, so cleanup() can delete it again without
    // harm after a test such as printing() has done so itself.
    QPointer<TW_PO> m_window;
    QStringList m_pickGoods;   // what the goods picker "chooses"
};

// Builds a whole program for one test run: database, seed rows, rights, login, server and goods
// picker. The server gets the file only after it has been seeded, and the program is told the port
// only after the server listens, as the port is not known before.
void TestPoWindow::init()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    m_prog->Seed(SeedStatements());
    // MG002 is the clerk at the window. MG003 is the colleague whose save runs at the same time in
    // busyServerKeepsWhatWasTyped.
    grant(QStringLiteral("MG002"));
    grant(QStringLiteral("MG003"));
    login(QStringLiteral("MG002"));
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
    pointAtServer(m_server->Port());
    // login() sets only who works at the window. The name and password for the application server
    // are separate and must fit that clerk.
    fm_data->SetServerCredentials(QStringLiteral("MG002"), QStringLiteral("pw"));
    // One goods line is the default for each click on SpeedButton13; a test that needs others sets
    // the list before it clicks.
    m_pickGoods = {QStringLiteral("G001")};
    // The goods picker as it serves a purchase order: one line per chosen goods.
    GoodsPick::SetPickerOpener([this](QWidget *) {
        // There is a receiver only while a purchase-order window is open. Without one, or without
        // its line dataset, the pick does nothing.
        TGoodsReceiver *r = GoodsPick::Receiver(GoodsPick::PurchaseOrder);
        if (!r || !r->GoodsLineDataSet())
            return;
        for (const QString &bm : m_pickGoods) {
            const TResultSet g = TADOQuery::Fetch(fm_data->ADOMain,
                                                  QStringLiteral("select mcxh, gg, dw, Hdw from Wwl_main where bm = :bm"),
                                                  {{QStringLiteral("bm"), bm}});
            // The row is read by position, in the order of the select: 0 is mcxh, 1 gg, 2 dw and 3
            // Hdw. A changed column list has to be followed in the record below.
            const TRow row = g.rows.value(0);
            // Jshlh is filled from Hdw, which is why a quantity of 1 of goods with an Hdw of 12
            // later shows 12 in Jshljs. Both dates of the line are copied from the header's
            // Top_Y_Ri at the moment of the pick.
            r->GoodsLineDataSet()->AppendRecord({{QStringLiteral("bm"), bm},
                                                 {QStringLiteral("mcxh"), row.value(0)},
                                                 {QStringLiteral("gg"), row.value(1)},
                                                 {QStringLiteral("dw"), row.value(2)},
                                                 {QStringLiteral("Jshlh"), row.value(3)},
                                                 {QStringLiteral("shl"), QStringLiteral("1")},
                                                 {QStringLiteral("jj"), QStringLiteral("0")},
                                                 {QStringLiteral("POFalt"), QStringLiteral("0")},
                                                 {QStringLiteral("Y_Ri"), r->GoodsHeaderText(QStringLiteral("Top_Y_Ri"))},
                                                 {QStringLiteral("Yao_Ri"), r->GoodsHeaderText(QStringLiteral("Top_Y_Ri"))}});
        }
    });
}

// Takes things down in the reverse order of use: the window first, since it works with the rest,
// then the picker, whose function holds this object, then the client's connection, the server and
// last the database. It also runs after a failed test, so it must cope with whatever state that
// left.
void TestPoWindow::cleanup()
{
    delete m_window;
    GoodsPick::SetPickerOpener({});
    // The data module may be absent if init() failed early, so it is tested before its socket is
    // touched.
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

// Changes the address only. A test that swaps servers while a connection is open closes
// fm_data->Socket as well, because an open connection stays with the old server.
void TestPoWindow::pointAtServer(quint16 port)
{
    PointAtTestServer(*m_prog, port);
}

void TestPoWindow::login(const QString &user, const QString &name)
{
    SetTestClerk(user, name, Today());
}

// Flags in the order ADP EDP ZFP DLP SHP PRP JJ JE EXE DSP.
void TestPoWindow::grant(const QString &user, const QString &flags)
{
    // The map holds one entry for the user and one for each flag, under the names of the insert's
    // placeholders. flags needs ten characters, as at(i) must not run past the end.
    QVariantMap p{{QStringLiteral("bm"), user}};
    const QStringList names{QStringLiteral("ADP"), QStringLiteral("EDP"), QStringLiteral("ZFP"), QStringLiteral("DLP"),
                            QStringLiteral("SHP"), QStringLiteral("PRP"), QStringLiteral("JJ"),  QStringLiteral("JE"),
                            QStringLiteral("EXE"), QStringLiteral("DSP")};
    // The flag at position i belongs to names[i]. In "YYYYYYNYYY" the N stands at position 6 and
    // so takes away JJ alone; "NNNNNNYYYY" takes away the first six, ADP to PRP.
    for (int i = 0; i < names.size(); ++i)
        p.insert(names[i], QString(flags.at(i)));
    // The old row goes first, so that a second grant replaces the rights given in init() instead
    // of adding another row for the same user and window.
    db().Execute(QStringLiteral("delete from wwl_user1 where bm = :bm and F_ID = '4002'"), {{QStringLiteral("bm"), user}});
    db().Execute(QStringLiteral("insert into wwl_user1 (bm, F_ID, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, DSP) "
                                "values (:bm, '4002', :ADP, :EDP, :ZFP, :DLP, :SHP, :PRP, :JJ, :JE, :EXE, :DSP)"),
                 p);
}

// Tests put their orders and rights into the database before they call this, as the window comes
// up showing the first stored order. To open a second window, delete the first: m_window remembers
// only one.
TW_PO *TestPoWindow::openWindow()
{
    m_window = new TW_PO;
    m_window->resize(1000, 700);
    m_window->show();
    return m_window;
}

// Fills in what the selection lists would, names and codes both, because the save checks look at
// either: bumen, bbcnname and shbz are names, while ygid, sbid and fkid are codes. The number, the
// maker and the dates are left as SpeedButton1Click set them, so it has to be called after that
// click.
void TestPoWindow::fillHeader(TW_PO *w)
{
    w->SetHeaderText(QStringLiteral("mc"), QStringLiteral("华盛五金"));
    w->SetHeaderText(QStringLiteral("QGDX_BH"), QStringLiteral("GG24050001"));
    w->SetHeaderText(QStringLiteral("bumen"), QStringLiteral("采购部"));
    w->SetHeaderText(QStringLiteral("bm_bh"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("name"), QStringLiteral("王采购"));
    w->SetHeaderText(QStringLiteral("ygid"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("bbcnname"), QStringLiteral("人民币"));
    w->SetHeaderText(QStringLiteral("bbid"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("sbmc"), QStringLiteral("增值税"));
    w->SetHeaderText(QStringLiteral("sbid"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("sblv"), QStringLiteral("17"));
    w->SetHeaderText(QStringLiteral("fkbz"), QStringLiteral("月结30天"));
    w->SetHeaderText(QStringLiteral("fkid"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("shbz"), QStringLiteral("送货上门"));
    w->SetHeaderText(QStringLiteral("shid"), QStringLiteral("1000"));
}

// Writes straight to the tables, past the window and the server. No log entry arises from it,
// which is what lets tests count the log from 0.
QString TestPoWindow::insertOrder(const QString &no, const QString &maker, const QString &zt, const QString &zf,
                                  const QString &falt, const QString &date, int department)
{
    // The date goes into both C_Ri and Top_Y_Ri, so a search by either finds the order under the
    // same day. The note bz is not set and shows as empty.
    db().Execute(QStringLiteral("insert into P_CGD_Top (PO_NO, C_Ri, Top_Y_Ri, QGDX_BH, zdr_bh, ygid, bm_bh, bbid, "
                                "sbid, fkid, shid, zt, zf, Falt) values (:no, :d, :d, 'GG24050001', :maker, 1000, "
                                ":dep, 1000, 1000, 1000, 1000, :zt, :zf, :falt)"),
                 {{QStringLiteral("no"), no},
                  {QStringLiteral("d"), date},
                  {QStringLiteral("maker"), maker},
                  {QStringLiteral("dep"), department},
                  {QStringLiteral("zt"), zt},
                  {QStringLiteral("zf"), zf},
                  {QStringLiteral("falt"), falt}});
    // One line of 4 pieces at a price of 5 with no discount. Line counts in the tests start from
    // this single line.
    db().Execute(QStringLiteral("insert into P_CGD_Main (PO_NO, BM, shl, jj, zk, Jshlh) values (:no, 'G001', 4, 5, 0, 1)"),
                 {{QStringLiteral("no"), no}});
    return no;
}

// ------------------------------------------------------------ the main road

void TestPoWindow::registeredForTheMenu()
{
    // The class has to be registered before it can be looked up by name.
    RegisterPurchaseOrderForms();
    QVERIFY(FormClassRegistered(QStringLiteral("TW_PO")));
    QCOMPARE(FormClassKind(QStringLiteral("TW_PO")), std::optional<TFormKind>(TFormKind::MdiMax));
    // Shown, the window takes goods; closed, it no longer does.
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    // The cast gives both sides of the comparison the same type and turns the window's pointer
    // into that of its receiver part, which may be a different address.
    QCOMPARE(GoodsPick::Receiver(GoodsPick::PurchaseOrder), static_cast<TGoodsReceiver *>(w));
    w->SpeedButton12Click();
    QVERIFY(!GoodsPick::Receiver(GoodsPick::PurchaseOrder));
}

// Takes one order through add, save, audit, un-audit and edit. Each part builds on the state that
// the one before left in the window and the database, so the parts cannot be moved around.
void TestPoWindow::addSaveAuditFlow()
{
    // The last-used ids must be stored before the window is opened and an order added. The third
    // value under 400200 is left empty on purpose, so that the "50" found there at the end can
    // only have come from the save.
    WriteBaoBiaoConfig(QStringLiteral("1000"), QStringLiteral("1000"), QStringLiteral("1000"), QStringLiteral("4002"));
    WriteBaoBiaoConfig(QStringLiteral("1000"), QStringLiteral("1000"), QString(), QStringLiteral("400200"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
    QCOMPARE(w->windowTitle(), QStringLiteral("采购单(ID.4002)"));
    QCOMPARE(GoodsPick::Receiver(GoodsPick::PurchaseOrder), static_cast<TGoodsReceiver *>(w));
    // The database holds no orders yet, so the window opens empty and offers no save.
    QVERIFY(!w->IsEditing());
    QVERIFY(!w->SpeedButton5->isEnabled());
    QVERIFY(w->HeaderText(QStringLiteral("PO_NO")).isEmpty());

    w->SpeedButton1Click();
    QVERIFY(w->IsEditing());
    QVERIFY(w->SpeedButton5->isEnabled() && !w->SpeedButton1->isEnabled() && w->Panel2->isEnabled());
    // A placeholder stands in for the number until the save, because the real one is given out
    // only then.
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("自动编号"));
    QCOMPARE(w->HeaderText(QStringLiteral("ZdrName")), QStringLiteral("张三"));
    QCOMPARE(w->HeaderText(QStringLiteral("zdr_bh")), QStringLiteral("MG002"));
    QCOMPARE(w->HeaderText(QStringLiteral("C_Ri")), Today());
    QCOMPARE(w->HeaderText(QStringLiteral("Top_Y_Ri")), Today());
    QCOMPARE(w->HeaderText(QStringLiteral("Djin_Shl")), QStringLiteral("0"));
    QCOMPARE(w->HeaderText(QStringLiteral("SBFalt")), QStringLiteral("F"));
    // The last-used ids came back with their names.
    QCOMPARE(w->HeaderText(QStringLiteral("bbcnname")), QStringLiteral("人民币"));
    QCOMPARE(w->HeaderText(QStringLiteral("sbmc")), QStringLiteral("增值税"));
    QCOMPARE(w->HeaderText(QStringLiteral("sblv")), QStringLiteral("17"));
    QCOMPARE(w->HeaderText(QStringLiteral("name")), QStringLiteral("王采购"));
    QCOMPARE(w->HeaderText(QStringLiteral("fkbz")), QStringLiteral("月结30天"));
    QCOMPARE(w->HeaderText(QStringLiteral("shbz")), QStringLiteral("送货上门"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 0);

    // Only the supplier, the department, the note and a total are entered here; the other header
    // fields keep the last-used values checked above.
    w->SetHeaderText(QStringLiteral("mc"), QStringLiteral("华盛五金"));
    w->SetHeaderText(QStringLiteral("QGDX_BH"), QStringLiteral("GG24050001"));
    w->SetHeaderText(QStringLiteral("bumen"), QStringLiteral("采购部"));
    w->SetHeaderText(QStringLiteral("bm_bh"), QStringLiteral("1000"));
    w->SetHeaderText(QStringLiteral("bz"), QStringLiteral("第一张"));
    w->SetHeaderText(QStringLiteral("Djin_Shl"), QStringLiteral("50"));
    m_pickGoods = {QStringLiteral("G001"), QStringLiteral("G002")};
    w->SpeedButton13Click();
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 2);
    // The date was never typed into the line: the picker took it from the header.
    QCOMPARE(w->CD_CGD_Main->Value(1, QStringLiteral("Yao_Ri")).toString(), Today());
    // Quantity 10 at price 2 with 90 percent to pay gives 10 x 2 x 0.9 = 18.
    w->CD_CGD_Main->SetValue(0, QStringLiteral("shl"), 10);
    w->CD_CGD_Main->SetValue(0, QStringLiteral("jj"), 2);
    w->CD_CGD_Main->SetValue(0, QStringLiteral("zk"), 90);
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("jejs")).toDouble(), 18.0);
    // 23.4 is 10 x 2 x 1.17, the undiscounted 20 with 17 percent tax; with the discount it would
    // be 21.06. The comparison allows a tiny difference because 23.4 has no exact binary form.
    QVERIFY(qAbs(w->CD_CGD_Main->Value(0, QStringLiteral("HSjejs")).toDouble() - 23.4) < 1e-9);
    QCOMPARE(w->CD_CGD_Main->Value(1, QStringLiteral("Jshljs")).toDouble(), 12.0);   // 1 x Hdw 12

    // The recorder collects messages until it is cleared, so it is emptied before each step whose
    // messages are compared as a whole list.
    msgs.Clear();
    w->SpeedButton5Click();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("您增加的数据保存成功！")});
    // The first order of the day ends in 0001, as the database was empty. The head is computed
    // after the save and so fits the day on which the test runs.
    const QString no = TodayHead() + QStringLiteral("0001");
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), no);
    QVERIFY(!w->IsEditing());
    QVERIFY(w->SpeedButton1->isEnabled() && !w->SpeedButton5->isEnabled() && !w->Panel2->isEnabled());
    QCOMPARE(w->StatusText(), QStringLiteral("未审核"));
    // After the save the window shows the stored order, with both lines still there and the order
    // entered in the list that it walks through.
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 2);
    QCOMPARE(w->CDDJFindMtoD->RecordCount(), 1);

    // Read back.
    QCOMPARE(Scalar(db(), QStringLiteral("select bz from P_CGD_Top where PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toString(),
             QStringLiteral("第一张"));
    QCOMPARE(Scalar(db(), QStringLiteral("select Djin_Shl from P_CGD_Top where PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toDouble(),
             50.0);
    QCOMPARE(Scalar(db(), QStringLiteral("select C_Ri from P_CGD_Top where PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toString(),
             Today());
    QVERIFY(qAbs(Scalar(db(), QStringLiteral("select HSje from P_CGD_Main where PO_NO = :no and BM = 'G001'"),
                        {{QStringLiteral("no"), no}})
                     .toDouble()
                 - 23.4)
            < 1e-9);
    // The number is part of the condition, so this also proves that the log names the final number
    // and not the placeholder.
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from wwl_xtrj_log where jl = '增加 &A' and jhbh = :no"),
                   {{QStringLiteral("no"), no}}),
             1);
    QString v1, v2, v3;
    ReadBaoBiaoConfig(v1, v2, v3, QStringLiteral("400200"));
    QCOMPARE(v3, QStringLiteral("50"));

    // Audit and un-audit through the shared helpers.
    QVERIFY(w->ShenHeYes->isEnabled() && !w->ShenHeNo->isEnabled());
    // trigger() does nothing on a disabled action, so the check above that ShenHeYes is enabled
    // belongs to this step.
    w->ShenHeYes->trigger();
    // No condition is needed while the table holds a single order; the same goes for the short
    // queries below.
    QCOMPARE(Scalar(db(), QStringLiteral("select zt from P_CGD_Top")).toString(), QStringLiteral("Y"));
    QCOMPARE(w->StatusText(), QStringLiteral("已审核"));
    QVERIFY(!w->ShenHeYes->isEnabled() && w->ShenHeNo->isEnabled());
    msgs.Clear();
    w->SpeedButton2Click();
    // The refusal comes at the click on edit, before anything can be typed.
    QCOMPARE(msgs.Texts(), QStringList{AuditedRefusal(QStringLiteral("编辑"), no)});
    QVERIFY(!w->IsEditing());
    w->ShenHeNo->trigger();
    QCOMPARE(Scalar(db(), QStringLiteral("select zt from P_CGD_Top")).toString(), QStringLiteral("N"));
    QCOMPARE(w->StatusText(), QStringLiteral("未审核"));

    // Edit: the maker may; a line goes, the quantity changes.
    msgs.Clear();
    w->SpeedButton2Click();
    QVERIFY(w->IsEditing());
    // Records count from 0, so this is the second line, G002. The line left over is then record 0.
    w->CD_CGD_Main->SetRecNo(1);
    w->SpeedButton14Click();   // "请确认是否要删除？" answered Yes
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请确认是否要删除？")});
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    w->CD_CGD_Main->SetValue(0, QStringLiteral("shl"), 3);
    msgs.Clear();
    w->SpeedButton5Click();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("您编辑的数据保存成功！")});
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Main")), 1);
    QCOMPARE(Scalar(db(), QStringLiteral("select shl from P_CGD_Main")).toDouble(), 3.0);
    // An edited order keeps its number; only an add draws a new one.
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), no);
}

// An add that is cancelled must leave no trace: the window returns to the order shown before, with
// its single line, and nothing reaches the database.
void TestPoWindow::cancelAfterAddShowsTheOrderBefore()
{
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050001"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    w->SpeedButton1Click();
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 0);
    // A line is picked first, so that the cancel has something to throw away besides the header.
    w->SpeedButton13Click();
    w->SpeedButton6Click();
    QVERIFY(!w->IsEditing());
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050001"));
    QCOMPARE(w->HeaderText(QStringLiteral("mc")), QStringLiteral("华盛五金"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    QCOMPARE(w->StatusText(), QStringLiteral("未审核"));
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), 1);
}

// Each row names the one header field to blank and the message that it must bring. Supplier name
// and code share a message, so blanking either has to be noticed.
void TestPoWindow::saveChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("supplier name") << "mc" << "厂商名称不能为空,请选择。";
    QTest::newRow("supplier code") << "QGDX_BH" << "厂商名称不能为空,请选择。";
    QTest::newRow("buyer") << "ygid" << "采购人不能为空。";
    QTest::newRow("department") << "bumen" << "采购部门不能为空";
    QTest::newRow("currency") << "bbcnname" << "币别不能为空";
    QTest::newRow("tax") << "sbid" << "税别不能为空";
    QTest::newRow("payment") << "fkid" << "交易方式不能为空";
    QTest::newRow("shipping") << "shbz" << "交货方式不能为空";
    QTest::newRow("maker") << "zdr_bh" << "制单人不能为空。";
}

void TestPoWindow::saveChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, message);
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    fillHeader(w);
    // Two spaces and not an empty text: a field that holds only blanks has to count as empty.
    w->SetHeaderText(field, QStringLiteral("  "));
    w->SpeedButton5Click();
    // Exactly one message means that the save stops at the check that failed and asks nothing of
    // the server.
    QCOMPARE(msgs.Texts(), QStringList{message});
    QCOMPARE(msgs.Messages().first().caption, QStringLiteral("系统提示"));
    QVERIFY(w->IsEditing());
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), 0);
}

void TestPoWindow::taxInclusiveFlagIsSent()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    // Both passes use the same window. The add in the second pass starts from a fresh, unticked
    // box, so one click ticks it.
    for (bool checked : {false, true}) {
        w->SpeedButton1Click();
        fillHeader(w);
        if (checked)
            w->CheckSBFalt->click();
        QCOMPARE(w->EditDanJiaSB->text(), checked ? QStringLiteral("T") : QStringLiteral("F"));
        // No goods were picked: an order without lines is accepted by the save.
        w->SpeedButton5Click();
        QVERIFY(!w->IsEditing());
        QCOMPARE(Scalar(db(), QStringLiteral("select SBFalt from P_CGD_Top where PO_NO = :no"),
                        {{QStringLiteral("no"), w->HeaderText(QStringLiteral("PO_NO"))}})
                     .toString(),
                 checked ? QStringLiteral("T") : QStringLiteral("F"));
        // After the save the box shows the flag of the stored order, so this checks the way back
        // from the database too.
        QCOMPARE(w->CheckSBFalt->isChecked(), checked);
    }
}

void TestPoWindow::lineAmountsFollowTheRate()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    // Replaces the rate that the add has put in, so that the pick below meets an empty box.
    w->SetHeaderText(QStringLiteral("sblv"), QString());
    w->SpeedButton13Click();
    // An empty rate box becomes "0" and the amounts follow with a rate of 0.
    QCOMPARE(w->HeaderText(QStringLiteral("sblv")), QStringLiteral("0"));
    w->CD_CGD_Main->SetValue(0, QStringLiteral("shl"), 10);
    w->CD_CGD_Main->SetValue(0, QStringLiteral("jj"), 2);
    // No discount was entered on the line, and the amount is the plain 10 x 2 = 20. With a rate of
    // 0 the amount with tax is the same.
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("jejs")).toDouble(), 20.0);
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("HSjejs")).toDouble(), 20.0);
    // A new rate (typed or picked): the amounts follow.
    w->SetHeaderText(QStringLiteral("sblv"), QStringLiteral("17"));
    // The line is not touched after the rate changes, yet its amount follows: 20 x 1.17 = 23.4.
    QVERIFY(qAbs(w->CD_CGD_Main->Value(0, QStringLiteral("HSjejs")).toDouble() - 23.4) < 1e-9);
    // The footer sums the shown amounts; the typed totals stay as typed.
    const int col = w->DBGridEh1->ColumnByField(QStringLiteral("jejs"));
    QCOMPARE(w->DBGridEh1->FooterValue(col).toDouble(), 20.0);
    QCOMPARE(w->HeaderText(QStringLiteral("Hj_Je")), QStringLiteral("0"));
    // Calculated values are no changes of the line.
    QVERIFY(w->CD_CGD_Main->Value(0, QStringLiteral("je")).isNull());
}

// ------------------------------------------------------------ refusals

void TestPoWindow::refusalTexts_data()
{
    QTest::addColumn<QString>("zt");
    QTest::addColumn<QString>("zf");
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("text");   // %1: the number
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("icon");
    const int warn = QMessageBox::Warning, none = QMessageBox::NoIcon, q = QMessageBox::Question;
    QTest::newRow("edit audited") << "Y" << "N" << "MG002" << "MG002" << 2 << "此单已审核, 采购单编号为 %1 不能编辑。"
                                  << "系统提示" << warn;
    QTest::newRow("void audited") << "Y" << "N" << "MG002" << "MG002" << 3 << "此单已审核, 采购单编号为 %1 不能作废。"
                                  << "系统提示" << warn;
    // This order is not void either, yet the expected text speaks of the audit: that check comes
    // before the demand to void first.
    QTest::newRow("delete audited") << "Y" << "N" << "MG002" << "MG002" << 4
                                    << "此单已审核, 采购单编号为 %1 不能删除。" << "系统提示" << warn;
    QTest::newRow("edit void") << "N" << "Y" << "MG002" << "MG002" << 2 << "此单已作废, 采购单编号为 %1 不能编辑。"
                               << "系统提示" << warn;
    QTest::newRow("void void") << "N" << "Y" << "MG002" << "MG002" << 3 << "此单已作废, 采购单编号为 %1 不能作废。"
                               << "系统提示" << warn;
    QTest::newRow("delete not void") << "N" << "N" << "MG002" << "MG002" << 4 << "请先作废，后删除。谢谢！" << "提示"
                                     << none;
    QTest::newRow("edit other maker") << "N" << "N" << "MG003" << "MG002" << 2 << "您没有权限编辑, 采购单编号为 %1。"
                                      << "系统提示" << warn;
    QTest::newRow("void other maker") << "N" << "N" << "MG003" << "MG002" << 3 << "您没有权限作废, 采购单编号为 %1。"
                                      << "系统提示" << warn;
    // The order is void already, so the demand to void before deleting cannot hide the missing
    // right.
    QTest::newRow("delete other maker") << "N" << "Y" << "MG003" << "MG002" << 4
                                        << "您没有权限删除, 采购单编号为 %1。" << "提示" << warn;
    // For the supervisor MG417 another maker's order brings the confirming question instead of a
    // refusal.
    QTest::newRow("supervisor voids another's") << "N" << "N" << "MG003" << "MG417" << 3
                                                << "确定要作废, 采购单编号为 %1 这条记录吗？一旦作废将无法恢复。"
                                                << "提示" << q;
    QTest::newRow("supervisor deletes another's") << "N" << "Y" << "MG003" << "MG417" << 4
                                                  << "确定要删除, 采购单编号为 %1 这条记录吗？一旦删除将无法恢复。"
                                                  << "提示" << q;
}

void TestPoWindow::refusalTexts()
{
    QFETCH(QString, zt);
    QFETCH(QString, zf);
    QFETCH(QString, maker);
    QFETCH(QString, user);
    QFETCH(int, action);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, icon);
    const QString no = insertOrder(QStringLiteral("PO24050001"), maker, zt, zf);
    login(user);
    // The server checks its own login, so its credentials have to change together with the clerk
    // at the window.
    if (user == QLatin1String("MG417"))
        fm_data->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
    // The whole table is taken as text, so that the comparison at the end notices a change in any
    // column.
    const QString before = Dump(db(), QStringLiteral("P_CGD_Top"));
    // Set before the click, because the answer is needed while the question is open. With No, the
    // supervisor's rows end without a change, just like the refusals.
    msgs.Answer(QMessageBox::No);
    switch (action) {
    case 2: w->SpeedButton2Click(); break;
    case 3: w->SpeedButton3Click(); break;
    case 4: w->SpeedButton4Click(); break;
    }
    // The text about voiding first holds no %1, and arg() on a text without a place for the number
    // would only give a warning.
    QCOMPARE(msgs.Texts(), QStringList{text.contains(QLatin1String("%1")) ? text.arg(no) : text});
    QCOMPARE(msgs.Messages().first().caption, caption);
    QCOMPARE(int(msgs.Messages().first().icon), icon);
    QVERIFY(!w->IsEditing());
    QCOMPARE(Dump(db(), QStringLiteral("P_CGD_Top")), before);
}

void TestPoWindow::noRecordTexts()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton2Click();
    w->SpeedButton3Click();
    w->SpeedButton4Click();
    // The texts come in the order of the clicks, one for each, so no button stays silent and none
    // asks a question about a missing order.
    QCOMPARE(msgs.Texts(), (QStringList{QStringLiteral("没有您要编辑的记录"), QStringLiteral("没有您要作废的记录"),
                                        QStringLiteral("没有您要删除记录")}));
    // Un-audit with nothing shown does nothing; the audit menu starts disabled.
    QVERIFY(!w->ShenHeYes->isEnabled() && !w->ShenHeNo->isEnabled());
}

void TestPoWindow::noRightRefuses()
{
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    // Takes away the first six rights and leaves the rest. It has to be done before the window is
    // opened.
    grant(QStringLiteral("MG002"), QStringLiteral("NNNNNNYYYY"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    // Real clicks on the buttons, not calls of the handlers: click() does nothing on a disabled
    // button, so six messages also prove that the buttons stay enabled and explain the refusal.
    for (QToolButton *b : {w->SpeedButton1, w->SpeedButton2, w->SpeedButton3, w->SpeedButton4, w->SpeedButton10,
                           w->SpeedButton11})
        b->click();
    QCOMPARE(msgs.Texts(), QStringList(6, NoRightMsg));
    QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);
    QVERIFY(!w->IsEditing());
}

// The order of the steps is a rule of the program: an order that is not void cannot be deleted.
void TestPoWindow::voidThenDeleteThroughTheWindow()
{
    const QString no = insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton3Click();   // confirmed with Yes
    QCOMPARE(msgs.Texts(), (QStringList{ConfirmText(QStringLiteral("作废"), no), QStringLiteral("您提交的数据处理完毕！")}));
    QCOMPARE(Scalar(db(), QStringLiteral("select zf from P_CGD_Top")).toString(), QStringLiteral("Y"));
    QCOMPARE(w->StatusText(), QStringLiteral("已作废"));
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from wwl_xtrj_log where jl = '作废 &Z'")), 1);
    msgs.Clear();
    w->SpeedButton4Click();
    QCOMPARE(msgs.Texts(), (QStringList{ConfirmText(QStringLiteral("删除"), no), QStringLiteral("数据删除成功！")}));
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), 0);
    // The lines go together with the header; none is left behind without its order.
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Main")), 0);
    // The deleted order was the only one, so the window is left with no order, no lines, no status
    // and an empty list.
    QVERIFY(w->CD_CGD_top->IsEmpty());
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 0);
    QVERIFY(w->StatusText().isEmpty());
    QCOMPARE(w->CDDJFindMtoD->RecordCount(), 0);
}

void TestPoWindow::unauditOfSettledOrderIsRefused()
{
    // Audited and settled together: only an audited order offers the un-audit, and being settled
    // is what forbids it.
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"), QStringLiteral("Y"), QStringLiteral("N"),
                QStringLiteral("T"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    QVERIFY(w->CheckFalt->isChecked());
    w->ShenHeNo->trigger();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("次单已结清，不能反审核，谢谢！")});
    QCOMPARE(Scalar(db(), QStringLiteral("select zt from P_CGD_Top")).toString(), QStringLiteral("Y"));
}

// ------------------------------------------------------------ a server that refuses, is busy or goes away

void TestPoWindow::serverRefusalKeepsWhatWasTyped()
{
    const QString no = insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton2Click();
    QVERIFY(w->IsEditing());
    w->SetHeaderText(QStringLiteral("bz"), QStringLiteral("改过的备注"));
    w->CD_CGD_Main->SetValue(0, QStringLiteral("shl"), 99);
    // Another workstation audits the order meanwhile.
    db().Execute(QStringLiteral("update P_CGD_Top set zt = 'Y'"));
    // Taken after the outside change, so that the later comparison covers the save alone.
    const QString before = Dump(db(), QStringLiteral("P_CGD_Top")) + Dump(db(), QStringLiteral("P_CGD_Main"));
    msgs.Clear();
    w->SpeedButton5Click();
    QCOMPARE(msgs.Texts(), QStringList{RefusedText + QStringLiteral("\n") + AuditedRefusal(QStringLiteral("编辑"), no)});
    QCOMPARE(msgs.Messages().first().caption, QStringLiteral("提示"));
    // Refused is never saved: the database is as it was, the window still edits what was typed.
    QCOMPARE(Dump(db(), QStringLiteral("P_CGD_Top")) + Dump(db(), QStringLiteral("P_CGD_Main")), before);
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), no);
    QCOMPARE(w->HeaderText(QStringLiteral("bz")), QStringLiteral("改过的备注"));
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("shl")).toInt(), 99);
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from wwl_xtrj_log")), 0);
    // Cancel goes back to the stored order.
    w->SpeedButton6Click();
    QVERIFY(!w->IsEditing());
    // insertOrder() stored no note, so an empty box shows that the typed note was replaced by the
    // stored order.
    QVERIFY(w->HeaderText(QStringLiteral("bz")).isEmpty());
}

void TestPoWindow::busyServerKeepsWhatWasTyped()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    fillHeader(w);
    w->SpeedButton13Click();

    // Another client's save runs (held at the database's write lock).
    const quint16 port = m_server->Port();
    // A connection with a name of its own, apart from the program's. While its transaction is
    // open, the other client's save cannot write and stays unfinished inside the server.
    TADOConnection lock(QStringLiteral("tst_po_window_lock"), m_prog->DatabaseFile());
    lock.BeginTrans();
    std::atomic<bool> done{false};
    // The other save needs its own thread because its call does not return until the lock is
    // released. The exception is caught inside, as one that leaves a thread ends the process.
    std::jthread other([&] {
        try {
            TSocketConnection c;
            c.SetAddress(QStringLiteral("127.0.0.1"));
            c.SetPort(port);
            c.Open();
            c.Hello(QStringLiteral("MG003"), QStringLiteral("pw"));
            QVariantList args = SaveArgs(TDocAction::Add, Header(PurchaseOrder::Placeholder, QStringLiteral("MG003")),
                                         {Line("G003", 1, 1)});
            c.Call(SaveMethod, args);
        } catch (const TDbError &) {
        }
        done = true;
    });
    // A third client asks the busy question until the answer is yes. Only then is it certain that
    // the other save has reached the server and the window's own save will meet it.
    TSocketConnection probe;
    probe.SetAddress(QStringLiteral("127.0.0.1"));
    probe.SetPort(port);
    probe.Open();
    probe.Hello(QStringLiteral("MG003"), QStringLiteral("pw"));
    QElapsedTimer t;
    t.start();
    bool busy = false;
    while (!busy && t.elapsed() < 10000) {
        // Made anew in each round, because the call puts the answer into the same list that
        // carried the question.
        QVariantList top{QString(), QString()};
        probe.Call(BusyMethod, top);
        busy = IsBusyAnswer(top);
        if (!busy)
            QThread::msleep(5);
    }
    msgs.Clear();
    w->SpeedButton5Click();
    // The texts are kept and the checks wait until the lock is gone and the thread has ended: a
    // failed check returns at once and would leave the other save waiting for the lock.
    const QStringList seen = msgs.Texts();
    lock.RollbackTrans();
    // Waits until the other client's order is stored and has taken number 0001. This is why the
    // window's order gets 0002 below and two orders are counted.
    other.join();

    QVERIFY(busy);
    QCOMPARE(seen, QStringList{BusyText});
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("自动编号"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    // Later the same order goes through, with the next number.
    msgs.Clear();
    w->SpeedButton5Click();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("您增加的数据保存成功！")});
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), TodayHead() + QStringLiteral("0002"));
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), 2);
}

void TestPoWindow::serverGoneMidSave()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    fillHeader(w);
    w->SetHeaderText(QStringLiteral("bz"), QStringLiteral("打了很多字"));
    w->SpeedButton13Click();

    // A server that answers the hello and the busy question, then goes away
    // in the middle of the save.
    TFakeServer fake({});
    // A connection that is still open to the real server would be used for the save, so it is
    // closed to force a new one to the fake.
    fm_data->Socket->Close();
    pointAtServer(fake.Port());

    msgs.Clear();
    w->SpeedButton5Click();
    // Waits for the server's thread to end, after which the flag is final.
    fake.Join();
    QVERIFY(fake.SawSave());
    QCOMPARE(msgs.Messages().size(), 1);
    // What cannot be reached and that the save's result is not known, in the
    // program's words; the connection's own words only under the details.
    QVERIFY2(msgs.Texts().first().startsWith(Answer::AppServerUnreachedText), qPrintable(msgs.Texts().first()));
    QVERIFY2(msgs.Texts().first().contains(Answer::UnknownResultText), qPrintable(msgs.Texts().first()));
    QVERIFY2(msgs.Messages().first().details.contains(QStringLiteral("应用服务器已断开")),
             qPrintable(msgs.Messages().first().details));
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("自动编号"));
    QCOMPARE(w->HeaderText(QStringLiteral("bz")), QStringLiteral("打了很多字"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    // The fake server stores nothing and the real one was never asked.
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), 0);

    // Back to the real server: the same order is saved.
    pointAtServer(m_server->Port());
    msgs.Clear();
    w->SpeedButton5Click();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("您增加的数据保存成功！")});
    QCOMPARE(Scalar(db(), QStringLiteral("select bz from P_CGD_Top")).toString(), QStringLiteral("打了很多字"));
}

// The note travels as value 43 of the save's answer. "T" stands for busy, an empty note for a
// refusal without a reason, and any other text is shown as the reason under the refusal.
void TestPoWindow::unsavedAnswers_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");
    QTest::newRow("busy after all (the question and the save crossed)") << "T" << BusyText;
    QTest::newRow("refused without a reason") << "" << RefusedText;
    QTest::newRow("refused with a reason") << "此单已作废" << RefusedText + QStringLiteral("\n此单已作废");
}

void TestPoWindow::unsavedAnswers()
{
    QFETCH(QString, note);
    QFETCH(QString, message);
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    fillHeader(w);
    w->SpeedButton13Click();
    // The first value of the answer stays empty in every row; only the note differs.
    TFakeServer fake(std::pair{QString(), note});
    fm_data->Socket->Close();
    pointAtServer(fake.Port());
    msgs.Clear();
    w->SpeedButton5Click();
    // The fake waits up to two seconds for the client to hang up, so closing first lets the join
    // return without that delay.
    fm_data->Socket->Close();
    fake.Join();
    QVERIFY(fake.SawSave());
    QCOMPARE(msgs.Texts(), QStringList{message});
    QVERIFY(w->IsEditing());
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("自动编号"));
    QCOMPARE(w->CD_CGD_Main->RecordCount(), 1);
    // The window must not write a log entry of its own for a save that was not carried out.
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from wwl_xtrj_log")), 0);
}

// Column stored is the number of orders, and as each order has one line also the number of lines,
// that the database holds afterwards.
void TestPoWindow::closeWhileEditing_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("stored");
    QTest::newRow("save") << QMessageBox::Yes << true << 1;
    QTest::newRow("discard") << QMessageBox::No << true << 0;
    QTest::newRow("stay") << QMessageBox::Cancel << false << 0;
}

void TestPoWindow::closeWhileEditing()
{
    // An order being added asks before the window closes: save, discard or stay.
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, closes);
    QFETCH(int, stored);
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    fillHeader(w);
    w->SpeedButton13Click();
    msgs.Clear();
    msgs.Answer(answer);
    CloseFormWindow(w);
    // Only the first message is compared, because answering Yes goes on to save and may bring
    // further ones. value(0) gives an empty text if there was none, so the check fails cleanly.
    QCOMPARE(msgs.Texts().value(0), QStringLiteral("数据已修改但尚未保存，是否保存？"));
    // Closing and leaving the edit go together: a window that stays open must still be editing.
    QCOMPARE(w->isVisible(), !closes);
    QCOMPARE(w->IsEditing(), !closes);
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Top")), stored);
    QCOMPARE(Count(db(), QStringLiteral("select count(*) from P_CGD_Main")), stored);
}

// ------------------------------------------------------------ browsing and finding

void TestPoWindow::printing()
{
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    QList<Report::JobKind> kinds;
    QStringList templates;
    // The hook receives the print jobs in place of a preview or a printer and reports success. It
    // refers to the two local lists, so it is taken off before the test ends.
    SetReportOutputHook([&](const Report::Job &job) {
        kinds << job.kind;
        templates << QFileInfo(job.templatePath).fileName();
        return true;
    });
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->NPrBClick();
    // The supplier's row is what the print's extra dataset holds.
    QCOMPARE(fm_data->QueryPrintOther->AsString(QStringLiteral("mc")), QStringLiteral("华盛五金"));
    w->NPrAClick();
    w->NPrCClick();
    // The two previews are silent; only the real print reports that it is done.
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("打印成功！")});
    w->NPrDClick();   // not the supervisor
    QCOMPARE(msgs.Texts().last(), NoRightMsg);
    // The list is in the order of the clicks B, A, C. The refused fourth click has added no job.
    QCOMPARE(kinds, (QList<Report::JobKind>{Report::JobKind::Preview, Report::JobKind::Preview, Report::JobKind::Print}));
    QCOMPARE(templates, (QStringList{QStringLiteral("400201.rls"), QStringLiteral("4002.rls"), QStringLiteral("4002.rls")}));
    // The change of rights below needs a new window, which shows its columns according to them
    // from the start.
    delete m_window;

    // Without the right to see prices the priced preview is refused.
    LoginState().RightJJ = QStringLiteral("N");
    grant(QStringLiteral("MG002"), QStringLiteral("YYYYYYNYYY"));
    msgs.Clear();
    kinds.clear();
    w = openWindow();
    // Without the right the price column is hidden as well, not only the print refused.
    QVERIFY(!w->DBGridEh1->ColumnShown(w->DBGridEh1->ColumnByField(QStringLiteral("jj"))));
    w->NPrAClick();
    QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("您没有这个打印权限(含有单价或金额)，请联系管理员。")});
    QVERIFY(kinds.isEmpty());
    SetReportOutputHook({});
}

void TestPoWindow::lineEditsTakeOnlyTheirKind()
{
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    w->SpeedButton1Click();
    w->SpeedButton13Click();
    TDBGridEh *g = w->DBGridEh1;
    // The grid's column number and the model's are not taken to be equal, so ModelColumn
    // translates between them.
    const QModelIndex shl = g->model()->index(0, g->ModelColumn(g->ColumnByField(QStringLiteral("shl"))));
    // setData() returns false for a refused entry. The text here is a number written in words,
    // which the quantity column must not take.
    QVERIFY(!g->model()->setData(shl, QStringLiteral("十个"), Qt::EditRole));
    QVERIFY(g->model()->setData(shl, QStringLiteral("12.5"), Qt::EditRole));
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("shl")).toDouble(), 12.5);
    const QModelIndex date = g->model()->index(0, g->ModelColumn(g->ColumnByField(QStringLiteral("Yao_Ri"))));
    QVERIFY(!g->model()->setData(date, QStringLiteral("明天"), Qt::EditRole));
    QVERIFY(g->model()->setData(date, QStringLiteral("2024-06-01"), Qt::EditRole));
    // Columns the window fills are never typed in.
    const QModelIndex code = g->model()->index(0, g->ModelColumn(g->ColumnByField(QStringLiteral("BM"))));
    // Either way of refusing is accepted: the cell cannot be edited at all, or the model turns the
    // value down. The next line then checks that the code is unchanged.
    QVERIFY(!(g->model()->flags(code) & Qt::ItemIsEditable) || !g->model()->setData(code, QStringLiteral("X"), Qt::EditRole));
    QCOMPARE(w->CD_CGD_Main->Value(0, QStringLiteral("BM")).toString(), QStringLiteral("G001"));
    // Browsing: nothing is typed in.
    w->SpeedButton6Click();
    w->SpeedButton15Click();
    QVERIFY(w->CD_CGD_Main->ReadOnly());
}

// The buttons are told apart by what they do to the list: 8 goes forward, 9 goes back and 15 jumps
// to the first order.
void TestPoWindow::browseListWalks()
{
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"));
    insertOrder(QStringLiteral("PO24050002"), QStringLiteral("MG002"));
    insertOrder(QStringLiteral("PO24050003"), QStringLiteral("MG002"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050001"));
    QCOMPARE(w->CDDJFindMtoD->RecordCount(), 3);
    w->SpeedButton8Click();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050002"));
    w->SpeedButton8Click();
    w->SpeedButton8Click();   // at the end: the same order again
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050003"));
    w->SpeedButton9Click();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050002"));
    w->SpeedButton15Click();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050001"));
}

// The four orders differ in audit, void and settled flags, date and department, so that each
// filter has its own expected set. A filter that looked at the wrong column would list different
// numbers.
void TestPoWindow::findDialog()
{
    insertOrder(QStringLiteral("PO24050001"), QStringLiteral("MG002"), QStringLiteral("Y"), QStringLiteral("N"),
                QStringLiteral("T"), QStringLiteral("2024-05-01"));
    insertOrder(QStringLiteral("PO24050002"), QStringLiteral("MG002"), QStringLiteral("N"), QStringLiteral("N"),
                QStringLiteral("F"), Today(), 1001);
    insertOrder(QStringLiteral("PO24050003"), QStringLiteral("MG002"), QStringLiteral("N"), QStringLiteral("Y"),
                QStringLiteral("T"), Today() + QStringLiteral(" 16:30:00"));
    insertOrder(QStringLiteral("PO24050004"), QStringLiteral("MG002"), QStringLiteral("Y"), QStringLiteral("N"),
                QStringLiteral("F"), QStringLiteral("2024-04-30"));
    TMessageRecorder msgs;
    TW_PO *w = openWindow();
    // The dialog gets the window because it has no list of its own: it fills the window's
    // CDDJFindMtoD, which is where the results are read below.
    auto *f = new TW_F_C(w);
    f->show();
    QCOMPARE(f->windowTitle(), QStringLiteral("查找采购单(共4笔)"));
    QCOMPARE(f->DateTimePicker1->date(), QDate::currentDate());
    QCOMPARE(f->ComTitle6->count(), 5);

    // Sorted, so that the comparisons depend on which orders are listed and not on their sequence.
    auto listed = [w] {
        QStringList l;
        for (int r = 0; r < w->CDDJFindMtoD->RecordCount(); ++r)
            l << w->CDDJFindMtoD->Value(r, QStringLiteral("PO_NO")).toString();
        l.sort();
        return l;
    };
    f->RadioButton5->click();   // 已结清, whatever the other flags
    // PO24050001 is audited and PO24050003 is void; both are listed because both are settled.
    QCOMPARE(listed(), (QStringList{QStringLiteral("PO24050001"), QStringLiteral("PO24050003")}));
    QCOMPARE(f->windowTitle(), QStringLiteral("查找采购单(共2笔)"));
    // A search that finds something also loads the first order of its result into the window.
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), w->CDDJFindMtoD->Value(0, QStringLiteral("PO_NO")).toString());
    f->RadioButton2->click();   // 未审核: neither audited nor void
    QCOMPARE(listed(), QStringList{QStringLiteral("PO24050002")});
    f->RadioButton1->click();
    QCOMPARE(listed(), (QStringList{QStringLiteral("PO24050001"), QStringLiteral("PO24050004")}));
    f->RadioButton3->click();
    QCOMPARE(listed(), QStringList{QStringLiteral("PO24050003")});

    // Today's orders, the whole of today.
    f->BtnDate->click();
    // PO24050003 carries the time 16:30:00, so comparing for the bare date alone would miss it.
    QCOMPARE(listed(), (QStringList{QStringLiteral("PO24050002"), QStringLiteral("PO24050003")}));

    // The department column names the department table's bm.
    f->ComTitle6->setCurrentIndex(f->ComTitle6->findText(QStringLiteral("采购部门")));
    f->Edit1->setText(QStringLiteral("生产"));
    f->BtnField->click();
    QCOMPARE(listed(), QStringList{QStringLiteral("PO24050002")});
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050002"));
    // Wildcards and quotes in the text are searched as they stand.
    f->ComTitle6->setCurrentIndex(0);
    // Taken as a pattern or as part of the statement, this text would match every order. An empty
    // result shows that it is only compared as text.
    f->Edit1->setText(QStringLiteral("%' or '1'='1"));
    f->BtnField->click();
    QCOMPARE(listed(), QStringList());
    QCOMPARE(f->windowTitle(), QStringLiteral("查找采购单(共0笔)"));
    // Nothing found: the order behind stays as it was.
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), QStringLiteral("PO24050002"));
    // An empty box lists every order.
    f->Edit1->clear();
    f->BtnField->click();
    // Each search starts from all orders and not from the last result, which was empty here.
    QCOMPARE(listed().size(), 4);
    // The text stands in the middle of each of the four numbers, as in PO24-0500-01, so a part of
    // a value is enough for a match.
    f->Edit1->setText(QStringLiteral("0500"));
    f->BtnField->click();
    QCOMPARE(listed().size(), 4);
    // A click on a row loads that order.
    w->CDDJFindMtoD->SetRecNo(2);
    w->LoadListedDoc();
    QCOMPARE(w->HeaderText(QStringLiteral("PO_NO")), w->CDDJFindMtoD->Value(2, QStringLiteral("PO_NO")).toString());
    // None of the searches, not even the one without a result, may open a message box.
    QVERIFY(msgs.Messages().isEmpty());
    f->BtnQuit->click();
}

// Supplies main() with an application object, which the widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestPoWindow)
#include "tst_po_window.moc"
