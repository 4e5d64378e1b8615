// The posting engine: the source documents' lines and headers that a posting
// changes (carried quantities, completion flags, the last document's number and
// date), recomputed inside the posting's transaction.

#include "purchasing/engine/postingparts.h"
#include "platform/shell/typednumber.h"

#include <QHash>
#include <QPair>

namespace PostingParts {

namespace {

// Whether a taker keeps the flag that `link` does on the source line: then its
// lines count toward that flag (the posted quantity) with the poster's.
bool sharesFlag(const TSourceTaker &t, const TSourceLink &link)
{
    return qstrcmp(t.lineFlag, link.lineFlag) == 0;
}

// The quantity one taker's lines of non-void documents take from the source
// line s (its table's alias) as a subquery.
QString takenFrom(const TSourceTaker &t, const QString &s, const TPurchaseDocDesc &source)
{
    return QStringLiteral("(SELECT COALESCE(SUM(d.shl), 0) FROM %1 d JOIN %2 c ON c.%3 = d.%3"
                          " WHERE d.lldNo = %4.%5 AND d.bm = %4.bm AND d.LDNo = %4.DNo AND COALESCE(c.zf, '') <> 'Y')")
        .arg(L(t.lineTable), L(t.headerTable), L(t.key), s, L(source.key));
}

// The posted quantity of the source line s for `link`: what the takers that
// keep its flag take from it.
QString postedOf(const TSourceLink &link, const QString &s)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    QStringList own;
    for (const TSourceTaker &t : SourceTakers(link.source))
        if (sharesFlag(t, link))
            own << takenFrom(t, s, source);
    return own.join(QStringLiteral(" + "));
}

// The quantities pointing at the lines of one source document (:src), in one
// grouped statement over every kind that takes from the source (the engine's
// and those outside it), served by the (lldNo, bm, LDNo) index of each line
// table: per goods code and line number, the sum over the lines of non-void
// documents, and the part of it that the takers keeping `link`'s flag hold.
QString sourceSums(const TSourceLink &link)
{
    QStringList parts;
    for (const TSourceTaker &t : SourceTakers(link.source))
        parts << QStringLiteral("SELECT d.bm AS bm, d.LDNo AS ldno, d.shl AS shl, %4 AS own"
                                " FROM %1 d JOIN %2 c ON c.%3 = d.%3"
                                " WHERE d.lldNo = :src AND COALESCE(c.zf, '') <> 'Y'")
                     .arg(L(t.lineTable), L(t.headerTable), L(t.key),
                          sharesFlag(t, link) ? QStringLiteral("1") : QStringLiteral("0"));
    return QStringLiteral("SELECT bm, ldno, COALESCE(SUM(shl), 0), COALESCE(SUM(CASE WHEN own = 1 THEN shl ELSE 0 END), 0)"
                          " FROM (%1) x GROUP BY bm, ldno")
        .arg(parts.join(QStringLiteral(" UNION ALL ")));
}

// One source line after a change of `poster`'s lines: its carried quantity
// (from every kind that tracks on it), the flag that `poster` keeps (its posted
// quantity against the line's quantity), and (for a line added or edited against
// it) the number and date of the document. Its values, in order: carried,
// posted, [number, date,] source number, goods code, line number.
QString sourceLineUpdate(const TSourceLink &link, bool stamp)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    QString sql = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = CASE WHEN ? >= COALESCE(shl, 0) THEN '1' ELSE '0' END")
                      .arg(L(source.lineTable), L(TrackedQtyField), L(link.lineFlag));
    if (stamp)
        sql += QStringLiteral(", %1 = ?, %2 = ?").arg(L(TrackedDocNoField), L(TrackedDateField));
    sql += QStringLiteral(" WHERE %1 = ? AND bm = ? AND DNo = ?").arg(L(source.key));
    return sql;
}

// Whether every kind that takes from the source of `link` keeps its flag:
// then the posted quantity on a source line is the line's carried quantity.
bool newDocumentPostedAlone(const TSourceLink &link)
{
    for (const TSourceTaker &t : SourceTakers(link.source))
        if (!sharesFlag(t, link))
            return false;
    return true;
}

// The source line that one line of the new document `poster` points at: the
// line's quantity is added to the carried quantity (every line of the document
// was added now, so the stored quantity plus the new lines' is the sum over every
// non-void document), the flag that `poster` keeps is set from its posted
// quantity, and the line takes the new document's number and date. The posted
// quantity is the carried one when every kind taking from the source keeps the
// poster's flag; otherwise (a plan: inquiries and orders) it is summed over the
// lines of the kinds that keep it, on the (lldNo, bm, LDNo) index. One statement per line, each adding the line's
// own quantity as entered (a sum made here could differ from the database's
// exact one): for a short document on SQLite, where a statement is a call, not
// a round trip, this spares the temporary table a grouped statement builds.
// Values, in order: the quantity (twice when posted alone), the new document's
// number and date, the source document's number, goods code and line number.
QString sourceLineOfNewLine(const TSourceLink &link)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    const QString s = L(source.lineTable);
    const QString posted = newDocumentPostedAlone(link) ? QStringLiteral("COALESCE(%1, 0) + ?").arg(L(TrackedQtyField))
                                                        : postedOf(link, s);
    return QStringLiteral("UPDATE %1 SET %2 = COALESCE(%2, 0) + ?, %3 = CASE WHEN %4 >= COALESCE(shl, 0) THEN '1' ELSE '0' END,"
                          " %5 = ?, %6 = ? WHERE %7 = ? AND bm = ? AND DNo = ?")
        .arg(s, L(TrackedQtyField), L(link.lineFlag), posted, L(TrackedDocNoField), L(TrackedDateField),
             L(source.key));
}

// The same for every line of the new document pointing at one source document,
// in one statement driven by the document's lines summed per source line (in
// the database, exactly): for a database server, where each statement is a
// round trip, and for a long document. Values, in order: the new document's
// number, the source's, the new document's number and date, the source's again.
// The document's own lines are found by its number alone, apart (a part of its
// own, materialized) and summed once, ahead. Given the source's number as
// well, SQLite read them on the source's index (its order is the grouping's)
// and PostgreSQL, on statistics older than the source's documents, the same:
// every line ever taken from the source, a save longer with each document
// taken from it (the hundredth receipt of 500 lines from one order 125 ms
// instead of 5 on SQLite). Left to plan the sums as it liked, PostgreSQL made
// them anew for every line of the source document (a receipt of 500 lines
// half a second instead of a few milliseconds).
QString sourceLinesOfNewDocument(const TPurchaseDocDesc &poster, const TSourceLink &link)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    const QString s = L(source.lineTable);
    const QString carried = QStringLiteral("COALESCE(%1.%2, 0) + a.q").arg(s, L(TrackedQtyField));
    const QString posted = newDocumentPostedAlone(link) ? carried : postedOf(link, s);
    const QString set = QStringLiteral("UPDATE %1 SET %2 = %3, %4 = CASE WHEN %5 >= COALESCE(%1.shl, 0) THEN '1' ELSE '0' END,"
                                       " %6 = ?, %7 = ? FROM ")
                            .arg(s, L(TrackedQtyField), carried, L(link.lineFlag), posted, L(TrackedDocNoField),
                                 L(TrackedDateField));
    const QString where = QStringLiteral(" WHERE %1.%2 = ? AND %1.%2 = a.src AND %1.bm = a.bm AND %1.DNo = a.ldno")
                              .arg(s, L(source.key));
    const QString mine = QStringLiteral("SELECT lldNo, bm, LDNo, shl FROM %1 WHERE %2 = ?")
                             .arg(L(poster.lineTable), L(poster.key));
    const QString mineSums = QStringLiteral("SELECT n.lldNo AS src, n.bm AS bm, n.LDNo AS ldno, SUM(n.shl) AS q"
                                            " FROM mine n WHERE n.lldNo = ? GROUP BY n.lldNo, n.bm, n.LDNo");
    return QStringLiteral("WITH mine AS MATERIALIZED (%1), a AS MATERIALIZED (%2) %3a%4").arg(mine, mineSums, set, where);
}

// One source line recounted by the database itself after a change of
// `poster`'s lines, for a database server (where a read of the sums would be
// a round trip of its own, under the write lock): its carried quantity summed
// over the lines of non-void documents of every kind that takes from it (the
// engine's and those outside it), the flag `link` keeps from the part of that
// sum the takers keeping it hold, and (stamp) the document's number and date.
// Values, in order: [number, date,] source number, goods code, line number.
QString sourceLineRecount(const TSourceLink &link, bool stamp)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    const QString s = L(source.lineTable);
    QStringList all;
    for (const TSourceTaker &t : SourceTakers(link.source))
        all << takenFrom(t, s, source);
    QString sql = QStringLiteral("UPDATE %1 SET %2 = %3, %4 = CASE WHEN %5 >= COALESCE(shl, 0) THEN '1' ELSE '0' END")
                      .arg(s, L(TrackedQtyField), all.join(QStringLiteral(" + ")), L(link.lineFlag), postedOf(link, s));
    if (stamp)
        sql += QStringLiteral(", %1 = ?, %2 = ?").arg(L(TrackedDocNoField), L(TrackedDateField));
    sql += QStringLiteral(" WHERE %1 = ? AND bm = ? AND DNo = ?").arg(L(source.key));
    return sql;
}

// The source document's flag after its lines' flags: 'T' when none is '0'.
// On PostgreSQL the lines are counted, not looked for: a plan kept for every
// run of the statement, made when the statistics said that a document holds
// hundreds of lines, read the whole line table to find the first (the search
// for one row looks cheap there), as the table grew.
QString sourceHeaderUpdate(const TSourceLink &link, bool server)
{
    const TPurchaseDocDesc &source = PurchaseDoc(link.source);
    const QString open = server ? QStringLiteral("(SELECT count(*) FROM %1 b WHERE b.%2 = :src AND b.%3 = '0') > 0")
                                : QStringLiteral("EXISTS (SELECT 1 FROM %1 b WHERE b.%2 = :src AND b.%3 = '0')");
    return QStringLiteral("UPDATE %1 SET %2 = CASE WHEN %3 THEN 'F' ELSE 'T' END WHERE %4 = :src")
        .arg(L(source.headerTable), L(link.headerFlag),
             open.arg(L(source.lineTable), L(source.key), L(link.lineFlag)), L(source.key));
}

} // namespace

void TSourceTracker::Touch(const QString &srcNo, const QString &bm, const QString &ldno, bool stamp)
{
    if (m_kind.sourceCount == 0 || srcNo.isEmpty() || ldno.isEmpty())
        return;
    bool &s = m_lines[{srcNo, bm, ldno}];
    s = s || stamp;
    m_docs.insert(srcNo);
}

void TSourceTracker::TouchDocument(const QString &srcNo)
{
    if (m_kind.sourceCount > 0 && !srcNo.isEmpty())
        m_docs.insert(srcNo);
}

void TSourceTracker::Added(const QString &srcNo, const QString &bm, const QString &ldno, const QVariant &qty)
{
    if (m_kind.sourceCount == 0 || srcNo.isEmpty() || ldno.isEmpty())
        return;
    m_added.push_back({srcNo, bm, ldno, qty});
    m_addedDocs.insert(srcNo);
    m_docs.insert(srcNo);
}

void TSourceTracker::Recompute(const QString &docNo, const QString &date, bool newDocument)
{
    const QVariant dateValue = date.isEmpty() ? QVariant() : QVariant(date);
    // A grouped statement per source document on a database server (a
    // statement is a round trip there) and for a long document; on SQLite a
    // short one does better with a statement per line (the temporary table
    // of a grouped statement costs as much as a few dozen of them).
    if (newDocument && (!m_st.Connection().IsSqlite() || m_added.size() > 32)) {
        for (const auto &link : m_kind.Sources()) {
            const QString sql = sourceLinesOfNewDocument(m_kind, link);
            for (const QString &src : m_addedDocs)
                m_st.Later(sql, {docNo, src, docNo, dateValue, src});
        }
        updateHeaders();
        return;
    }
    if (newDocument) {
        for (const auto &link : m_kind.Sources()) {
            const QString sql = sourceLineOfNewLine(link);
            const bool alone = newDocumentPostedAlone(link);
            for (const TAddedLine &line : m_added) {
                QVariantList v{line.qty};
                if (alone)
                    v << line.qty;
                v << docNo << dateValue << line.src << line.bm << line.ldno;
                // A line pointing at no line of this source kind changes nothing.
                m_st.Later(sql, v);
            }
        }
        updateHeaders();
        return;
    }
    if (!m_st.Connection().IsSqlite()) {
        // Recounted by the database, with the posting's writes and its commit.
        for (const auto &link : m_kind.Sources()) {
            const QString stamped = sourceLineRecount(link, true);
            const QString plain = sourceLineRecount(link, false);
            for (const auto &[ref, stamp] : m_lines) {
                QVariantList v;
                if (stamp)
                    v << docNo << dateValue;
                v << std::get<0>(ref) << std::get<1>(ref) << std::get<2>(ref);
                // A line pointing at no line of this source kind changes nothing.
                m_st.Later(stamp ? stamped : plain, v);
            }
        }
        updateHeaders();
        return;
    }
    for (const auto &link : m_kind.Sources()) {
        const QString sums = sourceSums(link);
        const QString stamped = sourceLineUpdate(link, true);
        const QString plain = sourceLineUpdate(link, false);
        // The touched lines come ordered by source document: one grouped read per document.
        for (auto it = m_lines.cbegin(); it != m_lines.cend();) {
            const QString src = std::get<0>(it->first);
            QHash<QPair<QString, QString>, QPair<double, double>> totals;
            m_st.Each(sums, {{QStringLiteral("src"), src}}, [&](const TSqlRows &q) {
                totals.insert({q.value(0).toString(), q.value(1).toString()},
                              {TypedNumber::OfStored(q.value(2)), TypedNumber::OfStored(q.value(3))});
            });
            for (; it != m_lines.cend() && std::get<0>(it->first) == src; ++it) {
                const auto &[ref, stamp] = *it;
                const QPair<double, double> t = totals.value({std::get<1>(ref), std::get<2>(ref)});
                QVariantList v{t.first, t.second};
                if (stamp)
                    v << docNo << dateValue;
                v << src << std::get<1>(ref) << std::get<2>(ref);
                // A line pointing at no line of this source kind changes nothing.
                m_st.Later(stamp ? stamped : plain, v);
            }
        }
    }
    updateHeaders();
}

void TSourceTracker::updateHeaders()
{
    for (const auto &link : m_kind.Sources()) {
        const QString sql = sourceHeaderUpdate(link, !m_st.Connection().IsSqlite());
        for (const QString &src : m_docs)
            m_st.Connection().ExecuteLater(sql, {{QStringLiteral("src"), src}});
    }
}

} // namespace PostingParts
