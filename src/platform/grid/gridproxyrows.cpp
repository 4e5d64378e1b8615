// The rows a TGridProxyModel shows: the dataset's own (the identity path) or,
// while something is sorted or filtered, those of a sorting and filtering
// proxy over the dataset that asks the grid's model for its tests and order.
// Row and column numbers are the same in this model and in its row source, so
// the row source's signals pass on as they come.

#include "platform/grid/gridsorter.h"

// Both possible row sources are made once, as children of this model, and followed for its whole
// life. A later switch only flips m_mapping, and the gate in followRowSource decides which of the
// two is heard, so nothing is reconnected.
TGridProxyModel::TGridProxyModel(QObject *parent)
    : QAbstractProxyModel(parent), m_relay(new QIdentityProxyModel(this)), m_sorter(new TGridSorter(this))
{
    followRowSource(m_relay, false);
    followRowSource(m_sorter, true);
}

// Cuts off both row sources before the members go, since their handlers read m_mapping and
// m_settingSource and must not run on a model that is half destroyed.
TGridProxyModel::~TGridProxyModel()
{
    disconnect(m_relay, nullptr, this, nullptr);
    disconnect(m_sorter, nullptr, this, nullptr);
}

void TGridProxyModel::setSourceModel(QAbstractItemModel *model)
{
    beginResetModel();
    // Giving the relay and the sorter a source makes each announce a reset of its own. With this
    // flag up, followRowSource ignores them and the views hear just the one reset begun above.
    m_settingSource = true;
    for (const auto &c : m_sourceConnections)
        disconnect(c);
    m_sourceConnections.clear();
    m_sorter->setSourceModel(nullptr);
    clearCaches();
    // The caches must follow the source before the sorter re-sorts and
    // re-filters and before the views hear of it, so these connections come first.
    if (model) {
        // Caches are indexed by row and column number, so a change that shifts or reorders either
        // makes the stored values belong to the wrong cells; everything is dropped and read again
        // when needed.
        auto drop = [this] { clearCaches(); };
        m_sourceConnections << connect(model, &QAbstractItemModel::modelReset, this, drop)
                            << connect(model, &QAbstractItemModel::layoutChanged, this, drop)
                            << connect(model, &QAbstractItemModel::rowsInserted, this, drop)
                            << connect(model, &QAbstractItemModel::rowsRemoved, this, drop)
                            << connect(model, &QAbstractItemModel::rowsMoved, this, drop)
                            << connect(model, &QAbstractItemModel::columnsInserted, this, drop)
                            << connect(model, &QAbstractItemModel::columnsRemoved, this, drop)
                            << connect(model, &QAbstractItemModel::columnsMoved, this, drop)
                            << connect(model, &QAbstractItemModel::headerDataChanged, this, drop)
                            << connect(model, &QAbstractItemModel::dataChanged, this,
                                       [this](const QModelIndex &tl, const QModelIndex &br) {
                                           // Changed values leave the numbering intact, so only
                                           // the reported block is updated. Without valid corners
                                           // the extent is unknown and all of it goes.
                                           if (tl.isValid() && br.isValid())
                                               updateRows(tl.row(), br.row(), tl.column(), br.column());
                                           else
                                               clearCaches();
                                       });
    }
    // Qt calls slots in the order they were connected. The relay attaches to the dataset here,
    // after the cache connections above, so by the time it passes a change on to the sorter the
    // caches are already up to date.
    m_relay->setSourceModel(model);
    QAbstractProxyModel::setSourceModel(model);
    // Sort keys and filters outlive a change of dataset, so the mode is worked out anew from them;
    // without a dataset it is the identity path.
    m_mapping = model && mappingWanted();
    if (m_mapping) {
        m_sorter->setSourceModel(m_relay);
        m_sortReady = false;
        // The sorter takes a single column and order, so it gets the first key; the full list
        // stays in m_sortKeys.
        if (!m_sortKeys.isEmpty())
            m_sorter->sort(m_sortKeys.first().Column, m_sortKeys.first().Order);
    }
    m_settingSource = false;
    endResetModel();
}

// ---------------------------------------------------------------- the row source

QAbstractItemModel *TGridProxyModel::rowSource() const
{
    if (!sourceModel())
        return nullptr;
    if (m_mapping)
        return m_sorter;
    return m_relay;
}

bool TGridProxyModel::mappingWanted() const
{
    // Filters that are kept but switched off don't count: with no sort keys, one title filter and
    // m_titleActive false, the result is false and the rows stay unmapped.
    return !m_sortKeys.isEmpty() || (m_titleActive && !m_title.isEmpty()) || (m_customActive && !m_custom.isEmpty());
}

void TGridProxyModel::setMapping(bool on)
{
    // Without a dataset there are no rows to carry over, so the mode just becomes false;
    // setSourceModel decides it again when a dataset arrives.
    if (on == m_mapping || !sourceModel()) {
        m_mapping = on && sourceModel();
        return;
    }
    // Every persistent index (the selection, the current cell, an open editor)
    // keeps its dataset row: found again among the rows shown after the switch,
    // or gone when the new filter leaves its row out.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Taken after the signal, so that persistent indexes which listeners create in answer to it
    // are included. The translation to dataset rows must be finished before m_mapping flips,
    // because mapToSource reads the old mode.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList inData;
    inData.reserve(from.size());
    for (const QModelIndex &i : from)
        inData << mapToSource(i);
    m_settingSource = true;
    m_mapping = on;
    if (on) {
        // The sort columns and compiled filters may date from an earlier mapping, so they are
        // marked stale before the sorter starts asking for tests and order.
        m_sortReady = false;
        m_compiledValid = false;
        m_sorter->setSourceModel(m_relay);
        if (!m_sortKeys.isEmpty())
            m_sorter->sort(m_sortKeys.first().Column, m_sortKeys.first().Order);
        else
            m_sorter->sort(-1);
    } else {
        m_sorter->setSourceModel(nullptr);
    }
    m_settingSource = false;
    QModelIndexList to;
    to.reserve(inData.size());
    // mapFromSource now answers in the new mode. If dataset row 7 was shown at row 7 and sorting
    // puts it at row 2, from holds 7 and to holds 2; a row filtered out gives an invalid index,
    // which ends that persistent index.
    for (const QModelIndex &i : inData)
        to << mapFromSource(i);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Follows the relay (sorter false) or the sorter: what either says passes on
// while it is the row source, and nothing while this model changes its source.
void TGridProxyModel::followRowSource(QAbstractItemModel *m, bool sorter)
{
    using M = QAbstractItemModel;
    using I = const QModelIndex &;
    // Evaluated at each signal, not at connection. The begin and end halves of a change are gated
    // separately, so m_mapping and m_settingSource must not change between them, or a begin would
    // be left without its end.
    auto on = [this, sorter] { return !m_settingSource && m_mapping == sorter; };
    connect(m, &M::modelAboutToBeReset, this, [this, on] {
        if (on())
            beginResetModel();
    });
    connect(m, &M::modelReset, this, [this, on] {
        if (on())
            endResetModel();
    });
    connect(m, &M::rowsAboutToBeInserted, this, [this, on](I p, int first, int last) {
        if (on() && !p.isValid())
            beginInsertRows({}, first, last);
    });
    connect(m, &M::rowsInserted, this, [this, on](I p) {
        if (on() && !p.isValid())
            endInsertRows();
    });
    connect(m, &M::rowsAboutToBeRemoved, this, [this, on](I p, int first, int last) {
        if (on() && !p.isValid())
            beginRemoveRows({}, first, last);
    });
    connect(m, &M::rowsRemoved, this, [this, on](I p) {
        if (on() && !p.isValid())
            endRemoveRows();
    });
    // The destination is the row before which the block lands, numbered as before the move: rows 2
    // to 3 moved to 6 end up as rows 4 to 5.
    connect(m, &M::rowsAboutToBeMoved, this, [this, on](I sp, int first, int last, I dp, int to) {
        if (on() && !sp.isValid() && !dp.isValid())
            beginMoveRows({}, first, last, {}, to);
    });
    connect(m, &M::rowsMoved, this, [this, on](I sp, int, int, I dp) {
        if (on() && !sp.isValid() && !dp.isValid())
            endMoveRows();
    });
    connect(m, &M::columnsAboutToBeInserted, this, [this, on](I p, int first, int last) {
        if (on() && !p.isValid())
            beginInsertColumns({}, first, last);
    });
    connect(m, &M::columnsInserted, this, [this, on](I p) {
        if (on() && !p.isValid())
            endInsertColumns();
    });
    connect(m, &M::columnsAboutToBeRemoved, this, [this, on](I p, int first, int last) {
        if (on() && !p.isValid())
            beginRemoveColumns({}, first, last);
    });
    connect(m, &M::columnsRemoved, this, [this, on](I p) {
        if (on() && !p.isValid())
            endRemoveColumns();
    });
    connect(m, &M::columnsAboutToBeMoved, this, [this, on](I sp, int first, int last, I dp, int to) {
        if (on() && !sp.isValid() && !dp.isValid())
            beginMoveColumns({}, first, last, {}, to);
    });
    connect(m, &M::columnsMoved, this, [this, on](I sp, int, int, I dp) {
        if (on() && !sp.isValid() && !dp.isValid())
            endMoveColumns();
    });
    // An index belongs to the model that created it, so the corners are rebuilt as this model's
    // own from the same row and column.
    connect(m, &M::dataChanged, this, [this, on](I tl, I br, const QList<int> &roles) {
        if (on() && tl.isValid() && br.isValid() && !tl.parent().isValid())
            emit dataChanged(createIndex(tl.row(), tl.column()), createIndex(br.row(), br.column()), roles);
    });
    connect(m, &M::headerDataChanged, this, [this, on](Qt::Orientation o, int first, int last) {
        if (on())
            emit headerDataChanged(o, first, last);
    });
    connect(m, &M::layoutAboutToBeChanged, this, [this, on](const QList<QPersistentModelIndex> &, M::LayoutChangeHint hint) {
        if (on())
            rowSourceLayoutAboutToChange(hint);
    });
    connect(m, &M::layoutChanged, this, [this, on](const QList<QPersistentModelIndex> &, M::LayoutChangeHint hint) {
        if (on())
            rowSourceLayoutChanged(hint);
    });
}

void TGridProxyModel::rowSourceLayoutAboutToChange(QAbstractItemModel::LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    // The row source moves its own persistent indexes with its rows: ours follow them.
    QAbstractItemModel *m = rowSource();
    // Entry n of m_layoutFrom and entry n of m_layoutRowSource stand for the same cell;
    // rowSourceLayoutChanged relies on that pairing. Listeners are told first, so indexes they
    // save in response are caught too.
    m_layoutFrom = persistentIndexList();
    m_layoutRowSource.clear();
    m_layoutRowSource.reserve(m_layoutFrom.size());
    for (const QModelIndex &i : std::as_const(m_layoutFrom))
        m_layoutRowSource << QPersistentModelIndex(m->index(i.row(), i.column()));
}

void TGridProxyModel::rowSourceLayoutChanged(QAbstractItemModel::LayoutChangeHint hint)
{
    QModelIndexList to;
    to.reserve(m_layoutRowSource.size());
    // By now the row source has moved its persistent indexes: a cell saved at row 0 whose row went
    // to 4 reads 4 here. One whose row is no longer shown has become invalid and is passed on as
    // such.
    for (const QPersistentModelIndex &p : std::as_const(m_layoutRowSource))
        to << (p.isValid() ? createIndex(p.row(), p.column()) : QModelIndex());
    changePersistentIndexList(m_layoutFrom, to);
    // Released at once, as the row source must keep updating persistent indexes for as long as
    // they are held.
    m_layoutFrom.clear();
    m_layoutRowSource.clear();
    emit layoutChanged({}, hint);
}

// ---------------------------------------------------------------- the rows as shown

QModelIndex TGridProxyModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TGridProxyModel::parent(const QModelIndex &) const
{
    return {};
}

QModelIndex TGridProxyModel::sibling(int row, int column, const QModelIndex &) const
{
    return index(row, column);
}

int TGridProxyModel::rowCount(const QModelIndex &parent) const
{
    const QAbstractItemModel *m = rowSource();
    return parent.isValid() || !m ? 0 : m->rowCount();
}

int TGridProxyModel::columnCount(const QModelIndex &parent) const
{
    // Asked of the dataset directly: sorting and filtering act on rows, so the count is the same
    // in both modes.
    const QAbstractItemModel *m = sourceModel();
    return parent.isValid() || !m ? 0 : m->columnCount();
}

bool TGridProxyModel::hasChildren(const QModelIndex &parent) const
{
    return !parent.isValid() && rowCount() > 0 && columnCount() > 0;
}

QModelIndex TGridProxyModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    if (!m_mapping)
        return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
    // Two steps back: if view row 0 shows dataset row 5, the sorter turns 0 into relay row 5 and
    // the relay hands on dataset row 5.
    return m_relay->mapToSource(m_sorter->mapToSource(m_sorter->index(proxyIndex.row(), proxyIndex.column())));
}

QModelIndex TGridProxyModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || !sourceModel())
        return {};
    if (!m_mapping)
        return createIndex(sourceIndex.row(), sourceIndex.column());
    // The same path in reverse; the sorter gives an invalid index for a row the filters leave out,
    // so callers must expect one.
    const QModelIndex s = m_sorter->mapFromSource(m_relay->mapFromSource(sourceIndex));
    return s.isValid() ? createIndex(s.row(), s.column()) : QModelIndex();
}

QVariant TGridProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QAbstractItemModel *m = rowSource();
    return m ? m->headerData(section, orientation, role) : QVariant();
}
