// The login dialog against a real database: which names and passwords get in,
// what is remembered, the attempt limit, and an unreadable database.

#include "app/W_login.h"
#include "app/WFormMain.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "core/logintokens.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/password.h"
#include "platform/shell/inifile.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "testsupport.h"
#include "appserver.h"
#include "loginlimits.h"
#include "serverconfig.h"

#include <QDirIterator>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QHostAddress>

#include <QTimer>
#include <QtTest>
#include <cstdlib>

namespace {
// The tokens the writing programs keep: program i's database, code k.
QString writerDatabase(int program) { return QStringLiteral("/nowhere/db%1.db").arg(program); }
QString writerCode(int k) { return QStringLiteral("MG%1").arg(k, 3, 10, QChar('0')); }
QString writerToken(int program, int k) { return QStringLiteral("token-%1-%2").arg(program).arg(k); }

// A PostgreSQL database without the tables: the same busy message, and
// no table made behind the user's back.
void unreadablePostgres(TTestProgram &p)
{
    p.DataModule();
    TMessageRecorder msgs;
    bool wasVisible = false;
    const bool ok = ShowLoginDialog([&](TWFMlogin *dlg) {
        QCoreApplication::processEvents();
        wasVisible = dlg->isVisible();
        if (dlg->isVisible())
            dlg->reject();
    });
    QVERIFY(!ok);
    QVERIFY(!wasVisible);
    QCOMPARE(msgs.Texts(), QStringList{"服务器正忙！请稍候再登陆。谢谢合作！"});
    TADOConnection c("unreadable-check", p.DatabaseFile());
    QCOMPARE(c.Scalar("select count(*) from information_schema.tables where table_schema = current_schema()").toInt(), 0);
}
} // namespace

class TestLogin : public QObject {
    Q_OBJECT

private:
    static void seedUsers(TTestProgram &p)
    {
        p.Seed({
            "insert into wwl_user (bm, name, pass, Flat) values ('MG002', '张三', '123', 'N')",
            "insert into wwl_user (bm, name, pass, Flat) values ('MG003', '李四', 'abc', 'Y')",
            "insert into wwl_user (bm, name, pass, Flat) values ('MG''1', '王''五', 'a''b', 'N')",
            QStringLiteral("insert into wwl_user (bm, name, pass, Flat) values ('MG004', '赵六', '%1', 'N')")
                .arg(Password::Hash(QStringLiteral("secret"))),
        });
    }

    // A server on the program's database that refuses the next attempt of an
    // address refusalDelayMs after its failure; the program's settings point at it.
    static bool listen(TTestProgram &p, TAppServer &server, int refusalDelayMs)
    {
        TServerConfig config;
        config.loginDelayMs = refusalDelayMs;
        server.SetConfig(config);
        if (!server.Listen(QHostAddress::LocalHost, 0))
            return false;
        TIniFile(p.Dir() + "ServerConfig.ini").WriteString("AppServer", "Port", QString::number(server.Port()));
        return true;
    }

    // Presses the log-in button once with the given name and password.
    static bool tryLogin(const QString &name, const QString &password)
    {
        return ShowLoginDialog([&](TWFMlogin *dlg) {
            dlg->ComboBox1->setEditText(name);
            dlg->Edit2->setText(password);
            dlg->Button1Click();
            if (dlg->isVisible())
                dlg->reject();
        });
    }

private slots:
    void init() { TWFMlogin::ResetAttemptCount(); }

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expectCode");   // empty: refused
        QTest::newRow("code and name, right password") << "MG002.张三" << "123" << "MG002";
        QTest::newRow("blanks around both") << "  MG002.张三 " << " 123 " << "MG002";
        QTest::newRow("wrong password") << "MG002.张三" << "1234" << "";
        QTest::newRow("bare user code") << "MG002" << "123" << "MG002";
        QTest::newRow("bare user code, wrong password") << "MG002" << "12" << "";
        QTest::newRow("code in other case") << "mg002.张三" << "123" << "";
        QTest::newRow("disabled user") << "MG003.李四" << "abc" << "";
        QTest::newRow("quotes in code and password") << "MG'1.王'五" << "a'b" << "MG'1";
        QTest::newRow("injection in password") << "MG002.张三" << "' or '1'='1" << "";
        QTest::newRow("injection in code") << "' or 1=1 --.x" << "x" << "";
        QTest::newRow("hashed password") << "MG004.赵六" << "secret" << "MG004";
        QTest::newRow("hashed password, wrong") << "MG004.赵六" << "Secret" << "";
        QTest::newRow("empty password") << "MG002.张三" << "" << "";
    }

    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, expectCode);
        TTestProgram p;
        seedUsers(p);
        p.DataModule();
        TMessageRecorder msgs;
        const int derivedBefore = Password::DerivationCount();
        const bool ok = tryLogin(name, password);
        QCOMPARE(ok, !expectCode.isEmpty());
        // No server answers: the password was checked here, once at most (a plain-text row derives none).
        QVERIFY(Password::DerivationCount() - derivedBefore <= 1);
        QString lastName;
        ReadServerConfig(lastName, "ConfigLogin", "LoginName");
        if (ok) {
            QCOMPARE(LoginState().LoginUserCode, expectCode);
            QCOMPARE(lastName, name);   // the whole text of the name box
            QVERIFY(msgs.Messages().isEmpty());
            // The password row now holds a hash.
            const QString stored = p.DataModule()->ADOMain.Scalar("select pass from wwl_user where bm = :b", {{"b", expectCode}}).toString();
            QVERIFY(Password::IsHashed(stored));
            QVERIFY(Password::Verify(password.trimmed(), stored));
            QCOMPARE(LoginState().LoginDate, QDate::currentDate().toString("yyyy-MM-dd"));
        } else {
            QVERIFY(LoginState().LoginUserCode.isEmpty());
            QVERIFY(lastName.isEmpty());
            QCOMPARE(msgs.Texts(), QStringList{"您输入的用户名或密码不正确，请重新输入"});
        }
        // Nothing else of the users table changed.
        QCOMPARE(p.DataModule()->ADOMain.Scalar("select count(*) from wwl_user where bm in ('MG002','MG003','MG''1','MG004')").toInt(), 4);
    }

    void onceThroughServer_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expectCode");   // empty: refused
        QTest::addColumn<int>("derived");          // keys derived in the whole login
        QTest::newRow("hashed password") << "MG004.赵六" << "secret" << "MG004" << 1;
        QTest::newRow("plain-text row, hashed at this login") << "MG002.张三" << "123" << "MG002" << 1;
        QTest::newRow("hashed password, wrong") << "MG004.赵六" << "Secret" << "" << 1;
        QTest::newRow("code in other case") << "mg004.赵六" << "secret" << "" << 1;
        QTest::newRow("disabled user") << "MG003.李四" << "abc" << "" << 0;
    }

    void onceThroughServer()
    {
        // With a server answering, its hello is the one check of the password:
        // the dialog does not check it again, nor do the calls after the login.
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, expectCode);
        QFETCH(int, derived);
        TTestProgram p;
        seedUsers(p);
        Tfm_data *dm = p.DataModule();
        TAppServer server(p.DatabaseFile());
        QVERIFY(listen(p, server, 1));   // refusals answer at once here
        {
            // The server derives the key it checks unknown codes against once: not part of the count.
            TSocketConnection warm;
            warm.SetPort(server.Port());
            warm.Open();
            QVERIFY_THROWS_EXCEPTION(TLoginRefused, warm.Hello("nobody", "x"));
        }
        TMessageRecorder msgs;
        const int derivedBefore = Password::DerivationCount();
        const bool ok = tryLogin(name, password);
        QCOMPARE(ok, !expectCode.isEmpty());
        QCOMPARE(Password::DerivationCount() - derivedBefore, derived);
        if (ok) {
            QVERIFY(msgs.Messages().isEmpty());
            QCOMPARE(LoginState().LoginUserCode, expectCode);
            QCOMPARE(LoginState().LoginUserName, name.mid(name.indexOf('.') + 1));
            // The session the login opened serves the calls that follow.
            QVERIFY(dm->Socket->LoggedIn());
            QVariantList args{QString(), QString(), QString()};
            dm->CallServer("SetPriceMoneyNumber", args);
            QCOMPARE(Password::DerivationCount() - derivedBefore, derived);
            const QString stored = dm->ADOMain.Scalar("select pass from wwl_user where bm = :b", {{"b", expectCode}}).toString();
            QVERIFY(Password::IsHashed(stored));
        } else {
            QCOMPARE(msgs.Texts(), QStringList{"您输入的用户名或密码不正确，请重新输入"});
            QVERIFY(LoginState().LoginUserCode.isEmpty());
            QVERIFY(!dm->HasServerCredentials());
            QVERIFY(!dm->Socket->LoggedIn());
        }
    }

    // A good login through the server leaves its login token in the user's
    // own settings (never the program's folder), readable by that user
    // alone; the next login of that code carries it and is let in while
    // strangers' wrong passwords keep the code from logins without one,
    // which are told why (the server's sentence, not the wrong-password one).
    void tokenKeptInTheUsersOwnSettings()
    {
        TTestProgram p;
        seedUsers(p);
        Tfm_data *dm = p.DataModule();
        TAppServer server(p.DatabaseFile());
        TServerConfig config;
        config.loginDelayMs = 1;
        config.lockoutFailures = 2;
        server.SetConfig(config);
        QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
        TIniFile(p.Dir() + "ServerConfig.ini").WriteString("AppServer", "Port", QString::number(server.Port()));
        QFile::remove(LoginTokens::FileName());
        TMessageRecorder msgs;
        QVERIFY(tryLogin("MG004.赵六", "secret"));
        const QString token = LoginTokens::Read(p.DatabaseFile(), "MG004");
        QCOMPARE(token.size(), 32);
        QVERIFY(LoginTokens::FileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + '/'));
        QCOMPARE(QFile::permissions(LoginTokens::FileName())
                     & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QDirIterator files(p.Dir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(token.toLatin1()), qPrintable(f.fileName()));
        }
        // A stranger guesses MG004's password from another address, past the code's limit.
        for (int i = 0; i < 2; ++i) {
            QTcpSocket s;
            s.bind(QHostAddress("127.0.0.2"), 0);
            s.connectToHost("127.0.0.1", server.Port());
            QVERIFY(s.waitForConnected(5000));
            s.write(Protocol::Encode({{"id", 1}, {"op", Protocol::Op::Hello}, {"version", Protocol::Version},
                                      {"user", "MG004"}, {"password", QString("guess%1").arg(i)}}));
            QVERIFY(s.waitForReadyRead(10000));
            QTest::qSleep(20);
        }
        QVERIFY(tryLogin("MG004.赵六", "secret"));   // with its token
        QVERIFY(dm->Socket->LoggedIn());
        QVERIFY(msgs.Texts().isEmpty());
        // Another operating-system user (no token): refused, and told why.
        QVERIFY(QFile::remove(LoginTokens::FileName()));
        QVERIFY(!tryLogin("MG004.赵六", "secret"));
        QCOMPARE(msgs.Texts(), QStringList{"该用户登录失败次数过多，请稍后再试。"});
        QVERIFY(!dm->Socket->LoggedIn());
        QVERIFY(!dm->HasServerCredentials());
    }

    // A login whose token the server cannot store in time (the tokens' table
    // held by another transaction): the login goes on, the main window's
    // status line tells that this workstation holds no login token yet, and
    // the token is in the database once the table takes it; the next login
    // carries it, and the notice goes.
    void tokenNotStoredYetIsTold()
    {
        TTestProgram p;
        seedUsers(p);
        Tfm_data *dm = p.DataModule();
        TAppServer server(p.DatabaseFile());
        QVERIFY(listen(p, server, 1));
        QFile::remove(LoginTokens::FileName());
        TADOConnection holder("token-table-holder", p.DatabaseFile());
        holder.BeginTrans();   // (SQLite: the write lock)
        if (TestDb::Postgres())
            holder.Execute("LOCK TABLE wwl_login_token IN EXCLUSIVE MODE");
        TMessageRecorder msgs;
        QVERIFY(tryLogin("MG004.赵六", "secret"));
        QVERIFY(msgs.Texts().isEmpty());
        const QString token = LoginTokens::Read(p.DatabaseFile(), "MG004");
        QCOMPARE(token.size(), 32);
        QCOMPARE(dm->LoginTokenNotice(), Tfm_data::NoLoginTokenText());
        {
            TWFmmain w;
            w.show();
            QVERIFY(w.StatusPanelToken->isVisible());
            QCOMPARE(w.StatusPanelToken->text(), Tfm_data::NoLoginTokenText());
            holder.RollbackTrans();
            auto stored = [&] {
                return dm->ADOMain.Scalar("select count(*) from wwl_login_token where hash = :h",
                                          {{"h", LoginToken::Hash(token)}})
                    .toInt();
            };
            QTRY_COMPARE_WITH_TIMEOUT(stored(), 1, 20000);
            // The next login carries it: the line says nothing more of it.
            dm->Socket->Close();
            QVERIFY(tryLogin("MG004.赵六", "secret"));
            QCOMPARE(dm->LoginTokenNotice(), QString());
            QVERIFY(!w.StatusPanelToken->isVisible());
            QCOMPARE(LoginTokens::Read(p.DatabaseFile(), "MG004"), token);
        }
        dm->Socket->Close();
    }

    // A token given while another program of the user writes the file is
    // kept, never dropped: the login does not wait for the other (its write
    // returns while the other still holds the file), the token is read from
    // what is kept meanwhile, and it goes into the file once the other is done.
    void tokenKeptWhileAnotherProgramWrites()
    {
        QTemporaryDir home;
        const QByteArray own = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        QVERIFY(QDir().mkpath(QFileInfo(LoginTokens::FileName()).absolutePath()));
        QLockFile other(LoginTokens::FileName() + ".lock");
        QVERIFY(other.tryLock(0));
        LoginTokens::Write(writerDatabase(0), writerCode(1), "kept-token");
        const QString read = LoginTokens::Read(writerDatabase(0), writerCode(1));
        QFile file(LoginTokens::FileName());
        const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        other.unlock();
        LoginTokens::FinishWrites();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        const bool lockLeft = QFile::exists(LoginTokens::FileName() + ".lock");
        qputenv("XDG_CONFIG_HOME", own);
        QCOMPARE(read, QString("kept-token"));
        QVERIFY(!before.contains("kept-token"));
        QVERIFY(after.contains("kept-token"));
        QVERIFY(!lockLeft);
    }

    // Programs of one user that write their tokens at once (each a whole
    // rewrite of the file) take turns: none loses another's token.
    void tokensOfProgramsWritingAtOnce()
    {
        QTemporaryDir home;
        constexpr int kPrograms = 4, kEach = 60;
        QList<QProcess *> programs;
        for (int i = 0; i < kPrograms; ++i) {
            auto *p = new QProcess(this);
            p->start(QCoreApplication::applicationFilePath(),
                     {"--write-tokens", home.path(), QString::number(i), QString::number(kEach)});
            programs << p;
        }
        for (QProcess *p : programs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        qDeleteAll(programs);
        const QByteArray own = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        int kept = 0;
        for (int i = 0; i < kPrograms; ++i)
            for (int k = 0; k < kEach; ++k)
                kept += LoginTokens::Read(writerDatabase(i), writerCode(k)) == writerToken(i, k);
        const bool lockLeft = QFile::exists(LoginTokens::FileName() + ".lock");
        qputenv("XDG_CONFIG_HOME", own);
        QCOMPARE(kept, kPrograms * kEach);
        QVERIFY(!lockLeft);
    }

    // The start gives the first password check work to do (it builds the
    // control centre) while a server hashes the password: done once, before
    // the answer is read, and dropped when no server checks the password.
    void workWhileChecked_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("firstPassword");
        QTest::addColumn<int>("runs");
        QTest::newRow("server, right password") << true << "secret" << 1;
        QTest::newRow("server, wrong password first") << true << "Secret" << 1;
        QTest::newRow("no server answers") << false << "secret" << 0;
    }

    void workWhileChecked()
    {
        QFETCH(bool, server);
        QFETCH(QString, firstPassword);
        QFETCH(int, runs);
        TTestProgram p;
        seedUsers(p);
        Tfm_data *dm = p.DataModule();
        TAppServer appServer(p.DatabaseFile());
        if (server)
            QVERIFY(listen(p, appServer, 1));
        TMessageRecorder msgs;
        int ran = 0;
        bool loggedIn = true;
        QElapsedTimer clock;
        qint64 ranAt = -1;
        SetWorkWhileChecked([&] {
            ++ran;
            ranAt = clock.elapsed();
            loggedIn = dm->Socket->LoggedIn() || !LoginState().LoginUserCode.isEmpty();
        });
        clock.start();
        if (firstPassword != "secret") {
            QVERIFY(!tryLogin("MG004.赵六", firstPassword));
            // Done while the server checked the wrong password, before its answer came.
            QVERIFY2(ranAt >= 0 && ranAt <= clock.elapsed(), qPrintable(QString::number(ranAt)));
            QTest::qSleep(20);   // (the address's next attempt waits out the failure's delay)
        }
        QVERIFY(tryLogin("MG004.赵六", "secret"));
        QCOMPARE(ran, runs);
        if (runs)
            QVERIFY(!loggedIn);
        QCOMPARE(dm->Socket->LoggedIn(), server);
        // Given once: the next login does not do it again.
        dm->Socket->Close();
        QVERIFY(tryLogin("MG004.赵六", "secret"));
        QCOMPARE(ran, runs);
    }

    void banner()
    {
        TTestProgram p;
        seedUsers(p);
        p.DataModule()->ADOMain.Execute(QStringLiteral("UPDATE W_system SET S_SHL = 3, S_JJ = 2, S_JE = 1"));
        TMessageRecorder msgs;
        QVERIFY(tryLogin("MG002.张三", "123"));
        QString company, label;
        GetLoginBanner(company, label);
        QCOMPARE(label, QString("张三(MG002)"));
        // No server answers in this test: the login went on, and the formats
        // are the settings' as the program reads them on its own connection.
        QCOMPARE(LoginState().PriceFormat, QString("#,##0.00"));
        QCOMPARE(LoginState().AmountFormat, QString("#,##0.0"));
        QCOMPARE(LoginState().QtyFormat, QString("0.000"));
    }

    void namesNoAccount_data()
    {
        QTest::addColumn<QString>("remembered");   // the last login name in ServerConfig.ini
        QTest::addColumn<QString>("shown");
        QTest::newRow("new installation") << "" << "";
        QTest::newRow("supervisor remembered with its name") << "MG417.qupel" << "MG417";
        QTest::newRow("another user") << "MG002.张三" << "MG002.张三";
    }

    void namesNoAccount()
    {
        // Nothing the dialog shows names the supervisor's delivered name (its
        // password); the supervisor is offered by its code alone.
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        TTestProgram p;
        seedUsers(p);
        p.DataModule();
        if (!remembered.isEmpty())
            TIniFile(p.Dir() + "ServerConfig.ini").WriteString("ConfigLogin", "LoginName", remembered);
        TWFMlogin dlg;
        dlg.show();
        for (QLabel *l : dlg.findChildren<QLabel *>()) {
            if (!l->isVisible())
                continue;
            QVERIFY2(!l->text().contains("qupel") && !l->text().contains("MG417"), qPrintable(l->text()));
            QVERIFY2(!l->text().startsWith("用户名为"), qPrintable(l->text()));
        }
        QCOMPARE(dlg.ComboBox1->currentText(), shown);
        QStringList items;
        for (int i = 0; i < dlg.ComboBox1->count(); ++i)
            items << dlg.ComboBox1->itemText(i);
        QVERIFY2(items.contains("MG417"), qPrintable(items.join(',')));
        QVERIFY(items.contains("MG002.张三"));
        QVERIFY2(!items.join(',').contains("qupel"), qPrintable(items.join(',')));
    }

    void typedNameStays()
    {
        // Typed key by key where the focus is, the name stays in the name box;
        // Enter moves on to the password.
        TTestProgram p;
        p.DataModule();
        TWFMlogin dlg;
        dlg.show();
        QApplication::setActiveWindow(&dlg);
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        // Nothing remembered yet: the name box has the focus (the combo box or its line edit).
        QVERIFY(QApplication::focusWidget() == dlg.ComboBox1 || QApplication::focusWidget() == dlg.ComboBox1->lineEdit());
        for (const QChar c : QString("MG417"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCOMPARE(dlg.ComboBox1->currentText(), QString("MG417"));
        QVERIFY(dlg.Edit2->text().isEmpty());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.Edit2);
        QTest::keyClicks(dlg.Edit2, "qupel");
        QCOMPARE(dlg.ComboBox1->currentText(), QString("MG417"));
    }

    void deliveredPasswordAsksForANewOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("newPassword");   // empty: the window is left without saving
        QTest::addColumn<bool>("expectOk");
        QTest::addColumn<QString>("expectMessage");
        QTest::newRow("bare code, changed") << "MG417" << "neu-1" << true << "修改密码成功";
        QTest::newRow("code and name, changed") << "MG417.qupel" << "neu-1" << true << "修改密码成功";
        QTest::newRow("left unchanged") << "MG417" << "" << false << "";
        QTest::newRow("the delivered one again") << "MG417" << "qupel" << false << "新密码不能与初始密码相同";
    }

    void deliveredPasswordAsksForANewOne()
    {
        // A login with the delivered password opens the password-change window
        // before the login ends; only a new password lets the program go on.
        QFETCH(QString, name);
        QFETCH(QString, newPassword);
        QFETCH(bool, expectOk);
        QFETCH(QString, expectMessage);
        TTestProgram p;
        p.DataModule();
        TMessageRecorder msgs;
        QString changeWindowUser;
        bool hintShown = false;
        const auto answerChangeWindow = [&] {
            auto *w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->objectName(), QString("w_mp"));
            changeWindowUser = w->findChild<QLineEdit *>("EditCode")->text();
            hintShown = w->findChild<QLabel *>("LabelHint")->isVisible();
            if (!newPassword.isEmpty()) {
                w->findChild<QLineEdit *>("EditNew")->setText(newPassword);
                w->findChild<QLineEdit *>("EditConfirm")->setText(newPassword);
                w->findChild<QPushButton *>("BitBtn1")->click();
            }
            if (w->isVisible()) {
                w->findChild<QLineEdit *>("EditNew")->clear();
                w->findChild<QLineEdit *>("EditConfirm")->clear();
                w->reject();
            }
        };
        bool stayedOpen = false;
        const bool ok = ShowLoginDialog([&](TWFMlogin *dlg) {
            dlg->ComboBox1->setEditText(name);
            dlg->Edit2->setText("qupel");
            // The password-change window opens inside the login's click.
            QTimer::singleShot(0, answerChangeWindow);
            dlg->Button1Click();
            stayedOpen = dlg->isVisible();
            if (dlg->isVisible()) {
                QVERIFY(dlg->Edit2->text().isEmpty());
                dlg->reject();
            }
        });
        QCOMPARE(changeWindowUser, QString("MG417"));
        QVERIFY(hintShown);
        QCOMPARE(ok, expectOk);
        QCOMPARE(stayedOpen, !expectOk);
        QCOMPARE(msgs.Texts(), expectMessage.isEmpty() ? QStringList() : QStringList{expectMessage});
        const QString stored = p.DataModule()->ADOMain.Scalar("select pass from wwl_user where bm = 'MG417'").toString();
        QCOMPARE(Password::Verify("neu-1", stored), expectOk);
        QString lastName;
        ReadServerConfig(lastName, "ConfigLogin", "LoginName");
        QCOMPARE(lastName, expectOk ? QString("MG417") : QString());   // never the delivered name
    }

    void attemptLimit_data()
    {
        QTest::addColumn<int>("wrongFirst");
        QTest::addColumn<bool>("thenRight");
        QTest::addColumn<bool>("expectOk");
        QTest::addColumn<bool>("expectLimit");
        QTest::newRow("three wrong, then right") << 3 << true << true << false;
        QTest::newRow("four wrong") << 4 << false << false << true;
        QTest::newRow("one wrong, then right") << 1 << true << true << false;
    }

    void attemptLimit()
    {
        QFETCH(int, wrongFirst);
        QFETCH(bool, thenRight);
        QFETCH(bool, expectOk);
        QFETCH(bool, expectLimit);
        TTestProgram p;
        seedUsers(p);
        p.DataModule();
        TMessageRecorder msgs;
        bool stillOpenAfterThree = true;
        const bool ok = ShowLoginDialog([&](TWFMlogin *dlg) {
            for (int i = 0; i < wrongFirst && dlg->isVisible(); ++i) {
                dlg->ComboBox1->setEditText("MG002.张三");
                dlg->Edit2->setText("nope");
                dlg->Button1Click();
                if (i == 2)
                    stillOpenAfterThree = dlg->isVisible();
                // The password box is emptied after every wrong press.
                QVERIFY(dlg->Edit2->text().isEmpty());
            }
            if (thenRight && dlg->isVisible()) {
                dlg->Edit2->setText("123");
                dlg->Button1Click();
            }
            if (dlg->isVisible())
                dlg->reject();
        });
        QCOMPARE(ok, expectOk);
        QVERIFY(stillOpenAfterThree);
        QCOMPARE(msgs.Saw("错误已经超过3次,请联系管理员！"), expectLimit);
        QCOMPARE(msgs.Texts().count("您输入的用户名或密码不正确，请重新输入"), wrongFirst);
    }

    // A PostgreSQL server that does not answer is named at start, before any
    // login, and the program does not go on.
    void unreachableDatabaseServerNamedAtStart()
    {
        TTestProgram p(false);
        const quint16 port = UnusedPort();   // a port nobody listens on
        TIniFile ini(p.Dir() + "ServerConfig.ini");
        ini.WriteString("Database", "Type", "PostgreSQL");
        ini.WriteString("Database", "Host", "127.0.0.1");
        ini.WriteString("Database", "Port", QString::number(port));
        ini.WriteString("Database", "Name", "zuvomd");
        ini.WriteString("Database", "User", "zuvo");
        TMessageRecorder msgs;
        QVERIFY(!PrepareDatabase());
        QCOMPARE(msgs.Messages().size(), 1);
        QVERIFY2(msgs.Texts().first().contains(QString("无法连接数据库服务器 127.0.0.1:%1").arg(port)),
                 qPrintable(msgs.Texts().first()));
        QCOMPARE(msgs.Messages().first().caption, QString("系统提示"));
    }

    void unreadableDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");   // empty: no file at all
        QTest::newRow("text file") << QByteArray("this is not a database\n");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("database without tables") << QByteArray("sqlite-empty");
    }

    void unreadableDatabase()
    {
        QFETCH(QByteArray, content);
        if (TestDb::Postgres() && content != "sqlite-empty")
            QSKIP("a database file: SQLite only (on PostgreSQL the database without tables stands for it)");
        TTestProgram p(false);
        if (TestDb::Postgres()) {
            unreadablePostgres(p);
            return;
        }
        QFile f(p.DatabaseFile());
        if (!content.isEmpty()) {
            // An empty file is a valid SQLite database without any table.
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (content != "sqlite-empty")
                f.write(content);
            f.close();
        }
        p.DataModule();
        const QByteArray before = QFileInfo::exists(p.DatabaseFile()) ? [&] {
            QFile r(p.DatabaseFile()); r.open(QIODevice::ReadOnly); return r.readAll(); }() : QByteArray();
        TMessageRecorder msgs;
        bool wasVisible = false;   // the driver only runs while the dialog is open
        const bool ok = ShowLoginDialog([&](TWFMlogin *dlg) {
            QCoreApplication::processEvents();
            wasVisible = dlg->isVisible();
            if (dlg->isVisible())
                dlg->reject();
        });
        QVERIFY(!ok);
        QVERIFY(!wasVisible);
        QCOMPARE(msgs.Texts(), QStringList{"服务器正忙！请稍候再登陆。谢谢合作！"});
        QCOMPARE(msgs.Messages().first().caption, QString("提示"));
        if (before.isEmpty() && content.isEmpty()) {
            QVERIFY(!QFileInfo::exists(p.DatabaseFile()));   // nothing created
        } else {
            QFile r(p.DatabaseFile());
            QVERIFY(r.open(QIODevice::ReadOnly));
            QCOMPARE(r.readAll(), before);
        }
    }

    // The start reads the company and the name list ahead, on its database
    // thread: the next dialog shows them, once; a later dialog reads its own.
    void readAheadFactsShownOnce()
    {
        TTestProgram p;
        seedUsers(p);
        p.DataModule();
        TMessageRecorder msgs;
        SetLoginFacts({QStringLiteral("预读公司"), {QStringLiteral("MG900.预读")}});
        ShowLoginDialog([&](TWFMlogin *dlg) {
            QVERIFY(dlg->windowTitle().startsWith(QStringLiteral("预读公司 ")));
            QCOMPARE(dlg->ComboBox1->count(), 1);
            QCOMPARE(dlg->ComboBox1->itemText(0), QStringLiteral("MG900.预读"));
            dlg->Button3Click();
        });
        ShowLoginDialog([&](TWFMlogin *dlg) {
            QVERIFY(dlg->ComboBox1->findText(QStringLiteral("MG002.张三")) >= 0);
            QVERIFY(dlg->ComboBox1->findText(QStringLiteral("MG900.预读")) < 0);
            dlg->Button3Click();
        });
        QVERIFY(msgs.Messages().isEmpty());
    }

    // The name a login remembers is written only when it changes: a file
    // that already says it is not written (nor flushed) again.
    void rememberedNameWrittenOnlyWhenChanged()
    {
        TTestProgram p;
        const QString ini = p.Dir() + QStringLiteral("ServerConfig.ini");
        WriteServerConfig(QStringLiteral("MG002.张三"), QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"));
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(old, QFileDevice::FileModificationTime));
        }
        WriteServerConfig(QStringLiteral("MG002.张三"), QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"));
        QCOMPARE(QFileInfo(ini).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        WriteServerConfig(QStringLiteral("MG003"), QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"));
        QVERIFY(QFileInfo(ini).lastModified() > old.addDays(1));
        QString remembered;
        ReadServerConfig(remembered, QStringLiteral("ConfigLogin"), QStringLiteral("LoginName"));
        QCOMPARE(remembered, QStringLiteral("MG003"));
    }

    void resetAndRemember()
    {
        TTestProgram p;
        seedUsers(p);
        p.DataModule();
        TMessageRecorder msgs;
        TIniFile(p.Dir() + "ServerConfig.ini").WriteString("ConfigLogin", "LoginName", "MG002.张三");
        ShowLoginDialog([&](TWFMlogin *dlg) {
            QCOMPARE(dlg->ComboBox1->currentText(), QString("MG002.张三"));
            QVERIFY(dlg->ComboBox1->count() >= 4);
            QVERIFY(dlg->ComboBox1->findText("MG002.张三") >= 0);
            QVERIFY(dlg->LabelV->text().endsWith("单机版"));
            dlg->Edit2->setText("x");
            dlg->Button2Click();
            QCOMPARE(dlg->ComboBox1->count(), 0);
            QVERIFY(dlg->ComboBox1->currentText().isEmpty());
            QVERIFY(dlg->Edit2->text().isEmpty());
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->Edit2->maxLength(), 12);
            dlg->Button3Click();
            QVERIFY(!dlg->isVisible());
        });
        QVERIFY(!LoginOk);
        QVERIFY(msgs.Messages().isEmpty());
    }
};

// With --write-tokens <settings folder> <program> <count>: one of the
// programs that write their tokens at once (see tokensOfProgramsWritingAtOnce).
int main(int argc, char *argv[])
{
    if (argc == 5 && qstrcmp(argv[1], "--write-tokens") == 0) {
        qputenv("XDG_CONFIG_HOME", argv[2]);
        QCoreApplication app(argc, argv);
        const int program = std::atoi(argv[3]), count = std::atoi(argv[4]);
        for (int k = 0; k < count; ++k)
            LoginTokens::Write(writerDatabase(program), writerCode(k), writerToken(program, k));
        return 0;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    TestLogin tc;
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_login.moc"
