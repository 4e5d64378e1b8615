#pragma once
// What the master lists' grids share beyond the grid tools: the grid over a
// local query sorts on title clicks through SortAdoGridByColumn, a double click
// anywhere in the cells area (also on an empty list) runs the window's action,
// and the current row of a dataset read by field name.

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>

class TDBGridEh;
class TADOQuery;
class TDataSet;
class QWidget;

// The grid follows the dataset's cursor and back (BindGridCursor), and a title
// click sorts: through SortAdoGridByColumn over a local query, or through
// SortClientGridByColumn with clientIndexName when one is given (a list over a
// client dataset of the application server).
void SetupListGrid(TDBGridEh *grid, TDataSet *dataSet, const QString &clientIndexName = QString());

// The tint of every other row in the master lists.
inline QColor ListOddRowColor() { return QColor(0xEE, 0xF5, 0xFF); }

// The partner and goods lists: shows the dataset with rows selectable in
// numbers, copy, cut and delete going through the window's own delete rule,
// the column layout kept per window, then SetupListGrid. Call after SetColumns.
void SetupSelectableListGrid(TDBGridEh *grid, TDataSet *dataSet, const QString &windowName,
                             std::function<bool(const QVector<int> &)> deleteRows,
                             const QString &clientIndexName = QString());

// Runs fn on every double click in the grid's cells area, also where there is
// no row (an empty list answers it with its own box).
void OnGridDoubleClick(TDBGridEh *grid, std::function<void()> fn);

// The grid's own delete and cut of a list: refused with a box under caption
// without the delete right; otherwise each chosen row is found again by its
// code ("bm") and goes through deleteCurrent (its own confirmation and log)
// until one is not deleted. Answers whether any row was deleted.
bool DeleteGridRowsByCode(QWidget *window, TDataSet *dataSet, const QVector<int> &sourceRows,
                          const QString &deleteRight, const QString &caption, const std::function<bool()> &deleteCurrent);

// Runs the query's statement again (defaultSql when it has none yet). The
// cursor goes to locateCode ("bm") when given and found, otherwise it keeps its
// row number (the last row when the list got shorter). A database error shows
// its box and leaves the cursor alone.
void RequeryKeepingRow(QWidget *window, TADOQuery *query, const QString &defaultSql, const QString &locateCode);

// The current row of a dataset by field name (empty when it has none).
QVariantMap CurrentRowValues(const TDataSet *dataSet);
