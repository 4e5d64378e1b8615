// Every writer of the program against a row another user changed since it
// was read: one table, on the database of the run (SQLite, and PostgreSQL as
// the _pg run). Each writer reads a row (a window shows a document, a dialog
// a goods record, a change set its rows, a delete asks its question), another
// workstation then changes the row through its own claim, and the writer
// writes: it is refused in the program's words and nothing is written.
//
// Then, by construction, over what the program registers and what the table
// ran: every statement that changes or removes rows of a table that keeps a
// change mark moves or compares the mark itself, or stands in a transaction
// that claimed that table first (unless it is on the short list below, each
// with its reason); every named statement of the application server that
// writes such a table claims it; every provider that writes such a table
// refuses a change sent without the mark it was read with; the data clear's
// statements, which remove whole tables, stand on the list.

#include "families.h"

#include "providers.h"
#include "statementinput.h"

#include "core/answerbox.h"
#include "facilities/backoffice/backofficegoods.h"
#include "facilities/gate/gateforms.h"
#include "masterdata/basicdata.h"
#include "masterdata/goods.h"
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/provider.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridpaste.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "purchasing/engine/postingengine.h"
#include "dataclear.h"
#include "yearend.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <atomic>
#include <map>

using namespace Qt::StringLiterals;
using namespace DocFamilies;

namespace {

// ---------------------------------------------------------------- what ran

// Every statement the program gave a connection while the table ran, in order.
struct TRan {
    const TADOConnection *conn;
    quint64 transaction;
    QString sql;
};
QMutex g_ranMutex;
QList<TRan> g_ran;
// Noted while a row's writer works (its read, the other user's change and
// its write): not what the test's fixture seeds.
std::atomic<bool> g_noting{false};

void noteRan(const TADOConnection &conn, const QString &sql, quint64 transaction)
{
    if (!g_noting.load())
        return;
    QMutexLocker lock(&g_ranMutex);
    g_ran.append({&conn, transaction, sql});
}

struct TNoting {
    TNoting() { g_noting = true; }
    ~TNoting() { g_noting = false; }
};
// What the test itself writes meanwhile (rights it gives) is no writer's.
struct TNotNoting {
    const bool was = g_noting.exchange(false);
    ~TNotNoting() { g_noting = was; }
};

// ---------------------------------------------------------------- the other workstation

// Another user's change of a stored row: claimed from the mark stored now,
// on a connection of its own, as that user's writer would.
QString otherChanges(TFixture &f, const QString &table, const QString &key, const QVariant &no,
                     const QStringList &sets = {}, const QVariantMap &values = {})
{
    TADOConnection other(u"another workstation"_s, f.Program().DatabaseFile());
    TTransaction t(other);
    const QString stored = RowMark::Stored(other, table, key, no);
    const QString next = RowMark::Next(stored, u"MG003"_s, u"李四"_s);
    QVariantMap p = values;
    p.insert(u"no"_s, no);
    if (RowMark::ClaimWhere(other, table, key + u" = :no"_s, p, stored, next, sets) != 1)
        return {};
    t.Commit();
    return next;
}

// ---------------------------------------------------------------- the writers

// One writer of the table: it reads (read), another user changes what it
// read (meanwhile), it writes (write, answering what it said), and tables is
// what its write would change.
struct TWriter {
    QString name;
    QStringList tables;
    std::function<void(TFixture &, QVariantMap &)> read;
    std::function<QString(TFixture &, QVariantMap &)> meanwhile;   // the other's mark (empty: failed)
    std::function<QString(TFixture &, QVariantMap &)> write;
    // What the writer says, from the other's mark.
    std::function<QString(const QString &)> said;
};

QString docChanged(const QString &mark) { return RowMark::DocChangedText(mark); }
QString listChanged(const QString &) { return RowMark::ListChangedText(); }

// A stored receipt, through the posting engine.
TSaveResult receipt(TFixture &f, const QString &goods, double price, TReadMark read = std::nullopt,
                    const QString &docNo = {})
{
    TSaveRequest r;
    r.kind = TPurchaseDocKind::Receipt;
    r.action = docNo.isEmpty() ? EngineAdd : EngineEdit;
    r.docNo = docNo;
    r.readMark = read;
    r.byCode = Clerk.code;
    r.byName = Clerk.name;
    TChangeSet header;
    if (docNo.isEmpty())
        header.changes << TChange{TChange::Insert,
                                  {{u"rq"_s, QDate::currentDate().toString(Qt::ISODate)}, {u"user_name_bh"_s, Clerk.code}},
                                  {},
                                  {}};
    else
        header.changes << TChange{TChange::Modify, {{u"jhbh"_s, docNo}, {u"bz"_s, u"改"_s}}, {{u"jhbh"_s, docNo}},
                                  {u"bz"_s}};
    r.header = header;
    if (docNo.isEmpty()) {
        TChangeSet lines;
        lines.changes << TChange{TChange::Insert,
                                 {{u"DNo"_s, u"1"_s}, {u"bm"_s, goods}, {u"shl"_s, 5}, {u"jj"_s, price}, {u"jj2"_s, 4},
                                  {u"jj3"_s, 3.5}, {u"zk"_s, 0}},
                                 {},
                                 {}};
        r.lines = lines;
    }
    return PostSave(f.db(), r);
}

// The goods dialog's save of goods code with the mark it read.
QString goodsDialogSaves(const QString &code, const QString &mark)
{
    Goods::TSave s;
    s.mode = Goods::TMode::Edit;
    s.code = code;
    s.mark = mark;
    s.values = {{u"mcxh"_s, u"我改的"_s}, {u"gg"_s, u"M3"_s}, {u"leibie"_s, u"五金"_s}, {u"CDW"_s, u"个"_s},
                {u"Hdw"_s, u"1"_s}, {u"dw"_s, u"个"_s}, {u"InPrice"_s, u"6"_s}};
    const TMdResult r = Goods::SaveGoods(s);
    return r.IsOk() ? QString() : r.text;
}

QString goodsMark(TFixture &f, const QString &code)
{
    return f.Mark(u"wwl_main"_s, u"bm"_s, code);
}

// The document families' windows: the second clerk edits the stored document
// while another user saves it; her save is refused with who and when.
TWriter windowSave(const TFamily &fam)
{
    TWriter w{u"window save: "_s + QLatin1String(fam.name), fam.tables};
    w.read = [&fam](TFixture &f, QVariantMap &c) {
        const QString no = fam.make(f);
        f.As(fam.second);
        TWindow *win = fam.open(f, no);
        Press(win, TPress::Edit);
        QVERIFY(win->IsEditing());
        fam.type(win, 0, u"60"_s);
        c.insert(u"no"_s, no);
        c.insert(u"window"_s, QVariant::fromValue(static_cast<QObject *>(win)));
    };
    w.meanwhile = [&fam](TFixture &f, QVariantMap &c) {
        return otherChanges(f, fam.table, fam.key, c.value(u"no"_s));
    };
    w.write = [](TFixture &, QVariantMap &c) {
        TMessageRecorder rec;
        auto *win = qobject_cast<TWindow *>(c.value(u"window"_s).value<QObject *>());
        Press(win, TPress::Save);
        if (!win->IsEditing())
            return u"<saved>"_s;
        return rec.Texts().join(u" | "_s);
    };
    w.said = docChanged;
    return w;
}

// Which families stand for the window saves: one of each window class and
// each of the application server's document methods.
const QStringList WindowFamilies{u"receipt"_s,      u"plan"_s,          u"lending"_s,
                                 u"stocktake"_s,    u"increase adjustment"_s, u"consumables requisition"_s,
                                 u"requisition"_s,  u"purchase order"_s, u"production order"_s,
                                 u"dormitory utilities"_s, u"gate pass"_s};

std::vector<TWriter> writers()
{
    std::vector<TWriter> out;
    for (const QString &name : WindowFamilies)
        if (const TFamily *fam = family(name))
            out.push_back(windowSave(*fam));

    // The weekly plan's lines pasted into its grid, then saved.
    {
        TWriter w{u"grid paste: weekly plan"_s, {u"M_ZhShChJH_TOP"_s, u"M_ZhShChJH_Main"_s}};
        w.read = [](TFixture &f, QVariantMap &c) {
            const TFamily &fam = *family(u"weekly plan"_s);
            const QString no = fam.make(f);
            f.As(fam.second);
            auto *win = static_cast<TM_ZhShChJH *>(fam.open(f, no));
            Press(win, TPress::Edit);
            QVERIFY(win->IsEditing());
            QVERIFY(GridPaste::EnterText(win->DBGridEh1, 0, win->DBGridEh1->ColumnByField(u"M_SHL"_s), u"６０"_s));
            c.insert(u"no"_s, no);
            c.insert(u"window"_s, QVariant::fromValue(static_cast<QObject *>(win)));
        };
        w.meanwhile = [](TFixture &f, QVariantMap &c) {
            return otherChanges(f, u"M_ZhShChJH_TOP"_s, u"Top_NO"_s, c.value(u"no"_s));
        };
        w.write = windowSave(*family(u"weekly plan"_s)).write;
        w.said = docChanged;
        out.push_back(w);
    }

    // The goods dialog.
    out.push_back({u"master-data dialog: goods"_s, {u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, goodsMark(f, u"G1"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"wwl_main"_s, u"bm"_s, u"G1"_s, {u"gg = '他改的'"_s});
                   },
                   [](TFixture &, QVariantMap &c) { return goodsDialogSaves(u"G1"_s, c.value(u"mark"_s).toString()); },
                   listChanged});

    // The back-office goods dialog's edit (the server's HQHuoPin).
    out.push_back({u"server method: back-office goods"_s, {u"H_Main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, f.Mark(u"H_Main"_s, u"BM"_s, u"HQ00001"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"H_Main"_s, u"BM"_s, u"HQ00001"_s, {u"gg = '他改的'"_s});
                   },
                   [](TFixture &, QVariantMap &c) {
                       const TSaveResult r = BackOfficeGoods::Call(
                           BackOfficeGoods::Edit, u"HQ00001"_s,
                           {{u"mcxh"_s, u"籼米"_s}, {u"gg"_s, u"25kg"_s}, {u"dw"_s, u"包"_s}, {u"SHL"_s, u"0"_s},
                            {RowMark::Column, c.value(u"mark"_s)}});
                       return r ? QString() : r.Said();
                   },
                   listChanged});

    // A basic-data list's edit (the warehouses').
    out.push_back({u"master-data list: warehouse"_s, {u"wwl_ck"_s, u"wwl_leibie"_s, u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) {
                       f.db().Execute(u"insert into wwl_ck(ckid,ck) values(1900,'待改仓')"_s);
                       c.insert(u"mark"_s, f.Mark(u"wwl_ck"_s, u"ckid"_s, u"1900"_s));
                   },
                   [](TFixture &f, QVariantMap &) { return otherChanges(f, u"wwl_ck"_s, u"ckid"_s, 1900); },
                   [](TFixture &, QVariantMap &c) {
                       TBasicDataSave s;
                       s.mode = TBasicDataMode::Edit;
                       s.originalId = 1900;
                       s.startName = u"待改仓"_s;
                       s.mark = c.value(u"mark"_s).toString();
                       s.values = {{u"ck"_s, u"改名仓"_s}};
                       const TMdResult r = SaveBasicData(BasicData::Warehouses, s, [] { return true; });
                       return r.IsOk() ? QString() : r.text;
                   },
                   listChanged});

    // A delete that takes dependent rows: a warehouse and its goods, one of them changed since the question.
    out.push_back({u"delete with dependent rows: warehouse"_s, {u"wwl_ck"_s, u"wwl_leibie"_s, u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) {
                       f.db().Execute(u"insert into wwl_ck(ckid,ck) values(1901,'废弃仓')"_s);
                       f.db().Execute(u"insert into wwl_main(bm,mcxh,ck) values('GX1','旧货','废弃仓')"_s);
                       c.insert(u"mark"_s, f.Mark(u"wwl_ck"_s, u"ckid"_s, u"1901"_s));
                       // The question counts the goods with their marks.
                       const TDependents seen = ReadDependents(BasicData::Warehouses, u"废弃仓"_s);
                       QCOMPARE(seen.value(u"wwl_main"_s).keys(), QStringList{u"GX1"_s});
                       c.insert(u"seen"_s, seen.value(u"wwl_main"_s).value(u"GX1"_s));
                   },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"wwl_main"_s, u"bm"_s, u"GX1"_s, {u"gg = '他改的'"_s});
                   },
                   [](TFixture &, QVariantMap &c) {
                       // The goods as the question counted them (their marks then).
                       TDependents seen;
                       seen.insert(u"wwl_leibie"_s, {});
                       seen[u"wwl_main"_s].insert(u"GX1"_s, c.value(u"seen"_s).toString());
                       const TMdResult r = DeleteBasicData(BasicData::Warehouses, 1901, u"废弃仓"_s, QString(),
                                                           c.value(u"mark"_s).toString(), &seen);
                       return r.IsOk() ? QString() : r.text;
                   },
                   [](const QString &) { return DependentsChangedText(); }});

    // A change set through the goods provider.
    out.push_back({u"apply: goods provider"_s, {u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, goodsMark(f, u"G1"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"wwl_main"_s, u"bm"_s, u"G1"_s, {u"gg = '他改的'"_s});
                   },
                   [](TFixture &, QVariantMap &c) {
                       TChangeSet delta;
                       delta.fields = {u"bm"_s, u"mcxh"_s, RowMark::Column};
                       delta.changes << TChange{TChange::Modify,
                                                {{u"bm"_s, u"G1"_s}, {u"mcxh"_s, u"我改的"_s}},
                                                {{u"bm"_s, u"G1"_s}, {RowMark::Column, c.value(u"mark"_s)}},
                                                {u"mcxh"_s}};
                       fm_data->EnsureServer();
                       const TApplyResult r = fm_data->RemoteProvider(u"DPWLEngGL"_s)->ApplyUpdates(delta, 0);
                       return r.errorCount == 0 ? QString() : r.messages.value(0);
                   },
                   listChanged});

    // The goods batch update.
    out.push_back({u"batch update: goods"_s, {u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, goodsMark(f, u"G1"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"wwl_main"_s, u"bm"_s, u"G1"_s, {u"gg = '他改的'"_s});
                   },
                   [](TFixture &, QVariantMap &c) {
                       TClientDataSet cd;
                       const GoodsBatch::TOutcome out = GoodsBatch::UpdateColumn(cd, {u"G1"_s}, u"mcxh"_s, u"我改的"_s,
                                                                                 {c.value(u"mark"_s).toString()});
                       return out.kind == GoodsBatch::TOutcome::Done ? QString()
                              : out.box.text.isEmpty()               ? out.label
                                                                     : out.box.text;
                   },
                   listChanged});

    // The posting engine's price writeback, then the goods dialog that read the goods before.
    out.push_back({u"the engine's writeback: goods"_s, {u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, goodsMark(f, u"G1"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       const TSaveResult r = receipt(f, u"G1"_s, 7.5);
                       return r.IsDone() ? goodsMark(f, u"G1"_s) : QString();
                   },
                   [](TFixture &, QVariantMap &c) { return goodsDialogSaves(u"G1"_s, c.value(u"mark"_s).toString()); },
                   listChanged});

    // The year-end carry-over, then the goods dialog that read the goods before.
    out.push_back({u"year-end: goods"_s, {u"wwl_main"_s},
                   [](TFixture &f, QVariantMap &c) { c.insert(u"mark"_s, goodsMark(f, u"G1"_s)); },
                   [](TFixture &f, QVariantMap &) {
                       if (!receipt(f, u"G1"_s, 1).IsDone())
                           return QString();
                       YearEndCarryOver(f.db(), QDate::currentDate());
                       return goodsMark(f, u"G1"_s);
                   },
                   [](TFixture &, QVariantMap &c) { return goodsDialogSaves(u"G1"_s, c.value(u"mark"_s).toString()); },
                   listChanged});

    // The gate's delete of a vehicle entry: a pass edited between the question and the confirm.
    out.push_back({u"the gate's delete: vehicle entry"_s, {u"B_CheLiangJinChuGuanLi"_s, u"B_Fandxingtiao"_s},
                   [](TFixture &f, QVariantMap &c) {
                       f.db().Execute(u"insert into B_CheLiangJinChuGuanLi (BB_NO, rqtime, B_Name, B_ChePaiHao, F_YeWu, "
                                      "B_jbr) values (17, '2024-05-15 08:00:00', '123', '粤B 123', '送货', '张三')"_s);
                       f.db().Execute(u"insert into B_Fandxingtiao (B_NO, BB_NO, RQ, ChePai, bumen, zt, zf, F_Tong, jbr)"
                                      " values ('BH24050001', 17, '2024-05-15', '粤B 123', '行政部', 'N', 'N', 'N', '张三')"_s);
                       {
                           const TNotNoting mine;
                           GrantRights(f.db(), u"MA-539"_s, {u"8011"_s, u"8009"_s}, u"YYYYYYYYYY"_s);
                       }
                       f.As({u"MA-539"_s, u"保安队长"_s});
                       // The check goes with the entry's mark, as the window sends it.
                       const QVariantMap read{
                           {RowMark::Column, f.Mark(u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s, u"17"_s)}};
                       QVariantList args{u"8011"_s, u"delete"_s, u"17"_s, read, true, QString(), QString(), QString()};
                       fm_data->CallServer(GateForms::Method, args);
                       QCOMPARE(args.value(7).toString(), u"1"_s);
                       c.insert(u"passes"_s, args.value(8));
                   },
                   [](TFixture &f, QVariantMap &) {
                       return otherChanges(f, u"B_Fandxingtiao"_s, u"B_NO"_s, u"BH24050001"_s, {u"bz = '他改的'"_s});
                   },
                   [](TFixture &f, QVariantMap &c) {
                       QVariantMap values{{u"Passes"_s, c.value(u"passes"_s)},
                                          {RowMark::Column, f.Mark(u"B_CheLiangJinChuGuanLi"_s, u"BB_NO"_s, u"17"_s)}};
                       QVariantList args{u"8011"_s, u"delete"_s, u"17"_s, values, false, QString(), QString(), QString()};
                       fm_data->CallServer(GateForms::Method, args);
                       return args.value(5).toString().isEmpty() ? args.value(6).toString() : QString();
                   },
                   [](const QString &) { return u"该车辆的放行单已被其他用户修改，请刷新后再删除。"_s; }});
    return out;
}

// ---------------------------------------------------------------- what counts as a write

// The table a statement changes or removes rows of (empty: none).
QString writtenTable(const QString &sql)
{
    static const QRegularExpression write(
        uR"re(^\s*(?:WITH\b.*?\)\s*)?(?:UPDATE|DELETE\s+FROM)\s+"?([A-Za-z_][A-Za-z0-9_]*)"?)re"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = write.match(sql);
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// Whether the statement compares the mark (a claim) or moves it itself.
bool claims(const QString &sql)
{
    static const QRegularExpression moves(uR"(\bRowVer\s*=\s*(?!\s*'0'))"_s, QRegularExpression::CaseInsensitiveOption);
    return sql.contains(QStringLiteral(ZUVO_ROWMARK_STORED), Qt::CaseInsensitive) || moves.match(sql).hasMatch();
}

// The short list: writes of a marked table that neither compare nor move the
// mark nor follow a claim of their transaction, each with its reason.
struct TException {
    const char *table;      // lower case; "*" any
    const char *fragment;   // a piece of the statement that tells it
    const char *reason;
};
constexpr TException Exceptions[] = {
    {"*", " SET Falt", "a source's completion flag follows what later documents take of it: the take is checked by "
                       "the source's mark and its lines' taken quantities, and is no change of the source itself"},
    {"*", " SET Falt2", "the same flag of a plan, kept by the orders"},
    {"*", "where rq<:next", "the year-end removes the documents it counted up to the cut-off day: a window that holds "
                             "one is refused at its next action as the document is gone"},
};

// The supervisor's data clear removes every row of the tables ticked: a
// window that holds one of them is refused at its next action as the row is gone.
bool isClear(const QString &sql)
{
    static const QSet<QString> statements = [] {
        QSet<QString> out;
        for (const TClearKind &k : ClearKinds())
            for (const QString &s : ClearStatements(k))
                out.insert(s.simplified().toLower());
        return out;
    }();
    return statements.contains(sql.simplified().toLower());
}

const TException *exceptionFor(const QString &table, const QString &sql)
{
    for (const TException &e : Exceptions)
        if ((qstrcmp(e.table, "*") == 0 || table == QLatin1String(e.table))
            && sql.contains(QLatin1String(e.fragment), Qt::CaseInsensitive))
            return &e;
    return nullptr;
}

// The tables that keep a change mark, as the database of the run holds them.
QSet<QString> markedTables(TADOConnection &db)
{
    QSet<QString> out;
    TSqlRows q = db.Query(db.IsSqlite()
                              ? u"SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'"
                                " AND lower(p.name) = 'rowver'"_s
                              : u"SELECT table_name FROM information_schema.columns WHERE table_schema = current_schema()"
                                " AND lower(column_name) = 'rowver'"_s);
    while (q.next())
        out.insert(q.value(0).toString().toLower());
    return out;
}

} // namespace

class TestEveryWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedNothingWritten_data();
    void refusedNothingWritten();
    // by construction
    void everyWriteOfTheTableClaims();
    void everyServerStatementClaims();
    void everyProviderRefusesWithoutTheMark();
    void registeredWritersOnTheList();
    void classifierReadsStatements();
};

void TestEveryWriter::initTestCase()
{
    TADOConnection::SetAnyStatementHook(noteRan);
}

void TestEveryWriter::cleanupTestCase()
{
    TADOConnection::SetAnyStatementHook({});
}

void TestEveryWriter::refusedNothingWritten_data()
{
    QTest::addColumn<int>("writer");
    const std::vector<TWriter> all = writers();
    for (int i = 0; i < int(all.size()); ++i)
        QTest::addRow("%s", qPrintable(all[size_t(i)].name)) << i;
}

void TestEveryWriter::refusedNothingWritten()
{
    QFETCH(int, writer);
    const TWriter w = writers()[size_t(writer)];
    TMessageRecorder rec;
    TFixture f;
    if (QTest::currentTestFailed())
        return;
    f.db().Execute(u"insert into wwl_user (bm, name, pass, Flat) values ('MA-539', '保安队长', 'pw', 'N'),"
                   " ('MG003', '李四', 'pw', 'N')"_s);
    const TNoting noting;
    QVariantMap c;
    w.read(f, c);
    if (QTest::currentTestFailed())
        return;
    const QString other = w.meanwhile(f, c);
    QVERIFY2(!other.isEmpty(), "the other user's change was not made");
    const QString before = f.Dump(w.tables);
    rec.Clear();
    const QString said = w.write(f, c);
    QCOMPARE(said, w.said(other));
    QCOMPARE(f.Dump(w.tables), before);
}

// Every statement the table's writers ran that changes or removes rows of a
// marked table compares or moves the mark itself, or its transaction claimed
// that table before it; else it stands on the short list.
void TestEveryWriter::everyWriteOfTheTableClaims()
{
    TFixture f;
    const QSet<QString> marked = markedTables(f.db());
    QVERIFY(marked.contains(u"wwl_main"_s) && marked.contains(u"p_cgd_top"_s));
    QList<TRan> ran;
    {
        QMutexLocker lock(&g_ranMutex);
        ran = g_ran;
    }
    QVERIFY(ran.size() > 100);
    std::map<std::pair<const TADOConnection *, quint64>, QSet<QString>> claimed;
    QStringList unclaimed;
    QSet<QString> seen;
    for (const TRan &r : std::as_const(ran)) {
        const QString table = writtenTable(r.sql);
        if (table.isEmpty() || !marked.contains(table))
            continue;
        const auto tx = std::make_pair(r.conn, r.transaction);
        if (claims(r.sql)) {
            if (r.transaction != 0)
                claimed[tx].insert(table);
            continue;
        }
        if (r.transaction != 0 && claimed[tx].contains(table))
            continue;
        if (exceptionFor(table, r.sql) || isClear(r.sql))
            continue;
        const QString text = r.sql.simplified();
        if (!seen.contains(text)) {
            seen.insert(text);
            unclaimed << text;
        }
    }
    QVERIFY2(unclaimed.isEmpty(), qPrintable(unclaimed.join(u"\n"_s)));
}

// Every named statement of the application server that changes or removes
// rows of a marked table claims the row (the server makes :next and refuses
// it sent without :read).
void TestEveryWriter::everyServerStatementClaims()
{
    TFixture f;
    const QSet<QString> marked = markedTables(f.db());
    QStringList without;
    int checked = 0;
    for (const TServerProvider &p : ServerProviders::All())
        for (const TStatementDef *s : ServerProviders::Statements(p.def.name)) {
            if (s->typed || !StatementInput::Writes(*s))
                continue;
            const QString table = writtenTable(s->sql);
            if (table.isEmpty() || !marked.contains(table))
                continue;
            ++checked;
            if (!StatementInput::Claims(*s))
                without << p.def.name + u'.' + s->name + u": "_s + s->sql;
        }
    QVERIFY(checked > 0);
    QVERIFY2(without.isEmpty(), qPrintable(without.join(u"\n"_s)));
}

// Every provider whose change sets change or remove rows of a marked table
// refuses a change sent without the mark it was read with (or with NULL for
// it) in the program's words, and a change sent with a mark another user has
// moved since; nothing is written.
void TestEveryWriter::everyProviderRefusesWithoutTheMark()
{
    TFixture f;
    const QSet<QString> marked = markedTables(f.db());
    int checked = 0;
    for (const TServerProvider &p : ServerProviders::All()) {
        if (p.def.tableName.isEmpty() || !marked.contains(p.def.tableName.toLower()) || p.columns.isEmpty()
            || !(p.def.allowModify || p.def.allowDelete))
            continue;
        ++checked;
        const QString key = p.def.keyFields.value(0);
        QVERIFY2(!key.isEmpty(), qPrintable(p.def.name));
        for (const QVariant &sent : {QVariant(), QVariant(QMetaType::fromType<QString>())}) {
            TChange c;
            c.kind = p.def.allowModify ? TChange::Modify : TChange::Delete;
            c.original = {{key, u"<any>"_s}};
            if (sent.isValid())
                c.original.insert(RowMark::Column, sent);
            if (c.kind == TChange::Modify) {
                c.values = c.original;
                c.values.insert(p.columns.first(), u"1"_s);
                c.changed = {p.columns.first()};
            }
            TChangeSet cs;
            cs.fields = c.original.keys();
            cs.changes << c;
            const TApplyResult r = TLocalProvider::ApplyOn(f.db(), p.def, cs, 0);
            QVERIFY2(r.errorCount == 1, qPrintable(p.def.name));
            QCOMPARE(r.messages.value(0), RowMark::NoMarkText());
        }
    }
    QVERIFY(checked > 0);
}

// The statements the program keeps registered outside the server (the data
// clear's) that change a marked table stand on the short list.
void TestEveryWriter::registeredWritersOnTheList()
{
    TFixture f;
    const QSet<QString> marked = markedTables(f.db());
    int checked = 0;
    for (const TClearKind &k : ClearKinds())
        for (const QString &sql : ClearStatements(k)) {
            const QString table = writtenTable(sql);
            if (table.isEmpty() || !marked.contains(table))
                continue;
            ++checked;
            QVERIFY2(claims(sql) || isClear(sql) || exceptionFor(table, sql), qPrintable(sql));
        }
    QVERIFY(checked > 0);
}

// The enumeration's own reading of a statement.
void TestEveryWriter::classifierReadsStatements()
{
    QVERIFY(writtenTable(u"delete from wwl_main"_s) == u"wwl_main"_s);
    QVERIFY(writtenTable(u"WITH a AS MATERIALIZED (SELECT 1) UPDATE wwl_lld_main SET JHSHL = 1"_s) == u"wwl_lld_main"_s);
    QVERIFY(writtenTable(u"select * from wwl_main"_s).isEmpty());
    QVERIFY(claims(u"update x set a = 1, RowVer = :next where b = 2"_s));
    QVERIFY(claims(u"update x set a = 1 where b = 2 and " ZUVO_ROWMARK_CLAIM_WHERE ""_s));
    QVERIFY(!claims(u"update x set a = 1 where b = 2"_s));
}

QTEST_MAIN(TestEveryWriter)
#include "tst_everywriter.moc"
