// Save tokens on both databases: a text that is no token is refused in words
// (never stored); a save writes its token once; a save rolled back writes it
// again at its next try; a second save with a used token is refused naming
// the stored document, never in the database's words.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/savetoken.h"
#include "testsupport.h"

#include <QtTest>

class TestSaveToken : public QObject {
    Q_OBJECT
private slots:
    void tokensAsInput_data();
    void tokensAsInput();
    void usedTokenNamesTheStoredDocument();
    void foundOnlyForItsUser();
};

void TestSaveToken::tokensAsInput_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<bool>("taken");
    QTest::newRow("none") << QString() << true;
    QTest::newRow("a drawn one") << SaveToken::Draw() << true;
    QTest::newRow("upper case") << SaveToken::Draw().toUpper() << true;
    QTest::newRow("braces") << QStringLiteral("{%1}").arg(SaveToken::Draw()) << false;
    QTest::newRow("35 characters") << SaveToken::Draw().left(35) << false;
    QTest::newRow("not hex") << QStringLiteral("zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz") << false;
    QTest::newRow("a NUL inside") << SaveToken::Draw().replace(3, 1, QChar(0)) << false;
    QTest::newRow("1 MB") << QString(1024 * 1024, u'a') << false;
}

void TestSaveToken::tokensAsInput()
{
    QFETCH(QString, token);
    QFETCH(bool, taken);
    QCOMPARE(SaveToken::Refusal(token).isEmpty(), taken);
    TTestProgram program;
    TADOConnection conn(QStringLiteral("tst_savetoken_input"), program.DatabaseFile());
    if (taken) {
        const SaveToken::TScope scope(conn, token);
        QCOMPARE(SaveToken::Carried(conn), token.toLower());
        return;
    }
    try {
        const SaveToken::TScope scope(conn, token);
        QFAIL("a text that is no token was taken");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), QStringLiteral("保存的标记无效（应为 36 个字符的 UUID），没有保存。"));
    }
    QVERIFY_THROWS_EXCEPTION(TDbError, SaveToken::Find(conn, token, QStringLiteral("p_cgd_top")));
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_save_token")).toInt(), 0);
}

void TestSaveToken::usedTokenNamesTheStoredDocument()
{
    TTestProgram program;
    TADOConnection conn(QStringLiteral("tst_savetoken_used"), program.DatabaseFile());
    const QString token = SaveToken::Draw();
    const SaveToken::TScope scope(conn, token);
    // Rolled back: nothing stays, and the next try writes the token again.
    conn.BeginTrans();
    SaveToken::Note(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("CG1"));
    conn.RollbackTrans();
    QCOMPARE(SaveToken::Find(conn, token, QStringLiteral("P_CGD_Top")), QString());
    conn.BeginTrans();
    SaveToken::Note(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("CG2"));
    SaveToken::Note(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("CG2"));   // one document per save
    conn.CommitTrans();
    QCOMPARE(SaveToken::Find(conn, token, QStringLiteral("P_CGD_Top")), QStringLiteral("CG2"));
    // A second save with the used token: not stored again, the stored document named for its answer.
    conn.BeginTrans();
    try {
        SaveToken::Note(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("CG3"));
        QFAIL("a used token was stored again");
    } catch (const SaveToken::TStoredAlready &e) {
        QCOMPARE(e.Number(), QStringLiteral("CG2"));
    }
    conn.RollbackTrans();
    QCOMPARE(conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_save_token")).toInt(), 1);
}

// A token is found again only for the user whose save stored it (the
// server's FindSaveToken names the session's user): another user who learnt
// it finds nothing.
void TestSaveToken::foundOnlyForItsUser()
{
    TTestProgram program;
    TADOConnection conn(QStringLiteral("tst_savetoken_user"), program.DatabaseFile());
    const QString token = SaveToken::Draw();
    {
        const SaveToken::TScope scope(conn, token, QStringLiteral("U01"));
        conn.BeginTrans();
        SaveToken::Note(conn, QStringLiteral("P_CGD_Top"), QStringLiteral("CG7"));
        conn.CommitTrans();
    }
    QCOMPARE(SaveToken::Find(conn, token, QStringLiteral("P_CGD_Top"), QStringLiteral("U01")), QStringLiteral("CG7"));
    QCOMPARE(SaveToken::Find(conn, token, QStringLiteral("P_CGD_Top"), QStringLiteral("U02")), QString());
    QCOMPARE(SaveToken::Find(conn, token, QString(), QStringLiteral("U02")), QString());
}

QTEST_MAIN(TestSaveToken)
#include "tst_savetoken.moc"
