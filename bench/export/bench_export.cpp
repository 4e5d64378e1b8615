// The grid's Excel export of 100,000 rows x 20 columns against writing the
// same cells with libxlsxwriter directly (constant-memory mode, the same
// formats). Prints milliseconds, the ratio (goal: at most 1.3) and the memory
// the export takes on top of the data at a quarter, half and all of the rows
// (goal: flat).
//
//   bench_export [rows]

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>
#include <xlsxwriter.h>

namespace {

// Three functions share one column layout: makeRows fills it, columns() describes it to the grid
// and writeDirect formats it. Columns 0-9 are text, 10-15 numbers and 16-19 dates, so a change to
// the bounds 10 and 16 must be made in all three.
constexpr int kColumns = 20;

// Ten text, six number and four date columns, as the program's lists hold them.
TResultSet makeRows(int n)
{
    static const char16_t *words[] = {u"螺丝", u"螺母", u"垫片", u"弹簧", u"轴承", u"齿轮", u"外壳", u"电机"};
    // The fixed seed makes each call draw the same sequence, so within one build the smaller sets
    // are the first rows of the larger ones and the sizes stay comparable.
    std::mt19937 rng(20240501);
    TResultSet r;
    for (int c = 0; c < kColumns; ++c)
        r.fields << QStringLiteral("f%1").arg(c);
    r.rows.reserve(n);
    const QDate base(2023, 1, 1);
    for (int i = 0; i < n; ++i) {
        TRow row;
        row.reserve(kColumns);
        // Odd columns join a word to a number from 0 to 499; even ones pad to six digits, so 42
        // becomes HP000042.
        for (int c = 0; c < 10; ++c)
            row << (c % 2 ? QString::fromUtf16(words[rng() % 8]) + QString::number(rng() % 500)
                          : QStringLiteral("HP%1").arg(rng() % 1000000, 6, 10, QChar(u'0')));
        // Values run from -2000.000 to 7999.999; a draw of 2001234 gives 1.234. The third decimal
        // leaves rounding to the cell format.
        for (int c = 0; c < 6; ++c)
            row << double(int(rng() % 10000000) - 2000000) / 1000.0;
        // Dates are kept as ISO text, from 2023-01-01 to 2024-12-30 (offset 729), so a writer has
        // to parse them.
        for (int c = 0; c < 4; ++c)
            row << base.addDays(int(rng() % 730)).toString(QStringLiteral("yyyy-MM-dd"));
        r.rows << row;
    }
    return r;
}

QVector<TColumnEh> columns()
{
    QVector<TColumnEh> cols;
    for (int c = 0; c < kColumns; ++c) {
        TColumnEh col(QStringLiteral("f%1").arg(c), QStringLiteral("列%1").arg(c));
        // Odd columns get the plain format and even ones the grouped format, the same choice
        // writeDirect makes by c % 2.
        if (c >= 10 && c < 16) {
            col.DisplayFormat = c % 2 ? QStringLiteral("0.00") : QStringLiteral("#,##0.00");
            col.Kind = TColumnKind::Number;
        } else if (c >= 16) {
            col.Kind = TColumnKind::Date;
        }
        cols << col;
    }
    return cols;
}

// The same cells written straight from the rows with libxlsxwriter.
bool writeDirect(const TResultSet &r, const QString &file)
{
    lxw_workbook_options options{};
    // In this mode a row is flushed once a later one begins, so cells must be written in ascending
    // row order: the header first, then the data.
    options.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(file);
    lxw_workbook *wb = workbook_new_opt(name.constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *fixed = workbook_add_format(wb);
    format_set_num_format(fixed, "0.00");
    lxw_format *grouped = workbook_add_format(wb);
    format_set_num_format(grouped, "#,##0.00");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < kColumns; ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), QStringLiteral("列%1").arg(c).toUtf8().constData(), bold);
    lxw_row_t row = 1;
    for (const TRow &values : r.rows) {
        for (int c = 0; c < kColumns; ++c) {
            const QVariant &v = values[c];
            if (c < 10) {
                worksheet_write_string(ws, row, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            } else if (c < 16) {
                worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), c % 2 ? fixed : grouped);
            } else {
                const QDate d = QDate::fromString(v.toString(), Qt::ISODate);
                // The zeroed time fields make the cell a whole day.
                lxw_datetime x{};
                x.year = d.year();
                x.month = d.month();
                x.day = d.day();
                worksheet_write_datetime(ws, row, lxw_col_t(c), &x, date);
            }
        }
        ++row;
    }
    // Closing assembles the file and frees the workbook, so this work belongs inside the timed
    // call.
    return workbook_close(wb) == LXW_NO_ERROR;
}

// The highest resident memory since the last reset, and the current one (kB).
long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report a size of 0, so the text is read whole and then split. For "VmRSS:
    // 51200 kB" the key is cut off and the first word left gives 51200.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// On Linux, writing 5 sets VmHWM back to the current resident size; without it, a later reading
// could still show the peak of an earlier export.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double timeMs(const std::function<bool()> &f, bool &ok)
{
    QElapsedTimer t;
    t.start();
    ok = f();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An argument that is no number becomes 0, which gives data sets without rows.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;

    std::printf("xlsx export, %d columns\n%-10s %12s %12s %8s %16s %16s\n", kColumns, "rows", "grid ms", "direct ms",
                "ratio", "grid extra MB", "direct extra MB");
    // The default gives 25000, 50000 and 100000 rows; extra memory that grows along with them
    // shows an export that buffers rows.
    for (const int n : {rows / 4, rows / 2, rows}) {
        const TResultSet data = makeRows(n);
        // The data set is declared before the grid that points to it, so it is destroyed after the
        // grid.
        TDataSet ds;
        ds.LoadResult(data);
        TDBGridEh grid;
        grid.SetDataSet(&ds);
        grid.SetColumns(columns());

        bool okGrid = false, okDirect = false;
        QString error;
        const QString gridFile = dir.filePath(QStringLiteral("grid%1.xlsx").arg(n));
        const QString directFile = dir.filePath(QStringLiteral("direct%1.xlsx").arg(n));

        resetPeak();
        // The baseline is read with the rows already loaded, so the subtraction leaves only what
        // the export adds: 300000 kB before and a peak of 304096 print as 4.0 MB.
        const long before = statusKb("VmRSS:");
        const double direct = timeMs([&] { return writeDirect(data, directFile); }, okDirect);
        const long directPeak = statusKb("VmHWM:") - before;

        // The second export needs its own reset and baseline, since memory kept from the direct
        // write may still be resident.
        resetPeak();
        const long before2 = statusKb("VmRSS:");
        const double ours = timeMs([&] { return ExportGrid(grid, gridFile, TExportFormat::Xlsx, false, error); }, okGrid);
        const long gridPeak = statusKb("VmHWM:") - before2;

        if (!okGrid || !okDirect) {
            std::printf("export failed: %s\n", qPrintable(error));
            return 1;
        }
        // The ratio is grid time over direct time, so 1300 ms against 1000 ms prints 1.30x; a
        // direct time of zero prints 0.00x instead of dividing.
        std::printf("%-10d %12.0f %12.0f %7.2fx %16.1f %16.1f\n", n, ours, direct, direct > 0 ? ours / direct : 0.0,
                    gridPeak / 1024.0, directPeak / 1024.0);
    }
    return 0;
}
