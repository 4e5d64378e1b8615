/*
 * Supplies grid tests with rows, column lists and a shown grid, and turns the grid's output back
 * into plain texts to compare. startGrid points the program folder at a temporary one, then loads
 * the goods rows and puts a grid over them; stopGrid takes these down in reverse. Between the two,
 * clickTitle acts on the grid as a user would, while columnValues and shownCells read it after its
 * sort and filters. makeExportRows and exportColumns belong together, since the columns name those
 * fields, and zipMember, jsonRow and unescapeText undo the wrapping of exported files.
 */
#include "gridsuite.h"

#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridexport.h"
#include "platform/shell/shell.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QtEndian>
#include <QtTest>
#include <memory>
#include <zlib.h>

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
        // Codes, dates and flags are ASCII, so fromLatin1 is enough for them. Names arrive as
        // QString because Chinese text passed through fromLatin1 would be garbled.
        return TRow{QString::fromLatin1(bm), name, shl, jj, QString::fromLatin1(rq), QString::fromLatin1(zf)};
    };
    // The quantities 10, 9, 100, empty and 5 sort differently as numbers and as texts, A001 and
    // C001 share a date so that a second sort key matters, and the last two names need quoting in
    // CSV and escaping in HTML.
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
    QVector<TColumnEh> cols{
        {QStringLiteral("bm"), QStringLiteral("货品编码"), 80},
        {QStringLiteral("mcxh"), QStringLiteral("货品名称"), 120},
        {QStringLiteral("shl"), QStringLiteral("数量"), 60},
        {QStringLiteral("jj"), QStringLiteral("单价"), 60},
        {QStringLiteral("rq"), QStringLiteral("日期"), 90},
    };
    // The indexes follow the list above: 0 is bm, 3 is jj. Inserting a column in front would shift
    // these footers and formats to the wrong fields.
    cols[0].FooterRef() = FooterText(QStringLiteral("记录数:"));
    cols[1].FooterRef() = FooterCount();
    cols[2].FooterRef() = FooterSum();
    cols[3].DisplayFormat = QStringLiteral("#,##0.00");
    cols[3].FooterRef() = FooterSum();
    return cols;
}

QStringList columnValues(const TDBGridEh &g, int col)
{
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.DisplayText(r, col);
    return out;
}

void clickTitle(TDBGridEh &g, int col)
{
    QHeaderView *h = g.horizontalHeader();
    // Header sections are numbered by model column, so the grid's own column index is translated
    // first. The section position then follows moved and scrolled columns.
    const int logical = g.ModelColumn(col);
    const QPoint pos(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, 6);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

// Reads one member of a zip file (stored or deflated) through its central directory.
QByteArray zipMember(const QString &zipPath, const QString &name)
{
    QFile f(zipPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray z = f.readAll();
    // Searched from the end, because this record closes the archive and the same four bytes may
    // turn up earlier in compressed data.
    const int eocd = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return {};
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(z.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(z.constData() + at); };
    const int entries = u16(eocd + 10);
    int p = int(u32(eocd + 16));
    for (int i = 0; i < entries; ++i) {
        if (u32(p) != 0x02014b50)
            return {};
        const int method = u16(p + 10);
        const quint32 csize = u32(p + 20), usize = u32(p + 24);
        const int nlen = u16(p + 28), xlen = u16(p + 30), clen = u16(p + 32);
        const quint32 local = u32(p + 42);
        const QString member = QString::fromUtf8(z.mid(p + 46, nlen));
        if (member == name) {
            // The data starts after the local header's 30 fixed bytes, its name and its extra
            // field. Both lengths are read from the local header, since its extra field may differ
            // in length from the one in the central directory.
            const int data = int(local) + 30 + u16(int(local) + 26) + u16(int(local) + 28);
            const QByteArray comp = z.mid(data, int(csize));
            if (method == 0)
                return comp;
            QByteArray out(int(usize), '\0');
            z_stream s{};
            // Negative window bits select raw deflate, as zip members carry no zlib header. With
            // the default setting inflate would refuse the data.
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(comp.constData()));
            s.avail_in = uInt(comp.size());
            s.next_out = reinterpret_cast<Bytef *>(out.data());
            s.avail_out = uInt(out.size());
            const int rc = inflate(&s, Z_FINISH);
            inflateEnd(&s);
            return rc == Z_STREAM_END ? out : QByteArray();
        }
        // Steps over the 46 fixed bytes and three variable parts: a 24-byte name without extra
        // field or comment moves p by 70.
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
    r.rows = {
        TRow{QStringLiteral("000123"), QStringLiteral("上海螺丝 M6"), QVariant(), 2, 768.895, 1537.79,
             qint64(1234567890123456789LL), QStringLiteral("2024-05-01")},
        TRow{QStringLiteral("SH24050001"), QStringLiteral("说明,带\"引号\""), QStringLiteral("第一行\n第二行"), 1.5,
             2.675, -12.345, QVariant(), QStringLiteral("2024-05-02")},
        TRow{QStringLiteral("B\tTAB"), QStringLiteral("日期 金额 页"), QStringLiteral("a\\b"), -3, 0.125, -0.004,
             qint64(42), QString()},
    };
    // Numbering goes on from the three special rows, so i starts at 3 and a count below 3 still
    // gives those three. Row 3 is HP000003 with quantity 3, price 0.375, amount -3.015 and date
    // 2024-01-04.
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
    cols[3].DisplayFormat = QStringLiteral("0.###");
    cols[3].FooterRef() = FooterSum();
    cols[4].DisplayFormat = QStringLiteral("0.00");
    cols[5].DisplayFormat = QStringLiteral("#,##0.00");
    cols[5].FooterRef() = FooterSum();
    // The kind is set outright for the serial number and the date, whose columns have no display
    // format.
    cols[6].Kind = TColumnKind::Number;
    cols[7].Kind = TColumnKind::Date;
    return cols;
}

// What the grid shows: titles, rows, footer rows.
QList<QStringList> shownCells(const TDBGridEh &g)
{
    QList<QStringList> out;
    QStringList titles;
    // VisibleColumns gives the order for titles, rows and footers alike, so the lists line up cell
    // by cell even after columns are moved or hidden.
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
    // toString gives an empty text for a JSON value that is no string, so this suits readers that
    // return each cell as text.
    for (const QJsonValue &c : v.toArray())
        out << c.toString();
    return out;
}

QString unescapeText(const QString &s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size()) {
            // The step past the backslash consumes both characters, so an escaped backslash
            // followed by n stays a backslash and an n. A lone backslash at the end is kept.
            const QChar n = s[++i];
            out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

void TGridSuite::startGrid()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // Set before the grid exists, so that files it keeps in the program's folder land in the
    // temporary one.
    Shell::SetProgramDir(m_dir->path());
    m_ds = makeGoods();
    m_grid = std::make_unique<TDBGridEh>();
    CheckModels(m_grid.get());
    m_grid->resize(600, 300);
    m_grid->SetDataSet(m_ds.get());
    m_grid->SetColumns(goodsColumns());
    m_grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
}

void TGridSuite::stopGrid()
{
    // The grid goes first, while its dataset and the temporary folder are still there: a grid with
    // layout storage writes its settings when it is destroyed.
    m_grid.reset();
    m_ds.reset();
    Shell::SetProgramDir(QString());
    m_dir.reset();
}
