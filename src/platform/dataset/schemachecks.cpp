#include "platform/dataset/schemachecks.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/fieldcaptions.h"
#include "platform/dataset/linerules.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemamodel.h"
#include "platform/dataset/upgradewaits.h"
#include "platform/shell/typeddate.h"
#include "platform/shell/typednumber.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace SchemaChecks {

namespace {

const QString kSqlitePrefix = QStringLiteral("zuvo-check:");
const QString kTriggerPrefix = QStringLiteral("zuvo_check_");
// The NOT VALID constraints of PostgreSQL's date checks of an earlier form
// (they tested a whole row at every update); dropped when the triggers come.
const QString kConstraintPrefix = QStringLiteral("zuvo_date_");

bool isDate(TKind k) { return k == TKind::Date || k == TKind::Moment; }

// The checked columns of a schema, by table, in the files' order.
struct TTable {
    QString name;
    QString firstColumn;   // the first column other than a surrogate id: the row's name in the log
    QString rowNumber;     // its INTEGER PRIMARY KEY, when it has one: the row's own number
    QList<TColumn> columns;
};

// The check a column of the schema takes; none for a column unchecked.
std::optional<TKind> kindOf(const SchemaModel::TColumn &c)
{
    const QString &type = c.type;
    if (type.contains(QLatin1String("INT")))
        return c.primaryKey ? std::nullopt : std::optional<TKind>(TKind::Integer);   // the row's own number
    if (type.contains(QLatin1String("NUM")) || type.contains(QLatin1String("REAL")) || type.contains(QLatin1String("DEC"))
        || type.contains(QLatin1String("FLOA")) || type.contains(QLatin1String("DOUB")))
        return TKind::Number;
    if (type == QLatin1String("TEXT") && c.mark == SchemaModel::TMark::Date)
        return TKind::Date;
    if (type == QLatin1String("TEXT") && c.mark == SchemaModel::TMark::Moment)
        return TKind::Moment;
    return std::nullopt;
}

QList<TTable> tablesOf(const SchemaModel::TModel &model)
{
    QList<TTable> out;
    for (const SchemaModel::TTable &table : model.tables) {
        TTable t{table.name, table.NamingColumn(), table.RowNumberColumn(), {}};
        for (const SchemaModel::TColumn &c : table.columns)
            if (const std::optional<TKind> kind = kindOf(c))
                t.columns.append(TColumn{table.name, c.name, *kind});
        if (!t.columns.isEmpty())
            out.append(t);
    }
    return out;
}

// The checked tables of the schema files compiled into the program.
const QList<TTable> &checkedTables()
{
    static const QList<TTable> tables = tablesOf(SchemaModel::Current());
    return tables;
}

// The schema files' text columns: the names (lower case) of the columns
// that are not checked; the memo columns ("table.column", lower case); and
// by a column's name (lower case) how many tables hold it as a text, and as
// a memo.
struct TTexts {
    QSet<QString> unchecked;
    QSet<QString> memos;
    QHash<QString, std::pair<int, int>> byName;
};

const TTexts &texts()
{
    static const TTexts t = [] {
        TTexts out;
        for (const SchemaModel::TTable &table : SchemaModel::Current().tables) {
            for (const SchemaModel::TColumn &c : table.columns) {
                const QString name = c.name.toLower();
                if (kindOf(c))
                    continue;
                if (name != QLatin1String("id"))
                    out.unchecked.insert(name);
                if (c.type != QLatin1String("TEXT"))
                    continue;
                const bool memo = c.mark == SchemaModel::TMark::Memo;
                if (memo)
                    out.memos.insert(table.name.toLower() + QLatin1Char('.') + name);
                auto &[all, memos] = out.byName[name];
                ++all;
                memos += memo ? 1 : 0;
            }
        }
        return out;
    }();
    return t;
}

// SQLite: whether the value v is no date the column takes: true, or false
// or NULL for a date, a moment, '' and NULL. A value that is not a text is
// never the text date() and datetime() give back; a day before 0001-01-01
// (year 0000, which date() takes) is no date of the program's reader.
QString sqliteNoDate(const QString &v)
{
    return QStringLiteral("(%1 <> '' AND (%1 < '0001-01-01' OR (date(%1, '+0 days') IS NOT %1 "
                          "AND datetime(%1, '+0 days') IS NOT %1)))")
        .arg(v);
}

// SQLite: whether the value v is no number: a text (one that reads as no
// number stays a text in a number column), a byte string, or an infinity
// (SQLite keeps no NaN: it stores NULL for one).
QString sqliteNoNumber(const QString &v)
{
    return QStringLiteral("(typeof(%1) IN ('text', 'blob') OR %1 IN (9e999, -9e999))").arg(v);
}

QString sqliteBad(const TColumn &c, const QString &row)
{
    const QString v = row + QLatin1Char('.') + c.column;
    return isDate(c.kind) ? sqliteNoDate(v) : sqliteNoNumber(v);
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
const QString kPgMomentBody = QStringLiteral(
    "\n"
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
    "END ");
const QString kPgFunction = QStringLiteral(
    "CREATE OR REPLACE FUNCTION zuvo_is_moment(v text) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS $$%1$$")
    .arg(kPgMomentBody);

// The columns PostgreSQL's triggers check: the dates, and the numbers of a
// NUMERIC column, which takes NaN and ±Infinity (an integer column holds
// neither, and no column of a number type takes a text or a byte string).
QList<TColumn> pgChecked(const TTable &t)
{
    QList<TColumn> out;
    for (const TColumn &c : t.columns)
        if (c.kind != TKind::Integer)
            out << c;
    return out;
}

// PostgreSQL: the test of a value of NEW (or of a table's row) that the check refuses:
// a number that is NaN, an infinity or past what a double holds (all a
// NUMERIC takes that the program cannot read as a finite number), a text that is
// no date.
QString pgBad(const TColumn &c, const QString &row)
{
    const QString v = row.isEmpty() ? c.column.toLower() : row + QLatin1Char('.') + c.column.toLower();
    return isDate(c.kind) ? QStringLiteral("NOT zuvo_is_moment(%1)").arg(v)
                          : QStringLiteral("NOT (%1 > -1e308 AND %1 < 1e308)").arg(v);
}

QString pgFunctionName(const TTable &t)
{
    return (kTriggerPrefix + t.name).toLower();
}

// The body of a table's check, as PostgreSQL keeps it (pg_proc.prosrc). A
// good row costs one expression: the column at fault is looked for only
// when it is false. An update checks only the values that change, so a row
// holding an old bad value is saved on its other columns.
QString pgBody(const TTable &t)
{
    QStringList insAny, updAny, ins, upd;
    for (const TColumn &c : pgChecked(t)) {
        const QString bad = pgBad(c, QStringLiteral("NEW"));
        const QString changed = QStringLiteral("NEW.%1 IS DISTINCT FROM OLD.%1").arg(c.column.toLower());
        const QString raise = QStringLiteral("RAISE EXCEPTION '%1' USING ERRCODE = '23514'; END IF;").arg(raised(c));
        insAny << bad;
        updAny << QStringLiteral("(%1 AND %2)").arg(changed, bad);
        ins << QStringLiteral("      IF %1 THEN %2").arg(bad, raise);
        upd << QStringLiteral("      IF %1 AND %2 THEN %3").arg(changed, bad, raise);
    }
    return QStringLiteral("\nBEGIN\n"
                          "  IF TG_OP = 'INSERT' THEN\n"
                          "    IF %1 THEN\n%2\n    END IF;\n"
                          "  ELSIF %3 THEN\n%4\n  END IF;\n"
                          "  RETURN NEW;\n"
                          "END ")
        .arg(insAny.join(QStringLiteral(" OR ")), ins.join(QLatin1Char('\n')), updAny.join(QStringLiteral(" OR ")),
             upd.join(QLatin1Char('\n')));
}

// A table's check on PostgreSQL: its function, and its trigger made anew
// (the columns an update names may have changed with the schema files).
QStringList pgTrigger(const TTable &t)
{
    QStringList columns;
    for (const TColumn &c : pgChecked(t))
        columns << c.column.toLower();
    const QString name = pgFunctionName(t);
    return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$%2$$")
                .arg(name, pgBody(t)),
            QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, t.name),
            QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                .arg(name, columns.join(QStringLiteral(", ")), t.name)};
}

// The tables PostgreSQL checks, with their functions' bodies (by function name).
QHash<QString, std::pair<TTable, QString>> pgMade()
{
    QHash<QString, std::pair<TTable, QString>> out;
    for (const TTable &t : checkedTables())
        if (!pgChecked(t).isEmpty())
            out.insert(pgFunctionName(t), {t, pgBody(t)});
    return out;
}

// What PostgreSQL's catalog holds of the checks: the functions' bodies, the
// triggers (function name → table), and the constraints of the earlier form.
struct TPgThere {
    QHash<QString, QString> functions;   // name → body
    QString momentLanguage;
    QHash<QString, QString> triggers;    // name → table (lower case)
    QStringList constraints;             // "table\nconstraint"
};

TPgThere pgThere(TADOConnection &conn)
{
    TPgThere there;
    // One round: the start asks at every opening whether anything is to be done.
    TSqlRows q = conn.Query(QStringLiteral(
        "SELECT 'f', p.proname, p.prosrc, l.lanname FROM pg_proc p "
        "JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_language l ON l.oid = p.prolang "
        "WHERE n.nspname = current_schema() AND (p.proname = 'zuvo_is_moment' OR p.proname LIKE 'zuvo\\_check\\_%') "
        "UNION ALL SELECT 't', t.tgname, c.relname, '' FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND NOT t.tgisinternal AND t.tgenabled <> 'D' "
        "AND t.tgname LIKE 'zuvo\\_check\\_%' "
        "UNION ALL SELECT 'c', k.conname, c.relname, '' FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid "
        "JOIN pg_namespace n ON n.oid = k.connamespace "
        "WHERE n.nspname = current_schema() AND k.conname LIKE 'zuvo\\_date\\_%'"));
    while (q.next()) {
        const QString what = q.value(0).toString(), name = q.value(1).toString();
        if (what == QLatin1String("f") && name == QLatin1String("zuvo_is_moment")) {
            there.momentLanguage = q.value(3).toString();
            there.functions.insert(name, q.value(2).toString());
        } else if (what == QLatin1String("f")) {
            there.functions.insert(name, q.value(2).toString());
        } else if (what == QLatin1String("t")) {
            there.triggers.insert(name, q.value(2).toString().toLower());
        } else {
            there.constraints << q.value(2).toString() + QLatin1Char('\n') + name;
        }
    }
    return there;
}

bool pgPresent(const TPgThere &there)
{
    if (!there.constraints.isEmpty() || there.momentLanguage != kPgLanguage
        || there.functions.value(QStringLiteral("zuvo_is_moment")) != kPgMomentBody)
        return false;
    const auto made = pgMade();
    if (there.triggers.size() != made.size() || there.functions.size() != made.size() + 1)
        return false;
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        if (there.triggers.value(it.key()) != it->first.name.toLower() || there.functions.value(it.key()) != it->second)
            return false;
    }
    return true;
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
    for (const TTable &t : checkedTables()) {
        const QStringList made = sqliteTriggers(t);
        out << kTriggerPrefix + QStringLiteral("ins_") + t.name + QLatin1Char('\n') + made[0];
        out << kTriggerPrefix + QStringLiteral("upd_") + t.name + QLatin1Char('\n') + made[1];
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A kept value as the log and a window's mark show it: a byte string as
// its bytes in hexadecimal, a number that is no finite one by its name.
QString shownKept(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().left(50).toHex());
    if (value.typeId() == QMetaType::Double) {
        const double d = value.value<double>();
        if (std::isnan(d))
            return QStringLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    }
    return value.toString().left(100);
}

// A value the checks would refuse, as the log tells it.
struct TKept {
    QString table, column, row;
    QVariant value;
    TKind kind;
};

// Each value the checks would refuse, kept, is written to the log once:
// checks made anew in a later form find the same values again.
int logKept(TADOConnection &conn, const QList<TKept> &kept)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    int written = 0;
    for (const TKept &k : kept) {
        const QString caption = FieldCaptions::Of(k.table, k.column);
        const QString what = isDate(k.kind) ? QStringLiteral("不是有效的日期") : QStringLiteral("不是有效的数字");
        const QString jl = QStringLiteral("%1（%2.%3）保存的“%4”%5，原样保留，请在窗口中改正")
                               .arg(caption.isEmpty() ? k.column : caption, k.table, k.column, shownKept(k.value), what);
        const QVariantMap values{{QStringLiteral("w"), LogWindow},
                                 {QStringLiteral("jl"), jl},
                                 {QStringLiteral("no"), k.table + QLatin1Char(':') + k.row}};
        if (conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_xtrj_log WHERE caidan = :w AND jhbh = :no AND jl = :jl"),
                        values)
                .toInt()
            > 0)
            continue;
        QVariantMap row = values;
        row.insert(QStringLiteral("t1"), now);
        row.insert(QStringLiteral("t2"), now);
        conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl, jhbh) "
                                    "VALUES ('', '', :w, :t1, :t2, :jl, :no)"),
                     row);
        ++written;
    }
    return written;
}

// The texts of one table's number columns and its bad dates (SQLite).
struct TFound {
    struct TRewrite {
        QString table, column;
        qint64 rowid;
        QString row;        // the row by its naming column, as the log names it
        QString key;        // what finds the row again ("id = 17", "bm = HP0001")
        QVariant original;  // the text as it was stored
        QVariant number;    // null: the text reads as nothing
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
    for (const TTable &t : checkedTables()) {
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
            // The row's own number finds it again; else its name (a header's number, a code).
            const QString key = t.rowNumber.isEmpty() ? QStringLiteral("%1 = %2").arg(first, name)
                                                      : QStringLiteral("%1 = %2").arg(t.rowNumber).arg(rowid);
            for (int i = 0; i < t.columns.size(); ++i) {
                const TColumn &c = t.columns[i];
                const QVariant v = q.value(2 + 2 * i);
                if (q.value(3 + 2 * i).toInt() == 0)
                    continue;
                if (isDate(c.kind)) {
                    found.kept << TKept{t.name, c.column, name, v, c.kind};
                    continue;
                }
                if (v.typeId() != QMetaType::QString) {
                    found.kept << TKept{t.name, c.column, name, v, c.kind};   // a byte string, an infinity
                    continue;
                }
                double n = 0;
                switch (TypedNumber::Read(v.toString(), n)) {
                case TypedNumber::TRead::Empty:
                    found.rewrites << TFound::TRewrite{t.name, c.column, rowid, name, key, v, QVariant()};
                    break;
                case TypedNumber::TRead::Number:
                    if (LineRules::Storable(n) && (c.kind != TKind::Integer || n == std::floor(n))) {
                        found.rewrites << TFound::TRewrite{t.name, c.column, rowid, name, key, v, n};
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

// Each text rewritten as the number it reads as is written to the log
// (under the upgrade's own window: no value is left there to mend) with the
// text as it was and what finds its row again: what the upgrade rewrites
// can be put back from the database itself.
void logRewritten(TADOConnection &conn, const QList<TFound::TRewrite> &rewrites)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const TFound::TRewrite &r : rewrites) {
        const QString caption = FieldCaptions::Of(r.table, r.column);
        const QString to = r.number.isNull() ? QStringLiteral("改为空值")
                                             : QStringLiteral("改写为数字 %1").arg(r.number.toString());
        const QString jl = QStringLiteral("%1（%2.%3，%4）保存的“%5”已%6")
                               .arg(caption.isEmpty() ? r.column : caption, r.table, r.column, r.key,
                                    shownKept(r.original), to);
        conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl, jhbh) "
                                    "VALUES ('', '', :w, :t, :t, :jl, :no)"),
                     {{QStringLiteral("w"), Schema::LogWindow},
                      {QStringLiteral("t"), now},
                      {QStringLiteral("jl"), jl},
                      {QStringLiteral("no"), r.table + QLatin1Char(':') + r.row}});
    }
}

} // namespace

QList<TColumn> ColumnsOf(const SchemaModel::TModel &model)
{
    QList<TColumn> out;
    for (const TTable &t : tablesOf(model))
        out << t.columns;
    return out;
}

const QList<TColumn> &Columns()
{
    static const QList<TColumn> columns = [] {
        QList<TColumn> out;
        for (const TTable &t : checkedTables())
            out << t.columns;
        return out;
    }();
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
        auto group = [](TKind k) { return isDate(k) ? TKind::Date : TKind::Number; };
        for (const TColumn &c : Columns()) {
            const QString name = c.column.toLower();
            const auto it = out.constFind(name);
            if (it == out.constEnd())
                out.insert(name, c.kind);
            else if (*it && group(**it) != group(c.kind))
                out[name] = std::nullopt;
            else if (*it && *it != c.kind)
                out[name] = TKind::Date;   // a day here, a moment there: the day of either
        }
        // A name that is a text column in any table is no number or date by its name.
        for (const QString &name : texts().unchecked)
            if (out.contains(name))
                out[name] = std::nullopt;
        return out;
    }();
    return kinds.value(column.toLower(), std::nullopt);
}

bool IsMemo(const QString &table, const QString &column)
{
    if (table.isEmpty()) {
        const auto [all, memos] = texts().byName.value(column.toLower());
        return all > 0 && memos == all;
    }
    return texts().memos.contains(table.toLower() + QLatin1Char('.') + column.toLower());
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
        return value.toString().isEmpty() || TypedDate::OfStored(value).isValid();
    }
    // A byte string and a number that is not finite (NaN, an infinity: older
    // rows, or a connection that is not the program's) are no numbers.
    if (type == QMetaType::QByteArray || type == QMetaType::Bool)
        return false;
    double n = 0;
    return TypedNumber::Read(value, n) != TypedNumber::TRead::NotANumber;
}

QString StoredMark(TKind kind, const QVariant &value)
{
    if (Holds(kind, value))
        return {};
    return QStringLiteral("保存的“%1”%2，请改正。")
        .arg(shownKept(value),
             isDate(kind) ? QStringLiteral("不是有效的日期") : QStringLiteral("不是有效的数字"));
}

QStringList Statements(bool sqlite)
{
    QStringList out;
    if (sqlite) {
        for (const TTable &t : checkedTables())
            out << sqliteTriggers(t);
        return out;
    }
    out << kPgFunction;
    for (const TTable &t : checkedTables())
        if (!pgChecked(t).isEmpty())
            out << pgTrigger(t);
    return out;
}

namespace {
const TTable *checkedTable(const QString &table)
{
    for (const TTable &t : checkedTables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}
} // namespace

QStringList AsideStatements(const QString &table, bool sqlite)
{
    const TTable *t = checkedTable(table);
    if (!t)
        return {};
    if (sqlite)
        return {QStringLiteral("DROP TRIGGER IF EXISTS %1ins_%2").arg(kTriggerPrefix, t->name),
                QStringLiteral("DROP TRIGGER IF EXISTS %1upd_%2").arg(kTriggerPrefix, t->name)};
    if (pgChecked(*t).isEmpty())
        return {};
    return {QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(pgFunctionName(*t), t->name)};
}

QStringList BackStatements(const QString &table, bool sqlite)
{
    const TTable *t = checkedTable(table);
    if (!t)
        return {};
    if (sqlite)
        return sqliteTriggers(*t);
    return pgChecked(*t).isEmpty() ? QStringList() : pgTrigger(*t);
}

bool Present(TADOConnection &conn)
{
    if (conn.IsSqlite())
        return sqliteTriggersThere(conn) == sqliteTriggersMade();
    return pgPresent(pgThere(conn));
}

namespace {
// PostgreSQL: what making the checks anew changes on a database whose
// catalog holds there and whose tables are tables (lower case).
struct TPgChanges {
    QStringList constraints;                          // "table\nconstraint" of the earlier form
    QList<std::pair<QString, QString>> staleTriggers;  // name, table: a check the schema files no longer make
    QStringList staleFunctions;                       // their functions
    QList<TTable> remade;                             // the tables whose check is made (again)
    bool momentStale = false;                         // zuvo_is_moment() to be made (again)
    // The tables whose locks the changes need (lower case, sorted).
    // (As the schema files spell them where they name them.)
    QStringList Tables() const
    {
        QMap<QString, QString> out;
        for (const TTable &t : remade)
            out.insert(t.name.toLower(), t.name);
        for (const QString &c : constraints)
            if (const QString table = c.section(QLatin1Char('\n'), 0, 0); !out.contains(table.toLower()))
                out.insert(table.toLower(), table);
        for (const auto &[name, table] : staleTriggers)
            if (!out.contains(table.toLower()))
                out.insert(table.toLower(), table);
        return out.values();
    }
};

QSet<QString> pgTables(TADOConnection &conn)
{
    QSet<QString> tables;
    TSqlRows names = conn.Query(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                               "WHERE table_schema = current_schema()"));
    while (names.next())
        tables.insert(names.value(0).toString().toLower());
    return tables;
}

TPgChanges pgChanges(const TPgThere &there, const QSet<QString> &tables)
{
    TPgChanges ch;
    ch.constraints = there.constraints;
    ch.momentStale = there.momentLanguage != kPgLanguage
        || there.functions.value(QStringLiteral("zuvo_is_moment")) != kPgMomentBody;
    const auto made = pgMade();
    for (auto it = there.triggers.cbegin(); it != there.triggers.cend(); ++it)
        if (!made.contains(it.key()))
            ch.staleTriggers.append({it.key(), it.value()});
    for (auto it = there.functions.cbegin(); it != there.functions.cend(); ++it)
        if (it.key() != QLatin1String("zuvo_is_moment") && !made.contains(it.key()))
            ch.staleFunctions << it.key();
    for (const TTable &t : checkedTables()) {
        if (pgChecked(t).isEmpty() || !tables.contains(t.name.toLower()))
            continue;
        const QString fn = pgFunctionName(t);
        if (there.triggers.value(fn) != t.name.toLower() || there.functions.value(fn) != made.value(fn).second)
            ch.remade << t;
    }
    return ch;
}

// PostgreSQL: the values the checks would refuse in the checked tables:
// read and logged (once) in the caller's transaction.
int pgLogKept(TADOConnection &conn, const QList<TTable> &remade)
{
    QList<TKept> kept;
    for (const TTable &t : remade) {
        const QList<TColumn> checked = pgChecked(t);
        QStringList bad, cols;
        for (const TColumn &c : checked) {
            bad << pgBad(c, {});
            cols << c.column << QStringLiteral("(%1)").arg(pgBad(c, {}));
        }
        const QString first = t.firstColumn.isEmpty() ? checked.first().column : t.firstColumn;
        TSqlRows q = conn.Query(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                                    .arg(first, cols.join(QStringLiteral(", ")), t.name, bad.join(QStringLiteral(" OR "))));
        while (q.next()) {
            for (int i = 0; i < checked.size(); ++i)
                if (q.value(2 + 2 * i).toBool())
                    kept << TKept{t.name, checked[i].column, q.value(0).toString(), q.value(1 + 2 * i), checked[i].kind};
        }
    }
    logKept(conn, kept);
    return int(kept.size());
}

// PostgreSQL, inside the caller's transaction (the start's upgrade, which
// holds the write lock and has taken the locks of PgTablesChanged first),
// all or nothing under a savepoint: the date check's function made, the
// values the checks would refuse read and logged (every checked table's),
// the constraints of the
// earlier form and the checks the schema files no longer make dropped, and
// each table's check made (again) where it is not this program's. A failure
// rolls the savepoint back (the old checks stay as they were) and throws.
// Only what differs is touched: run on a database that has them all, it
// changes nothing.
TInstalled installPgInside(TADOConnection &conn)
{
    TInstalled done;
    const QSet<QString> tables = pgTables(conn);
    const TPgChanges ch = pgChanges(pgThere(conn), tables);
    QList<TTable> checked;
    for (const TTable &t : checkedTables())
        if (!pgChecked(t).isEmpty() && tables.contains(t.name.toLower()))
            checked << t;
    conn.Execute(QStringLiteral("SAVEPOINT zuvo_checks"));
    try {
        // The date check's function first: the read asks it (it locks no table).
        if (ch.momentStale)
            conn.Execute(kPgFunction);
        done.kept = pgLogKept(conn, checked);
        for (const QString &c : ch.constraints)
            conn.Execute(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT IF EXISTS %2")
                             .arg(c.section(QLatin1Char('\n'), 0, 0), c.section(QLatin1Char('\n'), 1, 1)));
        for (const auto &[name, table] : ch.staleTriggers)
            conn.Execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table));
        for (const QString &fn : ch.staleFunctions)
            conn.Execute(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(fn));
        for (const TTable &t : ch.remade)
            for (const QString &s : pgTrigger(t))
                conn.Execute(s);
    } catch (const TDbError &e) {
        if (e.Unreached() != TUnreached::Database) {
            try {
                conn.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT zuvo_checks"));
                conn.Execute(QStringLiteral("RELEASE SAVEPOINT zuvo_checks"));
            } catch (const TDbError &) {
            }
        }
        throw;
    }
    conn.Execute(QStringLiteral("RELEASE SAVEPOINT zuvo_checks"));
    return done;
}

// PostgreSQL outside a transaction: one of its own, its tables' locks taken
// first, each within a try; a try that runs out rolls it all back and waits
// again (UpgradeWaits), so that no reader queues behind it for long.
TInstalled installPg(TADOConnection &conn, UpgradeWaits::TWaits &waits)
{
    TInstalled done;
    QString locking;   // the table whose lock is being waited for, named in the words said
    waits.Retry(locking, [&] {
        TTransaction trans(conn);
        QList<UpgradeWaits::TLock> locks;
        for (const QString &t : PgTablesChanged(conn))
            locks << UpgradeWaits::TLock{t, QStringLiteral("ACCESS EXCLUSIVE")};
        UpgradeWaits::LockFirst(conn, waits, locks, &locking);
        done = installPgInside(conn);
        trans.Commit();
    });
    return done;
}
} // namespace

QSet<QString> TriggerNames(bool sqlite)
{
    QSet<QString> out;
    for (const TTable &t : checkedTables()) {
        const QString table = t.name.toLower();
        if (sqlite) {
            out.insert(table + QLatin1Char('.') + kTriggerPrefix + QStringLiteral("ins_") + table);
            out.insert(table + QLatin1Char('.') + kTriggerPrefix + QStringLiteral("upd_") + table);
        } else if (!pgChecked(t).isEmpty()) {
            out.insert(table + QLatin1Char('.') + pgFunctionName(t));
        }
    }
    return out;
}

QStringList PgTablesChanged(TADOConnection &conn)
{
    return pgChanges(pgThere(conn), pgTables(conn)).Tables();
}

TInstalled Install(TADOConnection &conn, UpgradeWaits::TWaits *waits)
{
    TInstalled done;
    if (!conn.IsSqlite()) {
        if (conn.InTransaction())
            return installPgInside(conn);
        std::optional<UpgradeWaits::TWaits> own;
        return installPg(conn, waits ? *waits : own.emplace(conn));
    }
    // Inside the caller's transaction (the start's upgrade, under the write
    // lock) the checks are a savepoint of it, all or nothing as well. No copy
    // of the file is made: each text rewritten stands in the log as it was.
    const bool inside = conn.InTransaction();
    std::optional<TTransaction> trans;
    if (!inside)
        trans.emplace(conn);
    const TFound found = findBadValues(conn);
    if (inside)
        conn.Execute(QStringLiteral("SAVEPOINT zuvo_checks"));
    try {
        for (const TFound::TRewrite &r : found.rewrites)
            conn.Execute(QStringLiteral("UPDATE %1 SET %2 = :v WHERE rowid = :r").arg(r.table, r.column),
                         {{QStringLiteral("v"), r.number}, {QStringLiteral("r"), r.rowid}});
        logRewritten(conn, found.rewrites);
        logKept(conn, found.kept);
        for (const QString &old : sqliteTriggersThere(conn))
            conn.Execute(QStringLiteral("DROP TRIGGER IF EXISTS ") + old.section(QLatin1Char('\n'), 0, 0));
        for (const QString &s : Statements(true))
            conn.Execute(s);
    } catch (const TDbError &) {
        if (inside) {
            try {
                conn.Execute(QStringLiteral("ROLLBACK TO zuvo_checks"));
                conn.Execute(QStringLiteral("RELEASE zuvo_checks"));
            } catch (const TDbError &) {
            }
        }
        throw;
    }
    if (inside)
        conn.Execute(QStringLiteral("RELEASE zuvo_checks"));
    else
        trans->Commit();
    done.rewritten = int(found.rewrites.size());
    done.kept = int(found.kept.size());
    return done;
}

namespace {
const QRegularExpression &raisedForm()
{
    static const QRegularExpression re(QStringLiteral("zuvo-check:(number|date):(\\w+)\\.(\\w+)"));
    return re;
}

QString captionOf(const QString &table, const QString &column)
{
    const QString c = FieldCaptions::Of(table, column);
    return c.isEmpty() ? QStringLiteral("数据表 %1 的 %2").arg(table, column) : c;
}

// The words a message opens with before the database's text at at (TDbError::
// Explained: «words（text）», perhaps once more around it), when they name the
// field captioned caption: the writer's own words for the refusal.
QString wordsBefore(const QString &text, qsizetype at, const QString &caption)
{
    for (qsizetype open = text.indexOf(QChar(0xFF08)); open > 0 && open < at;
         open = text.indexOf(QChar(0xFF08), open + 1)) {
        const QString words = text.left(open).trimmed();
        if (words.endsWith(QChar(0x3002)) && words.contains(caption))
            return words;
    }
    return {};
}

// A value as a refusal shows it: a byte string as its bytes in hexadecimal, a
// number that is no finite one by its name, a date in its stored form, a text as it came.
QString shownValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return shownKept(value).left(40);
}

// Whether a table holds documents (its rows named by a document's number):
// a table of any schema file but the system's and the master data's, whose
// rows are named by a code.
bool documentTable(const QString &table)
{
    const SchemaModel::TTable *t = SchemaModel::Current().Table(table);
    return !t || (!t->file.contains(QLatin1String("system")) && !t->file.contains(QLatin1String("masterdata")));
}
} // namespace

std::optional<TRefused> Refused(const QString &errorText, const QString &code)
{
    static const QRegularExpression pgDate(QStringLiteral("\"(zuvo_date_\\w+)\""));
    static const QRegularExpression pgNumber(
        QStringLiteral("invalid input syntax for type (?:numeric|integer|bigint|smallint|double precision|real)"
                       ":\\s*\"([^\"\\n]*)\""));
    static const QRegularExpression pgTyped(
        QStringLiteral("column \"(\\w+)\" is of type (?:numeric|integer|bigint|smallint|double precision|real)"
                       " but expression is of type"));
    if (const QRegularExpressionMatch m = raisedForm().match(errorText); m.hasMatch()) {
        const QString table = m.captured(2), column = m.captured(3);
        const bool date = m.captured(1) == QLatin1String("date");
        return TRefused{table, column, date ? KindOf(table, column).value_or(TKind::Date) : TKind::Number, {},
                        m.capturedStart()};
    }
    // PostgreSQL's words (its SQLSTATE, when the error kept it: 23514, 22P02).
    if (code.isEmpty() || code == QLatin1String("23514")) {
        if (const QRegularExpressionMatch m = pgDate.match(errorText); m.hasMatch()) {
            for (const TColumn &c : Columns()) {
                if (isDate(c.kind) && constraintName(c) == m.captured(1))
                    return TRefused{c.table, c.column, c.kind, {}, m.capturedStart()};
            }
        }
    }
    if (code.isEmpty() || code == QLatin1String("22P02")) {
        // The column is not in PostgreSQL's words; the value is the clerk's own.
        if (const QRegularExpressionMatch m = pgNumber.match(errorText); m.hasMatch())
            return TRefused{{}, {}, TKind::Number, m.captured(1), m.capturedStart()};
    }
    if (code.isEmpty() || code == QLatin1String("42804")) {
        // A value of another type (a byte string) for a number column: named by the column.
        if (const QRegularExpressionMatch m = pgTyped.match(errorText); m.hasMatch()) {
            for (const TColumn &c : Columns()) {
                if (!isDate(c.kind) && c.column.compare(m.captured(1), Qt::CaseInsensitive) == 0)
                    return TRefused{{}, c.column, c.kind, {}, m.capturedStart()};
            }
        }
    }
    return std::nullopt;
}

QString Refusal(const QString &errorText, const QString &code)
{
    const std::optional<TRefused> r = Refused(errorText, code);
    if (!r)
        return {};
    if (r->column.isEmpty()) {   // the clerk's value stands for the field
        const QString value = QStringLiteral("“%1”").arg(r->value.left(40));
        const QString words = wordsBefore(errorText, r->at, value);
        return words.isEmpty() ? TypedNumber::BoxRefusal(value) : words;
    }
    // Named by the column alone: as the first table of the schema files holding it captions it.
    QString table = r->table;
    if (table.isEmpty())
        for (const TColumn &c : Columns())
            if (c.column.compare(r->column, Qt::CaseInsensitive) == 0 && !isDate(c.kind)) {
                table = c.table;
                break;
            }
    const QString caption = captionOf(table, r->column);
    if (const QString words = wordsBefore(errorText, r->at, caption); !words.isEmpty())
        return words;
    return isDate(r->kind) ? TypedDate::BoxRefusal(caption) : TypedNumber::BoxRefusal(caption);
}

QString NamingColumn(const QString &table)
{
    const SchemaModel::TTable *t = SchemaModel::Current().Table(table);
    return t ? t->NamingColumn() : QString();
}

QString RowRefusal(const QString &errorText, const QString &code, const QString &table, const QVariantMap &values,
                   const QString &docNo)
{
    const std::optional<TRefused> r = Refused(errorText, code);
    if (!r || (!r->table.isEmpty() && r->table.compare(table, Qt::CaseInsensitive) != 0))
        return {};
    auto valueOf = [&values](const QString &column, QVariant *v) {
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            if (it.key().compare(column, Qt::CaseInsensitive) == 0) {
                *v = it.value();
                return true;
            }
        return false;
    };
    QString column = r->column;
    QVariant value;
    if (column.isEmpty()) {
        // PostgreSQL named the value only: the number column of the row that was given it.
        for (auto it = values.cbegin(); it != values.cend() && column.isEmpty(); ++it) {
            const auto kind = KindOf(table, it.key());
            if (kind && !isDate(*kind) && it.value().toString() == r->value)
                column = it.key();
        }
    }
    if (column.isEmpty() || !valueOf(column, &value))
        return {};
    const QString caption = captionOf(table, column);
    const QString shown = shownValue(value);
    QString no = docNo.trimmed();
    QVariant named;
    const QString naming = NamingColumn(table);
    if (no.isEmpty() && !naming.isEmpty() && valueOf(naming, &named))
        no = named.toString().trimmed();
    const bool date = isDate(r->kind);
    if (no.isEmpty() || documentTable(table))
        return date ? TypedDate::DocRefusal(no, caption, shown) : TypedNumber::DocRefusal(no, caption, shown);
    // A row of the master data or the system's tables: named by its code.
    const QString lead = QStringLiteral("编号 %1 的").arg(no.left(40));
    return lead + (date ? TypedDate::DocRefusal({}, caption, shown) : TypedNumber::DocRefusal({}, caption, shown));
}

QString RefusedTest(const TColumn &column, bool sqlite, const QString &row)
{
    return sqlite ? sqliteBad(column, row) : pgBad(column, row);
}

int LogKept(TADOConnection &conn, const QList<TStoredValue> &kept)
{
    QList<TKept> out;
    for (const TStoredValue &v : kept)
        out << TKept{v.table, v.column, v.row, v.value, v.kind};
    return logKept(conn, out);
}

QString ShownValue(const QVariant &value)
{
    return shownKept(value);
}

QString ValueRefusal(const TStoredValue &value)
{
    // The words RowRefusal gives the checks' own refusal of that value in that row.
    QVariantMap values{{value.column, value.value}};
    const QString naming = NamingColumn(value.table);
    if (!naming.isEmpty() && naming.compare(value.column, Qt::CaseInsensitive) != 0)
        values.insert(naming, value.row);
    return RowRefusal(raised(TColumn{value.table, value.column, value.kind}), {}, value.table, values);
}

} // namespace SchemaChecks
