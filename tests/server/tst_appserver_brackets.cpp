// The application server's four transaction brackets, in-process on a free
// loopback port: commit and rollback, nested and repeated brackets, the
// hold's limit on a bracket, readers beside it, a dropped client rolled back,
// writers in turn and a bracket gathered into one request.

#include "appserversuite.h"

#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/remote/remoteprovider.h"
#include "platform/remote/protocol.h"
#include "platform/dataset/adoquery.h"
#include "serverclients.h"
#include "testsupport.h"

#include <QtTest>
#include <memory>
#include <thread>

class TestAppServerBrackets : public TAppServerSuite {
    Q_OBJECT
private slots:
    void initTestCase() { prepareTemplate(); }
    void init() { startServer(); }
    void cleanup() { stopServer(); }

    void bracketHeldTooLongIsRolledBack();
    void writingEndsWithinTheHold_data();
    void writingEndsWithinTheHold();
    void commitJustBeforeTheHoldEnds();
    void bracketCommitAndRollback_data();
    void bracketCommitAndRollback();
    void rollbackWithNothingOpenIsAccepted();
    void commitWithNothingOpenIsAnError();
    void nestedDifferentBrackets();
    void outerCommitWaitsForInnerBracket();
    void outerRollbackKeepsInnerBracketOpen();
    void beginAgainDropsUnconfirmedWork();
    void otherClientsReadWhileBracketOpen();
    void droppedClientIsRolledBack();
    void keptConnectionsStartClean();
    void savesWaitInTurn();
    void gatheredBracketEndsInItsRequest();
};

// A dropped client's bracket is rolled back at once (droppedClientIsRolledBack);
// one held open too long is rolled back and the client hears it.
void TestAppServerBrackets::bracketHeldTooLongIsRolledBack()
{
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 300;
    restart(config);
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    // Other writers (who take the write lock) go on once the server has rolled the bracket back.
    QElapsedTimer waited;
    waited.start();
    bool written = false;
    while (!written && waited.elapsed() < 20000) {
        try {
            TTransaction t(*m_db);
            m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm) VALUES ('SQ2')"));
            t.Commit();
            written = true;
        } catch (const TDbError &) {
        }
    }
    QVERIFY(written);
    try {
        call(*c, QStringLiteral("AppBCR"), 2);
        QFAIL("a rolled-back bracket reported as committed");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
    }
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
}

void TestAppServerBrackets::writingEndsWithinTheHold_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("a change set of 20,000 short inserts") << 20000;
}

// However many statements one request runs, each too short for a statement's
// own check, none starts and nothing is committed past the hold: the request's
// writing is rolled back and its client hears why.
void TestAppServerBrackets::writingEndsWithinTheHold()
{
    QFETCH(int, rows);
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 100;
    config.statementMs = 600000;   // only the hold ends it
    restart(config);
    auto c = connect();
    TChangeSet cs;
    for (int i = 0; i < rows; ++i) {
        TChange ch;
        ch.kind = TChange::Insert;
        ch.values = {{QStringLiteral("bm"), QStringLiteral("SQM%1").arg(i)}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}};
        cs.changes << ch;
    }
    QString heard;
    try {
        c->ApplyProvider(QStringLiteral("DPWLEngGL"), cs, 0);
    } catch (const TDbError &e) {
        heard = e.Message();
    }
    QCOMPARE(heard, QStringLiteral("事务保持时间过长，已由应用服务器回滚"));
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQM%'")), 0);
    // The session goes on: a small save is done.
    addRequisition(*c, QStringLiteral("SQ1"));
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
}

// The hold's time runs out after the database confirmed the commit and
// before the write lock is let go: the data is stored, and its client hears
// that it was, not that it was rolled back.
void TestAppServerBrackets::commitJustBeforeTheHoldEnds()
{
    TServerConfig config = m_server->Config();
    config.writeHoldMs = 300;
    config.releasePauseMs = 900;   // the hold's timer fires inside this pause
    config.statementMs = 600000;
    restart(config);
    auto c = connect();
    TRemoteProvider provider(QStringLiteral("DPWLEngGL"), c.get());
    TClientDataSet cds;
    cds.SetProvider(&provider);
    cds.SetStatement(QStringLiteral("Unaudited"));
    cds.Open();
    cds.AppendRecord({{QStringLiteral("bm"), QStringLiteral("SQH1")}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}});
    QString heard;
    try {
        QCOMPARE(cds.ApplyUpdates(0), 0);
    } catch (const TDbError &e) {
        heard = e.Message();
    }
    QCOMPARE(heard, QString());
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQH1'")), 1);
}

void TestAppServerBrackets::bracketCommitAndRollback_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("end");
    for (const char *m : {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"}) {
        QTest::addRow("%s commit", m) << QString::fromLatin1(m) << 2;
        QTest::addRow("%s roll back", m) << QString::fromLatin1(m) << 3;
    }
}

void TestAppServerBrackets::bracketCommitAndRollback()
{
    QFETCH(QString, method);
    QFETCH(int, end);
    auto c = connect();
    call(*c, method, 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    // An execute inside the bracket belongs to it too.
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                       {{QStringLiteral("zt"), QStringLiteral("Y")}, {QStringLiteral("bm"), QStringLiteral("SQ1")},
                        {QStringLiteral("read"), QStringLiteral("0")}});
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);   // not visible to others before the end
    call(*c, method, end);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("HPZTai = 'Y'")), end == 2 ? 1 : 0);
    // The bracket is closed: the next write stands on its own.
    c->ExecuteProvider(QStringLiteral("DP_shenhe2"), QStringLiteral("GoodsAudit"),
                       {{QStringLiteral("zt"), QStringLiteral("Y")}, {QStringLiteral("bm"), QStringLiteral("HP0")},
                        {QStringLiteral("read"), QStringLiteral("0")}});
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'HP0' AND HPZTai = 'Y'")), 1);
}

void TestAppServerBrackets::rollbackWithNothingOpenIsAccepted()
{
    auto c = connect();
    for (const char *m : {"AppBCR", "AppBCRMRP", "AppBCRMRPZhou", "AppBCRMRP2"})
        call(*c, QString::fromLatin1(m), 3);
    call(*c, QStringLiteral("AppBCR"), 1);
    call(*c, QStringLiteral("AppBCR"), 3);
    call(*c, QStringLiteral("AppBCR"), 3);
}

void TestAppServerBrackets::commitWithNothingOpenIsAnError()
{
    auto c = connect();
    try {
        call(*c, QStringLiteral("AppBCRMRP"), 2);
        QFAIL("commit of nothing reported as done");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("没有可提交的事务"));
    }
}

void TestAppServerBrackets::nestedDifferentBrackets()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCRMRP"), 3);   // only the inner bracket's work goes
    call(*c, QStringLiteral("AppBCRMRPZhou"), 1);
    addRequisition(*c, QStringLiteral("SQ3"));
    call(*c, QStringLiteral("AppBCRMRPZhou"), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);   // all of it waits for the outer bracket
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ3'")), 1);
}

void TestAppServerBrackets::outerCommitWaitsForInnerBracket()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);   // confirmed, but the bracket opened after it is still open
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 0);
    call(*c, QStringLiteral("AppBCRMRP"), 3);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 0);
    // Everything is closed: the write lock is free for others.
    m_db->BeginTrans();
    m_db->RollbackTrans();
}

void TestAppServerBrackets::outerRollbackKeepsInnerBracketOpen()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 3);   // undoes everything since it began, SQ2 included
    addRequisition(*c, QStringLiteral("SQ3"));   // the inner bracket is still open ...
    call(*c, QStringLiteral("AppBCRMRP"), 2);    // ... and commits what it holds now
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm LIKE 'SQ%'")), 1);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ3'")), 1);
}

void TestAppServerBrackets::beginAgainDropsUnconfirmedWork()
{
    auto c = connect();
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ1"));   // a save that never got its 2 or 3
    call(*c, QStringLiteral("AppBCR"), 1);
    addRequisition(*c, QStringLiteral("SQ2"));
    call(*c, QStringLiteral("AppBCR"), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 1);
}

void TestAppServerBrackets::otherClientsReadWhileBracketOpen()
{
    auto writer = connect();
    auto reader = connect(QStringLiteral("T02"), QStringLiteral("plain"));
    call(*writer, QStringLiteral("AppBCR"), 1);   // holds the write lock
    addRequisition(*writer, QStringLiteral("SQ1"));
    const TResultSet rs = reader->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All"));
    QCOMPARE(rs.rows.size(), 1);
    QVariantList args{QVariant()};
    reader->Call(QStringLiteral("GetCKName"), args);
    QCOMPARE(args.value(0).toList().size(), 3);
    call(*writer, QStringLiteral("AppBCR"), 2);
    QCOMPARE(reader->OpenProvider(QStringLiteral("DPWLEngGL"), QStringLiteral("All")).rows.size(), 2);
}

void TestAppServerBrackets::droppedClientIsRolledBack()
{
    {
        auto c = connect();
        call(*c, QStringLiteral("AppBCRMRP"), 1);
        addRequisition(*c, QStringLiteral("SQ1"));
        QTRY_COMPARE(m_server->SessionCount(), 1);
        c->Close();   // the client goes away with its bracket open
    }
    QTRY_COMPARE(m_server->SessionCount(), 0);
    // Another connection can write (the lock is gone) and the dropped work is absent.
    m_db->BeginTrans();
    m_db->Execute(QStringLiteral("INSERT INTO wwl_main (bm) VALUES ('SQ2')"));
    m_db->CommitTrans();
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ2'")), 1);
    // A new client of the same user starts clean.
    auto again = connect();
    call(*again, QStringLiteral("AppBCRMRP"), 3);
}

// The database connections of clients that have gone are kept for the next
// ones (two at most, on SQLite): one whose client left its bracket open is
// rolled back, and the next clients on them start clean and store their work;
// the server's close closes them all.
void TestAppServerBrackets::keptConnectionsStartClean()
{
    if (!m_db->IsSqlite())
        QSKIP("kept on SQLite only");
    {
        std::vector<std::unique_ptr<TSocketConnection>> clients;
        for (int i = 0; i < 3; ++i)
            clients.push_back(connect());
        addRequisition(*clients[1], QStringLiteral("SQ2"));
        addRequisition(*clients[2], QStringLiteral("SQ3"));
        call(*clients[0], QStringLiteral("AppBCRMRP"), 1);
        addRequisition(*clients[0], QStringLiteral("SQ1"));   // left open
        QTRY_COMPARE(m_server->SessionCount(), 3);
    }
    QTRY_COMPARE(m_server->SessionCount(), 0);
    QCOMPARE(TAppServer::KeptConnections(), 2);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm = 'SQ1'")), 0);
    for (const QString &no : {QStringLiteral("SQ4"), QStringLiteral("SQ5")}) {
        auto c = connect();
        call(*c, QStringLiteral("AppBCRMRP"), 1);
        addRequisition(*c, no);
        call(*c, QStringLiteral("AppBCRMRP"), 2);
    }
    QTRY_COMPARE(m_server->SessionCount(), 0);
    QCOMPARE(count(QStringLiteral("wwl_main"), QStringLiteral("bm IN ('SQ2', 'SQ3', 'SQ4', 'SQ5')")), 4);
    QVERIFY(TAppServer::KeptConnections() <= 2);
    m_server->Close();
    QCOMPARE(TAppServer::KeptConnections(), 0);
}

// Writers take the write lock in the order they asked for it, and one user
// code has one place in the line: the second save of a user code waits
// behind one of another user that came after it.
void TestAppServerBrackets::savesWaitInTurn()
{
    m_db->Execute(QStringLiteral("UPDATE wwl_user1 SET ADP = 'Y', EDP = 'Y' WHERE bm = 'T02'"));
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES ('T05', '孙七', :h, 'N')"),
                  {{QStringLiteral("h"), m_hash}});
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP) VALUES ('T05', '2000', 'Y', 'Y', 'Y')"));
    // The savers log in first: a login writes its token in its turn among
    // the writers, so one made while the lock is held waits for it.
    const std::pair<QString, QString> order[] = {{QStringLiteral("T02"), QStringLiteral("plain")},
                                                 {QStringLiteral("T02"), QStringLiteral("plain")},
                                                 {QStringLiteral("T05"), kPassword}};
    std::vector<std::unique_ptr<TSocketConnection>> clients;
    for (const auto &[user, password] : order)
        clients.push_back(clientOf(m_server->Port(), user, password));
    auto holder = connect();
    call(*holder, QStringLiteral("AppBCR"), 1);   // holds the write lock
    addRequisition(*holder, QStringLiteral("SQ0"));
    QMutex mutex;
    QStringList done;
    std::vector<std::jthread> savers;
    for (size_t i = 0; i < clients.size(); ++i) {
        savers.emplace_back([&, i] {
            const QString code = QStringLiteral("SQ%1").arg(i + 1);
            if (saveGoods(*clients[i], code)) {
                QMutexLocker lock(&mutex);
                done << code;
            }
        });
        // Each asks after the one before is in the line.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->WritersWaiting(), int(i) + 1, 10000);
    }
    call(*holder, QStringLiteral("AppBCR"), 2);
    for (std::jthread &t : savers)
        t.join();
    QCOMPARE(done.size(), 3);
    // The order they were written in, as the database keeps the rows (the
    // order their answers came back in may differ on a loaded machine): only
    // inserts, one writer at a time, so a row's place follows its write.
    const QString place = m_db->Kind() == Dialect::Kind::Sqlite ? QStringLiteral("rowid") : QStringLiteral("ctid");
    const TResultSet rs = TADOQuery::Fetch(
        *m_db, QStringLiteral("SELECT bm FROM wwl_main WHERE bm LIKE 'SQ%' ORDER BY ") + place, {});
    QStringList written;
    for (const QVariantList &row : rs.rows)
        written << row.value(0).toString().trimmed();
    QCOMPARE(written, (QStringList{QStringLiteral("SQ0"), QStringLiteral("SQ1"), QStringLiteral("SQ3"), QStringLiteral("SQ2")}));
}

// A save's bracket gathered by the client: opened, saved and committed (or
// rolled back) in one request, so the write lock is free as soon as the
// answer is there; the client's 2 or 3 after it is answered from what the server did.
void TestAppServerBrackets::gatheredBracketEndsInItsRequest()
{
    m_db->Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                 "VALUES ('T01', '9000', 'Y','Y','Y','Y','Y','Y','Y','Y','Y','Y')"));
    auto c = connect();
    auto order = [&](const QString &no, int action, const QString &prodNo) {
        QVariantList args{QStringLiteral("9000"), action, no, QVariantMap(),
                          QVariantMap{{QStringLiteral("ShChDHao"), prodNo}, {QStringLiteral("A_ShL"), QStringLiteral("1000")}},
                          QVariantMap{{QStringLiteral("CH"), QStringLiteral("CH-1")}}, QString(), QString(), false};
        c->Call(QStringLiteral("MRPDanJu"), args);
        return args;
    };
    auto lockIsFree = [&] {
        // Another connection takes the write lock at once.
        QElapsedTimer t;
        t.start();
        m_db->BeginTrans();
        m_db->RollbackTrans();
        return t.elapsed() < 2000;
    };

    // Done: committed by the server before it answered.
    c->GatherBracket(6);
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    const QVariantList saved = order(QString(), 1, QStringLiteral("P-1"));
    const QString no = saved.value(6).toString();
    QVERIFY2(!no.isEmpty(), qPrintable(saved.value(7).toString()));
    QVERIFY(lockIsFree());
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 1);
    call(*c, QStringLiteral("AppBCRMRP"), 2);

    // Refused (an edit of no document): rolled back by the server; the 3 says there was a bracket.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    const QVariantList refused = order(QStringLiteral("MM-none"), 2, QStringLiteral("P-2"));
    QVERIFY(refused.value(6).toString().isEmpty());
    QVERIFY(lockIsFree());
    try {
        call(*c, QStringLiteral("AppBCRMRP"), 2);
        QFAIL("a bracket the server rolled back reported as committed");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("没有可提交的事务"));
    }
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QStringLiteral("MM-none"), 2, QStringLiteral("P-2"));
    QVariantList rollback{3, QVariant()};
    c->Call(QStringLiteral("AppBCRMRP"), rollback);
    QCOMPARE(rollback.value(1).toBool(), true);

    // A second write inside the gathered bracket would stand outside it: refused.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QString(), 1, QStringLiteral("P-3"));
    QVERIFY_THROWS_EXCEPTION(TDbError, order(QString(), 1, QStringLiteral("P-4")));
    call(*c, QStringLiteral("AppBCRMRP"), 2);
    c->EndGather();
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 2);
    // Without the gathering the same calls keep the bracket open between requests.
    call(*c, QStringLiteral("AppBCRMRP"), 1);
    order(QString(), 1, QStringLiteral("P-5"));
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 2);
    call(*c, QStringLiteral("AppBCRMRP"), 2);
    QCOMPARE(count(QStringLiteral("M_ShChZhiZao_top")), 3);
}

QTEST_GUILESS_MAIN(TestAppServerBrackets)
#include "tst_appserver_brackets.moc"
