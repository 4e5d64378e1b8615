#pragma once
// TGridProxyModel: what a TDBGridEh shows of its dataset. It filters rows by
// the title filter row and by the custom filter, sorts by one or more columns
// and answers the values footers and filter lists need.
//
// The cell values it compares are read once per column into plain arrays
// (numbers, date keys, texts, collation keys) and kept until the dataset
// changes, so filtering, sorting and totals over large datasets read no model
// data per comparison and allocate nothing per row.
//
// With nothing sorted and no filter acting the view sees the dataset's rows
// as they are (row r of the view is row r of the dataset): no row is mapped.
// The first sort or filter puts a sorting and filtering proxy between them
// (TGridSorter, over this model's own caches); when sorts and filters are all
// cleared it is taken out again. Either switch is one layout change that
// carries the persistent indexes (the selection, the current cell) with their
// dataset rows.

#include "platform/grid/gridfilter.h"
#include "platform/grid/gridtypes.h"

#include <QCollatorSortKey>
#include <QRegularExpression>
#include <QAbstractProxyModel>
#include <QIdentityProxyModel>
#include <QPersistentModelIndex>
#include <functional>
#include <optional>
#include <vector>

class TGridSorter;

class TGridProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit TGridProxyModel(QObject *parent = nullptr);
    ~TGridProxyModel() override;

    void setSourceModel(QAbstractItemModel *model) override;

    // --- the rows as shown (a flat table) ---
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &idx) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Whether the sorting and filtering proxy is in (something sorted or filtered).
    bool Mapping() const { return m_mapping; }

    // --- columns (source column numbers) ---
    // Auto detects the kind from the values; the effective kind is never Auto.
    void SetColumnKind(int column, TColumnKind kind);
    TColumnKind ColumnKind(int column) const;
    // The source column of a field name (compared without regard to case); -1 when absent.
    int FieldColumn(const QString &field) const;
    QString FieldName(int column) const;

    // --- cell values of source rows (cached) ---
    QVariant RawValue(int column, int sourceRow) const;
    bool IsNull(int column, int sourceRow) const;
    double Number(int column, int sourceRow) const;       // 0 when not a number
    qint64 DateKey(int column, int sourceRow) const;      // 0 when not a date
    const QString &Text(int column, int sourceRow) const; // the plain text

    // --- title filter row ---
    // A typed expression: optional leading operator (= <> > >= < <=) and a value.
    // Without operator numbers and dates must be equal, texts contain the value
    // (either case); '*' and '?' make a text a pattern matched as a whole.
    void SetTitleFilter(int column, const QString &expression);
    // A value chosen from the column's drop-down list: rows holding exactly that value.
    void SetTitleFilterValue(int column, const QVariant &value, const QString &shownText);
    QString TitleFilterText(int column) const;
    bool HasTitleFilters() const;
    void ClearTitleFilters();
    void SetTitleFiltersActive(bool on);
    bool TitleFiltersActive() const { return m_titleActive; }

    // --- custom filter ---
    void SetCustomFilter(const QVector<TFilterCondition> &conditions);
    const QVector<TFilterCondition> &CustomFilter() const { return m_custom; }
    void SetCustomFilterActive(bool on);
    bool CustomFilterActive() const { return m_customActive; }
    // Whether a source row satisfies a list of conditions (taken left to right).
    bool ConditionsAccept(const QVector<TFilterCondition> &conditions, int sourceRow) const;

    // --- sorting by several columns ---
    struct TSortKey {
        int Column = -1;
        Qt::SortOrder Order = Qt::AscendingOrder;
        bool operator==(const TSortKey &) const = default;
    };
    void SetSortKeys(const QVector<TSortKey> &keys);
    const QVector<TSortKey> &SortKeys() const { return m_sortKeys; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // --- rows shown ---
    QVector<int> VisibleSourceRows() const;
    // The distinct non-empty values of a column, sorted, among the rows that pass
    // every filter except the column's own title filter.
    QVector<QVariant> DistinctValues(int column) const;

    // --- editing ---
    void SetEditing(bool on);
    bool Editing() const { return m_editing; }
    void SetColumnReadOnly(int column, bool readOnly);
    using TEditCheck = std::function<bool(int sourceRow, int column, const QVariant &value)>;
    void SetEditCheck(TEditCheck check) { m_editCheck = std::move(check); }
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void FiltersChanged();

private:
    friend class TGridSorter;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const;

    // The row source: the dataset, or the sorter over it (gridproxyrows.cpp).
    QAbstractItemModel *rowSource() const;
    bool mappingWanted() const;
    void setMapping(bool on);
    void followRowSource(QAbstractItemModel *m, bool sorter);
    void rowSourceLayoutAboutToChange(QAbstractItemModel::LayoutChangeHint hint);
    void rowSourceLayoutChanged(QAbstractItemModel::LayoutChangeHint hint);

    struct TColumnCache {
        int rows = -1;
        bool kindKnown = false;
        TColumnKind kind = TColumnKind::Text;
        bool hasNull = false, hasNum = false, hasDate = false, hasText = false, hasKeys = false;
        std::vector<uint8_t> null;
        std::vector<double> num;
        std::vector<qint64> date;
        std::vector<QString> text;
        std::vector<QCollatorSortKey> keys;
    };
    enum class TMode { Number, Date, DateTime, Bool, Text };
    struct TTitlePredicate {
        int column = -1;
        enum Kind { Compare, Contains, Pattern, ExactText, Empty } kind = Contains;
        TMode mode = TMode::Text;
        int op = 0;              // 0 = <> > >= < <= as in the custom filter
        double num = 0;
        qint64 date = 0;
        bool dateOnly = false;
        QString text;
        QRegularExpression rx;
    };
    struct TCompiledCondition {
        bool Or = false;
        int column = -1;
        int op = 0;
        TMode mode = TMode::Text;
        double num = 0;
        qint64 date = 0;
        bool truth = true;
        QString value;
        bool valueEmpty = true;
    };

    TColumnCache &cache(int column) const;
    void ensureRows(TColumnCache &c) const;
    void ensureKind(int column) const;
    void ensureNull(int column) const;
    void ensureNum(int column) const;
    void ensureDate(int column) const;
    void ensureText(int column) const;
    void ensureKeys(int column) const;
    void ensureCompiled() const;
    void warmTitle(const TTitlePredicate &p) const;
    void warmCondition(const TCompiledCondition &c) const;
    void clearCaches();
    void updateRows(int firstRow, int lastRow, int firstCol, int lastCol);

    TTitlePredicate compileTitle(int column) const;
    TCompiledCondition compileCondition(const TFilterCondition &c) const;
    bool testTitle(const TTitlePredicate &p, int row) const;
    bool testCondition(const TCompiledCondition &c, int row) const;
    bool evaluate(const std::vector<TCompiledCondition> &conds, int row) const;
    bool acceptsExcept(int row, int exceptColumn) const;
    int compareCells(int column, int a, int b) const;
    void prepareSortColumn(int column) const;
    void ensureSortReady(int fallbackColumn) const;
    int sourceRows() const;
    void applySort();
    void refilter();

    QVector<TColumnKind> m_kinds;             // set by the window (Auto = detect)
    mutable std::vector<TColumnCache> m_cache;
    QVector<QMetaObject::Connection> m_sourceConnections;
    // The dataset's rows passed on as they are, to this model while nothing is
    // mapped and to the sorter while it is in: followed from the moment the
    // dataset is set, so that both see the dataset's changes in the place the
    // grid took among its listeners, before anything connected later.
    QIdentityProxyModel *m_relay = nullptr;
    TGridSorter *m_sorter = nullptr;
    bool m_mapping = false;
    bool m_settingSource = false;                  // the relay or the sorter given a source: said as one change
    QModelIndexList m_layoutFrom;                  // persistent indexes across a row source's layout change
    QList<QPersistentModelIndex> m_layoutRowSource;

    // title filters by source column: the typed text, or a value picked from the list
    struct TTitleFilter {
        QString text;
        std::optional<QVariant> picked;
    };
    QHash<int, TTitleFilter> m_title;
    bool m_titleActive = true;
    QVector<TFilterCondition> m_custom;
    bool m_customActive = false;

    mutable bool m_compiledValid = false;
    mutable std::vector<TTitlePredicate> m_titleCompiled;
    mutable std::vector<TCompiledCondition> m_customCompiled;

    QVector<TSortKey> m_sortKeys;
    mutable bool m_sortReady = false;
    mutable int m_sortRows = -1;
    mutable std::vector<TSortKey> m_sortColumns;
    mutable int m_compiledRows = -1;
    bool m_editing = false;
    QVector<bool> m_readOnly;
    TEditCheck m_editCheck;
};
