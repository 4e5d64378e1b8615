// The rights gate and the action rights: rows present, missing, half-filled and
// unreadable, and the two ways windows test a flag.

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/rights.h"
#include "platform/shell/inifile.h"
#include "testsupport.h"

#include <QtTest>

namespace {
// The user every seeded rights row belongs to. A test that expects its row to be found has to be
// logged in under this code.
const QString User = QStringLiteral("MG002");

// One rights row of the test user; a null QString stores NULL.
void seedRow(TTestProgram &p, int funcId, const QString &dsp, const QString &flags, const QString &prp)
{
    // Tests isNull, not isEmpty, so an empty string is stored as '' and only a null QString
    // becomes NULL. Quotes inside a value are not doubled, so callers pass plain flags.
    auto q = [](const QString &v) { return v.isNull() ? QStringLiteral("NULL") : "'" + v + "'"; };
    // %4 fills eight columns at once: ADP, EDP, ZFP, DLP, SHP, JJ, JE and EXE. DSP and PRP have
    // their own values, so a test can let viewing or printing differ from the other rights.
    p.Exec(QStringLiteral("insert into wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE, WGB) "
                          "values ('%1', '%2', %3, %4, %4, %4, %4, %4, %5, %4, %4, %4, 'N')")
               .arg(User, QString::number(funcId), q(dsp), q(flags), q(prp)));
}
} // namespace

// Each test sets up a login and, where needed, rows in wwl_user1, then calls the rights functions
// and looks at their results and at the flags in the shared login state. Qt Test runs init before
// each test function and again before each data row.
class TestRights : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The login state is global, so flags from the previous test would still be there without
        // this. The reset comes before the user code is set, so that it cannot wipe it.
        ResetLoginState();
        LoginState().LoginUserCode = User;
    }

    void viewRight_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("dsp");     // null: NULL in the row
        QTest::addColumn<QString>("flags");   // JJ, JE, EXE (and the action flags)
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("expectedFlags");

        QTest::newRow("Y") << true << "Y" << "Y" << true << "Y";
        QTest::newRow("N") << true << "N" << "Y" << false << "Y";
        // Only a capital Y grants viewing. The row exists all the same, so its own flags are what
        // the login state is expected to hold.
        QTest::newRow("lower-case y") << true << "y" << "N" << false << "N";
        QTest::newRow("empty") << true << "" << "" << false << "";
        QTest::newRow("NULL") << true << QString() << QString() << false << "";
        // A missing row gives "N" for the flags, while a row with empty or NULL flags gives an
        // empty text. Windows that only test for "N" therefore treat the two cases differently.
        QTest::newRow("missing row") << false << "" << "" << false << "N";
    }

    void viewRight()
    {
        QFETCH(bool, hasRow);
        QFETCH(QString, dsp);
        QFETCH(QString, flags);
        QFETCH(bool, granted);
        QFETCH(QString, expectedFlags);
        TTestProgram p;
        p.DataModule();
        // A new test program starts with an empty login state, so the code set by init has to be
        // set again here.
        LoginState().LoginUserCode = User;
        if (hasRow)
            seedRow(p, 4003, dsp, flags, flags);
        // Flags of an earlier check must not survive.
        LoginState().RightJJ = LoginState().RightJE = LoginState().RightPRP = LoginState().RightEXE = "stale";

        QString message;
        // The message is expected in every data row, also when viewing is granted. Callers have to
        // go by the return value, not by whether the text is empty.
        QCOMPARE(CheckViewRight(4003, message), granted);
        QCOMPARE(message, NoViewRightText);
        // Repeats the text literally, leading blank included, so that a change to the constant
        // itself is noticed too.
        QCOMPARE(message, QString(" 对不起，您没有查看权限，请联系管理员，谢谢！"));
        // The flags are loaded even when viewing is refused: in row "N", DSP is N but all four
        // flags must still read Y.
        QCOMPARE(LoginState().RightJJ, expectedFlags);
        QCOMPARE(LoginState().RightJE, expectedFlags);
        QCOMPARE(LoginState().RightPRP, expectedFlags);
        QCOMPARE(LoginState().RightEXE, expectedFlags);
    }

    void failedQueryRefusesEverything()
    {
        TTestProgram p;
        p.DataModule();
        LoginState().LoginUserCode = User;
        seedRow(p, 4003, "Y", "Y", "Y");
        // The seeded row would grant everything, so a refusal after the drop can only come from
        // the failed query.
        p.Exec("drop table wwl_user1");

        QString message;
        QVERIFY(!CheckViewRight(4003, message));
        QCOMPARE(message, NoViewRightText);
        QCOMPARE(LoginState().RightJJ, QString("N"));
        QCOMPARE(LoginState().RightEXE, QString("N"));

        // The question marks show that every right is overwritten on failure. The supervisor code
        // does not depend on the rights table and is still filled in.
        QString add = "?", edit = "?", voidRight = "?", del = "?", audit = "?", print = "?", supervisor;
        GetFormRights(4003, add, edit, voidRight, del, audit, print, supervisor);
        for (const QString &f : {add, edit, voidRight, del, audit, print})
            QCOMPARE(f, QString("N"));
        QCOMPARE(supervisor, QString("MG417"));
    }

    void noDataModuleRefuses()
    {
        Tfm_data *saved = fm_data;
        fm_data = nullptr;
        QString message;
        const bool granted = CheckViewRight(4003, message);
        // Restored before the first check, because a failing QVERIFY leaves the function at once
        // and later tests would then run with a null fm_data.
        fm_data = saved;
        QVERIFY(!granted);
        QCOMPARE(LoginState().RightPRP, QString("N"));
    }

    // Both ways of testing a flag, for the flags a row can give and for a missing row.
    void flagTests_data()
    {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("flag");
        // Expected result of RightRefuses, for windows where only "N" refuses. The next column is
        // the negation of RightAllows, for windows where only "Y" allows.
        QTest::addColumn<bool>("refusedWhenOnlyNRefuses");
        QTest::addColumn<bool>("refusedWhenOnlyYAllows");

        QTest::newRow("Y") << true << "Y" << false << false;
        QTest::newRow("N") << true << "N" << true << true;
        // Here the two tests disagree: an empty flag is not "N", so RightRefuses lets it pass, but
        // it is not "Y" either, so RightAllows does not.
        QTest::newRow("empty") << true << "" << false << true;
        QTest::newRow("NULL") << true << QString() << false << true;
        QTest::newRow("lower-case n") << true << "n" << false << true;
        QTest::newRow("missing row") << false << "" << true << true;
    }

    void flagTests()
    {
        QFETCH(bool, hasRow);
        QFETCH(QString, flag);
        QFETCH(bool, refusedWhenOnlyNRefuses);
        QFETCH(bool, refusedWhenOnlyYAllows);
        TTestProgram p;
        p.DataModule();
        LoginState().LoginUserCode = User;
        if (hasRow)
            seedRow(p, 3003, "Y", flag, flag);

        QString add, edit, voidRight, del, audit, print, supervisor;
        GetFormRights(3003, add, edit, voidRight, del, audit, print, supervisor);
        for (const QString &f : {add, edit, voidRight, del, audit, print}) {
            QCOMPARE(f, hasRow ? (flag.isNull() ? QString("") : flag) : QString("N"));
            QCOMPARE(RightRefuses(f), refusedWhenOnlyNRefuses);
            QCOMPARE(!RightAllows(f), refusedWhenOnlyYAllows);
        }
        QCOMPARE(supervisor, QString("MG417"));
    }

    void formRightsAreTheWindowsOwn()
    {
        TTestProgram p;
        p.DataModule();
        LoginState().LoginUserCode = User;
        seedRow(p, 7000, "Y", "N", "Y");   // a report that may print
        seedRow(p, 4003, "Y", "Y", "N");   // the receipt may not
        // Gives the five action flags alternating values, so that two neighbouring outputs mixed
        // up in GetFormRights would show. PRP keeps the N from the seed.
        p.Exec("update wwl_user1 set ADP = 'Y', EDP = 'N', ZFP = 'Y', DLP = 'N', SHP = 'Y' where F_ID = '4003'");

        QString message;
        QVERIFY(CheckViewRight(7000, message));
        QCOMPARE(LoginState().RightPRP, QString("Y"));
        QString add, edit, voidRight, del, audit, print, supervisor;
        GetFormRights(4003, add, edit, voidRight, del, audit, print, supervisor);
        QCOMPARE(QStringList({add, edit, voidRight, del, audit}), QStringList({"Y", "N", "Y", "N", "Y"}));
        // The print right of the receipt's own row, not the one the report's check left.
        QCOMPARE(print, QString("N"));
        // Another user's row does not count.
        LoginState().LoginUserCode = "MG003";
        GetFormRights(4003, add, edit, voidRight, del, audit, print, supervisor);
        QCOMPARE(add, QString("N"));
    }

    void userCodeIsBoundNotSpliced()
    {
        TTestProgram p;
        p.DataModule();
        seedRow(p, 4003, "Y", "Y", "Y");
        // Pasted between quotes, this would turn the condition into bm = 'x' or '1'='1' and find
        // the seeded row. As a bound value it matches no user, so the result is that of a missing
        // row.
        LoginState().LoginUserCode = "x' or '1'='1";
        QString message;
        QVERIFY(!CheckViewRight(4003, message));
        QCOMPARE(LoginState().RightJJ, QString("N"));
    }

    void displayRights()
    {
        TTestProgram p;
        p.DataModule();
        LoginState().LoginUserCode = User;
        LoginState().PriceFormat = "0.00";
        LoginState().AmountFormat = "#,##0.00";
        LoginState().QtyFormat = "0";
        p.Exec("insert into wwl_user1 (bm, F_ID, DSP, JJ, JE, PRP, EXE) "
               "values ('MG002', '7800', 'Y', 'Y', 'N', 'Y', 'N')");
        QString message;
        QVERIFY(CheckViewRight(7800, message));
        QString price, amount, qty, jj, je, prp, exe;
        // Takes no function number, so the flags are those the view check just left in the login
        // state. The check has to come first.
        GetDisplayRights(price, amount, qty, jj, je, prp, exe);
        QCOMPARE(QStringList({price, amount, qty, jj, je, prp, exe}),
                 QStringList({"0.00", "#,##0.00", "0", "Y", "N", "Y", "N"}));
    }

    void supervisorCodeFromSettings()
    {
        TTestProgram p;
        QString supervisor, user;
        LoginState().LoginUserCode = "MG417";
        GetSupervisorCode(supervisor, user);
        QCOMPARE(supervisor, QString("MG417"));
        QCOMPARE(user, QString("MG417"));
        QVERIFY(IsSupervisor());

        // The next call must see the new code, so the setting may not be remembered from the first
        // read. MG417 then stops being supervisor without a new login.
        TIniFile(p.Dir() + "ServerConfig.ini").WriteString("System", "SupervisorCode", "MG900");
        GetSupervisorCode(supervisor, user);
        QCOMPARE(supervisor, QString("MG900"));
        QVERIFY(!IsSupervisor());
        LoginState().LoginUserCode = "MG900";
        QVERIFY(IsSupervisor());
        QString a, b, c, d, s;
        // One variable serves several outputs because only the supervisor code is looked at.
        GetFormRights(4003, a, b, c, d, a, a, s);
        QCOMPARE(s, QString("MG900"));
    }

    void extraRightsAlwaysGranted()
    {
        // No row is seeded and two variables start as "N", so the "Y" comes neither from the table
        // nor from the caller.
        QString a = "N", b = "N", c, d;
        GetExtraRights("2000", a, b, c, d);
        QCOMPARE(QStringList({a, b, c, d}), QStringList({"Y", "Y", "Y", "Y"}));
    }
};

QTEST_MAIN(TestRights)
#include "tst_rights.moc"
