/*
 * Moves a grid's current cell on Enter and picks the starting cell of a new line. An event filter
 * on the grid and the delegate's closeEditor signal both end in moveNext, which steps through the
 * shown columns with nextCell and may ask a callback for another line. Shown columns are numbered
 * as the grid counts them, and ModelColumn turns such a number into the model's before an index is
 * built.
 */
#include "core/gridenter.h"

#include "platform/grid/dbgrideh.h"

#include <QAbstractItemDelegate>
#include <QKeyEvent>
#include <QPointer>

namespace {

const char *const FilterName = "EnterActsAsTab";

bool takesTyping(TDBGridEh *grid, int row, int gridColumn)
{
    const int column = grid->ModelColumn(gridColumn);
    if (column < 0 || grid->Column(gridColumn).ReadOnly)
        return false;
    const QModelIndex index = grid->model()->index(row, column);
    return index.isValid() && (grid->model()->flags(index) & Qt::ItemIsEditable);
}

// When the grid has its edit triggers off, no cell counts as taking typing, even one whose model
// flags say editable. Enter then steps through every shown cell.
bool anyTakesTyping(TDBGridEh *grid, int row, const QVector<int> &columns)
{
    if (grid->editTriggers() == QAbstractItemView::NoEditTriggers)
        return false;
    for (int c : columns)
        if (takesTyping(grid, row, c))
            return true;
    return false;
}

// The cell after (row, position) among columns: the next that takes typing
// when any does, else the next shown one. False past the last line.
bool nextCell(TDBGridEh *grid, const QVector<int> &columns, int &row, int &position)
{
    const int rows = grid->model()->rowCount();
    // Each line is judged by itself. With shown columns 0, 2, 3 of which just 3 takes typing,
    // leaving column 0 skips 2 and stops at 3; the step after that wraps to the next line. A line
    // with no typing cell is stopped at in its first shown column. The row grows at each wrap, so
    // the loop ends.
    while (true) {
        ++position;
        if (position >= columns.size()) {
            position = 0;
            ++row;
        }
        if (row >= rows)
            return false;
        if (!anyTakesTyping(grid, row, columns) || takesTyping(grid, row, columns[position]))
            return true;
    }
}

bool moveNext(TDBGridEh *grid, const std::function<bool()> &pastLastCell);

class TEnterFilter : public QObject {
public:
    TEnterFilter(TDBGridEh *grid, std::function<bool()> pastLastCell)
        : QObject(grid), m_grid(grid), m_pastLastCell(std::move(pastLastCell))
    {
        setObjectName(QLatin1String(FilterName));
    }
    bool MoveNext() { return moveNext(m_grid, m_pastLastCell); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_grid && event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // Only the grid's own Enter: one passed up by a cell's editor moves when the editor closes.
            if (enter && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && m_grid->hasFocus()) {
                MoveNext();
                return true;   // never the dialog's default button
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<TDBGridEh> m_grid;
    std::function<bool()> m_pastLastCell;
};

bool moveNext(TDBGridEh *grid, const std::function<bool()> &pastLastCell)
{
    if (!grid || !grid->model())
        return false;
    const QVector<int> columns = grid->VisibleColumns();
    if (columns.isEmpty())
        return false;
    const QModelIndex current = grid->currentIndex();
    int row = current.isValid() ? current.row() : 0;
    // A current column that is not among the shown ones gives -1, so the step starts at the first
    // shown cell of the same line.
    int position = current.isValid() ? int(columns.indexOf(grid->GridColumn(current.column()))) : -1;
    // With no current cell and no lines the move ends here, before pastLastCell is asked to add a
    // line.
    if (!current.isValid() && grid->model()->rowCount() == 0)
        return false;
    int r = row, p = position;
    if (!nextCell(grid, columns, r, p)) {
        // Past the last cell: the window may add a line to go on in.
        if (!pastLastCell || !pastLastCell())
            return false;
        // nextCell has already run r and p past the end, so the second try starts again from the
        // cell being left, now with the appended line counted.
        r = row;
        p = position;
        if (!nextCell(grid, columns, r, p))
            return false;
    }
    const QModelIndex next = grid->model()->index(r, grid->ModelColumn(columns[p]));
    grid->setCurrentIndex(next);
    grid->scrollTo(next);
    return true;
}

} // namespace

bool MoveToNextCell(TDBGridEh *grid)
{
    if (!grid)
        return false;
    // The filter holds the grid's pastLastCell, so a move asked for by code goes through it and
    // can add a line just as Enter does. A grid without a filter simply stops at its last cell.
    for (QObject *o : grid->children())
        if (auto *f = dynamic_cast<TEnterFilter *>(o))
            return f->MoveNext();
    return moveNext(grid, {});
}

void EnterActsAsTab(TDBGridEh *grid, std::function<bool()> pastLastCell)
{
    if (!grid)
        return;
    auto *filter = new TEnterFilter(grid, std::move(pastLastCell));
    grid->installEventFilter(filter);
    // Enter in a cell's editor: the editor commits and closes (the view first),
    // then the move.
    QObject::connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, grid,
                     [filter](QWidget *, QAbstractItemDelegate::EndEditHint hint) {
                         if (hint == QAbstractItemDelegate::SubmitModelCache)
                             filter->MoveNext();
                     });
}

namespace {
bool holdsNothing(const QModelIndex &index)
{
    const QVariant v = index.data(Qt::EditRole);
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}
} // namespace

bool GoToNewLine(TDBGridEh *grid, int sourceRow, const QString &firstField)
{
    if (!grid || !grid->model())
        return false;
    const int row = grid->ViewRow(sourceRow);
    if (row < 0)
        return false;
    if (QWidget *editor = grid->RefusedCellEditor()) {
        editor->setFocus(Qt::OtherFocusReason);
        return true;
    }
    const QVector<int> columns = grid->VisibleColumns();
    int target = -1, first = -1;
    for (int c : columns) {
        if (!takesTyping(grid, row, c))
            continue;
        if (first < 0)
            first = c;
        if (!firstField.isEmpty() && grid->Column(c).FieldName.compare(firstField, Qt::CaseInsensitive) == 0) {
            target = c;
            break;
        }
    }
    // Runs when firstField was empty, not shown or not typeable. If the first typing cell already
    // holds a default and the second is empty, the second is chosen.
    for (int i = 0; target < 0 && i < columns.size(); ++i) {
        const int c = columns[i];
        if (takesTyping(grid, row, c) && holdsNothing(grid->model()->index(row, grid->ModelColumn(c))))
            target = c;
    }
    if (target < 0)
        target = first >= 0 ? first : (columns.isEmpty() ? -1 : columns.first());
    if (target < 0)
        return false;
    const QModelIndex cell = grid->model()->index(row, grid->ModelColumn(target));
    grid->setCurrentIndex(cell);
    grid->scrollTo(cell);
    grid->setFocus(Qt::OtherFocusReason);
    return true;
}

bool GoToNewLine(QWidget *window, const QAbstractItemModel *lines, int sourceRow, const QString &firstField)
{
    if (!window || !lines)
        return false;
    for (TDBGridEh *grid : window->findChildren<TDBGridEh *>())
        if (grid->DataSet() == lines)
            return GoToNewLine(grid, sourceRow, firstField);
    return false;
}
