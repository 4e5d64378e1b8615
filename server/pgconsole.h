#pragma once
// The console's typed statement on PostgreSQL, on the console's own
// connection through libpq's extended protocol: the text is sent as the body
// of one PREPARE, alone in its message, so PostgreSQL itself refuses a text
// that holds more than one statement, or anything but a query or a row
// change, whatever its quoting, and none of it runs. Its answer is awaited
// only while its time is not up: then it is cancelled and its connection left
// to be closed, whatever it computes (a statement that does not look at a
// cancel runs on in its backend, but its transaction is never committed).

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

class TADOConnection;

struct TPgTyped {
    QString sql;             // the typed text; values are named :name in it
    QVariantMap values;
    // Inside a read-only transaction, begun and ended around it by the
    // server: a typed text can neither end it nor lift its mode. A change
    // runs in a transaction of its own too, committed only while its time is
    // not up.
    bool readOnly = true;
    // Asked while the statement is awaited (every 20 ms or so): true once its time is up.
    std::function<bool()> ended;
    std::function<void(const QStringList &)> head;   // the columns, before the first row
    std::function<void(const QVariantList &)> row;
};

namespace PgConsole {
// Runs the statement; the rows it gave (a query) or changed. Throws TDbError
// (the database's own text; the one-statement refusal in the program's
// words); *ended says whether its time was up (the connection must be closed then).
qint64 Run(TADOConnection &conn, const TPgTyped &typed, bool *ended);
// The text with its :name values numbered $1, $2, ... as PostgreSQL numbers
// parameters (texts, quoted names, dollar-quoted strings and comments kept
// as they are); names in the order of their numbers.
QString Positional(const QString &sql, QStringList *names);
} // namespace PgConsole
