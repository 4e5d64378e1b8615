// The program as ZuvoMD starts it (the same libraries, linked the same way),
// logged in by a hook: the start-up figure's measured side. It says "shown"
// when the main window shows, with the ms from the login click, writes the
// main window's menus to the file named by its second argument when given
// ("menu<TAB>item" lines, for the baseline), and ends. With --wait-for-go it
// says "ready" at the login dialog and clicks once a line comes on its input
// (bench_distance times the login so).
//
//   bench_startup_program <program folder> [menus file] [--wait-for-go]

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "benchlogin.h"
#include "app/startup.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Shell::SetProgramDir(QString::fromLocal8Bit(argv[1]));
    const QString menus = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const bool waitForGo = argc >= 4 && QByteArray(argv[3]) == "--wait-for-go";
    Shell::SetMessageHook([](const Shell::MessageRecord &) { return QMessageBox::Yes; });
    QElapsedTimer clicked;
    TStartupHooks hooks;
    hooks.login = [waitForGo, &clicked](TWFMlogin *dlg) {
        if (waitForGo) {
            std::printf("ready\n");
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return;
        }
        clicked.start();
        BenchLogin(dlg);
    };
    hooks.mainShown = [menus, &clicked](TWFmmain *w) {
        std::printf("shown %.1f\n", clicked.isValid() ? clicked.nsecsElapsed() / 1e6 : -1.0);
        std::fflush(stdout);
        if (!menus.isEmpty()) {
            QFile f(menus);
            if (f.open(QIODevice::WriteOnly))
                for (QAction *top : w->menuBar()->actions())
                    if (QMenu *m = top->menu()) {
                        f.write(top->text().toUtf8() + "\t\n");
                        for (QAction *a : m->actions())
                            if (!a->isSeparator())
                                f.write(top->text().toUtf8() + '\t' + a->text().toUtf8() + '\n');
                    }
        }
        QTimer::singleShot(0, w, [w] { w->close(); });
    };
    return RunProgram(app, hooks);
}
