#pragma once
// The rules every document line must meet before it is written, shared by the
// program's saves and the application server's document methods: its goods
// code names a goods record, its number columns hold numbers (never stored as
// NULL in place of a typed text), and its quantities keep the sign their
// document allows. A save runs the check inside its own transaction, on the
// lines it adds or changes, and answers a refusal in the system's words
// naming the line and the column; nothing is written then.
//
// Lines kept from before may name goods deleted since: they are checked only
// when their goods code is new on the document.
//
// What needs no database read (the line count, the goods code given, number
// form and size, signs, a quantity the rules require) is checked by CheckForm,
// which a save runs before it takes the write lock; Check runs it again and
// then reads the goods codes, inside the save's transaction (CheckGoods reads
// them alone, for a save that ran CheckForm on the same lines).

#include <QString>
#include <QStringList>
#include <QSet>
#include <QVariantMap>
#include <QVector>
#include <initializer_list>
#include <span>

class TADOConnection;
struct TBatchStatement;   // batch.h
struct TChangeSet;

namespace LineRules {

enum class TSign {
    Any,           // any number (differences, adjustments)
    Positive,      // greater than 0 (empty counts as 0; a whole line without it is refused)
    NotNegative,   // 0 or more; empty allowed (a count not yet made)
};

struct TNumber {
    const char *field;     // the column ("shl", "DNU")
    const char *caption;   // as the window titles it ("数量")
    TSign sign = TSign::Any;
};

struct TRules {
    const char *goodsField;              // "bm", "DBM"; null: the lines name no goods
    std::span<const TNumber> numbers;
    const char *rowField = nullptr;      // a column holding the line's number as shown ("DNo"), if any
    const char *goodsTable = "wwl_main"; // where the goods codes stand (code column: bm)
};

// The largest magnitude a stored number may have, so that quantity times
// price and the sums of a document stay finite and exact enough.
inline constexpr double MaxMagnitude = 1e12;
// Whether a number may be stored: finite, and at most MaxMagnitude either way.
bool Storable(double number);

// The most lines one document may hold (the setting MaxDocumentLines; 20000
// unless the program's or the server's settings say otherwise).
inline constexpr int DefaultMaxLines = 20000;
int MaxLines();
void SetMaxLines(int lines);
// The refusal of a document of more than max lines, or an empty text:
// "单据行数超过<max>行，不能保存。"
QString CountRefusal(qsizetype lines, int max = MaxLines());
// The refusal of a line's number that is no number or too large to store:
// "第<row>行<caption>不是有效的数字。"
QString NumberRefusal(int row, const QString &caption);

struct TLine {
    int row = 0;              // 1-based as the window shows it; 0: named by its goods code
    QVariantMap values;       // column -> value (the letter case of a column does not matter)
    bool checkGoods = true;   // false: the goods code is one the stored document already held
    bool whole = true;        // every column of the line was given: a required quantity missing is refused
};

// A typed value as a number (TypedNumber::Read, platform/shell/typednumber.h):
// true with 0 for an empty value, true with the number for a number or a
// number text that Storable allows, false otherwise (a truth value such as
// true is no number, though it converts to 1).
bool NumberOf(const QVariant &value, double &number);

// The first refusal among the lines that needs no database read (more lines
// than maxLines (0: MaxLines()), goods code given, numbers, signs), or empty.
// Call it before the write lock.
QString CheckForm(const TRules &rules, const QVector<TLine> &lines, int maxLines = 0);

// The first refusal among the lines, or empty when every line is sound (their
// count is CheckForm's, before the lock, and not checked again). The
// goods codes are read on conn: call it inside the save's transaction.
// Throws TDbError when the read fails. Codes in `known` were read in the goods
// list by the caller in the same transaction and are not read again.
QString Check(TADOConnection &conn, const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known = {});
// Check without CheckForm: the goods codes alone, for lines CheckForm passed.
QString CheckGoods(TADOConnection &conn, const TRules &rules, const QVector<TLine> &lines,
                   const QSet<QString> &known = {});

// The reads Check makes of the goods list while every code is there (a count
// per group of codes), for a save that reads them ahead with its
// transaction's start (TADOConnection::BeginTransReadingAhead).
QList<TBatchStatement> CheckReads(const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known = {});

// Whether a line holds nothing the clerk typed: every value empty (missing,
// NULL, or a text of spaces), the columns the window fills on its own aside
// (a line number, the document's number, a flag's default). A save drops such
// a line without a word, in every lines grid.
bool NothingTyped(const QVariantMap &line, std::initializer_list<const char *> filledByWindow = {});

// The lines of a change set that a save adds (inserts) or changes (modifies);
// a modify checks its goods only when the goods column changed. Rows are taken
// from rules.rowField when the set holds it.
QVector<TLine> ChangedLines(const TChangeSet &changes, const TRules &rules);

// Lines in the order shown (rows 1..n); a line whose goods code is in
// keptGoods (the codes the stored document holds) is not checked for its goods.
QVector<TLine> ShownLines(const QVector<QVariantMap> &lines, const TRules &rules, const QStringList &keptGoods = {});
QVector<TLine> ShownLines(const QVariantList &lines, const TRules &rules, const QStringList &keptGoods = {});

// The goods codes the stored lines of a document hold (for ShownLines), and
// the one read that finds them (to read it ahead).
TBatchStatement StoredGoodsRead(const QString &lineTable, const QString &keyField, const QString &goodsField,
                                const QString &number);
QStringList StoredGoods(TADOConnection &conn, const QString &lineTable, const QString &keyField,
                        const QString &goodsField, const QString &number);

} // namespace LineRules
