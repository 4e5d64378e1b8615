#pragma once
// What the tst_grid* suites share: a grid over a goods dataset like the
// program's, shown, with the program's folder in a temporary one; the rows
// and columns the cases build on, and readers of what the grid shows and of
// the files it writes.

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <memory>

// A dataset like the program's: field names in the header, values as SQLite gives them.
std::unique_ptr<TDataSet> makeGoods();

// The columns over makeGoods: titles, widths, a count, sums and a money form in the footer.
QVector<TColumnEh> goodsColumns();

// What column col shows, row by row.
QStringList columnValues(const TDBGridEh &g, int col);

// A click on the middle of column col's title.
void clickTitle(TDBGridEh &g, int col);

// Reads one member of a zip file (stored or deflated) through its central directory.
QByteArray zipMember(const QString &zipPath, const QString &name);

// Rows as the program's lists hold them: Chinese names, quotes, commas, tabs
// and line breaks inside cells, codes with leading zeros, integers longer than
// a spreadsheet keeps, negative amounts on a half cent, dates and empty cells;
// then plain rows up to `count`.
std::unique_ptr<TDataSet> makeExportRows(int count);

// The columns over makeExportRows, with number and date forms and sums.
QVector<TColumnEh> exportColumns();

// What the grid shows: titles, rows, footer rows.
QList<QStringList> shownCells(const TDBGridEh &g);

// A row of an exported JSON file as texts.
QStringList jsonRow(const QJsonValue &v);

// A cell of an exported text file with its escapes (\t, \n, \r and the like) taken back.
QString unescapeText(const QString &s);

// A suite's class derives from this one and calls startGrid from its init
// and stopGrid from its cleanup.
class TGridSuite : public QObject {
protected:
    void startGrid();
    void stopGrid();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataSet> m_ds;
    std::unique_ptr<TDBGridEh> m_grid;
};
