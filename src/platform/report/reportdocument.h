#pragma once
// A laid-out print: pages of placed texts and rules in millimetres. The same
// document paints the preview, the printer and PDF files, and tells tests
// what it placed where.

#include "platform/report/reporttemplate.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class QPainter;
class QFont;

namespace Report {

// Space between a cell's edge and its text, in mm.
inline constexpr double kCellPadX = 1.0;
inline constexpr double kCellPadY = 0.6;

struct Item {
    enum Kind { Text, Rule };
    // What a text belongs to, for readers of the document (tests, exports).
    enum Role { Plain, ColumnCaption, DetailCell, SumCell };
    Kind kind = Text;
    Role role = Plain;
    BandKind band = BandKind::Header;
    QRectF rect;                 // mm from the paper's top left corner; a rule is its top or left edge
    QString text;
    Align align = Align::Left;
    QString fontFamily;
    double fontSize = 9;         // points
    bool bold = false;
    bool border = false;         // a frame around the text's rectangle
    int line = -1;               // DetailCell/SumCell: the dataset row (SumCell: -1)
    QString dataset;             // DetailCell/SumCell/ColumnCaption: the band's alias
};

struct Page {
    QList<Item> items;

    // The texts in reading order (top to bottom, left to right).
    QStringList Texts() const;
    // One text line per visual line, its cells separated by tabs.
    QStringList Lines() const;
    // The dataset rows printed on this page as detail lines (in order).
    QList<int> DetailLines(const QString &dataset = QString()) const;
};

struct Document {
    QPageLayout layout;          // the paper; margins are part of the placed items
    QList<Page> pages;
    QString title;

    int PageCount() const { return pages.size(); }
    // Every page's Lines(), pages separated by a form feed line.
    QString PlainText() const;
};

// Paints pages [from, to] (1-based, 0 = all) on a device whose page is the
// document's paper (full page, no device margins).
void PaintDocument(const Document &doc, QPagedPaintDevice *device, QPainter &painter, int fromPage = 0,
                   int toPage = 0);
// Paints one page with the painter's origin at the paper's corner, at the given
// dots per millimetre (e.g. on an image for a picture of the page).
void PaintPage(const Page &page, QPainter &painter, double dotsPerMmX, double dotsPerMmY);
// Writes the document as a PDF file. False with a message when the file cannot be written.
bool WritePdf(const Document &doc, const QString &pdfFile, QString *error = nullptr);

// The font a placed text is drawn with.
QFont ItemFont(const QString &family, double pointSize, bool bold);

} // namespace Report
