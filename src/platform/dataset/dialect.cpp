/*
 * Adapts one common SQL text, and the place it is sent to, to SQLite or PostgreSQL. Statements for
 * SQLite pass through nearly untouched; those for PostgreSQL have single words exchanged by a
 * small scanner and then get explicit NULL ordering, and the result is remembered per thread.
 * Schema statements are first rewritten by pattern and then take the same path. The prologue has
 * to run before them, because they use types it creates, and the epilogue after them, because its
 * triggers need the tables. The process-wide password is the one piece of state changed through a
 * setter.
 */
#include "platform/dataset/dialect.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/schemamodel.h"
#include "platform/dataset/textmemo.h"

#include <QDir>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace Dialect {

namespace {

// Guards g_password. The getter returns its copy while the lock is held, so a reader on one thread
// never meets a half-made assignment from another.
QMutex g_passwordMutex;
QString g_password;

bool identStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// A digit or a dollar sign may continue a word but not start one, so $1 yields no word at all.
bool identPart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// One pass over a statement: words outside literals, quoted names and
// comments are handed to `word` with their position; everything else is
// copied as it is.
struct TToken {
    qsizetype begin;
    qsizetype end;
};

// Positions are half-open ranges into sql, handed over in ascending order. Callers rely on that
// order to copy the stretches between words, and sql must not change during the pass.
template <typename Fn>
void forEachWord(const QString &sql, Fn &&word)
{
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++i;
            while (i < n) {
                // A doubled quote is an escaped one and does not end the literal: 'it''s' is
                // passed over as a whole. Without this the scan would fall out of step and read
                // the rest of the literal as statement words.
                if (sql[i] == q) {
                    if (i + 1 < n && sql[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote. When the literal is never closed, i ends one past n,
            // which the loop condition takes as the end.
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype e = sql.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && identStart(sql[i + 1])) {
            // a bound parameter's name is not a word of the statement
            ++i;
            while (i < n && identPart(sql[i]))
                ++i;
        } else if (identStart(c)) {
            const qsizetype b = i;
            while (i < n && identPart(sql[i]))
                ++i;
            word(TToken{b, i});
        } else {
            ++i;
        }
    }
}

QString wordAt(const QString &sql, const TToken &t)
{
    return sql.mid(t.begin, t.end - t.begin);
}

// The spellings of every name of the schema files, by lower case.
const QHash<QString, QString> &schemaSpellings()
{
    // Built once, on the first call, and shared by all threads from then on; a schema model that
    // changes later is not read again.
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> h;
        const QString &text = SchemaModel::Current().Text();
        forEachWord(text, [&](const TToken &t) {
            const QString w = wordAt(text, t);
            const QString key = w.toLower();
            // The first spelling in the text wins, so later mentions in another letter case change
            // nothing.
            if (!h.contains(key))
                h.insert(key, w);
        });
        return h;
    }();
    return spellings;
}


// PostgreSQL sorts NULL after every value, SQLite before: each ORDER BY term
// gets SQLite's order (NULLS FIRST ascending, NULLS LAST descending).
QString sqliteNullOrder(const QString &sql)
{
    struct TOpen {
        int depth = 0;
        qsizetype termEnd = -1;   // end of the term's last token
        QString lastWord;
        bool hasNulls = false;
        bool any = false;
    };
    auto opened = [](int depth) {
        TOpen o;
        o.depth = depth;
        return o;
    };
    QList<QPair<qsizetype, QString>> inserts;
    QList<TOpen> open;   // ORDER BY clauses being read, innermost last
    int depth = 0;
    QString previousWord;
    // A term without tokens, or one that already says NULLS, is left alone. Tokens that are not
    // plain words clear lastWord, so a column quoted as "desc" is not mistaken for the direction.
    auto closeTerm = [&](TOpen &o) {
        if (!o.any || o.hasNulls)
            return;
        const bool desc = o.lastWord.compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        inserts.append({o.termEnd, desc ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST")});
    };
    auto endClause = [&]() {
        closeTerm(open.last());
        open.removeLast();
    };
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++i;
            while (i < n && !(sql[i] == q && !(i + 1 < n && sql[i + 1] == q)))
                i += sql[i] == q ? 2 : 1;
            ++i;
            if (!open.isEmpty() && open.last().depth == depth) {
                open.last().termEnd = i;
                open.last().any = true;
                open.last().lastWord.clear();
            }
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        // Nothing inside the parentheses touches the outer term, whose depth no longer matches. In
        // "coalesce(a, b) DESC" the inner comma therefore splits nothing.
        if (c == QLatin1Char('(')) {
            ++depth;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            // Clauses opened inside these parentheses end here, before depth drops; otherwise they
            // would no longer match and would take in text that follows the parenthesis.
            while (!open.isEmpty() && open.last().depth == depth)
                endClause();
            --depth;
            ++i;
            // Back at the clause's own depth, the whole parenthesised group counts as one token of
            // its term, so the insert lands behind the closing parenthesis.
            if (!open.isEmpty() && open.last().depth == depth) {
                open.last().termEnd = i;
                open.last().any = true;
                open.last().lastWord.clear();
            }
            continue;
        }
        if (c == QLatin1Char(',') || c == QLatin1Char(';')) {
            if (!open.isEmpty() && open.last().depth == depth) {
                if (c == QLatin1Char(';')) {
                    endClause();
                } else {
                    closeTerm(open.last());
                    open.last() = opened(depth);
                }
            }
            ++i;
            continue;
        }
        // The colon stays with a parameter's name, and the dots below stay with a qualified one.
        // ":desc" and "t.desc" are thus single words that do not equal DESC.
        if (identStart(c) || c.isDigit() || (c == QLatin1Char(':') && i + 1 < n && identStart(sql[i + 1]))) {
            const qsizetype b = i;
            ++i;
            while (i < n && (identPart(sql[i]) || sql[i] == QLatin1Char('.')))
                ++i;
            const QString w = sql.mid(b, i - b);
            const bool atOpen = !open.isEmpty() && open.last().depth == depth;
            static const QStringList stops{QStringLiteral("limit"), QStringLiteral("offset"), QStringLiteral("union"),
                                           QStringLiteral("except"), QStringLiteral("intersect"), QStringLiteral("for"),
                                           QStringLiteral("fetch"), QStringLiteral("window")};
            // These words end the clause only at its own depth; the FOR within "substring(a FROM 1
            // FOR 3)" lies one level deeper and is ignored.
            if (atOpen && stops.contains(w, Qt::CaseInsensitive)) {
                endClause();
            } else if (atOpen) {
                open.last().termEnd = i;
                open.last().any = true;
                open.last().lastWord = w;
                if (w.compare(QLatin1String("nulls"), Qt::CaseInsensitive) == 0)
                    open.last().hasNulls = true;
            }
            if (w.compare(QLatin1String("by"), Qt::CaseInsensitive) == 0
                && previousWord.compare(QLatin1String("order"), Qt::CaseInsensitive) == 0) {
                // When atOpen holds, lastWord has just been set to this very BY, so the top entry
                // is replaced. The stack thus holds at most one clause for each depth.
                if (atOpen && open.last().lastWord.compare(QLatin1String("by"), Qt::CaseInsensitive) == 0)
                    open.last() = opened(depth);
                else
                    open.append(opened(depth));
            }
            previousWord = w;
            continue;
        }
        if (!c.isSpace() && !open.isEmpty() && open.last().depth == depth) {
            // operators and the like belong to the term
            open.last().termEnd = i + 1;
            open.last().any = true;
            open.last().lastWord.clear();
        }
        ++i;
    }
    while (!open.isEmpty())
        endClause();
    if (inserts.isEmpty())
        return sql;
    QString out = sql;
    // Inserting from the back keeps the remaining positions valid. For "ORDER BY a, b" they are 10
    // and 13: the insert at 13 leaves 10 where it was, while the reverse order would shift 13.
    std::sort(inserts.begin(), inserts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &ins : inserts)
        out.insert(ins.first, ins.second);
    return out;
}
} // namespace

// Only the prefix decides. Whatever does not start with one of the two schemes is taken for an
// SQLite file by KindOf.
bool IsPostgres(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || location.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

Kind KindOf(const QString &location)
{
    return IsPostgres(location) ? Kind::Postgres : Kind::Sqlite;
}

TPgAddress ParsePg(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    TPgAddress a;
    if (!url.isValid() || !IsPostgres(location))
        throw TDbError(QStringLiteral("数据库地址无效：%1").arg(Display(location)));
    if (!url.host().isEmpty())
        a.host = url.host();
    a.port = url.port(5432);
    // The path starts with a slash that is no part of the name: "/shop" gives "shop".
    a.database = url.path().mid(1);
    a.user = url.userName();
    a.password = url.password();
    for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        a.parameters << key + QLatin1Char('=') + value;
    if (a.database.isEmpty() || a.user.isEmpty())
        throw TDbError(QStringLiteral("数据库地址缺少数据库名或用户名：%1").arg(Display(location)));
    return a;
}

QString PgLocation(const TPgAddress &a)
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(a.user);
    url.setHost(a.host);
    url.setPort(a.port);
    url.setPath(QLatin1Char('/') + a.database);
    QUrlQuery query;
    // Splits at the first equals sign only, since a value may hold more: "options=-c
    // search_path=zuvo" gives the key "options" and the value "-c search_path=zuvo".
    for (const QString &p : a.parameters)
        query.addQueryItem(p.section(QLatin1Char('='), 0, 0), p.section(QLatin1Char('='), 1));
    if (query.isEmpty())
        return url.toString();
    url.setQuery(query);
    return url.toString(QUrl::EncodeSpaces);   // (an address holds no space: ParsePg reads it strictly)
}

QString Display(const QString &location)
{
    if (!IsPostgres(location))
        return QDir::toNativeSeparators(location);
    QUrl url(location);
    url.setPassword(QString());
    return url.toString();
}

void SetPgPassword(const QString &password)
{
    QMutexLocker lock(&g_passwordMutex);
    g_password = password;
}

QString PgPassword()
{
    QMutexLocker lock(&g_passwordMutex);
    return g_password;
}

namespace {
// Exchanging the name is enough for IFNULL and INSTR, as COALESCE and strpos take the same
// arguments in the same order. "ifnull(a, 0)" becomes "COALESCE(a, 0)"; words inside literals stay
// as they are because forEachWord passes over them.
QString translateForPostgres(const QString &sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    qsizetype copied = 0;
    QString previous;
    forEachWord(sql, [&](const TToken &t) {
        const QString w = wordAt(sql, t);
        QString replacement;
        if (w.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0)
            replacement = QStringLiteral("ILIKE");
        else if (w.compare(QLatin1String("real"), Qt::CaseInsensitive) == 0
                 && previous.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0)
            replacement = QStringLiteral("DOUBLE PRECISION");
        else if (w.compare(QLatin1String("ifnull"), Qt::CaseInsensitive) == 0)
            replacement = QStringLiteral("COALESCE");
        else if (w.compare(QLatin1String("instr"), Qt::CaseInsensitive) == 0)
            replacement = QStringLiteral("strpos");
        // Set before the early return, for replaced and unreplaced words alike, so that REAL is
        // compared with the word directly before it. REAL without AS ahead of it stays.
        previous = w;
        if (replacement.isEmpty())
            return;
        out += QStringView(sql).mid(copied, t.begin - copied);
        out += replacement;
        // Everything before copied is already in out. It stays 0 while nothing is replaced, and
        // then the original text is returned.
        copied = t.end;
    });
    if (copied > 0)
        out += QStringView(sql).mid(copied);
    const QString translated = copied == 0 ? sql : out;
    // A cheap test that spares most work; a name such as order_no passes it too, which costs a
    // scan but changes nothing.
    if (!translated.contains(QLatin1String("order"), Qt::CaseInsensitive))
        return translated;
    return sqliteNullOrder(translated);
}
} // namespace

QString Translate(Kind kind, const QString &sql)
{
    if (kind == Kind::Sqlite)
        return sql;
    // Every statement passes here each time it runs; most are the same few hundred texts.
    thread_local TTextMemo<QString> memo(1 << 19);
    // The result depends on the text alone, which is what makes remembering it sound. A
    // translation that also read a setting would return stale texts from here. One memo per thread
    // needs no lock.
    return memo.Of(sql, translateForPostgres);
}

// An empty result means that the statement does not apply to this kind and is to be skipped, not
// run.
QString SchemaStatement(Kind kind, const QString &ddl)
{
    // A table's storage settings are PostgreSQL's alone (SQLite has none).
    static const QRegularExpression storage(QStringLiteral(R"(^\s*ALTER\s+TABLE\s+\w+\s+SET\s*\()"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (kind == Kind::Sqlite)
        return storage.match(ddl).hasMatch() ? QString() : ddl;
    const QString trimmed = ddl.trimmed();
    if (trimmed.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive))
        return {};
    QString s = ddl;
    static const QRegularExpression identity(QStringLiteral(R"(\bINTEGER\s+PRIMARY\s+KEY\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // BY DEFAULT still lets an INSERT give its own key value, as SQLite does; ALWAYS would reject
    // it.
    s.replace(identity, QStringLiteral("INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    static const QRegularExpression nocase(QStringLiteral(R"(\bTEXT\s+COLLATE\s+NOCASE\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    s.replace(nocase, QStringLiteral("CITEXT"));
    return Translate(kind, s);
}

QStringList SchemaPrologue(Kind kind)
{
    if (kind == Kind::Sqlite)
        return {};
    // Each statement can be run again without failing: one tests for existence, one swallows
    // duplicate_object, one replaces. The cast to numeric inside round picks the built-in version
    // for exact decimals, so the function does not call itself.
    return {
        // Names and codes that SQLite compares without regard to case.
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
        // Byte strings under SQLite's name for them.
        QStringLiteral("DO $$ BEGIN CREATE DOMAIN blob AS bytea; EXCEPTION WHEN duplicate_object THEN NULL; END $$"),
        // SQLite rounds any number to n places; PostgreSQL only exact decimals.
        QStringLiteral("CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision "
                       "LANGUAGE sql IMMUTABLE STRICT AS 'SELECT CAST(round(CAST($1 AS numeric), $2) AS double precision)'"),
    };
}

// With its second argument true, current_setting gives NULL for an unknown setting. A connection
// without zuvo.guarded therefore fails the first test and writes freely, while COALESCE makes an
// unset zuvo.account_writes count as not "on". DELETE returns OLD because NEW is null there, and a
// null from a BEFORE row trigger would silently skip the row.
QStringList SchemaEpilogue(Kind kind)
{
    if (kind == Kind::Sqlite)
        return {};
    // The users and rights tables: on a connection of the application server
    // (zuvo.guarded) only the server's own statements write them.
    QStringList out{QStringLiteral(
        "CREATE OR REPLACE FUNCTION zuvo_account_guard() RETURNS trigger LANGUAGE plpgsql AS $$\n"
        "BEGIN\n"
        "  IF current_setting('zuvo.guarded', true) = 'on'\n"
        "     AND COALESCE(current_setting('zuvo.account_writes', true), '') <> 'on' THEN\n"
        "    RAISE EXCEPTION 'not authorized: the users and rights tables are written by the server only';\n"
        "  END IF;\n"
        "  IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;\n"
        "  RETURN NEW;\n"
        "END $$")};
    for (const char *t : {"wwl_user", "wwl_user1"}) {
        // Unlike the function, a trigger is created without OR REPLACE, so a second run on the
        // same tables fails.
        out << QStringLiteral("CREATE TRIGGER zuvo_account_guard BEFORE INSERT OR UPDATE OR DELETE ON %1 "
                              "FOR EACH ROW EXECUTE FUNCTION zuvo_account_guard()")
                   .arg(QLatin1String(t));
        // TRUNCATE fires no row triggers, so it needs one of its own at statement level; the value
        // the function returns is ignored there.
        out << QStringLiteral("CREATE TRIGGER zuvo_account_guard_truncate BEFORE TRUNCATE ON %1 "
                              "FOR EACH STATEMENT EXECUTE FUNCTION zuvo_account_guard()")
                   .arg(QLatin1String(t));
    }
    return out;
}

// Lower case matches what PostgreSQL made of the names when they were created unquoted: JHBH is
// quoted as "jhbh". A quote within the name is doubled so that it cannot end the name early.
QString Quote(Kind kind, const QString &name)
{
    QString n = kind == Kind::Postgres ? name.toLower() : name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Run the statements in the order given, on one connection. The advisory lock belongs to the
// transaction: taken outside one it would be gone as soon as its statement ended. It holds back
// only those who ask for the same key, so every writer has to come through here.
QStringList BeginWrite(Kind kind)
{
    if (kind == Kind::Sqlite)
        return {QStringLiteral("BEGIN IMMEDIATE")};
    // One lock for every writer of the database, held to the end of the
    // transaction. The writers' serialisation stands on READ COMMITTED (each
    // statement sees what the writer before committed), stated here whatever
    // the database's default: under repeatable read a save after another's
    // would fail as a serialisation failure, or read before that one's write.
    return {QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED"), QStringLiteral("SELECT pg_advisory_xact_lock(7719240)")};
}

QString ColumnSpelling(const QString &column, const QString &statement)
{
    // A name given by AS is the column's own spelling ("t.lldNo as lldNO");
    // otherwise the first spelling of the statement.
    QString found;
    QString alias;
    QString previous;
    forEachWord(statement, [&](const TToken &t) {
        const QStringView w = QStringView(statement).mid(t.begin, t.end - t.begin);
        // For the column "lldno", "t.lldNo AS lldNO" first sets found to lldNo, then alias to
        // lldNO, and the alias is returned. After the first alias later matches are ignored.
        if (alias.isEmpty() && w.size() == column.size() && w.compare(column, Qt::CaseInsensitive) == 0) {
            if (previous.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0)
                alias = w.toString();
            else if (found.isEmpty())
                found = w.toString();
        }
        previous = w.toString();
    });
    if (!alias.isEmpty())
        return alias;
    if (!found.isEmpty())
        return found;
    // Reached when the statement does not spell the column out, as with SELECT *, or has it only
    // in double quotes, which forEachWord passes over.
    return schemaSpellings().value(column.toLower(), column);
}

// The codes are PostgreSQL's for a lock not available, a serialisation failure and a deadlock.
// SQLite's lock wait is recognised by its message instead.
bool IsBusyError(const QString &code, const QString &text)
{
    return code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01")
        || text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive);
}

// Class 08 covers connection failures, and the 57P codes a server shutting down, crashed or not
// yet accepting connections. The messages catch a break that arrives without such a code.
bool IsConnectionLost(const QString &code, const QString &text)
{
    return code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02")
        || code == QLatin1String("57P03")
        || text.contains(QLatin1String("server closed the connection"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("no connection to the server"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("terminating connection"), Qt::CaseInsensitive);
}

// Overlaps with IsBusyError: 55P03 and "database is locked" satisfy both, so a caller that tells
// the two apart depends on which it asks first. 57014 is also what a cancel request produces, not
// only a timeout.
bool IsOverLimit(const QString &code, const QString &text)
{
    return code == QLatin1String("57014") || code == QLatin1String("55P03") || code.startsWith(QLatin1String("53"))
        || text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

} // namespace Dialect
