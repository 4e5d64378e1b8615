/*
 * Measures a grid in screen-pixel units, breaks it into pages and paints those pages scaled onto a
 * printer, a preview or a PDF. One routine serves both counting and painting, so the two agree as
 * long as the grid and the page settings stay the same. It fills a plan in a fixed order: column
 * widths first, then the scale and band heights that need them, then line heights and page breaks
 * that need both. The painting methods only read that plan. Page settings live in the object: they
 * are put on a fresh printer before use and read back after a dialog, so a choice made there holds
 * for the next print.
 */
#include "platform/grid/gridprint.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/report/printtext.h"
#include "platform/report/report.h"
#include "platform/shell/shell.h"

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

// Substitutes go first, so a value set by the window may itself hold macros such as &[Page], which
// the later replacements then fill in.
QString TPrintDBGridEh::Expand(const QString &text, int page, int pages) const
{
    QString s = text;
    for (auto it = m_substitutes.cbegin(); it != m_substitutes.cend(); ++it)
        s.replace(it.key(), it.value());
    // The clock is read once, so the date and the time within one text belong to the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    s.replace(QLatin1String("&[Pages]"), QString::number(pages));
    s.replace(QLatin1String("&[Page]"), QString::number(page));
    // Dates in the one form the program prints them in.
    s.replace(QLatin1String("&[ShortDate]"), now.date().toString(GridFormat::ShownDateFormat));
    s.replace(QLatin1String("&[Date]"), now.date().toString(GridFormat::ShownDateFormat));
    s.replace(QLatin1String("&[Time]"), now.time().toString(QStringLiteral("HH:mm:ss")));
    // A window's caption carries its function number; paper never does.
    static const QRegularExpression funcId(QStringLiteral("\\s*\\(ID\\.[0-9]+\\)"));
    // Done last, so a caption that came in through a substitute loses its number too: "库存
    // (ID.2002)" becomes "库存", the blank before the bracket included.
    s.remove(funcId);
    return s;
}

// Margins come after size and orientation because they are checked against the page those two
// describe.
void TPrintDBGridEh::ApplyTo(QPrinter *printer) const
{
    printer->setPageSize(PageSize);
    printer->setPageOrientation(Orientation);
    printer->setPageMargins(MarginsMm, QPageLayout::Millimeter);
}

// The counterpart of ApplyTo: whatever the user changed in a dialog becomes this object's
// settings. Margins are converted to millimetres, the unit MarginsMm keeps.
void TPrintDBGridEh::TakeFrom(const QPrinter *printer)
{
    const QPageLayout layout = printer->pageLayout();
    PageSize = layout.pageSize();
    Orientation = layout.orientation();
    MarginsMm = layout.margins(QPageLayout::Millimeter);
}

// Runs the full measuring without opening a painter, so it costs a whole layout on each call.
int TPrintDBGridEh::PageCount(QPrinter *printer)
{
    return layoutAndPaint(printer, false);
}

int TPrintDBGridEh::PaintTo(QPrinter *printer)
{
    return layoutAndPaint(printer, true);
}

// The grid as the print lays it out, in screen pixels of the grid scaled onto the page.
struct TPrintDBGridEh::TPlan {
    // Grid column numbers in shown order. The widths are indexed by the position in this list, not
    // by the grid column number.
    QVector<int> cols;
    int rows = 0;
    int lines = 0;                 // rows and footer rows
    QFont cellFont, boldFont, headFont, subFont, footFont;
    double lineH = 0;
    QVector<double> widths;        // per shown column
    double gridWidth = 0;
    // scale is device pixels per plan unit; pageW and pageH are the printable area already divided
    // by it, so they compare directly with widths and heights.
    double scale = 1, pageW = 0, pageH = 0;
    // titleH already includes bandH, and a band or text that is not shown has height 0, so the
    // heights can be summed without asking.
    double rowH = 0, bandH = 0, titleH = 0, headH = 0, subH = 0, footH = 0;
    bool hasHeader = false, hasSub = false, hasFooter = false;
    QVector<double> heights;       // per line
    // Holds 0 from the start even for a grid without lines, so a measured plan has at least one
    // page.
    QVector<int> pageStarts;       // the first line of each page
    int Pages() const { return int(pageStarts.size()); }
};

QString TPrintDBGridEh::cellText(int line, int col) const
{
    const TDBGridEh &g = *m_grid;
    const int rows = g.RowCount();
    if (line >= rows)
        return g.FooterText(col, line - rows);
    const QStringList &check = g.Column(col).CheckValues;
    // The first check value is the ticked state; a cell with other text prints as unticked.
    if (!check.isEmpty())
        return Report::TickMark(GridFormat::PlainText(g.Value(line, col)) == check.value(0));
    return g.DisplayText(line, col);
}

// A number is never cut: its column widens to the widest value it prints; nor
// is a code, a date or a size ("1.0mm*1250"), which a line never breaks.
void TPrintDBGridEh::measureColumns(TPlan &plan, QPrinter *printer) const
{
    const TDBGridEh &g = *m_grid;
    // Runs of visible ASCII without the blank: "1.0mm*1250 镀锌" gives the single run "1.0mm*1250",
    // while Chinese text stays free to wrap.
    static const QRegularExpression unbroken(QStringLiteral("[\\x21-\\x7E]+"));
    const QFontMetricsF cellFm(plan.cellFont, printer), boldFm(plan.boldFont, printer);
    for (int c : std::as_const(plan.cols)) {
        // The width on screen is the least a column gets; the texts below can only widen it.
        double w = qMax(8, g.ColumnWidth(c));
        const bool number = g.ColumnKind(c) == TColumnKind::Number;
        for (int line = 0; line < plan.lines; ++line) {
            const QString t = cellText(line, c);
            if (t.isEmpty())
                continue;
            // Footer rows print bold, which runs wider, so they are measured in that font.
            const QFontMetricsF &fm = line >= plan.rows ? boldFm : cellFm;
            if (number) {
                // Painting insets the text by 2 units on each side; 6 covers those and leaves 2 to
                // spare against rounding.
                w = qMax(w, fm.horizontalAdvance(t) + 6);
            } else {
                for (auto it = unbroken.globalMatch(t); it.hasNext();)
                    w = qMax(w, fm.horizontalAdvance(it.next().captured()) + 6);
            }
        }
        // Rounded up, since rounding down could make the column narrower than the text just
        // measured.
        plan.widths << std::ceil(w);
        plan.gridWidth += plan.widths.last();
    }
}

// The page's scale and the heights of the title rows, page header, sub-header and footer.
void TPrintDBGridEh::measureBands(TPlan &plan, QPrinter *printer) const
{
    const TDBGridEh &g = *m_grid;
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Plan units are 1/96 inch. At 600 dpi the scale is 6.25; a grid 900 units wide would need
    // 5625 pixels, so on a page of 4500 it drops to 5 and pageW becomes 900. A narrow grid is
    // never enlarged.
    plan.scale = printer->resolution() / 96.0;
    if (FitToPageWidth && plan.gridWidth * plan.scale > page.width() && plan.gridWidth > 0)
        plan.scale = page.width() / plan.gridWidth;
    plan.pageW = page.width() / plan.scale;
    plan.pageH = page.height() / plan.scale;

    // The print font can be taller than the screen font the grid's row height was made for, hence
    // the larger of the two.
    plan.rowH = qMax<double>(g.RowHeight(), plan.lineH + 4);
    int titleLines = 1;
    bool grouped = false;
    for (int c : std::as_const(plan.cols)) {
        // The title row is as high as the column title with the most lines, and one grouped column
        // is enough to reserve the band.
        titleLines = qMax(titleLines, int(g.ColumnTitleLines(c).size()));
        grouped = grouped || !g.ColumnGroup(c).isEmpty();
    }
    plan.bandH = grouped ? plan.rowH : 0;
    plan.titleH = plan.bandH + titleLines * (plan.lineH + 1) + 6;
    auto shown = [](const TPageText &t) { return !(t.Left.isEmpty() && t.Center.isEmpty() && t.Right.isEmpty()); };
    // Takes only size and weight from the given font; the face comes from PrintFont. With a least
    // size, QFontInfo resolves fonts set in points. Without one, a font set in points reports no
    // pixel size and falls back to 16.
    auto font = [](const TPageText &t, double points, int least) {
        QFont f = Report::PrintFont(QString(), points, t.Font.bold());
        f.setPixelSize(least > 0 ? qMax(least, QFontInfo(t.Font).pixelSize())
                                 : t.Font.pixelSize() > 0 ? t.Font.pixelSize() : 16);
        return f;
    };
    plan.headFont = font(PageHeader, 12, 0);
    plan.hasHeader = shown(PageHeader);
    plan.headH = plan.hasHeader ? QFontMetricsF(plan.headFont, printer).height() + 8 : 0;
    plan.subFont = font(SubHeader, 9, 8);
    plan.hasSub = shown(SubHeader);
    plan.subH = plan.hasSub ? QFontMetricsF(plan.subFont, printer).height() + 6 : 0;
    plan.footFont = font(PageFooter, 9, 8);
    plan.hasFooter = shown(PageFooter);
    plan.footH = plan.hasFooter ? QFontMetricsF(plan.footFont, printer).height() + 8 : 0;
}

// Each line as high as its tallest cell (texts wrap in their column and keep
// their own line breaks), and the lines of each page.
void TPrintDBGridEh::measureLines(TPlan &plan, QPrinter *printer) const
{
    // What is left of a page for lines after its bands, the same on each page since the bands
    // repeat. It is at least one row, even where the bands take up the whole page.
    const double room = qMax(plan.rowH, plan.pageH - plan.headH - plan.subH - plan.titleH - plan.footH);
    const QFontMetricsF cellFm(plan.cellFont, printer), boldFm(plan.boldFont, printer);
    plan.heights = QVector<double>(plan.lines, plan.rowH);
    for (int line = 0; line < plan.lines; ++line) {
        const QFontMetricsF &fm = line >= plan.rows ? boldFm : cellFm;
        for (int i = 0; i < plan.cols.size(); ++i) {
            const QString t = cellText(line, plan.cols[i]);
            const double inner = plan.widths[i] - 4;
            // A text that fits on one line keeps the plain row height and skips the costlier
            // wrapped measuring.
            if (t.isEmpty() || (!t.contains(u'\n') && !t.contains(u'\t') && fm.horizontalAdvance(t) <= inner))
                continue;
            const double h =
                Report::PrintTextHeight(line >= plan.rows ? plan.boldFont : plan.cellFont, printer, inner, t, true);
            // A line is not split over pages, so its height stops at what one page holds.
            plan.heights[line] = qMin(room, qMax(plan.heights[line], h + 4));
        }
    }
    plan.pageStarts = {0};
    double used = 0;
    for (int line = 0; line < plan.lines; ++line) {
        // With room 100 and heights 40, 40 and 30, the third line would reach 110 and opens page
        // 2. The 0.01 absorbs rounding in the sums, and used > 0 keeps a full-height line from
        // leaving an empty page before it.
        if (used + plan.heights[line] > room + 0.01 && used > 0) {
            plan.pageStarts << line;
            used = 0;
        }
        used += plan.heights[line];
    }
}

int TPrintDBGridEh::layoutAndPaint(QPrinter *printer, bool paint)
{
    const TDBGridEh &g = *m_grid;
    TPlan plan;
    plan.cols = g.VisibleColumns();
    plan.rows = g.RowCount();
    plan.lines = plan.rows + g.FooterRowCount();
    // Texts in the print font: the Simplified Chinese face of the CJK font.
    plan.cellFont = Report::PrintFont(QString(), 9, false);
    // QFontInfo gives a pixel size even when the grid's font was set in points; below 8 pixels the
    // print would be too small.
    plan.cellFont.setPixelSize(qMax(8, QFontInfo(g.font()).pixelSize()));
    plan.boldFont = plan.cellFont;
    plan.boldFont.setBold(true);
    // Measured on the printer, as the texts are drawn there.
    plan.lineH = QFontMetricsF(plan.cellFont, printer).height();
    measureColumns(plan, printer);
    measureBands(plan, printer);
    measureLines(plan, printer);
    const int pages = plan.Pages();
    if (!paint)
        return pages;

    QPainter p;
    // Fails, for instance, when the PDF file cannot be opened. The 0 is what WritePdf and Print
    // take as failure, since a painted print has at least one page.
    if (!p.begin(printer))
        return 0;
    for (int pageNo = 1; pageNo <= pages; ++pageNo) {
        // The painter starts on the first page by itself; a call there would put out a blank
        // sheet.
        if (pageNo > 1)
            printer->newPage();
        // scale() multiplies onto the current transformation, so without the reset a second page
        // would be scaled twice.
        p.resetTransform();
        p.scale(plan.scale, plan.scale);
        double y = 0;
        if (plan.hasHeader) {
            paintPageText(p, plan, PageHeader, plan.headFont, 0, plan.headH - 4, pageNo);
            if (HeaderLine) {
                // A pen of width 0 is one device pixel at whatever scale, so the line stays thin
                // on a fine printer.
                p.setPen(QPen(Qt::black, 0));
                p.drawLine(QPointF(0, plan.headH - 3), QPointF(qMin<double>(plan.pageW, plan.gridWidth), plan.headH - 3));
            }
            y = plan.headH;
        }
        if (plan.hasSub) {
            paintPageText(p, plan, SubHeader, plan.subFont, y, plan.subH - 4, pageNo);
            y += plan.subH;
        }
        y = paintTitles(p, plan, y);
        paintLines(p, plan, pageNo, y);
        // Placed from the bottom edge of the page, so it stands at the same height on a last page
        // with few lines.
        if (plan.hasFooter)
            paintPageText(p, plan, PageFooter, plan.footFont, plan.pageH - plan.footH + 4, plan.footH - 4, pageNo);
    }
    // The file is complete only once the painter has ended, so the step on the written PDF has to
    // follow this.
    p.end();
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty())
        Report::MendPdfTextMap(printer->outputFileName());
    return pages;
}

// The three parts share one rectangle across the full page width and differ only in alignment;
// macros are filled in for the page being painted.
void TPrintDBGridEh::paintPageText(QPainter &p, const TPlan &plan, const TPageText &t, const QFont &f, double top,
                                   double h, int pageNo) const
{
    p.setFont(f);
    p.setPen(Qt::black);
    const QRectF r(0, top, plan.pageW, h);
    const int pages = plan.Pages();
    if (!t.Left.isEmpty())
        Report::DrawPrintText(p, r, Qt::AlignLeft | Qt::AlignVCenter, Expand(t.Left, pageNo, pages));
    if (!t.Center.isEmpty())
        Report::DrawPrintText(p, r, Qt::AlignHCenter | Qt::AlignVCenter, Expand(t.Center, pageNo, pages));
    if (!t.Right.isEmpty())
        Report::DrawPrintText(p, r, Qt::AlignRight | Qt::AlignVCenter, Expand(t.Right, pageNo, pages));
}

namespace {
const QColor kTitleFill(0xF0, 0xF0, 0xF0);
const QColor kFooterFill(0xFF, 0xFF, 0xE0);
QPen gridPen()
{
    return QPen(QColor(0x80, 0x80, 0x80), 0);
}
} // namespace

// The column titles (and the bands over grouped columns); answers the y under them.
double TPrintDBGridEh::paintTitles(QPainter &p, const TPlan &plan, double y) const
{
    const TDBGridEh &g = *m_grid;
    p.setFont(plan.cellFont);
    double x = 0;
    for (int i = 0; i < plan.cols.size(); ++i) {
        const int c = plan.cols[i];
        const QString group = g.ColumnGroup(c);
        const double band = group.isEmpty() ? 0 : plan.bandH;
        // A column without a group takes the full title height; a grouped one starts under its
        // band.
        QRectF cell(x, y + band, plan.widths[i], plan.titleH - band);
        p.fillRect(cell, kTitleFill);
        p.setPen(gridPen());
        p.drawRect(cell);
        p.setPen(Qt::black);
        Report::DrawPrintText(p, cell.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextWordWrap,
                              g.ColumnTitleLines(c).join(u'\n'));
        // A band is drawn once, at the first of neighbouring columns with the same group. Groups
        // A, A, B, A give three bands, the first two columns wide.
        if (!group.isEmpty() && (i == 0 || g.ColumnGroup(plan.cols[i - 1]) != group)) {
            double w = 0;
            for (int k = i; k < plan.cols.size() && g.ColumnGroup(plan.cols[k]) == group; ++k)
                w += plan.widths[k];
            const QRectF over(x, y, w, plan.bandH);
            p.fillRect(over, kTitleFill);
            p.setPen(gridPen());
            p.drawRect(over);
            p.setPen(Qt::black);
            Report::DrawPrintText(p, over, Qt::AlignCenter, group);
        }
        x += plan.widths[i];
    }
    return y + plan.titleH;
}

// The page's rows, then the footer rows at the end of the last page.
void TPrintDBGridEh::paintLines(QPainter &p, const TPlan &plan, int pageNo, double y) const
{
    const TDBGridEh &g = *m_grid;
    const int last = pageNo < plan.Pages() ? plan.pageStarts[pageNo] : plan.lines;
    for (int line = plan.pageStarts[pageNo - 1]; line < last; ++line) {
        const bool isFooter = line >= plan.rows;
        p.setFont(isFooter ? plan.boldFont : plan.cellFont);
        double x = 0;
        for (int i = 0; i < plan.cols.size(); ++i) {
            const int c = plan.cols[i];
            const QRectF cell(x, y, plan.widths[i], plan.heights[line]);
            if (isFooter)
                p.fillRect(cell, kFooterFill);
            p.setPen(gridPen());
            p.drawRect(cell);
            p.setPen(Qt::black);
            // Only the horizontal part counts, as vertical centring is added when drawing. The
            // later cases override the earlier: kind of column if none is set, then tick marks
            // centred, then static footer text at the left.
            Qt::Alignment a = g.Column(c).Alignment & Qt::AlignHorizontal_Mask;
            if (!a)
                a = g.ColumnKind(c) == TColumnKind::Number ? Qt::AlignRight : Qt::AlignLeft;
            if (!g.Column(c).CheckValues.isEmpty() && !isFooter)
                a = Qt::AlignHCenter;
            if (isFooter && g.Column(c).Footer(line - plan.rows).ValueType == TFooterValueType::fvtStaticText)
                a = Qt::AlignLeft;
            // The clip must end with its cell, or it would cut off the next cell's frame and text.
            p.save();
            p.setClipRect(cell);
            Report::DrawPrintText(p, cell.adjusted(2, 0, -2, 0),
                                  a | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextWrapAnywhere, cellText(line, c));
            p.restore();
            x += plan.widths[i];
        }
        y += plan.heights[line];
    }
}

// Only rows count; footer rows alone do not make a print.
bool TPrintDBGridEh::SaysNothingToPrint(QWidget *parent) const
{
    if (m_grid->RowCount() > 0)
        return false;
    Shell::Message(parent ? parent : m_grid->window(), Report::kNothingToPrintMsg, QStringLiteral("系统提示"),
                   QMessageBox::Information);
    return true;
}

void TPrintDBGridEh::Preview(QWidget *parent)
{
    if (SaysNothingToPrint(parent))
        return;
    QPrinter printer(QPrinter::HighResolution);
    ApplyTo(&printer);
    QPrintPreviewDialog dlg(&printer, parent);
    // Each request paints anew on the preview's printer, so a change of paper or orientation in
    // the dialog gives a fresh layout.
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) { PaintTo(pr); });
    const QString title = !PageHeader.Center.isEmpty() ? PageHeader.Center
                          : !PageHeader.Left.isEmpty() ? PageHeader.Left
                                                       : m_grid->window()->windowTitle();
    // The title serves outside the pages, so 1 of 1 stands in for the page numbers; Expand also
    // drops the function number. Settings are taken from the preview first, so the PDF has the
    // paper chosen there. The reference to printer holds because exec returns before it goes out
    // of scope.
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
    // Painting answers 0 only when it could not start, so a grid without rows still counts as
    // written.
    if (PaintTo(&printer) > 0)
        return true;
    if (error)
        *error = QStringLiteral("无法写入文件：%1").arg(QDir::toNativeSeparators(file));
    return false;
}

// False covers a grid without rows, a cancelled dialog and a painter that could not start.
// Settings from the dialog are kept only when it was accepted.
bool TPrintDBGridEh::Print(QWidget *parent)
{
    if (SaysNothingToPrint(parent))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    ApplyTo(&printer);
    QPrintDialog dlg(&printer, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    TakeFrom(&printer);
    return PaintTo(&printer) > 0;
}
