#include "yearend.h"
#include "platform/dataset/writers.h"
#include "platform/shell/typednumber.h"

#include "core/stockformula.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/rowmark.h"
#include "core/loginstate.h"

#include <QHash>
#include <QStringList>

const QList<TYearEndKind> &YearEndKinds()
{
    static const QList<TYearEndKind> kinds = {
        {QStringLiteral("wwl_jhd_top"), QStringLiteral("wwl_jhd_main"), +1},
        {QStringLiteral("wwl_thd_top"), QStringLiteral("wwl_thd_main"), -1},
        {QStringLiteral("wwl_jiechu_top"), QStringLiteral("wwl_jiechu_main"), -1},
        {QStringLiteral("wwl_hairu_top"), QStringLiteral("wwl_hairu_main"), +1},
        {QStringLiteral("wwl_xsd_top"), QStringLiteral("wwl_xsd_main"), 0},
        {QStringLiteral("wwl_xsthd_top"), QStringLiteral("wwl_xsthd_main"), 0},
        {QStringLiteral("wwl_lld_top"), QStringLiteral("wwl_lld_main"), 0},
    };
    return kinds;
}

namespace {
// The first opening quantity among the goods written (or to be written) that
// the database's checks refuse, in the program's words; one read of the goods.
void refuseWritten(TADOConnection &conn, const QHash<QString, double> &written)
{
    if (written.isEmpty())
        return;
    for (const SchemaChecks::TStoredValue &v : BulkChecks::Refused(conn, QStringLiteral("wwl_main")))
        if (v.column.compare(QLatin1String("startnu"), Qt::CaseInsensitive) == 0 && written.contains(v.row))
            throw TDbError::Explained(SchemaChecks::ValueRefusal(v), QString());
}
} // namespace

QStringList YearEndDeletes()
{
    QStringList out;
    for (const TYearEndKind &k : YearEndKinds())
        out << QStringLiteral("delete from %1 where not exists (select 1 from %2 h where h.jhbh=%1.jhbh"
                              " and (h.rq is null or h.rq>=:next))")
                   .arg(k.lineTable, k.topTable)
            << QStringLiteral("delete from %1 where rq<:next").arg(k.topTable);
    return out;
}

ZUVO_WRITER("year-end: goods", "wwl_main");

void YearEndCarryOver(TADOConnection &conn, const QDate &cutoff)
{
    if (!cutoff.isValid())
        throw TDbError(QStringLiteral("结转日期无效"));
    const QString next = cutoff.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QVariantMap params{{QStringLiteral("next"), next}};

    TTransaction trans(conn);

    const QVariant empty = conn.Scalar(
        QStringLiteral("select bm from wwl_main where startnu is null or trim(cast(startnu as text))='' limit 1"));
    if (empty.isValid())
        throw TDbError(QStringLiteral("货品 %1 的期初库存量为空").arg(empty.toString()));

    // Opening quantity := opening quantity + counted in - counted out, per goods:
    // the narrow stock formula up to the cut-off day, one grouped statement.
    TStockFormulaArgs args;
    args.Formula = TStockFormula::Narrow;
    args.Bound = TStockDateBound::CutOff;
    args.CutOff = cutoff;
    args.InAs.clear();
    args.OutAs.clear();
    const TStockStatement moves = BuildStockMovements(args, conn.Kind());
    const TResultSet net = TADOQuery::Fetch(conn, moves.Sql, moves.Params);
    const int bmCol = net.fields.indexOf(QStringLiteral("bm"));
    const int netCol = net.fields.indexOf(QStringLiteral("netq"));
    // A goods record whose opening quantity changes takes its next change mark
    // (a goods dialog opened before is refused at its save), claimed from the
    // mark it holds (read under this transaction's write lock).
    QHash<QString, QString> marks;
    {
        TSqlRows q = conn.Query(QStringLiteral("select bm, ") + RowMark::Column + QStringLiteral(" from wwl_main"));
        while (q.next())
            marks.insert(q.value(0).toString(), RowMark::Of(q.value(1)));
    }
    // The goods whose opening quantity changes, by code, with their change.
    QHash<QString, double> deltas;
    for (const TRow &r : net.rows) {
        const double delta = TypedNumber::OfStored(r.at(netCol));
        if (delta != 0 && marks.contains(r.at(bmCol).toString()))
            deltas.insert(r.at(bmCol).toString(), delta);
    }
    // The opening quantities are checked as a set, not a row at a time: the
    // database's checks of the goods are put aside for the writes, and one
    // read of the goods before and one after finds what the checks refuse
    // among the rows written. An older row's quantity that is no number
    // (kept by the upgrade) is not carried over, or SQLite would write the
    // change alone over it: the run is refused, naming it.
    refuseWritten(conn, deltas);
    BulkChecks::TAside aside(conn, {QStringLiteral("wwl_main")});
    const TLoginState &login = LoginState();
    for (const TRow &r : net.rows) {
        const double delta = TypedNumber::OfStored(r.at(netCol));
        if (delta == 0)
            continue;
        const QString bm = r.at(bmCol).toString();
        const auto held = marks.constFind(bm);
        if (held == marks.cend())
            continue;   // lines of goods no longer listed: no record to carry into
        const QString read = *held;
        if (RowMark::ClaimWhere(conn, QStringLiteral("wwl_main"), QStringLiteral("bm = :bm"),
                                {{QStringLiteral("bm"), bm}, {QStringLiteral("delta"), delta}}, read,
                                RowMark::Next(read, login.LoginUserCode, login.LoginUserName),
                                {QStringLiteral("startnu = startnu + :delta")})
            != 1)
            throw TDbError(RowMark::ListChangedText());
    }

    refuseWritten(conn, deltas);
    aside.Back();

    // The documents just counted go; later ones stay with their lines.
    for (const QString &remove : YearEndDeletes())
        conn.Execute(remove, params);
    trans.Commit();
}
