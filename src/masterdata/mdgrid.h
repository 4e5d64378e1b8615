#pragma once
// What the master lists' grids share beyond the grid tools: the grid over a
// local query sorts on title clicks through SortAdoGridByColumn, a double click
// anywhere in the cells area (also on an empty list) runs the window's action,
// and the current row of a dataset read by field name.

#include <QVariantMap>
#include <functional>

class TDBGridEh;
class TDataSet;

// The grid follows the dataset's cursor and back (BindGridCursor), and a title
// click sorts through SortAdoGridByColumn.
void SetupListGrid(TDBGridEh *grid, TDataSet *dataSet);

// Runs fn on every double click in the grid's cells area, also where there is
// no row (an empty list answers it with its own box).
void OnGridDoubleClick(TDBGridEh *grid, std::function<void()> fn);

// The current row of a dataset by field name (empty when it has none).
QVariantMap CurrentRowValues(const TDataSet *dataSet);
