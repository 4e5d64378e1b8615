// TDBGridEh: its rows and values, the footers, find and fit, the pop-up's
// actions (copy, cut, delete, select all), export and print.

#include "platform/grid/dbgrideh.h"
#include "platform/shell/typednumber.h"
#include "platform/grid/gridshow.h"

#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridparts.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <algorithm>

// The grid property that carries the user's export right ("exportRefused": true
// refuses copy and every export); the grid pop-up sets it from the window's rights.
static constexpr const char *GridExportRefusedProperty = "exportRefused";

using namespace GridFormat;

namespace {

// Folds only a to z, by subtracting 32: 'b' (98) becomes 'B' (66). Accented letters and other
// scripts come back unchanged and so match only themselves.
inline QChar foldAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? QChar(char16_t(u - 32)) : c;
}

// Compares needle with the stretch of hay that starts at pos. The bounds are the caller's to keep:
// pos + needle.size() must not pass hay.size(), which matches() makes sure of before each call.
bool equalAt(const QString &hay, int pos, const QString &needle, bool caseSensitive)
{
    for (int i = 0; i < needle.size(); ++i) {
        const QChar a = hay[pos + i], b = needle[i];
        if (caseSensitive ? a != b : foldAscii(a) != foldAscii(b))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- rows

int TDBGridEh::RowCount() const
{
    return m_proxy->rowCount();
}

int TDBGridEh::SourceRow(int row) const
{
    // The index below is built on column 0, so a proxy without columns has no row to map and gives
    // -1, like a row out of range.
    if (row < 0 || row >= m_proxy->rowCount() || m_proxy->columnCount() == 0)
        return -1;
    return m_proxy->mapToSource(m_proxy->index(row, 0)).row();
}

int TDBGridEh::ViewRow(int sourceRow) const
{
    if (!m_dataSet || sourceRow < 0 || sourceRow >= m_dataSet->rowCount() || m_dataSet->columnCount() == 0)
        return -1;
    // An invalid index has row -1, so a dataset row that the proxy does not map comes out as -1
    // without a test of its own.
    return m_proxy->mapFromSource(m_dataSet->index(sourceRow, 0)).row();
}

int TDBGridEh::CurrentRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// Keeps the current column while moving to another view row. A row out of range leaves the current
// cell and the selection as they were, which SetCurrentSourceRow() relies on when ViewRow() gives
// it -1.
void TDBGridEh::SetCurrentRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    int mc = currentIndex().isValid() ? currentIndex().column() : -1;
    // With no current cell, or one in a hidden column, the first visible column is taken; if none
    // is visible, model column 0 serves, because an index needs some column.
    if (mc < 0 || m_header->isSectionHidden(mc)) {
        const QVector<int> vis = VisibleColumns();
        mc = vis.isEmpty() ? 0 : ModelColumn(vis.first());
    }
    const QModelIndex idx = m_proxy->index(row, mc);
    // The old selection is replaced, not extended, even in a multi-select grid; Rows widens the
    // new one from the cell to its whole row.
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
    if (HasOption(goRowSelect))
        flags |= QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(idx, flags);
    scrollTo(idx);
}

int TDBGridEh::CurrentSourceRow() const
{
    const QModelIndex i = currentIndex();
    return i.isValid() ? m_proxy->mapToSource(i).row() : -1;
}

void TDBGridEh::SetCurrentSourceRow(int sourceRow)
{
    SetCurrentRow(ViewRow(sourceRow));
}

// Gives view rows in ascending order, each once, though the selection holds one index per cell.
// With nothing selected the current row stands in, so the list is empty only when there is no
// current cell either.
QVector<int> TDBGridEh::SelectedRows() const
{
    QVector<int> rows;
    for (const QModelIndex &i : selectionModel()->selectedIndexes())
        if (!rows.contains(i.row()))
            rows << i.row();
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    return rows;
}

QVariant TDBGridEh::Value(int row, int col) const
{
    // The column and the row are translated separately, from grid column to model column and from
    // view row to dataset row, because RawValue() takes the model's numbering of both.
    const int mc = ModelColumn(col);
    const int src = SourceRow(row);
    if (mc < 0 || src < 0)
        return {};
    return m_proxy->RawValue(mc, src);
}

QString TDBGridEh::DisplayText(int row, int col) const
{
    const TColumnEh &c = Column(col);
    const QVariant v = Value(row, col);
    // Check-box columns are settled first: they show a word, and neither the column's kind nor its
    // display format has a say.
    if (!c.CheckValues.isEmpty())
        return GridShow::CheckWord(v, c.CheckValues);
    return GridFormat::DisplayText(v, ColumnKind(col), GridShow::EffectiveDisplayFormat(*this, col));
}

QString TDBGridEh::CellMark(int row, int col) const
{
    if (col < 0 || col >= ColumnCount() || !Column(col).CheckValues.isEmpty())
        return {};
    return GridShow::StoredValueMark(Column(col).FieldName, Value(row, col));
}

QVariant TDBGridEh::CurrentValue(const QString &field) const
{
    const int mc = m_proxy->FieldColumn(field);
    const int src = CurrentSourceRow();
    if (mc < 0 || src < 0)
        return {};
    return m_proxy->RawValue(mc, src);
}

// ---------------------------------------------------------------- footers

void TDBGridEh::markFootersDirty()
{
    // Nothing is summed here. The flag makes the next FooterValue() of a sum or average recompute,
    // so several changes in a row cost one computation.
    m_footerDirty = true;
    if (m_footerRows > 0 && m_footer)
        m_footer->update();
    emit FootersChanged();
}

void TDBGridEh::computeFooters() const
{
    // Both tables start afresh with invalid values and zero counts, so a footer cell skipped below
    // reads as empty with nothing left out.
    m_footerValues = QVector<QVector<QVariant>>(m_footerRows, QVector<QVariant>(m_cols.size()));
    m_footerLeftOut = QVector<QVector<int>>(m_footerRows, QVector<int>(m_cols.size()));
    QVector<int> rows;
    bool haveRows = false;
    for (int r = 0; r < m_footerRows; ++r) {
        for (int g = 0; g < m_cols.size(); ++g) {
            const TColumnFooter f = m_cols[g].Footer(r);
            if (f.ValueType != TFooterValueType::fvtSum && f.ValueType != TFooterValueType::fvtAvg)
                continue;
            // A footer may sum another field than the one it stands under; only an empty name
            // means its own column.
            const int mc = f.FieldName.isEmpty() ? ModelColumn(g) : m_proxy->FieldColumn(f.FieldName);
            if (mc < 0)
                continue;
            // The row list is fetched for the first footer that needs it and shared by the others.
            // The separate flag keeps an empty list from being fetched again.
            if (!haveRows) {
                rows = m_proxy->VisibleSourceRows();
                haveRows = true;
            }
            double sum = 0;
            int n = 0;
            int leftOut = 0;
            for (int src : rows) {
                // Only what the one number reader reads as a number counts: an
                // empty cell is nothing, and a value that is no number is left
                // out (never counted as 0), and counted as left out.
                double d = 0;
                if (m_proxy->IsNull(mc, src))
                    continue;
                switch (TypedNumber::Read(m_proxy->RawValue(mc, src), d)) {
                case TypedNumber::TRead::Number:
                    sum += d;
                    ++n;
                    break;
                case TypedNumber::TRead::NotANumber:
                    ++leftOut;
                    break;
                case TypedNumber::TRead::Empty:
                    break;
                }
            }
            // Cells holding 10, nothing, a text that is no number, and 20 give sum 30, n 2 and
            // leftOut 1, so the average is 15. With no numbers a sum is 0, while an average stays
            // invalid and the division by zero is avoided.
            m_footerLeftOut[r][g] = leftOut;
            if (f.ValueType == TFooterValueType::fvtSum)
                m_footerValues[r][g] = sum;
            else if (n > 0)
                m_footerValues[r][g] = sum / n;
        }
    }
    m_footerDirty = false;
}

// Static text, counts and field values are read afresh at each call; only sums and averages come
// from the tables computeFooters() fills.
QVariant TDBGridEh::FooterValue(int col, int footerRow) const
{
    if (col < 0 || col >= m_cols.size() || footerRow < 0 || footerRow >= m_footerRows)
        return {};
    const TColumnFooter f = m_cols[col].Footer(footerRow);
    switch (f.ValueType) {
    case TFooterValueType::fvtNon:
        return {};
    case TFooterValueType::fvtStaticText:
        return f.Value;
    case TFooterValueType::fvtCount:
        // Counts the proxy's rows, not the dataset's, so rows filtered out are not counted.
        return RowCount();
    case TFooterValueType::fvtFieldValue:
        return CurrentValue(f.FieldName.isEmpty() ? m_cols[col].FieldName : f.FieldName);
    case TFooterValueType::fvtSum:
    case TFooterValueType::fvtAvg:
        // A sum of unit prices means nothing: their footers stay empty.
        if (GridShow::FieldNumberFormat(f.FieldName.isEmpty() ? m_cols[col].FieldName : f.FieldName).UnitPrice)
            return {};
        // The size test also catches a changed number of footer rows when the flag was not set, so
        // that the row index below stays within the table.
        if (m_footerDirty || m_footerValues.size() != m_footerRows)
            computeFooters();
        return m_footerValues[footerRow].value(col);
    }
    return {};
}

QString TDBGridEh::FooterText(int col, int footerRow) const
{
    const QVariant v = FooterValue(col, footerRow);
    if (!v.isValid())
        return QString();
    const TColumnFooter f = m_cols[col].Footer(footerRow);
    // The footer's own format wins. Next, if the footer names a field and its column has no
    // format, that field's rule applies, so an amount summed under a text column gets the amount's
    // decimals. Otherwise the column's effective format is used.
    const QString fmt = !f.DisplayFormat.isEmpty() ? f.DisplayFormat
                        : !f.FieldName.isEmpty() && m_cols[col].DisplayFormat.isEmpty()
                            ? GridShow::FieldNumberFormat(f.FieldName).Format
                            : GridShow::EffectiveDisplayFormat(*this, col);
    switch (f.ValueType) {
    case TFooterValueType::fvtStaticText:
        return v.toString();
    case TFooterValueType::fvtCount:
        return QString::number(v.toInt());
    case TFooterValueType::fvtSum:
    case TFooterValueType::fvtAvg: {
        const QString text = FormatFloat(fmt, TypedNumber::OfStored(v));
        // This count belongs to the sum just read, because FooterValue() above has already
        // refreshed both tables. With one value left out, the note after the number reads "（不含 1
        // 行）".
        const int leftOut = m_footerLeftOut.value(footerRow).value(col);
        return leftOut > 0 ? text + QStringLiteral("（不含 %1 行）").arg(leftOut) : text;
    }
    case TFooterValueType::fvtFieldValue: {
        // The kind is that of the field shown, which may differ from the kind of the column above
        // the footer.
        const int mc = m_proxy->FieldColumn(f.FieldName.isEmpty() ? m_cols[col].FieldName : f.FieldName);
        return GridFormat::DisplayText(v, m_proxy->ColumnKind(mc), fmt);
    }
    default:
        return QString();
    }
}

QString TDBGridEh::FooterMark(int col, int footerRow) const
{
    if (!FooterValue(col, footerRow).isValid())   // (the footers computed)
        return {};
    const int leftOut = m_footerLeftOut.value(footerRow).value(col);
    if (leftOut == 0)
        return {};
    return QStringLiteral("合计没有计入 %1 行：它们保存的值不是有效的数字（标为红色），请改正。").arg(leftOut);
}

// ---------------------------------------------------------------- find and fit

bool TDBGridEh::matches(const QString &cell, const TFindOptions &opt) const
{
    const QString &n = opt.Text;
    switch (opt.Match) {
    case TFindMatch::Whole:
        // The length is compared first, as equalAt() does not check it.
        return cell.size() == n.size() && equalAt(cell, 0, n, opt.CaseSensitive);
    case TFindMatch::FromBeginning:
        return cell.size() >= n.size() && equalAt(cell, 0, n, opt.CaseSensitive);
    case TFindMatch::Partial:
        // Tries each start that leaves room for the whole text: 2 letters in a cell of 5 are tried
        // at 0 to 3. A text longer than the cell has no start and does not match.
        for (int i = 0; i + n.size() <= cell.size(); ++i)
            if (equalAt(cell, i, n, opt.CaseSensitive))
                return true;
        return false;
    }
    return false;
}

// Returns the first matching view row from StartRow on, that row included, or -1. The search stops
// at the end of the rows without wrapping round, and compares the proxy's Text(), not
// DisplayText().
int TDBGridEh::FindRow(const TFindOptions &opt) const
{
    if (opt.Text.isEmpty())
        return -1;
    QVector<int> cols;
    if (opt.Column >= 0) {
        if (ModelColumn(opt.Column) >= 0)
            cols << ModelColumn(opt.Column);
    } else {
        for (int g : VisibleColumns())
            cols << ModelColumn(g);
    }
    if (cols.isEmpty())
        return -1;
    const int n = RowCount();
    const int step = opt.Backward ? -1 : 1;
    // Both ends are tested in either direction, so a StartRow just past the first or last row, as
    // FindNext() may pass, ends the search at once.
    for (int r = opt.StartRow; r >= 0 && r < n; r += step) {
        const int src = SourceRow(r);
        for (int mc : cols)
            if (matches(m_proxy->Text(mc, src), opt))
                return r;
    }
    return -1;
}

bool TDBGridEh::FindNext(const TFindOptions &opt)
{
    TFindOptions o = opt;
    const int cur = CurrentRow();
    // The StartRow passed in is replaced, so the current row is not found again. From row 4 the
    // search starts at 5, or at 3 backward; with no current row it starts at 0, or at the last row
    // backward.
    o.StartRow = opt.Backward ? (cur < 0 ? RowCount() - 1 : cur - 1) : cur + 1;
    const int r = FindRow(o);
    if (r < 0)
        return false;
    SetCurrentRow(r);
    return true;
}

void TDBGridEh::AutoFitColumns()
{
    for (int g : VisibleColumns())
        AutoFitColumn(g);
}

void TDBGridEh::FitColumnsToContent()
{
    const QFontMetrics fm(font());
    // Measures at most the first 200 rows, which bounds the work on a large dataset; a wider text
    // further down does not count.
    const int rows = qMin(RowCount(), 200);
    for (int g : VisibleColumns()) {
        const int mc = ModelColumn(g);
        if (mc < 0)
            continue;
        int w = m_header->sectionSizeHint(mc);
        for (int r = 0; r < rows; ++r)
            w = qMax(w, fm.horizontalAdvance(DisplayText(r, g)) + 12);
        // The cap applies to the title as well: a text 500 pixels wide asks for 512 with its
        // margin and gets 400.
        m_header->resizeSection(mc, qMin(w, 400));
    }
}

void TDBGridEh::AutoFitColumn(int col)
{
    const int mc = ModelColumn(col);
    if (mc < 0)
        return;
    // The widest of the title and the rows in sight.
    int w = m_header->sectionSizeHint(mc);
    const int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first >= 0) {
        // rowAt() gives -1 below the last row, so when the rows end above the bottom of the
        // viewport, measuring runs to the last row. This fit has no upper limit, unlike
        // FitColumnsToContent().
        if (last < 0)
            last = RowCount() - 1;
        const QFontMetrics fm(font());
        for (int r = first; r <= last; ++r)
            w = qMax(w, fm.horizontalAdvance(DisplayText(r, col)) + 10);
    }
    m_header->resizeSection(mc, w);
}

// ---------------------------------------------------------------- pop-up actions

bool TDBGridEh::CanCopy() const
{
    // Without the user's export right (set by the grid's pop-up from the window's
    // rights) the grid copies nothing, whatever key or menu asks.
    return !property(GridExportRefusedProperty).toBool() && (m_allowedActions & geaCopy) && RowCount() > 0;
}

bool TDBGridEh::CanDelete() const
{
    // The grid removes no rows itself, so without a handler from the window there is nothing to
    // delete with, whatever the allowed actions say.
    return (m_allowedActions & geaDelete) && m_deleteHandler && RowCount() > 0 && !SelectedRows().isEmpty();
}

bool TDBGridEh::CanCut() const
{
    // Cutting is a copy followed by a delete, so its own flag is not enough: a refused export
    // right or a missing delete handler rules it out too.
    return (m_allowedActions & geaCut) && CanCopy() && CanDelete();
}

bool TDBGridEh::CanSelectAll() const
{
    return (m_allowedActions & geaSelectAll) && MultiSelect() && RowCount() > 0;
}

// Copies the block spanned by the selected rows and columns, not just the selected cells: with row
// 1 of column A and row 2 of column B selected, four cells are copied.
void TDBGridEh::CopyToClipboard() const
{
    if (!CanCopy())
        return;
    QModelIndexList sel = selectionModel()->selectedIndexes();
    if (sel.isEmpty() && currentIndex().isValid())
        sel << currentIndex();
    QVector<int> rows;
    QVector<int> modelCols;
    for (const QModelIndex &i : sel) {
        if (!rows.contains(i.row()))
            rows << i.row();
        if (!modelCols.contains(i.column()))
            modelCols << i.column();
    }
    std::sort(rows.begin(), rows.end());
    QVector<int> cols;
    // Going through VisibleColumns() puts the columns in its order, not the order of selection,
    // and drops hidden ones that a whole-row selection includes.
    for (int g : VisibleColumns())
        if (modelCols.contains(ModelColumn(g)))
            cols << g;
    QStringList lines;
    for (int r : rows) {
        QStringList cells;
        for (int g : cols)
            cells << DisplayText(r, g);
        lines << cells.join(u'\t');
    }
    QApplication::clipboard()->setText(lines.join(u'\n'));
}

bool TDBGridEh::CutToClipboard()
{
    if (!CanCut())
        return false;
    // The copy must come first, while the rows still exist. The result is the delete handler's, so
    // the text stays on the clipboard even if the handler returns false.
    CopyToClipboard();
    return DeleteSelection();
}

bool TDBGridEh::DeleteSelection()
{
    if (!CanDelete())
        return false;
    // The handler gets dataset rows, all mapped before it is called, since view rows may shift
    // once rows go. They follow the view's order, so in a sorted grid the numbers need not ascend.
    QVector<int> src;
    for (int r : SelectedRows())
        src << SourceRow(r);
    return m_deleteHandler(src);
}

void TDBGridEh::SelectAllRows()
{
    if (CanSelectAll())
        selectAll();
}

void TDBGridEh::keyPressEvent(QKeyEvent *event)
{
    // The key is accepted even when CanCopy() refuses, so that the base class does not get it and
    // cannot copy on its own.
    if (event == QKeySequence::Copy) {
        CopyToClipboard();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        SelectAllRows();
        event->accept();
        return;
    }
    TGridTableView::keyPressEvent(event);
}

// ---------------------------------------------------------------- export and print

bool TDBGridEh::ExportToFile(const QString &fileName, TExportFormat format, bool selectionOnly, QString *error) const
{
    QString err;
    const bool ok = ExportGrid(*this, fileName, format, selectionOnly, err);
    // A caller may pass null for error. Otherwise it is written on success too, replacing whatever
    // it held.
    if (error)
        *error = err;
    return ok;
}

TPrintDBGridEh *TDBGridEh::GridPrinter()
{
    // Made at the first call and then reused, so later callers get the same printer object.
    if (!m_printer)
        m_printer = new TPrintDBGridEh(this);
    return m_printer;
}
