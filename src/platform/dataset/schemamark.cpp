// What a database says of the schema it was last brought up to: its
// generation and stamp (schema.h), and the words of a start that may not go
// on with it.

#include "platform/dataset/schema.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/schemamodel.h"
#include "schemageneration.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace Schema {

int Generation()
{
    return SchemaGeneration::kGeneration;
}

int Stamp()
{
    static const int stamp = [] {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const QString &s : SchemaModel::Current().Shape())
            hash.addData((s + QLatin1Char('\n')).toUtf8());
        for (const bool sqlite : {true, false})
            for (const QString &s : SchemaChecks::Statements(sqlite))
                hash.addData((s + QLatin1Char('\n')).toUtf8());
        const QByteArray h = hash.result();
        const int n = int(((quint32(quint8(h[0])) << 24) | (quint32(quint8(h[1])) << 16) | (quint32(quint8(h[2])) << 8)
                           | quint32(quint8(h[3])))
                          & 0x7fffffffu);
        return n == 0 ? 1 : n;
    }();
    return stamp;
}

TMark ProgramMark()
{
    return TMark{Generation(), Stamp()};
}

// SQLite keeps the mark in the file's header: the generation in its
// application_id, the stamp in its user_version (where releases before
// generations keep theirs). PostgreSQL in two functions (functions, not a
// table: a backup copies every table, and a restore brings rows, not the
// schema they fit): zuvo_schema_generation() beside the stamp
// zuvo_schema_stamp() of releases before it.
TMark ReadMark(TADOConnection &conn)
{
    if (conn.IsSqlite()) {
        TSqlRows q = conn.Query(QStringLiteral("SELECT (SELECT application_id FROM pragma_application_id()), "
                                               "(SELECT user_version FROM pragma_user_version())"));
        if (!q.next())
            return {};
        return TMark{q.value(0).toInt(), q.value(1).toInt()};
    }
    try {
        TSqlRows q = conn.Query(QStringLiteral("SELECT zuvo_schema_generation(), zuvo_schema_stamp()"));
        if (!q.next())
            return {};
        return TMark{q.value(0).toInt(), q.value(1).toInt()};
    } catch (const TDbError &e) {
        if (e.Unreached() != TUnreached::None)
            throw;
        // No such function: a database of a release before generations (or
        // stamps), or no program database at all.
        return {};
    }
}

void WriteMark(TADOConnection &conn, const TMark &mark)
{
    // The program's own numbers (a pragma, a function's body take no bound value).
    if (conn.IsSqlite()) {
        conn.Execute(QStringLiteral("PRAGMA application_id = %1").arg(mark.generation));
        conn.Execute(QStringLiteral("PRAGMA user_version = %1").arg(mark.stamp));
        return;
    }
    conn.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION zuvo_schema_generation() RETURNS integer LANGUAGE sql "
                                "IMMUTABLE AS 'SELECT %1'")
                     .arg(mark.generation));
    conn.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION zuvo_schema_stamp() RETURNS integer LANGUAGE sql "
                                "IMMUTABLE AS 'SELECT %1'")
                     .arg(mark.stamp));
}

TLook Look(TADOConnection &conn)
{
    TLook look;
    const bool sqlite = conn.IsSqlite();
    QString triggers;
    if (sqlite) {
        TSqlRows q = conn.Query(QStringLiteral(
            "SELECT (SELECT application_id FROM pragma_application_id()), "
            "(SELECT user_version FROM pragma_user_version()), "
            "(SELECT group_concat(lower(tbl_name) || '.' || lower(name), ',') FROM sqlite_master "
            "WHERE type = 'trigger' AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\')"));
        if (q.next()) {
            look.mark = TMark{q.value(0).toInt(), q.value(1).toInt()};
            triggers = q.value(2).toString();
        }
    } else {
        // The mark from its functions' text (a database without them is no error: it has none).
        TSqlRows q = conn.Query(QStringLiteral(
            "SELECT (SELECT string_agg(p.proname || '=' || p.prosrc, ',') FROM pg_proc p "
            "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = current_schema() "
            "AND p.proname IN ('zuvo_schema_generation', 'zuvo_schema_stamp')), "
            "(SELECT string_agg(lower(c.relname) || '.' || lower(t.tgname), ',') FROM pg_trigger t "
            "JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE n.nspname = current_schema() AND NOT t.tgisinternal AND t.tgenabled <> 'D' "
            "AND t.tgname LIKE 'zuvo\\_check\\_%')"));
        if (q.next()) {
            static const QRegularExpression number(QStringLiteral("^\\s*SELECT\\s+(-?\\d+)\\s*$"),
                                                   QRegularExpression::CaseInsensitiveOption);
            for (const QString &f : q.value(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QRegularExpressionMatch m = number.match(f.section(QLatin1Char('='), 1));
                const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
                if (f.startsWith(QLatin1String("zuvo_schema_generation=")))
                    look.mark.generation = n;
                else
                    look.mark.stamp = n;
            }
            triggers = q.value(1).toString();
        }
    }
    const QStringList thereList = triggers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QSet<QString> there(thereList.cbegin(), thereList.cend());
    const QSet<QString> made = SchemaChecks::TriggerNames(sqlite);
    for (const QString &name : made)
        if (!there.contains(name))
            look.missing << name;
    look.missing.sort();
    look.checksThere = there == made;
    return look;
}

namespace {
QString notUpgradedWords(TNotUpgraded::TWhy why, int waitedSeconds)
{
    switch (why) {
    case TNotUpgraded::TWhy::Newer:
        return QStringLiteral("数据库已由较新版本的程序更新，请先更新本程序。");
    case TNotUpgraded::TWhy::Busy:
        return QStringLiteral("数据库需要更新，但已等待 %1 秒，其他程序（也许是另一台电脑在更新数据库）仍在使用它。"
                              "数据库没有改变，本程序不在旧的数据库结构上工作，请稍后再启动。")
            .arg(waitedSeconds);
    case TNotUpgraded::TWhy::Lost:
        break;
    }
    return QStringLiteral("与数据库服务器的连接在数据库更新途中断开，更新没有完成（已全部撤消）。"
                          "请重新启动本程序，下次启动时会完成更新。");
}
} // namespace

TNotUpgraded::TNotUpgraded(TWhy why, const QString &cause, int waitedSeconds)
    : TDbError(TDbError::Explained(notUpgradedWords(why, waitedSeconds), cause)), m_why(why)
{
}

} // namespace Schema
