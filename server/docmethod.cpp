/*
 * Holds the common steps from which the server's document methods build a save: input checks,
 * rights, state rules, the row mark that detects a change by someone else, and the writes. A step
 * that cannot go on throws, and Guarded, wrapped round the whole work, turns the throw into the
 * method's answer. For a stored document CheckAndClaim runs the checks in their required order
 * before anything else is written; a new one gets its number from DrawNumber and its maker and
 * flags from StampNew. The functions ending in Ahead, and NumberReads, only build statements that
 * the later steps will need, so the two sides must stay in agreement.
 */
#include "docmethod.h"

#include "platform/shell/typeddate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/docnumber.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/markform.h"
#include "platform/dataset/savetoken.h"
#include "platform/dataset/schemachecks.h"

#include <QDate>
#include <QDateTime>
#include <limits>

using namespace Qt::StringLiterals;

namespace DocMethod {

// NULL, an empty text and blanks all come out as empty, so comparisons of codes and flags need not
// tell them apart. PlainTextOf keeps the blanks.
QString TextOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString().trimmed();
}

QString PlainTextOf(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

QString UserLabel(const TServerContext &ctx)
{
    return ctx.userName.isEmpty() ? ctx.userCode : ctx.userName;
}

// The code decides whenever the document has one; the name counts only without it. An empty name
// matches nobody, not even a user whose own name is empty.
bool IsMaker(const TServerContext &ctx, const QString &makerCode, const QString &makerName)
{
    if (!makerCode.isEmpty())
        return makerCode == ctx.userCode;
    return !makerName.isEmpty() && makerName == ctx.userName;
}

QString VerbOf(int action)
{
    switch (action) {
    case DocAction::Edit:
    case DocAction::EditAudited: return u"编辑"_s;
    case DocAction::Void: return u"作废"_s;
    case DocAction::Delete: return u"删除"_s;
    case DocAction::Audit: return u"审核"_s;
    case DocAction::Unaudit: return u"反审核"_s;
    default: return u"保存"_s;
    }
}

// Audit and Unaudit share the default, as does any action not listed. EditAudited and Remark ask
// only for View at this point; what EditAudited demands of the document itself is checked in
// CheckState.
TNeed NeedOf(int action)
{
    switch (action) {
    case DocAction::Add: return TNeed::Add;
    case DocAction::Edit: return TNeed::Edit;
    case DocAction::Void: return TNeed::Void;
    case DocAction::Delete: return TNeed::Delete;
    case DocAction::EditAudited:
    case DocAction::Remark: return TNeed::View;
    default: return TNeed::Audit;
    }
}

// The text that work returns becomes the document number of the answer. A transaction guard
// belongs inside work, so that it has unwound before a handler here runs. Exceptions of other
// types pass through to the caller.
TSaveResult Guarded(const std::function<QString()> &work)
{
    try {
        return TSaveResult::Ok(work());
    } catch (const TDocRefusal &r) {
        return TSaveResult::Refuse(r.reason);
    } catch (const SaveToken::TStoredAlready &stored) {
        // An earlier save stored this add (its answer was lost): as saved, nothing written twice.
        return TSaveResult::Ok(stored.Number());
    } catch (const TDbError &e) {
        // The transaction guard has rolled everything back. The database's
        // words are the failure's cause, never a refusal's reason.
        return TSaveResult::Failure(e);
    }
}

// Writes both places on every call, so no value the client sent there survives as an answer. Both
// indexes must lie within args.
void Answer(QVariantList &args, int noAt, int reasonAt, const TSaveResult &r)
{
    args[noAt] = r ? r.docNo : QString();
    args[reasonAt] = r ? QString() : r.Wire();
}

void RequireRight(const TServerContext &ctx, int funcId, int action)
{
    RequireNeed(ctx, funcId, NeedOf(action));
}

void RequireNeed(const TServerContext &ctx, int funcId, TNeed need, const QString &refusal)
{
    if (!ctx.Has(funcId, need))
        throw TDocRefusal{refusal.isEmpty() ? NoRightText() : refusal};
}

// The brackets of TBrackets keep a transaction open on this connection between requests, and a
// save started then would fall into it instead of standing alone.
void RequireNoOpenBracket(const TServerContext &ctx, const QString &refusal)
{
    if (ctx.conn.InTransaction())
        throw TDocRefusal{refusal.isEmpty() ? u"上一次的事务尚未结束，请稍候再保存"_s : refusal};
}

void CheckInput(const TServerContext &ctx, const QVariantList &args, int linesAt, const TextCheck::TCaption &caption,
                const QString &headerTable, const QString &lineTable)
{
    // A field as the window titles it: the method's own captions, else the program's, else its name.
    const auto named = [&caption](const QString &table) -> TextCheck::TCaption {
        // The table is captured by value because the returned function outlives the call that made
        // it; caption may be a reference, as it lives until CheckInput returns.
        return [&caption, table](const QString &field) {
            const QString c = caption ? caption(field) : FieldCaptions::Of(table, field);
            return c.isEmpty() ? field : c;
        };
    };
    // A negative linesAt means a method without lines; the list is then empty and every argument
    // is checked as header data.
    const QVariantList lines = linesAt >= 0 ? args.value(linesAt).toList() : QVariantList();
    // The count comes first, so that an oversized document is refused before its lines are walked.
    if (const QString count = LineRules::CountRefusal(lines.size(), ctx.shared.config.maxDocumentLines);
        !count.isEmpty())
        throw TDocRefusal{count};
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i == linesAt)
            continue;
        const QString r = TextCheck::FirstRefusal(args[i], u"单据"_s, named(headerTable), headerTable);
        if (!r.isEmpty())
            throw TDocRefusal{r};
    }
    for (qsizetype row = 0; row < lines.size(); ++row) {
        // People count from one: index 0 is reported as 第1行. The same prefix goes before the
        // field's caption, so that a refusal naming a field also names its line.
        const QString where = u"第%1行"_s.arg(row + 1);
        const QString r = TextCheck::FirstRefusal(
            lines[row], where, [&](const QString &field) { return where + named(lineTable)(field); }, lineTable);
        if (!r.isEmpty())
            throw TDocRefusal{r};
    }
}

void CheckLineForm(const LineRules::TRules &rules, const QVector<LineRules::TLine> &lines)
{
    // (Their count was checked against the server's own setting by CheckInput.)
    const QString bad = LineRules::CheckForm(rules, lines, std::numeric_limits<int>::max());
    if (!bad.isEmpty())
        throw TDocRefusal{bad};
}

void RequireNumber(const QString &number, const QString &label)
{
    if (number.isEmpty())
        throw TDocRefusal{label + u"不能为空"_s};
}

// An empty or unreadable date falls back to today, so a number can still be drawn; the date value
// itself is judged later by StoredDates.
QDate NumberDay(const QVariant &v)
{
    const QDate day = TypedDate::DayOf(TextOf(v));
    return day.isValid() ? day : QDate::currentDate();
}

QString DrawNumber(TADOConnection &conn, const TDocTables &t, const QString &prefix, const QDate &day,
                   const QString &emptyRefusal)
{
    const QString number = DocNumber::Draw(conn, t.header, t.key, DocNumber::Head(prefix, day));
    if (number.isEmpty())
        throw TDocRefusal{emptyRefusal};
    // Noted only once the number is known. A repeat of the same request can then be answered with
    // this number instead of storing a second document.
    SaveToken::Note(conn, t.header, number);   // the request's save token, in the save's transaction
    return number;
}

// insert replaces whatever the client sent under these names, so number, maker and state flags
// always come from the server.
void StampNew(const TServerContext &ctx, const TDocTables &t, const QString &makerName, const QString &number,
              QVariantMap &header, const TStateColumns &cols)
{
    header.insert(t.key, number);
    header.insert(t.makerCode, ctx.userCode);
    header.insert(makerName, UserLabel(ctx));
    header.insert(cols.audit, u"N"_s);
    header.insert(cols.isVoid, u"N"_s);
    if (!cols.voidAlso.isEmpty())
        header.insert(cols.voidAlso, u"N"_s);
}

// ReadState takes the columns by position, 0 to 3 and the closed field as 4, so a new column must
// not shift them. ReadsAhead uses the same statement.
TBatchStatement StateRead(const TDocTables &t, const QString &number, const QString &closedField)
{
    QString fields = u"zt, zf, "_s + t.makerCode + u", "_s + RowMark::Column;
    if (!closedField.isEmpty())
        fields += u", "_s + closedField;
    return {u"SELECT "_s + fields + u" FROM "_s + t.header + u" WHERE "_s + t.key + u" = :no"_s, {{u"no"_s, number}}};
}

TDocState ReadState(TADOConnection &conn, const TDocTables &t, const QString &number, const QString &closedField)
{
    const TBatchStatement read = StateRead(t, number, closedField);
    const TResultSet rs = TADOQuery::Fetch(conn, read.sql, read.params);
    TDocState s;
    if (rs.rows.isEmpty())
        return s;
    const TRow &r = rs.rows.first();
    s.exists = true;
    s.zt = TextOf(r.value(0));
    s.zf = TextOf(r.value(1));
    s.makerCode = TextOf(r.value(2));
    s.mark = RowMark::Of(r.value(3));
    if (!closedField.isEmpty())
        s.closed = TextOf(r.value(4));
    return s;
}

QString ReadMarkOf(const QVariant &header)
{
    return RowMark::Of(header.toMap().value(RowMark::Column));
}

// Refuses a header that carries no usable mark, since without one a change made by someone else
// could not be noticed.
void RequireMark(const QVariant &header)
{
    const QVariantMap values = header.toMap();
    const auto sent = values.constFind(RowMark::Column);
    // "-": the client's word for a document it read no mark of, refused as
    // changed by CheckMark.
    if (sent == values.cend() || !(RowMark::IsMark(*sent) || sent->toString() == u"-"_s))
        throw TDocRefusal{RowMark::NoMarkText()};
}

void CheckMark(const TDocState &s, const QString &readMark)
{
    CheckMark(s.exists ? s.mark : QString(), readMark);
}

void CheckMark(const QString &stored, const QString &readMark, bool listRow)
{
    if (const QString refusal = RowMark::ChangedRefusal(stored, readMark, listRow); !refusal.isEmpty())
        throw TDocRefusal{refusal};
}

// A mismatch may be the request's own earlier success: its save changed the mark, the answer was
// lost and the client sent it again. So the save token is looked up before refusing, and a hit is
// thrown as TStoredAlready, which Guarded answers as saved.
void CheckMark(const TServerContext &ctx, const QString &stored, const QString &readMark, bool listRow)
{
    const QString refusal = RowMark::ChangedRefusal(stored, readMark, listRow);
    if (refusal.isEmpty())
        return;
    if (const QString token = SaveToken::Carried(ctx.conn); !token.isEmpty())
        if (const QString done = SaveToken::Find(ctx.conn, token, QString()); !done.isEmpty())
            throw SaveToken::TStoredAlready(done);
    throw TDocRefusal{refusal};
}

// A mark was sent, so the window once read this document, and a missing row means it has been
// deleted since. Without a mark the call passes, and CheckState later reports that there is no
// such record.
void RefuseDeleted(bool exists, const QVariant &header)
{
    // "-": a document the window never read.
    const QString sent = header.toMap().value(RowMark::Column).toString().trimmed();
    if (!exists && !sent.isEmpty() && sent != QLatin1String("-"))
        throw TDocRefusal{RowMark::DocDeletedText()};
}

// With next empty, RowMark::Claim is left to form the new mark. Otherwise exactly next is written,
// so that the claim agrees with the statement ClaimAhead prepared.
void ClaimMark(const TServerContext &ctx, const QString &table, const QString &keyColumn, const QVariant &key,
               const QString &readMark, bool listRow, const QString &next)
{
    const QString refusal =
        next.isEmpty() ? RowMark::Claim(ctx.conn, table, keyColumn, key, readMark, ctx.userCode, ctx.userName, listRow)
                       : RowMark::ClaimAs(ctx.conn, table, keyColumn, key, RowMark::Of(readMark), next, listRow);
    if (!refusal.isEmpty())
        throw TDocRefusal{refusal};
}

// Builds the reads for the same head, from prefix and day, that DrawNumber uses; other values here
// would prepare reads for a different number series.
QList<TBatchStatement> NumberReads(const TADOConnection &conn, const TDocTables &t, const QString &prefix,
                                   const QDate &day)
{
    QList<TBatchStatement> reads = DocNumber::HighestReads(conn, t.header, t.key, DocNumber::Head(prefix, day));
    if (const auto token = SaveToken::NoteReadAhead(conn))
        reads << *token;
    return reads;
}

// Hands the new mark out through next, which must not be null. The caller passes it on to
// CheckAndClaim as claimNext, so that both sides write the same mark.
TBatchStatement ClaimAhead(const TServerContext &ctx, const TDocTables &t, const QString &number,
                           const QVariant &header, QString *next)
{
    const QString was = RowMark::Of(ReadMarkOf(header));
    *next = RowMark::Next(was, ctx.userCode, ctx.userName);
    return RowMark::ClaimStatement(t.header, t.key, number, was, *next);
}

// For a stored document the order is that of CheckAndClaim: state, the method's own reads, claim.
// A new one has no row to claim, so claimNext stays untouched and the number's reads follow the
// method's own.
QList<TBatchStatement> ReadsAhead(const TServerContext &ctx, const TDocTables &t, int action, const QString &number,
                                  const QString &closedField, const QList<TBatchStatement> &own,
                                  const QString &prefix, const QDate &day, const QVariant &header,
                                  QString *claimNext)
{
    if (action == DocAction::Add)
        return own + NumberReads(ctx.conn, t, prefix, day);
    QList<TBatchStatement> reads{StateRead(t, number, closedField)};
    reads << own << ClaimAhead(ctx, t, number, header, claimNext);
    return reads;
}

// The returned state was read before the claim, so its mark is the old one.
TDocState CheckAndClaim(const TServerContext &ctx, const TDocTables &t, const TDocRules &rules, int action,
                        const QString &number, const QVariant &header, const std::function<void()> &reads,
                        const QString &claimNext)
{
    const TDocState s = ReadState(ctx.conn, t, number, rules.closedField);
    const QString read = ReadMarkOf(header);
    // Deletion is tested first, as it has a clearer answer than a missing record. The mark comes
    // before the state rules, so a window showing old data is told of the change and not of a rule
    // it could not foresee. The method's own reads may still refuse, and the claim, being a write,
    // waits until they are done.
    RefuseDeleted(s.exists, header);
    if (s.exists)
        RequireMark(header);
    CheckMark(ctx, s.exists ? s.mark : QString(), read);
    CheckState(ctx, t, rules, action, number, s);
    if (reads)
        reads();
    ClaimMark(ctx, t.header, t.key, number, read, false, claimNext);
    return s;
}

// Judges only the state it is given and reads nothing itself. Actions without a case, such as
// Remark, need only an existing document.
void CheckState(const TServerContext &ctx, const TDocTables &t, const TDocRules &rules, int action,
                const QString &number, const TDocState &s)
{
    const QString verb = VerbOf(action);
    if (!s.exists)
        throw TDocRefusal{action == DocAction::Delete ? u"没有您要删除记录"_s : u"没有您要"_s + verb + u"的记录"_s};
    const QString tail = t.numberLabel + u"为 "_s + number + u" 不能"_s + verb + u"。"_s;
    const bool audited = s.zt == u"Y"_s;
    const bool isVoid = s.zf == u"Y"_s;
    const bool supervisor = ctx.IsSupervisor();
    switch (action) {
    case DocAction::Edit:
    case DocAction::Void:
        if (audited)
            throw TDocRefusal{u"此单已审核,"_s + tail};
        if (isVoid)
            throw TDocRefusal{u"此单已作废,"_s + tail};
        break;
    case DocAction::Delete:
        if (audited)
            throw TDocRefusal{u"此单已审核,"_s + tail};
        // Under VoidOnly a document must be voided before it can be deleted, for supervisors too.
        // Under SupervisorOnly a voided one is left to supervisors, while one not voided follows
        // the maker rule below.
        if (rules.voidDelete == TVoidDelete::VoidOnly && !isVoid)
            throw TDocRefusal{u"请先作废，后删除。谢谢！"_s};
        if (rules.voidDelete == TVoidDelete::SupervisorOnly && isVoid && !supervisor)
            throw TDocRefusal{u"此单已作废,"_s + tail};
        break;
    case DocAction::Audit:
        if (isVoid)
            throw TDocRefusal{u"此单已作废,"_s + tail};
        if (audited)
            throw TDocRefusal{u"此单已审核,"_s + tail};
        break;
    case DocAction::Unaudit:
        if (isVoid)
            throw TDocRefusal{u"此单已作废,"_s + tail};
        if (!audited)
            throw TDocRefusal{u"此单未审核,"_s + tail};
        // Only exactly F counts as not settled; an empty or NULL field refuses as well.
        if (!rules.closedField.isEmpty() && s.closed != u"F"_s)
            throw TDocRefusal{u"次单已结清，不能反审核，谢谢！"_s};
        break;
    case DocAction::EditAudited:
        if (isVoid)
            throw TDocRefusal{u"此单已作废,"_s + tail};
        if (!audited)
            throw TDocRefusal{u"此单未审核,只能按一般编辑修改。"_s};
        break;
    }
    // Auditing and its reversal are normally another person's work, so the maker rule covers only
    // Edit, Void and Delete. Supervisors are exempt.
    const bool makersOnly = action == DocAction::Edit || action == DocAction::Void || action == DocAction::Delete;
    if (makersOnly && !supervisor && s.makerCode != ctx.userCode)
        throw TDocRefusal{u"您没有权限"_s + verb + u","_s + t.numberLabel + u"为 "_s + number + u"。"_s};
}

bool IsDateColumn(const QString &table, const QString &column)
{
    const auto kind = SchemaChecks::KindOf(table, column);
    return kind == SchemaChecks::TKind::Date || kind == SchemaChecks::TKind::Moment;
}

QVariantMap StoredDates(const QString &table, QVariantMap values)
{
    for (auto it = values.begin(); it != values.end(); ++it) {
        const auto kind = SchemaChecks::KindOf(table, it.key());
        if (kind != SchemaChecks::TKind::Date && kind != SchemaChecks::TKind::Moment)
            continue;
        if (it.value().isNull())
            continue;
        // No value means the text is not a date and the save is refused. An empty one means
        // nothing was typed: "" stays "", while "  " becomes NULL.
        const std::optional<QString> d = TypedDate::Stored(
            it.value(), kind == SchemaChecks::TKind::Date ? TypedDate::TStore::Day : TypedDate::TStore::Moment);
        if (!d) {
            const QString caption = FieldCaptions::Of(table, it.key());
            throw TDocRefusal{TypedDate::BoxRefusal(caption.isEmpty() ? it.key() : caption)};
        }
        // Nothing typed stays as it came (NULL, or the empty text); blanks are NULL.
        if (!d->isEmpty())
            it.value() = *d;
        else if (it.value().typeId() != QMetaType::QString || !it.value().toString().isEmpty())
            it.value() = QVariant();
    }
    return values;
}

// QVariantMap keeps its keys sorted, so names and parameters line up: a and b give (a, b) VALUES
// (:a, :b). Only values are bound; the keys become statement text and must be column names.
void InsertRow(TADOConnection &conn, const QString &table, const QVariantMap &given)
{
    const QVariantMap values = StoredDates(table, given);
    QStringList params;
    for (const QString &c : values.keys())
        params << u':' + c;
    conn.ExecuteLater(u"INSERT INTO "_s + table + u" ("_s + values.keys().join(u", "_s) + u") VALUES ("_s
                          + params.join(u", "_s) + u')',
                      values);
}

// Lets a document with an old, unreadable date be edited. If such a text comes back exactly as
// stored, its column leaves the update, since StoredDates would refuse it and block changes to the
// other fields.
void DropKeptDates(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
                   QVariantMap &values)
{
    for (auto it = values.begin(); it != values.end();) {
        QDateTime read;
        const auto kind = SchemaChecks::KindOf(table, it.key());
        if ((kind != SchemaChecks::TKind::Date && kind != SchemaChecks::TKind::Moment) || it.value().isNull()
            || TypedDate::Read(it.value(), read) != TypedDate::TRead::NotADate) {
            ++it;
            continue;
        }
        QString column;   // as the schema spells it: no name from outside goes into a statement
        for (const SchemaChecks::TColumn &c : SchemaChecks::Columns())
            if (c.table.compare(table, Qt::CaseInsensitive) == 0 && c.column.compare(it.key(), Qt::CaseInsensitive) == 0)
                column = c.column;
        if (column.isEmpty()) {
            ++it;
            continue;
        }
        const TResultSet rs = TADOQuery::Fetch(
            conn, u"SELECT "_s + column + u" FROM "_s + table + u" WHERE "_s + keyColumn + u" = :k"_s, {{u"k"_s, key}});
        const QVariant stored = rs.rows.value(0).value(0);
        // A missing row, a stored NULL or a different text keeps the value in the map, so that
        // StoredDates refuses it. erase already returns the next entry, so only the other branch
        // advances.
        if (!rs.rows.isEmpty() && !stored.isNull() && stored.toString() == it.value().toString())
            it = values.erase(it);
        else
            ++it;
    }
}

void UpdateRow(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
               QVariantMap values, const QString &keyParam)
{
    // Must run before StoredDates, which throws on the very values this removes. It may empty the
    // map, and then there is nothing to update.
    DropKeptDates(conn, table, keyColumn, key, values);
    if (values.isEmpty())
        return;
    values = StoredDates(table, values);
    QStringList sets;
    for (const QString &c : values.keys())
        sets << c + u" = :"_s + c;
    // Added after the SET list is built, so that the key is bound without being assigned. keyParam
    // must differ from the column names in values, or the key would replace that column's new
    // value.
    values.insert(keyParam, key);
    conn.ExecuteLater(u"UPDATE "_s + table + u" SET "_s + sets.join(u", "_s) + u" WHERE "_s + keyColumn + u" = :"_s
                          + keyParam,
                      values);
}

void UpdateHeader(TADOConnection &conn, const TDocTables &t, const QString &number, const QVariantMap &values)
{
    UpdateRow(conn, t.header, t.key, number, values);
}

// The key joins the values only for a new row; an update leaves it alone and uses it to find the
// row.
void PutRow(TADOConnection &conn, const QString &table, const QString &keyColumn, const QString &number,
            QVariantMap values)
{
    const TResultSet rs = TADOQuery::Fetch(
        conn, u"SELECT count(*) FROM "_s + table + u" WHERE "_s + keyColumn + u" = :no"_s, {{u"no"_s, number}});
    if (rs.rows.value(0).value(0).toInt() == 0) {
        values.insert(keyColumn, number);
        InsertRow(conn, table, values);
        return;
    }
    UpdateRow(conn, table, keyColumn, number, values);
}

void DeleteLines(TADOConnection &conn, const TDocTables &t, const QString &number)
{
    conn.ExecuteLater(u"DELETE FROM "_s + t.lines + u" WHERE "_s + t.key + u" = :no"_s, {{u"no"_s, number}});
}

void ApplyStateChange(TADOConnection &conn, const TDocTables &t, int action, const QString &number)
{
    if (action == DocAction::Delete) {
        // Lines go before their header, so that at no point do lines remain whose header is gone.
        DeleteLines(conn, t, number);
        conn.Execute(u"DELETE FROM "_s + t.header + u" WHERE "_s + t.key + u" = :no"_s, {{u"no"_s, number}});
        return;
    }
    SetState(conn, t.header, t.key, number, TStateColumns{}, action);
}

// When cols names an auditor column, an Audit statement contains :who, so the caller must then
// pass who.
void SetState(TADOConnection &conn, const QString &table, const QString &keyColumn, const QVariant &key,
              const TStateColumns &cols, int action, const QVariant &who)
{
    QVariantMap p{{cols.param, key}};
    QString sets;
    switch (action) {
    case DocAction::Void:
        sets = cols.isVoid + u" = 'Y'"_s;
        if (!cols.voidAlso.isEmpty())
            sets += u", "_s + cols.voidAlso + u" = 'Y'"_s;
        break;
    case DocAction::Audit:
        sets = cols.audit + u" = 'Y'"_s;
        if (!cols.auditor.isEmpty())
            sets += u", "_s + cols.auditor + u" = :who"_s;
        if (who.isValid())
            p.insert(u"who"_s, who);
        break;
    case DocAction::Unaudit:
        sets = cols.audit + u" = 'N'"_s;
        // Clears the auditor with a single blank rather than NULL; TextOf reads both as empty.
        if (!cols.auditor.isEmpty())
            sets += u", "_s + cols.auditor + u" = ' '"_s;
        break;
    default:
        // Any other action has nothing to set, and an UPDATE with an empty SET list would be
        // invalid.
        return;
    }
    conn.Execute(u"UPDATE "_s + table + u" SET "_s + sets + u" WHERE "_s + keyColumn + u" = :"_s + cols.param, p);
}

} // namespace DocMethod
