// The report library: default layouts for document, list and statistics
// prints, templates from Report/, pagination, broken templates, formats, the
// output hook and the designer.

#include "platform/report/printtext.h"
#include "platform/report/report.h"
#include "platform/report/reportdesigner.h"
#include "readback.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPrinterInfo>
#include <QRawFont>
#include <QSet>
#include <QStandardItemModel>
#include <QtTest>
#include <cmath>

namespace {

// Each inner list of rows is one record, in the order of fields. The field names become the
// horizontal header labels, which is where the report library finds a field by name. The model is
// a child of owner, so a test never deletes it but must keep owner alive while the model is in
// use.
QStandardItemModel *makeModel(QObject *owner, const QStringList &fields, const QList<QVariantList> &rows)
{
    // With an empty rows list the model still has its columns: a dataset that is open but holds no
    // records, which missingAndEmptyDatasets needs.
    auto *m = new QStandardItemModel(rows.size(), fields.size(), owner);
    m->setHorizontalHeaderLabels(fields);
    for (int r = 0; r < rows.size(); ++r) {
        // A record shorter than fields leaves its last cells null: value(c) gives an invalid
        // QVariant past the end, where at(c) would assert.
        for (int c = 0; c < fields.size(); ++c)
            m->setData(m->index(r, c), rows.at(r).value(c), Qt::EditRole);
    }
    return m;
}

// Builds the records for Main in the column order DocumentPrint declares, so the two must change
// together. Each line is 2.0 at 1.25, amount 2.5; many expected sums rest on this, such as 6 and
// 7.5 for the usual three lines.
QList<QVariantList> receiptLines(int count)
{
    QList<QVariantList> rows;
    for (int i = 0; i < count; ++i) {
        // Each line has texts of its own, so a lost or repeated one can be told: i = 1 gives line
        // number 2, HP25010002 and 螺丝2. The code is padded with zeros to four digits.
        rows << QVariantList{QStringLiteral("SH25010001"), QString::number(i + 1),
                             QStringLiteral("HP2501%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                             QStringLiteral("螺丝%1").arg(i + 1), 2.0, 1.25, 2.5};
    }
    return rows;
}

// A receipt as the document windows hand it over.
struct DocumentPrint {
    // Parent of the four models, which go when the struct goes. An Input made by input() is given
    // pointers to them, so the DocumentPrint has to outlive the rendering.
    QObject owner;
    QStandardItemModel *top;
    QStandardItemModel *main;
    QStandardItemModel *other;
    QStandardItemModel *comp;

    // Only the number of detail lines varies. Tests that need other values or further columns
    // change the models first and call input() afterwards.
    explicit DocumentPrint(int lines = 3)
    {
        // The header record. Its jhbh is the same as in each detail line, and that repeated key is
        // what the default layout is expected to keep out of the table. Six columns, so a test
        // that inserts at column 6 appends one.
        top = makeModel(&owner, {"jhbh", "rq", "gy_bh", "zdr", "bz", "zt"},
                        {{"SH25010001", "2025-01-15", "GG25010001", "张三", "急件", "N"}});
        // Tests write to these cells by number: 3 is mcxh, 4 shl, 5 jj and 6 je. A column put in
        // between would send their values to the wrong field.
        main = makeModel(&owner, {"jhbh", "DNo", "bm", "mcxh", "shl", "jj", "je"}, receiptLines(lines));
        other = makeModel(&owner, {"bm", "mc", "lxtel"}, {{"GG25010001", "甲供应商", "0755-1234"}});
        comp = makeModel(&owner, {"comp", "lxadd", "lxtel", "lxfax"},
                         {{"测试实业有限公司", "深圳市宝安区一路1号", "0755-8888", "0755-9999"}});
    }
    // Builds a new Input at each call, so a test can change formats, captions or flags in its copy
    // without touching the next. The order of the Add calls counts: tests reach TOP as sources[0]
    // and Main as sources[1]. Templates use the aliases, as in [TOP.jhbh].
    Report::Input input() const
    {
        Report::Input in;
        in.Add("TOP", top);
        in.Add("Main", main);
        in.Add("OtherDanJuName", other);
        in.Add("OtherDanJuNameComp", comp);
        in.title = "采购收货单";
        return in;
    }
};

QString allText(const Report::Document &doc)
{
    return doc.PlainText();
}

// Counts on one page only; the pagination test compares the counts page by page.
int countItems(const Report::Page &p, Report::Item::Role role)
{
    int n = 0;
    for (const Report::Item &i : p.items)
        n += i.role == role ? 1 : 0;
    return n;
}

// Every item lies on its paper; detail lines do not overlap; nothing but the
// page footer reaches into the footer's room.
QString geometryFault(const Report::Document &doc)
{
    // Returns an empty string when the layout holds, else the first fault found, so a test can
    // print it. All measures are in millimetres, and 0.01 mm of slack keeps rounding in the
    // coordinates from counting as a fault.
    const QRectF paper = doc.layout.fullRect(QPageLayout::Millimeter).adjusted(-0.01, -0.01, 0.01, 0.01);
    for (int n = 0; n < doc.pages.size(); ++n) {
        // The footer's top edge is found in a pass of its own, because the items need not come in
        // any order and each is then checked against it. On a page without a footer the limit
        // stays at the paper's bottom.
        double footerTop = paper.bottom();
        for (const Report::Item &i : doc.pages[n].items) {
            if (i.band == Report::BandKind::PageFooter)
                footerTop = qMin(footerTop, i.rect.top());
        }
        // Table rows, by their top edge: none reaches into the next.
        QMap<double, double> rowBottoms;
        // The cells of one table row share their top edge, so the top is the row's key and the
        // tallest cell gives its bottom. QMap keeps the keys sorted, which the walk below relies
        // on.
        for (const Report::Item &i : doc.pages[n].items) {
            if (!paper.contains(i.rect))
                return QStringLiteral("page %1: '%2' off the paper").arg(n + 1).arg(i.text);
            if (i.band != Report::BandKind::PageFooter && i.rect.bottom() > footerTop + 0.01)
                return QStringLiteral("page %1: '%2' runs into the page footer").arg(n + 1).arg(i.text);
            // Plain items are left out here: they are not table cells, and texts outside the table
            // are held only to the paper and the footer.
            if (i.role != Report::Item::Plain)
                rowBottoms[i.rect.top()] = qMax(rowBottoms.value(i.rect.top()), i.rect.bottom());
        }
        // Starts below any real position, so the first row cannot fail. For a row ending at 46.00
        // mm, a next row at 45.98 is a fault, since 45.98 < 45.99, while one at 46.00 passes.
        double lastBottom = -1;
        for (auto it = rowBottoms.cbegin(); it != rowBottoms.cend(); ++it) {
            if (it.key() < lastBottom - 0.01)
                return QStringLiteral("page %1: table row at %2 mm overlaps the row above").arg(n + 1).arg(it.key());
            lastBottom = it.value();
        }
    }
    return QString();
}

// Makes the folders on the way, as Report/ need not exist yet, and replaces an earlier file of
// that name. The file is closed when f goes out of scope, so the text is on disk when the caller
// renders. A failed QVERIFY here leaves only this helper: the test is marked failed but the caller
// runs on.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

// The tests go two ways. RenderToPdf, PrepareJob and Layout give back the laid out Document, whose
// items, rows and texts are checked without a window. Preview, Print and Design go through the
// output stage, where a hook can catch the Job before a window or printer is used. Templates are
// looked up in Report/ under the TTestProgram's folder, so each test makes its own program object
// and writes its template there before rendering.
class TestReport : public QObject {
    Q_OBJECT

private slots:
    // The hook is state shared by the whole process, and the hooks set below capture locals of
    // their test by reference. Qt Test runs cleanup after each test and each data row, failed ones
    // too, so no hook is called once those locals are gone.
    void cleanup() { Report::SetOutputHook({}); }

    // A document print without a template: company title, header fields, extra
    // row, the lines with a sum row, written as a PDF.
    void documentDefaultLayout()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Dir() ends with a separator, so a file name is simply appended here and in the tests
        // below.
        const QString pdf = program.Dir() + "4003.pdf";
        Report::Document doc;
        QString error;
        // One call both writes the PDF and hands back the pages as laid out: the file is checked
        // only for being a PDF, the contents are checked on doc.
        QVERIFY2(Report::RenderToPdf("4003.rls", d.input(), pdf, &doc, &error), qPrintable(error));

        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        QCOMPARE(doc.PageCount(), 1);
        // Texts() gives the items' texts in layout order, so first() also checks that the company
        // title stands before everything else.
        const QStringList texts = doc.pages[0].Texts();
        QCOMPARE(texts.first(), QString("测试实业有限公司"));
        QVERIFY(texts.contains("采购收货单"));
        QVERIFY(texts.contains("单号：SH25010001"));
        // The model holds the text 2025-01-15: a text that reads as a date is printed in the date
        // form even though it is no QDate.
        QVERIFY(texts.contains("日期：2025/01/15"));
        QVERIFY(texts.contains("制单人：张三"));
        QVERIFY(texts.contains("名称：甲供应商"));                 // the extra row
        QVERIFY(allText(doc).contains("地址：深圳市宝安区一路1号"));
        // Detail lines are numbered by their row in the model, from 0; the number printed on the
        // paper starts at 1.
        QCOMPARE(doc.pages[0].DetailLines("Main"), (QList<int>{0, 1, 2}));
        QVERIFY(texts.contains("螺丝3"));
        // The document key is in the header, not on every line.
        int keyCells = 0;
        // Only detail cells are counted. The key's text does stand on the page once, in the
        // header, so a search through all texts would not tell the two apart.
        for (const auto &i : doc.pages[0].items)
            keyCells += (i.role == Report::Item::DetailCell && i.text == "SH25010001") ? 1 : 0;
        QCOMPARE(keyCells, 0);
        // Sums under quantity and amount, none under the unit price.
        QStringList sums;
        for (const auto &i : doc.pages[0].items) {
            if (i.role == Report::Item::SumCell)
                sums << i.text;
        }
        // The sum row has a cell under each column, empty where nothing is summed, with the
        // caption in the first. 3 × 2.0 gives 6 and 3 × 2.5 gives 7.5; the empty cell between them
        // belongs to the unit price.
        QCOMPARE(sums, (QStringList{"合计", "", "", "", "6", "", "7.5"}));
        QVERIFY(texts.contains("第 1 页，共 1 页"));
        QVERIFY2(geometryFault(doc).isEmpty(), qPrintable(geometryFault(doc)));
    }

    // A sum leaves out a line whose value is no number (an older row's NaN)
    // and says so under it.
    void sumsSayLinesLeftOut()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Column 4 is shl. Only the first line's quantity is spoilt; its amount in column 6 is
        // still a number and has to go on counting.
        d.main->setData(d.main->index(0, 4), std::nan(""));   // a line's shl
        Report::Document doc;
        QString error;
        QVERIFY2(Report::RenderToPdf("4003.rls", d.input(), program.Dir() + "nan.pdf", &doc, &error), qPrintable(error));
        QStringList sums;
        for (const auto &i : doc.pages[0].items)
            if (i.role == Report::Item::SumCell)
                sums << i.text;
        // filter() looks for the note inside the cells, and exactly one cell may carry it: the
        // quantity's. Lines are left out column by column, not for the whole row.
        QVERIFY2(sums.filter("（不含 1 行）").size() == 1, qPrintable(sums.join('|')));
        QVERIFY2(sums.contains("7.5"), qPrintable(sums.join('|')));   // the amounts, every line counted
    }

    // A print without prices leaves unit prices and amounts out.
    void documentWithoutPrices()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Adds a total amount to the header record, to show that amounts are dropped there as well
        // as in the table. 99.5 occurs nowhere else in the receipt, so finding it could only mean
        // this field was printed.
        d.top->insertColumn(6);
        d.top->setHeaderData(6, Qt::Horizontal, "Hj_Je");
        d.top->setData(d.top->index(0, 6), 99.5);
        Report::Input in = d.input();
        // The switch is set on the Input; the default layout made for it then has neither the
        // columns nor the header field.
        in.withoutPrices = true;
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("400301.rls", in, program.Dir() + "x.pdf", &doc));
        const QString text = allText(doc);
        QVERIFY(!text.contains("单价"));
        QVERIFY(!text.contains("金额"));
        QVERIFY(!text.contains("1.25"));
        QVERIFY(!text.contains("99.5"));
        QVERIFY(text.contains("螺丝1"));
        // The name is judged without its folder, with either kind of slash. 400301 and 802001
        // count as unpriced while 7001 does not, so an ending of 01 alone is not enough.
        QVERIFY(Report::IsUnpricedTemplateName("/x/Report/400301.rls"));
        QVERIFY(Report::IsUnpricedTemplateName("Report\\802001.rls"));
        QVERIFY(!Report::IsUnpricedTemplateName("4003.rls"));
        QVERIFY(!Report::IsUnpricedTemplateName("7001.rls"));
    }

    // Lists and statistics: the result as one table under the company title.
    void listDefaultLayout_data()
    {
        // The same list is laid out under two pairs of aliases: the result table and the company
        // title have to be found under either pair.
        QTest::addColumn<QString>("resultAlias");
        QTest::addColumn<QString>("companyAlias");
        QTest::newRow("detail list") << "TOP" << "OtherDanJuNameComp";
        QTest::newRow("statistics") << "明细表信息" << "公司信息";
    }
    void listDefaultLayout()
    {
        QFETCH(QString, resultAlias);
        QFETCH(QString, companyAlias);
        TTestProgram program(false);
        QObject owner;
        // The third quantity is null, not zero and not NaN. It is passed over in the sum without a
        // note: 10 + 5 gives 15, and the amounts 100.5 + 20.25 + 1.0 give 121.75.
        auto *result = makeModel(&owner, {"gy_bh", "MName", "HJShl", "HJJe"},
                                 {{"GG1", "甲", 10, 100.5}, {"GG2", "乙", 5, 20.25}, {"GG3", "丙", QVariant(), 1.0}});
        auto *comp = makeModel(&owner, {"comp"}, {{"测试实业有限公司"}});
        Report::Input in;
        in.Add(resultAlias, result);
        in.Add(companyAlias, comp);
        in.title = "供应商统计表";
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("7002.rls", in, program.Dir() + "list.pdf", &doc));
        QCOMPARE(doc.PageCount(), 1);
        const Report::Page &p = doc.pages[0];
        QCOMPARE(p.Texts().first(), QString("测试实业有限公司"));
        QCOMPARE(p.DetailLines(resultAlias), (QList<int>{0, 1, 2}));
        QStringList captions;
        for (const auto &i : p.items) {
            if (i.role == Report::Item::ColumnCaption)
                captions << i.text;
        }
        QCOMPARE(captions, (QStringList{"序号", "供应商编码", "供应商名称", "合计数量", "合计金额"}));
        // Lines() joins the cells of one row with tabs. Five columns give four tabs, and the three
        // in a row after the caption stand for the two empty cells under the code and the name.
        QVERIFY(p.Lines().contains("合计\t\t\t15\t121.75"));
        for (const auto &i : p.items)
            QVERIFY(i.band != Report::BandKind::Header);   // no caption: value pairs in a list
    }

    // Long tables go over several pages, each with the column captions; every
    // line is printed once, in order; the sum row closes the last page.
    void paginatesLongTables()
    {
        TTestProgram program(false);
        // Enough lines for at least three pages, so that there is a middle page too, which is
        // neither first nor last.
        DocumentPrint d(150);
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("4003.rls", d.input(), program.Dir() + "long.pdf", &doc));
        QVERIFY(doc.PageCount() >= 3);
        QList<int> lines;
        const int columns = countItems(doc.pages[0], Report::Item::ColumnCaption);
        // Guards the comparisons in the loop: with no columns at all, each count would be 0 and
        // they would pass without checking anything.
        QVERIFY(columns > 3);
        for (int n = 0; n < doc.PageCount(); ++n) {
            const Report::Page &p = doc.pages[n];
            QCOMPARE(countItems(p, Report::Item::ColumnCaption), columns);
            QVERIFY(!p.DetailLines("Main").isEmpty());
            lines << p.DetailLines("Main");
            // One sum cell per column on the last page and none before it: there are no subtotals
            // on the pages between.
            QCOMPARE(countItems(p, Report::Item::SumCell), n + 1 == doc.PageCount() ? columns : 0);
            QVERIFY(p.Texts().contains(QString("第 %1 页，共 %2 页").arg(n + 1).arg(doc.PageCount())));
        }
        // The line numbers gathered over all pages must be exactly 0 to 149. Comparing the whole
        // list finds a line lost at a page break, one printed twice and one out of order.
        QList<int> expected;
        for (int i = 0; i < 150; ++i)
            expected << i;
        QCOMPARE(lines, expected);
        // The header fields come once, on the first page.
        QCOMPARE(allText(doc).count("单号：SH25010001"), 1);
        QVERIFY2(geometryFault(doc).isEmpty(), qPrintable(geometryFault(doc)));

        QFile f(program.Dir() + "long.pdf");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray pdf = f.readAll();
        // Counts the page objects in the raw file. The line end is part of the search text because
        // "/Type /Page" alone would also match the "/Type /Pages" node of the page tree. It must
        // agree with the Document, so both have the same number of pages.
        QCOMPARE(int(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r")), doc.PageCount());
    }

    // A template of our format in Report/ decides the layout.
    void templateFromReportFolder()
    {
        TTestProgram program(false);
        // The template uses each kind of row and placeholder: a cell as plain text or as an
        // object, a row with a height of its own, a format after "|", a field without its dataset
        // ([bz], found in TOP), "[[" for a literal bracket, and two names that do not exist.
        writeFile(program.Dir() + "Report/4003.rls", R"({
  "title": "收货单（模板）",
  "page": {"size": "A5", "orientation": "landscape", "margins": [8, 8, 8, 8]},
  "font": {"size": 10},
  "bands": [
    {"band": "title", "rows": [[{"text": "[title]", "align": "center", "size": 14, "bold": true}]]},
    {"band": "pageHeader", "rows": [["[OtherDanJuNameComp.comp]", {"text": "单号 [TOP.jhbh]", "align": "right"}]]},
    {"band": "header", "rows": [
      ["供应商：[OtherDanJuName.mc]", "日期：[TOP.rq|yyyy年MM月dd日]"],
      {"height": 9, "cells": [{"text": "备注：[bz] [[原样]]", "border": true}]}
    ]},
    {"band": "detail", "dataset": "Main", "sumCaption": "总计", "columns": [
      {"caption": "行", "text": "[line]", "width": 10, "align": "center"},
      {"caption": "货品", "text": "[bm] [mcxh]", "width": 60},
      {"caption": "数量", "field": "shl", "format": "0.00", "align": "right", "sum": true},
      {"caption": "金额", "field": "je", "format": "0.00", "align": "right", "sum": true}
    ]},
    {"band": "summary", "rows": [["共 [count(Main)] 行，数量 [sum(Main.shl)|0.0]，制单：[TOP.zdr]，[missing.x][unknownfield]完"]]},
    {"band": "pageFooter", "rows": [[{"text": "[page]/[pages]", "align": "center"}]]}
  ]
})");
        DocumentPrint d(3);
        Report::Job job;
        QString error;
        // PrepareJob does all that comes before output, finding the template, reading it and
        // laying out the pages, and stops there. So the job can be looked at without a hook or a
        // window.
        QVERIFY2(Report::PrepareJob("4003.rls", d.input(), Report::JobKind::Preview, job, &error), qPrintable(error));
        QVERIFY(job.templateFound);
        QCOMPARE(job.templatePath, program.Dir() + "Report/4003.rls");
        const Report::Document &doc = job.document;
        // Paper and orientation come from the template's page entry and are read back from the
        // laid out document.
        QCOMPARE(doc.layout.orientation(), QPageLayout::Landscape);
        QCOMPARE(doc.layout.pageSize().id(), QPageSize::A5);
        const QStringList lines = doc.pages[0].Lines();
        QCOMPARE(lines.first(), QString("收货单（模板）"));   // the template's own title
        QVERIFY(lines.contains("测试实业有限公司\t单号 SH25010001"));
        QVERIFY(lines.contains("供应商：甲供应商\t日期：2025年01月15日"));
        // bz is given without a dataset and still finds its value, and "[[原样]]" comes out in
        // single brackets instead of being looked up as a field.
        QVERIFY(lines.contains("备注：急件 [原样]"));
        QVERIFY(lines.contains("行\t货品\t数量\t金额"));
        // [line] counts from 1, so this is model row 1. One cell may join several fields, and the
        // blank between the placeholders is kept.
        QVERIFY(lines.contains("2\tHP25010002 螺丝2\t2.00\t2.50"));
        // 3 × 2.0 and 3 × 2.5 in the columns' own format. The caption is the band's sumCaption,
        // and the column without "sum" stays empty.
        QVERIFY(lines.contains("总计\t\t6.00\t7.50"));
        // An unknown dataset or field prints as nothing, so "，" is followed directly by "完". The
        // sum takes the format after "|", 6.0 here, while the table above shows the same sum as
        // 6.00.
        QVERIFY(lines.contains("共 3 行，数量 6.0，制单：张三，完"));
        QVERIFY(lines.contains("1/1"));
    }

    // Sizes past what can be drawn are taken as the largest that can: a detail
    // font of 5000 pt, a huge band font and a paper of kilometres still render.
    void hugeSizesAreClamped()
    {
        TTestProgram program(false);
        // Each size is far out of range in a place of its own: the paper, the template's font, a
        // band's font, a column's font and a column's width. Clamping only the first two would
        // leave the others to break the layout.
        writeFile(program.Dir() + "Report/4003.rls", R"({
  "page": {"size": {"width": 900000, "height": 900000}},
  "font": {"size": 5000},
  "bands": [
    {"band": "header", "size": 90000, "rows": [["单号 [TOP.jhbh]"]]},
    {"band": "detail", "dataset": "Main", "size": 5000, "columns": [
      {"caption": "货品", "text": "[bm]", "width": 1e300, "size": 5000},
      {"caption": "数量", "field": "shl", "size": 5000}
    ]}
  ]
})");
        // Parsed on its own first, to show that the font and the paper are already limited when
        // the text is read: 5000 comes back as at most 144 and 900000 as at most 2000.
        Report::Template tpl;
        QString error;
        QFile f(program.Dir() + "Report/4003.rls");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(Report::ParseTemplate(f.readAll(), tpl, &error), qPrintable(error));
        QVERIFY(tpl.fontSize <= 144);
        QVERIFY(tpl.customSize.width() <= 2000 && tpl.customSize.height() <= 2000);
        DocumentPrint d(3);
        Report::Document doc;
        // Only that the print succeeds is checked, with at least one page and a file that is not
        // empty; how such a page looks is left open.
        QVERIFY2(Report::RenderToPdf("4003.rls", d.input(), program.Dir() + "huge.pdf", &doc, &error), qPrintable(error));
        QVERIFY(!doc.pages.isEmpty());
        QVERIFY(QFileInfo(program.Dir() + "huge.pdf").size() > 0);
    }

    // A template that cannot be read says so and prints nothing; the output hook never sees it.
    void brokenTemplate_data()
    {
        // Each row pairs a broken text with a piece the message must contain, so the user is led
        // to the place: a line number for a syntax error, the key or the value itself for an error
        // in the contents.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("detail");
        QTest::newRow("not JSON") << QByteArray("{\"bands\": [\n  {\"band\": \"title\",, }\n]}") << "第2行";
        // The length is given because the data has a zero byte in it; without it QByteArray would
        // stop there and the test would read a shorter file.
        QTest::newRow("binary file of another library") << QByteArray("RMF\x01\x02\x00\xff\xfe", 8) << "第1行";
        QTest::newRow("a list, not an object") << QByteArray("[1, 2]") << "JSON 对象";
        QTest::newRow("no bands") << QByteArray("{\"page\": {}}") << "bands";
        QTest::newRow("unknown band") << QByteArray("{\"bands\": [{\"band\": \"footer\", \"rows\": []}]}")
                                      << "未知的区段类型“footer”";
        QTest::newRow("detail without dataset")
            << QByteArray("{\"bands\": [{\"band\": \"detail\", \"columns\": [{\"field\": \"bm\"}]}]}") << "dataset";
        QTest::newRow("width as text")
            << QByteArray("{\"bands\": [{\"band\": \"header\", \"rows\": [[{\"text\": \"a\", \"width\": \"x\"}]]}]}")
            << "width";
        // A sum needs a field to add up. A column made of free text such as [bm] has no one number
        // per line, even where the text is a single field.
        QTest::newRow("sum without field")
            << QByteArray("{\"bands\": [{\"band\": \"detail\", \"dataset\": \"Main\", \"columns\": [{\"text\": \"[bm]\", "
                          "\"sum\": true}]}]}")
            << "field";
        QTest::newRow("unknown paper") << QByteArray("{\"page\": {\"size\": \"A9\"}, \"bands\": []}") << "A9";
    }
    void brokenTemplate()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, detail);
        TTestProgram program(false);
        TMessageRecorder messages;
        writeFile(program.Dir() + "Report/7001.rls", text);
        int jobs = 0;
        // Counts the jobs that get as far as the output stage. It answers true, so a refusal below
        // cannot come from the hook.
        Report::SetOutputHook([&](const Report::Job &) {
            ++jobs;
            return true;
        });
        DocumentPrint d;
        // The message gives the path with the platform's separators, so the expected path is
        // converted in the same way.
        const QString path = QDir::toNativeSeparators(program.Dir() + "Report/7001.rls");

        // The first call passes the bare name, the second the full path. Both have to reach the
        // same file and give the same message.
        QVERIFY(!Report::Preview(nullptr, "7001.rls", d.input()));
        QString info;
        QVERIFY(!Report::Print(nullptr, program.Dir() + "Report/7001.rls", d.input(), false, &info));
        QCOMPARE(jobs, 0);
        // One message box per call, from Preview and from Print; Print gives its text in info as
        // well.
        QCOMPARE(messages.Messages().size(), 2);
        for (const auto &m : messages.Messages()) {
            QVERIFY2(m.text.startsWith("报表模板文件格式错误：" + path), qPrintable(m.text));
            QVERIFY2(m.text.contains(detail), qPrintable(m.text));
            QCOMPARE(m.caption, QString("系统提示"));
        }
        QVERIFY(info.startsWith("报表模板文件格式错误："));
        // Without windows: the fault comes back as text, no message box, no file.
        QString error;
        // The broken template is found before the PDF is begun, so no file is left behind. The
        // count of messages stays at 2 because this call reports through error alone.
        QVERIFY(!Report::RenderToPdf("7001.rls", d.input(), program.Dir() + "b.pdf", nullptr, &error));
        QVERIFY(error.startsWith("报表模板文件格式错误："));
        QCOMPARE(messages.Messages().size(), 2);
        QVERIFY(!QFile::exists(program.Dir() + "b.pdf"));
    }

    // Without a template file the default layout prints, and its text is a
    // template that reads back to the same pages (the designer starts from it).
    void missingTemplateFallsBackToDefault()
    {
        TTestProgram program(false);
        TMessageRecorder messages;
        QList<Report::Job> jobs;
        // The job is copied into the list, since it arrives as a reference for the length of the
        // call and is examined after all three calls have returned.
        Report::SetOutputHook([&](const Report::Job &j) {
            jobs << j;
            return true;
        });
        DocumentPrint d(40);
        QVERIFY(Report::Preview(nullptr, "9999.rls", d.input()));
        // The last argument asks for the print dialog. The test finds it again as showPrintDialog
        // in the job.
        QVERIFY(Report::Print(nullptr, "9999.rls", d.input(), true));
        QVERIFY(Report::Design(nullptr, "9999.rls", d.input()));
        QVERIFY(messages.Messages().isEmpty());
        QCOMPARE(jobs.size(), 3);
        QCOMPARE(jobs[0].kind, Report::JobKind::Preview);
        QCOMPARE(jobs[1].kind, Report::JobKind::Print);
        QVERIFY(jobs[1].showPrintDialog);
        QCOMPARE(jobs[2].kind, Report::JobKind::Design);
        QVERIFY(!jobs[0].templateFound);
        // Falling back to the default layout, even for Design, does not write the template; a file
        // appears only once something is saved.
        QVERIFY(!QFile::exists(program.Dir() + "Report/9999.rls"));

        Report::Template again;
        QString error;
        // The job carries the default layout as template text. It must pass the same parser as a
        // file from Report/, or the designer would begin with a text it refuses.
        QVERIFY2(Report::ParseTemplate(jobs[0].templateText, again, &error), qPrintable(error));
        // Lays out the parsed text with a fresh Input on the same models, in memory and without a
        // file. Any setting lost on the way through the text would change the pages.
        const Report::Document redone = Report::Layout(again, d.input());
        // The same print but for the moment of printing (its seconds may have turned).
        static const QRegularExpression moment(QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}"));
        QCOMPARE(redone.PlainText().replace(moment, "<now>"), jobs[0].document.PlainText().replace(moment, "<now>"));
    }

    // The print answers what the output stage says.
    void printResultComesFromOutput()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // SetOutputHook replaces the hook set before it, so the same print is answered once with
        // false and once with true; the hook's answer is the only difference between the two
        // calls.
        Report::SetOutputHook([](const Report::Job &) { return false; });
        QVERIFY(!Report::Print(nullptr, "4003.rls", d.input(), false));
        Report::SetOutputHook([](const Report::Job &) { return true; });
        QVERIFY(Report::Print(nullptr, "4003.rls", d.input(), false));
    }

    // Without the hook the preview and the designer open as modal windows and
    // paint the pages; closing them returns to the caller.
    void previewAndDesignerWindows()
    {
        TTestProgram program(false);
        DocumentPrint d(60);
        QStringList shown;
        // Has to be called before the window is opened: Preview and Design block in an event loop
        // of their own, and the timer set here fires inside that loop. Set afterwards, it would
        // come too late to close the window. The titles are kept and checked when both windows are
        // gone, as a QVERIFY inside the lambda ends only the lambda.
        auto closeNextModal = [&] {
            QTimer::singleShot(0, [&] {
                QWidget *w = QApplication::activeModalWidget();
                QVERIFY(w);
                shown << w->windowTitle();
                QTest::qWait(50);   // let the preview paint its pages
                w->close();
            });
        };
        closeNextModal();
        QVERIFY(Report::Preview(nullptr, "4003.rls", d.input()));
        closeNextModal();
        QVERIFY(Report::Design(nullptr, "4003.rls", d.input()));
        QCOMPARE(shown.size(), 2);
        // The part after the dash is the title set in DocumentPrint::input(), not the template's
        // file name.
        QCOMPARE(shown[0], QString("打印预览 - 采购收货单"));
        QVERIFY(shown[1].startsWith("打印报表设计 - "));
    }

    // "导出PDF" in the preview writes the file and names it; a name typed
    // without ".pdf" gets it; a file that cannot be written says why, and
    // nothing claims it was saved.
    void previewPdfExportNamesTheFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");   // empty: nothing written
        QTest::newRow("name with .pdf") << "收货单.pdf" << "收货单.pdf";
        QTest::newRow("name without .pdf") << "收货单" << "收货单.pdf";
        QTest::newRow("folder that is not there") << "没有的文件夹/收货单.pdf" << "";
    }
    void previewPdfExportNamesTheFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        TTestProgram program(false);
        DocumentPrint d;
        TMessageRecorder msgs;
        bool exported = false;
        // Two blocking windows lie one inside the other. This timer fires in the preview's event
        // loop; action->trigger() then blocks in the file dialog, so the inner timer that answers
        // the dialog must be set before it.
        QTimer::singleShot(0, [&] {
            QWidget *preview = QApplication::activeModalWidget();
            QVERIFY(preview);
            auto *action = preview->findChild<QAction *>("actionExportPdf");
            QVERIFY(action);
            QTimer::singleShot(0, [&] {
                auto *dlg = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
                QVERIFY(dlg);
                dlg->selectFile(program.Dir() + typed);
                // QFileDialog's accept is protected, so it is called by name. Queued, it runs once
                // this lambda has returned to the dialog's event loop.
                QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
            });
            action->trigger();
            // Reached only after trigger() has returned, so with the file dialog closed. A failed
            // QVERIFY in the lambdas would leave it false, and the check after Preview then
            // reports it.
            exported = true;
            preview->close();
        });
        QVERIFY(Report::Preview(nullptr, "4003.rls", d.input()));
        QVERIFY(exported);
        // Exactly one message in either case: the saved file's name or the reason for the failure,
        // never both.
        QCOMPARE(msgs.Messages().size(), 1);
        if (written.isEmpty()) {
            QVERIFY2(!msgs.Texts().first().startsWith("文件已保存"), qPrintable(msgs.Texts().first()));
            QCOMPARE(msgs.Messages().first().icon, QMessageBox::Warning);
        } else {
            // The expected name comes from the column "written", with .pdf added where it was not
            // typed, and is made absolute with the platform's separators, as the message shows it.
            const QString file = QDir::toNativeSeparators(QFileInfo(program.Dir() + written).absoluteFilePath());
            QCOMPARE(msgs.Texts(), QStringList{"文件已保存：" + file});
            QVERIFY(QFileInfo(program.Dir() + written).size() > 0);
        }
    }

    // A direct print without a printer says so instead of printing.
    void directPrintWithoutPrinter()
    {
        // No hook is set in this test, so Print goes to the real output stage. On a machine with a
        // printer that would put a page on paper, hence the check comes before anything else.
        if (!QPrinterInfo::availablePrinterNames().isEmpty())
            QSKIP("this machine has printers; the test would print");
        TTestProgram program(false);
        DocumentPrint d;
        QString info;
        QVERIFY(!Report::Print(nullptr, "4003.rls", d.input(), false, &info));
        QCOMPARE(info, QString("没有可用的打印机"));
    }

    // Header bands read the row the window stands on.
    void headerUsesCurrentRow()
    {
        TTestProgram program(false);
        QObject owner;
        auto *list = makeModel(&owner, {"Top_NO", "Top_RQ"},
                               {{"MM25010001", "2025-01-02"}, {"MM25010002", "2025-01-03"}, {"MM25010003", "2025-01-04"}});
        auto *body = makeModel(&owner, {"Top_NO", "ShChDHao", "A_ShL"}, {{"MM25010002", "SC-7", 12}});
        Report::Input in;
        // The third argument is the current row, counted from 0: 1 stands on MM25010002. Header
        // fields are read from that row, and the two other numbers must not be printed.
        in.Add("frxDBDataset1", list, 1);
        // last() is the source just added, so the captions have to be set before the next Add
        // call.
        in.sources.last().shown = {{"Top_NO", "单号"}, {"Top_RQ", "日期"}};
        in.Add("frxDBDataset2", body);
        // A variable belongs to no dataset; a template names it alone, as [b1].
        in.variables.insert("b1", "周一");
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("9000.fr3", in, program.Dir() + "p.pdf", &doc));
        const QStringList texts = doc.pages[0].Texts();
        QVERIFY(texts.contains("单号：MM25010002"));
        QVERIFY(!allText(doc).contains("MM25010001"));
        QCOMPARE(doc.pages[0].DetailLines("frxDBDataset2"), (QList<int>{0}));

        // [b1] and [B1] give the same value, so names are matched without regard to case. count()
        // takes in all 3 rows of the list although the band itself stands on one of them.
        writeFile(program.Dir() + "Report/9001.fr3",
                  R"({"bands": [{"band": "header", "rows": [["[b1] [B1] [frxDBDataset1.Top_NO] [count(frxDBDataset1)]"]]}]})");
        QVERIFY(Report::RenderToPdf("9001.fr3", in, program.Dir() + "q.pdf", &doc));
        QCOMPARE(doc.pages[0].Texts(), QStringList{"周一 周一 MM25010002 3"});
    }

    // Datasets that are not there or not open print nothing and break nothing.
    void missingAndEmptyDatasets()
    {
        TTestProgram program(false);
        QObject owner;
        auto *top = makeModel(&owner, {"jhbh"}, {{"SH1"}});
        // Four ways of having no data: a model without columns, one with columns but no rows, a
        // null pointer, and further down an alias that was never added. Each has to be passed over
        // without an error.
        auto *unopened = new QStandardItemModel(&owner);
        auto *noLines = makeModel(&owner, {"bm", "shl"}, {});
        Report::Input in;
        in.Add("TOP", top);
        in.Add("Main", noLines);
        in.Add("OtherDanJuName", unopened);
        in.Add("OtherDanJuNameComp", nullptr);
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "e.pdf", &doc));
        QCOMPARE(doc.PageCount(), 1);
        QVERIFY(doc.pages[0].Texts().contains("单号：SH1"));
        QVERIFY(doc.pages[0].DetailLines().isEmpty());

        // With no sources at all the print still succeeds and gives one page, not a document
        // without pages.
        Report::Input nothing;
        QVERIFY(Report::RenderToPdf("4003.rls", nothing, program.Dir() + "n.pdf", &doc));
        QCOMPARE(doc.PageCount(), 1);

        // The detail band names a dataset that was not added and asks for a sum as well. The page
        // must hold the summary's 0.00 and nothing else: no column captions and no sum row, while
        // a sum over nothing counts as zero.
        writeFile(program.Dir() + "Report/7001.rls",
                  R"({"bands": [{"band": "detail", "dataset": "Gone", "columns": [{"caption": "a", "field": "a", "sum": true}]},
                                {"band": "summary", "rows": [["[sum(Gone.a)|0.00]"]]}]})");
        QVERIFY(Report::RenderToPdf("7001.rls", in, program.Dir() + "g.pdf", &doc));
        QCOMPARE(doc.pages[0].Texts(), QStringList{"0.00"});
    }

    // A long text wraps inside its cell and the row grows with it.
    void longTextsWrap()
    {
        TTestProgram program(false);
        DocumentPrint d(2);
        // Column 3 is mcxh. Only the first line gets the long name; the second keeps its short one
        // and serves as the measure of a normal row.
        d.main->setData(d.main->index(0, 3), QString(40, QChar(0x87BA)));   // forty characters in a narrow column
        writeFile(program.Dir() + "Report/7001.rls", R"({"bands": [{"band": "detail", "dataset": "Main", "columns": [
            {"caption": "名称", "field": "mcxh", "width": 20}, {"caption": "数量", "field": "shl", "width": 20}]}]})");
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("7001.rls", d.input(), program.Dir() + "w.pdf", &doc));
        double first = 0, second = 0;
        for (const auto &i : doc.pages[0].items) {
            if (i.role == Report::Item::DetailCell && i.line == 0)
                first = i.rect.height();
            if (i.role == Report::Item::DetailCell && i.line == 1)
                second = i.rect.height();
        }
        // Shows that the second line was found at all. With second left at 0 the next check would
        // pass for any height.
        QVERIFY(second > 0);
        QVERIFY2(first > 3 * second, qPrintable(QString("%1 vs %2").arg(first).arg(second)));
        QVERIFY2(geometryFault(doc).isEmpty(), qPrintable(geometryFault(doc)));
    }

    // A wide list turns the paper to landscape and keeps every column on it.
    void wideListTurnsLandscape()
    {
        TTestProgram program(false);
        QObject owner;
        QStringList fields;
        QVariantList row;
        // Sixteen columns of text that upright paper cannot hold side by side.
        for (int i = 0; i < 16; ++i) {
            fields << QString("field_%1").arg(i);
            row << QString("值%1-ABCDEFGH").arg(i);
        }
        Report::Input in;
        in.Add("TOP", makeModel(&owner, fields, {row, row}));
        // The window's captions are needed here: the default layout does not print a field it has
        // no caption for, and the names made up above are known to nobody.
        for (int i = 0; i < 16; ++i)
            in.sources.last().shown << Report::ShownField{QString("field_%1").arg(i), QString("栏目%1").arg(i)};
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("7001.rls", in, program.Dir() + "wide.pdf", &doc));
        QCOMPARE(doc.layout.orientation(), QPageLayout::Landscape);
        // The 16 fields and the column of line numbers in front. The geometry check then shows
        // that none of the 17 runs off the paper.
        QCOMPARE(countItems(doc.pages[0], Report::Item::ColumnCaption), 17);
        QVERIFY2(geometryFault(doc).isEmpty(), qPrintable(geometryFault(doc)));
    }

    // The PDF is searchable: a reader extracts codes with their digits, and
    // 日, 金, 页 as the ideographs (not the radicals drawn with the same glyph),
    // 胶, 曶, 幐, 槩 as the common ideographs (not the Extension A characters
    // the print font draws with the same glyph).
    void pdfTextExtracts_data()
    {
        // Each text goes through the whole way, from template to PDF to a reader's extraction, in
        // the regular or the bold font. The two are covered apart because each font has a
        // character map of its own.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bold");
        QTest::newRow("code after letters") << "单号：SH24050001" << false;
        QTest::newRow("digits after a space") << "xyz 4567 ABC123" << false;
        QTest::newRow("ideographs sharing radical glyphs") << "日期 金额 第 1 页" << false;
        QTest::newRow("bold") << "合计金额 SH24050001 日" << true;
        QTest::newRow("simplified forms") << "门 直 骨 说 单价" << false;
        QTest::newRow("full-width punctuation") << "备注：A1，B2（急件）" << false;
        QTest::newRow("ideographs sharing Extension A glyphs") << "胶带 曶 幐 槩" << false;
        QTest::newRow("Extension A glyphs, bold") << "透明胶带 胶水" << true;
    }
    void pdfTextExtracts()
    {
        QFETCH(QString, text);
        QFETCH(bool, bold);
        TTestProgram program(false);
        // Both values are put in by one call of arg(), so a percent sign in the text would not be
        // taken for a placeholder. The text goes into the JSON as it is and therefore must not
        // hold quotes or backslashes.
        writeFile(program.Dir() + "Report/7101.rls",
                  QStringLiteral(R"({"bands": [{"band": "header", "bold": %1, "rows": [["%2"]]}]})")
                      .arg(bold ? "true" : "false", text)
                      .toUtf8());
        const QString pdf = program.Dir() + "t.pdf";
        QString error;
        // An empty Input is enough: the band holds fixed text only and looks up no dataset.
        QVERIFY2(Report::RenderToPdf("7101.rls", Report::Input(), pdf, nullptr, &error), qPrintable(error));
        QString extracted, missing;
        if (!PdfText(pdf, extracted, missing))
            QSKIP(qPrintable(missing));
        // simplified() on both sides evens out blanks and line ends, which a reader may place
        // differently. The characters themselves have to match.
        QVERIFY2(extracted.simplified().contains(text.simplified()), qPrintable(extracted));
        QString fonts;
        QVERIFY2(PdfFonts(pdf, fonts, missing), qPrintable(missing));
        // The extracted text alone would not show which font was used, so the names of the PDF's
        // fonts are checked as well: CJKsc has to be among them and CJKjp must not be.
        QVERIFY2(fonts.contains("CJKsc") && !fonts.contains("CJKjp"), qPrintable(fonts));
    }

    // Every common ideograph that the print font draws with the glyph of an
    // Extension A character (found in the font's own character map) reads back
    // from the PDF as itself, never as the rare character.
    void pdfTextGivesCommonIdeographs()
    {
        // Works on the font's own glyph numbers instead of a fixed list of characters, so the test
        // follows the print font installed on the machine.
        const QRawFont raw = QRawFont::fromFont(Report::PrintFont(QString(), 12, false));
        QString common, rare;
        for (char16_t c = 0x4E00; c <= 0x9FFF; ++c)
            common += QChar(c);
        for (char16_t c = 0x3400; c <= 0x4DBF; ++c)
            rare += QChar(c);
        // Every character in these ranges is one UTF-16 unit and gives one glyph number, so index
        // i in the glyph list is character i in the string. The search below depends on that.
        const QList<quint32> commonGlyphs = raw.glyphIndexesForString(common);
        const QList<quint32> rareGlyphs = raw.glyphIndexesForString(rare);
        QSet<quint32> shared;
        // Glyph 0 is the font's sign for a missing character. If it were kept, each common
        // character the font lacks would seem to share a glyph with each rare one it lacks.
        for (quint32 g : rareGlyphs)
            if (g != 0)
                shared.insert(g);
        QString sharing;
        for (int i = 0; i < commonGlyphs.size(); ++i)
            if (commonGlyphs.at(i) != 0 && shared.contains(commonGlyphs.at(i)))
                sharing += common.at(i);
        if (!sharing.contains(u'胶'))
            QSKIP(qPrintable("the print font draws 胶 with a glyph of its own: " + raw.familyName()));

        TTestProgram program(false);
        QStringList rows;
        // Cuts the characters into rows of one cell with at most 40 each, so 95 characters would
        // give rows of 40, 40 and 15. Each piece is already a JSON array and the join makes them
        // the band's rows.
        for (qsizetype i = 0; i < sharing.size(); i += 40)
            rows << "[\"" + QStringView(sharing).mid(i, 40).toString() + "\"]";
        writeFile(program.Dir() + "Report/7101.rls",
                  QStringLiteral(R"({"bands": [{"band": "header", "rows": [%1]}]})").arg(rows.join(',')).toUtf8());
        const QString pdf = program.Dir() + "rare.pdf";
        QString error;
        QVERIFY2(Report::RenderToPdf("7101.rls", Report::Input(), pdf, nullptr, &error), qPrintable(error));
        QString extracted, missing;
        if (!PdfText(pdf, extracted, missing))
            QSKIP(qPrintable(missing));
        // Two separate faults: a character that came back as a rare one, and a character that did
        // not come back at all. Both lists go into the failure text, so one run names all the
        // characters concerned.
        QString rareRead, lost;
        for (QChar c : extracted)
            if (c.unicode() >= 0x3400 && c.unicode() <= 0x4DBF)
                rareRead += c;
        for (QChar c : sharing)
            if (!extracted.contains(c))
                lost += c;
        QVERIFY2(rareRead.isEmpty() && lost.isEmpty(),
                 qPrintable(QString("%1 shared glyphs; read as rare: %2; not read back: %3")
                                .arg(sharing.size()).arg(rareRead, lost)));
    }

    // The default layout prints prices, amounts and quantities with the
    // display formats, rounded half away from zero; other numbers as they are.
    void defaultLayoutDisplayFormats()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Both values end in a half at the third decimal, and neither is exact as a double.
        // Rounding away from zero has to give 768.90 and, on the negative side, -1,537.80.
        d.main->setData(d.main->index(0, 5), 768.895, Qt::EditRole);    // jj
        d.main->setData(d.main->index(0, 6), -1537.795, Qt::EditRole);  // je
        Report::Input in = d.input();
        in.priceFormat = "0.00";
        in.amountFormat = "#,##0.00";
        in.quantityFormat = "0.000";
        // The format is chosen by the field's name alone, before anything is laid out; a field
        // such as DNo, which is neither price, amount nor quantity, gets none.
        QCOMPARE(Report::DisplayFormatOf("jj", in), QString("0.00"));
        QCOMPARE(Report::DisplayFormatOf("HSje", in), QString("#,##0.00"));
        QCOMPARE(Report::DisplayFormatOf("kushl", in), QString("0.000"));
        QCOMPARE(Report::DisplayFormatOf("DNo", in), QString());
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "f.pdf", &doc));
        QStringList cells, sums;
        for (const Report::Item &i : doc.pages[0].items) {
            if (i.role == Report::Item::DetailCell && i.line == 0)
                cells << i.text;
            if (i.role == Report::Item::SumCell)
                sums << i.text;
        }
        QVERIFY2(cells.contains("768.90"), qPrintable(cells.join('|')));
        QVERIFY2(cells.contains("-1,537.80"), qPrintable(cells.join('|')));
        QVERIFY2(cells.contains("2.000"), qPrintable(cells.join('|')));
        QVERIFY2(sums.contains("6.000"), qPrintable(sums.join('|')));
        // The sum is made from the stored values and rounded once: -1537.795 + 2.5 + 2.5 =
        // -1532.795, shown as -1,532.80.
        QVERIFY2(sums.contains("-1,532.80"), qPrintable(sums.join('|')));
    }

    // A line breaks after a Chinese text's punctuation, between Chinese and a
    // code, and after blanks, never inside a run of Chinese characters (a name:
    // «宏达五金厂»), a code, a number, a date or a size ("1.0mm*1250" is not
    // broken after "1."); a run wider than the whole line still breaks where
    // the line is full.
    void linesKeepRunsWhole_data()
    {
        // Instead of a width, each row names a text that just fits. In the first row there is room
        // for 厚度1.0mm*12, yet the line ends after 厚度, since the size is one run and fits whole on
        // the next line.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("room");   // the text that just fits the line
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("size after Chinese") << "厚度1.0mm*1250" << "厚度1.0mm*12" << QStringList{"厚度", "1.0mm*1250"};
        QTest::newRow("number after a blank") << "数量 1234.5678" << "数量 1234.5" << QStringList{"数量", "1234.5678"};
        QTest::newRow("date after Chinese") << "交货2026/12/19" << "交货2026/12" << QStringList{"交货", "2026/12/19"};
        QTest::newRow("code with signs") << "编码HP-2611/00#1" << "编码HP-2611/00" << QStringList{"编码", "HP-2611/00#1"};
        QTest::newRow("Chinese wider than the line") << "螺丝螺丝螺丝" << "螺丝螺丝" << QStringList{"螺丝螺丝", "螺丝"};
        QTest::newRow("name after a colon") << "供应商名称：宏达五金厂" << "供应商名称：宏达五金"
                                            << QStringList{"供应商名称：", "宏达五金厂"};
        QTest::newRow("name after a blank") << "宏达 五金厂" << "宏达 五金" << QStringList{"宏达", "五金厂"};
        QTest::newRow("clause after a comma") << "转入该货品的期初库存量，然后删除所有单据。"
                                              << "转入该货品的期初库存量，然后删除"
                                              << QStringList{"转入该货品的期初库存量，", "然后删除所有单据。"};
        // There is no place to break in the whole text, so it is cut where the line is full: room
        // for six letters gives two lines of six.
        QTest::newRow("run wider than the line") << "ABCABCABCABC" << "ABCABC" << QStringList{"ABCABC", "ABCABC"};
        QTest::newRow("size wider than the line") << "1.0mm*1250" << "1.0mm*125" << QStringList{"1.0mm*125", "0"};
        // Here the room is wider than the whole text, so the only break is the one the text brings
        // with it.
        QTest::newRow("own line breaks kept") << "甲\n1.0mm" << "甲1.0mm*1250" << QStringList{"甲", "1.0mm"};
    }
    void linesKeepRunsWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, room);
        QFETCH(QStringList, lines);
        // Nothing is drawn on this image; it only gives the font measures a resolution. 47244 dots
        // per metre × 0.0254 is about 1200 dots per inch.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(47244);   // 1200 dpi, as prints are drawn
        device.setDotsPerMeterY(47244);
        const QFont font = Report::PrintFont(QString(), 9, false);
        // The width is measured with the same font and device as the lines. The half dot on top
        // keeps the text in "room" itself from being pushed over the edge by rounding.
        const double width = QFontMetricsF(font, &device).horizontalAdvance(room) + 0.5;
        QStringList got = Report::PrintTextLines(font, &device, width, text);
        // A blank at which a line breaks may stay at the line's end; it does not matter on paper
        // and is taken off before comparing.
        for (QString &l : got)
            l = l.trimmed();
        QCOMPARE(got, lines);
        // As high as those lines (what the layout measures is what is drawn).
        QCOMPARE(Report::PrintTextHeight(font, &device, width, text, true),
                 lines.size() * Report::PrintTextHeight(font, &device, width, "甲", true));
    }

    // A number the window shows with a format of its own (a unit price whose
    // field name says nothing) prints with that format, in a template and in
    // the layout made without one; the window's format goes before the
    // display format a field's name would give.
    void numbersPrintAsTheWindowShowsThem()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Main has seven columns, so this appends an eighth. The name Dian tells little; what
        // matters here is the format the window gives it.
        d.main->insertColumn(7);
        d.main->setHeaderData(7, Qt::Horizontal, "Dian");
        for (int r = 0; r < 3; ++r)
            d.main->setData(d.main->index(r, 7), 0.875, Qt::EditRole);
        d.main->setData(d.main->index(0, 6), 30.875, Qt::EditRole);   // je
        d.main->setData(d.main->index(1, 4), 1250.0, Qt::EditRole);   // shl
        Report::Input in = d.input();
        in.priceFormat = "#,##0.00";
        in.amountFormat = "#,##0.00";
        in.quantityFormat = "0.000";
        // sources[1] is Main. The third value of an entry is the window's format: shl has 0.00
        // here against 0.000 in quantityFormat, so the result shows which of the two is taken.
        in.sources[1].shown = {{"bm", "货品编码"}, {"shl", "数量", "0.00"}, {"Dian", "电单价", "#,##0.00"},
                               {"je", "金额", "#,##0.00"}};
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "a.pdf", &doc));
        QStringList lines = doc.pages[0].Lines();
        // The columns are the line number and the four fields shown, in the window's order; jj is
        // not listed and has no cell. 0.875 gives 0.88 and 30.875 gives 30.88.
        QVERIFY2(lines.contains("1\tHP25010001\t2.00\t0.88\t30.88"), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains("2\tHP25010002\t1250.00\t0.88\t2.50"), qPrintable(lines.join('|')));

        // This template asks for formats other than the window's on two fields and for none on the
        // third, to show that the window's format is used in either case.
        writeFile(program.Dir() + "Report/4003.rls",
                  "{\"bands\": [{\"band\": \"detail\", \"dataset\": \"Main\", \"columns\": ["
                  "{\"caption\": \"电单价\", \"field\": \"Dian\", \"format\": \"0.000\"},"
                  "{\"caption\": \"数量\", \"field\": \"shl\", \"format\": \"#,##0.##\"},"
                  "{\"caption\": \"金额\", \"field\": \"je\"}]}]}");
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "b.pdf", &doc));
        lines = doc.pages[0].Lines();
        QVERIFY2(lines.contains("0.88\t2.00\t30.88"), qPrintable(lines.join('|')));
        // The window's 0.00 holds against the template's #,##0.##, so 1250 prints with two
        // decimals and without a comma.
        QVERIFY2(lines.contains("0.88\t1250.00\t2.50"), qPrintable(lines.join('|')));
    }

    // Which display format a field's name gives: unit prices (the fuel price
    // DJ and the utilities' Dian and Shui too), amounts (金额 spelt out as well),
    // quantities (litres counted in ..NU too); keys and other numbers none.
    void displayFormatByFieldName_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("format");
        // These names come back as "p", a mark and not a real format: the test sets each of the
        // three formats to one letter and so sees which was picked.
        for (const char *f : {"jj", "jj3", "DJJ", "InPrice", "DJ", "Dian", "Shui"})
            QTest::addRow("price %s", f) << QString(f) << "p";
        for (const char *f : {"je", "jejs", "HSjejs", "ChaoChu_D_JE_S", "bqshr_jine", "qmjc_jine"})
            QTest::addRow("amount %s", f) << QString(f) << "a";
        for (const char *f : {"shl", "JNShl", "kushl", "startnu", "DNU", "WCNU", "EndNU"})
            QTest::addRow("quantity %s", f) << QString(f) << "q";
        // Near misses matter most: ShuiBie and DianHua only begin like the prices Shui and Dian,
        // DNo is close to the quantity DNU, and Renshu is close to a name ending in shl.
        for (const char *f : {"DNo", "bm", "rq", "Renshu", "ShuiBie", "DianHua", "sblv"})
            QTest::addRow("none %s", f) << QString(f) << "";
    }
    void displayFormatByFieldName()
    {
        QFETCH(QString, field);
        QFETCH(QString, format);
        Report::Input in;
        in.priceFormat = "p";
        in.amountFormat = "a";
        in.quantityFormat = "q";
        QCOMPARE(Report::DisplayFormatOf(field, in), format);
    }

    // The character-map pass leaves files it does not know as they are.
    void mendLeavesOtherFilesAlone()
    {
        TTestProgram program(false);
        const QString other = program.Dir() + "x.pdf";
        writeFile(other, "%PDF-1.4\nnot really a PDF\n");
        // The file begins like a PDF but has nothing inside that the pass could work on. That
        // counts as success with the bytes unchanged; only a file that cannot be opened, as in the
        // last check, gives false.
        QVERIFY(Report::MendPdfTextMap(other));
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("%PDF-1.4\nnot really a PDF\n"));
        QVERIFY(!Report::MendPdfTextMap(program.Dir() + "missing.pdf"));
    }

    // A template's price, amount or quantity prints with the display format of
    // its kind, also over a number format the template gives (the paper shows
    // what the screen shows); texts keep their form.
    void templateNumbersUseDisplayFormats()
    {
        TTestProgram program(false);
        DocumentPrint d;
        d.main->setData(d.main->index(0, 5), 768.895, Qt::EditRole);   // jj
        // The template gives 0.0 for one of the two header sums and for the amount column. The
        // Input's amount format is #,##0.00, and both are expected with two decimals.
        writeFile(program.Dir() + "Report/7102.rls", R"({"bands": [
            {"band": "header", "rows": [["[TOP.jhbh]", "[sum(Main.je)]", "[sum(Main.je)|0.0]"]]},
            {"band": "detail", "dataset": "Main", "columns": [
                {"caption": "单价", "field": "jj"}, {"caption": "数量", "field": "shl", "sum": true},
                {"caption": "金额", "field": "je", "format": "0.0"}]}]})");
        Report::Input in = d.input();
        in.priceFormat = "0.00";
        in.amountFormat = "#,##0.00";
        in.quantityFormat = "0.000";
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("7102.rls", in, program.Dir() + "g.pdf", &doc));
        const QStringList lines = doc.pages[0].Lines();
        // The sum takes the format of the field it adds up: 3 × 2.5 prints as 7.50 both without a
        // format and with 0.0. The document number beside it is text and stays as it is.
        QVERIFY2(lines.contains("SH25010001\t7.50\t7.50"), qPrintable(lines.join('|')));
        QVERIFY2(lines.contains("768.90\t2.000\t2.50"), qPrintable(lines.join('|')));
        // The row ends in an empty cell because the amount column does not ask for a sum. The
        // caption stands under the unit price, the first column.
        QVERIFY2(lines.contains("合计\t6.000\t"), qPrintable(lines.join('|')));
    }

    // Without a template a print shows what the window shows, under the
    // window's captions and in its order; a field the window does not name is
    // only printed when the program knows a caption for it, never under its
    // own name; the extra row gives the partner's name and how to reach it.
    void defaultLayoutShowsOnlyCaptionedFields()
    {
        TTestProgram program(false);
        DocumentPrint d;
        // Adds fields the program has no caption for (djlx, user_name) next to one it has (dh1,
        // printed as 电话). None of them is named by a window in the first print.
        d.top->insertColumn(6);
        d.top->setHeaderData(6, Qt::Horizontal, "djlx");
        d.top->setData(d.top->index(0, 6), "4003");
        d.other->insertColumn(3);
        d.other->setHeaderData(3, Qt::Horizontal, "dh1");
        d.other->setData(d.other->index(0, 3), "020-1234");
        d.other->insertColumn(4);
        d.other->setHeaderData(4, Qt::Horizontal, "user_name");
        d.other->setData(d.other->index(0, 4), "建档人");
        Report::Input in = d.input();
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "a.pdf", &doc));
        QString text = allText(doc);
        QVERIFY(!text.contains("djlx"));
        // Only the field's own name is forbidden here. The column itself may be printed, under the
        // caption the program knows for it.
        QVERIFY(!text.contains("DNo"));
        QVERIFY(!text.contains("建档人"));
        QVERIFY(text.contains("电话：020-1234"));
        QVERIFY(text.contains("名称：甲供应商"));

        in.sources[0].shown = {{"rq", "收货日期"}, {"jhbh", "单据编号"}};
        // Two special entries: DNo with an empty caption falls back to the known 行号, and "gone",
        // which is no field of the model, is dropped together with its caption.
        in.sources[1].shown = {{"bm", "货品编码"}, {"shl", "收货数量"}, {"DNo", ""}, {"gone", "不存在"}};
        QVERIFY(Report::RenderToPdf("4003.rls", in, program.Dir() + "b.pdf", &doc));
        const QStringList texts = doc.pages[0].Texts();
        // text is read anew because the second print has filled doc with other pages.
        text = allText(doc);
        QVERIFY(texts.contains("收货日期：2025/01/15"));
        QVERIFY(texts.contains("单据编号：SH25010001"));
        QVERIFY(!text.contains("制单人"));   // the window does not show it
        QStringList captions;
        for (const auto &i : doc.pages[0].items) {
            if (i.role == Report::Item::ColumnCaption)
                captions << i.text;
        }
        QCOMPARE(captions, (QStringList{"序号", "货品编码", "收货数量", "行号"}));
        QVERIFY(!text.contains("不存在"));
    }

    // A table wider than even the turned paper is fitted: the wrapping columns
    // give way and the type gets smaller, but no code, number or date is cut.
    void tooWideTableCutsNothing()
    {
        TTestProgram program(false);
        QObject owner;
        QStringList fields;
        QVariantList row;
        // Twenty columns, five each of dates, numbers, codes and Chinese text. Only the last kind
        // may wrap, so it is the one that can give up width.
        for (int i = 0; i < 20; ++i) {
            fields << QString("f%1").arg(i);
            row << (i % 4 == 0   ? QVariant("2024-05-30")
                    : i % 4 == 1 ? QVariant(123456.78)
                    : i % 4 == 2 ? QVariant("HP24050001")
                                 : QVariant("一段要换行的中文说明文字"));
        }
        Report::Input in;
        in.Add("TOP", makeModel(&owner, fields, {row, row}));
        for (int i = 0; i < 20; ++i)
            in.sources.last().shown << Report::ShownField{fields[i], QString("栏目%1").arg(i)};
        Report::Document doc;
        QVERIFY(Report::RenderToPdf("7001.rls", in, program.Dir() + "wide.pdf", &doc));
        QCOMPARE(doc.layout.orientation(), QPageLayout::Landscape);
        QVERIFY2(geometryFault(doc).isEmpty(), qPrintable(geometryFault(doc)));
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(1200 / 0.0254));
        device.setDotsPerMeterY(qRound(1200 / 0.0254));
        int checked = 0;
        for (const auto &i : doc.pages[0].items) {
            // Leaves out the Chinese texts, which are allowed to wrap; the first character is
            // enough to tell them from the dates, numbers and codes.
            if (i.role != Report::Item::DetailCell || i.text.isEmpty() || i.text.at(0).unicode() > 0x7f)
                continue;
            // The font is built from the item's own size, as the type may have been made smaller
            // to fit the table. At the template's size the text would seem too wide.
            const QFontMetricsF fm(Report::ItemFont(i.fontFamily, i.fontSize, i.bold), &device);
            // Dots at 1200 per inch are turned into millimetres: 1200 / 25.4 is about 47.24 dots
            // per mm, so 472 dots are about 10 mm. The padding is added for both sides of the
            // cell.
            const double needed = fm.horizontalAdvance(i.text) / (1200 / 25.4) + 2 * Report::kCellPadX;
            QVERIFY2(i.rect.width() >= needed, qPrintable(QString("%1: %2 < %3").arg(i.text).arg(i.rect.width()).arg(needed)));
            ++checked;
        }
        // Makes sure the loop did check something: 15 of the 20 columns must stay whole, and two
        // rows of them give 30 cells.
        QVERIFY(checked >= 30);
    }

    void formatValue_data()
    {
        // Values come as real numbers and dates or as text, and the result depends on both the
        // value and the format. An empty format means the usual form for that kind of value.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double") << QVariant(12.5) << "" << "12.5";
        // 0.1 + 0.2 is 0.30000000000000004 as a double; the noise in the last digits must not get
        // onto the paper.
        QTest::newRow("float noise") << QVariant(0.1 + 0.2) << "" << "0.3";
        QTest::newRow("whole double") << QVariant(3.0) << "" << "3";
        QTest::newRow("integer") << QVariant(42) << "" << "42";
        // Null prints as nothing even with a number format, so an empty field is not shown as
        // 0.00.
        QTest::newRow("null") << QVariant() << "0.00" << "";
        QTest::newRow("fixed") << QVariant(2.0) << "0.00" << "2.00";
        QTest::newRow("rounding") << QVariant(2.345) << "0.0" << "2.3";
        QTest::newRow("half away from zero") << QVariant(768.895) << "0.00" << "768.90";
        // As a double, -2.675 lies slightly nearer to zero than the half. Rounding the binary
        // value would give -2.67; the decimal value has to be rounded.
        QTest::newRow("negative half") << QVariant(-2.675) << "#,##0.00" << "-2.68";
        QTest::newRow("grouping") << QVariant(1234567.891) << "#,##0.00" << "1,234,567.89";
        QTest::newRow("negative grouping") << QVariant(-1234.5) << "#,##0.00" << "-1,234.50";
        QTest::newRow("optional decimals") << QVariant(3.0) << "0.##" << "3";
        QTest::newRow("optional decimals used") << QVariant(3.14159) << "0.##" << "3.14";
        // The value rounds to zero, and the minus sign has to go with it.
        QTest::newRow("no negative zero") << QVariant(-0.001) << "0.00" << "0.00";
        QTest::newRow("prefix and suffix") << QVariant(1500) << "¥#,##0元" << "¥1,500元";
        // Text that is a number takes the number format, while a code keeps its form even though
        // it ends in digits.
        QTest::newRow("numeric text") << QVariant("7.5") << "0.00" << "7.50";
        QTest::newRow("code text stays") << QVariant("HP25010001") << "0.00" << "HP25010001";
        QTest::newRow("date text") << QVariant("2025-01-05") << "yyyy年MM月dd日" << "2025年01月05日";
        QTest::newRow("moment text") << QVariant("2025-01-05 08:09:10") << "MM-dd HH:mm" << "01-05 08:09";
        QTest::newRow("date") << QVariant(QDate(2025, 2, 3)) << "" << "2025/02/03";
        QTest::newRow("moment") << QVariant(QDateTime(QDate(2025, 2, 3), QTime(4, 5, 6))) << "" << "2025/02/03 04:05:06";
        QTest::newRow("date text, no format") << QVariant("2025-01-05") << "" << "2025/01/05";
        QTest::newRow("moment text, no format") << QVariant("2025-01-05 08:09:10") << "" << "2025/01/05 08:09:10";
        // A format of value=text pairs replaces the value it finds; a value not in the list is
        // printed unchanged.
        QTest::newRow("flag") << QVariant("N") << "Y=是,N=否" << "否";
        QTest::newRow("flag set") << QVariant("Y") << "Y=是,N=否" << "是";
        QTest::newRow("flag, other value") << QVariant("X") << "Y=是,N=否" << "X";
        QTest::newRow("text") << QVariant("张三") << "" << "张三";
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(Report::FormatValue(value, format), expected);
    }

    // The designer shows the default layout, refuses to save a broken text and
    // saves a good one to Report/.
    void designer()
    {
        TTestProgram program(false);
        TMessageRecorder messages;
        DocumentPrint d;
        const QString path = program.Dir() + "Report/4003.rls";
        // An empty template text makes the dialog begin with the default layout; path is only
        // where Save will write. The dialog is used without being shown.
        Report::DesignerDialog dlg(path, QByteArray(), d.input());
        QVERIFY(dlg.Refresh());
        QVERIFY(dlg.CurrentDocument().pages[0].Texts().contains("单号：SH25010001"));
        QVERIFY(!dlg.Modified());

        // Writes into the editor itself, as typing would, so the dialog has to notice the change
        // on its own.
        dlg.findChild<QPlainTextEdit *>()->setPlainText("{ \"bands\": [ ");
        QVERIFY(dlg.Modified());
        // Refresh reports the fault only in the status text. Save is what brings up the message
        // box, so after both calls there is exactly one.
        QVERIFY(!dlg.Refresh());
        QVERIFY(dlg.StatusText().startsWith("报表模板文件格式错误："));
        QVERIFY(!dlg.Save());
        QCOMPARE(messages.Messages().size(), 1);
        QVERIFY(!QFile::exists(path));

        // SetText also lays the new text out: the document is current on the next line without a
        // call to Refresh.
        dlg.SetText(R"({"bands": [{"band": "title", "rows": [["自定义 [TOP.jhbh]"]]}]})");
        QCOMPARE(dlg.CurrentDocument().pages[0].Texts(), QStringList{"自定义 SH25010001"});
        QVERIFY(dlg.Save());
        QVERIFY(!dlg.Modified());
        const Report::TemplateFile saved = Report::LoadTemplateFile(path);
        QCOMPARE(saved.status, Report::TemplateFile::Ok);

        // A changed text asks before closing; "no" closes without saving.
        dlg.SetText(R"({"bands": []})");
        // Clears away the message from the refused Save, so the list checked below holds only the
        // question asked on closing.
        messages.Clear();
        // The answer is laid ready before reject(), because the question is asked and answered
        // inside that call.
        messages.Answer(QMessageBox::No);
        dlg.reject();
        QCOMPARE(messages.Texts(), QStringList{"报表模板已修改，是否保存？"});
        // Compares with the text read back after the good save: the later change, an empty list of
        // bands, must not have reached the file.
        QCOMPARE(Report::LoadTemplateFile(path).text, saved.text);

        // A broken file opens with its text and the fault.
        writeFile(path, "{oops");
        // The caller passes the broken text and the fault it found. The dialog has to keep the
        // text as it is, so the user can mend it rather than start again from the default layout.
        Report::DesignerDialog broken(path, "{oops", d.input(), "报表模板文件格式错误：x");
        QCOMPARE(broken.Text(), QString("{oops"));
        QVERIFY(broken.StatusText().startsWith("报表模板文件格式错误："));
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
