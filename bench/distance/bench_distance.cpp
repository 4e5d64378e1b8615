// A workstation across town. The program's actions run through a forwarding
// proxy of the benchmark's own (TWireProxy) between the workstation (the
// program and its application server, in-process) and PostgreSQL: once as
// it is, once adding 20 ms in each direction (a round trip of 40 ms). For
// each action: the round trips the proxy counted, and (its time at distance
// − its time with no delay) ÷ 40 ms, against the action's goal. Connections
// are opened before the measured click (a workstation keeps its own). The
// login runs in a program of its own (bench_startup_program) against an
// application server process, both reaching the database through the proxy.
//
//   bench_distance [--figures] [--tiny]
//
// PostgreSQL only (ZUVO_TEST_DATABASE=postgres, as scripts/bench --pg runs it);
// on SQLite it says so and ends.

#include "families.h"
#include "wireproxy.h"

#include "core/formfamilies.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/password.h"
#include "purchasing/docwindow/purchasedocwindow.h"
#include "reports/reportconsts.h"
#include "reports/stockreports.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace DocFamilies;

namespace {

constexpr int kDelayMs = 20;   // each way
constexpr double kRoundTripMs = 2.0 * kDelayMs;

// One action as the benchmark times it: prepare (not timed) gives the
// window the click lands on, act is the click, after cleans up (not timed).
struct TAction {
    const char *name;
    double goal;   // in round trips of time
    std::function<void()> prepare;
    std::function<void()> act;
    std::function<void()> after;
};

struct TTimed {
    double ms = 0;
    quint64 trips = 0;
};

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

TTimed timeAction(TWireProxy &proxy, const TAction &a, int rounds)
{
    QVector<double> ms;
    QVector<double> trips;
    for (int i = 0; i < rounds; ++i) {
        a.prepare();
        proxy.Reset();
        QElapsedTimer t;
        t.start();
        a.act();
        ms << t.nsecsElapsed() / 1e6;
        trips << double(proxy.RoundTrips());
        a.after();
    }
    return {median(ms), quint64(median(trips))};
}

// A receipt of lines lines, unaudited, made by the clerk, numbered n of May 2024.
QString storeReceipt(TFixture &f, int n, int lines)
{
    const QString no = u"SH2405%1"_s.arg(n, 4, 10, QLatin1Char('0'));
    f.db().Execute(u"insert into wwl_jhd_top(jhbh,rq,gy_bh,ygid,user_name_bh,bbid,sbid,zt,zf,Falt,ZRDH) "
                   "values(:no,'2024-05-15','GG0001',1000,'MG002',1,1,'N','N','F','')"_s,
                   {{u"no"_s, no}});
    QList<TBatchStatement> batch;
    for (int i = 1; i <= lines; ++i)
        batch << TBatchStatement{u"insert into wwl_jhd_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3) "
                                 "values(:no,:dno,:bm,:shl,0,1.5,0,0)"_s,
                                 {{u"no"_s, no}, {u"dno"_s, QString::number(i)}, {u"bm"_s, i % 2 ? u"G1"_s : u"G2"_s},
                                  {u"shl"_s, 10 + i}}};
    f.db().RunBatch(batch);
    return no;
}

// The receipt window adding a receipt of 10 lines (the family's two and eight more).
TPurchaseDocWindow *addTen(TFixture &f)
{
    auto *w = dynamic_cast<TPurchaseDocWindow *>(family(u"receipt"_s)->add(f));
    for (int i = 3; i <= 10; ++i)
        w->CDM->AppendRecord({{u"jhbh"_s, w->DocNo()}, {u"bm"_s, i % 2 ? u"G1"_s : u"G2"_s},
                              {u"shl"_s, QString::number(10 + i)}, {u"zk"_s, u"0"_s}, {u"jj"_s, u"1.5"_s},
                              {u"jj2"_s, u"0"_s}, {u"jj3"_s, u"0"_s}});
    return w;
}

// ---- the login, in a program of its own

// A program folder whose database and application server are reached
// through the proxy; the application server a process of its own.
class TLoginRun {
public:
    TLoginRun(TTestProgram &program, const QString &location)
    {
        const QString benchDir = QCoreApplication::applicationDirPath();
        m_programDir = benchDir + u"/../../bin/"_s;
        m_exe = benchDir + u"/bench_startup_program"_s;
        for (const char *sub : {"Images", "Report"})
            copyFolder(m_programDir + QLatin1String(sub), m_dir.filePath(QLatin1String(sub)));
        const Dialect::TPgAddress a = Dialect::ParsePg(location);
        m_port = UnusedPort();
        writeIni(a, program);
        m_server.start(m_programDir + u"ZuvoServer"_s,
                       {u"--settings"_s, m_dir.filePath(u"ServerConfig.ini"_s), u"--address"_s, u"127.0.0.1"_s,
                        u"--port"_s, QString::number(m_port)});
        m_ready = m_server.waitForReadyRead(60000);
    }
    ~TLoginRun()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
    }
    bool Ready() const { return m_ready; }
    // One start of the program: the time from its login click to the main
    // window shown (ms), and the round trips the proxy counted meanwhile; -1: it did not start.
    TTimed Login(TWireProxy &proxy)
    {
        QProcess p;
        p.start(m_exe, {m_dir.path(), QString(), u"--wait-for-go"_s});
        QByteArray out;
        TTimed timed{-1, 0};
        bool went = false;
        while (p.waitForReadyRead(120000)) {
            out += p.readAllStandardOutput();
            if (!went && out.contains("ready")) {
                proxy.Reset();
                p.write("go\n");
                went = true;
            }
            const qsizetype at = out.indexOf("shown ");
            if (at >= 0 && out.indexOf('\n', at) > at) {
                timed.trips = proxy.RoundTrips();
                timed.ms = out.mid(at + 6, out.indexOf('\n', at) - at - 6).trimmed().toDouble();
                break;
            }
        }
        p.waitForFinished(60000);
        return timed;
    }

private:
    static void copyFolder(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (fi.isDir())
                copyFolder(fi.absoluteFilePath(), to + u'/' + fi.fileName());
            else
                QFile::copy(fi.absoluteFilePath(), to + u'/' + fi.fileName());
        }
    }
    void writeIni(const Dialect::TPgAddress &a, TTestProgram &)
    {
        QFile ini(m_dir.filePath(u"ServerConfig.ini"_s));
        ini.open(QIODevice::WriteOnly);
        ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini.write(u"[Database]\nType=PostgreSQL\nHost=%1\nPort=%2\nName=%3\nUser=%4\nPassword=%5\n"
                  "[AppServer]\nAddress=127.0.0.1\nPort=%6\nAutoStart=0\n"
                  // One code logs in again and again from this machine, as a terminal server's.
                  "GoodLoginsPerCode=100000\nGoodLoginsPerAddress=100000\n"_s
                      .arg(a.host)
                      .arg(a.port)
                      .arg(a.database, a.user, Dialect::PgPassword())
                      .arg(m_port)
                      .toUtf8());
    }

    QTemporaryDir m_dir;
    QString m_programDir, m_exe;
    quint16 m_port = 0;
    QProcess m_server;
    bool m_ready = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool figures = args.contains(u"--figures"_s);
    const int rounds = args.contains(u"--tiny"_s) ? 1 : 7;
    if (!TestDb::Postgres()) {
        std::printf("a workstation across town: PostgreSQL only (scripts/bench --pg)\n");
        return 0;
    }
    RegisterMasterdataForms();   // the goods picker among them
    TWireProxy proxy(QString::fromUtf8(qgetenv("ZUVO_PG_URL")));
    TMessageRecorder rec;
    TFixture f(true, [&proxy](TTestProgram &p) { p.Route(proxy.Through(p.DatabaseFile())); });
    for (int n = 1; n <= 20; ++n)
        storeReceipt(f, n, 10);
    const TFamily &fam = *family(u"receipt"_s);
    TWindow *w = nullptr;
    std::unique_ptr<TStockReportWindow> report;
    auto closeWindow = [&] {
        if (w) {
            f.Close(w);
            w = nullptr;
        }
    };
    const QList<TAction> actions{
        {"opening the receipt window", 3, [] {}, [&] { w = fam.open(f, QString()); }, closeWindow},
        {"编辑", 1.5, [&] { w = fam.open(f, QString()); }, [&] { Press(w, TPress::Edit); },
         [&] {
             rec.Answer(QMessageBox::Yes);
             Press(w, TPress::Cancel);
             closeWindow();
         }},
        {"保存 of a 10-line receipt", 2.5, [&] { w = addTen(f); }, [&] { Press(w, TPress::Save); }, closeWindow},
        {"审核", 2.1,   // its two round trips, and the wake-ups after each (docs/administrator.md)
         [&] {
             // A receipt of its own each time, saved in the window that audits it
             // (the window opens on the newest, which an earlier turn audited).
             w = addTen(f);
             Press(w, TPress::Save);
             rec.Answer(QMessageBox::Yes);
         },
         [&] { Press(w, TPress::Audit); }, closeWindow},
        {"the goods picker", 2,
         [&] {
             w = fam.add(f);
             QTimer::singleShot(0, [] {
                 if (QWidget *m = QApplication::activeModalWidget())
                     m->close();
             });
         },
         [&] { w->SpeedButton13Click(); },
         [&] {
             rec.Answer(QMessageBox::Yes);
             Press(w, TPress::Cancel);
             closeWindow();
         }},
        {"report 7802's first page", 3,
         [&] {
             report = std::make_unique<TStockReportWindow>(*FindReportConsts(7802));
             report->resize(1024, 600);
             report->show();
             report->DateTimePicker1->setDate(QDate(2024, 5, 31));
             if (report->DateTimePicker2->isVisible()) {
                 report->DateTimePicker1->setDate(QDate(2024, 5, 1));
                 report->DateTimePicker2->setDate(QDate(2024, 5, 31));
             }
             report->Check1->click();
         },
         [&] { report->BitBtn1Click(); }, [&] { report.reset(); }},
        {"前单", 1.5, [&] { w = fam.open(f, QString()); }, [&] { Press(w, TPress::Previous); }, closeWindow},
    };
    std::printf("a workstation across town: the program's actions through a proxy adding %d ms each way "
                "(medians of %d)\n",
                kDelayMs, rounds);
    std::printf("  %-28s %12s %12s %12s %10s %6s\n", "action", "round trips", "near (ms)", "at 40 ms", "figure", "goal");
    int failed = 0;
    auto report1 = [&](const char *name, double goal, const TTimed &near, const TTimed &far) {
        const double figure = (far.ms - near.ms) / kRoundTripMs;
        std::printf("  %-28s %12llu %12.1f %12.1f %10.2f %6.1f\n", name, static_cast<unsigned long long>(far.trips),
                    near.ms, far.ms, figure, goal);
        if (figures)
            std::printf("FIGURE|%s at 40 ms, round trips|%.2f|%.2f|%.2f\n", name, kRoundTripMs,
                        qMax(0.01, far.ms - near.ms), goal);
        // Every action reads the database: one the proxy saw nothing of did not run.
        if (near.ms < 0 || far.ms < 0 || far.trips == 0) {
            std::fprintf(stderr, "%s: the action did not run\n", name);
            ++failed;
        }
    };
    for (const TAction &a : actions) {
        proxy.SetDelay(0);
        a.prepare();   // (a first time: what a window reads once a process is read before the timing)
        a.act();
        a.after();
        const TTimed near = timeAction(proxy, a, rounds);
        proxy.SetDelay(kDelayMs);
        const TTimed far = timeAction(proxy, a, rounds);
        report1(a.name, a.goal, near, far);
    }
    // The login: the program started again and again, the click to the main window timed.
    {
        // The supervisor with the start-up benchmark's password (bench/startup/benchlogin.h).
        f.db().Execute(u"update wwl_user set pass = :p where bm = 'MG417'"_s, {{u"p"_s, Password::Hash(u"bench-pw"_s)}});
        TLoginRun login(f.Program(), proxy.Through(f.Program().DatabaseFile()));
        if (!login.Ready()) {
            std::fprintf(stderr, "the application server did not start\n");
            return 1;
        }
        proxy.SetDelay(0);
        login.Login(proxy);   // (a first start: what the server reads once)
        QVector<double> nearMs, farMs, farTrips;
        for (int i = 0; i < rounds; ++i)
            nearMs << login.Login(proxy).ms;
        proxy.SetDelay(kDelayMs);
        for (int i = 0; i < rounds; ++i) {
            const TTimed t = login.Login(proxy);
            farMs << t.ms;
            farTrips << double(t.trips);
        }
        report1("login to the main window", 6, {median(nearMs), 0}, {median(farMs), quint64(median(farTrips))});
    }
    return failed ? 1 : 0;
}
