// The client dataset's change log, ApplyUpdates through a local provider and
// the client-side indexes.

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
const QString kStale = QStringLiteral("记录已被其他用户修改或删除");
}

class TestClientDataSet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void changeLog_data();
    void changeLog();
    void editsOfNewRowsStayInserts();
    void deletingNewRowLeavesNoTrace();
    void editingBackToOriginalIsNoChange();
    void cancelUpdatesRestoresRowsAsRead();

    void applyWritesAndMerges();
    void insertLeavesDefaultsAndForeignFields();
    void failingRowRollsBackWholeSet_data();
    void failingRowRollsBackWholeSet();
    void anyNumberOfErrorsKeepsOnlyFailedChanges();
    void refusedOperationsAreErrors_data();
    void refusedOperationsAreErrors();
    void applyInsideOpenTransactionUsesSavepoint();
    void tableWithoutKeyIsMatchedByOriginalValues();
    void commandTextRules();

    void indexSortsAndKeepsLogParallel();
    void indexTitleClicksLeaveOneIndex();
    void indexBackToReadingOrder();

private:
    TClientDataSet *openGoods(TProvider &p);
    QVariant scalar(const QString &sql) { return m_conn->Scalar(sql); }
    int count(const QString &where = QString())
    {
        return scalar(QStringLiteral("SELECT count(*) FROM goods") + (where.isEmpty() ? QString() : " WHERE " + where))
            .toInt();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_pg;   // the PostgreSQL database of the case
    std::unique_ptr<TADOConnection> m_conn;
    std::unique_ptr<TClientDataSet> m_cds;
    TProviderDef m_def;
};

void TestClientDataSet::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QString file = m_dir->filePath(QStringLiteral("t.db"));
    if (TestDb::Postgres()) {
        file = TestDb::CreatePg(false);
        m_pg = file;
    } else {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
    }
    static int n = 0;
    m_conn = std::make_unique<TADOConnection>(QStringLiteral("tst_cds_%1").arg(++n), file);
    m_conn->Execute(QStringLiteral("CREATE TABLE goods (bm TEXT PRIMARY KEY, mc TEXT NOT NULL UNIQUE, "
                                   "shl NUMERIC, zt TEXT DEFAULT 'N')"));
    m_conn->Execute(QStringLiteral("CREATE TABLE notes (code TEXT, txt TEXT)"));
    m_conn->Execute(QStringLiteral("INSERT INTO goods (bm, mc, shl) VALUES ('HP3','螺丝',30),('HP1','垫片',10),"
                                   "('HP2','弹簧',2.5)"));
    m_def = TProviderDef{};
    m_def.name = QStringLiteral("DPGoods");
    m_def.tableName = QStringLiteral("goods");
    m_def.keyFields = {QStringLiteral("bm")};
}

void TestClientDataSet::cleanup()
{
    m_cds.reset();
    m_conn.reset();
    m_dir.reset();
    if (!m_pg.isEmpty())
        TestDb::DropPg(m_pg);
    m_pg.clear();
}

TClientDataSet *TestClientDataSet::openGoods(TProvider &p)
{
    m_cds = std::make_unique<TClientDataSet>();
    CheckModel(m_cds.get());
    m_cds->SetProvider(&p);
    m_cds->SetCommandText(QStringLiteral("SELECT g.bm, g.mc, g.shl, g.zt, 'x' AS extra FROM goods g ORDER BY g.bm"));
    m_cds->Open();
    return m_cds.get();
}

// ------------------------------------------------------------ change log

void TestClientDataSet::changeLog_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("changed");
    QTest::newRow("insert") << "insert" << int(TChange::Insert) << QStringList();
    QTest::newRow("modify") << "modify" << int(TChange::Modify) << QStringList{QStringLiteral("shl")};
    QTest::newRow("delete") << "delete" << int(TChange::Delete) << QStringList();
}

void TestClientDataSet::changeLog()
{
    QFETCH(QString, action);
    QFETCH(int, kind);
    QFETCH(QStringList, changed);
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    QCOMPARE(cds->ChangeCount(), 0);
    if (action == "insert") {
        cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP9")}, {QStringLiteral("mc"), QStringLiteral("新")}});
    } else if (action == "modify") {
        cds->SetValue(1, QStringLiteral("SHL"), 99);   // field names ignore case
    } else {
        cds->SetRecNo(1);
        cds->Delete();
    }
    QCOMPARE(cds->ChangeCount(), 1);
    const TChangeSet d = cds->Delta();
    QCOMPARE(d.changes.size(), 1);
    QCOMPARE(int(d.changes[0].kind), kind);
    QCOMPARE(d.changes[0].changed, changed);
    if (kind != TChange::Insert) {
        // The row as read travels with a change or a delete.
        QCOMPARE(d.changes[0].original.value(QStringLiteral("bm")).toString(), QStringLiteral("HP2"));
        QCOMPARE(d.changes[0].original.value(QStringLiteral("shl")).toDouble(), 2.5);
    }
    if (kind == TChange::Modify)
        QCOMPARE(d.changes[0].values.value(QStringLiteral("shl")).toInt(), 99);
}

void TestClientDataSet::editsOfNewRowsStayInserts()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    const int r = cds->Append();
    QCOMPARE(cds->RecNo(), r);
    cds->SetFieldValue(QStringLiteral("bm"), QStringLiteral("HP7"));
    cds->SetFieldValue(QStringLiteral("mc"), QStringLiteral("轴承"));
    cds->SetFieldValue(QStringLiteral("mc"), QStringLiteral("轴承2"));
    const TChangeSet d = cds->Delta();
    QCOMPARE(d.changes.size(), 1);
    QCOMPARE(d.changes[0].kind, TChange::Insert);
    QCOMPARE(d.changes[0].values.value(QStringLiteral("mc")).toString(), QStringLiteral("轴承2"));
}

void TestClientDataSet::deletingNewRowLeavesNoTrace()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->Append();
    cds->SetFieldValue(QStringLiteral("bm"), QStringLiteral("HP7"));
    QCOMPARE(cds->ChangeCount(), 1);
    cds->Delete();
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(cds->RecordCount(), 3);
    QVERIFY(cds->Delta().IsEmpty());
}

void TestClientDataSet::editingBackToOriginalIsNoChange()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->SetValue(0, QStringLiteral("mc"), QStringLiteral("别的"));
    QCOMPARE(cds->ChangeCount(), 1);
    cds->SetValue(0, QStringLiteral("mc"), QStringLiteral("垫片"));
    QCOMPARE(cds->ChangeCount(), 0);
    // Through the model, as a grid edits.
    cds->SetReadOnly(false);
    QVERIFY(cds->setData(cds->index(0, 2), 11));
    QCOMPARE(cds->ChangeCount(), 1);
}

void TestClientDataSet::cancelUpdatesRestoresRowsAsRead()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->SetValue(0, QStringLiteral("shl"), 1);
    cds->DeleteRow(1);
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP9")}});
    QCOMPARE(cds->ChangeCount(), 3);
    cds->CancelUpdates();
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(cds->RecordCount(), 3);
    QCOMPARE(cds->Value(0, QStringLiteral("shl")).toDouble(), 10.0);
    QCOMPARE(cds->Value(1, QStringLiteral("bm")).toString(), QStringLiteral("HP2"));   // back in its place
    QCOMPARE(cds->Value(2, QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
}

// ------------------------------------------------------------ apply

void TestClientDataSet::applyWritesAndMerges()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->SetValue(0, QStringLiteral("shl"), 11);
    cds->DeleteRow(2);   // HP3
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP4")}, {QStringLiteral("mc"), QStringLiteral("铆钉")},
                       {QStringLiteral("shl"), 4}});
    QCOMPARE(cds->ApplyUpdates(0), 0);
    QCOMPARE(cds->ChangeCount(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 11.0);
    QCOMPARE(count(QStringLiteral("bm='HP3'")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT mc FROM goods WHERE bm='HP4'")).toString(), QStringLiteral("铆钉"));
    // The merged rows are the new originals: a second change finds them.
    cds->SetValue(0, QStringLiteral("shl"), 12);
    QCOMPARE(cds->ApplyUpdates(0), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 12.0);
}

void TestClientDataSet::insertLeavesDefaultsAndForeignFields()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    // "extra" is no column of goods; zt is NULL in the row, so the column default applies.
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP5")}, {QStringLiteral("mc"), QStringLiteral("卡簧")},
                       {QStringLiteral("extra"), QStringLiteral("y")}});
    QCOMPARE(cds->ApplyUpdates(0), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT zt FROM goods WHERE bm='HP5'")).toString(), QStringLiteral("N"));
    // A change of only a foreign field writes nothing and is no error.
    cds->SetValue(0, QStringLiteral("extra"), QStringLiteral("z"));
    QCOMPARE(cds->ApplyUpdates(0), 0);
}

void TestClientDataSet::failingRowRollsBackWholeSet_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("message");
    QTest::newRow("row changed by another user") << "stale-modify" << kStale;
    QTest::newRow("row deleted by another user") << "stale-delete" << kStale;
    QTest::newRow("duplicate value") << "unique" << QString();
}

void TestClientDataSet::failingRowRollsBackWholeSet()
{
    QFETCH(QString, failure);
    QFETCH(QString, message);
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    // Good changes around the failing one.
    cds->SetValue(0, QStringLiteral("shl"), 77);                                          // HP1
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP8")}, {QStringLiteral("mc"), QStringLiteral("八")}});
    if (failure == "stale-modify") {
        cds->SetValue(1, QStringLiteral("shl"), 5);                                       // HP2 ...
        m_conn->Execute(QStringLiteral("UPDATE goods SET bm='HPX' WHERE bm='HP2'"));     // ... gone meanwhile
    } else if (failure == "stale-delete") {
        cds->DeleteRow(1);
        m_conn->Execute(QStringLiteral("DELETE FROM goods WHERE bm='HP2'"));
    } else {
        cds->SetValue(1, QStringLiteral("mc"), QStringLiteral("螺丝"));                   // taken by HP3
    }
    const int before = cds->ChangeCount();
    QCOMPARE(cds->ApplyUpdates(0), 1);
    if (!message.isEmpty())
        QCOMPARE(cds->LastApplyMessages(), QStringList{message});
    else
        QCOMPARE(cds->LastApplyMessages().size(), 1);
    // Nothing of the set reached the table, and the log is as it was.
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 10.0);
    QCOMPARE(count(QStringLiteral("bm='HP8'")), 0);
    QCOMPARE(cds->ChangeCount(), before);
    QVERIFY(!m_conn->InTransaction());
}

void TestClientDataSet::anyNumberOfErrorsKeepsOnlyFailedChanges()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->SetValue(0, QStringLiteral("shl"), 77);                                          // HP1: fine
    cds->SetValue(1, QStringLiteral("shl"), 5);                                           // HP2: stale
    m_conn->Execute(QStringLiteral("DELETE FROM goods WHERE bm='HP2'"));
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP8")}, {QStringLiteral("mc"), QStringLiteral("八")}});
    cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP1")}, {QStringLiteral("mc"), QStringLiteral("重")}});  // duplicate key
    QCOMPARE(cds->ApplyUpdates(-1), 2);
    QCOMPARE(cds->LastApplyMessages().size(), 2);
    QVERIFY(cds->LastApplyMessages().contains(kStale));
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 77.0);
    QCOMPARE(count(QStringLiteral("bm='HP8'")), 1);
    // The two failed changes stay in the log, the written ones are merged.
    QCOMPARE(cds->ChangeCount(), 2);
    const TChangeSet d = cds->Delta();
    QCOMPARE(d.changes.size(), 2);
    QCOMPARE(d.changes[0].kind, TChange::Modify);
    QCOMPARE(d.changes[0].original.value(QStringLiteral("bm")).toString(), QStringLiteral("HP2"));
    QCOMPARE(d.changes[1].kind, TChange::Insert);
    QCOMPARE(d.changes[1].values.value(QStringLiteral("mc")).toString(), QStringLiteral("重"));
}

void TestClientDataSet::refusedOperationsAreErrors_data()
{
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("insert") << "insert" << QStringLiteral("不允许新增记录");
    QTest::newRow("modify") << "modify" << QStringLiteral("不允许修改记录");
    QTest::newRow("delete") << "delete" << QStringLiteral("不允许删除记录");
    QTest::newRow("no base table") << "table" << QStringLiteral("不允许修改记录");
}

void TestClientDataSet::refusedOperationsAreErrors()
{
    QFETCH(QString, refused);
    QFETCH(QString, message);
    TProviderDef def = m_def;
    if (refused == "insert")
        def.allowInsert = false;
    else if (refused == "modify" || refused == "table")
        def.allowModify = false;
    else
        def.allowDelete = false;
    if (refused == "table") {
        def.tableName.clear();
        def.allowModify = true;
    }
    TLocalProvider p(m_conn.get(), def);
    TClientDataSet *cds = openGoods(p);
    if (refused == "insert")
        cds->AppendRecord({{QStringLiteral("bm"), QStringLiteral("HP8")}, {QStringLiteral("mc"), QStringLiteral("八")}});
    else if (refused == "delete")
        cds->DeleteRow(0);
    else
        cds->SetValue(0, QStringLiteral("shl"), 1);
    QCOMPARE(cds->ApplyUpdates(0), 1);
    QCOMPARE(cds->LastApplyMessages(), QStringList{message});
    QCOMPARE(count(), 3);
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 10.0);
}

void TestClientDataSet::applyInsideOpenTransactionUsesSavepoint()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    m_conn->BeginTrans();
    m_conn->Execute(QStringLiteral("INSERT INTO goods (bm, mc) VALUES ('HP6','六')"));
    // A failing set is undone without undoing the caller's own work.
    cds->SetValue(0, QStringLiteral("mc"), QStringLiteral("螺丝"));   // duplicate
    QCOMPARE(cds->ApplyUpdates(0), 1);
    QVERIFY(m_conn->InTransaction());
    QCOMPARE(count(QStringLiteral("bm='HP6'")), 1);
    // A good set joins the caller's transaction and goes with its roll back.
    cds->CancelUpdates();
    cds->SetValue(0, QStringLiteral("shl"), 55);
    QCOMPARE(cds->ApplyUpdates(0), 0);
    QVERIFY(m_conn->InTransaction());
    m_conn->RollbackTrans();
    QCOMPARE(count(QStringLiteral("bm='HP6'")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP1'")).toDouble(), 10.0);
}

void TestClientDataSet::tableWithoutKeyIsMatchedByOriginalValues()
{
    m_conn->Execute(QStringLiteral("INSERT INTO notes VALUES ('a', NULL), ('a', 'x'), ('b', 'y')"));
    TProviderDef def;
    def.name = QStringLiteral("DPNotes");
    def.tableName = QStringLiteral("notes");   // no key fields, no primary key
    TLocalProvider p(m_conn.get(), def);
    m_cds = std::make_unique<TClientDataSet>();
    CheckModel(m_cds.get());
    m_cds->SetProvider(&p);
    m_cds->SetCommandText(QStringLiteral("SELECT code, txt FROM notes ORDER BY code, txt"));
    m_cds->Open();
    QCOMPARE(m_cds->Value(0, QStringLiteral("txt")).isNull(), true);
    m_cds->SetValue(0, QStringLiteral("txt"), QStringLiteral("z"));   // ('a', NULL) is found with IS NULL
    m_cds->DeleteRow(2);                                              // ('b', 'y')
    QCOMPARE(m_cds->ApplyUpdates(0), 0);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM notes WHERE code='a' AND txt='z'")).toInt(), 1);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM notes WHERE code='a' AND txt='x'")).toInt(), 1);
    QCOMPARE(m_conn->Scalar(QStringLiteral("SELECT count(*) FROM notes WHERE code='b'")).toInt(), 0);
}

void TestClientDataSet::commandTextRules()
{
    TProviderDef def = m_def;
    def.allowCommandText = false;
    def.sql = QStringLiteral("SELECT bm FROM goods WHERE shl > :min ORDER BY bm");
    TLocalProvider p(m_conn.get(), def);
    TClientDataSet cds;
    QAbstractItemModelTester check_cds{&cds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    cds.SetProvider(&p);
    cds.BindValue(QStringLiteral(":min"), 5);
    cds.Open();   // no command text: the provider's own statement, with the bound value
    QCOMPARE(cds.RecordCount(), 2);
    cds.SetCommandText(QStringLiteral("SELECT * FROM goods"));
    QVERIFY_THROWS_EXCEPTION(TDbError, cds.Open());
    QVERIFY(!cds.Active());

    TLocalProvider open(m_conn.get(), m_def);
    cds.SetProvider(&open);
    cds.SetCommandText(QStringLiteral("UPDATE goods SET zt = :zt WHERE bm <> :bm"));
    cds.BindValue(QStringLiteral("zt"), QStringLiteral("Y"));
    cds.BindValue(QStringLiteral("bm"), QStringLiteral("HP1"));
    QCOMPARE(cds.Execute(), 2);
    QCOMPARE(count(QStringLiteral("zt='Y'")), 2);
}

// ------------------------------------------------------------ indexes

void TestClientDataSet::indexSortsAndKeepsLogParallel()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->SetValue(1, QStringLiteral("mc"), QStringLiteral("弹簧2"));   // HP2
    cds->SetRecNo(1);
    cds->AddIndex(QStringLiteral("bm"), QStringLiteral("shl"), true);
    cds->SetIndexName(QStringLiteral("bm"));
    // shl descending, as numbers: 30, 10, 2.5
    QCOMPARE(cds->Value(0, QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
    QCOMPARE(cds->Value(1, QStringLiteral("bm")).toString(), QStringLiteral("HP1"));
    QCOMPARE(cds->Value(2, QStringLiteral("bm")).toString(), QStringLiteral("HP2"));
    QCOMPARE(cds->RecNo(), 2);   // the cursor follows its row
    QVERIFY(cds->IndexDescending(QStringLiteral("bm")));
    // The log moved with the rows: the change is still HP2's, edits go to the shown row.
    cds->SetValue(0, QStringLiteral("shl"), 31);   // HP3
    const TChangeSet d = cds->Delta();
    QCOMPARE(d.changes.size(), 2);
    QStringList keys;
    for (const TChange &c : d.changes)
        keys << c.original.value(QStringLiteral("bm")).toString();
    keys.sort();
    QCOMPARE(keys, (QStringList{QStringLiteral("HP2"), QStringLiteral("HP3")}));
    QCOMPARE(cds->ApplyUpdates(0), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT mc FROM goods WHERE bm='HP2'")).toString(), QStringLiteral("弹簧2"));
    QCOMPARE(scalar(QStringLiteral("SELECT shl FROM goods WHERE bm='HP3'")).toDouble(), 31.0);
    // Sorting through the plain dataset path keeps the log too.
    cds->SetValue(0, QStringLiteral("shl"), 32);
    cds->SortBy(QStringLiteral("bm"), Qt::AscendingOrder);
    QCOMPARE(cds->Value(2, QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
    QCOMPARE(cds->Delta().changes.value(0).original.value(QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
    // Reopening keeps the current index.
    cds->Open();
    QCOMPARE(cds->Value(0, QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
}

void TestClientDataSet::indexTitleClicksLeaveOneIndex()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    // Three title clicks: clear and delete the current index, add it anew, make it current.
    const bool descending[] = {true, false, true};
    for (bool desc : descending) {
        if (!cds->IndexName().isEmpty()) {
            const QString old = cds->IndexName();
            cds->SetIndexName(QString());
            cds->DeleteIndex(old);
        }
        cds->AddIndex(QStringLiteral("bm"), QStringLiteral("mc"), desc);
        cds->SetIndexName(QStringLiteral("bm"));
        QCOMPARE(cds->IndexNames(), QStringList{QStringLiteral("bm")});
        QCOMPARE(cds->IndexDescending(QStringLiteral("bm")), desc);
    }
    QVERIFY_THROWS_EXCEPTION(TDbError, cds->SetIndexName(QStringLiteral("nope")));
}

void TestClientDataSet::indexBackToReadingOrder()
{
    TLocalProvider p(m_conn.get(), m_def);
    TClientDataSet *cds = openGoods(p);
    cds->AddIndex(QStringLiteral("i"), QStringLiteral("shl"), false);
    cds->SetIndexName(QStringLiteral("i"));
    QCOMPARE(cds->Value(0, QStringLiteral("bm")).toString(), QStringLiteral("HP2"));
    cds->DeleteIndex(QStringLiteral("i"));   // the current one: back to reading order
    QCOMPARE(cds->IndexName(), QString());
    QCOMPARE(cds->Value(0, QStringLiteral("bm")).toString(), QStringLiteral("HP1"));
    QCOMPARE(cds->Value(2, QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
}

QTEST_GUILESS_MAIN(TestClientDataSet)
#include "tst_clientdataset.moc"
