// The grid's proxy against a plain QSortFilterProxyModel on 100,000 rows:
// sorting, filtering and footer totals. Prints milliseconds and the ratio.
//
//   bench_grid [rows]
//   bench_grid --figures   (loading 100,000 rows against a bare QTableView)

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridproxy.h"

#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QTableView>
#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <random>

namespace {

// What a grid without caches does: reads the model for every comparison and row.
class TPlainProxy : public QSortFilterProxyModel {
public:
    // Empty by default. Assigning it doesn't notify the proxy, so every change in main is followed
    // by invalidate(); without that the old row mapping would stay in use.
    std::function<bool(const QAbstractItemModel *, int)> accept;

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        // A set accept replaces the base filter entirely, so a predicate must carry every
        // condition by itself; the key column and pattern of the base class count only while
        // accept is empty.
        return accept ? accept(sourceModel(), row) : QSortFilterProxyModel::filterAcceptsRow(row, parent);
    }
};

// The generator is seeded with a constant on each call, so calls with the same n return equal
// rows. gridFigures depends on this: each side builds its own rows, yet both load the same data.
TResultSet makeRows(int n)
{
    static const char16_t *words[] = {u"螺丝", u"螺母", u"垫片", u"弹簧", u"轴承", u"齿轮", u"外壳", u"电机", u"线材", u"包装"};
    static const char16_t *places[] = {u"上海", u"北京", u"天津", u"广州", u"深圳", u"杭州", u"南京", u"苏州"};
    std::mt19937 rng(20240501);
    TResultSet r;
    // This order fixes the column numbers 0 to 4 that the rest of the benchmark uses, both in
    // main's named constants and as bare literals in the predicates.
    r.fields = {QStringLiteral("bm"), QStringLiteral("mcxh"), QStringLiteral("shl"), QStringLiteral("jj"),
                QStringLiteral("rq")};
    r.rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf16(places[rng() % 8]) + QString::fromUtf16(words[rng() % 10])
                             + QString::number(rng() % 500);
        // Offsets run from 0 to 729, so the dates span 2023-01-01 to 2024-12-30. Stored as
        // yyyy-MM-dd text, they sort by date even when compared as strings.
        const QDate d = QDate(2023, 1, 1).addDays(int(rng() % 730));
        // The code is padded to six digits, so 42 becomes HP000042, and codes may repeat.
        // Quantities run from 0 to 999 and prices from 0.00 to 999.99.
        r.rows << TRow{QStringLiteral("HP%1").arg(rng() % 1000000, 6, 10, QChar(u'0')), name, int(rng() % 1000),
                       double(rng() % 100000) / 100.0, d.toString(QStringLiteral("yyyy-MM-dd"))};
    }
    return r;
}

// Times an operation until the views have what they need (the proxies map lazily).
double timeIt(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    // Runs inside the measured span, so work that f only posted to the event loop is charged to f
    // and not to the next measurement.
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

// The ratio is plain time over grid time: 20 ms against 50 ms prints 2.50x, and above 1 the grid
// is faster. Callers pass two timeIt calls as arguments, whose order of evaluation C++ leaves
// open, so neither timed lambda may rely on the other having run.
void report(const char *what, double ours, double plain)
{
    std::printf("%-44s %10.1f %10.1f %8.2fx\n", what, ours, plain, ours > 0 ? plain / ours : 0.0);
}

// Reads through the proxy, so only the rows that pass its filter are added. The rowCount() call
// also makes the proxy build its mapping if an invalidate() dropped it.
double plainSum(const QSortFilterProxyModel &p, int column)
{
    double s = 0;
    for (int r = 0; r < p.rowCount(); ++r)
        s += p.index(r, column).data().toDouble();
    return s;
}

// A bare table model over rows taken as they are: what a plain QTableView needs.
class TBareModel : public QAbstractTableModel {
public:
    // Moves both containers out of the result, so the timed construction in loadBare copies no
    // rows; the caller's result must not be read afterwards.
    explicit TBareModel(TResultSet &&rs) : m_fields(std::move(rs.fields)), m_rows(std::move(rs.rows)) {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_fields.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        // The row is used unchecked, so the index has to be a valid one of this model.
        return m_rows.at(index.row()).value(index.column());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole)
            return m_fields.value(section);
        return QAbstractTableModel::headerData(section, o, role);
    }

private:
    QStringList m_fields;
    QVector<TRow> m_rows;
};

// Loading the rows into the grid (dataset, columns, view shown) against a bare
// QTableView over the same rows, in interleaved rounds; the medians.
int gridFigures(int rows)
{
    // Each list collects 12 samples: of the 13 rounds, round 0 only warms things up and is not
    // recorded.
    QVector<double> grid, bare, gridSorted, bareSorted;
    // A temporary grid is built just to read its row height, before any timing starts; loadBare
    // gives the bare view the same height so that both paint a comparable number of rows.
    const int rowHeight = TDBGridEh().verticalHeader()->defaultSectionSize();
    // Alternating which goes first, so neither pays alone for what the other leaves behind.
    for (int round = 0; round < 13; ++round) {
        auto loadGrid = [&] {
            // The rows are generated before the timer starts, so only loading is measured, not
            // making the data.
            TResultSet rs = makeRows(rows);
            QElapsedTimer t;
            t.start();
            // Declared before the grid, so it is destroyed after it and the grid never outlives
            // the dataset it shows.
            TDataSet ds;
            ds.LoadResult(std::move(rs));
            // This and the later marks are all read from one running timer, so the breakdown
            // printed below is cumulative: the cost of a step is its mark minus the one before.
            const double loaded = t.nsecsElapsed() / 1e6;
            TDBGridEh g;
            g.resize(900, 600);
            const double made = t.nsecsElapsed() / 1e6;
            g.SetDataSet(&ds);
            const double set = t.nsecsElapsed() / 1e6;
            g.SetColumns({{QStringLiteral("bm"), QStringLiteral("货品编码")},
                          {QStringLiteral("mcxh"), QStringLiteral("货品名称")},
                          {QStringLiteral("shl"), QStringLiteral("数量")},
                          {QStringLiteral("jj"), QStringLiteral("单价")},
                          {QStringLiteral("rq"), QStringLiteral("日期")}});
            const double columns = t.nsecsElapsed() / 1e6;
            g.show();
            // Lets the shown grid handle its pending events, painting included, before the sample
            // is taken. The bare side does the same, or the two would not compare.
            QCoreApplication::processEvents();
            if (round > 0)
                grid << t.nsecsElapsed() / 1e6;
            // Printed once, from the first recorded round, and after its sample is stored, so the
            // output doesn't add to the loading time.
            if (round == 1)
                std::printf("  grid: dataset %.1f, grid made %.1f, dataset set %.1f, columns %.1f, shown %.1f ms\n",
                            loaded, made, set, columns, t.nsecsElapsed() / 1e6);
            // The clerk's first sort: a number column, the rows painted again.
            t.restart();
            g.SortByColumn(2, Qt::AscendingOrder);
            QCoreApplication::processEvents();
            if (round > 0)
                gridSorted << t.nsecsElapsed() / 1e6;
        };
        auto loadBare = [&] {
            TResultSet rs = makeRows(rows);
            QElapsedTimer t;
            t.start();
            TBareModel m(std::move(rs));
            QTableView v;
            v.resize(900, 600);
            // The rows as the grid shows them: of its height, without row numbers
            // (a bare view of taller rows paints a third fewer cells).
            v.verticalHeader()->hide();
            v.verticalHeader()->setDefaultSectionSize(rowHeight);
            v.setModel(&m);
            v.show();
            QCoreApplication::processEvents();
            if (round > 0)
                bare << t.nsecsElapsed() / 1e6;
            // A bare view's first sort: a sorting proxy put in and sorted.
            t.restart();
            // The proxy's construction and attachment are timed as part of the sort, since the
            // bare model has no sorting of its own and a view over it needs them for its first
            // sort.
            QSortFilterProxyModel p;
            p.setSourceModel(&m);
            v.setModel(&p);
            v.sortByColumn(2, Qt::AscendingOrder);
            QCoreApplication::processEvents();
            if (round > 0)
                bareSorted << t.nsecsElapsed() / 1e6;
            // The proxy is declared last and so destroyed first; the view lets go of it here,
            // after the sample is taken.
            v.setModel(nullptr);
        };
        // Of the recorded rounds 1 to 12, six start with the grid and six with the bare view.
        if (round % 2 == 0) {
            loadGrid();
            loadBare();
        } else {
            loadBare();
            loadGrid();
        }
    }
    // Sorts the list in place and must not get an empty one. With 12 samples it returns index 6,
    // the seventh smallest, which is the upper of the two middle values and not their mean.
    auto median = [](QVector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double g = median(grid), b = median(bare), gs = median(gridSorted), bs = median(bareSorted);
    std::printf("loading %d rows: grid %.1f ms, bare QTableView %.1f ms; first sort: grid %.1f ms, "
                "bare view with a sorting proxy %.1f ms (medians)\n",
                rows, g, b, gs, bs);
    // The grid's own work the bare view has none of: its columns are fitted
    // to the values in sight, and each cell painted takes its display format
    // and mark. Nothing sorted or filtered, no row is mapped.
    std::printf("FIGURE|loading %d rows into the grid (ms)|%.2f|%.2f|1.50\n", rows, b, g);
    // In the FIGURE lines the bare view's time comes before the grid's, the reverse of the
    // sentence printed above them.
    std::printf("FIGURE|first sort of %d rows in the grid (ms)|%.2f|%.2f|1.50\n", rows, bs, gs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // --figures [rows]: the table's figure (100,000 rows), or at another size (the CTest run).
    if (const int at = app.arguments().indexOf(QStringLiteral("--figures")); at > 0)
        return gridFigures(qMax(1, app.arguments().value(at + 1, QStringLiteral("100000")).toInt()));
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // Source of both the grid and the plain proxy, so it is declared first and destroyed last.
    TDataSet ds;
    ds.LoadResult(makeRows(rows));
    std::printf("%d rows\n%-44s %10s %10s %9s\n", rows, "operation (ms)", "grid", "plain", "plain/grid");

    // The grid (view, proxy, footers) and a plain proxy over the same dataset.
    TDBGridEh grid;
    grid.resize(900, 600);
    grid.SetDataSet(&ds);
    QVector<TColumnEh> cols{{QStringLiteral("bm"), QStringLiteral("货品编码")},
                            {QStringLiteral("mcxh"), QStringLiteral("货品名称")},
                            {QStringLiteral("shl"), QStringLiteral("数量")},
                            {QStringLiteral("jj"), QStringLiteral("单价")},
                            {QStringLiteral("rq"), QStringLiteral("日期")}};
    // Footers are set on the local list before SetColumns receives it.
    cols[0].FooterRef() = FooterText(QStringLiteral("记录数:"));
    cols[1].FooterRef() = FooterCount();
    cols[2].FooterRef() = FooterSum();
    cols[3].FooterRef() = FooterSum();
    grid.SetColumns(cols);
    grid.SetFooterRowCount(1);
    grid.SetFilterRowVisible(true);

    TPlainProxy plain;
    plain.setSourceModel(&ds);
    QTableView plainView;
    // Gives the plain proxy an attached view too, so its layout changes have a listener. Neither
    // view is shown in this mode; painting is measured by --figures.
    plainView.setModel(&plain);

    // These must match the field order in makeRows. The captureless predicates below can't be
    // switched by editing these alone, as they write the column numbers out.
    const int bm = 0, name = 1, shl = 2, jj = 3, rq = 4;

    // Sorting.
    report("sort number, first time (builds its cache)", timeIt([&] { grid.SortByColumn(shl, Qt::AscendingOrder); }),
           timeIt([&] { plain.sort(shl, Qt::AscendingOrder); }));
    report("sort number, descending", timeIt([&] { grid.SortByColumn(shl, Qt::DescendingOrder); }),
           timeIt([&] { plain.sort(shl, Qt::DescendingOrder); }));
    report("sort price", timeIt([&] { grid.SortByColumn(jj, Qt::AscendingOrder); }),
           timeIt([&] { plain.sort(jj, Qt::AscendingOrder); }));
    report("sort date text", timeIt([&] { grid.SortByColumn(rq, Qt::AscendingOrder); }),
           timeIt([&] { plain.sort(rq, Qt::AscendingOrder); }));
    report("sort code text", timeIt([&] { grid.SortByColumn(bm, Qt::AscendingOrder); }),
           timeIt([&] { plain.sort(bm, Qt::AscendingOrder); }));
    report("sort Chinese names (collation; plain: code order)",
           timeIt([&] { grid.SortByColumn(name, Qt::AscendingOrder); }),
           timeIt([&] { plain.sort(name, Qt::AscendingOrder); }));
    report("sort Chinese names again", timeIt([&] { grid.SortByColumn(name, Qt::DescendingOrder); }),
           timeIt([&] { plain.sort(name, Qt::DescendingOrder); }));
    // Both sides go back to source order outside the timing, so the filter measurements don't
    // include keeping a sort.
    grid.ClearSort();
    plain.sort(-1);

    // Filtering.
    report("filter text contains", timeIt([&] { grid.SetTitleFilter(name, QStringLiteral("螺")); grid.RowCount(); }), timeIt([&] {
               plain.setFilterCaseSensitivity(Qt::CaseInsensitive);
               plain.setFilterKeyColumn(name);
               plain.setFilterFixedString(QStringLiteral("螺"));
               // Asking for the count forces the lazy mapping to be built within the timed span;
               // otherwise the cost would fall on the printf below. Two of the ten words contain
               // the character, so about 20,000 of 100,000 rows remain.
               plain.rowCount();
           }));
    // Printing both counts side by side shows whether the two filters kept the same number of
    // rows; nothing here compares them in code.
    std::printf("%-44s %10d %10d\n", "  rows left", grid.RowCount(), plain.rowCount());
    grid.ClearTitleFilters();
    plain.setFilterFixedString(QString());

    report("filter number >= 500", timeIt([&] { grid.SetTitleFilter(shl, QStringLiteral(">=500")); grid.RowCount(); }), timeIt([&] {
               plain.accept = [](const QAbstractItemModel *m, int r) { return m->index(r, 2).data().toDouble() >= 500; };
               plain.invalidate();
               plain.rowCount();
           }));
    std::printf("%-44s %10d %10d\n", "  rows left", grid.RowCount(), plain.rowCount());
    report("filter date range", timeIt([&] { grid.SetTitleFilter(rq, QStringLiteral(">=2024-06-01")); grid.RowCount(); }), timeIt([&] {
               plain.accept = [](const QAbstractItemModel *m, int r) {
                   // The grid still has its quantity filter when the date filter is added, so the
                   // predicate repeats that condition. Testing the quantity first also spares
                   // parsing the date of rows already rejected. Dates from 2024-06-01 are offsets
                   // 517 to 729, 213 of 730, so about 14,600 of 100,000 rows pass both.
                   return m->index(r, 2).data().toDouble() >= 500
                          && QDate::fromString(m->index(r, 4).data().toString(), QStringLiteral("yyyy-MM-dd"))
                                 >= QDate(2024, 6, 1);
               };
               plain.invalidate();
               plain.rowCount();
           }));
    std::printf("%-44s %10d %10d\n", "  rows left", grid.RowCount(), plain.rowCount());

    // Footers over the rows left.
    double oursSum = 0, plainTotal = 0;
    report("footer sums (two columns) and count", timeIt([&] {
               // One lower than the earlier limit of 500, so the set of rows really changes, by
               // about 30 in 100,000, while the date filter stays in place.
               grid.SetTitleFilter(shl, QStringLiteral(">=499"));   // the filter changed: totals recomputed
               oursSum = grid.FooterValue(shl).toDouble() + grid.FooterValue(jj).toDouble() + grid.FooterValue(name).toInt();
           }),
           timeIt([&] {
               plain.accept = [](const QAbstractItemModel *m, int r) {
                   return m->index(r, 2).data().toDouble() >= 499
                          && QDate::fromString(m->index(r, 4).data().toString(), QStringLiteral("yyyy-MM-dd"))
                                 >= QDate(2024, 6, 1);
               };
               plain.invalidate();
               // Adds the same three parts as the grid's side, two column sums and the row count,
               // so the printed totals can be compared. Each plainSum call walks the rows anew.
               plainTotal = plainSum(plain, shl) + plainSum(plain, jj) + plain.rowCount();
           }));
    std::printf("%-44s %10.2f %10.2f\n", "  totals", oursSum, plainTotal);
    report("footer recompute only", timeIt([&] {
               // Dropping the footer row and restoring it brings the footers up again with the
               // filter unchanged, so no filtering is timed. These sums leave out the row count
               // and are not printed.
               grid.SetFooterRowCount(0);
               grid.SetFooterRowCount(1);
               oursSum = grid.FooterValue(shl).toDouble() + grid.FooterValue(jj).toDouble();
           }),
           timeIt([&] { plainTotal = plainSum(plain, shl) + plainSum(plain, jj); }));

    // Sorting what is left, and clearing.
    report("sort filtered rows by price", timeIt([&] { grid.SortByColumn(jj, Qt::DescendingOrder); }),
           timeIt([&] { plain.sort(jj, Qt::DescendingOrder); }));
    report("clear filters", timeIt([&] { grid.ClearTitleFilters(); grid.RowCount(); }), timeIt([&] {
               // With accept empty, the rows go through the base class filter again.
               plain.accept = nullptr;
               plain.invalidate();
               plain.rowCount();
           }));

    // A custom filter of two conditions.
    QVector<TFilterCondition> conds{{false, QStringLiteral("mcxh"), 10, QStringLiteral("上海")},
                                    {false, QStringLiteral("jj"), 2, QStringLiteral("500")}};
    report("custom filter (contains AND greater)", timeIt([&] {
               // The conditions are handed over first and switched on second, both within the
               // timing.
               grid.SetCustomFilter(conds);
               grid.SetCustomFilterActive(true);
               grid.RowCount();
           }),
           timeIt([&] {
               plain.accept = [](const QAbstractItemModel *m, int r) {
                   // The same two conditions as conds, with the price strictly above: 500.00 is
                   // dropped and 500.01 kept. One place in eight and about half the prices match,
                   // so roughly 6,250 of 100,000 rows remain.
                   return m->index(r, 1).data().toString().contains(QStringLiteral("上海"))
                          && m->index(r, 3).data().toDouble() > 500;
               };
               plain.invalidate();
               plain.rowCount();
           }));
    std::printf("%-44s %10d %10d\n", "  rows left", grid.RowCount(), plain.rowCount());
    return 0;
}
