/*
 * Checks document lines before a save and words the first refusal found. ChangedLines or
 * ShownLines turns the caller's data into TLine records, CheckForm tests them without the
 * database, and CheckGoods looks up their goods codes in groups. CheckReads builds the same count
 * statements ahead of time, so its grouping has to follow that of existingGoods. An empty text
 * means no refusal throughout, and the only shared state is the line limit.
 */
#include "platform/dataset/linerules.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/shell/typednumber.h"

#include <QSet>
#include <QVarLengthArray>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

namespace LineRules {

namespace {

// Tries the exact spelling first and scans the keys without regard to case only on a miss. The
// present flag tells a column that is missing from one given as NULL, as both return an invalid or
// null value.
QVariant valueOf(const QVariantMap &values, const QString &name, bool *present = nullptr)
{
    auto it = values.constFind(name);
    if (it == values.cend())
        for (it = values.cbegin(); it != values.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                break;
    if (present)
        *present = it != values.cend();
    return it != values.cend() ? it.value() : QVariant();
}

QVariant valueOf(const QVariantMap &values, const char *field, bool *present = nullptr)
{
    return valueOf(values, QString::fromLatin1(field), present);
}

// A numeric 0 gives "0", so it counts as filled; invalid, NULL and blank values all become empty.
QString textOf(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString();
}

// "第 3 行的 ", or for a line without a row "货品 HP0001 那一行的 ".
QString lineName(const TLine &line, const QString &goods)
{
    if (line.row > 0)
        return u"第 %1 行的 "_s.arg(line.row);
    return u"货品 %1 那一行的 "_s.arg(goods);
}

} // namespace

static_assert(MaxMagnitude == TypedNumber::MaxMagnitude, "the line rules keep the one number reader's bound");

bool Storable(double number)
{
    return std::isfinite(number) && std::fabs(number) <= MaxMagnitude;
}

namespace {
// Relaxed access is enough, because the limit is a lone number that no other data depends on.
std::atomic<int> g_maxLines{DefaultMaxLines};
}

int MaxLines()
{
    return g_maxLines.load(std::memory_order_relaxed);
}

// Zero or a negative number restores the default instead of lifting the limit.
void SetMaxLines(int lines)
{
    g_maxLines.store(lines > 0 ? lines : DefaultMaxLines, std::memory_order_relaxed);
}

// Here a max of 0 or less means no limit, unlike CheckForm, which replaces it with MaxLines()
// before calling.
QString CountRefusal(qsizetype lines, int max)
{
    if (max <= 0 || lines <= max)
        return {};
    return u"单据行数超过%1行，不能保存。"_s.arg(max);
}

QString NumberRefusal(int row, const QString &caption)
{
    return u"第%1行%2不是有效的数字。"_s.arg(row).arg(caption);
}

// The size test runs on what Read stored, so number may already be overwritten when the result is
// false; use it only on true.
bool NumberOf(const QVariant &value, double &number)
{
    return TypedNumber::Read(value, number) != TypedNumber::TRead::NotANumber && Storable(number);
}

namespace {
// Which of the codes stand in the goods list, in statements of a few fixed
// sizes kept prepared on the connection (the last code repeated to fill one):
// a document of up to a hundred goods needs one. The codes are counted first
// (the code is the goods list's unique key): only a group with a code missing
// is read row by row, to name it.
// A statement of a group of size codes: select ... where bm in (?, ...).
QString groupStatement(const QString &select, const QString &table, int size)
{
    // select and table go into the text as they are and must come from the program's own rules;
    // only the codes are bound.
    QStringList marks;
    for (int i = 0; i < size; ++i)
        marks << u"?"_s;
    return select + u" from "_s + table + u" where bm in ("_s + marks.join(u", "_s) + u')';
}

// 30 codes take three statements of 10, 31 take one of 100, and 120 take one of 100 and two of 10.
// Two sizes keep the number of distinct texts small, so the kept statements are found again.
int groupSize(qsizetype left)
{
    return left > 30 ? 100 : 10;
}

// The codes of the group from `from` on, the last one repeated to fill it.
QVariantList groupValues(const QStringList &codes, qsizetype from, int size)
{
    // With 7 codes and a size of 10 the seventh is bound four times. Repeats inside an "in" list
    // match no extra rows, so the count is unaffected. codes must not be empty.
    QVariantList values;
    values.reserve(size);
    for (int i = 0; i < size; ++i)
        values << codes[qMin(from + i, codes.size() - 1)];
    return values;
}

// codes must be distinct, as wantedGoods delivers them: a duplicate would raise the expected count
// above the number of rows that can match.
QSet<QString> existingGoods(TADOConnection &conn, const QString &table, const QStringList &codes)
{
    QSet<QString> found;
    for (qsizetype from = 0; from < codes.size();) {
        const int size = groupSize(codes.size() - from);
        const qsizetype count = qMin<qsizetype>(size, codes.size() - from);   // distinct codes in the group
        // The rows live only until this lambda returns, so the count's result is finished with
        // before the second select runs.
        auto run = [&](const QString &select, const std::function<void(TSqlRows &)> &rows) {
            TSqlRows q = conn.RunKeptInOrder(groupStatement(select, table, size), groupValues(codes, from, size));
            rows(q);
        };
        bool all = false;
        // For 12 codes the first group expects a count of 10 and the second a count of 2, whatever
        // the padding.
        run(u"select count(*)"_s, [&](TSqlRows &q) { all = q.next() && q.value(0).toLongLong() == count; });
        if (all) {
            for (qsizetype i = 0; i < count; ++i)
                found.insert(codes[from + i]);
        } else {
            run(u"select bm"_s, [&](TSqlRows &q) {
                while (q.next())
                    found.insert(q.value(0).toString());
            });
        }
        // The last step may run past the end of the list, which ends the loop.
        from += size;
    }
    return found;
}

// The goods codes of the lines that are read (checked, not known), each once;
// each line's code in *goodsOf.
QStringList wantedGoods(const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known,
                        QStringList *goodsOf = nullptr)
{
    // Both callers return early when the rules name no goods field, so it is not null here.
    const QString goodsField = QString::fromLatin1(rules.goodsField);
    QStringList wanted;
    QSet<QString> seen;
    for (const TLine &line : lines) {
        const QString goods = textOf(valueOf(line.values, goodsField));
        // Appended for every line, even one that is not checked, so that the list's indexes match
        // those of lines.
        if (goodsOf)
            *goodsOf << goods;
        if (line.checkGoods && !goods.isEmpty() && !known.contains(goods) && !seen.contains(goods)) {
            seen.insert(goods);
            wanted << goods;
        }
    }
    return wanted;
}
} // namespace

// Lines are tested in order, and within a line the goods code comes before the numbers in the
// order of rules.numbers; the first fault ends the check.
QString CheckForm(const TRules &rules, const QVector<TLine> &lines, int maxLines)
{
    if (const QString count = CountRefusal(lines.size(), maxLines > 0 ? maxLines : MaxLines()); !count.isEmpty())
        return count;
    const QString goodsField = rules.goodsField ? QString::fromLatin1(rules.goodsField) : QString();
    // The names are converted once here and not again for each line, which counts in documents of
    // thousands of lines.
    QVarLengthArray<QString, 8> numberFields;
    for (const TNumber &n : rules.numbers)
        numberFields.append(QString::fromLatin1(n.field));
    for (const TLine &line : lines) {
        const QString goods = goodsField.isEmpty() ? QString() : textOf(valueOf(line.values, goodsField));
        if (!goodsField.isEmpty() && goods.isEmpty())
            return lineName(line, goods) + u"货品编码 不能为空。"_s;
        for (qsizetype k = 0; k < numberFields.size(); ++k) {
            const TNumber &n = rules.numbers[size_t(k)];
            bool present = false;
            // A column missing from a changed line is skipped, since the stored value stays. On a
            // whole line a missing Positive column goes on with an invalid value, reads as 0 and
            // is refused.
            const QVariant v = valueOf(line.values, numberFields[k], &present);
            // A line given whole must carry the quantity its rules require.
            if (!present && !(line.whole && n.sign == TSign::Positive))
                continue;
            double d = 0;
            const bool number = NumberOf(v, d);
            // An empty value reads as 0: it passes under NotNegative and Any but is refused under
            // Positive. A "-2" passes only under Any.
            const char *fault = !number                                           ? " 不是有效的数字，请重新输入。"
                                : n.sign == TSign::Positive && !(d > 0)           ? " 必须大于 0，请重新输入。"
                                : n.sign == TSign::NotNegative && d < 0           ? " 不能小于 0，请重新输入。"
                                                                                  : nullptr;
            if (fault)
                return lineName(line, goods) + QString::fromUtf8(n.caption) + QString::fromUtf8(fault);
        }
    }
    return {};
}

// The largest int as limit switches the line count off, because the caller has already tested it.
QString Check(TADOConnection &conn, const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known)
{
    if (const QString form = CheckForm(rules, lines, std::numeric_limits<int>::max()); !form.isEmpty())
        return form;
    return CheckGoods(conn, rules, lines, known);
}

QString CheckGoods(TADOConnection &conn, const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known)
{
    if (!rules.goodsField)
        return {};
    // The goods the lines name, looked up together.
    QStringList goodsOf;   // each line's goods code, read once
    goodsOf.reserve(lines.size());
    const QStringList wanted = wantedGoods(rules, lines, known, &goodsOf);
    const QSet<QString> existing =
        wanted.isEmpty() ? QSet<QString>() : existingGoods(conn, QString::fromLatin1(rules.goodsTable), wanted);
    // Walks the lines in their own order, so the refusal names the first faulty line even though
    // the codes were read in groups.
    for (qsizetype l = 0; l < lines.size(); ++l) {
        const TLine &line = lines[l];
        const QString &goods = goodsOf[l];
        // An empty code is never looked up and would be refused here as not existing; CheckForm
        // catches it earlier with a fitting message.
        if (line.checkGoods && !known.contains(goods) && !existing.contains(goods))
            return lineName(line, goods) + u"货品编码 "_s + goods
                + u" 在货品资料中不存在（可能已被删除），请删除该行后再保存。"_s;
    }
    return {};
}

// A typed 0 counts as content and keeps the line; a line with no columns at all counts as
// untouched.
bool NothingTyped(const QVariantMap &line, std::initializer_list<const char *> filledByWindow)
{
    for (auto it = line.cbegin(); it != line.cend(); ++it) {
        bool own = false;
        for (const char *f : filledByWindow)
            own = own || it.key().compare(QLatin1String(f), Qt::CaseInsensitive) == 0;
        if (!own && !textOf(it.value()).isEmpty())
            return false;
    }
    return true;
}

QVector<TLine> ChangedLines(const TChangeSet &changes, const TRules &rules)
{
    QVector<TLine> lines;
    lines.reserve(changes.changes.size());
    const QString rowField = rules.rowField ? QString::fromLatin1(rules.rowField) : QString();
    for (const TChange &c : changes.changes) {
        // A deleted line writes no values, so there is nothing to check.
        if (c.kind == TChange::Delete)
            continue;
        TLine line;
        line.values = c.values;
        if (rules.rowField) {
            // A missing or unreadable row number, or one outside 1 to the largest int, becomes 0,
            // and the refusal then names the line by its goods code.
            const qint64 row = TypedNumber::Whole(valueOf(c.values, rowField)).value_or(0);
            line.row = row > 0 && row <= std::numeric_limits<int>::max() ? int(row) : 0;
        }
        if (c.kind == TChange::Modify) {
            line.whole = false;   // a changed line: its quantity stays as stored unless it is given
            line.checkGoods = false;
            // A modify that touches only shl leaves checkGoods false, so a line whose goods record
            // has since been deleted can still be edited; a change listed as "BM" matches "bm" and
            // turns the check on.
            for (const QString &f : c.changed)
                if (f.compare(QLatin1String(rules.goodsField), Qt::CaseInsensitive) == 0)
                    line.checkGoods = true;
        }
        lines << line;
    }
    return lines;
}

// These lines keep the default whole = true, so a required quantity that is missing is refused.
// Codes are trimmed before the comparison, and keptGoods must be trimmed too, as StoredGoods
// returns them.
QVector<TLine> ShownLines(const QVector<QVariantMap> &lines, const TRules &rules, const QStringList &keptGoods)
{
    QVector<TLine> out;
    out.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        out << TLine{i + 1, lines[i],
                     rules.goodsField && !keptGoods.contains(textOf(valueOf(lines[i], rules.goodsField)))};
    return out;
}

// An entry that is no map becomes an empty one and keeps its place, so the row numbers after it
// stay right.
QVector<TLine> ShownLines(const QVariantList &lines, const TRules &rules, const QStringList &keptGoods)
{
    QVector<QVariantMap> maps;
    maps.reserve(lines.size());
    for (const QVariant &v : lines)
        maps << v.toMap();
    return ShownLines(maps, rules, keptGoods);
}

// Gives no reads when the form already fails, since Check would refuse before touching the goods
// list.
QList<TBatchStatement> CheckReads(const TRules &rules, const QVector<TLine> &lines, const QSet<QString> &known)
{
    QList<TBatchStatement> reads;
    if (!rules.goodsField || !CheckForm(rules, lines, std::numeric_limits<int>::max()).isEmpty())
        return reads;
    const QStringList wanted = wantedGoods(rules, lines, known);
    const QString table = QString::fromLatin1(rules.goodsTable);
    for (qsizetype from = 0; from < wanted.size();) {
        const int size = groupSize(wanted.size() - from);
        reads << TBatchStatement{groupStatement(u"select count(*)"_s, table, size), {}, groupValues(wanted, from, size)};
        from += size;
    }
    return reads;
}

// Table and column names are joined into the text and must come from the program; only the
// document number is bound.
TBatchStatement StoredGoodsRead(const QString &lineTable, const QString &keyField, const QString &goodsField,
                                const QString &number)
{
    return {u"select distinct "_s + goodsField + u" from "_s + lineTable + u" where "_s + keyField + u" = :no"_s,
            {{u"no"_s, number}}};
}

QStringList StoredGoods(TADOConnection &conn, const QString &lineTable, const QString &keyField,
                        const QString &goodsField, const QString &number)
{
    QStringList codes;
    const TBatchStatement read = StoredGoodsRead(lineTable, keyField, goodsField, number);
    TSqlRows q = conn.Query(read.sql, read.params);
    while (q.next()) {
        const QString code = textOf(q.value(0));
        // Blank codes are left out, so that a line without a code does not pass for one the
        // document already held.
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

} // namespace LineRules
