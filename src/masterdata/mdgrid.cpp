/*
 * Wires the grids of the master lists to their datasets and carries out actions on their rows.
 * SetupSelectableListGrid sets up selection, deleting and layout, then leaves cursor and sorting
 * to SetupListGrid. Deleting and requerying find a row again by its code in "bm", because its
 * number may no longer fit once the data has changed.
 */
#include "masterdata/mdgrid.h"

#include "core/gridtools.h"
#include "core/rights.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QEvent>

using namespace Qt::StringLiterals;

void SetupListGrid(TDBGridEh *grid, TDataSet *dataSet, const QString &clientIndexName)
{
    BindGridCursor(grid, dataSet);
    // Sorting is left to the title click handler connected below.
    grid->SetOption(goSortLocal, false);
    grid->SetFitColumnsOnFirstData(true);
    // The name is captured by value because the handler outlives this call; with grid as context
    // the connection ends with the grid.
    QObject::connect(grid, &TDBGridEh::TitleBtnClick, grid, [grid, clientIndexName](int col) {
        if (clientIndexName.isEmpty())
            SortAdoGridByColumn(grid, col);
        else
            SortClientGridByColumn(clientIndexName, grid, col);
    });
}

void SetupSelectableListGrid(TDBGridEh *grid, TDataSet *dataSet, const QString &windowName,
                             std::function<bool(const QVector<int> &)> deleteRows, const QString &clientIndexName)
{
    grid->SetOddRowColor(ListOddRowColor());
    grid->SetMultiSelect(true);
    grid->SetAllowedActions(geaCopy | geaCut | geaDelete | geaSelectAll);
    grid->SetDeleteRowsHandler(std::move(deleteRows));
    grid->SetDataSet(dataSet);
    grid->SetLayoutStorage(windowName);
    SetupListGrid(grid, dataSet, clientIndexName);
}

namespace {
class TDoubleClickFilter : public QObject {
public:
    TDoubleClickFilter(std::function<void()> fn, QObject *parent) : QObject(parent), m_fn(std::move(fn)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_fn();
            // True ends the event here, so the viewport does not handle the double click as well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_fn;
};
} // namespace

void OnGridDoubleClick(TDBGridEh *grid, std::function<void()> fn)
{
    // The press before the double click has already made its row current.
    grid->viewport()->installEventFilter(new TDoubleClickFilter(std::move(fn), grid));
}

bool DeleteGridRowsByCode(QWidget *window, TDataSet *dataSet, const QVector<int> &sourceRows,
                          const QString &deleteRight, const QString &caption, const std::function<bool()> &deleteCurrent)
{
    if (!RightAllows(deleteRight)) {
        Shell::Message(window, u"对不起！您没这个权限。请联系管理员。"_s, caption, QMessageBox::Critical);
        return false;
    }
    QStringList codes;
    // All codes are collected before the first delete, since a delete shifts the rows behind it:
    // with row 2 gone, the old row 3 is row 2.
    for (int row : sourceRows)
        codes << dataSet->Value(row, u"bm"_s).toString();
    bool any = false;
    for (const QString &code : std::as_const(codes)) {
        // Locate also makes the row current, which is the one deleteCurrent works on. A code no
        // longer found is passed over, whereas a false from deleteCurrent ends the run.
        if (!dataSet->Locate(u"bm"_s, code))
            continue;
        if (!deleteCurrent())
            break;
        any = true;
    }
    return any;
}

void RequeryKeepingRow(QWidget *window, TADOQuery *query, const QString &defaultSql, const QString &locateCode)
{
    // Taken before the requery, which may move the cursor.
    const int row = query->RecNo();
    if (query->SQL().isEmpty())
        query->SetSQL(defaultSql);
    try {
        query->Requery();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(window);
        return;
    }
    if (locateCode.isEmpty() || !query->Locate(u"bm"_s, locateCode)) {
        // Rows count from 0: row 9 in a list now 5 long gives min(9, 4) = 4, the last one. An
        // empty list, or no current row before, leaves the cursor as the requery set it.
        if (!query->IsEmpty() && row >= 0)
            query->SetRecNo(std::min(row, query->RecordCount() - 1));
    }
}

QVariantMap CurrentRowValues(const TDataSet *dataSet)
{
    QVariantMap row;
    if (dataSet->RecNo() < 0)
        return row;
    const QStringList &fields = dataSet->FieldNames();
    // When two fields share a name, the later one's value replaces the earlier.
    for (int i = 0; i < fields.size(); ++i)
        row.insert(fields.at(i), dataSet->Value(dataSet->RecNo(), i));
    return row;
}
