/*
 * Reads a laid-out document back as text and paints it on a device. Painting scales millimetres to
 * device dots page by page; the PDF writer uses the same path as the preview, so both draw the
 * same items. The text readers sort a page's items by position first, while the detail row reader
 * relies on the order in which they were placed.
 */
#include "platform/report/reportdocument.h"

#include "platform/report/printtext.h"

#include <QFile>
#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace Report {

namespace {

// Items of one visual line share their top edge (within this many mm).
constexpr double kLineTolerance = 0.3;

// Returns pointers into the given list, valid only while that list is unchanged. Two texts with
// tops 10.0 and 10.2 count as one line and are ordered by their left edges; equal positions keep
// their placing order.
QList<const Item *> readingOrder(const QList<Item> &items)
{
    QList<const Item *> texts;
    for (const Item &i : items) {
        if (i.kind == Item::Text)
            texts << &i;
    }
    std::stable_sort(texts.begin(), texts.end(), [](const Item *a, const Item *b) {
        if (std::abs(a->rect.top() - b->rect.top()) > kLineTolerance)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    return texts;
}

int alignFlags(Align a)
{
    switch (a) {
    case Align::Center:
        return Qt::AlignHCenter;
    case Align::Right:
        return Qt::AlignRight;
    case Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

} // namespace

QStringList Page::Texts() const
{
    QStringList out;
    for (const Item *i : readingOrder(items))
        out << i->text;
    return out;
}

QStringList Page::Lines() const
{
    QStringList out;
    QStringList current;
    // A top far off the page makes the first text open a line. Later texts are compared with the
    // line's first top: 10.0, 10.2 and 16.0 give two lines.
    double top = -1e9;
    for (const Item *i : readingOrder(items)) {
        if (std::abs(i->rect.top() - top) > kLineTolerance) {
            if (!current.isEmpty())
                out << current.join(QLatin1Char('\t'));
            current.clear();
            top = i->rect.top();
        }
        current << i->text;
    }
    if (!current.isEmpty())
        out << current.join(QLatin1Char('\t'));
    return out;
}

// The cells of a row are placed one after another, so comparing with the last number is enough to
// list a row of five cells once. An empty dataset name accepts the rows of all datasets.
QList<int> Page::DetailLines(const QString &dataset) const
{
    QList<int> lines;
    for (const Item &i : items) {
        if (i.role != Item::DetailCell)
            continue;
        if (!dataset.isEmpty() && i.dataset.compare(dataset, Qt::CaseInsensitive) != 0)
            continue;
        if (lines.isEmpty() || lines.last() != i.line)
            lines << i.line;
    }
    return lines;
}

QString Document::PlainText() const
{
    QStringList parts;
    for (const Page &p : pages)
        parts << p.Lines().join(QLatin1Char('\n'));
    return parts.join(QStringLiteral("\n\f\n")) + QLatin1Char('\n');
}

QFont ItemFont(const QString &family, double pointSize, bool bold)
{
    return PrintFont(family, pointSize, bold);
}

void PaintPage(const Page &page, QPainter &painter, double dotsPerMmX, double dotsPerMmY)
{
    const double sx = dotsPerMmX, sy = dotsPerMmY;
    auto px = [&](const QRectF &mm) { return QRectF(mm.x() * sx, mm.y() * sy, mm.width() * sx, mm.height() * sy); };
    QPen pen(Qt::black);
    // Lines are 0.2 mm thick on any device, about 9.4 dots at 1200 dpi.
    pen.setWidthF(0.2 * sx);
    painter.save();
    for (const Item &item : page.items) {
        painter.setPen(pen);
        const QRectF r = px(item.rect);
        if (item.kind == Item::Rule) {
            // A rule with a height runs down its left edge; one without runs along its top edge.
            painter.drawLine(r.topLeft(), item.rect.height() > 0 ? r.bottomLeft() : r.topRight());
            continue;
        }
        // The frame comes before the test for empty text, so that empty grid cells are still
        // framed.
        if (item.border)
            painter.drawRect(r);
        if (item.text.isEmpty())
            continue;
        // The pixel size set below replaces the point size: 9 pt at 1200 dpi becomes 9 / 72 * 1200
        // = 150 pixels. The minimum of 1 keeps the size valid at very small scales.
        QFont font = ItemFont(item.fontFamily, item.fontSize, item.bold);
        // Points are physical: the painter's device decides their size in dots.
        font.setPixelSize(qMax(1, qRound(item.fontSize / 72.0 * 25.4 * sy)));
        painter.setFont(font);
        // The layout adds this same padding when it measures a cell's height, so both must keep
        // using the shared constants.
        const QRectF inner = r.adjusted(kCellPadX * sx, kCellPadY * sy, -kCellPadX * sx, -kCellPadY * sy);
        DrawPrintText(painter, inner, alignFlags(item.align) | Qt::AlignVCenter | Qt::TextWordWrap, item.text);
    }
    painter.restore();
}

// The painter must already be active on the device. Its current page takes the first page painted,
// and newPage runs only between pages: for 5 pages, a range of 2 to 9 paints 2 to 5 with three
// page breaks.
void PaintDocument(const Document &doc, QPagedPaintDevice *device, QPainter &painter, int fromPage, int toPage)
{
    const double sx = device->logicalDpiX() / 25.4;
    const double sy = device->logicalDpiY() / 25.4;
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? qMin(toPage, doc.pages.size()) : doc.pages.size();
    for (int n = first; n <= last; ++n) {
        if (n > first)
            device->newPage();
        PaintPage(doc.pages.at(n - 1), painter, sx, sy);
    }
}

bool WritePdf(const Document &doc, const QString &pdfFile, QString *error)
{
    // Opening for writing tests the path early, but it also creates the file or empties an
    // existing one.
    QFile probe(pdfFile);
    if (!probe.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(pdfFile);
        return false;
    }
    probe.close();
    QPdfWriter writer(pdfFile);
    writer.setCreator(QStringLiteral("ZuvoMD"));
    writer.setTitle(doc.title);
    // The layout measures text at 1200 dpi too, so line breaks and sizes here match what it
    // reckoned with.
    writer.setResolution(1200);
    writer.setPageLayout(doc.layout);
    // Set after the page layout, which brings margins of its own; the items already include them.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(pdfFile);
        return false;
    }
    PaintDocument(doc, &writer, painter);
    // Ending the painter completes the PDF, which has to happen before the next step works on the
    // file by its name.
    painter.end();
    if (!MendPdfTextMap(pdfFile)) {
        if (error)
            *error = QStringLiteral("无法写入文件：%1").arg(pdfFile);
        return false;
    }
    return true;
}

} // namespace Report
