#pragma once
// The values of the program's PostgreSQL driver (PgDriver): statements' places
// numbered for the server, values sent as parameters, values read back.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QSql>
#include <QString>
#include <QVariant>

namespace PgValues {

using TOid = unsigned int;

// The statement with its places written as $1, $2, ...: each '?' a place of
// its own, and each ":name" (as Qt reads a name: letters, digits and '_'
// after a ':' that does not follow another, so "x::text" stays), each time it
// stands, so that the database infers each one's type from its own place. A '?' or ':name' inside a quoted text ('' and E''), a
// quoted name, a comment (-- and nested /* */) or a dollar-quoted text stays.
struct TPlace {
    QString name;       // ":name", or empty for a '?'
    int position = 0;   // a '?': its position among the '?' places (0-based)
};
struct TNumbered {
    QString text;
    QList<TPlace> places;   // places[k] is $(k+1)
};
TNumbered Numbered(const QString &sql);

// One value as a parameter: its text (binary for a byte string), its type (0:
// the server infers it) and format (0 text, 1 binary). *isNull for a null
// value. False with *refusal set: a value that cannot be sent (a text holding NUL).
struct TParam {
    QByteArray data;
    TOid type = 0;
    int format = 0;
    bool isNull = false;
};
bool ToParam(const QVariant &value, TParam *param, QString *refusal);

// The type a column of the server's type comes back as.
QMetaType TypeOf(TOid type);
// A value the server sent as text, as a value of TypeOf(type); precision:
// how numeric values come (as Qt's drivers read them).
QVariant FromText(TOid type, const char *text, int length, QSql::NumericalPrecisionPolicy precision);

} // namespace PgValues
