// The purchase order's save values and its two server methods, against an
// application server in-process: the 43 values, save, edit, void and delete
// read back from the database, the refusal rules, numbering, the busy flag
// with two clients, and saves that fail or lose their client half-way.

#include "appserver.h"
#include "potestutil.h"
#include "testsupport.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "purchasing/engine/postingengine.h"
#include "purchasing/po/podoc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <thread>

using namespace PurchaseOrder;
using namespace PoTest;

class TestPoServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    // the 43 values
    void packing_data();
    void packing();
    void packingDeleteSendsOnlyTheKey();
    void answers_data();
    void answers();
    void saveResults_data();
    void saveResults();
    void lineAmounts_data();
    void lineAmounts();

    // the server
    void addStoresHeaderAndLines();
    void editReplacesHeaderAndLines();
    void listsComeInNumberOrder();
    void voidThenDelete();
    void refusals_data();
    void refusals();
    void numbering_data();
    void numbering();
    void badValuesAreRefused_data();
    void badValuesAreRefused();
    void idsReadOrRefusedByCaption_data();
    void idsReadOrRefusedByCaption();
    void openBracketRefusesSave();
    void sourceLinesAsPicked_data();
    void sourceLinesAsPicked();
    void takesCountOnTheOrderLines();
    void growingTakeCheckedUnderTheLock();
    void receiptBesideTheTakes();

    // two clients, failures
    void busyWhileAnotherSaveRuns();
    void failureInsideTheSaveLeavesNothing();
    void failedEditKeepsTheOrder();
    void clientDroppedMidRequestLeavesNothing();
    void clientGoneAfterSendingGetsAWholeOrder();

private:
    std::unique_ptr<TSocketConnection> client(const QString &user = QStringLiteral("MG002"));
    QVariantList save(TSocketConnection &c, QVariantList args);
    bool busy(TSocketConnection &c);
    QString addOrder(TSocketConnection &c, const QList<QVariantMap> &lines = {Line("G001", 10, 2)});
    bool waitFor(const std::function<bool()> &condition, int ms = 10000);

    QTemporaryDir m_templateDir;
    QString m_template;
    QString m_pgLocation;   // this case's database on the PostgreSQL run
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TADOConnection> m_db;
    std::unique_ptr<TAppServer> m_server;
};

void TestPoServer::initTestCase()
{
    QVERIFY(m_templateDir.isValid());
    if (TestDb::Postgres())
        return;   // each case gets a database of its own on the cluster, seeded in init()
    m_template = m_templateDir.filePath(QStringLiteral("template.db"));
    QFile f(m_template);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    TADOConnection conn(QStringLiteral("tst_po_template"), m_template);
    Schema::Create(conn);
    Seed(conn);
    conn.Close();
}

void TestPoServer::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QString file = m_dir->filePath(QStringLiteral("ZuvoMD.db"));
    static int n = 0;
    if (TestDb::Postgres()) {
        file = m_pgLocation = TestDb::CreatePg(true);
        TADOConnection conn(QStringLiteral("tst_po_seed_%1").arg(n), file);
        Seed(conn);
        conn.Close();
    } else {
        QVERIFY(QFile::copy(m_template, file));
    }
    m_db = std::make_unique<TADOConnection>(QStringLiteral("tst_po_server_%1").arg(++n), file);
    m_server = std::make_unique<TAppServer>(file);
    QVERIFY2(m_server->Listen(QHostAddress::LocalHost, 0), qPrintable(m_server->ErrorString()));
}

void TestPoServer::cleanup()
{
    if (m_db)
        m_db->RollbackTrans();
    m_server.reset();
    m_db.reset();
    m_dir.reset();
    if (!m_pgLocation.isEmpty())
        TestDb::DropPg(m_pgLocation);
    m_pgLocation.clear();
}

std::unique_ptr<TSocketConnection> TestPoServer::client(const QString &user)
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetAddress(QStringLiteral("127.0.0.1"));
    c->SetPort(m_server->Port());
    c->Open();
    c->Hello(user, QStringLiteral("pw"));
    return c;
}

QVariantList TestPoServer::save(TSocketConnection &c, QVariantList args)
{
    // As a window that shows the order as stored now: its change mark goes with the action.
    if (args.size() > 43 && args[43].toString().isEmpty() && args[0].toInt() != 1)
        args[43] = RowMark::Stored(*m_db, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), args[22].toString());
    c.Call(SaveMethod, args);
    return args;
}

bool TestPoServer::busy(TSocketConnection &c)
{
    QVariantList top{QString(), QString()};
    c.Call(BusyMethod, top);
    return IsBusyAnswer(top);
}

QString TestPoServer::addOrder(TSocketConnection &c, const QList<QVariantMap> &lines)
{
    const TSaveResult a = ReadSaveAnswer(save(c, SaveArgs(TDocAction::Add, Header(), lines)));
    if (a.kind != TSaveResult::Done)
        qWarning() << "add refused:" << a.reason;
    return a.docNo;
}

bool TestPoServer::waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// ------------------------------------------------------------ the 43 values

void TestPoServer::packing_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("lines");
    for (int action : {1, 2, 3})
        for (int lines : {0, 1, 3})
            QTest::addRow("action %d, %d lines", action, lines) << action << lines;
}

void TestPoServer::packing()
{
    QFETCH(int, action);
    QFETCH(int, lines);
    QList<QVariantMap> rows;
    const char *codes[] = {"G001", "G002", "G003"};
    for (int i = 0; i < lines; ++i)
        rows << Line(QLatin1String(codes[i]), i + 1, 10 * (i + 1), 1.5 * (i + 1));
    const QVariantList args = SaveArgs(TDocAction(action), Header(QStringLiteral("PO24050007")), rows);

    QCOMPARE(args.size(), 47);
    QCOMPARE(args[0].toInt(), action);
    QCOMPARE(args[1].toString(), QStringLiteral("P_CGD_Top"));
    QCOMPARE(args[2].toString(), QStringLiteral("PO_NO"));
    QCOMPARE(args[3].toString(), QStringLiteral("PO"));
    // Every line value is an array of one element per line and an empty last one.
    for (int n : {5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 21, 22, 46, 47}) {
        QCOMPARE(args[n - 1].typeId(), QMetaType::QVariantList);
        const QVariantList a = args[n - 1].toList();
        QCOMPARE(a.size(), lines + 1);
        QVERIFY2(a.last().isNull(), qPrintable(QString::number(n)));
    }
    for (int i = 0; i < lines; ++i) {
        QCOMPARE(args[4].toList()[i].toString(), QLatin1String(codes[i]));   // BM
        QCOMPARE(args[9].toList()[i].toDouble(), double(i + 1));            // shl
        QCOMPARE(args[10].toList()[i].toDouble(), 10.0 * (i + 1));          // jj
        QCOMPARE(args[6].toList()[i].toDouble(), 1.5 * (i + 1));            // HSjejs
        QVERIFY(args[12].toList()[i].isNull());                             // Qing_SHL: empty for NULL
    }
    QVERIFY(args[7].isNull());                                   // 8 always empty
    QCOMPARE(args[16].toString(), QStringLiteral("234"));       // 17 Hj_HSJe
    QCOMPARE(args[22].toString(), QStringLiteral("PO24050007")); // 23
    QCOMPARE(args[23].toDate(), QDate(2024, 5, 15));            // 24 the order date as a date
    QCOMPARE(args[24].toString(), QStringLiteral("1000"));      // 25 shid
    QCOMPARE(args[25].toString(), QStringLiteral("GG24050001")); // 26 supplier
    QCOMPARE(args[28].toString(), QStringLiteral("MG002"));     // 29 maker
    QCOMPARE(args[32].toString(), QStringLiteral("2024-05-30")); // 33 required date text
    QCOMPARE(args[38].toString(), QStringLiteral("F"));         // 39 tax-inclusive flag
    QCOMPARE(args[39].toString(), QStringLiteral("1000"));      // 40 fkid
    QCOMPARE(args[40].toString(), QStringLiteral("200"));       // 41 Hj_Je
    QVERIFY(args[41].toString().isEmpty());                     // 42 out
    QVERIFY(args[42].toString().isEmpty());                     // 43 empty
}

void TestPoServer::packingDeleteSendsOnlyTheKey()
{
    const QVariantList args = SaveArgs(TDocAction::Delete, Header(QStringLiteral("PO24050007")),
                                       {Line("G001", 1, 1), Line("G002", 2, 2)});
    QCOMPARE(args.size(), 47);
    QCOMPARE(args[0].toInt(), 4);
    QCOMPARE(args[22].toString(), QStringLiteral("PO24050007"));
    for (int i = 4; i < 47; ++i)
        if (i != 22)
            QVERIFY2(args[i].isNull() || args[i].toString().isEmpty(), qPrintable(QString::number(i + 1)));
}

void TestPoServer::answers_data()
{
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<QVariant>("note");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::newRow("saved") << QVariant(QStringLiteral("PO24050001")) << QVariant(QString()) << int(TSaveResult::Done) << QString();
    // No number and no reason: the server did not do it, a failure without words.
    QTest::newRow("no number, no reason") << QVariant(QString()) << QVariant() << int(TSaveResult::Failed) << QString();
    QTest::newRow("refused") << QVariant(QString()) << QVariant(QStringLiteral("请先作废，后删除。谢谢！"))
                             << int(TSaveResult::Refused) << QStringLiteral("请先作废，后删除。谢谢！");
    QTest::newRow("busy") << QVariant(QString()) << QVariant(QStringLiteral("T")) << int(TSaveResult::Busy) << QString();
    QTest::newRow("blank number is no number") << QVariant(QStringLiteral("  ")) << QVariant() << int(TSaveResult::Failed)
                                               << QString();
    QTest::newRow("the database's words: a failure, its cause")
        << QVariant(QString()) << QVariant(QStringLiteral("\nUNIQUE constraint failed")) << int(TSaveResult::Failed)
        << QStringLiteral("UNIQUE constraint failed");
}

void TestPoServer::answers()
{
    QFETCH(QVariant, number);
    QFETCH(QVariant, note);
    QFETCH(int, outcome);
    QFETCH(QString, reason);
    QVariantList args(44);
    args[41] = number;
    args[42] = note;
    const TSaveResult a = ReadSaveAnswer(args);
    QCOMPARE(int(a.kind), outcome);
    QCOMPARE(a.reason, reason);
    // A short answer (a server that sent less) is never a save.
    QCOMPARE(int(ReadSaveAnswer({}).kind), int(TSaveResult::Failed));
}

// The one answer of a save sent through SendSave, for everything that can
// happen on the way: saved, refused with the server's reason, busy, and no
// answer at all (the connection lost), which is a failure with the connection's
// words as its cause and never taken as saved.
void TestPoServer::saveResults_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");   // what the reason holds ("" : none)
    QTest::addColumn<int>("orders");       // orders stored afterwards
    QTest::newRow("done") << "done" << int(TSaveResult::Done) << QString() << 1;
    QTest::newRow("refused, with the server's reason")
        << "refused" << int(TSaveResult::Refused) << QStringLiteral("请先作废，后删除。谢谢！") << 1;
    QTest::newRow("busy (another client's save runs)") << "busy" << int(TSaveResult::Busy) << QString() << 0;
    QTest::newRow("lost connection") << "lost" << int(TSaveResult::Failed) << QStringLiteral("*") << 0;
}

void TestPoServer::saveResults()
{
    QFETCH(QString, situation);
    QFETCH(int, kind);
    QFETCH(QString, reason);
    QFETCH(int, orders);
    auto c = client();
    const TServerCall call = [&c](const QString &method, QVariantList &args) { c->Call(method, args); };
    QVariantList args = SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1)});
    if (situation == u"refused") {
        args = SaveArgs(TDocAction::Delete, Header(addOrder(*c)), {});   // not void yet
        // With the order's mark, as a window that shows it sends it: the refusal is the server's own rule's.
        args[43] = RowMark::Stored(*m_db, QStringLiteral("P_CGD_Top"), QStringLiteral("PO_NO"), args[22].toString());
    }

    TSaveResult r;
    if (situation == u"busy") {
        // Another client's save waits inside the server for the write lock the test holds.
        const quint16 port = m_server->Port();
        m_db->BeginTrans();
        std::jthread first([port] {
            try {
                TSocketConnection other;
                other.SetAddress(QStringLiteral("127.0.0.1"));
                other.SetPort(port);
                other.Open();
                other.Hello(QStringLiteral("MG003"), QStringLiteral("pw"));
                QVariantList a = SaveArgs(TDocAction::Add, Header(), {Line("G002", 1, 1)});
                other.Call(SaveMethod, a);
            } catch (const TDbError &) {
            }
        });
        QVERIFY(waitFor([&] { return busy(*c); }));
        r = SendSave(args, call);
        m_db->RollbackTrans();
        first.join();
        m_db->Execute(QStringLiteral("DELETE FROM P_CGD_Main"));   // the other client's order, saved meanwhile
        m_db->Execute(QStringLiteral("DELETE FROM P_CGD_Top"));
    } else {
        if (situation == u"lost")
            m_server.reset();
        r = SendSave(args, call);
    }

    QCOMPARE(int(r.kind), kind);
    QCOMPARE(bool(r), kind == TSaveResult::Done);
    if (kind == TSaveResult::Done)
        QCOMPARE(r.docNo, TodayHead() + QStringLiteral("0001"));
    else
        QVERIFY(r.docNo.isEmpty());
    if (reason.isEmpty())
        QVERIFY2(r.reason.isEmpty(), qPrintable(r.reason));
    else if (reason == u"*")   // the connection's own words, as the cause only
        QVERIFY2(r.Said().isEmpty() && !r.Cause().isEmpty(), qPrintable(r.reason));
    else
        QVERIFY2(r.reason.startsWith(reason) && r.reason.trimmed().size() > 0, qPrintable(r.reason));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), orders);
}

void TestPoServer::lineAmounts_data()
{
    QTest::addColumn<double>("shl");
    QTest::addColumn<double>("jj");
    QTest::addColumn<double>("zk");
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("jejs");
    QTest::addColumn<double>("hsjejs");
    QTest::addColumn<double>("base");
    QTest::newRow("discount 90, rate 17") << 10.0 << 2.0 << 90.0 << 17.0 << 12.0 << 18.0 << 23.4 << 120.0;
    QTest::newRow("no discount") << 10.0 << 2.0 << 0.0 << 17.0 << 1.0 << 20.0 << 23.4 << 10.0;
    QTest::newRow("rate 0") << 3.0 << 5.0 << 0.0 << 0.0 << 1.0 << 15.0 << 15.0 << 3.0;
}

void TestPoServer::lineAmounts()
{
    QFETCH(double, shl);
    QFETCH(double, jj);
    QFETCH(double, zk);
    QFETCH(double, rate);
    QFETCH(double, factor);
    const TLineAmounts a = CalcLine(shl, jj, zk, rate, factor);
    QTEST(a.jejs, "jejs");
    QFETCH(double, hsjejs);
    QVERIFY2(qAbs(a.HSjejs - hsjejs) < 1e-9, qPrintable(QString::number(a.HSjejs)));
    QTEST(a.Jshljs, "base");
}

// ------------------------------------------------------------ the server

void TestPoServer::addStoresHeaderAndLines()
{
    auto c = client();
    QVERIFY(!busy(*c));
    QVariantMap zk90 = Line("G002", 10, 2, 23.4, 12);
    zk90.insert(QStringLiteral("zk"), 90);
    // The maker the client names does not count: the order's maker is the session's user.
    const QVariantList out = save(*c, SaveArgs(TDocAction::Add, Header(Placeholder, QStringLiteral("MG003")),
                                               {Line("G001", 5, 3, 17.55), zk90}));
    const TSaveResult a = ReadSaveAnswer(out);
    QCOMPARE(int(a.kind), int(TSaveResult::Done));
    QCOMPARE(a.docNo, TodayHead() + QStringLiteral("0001"));
    QVERIFY(out[42].toString().isEmpty());

    const TResultSet h = TADOQuery::Fetch(*m_db, QStringLiteral(
        "SELECT C_Ri, Top_Y_Ri, QGDX_BH, QGDX, zdr_bh, JBR, ygid, bm_bh, SYBMID, bbid, sbid, fkid, shid, SBFalt, "
        "Djin_Shl, Hj_Je, Hj_HSJe, Falt, zt, zf, JianDanRQ, PO, HKPONO, bz, ZRDH FROM P_CGD_Top WHERE PO_NO = :no"),
        {{QStringLiteral("no"), a.docNo}});
    QCOMPARE(h.rows.size(), 1);
    const TRow r = h.rows.first();
    QCOMPARE(r[0].toString(), QStringLiteral("2024-05-15"));
    QCOMPARE(r[1].toString(), QStringLiteral("2024-05-30"));
    QCOMPARE(r[2].toString(), QStringLiteral("GG24050001"));
    QCOMPARE(r[3].toString(), QStringLiteral("华盛五金"));    // the supplier's name for the reports
    QCOMPARE(r[4].toString(), QStringLiteral("MG002"));
    QCOMPARE(r[5].toString(), QStringLiteral("王采购"));
    QCOMPARE(r[6].toInt(), 1000);
    QCOMPARE(r[7].toInt(), 1000);
    QCOMPARE(r[8].toInt(), 1001);
    QCOMPARE(r[13].toString(), QStringLiteral("F"));
    QCOMPARE(r[14].toDouble(), 100.0);
    QCOMPARE(r[16].toDouble(), 234.0);
    QCOMPARE(r[17].toString(), QStringLiteral("F"));
    QCOMPARE(r[18].toString(), QStringLiteral("N"));
    QCOMPARE(r[19].toString(), QStringLiteral("N"));
    QVERIFY(QDateTime::fromString(r[20].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QCOMPARE(r[21].toString(), QStringLiteral("HS-778"));
    QCOMPARE(r[24].toString(), QString());

    const TResultSet l = TADOQuery::Fetch(*m_db, QStringLiteral(
        "SELECT BM, MCXH, GG, DW, shl, jj, zk, je, Jshlh, Jshl, HSje, Y_Ri, Yao_Ri, BZ, POFalt FROM P_CGD_Main "
        "WHERE PO_NO = :no ORDER BY id"), {{QStringLiteral("no"), a.docNo}});
    QCOMPARE(l.rows.size(), 2);
    QCOMPARE(l.rows[0][0].toString(), QStringLiteral("G001"));
    QCOMPARE(l.rows[0][1].toString(), QStringLiteral("螺丝"));
    QCOMPARE(l.rows[0][7].toDouble(), 15.0);                    // je = shl x jj
    QCOMPARE(l.rows[1][0].toString(), QStringLiteral("G002"));
    QCOMPARE(l.rows[1][3].toString(), QStringLiteral("只"));
    QCOMPARE(l.rows[1][6].toDouble(), 90.0);
    QCOMPARE(l.rows[1][7].toDouble(), 20.0);                    // stored amount without the discount
    QCOMPARE(l.rows[1][9].toDouble(), 120.0);                   // Jshl = shl x Jshlh
    QCOMPARE(l.rows[1][10].toDouble(), 23.4);                   // HSje as sent
    QCOMPARE(l.rows[1][12].toString(), QStringLiteral("2024-05-30"));
    QCOMPARE(l.rows[1][13].toString(), QStringLiteral("备注G002"));
    QCOMPARE(l.rows[1][14].toString(), QStringLiteral("0"));

    // An order without lines is accepted; the next number follows.
    const TSaveResult b = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Add, Header(), {})));
    QCOMPARE(b.docNo, TodayHead() + QStringLiteral("0002"));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main WHERE PO_NO = :no"),
                   {{QStringLiteral("no"), b.docNo}}),
             0);
}

void TestPoServer::editReplacesHeaderAndLines()
{
    auto c = client();
    const QString no = addOrder(*c, {Line("G001", 1, 1), Line("G002", 2, 2)});
    QVERIFY(!no.isEmpty());
    // The first line came from a requisition: the edit keeps that link.
    m_db->Execute(QStringLiteral("UPDATE P_CGD_Main SET SQ_NO = 'SQ24050003' WHERE PO_NO = :no AND BM = 'G002'"),
                  {{QStringLiteral("no"), no}});

    QHash<QString, QVariant> h = Header(no);
    h[QStringLiteral("bz")] = QStringLiteral("改了");
    h[QStringLiteral("QGDX_BH")] = QStringLiteral("GG24050002");
    h[QStringLiteral("SBFalt")] = QStringLiteral("T");
    const TSaveResult a = ReadSaveAnswer(
        save(*c, SaveArgs(TDocAction::Edit, h, {Line("G002", 4, 2), Line("G003", 1, 9), Line("G001", 7, 1)})));
    QCOMPARE(int(a.kind), int(TSaveResult::Done));
    QCOMPARE(a.docNo, no);

    QCOMPARE(Scalar(*m_db, QStringLiteral("SELECT bz FROM P_CGD_Top WHERE PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toString(),
             QStringLiteral("改了"));
    QCOMPARE(Scalar(*m_db, QStringLiteral("SELECT QGDX FROM P_CGD_Top WHERE PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toString(),
             QStringLiteral("大同塑胶"));
    QCOMPARE(Scalar(*m_db, QStringLiteral("SELECT SBFalt FROM P_CGD_Top WHERE PO_NO = :no"), {{QStringLiteral("no"), no}})
                 .toString(),
             QStringLiteral("T"));
    const TResultSet l = TADOQuery::Fetch(
        *m_db, QStringLiteral("SELECT BM, shl, SQ_NO FROM P_CGD_Main WHERE PO_NO = :no ORDER BY id"),
        {{QStringLiteral("no"), no}});
    QCOMPARE(l.rows.size(), 3);
    QCOMPARE(l.rows[0][0].toString(), QStringLiteral("G002"));
    QCOMPARE(l.rows[0][1].toDouble(), 4.0);
    QCOMPARE(l.rows[0][2].toString(), QStringLiteral("SQ24050003"));
    QVERIFY(l.rows[1][2].isNull());
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 1);
}

void TestPoServer::listsComeInNumberOrder()
{
    // The first order, the browse list and the find lists come in number order,
    // whatever order the database keeps the rows in.
    auto c = client();
    const QString first = addOrder(*c, {Line("G001", 1, 1)});
    const QString second = addOrder(*c, {Line("G001", 1, 1)});
    QVERIFY(!second.isEmpty());
    const QString older = TodayHead() + QStringLiteral("0000");   // stored last, numbered first
    m_db->Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, C_Ri, zt, zf, Falt) VALUES (:no, '2024-05-14', 'N', 'N', 'F')"),
                  {{QStringLiteral("no"), older}});

    const auto column = [](const TResultSet &set) {
        for (int i = 0; i < set.fields.size(); ++i)
            if (set.fields[i].compare(QStringLiteral("PO_NO"), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const TResultSet top = c->OpenProvider(HeaderProvider, FirstDocStatement);
    QCOMPARE(top.rows.size(), 1);
    QCOMPARE(top.rows[0][column(top)].toString(), older);
    for (const QString &statement : {BrowseListStatement, QStringLiteral("POAll"), QStringLiteral("POUnaudited")}) {
        const TResultSet list = c->OpenProvider(ListProvider, statement);
        const int no = column(list);
        QStringList got;
        for (const TRow &r : list.rows)
            got << r[no].toString();
        QCOMPARE(got, (QStringList{older, first, second}));
    }
}

void TestPoServer::voidThenDelete()
{
    auto c = client();
    const QString no = addOrder(*c, {Line("G001", 1, 1)});
    const auto header = Header(no);

    // Delete first asks for a void.
    TSaveResult a = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Delete, header, {})));
    QCOMPARE(int(a.kind), int(TSaveResult::Refused));
    QCOMPARE(a.reason, QStringLiteral("请先作废，后删除。谢谢！"));

    a = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Void, header, {Line("G001", 1, 1)})));
    QCOMPARE(int(a.kind), int(TSaveResult::Done));
    QCOMPARE(a.docNo, no);
    QCOMPARE(Scalar(*m_db, QStringLiteral("SELECT zf FROM P_CGD_Top")).toString(), QStringLiteral("Y"));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 1);   // a void order keeps its lines

    a = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Delete, header, {})));
    QCOMPARE(int(a.kind), int(TSaveResult::Done));
    QCOMPARE(a.docNo, no);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 0);
}

void TestPoServer::refusals_data()
{
    QTest::addColumn<QString>("zt");
    QTest::addColumn<QString>("zf");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("reason");   // %1: the number
    QTest::addColumn<QString>("user");     // who sends the refused save (default MG002, the maker)
    QTest::addColumn<QString>("rights");   // a change of that user's rights before
    QTest::newRow("edit audited") << "Y" << "N" << 2 << "此单已审核, 采购单编号为 %1 不能编辑。" << QString() << QString();
    QTest::newRow("void audited") << "Y" << "N" << 3 << "此单已审核, 采购单编号为 %1 不能作废。" << QString() << QString();
    QTest::newRow("delete audited") << "Y" << "N" << 4 << "此单已审核, 采购单编号为 %1 不能删除。" << QString() << QString();
    QTest::newRow("edit void") << "N" << "Y" << 2 << "此单已作废, 采购单编号为 %1 不能编辑。" << QString() << QString();
    QTest::newRow("void void") << "N" << "Y" << 3 << "此单已作废, 采购单编号为 %1 不能作废。" << QString() << QString();
    QTest::newRow("delete unaudited") << "N" << "N" << 4 << "请先作废，后删除。谢谢！" << QString() << QString();
    QTest::newRow("delete audited void") << "Y" << "Y" << 4 << "此单已审核, 采购单编号为 %1 不能删除。" << QString() << QString();
    QTest::newRow("edit missing") << "" << "" << 2 << "没有您要编辑的记录" << QString() << QString();
    QTest::newRow("delete missing") << "" << "" << 4 << "没有您要删除记录" << QString() << QString();
    // Checked on the server from the session's user.
    const QString noRight = QStringLiteral("对不起！您没有这个权限,请联系管理员。");
    QTest::newRow("edit another maker's") << "N" << "N" << 2 << "您没有权限编辑, 采购单编号为 %1。" << "MG003" << "";
    QTest::newRow("void another maker's") << "N" << "N" << 3 << "您没有权限作废, 采购单编号为 %1。" << "MG003" << "";
    QTest::newRow("delete another maker's") << "N" << "Y" << 4 << "您没有权限删除, 采购单编号为 %1。" << "MG003" << "";
    QTest::newRow("edit without the right") << "N" << "N" << 2 << noRight << "MG002" << "EDP";
    QTest::newRow("void without the right") << "N" << "N" << 3 << noRight << "MG002" << "ZFP";
    QTest::newRow("delete without the right") << "N" << "Y" << 4 << noRight << "MG002" << "DLP";
    QTest::newRow("add without the right") << "N" << "N" << 1 << noRight << "MG002" << "ADP";
}

// Lines picked from an order (DH26120001, one line of 100) go in only while
// the order line's open quantity is the one the clerk saw: what other
// documents had taken of it at the pick (noted in value 45 beside the order's
// mark) is what they have taken now. Another receipt that took from the line,
// gave some back or was voided since refuses the save with
// «来源单据<号>已被其他用户修改，请重新选取。», and so does an order noted
// without any of its lines; nothing is written.
void TestPoServer::sourceLinesAsPicked_data()
{
    QTest::addColumn<QString>("seen");   // taken by others at the pick (empty: no line noted)
    QTest::addColumn<double>("now");     // taken by others at the save
    QTest::addColumn<bool>("saved");
    QTest::newRow("as picked") << QStringLiteral("40") << 40.0 << true;
    QTest::newRow("another receipt took it all") << QStringLiteral("0") << 100.0 << false;
    QTest::newRow("a receipt gave some back") << QStringLiteral("60") << 20.0 << false;
    QTest::newRow("no line noted") << QString() << 0.0 << false;
}

void TestPoServer::sourceLinesAsPicked()
{
    QFETCH(QString, seen);
    QFETCH(double, now);
    QFETCH(bool, saved);
    const QString order = QStringLiteral("DH26120001");
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_top (jhbh, zt, zf) VALUES (:no, 'Y', 'N')"),
                  {{QStringLiteral("no"), order}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_main (jhbh, bm, DNo, shl, JHSHL) VALUES (:no, 'G001', '1', 100, :t)"),
                  {{QStringLiteral("no"), order}, {QStringLiteral("t"), now}});
    RowMark::TTaken taken{{order, RowMark::Stored(*m_db, QStringLiteral("wwl_lld_top"), QStringLiteral("jhbh"), order)}};
    if (!seen.isEmpty())
        taken.insert(RowMark::LineKey(order, QStringLiteral("G001"), QStringLiteral("1")), seen);
    QHash<QString, QVariant> header = Header();
    header.insert(QStringLiteral("ZRDH"), order);
    QVariantList args = SaveArgs(TDocAction::Add, header, {TakenLine("G001", 60, order, QStringLiteral("1")), Line("G002", 1, 1)});
    args[44] = RowMark::TakenValue(taken);
    const QString top = Dump(*m_db, QStringLiteral("P_CGD_Top"));
    const QString lines = Dump(*m_db, QStringLiteral("P_CGD_Main")) + Dump(*m_db, QStringLiteral("wwl_lld_main"));
    auto c = client();
    const TSaveResult a = ReadSaveAnswer(save(*c, args));
    if (saved) {
        QVERIFY2(a.IsDone(), qPrintable(a.reason));
        QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main WHERE PO_NO = :no"),
                       {{QStringLiteral("no"), a.docNo}}),
                 2);
        return;
    }
    QCOMPARE(int(a.kind), int(TSaveResult::Refused));
    QCOMPARE(a.reason, RowMark::SourceChangedText(order));
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Top")), top);
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Main")) + Dump(*m_db, QStringLiteral("wwl_lld_main")), lines);
}

// What the lines take from an order of the chain counts on its lines in the
// order's own save, as a receipt's take does: the carried quantity, the
// line's flag (complete at its quantity) and the order's; an edit counts the
// change, a void gives the take back.
void TestPoServer::takesCountOnTheOrderLines()
{
    const QString order = QStringLiteral("DH26120001");
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_top (jhbh, zt, zf, Falt) VALUES (:no, 'Y', 'N', 'F')"),
                  {{QStringLiteral("no"), order}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_main (jhbh, bm, DNo, shl, JHSHL, LLFalt) VALUES "
                                 "(:no, 'G001', '1', 100, 0, '0')"),
                  {{QStringLiteral("no"), order}});
    auto c = client();
    // Taken as picked: the order's mark and the line's taken quantity as they are now.
    auto take = [&](TDocAction action, const QString &number, double shl) {
        const QString taken = Scalar(*m_db, QStringLiteral("SELECT JHSHL FROM wwl_lld_main WHERE jhbh = :no"),
                                     {{QStringLiteral("no"), order}})
                                  .toString();
        RowMark::TTaken marks{
            {order, RowMark::Stored(*m_db, QStringLiteral("wwl_lld_top"), QStringLiteral("jhbh"), order)},
            {RowMark::LineKey(order, QStringLiteral("G001"), QStringLiteral("1")), taken}};
        QVariantList args = SaveArgs(action, Header(number), {TakenLine("G001", shl, order, QStringLiteral("1"))});
        args[44] = RowMark::TakenValue(marks);
        return ReadSaveAnswer(save(*c, args));
    };
    auto line = [&] {
        const TResultSet rs = TADOQuery::Fetch(
            *m_db, QStringLiteral("SELECT l.JHSHL, l.LLFalt, t.Falt, l.JONO FROM wwl_lld_main l JOIN wwl_lld_top t"
                                  " ON t.jhbh = l.jhbh WHERE l.jhbh = :no"),
            {{QStringLiteral("no"), order}});
        const TRow &r = rs.rows.value(0);
        return QStringLiteral("%1 %2 %3 %4").arg(r.value(0).toDouble()).arg(r.value(1).toString(), r.value(2).toString(),
                                                 r.value(3).toString());
    };
    const TSaveResult first = take(TDocAction::Add, Placeholder, 60);
    QVERIFY2(first.IsDone(), qPrintable(first.reason));
    QCOMPARE(line(), QStringLiteral("60 0 F ") + first.docNo);
    const TSaveResult second = take(TDocAction::Add, Placeholder, 40);
    QVERIFY2(second.IsDone(), qPrintable(second.reason));
    QCOMPARE(line(), QStringLiteral("100 1 T ") + second.docNo);
    // The first edited to 50 (its line already taken: no fresh pick needed).
    QVariantList edit = SaveArgs(TDocAction::Edit, Header(first.docNo), {TakenLine("G001", 50, order, QStringLiteral("1"))});
    const TSaveResult edited = ReadSaveAnswer(save(*c, edit));
    QVERIFY2(edited.IsDone(), qPrintable(edited.reason));
    QCOMPARE(line(), QStringLiteral("90 0 F ") + first.docNo);
    // A void gives the take back.
    const TSaveResult voided = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Void, Header(second.docNo), {})));
    QVERIFY2(voided.IsDone(), qPrintable(voided.reason));
    QCOMPARE(line(), QStringLiteral("50 0 F ") + first.docNo);
    // A fresh take of what is open, with what the line held at the pick.
    const TSaveResult third = take(TDocAction::Add, Placeholder, 50);
    QVERIFY2(third.IsDone(), qPrintable(third.reason));
    QCOMPARE(line(), QStringLiteral("100 1 T ") + third.docNo);
}

// Two orders take from one order line of 100 (5 and 90, each from a fresh
// pick): the first raised to 50 on an edit would take past what is left (5),
// and is refused as the source changed, nothing written; raised by what is
// left it is saved, and the line is complete.
void TestPoServer::growingTakeCheckedUnderTheLock()
{
    const QString order = QStringLiteral("DH26120001");
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_top (jhbh, zt, zf, Falt) VALUES (:no, 'Y', 'N', 'F')"),
                  {{QStringLiteral("no"), order}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_main (jhbh, bm, DNo, shl, JHSHL, LLFalt) VALUES "
                                 "(:no, 'G001', '1', 100, 0, '0')"),
                  {{QStringLiteral("no"), order}});
    auto c = client();
    auto take = [&](double shl) {
        const QString taken = Scalar(*m_db, QStringLiteral("SELECT JHSHL FROM wwl_lld_main WHERE jhbh = :no"),
                                     {{QStringLiteral("no"), order}})
                                  .toString();
        RowMark::TTaken marks{
            {order, RowMark::Stored(*m_db, QStringLiteral("wwl_lld_top"), QStringLiteral("jhbh"), order)},
            {RowMark::LineKey(order, QStringLiteral("G001"), QStringLiteral("1")), taken}};
        QVariantList args = SaveArgs(TDocAction::Add, Header(Placeholder), {TakenLine("G001", shl, order, QStringLiteral("1"))});
        args[44] = RowMark::TakenValue(marks);
        return ReadSaveAnswer(save(*c, args));
    };
    auto carried = [&] {
        return Scalar(*m_db, QStringLiteral("SELECT JHSHL FROM wwl_lld_main WHERE jhbh = :no"), {{QStringLiteral("no"), order}})
            .toDouble();
    };
    const TSaveResult first = take(5);
    QVERIFY2(first.IsDone(), qPrintable(first.reason));
    const TSaveResult second = take(90);
    QVERIFY2(second.IsDone(), qPrintable(second.reason));
    QCOMPARE(carried(), 95.0);
    const QString top = Dump(*m_db, QStringLiteral("P_CGD_Top"));
    const QString lines = Dump(*m_db, QStringLiteral("P_CGD_Main")) + Dump(*m_db, QStringLiteral("wwl_lld_main"));
    const TSaveResult raised =
        ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Edit, Header(first.docNo),
                                         {TakenLine("G001", 50, order, QStringLiteral("1"))})));
    QCOMPARE(int(raised.kind), int(TSaveResult::Refused));
    QCOMPARE(raised.reason, RowMark::SourceChangedText(order));
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Top")), top);
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Main")) + Dump(*m_db, QStringLiteral("wwl_lld_main")), lines);
    // Raised by what is left: saved, the line complete.
    const TSaveResult fits =
        ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Edit, Header(first.docNo),
                                         {TakenLine("G001", 10, order, QStringLiteral("1"))})));
    QVERIFY2(fits.IsDone(), qPrintable(fits.reason));
    QCOMPARE(carried(), 100.0);
}

// A receipt from the same order line counts with the three-tier order's take:
// it completes the line with it, and the posting engine's recount after the
// receipt's void keeps the order's take (on SQLite and PostgreSQL, whose
// recounts differ).
void TestPoServer::receiptBesideTheTakes()
{
    const QString order = QStringLiteral("DH26120001");
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_top (jhbh, zt, zf, Falt) VALUES (:no, 'Y', 'N', 'F')"),
                  {{QStringLiteral("no"), order}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_lld_main (jhbh, bm, DNo, shl, JHSHL, LLFalt) VALUES "
                                 "(:no, 'G001', '1', 100, 0, '0')"),
                  {{QStringLiteral("no"), order}});
    auto noted = [&] {
        return RowMark::TTaken{
            {order, RowMark::Stored(*m_db, QStringLiteral("wwl_lld_top"), QStringLiteral("jhbh"), order)},
            {RowMark::LineKey(order, QStringLiteral("G001"), QStringLiteral("1")),
             Scalar(*m_db, QStringLiteral("SELECT JHSHL FROM wwl_lld_main WHERE jhbh = :no"), {{QStringLiteral("no"), order}})
                 .toString()}};
    };
    auto line = [&] {
        const TResultSet rs = TADOQuery::Fetch(
            *m_db, QStringLiteral("SELECT l.JHSHL, l.LLFalt, t.Falt FROM wwl_lld_main l JOIN wwl_lld_top t"
                                  " ON t.jhbh = l.jhbh WHERE l.jhbh = :no"),
            {{QStringLiteral("no"), order}});
        const TRow &r = rs.rows.value(0);
        return QStringLiteral("%1 %2 %3").arg(r.value(0).toDouble()).arg(r.value(1).toString(), r.value(2).toString());
    };
    auto c = client();
    QVariantList args = SaveArgs(TDocAction::Add, Header(), {TakenLine("G001", 30, order, QStringLiteral("1"))});
    args[44] = RowMark::TakenValue(noted());
    QVERIFY(ReadSaveAnswer(save(*c, args)).IsDone());
    QCOMPARE(line(), QStringLiteral("30 0 F"));
    // The receipt takes the other 70 through the posting engine.
    TSaveRequest r;
    r.kind = TPurchaseDocKind::Receipt;
    r.action = EngineAdd;
    r.byCode = QStringLiteral("MG002");
    r.byName = QStringLiteral("张三");
    r.taken = noted();
    TChangeSet header;
    header.changes << TChange{TChange::Insert,
                              {{QStringLiteral("rq"), QDate::currentDate().toString(Qt::ISODate)},
                               {QStringLiteral("ygid"), 1000}, {QStringLiteral("user_name_bh"), QStringLiteral("MG002")}},
                              {},
                              {}};
    r.header = header;
    TChangeSet lines;
    lines.changes << TChange{TChange::Insert,
                             {{QStringLiteral("DNo"), QStringLiteral("1")}, {QStringLiteral("bm"), QStringLiteral("G001")},
                              {QStringLiteral("shl"), 70}, {QStringLiteral("jj"), 1}, {QStringLiteral("jj2"), 1},
                              {QStringLiteral("jj3"), 1}, {QStringLiteral("zk"), 0}, {QStringLiteral("lldNo"), order},
                              {QStringLiteral("LDNo"), QStringLiteral("1")}},
                             {},
                             {}};
    r.lines = lines;
    const TSaveResult receipt = PostSave(*m_db, r);
    QVERIFY2(receipt.IsDone(), qPrintable(receipt.reason));
    QCOMPARE(line(), QStringLiteral("100 1 T"));
    TVoidDeleteRequest v;
    v.kind = TPurchaseDocKind::Receipt;
    v.docNo = receipt.docNo;
    v.action = EngineVoid;
    const TSaveResult voided = PostVoidDelete(*m_db, v);
    QVERIFY2(voided.IsDone(), qPrintable(voided.reason));
    QCOMPARE(line(), QStringLiteral("30 0 F"));
}

void TestPoServer::refusals()
{
    QFETCH(QString, zt);
    QFETCH(QString, zf);
    QFETCH(int, action);
    QFETCH(QString, reason);
    QFETCH(QString, user);
    QFETCH(QString, rights);
    auto maker = client();
    QString no = addOrder(*maker, {Line("G001", 1, 1)});
    if (zt.isEmpty())
        no = TodayHead() + QStringLiteral("0099");   // not on file
    else
        m_db->Execute(QStringLiteral("UPDATE P_CGD_Top SET zt = :zt, zf = :zf"),
                      {{QStringLiteral("zt"), zt}, {QStringLiteral("zf"), zf}});
    if (!rights.isEmpty())
        m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET %1 = 'N' WHERE bm = :bm AND F_ID = '4002'").arg(rights),
                      {{QStringLiteral("bm"), user}});
    auto c = user.isEmpty() || user == QLatin1String("MG002") ? std::move(maker) : client(user);
    const QString top = Dump(*m_db, QStringLiteral("P_CGD_Top"));
    const QString main = Dump(*m_db, QStringLiteral("P_CGD_Main"));

    const QVariantList out = save(*c, SaveArgs(TDocAction(action), Header(action == 1 ? Placeholder : no),
                                               {Line("G003", 8, 8)}));
    const TSaveResult a = ReadSaveAnswer(out);
    QCOMPARE(int(a.kind), int(TSaveResult::Refused));
    QVERIFY(out[41].toString().isEmpty());
    QCOMPARE(a.reason, reason.contains(QLatin1String("%1")) ? reason.arg(no) : reason);
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Top")), top);
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Main")), main);
    QVERIFY(!busy(*c));
}

void TestPoServer::numbering_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("next");   // sequence after today's head
    QTest::newRow("first of the month") << QStringList() << "0001";
    QTest::newRow("after 0041") << QStringList{"0041", "0007"} << "0042";
    QTest::newRow("after 9999 five digits") << QStringList{"9999"} << "10000";
    QTest::newRow("after 10000") << QStringList{"9999", "10000"} << "10001";
    QTest::newRow("malformed ignored") << QStringList{"0003", "00x7", "X"} << "0004";
}

void TestPoServer::numbering()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, next);
    for (const QString &s : stored)
        m_db->Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO, zt, zf) VALUES (:no, 'N', 'N')"),
                      {{QStringLiteral("no"), TodayHead() + s}});
    // Another month's numbers and another letter case do not count.
    m_db->Execute(QStringLiteral("INSERT INTO P_CGD_Top (PO_NO) VALUES ('PO99125000'), (:lower)"),
                  {{QStringLiteral("lower"), TodayHead().toLower() + QStringLiteral("7000")}});
    auto c = client();
    QCOMPARE(addOrder(*c), TodayHead() + next);
}

void TestPoServer::badValuesAreRefused_data()
{
    QTest::addColumn<int>("index");     // 0-based value to spoil
    QTest::addColumn<QVariant>("value");
    QTest::newRow("another table") << 1 << QVariant(QStringLiteral("wwl_user"));
    QTest::newRow("another key") << 2 << QVariant(QStringLiteral("bm"));
    QTest::newRow("another prefix") << 3 << QVariant(QStringLiteral("SH"));
    QTest::newRow("no action") << 0 << QVariant(7);
    QTest::newRow("arrays of different lengths") << 9 << QVariant(QVariantList{1, 2, QVariant()});
    QTest::newRow("a quantity that is no number") << 9 << QVariant(QVariantList{QStringLiteral("x1"), QVariant()});
    // true converts to 1, but no quantity is sent as a truth value.
    QTest::newRow("a quantity sent as true") << 9 << QVariant(QVariantList{true});
    QTest::newRow("an id that is no number") << 30 << QVariant(QStringLiteral("1000; DROP TABLE P_CGD_Main"));
    QTest::newRow("a date that is no date") << 32 << QVariant(QStringLiteral("2024-13-45"));
}

void TestPoServer::badValuesAreRefused()
{
    QFETCH(int, index);
    QFETCH(QVariant, value);
    auto c = client();
    QVariantList args = SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1)});
    args[index] = value;
    const TSaveResult a = ReadSaveAnswer(save(*c, args));
    QCOMPARE(int(a.kind), int(TSaveResult::Refused));
    QVERIFY(!a.reason.isEmpty());
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 0);
    QVERIFY(!busy(*c));
}

// The header's ids are read by the program's one reader, as a clerk's input
// method or a pasted list gives them; one that is no whole number is refused
// naming the caption the clerk sees, never the column.
void TestPoServer::idsReadOrRefusedByCaption_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("refusal");   // empty: saved with the id 1000
    QTest::newRow("full-width buyer") << 30 << QVariant(QStringLiteral("１０００")) << QString();
    QTest::newRow("grouped buyer") << 30 << QVariant(QStringLiteral("1,000")) << QString();
    QTest::newRow("buyer sent as a number") << 30 << QVariant(1000.0) << QString();
    QTest::newRow("buyer that is no number") << 30 << QVariant(QStringLiteral("王采购"))
                                             << QStringLiteral("采购员 不是有效的数字，请重新输入。");
    QTest::newRow("buyer with a fraction") << 30 << QVariant(QStringLiteral("1000.5"))
                                           << QStringLiteral("采购员 只能填写整数。");
    QTest::newRow("department that is no number") << 34 << QVariant(QStringLiteral("1 OR 1=1"))
                                                  << QStringLiteral("采购部门 不是有效的数字，请重新输入。");
}

void TestPoServer::idsReadOrRefusedByCaption()
{
    QFETCH(int, index);
    QFETCH(QVariant, value);
    QFETCH(QString, refusal);
    auto c = client();
    QVariantList args = SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1)});
    args[index] = value;
    const TSaveResult a = ReadSaveAnswer(save(*c, args));
    if (!refusal.isEmpty()) {
        QCOMPARE(int(a.kind), int(TSaveResult::Refused));
        QCOMPARE(a.reason, refusal);
        QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
        return;
    }
    QVERIFY2(a.kind == TSaveResult::Done, qPrintable(a.reason));
    const QString column = index == 30 ? QStringLiteral("ygid") : QStringLiteral("bm_bh");
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top WHERE %1 = 1000").arg(column)), 1);
}

void TestPoServer::openBracketRefusesSave()
{
    // A bracket left open by another window of the same client would swallow
    // the order into its transaction; the save is refused instead.
    // Only a user who may write goods opens a bracket.
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                 "VALUES ('MG002', '2000', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')"));
    auto c = client();
    QVariantList begin{1};
    c->Call(QStringLiteral("AppBCR"), begin);
    const TSaveResult a = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1)})));
    QCOMPARE(int(a.kind), int(TSaveResult::Refused));
    QVariantList rollback{3};
    c->Call(QStringLiteral("AppBCR"), rollback);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
    QVERIFY(!addOrder(*c).isEmpty());
}

// ------------------------------------------------------------ two clients, failures

void TestPoServer::busyWhileAnotherSaveRuns()
{
    const quint16 port = m_server->Port();
    // The test holds the database's write lock, so the first client's save
    // waits inside the server with the flag taken.
    m_db->BeginTrans();
    QVariantList firstOut;
    QString firstError;
    std::jthread first([&] {
        try {
            TSocketConnection c;
            c.SetAddress(QStringLiteral("127.0.0.1"));
            c.SetPort(port);
            c.Open();
            c.Hello(QStringLiteral("MG002"), QStringLiteral("pw"));
            QVariantList args = SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1)});
            c.Call(SaveMethod, args);
            firstOut = args;
        } catch (const TDbError &e) {
            firstError = e.Message();
        }
    });
    auto second = client(QStringLiteral("MG003"));
    const bool sawBusy = waitFor([&] { return busy(*second); });
    // Sent anyway (the busy question and the save crossed): answered busy, nothing done.
    const TSaveResult crossed =
        ReadSaveAnswer(save(*second, SaveArgs(TDocAction::Add, Header(), {Line("G002", 2, 2)})));
    m_db->RollbackTrans();
    first.join();

    QVERIFY(sawBusy);
    QCOMPARE(int(crossed.kind), int(TSaveResult::Busy));
    QVERIFY2(firstError.isEmpty(), qPrintable(firstError));
    const TSaveResult a = ReadSaveAnswer(firstOut);
    QCOMPARE(int(a.kind), int(TSaveResult::Done));

    // Free again: the second client's retry gets the next number.
    QVERIFY(!busy(*second));
    const TSaveResult b = ReadSaveAnswer(save(*second, SaveArgs(TDocAction::Add, Header(), {Line("G002", 2, 2)})));
    QCOMPARE(int(b.kind), int(TSaveResult::Done));
    QVERIFY(a.docNo != b.docNo);
    QCOMPARE(QSet<QString>({a.docNo, b.docNo}),
             QSet<QString>({TodayHead() + QStringLiteral("0001"), TodayHead() + QStringLiteral("0002")}));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 2);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 2);
}

void TestPoServer::failureInsideTheSaveLeavesNothing()
{
    // The second line fails after the header and the first line were written
    // (its goods exist: the line passes the line rules and fails in the database).
    m_db->Execute(QStringLiteral("INSERT INTO Wwl_main (bm, mcxh) VALUES ('BOOM', '爆')"));
    m_db->Execute(TestDb::Sql(QStringLiteral("CREATE TRIGGER po_line_fails BEFORE INSERT ON P_CGD_Main WHEN NEW.BM = 'BOOM' "
                                             "BEGIN SELECT RAISE(ABORT, 'line refused'); END")));
    auto c = client();
    const TSaveResult a =
        ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1), Line("BOOM", 1, 1)})));
    QCOMPARE(int(a.kind), int(TSaveResult::Failed));
    QVERIFY(a.Said().isEmpty());
    QVERIFY2(a.Cause().contains(QLatin1String("line refused")), qPrintable(a.reason));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 0);
    QVERIFY(!busy(*c));
    // The number it would have had is still free.
    QCOMPARE(addOrder(*c), TodayHead() + QStringLiteral("0001"));
}

void TestPoServer::failedEditKeepsTheOrder()
{
    auto c = client();
    const QString no = addOrder(*c, {Line("G001", 1, 1), Line("G002", 2, 2)});
    m_db->Execute(QStringLiteral("INSERT INTO Wwl_main (bm, mcxh) VALUES ('BOOM', '爆')"));
    m_db->Execute(TestDb::Sql(QStringLiteral("CREATE TRIGGER po_line_fails BEFORE INSERT ON P_CGD_Main WHEN NEW.BM = 'BOOM' "
                                             "BEGIN SELECT RAISE(ABORT, 'line refused'); END")));
    const QString top = Dump(*m_db, QStringLiteral("P_CGD_Top"));
    const QString main = Dump(*m_db, QStringLiteral("P_CGD_Main"));
    QHash<QString, QVariant> h = Header(no);
    h[QStringLiteral("bz")] = QStringLiteral("不会保存");
    const TSaveResult a = ReadSaveAnswer(save(*c, SaveArgs(TDocAction::Edit, h, {Line("G003", 1, 1), Line("BOOM", 1, 1)})));
    QCOMPARE(int(a.kind), int(TSaveResult::Failed));
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Top")), top);
    QCOMPARE(Dump(*m_db, QStringLiteral("P_CGD_Main")), main);
}

void TestPoServer::clientDroppedMidRequestLeavesNothing()
{
    {
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(Protocol::Encode({{QStringLiteral("id"), 1},
                                    {QStringLiteral("op"), Protocol::Op::Hello},
                                    {QStringLiteral("version"), Protocol::Version},
                                    {QStringLiteral("user"), QStringLiteral("MG002")},
                                    {QStringLiteral("password"), QStringLiteral("pw")}}));
        QVERIFY(raw.waitForReadyRead(5000));
        raw.readAll();
        // The save's frame is cut off half-way when the client goes away.
        const QByteArray frame = Protocol::Encode(
            {{QStringLiteral("id"), 2},
             {QStringLiteral("op"), Protocol::Op::Call},
             {QStringLiteral("method"), SaveMethod},
             {QStringLiteral("args"), SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1), Line("G002", 1, 1)})}});
        raw.write(frame.left(frame.size() / 2));
        QVERIFY(raw.waitForBytesWritten(5000));
        raw.abort();
    }
    QVERIFY(waitFor([&] { return m_server->SessionCount() == 0; }));
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top")), 0);
    QCOMPARE(Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main")), 0);
    auto c = client();
    QVERIFY(!busy(*c));
    QCOMPARE(addOrder(*c), TodayHead() + QStringLiteral("0001"));
}

void TestPoServer::clientGoneAfterSendingGetsAWholeOrder()
{
    // A request that has arrived is one transaction: when its client goes away
    // while it waits, the order is stored whole (header and every line), never
    // in part, and the flag is free afterwards.
    m_db->BeginTrans();
    auto watcher = client(QStringLiteral("MG003"));
    {
        QTcpSocket raw;
        raw.connectToHost(QStringLiteral("127.0.0.1"), m_server->Port());
        QVERIFY(raw.waitForConnected(5000));
        raw.write(Protocol::Encode({{QStringLiteral("id"), 1},
                                    {QStringLiteral("op"), Protocol::Op::Hello},
                                    {QStringLiteral("version"), Protocol::Version},
                                    {QStringLiteral("user"), QStringLiteral("MG002")},
                                    {QStringLiteral("password"), QStringLiteral("pw")}}));
        QVERIFY(raw.waitForReadyRead(5000));
        raw.readAll();
        raw.write(Protocol::Encode(
            {{QStringLiteral("id"), 2},
             {QStringLiteral("op"), Protocol::Op::Call},
             {QStringLiteral("method"), SaveMethod},
             {QStringLiteral("args"),
              SaveArgs(TDocAction::Add, Header(), {Line("G001", 1, 1), Line("G002", 1, 1), Line("G003", 1, 1)})}}));
        QVERIFY(raw.waitForBytesWritten(5000));
        const bool sawBusy = waitFor([&] { return busy(*watcher); });
        raw.abort();
        m_db->RollbackTrans();
        QVERIFY(sawBusy);
    }
    QVERIFY(waitFor([&] { return !busy(*watcher); }));
    const int headers = Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Top"));
    const int lines = Count(*m_db, QStringLiteral("SELECT count(*) FROM P_CGD_Main"));
    QCOMPARE(lines, headers * 3);
    QCOMPARE(addOrder(*watcher), TodayHead() + (headers ? QStringLiteral("0002") : QStringLiteral("0001")));
}

QTEST_GUILESS_MAIN(TestPoServer)
#include "tst_po_server.moc"
