#include "platform/grid/gridexport.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/shell/shell.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <xlsxwriter.h>

using namespace GridFormat;

namespace {

struct TExportTable {
    QVector<int> cols;
    QStringList titles;
    QVector<int> widths;
    QVector<TColumnKind> kinds;
    QStringList formats;
    QVector<Qt::Alignment> aligns;
    QVector<int> rows;
    int footerRows = 0;
};

TExportTable collect(const TDBGridEh &grid, bool selectionOnly)
{
    TExportTable t;
    t.cols = grid.VisibleColumns();
    for (int g : t.cols) {
        const TColumnEh &c = grid.Column(g);
        QString title = grid.ColumnTitleLines(g).join(u' ');
        const QString group = grid.ColumnGroup(g);
        if (!group.isEmpty())
            title = group + u' ' + title;
        t.titles << title;
        t.widths << grid.ColumnWidth(g);
        const TColumnKind kind = grid.ColumnKind(g);
        t.kinds << kind;
        t.formats << c.DisplayFormat;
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

QByteArray buildText(const TDBGridEh &grid, const TExportTable &t)
{
    QString out;
    out += t.titles.join(u'\t') + QLatin1String("\r\n");
    for (int r : t.rows)
        out += rowTexts(grid, t, r).join(u'\t') + QLatin1String("\r\n");
    for (int f = 0; f < t.footerRows; ++f)
        out += footerTexts(grid, t, f).join(u'\t') + QLatin1String("\r\n");
    return bom + out.toUtf8();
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

QByteArray buildHtml(const TDBGridEh &grid, const TExportTable &t, const QString &title)
{
    QString out;
    out += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>")
           + title.toHtmlEscaped() + QLatin1String("</title>\n</head>\n<body>\n")
           + QLatin1String("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n<tr>");
    for (const QString &h : t.titles)
        out += QLatin1String("<th>") + h.toHtmlEscaped() + QLatin1String("</th>");
    out += QLatin1String("</tr>\n</thead>\n<tbody>\n");
    for (int r : t.rows) {
        out += QLatin1String("<tr>");
        const QStringList cells = rowTexts(grid, t, r);
        for (int i = 0; i < cells.size(); ++i)
            out += QLatin1String("<td") + htmlAlign(t.aligns[i]) + u'>' + cells[i].toHtmlEscaped()
                   + QLatin1String("</td>");
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</tbody>\n");
    if (t.footerRows > 0) {
        out += QLatin1String("<tfoot>\n");
        for (int f = 0; f < t.footerRows; ++f) {
            out += QLatin1String("<tr>");
            const QStringList cells = footerTexts(grid, t, f);
            for (int i = 0; i < cells.size(); ++i)
                out += QLatin1String("<td") + htmlAlign(t.aligns[i]) + QLatin1String("><b>")
                       + cells[i].toHtmlEscaped() + QLatin1String("</b></td>");
            out += QLatin1String("</tr>\n");
        }
        out += QLatin1String("</tfoot>\n");
    }
    out += QLatin1String("</table>\n</body>\n</html>\n");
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

QString rtfRow(const QStringList &cells, const TExportTable &t, bool bold)
{
    QString out = QStringLiteral("\\trowd\\trgaph60\\trleft0");
    int x = 0;
    for (int w : t.widths) {
        x += qMax(20, w) * 15;   // pixels to twips
        out += QStringLiteral("\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx%1").arg(x);
    }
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

QByteArray buildRtf(const TDBGridEh &grid, const TExportTable &t)
{
    QString out = QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset134 SimSun;}}\n\\f0\\fs18\n");
    out += rtfRow(t.titles, t, true);
    for (int r : t.rows)
        out += rtfRow(rowTexts(grid, t, r), t, false);
    for (int f = 0; f < t.footerRows; ++f)
        out += rtfRow(footerTexts(grid, t, f), t, true);
    out += QLatin1String("\\pard\n}\n");
    return out.toLatin1();
}

// Number and date formats of the program in Excel's notation.
QByteArray excelFormat(const QString &format, TColumnKind kind)
{
    if (kind == TColumnKind::Date || kind == TColumnKind::DateTime) {
        if (format.isEmpty())
            return kind == TColumnKind::Date ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss";
        QString f = format;
        f.replace(u'n', u'm').replace(u'N', u'm');
        return f.toUtf8();
    }
    return format.section(u';', 0, 0).toUtf8();
}

bool writeXlsx(const TDBGridEh &grid, const TExportTable &t, const QString &fileName, QString &error)
{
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
    lxw_workbook *wb = workbook_new_opt(tmpName.constData(), &options);
    if (!wb) {
        QFile::remove(tmpPath);
        error = writeFailure(fileName, QStringLiteral("无法创建工作簿"));
        return false;
    }
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    QVector<lxw_format *> cellFormats, footFormats;
    for (int i = 0; i < t.cols.size(); ++i) {
        lxw_format *f = nullptr, *ff = workbook_add_format(wb);
        format_set_bold(ff);
        const QByteArray nf = excelFormat(t.formats[i], t.kinds[i]);
        if (!nf.isEmpty()) {
            f = workbook_add_format(wb);
            format_set_num_format(f, nf.constData());
            format_set_num_format(ff, nf.constData());
        }
        cellFormats << f;
        footFormats << ff;
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), qMax(4.0, t.widths[i] / 7.0), nullptr);
    }
    for (int i = 0; i < t.titles.size(); ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), t.titles[i].toUtf8().constData(), bold);

    lxw_row_t row = 1;
    auto writeValue = [&](lxw_row_t r, int i, const QVariant &v, const QString &text, lxw_format *fmt) {
        const TColumnKind kind = t.kinds[i];
        double d;
        qint64 key;
        if (kind == TColumnKind::Number && ToNumber(v, d)) {
            worksheet_write_number(ws, r, lxw_col_t(i), d, fmt);
        } else if ((kind == TColumnKind::Date || kind == TColumnKind::DateTime) && ToDateKey(v, key)) {
            const QDateTime dt = DateTimeFromKey(key);
            lxw_datetime x{};
            x.year = dt.date().year();
            x.month = dt.date().month();
            x.day = dt.date().day();
            x.hour = dt.time().hour();
            x.min = dt.time().minute();
            x.sec = dt.time().second() + dt.time().msec() / 1000.0;
            if (x.year >= 1900)
                worksheet_write_datetime(ws, r, lxw_col_t(i), &x, fmt);
            else
                worksheet_write_string(ws, r, lxw_col_t(i), text.toUtf8().constData(), nullptr);
        } else if (!text.isEmpty()) {
            worksheet_write_string(ws, r, lxw_col_t(i), text.toUtf8().constData(), nullptr);
        }
    };
    for (int r : t.rows) {
        for (int i = 0; i < t.cols.size(); ++i) {
            const int g = t.cols[i];
            writeValue(row, i, grid.Value(r, g), grid.DisplayText(r, g), cellFormats[i]);
        }
        ++row;
    }
    for (int f = 0; f < t.footerRows; ++f) {
        for (int i = 0; i < t.cols.size(); ++i) {
            const int g = t.cols[i];
            const TColumnFooter foot = grid.Column(g).Footer(f);
            const QVariant v = grid.FooterValue(g, f);
            if (foot.ValueType == TFooterValueType::fvtSum || foot.ValueType == TFooterValueType::fvtAvg
                || foot.ValueType == TFooterValueType::fvtCount) {
                if (v.isValid())
                    worksheet_write_number(ws, row, lxw_col_t(i), v.toDouble(),
                                           foot.ValueType == TFooterValueType::fvtCount ? bold : footFormats[i]);
            } else {
                const QString text = grid.FooterText(g, f);
                if (!text.isEmpty())
                    worksheet_write_string(ws, row, lxw_col_t(i), text.toUtf8().constData(), bold);
            }
        }
        ++row;
    }
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        QFile::remove(tmpPath);
        error = writeFailure(fileName, QString::fromUtf8(lxw_strerror(err)));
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
    return {QStringLiteral("Text files (*.txt)"), QStringLiteral("Comma separated values (*.csv)"),
            QStringLiteral("HTML file (*.htm)"), QStringLiteral("Rich Text Format (*.rtf)"),
            QStringLiteral("Microsoft Excel Workbook (*.xlsx)")};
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

bool ExportGridWithDialog(TDBGridEh *grid, QWidget *parent, const QString &defaultName, bool selectionOnly,
                          TExportFormat format)
{
    if (!grid)
        return false;
    const QStringList filters = ExportFilterNames();
    QString selected = filters.value(static_cast<int>(format), filters.first());
    const QString chosen = QFileDialog::getSaveFileName(parent, QString(), defaultName, filters.join(QLatin1String(";;")),
                                                        &selected);
    if (chosen.isEmpty())
        return false;
    const int index = filters.indexOf(selected);
    if (index < 0)
        return false;
    const auto chosenFormat = static_cast<TExportFormat>(index);
    QString error;
    if (!ExportGrid(*grid, ExportFileName(chosen, chosenFormat), chosenFormat, selectionOnly, error)) {
        Shell::Message(parent, error, QStringLiteral("提示"), QMessageBox::Warning);
        return false;
    }
    return true;
}
