// The program as ZuvoMD starts it (the same libraries, linked the same way),
// logged in by a hook: the start-up figure's measured side. It says "shown"
// when the main window shows, writes the main window's menus to the file named
// by its second argument when given ("menu<TAB>item" lines, for the baseline),
// and ends.
//
//   bench_startup_program <program folder> [menus file]

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "benchlogin.h"
#include "app/startup.h"
#include "platform/shell/shell.h"

#include <QApplication>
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
    Shell::SetMessageHook([](const Shell::MessageRecord &) { return QMessageBox::Yes; });
    TStartupHooks hooks;
    hooks.login = BenchLogin;
    hooks.mainShown = [menus](TWFmmain *w) {
        std::printf("shown\n");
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
