// The data grid's export files read back: CSV, HTML, RTF, text and the
// workbook, every value as shown, the selection alone, and no file left in
// a folder that cannot be written.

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

// Writes the grid's data out through ExportToFile, or through the grid printer for PDF, then opens
// the result from disk and compares it with what the grid displays. QtTest calls startGrid()
// before and stopGrid() after each test function and each data row, so the tests share no grid
// state, only the members m_grid and m_dir that the fixture supplies. The directory listings count
// files and so rely on a folder that starts out empty. Functions ending in _data fill the table
// that the function of the same name fetches from.
class TstGridExport : public TGridSuite {
    Q_OBJECT
private slots:
    void init() { startGrid(); }
    void cleanup() { stopGrid(); }

    void exportFilesReadBack();
    void exportXlsxReadBack();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportRtfFitsPage();
    void exportSelectionOnly();
    void exportToUnwritableFolderLeavesNoFile_data();
    void exportToUnwritableFolderLeavesNoFile();
};

// One filtered grid goes through four formats in turn. The date filter leaves three rows, so every
// format must hold five lines or rows: titles, three data rows and the footer. The folder is
// counted only at the end, when exactly the four exported files may be in it.
void TstGridExport::exportFilesReadBack()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    g.SetFilterRowVisible(true);
    // The filter works on the date column and has to reach both the rows and the footer: the CSV
    // footer below counts 3 and sums to 15, while the unfiltered workbook test expects 124.
    g.SetTitleFilter(g.ColumnByField(QStringLiteral("rq")), QStringLiteral(">=2024-01-05"));
    QCOMPARE(g.RowCount(), 3);
    QString err;

    const QString csv = m_dir->filePath(QStringLiteral("out.csv"));
    QVERIFY2(g.ExportToFile(csv, TExportFormat::Csv, false, &err), qPrintable(err));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray data = f.readAll();
    f.close();
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    // mid(3) drops the three BOM bytes checked above. SkipEmptyParts removes the empty piece after
    // the last line break, which would otherwise make six lines out of five.
    const QStringList lines = QString::fromUtf8(data.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);   // titles, three rows, footer
    QCOMPARE(lines[0], QStringLiteral("货品编码,货品名称,数量,单价,日期"));
    QCOMPARE(lines[1], QStringLiteral("A001,上海螺丝,10,2.50,2024/01/05"));
    // A field holding a comma or a quote is wrapped in quotes and its inner quotes are doubled.
    // The empty quantity leaves nothing between two commas, not a zero.
    QCOMPARE(lines[2], QStringLiteral("B002,\"xabcy, \"\"quoted\"\"\",,7.00,2024/02/01"));
    QCOMPARE(lines[4], QStringLiteral("记录数:,3,15,,"));

    const QString htm = m_dir->filePath(QStringLiteral("out.htm"));
    QVERIFY2(g.ExportToFile(htm, TExportFormat::Html, false, &err), qPrintable(err));
    QFile h(htm);
    QVERIFY(h.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(h.readAll());
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<th>货品名称</th>")));
    // The cell's own text is <b>&amp;</b>. Each character is escaped exactly once, so its
    // ampersand turns into &amp;amp; and the browser shows the text, not bold markup.
    QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;&amp;amp;&lt;/b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td align=\"right\">2.50</td>")));
    QCOMPARE(html.count(QStringLiteral("<tr>")), 5);

    const QString txt = m_dir->filePath(QStringLiteral("out.txt"));
    QVERIFY2(g.ExportToFile(txt, TExportFormat::Text, false, &err), qPrintable(err));
    QFile t(txt);
    QVERIFY(t.open(QIODevice::ReadOnly));
    // Only the titles and the start of the first row are checked here; exportRoundTrip compares
    // the cells of the text format one by one.
    QVERIFY(QString::fromUtf8(t.readAll().mid(3)).startsWith(QStringLiteral("货品编码\t货品名称\t数量\t单价\t日期\r\nA001\t")));

    const QString rtf = m_dir->filePath(QStringLiteral("out.rtf"));
    QVERIFY2(g.ExportToFile(rtf, TExportFormat::Rtf, false, &err), qPrintable(err));
    QFile r(rtf);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QByteArray rtfData = r.readAll();
    QVERIFY(rtfData.startsWith("{\\rtf1"));
    // RTF carries non-ASCII characters as decimal code units with a fallback character: 上 is
    // U+4E0A, which is 19978, and 海 is U+6D77, which is 28023.
    QVERIFY(rtfData.contains("\\u19978?\\u28023?"));   // 上海
    // Counts the row-ending control word. \trowd is not counted as well, since its backslash is
    // followed by a t.
    QCOMPARE(rtfData.count("\\row"), 5);
    // no temporary files stay behind
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// Reads the raw sheet XML without a spreadsheet reader, so it sees how the values are stored. No
// filter is set, hence five data rows and a footer sum over all of them.
void TstGridExport::exportXlsxReadBack()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    const QString xlsx = m_dir->filePath(QStringLiteral("报表.xlsx"));
    QString err;
    QVERIFY2(g.ExportToFile(xlsx, TExportFormat::Xlsx, false, &err), qPrintable(err));
    const QString sheet = QString::fromUtf8(zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Stops here with a clear message if the archive member cannot be read; otherwise each
    // contains() below would fail without telling why.
    QVERIFY2(!sheet.isEmpty(), "sheet1.xml not found or unreadable");
    QVERIFY(sheet.contains(QStringLiteral("货品编码")));
    QVERIFY(sheet.contains(QStringLiteral("上海螺丝")));
    QVERIFY(sheet.contains(QStringLiteral("<v>10.5</v>")));    // a price kept as a number
    QVERIFY(sheet.contains(QStringLiteral("<v>124</v>")));     // the footer sum
    QVERIFY(sheet.contains(QStringLiteral("记录数:")));
    // XML allows a double quote in element text either bare or as an entity, so both spellings are
    // accepted.
    QVERIFY(sheet.contains(QStringLiteral("xabcy, &quot;quoted&quot;")) || sheet.contains(QStringLiteral("xabcy, \"quoted\"")));
    // The trailing space in the pattern keeps it to row elements that carry attributes and out of
    // longer element names.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 7);   // titles, five rows, footer
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstGridExport::exportRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rows");
    QTest::newRow("text") << "txt" << 10000;
    QTest::newRow("csv") << "csv" << 10000;
    QTest::newRow("html") << "htm" << 10000;
    QTest::newRow("xlsx") << "xlsx" << 10000;
    // The print branch needs enough rows to fill more than one page, and it searches for the
    // literal HP000119, so look at that literal when changing this count.
    QTest::newRow("grid print pdf") << "pdf" << 120;
}

// Every export, read back by a reader no one here wrote, gives what the grid shows.
void TstGridExport::exportRoundTrip()
{
    QFETCH(QString, format);
    QFETCH(int, rows);
    auto ds = makeExportRows(rows);
    TDBGridEh &g = *m_grid;
    g.SetDataSet(ds.get());
    g.SetColumns(exportColumns());
    g.SetFooterRowCount(1);
    // Index 0 holds the titles, 1 to rows the data and the last entry the footer, hence rows + 2.
    // The loops below rely on this numbering.
    const QList<QStringList> shown = shownCells(g);
    QCOMPARE(shown.size(), rows + 2);
    // What the grid shows of the special rows.
    QCOMPARE(shown[1][4], QStringLiteral("768.90"));
    // Rows 1 to 3 carry the awkward values: a negative amount rounded to two places, a zero that
    // must not show a minus sign, and an integer of 19 digits, more than a double can hold
    // exactly.
    QCOMPARE(shown[2][5], QStringLiteral("-12.35"));
    QCOMPARE(shown[3][5], QStringLiteral("0.00"));
    QCOMPARE(shown[1][6], QStringLiteral("1234567890123456789"));

    const QString file = m_dir->filePath(QStringLiteral("导出.") + format);
    QString err, missing;
    // Print output does not pass through ExportToFile and has no cells to read back, so this
    // branch searches the extracted text for chosen values and returns before the comparison by
    // rows.
    if (format == QLatin1String("pdf")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // ApplyTo puts the grid's page setup on the printer and has to come before PaintTo, which
        // lays out the pages.
        g.GridPrinter()->ApplyTo(&printer);
        QVERIFY(g.GridPrinter()->PaintTo(&printer) > 1);
        QString text;
        if (!PdfText(file, text, missing))
            QSKIP(qPrintable(missing));
        // Collapses line breaks and runs of blanks into single spaces, so a title printed over
        // several lines can be found as "日期 金额 页".
        const QString flat = text.simplified();
        for (const QString &want : {QStringLiteral("货品编码"), QStringLiteral("SH24050001"), QStringLiteral("000123"),
                                    QStringLiteral("768.90"), QStringLiteral("-12.35"),
                                    QStringLiteral("1234567890123456789"), QStringLiteral("日期 金额 页"),
                                    QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("合计"),
                                    shown.last()[5], QStringLiteral("HP000119")})
            QVERIFY2(flat.contains(want), qPrintable(want + QStringLiteral(" not in: ") + flat.left(600)));
        // An ellipsis would mean that a cell was cut short on paper.
        QVERIFY(!text.contains(QStringLiteral("…")));
        // Chinese in the Simplified Chinese face, embedded.
        QString fonts;
        QVERIFY2(PdfFonts(file, fonts, missing), qPrintable(missing));
        QVERIFY2(fonts.contains(QStringLiteral("CJKsc")), qPrintable(fonts));
        QVERIFY2(!fonts.contains(QStringLiteral("CJKjp")), qPrintable(fonts));
        return;
    }

    // Whatever is not txt, csv or htm ends up as Xlsx, so a new row in the data table needs its
    // own case here.
    const auto fmt = format == QLatin1String("txt")   ? TExportFormat::Text
                     : format == QLatin1String("csv") ? TExportFormat::Csv
                     : format == QLatin1String("htm") ? TExportFormat::Html
                                                      : TExportFormat::Xlsx;
    QVERIFY2(g.ExportToFile(file, fmt, false, &err), qPrintable(err));

    QJsonArray back;
    if (fmt == TExportFormat::Text) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Empty parts are kept this time. With 10000 rows there are 10002 lines and one empty
        // piece after the final line break, 10003 in all.
        const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), shown.size() + 1);   // the last line break ends the file
        for (int i = 0; i < shown.size(); ++i) {
            // Splitting comes before unescaping: a tab or line break inside a cell is still
            // escaped at this point and cannot be taken for a separator.
            QStringList cells = lines[i].split(u'\t');
            for (QString &c : cells)
                c = unescapeText(c);
            QCOMPARE(cells, shown[i]);
        }
        return;
    }
    // The readers return false with a reason in missing, and the test is then skipped, not failed.
    if (fmt == TExportFormat::Csv) {
        if (!ReadCsv(file, back, missing))
            QSKIP(qPrintable(missing));
    } else if (fmt == TExportFormat::Html) {
        if (!ReadHtmlTable(file, back, missing))
            QSKIP(qPrintable(missing));
    } else {
        if (!ReadXlsx(file, back, missing))
            QSKIP(qPrintable(missing));
    }
    QCOMPARE(back.size(), shown.size());
    // CSV and HTML carry only text, so whole rows are compared as strings. The workbook has cell
    // types and needs the checks cell by cell further down.
    if (fmt != TExportFormat::Xlsx) {
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(jsonRow(back[i]), shown[i]);
        return;
    }
    // xlsx: numbers as numbers rounded as shown, with the display format; texts
    // as texts (codes keep their zeros, long integers all their digits); line
    // breaks wrap; dates as dates.
    for (int i = 0; i < shown.size(); ++i) {
        const QJsonArray cells = back[i].toArray();
        for (int c = 0; c < shown[i].size(); ++c) {
            const QJsonObject cell = cells.at(c).toObject();
            const QString want = shown[i][c];
            const QString where = QStringLiteral("row %1 column %2: ").arg(i).arg(c);
            if (want.isEmpty()) {
                // Demands a JSON null. An empty string fails, and so does a row that is too short,
                // because a cell past its end gives an undefined value, for which isNull() is
                // false.
                QVERIFY2(cell.value(QStringLiteral("v")).isNull(), qPrintable(where + QStringLiteral("not empty")));
                continue;
            }
            const QJsonValue v = cell.value(QStringLiteral("v"));
            // Row 0 is left out because titles are text even above number columns; the footer row
            // stays in, as its totals must be numbers too.
            const bool numberColumn = i > 0 && (c >= 3 && c <= 6);
            // Column 6 may hold integers longer than 15 characters. A double would lose their last
            // digits, so the workbook must keep them as text, and they go to the last branch.
            if (numberColumn && !(c == 6 && want.size() > 15)) {
                QVERIFY2(v.isDouble(), qPrintable(where + QStringLiteral("not a number: ") + want));
                double expected;
                QVERIFY(GridFormat::ParseNumber(want, expected));
                // The expected number is parsed from the shown text, so the stored value must
                // already be rounded: a cell showing -12.35 has to hold -12.35, not the longer
                // source value. The tolerance only absorbs floating-point noise.
                QVERIFY2(qAbs(v.toDouble() - expected) < 1e-9,
                         qPrintable(where + QString::number(v.toDouble(), 'g', 17) + QStringLiteral(" vs ") + want));
            } else if (i > 0 && i <= rows && c == 7) {
                // Only the date part is compared: the first ten characters read back, against the
                // shown date with its slashes turned into hyphens.
                QCOMPARE(v.toString().left(10), QString(want).replace(u'/', u'-'));   // a date cell, read back in ISO
            } else {
                QVERIFY2(v.isString(), qPrintable(where + QStringLiteral("not a text: ") + want));
                QCOMPARE(v.toString(), want);
                // Wrapping must be on exactly where the text has a line break, and off in every
                // other text cell.
                QCOMPARE(cell.value(QStringLiteral("wrap")).toBool(), want.contains(u'\n'));
            }
        }
    }
    const QJsonArray first = back[1].toArray();
    QCOMPARE(first[4].toObject().value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    QCOMPARE(first[5].toObject().value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.00"));
}

// The RTF export names its paper and keeps its columns on it.
void TstGridExport::exportRtfFitsPage()
{
    auto ds = makeExportRows(5);
    TDBGridEh &g = *m_grid;
    g.SetDataSet(ds.get());
    QVector<TColumnEh> cols = exportColumns();
    for (TColumnEh &c : cols)
        c.Width = 160;   // wider than an upright A4 page
    g.SetColumns(cols);
    const QString file = m_dir->filePath(QStringLiteral("wide.rtf"));
    QVERIFY(g.ExportToFile(file, TExportFormat::Rtf, false));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString rtf = QString::fromLatin1(f.readAll());
    QVERIFY(rtf.contains(QStringLiteral("\\paperw16838\\paperh11906")));
    QVERIFY(rtf.contains(QStringLiteral("\\landscape")));
    int widest = 0;
    // The number after \cellx is the right edge of a cell in twips, so the largest one is the
    // table's width.
    static const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
    for (auto it = cellx.globalMatch(rtf); it.hasNext();)
        widest = qMax(widest, it.next().captured(1).toInt());
    // 16838 - 2 * 567 = 15704 is the room left on the landscape page. The next check asks for more
    // than 15604, so that columns are shrunk to fill the page and no further.
    QVERIFY2(widest <= 16838 - 2 * 567, qPrintable(QString::number(widest)));
    QVERIFY(widest > 16838 - 2 * 567 - 100);
    // 第一行\line 第二行 (RTF writes characters as signed 16-bit numbers)
    QVERIFY(rtf.contains(QStringLiteral("\\u31532?\\u19968?\\u-30644?\\line \\u31532?\\u20108?\\u-30644?")));
}

// Two rows that do not touch are selected, and passing true as the third argument must export just
// those, in grid order, under the titles.
void TstGridExport::exportSelectionOnly()
{
    TDBGridEh &g = *m_grid;
    g.SetMultiSelect(true);
    g.SetOption(goRowSelect, true);
    g.selectionModel()->select(QItemSelection(g.Proxy()->index(1, 0), g.Proxy()->index(1, 5)),
                               QItemSelectionModel::Select);
    g.selectionModel()->select(QItemSelection(g.Proxy()->index(3, 0), g.Proxy()->index(3, 5)),
                               QItemSelectionModel::Select);
    QCOMPARE(g.SelectedRows(), (QVector<int>{1, 3}));
    const QString csv = m_dir->filePath(QStringLiteral("sel.csv"));
    QVERIFY(g.ExportToFile(csv, TExportFormat::Csv, true));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith(QStringLiteral("A002,")));
    QVERIFY(lines[2].startsWith(QStringLiteral("B002,")));
    // An extension already there is kept as typed, whatever its case; a name without one gets the
    // format's own.
    QCOMPARE(ExportFileName(QStringLiteral("/tmp/a.CSV"), TExportFormat::Csv), QStringLiteral("/tmp/a.CSV"));
    QCOMPARE(ExportFileName(QStringLiteral("/tmp/a"), TExportFormat::Xlsx), QStringLiteral("/tmp/a.xlsx"));
}

void TstGridExport::exportToUnwritableFolderLeavesNoFile_data()
{
    QTest::addColumn<int>("format");
    // The enum travels as an int, a type QtTest can store without registration, and is cast back
    // after QFETCH.
    QTest::newRow("text") << int(TExportFormat::Text);
    QTest::newRow("csv") << int(TExportFormat::Csv);
    QTest::newRow("html") << int(TExportFormat::Html);
    QTest::newRow("rtf") << int(TExportFormat::Rtf);
    QTest::newRow("xlsx") << int(TExportFormat::Xlsx);
}

// Three targets fail in different ways: a folder that is missing, one without write permission,
// and a path that runs through a plain file. Each must return false, fill err and leave nothing
// behind.
void TstGridExport::exportToUnwritableFolderLeavesNoFile()
{
    QFETCH(int, format);
    const auto fmt = TExportFormat(format);
    QString err;
    // A folder that does not exist.
    const QString missing = m_dir->filePath(QStringLiteral("nowhere/out.") + ExportExtension(fmt));
    QVERIFY(!m_grid->ExportToFile(missing, fmt, false, &err));
    QVERIFY2(err.startsWith(QStringLiteral("导出文件失败：")), qPrintable(err));
    // The export must not create the missing folder on its own.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("nowhere"))));

    // A folder that cannot be written (not testable as root, who writes everywhere).
    if (geteuid() != 0) {
        const QString ro = m_dir->filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(ro));
        // Read and execute stay on so that the folder can still be listed afterwards; only writing
        // is taken away.
        QVERIFY(QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner));
        err.clear();
        QVERIFY(!m_grid->ExportToFile(ro + QStringLiteral("/out.") + ExportExtension(fmt), fmt, false, &err));
        QVERIFY(!err.isEmpty());
        QVERIFY(QDir(ro).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        // Write permission comes back so that the temporary folder can be cleared away.
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A path through a plain file.
    const QString plain = m_dir->filePath(QStringLiteral("plain"));
    {
        // The inner block closes the file, and so flushes it, before the export tries to use it as
        // a folder.
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // Cleared so that a message from an earlier failure cannot satisfy the check below.
    err.clear();
    QVERIFY(!m_grid->ExportToFile(plain + QStringLiteral("/out.") + ExportExtension(fmt), fmt, false, &err));
    QVERIFY(!err.isEmpty());
    // The one file is "plain" itself. The ro folder is not counted, since the filter lists files
    // only.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_MAIN(TstGridExport)
#include "tst_gridexport.moc"
