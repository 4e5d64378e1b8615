// Small shared services: INI files, BaoBiaoConfig.Ini, the pick dispatcher,
// the operation log and the schema splitter.

#include "core/baobiaoconfig.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/systemlog.h"
#include "platform/dataset/schema.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QDialog>
#include <QSaveFile>
#include <QtTest>
#include <unistd.h>

// Checks five shared services through their public calls: INI files, the per-key report settings,
// the pick dispatcher, the operation log and the SQL splitter. The slots pass nothing to one
// another. Those that touch files or the database first build a TTestProgram on the stack and take
// their paths or data module from it. The file checks write through one call and read back through
// another. The pick check answers its own dialog from a timer, and the log check reads its row
// back with a query.
class TestCoreServices : public QObject {
    Q_OBJECT

private slots:
    void iniRoundTrip()
    {
        TTestProgram p(false);
        TIniFile ini(p.Dir() + "x.ini");
        QCOMPARE(ini.ReadString("A", "k"), QString());   // no file yet
        ini.WriteString("ConfigLogin", "LoginName", "MG002.张三");
        ini.WriteString("FindPublic", "EditName", "a=b; 'c'");
        ini.WriteString("configlogin", "LOGINNAME", "MG003.李四");   // sections and keys ignore case
        QCOMPARE(ini.ReadString("ConfigLogin", "LoginName"), QString("MG003.李四"));
        QCOMPARE(ini.ReadString("FindPublic", "EditName"), QString("a=b; 'c'"));
        // The third write found its section under the first spelling, so ConfigLogin is listed
        // once and no configlogin stands beside it.
        QCOMPARE(ini.ReadSections(), QStringList({"ConfigLogin", "FindPublic"}));
        ini.EraseSection("FindPublic");
        QVERIFY(!ini.SectionExists("FindPublic"));
    }

    // A file is parsed once per change: a change in place of the same size, one
    // within the same tick of the file system's clock and one by rename are
    // all read at the next look.
    void iniReadsAgainWhenTheFileChanges()
    {
        TTestProgram p(false);
        const QString file = p.Dir() + "ServerConfig.ini";
        // ReadWrite without Truncate keeps the file and overwrites from its start. Each text is 23
        // bytes long, so from the second call on the size stays the same and gives no sign of the
        // change.
        auto writeInPlace = [&](const QByteArray &text) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QCOMPARE(f.write(text), qint64(text.size()));
        };
        writeInPlace("[Database]\nDriver=1111\n");
        QThread::msleep(150);   // old enough to be kept
        TIniFile ini(file);
        QCOMPARE(ini.ReadString("Database", "Driver"), QString("1111"));
        QCOMPARE(ini.ReadString("Database", "Driver"), QString("1111"));
        writeInPlace("[Database]\nDriver=2222\n");
        QCOMPARE(ini.ReadString("Database", "Driver"), QString("2222"));
        // This follows the write before it closely, so size and time stamp may both be equal to
        // those of the last read; the new value must come out all the same.
        writeInPlace("[Database]\nDriver=3333\n");
        QCOMPARE(ini.ReadString("Database", "Driver"), QString("3333"));
        QThread::msleep(150);
        QCOMPARE(TIniFile(file).ReadString("Database", "Driver"), QString("3333"));
        // QSaveFile writes a temporary file and renames it on commit, so the path then leads to a
        // different file.
        QSaveFile s(file);
        QVERIFY(s.open(QIODevice::WriteOnly));
        s.write("[Database]\nDriver=4444\n");
        QVERIFY(s.commit());
        QCOMPARE(ini.ReadString("Database", "Driver"), QString("4444"));
        QVERIFY(QFile::remove(file));
        QCOMPARE(ini.ReadString("Database", "Driver"), QString());
        ini.WriteString("Database", "Driver", "5555");
        QCOMPARE(TIniFile(file).ReadString("Database", "Driver"), QString("5555"));
    }

    void iniWriteToReadOnlyFolderThrows()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        TTestProgram p(false);
        QDir(p.Dir()).mkdir("ro");
        QFile::setPermissions(p.Dir() + "ro", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        TIniFile ini(p.Dir() + "ro/x.ini");
        // A value that cannot be stored must reach the caller as an exception; a silent return
        // would look like success.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.WriteString("A", "k", "v"));
    }

    void baoBiaoConfig()
    {
        TTestProgram p(false);
        QString a, b, c;
        ReadBaoBiaoConfig(a, b, c, "4003");   // first run: empty defaults
        QVERIFY(a.isEmpty() && b.isEmpty() && c.isEmpty());
        WriteBaoBiaoConfig("人民币", "增值税", "张三", "4003");
        ReadBaoBiaoConfig(a, b, c, "4003");
        QCOMPARE(QStringList({a, b, c}), QStringList({"人民币", "增值税", "张三"}));
        // The three strings still hold the values of 4003, so this also shows that a key without
        // an entry empties its outputs.
        ReadBaoBiaoConfig(a, b, c, "4004");
        QVERIFY(a.isEmpty() && b.isEmpty() && c.isEmpty());
        QVERIFY(QFileInfo::exists(p.Dir() + "BaoBiaoConfig.Ini"));
    }

    void pickResultsClearedOnCancel()
    {
        int shown = 0;
        QString contextWhileShown;
        RegisterPickKind({"GetTestList", "测试", true, [&] {
            auto *d = new QDialog;
            // A zero timer fires once an event loop runs, which here is the one that shows the
            // dialog. With d as its context it is dropped if the dialog goes first.
            QTimer::singleShot(0, d, [&, d] {
                ++shown;
                GetPickContext(contextWhileShown);
                // The dialog is rejected both times, so the values of the first pick come back
                // because they were set, not because of the dialog's result.
                if (shown == 1)
                    SetPickResult("原料仓", "3", QString());
                d->reject();   // the second time: closed without a choice
            });
            return d;
        }});
        QString r1, r2, r3, r4;
        PickBasicData("3000", "GetTestList", r1, r2, r3);
        QCOMPARE(QStringList({r1, r2, r3}), QStringList({"原料仓", "3", ""}));
        QCOMPARE(contextWhileShown, QString("3000"));
        QString ctx;
        GetPickContext(ctx);
        QVERIFY(ctx.isEmpty());

        PickBasicData("3000", "GetTestList", r1, r2, r3, r4);
        QCOMPARE(shown, 2);
        QVERIFY(r1.isEmpty() && r2.isEmpty() && r3.isEmpty() && r4.isEmpty());

        // Kinds compare exactly: nothing opens, the stored results come back.
        SetPickResult("a", "b", "c");
        PickBasicData("3000", "gettestlist", r1, r2, r3, r4);
        QCOMPARE(shown, 2);
        QCOMPARE(QStringList({r1, r2, r3, r4}), QStringList({"a", "b", "c", "c"}));
    }

    void systemLogStoresRow()
    {
        TTestProgram p;
        p.DataModule();
        LoginState().LoginUserCode = "MG002";
        // The quote would end an SQL string literal early if the name were put into the statement
        // as it is.
        LoginState().LoginUserName = "张'三";
        LoginState().LoginIP = "10.0.0.2";
        LoginState().LoginComputer = "PC-1";
        WriteSystemLog("采购收货单", "2024-03-07 14:05:30", "作 废 &Z", "SH24030001");
        TADOQuery q(&p.DataModule()->ADOMain);
        QAbstractItemModelTester check_q{&q, QAbstractItemModelTester::FailureReportingMode::QtTest};
        q.Open("select * from wwl_xtrj_log");
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.AsString("user_bh"), QString("MG002"));
        QCOMPARE(q.AsString("user_name"), QString("张'三"));
        QCOMPARE(q.AsString("caidan"), QString("采购收货单"));
        QCOMPARE(q.AsString("in_date"), QString("2024-03-07 14:05:30"));
        QCOMPARE(q.AsString("jl"), QString("作 废 &Z"));
        QCOMPARE(q.AsString("jhbh"), QString("SH24030001"));
        QCOMPARE(q.AsString("IP"), QString("10.0.0.2"));
        QCOMPARE(q.AsString("COMP"), QString("PC-1"));
        QVERIFY(QDateTime::fromString(q.AsString("out_date"), "yyyy-MM-dd HH:mm:ss").isValid());
        // A log that cannot be written says nothing and changes nothing.
        p.Exec("drop table wwl_xtrj_log");
        WriteSystemLog("x", "y", "z", "w");
    }

    void schemaStatements()
    {
        const QStringList s = Schema::Statements("-- comment\ncreate table a (x text default 'a;b');\n\n"
                                                 "insert into a values ('1');\ninsert into a\n values ('2');");
        // The semicolon inside 'a;b' does not split, and neither the comment line, the blank line
        // nor the last semicolon yields a statement of its own.
        QCOMPARE(s.size(), 3);
        QVERIFY(s[0].contains("'a;b'"));
        QCOMPARE(s[2], QString("insert into a\n values ('2')"));
    }
};

QTEST_MAIN(TestCoreServices)
#include "tst_coreservices.moc"
