// The schema's model: the schema files read once into tables, columns (their
// types, marks and keys), indexes, views, storage settings and what they
// retire; the checks taken from it; the generation named with the stamp of
// this schema; and every table of every earlier release's schema either kept
// or retired, so that an upgraded database holds only this schema's tables.

#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/schemamodel.h"
#include "schemageneration.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using SchemaModel::TMark;

class TestSchemaModel : public QObject {
    Q_OBJECT
private slots:
    void readsTablesColumnsAndMarks();
    void readsIndexesViewsAndStorage();
    void readsWhatItRetires();
    void everyColumnLineIsAColumn();
    void checksComeFromTheModel();
    void generationNamesThisSchema();
    void everyEarlierTableIsKeptOrRetired_data();
    void everyEarlierTableIsKeptOrRetired();
};

void TestSchemaModel::readsTablesColumnsAndMarks()
{
    const SchemaModel::TModel &m = SchemaModel::Current();
    const SchemaModel::TTable *user = m.Table(u"WWL_USER"_s);
    QVERIFY(user);
    QCOMPARE(user->name, u"wwl_user"_s);
    QCOMPARE(user->file, u"01_system.sql"_s);
    QVERIFY(user->statement.startsWith(u"CREATE TABLE wwl_user"_s));
    const SchemaModel::TColumn *bm = user->Column(u"BM"_s);
    QVERIFY(bm);
    QCOMPARE(bm->type, u"TEXT"_s);
    QCOMPARE(bm->definition, u"TEXT NOT NULL"_s);
    QVERIFY(!bm->addable);   // NOT NULL without a default
    QCOMPARE(user->Column(u"ST_time"_s)->mark, TMark::Date);
    QCOMPARE(user->Column(u"EN_time"_s)->mark, TMark::Moment);
    QCOMPARE(user->Column(u"Flat"_s)->definition, u"TEXT DEFAULT 'N'"_s);
    QVERIFY(user->Column(u"Flat"_s)->addable);
    QCOMPARE(user->NamingColumn(), u"bm"_s);
    QCOMPARE(user->RowNumberColumn(), QString());

    const SchemaModel::TTable *lines = m.Table(u"wwl_lld_main"_s);
    QVERIFY(lines);
    QCOMPARE(lines->RowNumberColumn(), u"id"_s);
    QCOMPARE(lines->NamingColumn(), u"jhbh"_s);
    QVERIFY(lines->Column(u"id"_s)->primaryKey);
    QVERIFY(!lines->Column(u"id"_s)->addable);
    QCOMPARE(lines->Column(u"shl"_s)->type, u"NUMERIC"_s);
    QCOMPARE(lines->Column(u"JHSHL"_s)->definition, u"NUMERIC DEFAULT 0"_s);
    QCOMPARE(lines->Column(u"JHDateTime"_s)->mark, TMark::Moment);
    QCOMPARE(m.Table(u"wwl_main"_s)->Column(u"bz"_s)->mark, TMark::Memo);
    QCOMPARE(m.Table(u"B_CheLiangJinChuGuanLi"_s)->RowNumberColumn(), u"BB_NO"_s);
    QVERIFY(!m.Table(u"no_such_table"_s));
    QVERIFY(!lines->Column(u"no_such_column"_s));
}

void TestSchemaModel::readsIndexesViewsAndStorage()
{
    const SchemaModel::TModel &m = SchemaModel::Current();
    const SchemaModel::TIndex *unique = m.Index(u"ux_wwl_user_bm"_s);
    QVERIFY(unique);
    QVERIFY(unique->unique);
    QCOMPARE(unique->table, u"wwl_user"_s);
    QCOMPARE(unique->statement, u"CREATE UNIQUE INDEX ux_wwl_user_bm ON wwl_user (bm)"_s);
    const SchemaModel::TIndex *plain = m.Index(u"ix_wwl_lld_main_source"_s);
    QVERIFY(plain);
    QVERIFY(!plain->unique);
    QCOMPARE(plain->table, u"wwl_lld_main"_s);
    QStringList views;
    for (const SchemaModel::TView &v : m.views)
        views << v.name;
    QVERIFY2(views.contains(u"WQGDMS"_s) && views.contains(u"H_view_hqlu"_s), qPrintable(views.join(u' ')));
    bool roomy = false;
    for (const SchemaModel::TStorage &s : m.storage)
        roomy = roomy || (s.table == u"wwl_lld_main"_s && s.setting == u"fillfactor=50"_s);
    QVERIFY(roomy);
    // Every index stands on a table of the schema.
    for (const SchemaModel::TIndex &i : m.indexes)
        QVERIFY2(m.Table(i.table), qPrintable(i.name));
    // The files in the order they run, the seed last.
    QCOMPARE(m.files.first().name, u"01_system.sql"_s);
    QCOMPARE(m.files.last().name, u"90_seed.sql"_s);
    // The shape leaves the rows out and nothing else.
    const QStringList all = m.Statements();
    qsizetype rows = 0;
    for (const QString &s : all)
        rows += s.trimmed().startsWith(u"INSERT"_s, Qt::CaseInsensitive) ? 1 : 0;
    QVERIFY(rows > 5);
    QCOMPARE(m.Shape().size(), all.size() - rows);
}

void TestSchemaModel::readsWhatItRetires()
{
    const SchemaModel::TModel &m = SchemaModel::Current();
    QVERIFY2(m.retiredTables.contains(u"W_DocNoIssued"_s), qPrintable(m.retiredTables.join(u' ')));
    QVERIFY(m.retiredIndexes.contains(u"ix_wwl_lld_main_lldno"_s));
    QVERIFY(m.retiredIndexes.contains(u"ix_wwl_chuku_main_jhbh"_s));
    for (const QString &t : m.retiredTables)
        QVERIFY2(!m.Table(t), qPrintable(t));
    for (const QString &i : m.retiredIndexes)
        QVERIFY2(!m.Index(i), qPrintable(i));
}

// Each line of a table's body that is not a comment is a column the model
// read, or one of the table's constraints.
void TestSchemaModel::everyColumnLineIsAColumn()
{
    static const QRegularExpression constraint(u"^\\s*(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)\\b"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    int columns = 0;
    for (const SchemaModel::TTable &t : SchemaModel::Current().tables) {
        const qsizetype open = t.statement.indexOf(u'('), close = t.statement.lastIndexOf(u')');
        int lines = 0;
        for (const QString &line : t.statement.mid(open + 1, close - open - 1).split(u'\n')) {
            const QString body = line.section(u"--"_s, 0, 0).trimmed();
            if (!body.isEmpty() && !constraint.match(body).hasMatch())
                ++lines;
        }
        QVERIFY2(lines == t.columns.size(), qPrintable(t.name));
        columns += lines;
    }
    QVERIFY(columns > 1000);
    QVERIFY(SchemaModel::Current().tables.size() > 80);
}

// The database's checks are made from the model: each checked column is a
// number or integer column, or a text marked a day or a moment.
void TestSchemaModel::checksComeFromTheModel()
{
    const SchemaModel::TModel &m = SchemaModel::Current();
    const QList<SchemaChecks::TColumn> &checked = SchemaChecks::Columns();
    QCOMPARE(SchemaChecks::ColumnsOf(m).size(), checked.size());
    int dates = 0;
    for (const SchemaChecks::TColumn &c : checked) {
        const SchemaModel::TColumn *col = m.Table(c.table)->Column(c.column);
        QVERIFY(col);
        switch (c.kind) {
        case SchemaChecks::TKind::Date:
            QCOMPARE(col->mark, TMark::Date);
            ++dates;
            break;
        case SchemaChecks::TKind::Moment:
            QCOMPARE(col->mark, TMark::Moment);
            ++dates;
            break;
        case SchemaChecks::TKind::Integer:
            QVERIFY(col->type.contains(u"INT"_s) && !col->primaryKey);
            break;
        case SchemaChecks::TKind::Number:
            QVERIFY2(col->type == u"NUMERIC"_s || col->type == u"REAL"_s, qPrintable(col->type));
            break;
        }
    }
    QVERIFY(dates > 50);
    QCOMPARE(SchemaChecks::NamingColumn(u"wwl_lld_top"_s), u"jhbh"_s);
    QVERIFY(SchemaChecks::IsMemo(u"wwl_main"_s, u"bz"_s));
    QVERIFY(!SchemaChecks::IsMemo(u"wwl_main"_s, u"mcxh"_s));
    // An earlier schema's checked columns, from its own text.
    const SchemaModel::TModel older = SchemaModel::TModel::Of(
        u"CREATE TABLE t (\n  id INTEGER PRIMARY KEY,\n  n NUMERIC,\n  d TEXT,  -- @date\n  x TEXT\n);\n"_s);
    const QList<SchemaChecks::TColumn> olderChecked = SchemaChecks::ColumnsOf(older);
    QCOMPARE(olderChecked.size(), 2);
    QCOMPARE(olderChecked[0].column, u"n"_s);
    QCOMPARE(olderChecked[1].kind, SchemaChecks::TKind::Date);
}

// A change of the schema (or of the checks made from it) comes with a new
// generation: the generation is recorded with the stamp of its schema.
void TestSchemaModel::generationNamesThisSchema()
{
    QCOMPARE(Schema::Generation(), SchemaGeneration::kGeneration);
    QVERIFY(Schema::Generation() >= 1);
    QVERIFY2(Schema::Stamp() == SchemaGeneration::kStamp,
             qPrintable(u"The schema of db/ (or the checks made from it) changed: its stamp is %1, generation %2 "
                        "was recorded with %3. Raise kGeneration in db/schemageneration.h by one and set kStamp "
                        "to %1 (docs/developer.md, When you change db/)."_s.arg(Schema::Stamp())
                            .arg(SchemaGeneration::kGeneration)
                            .arg(SchemaGeneration::kStamp)));
}

void TestSchemaModel::everyEarlierTableIsKeptOrRetired_data()
{
    QTest::addColumn<QString>("file");
    const QString dir = QFINDTESTDATA("../upgrade/fixtures/schemas");
    QVERIFY(!dir.isEmpty());
    for (const QString &f : QDir(dir).entryList({u"*.sql"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f.chopped(4))) << QDir(dir).filePath(f);
}

// Every table and index of every earlier release's schema is this schema's
// or one it retires: an upgraded database holds only this schema's tables.
void TestSchemaModel::everyEarlierTableIsKeptOrRetired()
{
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const SchemaModel::TModel older = SchemaModel::TModel::Of(QString::fromUtf8(f.readAll()));
    const SchemaModel::TModel &now = SchemaModel::Current();
    QVERIFY(older.tables.size() > 50);
    QStringList strays;
    for (const SchemaModel::TTable &t : older.tables)
        if (!now.Table(t.name) && !now.retiredTables.contains(t.name, Qt::CaseInsensitive))
            strays << t.name;
    for (const SchemaModel::TIndex &i : older.indexes)
        if (!now.Index(i.name) && !now.retiredIndexes.contains(i.name, Qt::CaseInsensitive)
            && !now.retiredTables.contains(i.table, Qt::CaseInsensitive))
            strays << i.name;
    QVERIFY2(strays.isEmpty(), qPrintable(strays.join(u", ")));
}

QTEST_GUILESS_MAIN(TestSchemaModel)
#include "tst_schemamodel.moc"
