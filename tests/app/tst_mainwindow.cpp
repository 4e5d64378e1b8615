// The main window and the start-up: the exit question, the status bar, the
// first start creating its database, and compaction.

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/startup.h"
#include "core/closeguard.h"
#include "core/compaction.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/loginstate.h"
#include "core/settings.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/schema.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QtTest>

#include <csignal>

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void exitQuestionNoKeepsWindows()
    {
        TTestProgram p;
        p.DataModule();
        TMessageRecorder msgs;
        TWFmmain w;
        w.show();
        auto *editor = new QLineEdit;
        editor->setText("未保存的输入");
        QMdiSubWindow *child = w.MdiArea->addSubWindow(editor);
        child->show();

        msgs.Answer(QMessageBox::No);
        QVERIFY(!w.close());
        QCOMPARE(msgs.Texts(), QStringList{"请确认是否退出本系统"});
        QCOMPARE(msgs.Messages().first().caption, QString("提示信息"));
        QVERIFY(w.isVisible());
        QCOMPARE(w.MdiArea->subWindowList().size(), 1);
        QCOMPARE(editor->text(), QString("未保存的输入"));

        // The menu item asks the same question once.
        msgs.Clear();
        msgs.Answer(QMessageBox::No);
        w.MenuItem("ZuvoA15")->trigger();
        QCOMPARE(msgs.Messages().size(), 1);
        QVERIFY(w.isVisible());

        msgs.Clear();
        msgs.Answer(QMessageBox::Yes);
        QVERIFY(w.close());
        QVERIFY(!w.isVisible());
    }

    // Values an update kept (logged under 数据检查): the supervisor is told
    // once, over the main window, how many and where; a clerk is not.
    void supervisorToldOfKeptValues()
    {
        TTestProgram p;
        p.DataModule();
        p.Exec("insert into wwl_xtrj_log(user_bh,user_name,caidan,in_date,out_date,jl,jhbh) values('','','数据检查',"
               "'2026-12-01 08:00:00','2026-12-01 08:00:00','单价1（wwl_main.InPrice）保存的“NaN”不是有效的数字，原样保留，请在窗口中改正',"
               "'wwl_main:HP0001')");
        TMessageRecorder msgs;
        auto shownWith = [](const QString &code) {
            LoginState().LoginUserCode = code;
            LoginState().LoginUserName = "某人";
            TWFmmain w;
            w.show();
            QTest::qWait(50);
            QCoreApplication::processEvents();
        };
        shownWith("MG002");
        QCOMPARE(msgs.Texts(), QStringList());
        shownWith(Settings::SupervisorCode());
        QCOMPARE(msgs.Texts().size(), 1);
        QVERIFY2(msgs.Texts().first().contains("1 个值") && msgs.Texts().first().contains("wwl_main HP0001")
                     && msgs.Texts().first().contains("“NaN”"),
                 qPrintable(msgs.Texts().first()));
        msgs.Clear();
        shownWith(Settings::SupervisorCode());
        QCOMPARE(msgs.Texts(), QStringList());
    }

    void statusBarAfterShow()
    {
        TTestProgram p;
        p.DataModule();
        TMessageRecorder msgs;
        LoginState().LoginUserCode = "MG002";
        LoginState().LoginUserName = "张三";
        LoginState().LoginCompany = "示例公司";
        TWFmmain w;
        w.show();
        QCOMPARE(w.StatusPanel[0]->text(), QString(" 用户："));
        QCOMPARE(w.StatusPanel[1]->text(), QString("张三(MG002)"));
        const QString shown = w.StatusPanel[3]->text();
        QVERIFY(QDateTime::fromString(shown, "yyyy-MM-dd HH:mm:ss").isValid());
        QCOMPARE(w.StatusPanel[4]->text(), "数据库存放路径：" + QDir::toNativeSeparators(p.DatabaseFile()));
        // The hint while a window opens, then the moment again: the time never goes blank.
        QString whileOpening;
        RegisterFormClass("TStatusTimeWindow", TFormKind::MdiMax, [&w, &whileOpening](QWidget *) -> QWidget * {
            whileOpening = w.StatusPanel[3]->text();
            return new QLabel("x");
        });
        QVERIFY(OpenForm("TStatusTimeWindow"));
        QCOMPARE(whileOpening, OpeningHint);
        QCOMPARE(w.StatusPanel[3]->text(), shown);
        QCOMPARE(w.Hint(), QString());
        FormInstanceFrame("TStatusTimeWindow")->close();
        UnregisterFormClass("TStatusTimeWindow");
        QVERIFY(w.windowTitle().startsWith("示例公司 "));
        // The window actions need an open child.
        QVERIFY(!w.MenuItem("Win1")->isEnabled());
        w.MdiArea->addSubWindow(new QLabel("x"))->show();
        QCoreApplication::processEvents();
        QVERIFY(w.MenuItem("Win1")->isEnabled());
    }

    void firstStartCreatesDatabase()
    {
        TTestProgram p(false);
        // SQLite: no file yet; PostgreSQL: an empty database on the server.
        if (!TestDb::Postgres())
            QVERIFY(!QFileInfo::exists(p.DatabaseFile()));
        QVERIFY(Schema::EnsureDatabase(p.DatabaseFile(), "first-start"));
        if (!TestDb::Postgres())
            QVERIFY(QFileInfo::exists(p.DatabaseFile()));
        TADOConnection c("first-start-check", p.DatabaseFile());
        QVERIFY(Schema::Present(c));
        QCOMPARE(c.Scalar("select count(*) from wwl_user where bm = 'MG417'").toInt(), 1);
        QVERIFY(c.Scalar("select count(*) from Wwl_dj").toInt() > 50);
        QCOMPARE(c.Scalar("select count(*) from wwl_user1 where bm = 'MG417'").toInt(),
                 c.Scalar("select count(*) from Wwl_dj").toInt());
        QCOMPARE(c.Scalar("select count(*) from W_system").toInt(), 1);
        QCOMPARE(c.Scalar("select count(*) from wwl_comp").toInt(), 1);
        // What a first document needs: units, the home currency (rate 1), tax types.
        QVERIFY(c.Scalar("select count(*) from wwl_dw").toInt() >= 1);
        QCOMPARE(c.Scalar("select bbru from wabibiehehuilv where bbcnname = '人民币'").toDouble(), 1.0);
        QCOMPARE(c.Scalar("select sblv from waShuiBie where sbmc = '免税'").toDouble(), 0.0);
        QVERIFY(c.Scalar("select count(*) from waShuiBie").toInt() >= 2);
        // A second start leaves the file alone.
        QVERIFY(!Schema::EnsureDatabase(p.DatabaseFile(), "second-start"));
    }

    void compaction()
    {
        TTestProgram p;
        p.DataModule();
        p.Exec("create table filler (t text)");
        for (int i = 0; i < 200; ++i)
            p.Exec(QString("insert into filler values ('%1')").arg(QString(500, QChar('x'))));
        p.Exec("delete from filler");
        QVERIFY(CompactAndRepairDb(p.DatabaseFile(), QString()));
        // The data module opens itself again with the next statement.
        QCOMPARE(p.DataModule()->ADOMain.Scalar("select count(*) from wwl_user where bm = 'MG417'").toInt(), 1);

        // Another connection in the middle of writing: on SQLite refused, file
        // unchanged; PostgreSQL's VACUUM runs beside the other workstations'
        // writes. Either way the pending write is the writer's alone.
        TADOConnection writer("compaction-writer", p.DatabaseFile());
        writer.BeginTrans();
        writer.Execute("insert into filler values ('pending')");
        QCOMPARE(CompactAndRepairDb(p.DatabaseFile(), QString()), TestDb::Postgres());
        writer.RollbackTrans();
        QCOMPARE(writer.Scalar("select count(*) from filler").toInt(), 0);

        // Not a database at all: refused, nothing written.
        const QString text = p.Dir() + "data/not.db";
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text");
        f.close();
        QVERIFY(!CompactAndRepairDb(text, QString()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("plain text"));
    }

    void compactionThreshold_data()
    {
        QTest::addColumn<qint64>("freePages");
        QTest::addColumn<qint64>("totalPages");
        QTest::addColumn<bool>("worthwhile");
        QTest::newRow("nothing free") << qint64(0) << qint64(1000) << false;
        QTest::newRow("just under a fifth") << qint64(199) << qint64(1000) << false;
        QTest::newRow("exactly a fifth") << qint64(200) << qint64(1000) << true;
        QTest::newRow("half free") << qint64(500) << qint64(1000) << true;
        QTest::newRow("a fifth of an odd size, rounded up") << qint64(2) << qint64(11) << false;
        QTest::newRow("large file, little free") << qint64(1000) << qint64(10000000) << false;
        QTest::newRow("unreadable file") << qint64(0) << qint64(0) << false;
    }

    void compactionThreshold()
    {
        QFETCH(qint64, freePages);
        QFETCH(qint64, totalPages);
        QFETCH(bool, worthwhile);
        QCOMPARE(CompactionWorthwhile(TFilePages{freePages, totalPages}), worthwhile);
    }

    void compactionOnExit()
    {
        if (TestDb::Postgres())
            QSKIP("free pages of a database file: SQLite only (PostgreSQL is left to its autovacuum at exit)");
        TTestProgram p;
        p.DataModule();
        p.Exec("create table filler (n integer, t text)");
        p.Exec("insert into filler with recursive n(i) as (select 0 union all select i + 1 from n where i < 1999) "
               "select i, substr(hex(zeroblob(400)), 1, 800) from n");
        TFilePages before;
        QVERIFY(ReadFilePages(p.DatabaseFile(), before));
        QCOMPARE(before.free, qint64(0));

        // A few rows gone: far less than a fifth free, the exit leaves the file as it is.
        p.Exec("delete from filler where n < 10");
        TFilePages few;
        QVERIFY(ReadFilePages(p.DatabaseFile(), few));
        QVERIFY(few.free > 0);
        QVERIFY(!CompactionWorthwhile(few));
        QVERIFY(!CompactOnExit(p.DatabaseFile(), QString()));
        TFilePages after;
        QVERIFY(ReadFilePages(p.DatabaseFile(), after));
        QCOMPARE(after.free, few.free);
        QCOMPARE(after.total, few.total);

        // Most rows gone: the exit compacts, and nothing of what is left is lost.
        p.Exec("delete from filler where n < 1800");
        TFilePages many;
        QVERIFY(ReadFilePages(p.DatabaseFile(), many));
        QVERIFY(CompactionWorthwhile(many));
        QVERIFY(CompactOnExit(p.DatabaseFile(), QString()));
        QVERIFY(ReadFilePages(p.DatabaseFile(), after));
        QCOMPARE(after.free, qint64(0));
        QVERIFY(after.total < many.total);
        QCOMPARE(p.DataModule()->ADOMain.Scalar("select count(*) from filler").toInt(), 200);

        // The menu's compaction runs whatever is free.
        p.Exec("delete from filler where n < 1805");
        QVERIFY(CompactAndRepairDb(p.DatabaseFile(), QString()));
        QVERIFY(ReadFilePages(p.DatabaseFile(), after));
        QCOMPARE(after.free, qint64(0));

        // Not a database: nothing read, nothing compacted.
        QVERIFY(!ReadFilePages(p.Dir() + "data/none.db", after));
        QVERIFY(!CompactOnExit(p.Dir() + "data/none.db", QString()));
    }

    void wholeStartupWithFailedLogin()
    {
        // The program ends after a login given up, without a main window.
        TTestProgram p;
        TMessageRecorder msgs;
        fm_data = nullptr;
        bool shown = false;
        TStartupHooks hooks;
        hooks.login = [](TWFMlogin *dlg) { dlg->Button3Click(); };
        hooks.mainShown = [&](TWFmmain *) { shown = true; };
        const int rc = RunProgram(*qobject_cast<QApplication *>(QCoreApplication::instance()), hooks);
        QCOMPARE(rc, 0);
        QVERIFY(!shown);
        QVERIFY(!LoginOk);
        QVERIFY(fm_data == nullptr);
    }

    void wholeStartupOnANewerDatabase()
    {
        // A database a newer release upgraded: the start says so in words and
        // ends before the login, the database as it was (no compaction on the way out).
        TTestProgram p;
        {
            TADOConnection c("newer-release", p.DatabaseFile());
            TTransaction trans(c);
            Schema::WriteMark(c, Schema::TMark{Schema::Generation() + 1, 4242});
            trans.Commit();
        }
        const QString before = TestDb::Dump(p.DatabaseFile());
        TMessageRecorder msgs;
        fm_data = nullptr;
        bool asked = false, shown = false;
        TStartupHooks hooks;
        hooks.login = [&](TWFMlogin *dlg) {
            asked = true;
            dlg->Button3Click();
        };
        hooks.mainShown = [&](TWFmmain *) { shown = true; };
        const int rc = RunProgram(*qobject_cast<QApplication *>(QCoreApplication::instance()), hooks);
        QCOMPARE(rc, 1);
        QVERIFY(!asked);
        QVERIFY(!shown);
        QVERIFY2(msgs.Saw("数据库已由较新版本的程序更新，请先更新本程序。"), qPrintable(msgs.Texts().join('\n')));
        QCOMPARE(TestDb::Dump(p.DatabaseFile()), before);
        TADOConnection c("newer-after", p.DatabaseFile());
        QCOMPARE(Schema::ReadMark(c).generation, Schema::Generation() + 1);
    }

    void wholeStartupWaitsForTheUpgradeOnTheSplash()
    {
        // A database that lacks a check (dropped by hand) while another program
        // holds the writers' lock past the start's lock wait: the splash shows
        // the wait's words while it waits, then the start says why in a box and
        // ends before the login, the database as it was.
        TTestProgram p;
        TIniFile(p.Dir() + "ServerConfig.ini").WriteString("Database", "LockWaitSeconds", "3");
        {
            TADOConnection c("drop-check", p.DatabaseFile());
            c.Execute(TestDb::Postgres() ? "DROP TRIGGER zuvo_check_wwl_lld_top ON wwl_lld_top"
                                         : "DROP TRIGGER zuvo_check_ins_wwl_lld_top");
        }
        const QString before = TestDb::Dump(p.DatabaseFile());
        TADOConnection holder("lock-holder", p.DatabaseFile());
        holder.BeginTrans();   // the writers' lock (SQLite: the file's; PostgreSQL: the advisory lock)
        TMessageRecorder msgs;
        fm_data = nullptr;
        bool asked = false;
        QStringList said;
        qsizetype saidBeforeTheBox = -1;
        TStartupHooks hooks;
        hooks.login = [&](TWFMlogin *dlg) {
            asked = true;
            dlg->Button3Click();
        };
        hooks.splashSaid = [&](const QString &words) {
            said << words;
            if (msgs.Texts().isEmpty())
                saidBeforeTheBox = said.size();
        };
        const int rc = RunProgram(*qobject_cast<QApplication *>(QCoreApplication::instance()), hooks);
        holder.RollbackTrans();
        QCOMPARE(rc, 1);
        QVERIFY(!asked);
        QVERIFY2(std::any_of(said.cbegin(), said.cend(),
                             [](const QString &w) { return w.contains("数据库更新：数据库正被其他程序使用"); }),
                 qPrintable(said.join('\n')));
        QCOMPARE(saidBeforeTheBox, said.size());
        QVERIFY2(msgs.Texts().size() == 1 && msgs.Texts().constFirst().startsWith("数据库需要更新，但已等待"),
                 qPrintable(msgs.Texts().join('\n')));
        QCOMPARE(TestDb::Dump(p.DatabaseFile()), before);
        // Once the lock is let go the start makes the check again.
        QString notice;
        Schema::EnsureDatabase(p.DatabaseFile(), "again", &notice);
        QCOMPARE(notice, QString());
        TADOConnection c("after", p.DatabaseFile());
        QVERIFY(Schema::Look(c).UpToDate());
    }

    void wholeStartupWithLogin()
    {
        TTestProgram p;
        TMessageRecorder msgs;
        fm_data = nullptr;
        QString title;
        TStartupHooks hooks;
        bool askedForNewPassword = false;
        hooks.login = [&](TWFMlogin *dlg) {
            // The delivered password: a new one is asked for before the main window opens.
            QTimer::singleShot(0, [&] {
                QWidget *w = QApplication::activeModalWidget();
                askedForNewPassword = w && w->objectName() == "w_mp";
                if (!askedForNewPassword)
                    return;
                w->findChild<QLineEdit *>("EditNew")->setText("neu-1");
                w->findChild<QLineEdit *>("EditConfirm")->setText("neu-1");
                w->findChild<QPushButton *>("BitBtn1")->click();
            });
            dlg->ComboBox1->setEditText("MG417");
            dlg->Edit2->setText("qupel");
            dlg->Button1Click();
        };
        hooks.mainShown = [&](TWFmmain *w) {
            QVERIFY(askedForNewPassword);
            title = w->StatusPanel[1]->text();
            QTimer::singleShot(0, w, [w] { w->close(); });   // answered Yes by the recorder
        };
        RunProgram(*qobject_cast<QApplication *>(QCoreApplication::instance()), hooks);
        QVERIFY(LoginOk);
        QVERIFY(title.endsWith("(MG417)"));
        QVERIFY(msgs.Saw("请确认是否退出本系统"));
    }

    void qtDialogsInChinese()
    {
        QVERIFY(InstallQtTranslations(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Question, "提示", "x", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QVERIFY2(box.button(QMessageBox::Yes)->text().contains("是"), qPrintable(box.button(QMessageBox::Yes)->text()));
        QVERIFY(box.button(QMessageBox::No)->text().contains("否"));
        QVERIFY(box.button(QMessageBox::Cancel)->text().contains("取消"));
    }

    void exitEndsTheProcess()
    {
        // The program logs in, the user chooses "退出" and answers 是 in the real
        // question box (a nested event loop): the process must end by itself.
        const QString exe = QCoreApplication::applicationDirPath() + "/zuvo_exitprogram";
        QVERIFY(QFileInfo::exists(exe));
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(exe, {});
        QVERIFY(proc.waitForStarted());
        const bool ended = proc.waitForFinished(120000);
        if (!ended) {
            proc.kill();
            proc.waitForFinished();
        }
        QVERIFY2(ended, "the program did not end after 退出 -> 是");
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        QVERIFY(proc.readAllStandardOutput().contains("exit question answered"));
    }

    // However the program ends (退出, or SIGTERM or SIGINT while its main window
    // is open), it ends by itself and leaves its SQLite database one whole
    // file: the write-ahead log folded back and removed with the -shm.
    void endLeavesTheDatabaseWhole_data()
    {
        QTest::addColumn<int>("signal");   // 0: the user chooses 退出
        QTest::newRow("exit") << 0;
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void endLeavesTheDatabaseWhole()
    {
        QFETCH(int, signal);
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QCoreApplication::applicationDirPath() + "/zuvo_exitprogram",
                   signal ? QStringList{"--wait-for-signal"} : QStringList{});
        QVERIFY(proc.waitForStarted());
        QByteArray out;
        if (signal) {
            QElapsedTimer t;
            t.start();
            while (!out.contains("main shown ") && t.elapsed() < 120000 && proc.state() == QProcess::Running) {
                proc.waitForReadyRead(200);
                out += proc.readAllStandardOutput();
            }
            const int at = out.indexOf("main shown ");
            QVERIFY2(at >= 0, out.constData());
            const QString database = QString::fromLocal8Bit(out.mid(at + 11).split('\n').value(0));
            // The login wrote (the delivered password changed): the log lies beside the file now.
            if (!TestDb::Postgres())
                QVERIFY(QFileInfo::exists(database + "-wal"));
            ::kill(pid_t(proc.processId()), signal);
        }
        const bool ended = proc.waitForFinished(120000);
        if (!ended) {
            proc.kill();
            proc.waitForFinished();
        }
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        out += proc.readAllStandardOutput();
        if (TestDb::Postgres())
            return;
        QVERIFY2(!out.contains("left "), out.constData());
        QVERIFY2(out.contains("integrity ok"), out.constData());
    }

    void exitAsksEachEditingWindow_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("state");
        QTest::newRow("save") << QMessageBox::Yes << true << "saved";
        QTest::newRow("discard") << QMessageBox::No << true << "discarded";
        QTest::newRow("stay") << QMessageBox::Cancel << false << "editing";
    }

    void exitAsksEachEditingWindow()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closes);
        QFETCH(QString, state);
        struct Editor : QLineEdit, TUnsavedInput {
            QString state = "editing";
            bool HasUnsavedInput() const override { return state == "editing"; }
            bool SaveUnsavedInput() override { state = "saved"; return true; }
            void DiscardUnsavedInput() override { state = "discarded"; }
        };
        TTestProgram p;
        p.DataModule();
        TMessageRecorder msgs;
        TWFmmain w;
        w.show();
        auto *editor = new Editor;
        w.MdiArea->addSubWindow(editor)->show();
        msgs.Answer(QMessageBox::Yes);   // the exit question
        msgs.Answer(answer);             // the window's own question
        QCOMPARE(w.close(), closes);
        QCOMPARE(msgs.Texts(), (QStringList{"请确认是否退出本系统", "数据已修改但尚未保存，是否保存？"}));
        QCOMPARE(editor->state, state);
        QCOMPARE(w.isVisible(), !closes);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
