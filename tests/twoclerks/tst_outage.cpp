// The database or the application server goes away under the program and
// comes back. On a PostgreSQL cluster of the suite's own (started here, beside
// the suites' shared one), halted as an administrator halts it (every
// connection ended) and resumed: every action of the families' windows, the
// opening of a window and a report's 显示数据 say in their main text that the
// database server cannot be reached, the window stays as it was with what was
// typed, nothing is written; once it is back the same action, clicked again in
// the same program, is done (the program's and the server's connections
// opened anew). On SQLite the program's own application server, a process it
// started, is killed or hangs inside (its session threads held by the tests'
// seam): the answer comes within the README's bound (made small here through
// the settings), a wait notice shows meanwhile, and the next action is served
// by a new server the program starts.
// Skipped (exit 77) where the PostgreSQL server programs are not installed.

#include "families.h"
#include "frozenutil.h"
#include "owncluster.h"
#include "printrecorder.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/answerbox.h"
#include "core/doctexts.h"
#include "core/logincheck.h"
#include "core/loginstate.h"
#include "core/settings.h"
#include "core/waitnotice.h"
#include "docwindow/serverdocwindow.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/inifile.h"
#include "purchasing/po/podoc.h"
#include "reports/reportconsts.h"
#include "reports/reportwindow.h"
#include "stock/stockdocwindow.h"
#include "stock/yhpdocwindow.h"
#include "system/W_back.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace DocFamilies;

namespace {

TOwnPgCluster *g_cluster = nullptr;

// The cluster halted for a stretch of a row. A row that fails meanwhile still
// resumes it on its way out, so its fixture is torn down and the next row runs.
class THalted {
public:
    THalted() : m_ok(g_cluster->Halt()) {}
    ~THalted()
    {
        if (m_ok && !m_resumed)
            g_cluster->Resume();
    }
    THalted(const THalted &) = delete;
    THalted &operator=(const THalted &) = delete;
    bool Ok() const { return m_ok; }
    bool Resume()
    {
        m_resumed = true;
        return g_cluster->Resume();
    }

private:
    bool m_ok;
    bool m_resumed = false;
};

// How the program's own server goes.
enum class TGone { Killed, Held, HeldInSave };

// The actions of the table, each a click as the user makes it (Press).
using TAction = TPress;

bool applies(const TFamily &fam, TAction a)
{
    if (!fam.full)
        return a == TAction::Edit;
    switch (a) {
    case TAction::Void:
    case TAction::Audit:
    case TAction::Unaudit:
    case TAction::Delete:
    case TAction::Print:
    case TAction::Previous: return fam.voids;   // the registers: no void, audit, delete, print nor 前单 (a grid of rows)
    default: return true;
    }
}

// No box said the rights sentence (nor a maker's or state's refusal it could not have read).
void saysNoRule(const TMessageRecorder &rec)
{
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"没有这个权限"_s) && !t.contains(u"没有权限"_s) && !t.contains(u"不是制单人"_s)
                     && !t.contains(u"已审核"_s) && !t.contains(u"已作废"_s),
                 qPrintable(rec.Texts().join(u" | ")));
}

QString count(TFixture &f, const QString &table)
{
    return cellText(f.db().Scalar(u"select count(*) from "_s + table));
}

// The program's own application server, as the program starts it: the
// server's executable in the program's folder, the program starting it on a
// free loopback port when none answers there, with short bounds (a statement
// within 1 s, a write hold within 1 s), which the program's wait follows.
void startOwnServers(TTestProgram &p)
{
    FrozenTest::ownServer(p, true);   // (a request held only while the test holds them)
    TIniFile ini(p.Dir() + u"ServerConfig.ini"_s);
    ini.WriteString(u"AppServer"_s, u"StatementSeconds"_s, u"1"_s);
    ini.WriteString(u"AppServer"_s, u"WriteHoldSeconds"_s, u"1"_s);
}

// The server's methods a family's save click calls before it sends the save
// (the purchase order's check that no other save of it runs).
QStringList askedBeforeSave(const QString &family)
{
    if (family == u"purchase order"_s)
        return {PurchaseOrder::BusyMethod};
    return {};
}

// Ends a server the program started (it may be stopped).
void endServer(qint64 pid)
{
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

// At the end of a row: the program's socket closed and the server it started ended.
struct TEndOwnServer {
    ~TEndOwnServer()
    {
        if (fm_data) {
            if (fm_data->Socket)
                fm_data->Socket->Close();
            endServer(fm_data->StartedServer());
        }
    }
};

} // namespace

class TestOutage : public QObject {
    Q_OBJECT
private slots:
    void databaseGone_data();
    void databaseGone();
    void stateKeptWhileAway_data();
    void stateKeptWhileAway();
    void openingAndReportWithoutDatabase();
    void serverGone_data();
    void serverGone();
    void serverChecksWithoutDatabase();
    void serverConnectionTerminated();
    void lostAnswer_data();
    void lostAnswer();
    void slowServerStart_data();
    void slowServerStart();
};

void TestOutage::databaseGone_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("action");
    for (const TFamily &fam : Families())
        for (TAction a : {TAction::Edit, TAction::Save, TAction::Void, TAction::Delete, TAction::Audit, TAction::Print,
                          TAction::Previous})
            if (applies(fam, a))
                QTest::addRow("%s: %s", fam.name, actionName(a)) << QString::fromLatin1(fam.name) << int(a);
}

// An audited document under a window of the program's own connection: 反审核
// with the database halted says so once, and the state box and the audit
// menu keep the audited state (a state that could not be read is no
// "unaudited" one). Resumed, the same click undoes the audit.
void TestOutage::stateKeptWhileAway_data()
{
    QTest::addColumn<QString>("family");
    for (const char *name : {"receipt", "plan", "inquiry", "lending"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestOutage::stateKeptWhileAway()
{
    QFETCH(QString, family);
    const TFamily &fam = *::family(family);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, false, no, w);
    if (QTest::currentTestFailed())
        return;
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Audit);
    QCOMPARE(w->EditStatus->text(), DocTexts::StatusAudited);
    QVERIFY(w->ShenHeNo->isEnabled());
    const QString before = dump(f, fam);

    THalted halted;
    QVERIFY2(halted.Ok(), qPrintable(g_cluster->Error()));
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    w->ShenHeNo->trigger();
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QCOMPARE(w->EditStatus->text(), DocTexts::StatusAudited);
    QVERIFY(w->ShenHeNo->isEnabled());
    QVERIFY(!w->ShenHeYes->isEnabled());

    QVERIFY2(halted.Resume(), qPrintable(g_cluster->Error()));
    QCOMPARE(dump(f, fam), before);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    w->ShenHeNo->trigger();
    QCOMPARE(w->EditStatus->text(), DocTexts::StatusUnaudited);
    QVERIFY2(dump(f, fam) != before, qPrintable(rec.Texts().join(u" | ")));
}

// The database server halted under a window that shows a stored document:
// the action says so, the window keeps its state and what was typed, nothing
// is written. Resumed, the same click is done.
void TestOutage::databaseGone()
{
    QFETCH(QString, family);
    QFETCH(int, action);
    const TFamily &fam = *::family(family);
    const TAction act = TAction(action);
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TPrintRecorder prints;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, act == TAction::Save, no, w);
    if (QTest::currentTestFailed())
        return;
    const bool editing = w->IsEditing();
    const QString before = dump(f, fam);

    THalted halted;
    QVERIFY2(halted.Ok(), qPrintable(g_cluster->Error()));
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, act);
    // An action that asks nothing of the database (a window walking the list
    // it holds, a print of what it shows) meets no outage: it is done, unsaid.
    const bool reads = !((act == TAction::Previous && !fam.previousReads) || (act == TAction::Print && !fam.printReads));
    if (reads)
        saysUnreached(rec, Answer::DatabaseUnreachedText);
    else
        QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(w->IsEditing(), editing);
    QCOMPARE(w->DocNo(), no);
    if (act == TAction::Save)
        QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QCOMPARE(prints.path.isEmpty(), reads || act != TAction::Print);
    prints.path.clear();

    QVERIFY2(halted.Resume(), qPrintable(g_cluster->Error()));
    doneOnceBack(f, rec, prints, fam, w, act, no, before);
}

// Opening a window from the main menu and a report's 显示数据 while the
// database server is halted: what cannot be reached; resumed, both work.
void TestOutage::openingAndReportWithoutDatabase()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    f.As(Clerk);
    RegisterAllForms();
    auto main = std::make_unique<TWFmmain>();
    WFmmain = main.get();
    main->show();
    // A report of the application server, open before (its rights check reads the database).
    QVERIFY(ClickMenuItem(u"ZuvoH1302"_s));   // 易耗品入库单明细表
    QCOMPARE(main->MdiArea->subWindowList().size(), 1);
    auto *served = qobject_cast<TReportWindow *>(main->MdiArea->subWindowList().first()->widget());
    QVERIFY(served);
    auto backupWindow = std::make_unique<Twbeifen>();   // its rights read when shown
    backupWindow->show();

    THalted halted;
    QVERIFY2(halted.Ok(), qPrintable(g_cluster->Error()));
    rec.Clear();
    QVERIFY(ClickMenuItem(u"ZuvoD0401"_s));   // 采购收货单
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QCOMPARE(main->MdiArea->subWindowList().size(), 1);

    // A report window open before: 显示数据.
    auto report = std::make_unique<TReportWindow>(*FindReportConsts(7000));
    report->show();
    rec.Clear();
    report->BitBtn1->click();
    saysUnreached(rec, Answer::DatabaseUnreachedText);

    rec.Clear();
    served->BitBtn1->click();
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    saysNoRule(rec);

    // A backup: what cannot be reached, and no file.
    const QString backup = f.Program().Dir() + u"outage-backup.db"_s;
    backupWindow->Edit1->setText(backup);
    rec.Clear();
    backupWindow->BitBtn1Click();
    saysUnreached(rec, Answer::DatabaseUnreachedText);
    QVERIFY(!QFileInfo::exists(backup));

    QVERIFY2(halted.Resume(), qPrintable(g_cluster->Error()));
    rec.Clear();
    QVERIFY(ClickMenuItem(u"ZuvoD0401"_s));
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QCOMPARE(main->MdiArea->subWindowList().size(), 2);
    rec.Clear();
    report->BitBtn1->click();
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY(report->ResultSet() && report->ResultSet()->Active());
    rec.Clear();
    served->BitBtn1->click();
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
    report.reset();
    WFmmain = nullptr;
}

void TestOutage::serverGone_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("gone");
    for (const char *name : {"consumables requisition", "purchase order", "production order", "dormitory utilities"}) {
        QTest::addRow("%s: killed, 编辑", name) << QString::fromLatin1(name) << int(TGone::Killed);
        QTest::addRow("%s: hung, 编辑", name) << QString::fromLatin1(name) << int(TGone::Held);
        QTest::addRow("%s: hung during 保存", name) << QString::fromLatin1(name) << int(TGone::HeldInSave);
    }
}

// The program's own application server (a process it started) killed or
// hung inside (its session threads held) under a window on the server.
// Killed, the next action is served by a new server at once. Hung, the action
// waits (the notice shows, the windows redraw), gives up past the bound and
// within the README's, the hung server ended (its request in flight past the
// server's longest wait, nothing answered meanwhile), and says the server
// cannot be reached (a save that had gone out: that its result is not known,
// the window still editing with what was typed); the next action is served by
// a new one (after the save: 取消 shows the stored document, and the save
// made again is done).
void TestOutage::serverGone()
{
    QFETCH(QString, family);
    QFETCH(int, gone);
    const TFamily &fam = *::family(family);
    const TGone how = TGone(gone);
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false);
    if (QTest::currentTestFailed())
        return;
    startOwnServers(f.Program());
    const TEndOwnServer end;
    QString no;
    TWindow *w = nullptr;
    showStored(f, rec, fam, false, no, w);
    if (QTest::currentTestFailed())
        return;
    const QString stored = fam.stored(f, no, 0);
    const qint64 first = fm_data->StartedServer();
    QVERIFY(first > 0);
    struct TEndFirst {
        qint64 pid;
        ~TEndFirst() { endServer(pid); }
    } endFirst{first};
    const bool saving = how == TGone::HeldInSave;
    if (saving) {
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(w, 0, u"70"_s);
    }
    const bool editing = w->IsEditing();
    const QString before = dump(f, fam);
    rec.Clear();

    if (how == TGone::Killed) {
        ::kill(pid_t(first), SIGKILL);
        QTRY_VERIFY(::kill(pid_t(first), 0) != 0);
        Press(w, TPress::Edit);
        QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
        QVERIFY(w->IsEditing());
        const qint64 second = fm_data->StartedServer();
        QVERIFY(second > 0 && second != first);
        return;
    }

    // Every request of the window's held on the server's session threads;
    // in a save, the save itself (what its click asks before it is answered).
    FrozenTest::holdRequests(f.Program(), true, saving ? askedBeforeSave(family) : QStringList());
    struct TLetGo {
        TTestProgram &p;
        ~TLetGo() { FrozenTest::holdRequests(p, false); }
    } letGo{f.Program()};
    // While the request waits: the notice, and the windows still redraw.
    bool noticeShown = false;
    int painted = 0;
    QTimer probe;
    probe.setInterval(200);
    connect(&probe, &QTimer::timeout, [&] {
        if (QWidget *n = WaitNotice::Shown(); n && n->isVisible()) {
            noticeShown = true;
            w->repaint();
            ++painted;
        }
    });
    probe.start();
    QElapsedTimer waited;
    waited.start();
    Press(w, saving ? TPress::Save : TPress::Edit);
    probe.stop();
    const qint64 took = waited.elapsed();
    FrozenTest::holdRequests(f.Program(), false);
    QVERIFY2(noticeShown, qPrintable(u"%1 ms: %2 %3 %4 "_s.arg(took).arg(w->SpeedButton2 ? w->SpeedButton2->isEnabled() : -1).arg(w->IsEditing()).arg(editing) + rec.Texts().join(u" | ")));
    QVERIFY(painted > 0);
    QVERIFY(!WaitNotice::Shown());
    // Given up past the server's bound, within the README's (with room for a loaded machine).
    const int bound = Settings::ServerReplyTimeoutMs();
    QVERIFY2(took >= bound - 500 && took < bound + 20000, qPrintable(QString::number(took)));
    saysUnreached(rec, Answer::AppServerUnreachedText);
    QCOMPARE(rec.Texts().first().contains(Answer::UnknownResultText), saving);
    QCOMPARE(w->IsEditing(), editing);
    if (saving)
        QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QCOMPARE(dump(f, fam), before);

    QVERIFY(FrozenTest::gone(first));   // the hung one was ended before the box
    // The next action: a new server started by the program serves it.
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, saving ? TPress::Cancel : TPress::Edit);
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"无法连接"_s) && !t.contains(u"不成功"_s), qPrintable(rec.Texts().join(u" | ")));
    const qint64 second = fm_data->StartedServer();
    QVERIFY(second > 0 && second != first);
    if (!saving) {
        QVERIFY(w->IsEditing());
        return;
    }
    // The save never went in (the stopped server was ended): the first 取消
    // says so and keeps what was typed, the second discards it.
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
    QCOMPARE(dump(f, fam), before);
    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, TPress::Cancel);
    QVERIFY(!w->IsEditing());
    QVERIFY2(same(fam.typed(w, 0), stored), qPrintable(fam.typed(w, 0)));   // the stored document
    rec.Clear();
    Press(w, TPress::Edit);
    QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    fam.type(w, 0, u"70"_s);
    Press(w, TPress::Save);
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
}

// The application server's own checks while the database is gone, with
// the program's probe passed by (the save sent as the window sends it): the
// rights check and the maker and state checks after it read nothing, and the
// answer says the database cannot be reached, never the rights sentence; its
// details hold the database's own sentence and code alone.
void TestOutage::serverChecksWithoutDatabase()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    for (const char *name : {"consumables requisition", "requisition", "dormitory utilities"}) {
        const TFamily &fam = *::family(QLatin1String(name));
        QString no;
        TWindow *w = nullptr;
        showStored(f, rec, fam, true, no, w);
        if (QTest::currentTestFailed())
            return;
        const QString before = dump(f, fam);
        THalted halted;
    QVERIFY2(halted.Ok(), qPrintable(g_cluster->Error()));
        rec.Clear();
        QVERIFY2(!w->SaveUnsavedInput(), name);   // straight to the server: its checks decide
        saysUnreached(rec, Answer::DatabaseUnreachedText);
        saysNoRule(rec);
        // 显示详情: the database's own sentence and its code, on one line (none of libpq's address or hints).
        const QString details = rec.Messages().first().details;
        QVERIFY2(!details.contains(u'\n') && !details.contains(u"Is the server running"_s)
                     && !details.contains(u"connection to server at"_s)
                     && details.contains(QRegularExpression(u"\\([0-9A-Z]{5}\\)"_s)),
                 qPrintable(details));
        QVERIFY(w->IsEditing());
        QVERIFY2(halted.Resume(), qPrintable(g_cluster->Error()));
        QCOMPARE(dump(f, fam), before);
        rec.Clear();
        rec.Answer(QMessageBox::Yes);
        Press(w, TPress::Cancel);
        f.As(Clerk);
    }
}

// The server's connections ended from the database's side
// (pg_terminate_backend) just before each of several saves: a save is done
// or says the database cannot be reached, never the rights sentence.
void TestOutage::serverConnectionTerminated()
{
    g_cluster->UseForTestDatabases();
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    const TFamily &fam = *::family(u"consumables requisition"_s);
    const QString no = fam.make(f);
    f.As(fam.second);
    TWindow *w = fam.open(f, no);
    for (int i = 0; i < 6; ++i) {
        rec.Clear();
        if (!w->IsEditing())
            Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        const QString value = QString::number(60 + i);
        fam.type(w, 0, value);
        // Every other session of the database: the server's.
        f.db().Scalar(u"select count(pg_terminate_backend(pid)) from pg_stat_activity "
                      "where datname = current_database() and pid <> pg_backend_pid()"_s);
        rec.Clear();
        Press(w, TPress::Save);
        saysNoRule(rec);
        if (w->IsEditing()) {
            saysUnreached(rec, Answer::DatabaseUnreachedText);
        } else {
            QVERIFY2(same(fam.stored(f, no, 0), value), qPrintable(fam.stored(f, no, 0)));
        }
    }
}

void TestOutage::lostAnswer_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<bool>("cancel");
    for (const TFamily &fam : Families())
        for (bool edit : {false, true}) {
            // A new document of every family that adds; a stored one's edit of one family per window class.
            if (edit ? !(fam.full && fam.open && fam.type && fam.stored) : !fam.add)
                continue;
            for (bool pg : {false, true})
                for (bool cancel : {false, true})
                    QTest::addRow("%s %s, %s: %s", fam.name, edit ? "edited" : "added", pg ? "PostgreSQL" : "SQLite",
                                  cancel ? "取消" : "保存")
                        << QString::fromLatin1(fam.name) << edit << pg << cancel;
        }
}

// A save whose commit went through and whose answer was lost (on the
// program's own connection: the connection throws "result unknown" after the
// commit; on the server's path: the server's reply is dropped). The box says
// so; 保存 then finds the document stored (a new one by its save token, an
// edit by the change mark it wrote, the clerk's own) and shows it as saved,
// 取消 shows it too: exactly one document is stored either way, with what was
// typed, and the clerk's own save is never said as another user's change.
void TestOutage::lostAnswer()
{
    QFETCH(QString, family);
    QFETCH(bool, edit);
    QFETCH(bool, postgres);
    QFETCH(bool, cancel);
    const TFamily &fam = *::family(family);
    if (postgres)
        g_cluster->UseForTestDatabases();
    else
        qunsetenv("ZUVO_TEST_DATABASE");
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    QString no;
    TWindow *w = nullptr;
    if (edit) {
        showStored(f, rec, fam, true, no, w);   // editing, with 70 typed
        if (QTest::currentTestFailed())
            return;
    } else {
        w = fam.add(f);
    }
    QVERIFY(w->IsEditing());
    const QString before = count(f, fam.table);
    // The save's answer lost once, after the save was done.
    bool armed = true;
    const bool server = dynamic_cast<TServerDocWindow *>(w) != nullptr;
    f.db().SetCommittedHook([&armed] {
        if (std::exchange(armed, false))
            throw TDbError::Unreachable(TUnreached::Database, u"测试：提交后回答丢失"_s).SetResultUnknown();
    });
    fm_data->Socket->SetReplyLostHook([&armed](const QString &method) {
        static const QStringList saves{u"YHPDanJu"_s, u"QingGouDan"_s, u"MRPDanJu"_s, u"HDanJu"_s,
                                       u"DanJuDataSaveEditDelZuoFeiMainCGD"_s, u"GateRecord"_s};
        return saves.contains(method) && std::exchange(armed, false);
    });
    struct TUnhook {
        TFixture &f;
        ~TUnhook()
        {
            if (fm_data) {
                f.db().SetCommittedHook({});
                if (fm_data->Socket)
                    fm_data->Socket->SetReplyLostHook({});
            }
        }
    } unhook{f};
    rec.Clear();
    Press(w, TPress::Save);
    QVERIFY2(!armed, "the save's answer was not taken away");
    saysUnreached(rec, server ? Answer::AppServerUnreachedText : Answer::DatabaseUnreachedText);
    QVERIFY2(rec.Texts().first().contains(Answer::UnknownResultText), qPrintable(rec.Texts().first()));
    QVERIFY(w->IsEditing());
    // It was done, its answer lost.
    QCOMPARE(count(f, fam.table).toInt(), before.toInt() + (edit ? 0 : 1));
    if (edit)
        QVERIFY2(same(fam.stored(f, no, 0), u"70"_s), qPrintable(fam.stored(f, no, 0)));
    const QString done = dump(f, fam);

    rec.Clear();
    rec.Answer(QMessageBox::Yes);
    Press(w, cancel ? TPress::Cancel : TPress::Save);
    for (const QString &t : rec.Texts())
        QVERIFY2(!t.contains(u"无法连接"_s) && !t.contains(u"不成功"_s) && !t.contains(u"该单据已被"_s),
                 qPrintable(rec.Texts().join(u" | ")));
    QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
    // Said stored: in the window's words of a done save, else the program's.
    const QString said = rec.Texts().join(u'|');
    QVERIFY2(said.contains(fam.savedText) || said.contains(Answer::LostSaveStoredText), qPrintable(said));
    // Exactly one document, as the lost save stored it.
    QCOMPARE(count(f, fam.table).toInt(), before.toInt() + (edit ? 0 : 1));
    QCOMPARE(dump(f, fam), done);
    if (edit) {
        QCOMPARE(w->DocNo(), no);
        QVERIFY2(same(fam.typed(w, 0), u"70"_s), qPrintable(fam.typed(w, 0)));
        // The next edit starts from the stored document, the clerk's own change known as hers.
        rec.Clear();
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        fam.type(w, 0, u"75"_s);
        Press(w, TPress::Save);
        QVERIFY2(!w->IsEditing(), qPrintable(rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), u"75"_s), qPrintable(fam.stored(f, no, 0)));
        return;
    }
    const QString last = cellText(f.db().Scalar(u"select max("_s + fam.key + u") from "_s + fam.table));
    QCOMPARE(w->DocNo(), last.trimmed());
    QCOMPARE(cellText(f.db().Scalar(u"select docno from wwl_save_token"_s)).trimmed(), last.trimmed());
}

void TestOutage::slowServerStart_data()
{
    QTest::addColumn<int>("listensAfter");   // seconds; -1: no server is started
    QTest::addRow("the server listens after 10 s") << 10;
    QTest::addRow("no server") << -1;
}

// A login while the program's own server is slow to start (a stand-in that
// starts the server only after a while): the program waits for it, past the
// 8 s it once waited; without a server at all the display formats come from
// the database on the program's own connection. Either way the formats are
// the settings' and a window formats its numbers with them.
void TestOutage::slowServerStart()
{
    QFETCH(int, listensAfter);
    qunsetenv("ZUVO_TEST_DATABASE");   // SQLite
    TMessageRecorder rec;
    TFixture f(false);
    if (QTest::currentTestFailed())
        return;
    f.db().Execute(u"update W_system set S_SHL = 3, S_JJ = 2, S_JE = 2"_s);
    startOwnServers(f.Program());
    TIniFile ini(f.Program().Dir() + u"ServerConfig.ini"_s);
    if (listensAfter < 0) {
        ini.WriteString(u"AppServer"_s, u"AutoStart"_s, u"0"_s);
    } else {
        // The stand-in: the program's server, started late.
        const QString exe = f.Program().Dir() + u"ZuvoServer"_s;
        QFile::remove(exe);
        QFile script(exe);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nsleep %1\nexec '%2' \"$@\"\n")
                         .arg(listensAfter)
                         .arg(qEnvironmentVariable("ZUVO_BIN_DIR") + u"/ZuvoServer"_s)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const TEndOwnServer end;
    QElapsedTimer t;
    t.start();
    // The login's own check starts the server and waits for it (no server:
    // the password is checked on the database).
    QString name;
    QCOMPARE(CheckLogin(*fm_data, Clerk.code, u"pw"_s, name), TLoginCheck::Ok);
    StartLoginState(Clerk.code, Clerk.name);
    if (listensAfter > 0)
        QVERIFY2(t.elapsed() >= listensAfter * 1000 && fm_data->Socket->LoggedIn(), qPrintable(QString::number(t.elapsed())));
    QCOMPARE(LoginState().PriceFormat, u"#,##0.00"_s);
    QCOMPARE(LoginState().AmountFormat, u"#,##0.00"_s);
    QCOMPARE(LoginState().QtyFormat, u"0.000"_s);
    // The settings' form and a window afterwards show the numbers so.
    TStockDocWindow *w = f.Open<TStockDocWindow>(StockDocs::Jiechu);
    QCOMPARE(w->Rights().PriceFormat, u"#,##0.00"_s);
    QCOMPARE(w->Rights().QtyFormat, u"0.000"_s);
    QVERIFY2(rec.Messages().isEmpty(), qPrintable(rec.Texts().join(u" | ")));
}

int main(int argc, char *argv[])
{
    return RunOnOwnCluster(argc, argv, g_cluster, [] { return std::make_unique<TestOutage>(); });
}

#include "tst_outage.moc"
