/*
 * Builds, reads and compares the change marks that guard rows against overlapping edits, each
 * holding a count, a user code, a moment and a name joined by "|". A save claims a row by an
 * UPDATE that carries the mark it read and the mark to store; when no row is hit, the functions
 * here work out which refusal text to answer. Refusals are returned as strings, where an empty one
 * means go on. A second group checks source documents that rows were picked from: TakenValue and
 * TakenOf carry the noted values as a variant map, and TakenRefusal and TakenLinesRefusal compare
 * them with what the database holds now.
 */
#include "platform/dataset/rowmark.h"
#include "platform/dataset/markform.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/savetoken.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RowMark {

namespace {
const QString Stamp = u"yyyy-MM-dd HH:mm:ss"_s;

// The parts of a mark: n, code, moment, name (the name last: it may hold a "|").
QString part(const QString &mark, int i)
{
    // In "3|u1|2024-01-05 08:00:00|A|B", index 2 gives the moment and index 3 gives "A|B", since
    // the last section runs to the end.
    return i < 3 ? mark.section(u'|', i, i) : mark.section(u'|', 3);
}
} // namespace

bool IsMarkColumn(const QString &field)
{
    return field.compare(Column, Qt::CaseInsensitive) == 0;
}

// Null, empty and blank values all become Unchanged, so a row never marked compares equal however
// its column holds that. Marks are passed through here before they are compared or bound.
QString Of(const QVariant &stored)
{
    const QString s = stored.isNull() ? QString() : stored.toString().trimmed();
    return s.isEmpty() ? Unchanged : s;
}

// Checks the form just up to the first "|": "7|x" passes, while "7", "|x", "0|x" and "07|x" do
// not. What follows the bar is not looked at.
bool IsMark(const QVariant &sent)
{
    if (sent.isNull() || sent.typeId() != QMetaType::QString)
        return false;
    const QString s = sent.toString();
    if (s == Unchanged)
        return true;
    // The count: digits without a leading zero, then the rest after "|".
    const qsizetype bar = s.indexOf(u'|');
    if (bar <= 0 || s.at(0) == u'0')
        return false;
    for (qsizetype i = 0; i < bar; ++i)
        if (s.at(i) < u'0' || s.at(i) > u'9')
            return false;
    return true;
}

// A first part that is no positive number, or too large for qint64, counts as 0, so Next gives
// such a row the count 1.
qint64 Count(const QString &mark)
{
    bool ok = false;
    const qint64 n = part(mark, 0).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Falls back to the user code when the name is blank; empty when the mark holds neither.
QString Who(const QString &mark)
{
    const QString name = part(mark, 3).trimmed();
    return name.isEmpty() ? part(mark, 1).trimmed() : name;
}

QDateTime When(const QString &mark)
{
    // The moment as the mark stores it (Stamp), read by the one reader of stored dates.
    return TypedDate::OfStored(part(mark, 2));
}

// Gives a mark without its count, so one result can be put behind the differing counts of several
// rows written together. An invalid now means the current local time.
QString MadeBy(const QString &userCode, const QString &userName, const QDateTime &now)
{
    const QDateTime at = now.isValid() ? now : QDateTime::currentDateTime();
    // The code holds no "|" (user codes are short plain codes); the name goes last.
    QString code = userCode;
    // A bar left in the code would shift the moment and the name by one part when the mark is read
    // back.
    code.replace(u'|', u'/');
    return code + u'|' + at.toString(Stamp) + u'|' + userName;
}

// Only the count of current is used: "4|u1|..." followed by u2's MadeBy text gives "5|u2|...".
QString Next(const QString &current, const QString &madeBy)
{
    return QString::number(Count(current) + 1) + u'|' + madeBy;
}

QString Next(const QString &current, const QString &userCode, const QString &userName, const QDateTime &now)
{
    return Next(current, MadeBy(userCode, userName, now));
}

// Compares counts alone, not who made the marks: stored 5 follows read 4, while 4 or 6 does not.
bool Follows(const QString &stored, const QString &read)
{
    return Count(stored) == Count(read) + 1;
}

QString DocChangedText(const QString &stored)
{
    const QString who = Who(stored);
    const QDateTime when = When(stored);
    // The detailed sentence needs both a person and a readable moment; a mark lacking either gets
    // the general one.
    if (who.isEmpty() || !when.isValid())
        return u"该单据已被修改，请重新打开后再操作。"_s;
    return u"该单据已被"_s + who + u"于"_s + when.toString(u"yyyy/MM/dd HH:mm:ss"_s)
        + u"修改，请重新打开后再操作。"_s;
}

QString DocDeletedText()
{
    return u"该单据已被其他用户删除，请重新打开后再操作。"_s;
}

QString ListChangedText()
{
    return u"该资料已被其他用户修改，请刷新后再修改。"_s;
}

QString NoMarkText()
{
    return u"修改资料时没有带上读取时的修改标记，不能保存。"_s;
}

// Recognises the refusals by their fixed beginnings and ends, as the middle varies with name,
// moment or document number. Rewording DocChangedText, DocDeletedText or SourceChangedText means
// changing these pieces too. NoMarkText is not counted among them.
bool IsChangedText(const QString &said)
{
    const QString s = said.trimmed();
    return (s.startsWith(u"该单据已被"_s) && s.endsWith(u"请重新打开后再操作。"_s))
        || (s.startsWith(u"来源单据"_s) && s.endsWith(u"已被其他用户修改，请重新选取。"_s))
        || s == ListChangedText();
}

// Empty means that no row has the key; a row with a null mark answers Unchanged instead. Callers
// rely on that difference to tell a deleted document from a changed one.
QString Stored(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key)
{
    TSqlRows q = conn.Query(u"SELECT "_s + Column + u" FROM "_s + table + u" WHERE "_s + keyColumn + u" = :key"_s,
                            {{u"key"_s, key}});
    if (!q.next())
        return {};
    return Of(q.value(0));
}

namespace {
// Table, condition and extra assignments go into the statement text as given; only values are
// bound. The caller's condition is bracketed so that an OR in it cannot bypass the mark check. The
// names "read" and "next" belong to the claim and replace parameters of the same name in params.
TBatchStatement claimWhere(const QString &table, const QString &where, QVariantMap params, const QString &read,
                           const QString &next, const QStringList &sets = {})
{
    QStringList all{QStringLiteral(ZUVO_ROWMARK_CLAIM_SET)};
    all << sets;
    params.insert(u"read"_s, Of(read));
    params.insert(u"next"_s, next);
    return {u"UPDATE "_s + table + u" SET "_s + all.join(u", "_s) + u" WHERE ("_s + where + u") AND "_s
                + QStringLiteral(ZUVO_ROWMARK_CLAIM_WHERE),
            params};
}
} // namespace

// Answers the number of rows claimed, with 0 when none matched. Unlike ClaimAs it notes no token
// and picks no refusal text, which leaves both to the caller.
int ClaimWhere(TADOConnection &conn, const QString &table, const QString &where, QVariantMap params,
               const QString &read, const QString &next, const QStringList &sets)
{
    const TBatchStatement claim = claimWhere(table, where, std::move(params), read, next, sets);
    return conn.Execute(claim.sql, claim.params);
}

TBatchStatement ClaimStatement(const QString &table, const QString &keyColumn, const QVariant &key,
                               const QString &read, const QString &next)
{
    return claimWhere(table, keyColumn + u" = :key"_s, {{u"key"_s, key}}, Of(read), next);
}

// The next mark is counted from the mark that was read, not from a fresh read of the row.
QString Claim(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const QString &read, const QString &userCode, const QString &userName, bool listRow)
{
    const QString was = Of(read);
    return ClaimAs(conn, table, keyColumn, key, was, Next(was, userCode, userName), listRow);
}

// Empty when the row was claimed, otherwise the refusal to show. It can also throw TStoredAlready,
// which callers must let through or handle as a save already done, not as a conflict.
QString ClaimAs(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
                const QString &read, const QString &next, bool listRow)
{
    const TBatchStatement claim = ClaimStatement(table, keyColumn, key, read, next);
    if (conn.Execute(claim.sql, claim.params) > 0) {
        // The action's token goes with the change it claimed (savetoken.h).
        SaveToken::NoteClaim(conn, table, key.toString());
        return {};
    }
    // The mark moved on: by an earlier send of this very action (its token
    // is stored: done already, never another user's change), or by another
    // user. One read says which, and the mark stored.
    if (!SaveToken::Carried(conn).isEmpty()) {
        const SaveToken::TClaimed claimed = SaveToken::ReadClaimed(conn, table, keyColumn, key);
        if (!claimed.tokenNo.isEmpty())
            throw SaveToken::TStoredAlready(claimed.tokenNo);
        // Decided before looking at the stored mark, so a list row that is gone gets the same text
        // as a changed one.
        if (listRow)
            return ListChangedText();
        return claimed.stored.isEmpty() ? DocDeletedText() : DocChangedText(claimed.stored);
    }
    if (listRow)
        return ListChangedText();
    const QString stored = Stored(conn, table, keyColumn, key);
    return stored.isEmpty() ? DocDeletedText() : DocChangedText(stored);
}

// With no read mark nothing is written and the answer is empty, so an empty result here does not
// prove that the row was claimed.
QString Claim(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const TReadMark &read, const QString &userCode, const QString &userName, bool listRow)
{
    return read ? Claim(conn, table, keyColumn, key, *read, userCode, userName, listRow) : QString();
}

QString SourceChangedText(const QString &no)
{
    return u"来源单据"_s + no + u"已被其他用户修改，请重新选取。"_s;
}

// The unit separator keeps the three parts apart; TakenLines splits keys at the same character, so
// both must change together.
QString LineKey(const QString &no, const QString &goods, const QString &line)
{
    return no.trimmed() + u'\x1f' + goods.trimmed() + u'\x1f' + line.trimmed();
}

QVariantMap TakenValue(const TTaken &taken)
{
    QVariantMap m;
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

TTaken TakenOf(const QVariant &value)
{
    TTaken t;
    const QVariantMap m = value.toMap();
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        t.insert(it.key().trimmed(), Of(it.value()));
    return t;
}

// holds is a further condition the source must still meet. It cannot be empty, as "AND ()" is not
// valid SQL.
TBatchStatement TakenRead(const QString &table, const QString &keyColumn, const QString &no, const QString &holds)
{
    return {u"SELECT "_s + Column + u" FROM "_s + table + u" WHERE "_s + keyColumn + u" = :no AND ("_s + holds + u')',
            {{u"no"_s, no}}};
}

// A source that is gone, one that no longer meets holds and one whose mark moved on all get the
// same refusal.
QString TakenRefusal(TADOConnection &conn, const QString &table, const QString &keyColumn, const QString &no,
                     const QString &taken, const QString &holds)
{
    const TBatchStatement read = TakenRead(table, keyColumn, no, holds);
    TSqlRows q = conn.Query(read.sql, read.params);
    if (q.next() && Of(q.value(0)) == Of(taken))
        return {};
    return SourceChangedText(no);
}

QList<QPair<QString, QString>> TakenLines(const TTaken &taken, const QString &no)
{
    QList<QPair<QString, QString>> lines;
    // The separator is part of the prefix, so document "A1" does not pick up lines of "A10". The
    // key of "A1", "G7", "2" yields the pair ("G7", "2").
    const QString head = no.trimmed() + u'\x1f';
    for (auto it = taken.cbegin(); it != taken.cend(); ++it)
        if (it.key().startsWith(head)) {
            const QString rest = it.key().mid(head.size());
            lines.append({rest.section(u'\x1f', 0, 0), rest.section(u'\x1f', 1)});
        }
    std::sort(lines.begin(), lines.end());   // the same order of reads whatever the hash's
    return lines;
}

TBatchStatement TakenLinesRead(const QString &lineTable, const QString &keyColumn, const QString &takenColumn,
                               const QString &no)
{
    return {u"SELECT bm, DNo, "_s + takenColumn + u" FROM "_s + lineTable + u" WHERE "_s + keyColumn + u" = :no"_s,
            {{u"no"_s, no}}};
}

QString TakenLinesRefusal(TADOConnection &conn, const QString &lineTable, const QString &keyColumn,
                          const QString &takenColumn, const QString &no,
                          const QList<QPair<QString, QString>> &lines, const TTaken &taken)
{
    // What the pick noted of each named line, in the order of the lines (each key made once).
    QList<TTaken::const_iterator> noted;
    noted.reserve(lines.size());
    for (const auto &[bm, dno] : lines) {
        if (dno.isEmpty())
            continue;   // names no line: takes from no line's open quantity
        const auto it = taken.constFind(LineKey(no, bm, dno));
        // A line the pick noted nothing for cannot be compared, so it is refused before the
        // database is read.
        if (it == taken.cend())
            return SourceChangedText(no);
        noted << it;
    }
    if (noted.isEmpty())
        return {};
    // The document's lines in one statement (kept prepared: every save from
    // a source runs it); each named line found among them by its goods code
    // and line number, as stored (the first of twins).
    QHash<QPair<QString, QString>, QVariant> held;
    const TBatchStatement read = TakenLinesRead(lineTable, keyColumn, takenColumn, no);
    TSqlRows q = conn.RunKept(read.sql, read.params);
    while (q.next()) {
        if (q.value(0).isNull() || q.value(1).isNull())
            continue;
        const QPair<QString, QString> line{q.value(0).toString(), q.value(1).toString()};
        if (!held.contains(line))
            held.insert(line, q.value(2));
    }
    qsizetype n = 0;
    // Must skip the same lines as the first loop: n moves on only for lines with a number, which
    // keeps noted[n] on the line being compared.
    for (const auto &[bm, dno] : lines) {
        if (dno.isEmpty())
            continue;
        const auto it = held.constFind({bm, dno});
        if (it == held.cend())
            return SourceChangedText(no);
        // Compared as numbers, not text, so a noted "10" still matches a stored 10.00, while a
        // stored 8 is refused.
        const double now = TypedNumber::OrZero(it.value()).value_or(0.0);
        const double seen = TypedNumber::OrZero(noted[n++].value()).value_or(0.0);
        if (!Decimal::Equal(now, seen))
            return SourceChangedText(no);
    }
    return {};
}

// Compares marks already read, without a query. An empty stored, meaning no row, is not refused
// here, so the caller has to deal with a deleted row itself. Pass stored as Of or Stored gives it,
// since only read is normalised.
QString ChangedRefusal(const QString &stored, const QString &read, bool listRow)
{
    if (stored.isEmpty() || stored == Of(read))
        return {};
    return listRow ? ListChangedText() : DocChangedText(stored);
}

} // namespace RowMark
