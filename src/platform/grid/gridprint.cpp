#include "platform/grid/gridprint.h"

#include "platform/grid/dbgrideh.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <cmath>

TPrintDBGridEh::TPrintDBGridEh(TDBGridEh *grid) : QObject(grid), m_grid(grid)
{
    PageHeader.Font = grid->font();
    PageHeader.Font.setPixelSize(16);
    PageFooter.Font = grid->font();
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
    s.replace(QLatin1String("&[ShortDate]"), now.date().toString(QStringLiteral("yyyy-MM-dd")));
    s.replace(QLatin1String("&[Date]"), QLocale(QLocale::Chinese, QLocale::China).toString(now.date(), QLocale::LongFormat));
    s.replace(QLatin1String("&[Time]"), now.time().toString(QStringLiteral("HH:mm:ss")));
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

    // Work in screen pixels of the grid, scaled onto the page.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    double scale = printer->resolution() / 96.0;
    int gridWidth = 0;
    QVector<int> widths;
    for (int c : cols) {
        widths << qMax(8, g.ColumnWidth(c));
        gridWidth += widths.last();
    }
    if (FitToPageWidth && gridWidth * scale > page.width() && gridWidth > 0)
        scale = page.width() / gridWidth;
    const double pageW = page.width() / scale;
    const double pageH = page.height() / scale;

    QFont cellFont = g.font();
    cellFont.setPixelSize(qMax(8, QFontInfo(g.font()).pixelSize()));
    const QFontMetrics cellFm(cellFont);
    const int rowH = qMax(g.RowHeight(), cellFm.height() + 4);
    int titleLines = 1;
    bool grouped = false;
    for (int c : cols) {
        titleLines = qMax(titleLines, int(g.ColumnTitleLines(c).size()));
        grouped = grouped || !g.ColumnGroup(c).isEmpty();
    }
    const int bandH = grouped ? rowH : 0;
    const int titleH = bandH + titleLines * (cellFm.height() + 1) + 6;
    QFont headFont = PageHeader.Font;
    if (headFont.pixelSize() <= 0)
        headFont.setPixelSize(16);
    const bool hasHeader = !(PageHeader.Left.isEmpty() && PageHeader.Center.isEmpty() && PageHeader.Right.isEmpty());
    const int headH = hasHeader ? QFontMetrics(headFont).height() + 8 : 0;
    QFont footFont = PageFooter.Font;
    footFont.setPixelSize(qMax(8, QFontInfo(PageFooter.Font).pixelSize()));
    const bool hasFooter = !(PageFooter.Left.isEmpty() && PageFooter.Center.isEmpty() && PageFooter.Right.isEmpty());
    const int footH = hasFooter ? QFontMetrics(footFont).height() + 8 : 0;

    const int perPage = qMax(1, int((pageH - headH - titleH - footH) / rowH));
    const int lines = rows + footers;
    const int pages = qMax(1, int(std::ceil(double(lines) / perPage)));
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
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, Expand(t.Left, pageNo, pages));
        if (!t.Center.isEmpty())
            p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, Expand(t.Center, pageNo, pages));
        if (!t.Right.isEmpty())
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, Expand(t.Right, pageNo, pages));
    };
    auto alignOf = [&](int c) {
        Qt::Alignment a = g.Column(c).Alignment & Qt::AlignHorizontal_Mask;
        if (!a)
            a = g.ColumnKind(c) == TColumnKind::Number ? Qt::AlignRight : Qt::AlignLeft;
        return a | Qt::AlignVCenter;
    };
    const QPen gridPen(QColor(0x80, 0x80, 0x80), 0);
    int line = 0;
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
            p.drawText(cell.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap, g.ColumnTitleLines(c).join(u'\n'));
            if (!group.isEmpty() && (i == 0 || g.ColumnGroup(cols[i - 1]) != group)) {
                double w = 0;
                for (int k = i; k < cols.size() && g.ColumnGroup(cols[k]) == group; ++k)
                    w += widths[k];
                const QRectF band(x, y, w, bandH);
                p.fillRect(band, QColor(0xF0, 0xF0, 0xF0));
                p.setPen(gridPen);
                p.drawRect(band);
                p.setPen(Qt::black);
                p.drawText(band, Qt::AlignCenter, group);
            }
            x += widths[i];
        }
        y += titleH;
        // rows, then the footer rows at the end of the last page
        for (int k = 0; k < perPage && line < lines; ++k, ++line) {
            const bool isFooter = line >= rows;
            x = 0;
            for (int i = 0; i < cols.size(); ++i) {
                const int c = cols[i];
                const QRectF cell(x, y, widths[i], rowH);
                if (isFooter)
                    p.fillRect(cell, QColor(0xFF, 0xFF, 0xE0));
                p.setPen(gridPen);
                p.drawRect(cell);
                p.setPen(Qt::black);
                const QString text = isFooter ? g.FooterText(c, line - rows) : g.DisplayText(line, c);
                Qt::Alignment a = alignOf(c);
                if (isFooter && g.Column(c).Footer(line - rows).ValueType == TFooterValueType::fvtStaticText)
                    a = Qt::AlignLeft | Qt::AlignVCenter;
                p.drawText(cell.adjusted(2, 0, -2, 0), a, cellFm.elidedText(text, Qt::ElideRight, widths[i] - 4));
                x += widths[i];
            }
            y += rowH;
        }
        if (hasFooter)
            drawPageText(PageFooter, footFont, pageH - footH + 4, footH - 4, pageNo);
    }
    p.end();
    return pages;
}

void TPrintDBGridEh::Preview(QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    ApplyTo(&printer);
    QPrintPreviewDialog dlg(&printer, parent);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { PaintTo(pr); });
    dlg.exec();
    TakeFrom(&printer);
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
