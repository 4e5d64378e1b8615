#include "purchasing/engine/sourcecheck.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"

#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace SourceCheck {

namespace {

QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// A field of a change-set row, whatever the letter case of its name, trimmed.
QString textOf(const QVariantMap &row, const QString &name)
{
    auto it = row.constFind(name);
    if (it == row.cend())
        for (it = row.cbegin(); it != row.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                break;
    if (it == row.cend() || !it.value().isValid() || it.value().isNull())
        return {};
    return it.value().toString().trimmed();
}

// The read of source document no's header in the source kind's table.
TBatchStatement headerRead(const TPurchaseDocDesc &source, const QString &no)
{
    return {u"SELECT zt, zf, RowVer FROM %1 WHERE %2 = :no"_s.arg(L(source.headerTable), L(source.key)),
            {{u"no"_s, no}}};
}

// The read of source document no's lines and what other documents took of each.
TBatchStatement linesRead(const TPurchaseDocDesc &source, const QString &no)
{
    return RowMark::TakenLinesRead(L(source.lineTable), L(source.key), L(TrackedQtyField), no);
}

// The source documents the inserted lines name, each with the lines named
// (goods code, line number).
std::map<QString, std::set<std::pair<QString, QString>>> namedSources(const TChangeSet &lines)
{
    std::map<QString, std::set<std::pair<QString, QString>>> named;
    for (const TChange &c : lines.changes) {
        if (c.kind != TChange::Insert)
            continue;
        const QString src = textOf(c.values, u"lldNo"_s);
        if (!src.isEmpty())
            named[src].insert({textOf(c.values, u"bm"_s), textOf(c.values, u"LDNo"_s)});
    }
    return named;
}

// The source document no as it stands in the kind's source tables (the
// first that holds it), or null.
const TPurchaseDocDesc *sourceOf(TADOConnection &conn, const TPurchaseDocDesc &kind, const QString &no,
                                 QString &state, QString &mark)
{
    for (const TSourceLink &link : kind.Sources()) {
        const TPurchaseDocDesc &source = PurchaseDoc(link.source);
        const TBatchStatement read = headerRead(source, no);
        const TResultSet rs = TADOQuery::FetchKept(conn, read.sql, read.params);
        if (rs.rows.isEmpty())
            continue;
        // Void: it gives nothing. (Audited or not, as at the pick: its mark says.)
        const bool isVoid = rs.rows[0].value(1).toString().trimmed() == u"Y"_s;
        state = isVoid ? QString() : u"open"_s;
        mark = RowMark::Of(rs.rows[0].value(2));
        return &source;
    }
    return nullptr;
}

} // namespace

QString Refusal(TADOConnection &conn, const TPurchaseDocDesc &kind, const TChangeSet &lines,
                const RowMark::TTaken &taken)
{
    if (kind.sourceCount == 0)
        return {};
    // The source lines the inserted lines name, by source document.
    for (const auto &[src, sourceLines] : namedSources(lines)) {
        QString state, mark;
        const TPurchaseDocDesc *source = sourceOf(conn, kind, src, state, mark);
        if (!source || state.isEmpty() || !taken.contains(src) || taken.value(src) != mark)
            return RowMark::SourceChangedText(src);
        // Each named line's open quantity as it was picked (the check the
        // server's purchase order shares).
        QList<QPair<QString, QString>> picked;
        for (const auto &[bm, ldno] : sourceLines)
            picked.append({bm, ldno});
        if (const QString refusal = RowMark::TakenLinesRefusal(conn, L(source->lineTable), L(source->key),
                                                                L(TrackedQtyField), src, picked, taken);
            !refusal.isEmpty())
            return refusal;
    }
    return {};
}

QList<TBatchStatement> Reads(const TPurchaseDocDesc &kind, const TChangeSet &lines)
{
    QList<TBatchStatement> reads;
    if (kind.sourceCount == 0)
        return reads;
    for (const auto &named : namedSources(lines))
        for (const TSourceLink &link : kind.Sources()) {
            const TPurchaseDocDesc &source = PurchaseDoc(link.source);
            reads << headerRead(source, named.first) << linesRead(source, named.first);
        }
    return reads;
}

} // namespace SourceCheck
