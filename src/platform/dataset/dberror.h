#pragma once
#include <QString>
#include <stdexcept>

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

private:
    QString m_message;
    QString m_code;
    QString m_said;
};
