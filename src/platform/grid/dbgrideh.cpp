/*
 * Shows a dataset model as a table with its own column records, sorting, filters, frozen leading
 * columns and a footer strip laid over the bottom. A column has three numbers here: its grid index
 * in m_cols, its model column, which is also the header's logical section, and its visual
 * position. resolveColumns ties grid indexes to model columns by field name, and
 * applyColumnsToViews then pushes order, visibility and widths into the header, so it has to run
 * second. Rows reach the main view and the frozen view through one shared proxy and one shared
 * selection model. While m_syncing is set, section moves and resizes come from the code and the
 * header handlers ignore them.
 */
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridshow.h"

#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridparts.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

using namespace GridFormat;

namespace {

// Gives callers a default column to refer to when an index is out of range. It is static because
// Column() returns a reference that must outlive the call.
const TColumnEh &emptyColumn()
{
    static const TColumnEh c;
    return c;
}

// Has to run after setHorizontalHeader, since that is where the view connects its header's
// signals; before it there is nothing to cut.
void disconnectColumnSelection(QTableView *view, QHeaderView *header)
{
    // A click on a title sorts; it does not select the column.
    QObject::disconnect(header, SIGNAL(sectionPressed(int)), view, SLOT(selectColumn(int)));
    QObject::disconnect(header, SIGNAL(sectionEntered(int)), view, SLOT(_q_selectColumn(int)));
}

} // namespace

// ---------------------------------------------------------------- TGridTableView

TGridTableView::TGridTableView(QWidget *parent) : QTableView(parent)
{
    // The scroll ranges in updateGeometries and the shift in scrollTo are computed in pixels, so
    // per-item scrolling would make them count rows instead.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void TGridTableView::SetBottomReserve(int pixels)
{
    if (m_bottomReserve == pixels)
        return;
    m_bottomReserve = pixels;
    updateGeometries();
}

// The base class sets the scroll range for the full viewport, so it runs first and the range is
// then widened by the reserve. With 1000 px of rows, a 300 px viewport and a reserve of 20, avail
// is 280 and the range becomes 0..720 instead of 0..700, which lets the last row rise above the
// footer.
void TGridTableView::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_bottomReserve > 0) {
        // The strip under the footer must not hide the last rows.
        QScrollBar *vs = verticalScrollBar();
        const int avail = qMax(0, viewport()->height() - m_bottomReserve);
        vs->setRange(0, qMax(0, verticalHeader()->length() - avail));
        vs->setPageStep(qMax(1, avail));
    }
    if (m_rangeSource) {
        // Scrolled together with another view: the same range, so neither clamps the other.
        QScrollBar *src = m_rangeSource->verticalScrollBar();
        // The range goes in before the value, because setValue clamps to the range in force at
        // that moment.
        verticalScrollBar()->setRange(src->minimum(), src->maximum());
        verticalScrollBar()->setPageStep(src->pageStep());
        verticalScrollBar()->setValue(src->value());
    }
    // Comes last so that an override places its overlays after the scroll bars have settled.
    geometryUpdated();
}

void TGridTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QTableView::scrollTo(index, hint);
    if (m_bottomReserve <= 0 || !index.isValid())
        return;
    const QRect r = visualRect(index);
    const int avail = viewport()->height() - m_bottomReserve;
    if (r.isValid() && r.bottom() + 1 > avail && r.top() > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qMin(r.top(), r.bottom() + 1 - avail));
}

// ---------------------------------------------------------------- construction

TDBGridEh::TDBGridEh(QWidget *parent) : TGridTableView(parent)
{
    setObjectName(QStringLiteral("DBGridEh1"));
    m_proxy = new TGridProxyModel(this);
    m_header = new TGridHeader(this, this);
    setHorizontalHeader(m_header);
    disconnectColumnSelection(this, m_header);
    // Called on the base class by name: this class's own setModel hands its argument to SetDataSet
    // as the source of the proxy, so the proxy would be set as its own source.
    QTableView::setModel(m_proxy);
    m_delegate = new TGridDelegate(this);
    setItemDelegate(m_delegate);
    // Although hidden, the vertical header still decides the row height: RowHeight() reads its
    // default section size, and the footer height is computed from that.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);

    // Frozen leading columns: a second view, made when a column is first frozen (frozenView()).
    m_footer = new TGridFooter(this);
    m_footer->hide();

    connect(m_header, &QHeaderView::sectionResized, this, &TDBGridEh::onSectionResized);
    connect(m_header, &QHeaderView::sectionMoved, this, &TDBGridEh::onSectionMoved);
    connect(m_header, &QHeaderView::sectionClicked, this, &TDBGridEh::onTitleClicked);
    // The header reports logical sections, which are model columns, so they are translated before
    // use; -1 means that no grid column is tied to the section.
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, [this](int logical) {
        // a double click on a column border fits the column
        const int col = GridColumn(logical);
        if (col >= 0)
            AutoFitColumn(col);
    });
    // Listeners get the row number in the dataset, not the row as sorted and filtered on screen.
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        emit RowDoubleClicked(m_proxy->mapToSource(i).row());
    });

    // The footers listen to the proxy rather than to the dataset, so they are marked dirty by
    // changes in the rows as the grid presents them.
    auto dirty = [this] { markFootersDirty(); };
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, dirty);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, dirty);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, dirty);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, dirty);
    connect(m_proxy, &QAbstractItemModel::dataChanged, this, dirty);
    connect(m_proxy, &TGridProxyModel::FiltersChanged, this, [this] {
        m_header->RefreshFilterTexts();
        if (m_frozenHeader)
            m_frozenHeader->RefreshFilterTexts();
        markFootersDirty();
        emit FiltersChanged();
    });
    // Connected after setModel above, because setting a model gives the view a new selection model
    // and a connection to the earlier one would be lost. Listeners receive the dataset row, or -1
    // when there is no current row.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_footerRows > 0)
                    m_footer->update();
                emit CurrentRowChanged(current.isValid() ? m_proxy->mapToSource(current).row() : -1);
            });
    applySelectionMode();
}

TDBGridEh::~TDBGridEh()
{
    // Saved before anything is disconnected or detached, while the columns and the header are
    // still whole.
    if (!m_layoutWindow.isEmpty())
        SaveLayout();
    // The parts outlive this object's members while the widget is torn down.
    disconnect(m_proxy, nullptr, this, nullptr);
    disconnect(selectionModel(), nullptr, this, nullptr);
    disconnect(m_header, nullptr, this, nullptr);
    if (m_frozen) {
        disconnect(m_frozenHeader, nullptr, this, nullptr);
        disconnect(m_frozen, nullptr, this, nullptr);
    }
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_header->Detach();
    if (m_frozenHeader)
        m_frozenHeader->Detach();
    hide();
}

// ---------------------------------------------------------------- data

void TDBGridEh::SetDataSet(QAbstractItemModel *dataSet)
{
    // Cuts every connection from the old dataset to the grid, so setting the same dataset twice
    // does not make each slot run twice.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    // Qt calls slots in the order they were connected, so the proxy is given its source before the
    // grid makes its own connections below.
    m_proxy->setSourceModel(dataSet);
    if (dataSet) {
        // The proxy and the views follow the dataset first; then the columns are placed again.
        auto shape = [this] { onModelShapeChanged(); };
        connect(dataSet, &QAbstractItemModel::modelReset, this, shape);
        connect(dataSet, &QAbstractItemModel::columnsInserted, this, shape);
        connect(dataSet, &QAbstractItemModel::columnsRemoved, this, shape);
        connect(dataSet, &QAbstractItemModel::columnsMoved, this, shape);
        connect(dataSet, &QAbstractItemModel::headerDataChanged, this, shape);
        // For a reset, the columns are tied to the model by the slot connected above before this
        // one measures them.
        connect(dataSet, &QAbstractItemModel::modelReset, this, &TDBGridEh::maybeFitFirstData);
        connect(dataSet, &QAbstractItemModel::rowsInserted, this, &TDBGridEh::maybeFitFirstData);
        connect(dataSet, &QAbstractItemModel::modelReset, this, &TDBGridEh::scheduleFitShownValues);
        connect(dataSet, &QAbstractItemModel::rowsInserted, this, &TDBGridEh::scheduleFitShownValues);
    }
    // Assigning a dataset emits none of the signals connected above, so the same steps are run
    // once by hand. With a null dataset this unties the columns from the model.
    onModelShapeChanged();
    maybeFitFirstData();
    scheduleFitShownValues();
}

// Gathers a burst of inserts into one measurement: a thousand rowsInserted signals before control
// returns to the event loop start one timer. The flag is dropped before the fit runs, so rows
// arriving during it can schedule another.
void TDBGridEh::scheduleFitShownValues()
{
    if (m_fitPending)
        return;
    m_fitPending = true;
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        fitShownValues();
    });
}

// Widens columns whose values do not fit, skipping columns the user has sized by hand and columns
// with CheckValues. The rows measured run from row 0 to the last one in sight, not just from the
// top of the viewport. rowAt gives -1 when no row lies at the bottom edge, and then at most 40
// rows are measured.
void TDBGridEh::fitShownValues()
{
    // The rows in sight (before the grid is laid out: a screenful).
    const int last = rowAt(viewport()->height() - 1);
    const int rows = qMin(RowCount(), last >= 0 ? last + 1 : 40);
    if (rows == 0)
        return;
    const QFontMetrics fm(font());
    for (int g : VisibleColumns()) {
        const int mc = ModelColumn(g);
        if (mc < 0 || m_keptWidths.contains(m_cols[g].FieldName) || !m_cols[g].CheckValues.isEmpty())
            continue;
        int w = 0;
        for (int r = 0; r < rows; ++r)
            w = qMax(w, fm.horizontalAdvance(DisplayText(r, g)) + 12);
        // A widest text of 130 px asks for 142 and widens a 100 px column to 142, while one asking
        // for 500 gets 400. The resize comes back through onSectionResized, which stores the width
        // in the column and updates the frozen view.
        if (w > m_header->sectionSize(mc))
            m_header->resizeSection(mc, qMin(w, 400));
    }
}

void TDBGridEh::SetFitColumnsOnFirstData(bool on)
{
    m_fitOnFirstData = on;
    maybeFitFirstData();
}

// Runs at most once, and waits for rows because an empty grid has nothing to measure. The flag is
// set even when a stored layout wins, so a later reset does not start a fit either.
void TDBGridEh::maybeFitFirstData()
{
    if (!m_fitOnFirstData || m_fittedOnce || RowCount() == 0)
        return;
    m_fittedOnce = true;
    if (!HasStoredLayout())
        FitColumnsToContent();
}

QAbstractItemModel *TDBGridEh::DataSet() const
{
    return m_dataSet;
}

void TDBGridEh::setModel(QAbstractItemModel *model)
{
    SetDataSet(model);
}

void TDBGridEh::onModelShapeChanged()
{
    resolveColumns();
    applyColumnsToViews();
    // Sort keys name model columns, whose numbers may just have changed, so they are built again
    // from the markers.
    if (!m_sortOrder.isEmpty() && HasOption(goSortLocal))
        ApplySortMarkers();
}

// ---------------------------------------------------------------- columns

void TDBGridEh::resolveColumns()
{
    const QAbstractItemModel *m = m_dataSet;
    if (m_autoColumns && m) {
        QVector<TColumnEh> cols;
        // Maps each old grid index to its new one, so order and sort survive a change of the
        // model. If the columns were A, B, C and the model now has C, A, D, the map is 1, -1, 0;
        // the order 0, 1, 2 becomes 1, 0 and then gets 2 appended, which shows A, C, D. B is
        // dropped, and D starts with a width of 80.
        QVector<int> oldToNew(m_cols.size(), -1);
        for (int c = 0; c < m->columnCount(); ++c) {
            const QString field = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            int old = -1;
            // An old record is taken once: when two model columns share a name, the second one
            // gets the next record of that name, or a fresh one.
            for (int i = 0; i < m_cols.size(); ++i)
                if (m_cols[i].FieldName == field && oldToNew[i] < 0) {
                    old = i;
                    break;
                }
            if (old >= 0) {
                oldToNew[old] = cols.size();
                cols << m_cols[old];
            } else {
                cols << TColumnEh(field, QString(), 80);
            }
        }
        QVector<int> order;
        for (int g : m_order)
            if (g < oldToNew.size() && oldToNew[g] >= 0)
                order << oldToNew[g];
        for (int i = 0; i < cols.size(); ++i)
            if (!order.contains(i))
                order << i;
        QVector<int> sortOrder;
        for (int g : m_sortOrder)
            if (g < oldToNew.size() && oldToNew[g] >= 0)
                sortOrder << oldToNew[g];
        m_cols = cols;
        m_order = order;
        m_sortOrder = sortOrder;
    }
    // Starts with every column untied; -1 stays for a field the model does not have.
    m_modelCol.fill(-1, m_cols.size());
    const int modelCols = m ? m->columnCount() : 0;
    // The reverse map keeps the pairing one to one. When two grid columns name the same field, the
    // first gets the model column and the second stays at -1, so it is not shown.
    QVector<int> gridOf(modelCols, -1);
    for (int g = 0; g < m_cols.size(); ++g) {
        const int mc = m_proxy->FieldColumn(m_cols[g].FieldName);
        if (mc >= 0 && gridOf[mc] < 0) {
            m_modelCol[g] = mc;
            gridOf[mc] = g;
        }
    }
    // The proxy is told about each model column, including those without a grid column, which
    // become Auto and read-only; otherwise settings from an earlier pairing would linger.
    for (int mc = 0; mc < modelCols; ++mc) {
        const int g = gridOf[mc];
        m_proxy->SetColumnKind(mc, g >= 0 ? m_cols[g].Kind : TColumnKind::Auto);
        m_proxy->SetColumnReadOnly(mc, g >= 0 ? m_cols[g].ReadOnly : true);
    }
}

void TDBGridEh::applyColumnsToViews()
{
    // moveSection and resizeSection emit the same signals as a user's drag, and onSectionMoved
    // would rebuild m_order from a half-arranged header.
    m_syncing = true;
    QHeaderView *h = m_header;
    const int n = h->count();
    QVector<int> target;
    QVector<bool> used(n, false);
    for (int g : m_order) {
        const int mc = m_modelCol.value(g, -1);
        if (mc >= 0 && mc < n && !used[mc]) {
            used[mc] = true;
            target << mc;
        }
    }
    // Sections no grid column claims go to the end, so target holds each section exactly once and
    // the loop below can place them all.
    for (int mc = 0; mc < n; ++mc)
        if (!used[mc])
            target << mc;
    // Fills the positions from the left; a later move takes a section from further right and
    // leaves the finished ones alone. For the target 2, 0, 1 over the header 0, 1, 2, the first
    // step moves section 2 to the front and the other two steps find their sections in place.
    for (int v = 0; v < n; ++v) {
        const int cur = h->visualIndex(target[v]);
        if (cur != v)
            h->moveSection(cur, v);
    }
    for (int mc = 0; mc < n; ++mc) {
        const int g = GridColumn(mc);
        if (g < 0) {
            h->setSectionHidden(mc, true);
            continue;
        }
        h->setSectionHidden(mc, !ColumnShown(g));
        // A width of zero or less means the column has none of its own, and the header's size is
        // left as it is.
        if (h->sectionSize(mc) != m_cols[g].Width && m_cols[g].Width > 0)
            h->resizeSection(mc, m_cols[g].Width);
    }
    // Cleared before syncFrozen, which sets and clears the same plain flag itself; the flag does
    // not nest.
    m_syncing = false;
    syncFrozen();
    refreshHeaders();
    markFootersDirty();
}

// Titles come first because the header heights depend on them, then the scroll geometry, and the
// overlays last, since they are placed by the resulting header height and viewport position.
void TDBGridEh::refreshHeaders()
{
    m_header->TitlesChanged();
    if (m_frozen)
        m_frozenHeader->TitlesChanged();
    m_header->updateGeometry();
    m_header->UpdateFilterEditors();
    m_header->viewport()->update();
    if (m_frozen) {
        m_frozenHeader->updateGeometry();
        m_frozenHeader->UpdateFilterEditors();
        m_frozenHeader->viewport()->update();
    }
    updateGeometries();
    if (m_frozen)
        m_frozen->RefreshGeometry();
    placeOverlays();
}

// Replaces all columns and their order. An empty list switches to automatic columns, which
// resolveColumns then makes from the dataset's header texts. Markers already set in the list
// become sort keys in list order.
void TDBGridEh::SetColumns(const QVector<TColumnEh> &columns)
{
    m_autoColumns = columns.isEmpty();
    m_cols = columns;
    m_order.clear();
    m_sortOrder.clear();
    for (int i = 0; i < m_cols.size(); ++i) {
        m_order << i;
        if (m_cols[i].SortMarker != TSortMarker::smNone)
            m_sortOrder << i;
    }
    resolveColumns();
    applyColumnsToViews();
    if (!m_layoutWindow.isEmpty())
        RestoreLayout();
    else if (!m_sortOrder.isEmpty() && HasOption(goSortLocal))
        ApplySortMarkers();
}

const TColumnEh &TDBGridEh::Column(int col) const
{
    return col >= 0 && col < m_cols.size() ? m_cols[col] : emptyColumn();
}

// An exact match anywhere wins over one that differs in case. With the fields "id" and "ID",
// asking for "ID" gives 1 and asking for "Id" gives 0.
int TDBGridEh::ColumnByField(const QString &field) const
{
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].FieldName == field)
            return i;
    for (int i = 0; i < m_cols.size(); ++i)
        if (m_cols[i].FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int TDBGridEh::ModelColumn(int col) const
{
    return m_modelCol.value(col, -1);
}

int TDBGridEh::GridColumn(int modelColumn) const
{
    // Untied grid columns hold -1 in m_modelCol, so without this test a lookup of -1 would find
    // one of them.
    if (modelColumn < 0)
        return -1;
    for (int g = 0; g < m_modelCol.size(); ++g)
        if (m_modelCol[g] == modelColumn)
            return g;
    return -1;
}

QVector<int> TDBGridEh::ColumnOrder() const
{
    return m_order;
}

// Gives grid indexes in display order, leaving out columns that are hidden, withheld or not tied
// to a model column.
QVector<int> TDBGridEh::VisibleColumns() const
{
    QVector<int> out;
    for (int g : m_order)
        if (ColumnShown(g) && m_modelCol.value(g, -1) >= 0)
            out << g;
    return out;
}

// The position counts hidden columns too: with the order 0, 1, 2 and column 1 hidden, moving 2 to
// position 1 gives 0, 2, 1 and looks the same on screen. A column found in m_order means the list
// is not empty, so the upper bound of the clamp is at least 0.
void TDBGridEh::MoveColumn(int col, int position)
{
    const int from = m_order.indexOf(col);
    if (from < 0)
        return;
    position = std::clamp(position, 0, int(m_order.size()) - 1);
    m_order.move(from, position);
    applyColumnsToViews();
}

void TDBGridEh::SetColumnVisible(int col, bool visible)
{
    if (col < 0 || col >= m_cols.size() || m_cols[col].Visible == visible)
        return;
    m_cols[col].Visible = visible;
    applyColumnsToViews();
}

// Withholding hides a column without touching its Visible flag, so lifting it brings back the
// earlier state. It is kept by field name and therefore still holds after resolveColumns renumbers
// the columns.
void TDBGridEh::SetColumnWithheld(int col, bool withheld)
{
    if (col < 0 || col >= m_cols.size() || ColumnWithheld(col) == withheld)
        return;
    if (withheld)
        m_withheld.insert(m_cols[col].FieldName);
    else
        m_withheld.remove(m_cols[col].FieldName);
    applyColumnsToViews();
}

bool TDBGridEh::ColumnWithheld(int col) const
{
    return col >= 0 && col < m_cols.size() && m_withheld.contains(m_cols[col].FieldName);
}

bool TDBGridEh::ColumnShown(int col) const
{
    return col >= 0 && col < m_cols.size() && m_cols[col].Visible && !m_withheld.contains(m_cols[col].FieldName);
}

void TDBGridEh::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= m_cols.size() || width <= 0)
        return;
    // Stored even when the column is not tied to the model; applyColumnsToViews hands the width to
    // the header once it is.
    m_cols[col].Width = width;
    const int mc = ModelColumn(col);
    if (mc >= 0)
        m_header->resizeSection(mc, width);
}

// The header reports 0 for a hidden section, so the stored width is returned for a hidden or
// untied column.
int TDBGridEh::ColumnWidth(int col) const
{
    const int mc = ModelColumn(col);
    if (mc >= 0 && !m_header->isSectionHidden(mc))
        return m_header->sectionSize(mc);
    return Column(col).Width;
}

void TDBGridEh::SetColumnTitle(int col, const QString &title)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].Title = title;
    refreshHeaders();
}

void TDBGridEh::SetColumnReadOnly(int col, bool readOnly)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].ReadOnly = readOnly;
    m_proxy->SetColumnReadOnly(ModelColumn(col), readOnly);
}

void TDBGridEh::SetColumnDisplayFormat(int col, const QString &format)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].DisplayFormat = format;
    viewport()->update();
    if (m_frozen)
        m_frozen->viewport()->update();
    m_footer->update();
}

void TDBGridEh::SetColumnAlignment(int col, Qt::Alignment alignment)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].Alignment = alignment;
    viewport()->update();
    if (m_frozen)
        m_frozen->viewport()->update();
    m_footer->update();
}

void TDBGridEh::SetColumnKind(int col, TColumnKind kind)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].Kind = kind;
    m_proxy->SetColumnKind(ModelColumn(col), kind);
    markFootersDirty();
}

TColumnKind TDBGridEh::ColumnKind(int col) const
{
    const int mc = ModelColumn(col);
    // Without a model column the proxy has nothing to answer for, so Auto falls back to Text.
    if (mc < 0)
        return Column(col).Kind == TColumnKind::Auto ? TColumnKind::Text : Column(col).Kind;
    return m_proxy->ColumnKind(mc);
}

// Sets what a footer cell holds, not how many footer rows are shown; SetFooterRowCount decides
// that.
void TDBGridEh::SetColumnFooter(int col, const TColumnFooter &footer, int footerRow)
{
    if (col < 0 || col >= m_cols.size() || footerRow < 0)
        return;
    m_cols[col].FooterRef(footerRow) = footer;
    markFootersDirty();
}

void TDBGridEh::UpdateColumn(int col, const TColumnEh &column)
{
    if (col < 0 || col >= m_cols.size())
        return;
    // The marker is carried over from the old record because m_sortOrder lists this column
    // according to it; taking the new record's marker would let the two disagree.
    const TSortMarker marker = m_cols[col].SortMarker;
    const QString oldField = m_cols[col].FieldName;
    m_cols[col] = column;
    m_cols[col].SortMarker = marker;
    // A new field can change which model column belongs to which grid column, so the whole pairing
    // is redone; that also passes on kind and read-only state.
    if (oldField != column.FieldName)
        resolveColumns();
    else {
        m_proxy->SetColumnKind(ModelColumn(col), column.Kind);
        m_proxy->SetColumnReadOnly(ModelColumn(col), column.ReadOnly);
    }
    applyColumnsToViews();
}

// The text before the first bar is the group: "Size|Width" belongs to "Size". A bar in first place
// makes no group.
QString TDBGridEh::ColumnGroup(int col) const
{
    const QString &t = Column(col).Caption();
    const int bar = t.indexOf(u'|');
    return bar > 0 ? t.left(bar) : QString();
}

// Drops the group and breaks the rest at each further bar: "Size|Width|mm" gives "Width" and "mm".
QStringList TDBGridEh::ColumnTitleLines(int col) const
{
    QString t = Column(col).Caption();
    const int bar = t.indexOf(u'|');
    if (bar > 0)
        t = t.mid(bar + 1);
    t.replace(u'|', u'\n');
    return t.split(u'\n');
}

// Joins group and lines into one line of text, so "Size|Width|mm" reads "Size Width mm".
QString TDBGridEh::ColumnReadTitle(int col) const
{
    QStringList parts = ColumnTitleLines(col);
    const QString group = ColumnGroup(col);
    if (!group.isEmpty())
        parts.prepend(group);
    return parts.join(u' ').simplified();
}

// Uses the group name alone when neither visible neighbour shares the group. With "Size|Width" and
// "Size|Height" side by side, the captions are "Size Width" and "Size Height"; hide the second and
// the first is called just "Size". A column that is not shown gets its full title.
QString TDBGridEh::ColumnCaption(int col) const
{
    const QString group = ColumnGroup(col);
    if (group.isEmpty())
        return ColumnReadTitle(col);
    const QVector<int> shown = VisibleColumns();
    const qsizetype at = shown.indexOf(col);
    const auto sameGroup = [&](qsizetype i) { return i >= 0 && i < shown.size() && ColumnGroup(shown[i]) == group; };
    return at >= 0 && !sameGroup(at - 1) && !sameGroup(at + 1) ? group : ColumnReadTitle(col);
}

// ---------------------------------------------------------------- views

QVector<int> TDBGridEh::frozenColumns() const
{
    // Counts visible columns, so hiding a frozen one draws the next visible column into the frozen
    // part. Asking for more than there are freezes them all.
    const QVector<int> visible = VisibleColumns();
    return visible.mid(0, qMin(m_frozenCols, int(visible.size())));
}

int TDBGridEh::frozenWidth() const
{
    int w = 0;
    for (int g : frozenColumns())
        w += m_header->sectionSize(ModelColumn(g));
    return w;
}

// The frozen part follows the rows only while a column is frozen: without one it
// is hidden and holds no model, so a large dataset is laid out by one view alone.
void TDBGridEh::syncFrozen()
{
    if (!m_footer)
        return;   // still being built
    const QVector<int> fr = frozenColumns();
    if (fr.isEmpty()) {
        if (m_frozen && m_frozen->model() == m_proxy) {
            m_frozen->hide();
            m_frozen->setModel(nullptr);
        }
        return;
    }
    frozenView();
    // Keeps the frozen header's resize signals from being passed back to the main header while its
    // sections are copied from there.
    m_syncing = true;
    QHeaderView *fh = m_frozen->horizontalHeader();
    const int n = qMin(fh->count(), m_header->count());
    // Both headers work on the same proxy, so their logical sections match; the visual order is
    // copied first, and then the sections that are not frozen are hidden.
    for (int v = 0; v < n; ++v) {
        const int logical = m_header->logicalIndex(v);
        const int cur = fh->visualIndex(logical);
        if (cur != v)
            fh->moveSection(cur, v);
    }
    for (int mc = 0; mc < n; ++mc) {
        const int g = GridColumn(mc);
        const bool show = g >= 0 && fr.contains(g);
        fh->setSectionHidden(mc, !show);
        if (show)
            fh->resizeSection(mc, m_header->sectionSize(mc));
    }
    m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    m_frozen->SetBottomReserve(footerHeight());
    m_frozen->setEditTriggers(editTriggers());
    m_frozen->setSelectionMode(selectionMode());
    m_frozen->setSelectionBehavior(selectionBehavior());
    m_syncing = false;
    // Shown before the overlays are placed, because placeOverlays skips a frozen view that is
    // hidden.
    m_frozen->show();
    placeOverlays();
}

// Builds the frozen view on first use and gives it the model again whenever syncFrozen has taken
// it away, so callers need not know which state it was in.
TGridTableView *TDBGridEh::frozenView()
{
    if (!m_frozen) {
        // A second view over the same rows laid over the left edge.
        m_frozen = new TGridTableView(this);
        m_frozen->SetRangeSource(this);
        m_frozenHeader = new TGridHeader(this, m_frozen);
        m_frozenHeader->setSectionsMovable(false);
        m_frozen->setHorizontalHeader(m_frozenHeader);
        disconnectColumnSelection(m_frozen, m_frozenHeader);
        m_frozen->setItemDelegate(m_delegate);
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setMinimumSectionSize(8);
        m_frozen->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
        // Keyboard focus stays with the main grid, even after a click in the frozen columns.
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setWordWrap(false);
        m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_frozen->setContextMenuPolicy(Qt::NoContextMenu);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid palette(dark); }"));
        viewport()->stackUnder(m_frozen);
        // The frozen part follows the grid's scrolling; it never scrolls on its own.
        m_frozen->setAutoScroll(false);
        m_frozen->viewport()->installEventFilter(this);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        m_frozen->hide();
        m_frozen->setFont(font());
        connect(m_frozenHeader, &QHeaderView::sectionClicked, this, &TDBGridEh::onTitleClicked);
        // A drag in the frozen header is applied to the main header, whose onSectionResized stores
        // the width and then syncs it back here.
        connect(m_frozenHeader, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
            if (!m_syncing)
                m_header->resizeSection(logical, newSize);
        });
        // The index belongs to the shared proxy, so it can be passed on as if the main view had
        // been double-clicked.
        connect(m_frozen, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &i) { emit doubleClicked(i); });
    }
    if (m_frozen->model() != m_proxy) {
        // It shares the grid's rows and selection; the selection models made on the way are its own.
        QItemSelectionModel *before = m_frozen->selectionModel();
        m_frozen->setModel(m_proxy);
        QItemSelectionModel *made = m_frozen->selectionModel();
        m_frozen->setSelectionModel(selectionModel());
        // Setting a model makes a selection model that the view does not delete when another
        // replaces it, so one would pile up on each freeze and unfreeze. The parent test and the
        // comparison spare the grid's shared one.
        for (QItemSelectionModel *own : {before, made})
            if (own && own != selectionModel() && own->parent() == m_frozen)
                own->deleteLater();
    }
    return m_frozen;
}

void TDBGridEh::placeOverlays()
{
    if (!m_footer)
        return;   // still being built
    const QRect vp = viewport()->geometry();
    const int fh = footerHeight();
    if (fh > 0) {
        // With a viewport at 30..329 and a footer of 20 px, the top is 329 - 20 + 1 = 310, so the
        // strip ends exactly on the viewport's last line.
        m_footer->setGeometry(vp.left(), vp.bottom() - fh + 1, vp.width(), fh);
        m_footer->show();
        m_footer->raise();
        m_footer->update();
    } else {
        m_footer->hide();
    }
    // isHidden asks about an explicit hide, so the frozen view is also placed while the window
    // itself is not yet on screen.
    if (m_frozen && !m_frozen->isHidden()) {
        const int headerH = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->height();
        // Begins above the viewport by the header's height, so that the frozen view's own titles
        // lie level with the grid's and its rows line up.
        m_frozen->setGeometry(vp.left(), vp.top() - headerH, frozenWidth(), vp.height() + headerH);
        if (m_frozen->verticalScrollBar()->value() != verticalScrollBar()->value())
            m_frozen->verticalScrollBar()->setValue(verticalScrollBar()->value());
        if (fh > 0)
            m_footer->raise();
    }
}

// Runs once the grid's scroll bar is set, because the frozen view copies its range and value from
// there.
void TDBGridEh::geometryUpdated()
{
    if (m_frozen)
        m_frozen->RefreshGeometry();
    placeOverlays();
}

// A wheel turn over the frozen columns is sent to the main viewport and swallowed here; the frozen
// view then follows through the scroll bar connection instead of scrolling by itself.
bool TDBGridEh::eventFilter(QObject *watched, QEvent *event)
{
    if (m_frozen && watched == m_frozen->viewport() && event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(viewport(), event);
        return true;
    }
    return TGridTableView::eventFilter(watched, event);
}

void TDBGridEh::scrollContentsBy(int dx, int dy)
{
    TGridTableView::scrollContentsBy(dx, dy);
    // Sideways scrolling moves the columns above the footer, so its cells must be painted again;
    // vertical scrolling leaves them in place.
    if (dx != 0 && m_footerRows > 0)
        m_footer->update();
}

void TDBGridEh::onSectionResized(int logical, int, int newSize)
{
    if (m_syncing)
        return;
    const int g = GridColumn(logical);
    // A width the clerk drags stays the column's.
    if (g >= 0 && (QGuiApplication::mouseButtons() & Qt::LeftButton))
        m_keptWidths.insert(m_cols[g].FieldName);
    // The height before the change is kept so that the full header refresh below runs just when
    // the titles wrap differently.
    const int titles = m_header->TitleHeight();
    // Hiding a section reports a size of 0, which must not overwrite the width the column returns
    // with.
    if (g >= 0 && newSize > 0)
        m_cols[g].Width = newSize;
    syncFrozen();
    // A title wrapped to more or fewer lines in its new width: the titles' height follows.
    m_header->TitlesChanged();
    if (m_frozen)
        m_frozenHeader->TitlesChanged();
    if (m_header->TitleHeight() != titles)
        refreshHeaders();
    placeOverlays();
}

void TDBGridEh::onSectionMoved()
{
    if (m_syncing)
        return;
    // Hidden sections still have a place in the header and are picked up here. Columns without a
    // model column have no section, so they are appended: from the order 0, 1, 2, 3 with 1 untied,
    // dragging 3 to the front gives 3, 0, 2 and then 1.
    QVector<int> order;
    for (int v = 0; v < m_header->count(); ++v) {
        const int g = GridColumn(m_header->logicalIndex(v));
        if (g >= 0)
            order << g;
    }
    for (int g : m_order)
        if (!order.contains(g))
            order << g;
    m_order = order;
    syncFrozen();
    m_footer->update();
}

void TDBGridEh::onTitleClicked(int logical)
{
    const int g = GridColumn(logical);
    if (g < 0 || !m_cols[g].TitleButton)
        return;
    if (HasOption(goAutoSortMarking)) {
        // Clicks alternate between the markers: an unmarked column gets smDown, which
        // ApplySortMarkers treats as ascending, and the next click gives smUp.
        const TSortMarker next = m_cols[g].SortMarker == TSortMarker::smDown ? TSortMarker::smUp : TSortMarker::smDown;
        const bool adding = HasOption(goMultiSortMarking) && (QApplication::keyboardModifiers() & Qt::ControlModifier);
        if (!adding) {
            for (int i = 0; i < m_cols.size(); ++i)
                if (i != g)
                    m_cols[i].SortMarker = TSortMarker::smNone;
            m_sortOrder.removeIf([g](int i) { return i != g; });
        }
        // Puts the column at the end of the sort order, so with Ctrl held, clicking column 0 in
        // the order 0, 2 makes it 2, 0.
        SetSortMarker(g, next);
        if (HasOption(goSortLocal))
            ApplySortMarkers();
    }
    // Sent whether or not automatic marking is on, and after it, so a listener reads the new
    // marker.
    emit TitleBtnClick(g);
}

// ---------------------------------------------------------------- look

int TDBGridEh::footerHeight() const
{
    return m_footerRows * RowHeight();
}

// Leaves room for the least number of rows as well as titles, footer and scroll bar. With a frame
// of 1, titles of 24, three rows and one footer row of 20 and a scroll bar of 15, that is 2 + 24 +
// 80 + 15 = 121 px, unless the base class asks for more.
QSize TDBGridEh::minimumSizeHint() const
{
    QSize least = TGridTableView::minimumSizeHint();
    const int titles = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
    const int scroll = horizontalScrollBar()->sizeHint().height();
    least.setHeight(qMax(least.height(),
                         2 * frameWidth() + titles + (m_leastRows + m_footerRows) * RowHeight() + scroll));
    return least;
}

void TDBGridEh::SetLeastShownRows(int rows)
{
    rows = qMax(1, rows);
    if (rows == m_leastRows)
        return;
    m_leastRows = rows;
    // Asks the surrounding layout to read minimumSizeHint again; updateGeometries, by contrast,
    // deals with the scroll bars inside the grid.
    updateGeometry();
}

void TDBGridEh::SetFooterRowCount(int rows)
{
    rows = qMax(0, rows);
    if (m_footerRows == rows)
        return;
    m_footerRows = rows;
    updateGeometry();
    // The lists grow but do not shrink, so footer definitions survive when fewer rows are shown
    // for a while.
    for (TColumnEh &c : m_cols)
        if (c.Footers.size() < rows)
            c.Footers.resize(rows);
    SetBottomReserve(footerHeight());
    if (m_frozen)
        m_frozen->SetBottomReserve(footerHeight());
    markFootersDirty();
    placeOverlays();
}

void TDBGridEh::SetFooterColor(const QColor &color)
{
    m_footerColor = color;
    m_footer->update();
}

void TDBGridEh::SetFrozenCols(int count)
{
    count = qMax(0, count);
    if (m_frozenCols == count)
        return;
    // Kept as asked even if fewer columns are visible, so columns shown later can fill up the
    // frozen part.
    m_frozenCols = count;
    syncFrozen();
    m_footer->update();
}

void TDBGridEh::SetOddRowColor(const QColor &color)
{
    m_oddRowColor = color;
    viewport()->update();
    if (m_frozen)
        m_frozen->viewport()->update();
}

void TDBGridEh::SetRowHeight(int pixels)
{
    if (pixels <= 0)
        return;
    // Comes before the reserve is set, because footerHeight() multiplies the footer rows by this
    // very size.
    verticalHeader()->setDefaultSectionSize(pixels);
    if (m_frozen)
        m_frozen->verticalHeader()->setDefaultSectionSize(pixels);
    SetBottomReserve(footerHeight());
    if (m_frozen)
        m_frozen->SetBottomReserve(footerHeight());
    updateGeometry();
    placeOverlays();
}

int TDBGridEh::RowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void TDBGridEh::SetGridFont(const QFont &font)
{
    setFont(font);
    if (m_frozen)
        m_frozen->setFont(font);
    // Raises the row height when the font needs it but does not lower it: a font 20 px high needs
    // 26, so rows of 30 stay as they are.
    const int h = QFontMetrics(font).height() + 6;
    if (RowHeight() < h)
        SetRowHeight(h);
    refreshHeaders();
}

void TDBGridEh::SetCellParamsHook(TCellParamsHook hook)
{
    m_cellHook = std::move(hook);
    viewport()->update();
    if (m_frozen)
        m_frozen->viewport()->update();
}

// ---------------------------------------------------------------- options and editing

void TDBGridEh::SetOptions(TGridOptions options)
{
    m_options = options;
    applySelectionMode();
}

void TDBGridEh::SetOption(TGridOption option, bool on)
{
    SetOptions(on ? (m_options | option) : (m_options & ~option));
}

void TDBGridEh::applySelectionMode()
{
    const auto mode = HasOption(goMultiSelect) ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    const auto behaviour = HasOption(goRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems;
    // Changing the mode leaves an existing selection in place, so several rows could stay selected
    // under single selection. The selection is cleared and the current cell, or its row, is
    // selected again.
    if (mode == QAbstractItemView::SingleSelection && selectionMode() != mode && selectionModel()) {
        const QModelIndex cur = currentIndex();
        selectionModel()->clearSelection();
        if (cur.isValid())
            selectionModel()->select(cur, QItemSelectionModel::Select
                                              | (HasOption(goRowSelect) ? QItemSelectionModel::Rows
                                                                        : QItemSelectionModel::NoUpdate));
    }
    setSelectionMode(mode);
    setSelectionBehavior(behaviour);
    // The selection itself is shared between the views, but mode and behaviour belong to each view
    // and must be set on both.
    if (m_frozen) {
        m_frozen->setSelectionMode(mode);
        m_frozen->setSelectionBehavior(behaviour);
    }
}

// Both halves are needed: the proxy holds the editing state, and the triggers let a key or click
// open an editor in either view.
void TDBGridEh::SetEditing(bool on)
{
    m_proxy->SetEditing(on);
    const auto triggers = on ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked)
                             : QAbstractItemView::NoEditTriggers;
    setEditTriggers(triggers);
    if (m_frozen)
        m_frozen->setEditTriggers(triggers);
}

bool TDBGridEh::Editing() const
{
    return m_proxy->Editing();
}

void TDBGridEh::SetEditCheck(TEditCheck check)
{
    // An empty check is passed on as empty; wrapped in the lambda below it would count as set and
    // then be called.
    if (!check) {
        m_proxy->SetEditCheck({});
        return;
    }
    // The proxy speaks of model columns, while the caller's check expects a grid index, so the
    // column is translated on each call.
    m_proxy->SetEditCheck([this, check](int sourceRow, int column, const QVariant &value) {
        return check(sourceRow, GridColumn(column), value);
    });
}

// ---------------------------------------------------------------- sorting

TSortMarker TDBGridEh::SortMarker(int col) const
{
    return Column(col).SortMarker;
}

// Keeps m_sortOrder in step with the markers: a marked column is listed once, at the end, and an
// unmarked one is not listed. The rows do not move until ApplySortMarkers runs.
void TDBGridEh::SetSortMarker(int col, TSortMarker marker)
{
    if (col < 0 || col >= m_cols.size())
        return;
    m_cols[col].SortMarker = marker;
    m_sortOrder.removeAll(col);
    if (marker != TSortMarker::smNone)
        m_sortOrder << col;
    m_header->viewport()->update();
    if (m_frozenHeader)
        m_frozenHeader->viewport()->update();
}

// Clears the markers alone; the proxy keeps its sort keys, and ClearSort is the call that drops
// both.
void TDBGridEh::ClearSortMarkers()
{
    for (TColumnEh &c : m_cols)
        c.SortMarker = TSortMarker::smNone;
    m_sortOrder.clear();
    m_header->viewport()->update();
    if (m_frozenHeader)
        m_frozenHeader->viewport()->update();
}

// Turns the markers into proxy keys in the order of m_sortOrder, skipping columns not tied to the
// model. With no markers the list is empty, which replaces the earlier keys with none.
void TDBGridEh::ApplySortMarkers()
{
    QVector<TGridProxyModel::TSortKey> keys;
    for (int g : m_sortOrder) {
        const int mc = ModelColumn(g);
        if (mc >= 0 && m_cols[g].SortMarker != TSortMarker::smNone)
            keys.push_back({mc, m_cols[g].SortMarker == TSortMarker::smDown ? Qt::AscendingOrder : Qt::DescendingOrder});
    }
    m_proxy->SetSortKeys(keys);
}

void TDBGridEh::SortByColumn(int col, Qt::SortOrder order)
{
    ClearSortMarkers();
    // An index out of range is ignored here, and since the markers are already cleared, the grid
    // ends up with no sort keys.
    SetSortMarker(col, order == Qt::AscendingOrder ? TSortMarker::smDown : TSortMarker::smUp);
    ApplySortMarkers();
}

void TDBGridEh::ClearSort()
{
    ClearSortMarkers();
    m_proxy->SetSortKeys({});
}

// ---------------------------------------------------------------- filters

void TDBGridEh::SetFilterRowVisible(bool visible)
{
    m_filterRow = visible;
    // The filters act together with the row: hiding it switches them off in the proxy without
    // asking for their texts to be cleared.
    m_proxy->SetTitleFiltersActive(visible);
    refreshHeaders();
}

void TDBGridEh::SetTitleFilter(int col, const QString &expression)
{
    const int mc = ModelColumn(col);
    if (mc >= 0)
        m_proxy->SetTitleFilter(mc, expression);
}

QString TDBGridEh::TitleFilter(int col) const
{
    return m_proxy->TitleFilterText(ModelColumn(col));
}

void TDBGridEh::ClearTitleFilters()
{
    m_proxy->ClearTitleFilters();
}

void TDBGridEh::SetCustomFilter(const QVector<TFilterCondition> &conditions)
{
    m_proxy->SetCustomFilter(conditions);
}

QVector<TFilterCondition> TDBGridEh::CustomFilter() const
{
    return m_proxy->CustomFilter();
}

// The switch is separate from the conditions, and the proxy holds both; the grid keeps no copy.
void TDBGridEh::SetCustomFilterActive(bool on)
{
    m_proxy->SetCustomFilterActive(on);
}

bool TDBGridEh::CustomFilterActive() const
{
    return m_proxy->CustomFilterActive();
}
