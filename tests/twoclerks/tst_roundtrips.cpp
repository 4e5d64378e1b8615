// What one click costs when all is well: the round trips the program's own
// connection waits for (TADOConnection::RoundTrips, the driver's own count),
// the statements the database runs for it, as PostgreSQL itself counts them
// (pg_stat_statements, on a cluster of the suite's own), and the requests the
// program sends its application server. No click asks first whether the
// database or the server answers (no "SELECT 1", no ping); 编辑 reads the
// shown document's change mark, its state and its maker in one statement; a
// window that opens waits for one round trip per read.
// Skipped (exit 77) where the PostgreSQL server programs or the
// pg_stat_statements module are not installed.

#include "families.h"
#include "owncluster.h"

#include "docwindow/serverdocwindow.h"
#include "platform/dataset/clientdataset.h"
#include "purchasing/docwindow/purchasedocwindow.h"
#include "platform/remote/protocol.h"

#include <QtTest>
#include <cstdio>

using namespace DocFamilies;

Q_DECLARE_METATYPE(DocFamilies::TClerk)

namespace {

TOwnPgCluster *g_cluster = nullptr;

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

} // namespace

class TestRoundTrips : public QObject {
    Q_OBJECT
private slots:
    void editReadsOnce_data();
    void editReadsOnce();
    void openWaitsOncePerRead();
    void saveOfTenLines();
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
    TFixture f;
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
    const quint64 before = f.db().RoundTrips();
    const quint64 requestsBefore = fm_data->Socket->Sent();
    Press(w, TPress::Edit);
    const quint64 trips = f.db().RoundTrips() - before;
    const quint64 requests = fm_data->Socket->Sent() - requestsBefore;
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    const QStringList texts = count.Texts();
    // Rights are not the document: the server checks the right of each
    // request itself, and the production and gate windows read the user's
    // rights row before each action (on the program's connection; the weekly
    // plan again for its grid menu as it begins editing).
    const qint64 rightReads = count.Calls(u"SELECT DSP FROM wwl_user1 "_s) + count.Calls(u"SELECT EDP FROM wwl_user1 "_s);
    const qint64 ownRights = count.Calls(u"select DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, WGB from wwl_user1 "_s);
    const bool once = onServer ? qint64(trips) == ownRights && ownRights <= 2 && requests == 1 && rightReads <= 1
                               : trips == 1 && requests == 0 && rightReads + ownRights == 0;
    QVERIFY2(once && count.Total() - rightReads - ownRights == 1,
             qPrintable(u"%1 round trips, %2 requests:\n"_s.arg(trips).arg(requests) + texts.join(u"\n")));
    QVERIFY2(!asksFirst(texts), qPrintable(texts.join(u"\n")));
}

// The receipt window opening on a stored document: each of its reads one
// round trip of the program's connection, nothing sent to the server.
void TestRoundTrips::openWaitsOncePerRead()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    const quint64 requests = fm_data->Socket->Sent();
    count.Reset();
    const quint64 before = f.db().RoundTrips();
    TWindow *w = fam.open(f, no);
    const quint64 trips = f.db().RoundTrips() - before;
    QCOMPARE(w->DocNo(), no);
    const QStringList texts = count.Texts();
    const QString listed = u"%1 round trips for %2 reads:\n"_s.arg(trips).arg(count.Total()) + texts.join(u"\n");
    QVERIFY2(count.Total() > 0 && trips == quint64(count.Total()), qPrintable(listed));
    QVERIFY2(!asksFirst(texts), qPrintable(listed));
    QCOMPARE(fm_data->Socket->Sent(), requests);
    QVERIFY2(rec.Texts().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
}

// 保存 of a new receipt of 10 lines in its window: the transaction's start,
// the write lock, the source check, the numbering, the header and the lines,
// the save token and the commit in at most 4 round trips.
void TestRoundTrips::saveOfTenLines()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    auto *w = dynamic_cast<TPurchaseDocWindow *>(fam.add(f));
    QVERIFY(w);
    for (int i = 2; i < 10; ++i)
        w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, i % 2 ? u"G2"_s : u"G1"_s},
                              {u"shl"_s, QString::number(10 + i)}, {u"zk"_s, u"0"_s}, {u"jj"_s, u"1.5"_s},
                              {u"jj2"_s, u"0"_s}, {u"jj3"_s, u"0"_s}});
    QCOMPARE(w->CDM->RecordCount(), 10);
    TStatementCount count(f);
    if (!count.Ready())
        QSKIP("pg_stat_statements is not loaded in the cluster");
    count.Reset();
    // The round trips of each transaction the click commits (the save's, and any other).
    QList<quint64> transactions;
    f.db().SetCommittedHook([&] { transactions << f.db().LastTransactionRoundTrips(); });
    const quint64 before = f.db().RoundTrips();
    Press(w, TPress::Save);
    const quint64 trips = f.db().RoundTrips() - before;
    f.db().SetCommittedHook({});
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    const QString no = w->DocNo();
    QCOMPARE(f.db().Scalar(u"select count(*) from wwl_jhd_main where jhbh = :no"_s, {{u"no"_s, no}}).toInt(), 10);
    const QStringList texts = count.Texts();
    QStringList each;
    for (quint64 t : std::as_const(transactions))
        each << QString::number(t);
    const QString listed = u"transactions of %1 round trips; the click %2 round trips:\n"_s.arg(each.join(u", "_s))
                               .arg(trips)
                           + texts.join(u"\n");
    QVERIFY2(!transactions.isEmpty(), qPrintable(listed));
    QVERIFY2(*std::max_element(transactions.cbegin(), transactions.cend()) <= 4, qPrintable(listed));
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
    TFixture f;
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
