#include "stock/stockdocsave.h"
#include "platform/shell/typeddate.h"

#include "core/datamodule.h"
#include "core/tablehelpers.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/savetoken.h"
#include "platform/dataset/textcheck.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"
#include "core/docrules.h"
#include "stock/stockdocstatements.h"
#include "stock/stocktakerules.h"

#include <QHash>
#include <QSqlError>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}


// A header number as stored (checked before: anything typed is a number).
QVariant numberOrNull(const QVariant &v)
{
    const std::optional<double> d = TypedNumber::Of(v);
    return d ? QVariant(*d) : QVariant();
}

// How the window captions a numeric header field.
QString headerCaption(const QString &field)
{
    static const QHash<QString, QString> captions{
        {u"bm_bh"_s, u"部门"_s},       {u"ygid"_s, u"经办人"_s},    {u"bbid"_s, u"币别"_s},
        {u"bbru"_s, u"汇率"_s},        {u"sbid"_s, u"税别"_s},      {u"sblv"_s, u"税率(%)"_s},
        {u"ckid"_s, u"仓库"_s},        {u"bz"_s, u"单据备注"_s},    {u"yqdh"_s, u"原始单号"_s},
        {u"HKPONO"_s, u"其它单号"_s},  {u"jbr"_s, u"经办人"_s},     {u"pdr"_s, u"盘点人"_s},
        {u"cshang_dh"_s, u"厂商单号"_s}, {u"gy_name"_s, u"厂商名称"_s}, {u"ck"_s, u"仓库名称"_s},
        {u"dzyy"_s, u"调整原因"_s},    {u"pddh"_s, u"盘点单号"_s},  {u"zdr"_s, u"制单人"_s},
        {u"bbcnname"_s, u"币别"_s},    {u"sbmc"_s, u"税别"_s},
    };
    return captions.value(field, field);
}

// A line's field as the lines grid titles it.
QString lineCaption(const QString &field)
{
    static const QHash<QString, QString> captions{
        {u"bm"_s, u"货品编号"_s}, {u"mcxh"_s, u"货品名称"_s}, {u"gg"_s, u"货品规格"_s}, {u"dw"_s, u"单位"_s},
        {u"bz"_s, u"备注"_s},     {u"ck"_s, u"仓库"_s},       {u"pdr"_s, u"盘点人"_s},
    };
    return captions.value(field, field);
}

// What an adjustment's stocktake holds while lines may be taken from it.
const QString TakenHolds = QStringLiteral("zt = 'Y' AND COALESCE(zf, '') <> 'Y'");

QVariant textOrNull(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    return v.toString();
}

} // namespace

bool IsNumberText(const QString &text)
{
    return TypedNumber::IsNumberOrEmpty(text);
}

QVector<double> StockLineAmounts(const TStockDocConsts &kind, const QVariantMap &line)
{
    const QVariant shl = line.value(u"shl"_s);
    if (!kind.IsRegister())
        return {Decimal::Product(TypedNumber::OfStored(shl), TypedNumber::OfStored(line.value(u"jj"_s)))};
    const QVariant zk = line.value(u"zk"_s);
    return {DocLineAmount(shl, zk, line.value(u"jj"_s)), DocLineAmount(shl, zk, line.value(u"jj2"_s)),
            DocLineAmount(shl, zk, line.value(u"jj3"_s))};
}

double StocktakeDifference(const QVariant &kushl, const QVariant &pdshl)
{
    if (!pdshl.isValid() || pdshl.isNull() || pdshl.toString().trimmed().isEmpty())
        return 0;
    return Decimal::Difference(TypedNumber::OfStored(pdshl), TypedNumber::OfStored(kushl));
}

const LineRules::TRules &StockLineRules(const TStockDocConsts &kind)
{
    using LineRules::TSign;
    static constexpr LineRules::TNumber registerNumbers[] = {
        {"shl", "数量", TSign::Positive}, {"zk", "折扣"}, {"jj", "单价1"}, {"jj2", "单价2"}, {"jj3", "单价3"},
    };
    static constexpr LineRules::TNumber noteNumbers[] = {
        {"shl", "数量", TSign::Positive}, {"Jshlh", "换算关系"}, {"jj", "单价"},
    };
    // A count is 0 or more; the book quantity and the difference keep their sign.
    static constexpr LineRules::TNumber stocktakeNumbers[] = {
        {"kushl", "帐本数量"}, {"pdshl", "实盘数量", TSign::NotNegative}, {"cyshl", "差异数"},
    };
    // An adjustment carries a stocktake difference as a positive quantity.
    static constexpr LineRules::TNumber adjustmentNumbers[] = {{"shl", "数量", TSign::Positive}};
    static const LineRules::TRules reg{"bm", registerNumbers}, note{"bm", noteNumbers},
        take{"bm", stocktakeNumbers}, adjust{"bm", adjustmentNumbers};
    switch (kind.Shape) {
    case TStockDocShape::Register: return reg;
    case TStockDocShape::Outsourcing: return note;
    case TStockDocShape::Stocktake: return take;
    case TStockDocShape::Adjustment: return adjust;
    }
    return reg;
}

double StockBaseQuantity(const QVariantMap &line)
{
    return Decimal::Product(TypedNumber::OfStored(line.value(u"shl"_s)), TypedNumber::OfStored(line.value(u"Jshlh"_s)));
}

namespace {

// The same decimal quantity (Decimal::Equal); an empty value counts as 0.
bool sameQuantity(const QVariant &a, const QVariant &b)
{
    return Decimal::Equal(TypedNumber::OrZero(a).value_or(0.0), TypedNumber::OrZero(b).value_or(0.0));
}

// A stocktake's lines that carry a book quantity, and the cut-off date (invalid: none is compared).
struct TBookCheck {
    QDate cutOff;
    QStringList codes;
};

TBookCheck bookCheck(const TStockDocInput &input)
{
    TBookCheck check;
    check.cutOff = TypedDate::DayOf(input.header.value(u"JSDate"_s));
    if (!check.cutOff.isValid())
        return check;
    for (const QVariantMap &line : input.lines)
        if (!line.value(u"kushl"_s).toString().trimmed().isEmpty())
            check.codes << line.value(u"bm"_s).toString().trimmed();
    return check;
}

// The stocktake lines whose book quantity is not the stock as of the cut-off
// now (inside the caller's transaction, under the write lock).
QVector<TStaleBookLine> staleBookLines(const TStockDocInput &input)
{
    QVector<TStaleBookLine> stale;
    const TBookCheck check = bookCheck(input);
    if (!check.cutOff.isValid() || check.codes.isEmpty())
        return stale;
    const QHash<QString, QVariant> book = Stocktaking::BookQuantities(check.codes, check.cutOff, input.countLoans);
    for (qsizetype row = 0; row < input.lines.size(); ++row) {
        const QVariantMap &line = input.lines[row];
        const QVariant typed = line.value(u"kushl"_s);
        const QString bm = line.value(u"bm"_s).toString().trimmed();
        if (typed.toString().trimmed().isEmpty() || !book.contains(bm))
            continue;   // never computed; or goods no longer listed (the line rules say so)
        if (!sameQuantity(typed, book.value(bm)))
            stale << TStaleBookLine{int(row), bm, typed, book.value(bm)};
    }
    return stale;
}

// What needs no database read, checked before the write lock is asked for:
// the line count, numbers that are numbers (never stored as NULL in place of
// a typed text), quantities of the sign the kind allows, and texts that can
// be stored as typed. Empty when all is sound.
QString formRefusal(const TStockDocConsts &kind, const TStockDocInput &input)
{
    const LineRules::TRules &rules = StockLineRules(kind);
    if (const QString bad = LineRules::CheckForm(rules, LineRules::ShownLines(input.lines, rules)); !bad.isEmpty())
        return bad;
    for (const QString &f : StockDocs::HeaderFields(kind.Shape)) {
        double unused = 0;
        if (StockDocs::IsNumericHeaderField(f) && !LineRules::NumberOf(input.header.value(f), unused))
            return headerCaption(f) + u" 不是有效的数字，请重新输入。"_s;
        if (const QString text = TextCheck::FieldRefusal(input.header.value(f), headerCaption(f), L(kind.MasterTable), f);
            !text.isEmpty())
            return text;
    }
    const QStringList lineFields = StockDocs::LineFields(kind.Shape);
    for (qsizetype row = 0; row < input.lines.size(); ++row)
        for (const QString &f : lineFields)
            if (const QString text = TextCheck::FieldRefusal(input.lines[row].value(f),
                                                             u"第%1行%2"_s.arg(row + 1).arg(lineCaption(f)),
                                                             L(kind.DetailTable), f);
                !text.isEmpty())
                return text;
    return {};
}

// The reads the save makes before it writes, sent with its transaction's
// start and the write lock (one round trip on a database server): the lines'
// goods, a new document's number and its save token, or an edited document's
// claim, state and stored goods; a stocktake's book quantities; an
// adjustment's stocktake. claimNext: the mark the claim gives (empty: no claim).
QList<TBatchStatement> readsAhead(const TStockDocConsts &kind, const TStockDocInput &input, const QString &no,
                                  const QString &claimNext)
{
    TADOConnection &conn = fm_data->ADOMain;
    const QString master = L(kind.MasterTable);
    const QString key = kind.KeyText();
    const LineRules::TRules &rules = StockLineRules(kind);
    QList<TBatchStatement> ahead = LineRules::CheckReads(rules, LineRules::ShownLines(input.lines, rules));
    if (input.action == DocAdd) {
        ahead << ConfirmDocNoReads(master, key, L(kind.Prefix), no);
        if (const auto token = SaveToken::NoteReadAhead(conn))
            ahead << *token;
    } else {
        if (!claimNext.isEmpty())
            ahead << RowMark::ClaimStatement(master, key, no, RowMark::Of(*input.readMark), claimNext);
        ahead << TBatchStatement{StockDocSql::State(kind), {{u"no"_s, no}}};
        ahead << LineRules::StoredGoodsRead(L(kind.DetailTable), key, u"bm"_s, no);
    }
    if (kind.IsStocktake()) {
        const TBookCheck check = bookCheck(input);
        if (check.cutOff.isValid() && !check.codes.isEmpty())
            ahead << Stocktaking::BookQuantitiesRead(check.codes, check.cutOff, input.countLoans);
    }
    if (kind.IsAdjustment()) {
        const QString pddh = input.header.value(u"pddh"_s).toString().trimmed();
        if (input.taken.contains(pddh))
            ahead << RowMark::TakenRead(StockDocs::StocktakeTop, u"pddh"_s, pddh, TakenHolds);
        ahead << Stocktaking::AdjustmentSourceReads(kind, pddh, input.action == DocAdd ? QString() : no);
    }
    return ahead;
}

// The first line that breaks the kind's rules on the database (goods that
// exist; a line the stored document already held may keep goods deleted since).
QString lineRefusal(const TStockDocConsts &kind, const TStockDocInput &input, const QString &no)
{
    TADOConnection &conn = fm_data->ADOMain;
    const LineRules::TRules &rules = StockLineRules(kind);
    // Every goods read ahead: when each one stands in the goods list, so do the
    // ones the stored document held.
    const QString bad = LineRules::Check(conn, rules, LineRules::ShownLines(input.lines, rules));
    if (bad.isEmpty() || input.action == DocAdd)
        return bad;
    const QStringList kept = LineRules::StoredGoods(conn, L(kind.DetailTable), kind.KeyText(), u"bm"_s, no);
    return LineRules::Check(conn, rules, LineRules::ShownLines(input.lines, rules, kept));
}

// An edited document's claim and state (under the write lock): empty when it
// may be written.
QString editRefusal(const TStockDocConsts &kind, const TStockDocInput &input, const QString &no,
                    const QString &claimNext)
{
    TADOConnection &conn = fm_data->ADOMain;
    const QString master = L(kind.MasterTable);
    // Only the document as the window read it (changed or deleted since: refused).
    if (!claimNext.isEmpty())
        if (const QString changed =
                RowMark::ClaimAs(conn, master, kind.KeyText(), no, RowMark::Of(*input.readMark), claimNext);
            !changed.isEmpty())
            return changed;
    // The state as the database holds it now.
    const TResultSet state = TADOQuery::Fetch(conn, StockDocSql::State(kind), {{u"no"_s, no}});
    const QString zt = state.rows.isEmpty() ? QString() : state.rows[0].value(0).toString();
    const QString zf = state.rows.isEmpty() ? QString() : state.rows[0].value(1).toString();
    const QString status = zt.isEmpty()                ? QString()
                           : zf.trimmed() == u"Y"_s    ? DocTexts::StatusVoid
                           : zt.trimmed() != u"N"_s    ? DocTexts::StatusAudited
                                                       : DocTexts::StatusUnaudited;
    if (auto refusal = DocStateRefusal(TDocVerb::Edit, status, no, false, kind.NumberLabelText()))
        return refusal->text;
    return {};
}

// The header and the lines, sent with the commit.
void writeDocument(const TStockDocConsts &kind, const TStockDocInput &input, const QString &no)
{
    TADOConnection &conn = fm_data->ADOMain;
    const QString master = L(kind.MasterTable);
    const QString detail = L(kind.DetailTable);
    const QString key = kind.KeyText();
    const QStringList headerFields = StockDocs::HeaderFields(kind.Shape);
    const QStringList lineFields = StockDocs::LineFields(kind.Shape);
    const QStringList stored = StockDocs::StoredAmountFields(kind.Shape);
    QVariantMap params;
    for (const QString &f : headerFields) {
        if (f == key)
            continue;
        const QVariant v = input.header.value(f);
        params.insert(f, StockDocs::IsNumericHeaderField(f) ? numberOrNull(v) : textOrNull(v));
    }
    params.insert(key, no);
    if (input.action == DocAdd) {
        QStringList cols, marks;
        for (const QString &f : headerFields) {
            cols << f;
            marks << u':' + f;
        }
        conn.ExecuteLater(u"insert into "_s + master + u" ("_s + cols.join(u',') + u",zt,zf) values ("_s
                              + marks.join(u',') + u",'N','N')"_s,
                          params);
    } else {
        QStringList sets;
        for (const QString &f : headerFields)
            if (f != key && f != u"zdr"_s && f != u"user_name_bh"_s && f != u"JianDanRQ"_s)
                sets << f + u" = :"_s + f;
        params.remove(u"zdr"_s);
        params.remove(u"user_name_bh"_s);
        params.remove(u"JianDanRQ"_s);
        conn.ExecuteLater(u"update "_s + master + u" set "_s + sets.join(u", "_s) + u" where "_s + key + u" = :"_s + key,
                          params);
        conn.ExecuteLater(u"delete from "_s + detail + u" where "_s + key + u" = :no"_s, {{u"no"_s, no}});
    }
    QStringList cols = {key, u"DNo"_s}, marks = {u"?"_s, u"?"_s};
    for (const QString &f : lineFields) {
        cols << f;
        marks << u"?"_s;
    }
    const QString ins = u"insert into "_s + detail + u" ("_s + cols.join(u',') + u") values ("_s + marks.join(u',')
        + u')';
    int dno = 0;
    for (QVariantMap line : input.lines) {
        // The stocktake stores the difference as the window shows it.
        if (kind.IsStocktake())
            line.insert(u"cyshl"_s, StocktakeDifference(line.value(u"kushl"_s), line.value(u"pdshl"_s)));
        const QVector<double> amounts = StockLineAmounts(kind, line);
        QVariantList values{no, ++dno};
        values.reserve(lineFields.size() + 2);
        for (const QString &f : lineFields) {
            const int amount = stored.indexOf(f);
            if (amount >= 0)
                values << amounts.value(amount);
            else if (StockDocs::IsNumericLineField(f))
                values << numberOrNull(line.value(f));
            else
                values << textOrNull(line.value(f));
        }
        conn.ExecuteLaterInOrder(ins, values);
    }
}

// The save itself; throws TDbError when a statement fails (the transaction
// guard rolls everything back). On a database server it takes two round
// trips: the start, the write lock and every read the save makes (the claim
// of an edited document's mark among them); then, once their answers allow
// it, the writes and the commit. A refusal is said from the first answers and
// only the roll back follows (a number taken meanwhile, or a claim refused,
// reads once more).
TSaveResult writeStockDoc(const TStockDocConsts &kind, const TStockDocInput &input, QVector<TStaleBookLine> *staleOut)
{
    if (const QString bad = formRefusal(kind, input); !bad.isEmpty())
        return TSaveResult::Refuse(bad);
    TADOConnection &conn = fm_data->ADOMain;
    QString no = input.no.trimmed();
    const QString claimNext = input.action != DocAdd && input.readMark
                                  ? RowMark::Next(RowMark::Of(*input.readMark), input.byCode, input.byName)
                                  : QString();
    TTransaction t(conn, readsAhead(kind, input, no, claimNext));
    // Only sound lines are stored: read before anything is written.
    if (const QString bad = lineRefusal(kind, input, no); !bad.isEmpty())
        return TSaveResult::Refuse(bad);
    // A stocktake's book quantities are the stock as of its cut-off date, as
    // the database holds it now: a document saved since they were computed
    // refuses the save, naming the lines. An adjustment is made only from an
    // audited, unvoided stocktake, once per kind; lines taken from it in this
    // edit only while it is as it was then. (Both read before the save token
    // is written; said after it, so that a save stored already is answered so.)
    const QVector<TStaleBookLine> stale = kind.IsStocktake() ? staleBookLines(input) : QVector<TStaleBookLine>();
    QString sourceRefusal;
    if (kind.IsAdjustment()) {
        const QString pddh = input.header.value(u"pddh"_s).toString().trimmed();
        if (input.taken.contains(pddh))
            sourceRefusal = RowMark::TakenRefusal(conn, StockDocs::StocktakeTop, u"pddh"_s, pddh,
                                                  input.taken.value(pddh), TakenHolds);
        if (sourceRefusal.isEmpty())
            sourceRefusal = Stocktaking::AdjustmentSourceRefusal(kind, pddh, input.action == DocAdd ? QString() : no);
    }
    if (input.action == DocAdd) {
        ConfirmDocNo(L(kind.MasterTable), kind.KeyText(), L(kind.Prefix), no);
        SaveToken::Note(conn, L(kind.MasterTable), no);   // the add's token, in this transaction
    } else if (const QString refusal = editRefusal(kind, input, no, claimNext); !refusal.isEmpty()) {
        return TSaveResult::Refuse(refusal);
    }
    if (!stale.isEmpty()) {
        if (staleOut)
            *staleOut = stale;
        return TSaveResult::Refuse(StaleBookText);
    }
    if (!sourceRefusal.isEmpty())
        return TSaveResult::Refuse(sourceRefusal);
    writeDocument(kind, input, no);
    t.Commit();
    return TSaveResult::Ok(no);
}

} // namespace

TSaveResult SaveStockDoc(const TStockDocConsts &kind, const TStockDocInput &input, QVector<TStaleBookLine> *stale)
{
    if (stale)
        stale->clear();
    try {
        return writeStockDoc(kind, input, stale);
    } catch (const SaveToken::TStoredAlready &stored) {
        return TSaveResult::Ok(stored.Number());   // an earlier save stored this add: as saved
    } catch (const TDbError &e) {
        // A value the database's own checks refused names the document, the field and the value.
        TChangeSet header, lines;
        header.changes << TChange{TChange::Insert, input.header, {}, {}};
        for (const QVariantMap &line : input.lines)
            lines.changes << TChange{TChange::Insert, line, {}, {}};
        // What could not be reached, and whether the result is known, kept.
        return TSaveResult::Failure(ProviderInput::DocFailure(
            e, input.no.trimmed(), {{L(kind.MasterTable), &header}, {L(kind.DetailTable), &lines}}));
    } catch (const std::exception &e) {
        return TSaveResult::Failure(QString::fromLocal8Bit(e.what()));
    }
}
