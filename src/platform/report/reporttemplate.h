#pragma once
// A print template: page, fonts and bands with their text cells and tables.
// Templates are UTF-8 JSON files in the program's Report/ folder (see README.md
// in this folder for the format); the same structure describes the default
// layout that is built from the datasets when a template file is missing.

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QSizeF>
#include <QString>

namespace Report {

enum class Align { Left, Center, Right };

// One text cell of a band row. The text may hold [expressions].
struct Cell {
    QString text;
    double width = 0;        // mm; 0 shares what the fixed cells leave
    Align align = Align::Left;
    double size = 0;         // font size in points; 0 takes the band's or the report's
    bool bold = false;
    bool border = false;
};

struct Row {
    QList<Cell> cells;
    double height = 0;       // least height in mm; 0 follows the text
};

// One column of a detail table.
struct Column {
    QString caption;
    QString field;           // a field of the band's dataset, or
    QString text;            // an expression per line, e.g. "[line]" or "[Main.bm] [Main.mcxh]"
    QString format;          // display format of the field and its sum
    double width = 0;        // mm; 0 shares what the fixed columns leave
    Align align = Align::Left;
    bool sum = false;        // a sum of the field under the last line
};

enum class BandKind { Title, PageHeader, Header, Detail, Summary, PageFooter };

struct Band {
    BandKind kind = BandKind::Header;
    QList<Row> rows;         // every band but Detail
    double size = 0;         // font size of the band; 0 takes the report's
    bool bold = false;
    // PageHeader only: false leaves the first page to the title and header
    // bands (a number the header already prints is not printed twice).
    bool firstPage = true;
    // Detail only:
    QString dataset;         // alias of the dataset printed one line per row
    QList<Column> columns;
    QString sumCaption = QStringLiteral("合计");
    bool grid = true;        // ruled cells
    bool columnHeader = true;
};

struct Template {
    QString title;                              // [title]; empty takes the caller's (the window's) title
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    QSizeF customSize;                          // mm, when pageSize is Custom
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins{10, 10, 10, 10};          // mm: left, top, right, bottom
    QString fontFamily;                         // empty: the program's default (CJK-capable)
    double fontSize = 9;
    QList<Band> bands;

    QPageSize PageSize() const;
    QPageLayout PageLayout() const;             // full page, margins zero (we place everything)
    const Band *FindBand(BandKind kind) const;
};

// Reads a template from its text. False with a message (line and column when
// the text is not JSON) when the text is not a template.
bool ParseTemplate(const QByteArray &text, Template &out, QString *error = nullptr);
// The template as the text that ParseTemplate reads back.
QByteArray TemplateToText(const Template &tpl);

// Reads a template file.
struct TemplateFile {
    enum Status { Ok, Missing, Unreadable, Broken };
    Status status = Missing;
    QString path;
    QByteArray text;
    Template tpl;
    QString error;
};
TemplateFile LoadTemplateFile(const QString &path);

// A template name made into a path: bare or relative names live in the
// program's Report/ folder; backslashes of the original paths become slashes.
QString ResolveTemplatePath(const QString &fileName);

QString BandKindName(BandKind kind);

} // namespace Report
