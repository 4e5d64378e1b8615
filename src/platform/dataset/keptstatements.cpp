/*
 * Keeps prepared statements per connection so that a repeated text need not be prepared again, and
 * binds values to them. A caller asks Find first; on a miss it prepares what Text returns and
 * hands the statement to Keep under the original text. BindByName or BindInOrder then fills the
 * places, passing each value through Bindable. The one cache is shared by all connections under a
 * mutex that covers the lookup tables, not the running of a statement.
 */
#include "platform/dataset/keptstatements.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dialect.h"

#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlQuery>
#include <unordered_map>
#include <vector>

namespace KeptStatements {

namespace {
// The statements kept, per connection: by their text as the caller gives it,
// bound by name and bound in order apart (nodes stay put).
struct TKept {
    // Two maps, because one sql text may be prepared differently for each way of binding.
    QHash<QString, std::shared_ptr<QSqlQuery>> byName;
    QHash<QString, std::shared_ptr<QSqlQuery>> inOrder;
    qsizetype Size() const { return byName.size() + inOrder.size(); }
};

struct TCache {
    QMutex mutex;
    std::unordered_map<const TADOConnection *, TKept> byConnection;
};

TCache &cache()
{
    static TCache c;
    return c;
}

// The i-th name of a statement bound in order (0-based: ":v1" first).
const QString &placeName(qsizetype i)
{
    // Built once, so that a bind costs an index instead of formatting a name; callers keep i below
    // 1024.
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        n.reserve(1024);
        for (int k = 1; k <= 1024; ++k)
            n.push_back(QStringLiteral(":v%1").arg(k));
        return n;
    }();
    return names[size_t(i)];
}

// '?' outside quotes becomes :v1, :v2, ...; empty when there are more places than names.
QString namedPlaces(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + sql.size() / 4);
    qsizetype n = 0;
    // Holds the open quote character, or null outside quotes. "a = ? and b = '?'" becomes "a = :v1
    // and b = '?'"; a doubled quote closes and reopens at once, so the text after it still counts
    // as quoted.
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            if (n == 1024)
                return {};
            out += placeName(n++);
            continue;
        }
        out += c;
    }
    return out;
}
} // namespace

// The caller shares ownership, so a statement it holds outlives a Drop or a clearing of the set.
std::shared_ptr<QSqlQuery> Find(const TADOConnection *conn, const QString &sql, bool inOrder)
{
    TCache &c = cache();
    QMutexLocker lock(&c.mutex);
    const auto it = c.byConnection.find(conn);
    if (it == c.byConnection.end())
        return {};
    return (inOrder ? it->second.inOrder : it->second.byName).value(sql);
}

QString Text(const TADOConnection &conn, const QString &sql, bool inOrder)
{
    if (inOrder && conn.IsSqlite()) {
        const QString named = namedPlaces(sql);
        // Past 1024 places the text keeps its '?' marks, and BindInOrder must then bind by index;
        // its limit and the one in namedPlaces have to stay equal.
        if (!named.isEmpty())
            return Dialect::Translate(conn.Kind(), named);
    }
    return Dialect::Translate(conn.Kind(), sql);
}

std::shared_ptr<QSqlQuery> Keep(const TADOConnection *conn, const QString &sql, bool inOrder,
                                std::unique_ptr<QSqlQuery> statement)
{
    std::shared_ptr<QSqlQuery> kept(std::move(statement));
    TCache &c = cache();
    // Declared outside the locked block, so that a discarded set is destroyed after the mutex is
    // released and other connections do not wait for it.
    TKept gone;
    {
        QMutexLocker lock(&c.mutex);
        TKept &k = c.byConnection[conn];
        // Both maps count together: with 512 statements kept, the next Keep empties the set and
        // leaves just the new one.
        if (k.Size() >= 512)
            gone = std::exchange(k, TKept{});
        (inOrder ? k.inOrder : k.byName).insert(sql, kept);
    }
    return kept;
}

// The key is the connection's address, so entries left behind could be found by a later connection
// created at the same address.
void Drop(const TADOConnection *conn)
{
    TCache &c = cache();
    TKept gone;   // finished outside the lock
    {
        QMutexLocker lock(&c.mutex);
        const auto it = c.byConnection.find(conn);
        if (it == c.byConnection.end())
            return;
        gone = std::move(it->second);
        c.byConnection.erase(it);
    }
}

QVariant Bindable(const QSqlQuery &q, const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString &text = *static_cast<const QString *>(value.constData());
    // The emptiness test comes first because front() needs at least one character. The driver is
    // asked last, since few texts begin with either mark.
    if (text.isEmpty() || (text.front() != QChar(0xFEFF) && text.front() != QChar(0xFFFE)))
        return value;
    if (!q.driver() || q.driver()->dbmsType() != QSqlDriver::SQLite)
        return value;
    return QString(QChar(0xFEFF)) + text;
}

void BindByName(QSqlQuery &q, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString name = it.key().startsWith(':') ? it.key() : ':' + it.key();
        q.bindValue(name, Bindable(q, it.value()));
    }
}

// Three values go to :v1, :v2 and :v3 on SQLite, and to indexes 0, 1 and 2 elsewhere.
void BindInOrder(const TADOConnection &conn, QSqlQuery &q, const QVariantList &values)
{
    // A statement of more places than names was kept as it was: bound by place.
    const bool byName = conn.IsSqlite() && values.size() <= 1024;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (byName)
            q.bindValue(placeName(i), Bindable(q, values[i]));
        else
            q.bindValue(int(i), Bindable(q, values[i]));
    }
}

} // namespace KeptStatements
