// Time from process start to the main window shown, logged in by a hook,
// offscreen, on a fresh program folder (the first run also creates the
// database) and then on the same folder again.
//
//   bench_startup [runs]      (QT_QPA_PLATFORM=offscreen is set when unset)
//   bench_startup --figures [runs]   the program logging in through a running
//                                    application server against a bare Qt program
//                                    of its own (two small executables beside this
//                                    one), in 21 rounds unless told

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "benchlogin.h"
#include "testsupport.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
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
    hooks.login = BenchLogin;
    hooks.mainShown = [&](TWFmmain *w) {
        shownAt = t.elapsed();
        QTimer::singleShot(0, w, [w] { w->close(); });
    };
    RunProgram(app, hooks);
    std::printf("%lld\n", static_cast<long long>(shownAt));
    return shownAt >= 0 ? 0 : 1;
}

// Milliseconds from starting the process to its "shown" line.
static double timeToShown(const QString &exe, const QStringList &args)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    double ms = -1;
    QByteArray out;
    while (p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
        if (out.contains("shown")) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.waitForFinished(60000);
    return ms;
}

// Copies a folder of the built program's folder (Images/, Report/) into dir.
static void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (fi.isDir())
            copyFolder(fi.absoluteFilePath(), to + '/' + fi.fileName());
        else
            QFile::copy(fi.absoluteFilePath(), to + '/' + fi.fileName());
    }
}

// The program (bench_startup_program, linked as ZuvoMD) logging in through a
// running application server, against a bare Qt program of its own
// (bench_startup_bare: Qt Widgets only, the same menus and an MDI area), both
// started as processes, in interleaved rounds; the medians.
static int figures(int runs)
{
    QTemporaryDir dir;
    const QString benchDir = QCoreApplication::applicationDirPath();
    const QString programDir = benchDir + QStringLiteral("/../../bin/");
    for (const char *sub : {"Images", "Report"})
        copyFolder(programDir + QLatin1String(sub), dir.filePath(QLatin1String(sub)));
    const QString program = benchDir + QStringLiteral("/bench_startup_program");
    const QString bare = benchDir + QStringLiteral("/bench_startup_bare");
    const QString menus = dir.filePath(QStringLiteral("menus.txt"));
    // The first start creates the database (and writes the menus down for the baseline).
    if (timeToShown(program, {dir.path(), menus}) < 0) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    // A running application server on the program's database; the program logs in through it.
    const int port = UnusedPort();
    {
        QFile ini(dir.filePath(QStringLiteral("ServerConfig.ini")));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        // One code logs in again and again from this machine, as a terminal server's:
        // the program's settings, and the server's (its good logins).
        ini.write(QStringLiteral("[AppServer]\nAddress=127.0.0.1\nPort=%1\nAutoStart=0\n"
                                 "GoodLoginsPerCode=100000\nGoodLoginsPerAddress=100000\n")
                      .arg(port)
                      .toUtf8());
    }
    QProcess server;
    server.start(programDir + QStringLiteral("ZuvoServer"),
                 {QStringLiteral("--settings"), dir.filePath(QStringLiteral("ServerConfig.ini")), QStringLiteral("--database"),
                  dir.filePath(QStringLiteral("data/ZuvoMD.db")), QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                  QStringLiteral("--port"), QString::number(port)});
    if (!server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the application server did not start\n");
        return 1;
    }
    timeToShown(program, {dir.path()});
    timeToShown(bare, {menus});
    QVector<double> ours, plain;
    for (int i = 0; i < runs; ++i) {
        ours << timeToShown(program, {dir.path()});
        plain << timeToShown(bare, {menus});
    }
    server.terminate();
    server.waitForFinished(5000);
    std::sort(ours.begin(), ours.end());
    std::sort(plain.begin(), plain.end());
    const double o = ours[ours.size() / 2], b = plain[plain.size() / 2];
    std::printf("start to main window, login through a running application server: program %.1f ms, bare Qt "
                "program of its own %.1f ms (medians of %d)\n",
                o, b, runs);
    // The goal leaves room for what a start must do that the bare program does
    // not (docs/developer.md): the database opened and its schema's stamp read,
    // the login dialog, the password checked by the server, the rights and the menu.
    std::printf("FIGURE|start to main window (ms)|%.2f|%.2f|1.50\n", b, o);
    return o > 0 && b > 0 ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]));
    if (argc >= 2 && QByteArray(argv[1]) == "--figures") {
        QCoreApplication app(argc, argv);
        return figures(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 21);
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
