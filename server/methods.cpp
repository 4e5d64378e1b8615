#include "methods.h"

#include "platform/dataset/dialect.h"

#include "brackets.h"
#include "guard.h"
#include "methods_docs.h"
#include "docmethod.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/savetoken.h"
#include "platform/shell/decimal.h"

#include <QHash>
#include <QMutexLocker>
#include <algorithm>

namespace {

// ------------------------------------------------------------ transaction brackets

// A client's first bracket holds the database's write lock until it ends, so
// only a user who saves with a bracketed function opens one, one connection
// per user code at a time, and not again soon after the server had to roll
// one back (the session rolls back brackets left idle or held too long).
void mayOpenBracket(TServerContext &ctx)
{
    if (ctx.brackets.AnyOpen())
        return;   // the connection's transaction is open already
    if (!ctx.MayHoldBracket())
        throw TDbError(NoRightText());
    QMutexLocker lock(&ctx.shared.mutex);
    const auto cooled = ctx.shared.bracketCooldown.constFind(ctx.userCode);
    if (cooled != ctx.shared.bracketCooldown.constEnd()) {
        if (*cooled > TConnectionGuard::Now())
            throw TDbError(QStringLiteral("上一次保存未按时完成，已由应用服务器回滚，请稍后再保存"));
        ctx.shared.bracketCooldown.erase(cooled);
    }
    const QString holder = ctx.shared.bracketHolders.value(ctx.userCode);
    if (!holder.isEmpty() && holder != ctx.sessionId)
        throw TDbError(QStringLiteral("该用户在另一处还有未完成的保存，请稍后再试"));
    ctx.shared.bracketHolders.insert(ctx.userCode, ctx.sessionId);
}

// 1 begins, 2 commits, 3 rolls back (accepted with nothing open).
void bracket(TServerContext &ctx, int which, QVariantList &args)
{
    switch (DocMethod::WholeArg(args.value(0))) {
    case 1:
        mayOpenBracket(ctx);
        ctx.brackets.Begin(which);   // the session lets the holder go when nothing stays open
        break;
    case 2: ctx.brackets.Commit(which); break;
    case 3: {
        // The second argument answers whether there was anything to roll back.
        const bool open = ctx.brackets.IsOpen(which);
        ctx.brackets.Rollback(which);
        while (args.size() < 2)
            args.append(QVariant());
        args[1] = open;
        break;
    }
    default: throw TDbError(QStringLiteral("事务参数无效：%1").arg(args.value(0).toString()));
    }
}

// ------------------------------------------------------------ helpers

// The first column of every row; NULL and empty texts are left out.
QVariantList column(TServerContext &ctx, const QString &sql, const QVariantMap &params = {})
{
    QVariantList out;
    const TResultSet rs = TADOQuery::Fetch(ctx.conn, sql, params);
    for (const TRow &r : rs.rows) {
        const QVariant v = r.value(0);
        if (!v.isNull() && !v.toString().isEmpty())
            out.append(v.toString());
    }
    return out;
}

// A name list as the callers read it: the last element holds no value.
QVariantList nameArray(QVariantList names)
{
    names.append(QVariant());
    return names;
}

void ensureSize(QVariantList &args, int n)
{
    while (args.size() < n)
        args.append(QVariant());
}

// A display format with the given number of decimals (Decimal::DisplayFormat,
// which the program also reads them with when the server does not answer).
QString displayFormat(const QVariant &decimals, bool grouped)
{
    return Decimal::DisplayFormat(decimals.toString(), grouped);
}

// ------------------------------------------------------------ methods

// out: price, amount and quantity display formats, from the decimals kept in W_system.
void SetPriceMoneyNumber(TServerContext &ctx, QVariantList &args)
{
    const TResultSet rs = TADOQuery::Fetch(ctx.conn, QStringLiteral("SELECT S_SHL, S_JJ, S_JE FROM W_system LIMIT 1"), {});
    const TRow row = rs.rows.value(0);
    ensureSize(args, 3);
    args[0] = displayFormat(row.value(1), true);    // S_JJ: unit prices
    args[1] = displayFormat(row.value(2), true);    // S_JE: amounts
    args[2] = displayFormat(row.value(0), false);   // S_SHL: quantities
}

// out: the warehouse names.
void GetCKName(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 1);
    args[0] = nameArray(column(ctx, QStringLiteral("SELECT ck FROM wwl_ck ORDER BY ckid, ck")));
}

// out: the unit names.
void GetDWName(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 1);
    args[0] = nameArray(column(ctx, QStringLiteral("SELECT dw FROM wwl_dw ORDER BY dwid, dw")));
}

// in: a warehouse name; out: the names of its categories.
void GetLeiBieName(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 2);
    const QString warehouse = args[0].toString().trimmed();
    args[1] = nameArray(column(ctx, QStringLiteral("SELECT leibie FROM wwl_leibie WHERE ck = :ck ORDER BY leibid, leibie"),
                               {{QStringLiteral("ck"), warehouse}}));
}

// out: the names of every table and view of the database.
void GetAllTables(TServerContext &ctx, QVariantList &args)
{
    QStringList names = ctx.conn.Tables(QSql::Tables) + ctx.conn.Tables(QSql::Views);
    names.removeIf([](const QString &n) { return n.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive); });
    // PostgreSQL answers the names in lower case: the schema's spelling is shown.
    for (QString &n : names)
        n = Dialect::ColumnSpelling(n, QString());
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    ensureSize(args, 1);
    QVariantList list;
    for (const QString &n : names)
        list.append(n);
    args[0] = list;
}

// out: the number of functions, then four parallel arrays of the function
// table: group, name, function ID and the shown flag (every element a text).
void GetFuncs(TServerContext &ctx, QVariantList &args)
{
    const TResultSet rs = TADOQuery::Fetch(
        ctx.conn, QStringLiteral("SELECT Y_ID, DJ_Name, F_ID, S_ID FROM Wwl_dj ORDER BY F_ID"), {});
    QVariantList cols[4];
    for (const TRow &r : rs.rows)
        for (int c = 0; c < 4; ++c)
            cols[c].append(r.value(c).isNull() ? QString() : r.value(c).toString());
    ensureSize(args, 5);
    args[0] = rs.rows.size();
    for (int c = 0; c < 4; ++c)
        args[c + 1] = cols[c];
}

// The function ID of the kind whose new documents a method stores in header
// table (0: no method's kind).
int savedKindOf(const QString &table)
{
    for (int (*kindOf)(const QString &) :
         {ConsumablesKindOf, RequisitionKindOf, ProductionKindOf, FacilitiesKindOf, GateKindOf, OrderKindOf})
        if (const int funcId = kindOf(table))
            return funcId;
    return 0;
}

// in: a window's save token and the header table of its kind (empty: any);
// out (value 3): the number of the document stored under it, empty when none
// is. Found for a user who may view documents of that kind (the view right of
// its function); a document of a table no method's kind stores, only for the
// user whose save stored it.
void FindSaveToken(TServerContext &ctx, QVariantList &args)
{
    ensureSize(args, 3);
    args[2] = QString();
    const QString token = args.at(0).toString().trimmed();
    if (token.isEmpty())
        return;
    if (const QString refusal = SaveToken::Refusal(token); !refusal.isEmpty())
        throw TDbError(refusal);
    const TResultSet rs = TADOQuery::Fetch(
        ctx.conn, QStringLiteral("SELECT tbl, docno, usr FROM %1 WHERE token = :token").arg(SaveToken::Table),
        {{QStringLiteral("token"), token.toLower()}});
    if (rs.rows.isEmpty())
        return;
    const QString table = rs.rows.first().value(0).toString().trimmed();
    const QString asked = args.at(1).toString().trimmed();
    if (!asked.isEmpty() && asked.compare(table, Qt::CaseInsensitive) != 0)
        return;
    const int funcId = savedKindOf(table);
    const bool mayView = funcId > 0 ? ctx.Has(funcId, TNeed::View)
                                    : rs.rows.first().value(2).toString().trimmed() == ctx.userCode;
    if (mayView)
        args[2] = rs.rows.first().value(1).toString().trimmed();
}

// ------------------------------------------------------------ the table

// One line per method: name, method, and the right needed to call it.
const TServerMethodDef kMethods[] = {
    {"AppBCR", [](TServerContext &c, QVariantList &a) { bracket(c, 0, a); }, 0, TNeed::LoggedIn},
    {"AppBCRMRP", [](TServerContext &c, QVariantList &a) { bracket(c, 1, a); }, 0, TNeed::LoggedIn},
    {"AppBCRMRPZhou", [](TServerContext &c, QVariantList &a) { bracket(c, 2, a); }, 0, TNeed::LoggedIn},
    {"AppBCRMRP2", [](TServerContext &c, QVariantList &a) { bracket(c, 3, a); }, 0, TNeed::LoggedIn},
    {"SetPriceMoneyNumber", SetPriceMoneyNumber, 0, TNeed::LoggedIn},
    {"GetCKName", GetCKName, 0, TNeed::LoggedIn},
    {"GetDWName", GetDWName, 0, TNeed::LoggedIn},
    {"GetLeiBieName", GetLeiBieName, 0, TNeed::LoggedIn},
    {"GetAllTables", GetAllTables, 0, TNeed::Supervisor},   // the maintenance console
    {"GetFuncs", GetFuncs, 0, TNeed::Supervisor},
    {"CheckBM", CheckBM, 2000, TNeed::View},
    {"CheckBM2", CheckBM2, 2000, TNeed::View},
    {"HPCheckBM", HPCheckBM, 2000, TNeed::Add},
    // the purchase order's save checks the right of its action and the maker itself
    {"DanJuDataSaveEditDelZuoFeiTop", DanJuDataSaveEditDelZuoFeiTop, 4002, TNeed::View},
    {"DanJuDataSaveEditDelZuoFeiMainCGD", DanJuDataSaveEditDelZuoFeiMainCGD, 4002, TNeed::View},
    {"YHPDanJu", YHPDanJu, 0, TNeed::LoggedIn},   // checks the right of its document and action itself
    {"QingGouDan", QingGouDan, 0, TNeed::LoggedIn},   // checks the right of its action itself
    {"MRPDanJu", MRPDanJu, 0, TNeed::LoggedIn},   // the same for the production documents
    {"HDanJu", HDanJu, 0, TNeed::LoggedIn},       // the same, for the facility documents
    {"HQHuoPin", HQHuoPin, 0, TNeed::LoggedIn},   // back-office goods: checks the rights of 8008 itself
    {"GateRecord", GateRecord, 0, TNeed::LoggedIn},   // checks the right of its record kind and action itself
    {"FindSaveToken", FindSaveToken, 0, TNeed::LoggedIn},   // after a save whose answer was lost
};

const QHash<QString, const TServerMethodDef *> &registry()
{
    static const QHash<QString, const TServerMethodDef *> r = [] {
        QHash<QString, const TServerMethodDef *> h;
        for (const TServerMethodDef &m : kMethods)
            h.insert(QString::fromUtf8(m.name).toLower(), &m);
        return h;
    }();
    return r;
}

} // namespace

namespace ServerMethods {

const TServerMethodDef *Find(const QString &name)
{
    return registry().value(name.toLower(), nullptr);
}

QStringList Names()
{
    QStringList names;
    for (const TServerMethodDef &m : kMethods)
        names << QString::fromUtf8(m.name);
    return names;
}

} // namespace ServerMethods

QList<TServerDateField> ServerDateFields()
{
    return PoDateFields() + RequisitionDateFields() + ConsumablesDateFields() + FacilitiesDateFields();
}
