// Every earlier release's schema upgrades, on SQLite and (as
// tst_everyschema_pg) on PostgreSQL: a database as each release a firm could
// hold made it, with the odd rows such a program let through
// (fixtures/schemas, made from the releases of fixtures/releases.txt by
// scripts/schemafixtures), is opened by this program's start; it is then
// current (every table, column and index of the schema files, no table or
// index but theirs, the database's checks, the mark), its odd rows are as the
// upgrade keeps them,
// every window family opens and saves a document on it, the document's
// change mark as older writers left marks (none, empty, a padded zero), and
// the goods dialog saves the older goods.

#include "families.h"

#include "masterdata/goods.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QUuid>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace DocFamilies;

namespace {
QString newName(const char *what)
{
    return QString::fromLatin1(what) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What a database is made of, in lower case: "table.column" and "index name".
QSet<QString> shapeOf(TADOConnection &conn)
{
    QSet<QString> out;
    const bool sqlite = conn.IsSqlite();
    TSqlRows cols = conn.Query(sqlite ? u"SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                                        " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'"_s
                                      : u"SELECT table_name, column_name FROM information_schema.columns"
                                        " WHERE table_schema = current_schema()"_s);
    while (cols.next())
        out.insert(cols.value(0).toString().toLower() + u'.' + cols.value(1).toString().toLower());
    TSqlRows idx = conn.Query(sqlite ? u"SELECT name FROM sqlite_master WHERE type = 'index'"
                                       " AND name NOT LIKE 'sqlite_%'"_s
                                     : u"SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()"_s);
    while (idx.next())
        out.insert(u"index "_s + idx.value(0).toString().toLower());
    return out;
}

// An odd row of oddrows.sql and what the upgrade leaves of it (null: NULL).
struct TKept {
    const char *query;
    QVariant after;
    bool sqliteOnly = false;
};

const QList<TKept> &keptRows()
{
    static const QList<TKept> rows{
        // Dates that are none are kept as they were (and logged).
        {"SELECT dtime FROM wwl_main WHERE bm = 'HP0002'", u"2024-02-30 08:00:00"_s},
        {"SELECT M_JiaoH FROM M_ZhShChJH_Main WHERE M_XH = '1'", u"2026/02/30"_s},
        {"SELECT M_SHL FROM M_ZhShChJH_Main WHERE M_XH = '1'", u"10"_s},
        {"SELECT rq FROM wwl_lld_top WHERE jhbh = 'DH23020001'", u"2026-02-30"_s},
        {"SELECT zt FROM wwl_lld_top WHERE jhbh = 'DH23020001'", u"Y"_s},
        {"SELECT bz FROM wwl_lld_top WHERE jhbh = 'DH23020001'", u"旧订单"_s},
        // Marks as older writers left them.
        {"SELECT RowVer FROM wwl_main WHERE bm = 'HP0003'", QVariant()},
        {"SELECT RowVer FROM wwl_main WHERE bm = 'HP0004'", u""_s},
        {"SELECT RowVer FROM wwl_main WHERE bm = 'HP0005'", u" 0"_s},
        {"SELECT RowVer FROM wwl_lld_top WHERE jhbh = 'DH23030001'", QVariant()},
        {"SELECT RowVer FROM wwl_lld_top WHERE jhbh = 'DH23030002'", u""_s},
        {"SELECT RowVer FROM wwl_lld_top WHERE jhbh = 'DH23030003'", u" 0"_s},
        // Texts in number columns: a readable one is the number now, an
        // empty one NULL, the rest kept as it was.
        {"SELECT InPrice FROM wwl_main WHERE bm = 'HP0001'", u"abc"_s, true},
        {"SELECT OutPrice FROM wwl_main WHERE bm = 'HP0001'", u"12"_s, true},
        {"SELECT Price FROM wwl_main WHERE bm = 'HP0001'", u"1234.5"_s, true},
        {"SELECT DepotUp FROM wwl_main WHERE bm = 'HP0001'", QVariant(), true},
        {"SELECT DepotDown FROM wwl_main WHERE bm = 'HP0001'", u"78"_s, true},
        {"SELECT shl FROM wwl_lld_main WHERE jhbh = 'DH23020001'", u"5"_s, true},
        {"SELECT jj FROM wwl_lld_main WHERE jhbh = 'DH23020001'", QVariant(), true},
    };
    return rows;
}

// The odd rows the fixture holds: those a read finds before the upgrade.
QList<TKept> heldRows(TADOConnection &conn)
{
    QList<TKept> out;
    for (const TKept &k : keptRows()) {
        if (k.sqliteOnly && !conn.IsSqlite())
            continue;
        try {
            TSqlRows q = conn.Query(QString::fromUtf8(k.query));
            if (q.next())
                out << k;
        } catch (const TDbError &) {
            // a column this schema had not
        }
    }
    return out;
}

QString shown(const QVariant &v)
{
    return v.isNull() ? u"NULL"_s : u'"' + v.toString() + u'"';
}

// The change marks a family's document is given before it is opened, in turn.
const QList<QVariant> &oddMarks()
{
    static const QList<QVariant> marks{QVariant(), u""_s, u" 0"_s};
    return marks;
}
} // namespace

class TestEverySchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fixturesAreThere();
    void upgradesAndSaves_data();
    void upgradesAndSaves();

private:
    QSet<QString> m_current;   // the shape of a database made by this program
};

void TestEverySchema::initTestCase()
{
    TTestProgram p;
    TADOConnection conn(newName("current"), p.DatabaseFile());
    m_current = shapeOf(conn);
    QVERIFY(m_current.size() > 1000);
}

// One fixture for each release whose schema differs from the one before
// it, this release's among them; the script says whether they are all there
// and up to date.
void TestEverySchema::fixturesAreThere()
{
    const QString dir = QFINDTESTDATA("fixtures/schemas");
    QVERIFY(!dir.isEmpty());
    const QStringList files = QDir(dir).entryList({u"*.sql"_s}, QDir::Files, QDir::Name);
    for (const QString &release : {u"-a1f56b2.sql"_s, u"-f5c207f.sql"_s, u"this-release.sql"_s})
        QVERIFY2(!files.filter(release).isEmpty(), qPrintable(release + u": "_s + files.join(u' ')));
    QVERIFY2(files.size() >= 8, qPrintable(files.join(u' ')));
}

void TestEverySchema::upgradesAndSaves_data()
{
    QTest::addColumn<QString>("file");
    const QString dir = QFINDTESTDATA("fixtures/schemas");
    for (const QString &f : QDir(dir).entryList({u"*.sql"_s}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f.chopped(4))) << QDir(dir).filePath(f);
}

void TestEverySchema::upgradesAndSaves()
{
    QFETCH(QString, file);
    QElapsedTimer clock;
    clock.start();
    TMessageRecorder rec;
    QList<TKept> held;
    QString notice;
    // The older database as its program left it, then this program's start on it.
    TFixture f(
        true,
        [&](TTestProgram &p) {
            if (!TestDb::Postgres()) {
                QFile empty(p.DatabaseFile());
                QVERIFY(empty.open(QIODevice::WriteOnly));   // an empty file is an empty SQLite database
            }
            TestDb::LoadOlderDatabase(p.DatabaseFile(), file);
            {
                TADOConnection older(newName("older"), p.DatabaseFile());
                held = heldRows(older);
            }
            Schema::EnsureDatabase(p.DatabaseFile(), newName("start"), &notice);
        },
        false);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY2(notice.isEmpty(), qPrintable(notice));
    const qint64 upgraded = clock.elapsed();

    // Current: every table, column and index of the schema files, the checks, the stamp.
    TADOConnection conn(newName("after"), f.Program().DatabaseFile());
    const QSet<QString> shape = shapeOf(conn);
    QStringList missing = QStringList((m_current - shape).values());
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", ")));
    // No table and no index but this schema's (those of earlier releases it retires are gone).
    auto tablesAndIndexes = [](const QSet<QString> &s) {
        QSet<QString> out;
        for (const QString &e : s)
            out.insert(e.startsWith(u"index "_s) ? e : e.section(u'.', 0, 0));
        return out;
    };
    QStringList extra = QStringList((tablesAndIndexes(shape) - tablesAndIndexes(m_current)).values());
    extra.sort();
    QVERIFY2(extra.isEmpty(), qPrintable(extra.join(u", ")));
    QVERIFY(SchemaChecks::Present(conn));
    QCOMPARE(Schema::ReadMark(conn), Schema::ProgramMark());
    // A second start finds nothing to do.
    QString again;
    QVERIFY(!Schema::EnsureDatabase(f.Program().DatabaseFile(), newName("again"), &again));
    QCOMPARE(again, QString());

    // The odd rows, as the upgrade keeps them.
    QVERIFY2(held.size() >= 6, qPrintable(QString::number(held.size())));
    for (const TKept &k : std::as_const(held)) {
        const QVariant v = conn.Scalar(QString::fromUtf8(k.query));
        const bool kept = k.after.isNull() ? v.isNull() : !v.isNull() && same(v.toString(), k.after.toString());
        QVERIFY2(kept, qPrintable(QString::fromUtf8(k.query) + u": "_s + shown(v) + u", not "_s + shown(k.after)));
    }

    // Every window family opens a document and saves a line typed into it.
    int turn = 0;
    for (const TFamily &fam : Families()) {
        if (!fam.full || !fam.make || !fam.open || !fam.type || !fam.stored)
            continue;
        const QByteArray where = QByteArray(fam.name) + " on " + QFileInfo(file).fileName().toUtf8();
        f.As(Clerk);   // the maker
        const QString no = fam.make(f);
        QVERIFY2(!no.isEmpty(), where.constData());
        const QVariant mark = oddMarks().at(turn++ % oddMarks().size());
        if (!fam.key.isEmpty() && fam.key != u"id"_s)
            f.db().Execute(u"UPDATE "_s + fam.table + u" SET RowVer = :m WHERE "_s + fam.key + u" = :no"_s,
                           {{u"m"_s, mark}, {u"no"_s, no}});
        f.As(fam.second);
        TWindow *w = fam.open(f, no);
        QVERIFY2(w, where.constData());
        QVERIFY2(w->DocNo() == no, qPrintable(QString::fromUtf8(where) + u": "_s + w->DocNo()));
        rec.Clear();
        Press(w, TPress::Edit);
        QVERIFY2(w->IsEditing(), qPrintable(QString::fromUtf8(where) + u": "_s + rec.Texts().join(u" | ")));
        fam.type(w, 0, u"70"_s);
        Press(w, TPress::Save);
        QVERIFY2(!w->IsEditing(), qPrintable(QString::fromUtf8(where) + u": "_s + rec.Texts().join(u" | ")));
        QVERIFY2(same(fam.stored(f, no, 0), u"70"_s),
                 qPrintable(QString::fromUtf8(where) + u": "_s + fam.stored(f, no, 0)));
        for (const QString &t : rec.Texts())
            QVERIFY2(t == fam.savedText || !t.contains(u"不成功"_s), qPrintable(QString::fromUtf8(where) + u": "_s + t));
        f.Close(w);
    }
    QVERIFY(turn >= 10);

    // The goods list's dialog saves the older goods: their odd prices, their
    // day that is none, their marks as older writers left them.
    int goods = 0;
    for (const QString &code : {u"HP0001"_s, u"HP0002"_s, u"HP0003"_s, u"HP0004"_s, u"HP0005"_s}) {
        if (f.db().Scalar(u"SELECT count(*) FROM wwl_main WHERE bm = :b"_s, {{u"b"_s, code}}).toInt() == 0)
            continue;
        const QVariant dtime = f.db().Scalar(u"SELECT dtime FROM wwl_main WHERE bm = :b"_s, {{u"b"_s, code}});
        Goods::TSave s;
        s.mode = Goods::TMode::Edit;
        s.code = code;
        s.mark = f.Mark(u"wwl_main"_s, u"bm"_s, code);
        s.values = {{u"mcxh"_s, u"改过的"_s}, {u"gg"_s, u"M3"_s}, {u"leibie"_s, u"五金"_s}, {u"CDW"_s, u"个"_s},
                    {u"Hdw"_s, u"1"_s}, {u"dw"_s, u"个"_s}, {u"InPrice"_s, u"6"_s}};
        const TMdResult r = Goods::SaveGoods(s);
        QVERIFY2(r.IsOk(), qPrintable(code + u": "_s + r.text));
        QCOMPARE(f.db().Scalar(u"SELECT mcxh FROM wwl_main WHERE bm = :b"_s, {{u"b"_s, code}}).toString(), u"改过的"_s);
        QCOMPARE(f.db().Scalar(u"SELECT InPrice FROM wwl_main WHERE bm = :b"_s, {{u"b"_s, code}}).toDouble(), 6.0);
        const QVariant dtimeAfter = f.db().Scalar(u"SELECT dtime FROM wwl_main WHERE bm = :b"_s, {{u"b"_s, code}});
        QCOMPARE(dtimeAfter.isNull(), dtime.isNull());   // kept, the day that is none too
        QCOMPARE(dtimeAfter.toString(), dtime.toString());
        ++goods;
    }
    QVERIFY(goods >= 2);
    qInfo("%s: upgraded in %lld ms (%lld odd rows kept), a save in %d families and of %d goods in %lld ms",
          qPrintable(QFileInfo(file).fileName()), upgraded, qint64(held.size()), turn, goods,
          clock.elapsed() - upgraded);
}

QTEST_MAIN(TestEverySchema)
#include "tst_everyschema.moc"
