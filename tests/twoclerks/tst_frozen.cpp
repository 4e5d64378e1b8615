// A database server that goes quiet and an application server that hangs.
// On a PostgreSQL cluster of the suite's own, frozen as a host that hangs
// (every process of the server stopped with SIGSTOP: its connections stay
// open and the kernel still answers TCP, so nothing but a deadline ends a
// wait) and thawed: an action of a family's window on the program's own
// connection shows the wait notice a second in, the windows redraw while it
// waits, and it says «无法连接数据库服务器，请稍后再试。» within the README's
// bound (a read within StatementSeconds + 5 s, a write within the lock wait +
// 5 s; made short here: 3 s and 5 s). Nothing is stored twice: after the thaw
// a document is stored as it was, or, where a commit went out unanswered, once
// with what was typed; and the same click works again. The same while a
// window is opened from the menu (the main window redraws too) and for a
// report, the goods picker and a backup. On the application server's path
// the server itself keeps the same bounds (its own: a write within its
// write-lock wait, WriteHoldSeconds + 5 s, made 7 s here) and answers with
// the database's sentence before the program gives up on it; the server
// answers a ping meanwhile, and a console statement of the supervisor ends at
// its time. The program's connections carry TCP keepalives, and so does the
// database's side of them, with an idle-in-transaction limit: a workstation
// that vanishes holding the writers' lock lets another clerk's save in once
// the database has ended its session. (The whole program's login and exit,
// and its own server hung: tst_frozenprograms.)
// Skipped (exit 77) where the PostgreSQL server programs are not installed.

#include "families.h"
#include "frozenutil.h"
#include "owncluster.h"
#include "printrecorder.h"
#include "wireproxy.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/answerbox.h"
#include "core/logincheck.h"
#include "core/settings.h"
#include "core/waitnotice.h"
#include "docwindow/serverdocwindow.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/pgwatch.h"
#include "platform/remote/protocol.h"
#include "serverconfig.h"
#include "platform/shell/inifile.h"
#include "reports/reportconsts.h"
#include "reports/reportmembers_consumables.h"
#include "reports/reportwindow.h"
#include "system/W_back.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include <csignal>
#include <cstdio>

using namespace DocFamilies;

namespace {

using namespace FrozenTest;

// What a wait looked like: when the notice showed, and whether the windows
// redrew meanwhile (each watched window is asked to redraw a tenth of a
// second at a time, as a window uncovered is, and its paint events counted).
class TWaitWatch : public QObject {
public:
    explicit TWaitWatch(const QList<QWidget *> &windows) : m_windows(windows)
    {
        for (QWidget *w : m_windows)
            w->installEventFilter(this);
        m_tick.setInterval(100);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            QWidget *n = WaitNotice::Shown();
            if (!n || !n->isVisible())
                return;
            if (m_noticeAt < 0)
                m_noticeAt = m_clock.elapsed();
            for (QWidget *w : std::as_const(m_windows)) {
                m_redrawsOn &= w->updatesEnabled();
                w->update();
            }
        });
    }
    void Start()
    {
        m_clock.start();
        m_tick.start();
    }
    qint64 Stop()
    {
        m_tick.stop();
        return m_clock.elapsed();
    }
    qint64 NoticeAt() const { return m_noticeAt; }
    // Every watched window painted while the notice showed, and none was kept from redrawing.
    bool Redrew() const { return m_redrawsOn && m_painted.size() == m_windows.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_noticeAt >= 0)
            m_painted.insert(watched);
        return false;
    }

private:
    QList<QWidget *> m_windows;
    QSet<QObject *> m_painted;
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_noticeAt = -1;
    bool m_redrawsOn = true;
};

// The wait under check: the notice within 2 s, the windows redrawn, the
// answer within the bound and not before the first deadline could pass
// (earliest: on the server's path a login's own shorter wait may answer first).
void waitedWell(const TWaitWatch &watch, qint64 took, qint64 bound, qint64 earliest = kReadBoundMs - 500)
{
    QVERIFY2(watch.NoticeAt() >= 0 && watch.NoticeAt() <= 2000, qPrintable(QString::number(watch.NoticeAt())));
    QVERIFY(watch.Redrew());
    QVERIFY(!WaitNotice::Shown());
    QVERIFY2(took >= earliest && took <= bound + kSlackMs, qPrintable(QString::number(took)));
}

// The program served by an application server of the row's own, in-process,
// that reads the program folder's settings (the short bounds) as the server
// the program starts does: its deadlines, and the program's wait for its
// answer beyond them.
struct TSettingsServer {
    TAppServer server;
    explicit TSettingsServer(TFixture &f) : server(f.Program().DatabaseFile())
    {
        server.SetConfig(TServerConfig::FromIni(f.Program().Dir() + u"ServerConfig.ini"_s));
        QVERIFY2(server.Listen(QHostAddress::LocalHost, 0), qPrintable(server.ErrorString()));
        PointAtTestServer(f.Program(), server.Port());
    }
};

// The direct path's families (their windows write the database themselves).
const char *const kDirect[] = {"receipt", "order", "plan", "lending", "outsourcing issue", "stocktake",
                               "increase adjustment"};

} // namespace

// One click on a stored document with the database frozen under it: the
// action waits with the notice, the window redraws, the answer says the
// database cannot be reached within the bound (not before earliest); nothing
// is written, the window keeps its state and what was typed. Thawed, the
// same click is done.
void frozenClick(TFixture &f, TMessageRecorder &rec, TPrintRecorder &prints, const TFamily &fam, TPress act,
                 bool serverPath, qint64 readBound, qint64 writeBound, qint64 earliest)
{
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, act == TPress::Save, no, w);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(bool(dynamic_cast<TServerDocWindow *>(w)), serverPath);
    if (act == TPress::Unaudit) {
        // 反审核 undoes an audit: the document is audited first, the database still answering.
        const QString unaudited = dump(f, fam);
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        Press(w, TPress::Audit);
        QVERIFY2(dump(f, fam) != unaudited, qPrintable(rec.Texts().join(u" | ")));
    }
    const bool editing = w->IsEditing();
    const QString before = dump(f, fam);

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    TWaitWatch watch({w});
    watch.Start();
    Press(w, act);
    const qint64 took = watch.Stop();
    waitedWell(watch, took, act == TPress::Edit ? readBound : writeBound, earliest);
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QCOMPARE(rec.WaitsOverBoxes(), 0);
    QCOMPARE(w->IsEditing(), editing);
    QCOMPARE(w->DocNo(), no);
    if (act == TPress::Save)
        QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QVERIFY(prints.path.isEmpty());

    QVERIFY(g_cluster->Thaw());
    doneOnceBack(f, rec, prints, fam, w, act, no, before);
}

class TestFrozen : public QObject {
    Q_OBJECT
private slots:
    void keepalivesReadBack();
    void databaseSideReadBack_data();
    void databaseSideReadBack();
    void vanishedWorkstationReleases();
    void sessionEndedInsideSave_data();
    void sessionEndedInsideSave();
    void saveOutlastsAReadsBound_data();
    void saveOutlastsAReadsBound();
    void saveAfterOutage_data();
    void saveAfterOutage();
    void frozenAction_data();
    void frozenAction();
    void frozenInsideSave();
    void frozenAtCommit_data();
    void frozenAtCommit();
    void openingWhileFrozen();
    void pickerWhileFrozen();
    void reportWhileFrozen();
    void backupWhileFrozen();
    void serverAction_data();
    void serverAction();
    void serverReportWhileFrozen();
    void serverAnswersItself();
    void serverAnswerCutByFreeze();
    void rightsReadOverItsLimit();
    void inputDuringWaitDropped();
};

// Every PostgreSQL connection of the program carries TCP keepalives (5 s
// idle, every 2 s, 3 tries) and a 15 s limit on data left unacknowledged,
// as the system holds them on its socket: the data module's own (on its
// thread) and any other the program opens.
void TestFrozen::keepalivesReadBack()
{
    g_cluster->UseForTestDatabases();
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TADOConnection other(u"frozen-other"_s, f.Program().DatabaseFile());
    for (TADOConnection *c : {&f.db(), &other}) {
        c->Open();
        const std::optional<PgWatch::TKeepalive> k = c->Keepalive();
        QVERIFY(k);
        QVERIFY(k->on);
        QCOMPARE(k->idleSeconds, 5);
        QCOMPARE(k->intervalSeconds, 2);
        QCOMPARE(k->count, 3);
        QCOMPARE(k->userTimeoutMs, 15000);
    }
    // And the bounds the database keeps itself: a statement's, the write lock's.
    QCOMPARE(cellText(f.db().Scalar(u"SHOW statement_timeout"_s)), u"3s"_s);
    QCOMPARE(cellText(f.db().Scalar(u"SHOW lock_timeout"_s)), u"5s"_s);
}

void TestFrozen::databaseSideReadBack_data()
{
    QTest::addColumn<int>("writeHoldSeconds");   // 0: the program's own connection
    QTest::addColumn<QString>("idleLimit");
    QTest::addRow("the program's connection") << 0 << u"20s"_s;
    QTest::addRow("the server's, its write hold short") << 2 << u"20s"_s;
    QTest::addRow("the server's, its write hold long") << 60 << u"65s"_s;
}

// The database's side of every connection: the server sends its own
// keepalives (5 s, every 2 s, 3 unanswered), ends a connection whose data
// goes unacknowledged for 15 s, and ends a session idle inside a transaction
// past its limit: 20 s for the program's, and for the application server's
// above the longest its brackets and answers wait for a client (its write
// hold and 5 s more), read back from the database with SHOW.
void TestFrozen::databaseSideReadBack()
{
    QFETCH(int, writeHoldSeconds);
    QFETCH(QString, idleLimit);
    g_cluster->UseForTestDatabases();
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TADOConnection server(u"frozen-serverside"_s, f.Program().DatabaseFile());
    TADOConnection &c = writeHoldSeconds == 0 ? f.db() : server;
    if (writeHoldSeconds > 0) {
        TServerConfig config;
        config.writeHoldSeconds = writeHoldSeconds;
        config.LimitWaits(server);
    }
    const QList<std::pair<QString, QString>> shown{{u"tcp_keepalives_idle"_s, u"5"_s},
                                                   {u"tcp_keepalives_interval"_s, u"2"_s},
                                                   {u"tcp_keepalives_count"_s, u"3"_s},
                                                   {u"tcp_user_timeout"_s, u"15000"_s},
                                                   {u"idle_in_transaction_session_timeout"_s, idleLimit}};
    for (const auto &[name, value] : shown)
        QCOMPARE(cellText(c.Scalar(u"SHOW "_s + name)), value);
}

// A workstation's connection that stops answering (a forwarding proxy that
// stops forwarding both ways, as a workstation that loses its power or its
// network) while it holds the writers' lock: another clerk's save, made
// meanwhile, waits for the lock and goes in once the database has ended the
// vanished session (its idle-in-transaction limit; a real host gone is found
// sooner by the keepalives). The vanished backend is waited for by condition
// on pg_stat_activity; the time it took is logged.
void TestFrozen::vanishedWorkstationReleases()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true);   // the writers' lock waited for 70 s
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, true, no, w);
    if (QTest::currentTestFailed())
        return;
    TWireProxy proxy(f.Program().DatabaseFile());
    TADOConnection vanishing(u"frozen-vanishing"_s, proxy.Through(f.Program().DatabaseFile()));
    const qint64 backend = vanishing.Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
    QCOMPARE(cellText(vanishing.Scalar(u"SHOW idle_in_transaction_session_timeout"_s)), u"20s"_s);
    QCOMPARE(cellText(vanishing.Scalar(u"SHOW tcp_keepalives_idle"_s)), u"5"_s);
    vanishing.BeginTrans();   // the writers' lock
    proxy.StopForwarding(true);
    struct TResume {
        TWireProxy &proxy;
        ~TResume() { proxy.StopForwarding(false); }
    } resume{proxy};
    auto present = [&f, backend] {
        return f.db().Scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid = :p"_s, {{u"p"_s, backend}}).toInt() > 0;
    };
    QVERIFY(present());
    QElapsedTimer t;
    t.start();
    rec.Clear();
    Press(w, TPress::Save);
    const qint64 saved = t.elapsed();
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(!present(), 60000);
    qInfo("the vanished session was ended by the database and the other clerk's save went in after %lld ms", saved);
}

void TestFrozen::sessionEndedInsideSave_data()
{
    QTest::addColumn<QString>("family");
    for (const char *name : kDirect)
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The program's own session ended by the database inside a save, after the
// write lock was taken (as the database ends a session left idle inside a
// transaction past its limit: a workstation that hung there): the save did
// not go in, and the clerk is told that the database could not be reached
// (not that the result is unknown), what she typed kept; her next 保存, the
// window's first statement since, goes in.
void TestFrozen::sessionEndedInsideSave()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, true, no, w);
    if (QTest::currentTestFailed())
        return;
    const QString before = dump(f, fam);
    const qint64 backend = f.db().Scalar(u"SELECT pg_backend_pid()"_s).toLongLong();
    TADOConnection other(u"frozen-ender"_s, f.Program().DatabaseFile());
    bool ended = false;
    f.db().SetStatementHook([&] {
        if (ended || !f.db().InTransaction())
            return;
        ended = true;
        other.Scalar(u"SELECT pg_terminate_backend(:p)"_s, {{u"p"_s, backend}});
        QTRY_VERIFY(other.Scalar(u"SELECT count(*) FROM pg_stat_activity WHERE pid = :p"_s, {{u"p"_s, backend}}).toInt()
                    == 0);
    });
    rec.Clear();
    Press(w, TPress::Save);
    f.db().SetStatementHook({});
    QVERIFY(ended);
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY2(!rec.Texts().first().contains(Answer::UnknownResultText), qPrintable(rec.Texts().first()));
    QVERIFY(w->IsEditing());
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    // Nothing written, as read on a connection of the test's (the window's own is not touched).
    QStringList stored;
    for (const QString &t : fam.tables)
        stored << t << DumpTable(other, t);
    QCOMPARE(stored.join(u'\n'), before);
    rec.Clear();
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
}

void TestFrozen::saveOutlastsAReadsBound_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("add");
    for (const char *name : kDirect) {
        QTest::addRow("%s: edited", name) << QString::fromLatin1(name) << false;
        if (::family(QLatin1String(name))->add)
            QTest::addRow("%s: added", name) << QString::fromLatin1(name) << true;
    }
}

// A save under a database frozen for longer than a read's bound (8 s here)
// and less than a write's (20 s here): every wait of the save is bounded as
// a write's, its reads before and after its transaction too, so it waits for
// the database, whatever statement of it the freeze met, and goes in once
// the database goes on; no other window or action reconnects first.
void TestFrozen::saveOutlastsAReadsBound()
{
    QFETCH(QString, family);
    QFETCH(bool, add);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, [](TTestProgram &p) {
        shortBounds(p);
        TIniFile(p.Dir() + u"ServerConfig.ini"_s).WriteString(u"Database"_s, u"LockWaitSeconds"_s, u"15"_s);
    });
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    if (add) {
        w = fam.add(f);
    } else {
        showStored(f, rec, fam, true, no, w);
        if (QTest::currentTestFailed())
            return;
    }
    const QString before = cellText(f.db().Scalar(u"select count(*) from "_s + fam.table));
    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    bool thawed = false;
    QTimer thawing;   // (gone with the row: a save that ended first leaves nothing pending)
    thawing.setSingleShot(true);
    connect(&thawing, &QTimer::timeout, this, [&thawed] { thawed = g_cluster->Thaw(); });
    thawing.start(int(kReadBoundMs + 2000));
    rec.Clear();
    Press(w, TPress::Save);
    QVERIFY2(thawed, qPrintable(rec.Texts().join(u" | ")));   // the save was still waiting when the database went on
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    if (add) {
        QCOMPARE(cellText(f.db().Scalar(u"select count(*) from "_s + fam.table)).toInt(), before.toInt() + 1);
    } else {
        QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
    }
}

void TestFrozen::saveAfterOutage_data()
{
    QTest::addColumn<bool>("add");
    QTest::addColumn<bool>("again");   // 保存 clicked once more while the database is still frozen
    QTest::newRow("edited") << false << false;
    QTest::newRow("added") << true << false;
    QTest::newRow("edited, clicked again frozen") << false << true;
}

// The database frozen past a save's bound (an outage): the save gives up,
// the window's connection closed from the program's side, what was typed
// kept. Once the database goes on, the first 保存 of the same window goes in:
// it opens a new connection itself, no other window or action first.
void TestFrozen::saveAfterOutage()
{
    QFETCH(bool, add);
    QFETCH(bool, again);
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    if (add) {
        w = fam.add(f);
    } else {
        showStored(f, rec, fam, true, no, w);
        if (QTest::currentTestFailed())
            return;
    }
    const QString count = cellText(f.db().Scalar(u"select count(*) from "_s + fam.table));
    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    for (int i = 0; i < (again ? 2 : 1); ++i) {
        rec.Clear();
        QElapsedTimer t;
        t.start();
        Press(w, TPress::Save);
        qInfo("frozen 保存 %d: %lld ms", i + 1, t.elapsed());
        saysUnreached(rec, Answer::DatabaseUnreachedText);
        QVERIFY(w->IsEditing());
    }
    QVERIFY(!fm_data->ADOMain.Connected());   // the window's connection went with the outage
    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(rec.Messages().isEmpty() || !rec.Texts().join(u" ").contains(u"无法连接"_s),
             qPrintable(rec.Texts().join(u" | ")));
    if (add)
        QCOMPARE(cellText(f.db().Scalar(u"select count(*) from "_s + fam.table)).toInt(), count.toInt() + 1);
    else
        QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
}

void TestFrozen::frozenAction_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("action");
    for (const char *name : kDirect)
        for (TPress a : {TPress::Edit, TPress::Save})
            QTest::addRow("%s: %s", name, actionName(a)) << QString::fromLatin1(name) << int(a);
    for (TPress a : {TPress::Void, TPress::Delete, TPress::Audit, TPress::Unaudit, TPress::Print, TPress::Previous})
        QTest::addRow("receipt: %s", actionName(a)) << u"receipt"_s << int(a);
}

// The database frozen under a window that shows a stored document: the
// action waits with the notice, the windows redraw, the answer says the
// database cannot be reached within the bound; nothing is written, the
// window keeps its state and what was typed. Thawed, the same click is done.
void TestFrozen::frozenAction()
{
    QFETCH(QString, family);
    QFETCH(int, action);
    const TFamily &fam = *::family(family);
    const TPress act = TPress(action);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TPrintRecorder prints;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    frozenClick(f, rec, prints, fam, act, false, kReadBoundMs, kWriteBoundMs, kReadBoundMs - 500);
}

// The database frozen inside a save, after the write lock was taken: the
// statement waits up to the write's bound; the transaction never committed,
// so after the thaw the document is stored as it was, and the save made
// again stores what was typed. (A save sends nothing between its start and
// its commit unless a read's answer asks for one more: here a stock
// document's line keeps goods deleted from the goods list since, which the
// save looks up once more inside its transaction. Otherwise a freeze after
// the lock meets the commit, as frozenAtCommit's.)
void TestFrozen::frozenInsideSave()
{
    const TFamily &fam = *::family(u"lending"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, true, no, w);
    if (QTest::currentTestFailed())
        return;
    f.db().Execute(u"delete from wwl_main where bm = 'G2'"_s);
    const QString before = dump(f, fam);

    TThawAtEnd thaw(*g_cluster);
    bool frozen = false;
    f.db().SetStatementHook([&] {
        if (!frozen && f.db().InTransaction())
            frozen = g_cluster->Freeze();
    });
    rec.Clear();
    TWaitWatch watch({w});
    watch.Start();
    Press(w, TPress::Save);
    const qint64 took = watch.Stop();
    f.db().SetStatementHook({});
    QVERIFY(frozen);
    waitedWell(watch, took, kWriteBoundMs);
    QVERIFY2(took >= kWriteBoundMs - 500, qPrintable(QString::number(took)));   // the write's own bound
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY(!rec.Texts().first().contains(Answer::UnknownResultText));
    QVERIFY(w->IsEditing());
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));

    QVERIFY(g_cluster->Thaw());
    QCOMPARE(dump(f, fam), before);
    rec.Clear();
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
}

void TestFrozen::frozenAtCommit_data()
{
    QTest::addColumn<int>("next");
    QTest::addRow("保存") << int(TPress::Save);
    QTest::addRow("取消") << int(TPress::Cancel);
}

// The database frozen just as the save's commit goes out: whether it was
// done is not known, and the window says so. After the thaw the database
// has done it: the next 保存, as 取消, finds the change the save wrote (its
// change mark, the clerk's own) and shows the document as stored and saved,
// with what was typed, its lines once, never as another user's change; and
// the next edit and save work.
void TestFrozen::frozenAtCommit()
{
    QFETCH(int, next);
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    // How many statements a save of this document runs inside its
    // transaction: the commit comes last (what follows the commit, such as
    // the mark read back, runs outside it).
    int calls = 0;
    f.db().SetStatementHook([&] {
        if (f.db().InTransaction())
            ++calls;
    });
    Press(w, TPress::Edit);
    fam.type(w, 0, u"60"_s);
    calls = 0;
    Press(w, TPress::Save);
    const int commitAt = calls;
    QVERIFY2(!w->IsEditing() && commitAt > 0, qPrintable(rec.Texts().join(u" | ")));
    Press(w, TPress::Edit);
    QVERIFY(w->IsEditing());
    fam.type(w, 0, u"70"_s);
    const QString lines = cellText(f.db().Scalar(u"select count(*) from wwl_jhd_main where jhbh = :no"_s, {{u"no"_s, no}}));

    TThawAtEnd thaw(*g_cluster);
    calls = 0;
    f.db().SetStatementHook([&] {
        if (f.db().InTransaction() && ++calls == commitAt)
            g_cluster->Freeze();
    });
    rec.Clear();
    TWaitWatch watch({w});
    watch.Start();
    Press(w, TPress::Save);
    const qint64 took = watch.Stop();
    f.db().SetStatementHook({});
    QVERIFY(g_cluster->Frozen());
    waitedWell(watch, took, kWriteBoundMs);
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY2(rec.Texts().first().contains(Answer::UnknownResultText), qPrintable(rec.Texts().first()));
    QVERIFY(w->IsEditing());
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));

    QVERIFY(g_cluster->Thaw());
    // The backend takes the commit it had received before it sees the connection gone.
    QTRY_VERIFY_WITH_TIMEOUT(same(fam.stored(f, no, 0), u"70"_s), 10000);
    QCOMPARE(cellText(f.db().Scalar(u"select count(*) from wwl_jhd_main where jhbh = :no"_s, {{u"no"_s, no}})), lines);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress(next));
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QVERIFY2(rec.Texts().join(u'|').contains(fam.savedText), qPrintable(rec.Texts().join(u" | ")));
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"该单据已被"_s) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(cellText(f.db().Scalar(u"select count(*) from wwl_jhd_main where jhbh = :no"_s, {{u"no"_s, no}})), lines);
    rec.Clear();
    Press(w, TPress::Edit);
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 0, u"75"_s);
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"75"_s), qPrintable(fam.stored(f, no, 0)));
}

// A window opened from the main menu while the database freezes under it
// (once the window is being built): the main window redraws meanwhile, the
// answer says the database cannot be reached, no window opens. Thawed, the
// same menu item opens it.
void TestFrozen::openingWhileFrozen()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    f.As(Clerk);
    RegisterAllForms();
    auto main = std::make_unique<TWFmmain>();
    WFmmain = main.get();
    main->resize(1100, 760);
    main->show();
    struct TForget {
        ~TForget() { WFmmain = nullptr; }
    } forget;

    TThawAtEnd thaw(*g_cluster);
    bool frozen = false;
    f.db().SetStatementHook([&] {
        // The window's own statements: its host window does not redraw on its own meanwhile.
        if (!frozen && !main->updatesEnabled())
            frozen = g_cluster->Freeze();
    });
    rec.Clear();
    TWaitWatch watch({main.get()});
    watch.Start();
    QVERIFY(ClickMenuItem(u"ZuvoD0401"_s));   // 采购收货单
    const qint64 took = watch.Stop();
    f.db().SetStatementHook({});
    QVERIFY(frozen);
    waitedWell(watch, took, kReadBoundMs);
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY(main->MdiArea->subWindowList().isEmpty());
    QVERIFY(main->updatesEnabled());

    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    QVERIFY(ClickMenuItem(u"ZuvoD0401"_s));
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(main->MdiArea->subWindowList().size(), 1);
}

// 增行 on a receipt being edited while the database is frozen: the goods
// picker cannot read its list, so it does not stay open; the click's one box
// says the database cannot be reached, and the window is still editing what
// was typed. Thawed, 增行 of the same window opens the picker with its goods.
void TestFrozen::pickerWhileFrozen()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    RegisterAllForms();   // the goods picker behind 增行 among them
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, true, no, w);
    if (QTest::currentTestFailed())
        return;

    // The person at the screen: a picker shown is looked at and left (取消).
    int pickersShown = 0;
    int goodsListed = -1;
    QTimer person;
    person.setInterval(50);
    connect(&person, &QTimer::timeout, this, [&] {
        auto *picker = qobject_cast<Twlmain1 *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        ++pickersShown;
        goodsListed = picker->Query() && picker->Query()->Active() ? picker->Query()->RecordCount() : -1;
        picker->reject();
    });
    person.start();

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    rec.Clear();
    TWaitWatch watch({w});
    watch.Start();
    w->SpeedButton13->click();
    const qint64 took = watch.Stop();
    QTest::qWait(300);   // a picker that opened anyway would be up now
    waitedWell(watch, took, kReadBoundMs);
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QCOMPARE(rec.WaitsOverBoxes(), 0);   // «正在查找数据，请等候...» gone before the box
    QCOMPARE(pickersShown, 0);
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<Twlmain1 *>(top) || !top->isVisible(), "a goods picker stayed open");
    QVERIFY(w->IsEditing());
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));

    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    w->SpeedButton13->click();
    QTRY_COMPARE_WITH_TIMEOUT(pickersShown, 1, 5000);
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(goodsListed > 0, qPrintable(QString::number(goodsListed)));
    person.stop();
    QVERIFY(w->IsEditing());
}

// A report's 显示数据 while the database is frozen: the same; thawed, it shows its rows.
void TestFrozen::reportWhileFrozen()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    f.As(Clerk);
    auto report = std::make_unique<TReportWindow>(*FindReportConsts(7000));
    report->resize(1000, 700);
    report->show();

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    rec.Clear();
    TWaitWatch watch({report.get()});
    watch.Start();
    report->BitBtn1->click();
    const qint64 took = watch.Stop();
    waitedWell(watch, took, kReadBoundMs);
    saysUnreached(rec, Answer::DatabaseUnreachedText);

    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    report->BitBtn1->click();
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(report->ResultSet() && report->ResultSet()->Active());
}

// A backup while the database is frozen: the wait notice within its first
// second and the windows redrawn, then the one box within the read bound,
// and no file; thawed, the same click makes the backup.
void TestFrozen::backupWhileFrozen()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    f.As(Supervisor);
    auto window = std::make_unique<Twbeifen>();
    window->show();
    const QString backup = f.Program().Dir() + u"frozen-backup.db"_s;
    window->Edit1->setText(backup);

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    rec.Clear();
    TWaitWatch watch({window.get()});
    watch.Start();
    window->BitBtn1Click();
    const qint64 took = watch.Stop();
    waitedWell(watch, took, kReadBoundMs, 2000);   // (its snapshot waits for the write lock: 5 s)
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY(!QFileInfo::exists(backup));

    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    window->BitBtn1Click();
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"无法连接"_s) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(QFileInfo::exists(backup), qPrintable(rec.Texts().join(u" | ")));
}

// What a clerk does while a click waits: 作废 clicked again and Enter typed,
// over and over, while the notice is up. Nothing of it is delivered after
// the wait: exactly one 作废 ran (one question, one box that ends the wait),
// and the box that says the database cannot be reached is still up half a
// second after it showed, read before it is answered.
void TestFrozen::inputDuringWaitDropped()
{
    const TFamily &fam = *::family(u"receipt"_s);
    g_cluster->UseForTestDatabases();
    TFixture f(true, shortBounds);
    if (QTest::currentTestFailed())
        return;
    const QString no = fam.make(f);
    QVERIFY(!no.isEmpty());
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    QCOMPARE(w->DocNo(), no);
    const QString before = dump(f, fam);

    // The person at the screen: 是 to a question; a box without it looked
    // at half a second after it showed, then answered.
    QStringList boxes;
    bool stillShown = false;
    QPointer<QMessageBox> seen;
    QElapsedTimer seenFor;
    QTimer person;
    person.setInterval(50);
    connect(&person, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box != seen) {
            seen = box;
            seenFor.start();
            boxes << box->text();
        }
        if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        if (seenFor.elapsed() < 500)
            return;
        stillShown = box->isVisible();
        box->button(QMessageBox::Ok)->click();
    });
    // The clerk, while the notice is up.
    int sent = 0;
    QTimer clerk;
    clerk.setInterval(200);
    connect(&clerk, &QTimer::timeout, this, [&] {
        if (!WaitNotice::Shown())
            return;
        QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Return);
        ++sent;
    });

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    person.start();
    clerk.start();
    Press(w, TPress::Void);
    clerk.stop();
    QTest::qWait(1500);   // anything delivered late would ask again now
    person.stop();
    QVERIFY2(sent > 0, "nothing was clicked during the wait");
    // At most the one question of the one 作废, and the one box that ends its wait, last.
    QVERIFY2(!boxes.isEmpty() && boxes.size() <= 2, qPrintable(boxes.join(u" | ")));
    QCOMPARE(boxes.last().section(u'\n', 0, 0), Answer::DatabaseUnreachedText);
    if (boxes.size() == 2)
        QVERIFY2(boxes.first().section(u'\n', 0, 0) != Answer::DatabaseUnreachedText, qPrintable(boxes.join(u" | ")));
    QVERIFY(stillShown);
    QVERIFY(g_cluster->Thaw());
    QCOMPARE(dump(f, fam), before);
}

void TestFrozen::serverAction_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("action");
    for (const char *name : {"consumables requisition", "purchase order", "dormitory utilities"})
        for (TPress a : {TPress::Edit, TPress::Save})
            QTest::addRow("%s: %s", name, actionName(a)) << QString::fromLatin1(name) << int(a);
    for (TPress a : {TPress::Audit, TPress::Unaudit, TPress::Void})
        QTest::addRow("purchase order: %s", actionName(a)) << u"purchase order"_s << int(a);
}

// The database frozen under a window of the application server's path: the
// action waits with the notice, the window redraws, and the server itself
// answers within its bound that the database cannot be reached (the clerk
// reads the database's sentence, not the server's); nothing is written.
// Thawed, the same click is done: the server opens anew the connection its
// deadline closed.
void TestFrozen::serverAction()
{
    QFETCH(QString, family);
    QFETCH(int, action);
    const TFamily &fam = *::family(family);
    const TPress act = TPress(action);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TPrintRecorder prints;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TSettingsServer own(f);
    if (QTest::currentTestFailed())
        return;
    // The program waits for the server's answer beyond the server's longest bound.
    QVERIFY(Settings::ServerReplyTimeoutMs() > kServerWriteBoundMs);
    QCOMPARE(own.server.Config().LongestWaitMs(), kServerWriteBoundMs);
    frozenClick(f, rec, prints, fam, act, true, kServerReadBoundMs, kServerWriteBoundMs, 2000);
}

// A report of the application server (易耗品入库单明细表) while the database
// is frozen: the server answers within its read bound with the database's
// sentence; thawed, the same click shows the rows.
void TestFrozen::serverReportWhileFrozen()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TPrintRecorder prints;
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TSettingsServer own(f);
    if (QTest::currentTestFailed())
        return;
    f.As(Clerk);
    auto report = std::make_unique<TYHPReportWindow>(YHPReports::TwmsYHPRuKu);
    report->resize(1000, 700);
    report->show();   // (its rights read now)

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    rec.Clear();
    TWaitWatch watch({report.get()});
    watch.Start();
    report->BitBtn1->click();
    const qint64 took = watch.Stop();
    waitedWell(watch, took, kServerReadBoundMs, 2000);
    saysUnreached(rec, Answer::DatabaseUnreachedText);

    QVERIFY(g_cluster->Thaw());
    rec.Clear();
    report->BitBtn1->click();
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(report->ResultSet() && report->ResultSet()->Active());
}

// The server's own answers while the database is frozen, at the protocol: a
// ping at once (it does not ask the database); a request that reads, the
// database unreachable within the server's read bound; a console statement
// of the supervisor ended at its statement time, its cancel not awaited, and
// the session's next request not held up by it. Thawed, the same requests
// are served on the same client connection.
void TestFrozen::serverAnswersItself()
{
    g_cluster->UseForTestDatabases();
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TSettingsServer own(f);
    if (QTest::currentTestFailed())
        return;
    auto clerk = TestClient(own.server.Port(), Clerk.code);
    auto supervisor = TestClient(own.server.Port(), Supervisor.code);
    const int replyMs = Settings::ServerReplyTimeoutMs();
    for (auto *c : {clerk.get(), supervisor.get()})
        c->SetReplyTimeout(replyMs);
    auto readWarehouses = [&] {
        QVariantList args{QVariant()};
        clerk->Call(u"GetCKName"_s, args);
        return args.value(0).typeId() == QMetaType::QVariantList;
    };
    auto consoleQuery = [&] {
        return supervisor->OpenProvider(u"DP_test"_s, u"Typed"_s, {{u"sql"_s, u"select count(*) from wwl_user"_s}});
    };
    QVERIFY(readWarehouses());
    QCOMPARE(consoleQuery().rows.size(), 1);

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    // A ping is answered within the server's statement time (3 s here), far
    // inside the bound of anything that asks the database.
    auto ping = [](TSocketConnection &c) {
        const int replyTimeout = c.ReplyTimeout();
        c.SetReplyTimeout(3000);
        c.Ping();
        c.SetReplyTimeout(replyTimeout);
    };
    ping(*clerk);
    QElapsedTimer t;

    t.start();
    try {
        readWarehouses();
        QFAIL("read while the database is frozen");
    } catch (const TDbError &e) {
        QCOMPARE(e.Unreached(), TUnreached::Database);
    }
    QVERIFY2(t.elapsed() >= kServerReadBoundMs - 500 && t.elapsed() <= kServerReadBoundMs + kSlackMs,
             qPrintable(QString::number(t.elapsed())));

    // The console: its statement's 3 s, whatever its cancel does.
    t.restart();
    QVERIFY_THROWS_EXCEPTION(TDbError, consoleQuery());
    QVERIFY2(t.elapsed() <= 3000 + kSlackMs, qPrintable(QString::number(t.elapsed())));
    ping(*supervisor);

    QVERIFY(g_cluster->Thaw());
    QVERIFY(readWarehouses());
    QCOMPARE(consoleQuery().rows.size(), 1);
}

// A freeze in the middle of a large answer on the server path (the goods
// list of 100,000 goods with long remarks, frozen once its first rows have
// come): the answer ends with the database unreachable within the server's
// read bound, never with its closing frame, and after the thaw the same
// session reads again and the writers' lock is free.
void TestFrozen::serverAnswerCutByFreeze()
{
    g_cluster->UseForTestDatabases();
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TSettingsServer own(f);
    if (QTest::currentTestFailed())
        return;
    {
        TADOConnection filler(u"frozen-filler"_s, f.Program().DatabaseFile());
        filler.SetLimits(TDbLimits{});
        try {
            filler.Execute(u"INSERT INTO wwl_main (bm, mcxh, bz, HPZTai) SELECT 'HPX' || i, '货品' || i, "
                           "repeat('备注', 150), 'N' FROM generate_series(1, 100000) i"_s);
        } catch (const TDbError &e) {
            QFAIL(qPrintable(e.Message()));
        }
    }
    QTcpSocket s;
    s.connectToHost(u"127.0.0.1"_s, own.server.Port());
    QVERIFY(s.waitForConnected(5000));
    QByteArray buffer;
    auto next = [&](qint64 ms) {
        QVariantMap frame;
        QElapsedTimer t;
        t.start();
        while (!Protocol::TakeFrame(buffer, &frame)) {
            if (t.elapsed() > ms || (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState))
                return QVariantMap();
            buffer += s.readAll();
        }
        return frame;
    };
    s.write(Protocol::Encode({{u"id"_s, 1}, {u"op"_s, Protocol::Op::Hello}, {u"version"_s, Protocol::Version},
                              {u"user"_s, Clerk.code}, {u"password"_s, u"pw"_s}}));
    QVERIFY(!next(10000).contains(u"error"_s));
    const QByteArray goodsList = Protocol::Encode({{u"id"_s, 2},
                                                   {u"op"_s, Protocol::Op::Open},
                                                   {u"provider"_s, u"DPWLEngGL"_s},
                                                   {u"statement"_s, u"All"_s}});
    s.write(goodsList);
    QVERIFY(next(10000).contains(u"fields"_s));   // the head
    QVERIFY(next(10000).contains(u"rows"_s));     // the first rows

    TThawAtEnd thaw(*g_cluster);
    QVERIFY2(g_cluster->Freeze(), qPrintable(g_cluster->Error()));
    QElapsedTimer t;
    t.start();
    QVariantMap last;
    int chunks = 0;
    for (;;) {
        last = next(kServerReadBoundMs + kSlackMs - t.elapsed());
        if (!last.contains(u"rows"_s))
            break;
        ++chunks;
    }
    const qint64 took = t.elapsed();
    QVERIFY2(!last.contains(u"end"_s), qPrintable(u"all rows came (%1 chunks after the freeze)"_s.arg(chunks)));
    QVERIFY2(last.contains(u"error"_s), qPrintable(u"no closing frame within %1 ms"_s.arg(took)));
    QVERIFY2(last.value(u"unreachable"_s).toString() == u"database"_s, qPrintable(u"%1 ms, %2 chunks: %3"_s.arg(took).arg(chunks).arg(last.value(u"error"_s).toString())));
    QVERIFY2(took <= kServerReadBoundMs + kSlackMs, qPrintable(QString::number(took)));

    QVERIFY(g_cluster->Thaw());
    // The writers' lock is free: a writer takes it within its short wait.
    TADOConnection writer(u"frozen-writer"_s, f.Program().DatabaseFile());
    TDbLimits limits = writer.Limits();
    limits.lockWaitMs = 2000;
    writer.SetLimits(limits);
    writer.BeginTrans();
    writer.RollbackTrans();
    // The session reads again: the list without the filler rows, whose whole
    // answer a loaded machine may not stream within the server's 3 s statement
    // (vacuumed, so the read does not first prune 100,000 dead rows).
    {
        TADOConnection filler(u"frozen-filler"_s, f.Program().DatabaseFile());
        filler.SetLimits(TDbLimits{});
        filler.Execute(u"DELETE FROM wwl_main WHERE bm LIKE 'HPX%'"_s);
        filler.Execute(u"VACUUM wwl_main"_s);
    }
    buffer.clear();
    s.write(goodsList);
    for (QVariantMap frame = next(10000); !frame.contains(u"end"_s); frame = next(10000))
        QVERIFY2(!frame.isEmpty() && !frame.contains(u"error"_s), qPrintable(frame.value(u"error"_s).toString()));
}

// A read that decides a right, ended by the database's own limit (the
// rights table locked by another session past the server's statement time,
// 3 s here): the database is said to be busy, never that the right is missing.
void TestFrozen::rightsReadOverItsLimit()
{
    g_cluster->UseForTestDatabases();
    TFixture f(false, shortBounds);
    if (QTest::currentTestFailed())
        return;
    TSettingsServer own(f);
    if (QTest::currentTestFailed())
        return;
    auto clerk = TestClient(own.server.Port(), Clerk.code);
    clerk->SetReplyTimeout(Settings::ServerReplyTimeoutMs());
    TADOConnection holder(u"frozen-holder"_s, f.Program().DatabaseFile());
    holder.BeginTrans();
    holder.Execute(u"LOCK TABLE wwl_user1 IN ACCESS EXCLUSIVE MODE"_s);
    TDbError said(QString{});
    try {
        clerk->OpenProvider(u"DPWLEngGL"_s, u"All"_s);
        holder.RollbackTrans();
        QFAIL("the rights were read beside the lock");
    } catch (const TDbError &e) {
        said = e;
    }
    holder.RollbackTrans();
    QCOMPARE(said.Unreached(), TUnreached::DatabaseBusy);
    QCOMPARE(Answer::FailureText(said, u"数据处理不成功！"_s), Answer::DatabaseBusyText);
    QVERIFY(!said.Message().contains(u"没有这个权限"_s));
}

int main(int argc, char *argv[])
{
    return RunOnOwnCluster(argc, argv, g_cluster, [] { return std::make_unique<TestFrozen>(); });
}

#include "tst_frozen.moc"
