// What one click costs when all is well: the round trips to the database a
// proxy in front of it counts (TWireProxy: the program's connection and its
// application server's alike, as a workstation across town waits for them),
// held against one table of each action's most (exact where the design gives
// the number), so that sending more together never fails a test; the
// statements the database runs for it, as PostgreSQL itself counts them
// (pg_stat_statements, on a cluster of the suite's own); and the requests the
// program sends its application server. No click asks first whether the
// database or the server answers (no "SELECT 1", no ping); 编辑 reads the
// shown document's change mark, its state and its maker in one statement.
// Skipped (exit 77) where the PostgreSQL server programs or the
// pg_stat_statements module are not installed.

#include "families.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "owncluster.h"
#include "wireproxy.h"

#include "core/formfamilies.h"
#include "docwindow/serverdocwindow.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dataset.h"
#include "purchasing/docwindow/purchasedocwindow.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "platform/remote/protocol.h"
#include "platform/dataset/adoquery.h"
#include "core/tablehelpers.h"
#include "stock/stockdocsave.h"
#include "stock/stocktakerules.h"

#include <QMutex>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <cstdio>

using namespace DocFamilies;

Q_DECLARE_METATYPE(DocFamilies::TClerk)

namespace {

TOwnPgCluster *g_cluster = nullptr;

// ---------------------------------------------------------------- the table

// The most round trips each action may cost, as the proxy counts them over
// every connection of the workstation (the program's and its application
// server's); exactly that many where the design gives the number.
struct TBound {
    const char *action;
    quint64 trips;
    bool exact;
};
const TBound Bounds[] = {
    // One statement: the mark, the state and the maker of the shown document.
    {"编辑", 1, true},
    // The same on the server's path: the server reads the user's right of
    // the request, the production and gate windows their rights row first
    // (the weekly plan 4 as it stands: its rights and its plan's reads).
    {"编辑 on the server's path", 4, false},
    // The rights, the newest document and the browse list together; its lines.
    {"opening the receipt window", 2, false},
    // The listed document's header and lines together.
    {"前单", 1, false},
    // The price right, the tree's root and categories and the first rows together.
    {"the goods picker", 1, true},
    // A save's transaction: its start with every read, the writes with the commit.
    {"a save's transaction", 2, true},
    // One refused: the start with every read, the refusal's answer read
    // before the commit would go, the roll back.
    {"a refused save's transaction", 3, false},
    // 保存 in the receipt window: the transaction, and the document read again.
    {"保存 of a receipt", 4, false},
    // A new document on the server's path: the number checked as the first free one besides.
    {"a server's save of a new document", 3, false},
    {"a server's save of a stored document", 2, false},
};

quint64 most(const char *action)
{
    for (const TBound &b : Bounds)
        if (qstrcmp(b.action, action) == 0)
            return b.trips;
    qFatal("no bound for %s", action);
}

bool within(const char *action, quint64 counted)
{
    for (const TBound &b : Bounds)
        if (qstrcmp(b.action, action) == 0)
            return counted > 0 && (b.exact ? counted == b.trips : counted <= b.trips);
    qFatal("no bound for %s", action);
}

// A fixture whose program and application server reach the suite's cluster
// through proxy.
std::function<void(TTestProgram &)> through(TWireProxy &proxy)
{
    return [&proxy](TTestProgram &p) { p.Route(proxy.Through(p.DatabaseFile())); };
}

// The statements the fixture's database ran since the last Reset, each with
// how often, and their number (the counting's own statements left out). Read
// on a connection of its own, so the program's connection runs nothing more.
class TStatementCount {
public:
    explicit TStatementCount(TFixture &f) : m_conn(u"roundtrips-count"_s, f.Program().DatabaseFile())
    {
        try {
            m_conn.Execute(u"CREATE EXTENSION IF NOT EXISTS pg_stat_statements"_s);
            m_ready = true;
        } catch (const TDbError &) {
            // the module is not loaded in the cluster
        }
    }
    bool Ready() const { return m_ready; }
    void Reset() { m_conn.Execute(u"SELECT pg_stat_statements_reset()"_s); }
    qint64 Total() { return read().first; }
    // The calls of the statements whose text starts with start.
    qint64 Calls(const QString &start)
    {
        qint64 n = 0;
        for (const QString &t : read().second)
            if (t.section(u' ', 1).startsWith(start, Qt::CaseInsensitive))
                n += t.section(u'×', 0, 0).toLongLong();
        return n;
    }
    QStringList Texts() { return read().second; }

private:
    std::pair<qint64, QStringList> read()
    {
        TSqlRows q = m_conn.Query(u"SELECT s.calls, s.query FROM pg_stat_statements s"
                                  " JOIN pg_database d ON d.oid = s.dbid"
                                  " WHERE d.datname = current_database() AND s.query NOT LIKE '%pg_stat_statements%'"
                                  " ORDER BY s.query"_s);
        qint64 total = 0;
        QStringList texts;
        while (q.next()) {
            total += q.value(0).toLongLong();
            texts << u"%1× %2"_s.arg(q.value(0).toLongLong()).arg(q.value(1).toString().simplified().left(140));
        }
        return {total, texts};
    }
    TADOConnection m_conn;
    bool m_ready = false;
};

bool asksFirst(const QStringList &texts)
{
    for (const QString &t : texts)
        if (t.section(u' ', 1).trimmed().compare(u"SELECT 1"_s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// What a receipt's 保存 starts from: a new receipt of its own lines or of
// lines taken from an order, or a stored one of either edited; and what
// another workstation did meanwhile.
enum class TStart { New, FromOrder, Edited, EditedFromOrder };
enum class TMeanwhile { Nothing, OrderLineTaken, ReceiptChanged };

} // namespace

Q_DECLARE_METATYPE(TStart)
Q_DECLARE_METATYPE(TMeanwhile)
Q_DECLARE_METATYPE(const TStockDocConsts *)

namespace {
// The round trips of each transaction the server's connections (every one
// but the test's own) commit while act runs, counted by the driver.
QList<quint64> serverTransactions(TFixture &f, const std::function<void()> &act)
{
    QMutex mutex;
    QList<quint64> transactions;
    TADOConnection::SetAnyCommittedHook([&](TADOConnection &c) {
        if (&c == &f.db())
            return;
        QMutexLocker lock(&mutex);
        transactions << c.LastTransactionRoundTrips();
    });
    act();
    TADOConnection::SetAnyCommittedHook({});
    QMutexLocker lock(&mutex);
    return transactions;
}

QString serverListed(const QList<quint64> &transactions, const TMessageRecorder &rec)
{
    QStringList each;
    for (quint64 t : transactions)
        each << QString::number(t);
    return u"the server's transactions of %1 round trips; said: "_s.arg(each.join(u", "_s)) + rec.Texts().join(u" | ");
}
} // namespace

class TestRoundTrips : public QObject {
    Q_OBJECT
private slots:
    void editReadsOnce_data();
    void editReadsOnce();
    void openingAndBrowsing();
    void goodsPicker();
    void saveRoundTrips_data();
    void saveRoundTrips();
    void serverSaveRoundTrips_data();
    void serverSaveRoundTrips();
    void stockSaveRoundTrips_data();
    void stockSaveRoundTrips();
    void serverDocSaveRoundTrips_data();
    void serverDocSaveRoundTrips();
    void noClickAsksFirst_data();
    void noClickAsksFirst();
};

void TestRoundTrips::editReadsOnce_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<TClerk>("clerk");
    // The maker, and the supervisor (who edits any document: the maker is read all the same).
    for (const char *name : {"receipt", "return", "order", "lending", "scrap", "outsourcing issue",
                             "increase adjustment", "purchase order", "requisition", "consumables requisition",
                             "consumables issue", "production order", "weekly plan", "sample notice",
                             "dormitory utilities", "factory utilities", "gate pass"}) {
        QTest::addRow("%s, maker", name) << QString::fromLatin1(name) << Clerk;
        QTest::addRow("%s, supervisor", name) << QString::fromLatin1(name) << Supervisor;
    }
}

// 编辑 on a window that shows a stored document: one statement, the one that
// reads the shown document's mark, its state and its maker; on the program's
// own connection one round trip, or on the server path one request (and no
// round trip of the program's connection).
void TestRoundTrips::editReadsOnce()
{
    QFETCH(QString, family);
    QFETCH(TClerk, clerk);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(clerk);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const bool onServer = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    count.Reset();
    const quint64 requestsBefore = fm_data->Socket->Sent();
    proxy.Reset();
    Press(w, TPress::Edit);
    const quint64 trips = proxy.RoundTrips();
    const quint64 requests = fm_data->Socket->Sent() - requestsBefore;
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    const QStringList texts = count.Texts();
    // Rights are not the document: the server checks the right of each
    // request itself, and the production and gate windows read the user's
    // rights row before each action (on the program's connection; the weekly
    // plan again for its grid menu as it begins editing).
    const qint64 rightReads = count.Calls(u"SELECT DSP FROM wwl_user1 "_s) + count.Calls(u"SELECT EDP FROM wwl_user1 "_s);
    const qint64 ownRights = count.Calls(u"select DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, WGB from wwl_user1 "_s);
    const bool once = onServer ? within("编辑 on the server's path", trips) && ownRights <= 2 && requests == 1
                                     && rightReads <= 1
                               : within("编辑", trips) && requests == 0 && rightReads + ownRights == 0;
    QVERIFY2(once && count.Total() - rightReads - ownRights == 1,
             qPrintable(u"%1 round trips, %2 requests:\n"_s.arg(trips).arg(requests) + texts.join(u"\n")));
    QVERIFY2(!asksFirst(texts), qPrintable(texts.join(u"\n")));
}

// The receipt window opening on a stored document, and 前单 in it: its
// reads sent together, within their round trips of the table; nothing sent
// to the server.
void TestRoundTrips::openingAndBrowsing()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    // A newer receipt: the window opens on it, 前单 goes to the first.
    f.db().Execute(u"insert into wwl_jhd_top(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                   "values('SH24050002','2024-05-16','GG0001',1000,'MG002',1,1,'N','N','F','')"_s);
    f.db().Execute(u"insert into wwl_jhd_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3) values('SH24050002','1','G1',5,0,1.5,0,0)"_s);
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    const quint64 requests = fm_data->Socket->Sent();
    count.Reset();
    proxy.Reset();
    TWindow *w = fam.open(f, no);
    const quint64 trips = proxy.RoundTrips();
    QCOMPARE(w->DocNo(), u"SH24050002"_s);
    QStringList texts = count.Texts();
    QString listed = u"%1 round trips for %2 reads:\n"_s.arg(trips).arg(count.Total()) + texts.join(u"\n");
    qInfo("opening the receipt window: %d round trips", int(trips));
    QVERIFY2(count.Total() > 0 && within("opening the receipt window", trips), qPrintable(listed));
    QVERIFY2(!asksFirst(texts), qPrintable(listed));
    count.Reset();
    proxy.Reset();
    Press(w, TPress::Previous);
    const quint64 previous = proxy.RoundTrips();
    QCOMPARE(w->DocNo(), no);
    QCOMPARE(static_cast<TPurchaseDocWindow *>(w)->CDM->RecordCount(), 2);
    texts = count.Texts();
    listed = u"%1 round trips for %2 reads:\n"_s.arg(previous).arg(count.Total()) + texts.join(u"\n");
    qInfo("前单: %d round trips", int(previous));
    QVERIFY2(within("前单", previous), qPrintable(listed));
    QVERIFY2(!asksFirst(texts), qPrintable(listed));
    QCOMPARE(fm_data->Socket->Sent(), requests);
    QVERIFY2(rec.Texts().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
}

// 增行's goods picker over a receipt being added: everything it reads to
// show its first rows goes in one round trip.
void TestRoundTrips::goodsPicker()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    RegisterMasterdataForms();
    TWindow *w = fam.add(f);
    QVERIFY(w->IsEditing());
    QString shown;
    proxy.Reset();
    {
        const TModalStep<QWidget> step([&shown](QWidget *m) {
            shown = QString::fromLatin1(m->metaObject()->className());
            m->close();
        });
        w->SpeedButton13Click();
    }
    const quint64 trips = proxy.RoundTrips();
    QCOMPARE(shown, u"Twlmain1"_s);
    qInfo("the goods picker: %d round trips", int(trips));
    QVERIFY2(within("the goods picker", trips), qPrintable(QString::number(trips)));
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Cancel);
    f.Close(w);
}

// ---- 保存 in the receipt window, counted per transaction

namespace {

const QString OrderNo = u"DH24050007"_s;

// An audited order of 10 lines (G1 and G2 in turn, 100 each, nothing taken yet).
void storeOrder(TFixture &f)
{
    f.db().Execute(u"insert into wwl_lld_top(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                   "values(:no,'2024-05-15','GG0001',1000,'MG002',1,1,'Y','N','F','')"_s,
                   {{u"no"_s, OrderNo}});
    for (int i = 1; i <= 10; ++i)
        f.db().Execute(u"insert into wwl_lld_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3,JHSHL,LLFalt) "
                       "values(:no,:dno,:bm,100,0,1.5,0,0,0,'0')"_s,
                       {{u"no"_s, OrderNo}, {u"dno"_s, QString::number(i)}, {u"bm"_s, i % 2 ? u"G1"_s : u"G2"_s}});
}

// The receipt window adding a receipt of 10 lines: its own, or taken from
// the order's 10 lines as the order picker takes them (each line's source
// and what other documents had taken of it noted).
TPurchaseDocWindow *addTen(TFixture &f, bool fromOrder)
{
    auto *w = dynamic_cast<TPurchaseDocWindow *>(family(u"receipt"_s)->add(f));
    if (!w)
        return nullptr;
    if (fromOrder) {
        while (w->CDM->RecordCount() > 0)
            w->CDM->DeleteRow(0);   // the family's own two lines
        w->NoteSourceTaken(OrderNo, f.Mark(u"wwl_lld_top"_s, u"jhbh"_s, OrderNo));
    }
    for (int i = fromOrder ? 1 : 3; i <= 10; ++i) {
        const QString bm = i % 2 ? u"G1"_s : u"G2"_s;
        QVariantMap line{{u"jhbh"_s, w->DocNo()}, {u"bm"_s, bm}, {u"shl"_s, QString::number(10 + i)},
                         {u"zk"_s, u"0"_s}, {u"jj"_s, u"1.5"_s}, {u"jj2"_s, u"0"_s}, {u"jj3"_s, u"0"_s}};
        if (fromOrder) {
            line.insert(u"lldNo"_s, OrderNo);
            line.insert(u"LDNo"_s, QString::number(i));
            w->NoteSourceLineTaken(OrderNo, bm, QString::number(i), u"0"_s);
        }
        w->CDM->AppendRecord(line);
    }
    return w;
}

// 编辑 of the shown receipt: lines 1 to 3 take 70, 71 and 72, the last two are removed.
void editTen(TPurchaseDocWindow *w, TMessageRecorder &rec)
{
    Press(w, TPress::Edit);
    for (int i = 0; i < 3; ++i)
        w->CDM->SetValue(i, u"shl"_s, QString::number(70 + i));
    for (int k = 0; k < 2; ++k) {
        w->CDM->SetRecNo(w->CDM->RecordCount() - 1);
        rec.Answer(QMessageBox::Yes);
        w->SpeedButton14Click();
    }
}

} // namespace

void TestRoundTrips::saveRoundTrips_data()
{
    QTest::addColumn<TStart>("start");
    QTest::addColumn<TMeanwhile>("meanwhile");
    QTest::newRow("new receipt") << TStart::New << TMeanwhile::Nothing;
    QTest::newRow("new receipt from an order") << TStart::FromOrder << TMeanwhile::Nothing;
    QTest::newRow("stored receipt edited") << TStart::Edited << TMeanwhile::Nothing;
    QTest::newRow("stored receipt from an order edited") << TStart::EditedFromOrder << TMeanwhile::Nothing;
    QTest::newRow("order line taken since the pick") << TStart::FromOrder << TMeanwhile::OrderLineTaken;
    QTest::newRow("receipt changed since 编辑") << TStart::Edited << TMeanwhile::ReceiptChanged;
}

// 保存 of a receipt of 10 lines in its window: the transaction's start, the
// write lock, the claim of an edited receipt's mark, the source check, the
// numbering, the header and the lines (changed, removed, added), the order's
// open quantities recomputed, the save token and the commit in at most 4
// round trips of the program's connection, the driver's own count. A refusal
// (the claim's or the source check's answer, read before the commit is sent)
// is said in its words, nothing of the save kept, within the same 4.
void TestRoundTrips::saveRoundTrips()
{
    QFETCH(TStart, start);
    QFETCH(TMeanwhile, meanwhile);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    const bool fromOrder = start == TStart::FromOrder || start == TStart::EditedFromOrder;
    const bool edited = start == TStart::Edited || start == TStart::EditedFromOrder;
    if (fromOrder)
        storeOrder(f);
    TPurchaseDocWindow *w = addTen(f, fromOrder);
    QVERIFY(w);
    QCOMPARE(w->CDM->RecordCount(), 10);
    if (edited) {
        Press(w, TPress::Save);
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        editTen(w, rec);
        QVERIFY2(w->IsEditing() && w->CDM->RecordCount() == 8, qPrintable(rec.Texts().join(u" | ")));
    }
    const QString no = w->DocNo();
    TADOConnection other(u"roundtrips-other"_s, f.Program().DatabaseFile());
    if (meanwhile == TMeanwhile::OrderLineTaken)
        other.Execute(u"update wwl_lld_main set JHSHL = 5 where jhbh = :no and DNo = '3'"_s, {{u"no"_s, OrderNo}});
    if (meanwhile == TMeanwhile::ReceiptChanged)
        other.Execute(u"update wwl_jhd_top set RowVer = :mark where jhbh = :no"_s,
                      {{u"no"_s, no}, {u"mark"_s, RowMark::Next(f.Mark(u"wwl_jhd_top"_s, u"jhbh"_s, no), Supervisor.code,
                                                                 Supervisor.name)}});
    const QString before = f.Dump({u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"wwl_lld_main"_s, u"wwl_main"_s});
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    count.Reset();
    rec.Clear();
    // The round trips of each transaction the click commits (the save's, and any other).
    QList<quint64> transactions;
    f.db().SetCommittedHook([&] { transactions << f.db().LastTransactionRoundTrips(); });
    proxy.Reset();
    Press(w, TPress::Save);
    const quint64 trips = proxy.RoundTrips();
    f.db().SetCommittedHook({});
    QStringList each;
    for (quint64 t : std::as_const(transactions))
        each << QString::number(t);
    const QString listed = u"transactions of %1 round trips; the click %2 round trips:\n"_s.arg(each.join(u", "_s))
                               .arg(trips)
                           + count.Texts().join(u"\n") + u"\nsaid: "_s + rec.Texts().join(u" | ");
    if (meanwhile != TMeanwhile::Nothing) {
        // Refused in its words, nothing kept, the input still there.
        const QString words = meanwhile == TMeanwhile::OrderLineTaken
                                  ? RowMark::SourceChangedText(OrderNo)
                                  : RowMark::DocChangedText(f.Mark(u"wwl_jhd_top"_s, u"jhbh"_s, no));
        QVERIFY2(rec.Texts().join(u"\n").contains(words), qPrintable(listed));
        QVERIFY2(w->IsEditing(), qPrintable(listed));
        QCOMPARE(f.Dump({u"wwl_jhd_top"_s, u"wwl_jhd_main"_s, u"wwl_lld_main"_s, u"wwl_main"_s}), before);
        // The refused transaction's round trips, its roll back's included.
        const quint64 refused = f.db().LastTransactionRoundTrips();
        QVERIFY2(transactions.isEmpty() && within("a refused save's transaction", refused),
                 qPrintable(u"the refused transaction: %1 round trips; "_s.arg(refused) + listed));
        qInfo("the refused transaction: %d round trips", int(refused));
        return;
    }
    QVERIFY2(!w->IsEditing(), qPrintable(listed));
    QVERIFY2(!transactions.isEmpty(), qPrintable(listed));
    QVERIFY2(transactions.size() == 1 && within("a save's transaction", transactions.first()), qPrintable(listed));
    QVERIFY2(within("保存 of a receipt", trips), qPrintable(listed));
    qInfo("the save's transaction: %s round trips; the click: %d", qPrintable(each.join(u", "_s)), int(trips));
    // Stored as saved: the lines, and what the order's lines count as taken.
    const TResultSet lines = TADOQuery::Fetch(
        f.db(), u"select shl, LDNo from wwl_jhd_main where jhbh = :no order by id"_s, {{u"no"_s, w->DocNo()}});
    QCOMPARE(lines.rows.size(), edited ? 8 : 10);
    QHash<QString, double> taken;
    for (int i = 0; i < lines.rows.size(); ++i) {
        const double shl = lines.rows[i].value(0).toDouble();
        // Typed at 编辑; else the family's own two lines (80, 40) or line i's 10 + i.
        const double typed = edited && i < 3 ? 70.0 + i : !fromOrder && i < 2 ? (i ? 40.0 : 80.0) : 11.0 + i;
        QCOMPARE(shl, typed);
        taken[lines.rows[i].value(1).toString()] += shl;
    }
    if (fromOrder) {
        const TResultSet order = TADOQuery::Fetch(
            f.db(), u"select DNo, JHSHL from wwl_lld_main where jhbh = :no order by id"_s, {{u"no"_s, OrderNo}});
        QCOMPARE(order.rows.size(), 10);
        for (const TRow &r : order.rows)
            QCOMPARE(r.value(1).toDouble(), taken.value(r.value(0).toString()));
    }
}

void TestRoundTrips::serverSaveRoundTrips_data()
{
    QTest::addColumn<bool>("edited");
    QTest::newRow("new purchase order") << false;
    QTest::newRow("stored purchase order edited") << true;
}

// 保存 of a purchase order of 10 lines in its window, sent to the
// application server: the server's transaction (its start, the write lock,
// the maker, the claim, the goods and names read, the numbering, the header
// and the lines, the save token and the commit) in at most 4 round trips of
// the server's connection, counted by the driver on the connection that
// commits it (the in-process server's session).
void TestRoundTrips::serverSaveRoundTrips()
{
    QFETCH(bool, edited);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    auto *w = f.Open<TW_PO>();
    if (edited) {
        family(u"purchase order"_s)->make(f);
        for (int i = 3; i <= 10; ++i)
            f.db().Execute(u"insert into P_CGD_Main (PO_NO, BM, MCXH, shl, jj, zk, Jshlh) values "
                           "('PO24050001', :bm, '螺丝', :shl, 5, 0, 1)"_s,
                           {{u"bm"_s, i % 2 ? u"G1"_s : u"G2"_s}, {u"shl"_s, 10 + i}});
        f.Close(w);
        w = static_cast<TW_PO *>(family(u"purchase order"_s)->open(f, u"PO24050001"_s));
        QCOMPARE(w->CD_CGD_Main->RecordCount(), 10);
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        for (int i = 0; i < 3; ++i)
            w->CD_CGD_Main->SetValue(i, u"shl"_s, QString::number(70 + i));
    } else {
        w->SpeedButton1Click();
        for (const auto &[field, v] : {std::pair{u"mc"_s, u"华盛五金"_s}, std::pair{u"QGDX_BH"_s, u"GG0001"_s},
                                       std::pair{u"bumen"_s, u"采购部"_s}, std::pair{u"bm_bh"_s, u"1001"_s},
                                       std::pair{u"name"_s, u"王经办"_s}, std::pair{u"ygid"_s, u"1000"_s},
                                       std::pair{u"bbcnname"_s, u"港币"_s}, std::pair{u"bbid"_s, u"1000"_s},
                                       std::pair{u"sbmc"_s, u"免税"_s}, std::pair{u"sbid"_s, u"1000"_s},
                                       std::pair{u"sblv"_s, u"0"_s}, std::pair{u"fkbz"_s, u"月结30天"_s},
                                       std::pair{u"fkid"_s, u"1000"_s}, std::pair{u"shbz"_s, u"送货上门"_s},
                                       std::pair{u"shid"_s, u"1000"_s}})
            w->SetHeaderText(field, v);
        for (int i = 1; i <= 10; ++i)
            w->CD_CGD_Main->AppendRecord({{u"bm"_s, i % 2 ? u"G1"_s : u"G2"_s}, {u"mcxh"_s, u"螺丝"_s},
                                          {u"gg"_s, u"M3"_s}, {u"dw"_s, u"个"_s}, {u"Jshlh"_s, u"1"_s},
                                          {u"shl"_s, QString::number(10 + i)}, {u"jj"_s, u"5"_s},
                                          {u"POFalt"_s, u"0"_s}, {u"Y_Ri"_s, w->GoodsHeaderText(u"Top_Y_Ri"_s)},
                                          {u"Yao_Ri"_s, w->GoodsHeaderText(u"Top_Y_Ri"_s)}});
    }
    // The round trips of each transaction a connection other than the program's commits.
    rec.Answer(QMessageBox::Yes);
    const QList<quint64> transactions = serverTransactions(f, [&] { Press(w, TPress::Save); });
    const QString listed = serverListed(transactions, rec);
    QVERIFY2(!w->IsEditing(), qPrintable(listed));
    QVERIFY2(!transactions.isEmpty(), qPrintable(listed));
    // (An edit's claim goes with the start: two.)
    QVERIFY2(within(edited ? "a server's save of a stored document" : "a server's save of a new document",
                    *std::max_element(transactions.cbegin(), transactions.cend())),
             qPrintable(listed));
    qInfo("%s", qPrintable(listed));
    const TResultSet lines = TADOQuery::Fetch(f.db(), u"select shl from P_CGD_Main where PO_NO = :no order by id"_s,
                                              {{u"no"_s, w->DocNo()}});
    QCOMPARE(lines.rows.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(lines.rows[i].value(0).toDouble(), edited && i < 3 ? 70.0 + i : 11.0 + i);
}

// ---- 保存 of the stock documents (straight on the database), counted per transaction

namespace {

// The stored stocktake the adjustments take from.
const QString StocktakeNo = u"PD24050009"_s;

QVariantMap stockHeader(const TStockDocConsts &k)
{
    if (k.IsRegister())
        return {{u"rq"_s, u"2024-05-15"_s}, {u"bm_name"_s, u"行政部"_s}, {u"bm_bh"_s, u"1000"_s},
                {u"jbr"_s, u"王经办"_s},    {u"ygid"_s, u"1000"_s},     {u"bbid"_s, u"1"_s},
                {u"bbcnname"_s, u"人民币"_s}, {u"bbru"_s, u"1"_s},      {u"zdr"_s, Clerk.name},
                {u"user_name_bh"_s, Clerk.code}};
    if (k.IsNote())
        return {{u"rq"_s, u"2024-05-15"_s}, {u"ck"_s, u"原料仓"_s},    {u"ckid"_s, u"1001"_s},
                {u"gy_name"_s, u"华盛五金"_s}, {u"gy_bh"_s, u"GG0001"_s}, {u"jbr"_s, u"王经办"_s},
                {u"ygid"_s, u"1000"_s},     {u"zdr"_s, Clerk.name},   {u"user_name_bh"_s, Clerk.code}};
    if (k.IsStocktake())
        return {{u"rq"_s, u"2024-05-15"_s}, {u"JSDate"_s, u"2024-05-15"_s}, {u"pdr"_s, u"王经办"_s},
                {u"ygid"_s, u"1000"_s},     {u"zdr"_s, Clerk.name},          {u"user_name_bh"_s, Clerk.code}};
    return {{u"rq"_s, u"2024-05-15"_s}, {u"pddh"_s, StocktakeNo}, {u"pdr"_s, u"王经办"_s},
            {u"dzyy"_s, u"盘点差异"_s}, {u"zdr"_s, Clerk.name},   {u"user_name_bh"_s, Clerk.code}};
}

// Line i of a document of the kind (G1 and G2 in turn), its quantity q; a
// stocktake's book quantity as book holds it.
QVariantMap stockLine(const TStockDocConsts &k, int i, int q, const QHash<QString, QVariant> &book)
{
    const QString bm = i % 2 ? u"G1"_s : u"G2"_s;
    QVariantMap line{{u"bm"_s, bm}, {u"mcxh"_s, u"螺丝"_s}, {u"dw"_s, u"个"_s}};
    if (k.IsStocktake()) {
        line.insert(u"ck"_s, u"原料仓"_s);
        line.insert(u"kushl"_s, QString::number(book.value(bm).toDouble()));
        line.insert(u"pdshl"_s, QString::number(q));
        return line;
    }
    line.insert(u"shl"_s, QString::number(q));
    if (k.IsAdjustment())
        line.insert(u"ck"_s, u"原料仓"_s);
    else
        line.insert(u"jj"_s, u"1.5"_s);
    if (k.IsNote())
        line.insert(u"Jshlh"_s, u"1"_s);
    return line;
}

// What another workstation does before 保存: nothing, the document saved
// since 编辑, the stocktake an adjustment takes from changed since it was
// taken, or a document that changes a stocktake's book quantities.
enum class TStockCase { New, Edited, DocChanged, SourceChanged, BookChanged };

} // namespace

Q_DECLARE_METATYPE(TStockCase)

void TestRoundTrips::stockSaveRoundTrips_data()
{
    QTest::addColumn<const TStockDocConsts *>("kind");
    QTest::addColumn<TStockCase>("what");
    for (const auto &[name, k] : {std::pair{"lending", &StockDocs::Jiechu}, std::pair{"outsourcing issue", &StockDocs::Chuku},
                                  std::pair{"stocktake", &StockDocs::Pdzy},
                                  std::pair{"increase adjustment", &StockDocs::Dzd}}) {
        QTest::addRow("%s, new", name) << k << TStockCase::New;
        QTest::addRow("%s, edited", name) << k << TStockCase::Edited;
        QTest::addRow("%s, changed since 编辑", name) << k << TStockCase::DocChanged;
    }
    QTest::addRow("increase adjustment, stocktake changed since taken") << &StockDocs::Dzd << TStockCase::SourceChanged;
    QTest::addRow("stocktake, book quantities changed") << &StockDocs::Pdzy << TStockCase::BookChanged;
}

// 保存 of a stock document of 10 lines: the transaction's start, the write
// lock, the claim of an edited document's mark, the goods and the source
// read, the numbering, the header and the lines (changed, removed, added),
// the save token and the commit in at most 4 round trips of the program's
// connection, the driver's own count. A refusal is said in its words with
// nothing kept, within the same 4.
void TestRoundTrips::stockSaveRoundTrips()
{
    QFETCH(const TStockDocConsts *, kind);
    QFETCH(TStockCase, what);
    const TStockDocConsts &k = *kind;
    g_cluster->UseForTestDatabases();
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    if (k.IsAdjustment())
        auditedStocktake(f);
    const QString master = QLatin1String(k.MasterTable), detail = QLatin1String(k.DetailTable);
    const QString key = k.KeyText();
    const QHash<QString, QVariant> book =
        k.IsStocktake() ? Stocktaking::BookQuantities({u"G1"_s, u"G2"_s}, QDate(2024, 5, 15), false)
                        : QHash<QString, QVariant>();
    TStockDocInput in;
    in.header = stockHeader(k);
    GetNextDocNo(master, key, QLatin1String(k.Prefix), in.no);
    for (int i = 1; i <= 10; ++i)
        in.lines << stockLine(k, i, 10 + i, book);
    in.byCode = Clerk.code;
    in.byName = Clerk.name;
    TADOConnection other(u"roundtrips-other"_s, f.Program().DatabaseFile());
    if (k.IsAdjustment())
        in.taken.insert(StocktakeNo, f.Mark(u"wwl_pdzy_top"_s, u"pddh"_s, StocktakeNo));
    if (what != TStockCase::New && what != TStockCase::SourceChanged && what != TStockCase::BookChanged) {
        const TSaveResult first = SaveStockDoc(k, in);
        QVERIFY2(first, qPrintable(first.reason));
        in.no = first.docNo;
        in.action = DocEdit;
        in.readMark = f.Mark(master, key, in.no);
        in.taken.clear();
        for (int i = 0; i < 3; ++i)
            in.lines[i] = stockLine(k, i + 1, 70 + i, book);
        in.lines.resize(8);
        in.lines << stockLine(k, 11, 99, book);
    }
    if (what == TStockCase::DocChanged)
        other.Execute(u"update "_s + master + u" set RowVer = :mark where "_s + key + u" = :no"_s,
                      {{u"no"_s, in.no}, {u"mark"_s, RowMark::Next(*in.readMark, Supervisor.code, Supervisor.name)}});
    if (what == TStockCase::SourceChanged)
        other.Execute(u"update wwl_pdzy_top set RowVer = :mark where pddh = :no"_s,
                      {{u"no"_s, StocktakeNo},
                       {u"mark"_s, RowMark::Next(in.taken.value(StocktakeNo), Supervisor.code, Supervisor.name)}});
    if (what == TStockCase::BookChanged)
        other.Execute(u"update wwl_main set startnu = COALESCE(startnu, 0) + 5 where bm = 'G1'"_s);
    const QStringList tables{master, detail, u"wwl_pdzy_top"_s, u"wwl_save_token"_s};
    const QString before = f.Dump(tables);
    QList<quint64> transactions;
    f.db().SetCommittedHook([&] { transactions << f.db().LastTransactionRoundTrips(); });
    const TSaveResult res = SaveStockDoc(k, in);
    f.db().SetCommittedHook({});
    const quint64 last = f.db().LastTransactionRoundTrips();
    const QString listed = u"%1 round trips (%2 commits): %3"_s.arg(last).arg(transactions.size()).arg(res.reason);
    qInfo("the save's transaction: %d round trips", int(last));
    QVERIFY2(last > 0 && last <= qMax(most("a save's transaction"), most("a refused save's transaction")),
             qPrintable(listed));
    if (what == TStockCase::New || what == TStockCase::Edited) {
        // The start with every read, then the writes with the commit.
        QVERIFY2(res && transactions.size() == 1 && within("a save's transaction", last), qPrintable(listed));
        const TResultSet lines = TADOQuery::Fetch(
            f.db(), u"select bm from "_s + detail + u" where "_s + key + u" = :no order by DNo"_s, {{u"no"_s, res.docNo}});
        QCOMPARE(lines.rows.size(), in.lines.size());
        for (qsizetype i = 0; i < in.lines.size(); ++i)
            QCOMPARE(lines.rows[i].value(0).toString(), in.lines[i].value(u"bm"_s).toString());
        return;
    }
    // Refused in its words, nothing kept.
    const QString words = what == TStockCase::DocChanged      ? RowMark::DocChangedText(f.Mark(master, key, in.no))
                          : what == TStockCase::SourceChanged ? RowMark::SourceChangedText(StocktakeNo)
                                                              : StaleBookText;
    QVERIFY2(res.IsRefused() && res.reason == words, qPrintable(listed));
    QVERIFY(transactions.isEmpty());
    QCOMPARE(f.Dump(tables), before);
}

// ---- 保存 of the server's documents with lines, counted on the server's connection

namespace {

// The window's lines made 10 (copies of its first line), each line's value i typed as 10 + i.
void tenLines(const TFamily &fam, TWindow *w)
{
    auto *lines = dynamic_cast<TClientDataSet *>(fam.lines(w));
    QVERIFY(lines && lines->RecordCount() > 0);
    QVariantMap first;
    for (const QString &field : lines->FieldNames())
        if (field.compare(u"id"_s, Qt::CaseInsensitive) != 0 && !lines->Value(0, field).isNull())
            first.insert(field, lines->Value(0, field));
    while (lines->RecordCount() < 10)
        lines->AppendRecord(first);
    for (int i = 0; i < 10; ++i)
        fam.type(w, i, QString::number(10 + i));
}

} // namespace

void TestRoundTrips::serverDocSaveRoundTrips_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<TStockCase>("what");
    for (const char *name : {"consumables requisition", "consumables issue", "requisition", "back-office entry",
                             "dormitory utilities"}) {
        QTest::addRow("%s, new", name) << QString::fromLatin1(name) << TStockCase::New;
        QTest::addRow("%s, edited", name) << QString::fromLatin1(name) << TStockCase::Edited;
        QTest::addRow("%s, changed since 编辑", name) << QString::fromLatin1(name) << TStockCase::DocChanged;
    }
}

// 保存 of a document of 10 lines whose window leaves its tables to the
// application server: the server's transaction (its start, the write lock,
// the state and the claim of a stored document's mark, the goods read, the
// numbering, the header and the lines, the save token and the commit) in at
// most 4 round trips of the server's connection, counted by the driver on
// the connection that commits it. A document changed since 编辑 is refused
// in its words with nothing kept.
void TestRoundTrips::serverDocSaveRoundTrips()
{
    QFETCH(QString, family);
    QFETCH(TStockCase, what);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    TWindow *w = nullptr;
    QString no;
    if (what == TStockCase::New) {
        w = fam.add(f);
        tenLines(fam, w);
    } else {
        no = fam.make(f);
        w = fam.open(f, no);
        QCOMPARE(w->DocNo(), no);
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        tenLines(fam, w);
        fam.removeSecondLine(w);
    }
    if (QTest::currentTestFailed())
        return;
    const int count = fam.lines(w)->RecordCount();
    if (what == TStockCase::DocChanged)
        f.db().Execute(u"update "_s + fam.table + u" set RowVer = :mark where "_s + fam.key + u" = :no"_s,
                       {{u"no"_s, no},
                        {u"mark"_s, RowMark::Next(f.Mark(fam.table, fam.key, no), Supervisor.code, Supervisor.name)}});
    const QString before = f.Dump(fam.tables);
    // The round trips of each transaction a connection other than the program's commits.
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    const QList<quint64> transactions = serverTransactions(f, [&] { Press(w, TPress::Save); });
    const QString listed = serverListed(transactions, rec);
    if (what == TStockCase::DocChanged) {
        QVERIFY2(rec.Texts().join(u"\n").contains(RowMark::DocChangedText(f.Mark(fam.table, fam.key, no))),
                 qPrintable(listed));
        QVERIFY2(w->IsEditing() && transactions.isEmpty(), qPrintable(listed));
        QCOMPARE(f.Dump(fam.tables), before);
        return;
    }
    QVERIFY2(!w->IsEditing(), qPrintable(listed));
    QVERIFY2(!transactions.isEmpty(), qPrintable(listed));
    // The start with every read (an edit's claim among them), the number's
    // check of the first free one (a new document), the writes with the commit.
    QVERIFY2(within(what == TStockCase::New ? "a server's save of a new document" : "a server's save of a stored document",
                    *std::max_element(transactions.cbegin(), transactions.cend())),
             qPrintable(listed));
    qInfo("%s", qPrintable(listed));
    const QString stored = w->DocNo();
    for (int i = 0; i < count; ++i)
        QVERIFY2(same(fam.stored(f, stored, i), fam.typed(w, i)),
                 qPrintable(u"line %1: %2, stored %3"_s.arg(i).arg(fam.typed(w, i), fam.stored(f, stored, i))));
}

void TestRoundTrips::noClickAsksFirst_data()
{
    QTest::addColumn<QString>("family");
    for (const char *name : {"receipt", "stocktake", "consumables requisition", "requisition", "production order"})
        QTest::addRow("%s", name) << QString::fromLatin1(name);
}

// 编辑, a value typed and 保存, then 作废 where the family voids: no
// statement asks the database whether it answers, no ping goes to the server
// (on the server path the server runs the statements; its own are counted too).
void TestRoundTrips::noClickAsksFirst()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TWireProxy proxy(g_cluster->Url());
    TFixture f(true, through(proxy));
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const bool onServer = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    const quint64 pings = fm_data->Socket->Sent(Protocol::Op::Ping);
    const quint64 requests = fm_data->Socket->Sent();
    count.Reset();
    Press(w, TPress::Edit);
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 0, u"70"_s);
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
    const QStringList texts = count.Texts();
    QVERIFY2(!asksFirst(texts), qPrintable(texts.join(u"\n")));
    QCOMPARE(fm_data->Socket->Sent(Protocol::Op::Ping), pings);
    if (!onServer)
        QCOMPARE(fm_data->Socket->Sent(), requests);
}

int main(int argc, char *argv[])
{
    return RunOnOwnCluster(argc, argv, g_cluster, [] { return std::make_unique<TestRoundTrips>(); });
}

#include "tst_roundtrips.moc"
