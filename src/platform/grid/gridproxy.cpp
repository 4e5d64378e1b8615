/*
 * Filters and sorts a source model's rows for a grid and guards which cells may be edited. Cell
 * values are read from the source once per column into caches of empty flags, numbers, date keys,
 * texts and collation keys, filled when first needed. Filters are compiled into predicates and
 * sort keys into a column list, and both then work on these caches by source row. Setters mark the
 * compiled state stale and then refilter or sort again, which switches the row mapping in m_sorter
 * on or off as filters and keys call for it. The caches follow a changed row count by themselves,
 * but a value changed in place has to come through updateRows or clearCaches.
 */
#include "platform/grid/gridproxy.h"
#include "platform/grid/gridsorter.h"
#include "platform/dataset/schemachecks.h"

#include "platform/grid/gridformat.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <map>

using namespace GridFormat;

namespace {

// Built once on first use. Keys can only be compared when they come from the same collation, so
// ensureKeys and updateRows both take it from here.
const QCollator &sortCollator()
{
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

inline int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
inline int sign(qint64 d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// cmp is the cell against the filter's value, so op 2 with cmp 1 means the cell is greater. Codes
// from 6 up are text tests that testCondition answers before coming here.
bool testOrder(int op, int cmp)
{
    switch (op) {
    case 0: return cmp == 0;
    case 1: return cmp != 0;
    case 2: return cmp > 0;
    case 3: return cmp >= 0;
    case 4: return cmp < 0;
    case 5: return cmp <= 0;
    default: return false;
    }
}

// Case folding of the letters a-z only.
bool equalsIgnoringAsciiCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Splits a title filter expression into operator and value; -1 when none is given.
int splitOperator(const QString &expr, QString &value)
{
    // The two-character operators stand first, or "<=5" would be read as "<" with the value "=5".
    static const struct {
        const char *text;
        int op;
    } ops[] = {{"<>", 1}, {">=", 3}, {"<=", 5}, {"=", 0}, {">", 2}, {"<", 4}};
    // Blanks around the operator and the value do not count: " >= 10 " gives operator 3 and value
    // "10".
    const QString t = expr.trimmed();
    for (const auto &o : ops) {
        if (t.startsWith(QLatin1String(o.text))) {
            value = t.mid(int(qstrlen(o.text))).trimmed();
            return o.op;
        }
    }
    value = t;
    return -1;
}

} // namespace

// ---------------------------------------------------------------- caches

void TGridProxyModel::clearCaches()
{
    // Predicates and sort columns were chosen by the cached column kinds, so they go stale
    // together with the caches. Nothing is rebuilt here; the next test or comparison does that.
    m_cache.clear();
    m_compiledValid = false;
    m_sortReady = false;
}

int TGridProxyModel::sourceRows() const
{
    return sourceModel() ? sourceModel()->rowCount() : 0;
}

// A change in the number of columns drops the caches of all columns. The caller must pass a column
// the source has, and the reference holds only until m_cache is resized.
TGridProxyModel::TColumnCache &TGridProxyModel::cache(int column) const
{
    const int cols = sourceModel() ? sourceModel()->columnCount() : 0;
    if (int(m_cache.size()) != cols) {
        m_cache.clear();
        m_cache.resize(cols);
    }
    TColumnCache &c = m_cache[column];
    ensureRows(c);
    return c;
}

void TGridProxyModel::ensureRows(TColumnCache &c) const
{
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    // The row count is the only sign of change looked at here. When it differs the whole column
    // goes, its kind included, because rows may have shifted.
    if (c.rows == rows)
        return;
    c = TColumnCache();
    c.rows = rows;
}

QVariant TGridProxyModel::RawValue(int column, int sourceRow) const
{
    const QAbstractItemModel *m = sourceModel();
    if (!m)
        return {};
    const QModelIndex i = m->index(sourceRow, column);
    // The edit value keeps the real type, such as a number or date; the shown text is used only
    // where a model gives no edit value.
    QVariant v = i.data(Qt::EditRole);
    if (!v.isValid())
        v = i.data(Qt::DisplayRole);
    return v;
}

// Decides the kind in order: the one set for the column, then the schema's date mark, then the
// values themselves. The answer is kept until the column's cache is dropped or another kind is
// set.
void TGridProxyModel::ensureKind(int column) const
{
    TColumnCache &c = cache(column);
    if (c.kindKnown)
        return;
    TColumnKind k = m_kinds.value(column, TColumnKind::Auto);
    // A field the schema marks as a date (-- @date) shows dates in every
    // list, whatever time its rows hold (a day typed, a day with the time 增加
    // set); a moment's (-- @moment) rows say whether they hold times.
    if (k == TColumnKind::Auto && SchemaChecks::KindOfField(FieldName(column)) == SchemaChecks::TKind::Date)
        k = TColumnKind::Date;
    if (k == TColumnKind::Auto) {
        // Look at the first values that say something.
        int seen = 0;
        TColumnKind found = TColumnKind::Auto;
        // Empty values do not count towards the 200, so a column that starts with many blanks is
        // read on until enough values have spoken.
        for (int r = 0; r < c.rows && seen < 200; ++r) {
            const TColumnKind vk = KindOfValue(RawValue(column, r));
            if (vk == TColumnKind::Auto)
                continue;
            ++seen;
            if (found == TColumnKind::Auto) {
                found = vk;
            } else if (found != vk) {
                // Days and moments together make a DateTime column; another mix, such as a number
                // and a text, makes it Text, which later values cannot change, so the loop ends.
                if ((found == TColumnKind::Date && vk == TColumnKind::DateTime)
                    || (found == TColumnKind::DateTime && vk == TColumnKind::Date))
                    found = TColumnKind::DateTime;
                else {
                    found = TColumnKind::Text;
                    break;
                }
            }
        }
        // A column whose values say nothing is treated as Text.
        k = found == TColumnKind::Auto ? TColumnKind::Text : found;
    }
    c.kind = k;
    c.kindKnown = true;
}

// The flags are kept apart because the number and date arrays hold 0 for an empty cell, which
// would otherwise pass for a real 0.
void TGridProxyModel::ensureNull(int column) const
{
    TColumnCache &c = cache(column);
    if (c.hasNull)
        return;
    c.null.assign(c.rows, 0);
    for (int r = 0; r < c.rows; ++r)
        c.null[r] = IsEmptyValue(RawValue(column, r)) ? 1 : 0;
    c.hasNull = true;
}

void TGridProxyModel::ensureNum(int column) const
{
    TColumnCache &c = cache(column);
    if (c.hasNum)
        return;
    c.num.assign(c.rows, 0.0);
    for (int r = 0; r < c.rows; ++r) {
        double d;
        // A cell that is no number stays at 0.0, so it compares as 0 unless its empty flag is
        // looked at first.
        if (ToNumber(RawValue(column, r), d))
            c.num[r] = d;
    }
    c.hasNum = true;
}

void TGridProxyModel::ensureDate(int column) const
{
    TColumnCache &c = cache(column);
    if (c.hasDate)
        return;
    c.date.assign(c.rows, 0);
    for (int r = 0; r < c.rows; ++r) {
        qint64 k;
        // A value without a date keeps key 0, in the same way as numbers.
        if (ToDateKey(RawValue(column, r), k))
            c.date[r] = k;
    }
    c.hasDate = true;
}

void TGridProxyModel::ensureText(int column) const
{
    TColumnCache &c = cache(column);
    if (c.hasText)
        return;
    c.text.assign(c.rows, QString());
    for (int r = 0; r < c.rows; ++r)
        c.text[r] = PlainText(RawValue(column, r));
    c.hasText = true;
}

// Keys are made from the cached texts, so those must be there first. Sorting then compares ready
// keys rather than running the collation for each pair.
void TGridProxyModel::ensureKeys(int column) const
{
    ensureText(column);
    TColumnCache &c = cache(column);
    if (c.hasKeys)
        return;
    c.keys.clear();
    // A QCollatorSortKey has no default constructor, so the list is reserved and appended to, not
    // filled with blanks like the other arrays.
    c.keys.reserve(c.rows);
    const QCollator &col = sortCollator();
    for (int r = 0; r < c.rows; ++r)
        c.keys.push_back(col.sortKey(c.text[r]));
    c.hasKeys = true;
}

// Refreshes cells changed in place, and only in the arrays already filled; the others read the new
// value when first needed. The column's kind is not decided again. It neither filters nor sorts.
void TGridProxyModel::updateRows(int firstRow, int lastRow, int firstCol, int lastCol)
{
    if (!sourceModel())
        return;
    const int cols = sourceModel()->columnCount();
    if (int(m_cache.size()) != cols) {
        clearCaches();
        return;
    }
    const QCollator &coll = sortCollator();
    for (int col = qMax(0, firstCol); col <= qMin(lastCol, cols - 1); ++col) {
        TColumnCache &c = m_cache[col];
        // Rows were added or removed, so the old positions no longer fit; the column starts empty
        // and is filled again when needed.
        if (c.rows != sourceModel()->rowCount()) {
            c = TColumnCache();
            continue;
        }
        // Both ranges are cut to what exists, so a caller may pass a range wider than the model.
        for (int r = qMax(0, firstRow); r <= qMin(lastRow, c.rows - 1); ++r) {
            const QVariant v = RawValue(col, r);
            if (c.hasNull)
                c.null[r] = IsEmptyValue(v) ? 1 : 0;
            if (c.hasNum) {
                double d = 0;
                c.num[r] = ToNumber(v, d) ? d : 0.0;
            }
            if (c.hasDate) {
                qint64 k = 0;
                c.date[r] = ToDateKey(v, k) ? k : 0;
            }
            if (c.hasText)
                c.text[r] = PlainText(v);
            // Must follow the text line above, since the key is made from the text just stored.
            if (c.hasKeys)
                c.keys[r] = coll.sortKey(c.text[r]);
        }
    }
}

// Like the other three readers, it fills the column on first use and then indexes it. Neither
// column nor row is checked, so both must exist in the source.
bool TGridProxyModel::IsNull(int column, int sourceRow) const
{
    ensureNull(column);
    return m_cache[column].null[sourceRow] != 0;
}

double TGridProxyModel::Number(int column, int sourceRow) const
{
    ensureNum(column);
    return m_cache[column].num[sourceRow];
}

qint64 TGridProxyModel::DateKey(int column, int sourceRow) const
{
    ensureDate(column);
    return m_cache[column].date[sourceRow];
}

// The reference points into the cache and is good only until that column is refreshed or dropped;
// copy the text to keep it.
const QString &TGridProxyModel::Text(int column, int sourceRow) const
{
    ensureText(column);
    return m_cache[column].text[sourceRow];
}

// ---------------------------------------------------------------- columns

void TGridProxyModel::SetColumnKind(int column, TColumnKind kind)
{
    // The list grows up to the column, with the columns between left at Auto, which means found
    // out from the data.
    if (column < 0)
        return;
    if (m_kinds.size() <= column)
        m_kinds.resize(column + 1, TColumnKind::Auto);
    if (m_kinds[column] == kind)
        return;
    m_kinds[column] = kind;
    // Only the kind is forgotten. The typed arrays are made from the raw values whatever the kind,
    // so they stay usable.
    if (column < int(m_cache.size()))
        m_cache[column].kindKnown = false;
    // A filter's way of comparing and the array a sort reads both depend on the kind, so both are
    // prepared again.
    m_compiledValid = false;
    m_sortReady = false;
    refilter();
}

TColumnKind TGridProxyModel::ColumnKind(int column) const
{
    // A column outside the source counts as Text, so callers need not check the range first.
    if (!sourceModel() || column < 0 || column >= sourceModel()->columnCount())
        return TColumnKind::Text;
    ensureKind(column);
    return m_cache[column].kind;
}

int TGridProxyModel::FieldColumn(const QString &field) const
{
    const QAbstractItemModel *m = sourceModel();
    if (!m || field.isEmpty())
        return -1;
    const int n = m->columnCount();
    // An exact match wins over one that differs in case, so with fields "Code" and "code" each
    // name finds its own column. Among equal names the first column is taken.
    for (int c = 0; c < n; ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == field)
            return c;
    for (int c = 0; c < n; ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QString TGridProxyModel::FieldName(int column) const
{
    return sourceModel() ? sourceModel()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

// ---------------------------------------------------------------- filters

void TGridProxyModel::refilter()
{
    // One layout change instead of a removal or insertion per run of rows:
    // views over large datasets follow it at once.
    if (mappingWanted() != m_mapping)
        setMapping(!m_mapping);
    else if (m_mapping)
        m_sorter->invalidate();
    // Sent after the mapping has settled, so a listener that reads the rows gets the new ones. It
    // is sent even when no mapping was in use before or after.
    emit FiltersChanged();
}

void TGridProxyModel::SetTitleFilter(int column, const QString &expression)
{
    // A blank expression removes the column's filter; removing one that was not there leaves the
    // rows alone.
    if (expression.trimmed().isEmpty()) {
        if (!m_title.remove(column))
            return;
    } else {
        TTitleFilter &f = m_title[column];
        // The same text is no change, unless it stands for a picked value: typed, it is now read
        // as an expression, so the filter has to be compiled again.
        if (f.text == expression && !f.picked)
            return;
        f.text = expression;
        f.picked.reset();
    }
    m_compiledValid = false;
    refilter();
}

// A picked value is matched by itself and shownText is only for display. A picked text "<5"
// therefore finds cells reading "<5", not numbers below 5.
void TGridProxyModel::SetTitleFilterValue(int column, const QVariant &value, const QString &shownText)
{
    TTitleFilter &f = m_title[column];
    f.text = shownText;
    f.picked = value;
    m_compiledValid = false;
    refilter();
}

QString TGridProxyModel::TitleFilterText(int column) const
{
    return m_title.value(column).text;
}

bool TGridProxyModel::HasTitleFilters() const
{
    return !m_title.isEmpty();
}

void TGridProxyModel::ClearTitleFilters()
{
    if (m_title.isEmpty())
        return;
    m_title.clear();
    m_compiledValid = false;
    refilter();
}

void TGridProxyModel::SetTitleFiltersActive(bool on)
{
    if (m_titleActive == on)
        return;
    // The expressions are kept while switched off and come back as they were. Compiling does not
    // depend on the switch, so the predicates remain valid.
    m_titleActive = on;
    refilter();
}

void TGridProxyModel::SetCustomFilter(const QVector<TFilterCondition> &conditions)
{
    m_custom = conditions;
    m_compiledValid = false;
    // Conditions set while the custom filter is off are only stored; the rows change once it is
    // switched on.
    if (m_customActive)
        refilter();
}

void TGridProxyModel::SetCustomFilterActive(bool on)
{
    if (m_customActive == on)
        return;
    m_customActive = on;
    refilter();
}

// Turns one column's filter into a predicate by the first rule that fits: a picked value, a number
// or date, an operator on text, a wildcard pattern, and last a plain search within the text. The
// column's kind decides how the value is read.
TGridProxyModel::TTitlePredicate TGridProxyModel::compileTitle(int column) const
{
    TTitlePredicate p;
    p.column = column;
    const TTitleFilter f = m_title.value(column);
    const TColumnKind kind = ColumnKind(column);
    if (f.picked) {
        const QVariant &v = *f.picked;
        // An empty value has nothing to compare with, so picking it asks for the empty cells
        // themselves.
        if (IsEmptyValue(v)) {
            p.kind = TTitlePredicate::Empty;
            return p;
        }
        p.kind = TTitlePredicate::Compare;
        p.op = 0;
        double d;
        qint64 k;
        if (kind == TColumnKind::Number && ToNumber(v, d)) {
            p.mode = TMode::Number;
            p.num = d;
        } else if ((kind == TColumnKind::Date || kind == TColumnKind::DateTime) && ToDateKey(v, k)) {
            p.mode = TMode::DateTime;
            p.date = k;
        } else {
            // A picked value that does not convert to the column's kind is matched by its exact
            // text, case included.
            p.kind = TTitlePredicate::ExactText;
            p.text = PlainText(v);
        }
        return p;
    }
    QString value;
    const int op = splitOperator(f.text, value);
    double d;
    qint64 k;
    bool timed = false;
    // Number and date columns read a bare value as "equal to": "5" finds 5 and 5.00 but not 15,
    // which a text search would also find.
    if (op >= 0 || kind == TColumnKind::Number || kind == TColumnKind::Date || kind == TColumnKind::DateTime) {
        if (kind == TColumnKind::Number && ParseNumber(value, d)) {
            p.kind = TTitlePredicate::Compare;
            p.mode = TMode::Number;
            p.op = op < 0 ? 0 : op;
            p.num = d;
            return p;
        }
        if ((kind == TColumnKind::Date || kind == TColumnKind::DateTime) && ParseDateKey(value, k, &timed)) {
            p.kind = TTitlePredicate::Compare;
            // A date typed without a time compares by day only, so a cell holding 14:30 on that
            // day still equals it.
            p.mode = timed ? TMode::DateTime : TMode::Date;
            p.op = op < 0 ? 0 : op;
            p.date = k;
            return p;
        }
    }
    // Reached by text columns and by values that did not parse as the column's kind; the operator
    // then compares texts.
    if (op >= 0) {
        p.kind = TTitlePredicate::Compare;
        p.mode = TMode::Text;
        p.op = op;
        p.text = value;
        return p;
    }
    if (value.contains(u'*') || value.contains(u'?')) {
        p.kind = TTitlePredicate::Pattern;
        p.rx = QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                      value, QRegularExpression::UnanchoredWildcardConversion),
                                  QRegularExpression::CaseInsensitiveOption);
        // The pattern has to cover the whole text: "A*5" finds "A-15" but not "BA-15". The group
        // keeps the pattern together between the anchors, and \z is the very end, where $ would
        // also accept a final line break.
        p.rx.setPattern(QStringLiteral("\\A(?:") + p.rx.pattern() + QStringLiteral(")\\z"));
        // The expression runs once per row, so it is prepared here and not during the first
        // matches.
        p.rx.optimize();
        return p;
    }
    p.kind = TTitlePredicate::Contains;
    p.text = value;
    return p;
}

TGridProxyModel::TCompiledCondition TGridProxyModel::compileCondition(const TFilterCondition &c) const
{
    TCompiledCondition cc;
    cc.Or = c.Or;
    cc.column = FieldColumn(c.FieldName);
    cc.op = c.Operator;
    cc.value = c.Value;
    cc.valueEmpty = c.Value.trimmed().isEmpty();
    // A condition on an unknown field keeps column -1, and testCondition then rejects the row for
    // it.
    if (cc.column < 0)
        return cc;
    const TColumnKind kind = ColumnKind(cc.column);
    double d;
    qint64 k;
    switch (kind) {
    case TColumnKind::Number:
        // Numbers compare as numbers; a value that is no number compares as text.
        if (ParseNumber(c.Value, d)) {
            cc.mode = TMode::Number;
            cc.num = d;
        }
        break;
    case TColumnKind::Date:
    case TColumnKind::DateTime:
        if (ParseDateKey(c.Value, k)) {
            cc.mode = kind == TColumnKind::Date ? TMode::Date : TMode::DateTime;
            // In a date column the time is cut off here once, so testCondition has to cut only the
            // cell's side.
            cc.date = kind == TColumnKind::Date ? DatePart(k) : k;
        }
        break;
    case TColumnKind::Bool:
        cc.mode = TMode::Bool;
        cc.truth = TruthOf(QVariant(c.Value));
        break;
    default:
        break;
    }
    return cc;
}

// Fills just the arrays testTitle reads for this predicate. The empty flags are always among them,
// because it looks at those first.
void TGridProxyModel::warmTitle(const TTitlePredicate &p) const
{
    ensureNull(p.column);
    const bool text = p.kind == TTitlePredicate::Contains || p.kind == TTitlePredicate::Pattern
                      || p.kind == TTitlePredicate::ExactText
                      || (p.kind == TTitlePredicate::Compare && p.mode == TMode::Text);
    if (text)
        ensureText(p.column);
    else if (p.kind == TTitlePredicate::Compare && p.mode == TMode::Number)
        ensureNum(p.column);
    else if (p.kind == TTitlePredicate::Compare)
        ensureDate(p.column);
}

void TGridProxyModel::warmCondition(const TCompiledCondition &c) const
{
    if (c.column < 0)
        return;
    ensureNull(c.column);
    // Operators from 6 up test how a text starts, ends or what it contains, so they need texts
    // even in a number or date column.
    if (c.op >= 6 || c.mode == TMode::Text)
        ensureText(c.column);
    else if (c.mode == TMode::Number)
        ensureNum(c.column);
    else if (c.mode == TMode::Date || c.mode == TMode::DateTime)
        ensureDate(c.column);
}

void TGridProxyModel::ensureCompiled() const
{
    if (m_compiledValid)
        return;
    m_titleCompiled.clear();
    for (auto it = m_title.cbegin(); it != m_title.cend(); ++it) {
        // A filter on a column the source does not have is passed over but stays in m_title, so it
        // works again if a later source has that column.
        if (!sourceModel() || it.key() >= sourceModel()->columnCount())
            continue;
        m_titleCompiled.push_back(compileTitle(it.key()));
    }
    // The order of the conditions is kept, because evaluate reads them from left to right.
    m_customCompiled.clear();
    for (const TFilterCondition &c : m_custom)
        m_customCompiled.push_back(compileCondition(c));
    // Warm the caches the predicates read, so the per-row tests only index arrays.
    for (const TTitlePredicate &p : m_titleCompiled)
        warmTitle(p);
    for (const TCompiledCondition &c : m_customCompiled)
        warmCondition(c);
    // Remembered so that acceptsExcept can notice a changed row count and have the caches filled
    // again for the new rows.
    m_compiledRows = sourceRows();
    m_compiledValid = true;
}

bool TGridProxyModel::testTitle(const TTitlePredicate &p, int row) const
{
    const TColumnCache &c = m_cache[p.column];
    const bool empty = c.null[row] != 0;
    switch (p.kind) {
    case TTitlePredicate::Empty:
        return empty;
    case TTitlePredicate::Contains:
        return c.text[row].contains(p.text, Qt::CaseInsensitive);
    case TTitlePredicate::Pattern:
        return p.rx.match(c.text[row]).hasMatch();
    case TTitlePredicate::ExactText:
        return !empty && c.text[row] == p.text;
    case TTitlePredicate::Compare:
        break;
    }
    // An empty cell meets only "<>": a title filter "<100" leaves empty cells out. Custom
    // conditions differ, as there an empty cell sorts before a value and passes "<100".
    if (empty)
        return p.op == 1;
    int cmp = 0;
    switch (p.mode) {
    case TMode::Number:
        cmp = sign(c.num[row] - p.num);
        break;
    case TMode::Date:
        // Both sides are cut to the day, since the typed date was stored with its full key.
        cmp = sign(DatePart(c.date[row]) - DatePart(p.date));
        break;
    case TMode::DateTime:
        cmp = sign(c.date[row] - p.date);
        break;
    default:
        // Equality ignores case, and the 1 says only that the texts differ. The ordering operators
        // need a real order and take it from CompareText.
        if (p.op <= 1)
            cmp = equalsIgnoringAsciiCase(c.text[row], p.text) ? 0 : 1;
        else
            cmp = CompareText(c.text[row], p.text);
        break;
    }
    return testOrder(p.op, cmp);
}

bool TGridProxyModel::testCondition(const TCompiledCondition &cc, int row) const
{
    if (cc.column < 0)
        return false;
    const TColumnCache &c = m_cache[cc.column];
    const QString &text = c.text[row];
    // These six test the text as it is, case included, and come before the empty check, so an
    // empty cell is tested by its text too.
    switch (cc.op) {
    case 6: return text.startsWith(cc.value);
    case 7: return !text.startsWith(cc.value);
    case 8: return text.endsWith(cc.value);
    case 9: return !text.endsWith(cc.value);
    case 10: return text.contains(cc.value);
    case 11: return !text.contains(cc.value);
    default: break;
    }
    const bool cellEmpty = c.null[row] != 0;
    int cmp;
    if (cellEmpty || cc.valueEmpty) {
        // An empty value sorts before every other and equals another empty one.
        cmp = cellEmpty && cc.valueEmpty ? 0 : (cellEmpty ? -1 : 1);
    } else {
        switch (cc.mode) {
        case TMode::Number:
            cmp = sign(c.num[row] - cc.num);
            break;
        case TMode::Date:
            cmp = sign(DatePart(c.date[row]) - cc.date);
            break;
        case TMode::DateTime:
            cmp = sign(c.date[row] - cc.date);
            break;
        case TMode::Bool: {
            // Truth is worked out from the source's value for each row tested, not taken from a
            // cached array.
            const bool cell = TruthOf(RawValue(cc.column, row));
            cmp = cell == cc.truth ? 0 : (cell ? 1 : -1);
            break;
        }
        default:
            cmp = CompareText(text.trimmed(), cc.value);
            break;
        }
    }
    return testOrder(cc.op, cmp);
}

bool TGridProxyModel::evaluate(const std::vector<TCompiledCondition> &conds, int row) const
{
    // Left to right without precedence: the walk stops at the first AND that
    // meets a rejected row and at the first OR that meets an accepted one.
    bool accepted = true;
    // For A OR B AND C, a row that meets A stops at the OR and is accepted without looking at C;
    // one that fails A but meets B must meet C as well. The first condition's own Or is not read,
    // and an empty list accepts the row.
    for (size_t i = 0; i < conds.size(); ++i) {
        const TCompiledCondition &c = conds[i];
        if (i > 0) {
            if (!c.Or && !accepted)
                break;
            if (c.Or && accepted)
                break;
        }
        accepted = testCondition(c, row);
    }
    return accepted;
}

// Tests conditions without setting them as the grid's filter. They are compiled on each call,
// while the column caches filled for them stay for later use.
bool TGridProxyModel::ConditionsAccept(const QVector<TFilterCondition> &conditions, int sourceRow) const
{
    std::vector<TCompiledCondition> compiled;
    for (const TFilterCondition &c : conditions) {
        compiled.push_back(compileCondition(c));
        warmCondition(compiled.back());
    }
    return evaluate(compiled, sourceRow);
}

bool TGridProxyModel::acceptsExcept(int row, int exceptColumn) const
{
    // The per-row tests index the caches directly, so after rows came or went the filters are
    // compiled again, which also refills the arrays they need.
    if (m_compiledRows != sourceRows())
        m_compiledValid = false;
    ensureCompiled();
    // exceptColumn leaves out one column's own title filter, so DistinctValues can still list the
    // values that filter hides. With -1 no column is left out.
    if (m_titleActive)
        for (const TTitlePredicate &p : m_titleCompiled)
            if (p.column != exceptColumn && !testTitle(p, row))
                return false;
    if (m_customActive && !m_customCompiled.empty() && !evaluate(m_customCompiled, row))
        return false;
    return true;
}

bool TGridProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // The source is treated as a flat table: rows under a parent are not shown.
    if (sourceParent.isValid())
        return false;
    // No filter set or active: every row, without reading the column caches.
    if ((!m_titleActive || m_title.isEmpty()) && (!m_customActive || m_custom.isEmpty()))
        return true;
    return acceptsExcept(sourceRow, -1);
}

// ---------------------------------------------------------------- sorting

int TGridProxyModel::compareCells(int column, int a, int b) const
{
    // Relies on prepareSortColumn having filled the arrays of this column; nothing is filled here,
    // as it runs for each comparison.
    const TColumnCache &c = m_cache[column];
    const bool na = c.null[a] != 0, nb = c.null[b] != 0;
    // Empty cells count as equal to each other and smaller than a value, so they come first in
    // ascending order and last in descending.
    if (na || nb)
        return na == nb ? 0 : (na ? -1 : 1);
    switch (c.kind) {
    case TColumnKind::Number:
    case TColumnKind::Bool:
        return sign(c.num[a] - c.num[b]);
    case TColumnKind::Date:
    case TColumnKind::DateTime:
        return sign(c.date[a] - c.date[b]);
    default:
        return c.keys[a].compare(c.keys[b]);
    }
}

void TGridProxyModel::prepareSortColumn(int column) const
{
    // The kind has to be known first, as it decides which array compareCells will read.
    ensureKind(column);
    ensureNull(column);
    const TColumnKind kind = m_cache[column].kind;
    if (kind == TColumnKind::Number || kind == TColumnKind::Bool)
        ensureNum(column);
    else if (kind == TColumnKind::Date || kind == TColumnKind::DateTime)
        ensureDate(column);
    else
        ensureKeys(column);
}

// Prepared once and kept until the keys, kinds or row count change. Without keys of its own the
// sort uses the column it was asked for, ascending.
void TGridProxyModel::ensureSortReady(int fallbackColumn) const
{
    const int rows = sourceRows();
    if (m_sortReady && m_sortRows == rows)
        return;
    const int cols = sourceModel() ? sourceModel()->columnCount() : 0;
    m_sortColumns.clear();
    if (m_sortKeys.isEmpty()) {
        if (fallbackColumn >= 0 && fallbackColumn < cols)
            m_sortColumns.push_back({fallbackColumn, Qt::AscendingOrder});
    } else {
        // Keys on columns beyond the source are passed over here but stay in m_sortKeys for a
        // source that has them.
        for (const TSortKey &k : m_sortKeys)
            if (k.Column < cols)
                m_sortColumns.push_back(k);
    }
    for (const TSortKey &k : m_sortColumns)
        prepareSortColumn(k.Column);
    m_sortRows = rows;
    m_sortReady = true;
}

bool TGridProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    ensureSortReady(left.column());
    const int a = left.row(), b = right.row();
    // The base class sorts by the first key's order; the others are taken relative to it.
    const Qt::SortOrder base = m_sortColumns.empty() ? Qt::AscendingOrder : m_sortColumns.front().Order;
    // With A descending and B ascending the base is descending, so the sorter turns each answer
    // round. For B the comparison is therefore reversed here, and turned round again it comes out
    // ascending. Equal keys pass the decision to the next one.
    for (const TSortKey &k : m_sortColumns) {
        const int cmp = compareCells(k.Column, a, b);
        if (cmp != 0)
            return k.Order == base ? cmp < 0 : cmp > 0;
    }
    // False in both directions marks the rows as equal.
    return false;
}

void TGridProxyModel::SetSortKeys(const QVector<TSortKey> &keys)
{
    QVector<TSortKey> valid;
    for (const TSortKey &k : keys)
        if (k.Column >= 0)
            valid << k;
    // Already sorted so (the rows stay sorted as the data changes): nothing to do.
    if (m_mapping && valid == m_sortKeys && !valid.isEmpty() && m_sorter->sortColumn() == valid.first().Column
        && m_sorter->sortOrder() == valid.first().Order)
        return;
    // An empty list also comes this way, to take the sort off.
    m_sortKeys = valid;
    m_sortReady = false;
    applySort();
}

void TGridProxyModel::sort(int column, Qt::SortOrder order)
{
    // A single key replaces whatever keys were set; a negative column clears them and gives the
    // source's order back.
    SetSortKeys(column < 0 ? QVector<TSortKey>{} : QVector<TSortKey>{{column, order}});
}

void TGridProxyModel::applySort()
{
    if (mappingWanted() != m_mapping) {
        setMapping(!m_mapping);   // sorts by the keys as the sorter comes in
        return;
    }
    if (!m_mapping)
        return;
    // The mapping is still wanted here for a filter though no key is left; sorting by -1 puts the
    // remaining rows back in source order.
    if (m_sortKeys.isEmpty()) {
        m_sorter->sort(-1);
        return;
    }
    const int col = m_sortKeys.first().Column;
    const Qt::SortOrder order = m_sortKeys.first().Order;
    if (m_sorter->sortColumn() == col && m_sorter->sortOrder() == order)
        m_sorter->invalidate();   // same first key: the sorter would not sort again
    else
        m_sorter->sort(col, order);
}

// ---------------------------------------------------------------- rows

QVector<int> TGridProxyModel::VisibleSourceRows() const
{
    QVector<int> rows;
    // Without columns there is no index to map from, so the answer is empty even if the source has
    // rows.
    if (!sourceModel() || columnCount() == 0)
        return rows;
    const int n = rowCount();
    rows.reserve(n);
    // Without a mapping a shown row is the source row of the same number, so nothing has to be
    // looked up.
    if (!m_mapping) {
        for (int r = 0; r < n; ++r)
            rows << r;
        return rows;
    }
    for (int r = 0; r < n; ++r)
        rows << m_sorter->mapToSource(m_sorter->index(r, 0)).row();   // (the relay's rows are the dataset's)
    return rows;
}

// Lists a column's values among the rows that pass the other filters, each once and in ascending
// order, empty cells left out. What it returns is the raw value of the first row holding it.
QVector<QVariant> TGridProxyModel::DistinctValues(int column) const
{
    QVector<QVariant> out;
    const QAbstractItemModel *m = sourceModel();
    if (!m || column < 0 || column >= m->columnCount())
        return out;
    const TColumnKind kind = ColumnKind(column);
    ensureNull(column);
    const int rows = m->rowCount();
    if (kind == TColumnKind::Number || kind == TColumnKind::Bool) {
        ensureNum(column);
        // The map sorts and removes duplicates at once. emplace keeps the entry already there, so
        // 5 in row 2 and 5.00 in row 7 give one value, taken from row 2.
        std::map<double, int> seen;
        for (int r = 0; r < rows; ++r)
            if (!m_cache[column].null[r] && acceptsExcept(r, column))
                seen.emplace(m_cache[column].num[r], r);
        for (const auto &[v, r] : seen)
            out << RawValue(column, r);
    } else if (kind == TColumnKind::Date || kind == TColumnKind::DateTime) {
        ensureDate(column);
        std::map<qint64, int> seen;
        for (int r = 0; r < rows; ++r)
            if (!m_cache[column].null[r] && acceptsExcept(r, column))
                seen.emplace(m_cache[column].date[r], r);
        for (const auto &[v, r] : seen)
            out << RawValue(column, r);
    } else {
        ensureKeys(column);
        QHash<QString, int> seen;
        std::vector<int> order;
        for (int r = 0; r < rows; ++r) {
            if (m_cache[column].null[r] || !acceptsExcept(r, column))
                continue;
            // Texts count as the same only when they are equal to the letter; "abc" and "ABC" are
            // both listed.
            if (!seen.contains(m_cache[column].text[r])) {
                seen.insert(m_cache[column].text[r], r);
                order.push_back(r);
            }
        }
        const TColumnCache &c = m_cache[column];
        // Sorted by the same collation keys as the column itself, so the list runs in the order of
        // the sorted grid.
        std::sort(order.begin(), order.end(), [&c](int a, int b) { return c.keys[a].compare(c.keys[b]) < 0; });
        for (int r : order)
            out << RawValue(column, r);
    }
    return out;
}

// ---------------------------------------------------------------- editing

void TGridProxyModel::SetEditing(bool on)
{
    m_editing = on;
}

void TGridProxyModel::SetColumnReadOnly(int column, bool readOnly)
{
    if (column < 0)
        return;
    // Columns not yet in the list count as writable, so it grows only up to the column that is
    // set.
    if (m_readOnly.size() <= column)
        m_readOnly.resize(column + 1, false);
    m_readOnly[column] = readOnly;
}

Qt::ItemFlags TGridProxyModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractProxyModel::flags(index);
    // Only takes the right to edit away: a cell whose flags from the base class do not allow
    // editing stays closed even in editing mode.
    if (!m_editing || m_readOnly.value(index.column(), false))
        f &= ~Qt::ItemIsEditable;
    return f;
}

bool TGridProxyModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Asks the same flags as the view does, so a write made from code is also refused when editing
    // is off or the column is read-only.
    if (!index.isValid() || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const QModelIndex src = mapToSource(index);
    // The check is given the source's row and column, not the shown ones, and runs before the
    // write, so a refusal leaves the source as it was.
    if (m_editCheck && !m_editCheck(src.row(), src.column(), value))
        return false;
    return sourceModel() && sourceModel()->setData(src, value, role);
}
