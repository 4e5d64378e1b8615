#pragma once
// Export of a grid's rows to text, CSV, HTML, RTF and Excel (.xlsx) files.
// The shown columns are written in display order with their titles, then the
// rows as shown (or the selected rows), then the footer rows. A file is written
// under a temporary name in the target folder and renamed when complete, so a
// failed export leaves no partial file (and an older file of that name intact).
//
// What other programs read: numbers as the grid shows them (rounded half away
// from zero); text: tab-separated, a tab, line break or backslash inside a cell
// written as \t, \n, \r, \\; CSV: quoted as RFC 4180; HTML: line breaks as
// <br>, the totals as the last rows of the table's body, texts a spreadsheet
// would take for numbers (codes with leading zeros, integers of more than 15
// digits) marked as text; RTF: A4 (landscape when wide) with the columns
// narrowed to the page; xlsx: numbers and dates as such with the display
// format, multi-line texts wrapped, integers of more than 15 digits as text,
// written row by row in constant memory.

#include "platform/grid/gridtypes.h"

#include <QString>
#include <QStringList>

class TDBGridEh;
class QWidget;

bool ExportGrid(const TDBGridEh &grid, const QString &fileName, TExportFormat format, bool selectionOnly,
                QString &error);

// The save dialog's filter entries, index 0..4 in TExportFormat order.
QStringList ExportFilterNames();
QString ExportExtension(TExportFormat format);   // "txt", "csv", "htm", "rtf", "xlsx"
// The chosen name with "." + extension appended unless it already ends so (any case).
QString ExportFileName(const QString &chosen, TExportFormat format);

// Asks for a file (name proposed: defaultName) and type, writes it and says so
// when it fails. False when cancelled or failed.
// `format`: the type the dialog offers first (an "导出Excel" item offers the workbook).
bool ExportGridWithDialog(TDBGridEh *grid, QWidget *parent, const QString &defaultName, bool selectionOnly,
                          TExportFormat format = TExportFormat::Text);
