#pragma once
// The goods and the document lines of a firm's years, for the benchmarks
// that measure work over a whole database (a start's upgrade, a restore):
// 10,000 goods, and lines (ten a document) spread over the stock documents'
// line tables, written the fastest plain way (SQLite: prepared statements in
// one transaction; PostgreSQL: the server's own generate_series).

class TADOConnection;

namespace StockLines {

inline constexpr int Goods = 10000;
inline constexpr int LinesADocument = 10;

// Values an older program let through, among the rows (0: none): a header
// in oddHeaderEvery dated a day that does not exist, and (SQLite) a line in
// oddLineEvery holding its quantity as a text that reads as a number.
struct TOdd {
    int oddHeaderEvery = 0;
    int oddLineEvery = 0;
};

// Writes the goods and about lines document lines into the empty tables of conn's database.
void Fill(TADOConnection &conn, int lines, const TOdd &odd = {});

// The document lines the database holds.
long long Count(TADOConnection &conn);

} // namespace StockLines
