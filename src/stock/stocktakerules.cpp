/*
 * Settles whether a stocktake or an adjustment made from it may be audited or un-audited, reads
 * book quantities, and turns counted differences into adjustment lines. Small helpers build the
 * statements, which are either run here or handed out as batch statements. Both audit functions
 * follow one order inside a transaction: read the state, claim the document's mark, test the
 * rules, write, commit. A refusal returns before the commit. The tie between the two documents is
 * held twice: the adjustment carries the stocktake's number in pddh, and auditing it writes its
 * own number into the stocktake header.
 */
#include "stock/stocktakerules.h"
#include "platform/shell/typednumber.h"

#include "core/datamodule.h"
#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/batch.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/savetoken.h"
#include "stock/stockdocstatements.h"

#include <QSet>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace Stocktaking {

namespace {

TADOConnection &conn()
{
    return fm_data->ADOMain;
}

// Converts byte by byte as Latin-1, so it suits ASCII table and column names; Chinese text passed
// through here would come out garbled.
QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// A missing column, a row past the end and a stored NULL all give the same null string, so callers
// cannot tell these cases apart. The row must not be negative.
QString cell(const TResultSet &rs, int row, const QString &field)
{
    const int c = rs.fields.indexOf(field);
    if (c < 0 || row >= rs.rows.size())
        return {};
    const QVariant v = rs.rows[row].value(c);
    return v.isNull() ? QString() : v.toString();
}

// Only a trimmed 'Y' counts as set; NULL, blank and 'N' all read as not set. A document that was
// not found therefore looks unaudited and not void, which is why callers test found first.
struct TState {
    bool found = false;
    QString zt, zf;
    bool audited() const { return zt.trimmed() == u"Y"_s; }
    bool isVoid() const { return zf.trimmed() == u"Y"_s; }
};

TBatchStatement stateRead(const TStockDocConsts &kind, const QString &no)
{
    return {StockDocSql::State(kind), {{u"no"_s, no}}};
}

TState stateOf(const TStockDocConsts &kind, const QString &no)
{
    const TBatchStatement read = stateRead(kind, no);
    const TResultSet rs = TADOQuery::Fetch(conn(), read.sql, read.params);
    TState s;
    s.found = !rs.rows.isEmpty();
    if (s.found) {
        s.zt = cell(rs, 0, u"zt"_s);
        s.zf = cell(rs, 0, u"zf"_s);
    }
    return s;
}

// The own-number condition and its parameter are added together or not at all, so the statement
// never names an unbound :own. COALESCE keeps rows whose zf is NULL, which a bare comparison with
// 'Y' would drop although they are not void. With several matches the lowest number is returned.
TBatchStatement otherAdjustmentRead(const TStockDocConsts &adjustment, const QString &pddh, const QString &ownNo)
{
    QVariantMap params{{u"pddh"_s, pddh}};
    QString own;
    if (!ownNo.isEmpty()) {
        own = u" and jhbh <> :own"_s;
        params.insert(u"own"_s, ownNo);
    }
    return {u"select jhbh from "_s + L(adjustment.MasterTable) + u" where pddh = :pddh"_s + own
                + u" and COALESCE(zf,'') <> 'Y' order by jhbh limit 1"_s,
            params};
}

// A non-void adjustment of the kind made from the stocktake, other than ownNo.
QString otherAdjustment(const TStockDocConsts &adjustment, const QString &pddh, const QString &ownNo)
{
    const TBatchStatement read = otherAdjustmentRead(adjustment, pddh, ownNo);
    const TResultSet rs = TADOQuery::Fetch(conn(), read.sql, read.params);
    return rs.rows.isEmpty() ? QString() : rs.rows[0].value(0).toString();
}

// Lets the audit bodies throw out of nested calls and still answer with a TSaveResult. A repeated
// send becomes a success carrying the stored number, and a database error becomes a failure.
// Exceptions of other types pass through to the caller.
TSaveResult guardedResult(const std::function<TSaveResult()> &fn)
{
    try {
        return fn();
    } catch (const SaveToken::TStoredAlready &stored) {
        return TSaveResult::Ok(stored.Number());   // an earlier send of this very action was done
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    }
}

// The claim of a document's mark by an action: a mark read by a window is
// compared; none (the program's own work, read by no window) compares
// nothing, and the mark moves on from the one stored now. Empty when done.
QString claimDoc(TADOConnection &conn, const QString &table, const QString &key, const QString &no,
                 const TReadMark &readMark, const QString &byCode, const QString &byName)
{
    TReadMark read = readMark;
    if (!read) {
        read = RowMark::Stored(conn, table, key, no);
        // With no mark stored there is nothing to compare, so the claim is skipped and the empty
        // answer lets the caller go on.
        if (read->isEmpty())
            return {};
    }
    return RowMark::Claim(conn, table, key, no, read, byCode, byName);
}

} // namespace

// ---------------------------------------------------------------- book quantities

TBatchStatement BookQuantitiesRead(const QStringList &codes, const QDate &cutOff, bool countLoans)
{
    TStockFormulaArgs formula;
    formula.Formula = TStockFormula::Wide;
    formula.CountLoans = countLoans;
    formula.GoodsColumns = {u"bm"_s};
    formula.Bound = TStockDateBound::CutOff;
    formula.CutOff = cutOff;
    formula.Opening = TEmptyOpening::AsStored;
    // BookQuantities reads the result by position, bm first and this quantity second, so a change
    // to the selected columns must be matched there.
    formula.OnHandAs = u"kushla"_s;
    formula.InAs.clear();
    formula.OutAs.clear();
    // A single code narrows the statement itself. For two codes, such as A1 and B2, the formula's
    // code stays unset, the read covers other goods as well, and BookQuantities picks the two out
    // afterwards.
    if (codes.size() == 1)
        formula.Code = codes.first().trimmed();
    const TStockStatement st = BuildStockStatement(formula, conn().Kind());
    return {st.Sql, st.Params};
}

QHash<QString, QVariant> BookQuantities(const QStringList &codes, const QDate &cutOff, bool countLoans)
{
    const TBatchStatement read = BookQuantitiesRead(codes, cutOff, countLoans);
    // The same statement for every goods, one after another: kept prepared.
    const TResultSet rs = TADOQuery::FetchKept(conn(), read.sql, read.params);

    QSet<QString> wanted;
    for (const QString &c : codes)
        wanted.insert(c.trimmed());
    // A code without a row gets no entry, while a row with a NULL quantity gets an entry holding
    // an invalid QVariant, so callers can tell the two apart from a stored zero.
    QHash<QString, QVariant> out;
    for (const TRow &r : rs.rows) {
        const QString bm = r.value(0).toString().trimmed();
        if (wanted.contains(bm))
            out.insert(bm, r.value(1).isNull() ? QVariant() : QVariant(TypedNumber::OfStored(r.value(1))));
    }
    return out;
}

// ---------------------------------------------------------------- adjustments

QString AdjustmentSourceRefusal(const TStockDocConsts &adjustment, const QString &pddh, const QString &ownNo)
{
    // The tests run from the most basic to the most specific and the first that fails supplies the
    // text, so a stocktake both void and unaudited is reported as void. An empty answer means the
    // adjustment may be made. ownNo exempts the adjustment being checked, which would otherwise
    // count as its own duplicate.
    const QString no = pddh.trimmed();
    const QString title = adjustment.TitleText();
    if (no.isEmpty())
        return u"盘点单号 不能为空"_s;
    const TState s = stateOf(StockDocs::Pdzy, no);
    if (!s.found)
        return u"盘点单 "_s + no + u" 不存在，请重新选择。"_s;
    if (s.isVoid())
        return u"盘点单 "_s + no + u" 已作废，不能生成"_s + title + u"。"_s;
    if (!s.audited())
        return u"盘点单 "_s + no + u" 未审核，请先审核后再生成"_s + title + u"。"_s;
    const QString other = otherAdjustment(adjustment, no, ownNo.trimmed());
    if (!other.isEmpty())
        return u"盘点单 "_s + no + u" 已生成"_s + title + u" "_s + other + u"，不能重复生成。"_s;
    return {};
}

// Gives the same two reads that AdjustmentSourceRefusal runs, in the same order: the stocktake's
// state, then another adjustment. A blank number yields no statements.
QList<TBatchStatement> AdjustmentSourceReads(const TStockDocConsts &adjustment, const QString &pddh,
                                             const QString &ownNo)
{
    const QString no = pddh.trimmed();
    if (no.isEmpty())
        return {};
    return {stateRead(StockDocs::Pdzy, no), otherAdjustmentRead(adjustment, no, ownNo.trimmed())};
}

TAdjustmentSource AdjustmentLines(const TStockDocConsts &adjustment, const QString &pddh)
{
    TAdjustmentSource src;
    const QString no = pddh.trimmed();
    // The mark first: should the stocktake change before its lines are read,
    // the lines are never saved under a mark newer than they are.
    const TResultSet top = TADOQuery::Fetch(
        conn(), u"select pdr,ygid,RowVer from "_s + StockDocs::StocktakeTop + u" where pddh = :no"_s, {{u"no"_s, no}});
    // found tells an unknown stocktake from one that exists but has no difference in this
    // adjustment's direction; both leave the lines empty.
    if (top.rows.isEmpty())
        return src;
    src.found = true;
    src.mark = RowMark::Of(top.rows[0].value(2));
    src.pdr = cell(top, 0, u"pdr"_s);
    src.ygid = cell(top, 0, u"ygid"_s);
    const TResultSet lines = TADOQuery::Fetch(
        conn(),
        u"select ck,bm,mcxh,gg,dw,kushl,pdshl from "_s + StockDocs::StocktakeMain
            + u" where pddh = :no order by DNo, id"_s,
        {{u"no"_s, no}});
    for (int r = 0; r < lines.rows.size(); ++r) {
        // Columns are taken by position from the select above: 6 is the counted quantity, 5 the
        // book quantity.
        const QVariant counted = lines.rows[r].value(6);
        if (counted.isNull() || counted.toString().trimmed().isEmpty())
            continue;   // not counted: no difference
        const double diff = TypedNumber::OfStored(counted) - TypedNumber::OfStored(lines.rows[r].value(5));
        // AdjustSign picks the direction. With -1, counted 7 against book 10 gives -3, the product
        // is 3 and the line is kept; counted 12 gives -2 and is skipped. The small threshold drops
        // equal quantities and floating point residue.
        if (diff * adjustment.AdjustSign <= 1e-9)
            continue;
        QVariantMap line;
        for (const QString &f : {u"ck"_s, u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s})
            line.insert(f, cell(lines, r, f));
        // The quantity is stored without its sign, since the kind of adjustment already tells the
        // direction. Rounding to eight decimals removes binary noise: 10.3 less 10 comes out near
        // 0.3000000000000007 and is stored as 0.3.
        line.insert(u"shl"_s, std::round(std::abs(diff) * 1e8) / 1e8);
        src.lines << line;
    }
    return src;
}

TSaveResult AuditAdjustment(const TStockDocConsts &adjustment, const QString &no, bool audit,
                            const TReadMark &readMark, const QString &byCode, const QString &byName)
{
    return guardedResult([&]() -> TSaveResult {
        const QString master = L(adjustment.MasterTable);
        const QString link = L(adjustment.LinkField);
        TTransaction t(conn());
        const TResultSet rs = TADOQuery::Fetch(conn(), u"select zt,zf,pddh from "_s + master + u" where jhbh = :no"_s,
                                               {{u"no"_s, no}});
        if (rs.rows.isEmpty())
            return TSaveResult::Refuse(u"没有您要审核的记录"_s);
        // The claim comes before the state tests, so a window acting on an outdated copy gets the
        // claim's text instead of a decision about a document it has not seen.
        if (const QString changed = claimDoc(conn(), master, u"jhbh"_s, no, readMark, byCode, byName);
            !changed.isEmpty())
            return TSaveResult::Refuse(changed);
        const QString zt = cell(rs, 0, u"zt"_s).trimmed();
        const QString pddh = cell(rs, 0, u"pddh"_s).trimmed();
        if (cell(rs, 0, u"zf"_s).trimmed() == u"Y"_s)
            return TSaveResult::Refuse(u"此单已作废,"_s + adjustment.NumberLabelText() + u"为 "_s + no + u" 不能审核。"_s);
        if (audit) {
            // Auditing an audited document succeeds without running either update; un-auditing an
            // unaudited one does the same below.
            if (zt == u"Y"_s)
                return TSaveResult::Ok(no);
            // The source is tested again at audit, because the stocktake may have been voided or
            // un-audited since this adjustment was made from it.
            const QString refusal = AdjustmentSourceRefusal(adjustment, pddh, no);
            if (!refusal.isEmpty())
                return TSaveResult::Refuse(refusal);
            // The stocktake's record and the adjustment's own state change under one commit, so
            // neither can be stored without the other.
            conn().Execute(u"update "_s + StockDocs::StocktakeTop + u" set "_s + link + u" = :no where pddh = :pddh"_s,
                           {{u"no"_s, no}, {u"pddh"_s, pddh}});
            conn().Execute(u"update "_s + master + u" set zt = 'Y' where jhbh = :no"_s, {{u"no"_s, no}});
        } else {
            if (zt != u"Y"_s)
                return TSaveResult::Ok(no);
            // Only this adjustment's own record is cleared.
            conn().Execute(u"update "_s + StockDocs::StocktakeTop + u" set "_s + link + u" = ' ' where pddh = :pddh and "_s
                               + link + u" = :no"_s,
                           {{u"no"_s, no}, {u"pddh"_s, pddh}});
            conn().Execute(u"update "_s + master + u" set zt = 'N' where jhbh = :no"_s, {{u"no"_s, no}});
        }
        t.Commit();
        return TSaveResult::Ok(no);
    });
}

// ---------------------------------------------------------------- stocktake

QString StocktakeUnauditRefusal(const QString &pddh)
{
    // Two tests are needed. An adjustment writes its number into the stocktake only when audited,
    // so one still unaudited shows up only through its pddh. Conversely, a number left in dzd or
    // djd refuses by itself. A void adjustment does not block through the second test.
    const QString no = pddh.trimmed();
    const TResultSet rs = TADOQuery::Fetch(
        conn(), u"select dzd,djd from "_s + StockDocs::StocktakeTop + u" where pddh = :no"_s, {{u"no"_s, no}});
    if (!rs.rows.isEmpty()
        && (!cell(rs, 0, u"dzd"_s).trimmed().isEmpty() || !cell(rs, 0, u"djd"_s).trimmed().isEmpty()))
        return UnauditRefusalText;
    for (const TStockDocConsts *k : {&StockDocs::Dzd, &StockDocs::Djd})
        if (!otherAdjustment(*k, no, QString()).isEmpty())
            return UnauditRefusalText;
    return {};
}

TSaveResult AuditStocktake(const QString &pddh, bool audit, const TReadMark &readMark, const QString &byCode,
                           const QString &byName)
{
    return guardedResult([&]() -> TSaveResult {
        const QString no = pddh.trimmed();
        TTransaction t(conn());
        const TState s = stateOf(StockDocs::Pdzy, no);
        if (!s.found)
            return TSaveResult::Refuse(u"没有您要审核的记录"_s);
        if (const QString changed =
                claimDoc(conn(), StockDocs::StocktakeTop, u"pddh"_s, no, readMark, byCode, byName);
            !changed.isEmpty())
            return TSaveResult::Refuse(changed);
        if (s.isVoid())
            return TSaveResult::Refuse(u"此单已作废,"_s + StockDocs::Pdzy.NumberLabelText() + u"为 "_s + no
                                       + u" 不能审核。"_s);
        // Only un-auditing needs this test, as it would take the basis away from adjustments
        // already made. Auditing again simply writes 'Y' once more and commits.
        if (!audit) {
            const QString refusal = StocktakeUnauditRefusal(no);
            if (!refusal.isEmpty())
                return TSaveResult::Refuse(refusal);
        }
        conn().Execute(u"update "_s + StockDocs::StocktakeTop + u" set zt = :zt where pddh = :no"_s,
                       {{u"zt"_s, audit ? u"Y"_s : u"N"_s}, {u"no"_s, no}});
        t.Commit();
        return TSaveResult::Ok(no);
    });
}

// ---------------------------------------------------------------- goods selection

QVector<QVariantMap> SelectionRows(const TSelectionFilter &filter, const QDate &from, const QDate &to,
                                   bool countLoans)
{
    // Unlike the book quantities, which stop at a cut-off date, this reads the goods with what
    // came in and went out between the two dates, and names no on-hand column.
    TStockFormulaArgs formula;
    formula.Formula = TStockFormula::Wide;
    formula.CountLoans = countLoans;
    formula.GoodsColumns = {u"bm"_s, u"mcxh"_s, u"gg"_s, u"dw"_s, u"ck"_s};
    formula.Warehouse = filter.Warehouse;
    formula.Category = filter.Category;
    formula.Code = filter.Code;
    formula.Bound = TStockDateBound::Period;
    formula.From = from;
    formula.To = to;
    formula.OnHandAs.clear();
    formula.InAs = u"bqshr_shl"_s;
    formula.OutAs = u"bqfch_shl"_s;
    TStockStatement st = BuildStockStatement(formula, conn().Kind());
    // Appended to the finished statement, so it relies on BuildStockStatement using the alias a
    // for the goods and adding no ordering of its own.
    st.Sql += u" order by a.bm"_s;
    const TResultSet rs = TADOQuery::Fetch(conn(), st.Sql, st.Params);
    QVector<QVariantMap> out;
    out.reserve(rs.rows.size());
    // Each row is keyed by the column names of the result, and a NULL stays a null value instead
    // of turning into an empty string as in cell().
    for (const TRow &r : rs.rows) {
        QVariantMap row;
        for (int c = 0; c < rs.fields.size(); ++c)
            row.insert(rs.fields[c], r.value(c));
        out << row;
    }
    return out;
}

} // namespace Stocktaking
