#pragma once
// What the posting engine's files share (postingengine.cpp; the source links,
// postingsources.cpp; numbering, postingnumbers.cpp; the routines the windows
// call, postingcalls.cpp): the statements a posting runs, the tracker of the
// source lines it touches and the program's own connection. For the engine
// alone; the windows use postingengine.h.

#include "platform/dataset/adoconnection.h"
#include "purchasing/engine/dockinds.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

struct TSaveRequest;

namespace PostingParts {

inline QString L(const char *s)
{
    return QString::fromLatin1(s);
}

// The statements of the postings, each prepared once on its connection and
// kept there: a receipt of twenty lines runs the same line, goods and source
// statements twenty times, and the next receipt runs them again.
class TStatements {
public:
    explicit TStatements(TADOConnection &conn) : m_conn(conn) {}
    TADOConnection &Connection() { return m_conn; }

    int Exec(const QString &sql, const QVariantMap &params) { return m_conn.RunKept(sql, params).numRowsAffected(); }

    // Runs a statement with positional values ('?' placeholders, in order).
    int ExecValues(const QString &sql, const QVariantList &values)
    {
        return m_conn.RunKeptInOrder(sql, values).numRowsAffected();
    }

    // A write with positional values whose count nobody reads, sent with the
    // transaction's next statement or its commit (TADOConnection::ExecuteLaterInOrder).
    void Later(const QString &sql, const QVariantList &values) { m_conn.ExecuteLaterInOrder(sql, values); }

    // Runs a query with positional values and hands every row to `row`.
    void EachValues(const QString &sql, const QVariantList &values, const std::function<void(const TSqlRows &)> &row)
    {
        TSqlRows q = m_conn.RunKeptInOrder(sql, values);
        while (q.next())
            row(q);
    }

    // Runs a query and hands every row to `row`.
    void Each(const QString &sql, const QVariantMap &params, const std::function<void(const TSqlRows &)> &row)
    {
        TSqlRows q = m_conn.RunKept(sql, params);
        while (q.next())
            row(q);
    }

private:
    TADOConnection &m_conn;
};

inline int exec(TStatements &st, const QString &sql, const QVariantMap &params = {})
{
    return st.Exec(sql, params);
}

// A source line pointed at: document number, goods code, line number.
using TLineRef = std::tuple<QString, QString, QString>;

// The source lines and documents one posting touches, recomputed before commit.
class TSourceTracker {
public:
    TSourceTracker(TStatements &st, const TPurchaseDocDesc &kind) : m_st(st), m_kind(kind) {}

    // A line of the posted document pointed at the source line; stamp: the
    // line was added or edited (the source line takes this document's number and date).
    void Touch(const QString &srcNo, const QString &bm, const QString &ldno, bool stamp);
    void TouchDocument(const QString &srcNo);

    // A line of a new document (every line of it added now) pointed at the
    // source line with its quantity as bound.
    void Added(const QString &srcNo, const QString &bm, const QString &ldno, const QVariant &qty);

    // newDocument: every line of the document docNo was added now (and none
    // taken away), so the source lines touched are those its lines point at.
    void Recompute(const QString &docNo, const QString &date, bool newDocument);
    // Whether Recompute writes the document's date into a source line.
    bool Stamps() const
    {
        if (!m_added.empty())
            return true;
        for (const auto &[ref, stamp] : m_lines)
            if (stamp)
                return true;
        return false;
    }

private:
    void updateHeaders();

    TStatements &m_st;
    const TPurchaseDocDesc &m_kind;
    struct TAddedLine {
        QString src, bm, ldno;
        QVariant qty;
    };
    std::vector<TAddedLine> m_added;   // a new document's lines, in order
    std::set<QString> m_addedDocs;      // the source documents they point at
    std::map<TLineRef, bool> m_lines;
    std::set<QString> m_docs;
};

// The program's connection to its database; null (and error said) before the data module exists.
TADOConnection *mainConnection(QString &error);
// A save's failure as the engine answers it: a value the database's own checks
// refused names the document (number: the one drawn or edited), the field and the value.
TDbError docFailure(const TDbError &e, const TSaveRequest &request, const QString &number);

} // namespace PostingParts
