// Goods: the HP codes and checks of the add and edit dialogs, the owner rule,
// the list's search statements with hostile text, its tree, and the company
// profile.

#include "core/reportbridge.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "masterdata/company.h"
#include "masterdata/goods.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wgs_jchzl.h"
#include "masterdata/wmain_wl.h"
#include "mdtestutil.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QDate>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QtTest>

using namespace MdTest;
using namespace Qt::StringLiterals;

namespace {
// The yyMM part of a new goods code, for example 2405 for May 2024. The expected codes follow
// today's date because SaveGoods numbers by the current month.
QString thisMonth()
{
    return QDate::currentDate().toString(u"yyMM"_s);
}

// A save that passes every check as it stands, so a test can change one value and know that this
// value alone causes the result. Callers switch mode and set code to turn it into an edit.
Goods::TSave addSave(const QString &name = u"螺丝"_s)
{
    Goods::TSave s;
    s.mode = Goods::TMode::Add;
    s.values = {{u"mcxh"_s, name}, {u"gg"_s, u"M3"_s}, {u"leibie"_s, u"紧固件"_s}, {u"dw"_s, u"个"_s},
                {u"CDW"_s, u"个"_s}, {u"Hdw"_s, u"1"_s}, {u"InPrice"_s, u"1.5"_s}};
    // Only the day of this time is expected in dtime of the stored row: addDrawsCodes looks for
    // 2024-05-15.
    s.openTime = u"2024-05-15 08:00:00"_s;
    return s;
}

// Four goods in three categories, each there for an edge case. HP24050002 has its creator in lower
// case, HP24050003 has a quote in its name and another creator, and HP24050004 has a NULL gg. The
// searches count on startnu 10, 20, 5, 0 and InPrice 1.5, 2, 0.5, 100, so changing a value here
// changes expected lists further down.
void seedGoods(TTestProgram &p)
{
    p.Seed({u"insert into wwl_leibie(leibid,leibie) values(1000,'A'),(1001,'B'),(1002,'C')"_s,
            u"insert into wwl_main(bm,mcxh,gg,dw,CDW,leibie,startnu,InPrice,user_name_bh) values"
            "('HP24050001','螺丝','M3','个','个','A',10,1.5,'MG002'),"
            "('HP24050002','螺母','M4','个','个','A',20,2,'mg002'),"
            "('HP24050003','O''Ring','20mm','个','个','B',5,0.5,'MG003'),"
            "('HP24050004','板材',NULL,'张','张','C',0,100,'MG003')"_s});
}

// Runs a search statement and returns the bm values sorted, so the search tests compare which
// goods were found and not their order. Order is checked in listsInCodeOrder, which reads the rows
// itself for that reason.
QStringList codes(const QString &sql, const QVariantMap &params)
{
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, sql, params);
    QStringList l;
    for (const TRow &r : rs.rows)
        l << r.value(rs.fields.indexOf(u"bm"_s)).toString();
    l.sort();
    return l;
}
} // namespace

// Qt Test calls each private slot in turn, and a slot with a _data twin once per row of that twin.
// Slots that touch the database or a window open their own TMdProgram, so no goods carry over
// between them. It is declared ahead of the windows, which makes it outlive them.
class TestGoods : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ add and edit

    void addDrawsCodes()
    {
        // No goods are seeded here, so the first code drawn ends in 0001 and the second, saved
        // after it, in 0002. SaveGoods writes the drawn code back into the TSave it is given.
        TMdProgram p;
        Goods::TSave a = addSave();
        QVERIFY(Goods::SaveGoods(a).IsOk());
        QCOMPARE(a.code, u"HP"_s + thisMonth() + u"0001"_s);
        Goods::TSave b = addSave(u"螺母"_s);
        QVERIFY(Goods::SaveGoods(b).IsOk());
        QCOMPARE(b.code, u"HP"_s + thisMonth() + u"0002"_s);
        // The columns are joined into one string to check them in a single comparison. A NULL in
        // any of them would make the whole result NULL, so this also proves that each one was
        // filled.
        QCOMPARE(Scalar(u"select startnu || '|' || leibID || '|' || HPZTai || '|' || dtime || '|' || user_name_bh "
                        "|| '|' || InPrice from wwl_main where bm = :bm"_s,
                        {{u"bm"_s, a.code}})
                     .toString(),
                 u"0|1|Y|2024-05-15|MG002|1.5"_s);
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log where caidan = '货品资料增加' and jl = '保存 &S'"_s), 2);
    }

    // Each row names the one field to blank and the exact refusal expected. Add and edit have
    // separate wordings, with a space after 请填写 only in add, and they differ in the unit they
    // check here: dw for add, CDW for edit.
    void refusals_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("add no name") << false << u"mcxh"_s << u"请填写 货品名称,谢谢"_s;
        QTest::newRow("add no specText") << false << u"gg"_s << u"请填写 货品规格,谢谢"_s;
        QTest::newRow("add no category") << false << u"leibie"_s << u"请选择 货品类别,谢谢"_s;
        QTest::newRow("add no unit") << false << u"dw"_s << u"请填写 单位,谢谢"_s;
        QTest::newRow("edit no name") << true << u"mcxh"_s << u"请填写货品名称,谢谢"_s;
        QTest::newRow("edit no specText") << true << u"gg"_s << u"请填写货品规格,谢谢"_s;
        QTest::newRow("edit no base unit") << true << u"CDW"_s << u"请填写基本单位,谢谢"_s;
    }

    void refusals()
    {
        QFETCH(bool, edit);
        QFETCH(QString, field);
        QFETCH(QString, message);
        TMdProgram p;
        seedGoods(p);
        // The whole table is kept as text, so a refused save that still added or changed a row
        // would show up in the last comparison.
        const QString before = Dump(u"wwl_main"_s);
        Goods::TSave s = addSave();
        if (edit) {
            s.mode = Goods::TMode::Edit;
            s.code = u"HP24050001"_s;
        }
        // Two blanks instead of an empty string: a value made only of spaces has to count as
        // missing.
        s.values[field] = u"  "_s;
        const TMdResult r = Goods::SaveGoods(s);
        QCOMPARE(r.kind, TMdResult::Refused);
        QCOMPARE(r.text, message);
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }

    // An edit replaces the values from the dialog but leaves creator, entry date and audit mark as
    // they were. The user is MG003 and the goods belong to MG002, yet the save succeeds: SaveGoods
    // does not apply the owner rule, so its callers have to ask GoodsAccess first.
    void editKeepsCodeCreatorAndAudit()
    {
        TMdProgram p(u"MG003"_s);
        seedGoods(p);
        // The date differs from the openTime of addSave, so an edit that wrote openTime into dtime
        // would be noticed.
        p.Exec(u"update wwl_main set HPZTai = 'Y', dtime = '2024-01-02'"_s);
        Goods::TSave s = addSave(u"螺丝钉"_s);
        s.mode = Goods::TMode::Edit;
        s.code = u"HP24050001"_s;
        QVERIFY(Goods::SaveGoods(s).IsOk());
        QCOMPARE(Scalar(u"select mcxh || '|' || user_name_bh || '|' || dtime || '|' || HPZTai || '|' || leibID "
                        "from wwl_main where bm = 'HP24050001'"_s)
                     .toString(),
                 u"螺丝钉|MG002|2024-01-02|Y|1"_s);
        // The edit time comes from the moment of the save, so only its presence can be checked.
        QVERIFY(!Scalar(u"select EditTime from wwl_main where bm = 'HP24050001'"_s).toString().isEmpty());
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log where caidan = '货品资料修改' and jhbh = 'HP24050001'"_s), 1);
    }

    void copyNameToSpec()
    {
        // Name and specification are joined by one backslash. Without a specification the
        // backslash stays at the end; without a name the specification comes back unchanged, with
        // no separator.
        QCOMPARE(Goods::CopyNameToSpec(u"螺丝"_s, u"M3"_s), u"螺丝\\M3"_s);
        QCOMPARE(Goods::CopyNameToSpec(u"螺丝"_s, QString()), u"螺丝\\"_s);
        QCOMPARE(Goods::CopyNameToSpec(QString(), u"M3"_s), u"M3"_s);
    }

    void addDialog()
    {
        TMdProgram p;
        seedGoods(p);
        Grant(p, u"MG002"_s, 2000);
        TMessageRecorder msgs;
        Twlmain list;
        list.show();
        Twladd dlg(&list);
        dlg.show();
        // The code box shows a placeholder text, since the code is drawn at the save and not when
        // the dialog opens.
        QCOMPARE(dlg.Box(u"bm"_s)->text(), u"自动编号"_s);
        QCOMPARE(dlg.ComboBoxLeiBie->count(), 3);
        // Typed keys pass the box filters.
        QTest::keyClicks(dlg.Box(u"bm2"_s), u"a-b(1)# x"_s);
        // The filter drops the # and the space and keeps letters, digits, the hyphen and the
        // brackets. The test types with keyClicks because setText would not go through a validator
        // or key handler.
        QCOMPARE(dlg.Box(u"bm2"_s)->text(), u"a-b(1)x"_s);
        QTest::keyClicks(dlg.Box(u"InPrice"_s), u"1,5"_s);
        // The comma is dropped and not read as a decimal point, so 1,5 becomes 15. The same 15 is
        // expected in the stored row below.
        QCOMPARE(dlg.Box(u"InPrice"_s)->text(), u"15"_s);
        dlg.Box(u"mcxh"_s)->setText(u"垫片"_s);
        dlg.Box(u"gg"_s)->setText(u"M5"_s);
        dlg.BtnCopyModelClick();
        QCOMPARE(dlg.Box(u"gg"_s)->text(), u"垫片\\M5"_s);
        dlg.ComboBoxLeiBie->setCurrentIndex(0);
        // The units are still empty, so this save is refused. The dialog keeps its contents, and
        // the second click saves the same entries once the units are filled in.
        dlg.BitBtn1Click();
        QCOMPARE(msgs.Texts(), QStringList{u"请填写 单位,谢谢"_s});
        dlg.Box(u"dw"_s)->setText(u"片"_s);
        dlg.Box(u"CDW"_s)->setText(u"片"_s);
        msgs.Clear();
        // The question after a successful save is whether to add another goods. The answer has to
        // be set before the click, because the question comes up inside BitBtn1Click.
        msgs.Answer(QMessageBox::No);
        dlg.BitBtn1Click();
        QCOMPARE(msgs.Texts(), QStringList{u"保存成功!,你还要继续添加吗？"_s});
        // Numbers start afresh each month. The seeded codes carry 2405 and so do not count towards
        // this month's first number.
        const QString code = u"HP"_s + thisMonth() + u"0001"_s;
        QCOMPARE(Scalar(u"select gg || bm2 || InPrice from wwl_main where bm = :bm"_s, {{u"bm"_s, code}}).toString(),
                 u"垫片\\M5a-b(1)x15"_s);
        // The list was refreshed and stands on the new goods.
        QCOMPARE(list.Query()->AsString(u"bm"_s), code);
    }

    // ------------------------------------------------------------ owner rule

    void ownerRule_data()
    {
        // The expected access travels as an int, which spares the enum a metatype registration for
        // the data table.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("access");
        QTest::newRow("supervisor") << u"MG417"_s << u"HP24050003"_s << int(Goods::TAccess::Supervisor);
        QTest::newRow("creator") << u"MG002"_s << u"HP24050001"_s << int(Goods::TAccess::Creator);
        QTest::newRow("someone else") << u"MG002"_s << u"HP24050003"_s << int(Goods::TAccess::NotCreator);
        // HP24050002 is stored under mg002 while the user is MG002. This gets a value of its own,
        // apart from both Creator and NotCreator.
        QTest::newRow("stored in other case") << u"MG002"_s << u"HP24050002"_s << int(Goods::TAccess::CaseDiffers);
        // Pasted into the statement, this text would match every goods. As a plain value it
        // matches none, and a code that is not found counts as NotCreator, so the answer for
        // unknown goods is a refusal.
        QTest::newRow("hostile code") << u"MG002"_s << u"x' or '1'='1"_s << int(Goods::TAccess::NotCreator);
    }

    void ownerRule()
    {
        QFETCH(QString, user);
        QFETCH(QString, code);
        QFETCH(int, access);
        TMdProgram p(user);
        seedGoods(p);
        QCOMPARE(int(Goods::GoodsAccess(code)), access);
    }

    // The two refusals differ only in the <> before 条信息, which shows that the stored creator
    // matched except for its case.
    void ownerTexts()
    {
        QCOMPARE(Goods::RefuseText(true, Goods::TAccess::NotCreator, u"HP1"_s, u"螺丝"_s, u"M3"_s),
                 u"没权力修改:编号为 HP1, 名称为 螺丝, 规格为 M3, 这条信息"_s);
        QCOMPARE(Goods::RefuseText(false, Goods::TAccess::CaseDiffers, u"HP1"_s, u"螺丝"_s, u"M3"_s),
                 u"没权力删除:编号为 HP1, 名称为 螺丝, 规格为 M3, 这<>条信息"_s);
        QCOMPARE(Goods::ConfirmDeleteText(u"HP1"_s, u"螺丝"_s, u"M3"_s),
                 u"确认要删除HP1, 名称为 螺丝, 规格为 M3, 这条信息吗？一旦删除将无法恢复。"_s);
    }

    // The list asks the owner rule before it asks for confirmation: for goods of MG003 the refusal
    // is the only message. For the user's own goods the question comes up, and as no answer was
    // set here, the recorder's default lets the deletion go ahead.
    void listDelete()
    {
        TMdProgram p;
        seedGoods(p);
        Grant(p, u"MG002"_s, 2000);
        TMessageRecorder msgs;
        Twlmain w;
        w.show();
        QVERIFY(w.Query()->Locate(u"bm"_s, u"HP24050003"_s));
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{u"没权力删除:编号为 HP24050003, 名称为 O'Ring, 规格为 20mm, 这条信息"_s});
        QVERIFY(w.Query()->Locate(u"bm"_s, u"HP24050001"_s));
        msgs.Clear();
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{u"确认要删除HP24050001, 名称为 螺丝, 规格为 M3, 这条信息吗？一旦删除将无法恢复。"_s});
        QCOMPARE(Count(u"select count(*) from wwl_main"_s), 3);
        QCOMPARE(Count(u"select count(*) from wwl_xtrj_log where jl = '删除货品 &D' and jhbh = 'HP24050001'"_s), 1);
        // The grid has to be reloaded after the deletion; the count in the table alone would not
        // show a stale row.
        QCOMPARE(w.DBGridEh1->RowCount(), 3);
    }

    void listEditThroughDialog()
    {
        TMdProgram p;
        seedGoods(p);
        Grant(p, u"MG002"_s, 2000);
        TMessageRecorder msgs;
        Twlmain w;
        w.show();
        QVERIFY(w.Query()->Locate(u"bm"_s, u"HP24050001"_s));
        bool dialogSeen = false;
        // The handler has to be in place before BtnEditClick, which does not return until the
        // modal dialog is closed. A failed QCOMPARE inside it leaves only the lambda, not the
        // test.
        WhenModal<Twledit>([&](Twledit *dlg) {
            dialogSeen = true;
            QCOMPARE(dlg->Box(u"bm"_s)->text(), u"HP24050001"_s);
            QCOMPARE(dlg->ComboBoxLeiBie->currentText(), u"A"_s);
            dlg->Box(u"mcxh"_s)->setText(u"十字螺丝"_s);
            dlg->BitBtn1Click();
        });
        w.BtnEditClick();
        // Without this flag the test could pass with no dialog opened, as the checks inside the
        // handler would never have run.
        QVERIFY(dialogSeen);
        // The question names the goods as they were before the edit, so it shows 螺丝 although the
        // saved name is 十字螺丝.
        QCOMPARE(msgs.Texts(), (QStringList{u"确认要修改HP24050001, 名称为 螺丝, 规格为 M3, 这条信息吗？"_s, u"保存成功"_s}));
        QCOMPARE(Scalar(u"select mcxh from wwl_main where bm = 'HP24050001'"_s).toString(), u"十字螺丝"_s);
        QCOMPARE(w.Query()->AsString(u"mcxh"_s), u"十字螺丝"_s);
    }

    // ------------------------------------------------------------ searches

    void conditionSearch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        auto row = [](const char *name, const QString &field, TMatchOp op, const QString &text, const QStringList &e) {
            QTest::newRow(name) << field << int(op) << text << e;
        };
        const QString g1 = u"HP24050001"_s, g2 = u"HP24050002"_s, g3 = u"HP24050003"_s, g4 = u"HP24050004"_s;
        row("equal", u"mcxh"_s, TMatchOp::Equal, u"螺丝"_s, {g1});
        row("not equal", u"leibie"_s, TMatchOp::NotEqual, u"A"_s, {g3, g4});
        // The comparison has to be numeric. As text, 10 and 20 both sort before 5 and neither
        // goods would be found.
        row("greater number", u"startnu"_s, TMatchOp::Greater, u"5"_s, {g1, g2});
        row("greater or equal", u"startnu"_s, TMatchOp::GreaterEqual, u"5"_s, {g1, g2, g3});
        // Prices 1.5 and 0.5 lie below 2, while the price of exactly 2 appears only in the next
        // row. Compared as text, 100 would sort before 2 and wrongly bring in HP24050004.
        row("less", u"inprice"_s, TMatchOp::Less, u"2"_s, {g1, g3});
        row("less or equal", u"inprice"_s, TMatchOp::LessEqual, u"2"_s, {g1, g2, g3});
        row("starts", u"mcxh"_s, TMatchOp::StartsWith, u"螺"_s, {g1, g2});
        row("not starts", u"mcxh"_s, TMatchOp::NotStartsWith, u"螺"_s, {g3, g4});
        row("ends", u"gg"_s, TMatchOp::EndsWith, u"mm"_s, {g3});
        // HP24050004 is absent although it does not end in mm: its gg is NULL, and a negated match
        // on NULL is not true in SQL. It is therefore in neither this result nor the one above.
        row("not ends", u"gg"_s, TMatchOp::NotEndsWith, u"mm"_s, {g1, g2});
        row("contains quote", u"mcxh"_s, TMatchOp::Contains, u"O'R"_s, {g3});
        row("not contains", u"mcxh"_s, TMatchOp::NotContains, u"螺"_s, {g3, g4});
        row("injection", u"mcxh"_s, TMatchOp::Equal, u"x' or '1'='1"_s, {});
    }

    void conditionSearch()
    {
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TMdProgram p;
        seedGoods(p);
        QString sql;
        QVariantMap params;
        QVERIFY(Goods::ConditionSearchSql(field, TMatchOp(op), text, sql, params));
        QVERIFY(!sql.contains(u'\''));   // the text travels as a parameter
        QCOMPARE(codes(sql, params), expected);
        // All four goods are still there after each search, the hostile text included.
        QCOMPARE(Count(u"select count(*) from wwl_main"_s), 4);
    }

    void searchLimitsAndRefusals()
    {
        TMdProgram p;
        seedGoods(p);
        QString sql;
        QVariantMap params;
        // An empty condition text runs nothing; a field outside the list is refused.
        QVERIFY(!Goods::ConditionSearchSql(u"mcxh"_s, TMatchOp::Contains, u"  "_s, sql, params));
        // A column name cannot be bound as a parameter and has to stand in the statement itself.
        // Checking it against the known fields is what keeps such a text out of the SQL.
        QVERIFY(!Goods::QuickSearchSql(u"mcxh) or (1=1"_s, u"x"_s, sql, params));
        QVERIFY(!Goods::ConditionSearchSql(u"HPShenHeRen"_s, TMatchOp::Equal, u"x"_s, sql, params));
        // An empty quick text lists every goods, those without a value in the field too.
        QVERIFY(Goods::QuickSearchSql(u"gg"_s, QString(), sql, params));
        // HP24050004 has no gg. A pattern matching any text would still leave it out, so an empty
        // search text must not put a condition on the field.
        QCOMPARE(codes(sql, params).size(), 4);
        // At most 50 rows.
        for (int i = 0; i < 60; ++i)
            p.Exec(u"insert into wwl_main(bm,mcxh,gg) values('X%1','件','G')"_s.arg(i));
        QVERIFY(Goods::QuickSearchSql(u"mcxh"_s, u"件"_s, sql, params));
        // All 60 new goods match, and the result stops at 50.
        QCOMPARE(codes(sql, params).size(), 50);
        QCOMPARE(TADOQuery::Fetch(fm_data->ADOMain, Goods::FirstRowsSql(), {}).rows.size(), 50);
        // A tree node lists its category without a limit; the root lists every goods.
        QCOMPARE(codes(Goods::TreeSql(u"A"_s, u"全部货品"_s, params), params).size(), 2);
        // The 4 seeded and 60 added goods make 64, past the limit of 50. codes() takes params by
        // reference, so it sees what TreeSql has written there within the same expression.
        QCOMPARE(codes(Goods::TreeSql(u"全部货品"_s, u"全部货品"_s, params), params).size(), 64);
    }

    // The goods in the order of their codes, whatever order the database keeps
    // them in (a goods edited on PostgreSQL goes to the end of its table).
    void listsInCodeOrder_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::newRow("first rows") << u"first"_s;
        QTest::newRow("all") << u"all"_s;
        QTest::newRow("tree root") << u"root"_s;
        QTest::newRow("tree node") << u"node"_s;
        QTest::newRow("quick search") << u"quick"_s;
        QTest::newRow("condition search") << u"condition"_s;
    }

    void listsInCodeOrder()
    {
        QFETCH(QString, statement);
        TMdProgram p;
        // The rows go in as 3, 1, 2, and the update may move the first code to the end, giving 3,
        // 2, 1. Neither is the order of the codes, so a statement without its own ordering would
        // fail.
        p.Seed({u"insert into wwl_main(bm,mcxh,gg,leibie) values ('HP24050003','螺丝','M5','A'),"
                "('HP24050001','螺丝','M3','A'),('HP24050002','螺丝','M4','A')"_s,
                u"update wwl_main set bz = '改过' where bm = 'HP24050001'"_s});
        // FirstRowsSql and AllSql take no parameters; for them the map stays empty.
        QString sql;
        QVariantMap params;
        if (statement == u"first"_s)
            sql = Goods::FirstRowsSql();
        else if (statement == u"all"_s)
            sql = Goods::AllSql();
        else if (statement == u"root"_s)
            sql = Goods::TreeSql(u"全部货品"_s, u"全部货品"_s, params);
        else if (statement == u"node"_s)
            sql = Goods::TreeSql(u"A"_s, u"全部货品"_s, params);
        else if (statement == u"quick"_s)
            QVERIFY(Goods::QuickSearchSql(u"mcxh"_s, u"螺"_s, sql, params));
        else
            QVERIFY(Goods::ConditionSearchSql(u"mcxh"_s, TMatchOp::Equal, u"螺丝"_s, sql, params));
        const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, sql, params);
        // The codes are collected as they arrive. The codes() helper sorts and would hide a wrong
        // order.
        QStringList listed;
        for (const TRow &r : rs.rows)
            listed << r.value(rs.fields.indexOf(u"bm"_s)).toString();
        QCOMPARE(listed, (QStringList{u"HP24050001"_s, u"HP24050002"_s, u"HP24050003"_s}));
    }

    void listTreeAndPrices()
    {
        TMdProgram p;
        seedGoods(p);
        Grant(p, u"MG002"_s, 2000);
        // Set before the window is built, so that the list opens without the price right.
        LoginState().RightJJ = u"N"_s;
        Twlmain w;
        w.show();
        QCOMPARE(w.windowTitle(), u"货品资料管理(ID.2000)"_s);
        QTreeWidgetItem *root = w.TreeView1->topLevelItem(0);
        QCOMPARE(root->text(0), u"全部货品"_s);
        QCOMPARE(root->childCount(), 3);
        // The categories stand with the highest leibid first: C with 1002, B with 1001, A with
        // 1000.
        QCOMPARE(root->child(0)->text(0), u"C"_s);
        QCOMPARE(root->child(2)->text(0), u"A"_s);
        for (const char *f : {"inprice", "outprice", "price"})
            QVERIFY(!w.DBGridEh1->ColumnShown(w.DBGridEh1->ColumnByField(QLatin1String(f))));
        QCOMPARE(w.ComboBoxQuickField->currentData().toString(), u"gg"_s);
        // A double click on a category lists its goods.
        w.TreeView1->setCurrentItem(root->child(2));
        w.TreeView1DblClick();
        QCOMPARE(w.DBGridEh1->RowCount(), 2);
        // The footer adds up the listed goods only: 10 + 20 = 30 for category A, where all four
        // goods would give 35.
        QCOMPARE(w.DBGridEh1->FooterText(w.DBGridEh1->ColumnByField(u"startnu"_s)).toDouble(), 30.0);
    }

    // ------------------------------------------------------------ two users of one program folder

    // A view-only clerk opens and closes the goods list; the next clerk, who
    // may see prices, finds 单价1–3 shown and exported. What the first one's
    // rights hid is never kept; what a clerk hides herself stays hers.
    void layoutIsItsUsersOwn()
    {
        TMdProgram p(u"MG003"_s);
        seedGoods(p);
        Grant(p, u"MG003"_s, 2000, u"YNNNNNNNNN"_s);   // view only: no prices, no export
        Grant(p, u"MG002"_s, 2000);
        const QStringList prices{u"inprice"_s, u"outprice"_s, u"price"_s};
        // Looks the column up by its field name, so the check does not depend on the position of
        // the columns.
        auto shown = [](Twlmain &w, const QString &field) {
            return w.DBGridEh1->VisibleColumns().contains(w.DBGridEh1->ColumnByField(field));
        };
        {
            LoginState().RightJJ = u"N"_s;
            LoginState().RightEXE = u"N"_s;
            Twlmain w;
            w.show();
            for (const QString &f : prices)
                QVERIFY2(!shown(w, f), qPrintable(f));
            // She hides the remark column herself.
            w.DBGridEh1->SetColumnVisible(w.DBGridEh1->ColumnByField(u"bz"_s), false);
        }
        const QString ini = p.Dir() + u"config.Ini"_s;
        // Every section is searched, as the test does not assume under which name a user's layout
        // is kept. A missing key reads as 1, so the check fails only where a price column was
        // really written as hidden.
        for (const QString &section : TIniFile(ini).ReadSections())
            for (const QString &f : prices)
                QVERIFY2(TIniFile(ini).ReadString(section, u"Columns.%1.Visible"_s.arg(f), u"1"_s) == u"1"_s,
                         qPrintable(section + u' ' + f));
        Login(u"MG002"_s);
        LoginState().RightJJ = u"Y"_s;
        LoginState().RightEXE = u"Y"_s;
        {
            Twlmain w;
            w.show();
            for (const QString &f : prices)
                QVERIFY2(shown(w, f), qPrintable(f));
            QVERIFY(shown(w, u"bz"_s));   // the other clerk's choice is hers
            const QString file = p.Dir() + u"goods.csv"_s;
            QString error;
            QVERIFY2(ExportGrid(*w.DBGridEh1, file, TExportFormat::Csv, false, error), qPrintable(error));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The first line of the CSV holds the column titles. A column left out of the export
            // would be missing from it.
            const QString head = QString::fromUtf8(f.readLine());
            for (const char *title : {"单价1", "单价2", "单价3"})
                QVERIFY2(head.contains(QString::fromUtf8(title)), qPrintable(head));
        }
        Login(u"MG003"_s);
        LoginState().RightJJ = u"N"_s;
        {
            Twlmain w;
            w.show();
            QVERIFY(!shown(w, u"bz"_s));   // ... and stays hers
        }
    }

    // A clerk without the export and print rights: 导出Excel and 打印 stay
    // enabled (refused at the click, as the list does) and say why in their
    // tips first; the click gets the list's refusal.
    void viewOnlyClerkIsToldWhy()
    {
        TMdProgram p(u"MG003"_s);
        seedGoods(p);
        Grant(p, u"MG003"_s, 2000, u"YNNNNNNNNN"_s);
        LoginState().RightEXE = u"N"_s;
        LoginState().RightPRP = u"N"_s;
        TMessageRecorder msgs;
        Twlmain w;
        w.show();
        // Export and print are ruled by the login's RightEXE and RightPRP and refuse at the click.
        // 增加 is ruled by the rights granted for the module and is disabled outright, so the two
        // kinds are checked differently.
        QVERIFY(w.BtnExcel->isEnabled());
        QCOMPARE(w.BtnExcel->toolTip(), Shell::NoRightReason(u"导出"_s));
        QCOMPARE(w.BtnPrint->toolTip(), Shell::NoRightReason(u"打印"_s));
        QCOMPARE(w.BtnAdd->toolTip(), Shell::NoRightReason(u"增加"_s));   // greyed, as the list greys it
        QVERIFY(!w.BtnAdd->isEnabled());
        w.BtnExcel->click();
        QCOMPARE(msgs.Texts(), QStringList{u"您没有这个导出权限，请联系管理员。"_s});
        // With the rights, the tips are the buttons' own again.
        LoginState().RightEXE = u"Y"_s;
        LoginState().RightPRP = u"Y"_s;
        // Run again so that the window already open takes up the changed rights; the tips are set
        // from them at this point.
        w.FormShow();
        QVERIFY(w.BtnExcel->toolTip().isEmpty());
        QVERIFY(w.BtnPrint->toolTip().isEmpty());
    }

    // 打印 of an empty goods list, by every item of its menu: the words, no
    // print job.
    void printWithNoGoods()
    {
        TMdProgram p;
        Grant(p, u"MG002"_s, 2000);
        // Counts the print jobs that reach the output. The messages alone would not show a job
        // sent in spite of them.
        int jobs = 0;
        SetReportOutputHook([&jobs](const Report::Job &) {
            ++jobs;
            return true;
        });
        TMessageRecorder msgs;
        Twlmain w;
        w.show();
        // The test rests on a new program having no goods, so this is checked before the menu
        // items are tried.
        QCOMPARE(w.DBGridEh1->RowCount(), 0);
        for (QAction *a : {w.NPrA, w.NPrB, w.NPrC, w.NPrD}) {
            msgs.Clear();
            a->trigger();
            QVERIFY2(msgs.Texts() == QStringList{Report::kNothingToPrintMsg},
                     qPrintable(a->text() + u": "_s + msgs.Texts().join(u'|')));
        }
        // The hook holds a reference to the local jobs, so an empty function takes its place
        // before the count is checked.
        SetReportOutputHook({});
        QCOMPARE(jobs, 0);
    }

    // A layout of the program's folder kept before layouts were each user's
    // own hides the price columns: its hidden columns are not the user's, so
    // they show; its widths are taken.
    void folderLayoutOfOldHidesNothing()
    {
        TMdProgram p(u"MG002"_s);
        seedGoods(p);
        Grant(p, u"MG002"_s, 2000);
        // With the price right given, a hidden price column could only come from the layout file.
        LoginState().RightJJ = u"Y"_s;
        // Written before the window exists, because the grid takes its layout from the file when
        // the list opens.
        TIniFile(p.Dir() + u"config.Ini"_s)
            .WriteSectionValues(u"Twlmain.DBGridEh1"_s, {{u"Columns.inprice.Visible"_s, u"0"_s},
                                                        {u"Columns.outprice.Visible"_s, u"0"_s},
                                                        {u"Columns.price.Visible"_s, u"0"_s},
                                                        {u"Columns.mcxh.Width"_s, u"177"_s},
                                                        {u"Columns.mcxh.Kept"_s, u"1"_s}});
        Twlmain w;
        w.show();
        const int name = w.DBGridEh1->ColumnByField(u"mcxh"_s);
        QCOMPARE(w.DBGridEh1->ColumnWidth(name), 177);
        for (const char *f : {"inprice", "outprice", "price"})
            QVERIFY2(w.DBGridEh1->ColumnShown(w.DBGridEh1->ColumnByField(QLatin1String(f))), f);
    }

    // ------------------------------------------------------------ company profile

    void companyProfile()
    {
        TMdProgram p;
        Grant(p, u"MG002"_s, 2007);
        TMessageRecorder msgs;
        {
            // A new program already has a company row, so this save has to change that row. The
            // count of 1 below would be 2 if the save had inserted another. The quote in the name
            // shows that the text reaches the table unharmed.
            Twgs w;
            w.show();
            QCOMPARE(w.DBEdit1->text(), u"示例公司"_s);
            QVERIFY(w.BitBtn1->isEnabled());
            w.DBEdit1->setText(u"宏达 O'Neil 有限公司"_s);
            w.DBEdit6->setText(u"a@b.c"_s);
            w.BitBtn1Click();
        }
        QCOMPARE(msgs.Texts(), QStringList{u"保存成功！"_s});
        QCOMPARE(Count(u"select count(*) from wwl_comp"_s), 1);
        QCOMPARE(Scalar(u"select comp || lx_email from wwl_comp"_s).toString(), u"宏达 O'Neil 有限公司a@b.c"_s);

        // With an empty table the save creates the row.
        p.Exec(u"delete from wwl_comp"_s);
        {
            // A new window is opened after the row was deleted, so it starts from an empty table
            // and the same button has to insert.
            Twgs w;
            w.show();
            w.DBEdit1->setText(u"新公司"_s);
            w.BitBtn1Click();
        }
        QCOMPARE(Scalar(u"select comp from wwl_comp"_s).toString(), u"新公司"_s);

        // Without the delete right the save stays disabled; cancel changes nothing.
        p.Exec(u"update wwl_user1 set DLP = 'N' where F_ID = '2007'"_s);
        // Opened only after the right was withdrawn, so the window finds the changed right when it
        // sets up its buttons.
        Twgs w;
        w.show();
        QVERIFY(!w.BitBtn1->isEnabled());
        w.DBEdit1->setText(u"不保存"_s);
        // The box holds a new name at this point. Reading 新公司 from the table afterwards shows that
        // cancel drops the entry and does not post it.
        w.BitBtn2Click();
        QCOMPARE(Scalar(u"select comp from wwl_comp"_s).toString(), u"新公司"_s);
    }
};

// Supplies main() with an application object, which the windows need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGoods)
#include "tst_md_goods.moc"
