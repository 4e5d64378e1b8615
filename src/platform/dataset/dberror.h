#pragma once
#include <QString>
#include <stdexcept>

// What a failure could not reach: the database server, or the application
// server. None: a failure of another kind (a statement the database refused,
// a file that cannot be read, an answer that cannot be read). DatabaseBusy:
// the database answered, but ended the statement at its own time, lock or
// resource limit; what the statement was to read is not known either.
enum class TUnreached { None, Database, AppServer, DatabaseBusy };

// What a failure could not reach as an application server's answer names it
// ("database", "busy"; empty: nothing of the database), and back.
inline QString UnreachedName(TUnreached what)
{
    switch (what) {
    case TUnreached::Database: return QStringLiteral("database");
    case TUnreached::DatabaseBusy: return QStringLiteral("busy");
    default: return {};
    }
}
inline TUnreached UnreachedNamed(const QString &name)
{
    if (name == QLatin1String("database"))
        return TUnreached::Database;
    if (name == QLatin1String("busy"))
        return TUnreached::DatabaseBusy;
    return TUnreached::None;
}

// A failed database or server statement. Windows catch it, roll back what they
// began and tell the user; the text is meant for the log and the message box.
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    // code: the database's own error code (SQLSTATE on PostgreSQL), when it gave one.
    TDbError(const QString &message, const QString &code)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    const QString &Message() const { return m_message; }
    const QString &Code() const { return m_code; }
    // An error the program words itself (said) with the database's own text as
    // its cause; Message() holds both, Said() the program's words alone.
    static TDbError Explained(const QString &said, const QString &cause)
    {
        TDbError e(cause.isEmpty() ? said : QStringLiteral("%1（%2）").arg(said, cause));
        e.m_said = said;
        return e;
    }
    const QString &Said() const { return m_said; }

    // The database server or the application server could not be reached (it
    // is not running, the connection to it broke, or it did not answer in
    // time): nothing the program's rules decide could be read or written.
    // message: the connection's own words, for the details and the log.
    static TDbError Unreachable(TUnreached what, const QString &message, const QString &code = {})
    {
        TDbError e(message, code);
        e.m_unreached = what;
        return e;
    }
    TUnreached Unreached() const { return m_unreached; }
    TDbError &SetUnreached(TUnreached what)
    {
        m_unreached = what;
        return *this;
    }
    // A request that may have written went without its answer (the connection
    // broke, or the wait for the answer ran out, after it was sent): whether
    // it was done is not known. Nothing repeats it.
    bool ResultUnknown() const { return m_resultUnknown; }
    TDbError &SetResultUnknown(bool unknown = true)
    {
        m_resultUnknown = unknown;
        return *this;
    }

private:
    QString m_message;
    QString m_code;
    QString m_said;
    TUnreached m_unreached = TUnreached::None;
    bool m_resultUnknown = false;
};
