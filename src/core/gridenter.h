#pragma once
// Enter as Tab in the line grids that take typing: Enter commits the cell being
// typed and moves to the next cell that takes typing (rightwards, then the
// first of the next line), so the next value typed goes into that cell and
// never over the one just typed. Outside editing (nothing in the grid takes
// typing) Enter moves to the next shown cell the same way.

#include <functional>

class QAbstractItemModel;
class QWidget;
class TDBGridEh;

// pastLastCell runs when Enter leaves the last cell of the last line; it may
// append a line (true: the move goes on into it) or do nothing (false: the
// cell stays current).
void EnterActsAsTab(TDBGridEh *grid, std::function<bool()> pastLastCell = {});

// The move itself, as Enter makes it; false when there was no cell to go to.
bool MoveToNextCell(TDBGridEh *grid);

// After 新增行 / 增行: the cell typing into the line just added (a row of the
// grid's dataset) begins in, and the grid takes the focus there: firstField
// when the line names one that takes typing (the quantity a picked goods' line
// brings as its default: the clerk types it first), else the first shown cell,
// in the order shown, that takes typing and that the new line does not fill
// itself (it holds nothing yet); with none, the first that takes typing. While
// a cell holds a refused text (a date or number the cell does not take) the
// focus goes to that cell instead, and the current cell stays: the text is
// mended first. False when the row is not shown.
bool GoToNewLine(TDBGridEh *grid, int sourceRow, const QString &firstField = {});
// The same for the grid of window that shows lines.
bool GoToNewLine(QWidget *window, const QAbstractItemModel *lines, int sourceRow, const QString &firstField = {});
