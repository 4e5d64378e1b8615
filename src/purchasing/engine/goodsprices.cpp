#include "purchasing/engine/goodsprices.h"

#include "platform/dataset/rowmark.h"
#include "platform/dataset/sqlrows.h"
#include "platform/dataset/writers.h"
#include "platform/shell/typednumber.h"

namespace PostingParts {

// Read in groups of a few fixed sizes (a group's last code repeated to fill it,
// so few statement texts serve every save).
QList<TBatchStatement> storedGoodsReads(const QStringList &codes)
{
    static const auto statement = [](int size) {
        QStringList marks;
        for (int i = 0; i < size; ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("SELECT bm, InPrice, OutPrice, Price, RowVer FROM wwl_main WHERE bm IN (%1)")
            .arg(marks.join(QStringLiteral(", ")));
    };
    static const QString small = statement(10), large = statement(100);
    QList<TBatchStatement> reads;
    for (int from = 0; from < codes.size();) {
        const int left = int(codes.size()) - from;
        const int size = left > 30 ? 100 : 10;
        QVariantList values;
        values.reserve(size);
        for (int i = 0; i < size; ++i)
            values << codes[qMin(from + i, int(codes.size()) - 1)];
        from += size;
        reads << TBatchStatement{size == 100 ? large : small, {}, values};
    }
    return reads;
}

TStoredGoods readStoredGoods(TStatements &st, const QStringList &codes)
{
    TStoredGoods known;
    for (const TBatchStatement &read : storedGoodsReads(codes)) {
        st.EachValues(read.sql, read.values, [&](const TSqlRows &q) {
            const QString code = q.value(0).toString();
            known.codes.insert(code);
            known.marks.insert(code, RowMark::Of(q.value(4)));
            TGoodsPrices p{};
            for (int i = 0; i < 3; ++i) {
                // The program's one reader: NULL is 0, a stored number text ("1,234.00") its number.
                const std::optional<double> d = TypedNumber::OrZero(q.value(i + 1));
                if (!d)
                    return;
                p[size_t(i)] = *d;
            }
            known.prices.insert(code, p);
        });
    }
    return known;
}

ZUVO_WRITER("the engine's price writeback", "wwl_main");

// The goods rows of the codes take their prices and their next marks, in
// statements of a few fixed sizes (the last code repeated to fill one, so few
// statement texts serve every save; a document of up to eighty goods needs
// one, and a statement binds at most 400 values: SQLite's driver looks every
// bound value up by its place), each row only where a price differs: a row
// that holds the prices already is not written, and its mark stays.
void flushGoodsPrices(TStatements &st, const TPriceWrites &writes)
{
    static const auto statement = [](int size) {
        QStringList rows;
        for (int i = 0; i < size; ++i)
            rows << QStringLiteral("(?, CAST(? AS REAL), CAST(? AS REAL), CAST(? AS REAL), ?)");
        return QStringLiteral("UPDATE wwl_main SET InPrice = v.column2, OutPrice = v.column3, Price = v.column4,"
                              " RowVer = v.column5"
                              " FROM (VALUES %1) AS v WHERE wwl_main.bm = v.column1"
                              " AND (wwl_main.InPrice IS NULL OR wwl_main.OutPrice IS NULL OR wwl_main.Price IS NULL"
                              " OR wwl_main.InPrice <> v.column2 OR wwl_main.OutPrice <> v.column3"
                              " OR wwl_main.Price <> v.column4)")
            .arg(rows.join(QStringLiteral(", ")));
    };
    static const int sizes[] = {1, 10, 80};
    static const QString texts[] = {statement(1), statement(10), statement(80)};
    // Only the goods whose prices change (as far as the stored ones were read).
    QStringList codes;
    for (const QString &code : writes.codes) {
        const auto it = writes.stored.constFind(code);
        if (it == writes.stored.cend() || *it != writes.prices.value(code))
            codes << code;
    }
    if (codes.isEmpty())
        return;
    const QString madeBy = RowMark::MadeBy(writes.byCode, writes.byName, writes.now);
    for (int from = 0; from < codes.size();) {
        const int left = int(codes.size()) - from;
        int k = 0;
        while (k < 2 && sizes[k] < left)
            ++k;
        const int size = sizes[k];
        QVariantList values;
        values.reserve(size * 5);
        for (int i = 0; i < size; ++i) {
            const QString &code = codes[qMin(from + i, int(codes.size()) - 1)];
            const TGoodsPrices &p = writes.prices[code];
            // (The row was read under this transaction's write lock: its mark is as read.)
            values << code << p[0] << p[1] << p[2] << RowMark::Next(writes.marks.value(code, RowMark::Unchanged), madeBy);
        }
        from += size;
        st.Later(texts[k], values);   // with the save's other writes (nothing reads its count)
    }
}

} // namespace PostingParts
