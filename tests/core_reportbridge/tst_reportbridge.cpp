// The windows' report calls: template names, what reaches the report library
// (datasets with their cursor rows, title, prices), who may design, and the
// direct print's answer.

#include "core/loginstate.h"
#include "core/reportbridge.h"
#include "core/settings.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "testsupport.h"

#include <QFile>
#include <QWidget>
#include <QtTest>

namespace {

// Builds a dataset already filled with literal rows, so the tests need no query. The caller never
// deletes the result; it is handed its owner at construction.
TDataSet *dataset(QObject *owner, const QStringList &fields, const QVector<TRow> &rows)
{
    auto *ds = new TDataSet(owner);
    CheckModel(ds);
    ds->LoadResult(TResultSet{fields, rows});
    return ds;
}

// A purchase receipt as the windows hold it: header, lines, extra row and company row. `owner`
// must stay the first member, because members are initialised in declaration order and the others
// pass its address. The line amounts follow from quantity times price, 2.0 * 1.5 = 3.0 and 1.0 *
// 4.0 = 4.0, and `documentPreview` relies on their sum.
struct Receipt {
    QObject owner;
    TDataSet *top = dataset(&owner, {"jhbh", "rq", "zdr"},
                            {{"SH25010001", "2025-01-15", "张三"}, {"SH25010002", "2025-01-16", "李四"}});
    TDataSet *main = dataset(&owner, {"jhbh", "bm", "shl", "jj", "je"},
                             {{"SH25010002", "HP1", 2.0, 1.5, 3.0}, {"SH25010002", "HP2", 1.0, 4.0, 4.0}});
    TDataSet *other = dataset(&owner, {"bm", "mc"}, {{"GG1", "甲供应商"}});
    TDataSet *comp = dataset(&owner, {"comp"}, {{"测试实业有限公司"}});

    // Datasets and names are paired by position, so this list and `names()` must keep the same
    // order and length.
    QList<QAbstractItemModel *> sets() const { return {top, main, other, comp}; }
    static QStringList names() { return {"TOP", "Main", "OtherDanJuName", "OtherDanJuNameComp"}; }
};

} // namespace

// Each test calls a report function and then inspects the jobs that the output hook collected, so
// nothing goes to a real preview, designer or printer. The hook, supervisor hook and login state
// live outside this object, which is why they are reset both before and after every test.
class TestReportBridge : public QObject {
    Q_OBJECT

private:
    // Jobs in the order the hook received them; the tests index into this list, so an additional
    // report call shifts the later positions.
    QList<Report::Job> m_jobs;
    bool m_printAnswer = true;

private slots:
    // Qt Test runs this before each test function and also before each data row, so a user set by
    // one row doesn't carry over to the next.
    void init()
    {
        m_jobs.clear();
        m_printAnswer = true;
        // The job is stored before the answer is returned, so a print answered with false is still
        // recorded; `directPrint` reads `m_jobs[1]` after such a failure.
        SetReportOutputHook([this](const Report::Job &j) {
            m_jobs << j;
            return m_printAnswer;
        });
        SetReportSupervisorCodeHook({});
        ResetLoginState();
    }
    // Runs even when a check has ended the test early. The output hook captures `this`, so it must
    // be removed before the test object goes away.
    void cleanup()
    {
        SetReportOutputHook({});
        SetReportSupervisorCodeHook({});
        ResetLoginState();
    }

    void templateNames()
    {
        TTestProgram program(false);
        QCOMPARE(PricedTemplateName(4003), program.Dir() + "Report/4003.rls");
        QCOMPARE(UnpricedTemplateName(4003), program.Dir() + "Report/400301.rls");
    }

    // A document print: the header row the window stands on, the lines, the
    // extra and company rows; the window's title heads the page.
    void documentPreview()
    {
        TTestProgram program(false);
        Receipt r;
        // Record numbers count from zero here: 1 selects the second header row, SH25010002 by 李四,
        // which the texts below expect.
        r.top->SetRecNo(1);
        QWidget window;
        window.setWindowTitle("采购收货单(ID.4003)");
        QWidget child(&window);
        // A child widget is passed on purpose: the heading must come from the title of the window
        // around it, without the "(ID.4003)" suffix.
        RunReportFile(PricedTemplateName(4003), r.sets(), Receipt::names(), {}, false, true, &child);
        QCOMPARE(m_jobs.size(), 1);
        const Report::Job &job = m_jobs.first();
        QCOMPARE(job.kind, Report::JobKind::Preview);
        QCOMPARE(job.templatePath, program.Dir() + "Report/4003.rls");
        // No template file exists, yet the job carries a complete document, so a missing template
        // is not an error.
        QVERIFY(!job.templateFound);
        const QStringList texts = job.document.pages[0].Texts();
        QCOMPARE(texts.at(0), QString("测试实业有限公司"));
        QCOMPARE(texts.at(1), QString("采购收货单"));
        QVERIFY(texts.contains("单号：SH25010002"));
        QVERIFY(texts.contains("制单人：李四"));
        QVERIFY(texts.contains("名称：甲供应商"));
        QCOMPARE(job.document.pages[0].DetailLines("Main"), (QList<int>{0, 1}));
        QVERIFY(texts.contains("单价"));
        QVERIFY(texts.contains("7"));   // the amounts' sum
    }

    // The template without prices ("01") prints neither prices nor amounts.
    void unpricedTemplate()
    {
        TTestProgram program(false);
        Receipt r;
        RunReportFile(UnpricedTemplateName(4003), r.sets(), Receipt::names());
        QCOMPARE(m_jobs.size(), 1);
        const QString text = m_jobs[0].document.PlainText();
        QVERIFY(!text.contains("单价"));
        QVERIFY(!text.contains("金额"));
        // Proves that the lines were printed, so the two checks above can't pass on an empty page.
        QVERIFY(text.contains("HP2"));
        QCOMPARE(m_jobs[0].templatePath, program.Dir() + "Report/400301.rls");
    }

    // What the window shows reaches the layout: the fields a window names for
    // a dataset, else the visible columns of its grid that shows the dataset,
    // with their titles; a hidden column stays out.
    void shownFieldsFromTheWindow()
    {
        TTestProgram program(false);
        Receipt r;
        QWidget window;
        auto *grid = new TDBGridEh(&window);
        CheckModels(&window);
        // The "|" in a grouped column title becomes a space in the caption: "收货|数量" is expected as
        // "收货 数量".
        grid->SetColumns({TColumnEh("bm", "货品编码"), TColumnEh("shl", "收货|数量"), TColumnEh("jj", "单价1")});
        grid->SetDataSet(r.main);
        grid->SetColumnVisible(2, false);
        // `zdr` is left out of the named fields, so the maker must not appear in the printed
        // document.
        SetReportFields(r.top, {{"jhbh", "单据编号"}, {"rq", "收货日期"}});

        const Report::Input in = MakeReportInput("4003.rls", r.sets(), Receipt::names(), {}, &window);
        auto shown = [&in](const char *alias) {
            QStringList l;
            for (const Report::ShownField &f : in.Find(QLatin1String(alias))->shown)
                l << f.field + "=" + f.caption;
            return l;
        };
        QCOMPARE(shown("TOP"), (QStringList{"jhbh=单据编号", "rq=收货日期"}));
        QCOMPARE(shown("Main"), (QStringList{"bm=货品编码", "shl=收货 数量"}));
        // This dataset has neither named fields nor a grid showing it, so its list stays empty.
        QVERIFY(shown("OtherDanJuName").isEmpty());

        RunReportFile("4003.rls", r.sets(), Receipt::names(), {}, false, true, &window);
        QCOMPARE(m_jobs.size(), 1);
        const QStringList texts = m_jobs[0].document.pages[0].Texts();
        QVERIFY(texts.contains("收货日期：2025/01/15"));
        QVERIFY(texts.contains("收货 数量"));
        QVERIFY(!texts.contains("单价"));
        QVERIFY(!m_jobs[0].document.PlainText().contains("制单人"));

        SetReportFields(r.top, {});
        QVERIFY(ReportFields(r.top).isEmpty());
    }

    // Design only for the supervisor; anyone else gets the preview.
    void designOnlyForSupervisor_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("supervisorFromHook");   // empty: the setting
        QTest::addColumn<bool>("design");
        QTest::newRow("supervisor from the setting") << Settings::SupervisorCode() << "" << true;
        QTest::newRow("other user") << "MG002" << "" << false;
        QTest::newRow("nobody logged in") << "" << "" << false;
        QTest::newRow("supervisor from the hook") << "BOSS" << "BOSS" << true;
        QTest::newRow("setting's code, hook says otherwise") << Settings::SupervisorCode() << "BOSS" << false;
        // The single space makes the string non-empty, so the hook is installed and returns a
        // blank code. A blank supervisor code must not match the empty login.
        QTest::newRow("empty supervisor code") << "" << " " << false;
    }
    void designOnlyForSupervisor()
    {
        QFETCH(QString, user);
        QFETCH(QString, supervisorFromHook);
        QFETCH(bool, design);
        TTestProgram program(false);
        if (!supervisorFromHook.isEmpty())
            SetReportSupervisorCodeHook([supervisorFromHook] { return supervisorFromHook; });
        LoginState().LoginUserCode = user;
        Receipt r;
        // The fifth argument asks for the designer; the job's kind shows whether that was granted
        // or turned into a preview.
        RunReportFile(PricedTemplateName(4003), r.sets(), Receipt::names(), {}, true, true);
        QCOMPARE(m_jobs.size(), 1);
        QCOMPARE(m_jobs[0].kind, design ? Report::JobKind::Design : Report::JobKind::Preview);
        QCOMPARE(ReportDesignAllowed(), design);
    }

    // The direct print answers the printer's result; the windows report it.
    void directPrint()
    {
        TTestProgram program(false);
        Receipt r;
        QString info = "x";
        QVERIFY(PrintReportFile(UnpricedTemplateName(4003), r.sets(), Receipt::names(), {}, true, false, info));
        // Success may leave `info` untouched or empty it, so callers should go by the return
        // value.
        QVERIFY(info.isEmpty() || info == "x");
        QCOMPARE(m_jobs.size(), 1);
        QCOMPARE(m_jobs[0].kind, Report::JobKind::Print);
        QVERIFY(m_jobs[0].showPrintDialog);
        m_printAnswer = false;
        QVERIFY(!PrintReportFile(UnpricedTemplateName(4003), r.sets(), Receipt::names(), {}, false));
        QVERIFY(!m_jobs[1].showPrintDialog);
    }

    // A broken template: the message, no print, and the print says it failed.
    void brokenTemplate()
    {
        TTestProgram program(false);
        TMessageRecorder messages;
        // `QFile::open` creates the file but not its folder.
        QDir().mkpath(program.Dir() + "Report");
        QFile f(program.Dir() + "Report/4003.rls");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("RMF binary template of the old library");
        // Closing flushes the text to disk before the report code reads it.
        f.close();
        Receipt r;
        RunReportFile(PricedTemplateName(4003), r.sets(), Receipt::names());
        QString info;
        QVERIFY(!PrintReportFile(PricedTemplateName(4003), r.sets(), Receipt::names(), {}, true, false, info));
        QVERIFY(m_jobs.isEmpty());
        // One message for each call; the direct print also hands its text back through `info`.
        QCOMPARE(messages.Messages().size(), 2);
        QVERIFY(messages.Messages()[0].text.startsWith("报表模板文件格式错误："));
        QVERIFY(info.startsWith("报表模板文件格式错误："));
    }

    // Lists and statistics; lists of unequal length and missing datasets.
    void listsAndOddArguments()
    {
        TTestProgram program(false);
        Receipt r;
        // A relative name with a backslash must resolve to the program folder with forward
        // slashes.
        RunReportFile("Report\\7002.rls", {r.main, r.comp}, {"明细表信息", "公司信息"});
        QCOMPARE(m_jobs.size(), 1);
        QCOMPARE(m_jobs[0].templatePath, program.Dir() + "Report/7002.rls");
        QCOMPARE(m_jobs[0].document.pages[0].DetailLines("明细表信息"), (QList<int>{0, 1}));
        QCOMPARE(m_jobs[0].document.pages[0].Texts().at(1), QString("7002"));   // no window: the template's name

        // Three datasets meet two names: "Main" is paired with a null pointer and the last dataset
        // has no name. The job must still come out, with both rows of TOP as detail lines.
        RunReportFile("7001.rls", {r.top, nullptr, r.comp}, {"TOP", "Main"});
        QCOMPARE(m_jobs.size(), 2);
        QCOMPARE(m_jobs[1].document.pages[0].DetailLines("TOP"), (QList<int>{0, 1}));
    }

    // Production prints: variables, and the designer without the supervisor check.
    void productionPrints()
    {
        TTestProgram program(false);
        LoginState().LoginUserCode = "MG002";
        Receipt r;
        QDir().mkpath(program.Dir() + "Report");
        QFile f(program.Dir() + "Report/9001.fr3");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // `[b1]` and `[b7]` are filled from variables, the dotted name from a field of the
        // dataset's current row.
        f.write(R"({"bands": [{"band": "title", "rows": [["[b1]/[b7] [frxDBDataset1.jhbh]"]]}]})");
        f.close();
        r.top->SetRecNo(1);
        RunFrReportFile(program.Dir() + "Report/9001.fr3", {r.top, r.main}, {"frxDBDataset1", "frxDBDataset2"},
                        {{"b1", "1/6"}, {"b7", "1/12"}}, false);
        RunFrReportFile(program.Dir() + "Report/9001.fr3", {r.top, r.main}, {"frxDBDataset1", "frxDBDataset2"}, {},
                        true);
        QCOMPARE(m_jobs.size(), 2);
        // "1/6", the template's own slash and "1/12" join to "1/6/1/12", followed by the number
        // from the second header row.
        QCOMPARE(m_jobs[0].document.pages[0].Texts(), QStringList{"1/6/1/12 SH25010002"});
        QCOMPARE(m_jobs[1].kind, Report::JobKind::Design);

        // Extra "name=value" texts of the document prints become variables too.
        RunReportFile(program.Dir() + "Report/9001.fr3", {r.top}, {"frxDBDataset1"}, {"b1=周一", "ignored"});
        // "b1=周一" supplies `[b1]`, while "ignored" has no "=" and sets nothing. `[b7]` has no
        // value and prints as empty text, which leaves "周一/" before the number.
        QCOMPARE(m_jobs[2].document.pages[0].Texts(), QStringList{"周一/ SH25010002"});
    }
};

// The tests create widgets, so the generated main has to set up a `QApplication`.
QTEST_MAIN(TestReportBridge)
#include "tst_reportbridge.moc"
