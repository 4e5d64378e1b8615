#pragma once
// TPrintDBGridEh: prints a grid as it is shown (shown columns, rows as
// filtered and sorted, titles and footer rows), with a page header and page
// footer (by default the print date at its left and the page numbers in its
// middle). Texts may hold the macros &[Page], &[Pages], &[Date], &[ShortDate]
// (both today as yyyy/MM/dd), &[Time] and any substitute the window sets (e.g.
// "%[Today]"). A window caption's function number ("(ID.2002)") is left out.
// A tick-box column prints its tick marks (☑/☐), not words.

#include <QFont>
#include <QMap>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

class TDBGridEh;
class QPainter;
class QPrinter;
class QWidget;

class TPrintDBGridEh : public QObject {
    Q_OBJECT
public:
    explicit TPrintDBGridEh(TDBGridEh *grid);

    struct TPageText {
        QString Left;
        QString Center;
        QString Right;
        QFont Font;
    };
    TPageText PageHeader;
    // A smaller line under the page header (company, period, print date).
    TPageText SubHeader;
    TPageText PageFooter;
    bool HeaderLine = true;     // a single line under the page header
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
    QPageSize PageSize = QPageSize(QPageSize::A4);
    QMarginsF MarginsMm = QMarginsF(10, 10, 10, 10);
    bool FitToPageWidth = true;

    void SetSubstitute(const QString &macro, const QString &value) { m_substitutes[macro] = value; }
    void ClearSubstitutes() { m_substitutes.clear(); }
    QString Expand(const QString &text, int page, int pages) const;

    // Lays the grid out on the printer's pages and paints them; answers the page count.
    int PaintTo(QPrinter *printer);
    // The number of pages the grid takes on a printer with the current page settings.
    int PageCount(QPrinter *printer);
    // A grid that shows no row has nothing to print: said in words
    // (Report::kNothingToPrintMsg), and true. Preview and Print ask it first.
    bool SaysNothingToPrint(QWidget *parent) const;
    // Qt's print preview, sized to the screen, with "导出PDF".
    void Preview(QWidget *parent = nullptr);
    // Writes the pages as a PDF file with the current page settings.
    bool WritePdf(const QString &file, QString *error = nullptr);
    bool Print(QWidget *parent = nullptr);
    void ApplyTo(QPrinter *printer) const;
    void TakeFrom(const QPrinter *printer);

    TDBGridEh *Grid() const { return m_grid; }

private:
    struct TPlan;   // the grid measured on a printer: fonts, column widths, line heights, pages
    int layoutAndPaint(QPrinter *printer, bool paint);
    // The text a line of the print shows in a column (rows, then footer rows);
    // a tick-box column shows its tick mark.
    QString cellText(int line, int col) const;
    void measureColumns(TPlan &plan, QPrinter *printer) const;
    void measureBands(TPlan &plan, QPrinter *printer) const;
    void measureLines(TPlan &plan, QPrinter *printer) const;
    void paintPageText(QPainter &p, const TPlan &plan, const TPageText &t, const QFont &f, double top, double h,
                       int pageNo) const;
    double paintTitles(QPainter &p, const TPlan &plan, double y) const;
    void paintLines(QPainter &p, const TPlan &plan, int pageNo, double y) const;

    TDBGridEh *m_grid;
    QMap<QString, QString> m_substitutes;
};
