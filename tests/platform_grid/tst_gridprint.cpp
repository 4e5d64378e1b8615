// The data grid's print: pages and the header's macros, and a report's forms
// the same on screen, on paper and in the workbook.

#include "gridsuite.h"

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"
#include "platform/report/printtext.h"
#include "platform/report/reportdata.h"
#include "platform/shell/decimal.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include "readback.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtEndian>
#include <QtTest>
#include <memory>
#include <random>
#include <unistd.h>
#include <zlib.h>

// Prints the grid to PDF and checks the page count, the expanded header and footer texts and the
// printed values. The second test follows one small result set through the grid's display text,
// the PDF and the workbook, and expects the same forms in each. Both tests hang a local data set
// on the shared m_grid and put m_ds back at the end, because the grid outlives their local
// variables. Text and workbook checks are skipped when the reader reports that it cannot run.
class TstGridPrint : public TGridSuite {
    Q_OBJECT
private slots:
    void init() { startGrid(); }
    void cleanup() { stopGrid(); }

    void printPagesAndMacros();
    void clerkFormsOnScreenPaperAndWorkbook();
};

// First expands macros without printing, then paints 300 rows to a PDF to compare the announced
// page count with the painted one.
void TstGridPrint::printPagesAndMacros()
{
    TDBGridEh &g = *m_grid;
    TPrintDBGridEh *p = g.GridPrinter();
    p->PageHeader.Center = QStringLiteral("明细表 %[Today]");
    // Registers a macro with a fixed value, so the expected header does not depend on the day the
    // test runs.
    p->SetSubstitute(QStringLiteral("%[Today]"), QStringLiteral("2024-05-01"));
    QCOMPARE(p->Expand(p->PageHeader.Center, 1, 1), QStringLiteral("明细表 2024-05-01"));
    // Expand takes the text, the page number and the page total. The footer is not set here, so
    // this checks the text the printer object starts with.
    QCOMPARE(p->Expand(p->PageFooter.Center, 2, 5), QStringLiteral("第 2 页, 共 5 页"));

    TResultSet many;
    many.fields = {QStringLiteral("bm"), QStringLiteral("shl")};
    for (int i = 0; i < 300; ++i)
        many.rows << TRow{QStringLiteral("R%1").arg(i), i};
    TDataSet big;
    // The tester is attached before the data is loaded, so it also watches the signals the model
    // sends during loading.
    QAbstractItemModelTester check_big{&big, QAbstractItemModelTester::FailureReportingMode::QtTest};
    big.LoadResult(many);
    g.SetDataSet(&big);
    g.SetColumns({});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir->filePath(QStringLiteral("grid.pdf")));
    // The page setup must be on the printer before counting, since paper and margins decide how
    // many rows fit on a page.
    p->ApplyTo(&printer);
    const int pages = p->PageCount(&printer);
    QVERIFY(pages > 1);
    // PaintTo returns the pages it painted; a difference from PageCount would make a footer such
    // as "page 2 of 5" wrong.
    QCOMPARE(p->PaintTo(&printer), pages);
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("grid.pdf"))).size() > 0);
    // big is destroyed when this function returns, while the grid lives on until cleanup(), so the
    // grid must let go of it here.
    g.SetDataSet(m_ds.get());
}

// A report's grid as a clerk reads it: dates kept as ISO texts shown as
// yyyy/MM/dd (with the time where there is one), amounts grouped in thousands
// and quantities not, a two-level title read as one line; the same on the
// grid's print and in the workbook, whose cells are dates and numbers with
// those forms.
void TstGridPrint::clerkFormsOnScreenPaperAndWorkbook()
{
    TResultSet r;
    r.fields = {QStringLiteral("rq"), QStringLiteral("JianDanRQ"), QStringLiteral("SCSL"), QStringLiteral("je"),
                QStringLiteral("gg")};
    // The dates are plain strings, so the grid has to recognise them by their form. 30.875 lies
    // exactly between two cents and shows which way rounding goes.
    r.rows = {TRow{QStringLiteral("2026-12-19"), QStringLiteral("2026-12-18 16:05:09"), 1250.0, 1698.0,
                   QStringLiteral("1.0mm*1250")},
              TRow{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-20 08:00:00"), 2.5, 30.875,
                   QStringLiteral("冷轧钢板 1.0mm*1250")}};
    TDataSet ds;
    CheckModel(&ds);
    ds.LoadResult(r);
    QVector<TColumnEh> cols{{QStringLiteral("rq"), QStringLiteral("日期"), 80},
                            {QStringLiteral("JianDanRQ"), QStringLiteral("建单日期"), 130},
                            {QStringLiteral("SCSL"), QStringLiteral("生产数量|单位PCS"), 80},
                            {QStringLiteral("je"), QStringLiteral("金额"), 80},
                            {QStringLiteral("gg"), QStringLiteral("规格"), 30}};   // narrower than the size it holds
    // Both columns show two decimals, but only the amount is grouped: 1250 reads 1250.00 and 1698
    // reads 1,698.00.
    cols[2].DisplayFormat = QStringLiteral("0.00");
    cols[3].DisplayFormat = QStringLiteral("#,##0.00");
    cols[3].FooterRef() = FooterSum();
    TDBGridEh &g = *m_grid;
    g.SetDataSet(&ds);
    g.SetColumns(cols);
    g.SetFooterRowCount(1);

    // The bar separates the levels of a title; read as one line it becomes a space.
    QCOMPARE(g.ColumnReadTitle(2), QStringLiteral("生产数量 单位PCS"));
    QCOMPARE(g.DisplayText(0, 0), QStringLiteral("2026/12/19"));
    QCOMPARE(g.DisplayText(0, 1), QStringLiteral("2026/12/18 16:05:09"));
    QCOMPARE(g.DisplayText(0, 2), QStringLiteral("1250.00"));
    QCOMPARE(g.DisplayText(0, 3), QStringLiteral("1,698.00"));
    QCOMPARE(g.DisplayText(1, 3), QStringLiteral("30.88"));
    // 1698 + 30.875 = 1728.875, shown as 1,728.88.
    QCOMPARE(g.FooterText(3, 0), QStringLiteral("1,728.88"));

    TPrintDBGridEh *p = g.GridPrinter();
    // The "(ID.7000)" part of the caption must be gone after expansion, while the blank before the
    // date stays.
    p->PageHeader.Center = QStringLiteral("明细表(ID.7000) &[ShortDate]");   // a window's caption
    p->PageFooter.Left = QStringLiteral("&[Date]");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    QCOMPARE(p->Expand(p->PageHeader.Center, 1, 1), QStringLiteral("明细表 ") + today);
    QCOMPARE(p->Expand(p->PageFooter.Left, 1, 1), today);
    const QString pdf = m_dir->filePath(QStringLiteral("明细表.pdf"));
    QVERIFY(p->WritePdf(pdf));
    QString text, missing;
    if (!PdfText(pdf, text, missing))
        QSKIP(qPrintable(missing));
    // The last size must come out unbroken although its column is only 30 wide: a break inside it
    // would make the search fail.
    for (const QString &want : {QStringLiteral("2026/12/19"), QStringLiteral("2026/12/18 16:05:09"),
                                QStringLiteral("1250.00"), QStringLiteral("1,698.00"), QStringLiteral("1,728.88"),
                                QStringLiteral("明细表 ") + today, QStringLiteral("1.0mm*1250")})
        QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" not in: ") + text));
    // No date may reach the paper in its stored form with hyphens.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"))), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("(ID.")), qPrintable(text));

    const QString xlsx = m_dir->filePath(QStringLiteral("明细表.xlsx"));
    QString err;
    QVERIFY2(g.ExportToFile(xlsx, TExportFormat::Xlsx, false, &err), qPrintable(err));
    QJsonArray back;
    if (!ReadXlsx(xlsx, back, missing))
        QSKIP(qPrintable(missing));
    // Row 0 is the titles, rows 1 and 2 the data and row 3 the footer. A position outside the
    // table gives an empty object, so the comparison fails instead of crashing.
    auto cell = [&](int row, int col) { return back.at(row).toArray().at(col).toObject(); };
    QCOMPARE(cell(0, 2).value(QStringLiteral("v")).toString(), QStringLiteral("生产数量 单位PCS"));
    QCOMPARE(cell(1, 0).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd"));
    // The value comes back as an ISO date although the cell displays slashes: the form lives in
    // the number format, not in the value.
    QCOMPARE(cell(1, 0).value(QStringLiteral("v")).toString().left(10), QStringLiteral("2026-12-19"));   // a date cell
    QCOMPARE(cell(1, 1).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd hh:mm:ss"));
    QCOMPARE(cell(1, 1).value(QStringLiteral("v")).toString(), QStringLiteral("2026-12-18T16:05:09"));
    QCOMPARE(cell(1, 2).value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    QCOMPARE(cell(1, 2).value(QStringLiteral("v")).toDouble(), 1250.0);
    QCOMPARE(cell(2, 3).value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.00"));
    // The cell holds the rounded 30.88, not the source value 30.875, so that the workbook agrees
    // with screen and paper. The footer cell likewise holds 1728.88.
    QCOMPARE(cell(2, 3).value(QStringLiteral("v")).toDouble(), 30.88);
    QCOMPARE(cell(3, 3).value(QStringLiteral("v")).toDouble(), 1728.88);
    // ds is local to this function, so the grid goes back to the fixture's data set and then to
    // the goods columns.
    g.SetDataSet(m_ds.get());
    g.SetColumns(goodsColumns());
}

QTEST_MAIN(TstGridPrint)
#include "tst_gridprint.moc"
