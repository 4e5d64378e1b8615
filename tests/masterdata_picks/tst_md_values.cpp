// One reader for every write of a goods number: the goods dialog's save, the
// batch update, a provider's apply and a statement sent to the server read a
// price with the program's one number reader (TypedNumber). "１２" and
// "1,234.5" are stored as the numbers they are; "abc", "1e3", 1e13 and a
// negative price are refused naming the field, and nothing is written. A
// truth value is neither a number nor a text; a one-line box's text has its
// length. On SQLite and PostgreSQL.

#include "picktestutil.h"
#include "suitehelpers.h"
#include "notmarks.h"

#include "masterdata/goods.h"
#include "masterdata/mdnumbers.h"
#include "masterdata/wmainwlupdate.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

using namespace MdTest;
using namespace PickTest;
using namespace Qt::StringLiterals;

namespace {

void seedGoods(TTestProgram &p)
{
    p.Seed({
        u"insert into wwl_ck(ckid,ck) values(1000,'原料仓')"_s,
        u"insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,leibie,ck,lb,InPrice,HPZTai,user_name_bh,dtime) values"
        "('HP0001','螺丝','M3','个','螺丝','原料仓','C',7,'Y','MG417','2024-05-01')"_s,
    });
}

QVariant price(const QString &code)
{
    return fm_data->ADOMain.Scalar(u"select InPrice from wwl_main where bm = :bm"_s, {{u"bm"_s, code}});
}

enum class TWay { Dialog, Batch, Apply, Statement };

// Writes value into the goods' column (a new goods for the dialog, HP0001
// otherwise) the way given; what was said when it was refused (empty: done),
// and the code written.
QString write(TWay way, const QString &column, const QVariant &value, QString &code)
{
    code = u"HP0001"_s;
    switch (way) {
    case TWay::Dialog: {
        Goods::TSave s;
        s.mode = Goods::TMode::Add;
        s.values = {{u"mcxh"_s, u"垫片"_s}, {u"gg"_s, u"D5"_s}, {u"leibie"_s, u"螺丝"_s}, {u"dw"_s, u"个"_s},
                    {u"CDW"_s, u"个"_s}, {u"Hdw"_s, u"1"_s}, {column, value.toString()}};
        const TMdResult r = Goods::SaveGoods(s);
        code = s.code;
        return r.IsOk() ? QString() : r.text.isEmpty() ? u"<refused>"_s : r.text;
    }
    case TWay::Batch: {
        TClientDataSet cd;
        const GoodsBatch::TOutcome out = GoodsBatch::UpdateColumn(cd, {code}, column, value.toString());
        if (out.kind == GoodsBatch::TOutcome::Done)
            return {};
        return out.kind == GoodsBatch::TOutcome::Failed ? out.box.text : out.label;
    }
    case TWay::Apply: {
        TChangeSet delta;
        TChange c;
        c.kind = TChange::Modify;
        c.original = {{u"bm"_s, code}, {u"RowVer"_s, u"0"_s}};
        c.values = {{u"bm"_s, code}, {column, value}};
        c.changed = {column};
        delta.changes << c;
        delta.fields = {u"bm"_s, column};
        try {
            fm_data->EnsureServer();
            const TApplyResult r = fm_data->RemoteProvider(u"DPWLEngGL"_s)->ApplyUpdates(delta, 0);
            return r.errorCount == 0 ? QString() : r.messages.value(0, u"<refused>"_s);
        } catch (const TDbError &e) {
            return e.Message();
        }
    }
    case TWay::Statement: {
        // As a client of its own would send it, past the window's checks.
        TClientDataSet cd;
        try {
            fm_data->EnsureServer();
            cd.SetProvider(fm_data->RemoteProvider(u"DP_date1"_s));
            cd.SetStatement(u"SetColumn"_s);
            cd.SetParams({{u"value"_s, value}, {u"col"_s, column}, {u"bm"_s, code}, {u"read"_s, u"0"_s}});
            return cd.Execute() == 1 ? QString() : u"<nothing written>"_s;
        } catch (const TDbError &e) {
            return e.Message();
        }
    }
    }
    return {};
}

const char *wayName(TWay w)
{
    switch (w) {
    case TWay::Dialog: return "goods dialog";
    case TWay::Batch: return "batch update";
    case TWay::Apply: return "provider apply";
    case TWay::Statement: return "statement";
    }
    return "";
}

} // namespace

class TestMdValues : public QObject {
    Q_OBJECT

private slots:
    // A price box keeps its key filter for typing ("1,5" typed gives 15), the
    // full-width digits and point passing as what they stand for; what the
    // filter cannot see (a paste, an input method's commit) is read at the
    // save by the one number reader and refused naming the box.
    void priceBox_data()
    {
        QTest::addColumn<QString>("typed");     // keys, one character each
        QTest::addColumn<QString>("committed"); // then an input method's commit (or a paste)
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QVariant>("stored");   // invalid: refused
        QTest::newRow("comma dropped") << u"1,5"_s << QString() << u"15"_s << QVariant(15.0);
        QTest::newRow("full-width digits typed") << u"１２．５"_s << QString() << u"１２．５"_s << QVariant(12.5);
        QTest::newRow("full-width minus dropped") << u"－３"_s << QString() << u"３"_s << QVariant(3.0);
        QTest::newRow("letters dropped") << u"7a8"_s << QString() << u"78"_s << QVariant(78.0);
        QTest::newRow("committed full-width") << QString() << u"７８"_s << u"７８"_s << QVariant(78.0);
        QTest::newRow("committed grouped") << QString() << u"1,234.5"_s << u"1,234.5"_s << QVariant(1234.5);
        QTest::newRow("committed letters") << QString() << u"abc"_s << u"abc"_s << QVariant();
        QTest::newRow("committed exponent") << QString() << u"1e3"_s << u"1e3"_s << QVariant();
    }
    void priceBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, committed);
        QFETCH(QString, shown);
        QFETCH(QVariant, stored);
        QLineEdit box;
        ApplyKeyFilter(&box, TKeyFilter::Decimal);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(c), Qt::NoModifier);
        if (!committed.isEmpty()) {
            QInputMethodEvent commit;
            commit.setCommitString(committed);
            QCoreApplication::sendEvent(&box, &commit);
        }
        QCOMPARE(box.text(), shown);
        QVariant value;
        const TMdResult r = ReadNumberBox(u"InPrice"_s, u"单价1"_s, box.text(), value, false, true);
        if (!stored.isValid()) {
            QVERIFY(!r.IsOk());
            QCOMPARE(r.text, u"单价1 不是有效的数字，请重新输入。"_s);
            QCOMPARE(r.focusField, u"InPrice"_s);
            return;
        }
        QVERIFY2(r.IsOk(), qPrintable(r.text));
        QCOMPARE(value, stored);
    }

    void priceEveryWay_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");   // invalid: refused
        const struct {
            const char *name;
            QVariant value;
            QVariant stored;
        } values[] = {
            {"full-width", u"１２"_s, 12.0},
            {"grouped", u"1,234.5"_s, 1234.5},
            {"letters", u"abc"_s, {}},
            {"exponent", u"1e3"_s, {}},
            {"1e13 typed", u"10000000000000"_s, {}},
            {"negative price", u"-3"_s, {}},
        };
        for (TWay way : {TWay::Dialog, TWay::Batch, TWay::Apply, TWay::Statement})
            for (const auto &v : values)
                QTest::addRow("%s, %s", wayName(way), v.name) << int(way) << v.value << v.stored;
        // What only a client of its own sends: a JSON number stays a number, within the bound.
        for (TWay way : {TWay::Apply, TWay::Statement}) {
            QTest::addRow("%s, number 1e3", wayName(way)) << int(way) << QVariant(1e3) << QVariant(1000.0);
            QTest::addRow("%s, number 1e13", wayName(way)) << int(way) << QVariant(1e13) << QVariant();
            QTest::addRow("%s, number 1e308", wayName(way)) << int(way) << QVariant(1e308) << QVariant();
            QTest::addRow("%s, number -3", wayName(way)) << int(way) << QVariant(-3) << QVariant();
            QTest::addRow("%s, true", wayName(way)) << int(way) << QVariant(true) << QVariant();
        }
    }
    void priceEveryWay()
    {
        QFETCH(int, way);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(u"wwl_main"_s);
        TMessageRecorder msgs;
        QString code;
        const QString said = write(TWay(way), u"InPrice"_s, value, code);
        if (stored.isValid()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QCOMPARE(price(code).toDouble(), stored.toDouble());
            // Stored as a number: the database compares it as one.
            QCOMPARE(fm_data->ADOMain.Scalar(u"select count(*) from wwl_main where bm = :bm and InPrice > 11.5"_s,
                                             {{u"bm"_s, code}}).toInt(), 1);
            return;
        }
        QVERIFY2(!said.isEmpty(), qPrintable(price(code).toString()));
        // The field named as the window captions it, on every way.
        QVERIFY2(said.contains(u"单价1"_s), qPrintable(said));
        QVERIFY2(!said.contains(u"syntax"_s, Qt::CaseInsensitive), qPrintable(said));
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }

    // A change set is refused as the batch update's statement is: the same
    // words, the field by its caption.
    void applySaysAsTheBatchUpdate_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("1e13") << QVariant(1e13) << u"单价1 超出了可以保存的范围。"_s;
        QTest::newRow("letters") << QVariant(u"abc"_s) << u"“单价1”只能填写数字: abc"_s;
        QTest::newRow("negative") << QVariant(-3) << u"单价1 不能为负数。"_s;
    }
    void applySaysAsTheBatchUpdate()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, said);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(u"wwl_main"_s);
        QString code;
        QCOMPARE(write(TWay::Statement, u"InPrice"_s, value, code), said);
        QCOMPARE(write(TWay::Apply, u"InPrice"_s, value, code), said);
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }

    // A change set's write gives the row the next mark with who and when (the
    // session's user), and the dataset that sent it holds that mark; a change
    // sent without its mark, or with NULL for it, is refused and writes nothing.
    void applyMarks_data()
    {
        QTest::addColumn<QVariant>("sent");   // the mark the change says it read; invalid: none sent
        QTest::addColumn<bool>("stored");
        QTest::newRow("the mark read") << QVariant(u"0"_s) << true;
        QTest::newRow("NULL") << QVariant(QMetaType::fromType<QString>()) << false;
        QTest::newRow("none") << QVariant() << false;
        for (const auto &[what, sent] : NotMarks())
            QTest::newRow(what) << sent << false;
    }
    void applyMarks()
    {
        QFETCH(QVariant, sent);
        QFETCH(bool, stored);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(u"wwl_main"_s);
        TChangeSet delta;
        TChange c;
        c.kind = TChange::Modify;
        c.original = {{u"bm"_s, u"HP0001"_s}};
        if (sent.isValid())
            c.original.insert(u"RowVer"_s, sent);
        c.values = {{u"bm"_s, u"HP0001"_s}, {u"InPrice"_s, 9}};
        c.changed = {u"InPrice"_s};
        delta.changes << c;
        delta.fields = {u"bm"_s, u"InPrice"_s};
        fm_data->EnsureServer();
        const TApplyResult r = fm_data->RemoteProvider(u"DPWLEngGL"_s)->ApplyUpdates(delta, 0);
        if (!stored) {
            QCOMPARE(r.errorCount, 1);
            QCOMPARE(r.messages.value(0), RowMark::NoMarkText());
            QCOMPARE(Dump(u"wwl_main"_s), before);
            // A named statement that claims the row, given the same for its :read.
            QString said;
            try {
                TClientDataSet cd;
                cd.SetProvider(fm_data->RemoteProvider(u"DP_date1"_s));
                cd.SetStatement(u"SetColumn"_s);
                QVariantMap params{{u"value"_s, 9}, {u"col"_s, u"InPrice"_s}, {u"bm"_s, u"HP0001"_s}};
                if (sent.isValid())
                    params.insert(u"read"_s, sent);
                cd.SetParams(params);
                said = cd.Execute() == 1 ? u"<written>"_s : u"<nothing written>"_s;
            } catch (const TDbError &e) {
                said = e.Message();
            }
            QCOMPARE(said, RowMark::NoMarkText());
            QCOMPARE(Dump(u"wwl_main"_s), before);
            return;
        }
        QCOMPARE(r.errorCount, 0);
        const QString mark = RowMark::Of(fm_data->ADOMain.Scalar(u"select RowVer from wwl_main where bm = 'HP0001'"_s));
        QCOMPARE(RowMark::Count(mark), 1);
        QCOMPARE(mark.section(u'|', 1, 1), u"MG417"_s);
        QVERIFY(RowMark::When(mark).isValid());
        QVERIFY(qAbs(RowMark::When(mark).secsTo(QDateTime::currentDateTime())) < 120);
        QCOMPARE(r.marks.value(0), mark);
        // Through a dataset: it holds the stored mark afterwards, and its next change is its own.
        TClientDataSet cd;
        cd.SetProvider(fm_data->RemoteProvider(u"DPWLEngGL"_s));
        cd.SetStatement(u"All"_s);
        cd.Open();
        QVERIFY(cd.RecordCount() == 1);
        cd.SetValue(0, u"InPrice"_s, 11);
        QCOMPARE(cd.ApplyUpdates(0), 0);
        const QString next = RowMark::Of(fm_data->ADOMain.Scalar(u"select RowVer from wwl_main where bm = 'HP0001'"_s));
        QCOMPARE(RowMark::Count(next), 2);
        QCOMPARE(RowMark::Of(cd.Value(0, u"RowVer"_s)), next);
        cd.SetValue(0, u"InPrice"_s, 12);
        QCOMPARE(cd.ApplyUpdates(0), 0);
        QCOMPARE(price(u"HP0001"_s).toDouble(), 12.0);
    }

    // A truth value is no text, and a one-line box's text has its length
    // (a remark's memo box takes any); a client of its own is refused the same.
    void textsEveryWay_data()
    {
        QTest::addColumn<int>("way");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("stored");
        const QString long1 = QString(40000, QChar(u'长'));
        for (TWay way : {TWay::Apply, TWay::Statement}) {
            QTest::addRow("%s, true as the name", wayName(way)) << int(way) << u"mcxh"_s << QVariant(true) << false;
            QTest::addRow("%s, a name of 40000", wayName(way)) << int(way) << u"mcxh"_s << QVariant(long1) << false;
            QTest::addRow("%s, a remark of 40000", wayName(way)) << int(way) << u"bz"_s << QVariant(long1) << true;
            QTest::addRow("%s, a name", wayName(way)) << int(way) << u"mcxh"_s << QVariant(u"垫圈"_s) << true;
        }
    }
    void textsEveryWay()
    {
        QFETCH(int, way);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(bool, stored);
        TServerProgram p;
        seedGoods(p);
        const QString before = Dump(u"wwl_main"_s);
        QString code;
        const QString said = write(TWay(way), column, value, code);
        if (stored) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QCOMPARE(fm_data->ADOMain.Scalar(u"select "_s + column + u" from wwl_main where bm = 'HP0001'"_s).toString(),
                     value.toString());
            return;
        }
        QVERIFY(!said.isEmpty());
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }

    // A date column written by a change set (a direct window's apply) is read
    // by the one date reader and stored in its form; what is no date is
    // refused naming the field, nothing written.
    void datesThroughApply_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");   // empty: refused
        QTest::newRow("slashes") << QVariant(u"2026/12/22"_s) << u"2026-12-22 00:00:00"_s;
        QTest::newRow("full-width with time") << QVariant(u"２０２６／１２／２２ 09:07"_s) << u"2026-12-22 09:07:00"_s;
        QTest::newRow("ISO moment") << QVariant(u"2026-12-22T09:07:23"_s) << u"2026-12-22 09:07:23"_s;
        QTest::newRow("no such day") << QVariant(u"2026/02/30"_s) << QString();
        QTest::newRow("letters") << QVariant(u"abc"_s) << QString();
        QTest::newRow("a number") << QVariant(45000) << QString();
        QTest::newRow("true") << QVariant(true) << QString();
    }
    void datesThroughApply()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        TMdProgram p;
        seedGoods(p);
        const QString before = Dump(u"wwl_main"_s);
        TProviderDef def;
        def.name = u"DPGoodsDates"_s;
        def.tableName = u"wwl_main"_s;
        def.keyFields = {u"bm"_s};
        TLocalProvider provider(&fm_data->ADOMain, def);
        TChangeSet delta;
        TChange c;
        c.kind = TChange::Modify;
        c.original = {{u"bm"_s, u"HP0001"_s}, {u"RowVer"_s, u"0"_s}};
        c.values = {{u"bm"_s, u"HP0001"_s}, {u"HPShenHeTime"_s, value}};
        c.changed = {u"HPShenHeTime"_s};
        delta.changes << c;
        delta.fields = {u"bm"_s, u"HPShenHeTime"_s};
        const TApplyResult r = provider.ApplyUpdates(delta, 0);
        const QVariant now = fm_data->ADOMain.Scalar(u"select HPShenHeTime from wwl_main where bm = 'HP0001'"_s);
        if (!stored.isEmpty()) {
            QVERIFY2(r.errorCount == 0, qPrintable(r.messages.join(u'\n')));
            QCOMPARE(now.toString(), stored);
            return;
        }
        QCOMPARE(r.errorCount, 1);
        QCOMPARE(r.messages.value(0), u"第1行HPShenHeTime 不是有效的日期，请重新输入。"_s);
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }
};

QTEST_MAIN(TestMdValues)
#include "tst_md_values.moc"
