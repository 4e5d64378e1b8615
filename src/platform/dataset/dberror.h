#pragma once
#include <QString>
#include <stdexcept>

// A failed database or server statement. Windows catch it, roll back what they
// began and tell the user; the text is meant for the log and the message box.
class TDbError : public std::runtime_error {
public:
    explicit TDbError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};
