// Values that older rows kept in a number or a date column, in a database an
// older program made (the fixture of the schema the checks came to)
// upgraded by opening it: the goods list and the goods dialog show them marked
// as a refused typed text is (red, the words as the tip); the dialog saves the
// row's other values and leaves such a price as it was until a number is
// typed over it; a refusal that still comes from the database is said naming
// the field. On SQLite and on
// PostgreSQL (whose number columns never held a text: there only the dates).

#include "mdtestutil.h"
#include "modalstep.h"
#include "suitehelpers.h"

#include "core/shownvalues.h"
#include "masterdata/goods.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wmain_wl.h"
#include "platform/dataset/schema.h"
#include "platform/grid/dbgrideh.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

using namespace MdTest;
using namespace Qt::StringLiterals;

namespace {

const QString NoNumber = u"保存的“abc”不是有效的数字，请改正。"_s;
const QString NoMoment = u"保存的“2024-02-30 08:00:00”不是有效的日期，请改正。"_s;

// The older program's database, started by this one, with a supervisor logged in.
class TOlderProgram : public TTestProgram {
public:
    TOlderProgram() : TTestProgram(false)
    {
        if (!TestDb::Postgres()) {
            QFile f(DatabaseFile());
            f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
        }
        TestDb::LoadOlderDatabase(DatabaseFile(), QFINDTESTDATA("../upgrade/fixtures/schemas/20261215-115749-a1f56b2.sql"));
        Schema::EnsureDatabase(DatabaseFile(), u"older-start"_s, &startNotice);
        DataModule();
        Login(u"MG417"_s);   // (its rights are the fixture's seed rows: every right)
        Seed({u"insert into wwl_ck(ckid,ck) values(1000,'原料仓')"_s,
              u"insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓')"_s});
    }
    QString startNotice;
};

// The tip a grid cell shows where the mouse rests on it.
QString cellTip(TDBGridEh *g, int row, int col)
{
    const QRect r = g->visualRect(g->model()->index(row, g->ModelColumn(col)));
    QHelpEvent help(QEvent::ToolTip, r.center(), g->viewport()->mapToGlobal(r.center()));
    QCoreApplication::sendEvent(g->viewport(), &help);
    return QToolTip::text();
}

// Opens the goods dialog on code from the list (修改货品) and runs step in it.
bool inEditDialog(Twlmain &list, const QString &code, const std::function<void(Twledit *)> &step)
{
    if (!list.Query()->Locate(u"bm"_s, code))
        return false;
    const TModalStep<Twledit> shown([&](Twledit *dlg) {
        step(dlg);
        if (dlg->isVisible())
            dlg->QDialog::reject();   // without asking about what was typed
    });
    list.BtnEditClick();
    return shown.Seen();
}

// What the older rows lack and a goods' save needs.
void fillRequired(Twledit *dlg)
{
    for (const char *f : {"gg", "dw", "CDW"})
        if (dlg->Box(QLatin1String(f))->text().isEmpty())
            dlg->Box(QLatin1String(f))->setText(f == QByteArray("gg") ? u"M3"_s : u"个"_s);
    dlg->ComboBoxLeiBie->setCurrentText(u"螺丝"_s);
}

} // namespace

class TestMdKeptValues : public QObject {
    Q_OBJECT
private slots:
    void listMarksKeptValues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("mark");   // empty: not marked
        QTest::addColumn<bool>("sqliteOnly");
        QTest::newRow("a price that is no number") << u"HP0001"_s << u"InPrice"_s << NoNumber << true;
        QTest::newRow("a price rewritten as 12") << u"HP0001"_s << u"OutPrice"_s << QString() << true;
        QTest::newRow("a moment that is no date") << u"HP0002"_s << u"dtime"_s << NoMoment << false;
        QTest::newRow("a name") << u"HP0002"_s << u"mcxh"_s << QString() << false;
    }
    void listMarksKeptValues()
    {
        QFETCH(QString, code);
        QFETCH(QString, field);
        QFETCH(QString, mark);
        QFETCH(bool, sqliteOnly);
        if (sqliteOnly && TestDb::Postgres())
            QSKIP("PostgreSQL's number columns never held a text");
        TOlderProgram p;
        QCOMPARE(p.startNotice, QString());
        Twlmain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.Query()->Locate(u"bm"_s, code));
        TDBGridEh *g = w.DBGridEh1;
        const int row = g->ViewRow(w.Query()->RecNo());
        const int col = g->ColumnByField(field);
        QVERIFY(row >= 0 && col >= 0);
        QCOMPARE(g->CellMark(row, col), mark);
        if (!mark.isEmpty()) {
            g->scrollTo(g->model()->index(row, g->ModelColumn(col)));
            QCOMPARE(cellTip(g, row, col), mark);
        }
    }

    // The dialog's box shows the kept price marked. Left as it is, the row's
    // other values are saved and the price stays as kept; a text pasted over
    // it is refused naming the box, nothing written; a number typed is stored.
    void dialogMarksAKeptPrice()
    {
        if (TestDb::Postgres())
            QSKIP("PostgreSQL's number columns never held a text");
        TOlderProgram p;
        Twlmain list;
        list.show();
        TMessageRecorder msgs;
        QVERIFY(inEditDialog(list, u"HP0001"_s, [&](Twledit *dlg) {
            QLineEdit *box = dlg->Box(u"InPrice"_s);
            QCOMPARE(box->text(), u"abc"_s);
            QCOMPARE(ShownValues::StoredMark(box), NoNumber);
            QCOMPARE(box->toolTip(), NoNumber);
            QCOMPARE(box->palette().color(QPalette::Text), QColor(Qt::red));
            QVERIFY(ShownValues::StoredMark(dlg->Box(u"OutPrice"_s)).isEmpty());
            fillRequired(dlg);
            msgs.Clear();
            dlg->BitBtn1Click();
        }));
        QCOMPARE(msgs.Texts(), QStringList{u"保存成功"_s});
        QCOMPARE(Scalar(u"select gg || '|' || InPrice from wwl_main where bm = 'HP0001'"_s).toString(), u"M3|abc"_s);
        const QString before = Dump(u"wwl_main"_s);
        QVERIFY(inEditDialog(list, u"HP0001"_s, [&](Twledit *dlg) {
            QLineEdit *box = dlg->Box(u"InPrice"_s);
            QCOMPARE(ShownValues::StoredMark(box), NoNumber);
            box->setText(u"xyz"_s);   // as a paste gives it
            QVERIFY(ShownValues::StoredMark(box).isEmpty());
            QVERIFY(box->palette().color(QPalette::Text) != QColor(Qt::red));
            msgs.Clear();
            dlg->BitBtn1Click();
            QCOMPARE(msgs.Texts(), QStringList{u"单价1 不是有效的数字，请重新输入。"_s});
            QCOMPARE(Dump(u"wwl_main"_s), before);
            box->clear();
            QTest::keyClicks(box, u"5"_s);
            msgs.Clear();
            dlg->BitBtn1Click();
        }));
        QCOMPARE(msgs.Texts(), QStringList{u"保存成功"_s});
        QCOMPARE(Scalar(u"select InPrice from wwl_main where bm = 'HP0001'"_s).toDouble(), 5.0);
    }

    // A kept moment is marked in the dialog too. Saving the row's other
    // values: SQLite checks only what changes, and stores them; PostgreSQL
    // checks the whole row again and refuses, in the program's words naming
    // the field, nothing written.
    void dialogMarksAKeptMoment()
    {
        TOlderProgram p;
        Twlmain list;
        list.show();
        const QString before = Dump(u"wwl_main"_s);
        TMessageRecorder msgs;
        QVERIFY(inEditDialog(list, u"HP0002"_s, [&](Twledit *dlg) {
            QCOMPARE(ShownValues::StoredMark(dlg->Box(u"dtime"_s)), NoMoment);
            dlg->Box(u"mcxh"_s)->setText(u"旧货品三"_s);
            fillRequired(dlg);
            msgs.Clear();
            dlg->BitBtn1Click();
        }));
        if (TestDb::Postgres()) {
            QCOMPARE(msgs.Texts().value(0), u"创建时间 不是有效的日期，请重新输入。"_s);
            QCOMPARE(Dump(u"wwl_main"_s), before);
            return;
        }
        QVERIFY2(msgs.Saw(u"保存成功"_s), qPrintable(msgs.Texts().join(u'|')));
        QCOMPARE(Scalar(u"select mcxh || '|' || dtime from wwl_main where bm = 'HP0002'"_s).toString(),
                 u"旧货品三|2024-02-30 08:00:00"_s);
    }

    // A value the database's own checks refuse after the dialog's readers took
    // it (the creation moment's check made to refuse every date here) is said
    // in the program's words naming the field; nothing written.
    void dialogSaysTheDatabasesRefusal()
    {
        TMdProgram p(u"MG417"_s);
        p.Seed({u"insert into wwl_ck(ckid,ck) values(1000,'原料仓')"_s,
                u"insert into wwl_leibie(leibid,leibie,ck) values(1000,'螺丝','原料仓')"_s});
        for (const QString &s : TestDb::RefuseEveryDate(u"wwl_main"_s, u"dtime"_s))
            p.Exec(s);
        const QString before = Dump(u"wwl_main"_s);
        Goods::TSave s;
        s.mode = Goods::TMode::Add;
        s.values = {{u"mcxh"_s, u"垫片"_s}, {u"gg"_s, u"D5"_s}, {u"leibie"_s, u"螺丝"_s}, {u"dw"_s, u"个"_s},
                    {u"CDW"_s, u"个"_s}, {u"Hdw"_s, u"1"_s}, {u"InPrice"_s, u"7"_s}};
        const TMdResult r = Goods::SaveGoods(s);
        QVERIFY(!r.IsOk());
        QCOMPARE(r.text, u"创建时间 不是有效的日期，请重新输入。"_s);
        QCOMPARE(Dump(u"wwl_main"_s), before);
    }
};

QTEST_MAIN(TestMdKeptValues)
#include "tst_md_keptvalues.moc"
