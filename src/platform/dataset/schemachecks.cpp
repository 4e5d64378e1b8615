#include "platform/dataset/schemachecks.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/schema.h"
#include "platform/shell/typednumber.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace SchemaChecks {

namespace {

const QString kSqlitePrefix = QStringLiteral("zuvo-check:");
const QString kTriggerPrefix = QStringLiteral("zuvo_check_");
const QString kConstraintPrefix = QStringLiteral("zuvo_date_");

bool isDate(TKind k) { return k == TKind::Date || k == TKind::Moment; }

// The checked columns of the schema files, by table, in the files' order.
struct TTable {
    QString name;
    QString firstColumn;   // the first column other than a surrogate id: the row's name in the log
    QList<TColumn> columns;
};

QList<TTable> tablesOf(const QList<TColumn> &columns, const QHash<QString, QString> &firsts)
{
    QList<TTable> out;
    QHash<QString, qsizetype> at;
    for (const TColumn &c : columns) {
        const QString key = c.table.toLower();
        auto it = at.constFind(key);
        if (it == at.constEnd()) {
            it = at.insert(key, out.size());
            out.append(TTable{c.table, firsts.value(key), {}});
        }
        out[*it].columns.append(c);
    }
    return out;
}

QHash<QString, QString> &firstColumns()
{
    static QHash<QString, QString> firsts;
    return firsts;
}

// The names (lower case) of the schema files' columns that are not checked.
QSet<QString> &textColumnNames()
{
    static QSet<QString> names;
    return names;
}

QString schemaText()
{
    QString all;
    for (const QString &file : Schema::Files()) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll()) + QLatin1Char('\n');
    }
    return all;
}

QList<TColumn> parse(const QString &text, QHash<QString, QString> *firsts)
{
    static const QRegularExpression createTable(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression columnLine(QStringLiteral("^\\s*(\\w+)\\s+(\\w+)([^-]*)(?:--(.*))?$"));
    static const QRegularExpression constraintWord(
        QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression primaryKey(QStringLiteral("\\bPRIMARY\\s+KEY\\b"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression mark(QStringLiteral("@(date|moment)\\b"));
    QList<TColumn> out;
    for (const QString &s : Schema::Statements(text)) {
        const QRegularExpressionMatch m = createTable.match(s);
        if (!m.hasMatch())
            continue;
        const QString table = m.captured(1);
        for (const QString &line : m.captured(2).split(QLatin1Char('\n'))) {
            const QRegularExpressionMatch c = columnLine.match(line);
            if (!c.hasMatch() || constraintWord.match(c.captured(1)).hasMatch())
                continue;
            const QString column = c.captured(1);
            const QString type = c.captured(2).toUpper();
            if (firsts && column.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0
                && !firsts->contains(table.toLower()))
                firsts->insert(table.toLower(), column);
            std::optional<TKind> kind;
            if (type.contains(QLatin1String("INT"))) {
                if (!primaryKey.match(c.captured(3)).hasMatch())   // the row's own number
                    kind = TKind::Integer;
            } else if (type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("REAL"))
                       || type.contains(QLatin1String("DEC")) || type.contains(QLatin1String("FLOA"))
                       || type.contains(QLatin1String("DOUB"))) {
                kind = TKind::Number;
            } else if (type == QLatin1String("TEXT")) {
                const QRegularExpressionMatch k = mark.match(c.captured(4));
                if (k.hasMatch())
                    kind = k.captured(1) == QLatin1String("date") ? TKind::Date : TKind::Moment;
            }
            if (kind)
                out.append(TColumn{table, column, *kind});
            else if (firsts && column.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
                textColumnNames().insert(column.toLower());
        }
    }
    return out;
}

// SQLite: whether the value v is no date the column takes: true, or false
// or NULL for a date, a moment, '' and NULL. A value that is not a text is
// never the text date() and datetime() give back.
QString sqliteNoDate(const QString &v)
{
    return QStringLiteral("(%1 <> '' AND date(%1, '+0 days') IS NOT %1 AND datetime(%1, '+0 days') IS NOT %1)").arg(v);
}

QString sqliteBad(const TColumn &c, const QString &row)
{
    const QString v = row + QLatin1Char('.') + c.column;
    return isDate(c.kind) ? sqliteNoDate(v) : QStringLiteral("typeof(%1) = 'text'").arg(v);
}

QString raised(const TColumn &c)
{
    // Names from the schema files only: no quote can stand in them.
    return QStringLiteral("%1%2:%3.%4")
        .arg(kSqlitePrefix, isDate(c.kind) ? QStringLiteral("date") : QStringLiteral("number"), c.table, c.column);
}

// A table's two triggers, each one statement with one CASE: every opening of
// the file reads the triggers again, and a short text is read sooner; a good
// row's check is the one expression either way.
QStringList sqliteTriggers(const TTable &t)
{
    QStringList ins, upd, names;
    for (const TColumn &c : t.columns) {
        const QString bad = sqliteBad(c, QStringLiteral("NEW"));
        ins << QStringLiteral("    WHEN %1 THEN RAISE(ABORT, '%2')").arg(bad, raised(c));
        upd << QStringLiteral("    WHEN NEW.%1 IS NOT OLD.%1 AND %2 THEN RAISE(ABORT, '%3')").arg(c.column, bad, raised(c));
        names << c.column;
    }
    return {QStringLiteral("CREATE TRIGGER %1ins_%2 BEFORE INSERT ON %2\nBEGIN\n  SELECT CASE\n%3\n  END;\nEND")
                .arg(kTriggerPrefix, t.name, ins.join(QLatin1Char('\n'))),
            QStringLiteral("CREATE TRIGGER %1upd_%2 BEFORE UPDATE OF %3 ON %2\nBEGIN\n  SELECT CASE\n%4\n  END;\nEND")
                .arg(kTriggerPrefix, t.name, names.join(QStringLiteral(", ")), upd.join(QLatin1Char('\n')))};
}

QString constraintName(const TColumn &c)
{
    return (kConstraintPrefix + c.table + QLatin1Char('_') + c.column).toLower();
}

// PostgreSQL: whether a text is a date or a moment of the stored forms, or
// nothing (NULL, ''). Cases in order, so that no cast sees a text it cannot read.
// In PL/pgSQL, which the server compiles once a session: a function in SQL is
// inlined into each check, its text parsed anew by every statement that
// writes a checked column (about a quarter of a millisecond a column, several
// times the work of a one-row insert).
const QString kPgLanguage = QStringLiteral("plpgsql");
const QString kPgFunction = QStringLiteral(
    "CREATE OR REPLACE FUNCTION zuvo_is_moment(v text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$\n"
    "BEGIN\n"
    "  RETURN CASE\n"
    "    WHEN v IS NULL OR v = '' THEN true\n"
    "    WHEN v !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN false\n"
    "    WHEN substr(v, 1, 4)::int < 1 OR substr(v, 6, 2)::int NOT BETWEEN 1 AND 12 THEN false\n"
    "    WHEN substr(v, 9, 2)::int NOT BETWEEN 1 AND extract(day FROM make_date(substr(v, 1, 4)::int,\n"
    "         substr(v, 6, 2)::int, 1) + interval '1 month' - interval '1 day')::int THEN false\n"
    "    WHEN length(v) = 10 THEN true\n"
    "    ELSE substr(v, 12, 2)::int <= 23 AND substr(v, 15, 2)::int <= 59 AND substr(v, 18, 2)::int <= 59\n"
    "  END;\n"
    "END $$");

QString pgConstraint(const TColumn &c)
{
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 CHECK (zuvo_is_moment(%3)) NOT VALID")
        .arg(c.table, constraintName(c), c.column);
}

QSet<QString> pgConstraintsThere(TADOConnection &conn)
{
    QSet<QString> out;
    TSqlRows q = conn.Query(QStringLiteral("SELECT c.conname FROM pg_constraint c JOIN pg_namespace n ON n.oid = c.connamespace "
                                           "WHERE n.nspname = current_schema() AND c.conname LIKE 'zuvo\\_date\\_%'"));
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

QStringList sqliteTriggersThere(TADOConnection &conn)
{
    QStringList out;
    TSqlRows q = conn.Query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' "
                                           "AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\' ORDER BY name"));
    while (q.next())
        out << q.value(0).toString() + QLatin1Char('\n') + q.value(1).toString();
    return out;
}

QStringList sqliteTriggersMade()
{
    QStringList out;
    for (const TTable &t : tablesOf(Columns(), firstColumns())) {
        const QStringList made = sqliteTriggers(t);
        out << kTriggerPrefix + QStringLiteral("ins_") + t.name + QLatin1Char('\n') + made[0];
        out << kTriggerPrefix + QStringLiteral("upd_") + t.name + QLatin1Char('\n') + made[1];
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A value the checks would refuse, as the log tells it.
struct TKept {
    QString table, column, row;
    QVariant value;
    TKind kind;
};

void logKept(TADOConnection &conn, const QList<TKept> &kept)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const TKept &k : kept) {
        const QString caption = FieldCaptions::Of(k.table, k.column);
        const QString what = isDate(k.kind) ? QStringLiteral("不是有效的日期") : QStringLiteral("不是有效的数字");
        const QString jl = QStringLiteral("%1（%2.%3）保存的“%4”%5，原样保留，请在窗口中改正")
                               .arg(caption.isEmpty() ? k.column : caption, k.table, k.column,
                                    k.value.toString().left(100), what);
        conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl, jhbh) "
                                    "VALUES ('', '', :w, :t1, :t2, :jl, :no)"),
                     {{QStringLiteral("w"), LogWindow},
                      {QStringLiteral("t1"), now},
                      {QStringLiteral("t2"), now},
                      {QStringLiteral("jl"), jl},
                      {QStringLiteral("no"), k.table + QLatin1Char(':') + k.row}});
    }
}

// The texts of one table's number columns and its bad dates (SQLite).
struct TFound {
    struct TRewrite {
        QString table, column;
        qint64 rowid;
        QVariant number;   // null: the text reads as nothing
    };
    QList<TRewrite> rewrites;
    QList<TKept> kept;
};

TFound findBadValues(TADOConnection &conn)
{
    TFound found;
    const QSet<QString> there = [&] {
        QSet<QString> names;
        TSqlRows q = conn.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
        while (q.next())
            names.insert(q.value(0).toString().toLower());
        return names;
    }();
    for (const TTable &t : tablesOf(Columns(), firstColumns())) {
        if (!there.contains(t.name.toLower()))
            continue;
        QStringList bad;
        for (const TColumn &c : t.columns)
            bad << sqliteBad(c, t.name);
        const QString first = t.firstColumn.isEmpty() ? QStringLiteral("rowid") : t.firstColumn;
        // Each column's value and whether the checks would refuse it, as SQLite itself reads it.
        QStringList cols;
        for (const TColumn &c : t.columns)
            cols << c.column << sqliteBad(c, t.name);
        TSqlRows q = conn.Query(QStringLiteral("SELECT rowid, %1, %2 FROM %3 WHERE %4")
                                    .arg(first, cols.join(QStringLiteral(", ")), t.name, bad.join(QStringLiteral(" OR "))));
        while (q.next()) {
            const qint64 rowid = q.value(0).toLongLong();
            const QString name = q.value(1).toString();
            for (int i = 0; i < t.columns.size(); ++i) {
                const TColumn &c = t.columns[i];
                const QVariant v = q.value(2 + 2 * i);
                if (q.value(3 + 2 * i).toInt() == 0)
                    continue;
                if (isDate(c.kind)) {
                    found.kept << TKept{t.name, c.column, name, v, c.kind};
                    continue;
                }
                if (v.typeId() != QMetaType::QString)
                    continue;
                double n = 0;
                switch (TypedNumber::Read(v.toString(), n)) {
                case TypedNumber::TRead::Empty:
                    found.rewrites << TFound::TRewrite{t.name, c.column, rowid, QVariant()};
                    break;
                case TypedNumber::TRead::Number:
                    if (LineRules::Storable(n) && (c.kind != TKind::Integer || n == std::floor(n))) {
                        found.rewrites << TFound::TRewrite{t.name, c.column, rowid, n};
                        break;
                    }
                    [[fallthrough]];
                case TypedNumber::TRead::NotANumber:
                    found.kept << TKept{t.name, c.column, name, v, c.kind};
                    break;
                }
            }
        }
    }
    return found;
}

// A copy of the SQLite file beside it, before its rows are rewritten.
QString copySqlite(TADOConnection &conn, const QString &file)
{
    const QFileInfo info(file);
    const QString copy = info.absoluteDir().filePath(
        info.completeBaseName() + QStringLiteral("-before-checks-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('.')
        + (info.suffix().isEmpty() ? QStringLiteral("db") : info.suffix()));
    QFile::remove(copy);
    conn.Execute(QStringLiteral("VACUUM INTO :copy"), {{QStringLiteral("copy"), copy}});
    return copy;
}

} // namespace

QList<TColumn> ColumnsOf(const QString &schemaText)
{
    return parse(schemaText, nullptr);
}

const QList<TColumn> &Columns()
{
    static const QList<TColumn> columns = parse(schemaText(), &firstColumns());
    return columns;
}

std::optional<TKind> KindOf(const QString &table, const QString &column)
{
    static const QHash<QString, TKind> kinds = [] {
        QHash<QString, TKind> out;
        for (const TColumn &c : Columns())
            out.insert(c.table.toLower() + QLatin1Char('.') + c.column.toLower(), c.kind);
        return out;
    }();
    const auto it = kinds.constFind(table.toLower() + QLatin1Char('.') + column.toLower());
    if (it == kinds.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<TKind> KindOfField(const QString &column)
{
    // nullopt stands for tables that differ; a name no table holds is absent.
    static const QHash<QString, std::optional<TKind>> kinds = [] {
        QHash<QString, std::optional<TKind>> out;
        auto group = [](TKind k) { return isDate(k) ? TKind::Moment : TKind::Number; };
        for (const TColumn &c : Columns()) {
            const QString name = c.column.toLower();
            const auto it = out.constFind(name);
            if (it == out.constEnd())
                out.insert(name, c.kind);
            else if (*it && group(**it) != group(c.kind))
                out[name] = std::nullopt;
            else if (*it && *it != c.kind)
                out[name] = group(c.kind);   // a day here, a moment there: either form
        }
        // A name that is a text column in any table is no number or date by its name.
        for (const QString &name : textColumnNames())
            if (out.contains(name))
                out[name] = std::nullopt;
        return out;
    }();
    return kinds.value(column.toLower(), std::nullopt);
}

bool Holds(TKind kind, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    const int type = value.typeId();
    if (isDate(kind)) {
        if (type == QMetaType::QDate || type == QMetaType::QDateTime)
            return true;
        if (type != QMetaType::QString)
            return false;
        const QString t = value.toString();
        if (t.isEmpty())
            return true;
        if (t.size() == 10)
            return QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid();
        return t.size() == 19 && t.at(10) == QLatin1Char(' ')
            && QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd")).isValid()
            && QTime::fromString(t.mid(11), QStringLiteral("HH:mm:ss")).isValid();
    }
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return type != QMetaType::Bool;
    double n = 0;
    return TypedNumber::Read(value.toString(), n) != TypedNumber::TRead::NotANumber;
}

QString StoredMark(TKind kind, const QVariant &value)
{
    if (Holds(kind, value))
        return {};
    return QStringLiteral("保存的“%1”%2，请改正。")
        .arg(value.toString().left(100),
             isDate(kind) ? QStringLiteral("不是有效的日期") : QStringLiteral("不是有效的数字"));
}

QStringList Statements(bool sqlite)
{
    QStringList out;
    if (sqlite) {
        for (const TTable &t : tablesOf(Columns(), firstColumns()))
            out << sqliteTriggers(t);
        return out;
    }
    out << kPgFunction;
    for (const TColumn &c : Columns()) {
        if (isDate(c.kind))
            out << pgConstraint(c);
    }
    return out;
}

bool Present(TADOConnection &conn)
{
    if (conn.IsSqlite())
        return sqliteTriggersThere(conn) == sqliteTriggersMade();
    const QSet<QString> there = pgConstraintsThere(conn);
    for (const TColumn &c : Columns()) {
        if (isDate(c.kind) && !there.contains(constraintName(c)))
            return false;
    }
    // The function in its present language (an earlier one, in SQL, is replaced at the start).
    return conn.Scalar(QStringLiteral("SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                      "JOIN pg_language l ON l.oid = p.prolang "
                                      "WHERE n.nspname = current_schema() AND p.proname = 'zuvo_is_moment' "
                                      "AND l.lanname = :lang"),
                       {{QStringLiteral("lang"), kPgLanguage}})
               .toInt()
        > 0;
}

TInstalled Install(TADOConnection &conn, const QString &sqliteFile)
{
    TInstalled done;
    if (!conn.IsSqlite()) {
        // A number column refuses a text by its type: none can hold one. Old
        // rows' dates stay as they are (NOT VALID); those that are no date are logged.
        const QSet<QString> there = pgConstraintsThere(conn);
        TTransaction trans(conn);
        conn.Execute(kPgFunction);
        QList<TKept> kept;
        for (const TColumn &c : Columns()) {
            if (!isDate(c.kind) || there.contains(constraintName(c)))
                continue;
            const QString first = firstColumns().value(c.table.toLower(), c.column);
            TSqlRows q = conn.Query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE NOT zuvo_is_moment(%2)")
                                        .arg(first, c.column, c.table));
            while (q.next())
                kept << TKept{c.table, c.column, q.value(0).toString(), q.value(1), c.kind};
            conn.Execute(pgConstraint(c));
        }
        logKept(conn, kept);
        trans.Commit();
        done.kept = int(kept.size());
        return done;
    }
    // Looked at first without the write lock: the copy is made only when rows will change.
    if (!findBadValues(conn).rewrites.isEmpty() && !sqliteFile.isEmpty())
        done.copy = copySqlite(conn, sqliteFile);
    TTransaction trans(conn);
    const TFound found = findBadValues(conn);
    if (!found.rewrites.isEmpty() && done.copy.isEmpty())
        throw TDbError(QStringLiteral("改写数据之前无法复制数据库文件"));
    for (const TFound::TRewrite &r : found.rewrites)
        conn.Execute(QStringLiteral("UPDATE %1 SET %2 = :v WHERE rowid = :r").arg(r.table, r.column),
                     {{QStringLiteral("v"), r.number}, {QStringLiteral("r"), r.rowid}});
    logKept(conn, found.kept);
    for (const QString &old : sqliteTriggersThere(conn))
        conn.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + old.section(QLatin1Char('\n'), 0, 0));
    for (const QString &s : Statements(true))
        conn.Execute(s);
    trans.Commit();
    done.rewritten = int(found.rewrites.size());
    done.kept = int(found.kept.size());
    return done;
}

QString Refusal(const QString &errorText, const QString &code)
{
    static const QRegularExpression sqlite(QStringLiteral("zuvo-check:(number|date):(\\w+)\\.(\\w+)"));
    static const QRegularExpression pgDate(QStringLiteral("\"(zuvo_date_\\w+)\""));
    static const QRegularExpression pgNumber(
        QStringLiteral("invalid input syntax for type (?:numeric|integer|bigint|smallint|double precision|real)"
                       ":\\s*\"([^\"\\n]*)\""));
    auto numberSaid = [](const QString &caption) { return TypedNumber::BoxRefusal(caption); };
    auto dateSaid = [](const QString &caption) { return caption + QStringLiteral(" 不是有效的日期，请重新输入。"); };
    auto captionOf = [](const QString &table, const QString &column) {
        const QString c = FieldCaptions::Of(table, column);
        return c.isEmpty() ? QStringLiteral("数据表 %1 的 %2").arg(table, column) : c;
    };
    if (const QRegularExpressionMatch m = sqlite.match(errorText); m.hasMatch()) {
        const QString caption = captionOf(m.captured(2), m.captured(3));
        return m.captured(1) == QLatin1String("date") ? dateSaid(caption) : numberSaid(caption);
    }
    // PostgreSQL's words (its SQLSTATE, when the error kept it: 23514, 22P02).
    if (code.isEmpty() || code == QLatin1String("23514")) {
        if (const QRegularExpressionMatch m = pgDate.match(errorText); m.hasMatch()) {
            for (const TColumn &c : Columns()) {
                if (isDate(c.kind) && constraintName(c) == m.captured(1))
                    return dateSaid(captionOf(c.table, c.column));
            }
        }
    }
    if (code.isEmpty() || code == QLatin1String("22P02")) {
        // The column is not in PostgreSQL's words; the value is the clerk's own.
        if (const QRegularExpressionMatch m = pgNumber.match(errorText); m.hasMatch())
            return numberSaid(QStringLiteral("“%1”").arg(m.captured(1).left(40)));
    }
    return {};
}

} // namespace SchemaChecks
