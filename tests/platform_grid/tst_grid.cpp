// The data grid: sorting, title filters, footers, find, layout store,
// export files read back, printing and formats.

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"
#include "platform/report/printtext.h"
#include "platform/report/reportdata.h"
#include "platform/shell/decimal.h"
#include "platform/grid/typedinput.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include "readback.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtEndian>
#include <QtTest>
#include <memory>
#include <random>
#include <unistd.h>
#include <zlib.h>

namespace {

// A dataset like the program's: field names in the header, values as SQLite gives them.
std::unique_ptr<TDataSet> makeGoods()
{
    auto ds = std::make_unique<TDataSet>();
    CheckModel(ds.get());
    ds->setObjectName(QStringLiteral("QView7000"));
    TResultSet r;
    r.fields = {QStringLiteral("bm"), QStringLiteral("mcxh"), QStringLiteral("shl"), QStringLiteral("jj"),
                QStringLiteral("rq"), QStringLiteral("zf")};
    auto row = [](const char *bm, const QString &name, const QVariant &shl, const QVariant &jj, const char *rq,
                  const char *zf) {
        // Only the name parameter can hold Chinese; the const char parameters are read as Latin-1
        // and must stay ASCII.
        return TRow{QString::fromLatin1(bm), name, shl, jj, QString::fromLatin1(rq), QString::fromLatin1(zf)};
    };
    // Many expected values below are worked out from these rows: the quantities add up to 124 over
    // four filled cells, the four distinct dates come from five rows, and the codes are already in
    // ascending order. A changed or added row alters those results throughout the tests.
    r.rows = {
        row("A001", QStringLiteral("上海螺丝"), 10, 2.5, "2024-01-05", "N"),
        row("A002", QStringLiteral("北京螺母"), 9, 10.5, "2024-01-03", "Y"),
        row("B001", QStringLiteral("天津垫片"), 100, 0.25, "2023-12-31", "N"),
        row("B002", QStringLiteral("xabcy, \"quoted\""), QVariant(), 7, "2024-02-01", "N"),
        row("C001", QStringLiteral("<b>&amp;</b>"), 5, 1, "2024-01-05", "N"),
    };
    ds->LoadResult(r);
    return ds;
}

QVector<TColumnEh> goodsColumns()
{
    // The first five fields in the same order as the dataset, so column indexes and field indexes
    // agree here. zf is left out on purpose of the list and serves as the field without a column.
    QVector<TColumnEh> cols{
        {QStringLiteral("bm"), QStringLiteral("货品编码"), 80},
        {QStringLiteral("mcxh"), QStringLiteral("货品名称"), 120},
        {QStringLiteral("shl"), QStringLiteral("数量"), 60},
        {QStringLiteral("jj"), QStringLiteral("单价"), 60},
        {QStringLiteral("rq"), QStringLiteral("日期"), 90},
    };
    cols[0].FooterRef() = FooterText(QStringLiteral("记录数:"));
    cols[1].FooterRef() = FooterCount();
    cols[2].FooterRef() = FooterSum();
    cols[3].DisplayFormat = QStringLiteral("#,##0.00");
    // A sum is asked for on the unit price as well; footersFollowFilter expects its footer to stay
    // empty all the same.
    cols[3].FooterRef() = FooterSum();
    return cols;
}

QStringList columnValues(const TDBGridEh &g, int col)
{
    QStringList out;
    // Row numbers are those of the grid, so the list reflects the current sort and filters rather
    // than the dataset's order.
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.DisplayText(r, col);
    return out;
}

void clickTitle(TDBGridEh &g, int col)
{
    QHeaderView *h = g.horizontalHeader();
    const int logical = g.ModelColumn(col);
    const QPoint pos(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, 6);
    // The click goes to the header's viewport, which is the widget that receives mouse events in
    // an item view. It lands midway across the section and 6 pixels from the top of the header.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

// Reads one member of a zip file (stored or deflated) through its central directory.
QByteArray zipMember(const QString &zipPath, const QString &name)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray z = f.readAll();
    // The length is given to QByteArray so that exactly these four signature bytes are looked for.
    const int eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {};
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(z.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(z.constData() + at); };
    const int entries = u16(eocd + 10);
    int p = int(u32(eocd + 16));
    for (int i = 0; i < entries; ++i) {
        // Each directory entry must begin with its signature. If p has drifted or the directory is
        // damaged, reading stops with an empty result instead of taking lengths from unrelated
        // bytes.
        if (u32(p) != 0x02014b50)
            return {};
        const int method = u16(p + 10);
        // Sizes come from the central directory because a writer that streams its output may leave
        // them zero in the local header.
        const quint32 csize = u32(p + 20), usize = u32(p + 24);
        const int nlen = u16(p + 28), xlen = u16(p + 30), clen = u16(p + 32);
        const quint32 local = u32(p + 42);
        const QString member = QString::fromUtf8(z.mid(p + 46, nlen));
        if (member == name) {
            const int data = int(local) + 30 + u16(int(local) + 26) + u16(int(local) + 28);
            const QByteArray comp = z.mid(data, int(csize));
            if (method == 0)
                return comp;
            // The buffer has the member's full unpacked size, which lets one inflate call with
            // Z_FINISH do the whole job. A stream that ends early or does not fit gives another
            // code than Z_STREAM_END, and the caller gets an empty array.
            QByteArray out(int(usize), '\0');
            z_stream s{};
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(comp.constData()));
            s.avail_in = uInt(comp.size());
            s.next_out = reinterpret_cast<Bytef *>(out.data());
            s.avail_out = uInt(out.size());
            const int rc = inflate(&s, Z_FINISH);
            inflateEnd(&s);
            return rc == Z_STREAM_END ? out : QByteArray();
        }
        p += 46 + nlen + xlen + clen;
    }
    return {};
}


// Rows as the program's lists hold them: Chinese names, quotes, commas, tabs
// and line breaks inside cells, codes with leading zeros, integers longer than
// a spreadsheet keeps, negative amounts on a half cent, dates and empty cells;
// then plain rows up to `count`.
std::unique_ptr<TDataSet> makeExportRows(int count)
{
    auto ds = std::make_unique<TDataSet>();
    CheckModel(ds.get());
    TResultSet r;
    r.fields = {QStringLiteral("bm"), QStringLiteral("mcxh"), QStringLiteral("bz"), QStringLiteral("shl"),
                QStringLiteral("jj"), QStringLiteral("je"), QStringLiteral("lsh"), QStringLiteral("rq")};
    // Each special row aims at a way an export can go wrong: zeros in front of 000123, a 19-digit
    // serial number, 768.895 and -12.345 on a half cent, -0.004 that must lose its sign, and a
    // tab, a line break and a backslash inside cells.
    r.rows = {
        TRow{QStringLiteral("000123"), QStringLiteral("上海螺丝 M6"), QVariant(), 2, 768.895, 1537.79,
             qint64(1234567890123456789LL), QStringLiteral("2024-05-01")},
        TRow{QStringLiteral("SH24050001"), QStringLiteral("说明,带\"引号\""), QStringLiteral("第一行\n第二行"), 1.5,
             2.675, -12.345, QVariant(), QStringLiteral("2024-05-02")},
        TRow{QStringLiteral("B\tTAB"), QStringLiteral("日期 金额 页"), QStringLiteral("a\\b"), -3, 0.125, -0.004,
             qint64(42), QString()},
    };
    // The remainders keep the values varied yet repeatable. Prices run in eighths, so 0.125 and
    // 0.375 fall on a half cent, and amounts are multiples of -1.005, which also hits halves, as
    // -1.005 shown as -1.01.
    for (int i = r.rows.size(); i < count; ++i)
        r.rows << TRow{QStringLiteral("HP%1").arg(i, 6, 10, QChar(u'0')), QStringLiteral("螺母%1").arg(i % 97),
                       QString(), i % 100, (i % 1000) / 8.0, -(i % 777) * 1.005, qint64(i),
                       QDate(2024, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd"))};
    ds->LoadResult(r);
    return ds;
}

QVector<TColumnEh> exportColumns()
{
    QVector<TColumnEh> cols{
        {QStringLiteral("bm"), QStringLiteral("货品编码"), 80},  {QStringLiteral("mcxh"), QStringLiteral("货品名称"), 110},
        {QStringLiteral("bz"), QStringLiteral("备注"), 70},      {QStringLiteral("shl"), QStringLiteral("数量"), 50},
        {QStringLiteral("jj"), QStringLiteral("单价"), 60},      {QStringLiteral("je"), QStringLiteral("金额"), 60},
        {QStringLiteral("lsh"), QStringLiteral("流水号"), 60},   {QStringLiteral("rq"), QStringLiteral("日期"), 80},
    };
    cols[0].FooterRef() = FooterText(QStringLiteral("合计"));
    // Shows up to three decimals and drops those not needed: 1.5 stays 1.5 and 2 stays 2.
    cols[3].DisplayFormat = QStringLiteral("0.###");
    cols[3].FooterRef() = FooterSum();
    cols[4].DisplayFormat = QStringLiteral("0.00");
    cols[5].DisplayFormat = QStringLiteral("#,##0.00");
    cols[5].FooterRef() = FooterSum();
    // The serial number counts as a number but has no display format, so the grid shows its digits
    // in full; exportRoundTrip checks the 19-digit one.
    cols[6].Kind = TColumnKind::Number;
    cols[7].Kind = TColumnKind::Date;
    return cols;
}

// What the grid shows: titles, rows, footer rows.
QList<QStringList> shownCells(const TDBGridEh &g)
{
    QList<QStringList> out;
    QStringList titles;
    for (int c : g.VisibleColumns())
        titles << g.ColumnTitleLines(c).join(u' ');
    out << titles;
    for (int r = 0; r < g.RowCount(); ++r) {
        QStringList cells;
        for (int c : g.VisibleColumns())
            cells << g.DisplayText(r, c);
        out << cells;
    }
    for (int f = 0; f < g.FooterRowCount(); ++f) {
        QStringList cells;
        for (int c : g.VisibleColumns())
            cells << g.FooterText(c, f);
        out << cells;
    }
    return out;
}

QStringList jsonRow(const QJsonValue &v)
{
    QStringList out;
    // Used for the CSV and HTML readers. Workbook cells are objects with a value and a format, and
    // exportRoundTrip takes those apart itself.
    for (const QJsonValue &c : v.toArray())
        out << c.toString();
    return out;
}

QString unescapeText(const QString &s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            // Letters other than t, n and r stand for themselves, which turns a doubled backslash
            // back into one: the cell a\\b in the file becomes a\b.
            out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

} // namespace

// Each case gets its own shown grid over the five goods rows. Qt Test runs init before and cleanup
// after each test function and each of its data rows, so sorts, filters, edits and files of one
// case do not reach the next. A slot ending in _data supplies the rows for the slot of the same
// name.
class TstGrid : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formatFloat_data();
    void formatFloat();
    void dateFormats();

    void titleClickCyclesMarkerAndSorts();
    void sortComparesByKind();
    void multiColumnSort();
    void titleFilters_data();
    void titleFilters();
    void dropDownValueFiltersAtOnce();
    void filterRowHiddenFiltersNothing();
    void footersFollowFilter();
    void columnsAndVisibility();
    void findRows_data();
    void findRows();
    void layoutSavedAndRestored();
    void layoutFirstStartUsesDesign();
    void exportFilesReadBack();
    void exportXlsxReadBack();
    void exportRoundTrip_data();
    void exportRoundTrip();
    void exportRtfFitsPage();
    void roundingHalfAwayFromZero_data();
    void roundingHalfAwayFromZero();
    void roundingAwayFromHalvesAsBinary();
    void decimalArithmetic_data();
    void decimalArithmetic();
    void decimalEqual_data();
    void decimalEqual();
    void cellKeepsWhatIsEntered_data();
    void cellKeepsWhatIsEntered();
    void cellOpenedAndLeftStoresNothing_data();
    void cellOpenedAndLeftStoresNothing();
    void exportSelectionOnly();
    void exportToUnwritableFolderLeavesNoFile_data();
    void exportToUnwritableFolderLeavesNoFile();
    void readOnlyUnlessEditing();
    void copyAndSelectAll();
    void deleteGoesThroughWindow();
    void frozenColumnsAndFooterReserve();
    void frozenViewFollowsRowsOnlyWhileFrozen_data();
    void frozenViewFollowsRowsOnlyWhileFrozen();
    void printPagesAndMacros();
    void shownDateText_data();
    void shownDateText();
    void clerkFormsOnScreenPaperAndWorkbook();
    void datasetReloadKeepsColumns();

private:
    // Declared in the order of need: without cleanup the members would still be destroyed grid
    // first, then dataset, then folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDataSet> m_ds;
    std::unique_ptr<TDBGridEh> m_grid;
};

void TstGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Comes before the grid is built, because the layout tests expect config.Ini in this folder
    // and must not touch the real program's settings.
    Shell::SetProgramDir(m_dir->path());
    m_ds = makeGoods();
    m_grid = std::make_unique<TDBGridEh>();
    CheckModels(m_grid.get());
    // The five columns take 410 pixels by design, so they fit in this width and a click on a title
    // finds it in view.
    m_grid->resize(600, 300);
    m_grid->SetDataSet(m_ds.get());
    m_grid->SetColumns(goodsColumns());
    m_grid->show();
    // Tests send real clicks and keys and ask for the focused widget, which needs a window that is
    // on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
}

void TstGrid::cleanup()
{
    // The grid is destroyed while the program folder still points at the temporary one and the
    // dataset is alive. Resetting the folder first would send a layout saved on destruction
    // elsewhere.
    m_grid.reset();
    m_ds.reset();
    Shell::SetProgramDir(QString());
    m_dir.reset();
}

void TstGrid::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals") << "0.00" << 1234.5 << "1234.50";
    QTest::newRow("thousands") << "#,##0.00" << 1234567.891 << "1,234,567.89";
    QTest::newRow("optional decimals") << "0.###" << 2.0 << "2";
    QTest::newRow("optional decimals kept") << "0.###" << 2.125 << "2.125";
    QTest::newRow("no leading zero") << "#.##" << 0.5 << ".5";
    QTest::newRow("negative") << "#,##0.00" << -1234.5 << "-1,234.50";
    // Semicolons separate forms for positive, negative and zero values. A value that uses the
    // negative form gets no minus of its own: -1234 becomes (1,234).
    QTest::newRow("negative section") << "#,##0;(#,##0)" << -1234.0 << "(1,234)";
    QTest::newRow("zero section") << "0.00;-0.00;'-'" << 0.0 << "-";
    // The sign is decided after rounding: -0.01 at one decimal is zero, so no minus is left.
    QTest::newRow("rounds to zero without sign") << "0.0" << -0.01 << "0.0";
    // Text in quotes is copied as it stands. The quoted percent sign does not multiply the value
    // by 100, so 12.34 gives 12.3%.
    QTest::newRow("suffix") << "0.0'%'" << 12.34 << "12.3%";
    QTest::newRow("no format") << "" << 10.5 << "10.5";
    QTest::newRow("no format integer") << "" << 3.0 << "3";
}

void TstGrid::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(GridFormat::FormatFloat(format, value), expected);
}

void TstGrid::dateFormats()
{
    // mm means month in a date, but minutes right after hh, and nn means minutes. Qt uses MM and
    // mm for the two, so the translation depends on what stands in front, as the next case shows.
    QCOMPARE(GridFormat::QtDateFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QCOMPARE(GridFormat::QtDateFormat(QStringLiteral("yyyy-mm-dd hh:mm")), QStringLiteral("yyyy-MM-dd HH:mm"));
    QCOMPARE(GridFormat::DisplayText(QStringLiteral("2024-03-07 08:09:10"), TColumnKind::DateTime,
                                     QStringLiteral("yyyy/mm/dd")),
             QStringLiteral("2024/03/07"));
    qint64 a, b;
    // Keys make dates comparable however they were typed: a day without leading zeros and the same
    // day at midnight give one key. a and b are compared before a is used again for the refused
    // texts.
    QVERIFY(GridFormat::ParseDateKey(QStringLiteral("2024-1-5"), a));
    QVERIFY(GridFormat::ParseDateKey(QStringLiteral("2024-01-05 00:00:00"), b));
    QCOMPARE(a, b);
    QVERIFY(!GridFormat::ParseDateKey(QStringLiteral("2024-13-01"), a));
    // A bare number must not pass as a date, or quantities in a column would be taken for years.
    QVERIFY(!GridFormat::ParseDateKey(QStringLiteral("1000"), a));
    QCOMPARE(GridFormat::KindOfValue(QStringLiteral("2024-01-05")), TColumnKind::Date);
    QCOMPARE(GridFormat::KindOfValue(QStringLiteral("A001")), TColumnKind::Text);
    QCOMPARE(GridFormat::KindOfValue(QVariant(1.5)), TColumnKind::Number);
}

void TstGrid::titleClickCyclesMarkerAndSorts()
{
    TDBGridEh &g = *m_grid;
    // Records each title click the grid reports, with the column as its first argument. The count
    // at the end shows that a click on a plain title was not reported.
    QSignalSpy clicks(&g, &TDBGridEh::TitleBtnClick);
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);

    clickTitle(g, shl);
    // smDown marks ascending order and smUp descending. The first click on a column gives
    // ascending, and further clicks switch between the two without returning to unsorted.
    QCOMPARE(g.SortMarker(shl), TSortMarker::smDown);
    QCOMPARE(columnValues(g, shl), (QStringList{"", "5", "9", "10", "100"}));   // empty first, numbers as numbers
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().toInt(), shl);

    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smUp);
    QCOMPARE(columnValues(g, shl), (QStringList{"100", "10", "9", "5", ""}));

    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smDown);

    // Another column takes the marker over.
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    clickTitle(g, bm);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);
    QCOMPARE(g.SortMarker(bm), TSortMarker::smDown);

    // A column whose title is no button neither sorts nor reports.
    TColumnEh c = g.Column(shl);
    // Column's result is changed in a local object and handed back through UpdateColumn.
    c.TitleButton = false;
    g.UpdateColumn(shl, c);
    clickTitle(g, shl);
    QCOMPARE(g.SortMarker(shl), TSortMarker::smNone);
    // Three clicks on the quantity and one on the code were reported; the fifth, on the title that
    // is no button, was not.
    QCOMPARE(clicks.count(), 4);

    // Back to the order of the dataset, which for these rows is also the order of the codes.
    g.ClearSort();
    QCOMPARE(columnValues(g, bm), (QStringList{"A001", "A002", "B001", "B002", "C001"}));
}

void TstGrid::sortComparesByKind()
{
    TDBGridEh &g = *m_grid;
    g.SortByColumn(g.ColumnByField(QStringLiteral("jj")), Qt::AscendingOrder);
    // As texts 10.50 would come before 2.50; the order shows that the values are compared as
    // numbers. The display format adds the decimals afterwards, so the stored 1 reads 1.00.
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("jj"))),
             (QStringList{"0.25", "1.00", "2.50", "7.00", "10.50"}));
    g.SortByColumn(g.ColumnByField(QStringLiteral("rq")), Qt::DescendingOrder);
    // Dates show as yyyy/MM/dd where the column names no format.
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("rq"))).first(), QStringLiteral("2024/02/01"));
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("rq"))).last(), QStringLiteral("2023/12/31"));
    // Chinese names sort by their reading: 北京 (bei) < 上海 (shang) < 天津 (tian).
    const int name = g.ColumnByField(QStringLiteral("mcxh"));
    g.SortByColumn(name, Qt::AscendingOrder);
    const QStringList names = columnValues(g, name);
    // Compares the places of three names and leaves open where the two names starting with Latin
    // characters or signs fall.
    QVERIFY2(names.indexOf(QStringLiteral("北京螺母")) < names.indexOf(QStringLiteral("上海螺丝"))
                 && names.indexOf(QStringLiteral("上海螺丝")) < names.indexOf(QStringLiteral("天津垫片")),
             qPrintable(names.join(u',')));
}

void TstGrid::multiColumnSort()
{
    TDBGridEh &g = *m_grid;
    const int rq = g.ColumnByField(QStringLiteral("rq")), bm = g.ColumnByField(QStringLiteral("bm"));
    // Sorting by several columns works in steps: clear the markers, set one for each key, then
    // apply them together. The key set first weighs most, here the date, although its column
    // stands to the right of the code.
    g.ClearSortMarkers();
    g.SetSortMarker(rq, TSortMarker::smUp);
    g.SetSortMarker(bm, TSortMarker::smUp);
    g.ApplySortMarkers();
    // Two rows share 2024-01-05: the second key orders them descending.
    QCOMPARE(columnValues(g, bm), (QStringList{"B002", "C001", "A001", "A002", "B001"}));
    // Changing the marker of a key already set keeps its rank: the date still comes first, and
    // just the two rows of 2024-01-05 change places.
    g.SetSortMarker(bm, TSortMarker::smDown);
    g.ApplySortMarkers();
    QCOMPARE(columnValues(g, bm), (QStringList{"B002", "A001", "C001", "A002", "B001"}));
}

void TstGrid::titleFilters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("text contains either case") << "mcxh" << "ABC" << QStringList{"B002"};
    QTest::newRow("chinese contains") << "mcxh" << "螺" << QStringList{"A001", "A002"};
    // The star stands for any run of characters and letters match in either case, so a*1 takes
    // A001 and leaves A002, whose last character differs.
    QTest::newRow("pattern") << "bm" << "a*1" << QStringList{"A001"};
    QTest::newRow("text equal") << "bm" << "=b001" << QStringList{"B001"};
    // In a number column a bare value means equal, not contains; otherwise 10 would find 100 too.
    QTest::newRow("number equal") << "shl" << "10" << QStringList{"A001"};
    QTest::newRow("number at least") << "shl" << ">=10" << QStringList{"A001", "B001"};
    // An empty quantity is not taken as zero, so B002 fails a less-than test. It does pass
    // not-equal in the next row, since empty differs from 10.
    QTest::newRow("number below, empty left out") << "shl" << "<9" << QStringList{"C001"};
    QTest::newRow("number not equal keeps empty") << "shl" << "<>10" << QStringList{"A002", "B001", "B002", "C001"};
    // Compared as texts, 10.5 would sort below 9 and nothing would be found.
    QTest::newRow("price as number not text") << "jj" << ">9" << QStringList{"A002"};
    QTest::newRow("date equal") << "rq" << "2024-1-5" << QStringList{"A001", "C001"};
    QTest::newRow("date from") << "rq" << ">=2024-01-05" << QStringList{"A001", "B002", "C001"};
    // Blanks count as no filter, so five rows stay.
    QTest::newRow("empty expression") << "bm" << "  " << QStringList{"A001", "A002", "B001", "B002", "C001"};
}

void TstGrid::titleFilters()
{
    QFETCH(QString, field);
    QFETCH(QString, expression);
    QFETCH(QStringList, codes);
    TDBGridEh &g = *m_grid;
    // The row is shown first because title filters count just while it is visible; see
    // filterRowHiddenFiltersNothing.
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(g.ColumnByField(field), expression);
    QCOMPARE(columnValues(g, g.ColumnByField(QStringLiteral("bm"))), codes);
    g.ClearTitleFilters();
    QCOMPARE(g.RowCount(), 5);
}

void TstGrid::dropDownValueFiltersAtOnce()
{
    TDBGridEh &g = *m_grid;
    g.SetFilterRowVisible(true);
    const int rq = g.ColumnByField(QStringLiteral("rq"));
    TTitleFilterEdit *edit = nullptr;
    // Each filter box sits in the header and knows its model column, so the box for the date is
    // found by that number and not by its place among the children.
    for (auto *e : g.horizontalHeader()->findChildren<TTitleFilterEdit *>())
        if (e->ModelColumn() == g.ModelColumn(rq))
            edit = e;
    QVERIFY(edit);
    QVERIFY(edit->isVisible());
    // The list shows the column's distinct values, sorted, behind an empty entry that clears.
    edit->showPopup();
    // Five rows hold four distinct dates, as 2024-01-05 occurs twice, and the empty entry makes
    // five. The entries carry the shown form with slashes.
    QCOMPARE(edit->count(), 5);
    QCOMPARE(edit->itemText(0), QString());
    QCOMPARE(edit->itemText(1), QStringLiteral("2023/12/31"));
    QCOMPARE(edit->itemText(4), QStringLiteral("2024/02/01"));
    edit->hidePopup();
    emit edit->activated(2);   // "2024/01/03", chosen in the list: no Enter needed
    QCOMPARE(g.RowCount(), 1);
    QCOMPARE(g.DisplayText(0, g.ColumnByField(QStringLiteral("bm"))), QStringLiteral("A002"));
    QCOMPARE(edit->currentText(), QStringLiteral("2024/01/03"));

    // Another column's list offers only what the first filter leaves.
    TTitleFilterEdit *codeEdit = nullptr;
    for (auto *e : g.horizontalHeader()->findChildren<TTitleFilterEdit *>())
        if (e->ModelColumn() == g.ModelColumn(g.ColumnByField(QStringLiteral("bm"))))
            codeEdit = e;
    QVERIFY(codeEdit);
    // The list is read after showPopup. With just A002 left by the date filter, it holds the empty
    // entry and that one code.
    codeEdit->showPopup();
    QCOMPARE(codeEdit->count(), 2);
    codeEdit->hidePopup();

    edit->showPopup();
    emit edit->activated(0);   // the empty entry clears
    edit->hidePopup();
    QCOMPARE(g.RowCount(), 5);
}

void TstGrid::filterRowHiddenFiltersNothing()
{
    TDBGridEh &g = *m_grid;
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(g.ColumnByField(QStringLiteral("bm")), QStringLiteral("A"));
    QCOMPARE(g.RowCount(), 2);
    // Hiding the row suspends the filter but keeps its text: the count goes from 2 to 5 and
    // returns to 2 once the row is shown again.
    g.SetFilterRowVisible(false);
    QCOMPARE(g.RowCount(), 5);
    g.SetFilterRowVisible(true);
    QCOMPARE(g.RowCount(), 2);
}

void TstGrid::footersFollowFilter()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    const int bm = g.ColumnByField(QStringLiteral("bm")), name = g.ColumnByField(QStringLiteral("mcxh"));
    const int shl = g.ColumnByField(QStringLiteral("shl")), jj = g.ColumnByField(QStringLiteral("jj"));
    QCOMPARE(g.FooterText(bm), QStringLiteral("记录数:"));
    // Counts and sums follow the rows in view. Without a filter there are 5 rows and 10 + 9 + 100
    // + 5 = 124, the empty quantity adding nothing.
    QCOMPARE(g.FooterText(name), QStringLiteral("5"));
    QCOMPARE(g.FooterText(shl), QStringLiteral("124"));
    QCOMPARE(g.FooterText(jj), QString());   // unit prices are never summed

    g.SetFilterRowVisible(true);
    g.SetTitleFilter(shl, QStringLiteral(">=10"));
    QCOMPARE(g.FooterText(name), QStringLiteral("2"));
    // Rows with 10 and 100 are left, which makes 110.
    QCOMPARE(g.FooterText(shl), QStringLiteral("110"));
    QCOMPARE(g.FooterText(jj), QString());

    // This filter works on top of the title filter. Of A001 and B001 it keeps the one whose code
    // matches B, so the sum drops from 110 to 100.
    g.SetCustomFilter({TFilterCondition{false, QStringLiteral("bm"), 6, QStringLiteral("B")}});
    g.SetCustomFilterActive(true);
    QCOMPARE(g.FooterText(shl), QStringLiteral("100"));

    // An edit in the dataset reaches the totals.
    m_ds->SetValue(2, QStringLiteral("shl"), 40);
    QCOMPARE(g.FooterText(shl), QStringLiteral("40"));

    // Average over the values present; field value of the current row.
    g.SetCustomFilterActive(false);
    g.ClearTitleFilters();
    TColumnFooter avg;
    avg.ValueType = TFooterValueType::fvtAvg;
    avg.DisplayFormat = QStringLiteral("0.0");
    g.SetColumnFooter(shl, avg);
    // The empty quantity of B002 is left out of the divisor as well: 64 over 4 is 16.0, whereas
    // five rows would give 12.8.
    QCOMPARE(g.FooterText(shl), QStringLiteral("16.0"));   // (10+9+40+5)/4
    TColumnFooter cur;
    cur.ValueType = TFooterValueType::fvtFieldValue;
    g.SetColumnFooter(bm, cur);
    // A field-value footer follows the current row. With filters gone and no sort, grid row 3 is
    // B002.
    g.SetCurrentRow(3);
    QCOMPARE(g.FooterText(bm), QStringLiteral("B002"));
    // With no footer rows, FooterText gives an empty text even though the column still has its
    // footer definition.
    g.SetFooterRowCount(0);
    QCOMPARE(g.FooterText(shl), QString());
}

void TstGrid::columnsAndVisibility()
{
    TDBGridEh &g = *m_grid;
    // Fields without a column (zf) are not shown.
    QCOMPARE(g.VisibleColumns().size(), 5);
    // The header keeps a section for each dataset field, so a field without a column is hidden
    // rather than absent.
    QVERIFY(g.horizontalHeader()->isSectionHidden(m_ds->FieldIndex(QStringLiteral("zf"))));
    g.SetColumnVisible(1, false);
    QCOMPARE(g.VisibleColumns(), (QVector<int>{0, 2, 3, 4}));
    // Moving changes the order of display but not the numbering: the date stays column 4 and now
    // stands first. Column 1 is still hidden, so the list has four entries.
    g.MoveColumn(4, 0);
    QCOMPARE(g.VisibleColumns(), (QVector<int>{4, 0, 2, 3}));
    QCOMPARE(g.horizontalHeader()->visualIndex(g.ModelColumn(4)), 0);
    // Grouped two-line titles.
    g.SetColumnTitle(2, QStringLiteral("本期|数量"));
    QCOMPARE(g.ColumnGroup(2), QStringLiteral("本期"));
    QCOMPARE(g.ColumnTitleLines(2), QStringList{QStringLiteral("数量")});
    // Without a column list every field shows under its name.
    g.SetColumns({});
    QCOMPARE(g.ColumnCount(), 6);
    QCOMPARE(g.Column(5).Caption(), QStringLiteral("zf"));
}

void TstGrid::findRows_data()
{
    // The row numbers refer to the unsorted goods names: 螺 occurs in rows 0 and 1, and abc in row
    // 3.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("match");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<int>("start");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("expected");
    QTest::newRow("partial, either case") << "abc" << int(TFindMatch::Partial) << false << 0 << false << 3;
    QTest::newRow("case sensitive misses") << "ABC" << int(TFindMatch::Partial) << true << 0 << false << -1;
    QTest::newRow("whole value") << "上海螺丝" << int(TFindMatch::Whole) << false << 0 << false << 0;
    QTest::newRow("whole value misses part") << "上海" << int(TFindMatch::Whole) << false << 0 << false << -1;
    QTest::newRow("from beginning") << "北京" << int(TFindMatch::FromBeginning) << false << 0 << false << 1;
    // The search includes its start row: starting at 1 finds row 1 itself. To find the next match
    // a caller has to start one row further, as the following case does with row 2.
    QTest::newRow("from the row after") << "螺" << int(TFindMatch::Partial) << false << 1 << false << 1;
    // The search ends at the last row and does not go on from the top, so the matches in rows 0
    // and 1 are not reported.
    QTest::newRow("past the last row") << "螺" << int(TFindMatch::Partial) << false << 2 << false << -1;
    // Going up from row 4, the nearest match is row 1, not row 0.
    QTest::newRow("backward") << "螺" << int(TFindMatch::Partial) << false << 4 << true << 1;
}

void TstGrid::findRows()
{
    QFETCH(QString, text);
    QFETCH(int, match);
    QFETCH(bool, caseSensitive);
    QFETCH(int, start);
    QFETCH(bool, backward);
    QFETCH(int, expected);
    TFindOptions o;
    o.Text = text;
    o.Column = m_grid->ColumnByField(QStringLiteral("mcxh"));
    // The enum travels through the data table as an int and is turned back here.
    o.Match = TFindMatch(match);
    o.CaseSensitive = caseSensitive;
    o.StartRow = start;
    o.Backward = backward;
    QCOMPARE(m_grid->FindRow(o), expected);
    // Only a-z fold: other letters must match exactly.
    TDataSet ds;
    QAbstractItemModelTester check_ds{&ds, QAbstractItemModelTester::FailureReportingMode::QtTest};
    ds.LoadResult(TResultSet{{QStringLiteral("x")}, {TRow{QStringLiteral("É")}}});
    // Declared after its dataset so that it is destroyed before it; the testers, declared later
    // still, go before the objects they watch.
    TDBGridEh g;
    QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    g.SetDataSet(&ds);
    TFindOptions e;
    e.Text = QStringLiteral("é");
    // A search for é must not find É, the one value in this dataset.
    QCOMPARE(g.FindRow(e), -1);
}

void TstGrid::layoutSavedAndRestored()
{
    const QString ini = m_dir->filePath(QStringLiteral("config.Ini"));
    {
        // The inner block matters: this grid writes its layout when it is destroyed at the closing
        // brace, and the file is looked for after that.
        TDBGridEh g;
        QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
        g.SetDataSet(m_ds.get());
        g.SetColumns(goodsColumns());
        // Called after the columns are set, since a stored layout is laid over the designed
        // columns. Here nothing is stored yet, so the design stays until the calls below change
        // it.
        g.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
        g.SetColumnWidth(1, 222);
        g.SetColumnVisible(3, false);
        // Puts the date in second place: the order is 0, 4, 1, 2, 3, and with column 3 hidden the
        // restored grid must list 0, 4, 1, 2.
        g.MoveColumn(4, 1);
        g.SetFrozenCols(2);
        g.SetFooterRowCount(1);
        g.SetOddRowColor(QColor(0xFF, 0xFF, 0xE0));
        g.SetMultiSelect(true);
        g.SortByColumn(2, Qt::DescendingOrder);
        QFont f = g.font();
        f.setPointSize(11);
        g.SetGridFont(f);
        g.GridPrinter()->Orientation = QPageLayout::Landscape;
    }
    QVERIFY(QFile::exists(ini));
    const TIniFile file(ini);
    // The section joins the window's name and the grid's object name, and the keys use field
    // names. A stored width therefore belongs to a field and not to a position in the list.
    QCOMPARE(file.ReadString(QStringLiteral("Twms_jhd1.DBGridEh1"), QStringLiteral("Columns.mcxh.Width")),
             QStringLiteral("222"));

    TDBGridEh g;
    QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    g.SetDataSet(m_ds.get());
    g.SetColumns(goodsColumns());
    // Naming the storage reads the layout back at once; the checks that follow need no further
    // call.
    g.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
    QCOMPARE(g.ColumnWidth(1), 222);
    QVERIFY(!g.Column(3).Visible);
    QCOMPARE(g.VisibleColumns(), (QVector<int>{0, 4, 1, 2}));
    QCOMPARE(g.FrozenCols(), 2);
    QCOMPARE(g.FooterRowCount(), 1);
    QCOMPARE(g.OddRowColor(), QColor(0xFF, 0xFF, 0xE0));
    QVERIFY(g.MultiSelect());
    // A descending sort is kept as the marker smUp. The next check shows that the rows were sorted
    // again as well, with 100 on top, and not just the arrow drawn.
    QCOMPARE(g.SortMarker(2), TSortMarker::smUp);
    QCOMPARE(g.DisplayText(0, 2), QStringLiteral("100"));   // sorted again
    QCOMPARE(g.font().pointSize(), 11);
    QCOMPARE(g.GridPrinter()->Orientation, QPageLayout::Landscape);

    // Another grid of the same window and another window keep their own sections.
    TDBGridEh other;
    QAbstractItemModelTester check_other{other.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    // A different object name leads to a section of its own, so this grid finds nothing stored and
    // keeps the designed width of 120.
    other.setObjectName(QStringLiteral("DBGridEh2"));
    other.SetDataSet(m_ds.get());
    other.SetColumns(goodsColumns());
    other.SetLayoutStorage(QStringLiteral("Twms_jhd1"));
    QCOMPARE(other.ColumnWidth(1), 120);
}

void TstGrid::layoutFirstStartUsesDesign()
{
    const QString ini = m_dir->filePath(QStringLiteral("config.Ini"));
    QVERIFY(!QFile::exists(ini));
    {
        TDBGridEh g;
        QAbstractItemModelTester check_g{g.Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest};
        g.SetDataSet(m_ds.get());
        g.SetColumns(goodsColumns());
        // The flags limit what is stored to visibility and width. Other settings of this grid must
        // leave no key in the file.
        g.SetLayoutStorage(QStringLiteral("Twgys_hzbiao"), spColumnVisible | spColumnWidth);
        QCOMPARE(g.ColumnWidth(1), 120);
        QCOMPARE(g.VisibleColumns().size(), 5);
        // Naming a storage that has no file yet creates none; the file appears when the grid is
        // destroyed.
        QVERIFY(!QFile::exists(ini));
    }
    QVERIFY(QFile::exists(ini));
    const TIniFile file(ini);
    const QStringList keys = file.ReadSection(QStringLiteral("Twgys_hzbiao.DBGridEh1"));
    QVERIFY(keys.contains(QStringLiteral("Columns.bm.Visible")));
    QVERIFY(!keys.contains(QStringLiteral("FrozenCols")));   // only what the window stores
}

void TstGrid::exportFilesReadBack()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    g.SetFilterRowVisible(true);
    // Leaves A001, B002 and C001, so each export below must hold the filtered rows and not the
    // five of the dataset.
    g.SetTitleFilter(g.ColumnByField(QStringLiteral("rq")), QStringLiteral(">=2024-01-05"));
    QCOMPARE(g.RowCount(), 3);
    QString err;

    const QString csv = m_dir->filePath(QStringLiteral("out.csv"));
    QVERIFY2(g.ExportToFile(csv, TExportFormat::Csv, false, &err), qPrintable(err));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray data = f.readAll();
    f.close();
    // The three bytes of the UTF-8 mark let spreadsheet programs recognise the encoding. They are
    // cut off with mid(3) before the text is compared.
    QVERIFY(data.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(data.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);   // titles, three rows, footer
    QCOMPARE(lines[0], QStringLiteral("货品编码,货品名称,数量,单价,日期"));
    QCOMPARE(lines[1], QStringLiteral("A001,上海螺丝,10,2.50,2024/01/05"));
    // A cell with a comma or a quote is put in quotes and its own quotes are doubled. The empty
    // quantity leaves nothing between two commas.
    QCOMPARE(lines[2], QStringLiteral("B002,\"xabcy, \"\"quoted\"\"\",,7.00,2024/02/01"));
    // The footer counts 3 rows and sums 10 and 5 to 15; the price and date cells stay empty but
    // keep their commas.
    QCOMPARE(lines[4], QStringLiteral("记录数:,3,15,,"));

    const QString htm = m_dir->filePath(QStringLiteral("out.htm"));
    QVERIFY2(g.ExportToFile(htm, TExportFormat::Html, false, &err), qPrintable(err));
    QFile h(htm);
    QVERIFY(h.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(h.readAll());
    QVERIFY(html.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    QVERIFY(html.contains(QStringLiteral("<th>货品名称</th>")));
    // The stored name already looks like markup, so its ampersand must be escaped once more. Left
    // as it is, a browser would show a bold ampersand instead of the text.
    QVERIFY(html.contains(QStringLiteral("<td>&lt;b&gt;&amp;amp;&lt;/b&gt;</td>")));
    QVERIFY(html.contains(QStringLiteral("<td align=\"right\">2.50</td>")));
    QCOMPARE(html.count(QStringLiteral("<tr>")), 5);

    const QString txt = m_dir->filePath(QStringLiteral("out.txt"));
    QVERIFY2(g.ExportToFile(txt, TExportFormat::Text, false, &err), qPrintable(err));
    QFile t(txt);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(t.readAll().mid(3)).startsWith(QStringLiteral("货品编码\t货品名称\t数量\t单价\t日期\r\nA001\t")));

    const QString rtf = m_dir->filePath(QStringLiteral("out.rtf"));
    QVERIFY2(g.ExportToFile(rtf, TExportFormat::Rtf, false, &err), qPrintable(err));
    QFile r(rtf);
    QVERIFY(r.open(QIODevice::ReadOnly));
    const QByteArray rtfData = r.readAll();
    QVERIFY(rtfData.startsWith("{\\rtf1"));
    // RTF writes a character beyond ASCII as its decimal code, followed by a question mark for
    // readers that do not know Unicode.
    QVERIFY(rtfData.contains("\\u19978?\\u28023?"));   // 上海
    QCOMPARE(rtfData.count("\\row"), 5);
    // no temporary files stay behind
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

void TstGrid::exportXlsxReadBack()
{
    TDBGridEh &g = *m_grid;
    g.SetFooterRowCount(1);
    // The Chinese file name checks at the same time that the path survives the workbook writer.
    const QString xlsx = m_dir->filePath(QStringLiteral("报表.xlsx"));
    QString err;
    QVERIFY2(g.ExportToFile(xlsx, TExportFormat::Xlsx, false, &err), qPrintable(err));
    // Cell texts are looked for in the sheet itself, so this check relies on the writer putting
    // them there and not in a separate table of shared strings.
    const QString sheet = QString::fromUtf8(zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    QVERIFY2(!sheet.isEmpty(), "sheet1.xml not found or unreadable");
    QVERIFY(sheet.contains(QStringLiteral("货品编码")));
    QVERIFY(sheet.contains(QStringLiteral("上海螺丝")));
    // The grid shows this price as 10.50; the sheet must hold the bare number and leave the
    // decimals to the cell's format.
    QVERIFY(sheet.contains(QStringLiteral("<v>10.5</v>")));    // a price kept as a number
    QVERIFY(sheet.contains(QStringLiteral("<v>124</v>")));     // the footer sum
    QVERIFY(sheet.contains(QStringLiteral("记录数:")));
    // A quote inside XML text may be written escaped or plain, and both are accepted.
    QVERIFY(sheet.contains(QStringLiteral("xabcy, &quot;quoted&quot;")) || sheet.contains(QStringLiteral("xabcy, \"quoted\"")));
    // The blank after the tag name keeps other tags that begin with the same letters out of the
    // count.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), 7);   // titles, five rows, footer
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstGrid::exportRoundTrip_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rows");
    QTest::newRow("text") << "txt" << 10000;
    QTest::newRow("csv") << "csv" << 10000;
    QTest::newRow("html") << "htm" << 10000;
    QTest::newRow("xlsx") << "xlsx" << 10000;
    // The PDF case takes 120 rows, enough for more than one page; its last row is HP000119, which
    // the test looks for.
    QTest::newRow("grid print pdf") << "pdf" << 120;
}

// Every export, read back by a reader no one here wrote, gives what the grid shows.
void TstGrid::exportRoundTrip()
{
    QFETCH(QString, format);
    QFETCH(int, rows);
    auto ds = makeExportRows(rows);
    TDBGridEh &g = *m_grid;
    g.SetDataSet(ds.get());
    g.SetColumns(exportColumns());
    g.SetFooterRowCount(1);
    const QList<QStringList> shown = shownCells(g);
    // One list for the titles and one for the footer come on top of the rows. Index 0 is therefore
    // the titles and index 1 the first data row.
    QCOMPARE(shown.size(), rows + 2);
    // What the grid shows of the special rows.
    QCOMPARE(shown[1][4], QStringLiteral("768.90"));
    // The three amounts fix what later comparisons rest on: halves move away from zero, and -0.004
    // shows as 0.00 without a sign. The 19 digits of the serial number must all be there.
    QCOMPARE(shown[2][5], QStringLiteral("-12.35"));
    QCOMPARE(shown[3][5], QStringLiteral("0.00"));
    QCOMPARE(shown[1][6], QStringLiteral("1234567890123456789"));

    const QString file = m_dir->filePath(QStringLiteral("导出.") + format);
    QString err, missing;
    if (format == QLatin1String("pdf")) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // The printer takes over the grid's page settings before painting, as the page count
        // depends on them.
        g.GridPrinter()->ApplyTo(&printer);
        QVERIFY(g.GridPrinter()->PaintTo(&printer) > 1);
        QString text;
        // A reader that cannot run gives false and its reason in missing. The case is then skipped
        // rather than failed, since this says nothing about the export.
        if (!PdfText(file, text, missing))
            QSKIP(qPrintable(missing));
        // Runs of blanks and line breaks become one blank, so the way the PDF reader spaces out
        // columns does not hide a wanted text.
        const QString flat = text.simplified();
        for (const QString &want : {QStringLiteral("货品编码"), QStringLiteral("SH24050001"), QStringLiteral("000123"),
                                    QStringLiteral("768.90"), QStringLiteral("-12.35"),
                                    QStringLiteral("1234567890123456789"), QStringLiteral("日期 金额 页"),
                                    QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("合计"),
                                    shown.last()[5], QStringLiteral("HP000119")})
            QVERIFY2(flat.contains(want), qPrintable(want + QStringLiteral(" not in: ") + flat.left(600)));
        // An ellipsis would mean that a cell was cut short to fit its column.
        QVERIFY(!text.contains(QStringLiteral("…")));
        // Chinese in the Simplified Chinese face, embedded.
        QString fonts;
        QVERIFY2(PdfFonts(file, fonts, missing), qPrintable(missing));
        QVERIFY2(fonts.contains(QStringLiteral("CJKsc")), qPrintable(fonts));
        QVERIFY2(!fonts.contains(QStringLiteral("CJKjp")), qPrintable(fonts));
        return;
    }

    // The last branch takes whatever is left, so a format added to the data table needs a branch
    // of its own here.
    const auto fmt = format == QLatin1String("txt")   ? TExportFormat::Text
                     : format == QLatin1String("csv") ? TExportFormat::Csv
                     : format == QLatin1String("htm") ? TExportFormat::Html
                                                      : TExportFormat::Xlsx;
    QVERIFY2(g.ExportToFile(file, fmt, false, &err), qPrintable(err));

    QJsonArray back;
    if (fmt == TExportFormat::Text) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
        // Empty parts are kept in this split, so the break after the last line yields one more,
        // empty piece.
        QCOMPARE(lines.size(), shown.size() + 1);   // the last line break ends the file
        for (int i = 0; i < shown.size(); ++i) {
            // Split first, unescape afterwards. The tab inside the cell B\tTAB is still an escape
            // at this point; taken back earlier, it would split that cell in two.
            QStringList cells = lines[i].split(u'\t');
            for (QString &c : cells)
                c = unescapeText(c);
            QCOMPARE(cells, shown[i]);
        }
        return;
    }
    if (fmt == TExportFormat::Csv) {
        if (!ReadCsv(file, back, missing))
            QSKIP(qPrintable(missing));
    } else if (fmt == TExportFormat::Html) {
        if (!ReadHtmlTable(file, back, missing))
            QSKIP(qPrintable(missing));
    } else {
        if (!ReadXlsx(file, back, missing))
            QSKIP(qPrintable(missing));
    }
    // From here on each reader has delivered rows of the same shape: titles, data rows and footer.
    QCOMPARE(back.size(), shown.size());
    if (fmt != TExportFormat::Xlsx) {
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(jsonRow(back[i]), shown[i]);
        return;
    }
    // xlsx: numbers as numbers rounded as shown, with the display format; texts
    // as texts (codes keep their zeros, long integers all their digits); line
    // breaks wrap; dates as dates.
    for (int i = 0; i < shown.size(); ++i) {
        const QJsonArray cells = back[i].toArray();
        for (int c = 0; c < shown[i].size(); ++c) {
            const QJsonObject cell = cells.at(c).toObject();
            const QString want = shown[i][c];
            const QString where = QStringLiteral("row %1 column %2: ").arg(i).arg(c);
            if (want.isEmpty()) {
                // An empty cell must really be empty. A zero or an empty text in its place would
                // count in a spreadsheet's own formulas.
                QVERIFY2(cell.value(QStringLiteral("v")).isNull(), qPrintable(where + QStringLiteral("not empty")));
                continue;
            }
            const QJsonValue v = cell.value(QStringLiteral("v"));
            // Columns 3 to 6 are quantity, price, amount and serial number. Row 0 is left out
            // because titles are texts in each column.
            const bool numberColumn = i > 0 && (c >= 3 && c <= 6);
            // A double is sure of 15 digits, so the 19-digit serial number has to be stored as a
            // text, while 42 in the same column is a number.
            if (numberColumn && !(c == 6 && want.size() > 15)) {
                QVERIFY2(v.isDouble(), qPrintable(where + QStringLiteral("not a number: ") + want));
                double expected;
                QVERIFY(GridFormat::ParseNumber(want, expected));
                // The cell must hold the rounded value that is shown, 768.90 and not the stored
                // 768.895. The small tolerance allows for binary fractions and is far below a
                // cent.
                QVERIFY2(qAbs(v.toDouble() - expected) < 1e-9,
                         qPrintable(where + QString::number(v.toDouble(), 'g', 17) + QStringLiteral(" vs ") + want));
            } else if (i > 0 && i <= rows && c == 7) {
                // The upper bound on i leaves out the footer row. The first ten characters are the
                // date, compared after the slashes of the shown form become hyphens.
                QCOMPARE(v.toString().left(10), QString(want).replace(u'/', u'-'));   // a date cell, read back in ISO
            } else {
                QVERIFY2(v.isString(), qPrintable(where + QStringLiteral("not a text: ") + want));
                QCOMPARE(v.toString(), want);
                // Wrapping is expected exactly where the text has a line break, as in the note of
                // the second row.
                QCOMPARE(cell.value(QStringLiteral("wrap")).toBool(), want.contains(u'\n'));
            }
        }
    }
    const QJsonArray first = back[1].toArray();
    QCOMPARE(first[4].toObject().value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    QCOMPARE(first[5].toObject().value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.00"));
}

// The RTF export names its paper and keeps its columns on it.
void TstGrid::exportRtfFitsPage()
{
    auto ds = makeExportRows(5);
    TDBGridEh &g = *m_grid;
    g.SetDataSet(ds.get());
    QVector<TColumnEh> cols = exportColumns();
    // Eight columns of 160 pixels make 1280, which forces the export to turn the page and to scale
    // the columns down.
    for (TColumnEh &c : cols)
        c.Width = 160;   // wider than an upright A4 page
    g.SetColumns(cols);
    const QString file = m_dir->filePath(QStringLiteral("wide.rtf"));
    QVERIFY(g.ExportToFile(file, TExportFormat::Rtf, false));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString rtf = QString::fromLatin1(f.readAll());
    // Paper width before height, the larger first, together with the landscape mark below.
    QVERIFY(rtf.contains(QStringLiteral("\\paperw16838\\paperh11906")));
    QVERIFY(rtf.contains(QStringLiteral("\\landscape")));
    int widest = 0;
    static const QRegularExpression cellx(QStringLiteral("\\\\cellx(\\d+)"));
    // Each cellx holds the right edge of a cell measured from the left, so the largest one is the
    // width of the table.
    for (auto it = cellx.globalMatch(rtf); it.hasNext();)
        widest = qMax(widest, it.next().captured(1).toInt());
    // The limit is the paper width less 567 on each side: 16838 - 1134 = 15704. The next check
    // asks for more than 15604, so the columns must also fill the page and not just fit on it.
    QVERIFY2(widest <= 16838 - 2 * 567, qPrintable(QString::number(widest)));
    QVERIFY(widest > 16838 - 2 * 567 - 100);
    // 第一行\line 第二行 (RTF writes characters as signed 16-bit numbers)
    QVERIFY(rtf.contains(QStringLiteral("\\u31532?\\u19968?\\u-30644?\\line \\u31532?\\u20108?\\u-30644?")));
}

void TstGrid::roundingHalfAwayFromZero_data()
{
    // Many of these values have no exact binary form. 2.675 is held slightly below the half, so
    // plain binary rounding gives 2.67, but a user who typed it expects 2.68. The cases state the
    // decimal result for 0 to 4 places and both signs.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 places .5") << 0.5 << 0 << "1";
    QTest::newRow("0 places 2.5") << 2.5 << 0 << "3";
    QTest::newRow("0 places -2.5") << -2.5 << 0 << "-3";
    QTest::newRow("0 places 1234.5") << 1234.5 << 0 << "1235";
    QTest::newRow("1 place 1.05") << 1.05 << 1 << "1.1";
    QTest::newRow("1 place 2.45") << 2.45 << 1 << "2.5";
    QTest::newRow("1 place -0.15") << -0.15 << 1 << "-0.2";
    QTest::newRow("2 places 768.895") << 768.895 << 2 << "768.90";
    QTest::newRow("2 places 2.675") << 2.675 << 2 << "2.68";
    QTest::newRow("2 places 1.005") << 1.005 << 2 << "1.01";
    QTest::newRow("2 places 0.125") << 0.125 << 2 << "0.13";
    QTest::newRow("2 places -768.895") << -768.895 << 2 << "-768.90";
    QTest::newRow("2 places -12.345") << -12.345 << 2 << "-12.35";
    QTest::newRow("2 places 9.995 carries") << 9.995 << 2 << "10.00";
    QTest::newRow("2 places 1234567.895") << 1234567.895 << 2 << "1234567.90";
    // The sum is held as slightly more than 0.3; the noise in its last digit must not reach the
    // text.
    QTest::newRow("2 places sum of noise") << 0.1 + 0.2 << 2 << "0.30";
    // Rounds to zero and loses its sign, while -0.005 in the next row is a half, moves away from
    // zero and keeps it.
    QTest::newRow("2 places -0.004 no sign") << -0.004 << 2 << "0.00";
    QTest::newRow("2 places -0.005") << -0.005 << 2 << "-0.01";
    QTest::newRow("3 places 1.0005") << 1.0005 << 3 << "1.001";
    QTest::newRow("3 places 2.0015") << 2.0015 << 3 << "2.002";
    QTest::newRow("3 places -0.0005") << -0.0005 << 3 << "-0.001";
    QTest::newRow("4 places 1.00005") << 1.00005 << 4 << "1.0001";
    QTest::newRow("4 places 3.14155") << 3.14155 << 4 << "3.1416";
    QTest::newRow("4 places -1.00005") << -1.00005 << 4 << "-1.0001";
    QTest::newRow("4 places 0.00005") << 0.00005 << 4 << "0.0001";
    // 0.000049 lies just under half of the fourth decimal and must go down, which shows that
    // halves alone are pushed outward.
    QTest::newRow("4 places below half") << 0.000049 << 4 << "0.0000";
}

// One rounding everywhere: on screen, in the report layer and in the numbers an export writes.
void TstGrid::roundingHalfAwayFromZero()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::Fixed(value, places), expected);
    QCOMPARE(Decimal::Round(value, places), expected.toDouble());
    // Builds the format for the number of places: 2 gives 0.00, and 0 gives a plain 0 without a
    // point.
    const QString format = places == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(places, u'0');
    QCOMPARE(GridFormat::FormatFloat(format, value), expected);
    QCOMPARE(GridFormat::DisplayText(value, TColumnKind::Number, format), expected);
    QCOMPARE(Report::FormatValue(value, format), expected);
    // The number of decimals read from the format must match, otherwise a caller that rounds by it
    // would disagree with the text.
    QCOMPARE(GridFormat::FormatDecimals(format), places);
    // Grouped, as amounts show.
    const QString grouped = places == 0 ? QStringLiteral("#,##0") : QStringLiteral("#,##0.") + QString(places, u'0');
    double n;
    // The grouped text is parsed back before comparing, so 1,234,567.90 is checked by value and
    // the separators need no second expected text.
    QVERIFY(GridFormat::ParseNumber(GridFormat::FormatFloat(grouped, value), n));
    QCOMPARE(n, expected.toDouble());
}

// Off a half, the decimal rounding gives what the binary value rounds to.
void TstGrid::roundingAwayFromHalvesAsBinary()
{
    // A fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(29);
    for (int k = 0; k < 20000; ++k) {
        const int places = int(rng() % 5);
        const double value = (double(rng() % 2000000001) - 1e9) / double(1 + rng() % 100000);
        const double scaled = std::fabs(value) * std::pow(10.0, places);
        // Near a half the decimal and the binary result may rightly differ, and
        // roundingHalfAwayFromZero covers those values. They are passed over here.
        if (std::fabs(scaled - std::floor(scaled) - 0.5) < 1e-6)
            continue;
        QString binary = QString::number(value, 'f', places);
        // Finds texts made of zeros alone. For -0.00 there are three zeros plus the point, 4 in
        // all, which equals the length without the sign; 0.01 has one zero fewer and keeps its
        // minus.
        if (binary.startsWith(u'-') && binary.mid(1).count(u'0') + (places > 0 ? 1 : 0) == binary.size() - 1)
            binary.remove(0, 1);   // no "-0.00"
        QCOMPARE(Decimal::Fixed(value, places), binary);
        QCOMPARE(Decimal::Round(value, places), binary.toDouble());
    }
}

// Differences, sums and products of typed numbers as decimal arithmetic
// gives them: the double nearest the exact result, every digit compared.
void TstGrid::decimalArithmetic_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("expected");
    QTest::newRow("2420 - 1000") << QStringLiteral("-") << 2420.0 << 1000.0 << 1420.0;
    QTest::newRow("12500 - 10000") << QStringLiteral("-") << 12500.0 << 10000.0 << 2500.0;
    // Binary subtraction leaves a trail of nines just under 0.1 here. The expected value is the
    // double nearest the decimal difference.
    QTest::newRow("100.8 - 100.7") << QStringLiteral("-") << 100.8 << 100.7 << 0.1;
    QTest::newRow("14845.7 - 12345.6") << QStringLiteral("-") << 14845.7 << 12345.6 << 2500.1;
    QTest::newRow("1000 - 2420 negative") << QStringLiteral("-") << 1000.0 << 2420.0 << -1420.0;
    QTest::newRow("0.1 + 0.2") << QStringLiteral("+") << 0.1 << 0.2 << 0.3;
    QTest::newRow("0.7 + 0.1") << QStringLiteral("+") << 0.7 << 0.1 << 0.8;
    QTest::newRow("0.1 x 3") << QStringLiteral("*") << 0.1 << 3.0 << 0.3;
    QTest::newRow("1.1 x 1.1") << QStringLiteral("*") << 1.1 << 1.1 << 1.21;
    QTest::newRow("1420 x 1.3") << QStringLiteral("*") << 1420.0 << 1.3 << 1846.0;
    QTest::newRow("12.3456 x 1234.567") << QStringLiteral("*") << 12.3456 << 1234.567 << 15241.4703552;
    // A small product must come through whole; cutting it to a fixed number of decimals would make
    // it zero.
    QTest::newRow("0.0001 x 0.001 kept") << QStringLiteral("*") << 0.0001 << 0.001 << 1e-7;
    // Percent takes the second number as hundredths: 19.9 times 90 over 100 is 17.91.
    QTest::newRow("19.9 x 90 %") << QStringLiteral("%") << 19.9 << 90.0 << 17.91;
    QTest::newRow("100 x 17 %") << QStringLiteral("%") << 100.0 << 17.0 << 17.0;
    QTest::newRow("0.3 x 5.5 %") << QStringLiteral("%") << 0.3 << 5.5 << 0.0165;
    // beyond the 15 sure digits the binary result stays
    QTest::newRow("1e15 + 0.1") << QStringLiteral("+") << 1e15 << 0.1 << 1e15 + 0.1;
}

void TstGrid::decimalArithmetic()
{
    QFETCH(QString, op);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, expected);
    // Any sign other than minus, plus and star leads to Percent.
    const double got = op == QStringLiteral("-")   ? Decimal::Difference(a, b)
                       : op == QStringLiteral("+") ? Decimal::Sum(a, b)
                       : op == QStringLiteral("*") ? Decimal::Product(a, b)
                                      : Decimal::Percent(a, b);
    // Seventeen digits tell any two doubles apart. QCOMPARE on the doubles themselves allows a
    // small difference and would let the binary noise pass.
    QCOMPARE(QString::number(got, 'g', 17), QString::number(expected, 'g', 17));
}

// Two stored numbers are the same quantity when they are the same decimal
// number (a sum the database made of decimals is the number typed).
void TstGrid::decimalEqual_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    // Both sides are the same number once read as decimals, although their last binary digits
    // differ.
    QTest::newRow("0.1 + 0.2 and 0.3") << 0.1 + 0.2 << 0.3 << true;
    QTest::newRow("0.1 x 3 and 0.3") << 0.1 * 3 << 0.3 << true;
    QTest::newRow("0 and -0") << 0.0 << -0.0 << true;
    QTest::newRow("1.0000001 and 1") << 1.0000001 << 1.0 << false;
    QTest::newRow("60 and 59.999999") << 60.0 << 59.999999 << false;
    // The larger number needs 15 digits, 1000000000000.01, so this cent is still told apart.
    QTest::newRow("a million and a cent more") << 1e12 << 1e12 + 0.01 << false;
    // Infinity does not count as equal even to itself, so a result that overflowed is not taken as
    // unchanged.
    QTest::newRow("infinite") << qInf() << qInf() << false;
}

void TstGrid::decimalEqual()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    QCOMPARE(Decimal::Equal(a, b), equal);
    // Asked both ways round, as the answer must not depend on which value comes first.
    QCOMPARE(Decimal::Equal(b, a), equal);
}

namespace {
// Keys with their text, to the widget with the focus.
void typeInFocus(const QString &text)
{
    // The focused widget is looked up anew for each character, so the text follows the focus if a
    // key moves it. Each key carries its character and no key code, which lets full-width digits
    // and Chinese signs be typed too.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString editorText(QWidget *w)
{
    // A date editor shows its text in a line edit of its own. Reading that one gives what is on
    // screen, even when it is not a date.
    if (auto *box = qobject_cast<QDateTimeEdit *>(w))
        return box->findChild<QLineEdit *>()->text();
    auto *edit = qobject_cast<QLineEdit *>(w);
    return edit ? edit->text() : QString();
}
} // namespace

// A cell takes what reads as a value of its kind (full-width characters as
// ASCII, thousands separators); any other text keeps its editor open with
// the text, marked, the sentence as its tip: Enter, Tab and a click on
// another cell leave it there, Esc puts the stored value back.
void TstGrid::cellKeepsWhatIsEntered_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("taken");   // invalid: refused
    QTest::addColumn<QString>("why");
    // The sentence names the row counted from 1 and the column's title, so it matches the cell in
    // grid row 0 that the test edits.
    const QString qty = QStringLiteral("第 1 行的 数量 不是有效的数字，请重新输入。");
    QTest::newRow("full-width quantity") << "shl" << QStringLiteral("１２") << QVariant(12.0) << QString();
    // Each refused text leaves taken invalid and gives the sentence the user must see; an accepted
    // one has a value and no sentence.
    QTest::newRow("quantity x1") << "shl" << QStringLiteral("x1") << QVariant() << qty;
    QTest::newRow("quantity abc") << "shl" << QStringLiteral("abc") << QVariant() << qty;
    QTest::newRow("quantity with an ideographic full stop") << "shl" << QStringLiteral("1。5") << QVariant() << qty;
    QTest::newRow("price grouped") << "jj" << QStringLiteral("1,234.5") << QVariant(1234.5) << QString();
    // The typed date uses full-width digits, slashes and no leading zeros; it is stored in the ISO
    // form with two digits for month and day.
    QTest::newRow("full-width date") << "rq" << QStringLiteral("２０２７／２／５") << QVariant(QStringLiteral("2027-02-05"))
                                      << QString();
    // Has the form of a date but names a day that does not exist. The sentence repeats the text
    // and gives an example.
    QTest::newRow("30 February") << "rq" << QStringLiteral("2026/02/30") << QVariant()
                                 << QStringLiteral("“2026/02/30”不是有效的日期，请按“年/月/日”输入，如 2027/02/05。");
}

void TstGrid::cellKeepsWhatIsEntered()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QVariant, taken);
    QFETCH(QString, why);
    TDBGridEh &g = *m_grid;
    // Two switches are needed before a cell can be edited: the dataset must accept changes and the
    // grid must be in editing mode.
    m_ds->SetReadOnly(false);
    g.SetEditing(true);
    const QVariant stored = m_ds->Value(0, field);
    g.setFocus();
    g.setCurrentIndex(g.Proxy()->index(0, g.ModelColumn(g.ColumnByField(field))));
    QTest::keyClick(&g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    // F2 must have moved the focus into an editor; if it stayed on the grid, the keys below would
    // go to the wrong widget.
    QVERIFY(editor && editor != &g);
    // Selects the old text so that the typed one replaces it instead of being added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    typeInFocus(text);
    QCOMPARE(editorText(editor), text);   // no key dropped
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets queued events run, so that the closing of the editor and the return of the focus are
    // done before the checks.
    QCoreApplication::processEvents();
    if (taken.isValid()) {
        QCOMPARE(m_ds->Value(0, field), taken);
        // An accepted value closes the editor and gives the focus back to the grid.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&g));
        return;
    }
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editorText(editor), text);
    QCOMPARE(editor->toolTip(), why);
    QCOMPARE(m_ds->Value(0, field), stored);
    QString said;
    // A caller can ask the grid whether a refused text is still open and gets the same sentence as
    // the tip, for instance before a save.
    QCOMPARE(TypedInput::FirstRefused(&g, &said) != nullptr, true);
    QCOMPARE(said, why);
    // Tab, and a click on another cell, leave the cell and its text where they are.
    QTest::keyClick(editor, Qt::Key_Tab);
    const QModelIndex other = g.Proxy()->index(2, g.ModelColumn(g.ColumnByField(QStringLiteral("bm"))));
    // Clicks the code in row 2. The current row must still be 0 afterwards, since moving away
    // would lose the refused text.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(other).center());
    QCoreApplication::processEvents();
    QCOMPARE(g.currentIndex().row(), 0);
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editorText(editor), text);
    QCOMPARE(m_ds->Value(0, field), stored);
    // Esc: the stored value back, the editor gone.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(&g));
    QCOMPARE(m_ds->Value(0, field), stored);
    // Once Esc has closed the editor, no refused text is reported and nothing holds up a caller
    // who asks.
    QVERIFY(!TypedInput::FirstRefused(&g));
}

// A cell opened and left without a change keeps its stored value, whatever it
// holds: a placeholder day (shown as no date), a price with more decimals than
// it shows, nothing.
void TstGrid::cellOpenedAndLeftStoresNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("key");
    QTest::newRow("1899-12-30, Enter") << "rq" << 0 << QVariant(QStringLiteral("1899-12-30")) << int(Qt::Key_Return);
    QTest::newRow("1900-01-01, Tab") << "rq" << 1 << QVariant(QStringLiteral("1900-01-01")) << int(Qt::Key_Tab);
    QTest::newRow("a date and a time, Enter") << "rq" << 2 << QVariant(QStringLiteral("2024-01-05 10:30:00"))
                                              << int(Qt::Key_Return);
    // The editor opens on a value shown with two decimals. Writing that text back would turn
    // 0.12345 into 0.12, so an unchanged editor must store nothing.
    QTest::newRow("0.12345 shown as 0.12, Enter") << "jj" << 0 << QVariant(0.12345) << int(Qt::Key_Return);
    QTest::newRow("nothing, Tab") << "shl" << 3 << QVariant() << int(Qt::Key_Tab);
    // Not a valid number, yet it was there before. Leaving it untouched must neither be refused
    // nor change it.
    QTest::newRow("a text in a number column, Enter") << "shl" << 4 << QVariant(QStringLiteral("约5")) << int(Qt::Key_Return);
}

void TstGrid::cellOpenedAndLeftStoresNothing()
{
    QFETCH(QString, field);
    QFETCH(int, row);
    QFETCH(QVariant, stored);
    QFETCH(int, key);
    TDBGridEh &g = *m_grid;
    m_ds->SetReadOnly(false);
    // Put into the dataset directly, since the grid's own entry would refuse some of these values.
    // Without sort or filter the row number is the same in dataset and grid.
    m_ds->SetValue(row, field, stored);
    g.SetEditing(true);
    const QVariant before = m_ds->Value(row, field);
    g.setFocus();
    g.setCurrentIndex(g.Proxy()->index(row, g.ModelColumn(g.ColumnByField(field))));
    QTest::keyClick(&g, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor && editor != &g);
    QTest::keyClick(editor, Qt::Key(key));
    QCoreApplication::processEvents();
    QCOMPARE(m_ds->Value(row, field), before);
    // The type is compared as well, because variants of different number types can be equal in
    // value. It also tells an empty value from an empty text.
    QCOMPARE(m_ds->Value(row, field).typeId(), before.typeId());
}

void TstGrid::exportSelectionOnly()
{
    TDBGridEh &g = *m_grid;
    g.SetMultiSelect(true);
    g.SetOption(goRowSelect, true);
    // Takes the row across its six fields, the hidden one included. The two selected rows are not
    // adjacent, so the export must skip the one between them.
    g.selectionModel()->select(QItemSelection(g.Proxy()->index(1, 0), g.Proxy()->index(1, 5)),
                               QItemSelectionModel::Select);
    g.selectionModel()->select(QItemSelection(g.Proxy()->index(3, 0), g.Proxy()->index(3, 5)),
                               QItemSelectionModel::Select);
    QCOMPARE(g.SelectedRows(), (QVector<int>{1, 3}));
    const QString csv = m_dir->filePath(QStringLiteral("sel.csv"));
    QVERIFY(g.ExportToFile(csv, TExportFormat::Csv, true));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The titles and the two selected rows, A002 and B002, in grid order.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[1].startsWith(QStringLiteral("A002,")));
    QVERIFY(lines[2].startsWith(QStringLiteral("B002,")));
    // An extension already there is kept, capital letters included; one is added where it is
    // missing.
    QCOMPARE(ExportFileName(QStringLiteral("/tmp/a.CSV"), TExportFormat::Csv), QStringLiteral("/tmp/a.CSV"));
    QCOMPARE(ExportFileName(QStringLiteral("/tmp/a"), TExportFormat::Xlsx), QStringLiteral("/tmp/a.xlsx"));
}

void TstGrid::exportToUnwritableFolderLeavesNoFile_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("text") << int(TExportFormat::Text);
    QTest::newRow("csv") << int(TExportFormat::Csv);
    QTest::newRow("html") << int(TExportFormat::Html);
    QTest::newRow("rtf") << int(TExportFormat::Rtf);
    QTest::newRow("xlsx") << int(TExportFormat::Xlsx);
}

void TstGrid::exportToUnwritableFolderLeavesNoFile()
{
    QFETCH(int, format);
    const auto fmt = TExportFormat(format);
    QString err;
    // A folder that does not exist.
    const QString missing = m_dir->filePath(QStringLiteral("nowhere/out.") + ExportExtension(fmt));
    // The export must fail with a sentence for the user and must not create the missing folder,
    // which is checked two lines below.
    QVERIFY(!m_grid->ExportToFile(missing, fmt, false, &err));
    QVERIFY2(err.startsWith(QStringLiteral("导出文件失败：")), qPrintable(err));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("nowhere"))));

    // A folder that cannot be written (not testable as root, who writes everywhere).
    if (geteuid() != 0) {
        const QString ro = m_dir->filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkpath(ro));
        // Read and enter but not write, so the export cannot put even a temporary file in the
        // folder.
        QVERIFY(QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner));
        // Emptied before each attempt, so that the message of the last failure cannot pass for a
        // new one.
        err.clear();
        QVERIFY(!m_grid->ExportToFile(ro + QStringLiteral("/out.") + ExportExtension(fmt), fmt, false, &err));
        QVERIFY(!err.isEmpty());
        QVERIFY(QDir(ro).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
        // Write permission is given back so that the temporary folder can be removed with its
        // contents.
        QFile::setPermissions(ro, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A path through a plain file.
    const QString plain = m_dir->filePath(QStringLiteral("plain"));
    {
        // The block closes the file before its path is used as if it were a folder.
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    err.clear();
    QVERIFY(!m_grid->ExportToFile(plain + QStringLiteral("/out.") + ExportExtension(fmt), fmt, false, &err));
    QVERIFY(!err.isEmpty());
    // The one file is plain itself; three failed exports have left nothing beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TstGrid::readOnlyUnlessEditing()
{
    TDBGridEh &g = *m_grid;
    m_ds->SetReadOnly(false);
    const QModelIndex shl = g.Proxy()->index(0, g.ModelColumn(g.ColumnByField(QStringLiteral("shl"))));
    // A writable dataset is not enough: until SetEditing the cell is not editable, and setData is
    // refused even when code calls it directly.
    QVERIFY(!(g.Proxy()->flags(shl) & Qt::ItemIsEditable));
    QVERIFY(!g.Proxy()->setData(shl, 77));
    g.SetEditing(true);
    QVERIFY(g.Proxy()->flags(shl) & Qt::ItemIsEditable);
    // A read-only column overrides the editing mode of the grid for its own cells.
    g.SetColumnReadOnly(g.ColumnByField(QStringLiteral("shl")), true);
    QVERIFY(!(g.Proxy()->flags(shl) & Qt::ItemIsEditable));
    g.SetColumnReadOnly(g.ColumnByField(QStringLiteral("shl")), false);
    // The window's own check decides.
    g.SetEditCheck([](int, int, const QVariant &v) { return v.toDouble() >= 0; });
    // The check turns down negative values. setData then returns false and the dataset keeps 10,
    // while 12 passes and is stored.
    QVERIFY(!g.Proxy()->setData(shl, -1));
    QCOMPARE(m_ds->Value(0, QStringLiteral("shl")).toInt(), 10);
    QVERIFY(g.Proxy()->setData(shl, 12));
    QCOMPARE(m_ds->Value(0, QStringLiteral("shl")).toInt(), 12);
}

void TstGrid::copyAndSelectAll()
{
    TDBGridEh &g = *m_grid;
    QVERIFY(!g.CanSelectAll());   // single selection
    g.SetMultiSelect(true);
    QVERIFY(g.CanSelectAll());
    // Puts five rows in the selection; the clipboard must then hold five lines, without a title
    // line and without an empty one at the end.
    g.SelectAllRows();
    QCOMPARE(g.SelectedRows().size(), 5);
    g.CopyToClipboard();
    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    QCOMPARE(lines.size(), 5);
    // Cells are copied as shown, with two decimals and slashes in the date, separated by tabs so
    // that they can be pasted into a spreadsheet.
    QCOMPARE(lines[0], QStringLiteral("A001\t上海螺丝\t10\t2.50\t2024/01/05"));
    // With no action allowed, copying and selecting are off although several rows may still be
    // selected.
    g.SetAllowedActions(0);
    QVERIFY(!g.CanCopy());
    QVERIFY(!g.CanSelectAll());
}

void TstGrid::deleteGoesThroughWindow()
{
    TDBGridEh &g = *m_grid;
    g.SetAllowedActions(geaCopy | geaCut | geaDelete | geaSelectAll);
    g.SetCurrentRow(2);
    // Allowing the action is one condition, a handler is the other. Until the window supplies one,
    // deleting stays off.
    QVERIFY(!g.CanDelete());   // the window has not said how
    QVector<int> asked;
    // The grid passes the row numbers and leaves the deleting to the window. The false returned
    // here comes back as the result of DeleteSelection.
    g.SetDeleteRowsHandler([&](const QVector<int> &rows) {
        asked = rows;
        return false;   // the window refuses
    });
    QVERIFY(g.CanDelete());
    QVERIFY(g.CanCut());
    QVERIFY(!g.DeleteSelection());
    QCOMPARE(asked, QVector<int>{2});
    // The handler removed nothing, and neither did the grid on its own.
    QCOMPARE(m_ds->RecordCount(), 5);
}

// The part of the grid holding frozen columns follows the rows only while a
// column is frozen; freezing, thawing and freezing again keep what the user sees.
void TstGrid::frozenViewFollowsRowsOnlyWhileFrozen_data()
{
    // Each entry is a number of frozen columns, set one after the other on the same grid: 2, 0, 1
    // freezes two, thaws them and freezes one.
    QTest::addColumn<QVector<int>>("steps");   // frozen column counts set in turn
    QTest::addColumn<bool>("sorted");          // sorted by quantity first
    QTest::addColumn<bool>("filtered");        // codes holding "A" only
    QTest::newRow("never frozen") << QVector<int>{0} << false << false;
    QTest::newRow("frozen") << QVector<int>{2} << false << false;
    QTest::newRow("frozen then none") << QVector<int>{2, 0} << false << false;
    QTest::newRow("frozen, none, frozen again") << QVector<int>{1, 0, 2} << false << false;
    QTest::newRow("sorted, then frozen and thawed") << QVector<int>{2, 0} << true << false;
    QTest::newRow("filtered, then frozen again") << QVector<int>{2, 0, 1} << false << true;
    QTest::newRow("sorted and filtered, frozen") << QVector<int>{3} << true << true;
}

void TstGrid::frozenViewFollowsRowsOnlyWhileFrozen()
{
    QFETCH(QVector<int>, steps);
    QFETCH(bool, sorted);
    QFETCH(bool, filtered);
    TDBGridEh &g = *m_grid;
    const int bm = g.ColumnByField(QStringLiteral("bm"));
    const int shl = g.ColumnByField(QStringLiteral("shl"));
    if (sorted)
        g.SortByColumn(shl, Qt::DescendingOrder);
    if (filtered) {
        g.SetFilterRowVisible(true);
        g.SetTitleFilter(bm, QStringLiteral("A"));
    }
    // Taken after sort and filter and before freezing; each step is held against this list.
    const QStringList codes = columnValues(g, bm);
    QCOMPARE(codes.size(), filtered ? 2 : 5);
    // Chosen by its row in the dataset. Sorted by quantity downwards, A001 is grid row 1, behind
    // B001 with 100, so the grid row is read separately and kept for comparison.
    g.SetCurrentSourceRow(0);   // A001, shown in every case
    const int current = g.CurrentRow();

    for (const int frozen : steps) {
        g.SetFrozenCols(frozen);
        QCoreApplication::processEvents();
        // The frozen part is a second table inside the grid. It counts as active while it uses the
        // same row model, which must be the case exactly when a column is frozen.
        TGridTableView *part = nullptr;
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v->model() == g.Proxy())
                part = v;
        QCOMPARE(part != nullptr, frozen > 0);
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v != part)
                QVERIFY(!v->isVisible());
        if (part) {
            QVERIFY(part->isVisible());
            // Both parts share one selection model, so a row selected in one is selected in the
            // other without copying.
            QCOMPARE(part->selectionModel(), g.selectionModel());
            QCOMPARE(part->model()->rowCount(), g.RowCount());
            int shown = 0;
            // The frozen table has sections for all fields and hides those that are not frozen, so
            // the sections in view are counted.
            for (int i = 0; i < part->horizontalHeader()->count(); ++i)
                shown += part->horizontalHeader()->isSectionHidden(i) ? 0 : 1;
            QCOMPARE(shown, frozen);
            QCOMPARE(part->currentIndex().row(), current);
        }
        // The rows, their order and the current row stay as they were.
        QCOMPARE(columnValues(g, bm), codes);
        // The current record must be the same one, not just the same row number.
        QCOMPARE(g.CurrentSourceRow(), 0);
        QCOMPARE(g.CurrentRow(), current);
        QCOMPARE(g.SortMarker(shl), sorted ? TSortMarker::smUp : TSortMarker::smNone);
    }

    // A title click sorts, in whichever part the column is shown.
    const int last = steps.last();
    QHeaderView *h = g.horizontalHeader();
    // The code is the first column, so it lies in the frozen part whenever something is frozen.
    // The click then has to go to that part's header, because the main one is covered there.
    if (last > 0)
        for (auto *v : g.findChildren<TGridTableView *>())
            if (v != &g && v->model() == g.Proxy())
                h = v->horizontalHeader();
    const int logical = g.ModelColumn(bm);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, 6));
    QCOMPARE(g.SortMarker(bm), TSortMarker::smDown);
    QStringList ascending = codes;
    // With a sort set before, the codes came in order of quantity; the click must bring them into
    // the order of the codes.
    ascending.sort();
    QCOMPARE(columnValues(g, bm), ascending);
    QCOMPARE(g.CurrentSourceRow(), 0);
    g.SetFilterRowVisible(true);
    // Replaces the filter on A where one was set. The result comes from the full set of rows, so
    // the B codes are found again.
    g.SetTitleFilter(bm, QStringLiteral("B"));
    QCOMPARE(columnValues(g, bm), (QStringList{"B001", "B002"}));
    g.ClearTitleFilters();
    QCOMPARE(g.RowCount(), 5);
}

void TstGrid::frozenColumnsAndFooterReserve()
{
    TDBGridEh &g = *m_grid;
    g.SetFrozenCols(2);
    TGridTableView *frozen = nullptr;
    for (auto *v : g.findChildren<TGridTableView *>())
        if (v != &g)
            frozen = v;
    QVERIFY(frozen);
    QVERIFY(frozen->isVisible());
    int shown = 0;
    for (int i = 0; i < frozen->horizontalHeader()->count(); ++i)
        if (!frozen->horizontalHeader()->isSectionHidden(i))
            ++shown;
    // Two columns in view, and a width equal to the sum of theirs: a wider part would hide some of
    // the next column, a narrower one would cut the second.
    QCOMPARE(shown, 2);
    QCOMPARE(frozen->width(), g.ColumnWidth(0) + g.ColumnWidth(1));
    g.SetFrozenCols(0);
    // Thawing hides this table rather than destroying it, so the pointer is still good here.
    QVERIFY(!frozen->isVisible());

    // Rows under the footer can be scrolled into sight.
    TResultSet many;
    many.fields = {QStringLiteral("bm")};
    // R000 to R199, far more rows than fit in a window 300 pixels high, so the last one has to be
    // scrolled to.
    for (int i = 0; i < 200; ++i)
        many.rows << TRow{QStringLiteral("R%1").arg(i, 3, 10, QChar(u'0'))};
    TDataSet big;
    QAbstractItemModelTester check_big{&big, QAbstractItemModelTester::FailureReportingMode::QtTest};
    big.LoadResult(many);
    g.SetDataSet(&big);
    g.SetColumns({TColumnEh(QStringLiteral("bm"), QStringLiteral("编码"))});
    // Two footer rows lie over the bottom of the view, and BottomReserve is the height they take
    // from it.
    g.SetFooterRowCount(2);
    g.SetCurrentRow(199);
    QCoreApplication::processEvents();
    const QRect last = g.visualRect(g.Proxy()->index(199, 0));
    // The last row must end above the footer. Scrolled just to the edge of the viewport, it would
    // be hidden behind it.
    QVERIFY2(last.bottom() < g.viewport()->height() - g.BottomReserve(),
             qPrintable(QStringLiteral("row %1-%2, viewport %3, reserve %4, scroll %5/%6")
                            .arg(last.top()).arg(last.bottom()).arg(g.viewport()->height()).arg(g.BottomReserve())
                            .arg(g.verticalScrollBar()->value()).arg(g.verticalScrollBar()->maximum())));
    // big is local to this test while the grid lives on until cleanup, so the grid is given its
    // own dataset back first.
    g.SetDataSet(m_ds.get());
}

void TstGrid::printPagesAndMacros()
{
    TDBGridEh &g = *m_grid;
    TPrintDBGridEh *p = g.GridPrinter();
    p->PageHeader.Center = QStringLiteral("明细表 %[Today]");
    // A substitute replaces a mark of the window's own choosing, here with a fixed date, so the
    // result does not depend on the day.
    p->SetSubstitute(QStringLiteral("%[Today]"), QStringLiteral("2024-05-01"));
    QCOMPARE(p->Expand(p->PageHeader.Center, 1, 1), QStringLiteral("明细表 2024-05-01"));
    // The footer's default text takes the page number and the page count from the two arguments of
    // Expand.
    QCOMPARE(p->Expand(p->PageFooter.Center, 2, 5), QStringLiteral("第 2 页, 共 5 页"));

    TResultSet many;
    many.fields = {QStringLiteral("bm"), QStringLiteral("shl")};
    for (int i = 0; i < 300; ++i)
        many.rows << TRow{QStringLiteral("R%1").arg(i), i};
    TDataSet big;
    QAbstractItemModelTester check_big{&big, QAbstractItemModelTester::FailureReportingMode::QtTest};
    big.LoadResult(many);
    g.SetDataSet(&big);
    g.SetColumns({});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir->filePath(QStringLiteral("grid.pdf")));
    // Applied before counting, since paper size and orientation decide how many rows fit on a
    // page.
    p->ApplyTo(&printer);
    const int pages = p->PageCount(&printer);
    QVERIFY(pages > 1);
    // Counting and painting must agree, or the total printed on each page would be wrong.
    QCOMPARE(p->PaintTo(&printer), pages);
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("grid.pdf"))).size() > 0);
    g.SetDataSet(m_ds.get());
}

void TstGrid::shownDateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("date") << "2026-12-19" << "2026/12/19";
    QTest::newRow("moment") << "2026-12-19 08:30:05" << "2026/12/19 08:30:05";
    // Missing seconds are filled with 00, so moments in one column have the same length.
    QTest::newRow("moment without seconds") << "2026-12-19 08:30" << "2026/12/19 08:30:00";
    QTest::newRow("already in the shown form") << "2026/12/19" << "2026/12/19";
    QTest::newRow("document number") << "SH26120001" << "SH26120001";
    // Has the look of a date but names no real day, so the text stays as it was stored instead of
    // turning into another day or nothing.
    QTest::newRow("no such day") << "2026-13-01" << "2026-13-01";
    QTest::newRow("empty") << "" << "";
}

// An ISO date text becomes the one form dates are shown in; other texts stay.
void TstGrid::shownDateText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(GridFormat::ShownDateText(text), shown);
}

// A report's grid as a clerk reads it: dates kept as ISO texts shown as
// yyyy/MM/dd (with the time where there is one), amounts grouped in thousands
// and quantities not, a two-level title read as one line; the same on the
// grid's print and in the workbook, whose cells are dates and numbers with
// those forms.
void TstGrid::clerkFormsOnScreenPaperAndWorkbook()
{
    TResultSet r;
    r.fields = {QStringLiteral("rq"), QStringLiteral("JianDanRQ"), QStringLiteral("SCSL"), QStringLiteral("je"),
                QStringLiteral("gg")};
    // 30.875 lies on a half cent, 1250 shows whether a quantity is grouped, and the sizes contain
    // hyphen-free digits that must not be mistaken for dates.
    r.rows = {TRow{QStringLiteral("2026-12-19"), QStringLiteral("2026-12-18 16:05:09"), 1250.0, 1698.0,
                   QStringLiteral("1.0mm*1250")},
              TRow{QStringLiteral("2026-12-20"), QStringLiteral("2026-12-20 08:00:00"), 2.5, 30.875,
                   QStringLiteral("冷轧钢板 1.0mm*1250")}};
    TDataSet ds;
    CheckModel(&ds);
    ds.LoadResult(r);
    QVector<TColumnEh> cols{{QStringLiteral("rq"), QStringLiteral("日期"), 80},
                            {QStringLiteral("JianDanRQ"), QStringLiteral("建单日期"), 130},
                            {QStringLiteral("SCSL"), QStringLiteral("生产数量|单位PCS"), 80},
                            {QStringLiteral("je"), QStringLiteral("金额"), 80},
                            {QStringLiteral("gg"), QStringLiteral("规格"), 30}};   // narrower than the size it holds
    // The quantity has no thousands separator and the amount has one: 1250.00 beside 1,698.00.
    cols[2].DisplayFormat = QStringLiteral("0.00");
    cols[3].DisplayFormat = QStringLiteral("#,##0.00");
    cols[3].FooterRef() = FooterSum();
    TDBGridEh &g = *m_grid;
    g.SetDataSet(&ds);
    g.SetColumns(cols);
    g.SetFooterRowCount(1);

    // The group and the line below it are joined with a blank, so the title can be read where
    // there is no second line.
    QCOMPARE(g.ColumnReadTitle(2), QStringLiteral("生产数量 单位PCS"));
    QCOMPARE(g.DisplayText(0, 0), QStringLiteral("2026/12/19"));
    QCOMPARE(g.DisplayText(0, 1), QStringLiteral("2026/12/18 16:05:09"));
    QCOMPARE(g.DisplayText(0, 2), QStringLiteral("1250.00"));
    QCOMPARE(g.DisplayText(0, 3), QStringLiteral("1,698.00"));
    QCOMPARE(g.DisplayText(1, 3), QStringLiteral("30.88"));
    // 1698 + 30.875 = 1728.875, which is shown rounded away from zero as 1,728.88.
    QCOMPARE(g.FooterText(3, 0), QStringLiteral("1,728.88"));

    TPrintDBGridEh *p = g.GridPrinter();
    p->PageHeader.Center = QStringLiteral("明细表(ID.7000) &[ShortDate]");   // a window's caption
    p->PageFooter.Left = QStringLiteral("&[Date]");
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Expand fills in the date and drops the window's number in brackets, so the printed heading
    // is the plain name and the day.
    QCOMPARE(p->Expand(p->PageHeader.Center, 1, 1), QStringLiteral("明细表 ") + today);
    QCOMPARE(p->Expand(p->PageFooter.Left, 1, 1), today);
    const QString pdf = m_dir->filePath(QStringLiteral("明细表.pdf"));
    QVERIFY(p->WritePdf(pdf));
    QString text, missing;
    if (!PdfText(pdf, text, missing))
        QSKIP(qPrintable(missing));
    for (const QString &want : {QStringLiteral("2026/12/19"), QStringLiteral("2026/12/18 16:05:09"),
                                QStringLiteral("1250.00"), QStringLiteral("1,698.00"), QStringLiteral("1,728.88"),
                                QStringLiteral("明细表 ") + today, QStringLiteral("1.0mm*1250")})
        QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" not in: ") + text));
    // Searches the whole text for a date in ISO form, which would mean that some cell was printed
    // as stored and not as shown.
    QVERIFY2(!text.contains(QRegularExpression(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"))), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("(ID.")), qPrintable(text));

    const QString xlsx = m_dir->filePath(QStringLiteral("明细表.xlsx"));
    QString err;
    QVERIFY2(g.ExportToFile(xlsx, TExportFormat::Xlsx, false, &err), qPrintable(err));
    QJsonArray back;
    if (!ReadXlsx(xlsx, back, missing))
        QSKIP(qPrintable(missing));
    // Row 0 is the titles, rows 1 and 2 the data and row 3 the footer; columns are counted as in
    // cols.
    auto cell = [&](int row, int col) { return back.at(row).toArray().at(col).toObject(); };
    QCOMPARE(cell(0, 2).value(QStringLiteral("v")).toString(), QStringLiteral("生产数量 单位PCS"));
    QCOMPARE(cell(1, 0).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd"));
    QCOMPARE(cell(1, 0).value(QStringLiteral("v")).toString().left(10), QStringLiteral("2026-12-19"));   // a date cell
    // The column with a time gets a format of its own; with the plain date format the time would
    // be in the cell but not visible.
    QCOMPARE(cell(1, 1).value(QStringLiteral("fmt")).toString(), QStringLiteral("yyyy/mm/dd hh:mm:ss"));
    QCOMPARE(cell(1, 1).value(QStringLiteral("v")).toString(), QStringLiteral("2026-12-18T16:05:09"));
    QCOMPARE(cell(1, 2).value(QStringLiteral("fmt")).toString(), QStringLiteral("0.00"));
    QCOMPARE(cell(1, 2).value(QStringLiteral("v")).toDouble(), 1250.0);
    QCOMPARE(cell(2, 3).value(QStringLiteral("fmt")).toString(), QStringLiteral("#,##0.00"));
    // The cell holds the amount as shown, 30.88, and not the stored 30.875, so paper and workbook
    // give the same figures.
    QCOMPARE(cell(2, 3).value(QStringLiteral("v")).toDouble(), 30.88);
    QCOMPARE(cell(3, 3).value(QStringLiteral("v")).toDouble(), 1728.88);
    // The dataset above is local, so the grid goes back to the goods rows and their columns before
    // it is destroyed.
    g.SetDataSet(m_ds.get());
    g.SetColumns(goodsColumns());
}

void TstGrid::datasetReloadKeepsColumns()
{
    TDBGridEh &g = *m_grid;
    g.SetColumnWidth(1, 150);
    // The width, the sort and the filter are set up first; each of them must outlast the new rows.
    g.SortByColumn(2, Qt::AscendingOrder);
    g.SetFilterRowVisible(true);
    g.SetTitleFilter(0, QStringLiteral("B"));
    QCOMPARE(g.RowCount(), 2);
    // The window runs its statement again: same fields, new rows.
    TResultSet r;
    // The field names are taken from the dataset itself, so the new result has the same columns in
    // the same order.
    r.fields = m_ds->FieldNames();
    r.rows = {TRow{QStringLiteral("B100"), QStringLiteral("新"), 3, 1.0, QStringLiteral("2024-06-01"), QStringLiteral("N")},
              TRow{QStringLiteral("B101"), QStringLiteral("新"), 1, 1.0, QStringLiteral("2024-06-02"), QStringLiteral("N")},
              TRow{QStringLiteral("A100"), QStringLiteral("新"), 2, 1.0, QStringLiteral("2024-06-03"), QStringLiteral("N")}};
    m_ds->LoadResult(r);
    QCOMPARE(g.ColumnWidth(1), 150);
    // A100 is filtered out, and the other two stand in order of quantity, 1 before 3, which is the
    // reverse of how they were loaded.
    QCOMPARE(columnValues(g, 0), (QStringList{"B101", "B100"}));   // still filtered and sorted
    QCOMPARE(g.SortMarker(2), TSortMarker::smDown);
}

QTEST_MAIN(TstGrid)
#include "tst_grid.moc"
