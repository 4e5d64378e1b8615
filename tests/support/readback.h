#pragma once
// Files the program writes, read back by programs no one here wrote: PDF text
// extraction (pdftotext), page pictures (pdftoppm) and Python's xlsx, CSV and
// HTML readers. A reader that is not installed answers false with why in
// `missing`, so that a test can skip with that message.

#include <QJsonArray>
#include <QString>
#include <QStringList>

// The text pdftotext extracts, pages separated by form feeds.
bool PdfText(const QString &pdfFile, QString &text, QString &missing);

// The font list pdffonts prints (names, types, embedded, ToUnicode).
bool PdfFonts(const QString &pdfFile, QString &fonts, QString &missing);

// A python3 that can import every named module; empty when none can.
QString PythonWith(const QStringList &modules);

// Runs a Python script on a file; the script prints JSON, which is returned.
// `modules` are those the script imports beyond the standard library.
bool PythonJson(const QString &script, const QString &file, const QStringList &modules, QJsonArray &result,
                QString &missing);

// Rows of cells as Python's csv module reads a UTF-8 (BOM) file.
bool ReadCsv(const QString &file, QJsonArray &rows, QString &missing);
// Rows of cell texts of the first table as html.parser reads them; <br> reads as "\n".
bool ReadHtmlTable(const QString &file, QJsonArray &rows, QString &missing);
// The first sheet as openpyxl reads it: rows of {"v": value, "fmt": number format,
// "wrap": wrapped text, "type": openpyxl's data type}.
bool ReadXlsx(const QString &file, QJsonArray &rows, QString &missing);
