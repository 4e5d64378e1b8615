// Time from process start to the main window shown, logged in by a hook,
// offscreen, on a fresh program folder (the first run also creates the
// database) and then on the same folder again.
//
//   bench_startup [runs]      (QT_QPA_PLATFORM=offscreen is set when unset)

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "platform/shell/shell.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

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

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && QByteArray(argv[1]) == "--child")
        return child(QString::fromLocal8Bit(argv[2]));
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
