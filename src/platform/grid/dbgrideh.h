#pragma once
// TDBGridEh: the data grid of every window. A table view over any item model
// (the window's dataset, whose horizontal header data gives the field names),
// with columns described by the window (TColumnEh), a title filter row, footer
// rows with totals over the rows shown, title-click sorting with markers,
// frozen leading columns, an odd-row colour, multi-selection, find, a custom
// filter, export, print, and its layout kept in config.Ini.
//
// Column numbers in this interface are grid columns: positions in the list
// the window gave to SetColumns (or, without such a list, the dataset's
// fields in order). Row numbers are rows as shown (after filtering and
// sorting) unless a name says "source row" (a row of the dataset).
// The grid is read-only unless the window switches editing on.

#include "platform/grid/gridfilter.h"
#include "platform/grid/gridtypes.h"

#include <QAbstractItemDelegate>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <functional>

class TGridProxyModel;
class TGridHeader;
class TGridFooter;
class TGridDelegate;
class TPrintDBGridEh;

// A table view whose bottom strip may be covered (by the footer): the rows under
// it can still be scrolled into sight.
class TGridTableView : public QTableView {
    Q_OBJECT
public:
    explicit TGridTableView(QWidget *parent = nullptr);
    void SetBottomReserve(int pixels);
    int BottomReserve() const { return m_bottomReserve; }
    void RefreshGeometry() { updateGeometries(); }
    // Takes its vertical scroll range from another view (the part of a grid that scrolls with it).
    void SetRangeSource(TGridTableView *source) { m_rangeSource = source; }
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void updateGeometries() override;
    virtual void geometryUpdated() {}

private:
    int m_bottomReserve = 0;
    QPointer<TGridTableView> m_rangeSource;
};

class TDBGridEh : public TGridTableView {
    Q_OBJECT
public:
    explicit TDBGridEh(QWidget *parent = nullptr);
    ~TDBGridEh() override;

    // A grid never lays out smaller than its titles, footer rows and five
    // rows (a window too low for that scrolls or is cut elsewhere, never the
    // grid); a window whose grid holds a few rows (a short list beside a form)
    // may let it lay out with fewer.
    static constexpr int LeastShownRows = 5;
    QSize minimumSizeHint() const override;
    void SetLeastShownRows(int rows);
    int LeastRows() const { return m_leastRows; }

    // ---------------------------------------------------------------- data
    void SetDataSet(QAbstractItemModel *dataSet);
    QAbstractItemModel *DataSet() const;
    TGridProxyModel *Proxy() const { return m_proxy; }
    // Same as SetDataSet: the view always shows the grid's own proxy.
    void setModel(QAbstractItemModel *model) override;

    // ---------------------------------------------------------------- columns
    // The columns shown, in this order. Fields of the dataset without a column
    // are not shown. An empty list shows every field under its name.
    void SetColumns(const QVector<TColumnEh> &columns);
    int ColumnCount() const { return int(m_cols.size()); }
    const TColumnEh &Column(int col) const;
    int ColumnByField(const QString &field) const;   // exact name first, then any case; -1
    int ModelColumn(int col) const;                  // the dataset column; -1 when absent
    int GridColumn(int modelColumn) const;           // -1 when the field has no column
    QVector<int> ColumnOrder() const;                // every column, in display order
    QVector<int> VisibleColumns() const;             // shown columns, in display order
    void MoveColumn(int col, int position);          // position among all columns
    // The user's own choice: kept in the layout store.
    void SetColumnVisible(int col, bool visible);
    // A column the user's rights keep from view (a price, an amount): not
    // shown, exported or printed whatever the user chose, and that choice
    // (TColumnEh::Visible) stays as it was, so the layout store never keeps
    // what one user's rights hid for the next user of the program's folder.
    // Withheld by field name: a new SetColumns keeps it.
    void SetColumnWithheld(int col, bool withheld);
    bool ColumnWithheld(int col) const;
    // Shown: the user's choice and no right withholding it.
    bool ColumnShown(int col) const;
    void SetColumnWidth(int col, int width);
    int ColumnWidth(int col) const;
    void SetColumnTitle(int col, const QString &title);
    void SetColumnReadOnly(int col, bool readOnly);
    void SetColumnDisplayFormat(int col, const QString &format);
    void SetColumnAlignment(int col, Qt::Alignment alignment);
    void SetColumnKind(int col, TColumnKind kind);
    TColumnKind ColumnKind(int col) const;           // effective kind (never Auto)
    void SetColumnFooter(int col, const TColumnFooter &footer, int footerRow = 0);
    // Replaces one column's description (its place and sort marker stay).
    void UpdateColumn(int col, const TColumnEh &column);

    // ---------------------------------------------------------------- look
    void SetFooterRowCount(int rows);
    int FooterRowCount() const { return m_footerRows; }
    void SetFooterColor(const QColor &color);
    QColor FooterColor() const { return m_footerColor; }
    void SetFrozenCols(int count);   // leading shown columns that stay when scrolling sideways
    int FrozenCols() const { return m_frozenCols; }
    void SetOddRowColor(const QColor &color);   // rows 1, 3, 5, ...; invalid colour: none
    QColor OddRowColor() const { return m_oddRowColor; }
    void SetRowHeight(int pixels);
    int RowHeight() const;
    void SetGridFont(const QFont &font);
    using TCellParamsHook = std::function<void(int sourceRow, int col, TCellParams &params)>;
    void SetCellParamsHook(TCellParamsHook hook);

    // ---------------------------------------------------------------- options, editing, actions
    void SetOptions(TGridOptions options);
    TGridOptions Options() const { return m_options; }
    void SetOption(TGridOption option, bool on);
    bool HasOption(TGridOption option) const { return (m_options & option) != 0; }
    void SetMultiSelect(bool on) { SetOption(goMultiSelect, on); }
    bool MultiSelect() const { return HasOption(goMultiSelect); }
    // Editing of lines (the dataset must accept edits too). Read-only columns stay so.
    void SetEditing(bool on);
    bool Editing() const;
    // Asked before an edited value is written; false refuses it.
    using TEditCheck = std::function<bool(int sourceRow, int col, const QVariant &value)>;
    void SetEditCheck(TEditCheck check);
    void SetAllowedActions(TGridEditActions actions) { m_allowedActions = actions; }
    TGridEditActions AllowedActions() const { return m_allowedActions; }
    // Deletes and cuts go through the window: it checks, logs and removes the rows.
    using TDeleteRowsHandler = std::function<bool(const QVector<int> &sourceRows)>;
    void SetDeleteRowsHandler(TDeleteRowsHandler handler) { m_deleteHandler = std::move(handler); }

    // ---------------------------------------------------------------- sorting
    TSortMarker SortMarker(int col) const;
    void SetSortMarker(int col, TSortMarker marker);
    void ClearSortMarkers();
    // Sorts the rows by the marked columns, in the order they were marked.
    void ApplySortMarkers();
    // Sorts by one column and sets its marker (down ascending, up descending).
    void SortByColumn(int col, Qt::SortOrder order);
    // Back to the dataset's own order; markers cleared.
    void ClearSort();

    // ---------------------------------------------------------------- filters
    // The title filter row filters while it is shown.
    void SetFilterRowVisible(bool visible);
    bool FilterRowVisible() const { return m_filterRow; }
    void SetTitleFilter(int col, const QString &expression);
    QString TitleFilter(int col) const;
    void ClearTitleFilters();
    void SetCustomFilter(const QVector<TFilterCondition> &conditions);
    QVector<TFilterCondition> CustomFilter() const;
    void SetCustomFilterActive(bool on);
    bool CustomFilterActive() const;

    // ---------------------------------------------------------------- rows
    int RowCount() const;
    int SourceRow(int row) const;         // -1 when out of range
    int ViewRow(int sourceRow) const;     // -1 when the row is filtered out
    int CurrentRow() const;
    void SetCurrentRow(int row);
    int CurrentSourceRow() const;
    void SetCurrentSourceRow(int sourceRow);
    // Rows holding a selected cell, ascending; the current row when none is selected.
    QVector<int> SelectedRows() const;
    QVariant Value(int row, int col) const;
    QString DisplayText(int row, int col) const;
    // Why a cell is marked: its stored value is not what its column holds
    // (GridShow::StoredValueMark); empty when it is not.
    QString CellMark(int row, int col) const;
    // The open editor of a cell holding a text that is no date or no number
    // (marked, gridedit.cpp), or null: typing goes on there until it is mended.
    QWidget *RefusedCellEditor() const;
    QVariant CurrentValue(const QString &field) const;

    // ---------------------------------------------------------------- footers
    // A sum's or an average's text says how many rows it leaves out: rows
    // whose value is no number (an older row's text, NaN, an infinity) are
    // not counted, «1,234.00（不含 1 行）».
    QString FooterText(int col, int footerRow = 0) const;
    QVariant FooterValue(int col, int footerRow = 0) const;
    // Why a sum or an average leaves rows out (the words as the footer's tip,
    // the footer drawn as a marked cell); empty when it counts every row.
    QString FooterMark(int col, int footerRow = 0) const;

    // ---------------------------------------------------------------- find and fit
    // The first row matching from opt.StartRow (or backward from it); -1 when none.
    int FindRow(const TFindOptions &opt) const;
    // Moves to the next match after (or before) the current row; false: the row stays.
    bool FindNext(const TFindOptions &opt);
    void AutoFitColumns();
    // Sizes each shown column to its title and the first rows' texts (not
    // only the rows in sight), at most 400 pixels wide.
    void FitColumnsToContent();
    // Fits the columns to their content once, when the grid first shows rows,
    // unless the user's own column layout is stored.
    void SetFitColumnsOnFirstData(bool on);
    bool HasStoredLayout() const;
    void AutoFitColumn(int col);

    // ---------------------------------------------------------------- pop-up actions
    bool CanCopy() const;
    bool CanCut() const;
    bool CanDelete() const;
    bool CanSelectAll() const;
    void CopyToClipboard() const;
    bool CutToClipboard();
    bool DeleteSelection();
    void SelectAllRows();

    // ---------------------------------------------------------------- export and print
    // Writes the shown columns of every row shown (or of the selected rows). The
    // file appears complete or not at all; on failure error says why.
    bool ExportToFile(const QString &fileName, TExportFormat format, bool selectionOnly,
                      QString *error = nullptr) const;
    TPrintDBGridEh *GridPrinter();

    // ---------------------------------------------------------------- layout store
    // Keeps the layout in config.Ini, restored at once and written back when
    // the grid is destroyed. A layout is its user's own: the section
    // "<windowName>.<grid's objectName>@<user's code>" (the code as
    // LayoutOwner gives it when the storage is set, percent-encoded), or
    // "<windowName>.<grid's objectName>" with no user logged in. A user
    // without a layout of her own starts from the section without a user (a
    // layout of the program's folder kept before layouts were per user), all
    // but its hidden columns: which of them she hid herself it cannot say.
    void SetLayoutStorage(const QString &windowName, TGridStoredProps props = spAllProps);
    QString LayoutSection() const;
    // Who the layouts belong to: the code of the user logged in (set once by
    // the program's login state; none: no user).
    static void SetLayoutOwner(std::function<QString()> owner);
    static QString LayoutOwner();
    TGridStoredProps StoredProps() const { return m_storedProps; }
    bool SaveLayout(QString *error = nullptr) const;
    void RestoreLayout();

    // Title geometry used by the header and the printer.
    QString ColumnGroup(int col) const;       // upper title of a grouped column, or empty
    QStringList ColumnTitleLines(int col) const;
    // The title on one line, as a clerk reads it in a list of columns: the
    // upper title, then the title's lines, with blanks between ("生产数量 单位PCS").
    QString ColumnReadTitle(int col) const;
    // The column's name as a refusal says it: an upper title over this column
    // alone names it (the lines under it say its unit: «生产数量» over
    // «单位PCS»); otherwise the title as read (ColumnReadTitle).
    QString ColumnCaption(int col) const;
    // While lines are edited, the words a key typed into the current cell is
    // refused with when the cell takes no typing (a value the program fills:
    // «金额 不能在这里输入。»); empty otherwise. Asked by the application's
    // filter of typed keys (platform/shell/typedkeys.h).
    Q_INVOKABLE QString KeyRefusal() const;

signals:
    void TitleBtnClick(int col);
    void CurrentRowChanged(int sourceRow);
    void RowDoubleClicked(int sourceRow);
    void FootersChanged();
    void FiltersChanged();

protected:
    void geometryUpdated() override;
    void keyPressEvent(QKeyEvent *event) override;
    // A cell whose editor holds a text that is no date or no number stays
    // open (gridedit.cpp): nothing closes it but Esc (or the text mended),
    // and a click on another cell leaves the focus in it.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    // ... and the grid given the focus hands it to that editor.
    void focusInEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TGridHeader;
    friend class TGridFooter;
    friend class TGridDelegate;

    void onModelShapeChanged();
    void resolveColumns();
    void applyColumnsToViews();
    void syncFrozen();
    TGridTableView *frozenView();   // made and attached on first use
    void placeOverlays();
    int frozenWidth() const;
    QVector<int> frozenColumns() const;
    void onSectionMoved();
    void onSectionResized(int logical, int oldSize, int newSize);
    void onTitleClicked(int logical);
    void applySelectionMode();
    void markFootersDirty();
    void computeFooters() const;
    void refreshHeaders();
    int footerHeight() const;
    bool matches(const QString &cell, const TFindOptions &opt) const;

    TGridProxyModel *m_proxy = nullptr;
    TGridHeader *m_header = nullptr;
    TGridTableView *m_frozen = nullptr;
    TGridHeader *m_frozenHeader = nullptr;
    TGridFooter *m_footer = nullptr;
    TGridDelegate *m_delegate = nullptr;
    QPointer<QAbstractItemModel> m_dataSet;

    QVector<TColumnEh> m_cols;
    QVector<int> m_modelCol;          // per grid column
    QVector<int> m_order;             // grid columns in display order
    QVector<int> m_sortOrder;         // grid columns in the order their markers were set
    bool m_autoColumns = true;
    bool m_syncing = false;

    int m_footerRows = 0;
    int m_leastRows = LeastShownRows;
    QColor m_footerColor;
    int m_frozenCols = 0;
    QColor m_oddRowColor;
    bool m_filterRow = false;
    TGridOptions m_options = goAutoSortMarking | goSortLocal;
    TGridEditActions m_allowedActions = geaCopy | geaSelectAll;
    TDeleteRowsHandler m_deleteHandler;
    TCellParamsHook m_cellHook;

    mutable bool m_footerDirty = true;
    mutable QVector<QVector<QVariant>> m_footerValues;   // [footer row][grid column]
    mutable QVector<QVector<int>> m_footerLeftOut;       // rows holding no number, [footer row][grid column]

    QString m_layoutWindow;
    QString m_layoutUser;             // whose layout (LayoutOwner when the storage was set)
    QSet<QString> m_withheld;         // fields the user's rights keep from view
    bool m_fitOnFirstData = false;
    bool m_fittedOnce = false;
    void maybeFitFirstData();
    // A column keeps the width the clerk gave it (dragged, and so kept by the
    // layout store); any other, a stored width too, grows to its widest value
    // shown when rows come.
    QSet<QString> m_keptWidths;
    bool m_fitPending = false;
    void scheduleFitShownValues();
    void fitShownValues();
    TGridStoredProps m_storedProps = spAllProps;
    TPrintDBGridEh *m_printer = nullptr;
};
