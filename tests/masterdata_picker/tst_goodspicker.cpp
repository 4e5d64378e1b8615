// The goods picker: what the document or report window that opened it
// receives (and no other open window), which goods it lists, its searches with hostile text, and the
// list forgetting delivered goods only until it is queried again.

#include "../masterdata/mdtestutil.h"
#include "core/goodspick.h"
#include "masterdata/mdsearchbars.h"
#include "masterdata/wmain_wl1.h"
#include "platform/dataset/clientdataset.h"
#include "platform/grid/dbgrideh.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace MdTest;
using namespace Qt::StringLiterals;

namespace {

const QString Consumables = u"易耗品仓"_s;

// A document window holding a receiving code, with its own line dataset.
class TFakeDocument : public TGoodsReceiver {
public:
    TFakeDocument(int code, const QStringList &fields, QHash<QString, QString> header = {})
        : m_code(code), m_header(std::move(header))
    {
        Lines.CreateDataSet(fields);
        GoodsPick::Register(code, this);
    }
    ~TFakeDocument() override { GoodsPick::Unregister(m_code, this); }
    TClientDataSet *GoodsLineDataSet() override { return &Lines; }
    QString GoodsHeaderText(const QString &field) const override { return m_header.value(field); }
    QString GoodsRefusal() const override { return Refusal; }
    // A line's field as text ("<null>" for NULL).
    QString Text(int row, const QString &field) const
    {
        const QVariant v = Lines.Value(row, field);
        return v.isNull() ? u"<null>"_s : v.toString();
    }

    TClientDataSet Lines;
    QString Refusal;   // non-empty: the window takes no goods now
    QAbstractItemModelTester CheckLines{&Lines, QAbstractItemModelTester::FailureReportingMode::QtTest};

private:
    int m_code;
    QHash<QString, QString> m_header;
};

// A stock report holding a receiving code.
class TFakeReport : public TGoodsReceiver {
public:
    explicit TFakeReport(int code) : m_code(code) { GoodsPick::Register(code, this); }
    ~TFakeReport() override { GoodsPick::Unregister(m_code, this); }
    void ReceiveGoodsCode(const QString &bm) override { Codes << bm; }
    QStringList Codes;

private:
    int m_code;
};

const QStringList PurchaseFields{u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"jj"_s, u"jj2"_s, u"jj3"_s, u"zk"_s, u"shl"_s};
// Every field any line kind sets, and one that none sets.
const QStringList AllLineFields{u"bm"_s,   u"mcxh"_s, u"gg"_s,     u"dw"_s,    u"jj"_s,   u"jj2"_s,  u"jj3"_s,
                                u"zk"_s,   u"shl"_s,  u"jhbh"_s,   u"Jshlh"_s, u"DJ_SHL"_s, u"HXL"_s, u"Y_Ri"_s,
                                u"POFalt"_s, u"Yao_Ri"_s, u"pddh"_s, u"ck"_s,  u"DBM"_s,  u"DMC"_s,  u"DGG"_s,
                                u"DDW"_s,  u"DNU"_s,  u"DJJ"_s,    u"bz"_s};

// Four goods of the warehouse ck (NULL when empty), the fourth not audited.
void seedGoods(TTestProgram &p, const QString &ck = u"原料仓"_s)
{
    p.Seed({u"insert into wwl_leibie(leibid,leibie) values(1000,'A'),(1001,'B')"_s,
            u"insert into wwl_main(bm,bm2,mcxh,gg,dw,InPrice,OutPrice,Price,Hdw,leibie,HPZTai,user_name_bh) values"
            "('HP01','F1','螺丝','M3','个',2,3,4,12,'A','Y','MG002'),"
            "('HP02',NULL,'螺母','M4','个',5,6,7,1,'A','Y','MG002'),"
            "('HP03',NULL,'垫片',NULL,'片',1,1,1,1,'B','Y','MG002'),"
            "('HP04',NULL,'未审螺丝','M3','个',1,1,1,1,'A','N','MG002')"_s});
    fm_data->ADOMain.Execute(u"update wwl_main set ck = :ck"_s, {{u"ck"_s, ck.isEmpty() ? QVariant() : QVariant(ck)}});
}

QStringList listedCodes(const Twlmain1 &w)
{
    QStringList l;
    for (int r = 0; r < w.Query()->RecordCount(); ++r)
        l << w.Query()->Value(r, u"bm"_s).toString();
    return l;
}

} // namespace

class TestGoodsPicker : public QObject {
    Q_OBJECT

private slots:
    // Two documents open: only the one that opened the picker gets the goods,
    // the goods leaves the list and the next row is current; the next choice
    // adds a second line. A picker that no document opened delivers nowhere.
    void deliversOnlyToTheOpener()
    {
        TMdProgram p;
        p.Seed({u"insert into wwl_main(bm,mcxh,gg,dw,InPrice,OutPrice,Price,HPZTai) values"
                "('HP01','螺丝','M3','个',2,3,4,'Y'),('HP02','螺母','M4','个',5,6,7,'Y'),"
                "('HP03','垫片','M5','片',1,1,1,'Y')"_s});
        TMessageRecorder msgs;
        TFakeDocument receipt(GoodsPick::Receipt, PurchaseFields);
        TFakeDocument ret(GoodsPick::Return, PurchaseFields);
        {
            Twlmain1 nobody;   // opened from the menu: lists, delivers to no document
            nobody.show();
            QCOMPARE(nobody.Target(), nullptr);
            nobody.BtnSelectClick();
            QCOMPARE(msgs.Texts().size(), 1);
            QCOMPARE(listedCodes(nobody).size(), 3);
            msgs.Clear();
        }
        Twlmain1 w(nullptr, &receipt);
        w.show();
        QCOMPARE(w.windowTitle(), u"货品资料"_s);
        QCOMPARE(listedCodes(w), (QStringList{u"HP01"_s, u"HP02"_s, u"HP03"_s}));

        w.BtnSelectClick();
        QCOMPARE(ret.Lines.RecordCount(), 0);
        for (TFakeDocument *doc : {&receipt}) {
            QCOMPARE(doc->Lines.RecordCount(), 1);
            QCOMPARE(doc->Text(0, u"bm"_s), u"HP01"_s);
            QCOMPARE(doc->Text(0, u"jj"_s), u"2"_s);
            QCOMPARE(doc->Text(0, u"jj2"_s), u"3"_s);
            QCOMPARE(doc->Text(0, u"jj3"_s), u"4"_s);
            QCOMPARE(doc->Text(0, u"shl"_s), u"1"_s);
            QCOMPARE(doc->Text(0, u"zk"_s), u"0"_s);
            QCOMPARE(doc->Lines.ChangeCount(), 1);   // a new row of the window, saved by the window
        }
        QVERIFY(w.isVisible());
        QCOMPARE(listedCodes(w), (QStringList{u"HP02"_s, u"HP03"_s}));
        QCOMPARE(w.Query()->AsString(u"bm"_s), u"HP02"_s);
        QCOMPARE(w.DBGridEh1->CurrentSourceRow(), 0);
        QCOMPARE(w.DBGridEh1->FooterText(1), u"2"_s);

        // The last row delivered: the new last row is current.
        w.Query()->SetRecNo(1);
        w.BtnSelectClick();
        QCOMPARE(receipt.Text(1, u"bm"_s), u"HP03"_s);
        QCOMPARE(ret.Lines.RecordCount(), 0);
        QCOMPARE(listedCodes(w), QStringList{u"HP02"_s});
        QCOMPARE(w.Query()->AsString(u"bm"_s), u"HP02"_s);
        QVERIFY(msgs.Texts().isEmpty());
        // The goods records stay.
        QCOMPARE(Count(u"select count(*) from wwl_main"_s), 3);

        // An empty list: choosing does nothing.
        w.BtnSelectClick();
        w.BtnSelectClick();
        QCOMPARE(receipt.Lines.RecordCount(), 3);
        QCOMPARE(ret.Lines.RecordCount(), 0);
        QVERIFY(w.Query()->IsEmpty());
    }

    // The opener in browse mode (or audited, or void) takes nothing: the row
    // stays in the list and the picker says why; a window closed meanwhile
    // is no target any more.
    void refusingOpenerKeepsTheRow()
    {
        TMdProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        auto plan = std::make_unique<TFakeDocument>(GoodsPick::Plan, PurchaseFields);
        plan->Refusal = u"此单已审核，不能增加货品。"_s;
        Twlmain1 w(nullptr, plan.get());
        w.show();
        w.BtnSelectClick();
        QCOMPARE(msgs.Texts(), QStringList{plan->Refusal});
        QCOMPARE(plan->Lines.RecordCount(), 0);
        QCOMPARE(listedCodes(w).size(), 3);
        plan->Refusal.clear();
        w.BtnSelectClick();
        QCOMPARE(plan->Lines.RecordCount(), 1);
        plan.reset();
        QCOMPARE(w.Target(), nullptr);
        msgs.Clear();
        w.BtnSelectClick();
        QCOMPARE(msgs.Texts().size(), 1);
        QCOMPARE(listedCodes(w).size(), 2);
    }

    // A stock report that opened the picker gets the code and the picker
    // closes; an open document gets nothing. Reopening shows the delivered
    // goods again.
    void reportClosesAndReopeningListsAgain()
    {
        TMdProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        TFakeReport query(GoodsPick::StockQuery);
        TFakeDocument receipt(GoodsPick::Receipt, PurchaseFields);
        {
            Twlmain1 w(nullptr, &query);
            wlmain1 = &w;
            w.show();
            w.BtnSelectClick();
            QCOMPARE(query.Codes, QStringList{u"HP01"_s});
            QCOMPARE(receipt.Lines.RecordCount(), 0);
            QVERIFY(!w.isVisible());
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QVERIFY(!w.Query()->Active());
            QCOMPARE(wlmain1, nullptr);
        }
        Twlmain1 again;
        again.show();
        QCOMPARE(listedCodes(again), (QStringList{u"HP01"_s, u"HP02"_s, u"HP03"_s}));
        QVERIFY(msgs.Texts().isEmpty());
    }

    // A dataset that cannot take the line: the error box, the dataset and the
    // list untouched, and the other windows get nothing.
    void refusedLineLeavesAllAsTheyWere()
    {
        TMdProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        QStringList noJj2 = PurchaseFields;
        noJj2.removeAll(u"jj2"_s);
        TFakeDocument receipt(GoodsPick::Receipt, noJj2);
        TFakeDocument order(GoodsPick::Order, PurchaseFields);
        Twlmain1 w(nullptr, &receipt);
        w.show();
        w.BtnSelectClick();
        QCOMPARE(msgs.Texts(), QStringList{u"数据处理不成功！\n货品行没有字段 jj2，不能增加货品 HP01。"_s});
        QCOMPARE(msgs.Messages().first().icon, QMessageBox::Critical);
        QCOMPARE(receipt.Lines.RecordCount(), 0);
        QCOMPARE(order.Lines.RecordCount(), 0);
        QCOMPARE(listedCodes(w).size(), 3);
        QVERIFY(w.isVisible());
    }

    void lineFields_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("ck");
        QTest::addColumn<QStringList>("expected");   // "field=value", every other field stays NULL
        const QString goods = u"bm=HP01|mcxh=螺丝|gg=M3|dw=个"_s;
        const QString prices = u"|jj=2|jj2=3|jj3=4"_s;
        auto row = [](const char *name, int code, const QString &ck, const QString &fields) {
            QTest::newRow(name) << code << ck << fields.split(u'|');
        };
        row("purchase: receipt", GoodsPick::Receipt, u"原料仓"_s, goods + prices + u"|zk=0|shl=1"_s);
        row("purchase: inquiry", GoodsPick::Inquiry, u"原料仓"_s, goods + prices + u"|zk=0|shl=1"_s);
        row("stock: scrap", GoodsPick::ScrapReturn, u"原料仓"_s, u"jhbh=JH2405"_s + '|' + goods + prices + u"|shl=1|zk=0"_s);
        row("stock: lending", GoodsPick::Lending, Consumables, u"jhbh=JH2405"_s + '|' + goods + prices + u"|shl=1|zk=0"_s);
        row("outsourcing", GoodsPick::OutsourceReceipt, u"原料仓"_s,
            u"jhbh=JH2405|"_s + goods + u"|Jshlh=12|shl=1|jj=0"_s);
        row("requisition", GoodsPick::Requisition, u"原料仓"_s,
            goods + u"|Jshlh=12|DJ_SHL=1|jj=0|HXL=0|Y_Ri=2024-06-01"_s);
        row("purchase order", GoodsPick::PurchaseOrder, u"原料仓"_s,
            goods + u"|Jshlh=12|shl=1|jj=0|POFalt=0|Y_Ri=2024-06-01|Yao_Ri=2024-06-01"_s);
        row("stocktake", GoodsPick::Stocktake, u"原料仓"_s, u"pddh=PD2405|ck=原料仓|"_s + goods);
        row("consumables issue", GoodsPick::ConsumablesIssue, Consumables,
            u"DBM=HP01|DMC=螺丝|DGG=M3|DDW=个|DNU=1|DJJ=0"_s);
    }

    void lineFields()
    {
        QFETCH(int, code);
        QFETCH(QString, ck);
        QFETCH(QStringList, expected);
        TMdProgram p;
        seedGoods(p, ck);
        TMessageRecorder msgs;
        TFakeDocument doc(code, AllLineFields,
                          {{u"jhbh"_s, u"JH2405"_s}, {u"pddh"_s, u"PD2405"_s}, {u"Top_Y_Ri"_s, u"2024-06-01"_s}});
        Twlmain1 w(nullptr, &doc);
        w.show();
        w.BtnSelectClick();
        QVERIFY(msgs.Texts().isEmpty());
        QCOMPARE(doc.Lines.RecordCount(), 1);
        QStringList got;
        for (const QString &f : AllLineFields)
            if (!doc.Lines.Value(0, f).isNull())
                got << f + u'=' + doc.Text(0, f);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
        // A text flag stays text; quantities and prices are numbers.
        if (code == GoodsPick::PurchaseOrder)
            QCOMPARE(doc.Lines.Value(0, u"POFalt"_s).typeId(), int(QMetaType::QString));
        for (const char *f : {"shl", "DNU"})
            if (!doc.Lines.Value(0, QLatin1String(f)).isNull())
                QCOMPARE(doc.Lines.Value(0, QLatin1String(f)).typeId(), int(QMetaType::Double));
    }

    void consumablesGuard_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("ck");
        QTest::addColumn<bool>("served");
        QTest::newRow("receipt, raw goods") << GoodsPick::Receipt << u"原料仓"_s << true;
        QTest::newRow("receipt, consumables") << GoodsPick::Receipt << Consumables << false;
        QTest::newRow("receipt, no warehouse") << GoodsPick::Receipt << QString() << true;
        QTest::newRow("stocktake, consumables") << GoodsPick::Stocktake << Consumables << false;
        QTest::newRow("stock query, consumables") << GoodsPick::StockQuery << Consumables << false;
        QTest::newRow("stock query, raw goods") << GoodsPick::StockQuery << u"原料仓"_s << true;
        QTest::newRow("consumables request, consumables") << GoodsPick::ConsumablesRequest << Consumables << true;
        QTest::newRow("consumables receipt, raw goods") << GoodsPick::ConsumablesReceipt << u"原料仓"_s << false;
        QTest::newRow("consumables issue, no warehouse") << GoodsPick::ConsumablesIssue << QString() << false;
        QTest::newRow("lending, consumables") << GoodsPick::Lending << Consumables << true;
        QTest::newRow("return-in, raw goods") << GoodsPick::ReturnIn << u"原料仓"_s << true;
    }

    void consumablesGuard()
    {
        QFETCH(int, code);
        QFETCH(QString, ck);
        QFETCH(bool, served);
        TMdProgram p;
        seedGoods(p, ck);
        TMessageRecorder msgs;
        std::unique_ptr<TFakeReport> report;
        std::unique_ptr<TFakeDocument> doc;
        if (GoodsPicker::IsReportCode(code))
            report = std::make_unique<TFakeReport>(code);
        else
            doc = std::make_unique<TFakeDocument>(code, AllLineFields);
        Twlmain1 w(nullptr, report ? static_cast<TGoodsReceiver *>(report.get()) : doc.get());
        w.show();
        QCOMPARE(w.ConsumablesWarehouse(), Consumables);
        // Only what the window takes is listed.
        QCOMPARE(listedCodes(w).contains(u"HP01"_s), served);
        // An empty list says in it why, and where the goods it lacks are given;
        // 选取 on it stays silent (no box below).
        QCOMPARE(w.LabelNoRows->isVisibleTo(&w), !served);
        const bool consumablesWindow = code == GoodsPick::ConsumablesRequest || code == GoodsPick::ConsumablesReceipt
            || code == GoodsPick::ConsumablesIssue;
        if (!served && consumablesWindow)
            QCOMPARE(w.LabelNoRows->text(),
                     u"易耗品仓没有货品。请在 基础资料 → 货品资料 中给货品所属的仓库（货品批量更新）。"_s);
        else if (!served)
            QVERIFY2(w.LabelNoRows->text().contains(u"基础资料 → 货品资料"_s), qPrintable(w.LabelNoRows->text()));
        w.BtnSelectClick();
        const int received = report ? int(report->Codes.size()) : doc->Lines.RecordCount();
        QCOMPARE(received, served ? 1 : 0);
        // A served report closes the picker; a served document takes the goods out of the list.
        if (report)
            QCOMPARE(w.isVisible(), !served);
        else
            QVERIFY(!listedCodes(w).contains(u"HP01"_s));
        QCOMPARE(msgs.Texts().size(), 0);
        // Were goods of a warehouse the window does not take chosen, the picker would say why.
        const QString refusal = GoodsPicker::WarehouseRefusal(code, u"HP01"_s, ck, Consumables);
        QCOMPARE(refusal.isEmpty(), served);
        if (!served)
            QVERIFY(refusal.contains(u"HP01"_s));
    }

    // Only audited goods: 20 at opening and in the searches, every one on the
    // tree's root, a category's on its node.
    void listsAuditedGoods()
    {
        TMdProgram p;
        seedGoods(p);
        for (int i = 0; i < 25; ++i)
            p.Exec(u"insert into wwl_main(bm,mcxh,gg,leibie,HPZTai) values('X%1','件','G','B','Y')"_s.arg(i, 2, 10,
                                                                                                          QChar(u'0')));
        Grant(p, u"MG002"_s, 2000);   // prices shown: the goods list's unit-price right
        TMessageRecorder msgs;
        Twlmain1 w;
        w.show();
        QVERIFY(!w.PanelTree->isVisible());
        QCOMPARE(w.BtnCatalog->text(), u"显示目录 &M"_s);
        w.BtnCatalogClick();
        QVERIFY(w.PanelTree->isVisible());
        QCOMPARE(w.BtnCatalog->text(), u"隐藏目录 &M"_s);
        QCOMPARE(w.SearchBars->QuickField(), u"gg"_s);
        QCOMPARE(w.SearchBars->ComboBoxOp->currentText(), u"包含"_s);
        QCOMPARE(w.SearchBars->ComboBoxQuickField->count(), 10);

        QCOMPARE(w.Query()->RecordCount(), 20);
        QTreeWidgetItem *root = w.TreeView1->topLevelItem(0);
        QCOMPARE(root->text(0), u"全部货品"_s);
        QCOMPARE(root->child(0)->text(0), u"B"_s);
        w.TreeView1->setCurrentItem(root);
        w.TreeView1DblClick();
        QCOMPARE(w.Query()->RecordCount(), 28);
        QVERIFY(!listedCodes(w).contains(u"HP04"_s));
        w.TreeView1->setCurrentItem(root->child(1));   // A
        w.TreeView1DblClick();
        QCOMPARE(listedCodes(w), (QStringList{u"HP01"_s, u"HP02"_s}));

        // Quick search: the unaudited goods stays out; an empty text lists 20 of
        // the goods, with or without a value in the field.
        w.SearchBars->ComboBoxQuickField->setCurrentIndex(w.SearchBars->ComboBoxQuickField->findData(u"mcxh"_s));
        w.SearchBars->EditQuick->setText(u" 螺丝 "_s);
        w.BtnQuickRefreshClick();
        QCOMPARE(listedCodes(w), QStringList{u"HP01"_s});
        w.SearchBars->ComboBoxQuickField->setCurrentIndex(w.SearchBars->ComboBoxQuickField->findData(u"bm2"_s));
        w.SearchBars->EditQuick->clear();
        w.BtnQuickRefreshClick();
        QCOMPARE(w.Query()->RecordCount(), 20);
        QVERIFY(!listedCodes(w).contains(u"HP04"_s));
        w.SearchBars->ComboBoxQuickField->setCurrentIndex(w.SearchBars->ComboBoxQuickField->findData(u"gg"_s));
        w.BtnQuickRefreshClick();
        QCOMPARE(w.Query()->RecordCount(), 20);
        w.SearchBars->ComboBoxQuickField->setCurrentIndex(-1);
        w.BtnQuickRefreshClick();
        QCOMPARE(msgs.Texts(), QStringList{u"请先选择条件"_s});

        // Condition search: an empty text does nothing; the operators keep the audit condition.
        w.BtnSwitchClick();
        QCOMPARE(w.BtnSwitch->text(), u"动态模糊查询 &F"_s);
        QVERIFY(!w.SearchBars->QuickInFront());
        w.SearchBars->ComboBoxField->setCurrentIndex(w.SearchBars->ComboBoxField->findData(u"mcxh"_s));
        w.SearchBars->ComboBoxOp->setCurrentIndex(int(TMatchOp::StartsWith));
        w.SearchBars->EditCondition->setText(u"  "_s);
        const QStringList before = listedCodes(w);
        w.BtnConditionRefreshClick();
        QCOMPARE(listedCodes(w), before);
        w.SearchBars->EditCondition->setText(u"螺"_s);
        w.BtnConditionRefreshClick();
        QCOMPARE(listedCodes(w), (QStringList{u"HP01"_s, u"HP02"_s}));
        w.SearchBars->ComboBoxOp->setCurrentIndex(int(TMatchOp::Equal));
        w.SearchBars->EditCondition->setText(u"x' or '1'='1"_s);
        w.BtnConditionRefreshClick();
        QVERIFY(listedCodes(w).isEmpty());
        QCOMPARE(msgs.Texts().size(), 1);
    }

    // The user's text is matched as typed: "%" and "_" are not patterns, and
    // the searches may use only the grid's fields.
    void searchTextIsLiteral_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("percent") << int(TMatchOp::Contains) << u"0%"_s << QStringList{u"P1"_s};
        QTest::newRow("underscore") << int(TMatchOp::Contains) << u"a_b"_s << QStringList{u"P3"_s};
        QTest::newRow("backslash") << int(TMatchOp::EndsWith) << u"\\"_s << QStringList{u"P4"_s};
        QTest::newRow("starts with percent") << int(TMatchOp::StartsWith) << u"%"_s << QStringList{};
        QTest::newRow("not contains percent") << int(TMatchOp::NotContains) << u"%"_s
                                              << QStringList{u"P2"_s, u"P3"_s, u"P4"_s, u"P5"_s};
    }

    void searchTextIsLiteral()
    {
        QFETCH(int, op);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TMdProgram p;
        p.Seed({u"insert into wwl_main(bm,mcxh,HPZTai) values('P1','50%棉','Y'),('P2','500棉','Y'),"
                "('P3','a_b','Y'),('P4','c\\','Y'),('P5','axb','Y')"_s});
        const Goods::TListQuery &q = GoodsPicker::PickerQuery();
        QString sql;
        QVariantMap params;
        QVERIFY(Goods::ConditionSearchSql(q, u"mcxh"_s, TMatchOp(op), text, sql, params));
        QVERIFY(sql.contains(u"mcxh"_s) && sql.contains(u" escape "_s));
        QStringList got;
        for (const TRow &r : TADOQuery::Fetch(fm_data->ADOMain, sql, params).rows)
            got << r.value(0).toString();
        got.sort();
        QCOMPARE(got, expected);
        // The quick search matches the same way.
        if (TMatchOp(op) == TMatchOp::Contains) {
            QVERIFY(Goods::QuickSearchSql(q, u"mcxh"_s, text, sql, params));
            QCOMPARE(TADOQuery::Fetch(fm_data->ADOMain, sql, params).rows.size(), expected.size());
        }
        QVERIFY(!Goods::QuickSearchSql(q, u"HPZTai"_s, text, sql, params));
        QVERIFY(!Goods::ConditionSearchSql(q, u"mcxh) or (1=1"_s, TMatchOp(op), text, sql, params));
    }

    // Without the goods list's view right the picker says so and stays open.
    void editRefused()
    {
        TMdProgram p;
        seedGoods(p);
        TMessageRecorder msgs;
        Twlmain1 w;
        w.show();
        w.BtnEditClick();
        QCOMPARE(msgs.Texts(), QStringList{u" 对不起，您没有查看权限，请联系管理员，谢谢！"_s});
        QCOMPARE(msgs.Messages().first().caption, u"系统提示"_s);
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestGoodsPicker)
#include "tst_goodspicker.moc"
