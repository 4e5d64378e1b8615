// Every writer of the program against a row another user changed since it
// was read: one table, on the database of the run (SQLite, and PostgreSQL as
// the _pg run). Each writer reads a row (a window shows a document, a dialog
// a goods record, a change set its rows, a delete asks its question), another
// workstation then changes the row through its own claim, and the writer
// writes: it is refused in the program's words and nothing is written.
//
// Then, by construction, over what the program registers and what the table
// ran, as the statement watch reads each statement (support/statementwatch.h:
// the database names what a statement writes): every statement that changes
// or removes rows of a table that keeps a change mark moves or compares the
// mark itself, or stands in a transaction that claimed that table first
// (unless it is an exception: a table and its exact columns set, with its
// reason); every named statement of the application server that writes such
// a table claims it; every provider that writes such a table refuses a change
// sent without the mark it was read with; the data clear's statements, which
// remove whole tables, stand among the statements that remove whole
// documents. And the watch itself: a writer without its claim fails the
// suite it runs in.

#include "families.h"
#include "statementwatch.h"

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
#include "platform/dataset/writers.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridpaste.h"
#include "production/M_ZhouShengChangJiHua.h"
#include "purchasing/engine/postingengine.h"
#include "dataclear.h"
#include "yearend.h"

#include <QMutex>
#include <QProcess>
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
    StatementWatch::Note(conn, sql, transaction);   // the whole suite's watch sees them too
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
    // The writer as the program declares it (platform/dataset/writers.h);
    // empty: a case of no one declaration (the families' window saves).
    QString declared = {};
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

// A document action of the second clerk's window on a document another
// user changed since the window read it: refused with who and when, nothing
// written. 弃审 acts on the document audited first.
TWriter documentAction(const TFamily &fam, TPress action, const char *verb)
{
    TWriter w{QString::fromUtf8(verb) + u": "_s + QLatin1String(fam.name), fam.tables};
    // The purchase chain and the server's purchase documents delete only a void document.
    static const QStringList deleteVoid{u"receipt"_s, u"return"_s, u"order"_s, u"plan"_s, u"inquiry"_s,
                                        u"requisition"_s, u"purchase order"_s};
    w.read = [&fam, action](TFixture &f, QVariantMap &c) {
        const QString no = fam.make(f);
        const bool voidFirst = action == TPress::Delete && deleteVoid.contains(QLatin1String(fam.name));
        if (action == TPress::Unaudit || voidFirst) {
            f.As(Supervisor);
            TWindow *a = fam.open(f, no);
            TMessageRecorder yes;
            yes.Answer(QMessageBox::Yes);
            yes.Answer(QMessageBox::Yes);
            Press(a, voidFirst ? TPress::Void : TPress::Audit);
            f.Close(a);
        }
        f.As(fam.second);
        TWindow *win = fam.open(f, no);
        QCOMPARE(win->DocNo(), no);
        c.insert(u"no"_s, no);
        c.insert(u"window"_s, QVariant::fromValue(static_cast<QObject *>(win)));
    };
    w.meanwhile = [&fam](TFixture &f, QVariantMap &c) {
        return otherChanges(f, fam.table, fam.key, c.value(u"no"_s));
    };
    w.write = [action](TFixture &, QVariantMap &c) {
        TMessageRecorder rec;
        rec.Answer(QMessageBox::Yes);
        rec.Answer(QMessageBox::Yes);
        auto *win = qobject_cast<TWindow *>(c.value(u"window"_s).value<QObject *>());
        Press(win, action);
        return rec.Texts().value(rec.Texts().size() - 1, u"<nothing said>"_s);
    };
    w.said = docChanged;
    w.declared = u"document actions: 审核, 弃审, 作废, 删除"_s;
    return w;
}

std::vector<TWriter> writers()
{
    std::vector<TWriter> out;
    for (const TFamily &fam : Families())
        if (fam.voids)
            for (const auto &[action, verb] : {std::pair{TPress::Audit, "审核"}, std::pair{TPress::Unaudit, "弃审"},
                                               std::pair{TPress::Void, "作废"}, std::pair{TPress::Delete, "删除"}})
                out.push_back(documentAction(fam, action, verb));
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

    // A generator run takes the fuel delivery a clerk opened: her save is refused.
    out.push_back({u"the generator run: fuel delivery"_s, {u"WFaDianJiaYou"_s},
                   [](TFixture &f, QVariantMap &c) {
                       {
                           const TNotNoting mine;
                           GrantRights(f.db(), u"MA-539"_s, {u"801701"_s, u"8017"_s}, u"YYYYYYYYYY"_s);
                       }
                       f.As({u"MA-539"_s, u"保安队长"_s});
                       QVariantList args{u"801701"_s, u"save"_s, QString(),
                                         QVariantMap{{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, u"200"_s}},
                                         false, QString(), QString(), QString()};
                       fm_data->CallServer(GateForms::Method, args);
                       const QString key = args.value(5).toString();
                       QVERIFY2(!key.isEmpty(), qPrintable(args.value(6).toString()));
                       c.insert(u"key"_s, key);
                       c.insert(u"mark"_s, f.Mark(u"WFaDianJiaYou"_s, u"TOPID"_s, key));
                   },
                   [](TFixture &f, QVariantMap &c) {
                       QVariantList args{u"8017"_s, u"save"_s, QString(), QVariantMap{{u"JX"_s, u"380KW"_s}},
                                         false, QString(), QString(), QString()};
                       fm_data->CallServer(GateForms::Method, args);
                       return args.value(5).toString().isEmpty()
                                  ? QString()
                                  : f.Mark(u"WFaDianJiaYou"_s, u"TOPID"_s, c.value(u"key"_s).toString());
                   },
                   [](TFixture &, QVariantMap &c) {
                       QVariantList args{u"801701"_s, u"save"_s, c.value(u"key"_s).toString(),
                                         QVariantMap{{u"LeiXing"_s, u"D1"_s}, {u"DJ"_s, u"7.5"_s}, {u"SHL"_s, u"180"_s},
                                                     {RowMark::Column, c.value(u"mark"_s)}},
                                         false, QString(), QString(), QString()};
                       fm_data->CallServer(GateForms::Method, args);
                       return args.value(5).toString().isEmpty()
                                  ? TSaveResult::FromWire(args.value(6).toString()).Said()
                                  : QString();
                   },
                   docChanged});

    // The writers as the program declares them.
    static const QHash<QString, QString> declaredAs{
        {u"master-data dialog: goods"_s, u"master-data dialog: goods"_s},
        {u"server method: back-office goods"_s, u"server method: back-office goods"_s},
        {u"master-data list: warehouse"_s, u"master-data list: basic data"_s},
        {u"delete with dependent rows: warehouse"_s, u"delete with dependent rows: basic data"_s},
        {u"apply: goods provider"_s, u"apply: a provider's change set"_s},
        {u"batch update: goods"_s, u"batch update: goods"_s},
        {u"the engine's writeback: goods"_s, u"the engine's price writeback"_s},
        {u"year-end: goods"_s, u"year-end: goods"_s},
        {u"the gate's delete: vehicle entry"_s, u"the gate's delete: vehicle entry"_s},
        {u"the generator run: fuel delivery"_s, u"the generator run: fuel delivery"_s},
    };
    for (TWriter &w : out)
        if (w.declared.isEmpty())
            w.declared = declaredAs.value(w.name);
    return out;
}

// ---------------------------------------------------------------- what counts as a write

// Whether the statement writes (sets or removes rows of) a marked table, as the watch reads it.
bool writesMarked(const QString &sql, const QSet<QString> &marked)
{
    for (const StatementWatch::TWrite &w : StatementWatch::WritesOf(sql))
        if (marked.contains(w.table) && (!w.sets.isEmpty() || w.removes))
            return true;
    return false;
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
    void watchReadsStatements_data();
    void watchReadsStatements();
    void writerWithoutClaimFailsTheSuite_data();
    void writerWithoutClaimFailsTheSuite();
    void aWriterOfTheTest();
};

void TestEveryWriter::initTestCase()
{
    TADOConnection::SetAnyStatementHook(noteRan);
}

void TestEveryWriter::cleanupTestCase()
{
    StatementWatch::Resume();
}

void TestEveryWriter::refusedNothingWritten_data()
{
    QTest::addColumn<int>("writer");
    // Every writer the program declares, by its cases (a declared writer
    // without one is a row that fails with its name); then the cases of no
    // one declaration.
    const std::vector<TWriter> all = writers();
    for (const Writers::TWriter &d : Writers::All()) {
        bool any = false;
        for (int i = 0; i < int(all.size()); ++i)
            if (all[size_t(i)].declared == d.name) {
                QTest::addRow("%s ▸ %s", qPrintable(d.name), qPrintable(all[size_t(i)].name)) << i;
                any = true;
            }
        if (!any)
            QTest::addRow("%s ▸ (no case)", qPrintable(d.name)) << -1;
    }
    QStringList declared;
    for (const Writers::TWriter &d : Writers::All())
        declared << d.name;
    for (int i = 0; i < int(all.size()); ++i)
        if (!declared.contains(all[size_t(i)].declared))
            QTest::addRow("%s", qPrintable(all[size_t(i)].name)) << i;
}

void TestEveryWriter::refusedNothingWritten()
{
    QFETCH(int, writer);
    QVERIFY2(writer >= 0, "a writer the program declares has no case here");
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
        QSet<QString> none;
        QSet<QString> &held = r.transaction != 0 ? claimed[std::make_pair(r.conn, r.transaction)] : none;
        for (const QString &failed : StatementWatch::Judge(r.sql, held))
            if (!seen.contains(failed)) {
                seen.insert(failed);
                unclaimed << failed;
            }
        if (r.transaction != 0)
            for (const StatementWatch::TWrite &w : StatementWatch::WritesOf(r.sql))
                if (marked.contains(w.table) && (w.movesMark || w.readsMark))
                    held.insert(w.table);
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
            if (s->typed || !StatementInput::Writes(*s) || !writesMarked(s->sql, marked))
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
            if (!writesMarked(sql, marked))
                continue;
            ++checked;
            const QStringList failed = StatementWatch::Judge(sql);
            QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u"\n"_s)));
        }
    QVERIFY(checked > 0);
}

// The watch's reading of a statement: every form that writes a marked table
// is seen (UPDATE, DELETE, an upsert, an insert that replaces rows, through a
// WITH), whatever its text says; a claim compares or moves the mark; the
// exceptions are a table with its exact columns set, never a piece of text.
void TestEveryWriter::watchReadsStatements_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("claimed");   // the tables its transaction claimed before it
    QTest::addColumn<bool>("sound");
    const QStringList none;
    QTest::newRow("a delete") << u"delete from wwl_main where bm = :b"_s << none << false;
    QTest::newRow("an update through WITH")
        << u"WITH a AS MATERIALIZED (SELECT 1) UPDATE wwl_main SET mcxh = 1"_s << none << false;
    QTest::newRow("an upsert") << u"INSERT INTO wwl_main (bm, mcxh) VALUES (:b, :m) ON CONFLICT (bm) DO UPDATE SET "
                                  "mcxh = excluded.mcxh"_s
                               << none << false;
    QTest::newRow("a replace") << u"REPLACE INTO wwl_main (bm, mcxh) VALUES (:b, :m)"_s << none << false;
    QTest::newRow("an insert or replace") << u"INSERT OR REPLACE INTO wwl_main (bm, mcxh) VALUES (:b, :m)"_s << none
                                          << false;
    QTest::newRow("a plain insert") << u"INSERT INTO wwl_main (bm, mcxh) VALUES (:b, :m)"_s << none << true;
    QTest::newRow("a read") << u"select * from wwl_main"_s << none << true;
    QTest::newRow("an unmarked table") << u"update wwl_lld_main set JHSHL = 1"_s << none << true;
    QTest::newRow("moves the mark") << u"update wwl_main set mcxh = 1, RowVer = :next where bm = :b"_s << none << true;
    QTest::newRow("compares the mark")
        << u"update wwl_main set mcxh = 1 where bm = :b and " ZUVO_ROWMARK_CLAIM_WHERE ""_s << none << true;
    QTest::newRow("after its transaction's claim") << u"update wwl_main set mcxh = 1 where bm = :b"_s
                                                   << QStringList{u"wwl_main"_s} << true;
    QTest::newRow("after another table's claim") << u"update wwl_main set mcxh = 1 where bm = :b"_s
                                                 << QStringList{u"wwl_ck"_s} << false;
    QTest::newRow("an exception, exactly") << u"UPDATE wwl_lld_top SET Falt = 'T' WHERE jhbh = :src"_s << none << true;
    QTest::newRow("an exception's columns and one more")
        << u"UPDATE wwl_lld_top SET Falt = 'T', bz = 'x' WHERE jhbh = :src"_s << none << false;
    QTest::newRow("an exception's words in a text") << u"UPDATE wwl_main SET bz = ' SET Falt' WHERE bm = :b"_s << none
                                                    << false;
    QTest::newRow("an exception's column of another table") << u"UPDATE wwl_lld_top SET Falt2 = 'T'"_s << none << false;
    QTest::newRow("the login reader's password upgrade")
        << u"UPDATE wwl_user SET pass = $1 WHERE bm = $2 AND pass = $3"_s << none << true;
    QTest::newRow("the users' table past the password") << u"UPDATE wwl_user SET pass = $1, name = $2 WHERE bm = $3"_s
                                                        << none << false;
    QTest::newRow("a delete of the year-end") << YearEndDeletes().constLast() << none << true;
    QTest::newRow("the year-end's delete of another day")
        << QString(YearEndDeletes().constLast()).replace(u"rq<:next"_s, u"rq<=:next"_s) << none << false;
}

void TestEveryWriter::watchReadsStatements()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, claimed);
    QFETCH(bool, sound);
    QVERIFY(StatementWatch::Installed());
    bool unread = true;
    StatementWatch::WritesOf(sql, &unread);
    QVERIFY2(!unread, qPrintable(sql));
    const QStringList failed = StatementWatch::Judge(sql, QSet<QString>(claimed.cbegin(), claimed.cend()));
    QVERIFY2(failed.isEmpty() == sound, qPrintable(failed.join(u"\n"_s)));
}

// A writer the program would run without its claim (here one the test makes,
// in a transaction of the program's connection) fails the suite it runs in,
// by name, whatever its own tests say: run as a suite of its own (this one,
// started again for it alone).
void TestEveryWriter::writerWithoutClaimFailsTheSuite_data()
{
    QTest::addColumn<bool>("claims");
    QTest::newRow("without its claim") << false;
    QTest::newRow("with its claim") << true;
}

void TestEveryWriter::writerWithoutClaimFailsTheSuite()
{
    QFETCH(bool, claims);
    QProcess suite;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"ZUVO_WATCH_WRITER"_s, claims ? u"claims"_s : u"bare"_s);
    suite.setProcessEnvironment(env);
    suite.start(QCoreApplication::applicationFilePath(), {u"aWriterOfTheTest"_s});
    QVERIFY(suite.waitForFinished(300000));
    const QString said = QString::fromUtf8(suite.readAllStandardError() + suite.readAllStandardOutput());
    if (claims) {
        QVERIFY2(suite.exitCode() == 0, qPrintable(said));
        QVERIFY2(!said.contains(u"statement watch"_s), qPrintable(said));
        return;
    }
    QVERIFY2(suite.exitCode() == 1, qPrintable(said));
    QVERIFY2(said.contains(u"the statement watch found 1 write(s)"_s), qPrintable(said));
    QVERIFY2(said.contains(u"wwl_main (sets mcxh) without its claim: UPDATE wwl_main SET mcxh = '看门'"_s), qPrintable(said));
}

// The writer the suite above starts this one for (nothing without it).
void TestEveryWriter::aWriterOfTheTest()
{
    const QByteArray how = qgetenv("ZUVO_WATCH_WRITER");
    if (how.isEmpty())
        QSKIP("run by writerWithoutClaimFailsTheSuite");
    TFixture f;
    TTransaction t(f.db());
    if (how == "claims")
        QCOMPARE(RowMark::ClaimWhere(f.db(), u"wwl_main"_s, u"bm = :bm"_s, {{u"bm"_s, u"G1"_s}}, RowMark::Unchanged,
                                     RowMark::Next(RowMark::Unchanged, u"MG003"_s, u"李四"_s), {u"mcxh = '看门'"_s}),
                 1);
    else
        f.db().Execute(u"UPDATE wwl_main SET mcxh = '看门' WHERE bm = 'G1'"_s);
    t.Commit();
}

QTEST_MAIN(TestEveryWriter)
#include "tst_everywriter.moc"
