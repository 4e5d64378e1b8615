#include "pgconsole.h"

#include "pgcancel.h"
#include "pgresult.h"

#include "sessiontexts.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <cstring>
#include <limits>
#include <optional>
#include <poll.h>

using SessionTexts::kOneStatement;

namespace {
const QString kTimedOut = QStringLiteral("语句执行超时");
// The console's statement, prepared under this name and dropped after it.
constexpr const char *kName = "zuvo_typed";

// The types PostgreSQL answers, as Qt's driver reads them (pg_type's oids).
enum : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
    kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700
};

PGconn *handleOf(TADOConnection &conn)
{
    PGconn *c = PgHandle(conn);
    if (!c || PQstatus(c) != CONNECTION_OK)
        throw TDbError(QStringLiteral("控制台无法连接数据库"));
    return c;
}

TDbError errorOf(PGconn *c, const PGresult *r)
{
    const char *primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = QString::fromUtf8(primary ? primary : PQerrorMessage(c)).trimmed();
    return TDbError(text, QString::fromLatin1(state ? state : ""));
}

// The statement's time is up: PostgreSQL is asked to cancel it, and its
// answer is not awaited (the connection is closed after it, so its
// transaction is never committed).
[[noreturn]] void abandon(PGconn *c, bool *ended)
{
    PgCancel::Send(PgCancel::Of(c));   // (not awaited: a quiet database answers no cancel)
    *ended = true;
    throw TDbError(kTimedOut, QStringLiteral("57014"));
}

// The next result of the statement sent (nullptr: its answer is over),
// waited for in slices of 20 ms while its time is not up.
PGresult *nextResult(PGconn *c, const TPgTyped &typed, bool *ended)
{
    for (;;) {
        if (!PQconsumeInput(c))
            return PQgetResult(c);   // a broken connection: libpq says so in its result
        if (!PQisBusy(c))
            return PQgetResult(c);
        if (typed.ended && typed.ended())
            abandon(c, ended);
        pollfd p{PQsocket(c), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
}

// One of the server's own statements (never a typed text), waited for as the typed one.
void command(PGconn *c, const char *sql, const TPgTyped &typed, bool *ended)
{
    if (!PQsendQuery(c, sql))
        throw errorOf(c, nullptr);
    std::optional<TDbError> failed;
    while (PGresult *next = nextResult(c, typed, ended)) {
        TPgResult r(next);
        const ExecStatusType s = PQresultStatus(r.r);
        if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK && !failed)
            failed = errorOf(c, r.r);
    }
    if (failed)
        throw *failed;
}

// A value as an untyped literal of PostgreSQL's, which takes the type its
// place in the statement asks for (as a quoted constant does).
QByteArray literal(PGconn *c, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QByteArrayLiteral("NULL");
    QByteArray text;
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        text = "\\x" + v.toByteArray().toHex();
        break;
    case QMetaType::Bool:
        text = v.toBool() ? "true" : "false";
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        text = QByteArray::number(v.toDouble(), 'g', 17);
        break;
    case QMetaType::QDate:
        text = v.toDate().toString(Qt::ISODate).toUtf8();
        break;
    case QMetaType::QDateTime:
        text = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
        break;
    default:
        text = v.toString().toUtf8();
    }
    char *quoted = PQescapeLiteral(c, text.constData(), size_t(text.size()));
    if (!quoted)
        throw errorOf(c, nullptr);
    const QByteArray out(quoted);
    PQfreemem(quoted);
    return out;
}

QVariant valueOf(const PGresult *r, int row, int col)
{
    if (PQgetisnull(r, row, col))
        return {};
    const char *p = PQgetvalue(r, row, col);
    const int n = PQgetlength(r, row, col);
    const QByteArray raw = QByteArray::fromRawData(p, n);
    switch (PQftype(r, col)) {
    case kBool:
        return QVariant(n > 0 && p[0] == 't');
    case kInt2:
    case kInt4:
    case kOid:
        return QVariant(raw.toInt());
    case kInt8:
        return QVariant(raw.toLongLong());
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        bool ok = false;
        const double d = raw.toDouble(&ok);
        if (ok)
            return d;
        if (raw == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        return raw.startsWith('-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    case kDate:
        return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
    case kTime:
    case kTimeTz:
        return QTime::fromString(QString::fromLatin1(raw).left(12), Qt::ISODateWithMs);
    case kTimestamp:
    case kTimestampTz: {
        // "2024-01-02 03:04:05.678+08" as ISO reads it: a T between, minutes to the offset.
        QString text = QString::fromLatin1(raw).replace(QLatin1Char(' '), QLatin1Char('T'));
        if (text.size() > 3 && (text.at(text.size() - 3) == u'+' || text.at(text.size() - 3) == u'-'))
            text += QStringLiteral(":00");
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    }
    case kBytea: {
        size_t length = 0;
        unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(p), &length);
        const QByteArray out(reinterpret_cast<const char *>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return out;
    }
    default:
        return QString::fromUtf8(raw);
    }
}

// Reads the answer of the statement sent, one row at a time; what a
// callback threw is thrown once the answer has been read to its end.
qint64 readAnswer(PGconn *c, const TPgTyped &typed, bool *ended)
{
    PQsetSingleRowMode(c);
    qint64 rows = 0;
    bool headSent = false;
    std::exception_ptr thrown;
    std::optional<TDbError> failed;
    auto sendHead = [&](const PGresult *r) {
        if (headSent || !typed.head)
            return;
        headSent = true;
        QStringList fields;
        for (int i = 0; i < PQnfields(r); ++i)
            fields << QString::fromUtf8(PQfname(r, i));
        typed.head(fields);
    };
    while (PGresult *next = nextResult(c, typed, ended)) {
        TPgResult r(next);
        if (thrown)
            continue;   // the rest of the answer is read and dropped
        try {
            switch (PQresultStatus(r.r)) {
            case PGRES_SINGLE_TUPLE: {
                sendHead(r.r);
                QVariantList values;
                values.reserve(PQnfields(r.r));
                for (int i = 0; i < PQnfields(r.r); ++i)
                    values << valueOf(r.r, 0, i);
                if (typed.row)
                    typed.row(values);
                ++rows;
                break;
            }
            case PGRES_TUPLES_OK:
                sendHead(r.r);   // the end of the rows (or a query without any)
                break;
            case PGRES_COMMAND_OK:
                rows = QByteArray(PQcmdTuples(r.r)).toLongLong();
                break;
            default:
                failed = errorOf(c, r.r);
            }
        } catch (...) {
            thrown = std::current_exception();
            if (PGcancel *cancel = PQgetCancel(c)) {
                char why[256];
                PQcancel(cancel, why, int(sizeof why));
                PQfreeCancel(cancel);
            }
        }
    }
    if (thrown)
        std::rethrow_exception(thrown);
    if (failed)
        throw *failed;
    return rows;
}
} // namespace

QString PgConsole::Positional(const QString &sql, QStringList *names)
{
    const qsizetype n = sql.size();
    auto identStart = [](QChar c) { return c.isLetter() || c == u'_' || c.unicode() >= 0x80; };
    auto identChar = [&](QChar c) { return identStart(c) || c.isDigit(); };
    QString out;
    out.reserve(n + 8);
    qsizetype i = 0;
    auto copyTo = [&](qsizetype end) {
        end = qMin(end, n);
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            // Quoted: a doubled quote stands for itself; E'' texts take backslash escapes.
            const bool escapes = c == u'\'' && i > 0 && (sql[i - 1] == u'e' || sql[i - 1] == u'E')
                && (i < 2 || !identChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql[j] == u'\\')
                    j += 2;
                else if (sql[j] == c && j + 1 < n && sql[j + 1] == c)
                    j += 2;
                else if (sql[j] == c)
                    break;
                else
                    ++j;
            }
            copyTo(j + 1);
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = sql.indexOf(u'\n', i);
            copyTo(end < 0 ? n : end);
        } else if (c == u'/' && next == u'*') {
            int depth = 0;
            qsizetype j = i;
            do {
                if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
                    --depth;
                    j += 2;
                } else {
                    ++j;
                }
            } while (j < n && depth > 0);
            copyTo(j);
        } else if (c == u'$' && (next == u'$' || identStart(next)) && (i == 0 || !identChar(sql[i - 1]))) {
            // $tag$ ... $tag$ (a tag as PostgreSQL reads one: no digit first, any byte past ASCII)
            qsizetype j = i + 1;
            while (j < n && sql[j] != u'$' && identChar(sql[j]))
                ++j;
            if (j < n && sql[j] == u'$') {
                const QString tag = sql.mid(i, j - i + 1);
                const qsizetype close = sql.indexOf(tag, j + 1);
                copyTo(close < 0 ? n : close + tag.size());
            } else {
                copyTo(j);
            }
        } else if (c == u':' && next == u':') {
            copyTo(i + 2);   // a cast
        } else if (c == u':' && ((next.isLetter() && next.unicode() < 0x80) || next == u'_')) {
            qsizetype j = i + 1;
            while (j < n && sql[j].unicode() < 0x80 && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype k = names->indexOf(name);
            if (k < 0) {
                names->append(name);
                k = names->size() - 1;
            }
            out += QLatin1Char('$') + QString::number(k + 1);
            i = j;
        } else if (identChar(c)) {
            // A word (a name, a keyword, a number): a ":" or "$" inside it is its own.
            qsizetype j = i;
            while (j < n && (identChar(sql[j]) || sql[j] == u'$'))
                ++j;
            copyTo(j);
        } else {
            copyTo(i + 1);
        }
    }
    return out;
}

qint64 PgConsole::Run(TADOConnection &conn, const TPgTyped &typed, bool *ended)
{
    PGconn *c = handleOf(conn);
    *ended = false;
    QStringList names;
    const QString text = Positional(Dialect::Translate(Dialect::Kind::Postgres, typed.sql), &names);
    QByteArray execute = QByteArrayLiteral("EXECUTE ") + kName;
    if (!names.isEmpty()) {
        QByteArrayList values;
        for (const QString &name : names) {
            auto it = typed.values.constFind(name);
            values << literal(c, it == typed.values.cend() ? QVariant() : *it);
        }
        execute += '(' + values.join(',') + ')';
    }
    bool prepared = false;
    auto tidy = [&] {
        // Nothing of the statement outlasts it (nor of a failed one). One
        // whose time is up is not waited for: its connection is closed.
        // Awaited as the statement was: a database gone quiet holds the
        // console no longer than the statement's time.
        if (*ended || PQstatus(c) != CONNECTION_OK)
            return;
        try {
            if (PQtransactionStatus(c) != PQTRANS_IDLE)
                command(c, "ROLLBACK", typed, ended);
            if (prepared)
                command(c, "DEALLOCATE zuvo_typed", typed, ended);
        } catch (const TDbError &) {
        }
    };
    try {
        // A query's transaction is read-only, and its first snapshot is taken
        // before the typed text is read: from then on no statement can make
        // it read-write. A change's transaction is committed only while its
        // time is not up.
        command(c, typed.readOnly ? "BEGIN READ ONLY" : "BEGIN", typed, ended);
        if (typed.readOnly)
            command(c, "SELECT 1", typed, ended);
        {
            const QByteArray prepare = QByteArrayLiteral("PREPARE ") + kName + " AS " + text.toUtf8();
            if (!PQsendQueryParams(c, prepare.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
                throw errorOf(c, nullptr);
            std::optional<TDbError> failed;
            while (PGresult *next = nextResult(c, typed, ended)) {
                TPgResult r(next);
                if (PQresultStatus(r.r) == PGRES_COMMAND_OK || failed)
                    continue;
                TDbError e = errorOf(c, r.r);
                // A syntax error that points at no place in the text: more than one statement.
                if (e.Code() == QLatin1String("42601") && !PQresultErrorField(r.r, PG_DIAG_STATEMENT_POSITION))
                    e = TDbError(kOneStatement, e.Code());
                failed = e;
            }
            if (failed)
                throw *failed;
            prepared = true;
        }
        if (!PQsendQueryParams(c, execute.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            throw errorOf(c, nullptr);
        const qint64 rows = readAnswer(c, typed, ended);
        if (!typed.readOnly) {
            if (typed.ended && typed.ended())
                abandon(c, ended);
            command(c, "COMMIT", typed, ended);
        }
        tidy();   // (a query keeps nothing: its transaction is rolled back)
        return rows;
    } catch (const TDbError &e) {
        tidy();
        if (*ended || e.Code() == QLatin1String("57014")) {
            *ended = true;
            throw TDbError(kTimedOut, QStringLiteral("57014"));
        }
        throw;
    } catch (...) {
        tidy();
        throw;
    }
}

PGconn *PgHandle(TADOConnection &conn)
{
    if (!conn.Connected())
        return nullptr;
    const QVariant v = conn.Database().driver()->handle();
    // (Qt names the type by its struct: "pg_conn*".)
    if (!v.isValid() || (std::strcmp(v.typeName(), "PGconn*") != 0 && std::strcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.data());
}
