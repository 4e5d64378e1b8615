#include "platform/grid/gridexport.h"
#include "platform/shell/typednumber.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridproxy.h"
#include "platform/grid/gridshow.h"
#include "platform/shell/decimal.h"
#include "platform/shell/filedialogs.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <dlfcn.h>
#include <type_traits>
#include <xlsxwriter.h>

// The grid property that carries the user's export right ("exportRefused": true
// refuses copy and every export); the grid pop-up sets it from the window's rights.
static constexpr const char *GridExportRefusedProperty = "exportRefused";

using namespace GridFormat;

// The library file found at configuration (empty: the usual names only).
#ifndef ZUVO_XLSXWRITER_LIBRARY
#define ZUVO_XLSXWRITER_LIBRARY ""
#endif

namespace {

// libxlsxwriter is loaded at the first Excel export, not at the program's
// start: the program's start loads no library before it is needed.
struct TXlsxApi {
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_text_wrap) format_set_text_wrap = nullptr;
    decltype(&::format_set_align) format_set_align = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_set_column) worksheet_set_column = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::worksheet_write_datetime) worksheet_write_datetime = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};
const TXlsxApi *g_xlsx = nullptr;

const TXlsxApi *loadXlsx()
{
    static const TXlsxApi *api = [] () -> const TXlsxApi * {
        void *lib = nullptr;
        for (const char *name : {ZUVO_XLSXWRITER_LIBRARY, "libxlsxwriter.so.4", "libxlsxwriter.so"})
            if (*name && (lib = dlopen(name, RTLD_NOW | RTLD_LOCAL)))
                break;
        if (!lib)
            return nullptr;
        static TXlsxApi a;
        bool all = true;
        auto take = [&](auto &fn, const char *symbol) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, symbol));
            all = all && fn;
        };
        take(a.workbook_new_opt, "workbook_new_opt");
        take(a.workbook_add_worksheet, "workbook_add_worksheet");
        take(a.workbook_add_format, "workbook_add_format");
        take(a.workbook_close, "workbook_close");
        take(a.format_set_bold, "format_set_bold");
        take(a.format_set_text_wrap, "format_set_text_wrap");
        take(a.format_set_align, "format_set_align");
        take(a.format_set_num_format, "format_set_num_format");
        take(a.worksheet_set_column, "worksheet_set_column");
        take(a.worksheet_write_string, "worksheet_write_string");
        take(a.worksheet_write_number, "worksheet_write_number");
        take(a.worksheet_write_datetime, "worksheet_write_datetime");
        take(a.lxw_strerror, "lxw_strerror");
        return all ? &a : nullptr;
    }();
    return api;
}

struct TExportTable {
    QVector<int> cols;
    QStringList titles;
    QVector<int> widths;
    QVector<TColumnKind> kinds;
    QStringList formats;
    QVector<Qt::Alignment> aligns;
    QVector<bool> checkBoxes;   // drawn as check boxes: written as the words they mean
    QVector<QStringList> checkValues;
    QVector<int> rows;
    int footerRows = 0;
};

TExportTable collect(const TDBGridEh &grid, bool selectionOnly)
{
    TExportTable t;
    t.cols = grid.VisibleColumns();
    for (int g : t.cols) {
        const TColumnEh &c = grid.Column(g);
        t.titles << grid.ColumnReadTitle(g);
        t.widths << grid.ColumnWidth(g);
        const TColumnKind kind = grid.ColumnKind(g);
        t.kinds << kind;
        t.formats << GridShow::EffectiveDisplayFormat(grid, g);
        t.checkBoxes << !c.CheckValues.isEmpty();
        t.checkValues << c.CheckValues;
        Qt::Alignment a = c.Alignment & Qt::AlignHorizontal_Mask;
        if (!a)
            a = kind == TColumnKind::Number ? Qt::AlignRight : Qt::AlignLeft;
        t.aligns << a;
    }
    if (selectionOnly) {
        t.rows = grid.SelectedRows();
    } else {
        const int n = grid.RowCount();
        t.rows.reserve(n);
        for (int r = 0; r < n; ++r)
            t.rows << r;
    }
    t.footerRows = grid.FooterRowCount();
    return t;
}

QStringList rowTexts(const TDBGridEh &grid, const TExportTable &t, int row)
{
    QStringList cells;
    cells.reserve(t.cols.size());
    for (int g : t.cols)
        cells << grid.DisplayText(row, g);
    return cells;
}

QStringList footerTexts(const TDBGridEh &grid, const TExportTable &t, int footerRow)
{
    QStringList cells;
    for (int g : t.cols)
        cells << grid.FooterText(g, footerRow);
    return cells;
}

QString writeFailure(const QString &fileName, const QString &reason)
{
    return QStringLiteral("导出文件失败：%1\n%2").arg(QDir::toNativeSeparators(fileName), reason);
}

// Text formats: written into a QSaveFile (temporary file in the same folder, renamed on commit).
bool saveText(const QString &fileName, const QByteArray &data, QString &error)
{
    QSaveFile f(fileName);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        error = writeFailure(fileName, f.errorString());
        return false;
    }
    if (f.write(data) != data.size()) {
        error = writeFailure(fileName, f.errorString());
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        error = writeFailure(fileName, f.errorString());
        return false;
    }
    return true;
}

const QByteArray bom("\xEF\xBB\xBF");

// A tab, line break or backslash inside a cell is written as \t, \n, \r or \\,
// so that every line of the file is one row and every tab ends a cell.
QString textField(const QString &s)
{
    if (!s.contains(u'\t') && !s.contains(u'\n') && !s.contains(u'\r') && !s.contains(u'\\'))
        return s;
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        default: out += c;
        }
    }
    return out;
}

QString textLine(const QStringList &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString &c : cells)
        out << textField(c);
    return out.join(u'\t') + QLatin1String("\r\n");
}

QByteArray buildText(const TDBGridEh &grid, const TExportTable &t)
{
    QString out = textLine(t.titles);
    for (int r : t.rows)
        out += textLine(rowTexts(grid, t, r));
    for (int f = 0; f < t.footerRows; ++f)
        out += textLine(footerTexts(grid, t, f));
    return bom + out.toUtf8();
}

// Digits only (a sign allowed), more than a spreadsheet keeps (15).
bool isLongInteger(const QString &text)
{
    QStringView v = QStringView(text).trimmed();
    if (v.startsWith(u'-') || v.startsWith(u'+'))
        v = v.mid(1);
    if (v.size() <= 15)
        return false;
    for (QChar c : v) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QString csvField(const QString &s)
{
    if (s.contains(u',') || s.contains(u'"') || s.contains(u'\n') || s.contains(u'\r') || s.startsWith(u' ')
        || s.endsWith(u' ')) {
        QString q = s;
        q.replace(u'"', QLatin1String("\"\""));
        return u'"' + q + u'"';
    }
    return s;
}

QString csvLine(const QStringList &cells)
{
    QStringList out;
    out.reserve(cells.size());
    for (const QString &c : cells)
        out << csvField(c);
    return out.join(u',') + QLatin1String("\r\n");
}

QByteArray buildCsv(const TDBGridEh &grid, const TExportTable &t)
{
    QString out = csvLine(t.titles);
    for (int r : t.rows)
        out += csvLine(rowTexts(grid, t, r));
    for (int f = 0; f < t.footerRows; ++f)
        out += csvLine(footerTexts(grid, t, f));
    return bom + out.toUtf8();
}

QString htmlAlign(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral(" align=\"right\"");
    if (a & Qt::AlignHCenter)
        return QStringLiteral(" align=\"center\"");
    return QString();
}

// A cell's text with its line breaks kept as <br>.
QString htmlText(const QString &s)
{
    QString out = s.toHtmlEscaped();
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(u'\r', u'\n');
    out.replace(QLatin1String("\n"), QLatin1String("<br>"));
    return out;
}

// Texts a spreadsheet would turn into numbers (codes with leading zeros, long
// numbers) are marked as text.
QString htmlTextStyle(const QString &text, TColumnKind kind)
{
    double d;
    const bool numericText = kind != TColumnKind::Number && kind != TColumnKind::Date &&
                             kind != TColumnKind::DateTime && ParseNumber(text, d);
    if (numericText || isLongInteger(text))
        return QStringLiteral(" style=\"mso-number-format:'\\@'\"");
    return QString();
}

QByteArray buildHtml(const TDBGridEh &grid, const TExportTable &t, const QString &title)
{
    QString out;
    out += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
           + title.toHtmlEscaped() + QLatin1String("</title>\n</head>\n<body>\n")
           + QLatin1String("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>");
    for (const QString &h : t.titles)
        out += QLatin1String("<th>") + htmlText(h) + QLatin1String("</th>");
    out += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    for (int r : t.rows) {
        out += QLatin1String("<tr>");
        const QStringList cells = rowTexts(grid, t, r);
        for (int i = 0; i < cells.size(); ++i)
            out += QLatin1String("<td") + htmlAlign(t.aligns[i]) + htmlTextStyle(cells[i], t.kinds[i]) + u'>'
                   + htmlText(cells[i]) + QLatin1String("</td>");
        out += QLatin1String("</tr>\n");
    }
    // The totals are rows of the table's body: spreadsheets that import HTML
    // tables drop or move a separate footer section.
    for (int f = 0; f < t.footerRows; ++f) {
        out += QLatin1String("<tr>");
        const QStringList cells = footerTexts(grid, t, f);
        for (int i = 0; i < cells.size(); ++i)
            out += QLatin1String("<td") + htmlAlign(t.aligns[i]) + u'>'
                   + (cells[i].isEmpty() ? QString() : QLatin1String("<b>") + htmlText(cells[i]) + QLatin1String("</b>"))
                   + QLatin1String("</td>");
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</tbody>\n</table>\n</body>\n</html>\n");
    return out.toUtf8();
}

QString rtfText(const QString &s)
{
    QString out;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += u'\\';
            out += c;
        } else if (u == u'\n') {
            out += QLatin1String("\\line ");
        } else if (u == u'\r') {
            continue;
        } else if (u < 0x80) {
            out += c;
        } else {
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        }
    }
    return out;
}

// Cell right edges in twips, from the left margin.
QString rtfRow(const QStringList &cells, const TExportTable &t, const QVector<int> &rightEdges, bool bold,
               bool header)
{
    QString out = QStringLiteral("\\trowd\\trgaph60\\trleft0");
    if (header)
        out += QLatin1String("\\trhdr");
    for (int x : rightEdges)
        out += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(x);
    out += u'\n';
    for (int i = 0; i < cells.size(); ++i) {
        const Qt::Alignment a = t.aligns.value(i);
        out += QLatin1String("\\pard\\intbl") + QLatin1String((a & Qt::AlignRight) ? "\\qr" : "\\ql")
               + (bold ? QLatin1String("\\b ") : QLatin1String(" ")) + rtfText(cells[i])
               + (bold ? QLatin1String("\\b0") : QLatin1String("")) + QLatin1String("\\cell\n");
    }
    out += QLatin1String("\\row\n");
    return out;
}

// A4 with 1 cm margins, turned to landscape when the columns are wider than
// the upright page; the columns are then narrowed to the page's width.
QByteArray buildRtf(const TDBGridEh &grid, const TExportTable &t)
{
    constexpr int a4Short = 11906, a4Long = 16838, margin = 567;   // twips
    int natural = 0;
    for (int w : t.widths)
        natural += qMax(20, w) * 15;   // pixels to twips
    const bool landscape = natural > a4Short - 2 * margin;
    const int paperW = landscape ? a4Long : a4Short;
    const int paperH = landscape ? a4Short : a4Long;
    const int room = paperW - 2 * margin;
    const double fit = natural > room ? double(room) / natural : 1.0;
    QVector<int> edges;
    double x = 0;
    for (int w : t.widths) {
        x += qMax(20, w) * 15 * fit;
        edges << qMin(room, int(x));
    }
    const int fontHalfPoints = fit >= 1.0 ? 18 : qMax(14, qRound(18 * fit));
    QString out = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n");
    out += QStringLiteral("\\paperw%1\\paperh%2\\margl%3\\margr%3\\margt%3\\margb%3%4\n")
               .arg(paperW).arg(paperH).arg(margin).arg(landscape ? QLatin1String("\\landscape") : QLatin1String(""));
    out += QStringLiteral("\\sectd%1\\pgwsxn%2\\pghsxn%3\\marglsxn%4\\margrsxn%4\\margtsxn%4\\margbsxn%4\n")
               .arg(landscape ? QLatin1String("\\lndscpsxn") : QLatin1String("")).arg(paperW).arg(paperH).arg(margin);
    out += QStringLiteral("\\f0\\fs%1\n").arg(fontHalfPoints);
    out += rtfRow(t.titles, t, edges, true, true);
    for (int r : t.rows)
        out += rtfRow(rowTexts(grid, t, r), t, edges, false, false);
    for (int f = 0; f < t.footerRows; ++f)
        out += rtfRow(footerTexts(grid, t, f), t, edges, true, false);
    out += QLatin1String("\\pard\n}\n");
    return out.toLatin1();
}

// Number and date formats of the program in Excel's notation.
QByteArray excelFormat(const QString &format, TColumnKind kind)
{
    if (kind == TColumnKind::Date || kind == TColumnKind::DateTime) {
        if (format.isEmpty())
            return kind == TColumnKind::Date ? "yyyy/mm/dd" : "yyyy/mm/dd hh:mm:ss";
        QString f = format;
        f.replace(u'n', u'm').replace(u'N', u'm');
        return f.toUtf8();
    }
    // Literal text is quoted with " in Excel ('%' -> "%").
    QString f = format.section(u';', 0, 0);
    f.replace(u'\'', u'"');
    return f.toUtf8();
}

// Cells in libxlsxwriter's constant-memory mode: each row goes to the file
// once it is complete, so memory stays flat whatever the row count.
class TXlsxSheet {
public:
    TXlsxSheet(lxw_workbook *wb, const TExportTable &t) : m_t(t)
    {
        m_ws = g_xlsx->workbook_add_worksheet(wb, nullptr);
        m_bold = g_xlsx->workbook_add_format(wb);
        g_xlsx->format_set_bold(m_bold);
        m_wrap = g_xlsx->workbook_add_format(wb);
        g_xlsx->format_set_text_wrap(m_wrap);
        g_xlsx->format_set_align(m_wrap, LXW_ALIGN_VERTICAL_TOP);
        m_boldWrap = g_xlsx->workbook_add_format(wb);
        g_xlsx->format_set_bold(m_boldWrap);
        g_xlsx->format_set_text_wrap(m_boldWrap);
        for (int i = 0; i < t.cols.size(); ++i) {
            lxw_format *f = nullptr, *ff = g_xlsx->workbook_add_format(wb);
            g_xlsx->format_set_bold(ff);
            const QByteArray nf = excelFormat(t.formats[i], t.kinds[i]);
            if (!nf.isEmpty()) {
                f = g_xlsx->workbook_add_format(wb);
                g_xlsx->format_set_num_format(f, nf.constData());
                g_xlsx->format_set_num_format(ff, nf.constData());
            }
            m_cellFormats << f;
            m_footFormats << ff;
            m_decimals << (t.kinds[i] == TColumnKind::Number ? FormatDecimals(t.formats[i]) : -1);
            g_xlsx->worksheet_set_column(m_ws, lxw_col_t(i), lxw_col_t(i), qMax(4.0, t.widths[i] / 7.0), nullptr);
        }
    }

    void Text(lxw_row_t r, int i, const QString &text, bool bold = false)
    {
        if (text.isEmpty())
            return;
        const bool lines = text.contains(u'\n') || text.contains(u'\r');
        lxw_format *f = bold ? (lines ? m_boldWrap : m_bold) : (lines ? m_wrap : nullptr);
        if (text.contains(u'\r')) {
            QString s = text;
            s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            s.replace(u'\r', u'\n');
            m_utf8 = s.toUtf8();
        } else {
            m_utf8 = text.toUtf8();
        }
        g_xlsx->worksheet_write_string(m_ws, r, lxw_col_t(i), m_utf8.constData(), f);
    }

    // A number as the grid shows it: rounded to the places its format shows.
    void Number(lxw_row_t r, int i, double d, bool footer)
    {
        if (m_decimals[i] >= 0)
            d = Decimal::Round(d, m_decimals[i]);
        g_xlsx->worksheet_write_number(m_ws, r, lxw_col_t(i), d, footer ? m_footFormats[i] : m_cellFormats[i]);
    }

    // A cell's value; its text as the grid shows it where it is no number or date.
    void Value(lxw_row_t r, int i, const QVariant &v)
    {
        const TColumnKind kind = m_t.kinds[i];
        auto text = [&] {
            return m_t.checkBoxes[i] ? GridShow::CheckWord(v, m_t.checkValues[i]) : DisplayText(v, kind, m_t.formats[i]);
        };
        double d;
        qint64 key;
        if (m_t.checkBoxes[i]) {
            Text(r, i, text());
        } else if (kind == TColumnKind::Number && ToNumber(v, d)) {
            // Integers beyond a spreadsheet's 15 digits are kept as their text.
            if (std::fabs(d) >= 1e15 && isLongInteger(PlainText(v)))
                Text(r, i, text());
            else
                Number(r, i, d, false);
        } else if ((kind == TColumnKind::Date || kind == TColumnKind::DateTime) && ToDateKey(v, key)) {
            const qint64 ms = key % 86400000;
            lxw_datetime x{};
            QDate::fromJulianDay(key / 86400000).getDate(&x.year, &x.month, &x.day);
            x.hour = int(ms / 3600000);
            x.min = int(ms / 60000 % 60);
            x.sec = double(ms % 60000) / 1000.0;
            if (x.year >= 1900)
                g_xlsx->worksheet_write_datetime(m_ws, r, lxw_col_t(i), &x, m_cellFormats[i]);
            else
                Text(r, i, text());
        } else {
            Text(r, i, text());
        }
    }

    lxw_format *Bold() const { return m_bold; }
    lxw_worksheet *Sheet() const { return m_ws; }

private:
    const TExportTable &m_t;
    lxw_worksheet *m_ws = nullptr;
    lxw_format *m_bold = nullptr, *m_wrap = nullptr, *m_boldWrap = nullptr;
    QVector<lxw_format *> m_cellFormats, m_footFormats;
    QVector<int> m_decimals;
    QByteArray m_utf8;
};

bool writeXlsx(const TDBGridEh &grid, const TExportTable &t, const QString &fileName, QString &error)
{
    g_xlsx = loadXlsx();
    if (!g_xlsx) {
        error = writeFailure(fileName, QStringLiteral("本机没有 Excel 导出所需的程序库 libxlsxwriter"));
        return false;
    }
    const QFileInfo fi(fileName);
    const QDir dir = fi.absoluteDir();
    if (!dir.exists()) {
        error = writeFailure(fileName, QStringLiteral("文件夹不存在"));
        return false;
    }
    QTemporaryFile reserve(dir.filePath(QStringLiteral(".~%1.XXXXXX").arg(fi.fileName())));
    reserve.setAutoRemove(false);
    if (!reserve.open()) {
        error = writeFailure(fileName, reserve.errorString());
        return false;
    }
    const QString tmpPath = reserve.fileName();
    reserve.close();
    const QByteArray tmpName = QFile::encodeName(tmpPath);

    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = g_xlsx->workbook_new_opt(tmpName.constData(), &options);
    if (!wb) {
        QFile::remove(tmpPath);
        error = writeFailure(fileName, QStringLiteral("无法创建工作簿"));
        return false;
    }
    TXlsxSheet sheet(wb, t);
    for (int i = 0; i < t.titles.size(); ++i)
        sheet.Text(0, i, t.titles[i], true);

    // Rows mapped to the dataset once, values read straight from it.
    QVector<int> modelCols;
    for (int g : t.cols)
        modelCols << grid.ModelColumn(g);
    const TGridProxyModel *proxy = grid.Proxy();
    lxw_row_t row = 1;
    for (int r : t.rows) {
        const int src = grid.SourceRow(r);
        for (int i = 0; i < t.cols.size(); ++i) {
            const int mc = modelCols[i];
            sheet.Value(row, i, mc < 0 || src < 0 ? QVariant() : proxy->RawValue(mc, src));
        }
        ++row;
    }
    for (int f = 0; f < t.footerRows; ++f) {
        for (int i = 0; i < t.cols.size(); ++i) {
            const int g = t.cols[i];
            const TColumnFooter foot = grid.Column(g).Footer(f);
            const QVariant v = grid.FooterValue(g, f);
            if (foot.ValueType == TFooterValueType::fvtCount) {
                if (v.isValid())
                    g_xlsx->worksheet_write_number(sheet.Sheet(), row, lxw_col_t(i), TypedNumber::OfStored(v), sheet.Bold());
            } else if (foot.ValueType == TFooterValueType::fvtSum || foot.ValueType == TFooterValueType::fvtAvg) {
                if (v.isValid())
                    sheet.Number(row, i, TypedNumber::OfStored(v), true);
            } else {
                sheet.Text(row, i, grid.FooterText(g, f), true);
            }
        }
        ++row;
    }
    const lxw_error err = g_xlsx->workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(tmpPath);
        error = writeFailure(fileName, QString::fromUtf8(g_xlsx->lxw_strerror(err)));
        return false;
    }
    QFile::setPermissions(tmpPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(tmpName.constData(), QFile::encodeName(fi.absoluteFilePath()).constData()) != 0) {
        QFile::remove(tmpPath);
        error = writeFailure(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
}

} // namespace

bool ExportGrid(const TDBGridEh &grid, const QString &fileName, TExportFormat format, bool selectionOnly,
                QString &error)
{
    error.clear();
    if (grid.property(GridExportRefusedProperty).toBool()) {
        error = QStringLiteral("您没有这个导出权限，请联系管理员。");
        return false;
    }
    const TExportTable t = collect(grid, selectionOnly);
    switch (format) {
    case TExportFormat::Text:
        return saveText(fileName, buildText(grid, t), error);
    case TExportFormat::Csv:
        return saveText(fileName, buildCsv(grid, t), error);
    case TExportFormat::Html:
        return saveText(fileName, buildHtml(grid, t, QFileInfo(fileName).completeBaseName()), error);
    case TExportFormat::Rtf:
        return saveText(fileName, buildRtf(grid, t), error);
    case TExportFormat::Xlsx:
        return writeXlsx(grid, t, fileName, error);
    }
    return false;
}

QStringList ExportFilterNames()
{
    return {QStringLiteral("文本文件 (*.txt)"), QStringLiteral("逗号分隔文件 (*.csv)"), QStringLiteral("网页文件 (*.htm)"),
            QStringLiteral("RTF 文档 (*.rtf)"), QStringLiteral("Excel 工作簿 (*.xlsx)")};
}

QString ExportExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Text: return QStringLiteral("txt");
    case TExportFormat::Csv: return QStringLiteral("csv");
    case TExportFormat::Html: return QStringLiteral("htm");
    case TExportFormat::Rtf: return QStringLiteral("rtf");
    case TExportFormat::Xlsx: return QStringLiteral("xlsx");
    }
    return QString();
}

QString ExportFileName(const QString &chosen, TExportFormat format)
{
    const QString ext = ExportExtension(format);
    if (chosen.toUpper().endsWith(u'.' + ext.toUpper()))
        return chosen;
    return chosen + u'.' + ext;
}

// The dialog ("ExportFileDialog", modal) offers and chooses `format` first, under
// Chinese filter names; a written file is named in a message box.
bool ExportGridWithDialog(TDBGridEh *grid, QWidget *parent, const QString &defaultName, bool selectionOnly,
                          TExportFormat format)
{
    if (!grid)
        return false;
    if (grid->property(GridExportRefusedProperty).toBool()) {
        Shell::Message(parent, QStringLiteral("您没有这个导出权限，请联系管理员。"), QStringLiteral("提示"),
                       QMessageBox::Information);
        return false;
    }
    // The type the item names comes first (and is chosen); the others follow in their order.
    const QStringList filters = ExportFilterNames();
    const QString first = filters.value(static_cast<int>(format), filters.first());
    QStringList offered{first};
    for (const QString &f : filters)
        if (f != first)
            offered << f;
    QFileDialog dlg(parent, QStringLiteral("导出"));
    dlg.setObjectName(QStringLiteral("ExportFileDialog"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(offered);
    dlg.selectNameFilter(first);
    dlg.selectFile(ExportFileName(defaultName, format));
    Shell::ShowWholeDates(dlg);
    // The proposed name follows the type the user picks.
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, filters](const QString &filter) {
        const int i = filters.indexOf(filter);
        const QStringList picked = dlg.selectedFiles();
        if (i < 0 || picked.isEmpty())
            return;
        const QString base = QFileInfo(picked.first()).completeBaseName();
        if (!base.isEmpty())
            dlg.selectFile(ExportFileName(base, static_cast<TExportFormat>(i)));
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    const QString chosen = dlg.selectedFiles().first();
    if (chosen.isEmpty())
        return false;
    const int index = filters.indexOf(dlg.selectedNameFilter());
    const auto chosenFormat = index < 0 ? format : static_cast<TExportFormat>(index);
    const QString fileName = QFileInfo(ExportFileName(chosen, chosenFormat)).absoluteFilePath();
    QString error;
    if (!ExportGrid(*grid, fileName, chosenFormat, selectionOnly, error)) {
        Shell::Message(parent, error, QStringLiteral("提示"), QMessageBox::Warning);
        return false;
    }
    Shell::Message(parent, QStringLiteral("数据已导出到：%1").arg(QDir::toNativeSeparators(fileName)),
                   QStringLiteral("提示"), QMessageBox::Information);
    return true;
}
