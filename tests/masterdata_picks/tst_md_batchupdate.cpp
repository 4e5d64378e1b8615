// The goods batch update: what it refuses, what it writes through the
// application server, and that a failure leaves every goods record as it was.

#include "picktestutil.h"

#include "masterdata/goods.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "platform/grid/dbgrideh.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

using namespace MdTest;
using namespace PickTest;
using GoodsBatch::TOutcome;

void RegisterGoodsBatchUpdate();

namespace {

const QStringList ThreeCodes{QStringLiteral("HP0001"), QStringLiteral("HP0002"), QStringLiteral("HP0003")};

void seedGoods(TTestProgram &p)
{
    p.Seed({
        QStringLiteral("insert into wwl_ck(ckid,ck) values(1000,'原料仓'),(1001,'成品仓')"),
        QStringLiteral("insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓'),(1001,'垫片','原料仓'),"
                       "(1002,'整机','成品仓')"),
        QStringLiteral("insert into wwl_main(bm,bm2,mcxh,gg,dw,leibie,ck,lb,InPrice,HPZTai,user_name_bh,dtime) values"
                       "('HP0001','F-1','螺丝','M3','个','整机','成品仓','C',1,'Y','MG417','2024-05-01'),"
                       "('HP0002',NULL,'螺丝','M4','个','整机','成品仓','C',2,'Y','MG417','2024-05-02'),"
                       "('HP0003',NULL,'垫片','D5','个','整机','成品仓','C',3,'Y','MG417','2024-05-03'),"
                       "('HP0004','F-4','垫圈','D6','个','整机','成品仓','C',4,'Y','MG417','2024-05-04')"),
    });
}

Twlmainupdate::TColumns listColumns()
{
    Twlmainupdate::TColumns cols;
    for (const Goods::TColumn &c : Goods::ListColumns())
        cols << qMakePair(QLatin1String(c.field), QString::fromUtf8(c.caption));
    return cols;
}

QString goodsRow(const QString &code, const QString &fields)
{
    const TResultSet rs = TADOQuery::Fetch(fm_data->ADOMain, QStringLiteral("select ") + fields
                                               + QStringLiteral(" from wwl_main where bm = :bm"),
                                           {{QStringLiteral("bm"), code}});
    QStringList cells;
    for (const QVariant &v : rs.rows.value(0))
        cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return cells.join('|');
}

} // namespace

class TestBatchUpdate : public QObject {
    Q_OBJECT

private slots:
    // Codes stay unique: the goods code is never set, the feature code only on
    // one goods and only to a code no other goods holds. Nothing is sent then.
    void refusesCodes_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("label");

        QTest::newRow("code on three") << ThreeCodes << "bm" << "HP9999" << GoodsBatch::CodeRefusedText;
        QTest::newRow("code on one") << QStringList{"HP0002"} << "bm" << "HP9999" << GoodsBatch::CodeRefusedText;
        QTest::newRow("code, other case") << QStringList{"HP0002"} << "BM" << "HP9999" << GoodsBatch::CodeRefusedText;
        QTest::newRow("feature code on three") << ThreeCodes << "bm2" << "F-9" << GoodsBatch::FeatureCodeManyText;
        QTest::newRow("feature code held by another")
            << QStringList{"HP0002"} << "bm2" << "F-4" << GoodsBatch::FeatureCodeTakenText;
        QTest::newRow("empty value") << ThreeCodes << "mcxh" << "   " << GoodsBatch::MissingText;
        QTest::newRow("no column") << ThreeCodes << "" << "x" << GoodsBatch::MissingText;
    }
    void refusesCodes()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, label);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(QStringLiteral("wwl_main"));
        TMessageRecorder msgs;
        TClientDataSet cd;
        QAbstractItemModelTester check_cd{&cd, QAbstractItemModelTester::FailureReportingMode::QtTest};
        const TOutcome out = GoodsBatch::UpdateColumn(cd, codes, field, value);
        QVERIFY(out.kind == TOutcome::Refused || out.kind == TOutcome::Missing);
        QCOMPARE(out.label, label);
        QCOMPARE(Dump(QStringLiteral("wwl_main")), before);
        QVERIFY(msgs.Messages().isEmpty());
    }

    // One goods may get a feature code nobody else holds, also its own again.
    void featureCodeOnOneGoods()
    {
        TServerProgram p;
        seedGoods(p);
        TClientDataSet cd;
        QAbstractItemModelTester check_cd{&cd, QAbstractItemModelTester::FailureReportingMode::QtTest};
        QCOMPARE(GoodsBatch::UpdateColumn(cd, {QStringLiteral("HP0002")}, QStringLiteral("bm2"), QStringLiteral("F-2")).kind,
                 TOutcome::Done);
        QCOMPARE(GoodsBatch::UpdateColumn(cd, {QStringLiteral("HP0001")}, QStringLiteral("bm2"), QStringLiteral("F-1")).kind,
                 TOutcome::Done);
        QCOMPARE(goodsRow(QStringLiteral("HP0002"), QStringLiteral("bm2")), QStringLiteral("F-2"));
        QCOMPARE(goodsRow(QStringLiteral("HP0001"), QStringLiteral("bm2")), QStringLiteral("F-1"));
    }

    // "普通更新" through the window: warehouses and their categories come from
    // the server; three selected goods get warehouse, category and class, the
    // fourth keeps its own. An empty class sends nothing.
    void warehouseCategoryClass()
    {
        TServerProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        QWidget owner;
        Twlmainupdate::SetCodes(ThreeCodes);
        Twlmainupdate w(listColumns(), &owner);
        w.show();
        QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
        QCOMPARE(w.windowTitle(), QStringLiteral("数据批量更新"));
        QCOMPARE(w.PageControl1->currentWidget(), w.TabSheet2);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w.ComboBoxField->count(), 17);
        QCOMPARE(w.ComboBoxField->itemText(7), QStringLiteral("单价1"));
        QCOMPARE(w.ComboBoxField->itemData(7).toString(), QStringLiteral("inprice"));

        QCOMPARE(w.ComboBoxCk->count(), 2);
        w.ComboBoxCk->setCurrentText(QStringLiteral("原料仓"));
        w.ComboBoxCkChange();
        QStringList categories;
        for (int i = 0; i < w.ComboBoxLeibie->count(); ++i)
            categories << w.ComboBoxLeibie->itemText(i);
        QCOMPARE(categories, QStringList({QStringLiteral("螺丝"), QStringLiteral("垫片")}));
        w.ComboBoxLeibie->setCurrentIndex(1);

        // No class yet: nothing is sent.
        const QString before = Dump(QStringLiteral("wwl_main"));
        w.BitBtn1Click();
        QCOMPARE(w.Label1->text(), GoodsBatch::MissingText);
        QCOMPARE(Dump(QStringLiteral("wwl_main")), before);

        w.ComboBoxLb->setCurrentText(QStringLiteral("A"));
        w.BitBtn1Click();
        QCOMPARE(w.Label1->text(), GoodsBatch::DoneText);
        for (const QString &code : ThreeCodes)
            QCOMPARE(goodsRow(code, QStringLiteral("ck,leibie,lb")), QStringLiteral("原料仓|垫片|A"));
        QCOMPARE(goodsRow(QStringLiteral("HP0004"), QStringLiteral("ck,leibie,lb")), QStringLiteral("成品仓|整机|C"));
        QVERIFY(msgs.Messages().isEmpty());
    }

    // "高级自定义更新": the value is bound, so quotes are stored as typed; a
    // number column takes the number.
    void oneColumnStoredExactly_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored");
        QTest::newRow("remark with quotes") << "bz" << "O'Brien's \"6\" 螺丝'; drop table wwl_main; --"
                                            << "O'Brien's \"6\" 螺丝'; drop table wwl_main; --";
        QTest::newRow("name trimmed") << "mcxh" << "  新螺丝 " << "新螺丝";
        QTest::newRow("price 1") << "inprice" << "12.5" << "12.5";
    }
    void oneColumnStoredExactly()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        TServerProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        QWidget owner;
        Twlmainupdate::SetCodes(ThreeCodes.mid(0, 2));
        Twlmainupdate w(listColumns(), &owner);
        w.show();
        w.ComboBoxField->setCurrentIndex(w.ComboBoxField->findData(field));
        w.EditValue->setText(value);
        w.BitBtn3Click();
        QCOMPARE(w.Label2->text(), GoodsBatch::DoneText);
        QCOMPARE(goodsRow(QStringLiteral("HP0001"), field), stored);
        QCOMPARE(goodsRow(QStringLiteral("HP0002"), field), stored);
        QVERIFY(goodsRow(QStringLiteral("HP0003"), field) != stored);
        QVERIFY(msgs.Messages().isEmpty());
        // SQLite keeps a value's own type; PostgreSQL's column type decides it.
        if (field == QLatin1String("inprice") && !TestDb::Postgres())
            QCOMPARE(Scalar(QStringLiteral("select typeof(InPrice) from wwl_main where bm='HP0001'")).toString(),
                     QStringLiteral("real"));
    }

    // A statement the server refuses in the middle of the batch rolls the
    // statements before it back; the window says it failed, in the label and
    // the error box. A price that is no number is refused the same way.
    void failureLeavesEverything_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("server refuses the third") << "bz" << "新备注";
        // (a price that is no number is refused before any write, naming its
        // column: tst_md_values, priceEveryWay)
    }
    void failureLeavesEverything()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        TServerProgram p;
        seedGoods(p);
        p.Exec(QStringLiteral("create trigger refuse_hp0003 before update on wwl_main when old.bm = 'HP0003' "
                              "begin select raise(abort, '拒绝更新'); end"));
        const QString before = Dump(QStringLiteral("wwl_main"));
        TMessageRecorder msgs;
        QWidget owner;
        Twlmainupdate::SetCodes(ThreeCodes);
        Twlmainupdate w(listColumns(), &owner);
        w.show();
        w.ComboBoxField->setCurrentIndex(w.ComboBoxField->findData(field));
        w.EditValue->setText(value);
        w.BitBtn3Click();
        QCOMPARE(w.Label2->text(), GoodsBatch::FailedText);
        QCOMPARE(msgs.Messages().size(), 1);
        QVERIFY(msgs.Messages().first().text.startsWith(QStringLiteral("数据处理不成功！")));
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);
        QCOMPARE(Dump(QStringLiteral("wwl_main")), before);

        // The connection is usable again: a later update without the refused goods goes through.
        Twlmainupdate::SetCodes(ThreeCodes.mid(0, 2));
        w.EditValue->setText(QStringLiteral("7"));
        w.BitBtn3Click();
        QCOMPARE(w.Label2->text(), GoodsBatch::DoneText);
        QCOMPARE(goodsRow(QStringLiteral("HP0002"), field), QStringLiteral("7"));
    }

    // The server checks a statement's values as the window does, before it
    // writes: a goods name holding NUL or a noncharacter, sent straight
    // through the protocol, is refused with the window's words on both
    // databases (PostgreSQL no longer answers NUL with its driver's words),
    // and a number column takes only a number. Nothing is written.
    void statementCheckedAsTheWindowChecks_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal");
        const QString badName = QStringLiteral("货品名称含有不能保存的字符。");
        QTest::newRow("name with NUL") << "mcxh" << (QStringLiteral("螺") + QChar(0) + QStringLiteral("丝")) << badName;
        QTest::newRow("name with U+FDD0") << "mcxh" << (QStringLiteral("螺") + QChar(0xFDD0)) << badName;
        QTest::newRow("name with U+FFFE") << "mcxh" << (QStringLiteral("螺") + QChar(0xFFFE)) << badName;
        QTest::newRow("name with U+FFFF") << "mcxh" << (QStringLiteral("螺") + QChar(0xFFFF)) << badName;
        QTest::newRow("remark with U+FDEF") << "bz" << (QStringLiteral("备") + QChar(0xFDEF))
                                            << QStringLiteral("货品备注含有不能保存的字符。");
        QTest::newRow("price no number") << "inprice" << "x1" << QStringLiteral("“单价1”只能填写数字: x1");
    }
    void statementCheckedAsTheWindowChecks()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(QStringLiteral("wwl_main"));
        TClientDataSet cd;
        fm_data->EnsureServer();
        cd.SetProvider(fm_data->RemoteProvider(QStringLiteral("DP_date1")));
        cd.SetStatement(QStringLiteral("SetColumn"));
        cd.SetParams({{QStringLiteral("col"), column}, {QStringLiteral("value"), value},
                      {QStringLiteral("bm"), QStringLiteral("HP0001")}, {QStringLiteral("read"), QStringLiteral("0")}});
        QString said;
        try {
            cd.Execute();
        } catch (const TDbError &e) {
            said = e.Message();
        }
        QCOMPARE(said, refusal);
        QCOMPARE(Dump(QStringLiteral("wwl_main")), before);
    }

    // A statement that claims a goods' change mark: the server makes the next
    // mark from the mark read and its own user, whatever next the client
    // sends; one sent without the mark read is refused and writes nothing.
    void claimMadeByTheServer_data()
    {
        QTest::addColumn<bool>("withRead");
        QTest::addColumn<QString>("next");   // what the client sends as next
        QTest::newRow("a next mark of the client's choice") << true << QStringLiteral("99|MG999|2020-01-01 00:00:00|别人");
        QTest::newRow("no next mark") << true << QString();
        QTest::newRow("no read mark") << false << QStringLiteral("5|MG417|2020-01-01 00:00:00|x");
    }
    void claimMadeByTheServer()
    {
        QFETCH(bool, withRead);
        QFETCH(QString, next);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(QStringLiteral("wwl_main"));
        TClientDataSet cd;
        fm_data->EnsureServer();
        cd.SetProvider(fm_data->RemoteProvider(QStringLiteral("DP_date1")));
        cd.SetStatement(QStringLiteral("SetColumn"));
        QVariantMap params{{QStringLiteral("col"), QStringLiteral("bz")}, {QStringLiteral("value"), QStringLiteral("新备注")},
                           {QStringLiteral("bm"), QStringLiteral("HP0001")}};
        if (withRead)
            params.insert(QStringLiteral("read"), QStringLiteral("0"));
        if (!next.isEmpty())
            params.insert(QStringLiteral("next"), next);
        cd.SetParams(params);
        QString said;
        int rows = -1;
        try {
            rows = cd.Execute();
        } catch (const TDbError &e) {
            said = e.Message();
        }
        if (!withRead) {
            QCOMPARE(said, QStringLiteral("修改资料时没有带上读取时的修改标记，不能保存。"));
            QCOMPARE(Dump(QStringLiteral("wwl_main")), before);
            return;
        }
        QVERIFY2(said.isEmpty(), qPrintable(said));
        QCOMPARE(rows, 1);
        const QString mark = goodsRow(QStringLiteral("HP0001"), QStringLiteral("RowVer"));
        QCOMPARE(RowMark::Count(mark), 1);
        QCOMPARE(mark.section(u'|', 1, 1), QStringLiteral("MG417"));
        QVERIFY(mark != next);
        QCOMPARE(goodsRow(QStringLiteral("HP0001"), QStringLiteral("bz")), QStringLiteral("新备注"));
    }

    // A goods whose mark another program stored as NULL, '' or ' 0' is read as
    // "0" and claimed as "0": the batch update changes it, and the window then
    // holds the mark the server stored, so a second update goes through too.
    void marksStoredByOthers_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("NULL") << QVariant();
        QTest::newRow("empty") << QVariant(QStringLiteral(""));
        QTest::newRow("blank and 0") << QVariant(QStringLiteral(" 0"));
        QTest::newRow("0 and blanks") << QVariant(QStringLiteral("0  "));
    }
    void marksStoredByOthers()
    {
        QFETCH(QVariant, stored);
        TServerProgram p;
        seedGoods(p);
        fm_data->ADOMain.Execute(QStringLiteral("update wwl_main set RowVer = :m where bm in ('HP0001', 'HP0002')"),
                                 {{QStringLiteral("m"), stored}});
        QStringList marks;
        for (const QString &code : ThreeCodes.mid(0, 2))
            marks << RowMark::Of(Scalar(QStringLiteral("select RowVer from wwl_main where bm = :bm"),
                                        {{QStringLiteral("bm"), code}}));
        QCOMPARE(marks, (QStringList{QStringLiteral("0"), QStringLiteral("0")}));
        TMessageRecorder msgs;
        QWidget owner;
        Twlmainupdate::SetCodes(ThreeCodes.mid(0, 2), marks);
        Twlmainupdate w(listColumns(), &owner);
        w.show();
        w.ComboBoxField->setCurrentIndex(w.ComboBoxField->findData(QStringLiteral("bz")));
        w.EditValue->setText(QStringLiteral("第一次"));
        w.BitBtn3Click();
        QCOMPARE(w.Label2->text(), GoodsBatch::DoneText);
        QCOMPARE(goodsRow(QStringLiteral("HP0001"), QStringLiteral("bz")), QStringLiteral("第一次"));
        QCOMPARE(RowMark::Count(goodsRow(QStringLiteral("HP0001"), QStringLiteral("RowVer"))), 1);
        // The marks the server stored are the window's now: the next update goes through.
        w.EditValue->setText(QStringLiteral("第二次"));
        w.BitBtn3Click();
        QCOMPARE(w.Label2->text(), GoodsBatch::DoneText);
        QCOMPARE(goodsRow(QStringLiteral("HP0002"), QStringLiteral("bz")), QStringLiteral("第二次"));
        QCOMPARE(RowMark::Count(goodsRow(QStringLiteral("HP0002"), QStringLiteral("RowVer"))), 2);
        QVERIFY2(msgs.Messages().isEmpty(), qPrintable(msgs.Texts().join('|')));
    }

    // The goods list's grid menu hands the selected codes and its columns to a
    // new batch update window owned by the list.
    void goodsListHandsOver()
    {
        TServerProgram p;
        seedGoods(p);
        RegisterGoodsBatchUpdate();
        TMessageRecorder msgs;
        Twlmain list;
        list.show();
        QVERIFY(list.NBatchUpdate->isEnabled());
        TDBGridEh *grid = list.DBGridEh1;
        QCOMPARE(grid->RowCount(), 4);
        QStringList expected;
        grid->clearSelection();
        for (int row : {1, 3}) {
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            expected << grid->Value(row, grid->ColumnByField(QStringLiteral("bm"))).toString();
        }
        list.BatchUpdateClick();
        Twlmainupdate *w = Twlmainupdate::Instance();
        QVERIFY(w);
        QCOMPARE(w->parentWidget(), &list);
        QCOMPARE(Twlmainupdate::Codes(), expected);
        QCOMPARE(w->ComboBoxField->count(), grid->ColumnCount());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Twlmainupdate::Instance());
    }
};

QTEST_MAIN(TestBatchUpdate)
#include "tst_md_batchupdate.moc"
