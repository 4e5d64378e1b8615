#include "masterdata/mdgrid.h"

#include "core/gridtools.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"

#include <QEvent>

void SetupListGrid(TDBGridEh *grid, TDataSet *dataSet, const QString &clientIndexName)
{
    BindGridCursor(grid, dataSet);
    grid->SetOption(goSortLocal, false);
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

QVariantMap CurrentRowValues(const TDataSet *dataSet)
{
    QVariantMap row;
    if (dataSet->RecNo() < 0)
        return row;
    const QStringList &fields = dataSet->FieldNames();
    for (int i = 0; i < fields.size(); ++i)
        row.insert(fields.at(i), dataSet->Value(dataSet->RecNo(), i));
    return row;
}
