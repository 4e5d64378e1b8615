// Time from process start to the main window shown, logged in by a hook,
// offscreen, on a fresh program folder (the first run also creates the
// database) and then on the same folder again.
//
//   bench_startup [runs]      (QT_QPA_PLATFORM=offscreen is set when unset)
//   bench_startup --figures [runs]   against a bare Qt MDI program, interleaved

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

static int child(const QString &dir)
{
    QElapsedTimer t;
    t.start();
    int argc = 1;
    char name[] = "bench_startup";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Shell::SetProgramDir(dir);
    Shell::SetMessageHook([](const Shell::MessageRecord &) { return QMessageBox::Yes; });
    qint64 shownAt = -1;
    TStartupHooks hooks;
    hooks.login = [](TWFMlogin *dlg) {
        dlg->ComboBox1->setEditText(QStringLiteral("MG417.qupel"));
        dlg->Edit2->setText(QStringLiteral("qupel"));
        dlg->Button1Click();
    };
    hooks.mainShown = [&](TWFmmain *w) {
        shownAt = t.elapsed();
        QTimer::singleShot(0, w, [w] { w->close(); });
    };
    RunProgram(app, hooks);
    std::printf("%lld\n", static_cast<long long>(shownAt));
    return shownAt >= 0 ? 0 : 1;
}

// The baseline: a bare Qt MDI program (a main window with an MDI area, a menu
// and a status bar) shown maximized; it says so on standard output and ends.
static int bareChild()
{
    int argc = 1;
    char name[] = "bench_startup";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QMainWindow w;
    auto *area = new QMdiArea(&w);
    w.setCentralWidget(area);
    w.menuBar()->addMenu(QStringLiteral("系统"))->addAction(QStringLiteral("退出"));
    w.statusBar()->showMessage(QStringLiteral("就绪"));
    struct TShown : QObject {
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show) {
                std::printf("shown\n");
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
            return false;
        }
    } shown;
    w.installEventFilter(&shown);
    w.showMaximized();
    return app.exec();
}

// The program to its main window shown, logged in by a hook; says "shown" and ends.
static int programChild(const QString &dir)
{
    int argc = 1;
    char name[] = "bench_startup";
    char *argv[] = {name, nullptr};
    QApplication app(argc, argv);
    Shell::SetProgramDir(dir);
    Shell::SetMessageHook([](const Shell::MessageRecord &) { return QMessageBox::Yes; });
    TStartupHooks hooks;
    hooks.login = [](TWFMlogin *dlg) {
        dlg->ComboBox1->setEditText(QStringLiteral("MG417.qupel"));
        dlg->Edit2->setText(QStringLiteral("qupel"));
        dlg->Button1Click();
    };
    hooks.mainShown = [](TWFmmain *w) {
        std::printf("shown\n");
        std::fflush(stdout);
        QTimer::singleShot(0, w, [w] { w->close(); });
    };
    return RunProgram(app, hooks);
}

// Milliseconds from starting the process to its "shown" line.
static double timeToShown(const QStringList &args)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QCoreApplication::applicationFilePath(), args);
    double ms = -1;
    while (p.waitForReadyRead(60000)) {
        if (p.readAllStandardOutput().contains("shown")) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.waitForFinished(60000);
    return ms;
}

static int figures(int runs)
{
    QTemporaryDir dir;
    const QStringList program{QStringLiteral("--program-child"), dir.path()};
    const QStringList bare{QStringLiteral("--bare-child")};
    timeToShown(program);   // creates the database
    timeToShown(bare);
    QVector<double> ours, plain;
    for (int i = 0; i < runs; ++i) {
        ours << timeToShown(program);
        plain << timeToShown(bare);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(plain.begin(), plain.end());
    const double o = ours[ours.size() / 2], b = plain[plain.size() / 2];
    std::printf("start to main window: program %.1f ms, bare Qt MDI program %.1f ms (medians of %d)\n", o, b, runs);
    std::printf("FIGURE|start to main window (ms)|%.2f|%.2f|2.00\n", b, o);
    return o > 0 && b > 0 ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]));
    if (argc >= 3 && QByteArray(argv[1]) == "--program-child")
        return programChild(QString::fromLocal8Bit(argv[2]));
    if (argc >= 2 && QByteArray(argv[1]) == "--bare-child")
        return bareChild();
    if (argc >= 2 && QByteArray(argv[1]) == "--figures") {
        QCoreApplication app(argc, argv);
        return figures(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9);
    }
    const int runs = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer wall;
        wall.start();
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir.path()});
        p.waitForFinished(60000);
        const QByteArray inside = p.readAllStandardOutput().trimmed();
        std::printf("run %d%s: process start to main window shown %lld ms (inside the process: %s ms)\n", i + 1,
                    i == 0 ? " (creates the database)" : "", static_cast<long long>(wall.elapsed()),
                    inside.constData());
    }
    return 0;
}
