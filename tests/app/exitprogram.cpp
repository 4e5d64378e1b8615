// The whole program as a user runs it, for the exit tests: it logs in, chooses
// "退出" and answers the real exit question with 是. With --wait-for-signal it
// stays in its main window instead, until SIGTERM or SIGINT ends it; with
// --exit-on-input it chooses "退出" once a line comes on its input (it says
// "server <id of the application server it started>" and "main shown" first).
// --open-receipt opens a receipt window first; --own-server puts the
// application server in its folder and lets the program start it at the login.
// --login-on-input says "login shown" and logs in once a line comes on its
// input; --short-bounds gives the database's statements 3 s and the write
// lock 5 s. Every message box is said as "box <its first line>".
// It says "program ended" as the program returns, and once the program has
// ended, what lies beside the SQLite database ("left -wal", ...) and SQLite's
// check of the file ("integrity ok").

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"
#include "platform/shell/termination.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSocketNotifier>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TTestProgram p;
    fm_data = nullptr;
    const bool loginOnInput = app.arguments().contains(QStringLiteral("--login-on-input"));
    if (app.arguments().contains(QStringLiteral("--short-bounds"))) {
        TIniFile ini(p.Dir() + QStringLiteral("ServerConfig.ini"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("StatementSeconds"), QStringLiteral("3"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("LockWaitSeconds"), QStringLiteral("5"));
    }
    TStartupHooks hooks;
    hooks.login = [loginOnInput](TWFMlogin *dlg) {
        if (loginOnInput) {
            fprintf(stdout, "login shown\n"), fflush(stdout);
            char line[64];
            (void)::read(STDIN_FILENO, line, sizeof line);
        }
        dlg->ComboBox1->setEditText("MG417");
        dlg->Edit2->setText("qupel");
        dlg->Button1Click();
    };
    // A person answering whatever box comes up: 是 where offered, else OK.
    auto *answerer = new QTimer(&app);
    QObject::connect(answerer, &QTimer::timeout, &app, [] {
        QWidget *modal = QApplication::activeModalWidget();
        // The delivered password is changed at the login, as a person must.
        if (modal && modal->objectName() == QStringLiteral("w_mp")) {
            modal->findChild<QLineEdit *>(QStringLiteral("EditNew"))->setText(QStringLiteral("neu-1"));
            modal->findChild<QLineEdit *>(QStringLiteral("EditConfirm"))->setText(QStringLiteral("neu-1"));
            // Clicked from the event loop, not from this timer's slot: the
            // success box it opens must be answered by this timer again.
            QTimer::singleShot(0, modal->findChild<QPushButton *>(QStringLiteral("BitBtn1")), &QPushButton::click);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // Each box once, by the first line of its text.
        static QPointer<QMessageBox> said;
        if (box != said) {
            said = box;
            fprintf(stdout, "box %s\n", qPrintable(box->text().section(QLatin1Char('\n'), 0, 0))), fflush(stdout);
        }
        // The test reads this line: the exit question itself was answered.
        if (box->text() == QStringLiteral("请确认是否退出本系统"))
            fprintf(stdout, "exit question answered\n"), fflush(stdout);
        QAbstractButton *b = box->button(QMessageBox::Yes);
        if (!b)
            b = box->button(QMessageBox::Ok);
        if (b)
            QTimer::singleShot(0, b, &QAbstractButton::click);
    });
    answerer->start(50);
    const bool waitForSignal = app.arguments().contains(QStringLiteral("--wait-for-signal"));
    const bool exitOnInput = app.arguments().contains(QStringLiteral("--exit-on-input"));
    const bool openReceipt = app.arguments().contains(QStringLiteral("--open-receipt"));
    if (app.arguments().contains(QStringLiteral("--own-server"))) {
        QFile::link(qEnvironmentVariable("ZUVO_BIN_DIR") + QStringLiteral("/ZuvoServer"), p.Dir() + QStringLiteral("ZuvoServer"));
        TIniFile(p.Dir() + QStringLiteral("ServerConfig.ini")).WriteString(QStringLiteral("AppServer"), QStringLiteral("AutoStart"),
                                                                          QStringLiteral("1"));
    }
    const QString database = p.DatabaseFile();
    const auto shown = [waitForSignal, exitOnInput, database](TWFmmain *w) {
        if (exitOnInput)
            fprintf(stdout, "server %lld\n", fm_data ? static_cast<long long>(fm_data->StartedServer()) : 0LL);
        if (waitForSignal || exitOnInput)
            fprintf(stdout, "main shown %s\n", qPrintable(database)), fflush(stdout);
        if (waitForSignal)
            return;
        if (exitOnInput) {
            auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, w);
            QObject::connect(input, &QSocketNotifier::activated, w, [w, input] {
                input->setEnabled(false);
                char line[64];
                (void)::read(STDIN_FILENO, line, sizeof line);
                w->MenuItem("ZuvoA15")->trigger();
            });
            return;
        }
        QTimer::singleShot(100, w, [w] { w->MenuItem("ZuvoA15")->trigger(); });
    };
    hooks.mainShown = [openReceipt, shown](TWFmmain *w) {
        if (openReceipt)
            ClickMenuItem(QStringLiteral("ZuvoD0401"));
        // The main window queues work of its own as it shows (the supervisor's
        // notice of kept values, read from the database): the program says it
        // is shown once that work has run, so that a test that stops the
        // database at that word finds the program idle, not inside a read.
        QTimer::singleShot(0, w, [w, shown] { QTimer::singleShot(0, w, [w, shown] { shown(w); }); });
    };
    // As the program's own main() does.
    Shell::EndOnTermination();
    const int rc = RunProgram(app, hooks);
    fprintf(stdout, "program ended\n"), fflush(stdout);

    if (!Dialect::IsPostgres(database)) {
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            if (QFileInfo::exists(database + QLatin1String(suffix)))
                fprintf(stdout, "left %s\n", suffix);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("exit-look"));
            db.setDatabaseName(database);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next())
                    fprintf(stdout, "integrity %s\n", qPrintable(q.value(0).toString()));
                q.finish();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("exit-look"));
        fflush(stdout);
    }
    return rc;
}
