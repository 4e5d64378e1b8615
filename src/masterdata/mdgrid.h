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
class TDataSet;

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

// The current row of a dataset by field name (empty when it has none).
QVariantMap CurrentRowValues(const TDataSet *dataSet);
