// The basic-data list family: the nine lists as one table of cases (add with
// the next id, refusals, edit, delete, pick values), the warehouse and
// category cascades with a forced failure half way, and the window's flows.

#include "core/formfamilies.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "core/pickdispatch.h"
#include "masterdata/basicdata.h"
#include "masterdata/wbasicdata.h"
#include "mdtestutil.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "appserver.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace MdTest;
// Runs the basic-data lists through their save, delete and pick functions and then through their
// windows, reading the database back after each step. The list descriptors travel as pointers in
// Qt Test data columns, which is why the pointer type is declared as a metatype here. Each test
// first builds its own program folder and data module, because the helpers reach the database
// through the shared fm_data. Within a test the steps build on one another: ids, names and log
// rows left by one block are what the next block expects. Refusals and forced failures are proved
// by comparing table dumps taken before and after.
Q_DECLARE_METATYPE(const TBasicDataConsts *)

namespace {
// The boxes of a new row: the name, and every other required box with a number.
TBasicDataSave newRow(const TBasicDataConsts &list, const QString &name)
{
    // The id is left out on purpose: SaveBasicData issues it and hands it back in newId. Tests
    // that edit reuse this row and then set mode, originalId and startName themselves.
    TBasicDataSave s;
    s.mode = TBasicDataMode::Add;
    s.openTime = QStringLiteral("2024-05-15 08:00:00");
    for (const TBasicDataField &f : list.fields) {
        // The name is tested first because it can be a required box too; otherwise it would be
        // given "6.5" instead of the wanted text. Optional boxes stay absent from the values.
        if (qstrcmp(f.field, list.nameField) == 0)
            s.values.insert(QLatin1String(f.field), name);
        else if (f.requiredMsg)
            s.values.insert(QLatin1String(f.field), QStringLiteral("6.5"));
    }
    return s;
}

int rows(const TBasicDataConsts &list)
{
    // A table name cannot be a bound parameter, so it is joined in from the constant list
    // descriptor.
    return Count(QStringLiteral("select count(*) from ") + QLatin1String(list.table));
}

int logRows(const QString &action, const QString &key)
{
    // The log is keyed by the row's name rather than its id, so a rename is looked up under the
    // new name. Both values are bound, which lets names with quotes be searched as they are.
    return Count(QStringLiteral("select count(*) from wwl_xtrj_log where jl = :a and jhbh = :k"),
                 {{QStringLiteral("a"), action}, {QStringLiteral("k"), key}});
}

QString nameOf(const TBasicDataConsts &list, qint64 id)
{
    // Column and table names come from the descriptor; only the id is bound. The multi-argument
    // arg() fills all three places in one pass.
    return Scalar(QStringLiteral("select %1 from %2 where %3 = :id")
                      .arg(QLatin1String(list.nameField), QLatin1String(list.table), QLatin1String(list.idField)),
                  {{QStringLiteral("id"), id}})
        .toString();
}
} // namespace

// Every test keeps its program object in a local declared before its windows, so the windows are
// destroyed while the data module still exists. Keep that order when adding a test.
class TestBasicData : public QObject {
    Q_OBJECT

private slots:
    void listFamily_data()
    {
        // One run for each descriptor in Lists(), labelled with its class name, so a list added
        // there is covered without a change here.
        QTest::addColumn<const TBasicDataConsts *>("list");
        for (const TBasicDataConsts *l : BasicData::Lists())
            QTest::newRow(l->className) << l;
    }

    // Add, code issued, edit, delete, refusal on duplicates, for every list.
    void listFamily()
    {
        // The whole sequence shares one table: 甲 becomes 1000 and 乙 1001, then 1001 is renamed to
        // 丙 and deleted. Moving a block changes the ids and counts expected by those after it.
        QFETCH(const TBasicDataConsts *, list);
        TMdProgram p;

        // The first row of an empty table gets 1000, the next one more.
        TBasicDataSave a = newRow(*list, QStringLiteral("甲"));
        QVERIFY(SaveBasicData(*list, a).IsOk());
        // The save writes the issued id into the object it was given, so a and b must be variables
        // that outlive the call.
        QCOMPARE(a.newId.toLongLong(), 1000);
        TBasicDataSave b = newRow(*list, QStringLiteral("乙"));
        QVERIFY(SaveBasicData(*list, b).IsOk());
        QCOMPARE(b.newId.toLongLong(), 1001);
        QCOMPARE(nameOf(*list, 1001), QStringLiteral("乙"));
        QCOMPARE(logRows(BasicDataCaptions::Add, QStringLiteral("乙")), 1);
        // This lookup has no action filter and relies on the add being the only log row for 乙 so
        // far. The later edit that keeps the name can log 乙 again, so the check belongs before it.
        QCOMPARE(Scalar(QStringLiteral("select caidan from wwl_xtrj_log where jhbh = '乙'")).toString(),
                 QString::fromUtf8(list->title));

        // An empty name: its box, nothing written.
        const QString before = Dump(QLatin1String(list->table));
        // Blanks alone count as empty. The other required boxes hold 6.5, so only the name can be
        // refused, and the expected text is taken from the second field of the descriptor: a list
        // must keep its name box in that position.
        TBasicDataSave empty = newRow(*list, QStringLiteral("   "));
        TMdResult r = SaveBasicData(*list, empty);
        QCOMPARE(r.kind, TMdResult::Refused);
        QCOMPARE(r.text, QString::fromUtf8(list->fields[1].requiredMsg));

        // A duplicate name where the list forbids it.
        TBasicDataSave dup = newRow(*list, QStringLiteral("甲"));
        r = SaveBasicData(*list, dup);
        // Where duplicates are allowed, the second 甲 gets 1002, one above the highest id 1001, and
        // is deleted again at once. Both branches therefore end with the same table content, which
        // the dump comparison relies on. Only the list's own table is compared, since the add and
        // delete leave log rows behind.
        if (list->unique == TUniqueRule::None) {
            QVERIFY(r.IsOk());
            QCOMPARE(dup.newId.toLongLong(), 1002);
            QVERIFY(DeleteBasicData(*list, dup.newId, QStringLiteral("甲"), a.openTime).IsOk());
        } else {
            QCOMPARE(r.kind, TMdResult::Refused);
            QCOMPARE(r.text, QString::fromUtf8(list->duplicateMsg));
        }
        QCOMPARE(Dump(QLatin1String(list->table)), before);

        // Editing and keeping the name: refused by the lists that check on every save.
        TBasicDataSave keep = newRow(*list, QStringLiteral("乙"));
        // An edit names its row by originalId and carries the name it started with in startName.
        // With the rule Always, the row's own 乙 is found as a duplicate and the save is refused;
        // under the other rules an unchanged name passes.
        keep.mode = TBasicDataMode::Edit;
        keep.originalId = 1001;
        keep.startName = QStringLiteral("乙");
        r = SaveBasicData(*list, keep);
        QCOMPARE(r.IsOk(), list->unique != TUniqueRule::Always);

        // Editing to a new name.
        TBasicDataSave edit = keep;
        // The copy keeps edit mode, id 1001 and the start name 乙; only the name differs. Row 1000
        // is checked as well, to show that the update touched one row.
        edit.values.insert(QLatin1String(list->nameField), QStringLiteral("丙"));
        QVERIFY(SaveBasicData(*list, edit).IsOk());
        QCOMPARE(nameOf(*list, 1001), QStringLiteral("丙"));
        QCOMPARE(nameOf(*list, 1000), QStringLiteral("甲"));
        QCOMPARE(logRows(BasicDataCaptions::Edit, QStringLiteral("丙")), 1);

        // The values a pick hands back.
        QVariantMap row{{QLatin1String(list->pick1), QStringLiteral("v1")},
                        {QLatin1String(list->pick2), 1001}};
        if (list->pick3)
            row.insert(QLatin1String(list->pick3), 17.5);
        // The id 1001 comes back as the text "1001" and the rate 17.5 as "17.5". A list without a
        // third pick column has a null pick3 and must hand back an empty third value.
        QString v1, v2, v3;
        BasicDataPickValues(*list, row, v1, v2, v3);
        QCOMPARE(v1, QStringLiteral("v1"));
        QCOMPARE(v2, QStringLiteral("1001"));
        QCOMPARE(v3, list->pick3 ? QStringLiteral("17.5") : QString());

        // Delete.
        QVERIFY(DeleteBasicData(*list, 1001, QStringLiteral("丙"), a.openTime).IsOk());
        // 甲 with id 1000 is the one row left, which makes 1001 free for the direct inserts that
        // follow.
        QCOMPARE(rows(*list), 1);
        QCOMPARE(logRows(BasicDataCaptions::Delete, QStringLiteral("丙")), 1);

        // Ids continue after the highest present.
        for (int id = 1001; id <= 1004; ++id)
            p.Exec(QStringLiteral("insert into %1(%2,%3) values(%4,'n%4')")
                       .arg(QLatin1String(list->table), QLatin1String(list->idField), QLatin1String(list->nameField))
                       .arg(id));
        // The table now holds 1000 to 1004, the last four inserted directly without SaveBasicData.
        // The next id is read from the table, so it is 1004 + 1 = 1005.
        TBasicDataSave next = newRow(*list, QStringLiteral("丁"));
        QVERIFY(SaveBasicData(*list, next).IsOk());
        QCOMPARE(next.newId.toLongLong(), 1005);
    }

    // Quotes and Chinese text are stored exactly as typed and match nothing else.
    void hostileNames()
    {
        TMdProgram p;
        const TBasicDataConsts &list = BasicData::Departments;
        const QString names[] = {QStringLiteral("O'Brien 五金"), QStringLiteral("x' or '1'='1"),
                                 QStringLiteral("'); delete from wwl_bm; --")};
        for (const QString &n : names) {
            TBasicDataSave s = newRow(list, n);
            QVERIFY2(SaveBasicData(list, s).IsOk(), qPrintable(n));
        }
        // Three rows means that each name was stored once and that the delete statement inside the
        // third name stayed plain text. In the lookups that follow, the second name would match
        // all three rows if it were joined into the SQL, since '1'='1' holds for each; bound, it
        // matches one.
        QCOMPARE(rows(list), 3);
        for (const QString &n : names)
            QCOMPARE(Count(QStringLiteral("select count(*) from wwl_bm where bm = :n"), {{QStringLiteral("n"), n}}), 1);
        // The same hostile name again is a duplicate like any other.
        TBasicDataSave again = newRow(list, names[1]);
        QCOMPARE(SaveBasicData(list, again).text, QStringLiteral("部门名称 已经存在，请重新输入。"));
    }

    void currencyRequiresRates()
    {
        TMdProgram p;
        TBasicDataSave s = newRow(BasicData::Currencies, QStringLiteral("美元"));
        // Overwrites the 6.5 that newRow put into this required box, so exactly one box is empty
        // and the message must name it.
        s.values.insert(QStringLiteral("bbchu"), QString());
        QCOMPARE(SaveBasicData(BasicData::Currencies, s).text, QStringLiteral("卖出汇率 不能为空"));
        QCOMPARE(rows(BasicData::Currencies), 0);
        // The refused save object is filled in and used again, as a window does when the user
        // corrects a box and presses save once more.
        s.values.insert(QStringLiteral("bbchu"), QStringLiteral("7.1"));
        QVERIFY(SaveBasicData(BasicData::Currencies, s).IsOk());
        // The adjustment date is set when the box was left empty.
        QVERIFY(!Scalar(QStringLiteral("select bbrq from wabibiehehuilv")).toString().isEmpty());
    }

    // ------------------------------------------------------------ cascades

    void cascades_data()
    {
        QTest::addColumn<const TBasicDataConsts *>("list");
        // These two lists have their names copied as text into other tables, so a rename or delete
        // has to follow those copies.
        QTest::newRow("warehouse") << &BasicData::Warehouses;
        QTest::newRow("category") << &BasicData::Categories;
    }

    void cascades()
    {
        QFETCH(const TBasicDataConsts *, list);
        TMdProgram p;
        // Comparing addresses is enough, because the data rows point at the descriptor objects
        // themselves. The flag then picks names, column and expected counts for the two cases.
        const bool warehouse = list == &BasicData::Warehouses;
        p.Seed({QStringLiteral("insert into wwl_ck(ckid,ck) values(1000,'原料仓'),(1001,'成品仓')"),
                QStringLiteral("insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓'),"
                               "(1001,'板材','原料仓'),(1002,'整机','成品仓')"),
                QStringLiteral("insert into wwl_main(bm,mcxh,leibie,ck) values('HP24050001','M3','螺丝','原料仓'),"
                               "('HP24050002','M4','螺丝','原料仓'),('HP24050003','X1','整机','成品仓')"),
                QStringLiteral("insert into wwl_jhd_top(jhbh,ck) values('SH24050001','原料仓')")});
        // Id 1000 is the row under test in both cases. 原料仓 holds the categories 螺丝 and 板材 and two
        // goods; 螺丝 holds the same two goods. The third goods belongs to the other name and must
        // survive everything.
        const QString oldName = warehouse ? QStringLiteral("原料仓") : QStringLiteral("螺丝");
        const QString newName = warehouse ? QStringLiteral("材料仓") : QStringLiteral("紧固件");
        const QString otherName = warehouse ? QStringLiteral("成品仓") : QStringLiteral("整机");
        const QString refColumn = warehouse ? QStringLiteral("ck") : QStringLiteral("leibie");
        // The log table is part of the picture, so a refused or failed action must not leave a log
        // row either. The list's own table appears twice, which does no harm to a comparison.
        const QStringList tables{QLatin1String(list->table), QStringLiteral("wwl_leibie"), QStringLiteral("wwl_main"),
                                 QStringLiteral("wwl_ck"), QStringLiteral("wwl_xtrj_log")};
        auto snapshot = [&] {
            QStringList s;
            for (const QString &t : tables)
                s << Dump(t);
            return s;
        };
        // An empty std::function tests false, so a call without a confirm callback answers yes.
        // Passing one that returns false plays the user who says No.
        auto rename = [&](const QString &to, std::function<bool()> confirm = {}) {
            TBasicDataSave s = newRow(*list, to);
            s.mode = TBasicDataMode::Edit;
            s.originalId = 1000;
            s.startName = oldName;
            return SaveBasicData(*list, s, confirm ? confirm : [] { return true; });
        };
        const QStringList start = snapshot();

        // A rename to an existing name: its box, nothing written.
        TMdResult r = rename(otherName);
        QCOMPARE(r.text, QString::fromUtf8(list->duplicateMsg));
        QCOMPARE(snapshot(), start);

        // Answering No writes nothing.
        r = rename(newName, [] { return false; });
        // Declined is kept apart from Refused: the user changed their mind, and no rule was
        // broken. The windows treat the two differently.
        QCOMPARE(r.kind, TMdResult::Declined);
        QCOMPARE(snapshot(), start);

        // A failure half way (after the first table followed) leaves everything as before.
        p.Exec(QStringLiteral("create trigger forced_failure before update on %1 begin select raise(abort, 'forced'); end")
                   .arg(QLatin1String(list->table)));
        // The trigger aborts the update of the list's own table. Finding every table as at the
        // start shows that the dependent updates and the log are in one transaction with it.
        r = rename(newName);
        QCOMPARE(r.kind, TMdResult::Failed);
        QVERIFY(r.text.startsWith(QStringLiteral("数据处理不成功！")));
        QCOMPARE(snapshot(), start);
        // The trigger has to go before the real rename, which would fail on it in the same way.
        p.Exec(QStringLiteral("drop trigger forced_failure"));

        // The rename follows into categories and goods; documents keep the name.
        QVERIFY(rename(newName).IsOk());
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_main where %1 = :n").arg(refColumn),
                       {{QStringLiteral("n"), newName}}),
                 2);
        // Both 螺丝 and 板材 belonged to the warehouse, so two categories carry the new name. A
        // category rename has no further categories to follow.
        if (warehouse)
            QCOMPARE(Count(QStringLiteral("select count(*) from wwl_leibie where ck = '材料仓'")), 2);
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_main where %1 = :n").arg(refColumn),
                       {{QStringLiteral("n"), oldName}}),
                 0);
        QCOMPARE(Scalar(QStringLiteral("select ck from wwl_jhd_top")).toString(), QStringLiteral("原料仓"));
        QCOMPARE(logRows(BasicDataCaptions::Edit, newName), 1);

        // Delete: a failure half way restores everything, then the real delete
        // takes the categories and goods that hold the name.
        const QStringList renamed = snapshot();
        p.Exec(QStringLiteral("create trigger forced_failure before delete on %1 begin select raise(abort, 'forced'); end")
                   .arg(QLatin1String(list->table)));
        // The delete is given the new name, since that is what the dependents hold by now. The
        // snapshot to return to is the renamed state, including the log row of the edit.
        QCOMPARE(DeleteBasicData(*list, 1000, newName, QString()).kind, TMdResult::Failed);
        QCOMPARE(snapshot(), renamed);
        p.Exec(QStringLiteral("drop trigger forced_failure"));

        QVERIFY(DeleteBasicData(*list, 1000, newName, QString()).IsOk());
        // Of three goods two go, leaving 1. Of three categories the warehouse takes two, leaving
        // 1, while the category delete takes only itself, leaving 2. The receipt stays although it
        // names the old warehouse.
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_main")), 1);
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_leibie")), warehouse ? 1 : 2);
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_jhd_top")), 1);
        QCOMPARE(logRows(BasicDataCaptions::Delete, newName), 1);
    }

    // The categories and goods a delete takes go each only as they were when
    // the question was asked: one another user changed, added or removed
    // before the answer refuses the delete in words, and nothing goes.
    void deleteTakesDependentsAsAsked_data()
    {
        QTest::addColumn<const TBasicDataConsts *>("list");
        // SQL run between reading the dependents and deleting, standing for another user's work in
        // that time.
        QTest::addColumn<QString>("change");   // empty: none
        for (const TBasicDataConsts *list : {&BasicData::Warehouses, &BasicData::Categories}) {
            const char *name = list == &BasicData::Warehouses ? "warehouse" : "category";
            // The goods changes apply to both lists because the touched and added goods carry both
            // 原料仓 and 螺丝. That makes four cases for each list, and nine with the category case
            // below.
            QTest::addRow("%s, as asked", name) << list << QString();
            QTest::addRow("%s, a goods edited", name)
                << list << QStringLiteral("update wwl_main set mcxh = 'M3改', RowVer = '1|MG003|2026-01-01 08:00:00|李四'"
                                          " where bm = 'HP24050001'");
            QTest::addRow("%s, a goods added", name)
                << list << QStringLiteral("insert into wwl_main(bm,mcxh,leibie,ck) values('HP24050009','M9','螺丝','原料仓')");
            QTest::addRow("%s, a goods removed", name) << list << QStringLiteral("delete from wwl_main where bm = 'HP24050002'");
        }
        // Only a warehouse has categories as dependents. Id 1001 is 板材, which has no goods, so
        // this row proves that categories are compared in their own right.
        QTest::addRow("warehouse, a category edited")
            << &BasicData::Warehouses
            << QStringLiteral("update wwl_leibie set RowVer = '1|MG003|2026-01-01 08:00:00|李四' where leibid = 1001");
    }

    void deleteTakesDependentsAsAsked()
    {
        QFETCH(const TBasicDataConsts *, list);
        QFETCH(QString, change);
        TMdProgram p;
        const bool warehouse = list == &BasicData::Warehouses;
        p.Seed({QStringLiteral("insert into wwl_ck(ckid,ck) values(1000,'原料仓'),(1001,'成品仓')"),
                QStringLiteral("insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓'),"
                               "(1001,'板材','原料仓'),(1002,'整机','成品仓')"),
                QStringLiteral("insert into wwl_main(bm,mcxh,leibie,ck) values('HP24050001','M3','螺丝','原料仓'),"
                               "('HP24050002','M4','螺丝','原料仓'),('HP24050003','X1','整机','成品仓')")});
        const QString name = warehouse ? QStringLiteral("原料仓") : QStringLiteral("螺丝");
        // Taken before the change runs, as a window would when it asks the question; the result is
        // grouped by table name. Reading it after the change would make every case look unchanged.
        const TDependents seen = ReadDependents(*list, name);
        QCOMPARE(seen.value(QStringLiteral("wwl_main")).size(), 2);
        if (!change.isEmpty())
            p.Exec(change);
        const QStringList tables{QLatin1String(list->table), QStringLiteral("wwl_leibie"), QStringLiteral("wwl_main")};
        auto snapshot = [&] {
            QStringList s;
            for (const QString &t : tables)
                s << Dump(t);
            return s;
        };
        // Taken after the other user's change, so the refusal must keep that change as well as the
        // rows meant for deletion.
        const QStringList before = snapshot();
        // The last argument hands over what was seen. If the dependents no longer match it, the
        // delete is refused as a whole and not just for the changed row.
        const TMdResult r = DeleteBasicData(*list, 1000, name, QString(), {}, &seen);
        if (change.isEmpty()) {
            QVERIFY2(r.IsOk(), qPrintable(r.text));
            QCOMPARE(Count(QStringLiteral("select count(*) from wwl_main")), 1);
            return;
        }
        QCOMPARE(r.text, DependentsChangedText());
        QCOMPARE(snapshot(), before);
    }

    // ------------------------------------------------------------ the window

    void windowAddEditCancel()
    {
        TMdProgram p;
        // The function number is the one shown in the window title; all ten flags default to Y.
        Grant(p, QStringLiteral("MG002"), 2005);
        // The recorder takes the place of the message boxes, so no dialog waits for a click. Texts
        // accumulate until Clear, which is why it is called before a step whose exact messages are
        // compared.
        TMessageRecorder msgs;
        Twyg w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("员工资料(ID.2005)"));
        QVERIFY(!w.BtnSelect->isEnabled());   // opened from the menu: no pick role
        QVERIFY(!w.BtnSave->isEnabled());

        w.BtnAddClick();
        QVERIFY(w.InEditMode());
        // Edit mode swaps the buttons and locks the grid, so the current row cannot be changed
        // through it while the boxes hold unsaved text.
        QVERIFY(w.BtnSave->isEnabled() && !w.BtnAdd->isEnabled() && !w.DBGridEh1->isEnabled());
        w.Box(QStringLiteral("name"))->setText(QStringLiteral("张三"));
        w.BtnSaveClick();
        QVERIFY(msgs.Messages().isEmpty());
        QVERIFY(!w.InEditMode());
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_yuangong where name = '张三' and ygid = 1000")), 1);
        QCOMPARE(w.DBGridEh1->RowCount(), 1);

        // Edit keeping the name: refused, the window stays in edit mode; cancel leaves the row.
        w.BtnEditClick();
        // The employee list checks for duplicates on every save, so the row's own unchanged name
        // is enough to be refused.
        w.BtnSaveClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("员工名称 已经存在，请重新输入。")});
        QVERIFY(w.InEditMode());
        w.Box(QStringLiteral("name"))->setText(QStringLiteral("李四"));
        // Cancel fills the box again from the stored row, dropping the typed 李四.
        w.BtnCancelClick();
        QVERIFY(!w.InEditMode());
        QCOMPARE(w.Box(QStringLiteral("name"))->text(), QStringLiteral("张三"));
        QCOMPARE(Scalar(QStringLiteral("select name from wwl_yuangong")).toString(), QStringLiteral("张三"));

        // Delete asks first.
        msgs.Clear();
        msgs.Answer(QMessageBox::No);
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请确认是否要删除")});
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_yuangong")), 1);
        msgs.Clear();
        // No answer is set this time and the row goes, so an unanswered question counts as Yes.
        // The renaming test below relies on the same default.
        w.BtnDeleteClick();
        QCOMPARE(Count(QStringLiteral("select count(*) from wwl_yuangong")), 0);
        msgs.Clear();
        // With an empty list the user gets the notice alone; the confirming question does not come
        // up.
        w.BtnDeleteClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("没有记录可删除")});
    }

    // The category window asks before a rename; No writes nothing and leaves edit mode.
    void windowRenameAsks()
    {
        TMdProgram p;
        Grant(p, QStringLiteral("MG002"), 2001);
        p.Seed({QStringLiteral("insert into wwl_leibie(leibid,leibie) values(1000,'螺丝')"),
                QStringLiteral("insert into wwl_main(bm,mcxh,leibie) values('HP24050001','M3','螺丝')")});
        TMessageRecorder msgs;
        Twaddzizu1 w;
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("货品类别(ID.2001)"));
        // Here the select button does not exist and the pointer is null, unlike the employee
        // window, where it exists but is disabled. Code shared by these windows must test it
        // before use.
        QVERIFY(!w.BtnSelect);
        w.BtnEditClick();
        w.Box(QStringLiteral("leibie"))->setText(QStringLiteral("紧固件"));
        msgs.Answer(QMessageBox::No);
        w.BtnSaveClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("确认要保存吗？")});
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Question);
        // Answering No ends editing and puts the old name back, whereas a refused duplicate keeps
        // the window in edit mode for correction.
        QVERIFY(!w.InEditMode());
        QCOMPARE(w.Box(QStringLiteral("leibie"))->text(), QStringLiteral("螺丝"));
        QCOMPARE(Scalar(QStringLiteral("select leibie from wwl_main")).toString(), QStringLiteral("螺丝"));

        w.BtnEditClick();
        w.Box(QStringLiteral("leibie"))->setText(QStringLiteral("紧固件"));
        w.BtnSaveClick();
        // The rename reaches the goods and the category row together, and the box shows the stored
        // result.
        QCOMPARE(Scalar(QStringLiteral("select leibie from wwl_main")).toString(), QStringLiteral("紧固件"));
        QCOMPARE(Scalar(QStringLiteral("select leibie from wwl_leibie")).toString(), QStringLiteral("紧固件"));
        QCOMPARE(w.Box(QStringLiteral("leibie"))->text(), QStringLiteral("紧固件"));
    }

    void windowRights()
    {
        TMdProgram p;
        // Read by position, the second flag N refuses adding, the third Y allows editing and the
        // fifth Y allows deleting. The tool tips and clicks below follow from these three.
        Grant(p, QStringLiteral("MG002"), 2003, QStringLiteral("YNYNYNYYYY"));
        TMessageRecorder msgs;
        Twck w;
        w.show();
        // What the rights refuse says why before the click; what they allow keeps its own tip.
        QCOMPARE(w.BtnAdd->toolTip(), Shell::NoRightReason(QStringLiteral("增加")));
        // A missing right does not grey the button out. The click still arrives and is answered
        // with the message, so the check must stay in the click handler.
        QVERIFY(w.BtnAdd->isEnabled());
        QVERIFY(w.BtnEdit->toolTip().isEmpty());
        QVERIFY(w.BtnDelete->toolTip().isEmpty());
        w.BtnAddClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("对不起！您没这个权限。请联系管理员。")});
        QCOMPARE(msgs.Messages().first().caption, QStringLiteral("系统提示"));
        QVERIFY(!w.InEditMode());
        // Nothing to edit in the warehouse list: its own box.
        msgs.Clear();
        // Editing is allowed by the rights, so the click gets past that check and stops at the
        // empty list instead.
        w.BtnEditClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("没有您要编辑的记录。")});
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);

        // Without any rights row every action is refused.
        TMessageRecorder none;
        // The departments have no rights row for this user. The newer recorder receives the
        // messages from here on.
        Twbm d;
        d.show();
        QCOMPARE(d.BtnDelete->toolTip(), Shell::NoRightReason(QStringLiteral("删除")));
        d.BtnAddClick();
        d.BtnEditClick();
        d.BtnDeleteClick();
        QCOMPARE(none.Texts().size(), 3);
        // Counting the first text three times shows that all three refusals use the same wording.
        QCOMPARE(none.Texts().count(none.Texts().first()), 3);
    }

    // Through the pick dispatcher with a context, the select button hands the row back.
    void pickThroughDispatcher()
    {
        TMdProgram p;
        // The pick kinds are known to the dispatcher only after this registration.
        RegisterMasterdataForms();
        p.Exec(QStringLiteral("insert into wwl_ck(ckid,ck) values(3,'原料仓'),(4,'成品仓')"));
        TMessageRecorder msgs;
        QString contextSeen;
        // Set up before the pick because PickBasicData does not return until the dialog closes;
        // the callback works the dialog from inside its event loop.
        WhenModal<TBasicDataForm>([&](TBasicDataForm *w) {
            contextSeen = w->PickContext();
            QVERIFY(w->BtnSelect->isEnabled());
            w->DBGridEh1->SetCurrentRow(0);
            w->BtnSelectClick();
        });
        QString r1, r2, r3;
        PickBasicData(QStringLiteral("3000"), QStringLiteral("GetCkName"), r1, r2, r3);
        QCOMPARE(contextSeen, QStringLiteral("3000"));
        // The first value is the warehouse name and the second its id 3 as text. Warehouses supply
        // no third value, so it comes back empty.
        QCOMPARE(r1, QStringLiteral("原料仓"));
        QCOMPARE(r2, QStringLiteral("3"));
        QCOMPARE(r3, QString());
        QString after;
        GetPickContext(after);
        // The context is gone once the pick has ended, so a later pick cannot mistake it for its
        // own.
        QVERIFY(after.isEmpty());

        // Exit hands back three empty values.
        QTimer::singleShot(0, [] {
            // The zero timer fires once the dialog's own event loop is running, and by then the
            // dialog is the active modal widget.
            auto *w = qobject_cast<TBasicDataForm *>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->BtnExitClick();
        });
        PickBasicData(QStringLiteral("3000"), QStringLiteral("GetCkName"), r1, r2, r3);
        // The three variables still held the previous pick, so finding them empty proves that
        // leaving by exit overwrites them.
        QVERIFY(r1.isEmpty() && r2.isEmpty() && r3.isEmpty());

        // Every kind of the lists is registered.
        for (const char *kind : {"GetGYSName", "GetCkName", "GetJbrUserName", "GetBuMen", "GetZiLiaoDanWei",
                                 "GetHuoPinEditName", "GetBBName", "GetShuiBieName", "GetfukuanName",
                                 "GetSongHuoName", "GetJiaGongName"})
            QVERIFY2(PickKindRegistered(QLatin1String(kind)), kind);
    }

    // The operator pick list reads the users who are not disabled through the
    // application server and hands back the chosen user's code.
    void operatorPickList()
    {
        TMdProgram p;
        p.Exec(QStringLiteral("insert into wwl_user(bm,name,bumen,Flat) values('MG002','张三','仓库','N'),"
                              "('MG003','李四','采购','Y')"));
        TAppServer server(p.DatabaseFile());
        // Port 0 lets the system choose a free port. The number is read back from the server and
        // written to the ini file, so parallel runs do not collide.
        QVERIFY(server.Listen(QHostAddress::LocalHost, 0));
        QFile ini(p.Dir() + QStringLiteral("ServerConfig.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[AppServer]\nAddress=127.0.0.1\nPort=%1\nAutoStart=0\n").arg(server.Port()).toUtf8());
        // Closing flushes the settings to disk; they must be there before the window makes its
        // connection.
        ini.close();
        fm_data->SetServerCredentials(QStringLiteral("MG417"), QStringLiteral("qupel"));

        TMessageRecorder msgs;
        // Marks all three stored values, so the comparison below shows that choosing a user
        // replaces the whole result: the code in the first place, and y and z cleared.
        SetPickResult(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
        Tw_main_czy w;
        w.show();
        QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(w.CD_caoz->RecordCount(), 2);
        QVERIFY(w.CD_caoz->Locate(QStringLiteral("bm"), QStringLiteral("MG002")));
        w.DBGridEh1DblClick();
        QString r1, r2, r3;
        // No window belongs to this kind; the call is used only to read the result that the double
        // click stored.
        PickBasicData(QString(), QStringLiteral("no such kind"), r1, r2, r3);
        QCOMPARE(QStringList({r1, r2, r3}), QStringList({QStringLiteral("MG002"), QString(), QString()}));

        // With no rows: its box, and the window stays.
        p.Exec(QStringLiteral("update wwl_user set Flat = 'Y'"));
        // A fresh window is needed because the first one loaded its rows before all users were
        // switched to Y.
        Tw_main_czy none;
        none.show();
        none.DBGridEh1DblClick();
        QCOMPARE(msgs.Texts(), QStringList{QStringLiteral("请选择具体操作员姓名")});
        QVERIFY(none.isVisible());
    }
};

// The windows need a QApplication, which this macro creates in the main function it supplies. The
// moc output is included below because the test class is declared in a source file and not in a
// header.
QTEST_MAIN(TestBasicData)
#include "tst_md_basicdata.moc"
