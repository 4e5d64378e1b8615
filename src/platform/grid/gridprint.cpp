#include "platform/grid/gridprint.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/report/printtext.h"
#include "platform/report/report.h"

#include <QDir>

#include <QDate>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <cmath>

TPrintDBGridEh::TPrintDBGridEh(TDBGridEh *grid) : QObject(grid), m_grid(grid)
{
    PageHeader.Font = grid->font();
    PageHeader.Font.setPixelSize(16);
    SubHeader.Font = grid->font();
    PageFooter.Font = grid->font();
    // Every print carries the moment it was printed.
    PageFooter.Left = QStringLiteral("打印日期：&[Date] &[Time]");
    PageFooter.Center = QStringLiteral("第 &[Page] 页, 共 &[Pages] 页");
}

QString TPrintDBGridEh::Expand(const QString &text, int page, int pages) const
{
    QString s = text;
    for (auto it = m_substitutes.cbegin(); it != m_substitutes.cend(); ++it)
        s.replace(it.key(), it.value());
    const QDateTime now = QDateTime::currentDateTime();
    s.replace(QLatin1String("&[Pages]"), QString::number(pages));
    s.replace(QLatin1String("&[Page]"), QString::number(page));
    // Dates in the one form the program prints them in.
    s.replace(QLatin1String("&[ShortDate]"), now.date().toString(GridFormat::ShownDateFormat));
    s.replace(QLatin1String("&[Date]"), now.date().toString(GridFormat::ShownDateFormat));
    s.replace(QLatin1String("&[Time]"), now.time().toString(QStringLiteral("HH:mm:ss")));
    // A window's caption carries its function number; paper never does.
    static const QRegularExpression funcId(QStringLiteral("\\s*\\(ID\\.[0-9]+\\)"));
    s.remove(funcId);
    return s;
}

void TPrintDBGridEh::ApplyTo(QPrinter *printer) const
{
    printer->setPageSize(PageSize);
    printer->setPageOrientation(Orientation);
    printer->setPageMargins(MarginsMm, QPageLayout::Millimeter);
}

void TPrintDBGridEh::TakeFrom(const QPrinter *printer)
{
    const QPageLayout layout = printer->pageLayout();
    PageSize = layout.pageSize();
    Orientation = layout.orientation();
    MarginsMm = layout.margins(QPageLayout::Millimeter);
}

int TPrintDBGridEh::PageCount(QPrinter *printer)
{
    return layoutAndPaint(printer, false);
}

int TPrintDBGridEh::PaintTo(QPrinter *printer)
{
    return layoutAndPaint(printer, true);
}

int TPrintDBGridEh::layoutAndPaint(QPrinter *printer, bool paint)
{
    const TDBGridEh &g = *m_grid;
    const QVector<int> cols = g.VisibleColumns();
    const int rows = g.RowCount();
    const int footers = g.FooterRowCount();
    const int lines = rows + footers;

    // Texts in the print font: the Simplified Chinese face of the CJK font.
    QFont cellFont = Report::PrintFont(QString(), 9, false);
    cellFont.setPixelSize(qMax(8, QFontInfo(g.font()).pixelSize()));
    QFont boldFont = cellFont;
    boldFont.setBold(true);
    // Measured on the printer, as the texts are drawn there.
    const QFontMetricsF cellFm(cellFont, printer);
    const QFontMetricsF boldFm(boldFont, printer);
    const double lineH = cellFm.height();

    auto cellText = [&](int line, int c) {
        return line >= rows ? g.FooterText(c, line - rows) : g.DisplayText(line, c);
    };
    auto isNumber = [&](int c) { return g.ColumnKind(c) == TColumnKind::Number; };

    // Work in screen pixels of the grid, scaled onto the page. A number is
    // never cut: its column widens to the widest value it prints; nor is a
    // code, a date or a size ("1.0mm*1250"), which a line never breaks.
    static const QRegularExpression unbroken(QStringLiteral("[\\x21-\\x7E]+"));
    QVector<double> widths;
    double gridWidth = 0;
    for (int c : cols) {
        double w = qMax(8, g.ColumnWidth(c));
        for (int line = 0; line < lines; ++line) {
            const QString t = cellText(line, c);
            if (t.isEmpty())
                continue;
            const QFontMetricsF &fm = line >= rows ? boldFm : cellFm;
            if (isNumber(c)) {
                w = qMax(w, fm.horizontalAdvance(t) + 6);
            } else {
                for (auto it = unbroken.globalMatch(t); it.hasNext();)
                    w = qMax(w, fm.horizontalAdvance(it.next().captured()) + 6);
            }
        }
        widths << std::ceil(w);
        gridWidth += widths.last();
    }
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    double scale = printer->resolution() / 96.0;
    if (FitToPageWidth && gridWidth * scale > page.width() && gridWidth > 0)
        scale = page.width() / gridWidth;
    const double pageW = page.width() / scale;
    const double pageH = page.height() / scale;

    const double rowH = qMax<double>(g.RowHeight(), lineH + 4);
    int titleLines = 1;
    bool grouped = false;
    for (int c : cols) {
        titleLines = qMax(titleLines, int(g.ColumnTitleLines(c).size()));
        grouped = grouped || !g.ColumnGroup(c).isEmpty();
    }
    const double bandH = grouped ? rowH : 0;
    const double titleH = bandH + titleLines * (lineH + 1) + 6;
    QFont headFont = Report::PrintFont(QString(), 12, PageHeader.Font.bold());
    headFont.setPixelSize(PageHeader.Font.pixelSize() > 0 ? PageHeader.Font.pixelSize() : 16);
    const bool hasHeader = !(PageHeader.Left.isEmpty() && PageHeader.Center.isEmpty() && PageHeader.Right.isEmpty());
    const double headH = hasHeader ? QFontMetricsF(headFont, printer).height() + 8 : 0;
    QFont subFont = Report::PrintFont(QString(), 9, SubHeader.Font.bold());
    subFont.setPixelSize(qMax(8, QFontInfo(SubHeader.Font).pixelSize()));
    const bool hasSub = !(SubHeader.Left.isEmpty() && SubHeader.Center.isEmpty() && SubHeader.Right.isEmpty());
    const double subH = hasSub ? QFontMetricsF(subFont, printer).height() + 6 : 0;
    QFont footFont = Report::PrintFont(QString(), 9, PageFooter.Font.bold());
    footFont.setPixelSize(qMax(8, QFontInfo(PageFooter.Font).pixelSize()));
    const bool hasFooter = !(PageFooter.Left.isEmpty() && PageFooter.Center.isEmpty() && PageFooter.Right.isEmpty());
    const double footH = hasFooter ? QFontMetricsF(footFont, printer).height() + 8 : 0;
    const double room = qMax(rowH, pageH - headH - subH - titleH - footH);

    // Each line as high as its tallest cell: texts wrap in their column and
    // keep their own line breaks.
    QVector<double> heights(lines, rowH);
    for (int line = 0; line < lines; ++line) {
        const QFontMetricsF &fm = line >= rows ? boldFm : cellFm;
        for (int i = 0; i < cols.size(); ++i) {
            const QString t = cellText(line, cols[i]);
            const double inner = widths[i] - 4;
            if (t.isEmpty() || (!t.contains(u'\n') && !t.contains(u'\t') && fm.horizontalAdvance(t) <= inner))
                continue;
            const double h = Report::PrintTextHeight(line >= rows ? boldFont : cellFont, printer, inner, t, true);
            heights[line] = qMin(room, qMax(heights[line], h + 4));
        }
    }
    // Lines per page.
    QVector<int> pageStarts{0};
    double used = 0;
    for (int line = 0; line < lines; ++line) {
        if (used + heights[line] > room + 0.01 && used > 0) {
            pageStarts << line;
            used = 0;
        }
        used += heights[line];
    }
    const int pages = pageStarts.size();
    if (!paint)
        return pages;

    QPainter p;
    if (!p.begin(printer))
        return 0;
    auto drawPageText = [&](const TPageText &t, const QFont &f, double top, double h, int pageNo) {
        p.setFont(f);
        p.setPen(Qt::black);
        const QRectF r(0, top, pageW, h);
        if (!t.Left.isEmpty())
            Report::DrawPrintText(p, r, Qt::AlignLeft | Qt::AlignVCenter, Expand(t.Left, pageNo, pages));
        if (!t.Center.isEmpty())
            Report::DrawPrintText(p, r, Qt::AlignHCenter | Qt::AlignVCenter, Expand(t.Center, pageNo, pages));
        if (!t.Right.isEmpty())
            Report::DrawPrintText(p, r, Qt::AlignRight | Qt::AlignVCenter, Expand(t.Right, pageNo, pages));
    };
    auto alignOf = [&](int c) {
        Qt::Alignment a = g.Column(c).Alignment & Qt::AlignHorizontal_Mask;
        if (!a)
            a = isNumber(c) ? Qt::AlignRight : Qt::AlignLeft;
        return a | Qt::AlignVCenter;
    };
    const QPen gridPen(QColor(0x80, 0x80, 0x80), 0);
    for (int pageNo = 1; pageNo <= pages; ++pageNo) {
        if (pageNo > 1)
            printer->newPage();
        p.resetTransform();
        p.scale(scale, scale);
        double y = 0;
        if (hasHeader) {
            drawPageText(PageHeader, headFont, 0, headH - 4, pageNo);
            if (HeaderLine) {
                p.setPen(QPen(Qt::black, 0));
                p.drawLine(QPointF(0, headH - 3), QPointF(qMin<double>(pageW, gridWidth), headH - 3));
            }
            y = headH;
        }
        if (hasSub) {
            drawPageText(SubHeader, subFont, y, subH - 4, pageNo);
            y += subH;
        }
        // titles
        p.setFont(cellFont);
        double x = 0;
        for (int i = 0; i < cols.size(); ++i) {
            const int c = cols[i];
            const QString group = g.ColumnGroup(c);
            QRectF cell(x, y + (group.isEmpty() ? 0 : bandH), widths[i], titleH - (group.isEmpty() ? 0 : bandH));
            p.fillRect(cell, QColor(0xF0, 0xF0, 0xF0));
            p.setPen(gridPen);
            p.drawRect(cell);
            p.setPen(Qt::black);
            Report::DrawPrintText(p, cell.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap,
                                  g.ColumnTitleLines(c).join(u'\n'));
            if (!group.isEmpty() && (i == 0 || g.ColumnGroup(cols[i - 1]) != group)) {
                double w = 0;
                for (int k = i; k < cols.size() && g.ColumnGroup(cols[k]) == group; ++k)
                    w += widths[k];
                const QRectF band(x, y, w, bandH);
                p.fillRect(band, QColor(0xF0, 0xF0, 0xF0));
                p.setPen(gridPen);
                p.drawRect(band);
                p.setPen(Qt::black);
                Report::DrawPrintText(p, band, Qt::AlignCenter, group);
            }
            x += widths[i];
        }
        y += titleH;
        // rows, then the footer rows at the end of the last page
        const int last = pageNo < pages ? pageStarts[pageNo] : lines;
        for (int line = pageStarts[pageNo - 1]; line < last; ++line) {
            const bool isFooter = line >= rows;
            p.setFont(isFooter ? boldFont : cellFont);
            x = 0;
            for (int i = 0; i < cols.size(); ++i) {
                const int c = cols[i];
                const QRectF cell(x, y, widths[i], heights[line]);
                if (isFooter)
                    p.fillRect(cell, QColor(0xFF, 0xFF, 0xE0));
                p.setPen(gridPen);
                p.drawRect(cell);
                p.setPen(Qt::black);
                Qt::Alignment a = alignOf(c);
                if (isFooter && g.Column(c).Footer(line - rows).ValueType == TFooterValueType::fvtStaticText)
                    a = Qt::AlignLeft | Qt::AlignVCenter;
                p.save();
                p.setClipRect(cell);
                Report::DrawPrintText(p, cell.adjusted(2, 0, -2, 0), a | Qt::TextWordWrap | Qt::TextWrapAnywhere,
                                      cellText(line, c));
                p.restore();
                x += widths[i];
            }
            y += heights[line];
        }
        if (hasFooter)
            drawPageText(PageFooter, footFont, pageH - footH + 4, footH - 4, pageNo);
    }
    p.end();
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        Report::MendPdfTextMap(printer->outputFileName());
    return pages;
}

void TPrintDBGridEh::Preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyTo(&printer);
    QPrintPreviewDialog dlg(&printer, parent);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { PaintTo(pr); });
    const QString title = !PageHeader.Center.isEmpty() ? PageHeader.Center
                          : !PageHeader.Left.isEmpty() ? PageHeader.Left
                                                       : m_grid->window()->windowTitle();
    Report::AddPdfExport(&dlg, Expand(title, 1, 1), [this, &printer](const QString &file, QString *error) {
        TakeFrom(&printer);
        return WritePdf(file, error);
    });
    Report::FitPreviewToScreen(&dlg);
    dlg.exec();
    TakeFrom(&printer);
}

bool TPrintDBGridEh::WritePdf(const QString &file, QString *error)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    ApplyTo(&printer);
    if (PaintTo(&printer) > 0)
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(file));
    return false;
}

bool TPrintDBGridEh::Print(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyTo(&printer);
    QPrintDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    TakeFrom(&printer);
    return PaintTo(&printer) > 0;
}
