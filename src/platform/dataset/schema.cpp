#include "platform/dataset/schema.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/upgradewaits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <optional>

namespace Schema {

QStringList Files()
{
    QDir dir(QStringLiteral(":/db"));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString &n : names)
        n = dir.filePath(n);
    return names;
}

QStringList Statements(const QString &text)
{
    QStringList out;
    QString current;
    const QStringList lines = text.split('\n');
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || (trimmed.isEmpty() && current.isEmpty()))
            continue;
        current += line + '\n';
        if (trimmed.endsWith(';')) {
            QString stmt = current.trimmed();
            stmt.chop(1);
            if (!stmt.trimmed().isEmpty())
                out << stmt;
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

namespace {
void runStatements(TADOConnection &conn, const QStringList &files)
{
    for (const QString &s : Dialect::SchemaPrologue(conn.Kind()))
        conn.Execute(s);
    for (const QString &file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw TDbError(QStringLiteral("无法读取数据库结构文件 %1").arg(file));
        const QStringList stmts = Statements(QString::fromUtf8(f.readAll()));
        for (const QString &s : stmts) {
            const QString stmt = Dialect::SchemaStatement(conn.Kind(), s);
            if (stmt.isEmpty())
                continue;
            try {
                conn.Execute(stmt);
            } catch (const TDbError &e) {
                throw TDbError(QStringLiteral("%1: %2").arg(QFileInfo(file).fileName(), e.Message()));
            }
        }
    }
}

void runFiles(TADOConnection &conn, const QStringList &files)
{
    TTransaction trans(conn);
    runStatements(conn, files);
    trans.Commit();
}

void runEpilogue(TADOConnection &conn)
{
    for (const QString &s : Dialect::SchemaEpilogue(conn.Kind()))
        conn.Execute(s);
}

QStringList starterFiles()
{
    QDir dir(QStringLiteral(":/dbstarter"));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString &n : names)
        n = dir.filePath(n);
    return names;
}

// The names (in lower case) of the database's tables or indexes.
QSet<QString> namesOf(TADOConnection &conn, bool indexes)
{
    QSet<QString> names;
    TSqlRows q = conn.Query(conn.IsSqlite()
                                 ? (indexes ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                                            : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))
                                 : (indexes ? QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema()")
                                            : QStringLiteral("SELECT table_name FROM information_schema.tables"
                                                             " WHERE table_schema = current_schema()")));
    while (q.next())
        names.insert(q.value(0).toString().toLower());
    return names;
}

int upgradeWith(TADOConnection &conn, QStringList *failures, UpgradeWaits::TWaits &waits);

// The program's words for what an upgrade could not do; its causes under the details.
// SQLite's checks are added all or nothing; PostgreSQL's a table at a time
// (so that no table's readers wait behind the others'), and those added stay.
QString upgradeNotice(const QStringList &failures, const QString &checksFailure, bool sqlite)
{
    QStringList said;
    if (!checksFailure.isEmpty())
        said << (sqlite ? QStringLiteral("数据库的数据检查没有加上（已全部撤消），程序下次启动时会再试。")
                        : QStringLiteral("数据库的数据检查没有加上（已加上的数据表保留），程序下次启动时会再试。"));
    if (!failures.isEmpty())
        said << QStringLiteral("数据库结构有 %1 项没有更新，程序下次启动时会再试。").arg(failures.size());
    if (said.isEmpty())
        return {};
    QStringList causes = failures;
    if (!checksFailure.isEmpty())
        causes.prepend(checksFailure);
    return said.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + causes.join(QLatin1Char('\n'));
}

// Brings an existing database up to the schema files and adds the checks
// that it lacks; answers whether everything was done (notice: the program's
// words otherwise). A database that cannot be read now (locked, not a
// database, a server that refuses) is no notice: the program says so when it
// opens the database itself.
bool upgradeOn(TADOConnection &conn, const QString &sqliteFile, QString *notice, UpgradeWaits::TWaits &waits)
{
    QStringList failures;
    try {
        upgradeWith(conn, &failures, waits);
    } catch (const TDbError &) {
        return false;
    }
    QString checksFailure;
    try {
        if (!SchemaChecks::Present(conn))
            SchemaChecks::Install(conn, sqliteFile, &waits);
    } catch (const TDbError &e) {
        checksFailure = e.Message();
    }
    const QString said = upgradeNotice(failures, checksFailure, conn.IsSqlite());
    if (notice)
        *notice = said;
    return said.isEmpty();
}

// The schema files this program was built with, as a number: a database
// keeps the number of the files it was last brought up to (an SQLite file in
// its user_version, PostgreSQL in the function zuvo_schema_stamp()), so a start
// with the same files reads no schema. The checks' form is part of it.
int schemaStamp()
{
    static const int stamp = [] {
        QCryptographicHash hash(QCryptographicHash::Sha1);
        hash.addData(QByteArrayView(SchemaChecks::kSqliteForm));
        for (const bool sqlite : {true, false})
            for (const QString &s : SchemaChecks::Statements(sqlite))
                hash.addData(s.toUtf8());
        for (const QString &file : Files()) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly))
                hash.addData(f.readAll());
        }
        const QByteArray h = hash.result();
        const int n = int(((quint32(quint8(h[0])) << 24) | (quint32(quint8(h[1])) << 16) | (quint32(quint8(h[2])) << 8)
                           | quint32(quint8(h[3])))
                          & 0x7fffffffu);
        return n == 0 ? 1 : n;
    }();
    return stamp;
}

void stampSqlite(TADOConnection &conn)
{
    // Our own number, not an outside value (a pragma takes no bound value).
    conn.Execute(QStringLiteral("PRAGMA user_version = %1").arg(schemaStamp()));
}

// An SQLite file brought up to the schema files once per change of them: it
// is stamped only when everything was made, so that what failed is tried
// again at the next start (and an older copy put back gets it there too).
// The upgrade is one transaction under the write lock, and what is there is
// read again under it: of workstations starting together one upgrades, the
// others wait for the lock and then find the stamp. The lock is waited for a
// try at a time, said between tries (UpgradeWaits), within the lock wait;
// readers of a file in write-ahead logging go on meanwhile.
void upgradeSqlite(TADOConnection &conn, const QString &file, QString *notice)
{
    try {
        if (conn.Scalar(QStringLiteral("PRAGMA user_version")).toInt() == schemaStamp())
            return;
        UpgradeWaits::TWaits waits(conn);
        std::optional<TTransaction> trans;
        {
            // Our own numbers (a pragma takes no bound value).
            conn.Execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(UpgradeWaits::kTryMs));
            struct TRestore {
                TADOConnection &conn;
                ~TRestore()
                {
                    try {
                        conn.Execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(conn.Limits().lockWaitMs));
                    } catch (const TDbError &) {
                    }
                }
            } restore{conn};
            waits.Retry(QString(), [&] { trans.emplace(conn); });
        }
        if (conn.Scalar(QStringLiteral("PRAGMA user_version")).toInt() == schemaStamp())
            return;
        if (upgradeOn(conn, file, notice, waits))
            stampSqlite(conn);
        trans->Commit();
    } catch (const TDbError &) {
        // As upgradeOn: the program says so when it opens the database itself
        // (and a file it may not write is upgraded at a start that may).
    }
}

// PostgreSQL's stamp, the answer of the function zuvo_schema_stamp() (a
// function, not a table: a backup copies every table, and a restore brings
// rows, not the schema they fit): 0 when the database has none (made before
// stamps, or no program database at all).
int pgStamp(TADOConnection &conn)
{
    try {
        return conn.Scalar(QStringLiteral("SELECT zuvo_schema_stamp()")).toInt();
    } catch (const TDbError &) {
        return 0;
    }
}

// Inside the caller's transaction. The number is the program's own (a
// function's body takes no bound value).
void stampPg(TADOConnection &conn)
{
    conn.Execute(QStringLiteral("CREATE OR REPLACE FUNCTION zuvo_schema_stamp() RETURNS integer LANGUAGE sql "
                                "IMMUTABLE AS 'SELECT %1'")
                     .arg(schemaStamp()));
}

// A PostgreSQL database brought up to the schema files, stamped only when
// everything was made. The session holds the write lock across the
// upgrade's transactions, and reads the stamp again under it: of
// workstations starting together one upgrades, the others wait for the lock
// and then find the stamp. The lock is waited for a try at a time, said
// between tries (UpgradeWaits); one that waits past the lock wait goes on
// (the upgrade is not its to tell).
void upgradePostgres(TADOConnection &conn, QString *notice)
{
    UpgradeWaits::TWaits waits(conn);
    // The lock every writer's transaction takes (Dialect::BeginWrite), held by the session.
    static const QString xactLock = QStringLiteral("pg_advisory_xact_lock(");
    const QString writeLock = Dialect::BeginWrite(Dialect::Kind::Postgres).constLast();
    Q_ASSERT(writeLock.contains(xactLock));
    const QString hold = QString(writeLock).replace(xactLock, QStringLiteral("pg_advisory_lock("));
    const QString release = QString(writeLock).replace(xactLock, QStringLiteral("pg_advisory_unlock("));
    try {
        // Our own numbers (a setting takes no bound value).
        conn.Execute(QStringLiteral("SET lock_timeout = %1").arg(UpgradeWaits::kTryMs));
        struct TRestore {
            TADOConnection &conn;
            ~TRestore()
            {
                try {
                    conn.Execute(QStringLiteral("SET lock_timeout = %1").arg(conn.Limits().lockWaitMs));
                } catch (const TDbError &) {
                }
            }
        } restore{conn};
        waits.Retry(QString(), [&] { conn.Scalar(hold); });
    } catch (const TDbError &) {
        return;
    }
    struct TRelease {
        TADOConnection &conn;
        const QString &release;
        ~TRelease()
        {
            try {
                conn.Scalar(release);
            } catch (const TDbError &) {
                conn.Close();   // the lock goes with the session
            }
        }
    } released{conn, release};
    if (pgStamp(conn) == schemaStamp())
        return;
    if (!upgradeOn(conn, {}, notice, waits))
        return;
    try {
        TTransaction trans(conn);
        stampPg(conn);
        trans.Commit();
    } catch (const TDbError &) {
        // Not stamped: the next start looks again.
    }
}

// A PostgreSQL database is made in place, in one transaction under the write
// lock: a second program starting at the same moment finds it made, and a
// failure leaves the database as empty as it was.
bool ensurePostgres(const QString &location, const QString &connectionName, QString *notice)
{
    TADOConnection conn(connectionName, location);
    conn.Open();
    // A database brought up to this program's schema: one read.
    if (pgStamp(conn) == schemaStamp())
        return false;
    if (Present(conn)) {
        upgradePostgres(conn, notice);
        return false;
    }
    TTransaction trans(conn);
    if (Present(conn))
        return false;
    const QStringList files = Files();
    if (files.isEmpty())
        throw TDbError(QStringLiteral("程序中没有数据库结构文件"));
    try {
        runStatements(conn, files);
        runEpilogue(conn);
        runStatements(conn, starterFiles());
        for (const QString &check : SchemaChecks::Statements(false))
            conn.Execute(check);
        stampPg(conn);
    } catch (const TDbError &e) {
        throw TDbError(QStringLiteral("无法在数据库 %1 中建立数据表，数据库没有改变：%2")
                           .arg(Dialect::Display(location), e.Message()));
    }
    trans.Commit();
    return true;
}

} // namespace

namespace {
// One upgrade statement in a transaction of its own: 1 when it was made, 0 when
// it could not be (left out: the database works without it, and what needs a
// missing column says so when it runs).
// Inside the caller's transaction (SQLite's start: the whole upgrade is one)
// a statement that fails is undone alone. On PostgreSQL its table's lock is
// waited for a try at a time (UpgradeWaits): table names it in the words said.
int runAlone(TADOConnection &conn, const QString &ddl, QStringList *failures, UpgradeWaits::TWaits &waits,
             const QString &table = {})
{
    const QString stmt = Dialect::SchemaStatement(conn.Kind(), ddl);
    if (stmt.isEmpty())
        return 0;
    try {
        if (conn.InTransaction())
            conn.Execute(stmt);
        else if (conn.IsSqlite()) {
            TTransaction trans(conn);
            conn.Execute(stmt);
            trans.Commit();
        } else {
            UpgradeWaits::InTable(conn, waits, table, [&] { conn.Execute(stmt); });
        }
        return 1;
    } catch (const TDbError &e) {
        if (failures)
            *failures << stmt.simplified().left(200) + QStringLiteral("：") + e.Message();
        return 0;
    }
}

// The columns (in lower case) of every table of the database, by table.
QHash<QString, QSet<QString>> columnsOf(TADOConnection &conn)
{
    QHash<QString, QSet<QString>> out;
    TSqlRows q = conn.Query(conn.IsSqlite()
                                 ? QStringLiteral("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                                                  " WHERE m.type = 'table'")
                                 : QStringLiteral("SELECT table_name, column_name FROM information_schema.columns"
                                                  " WHERE table_schema = current_schema()"));
    while (q.next())
        out[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower());
    return out;
}

// Columns a table of the schema files names and an older database lacks are
// added (a plain column only: no key, no NOT NULL without a default).
int addMissingColumns(TADOConnection &conn, const QString &text, const QHash<QString, QSet<QString>> &columns,
                      QStringList *failures, UpgradeWaits::TWaits &waits)
{
    static const QRegularExpression createTable(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)\\s*\\((.*)\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression columnLine(QStringLiteral("^\\s*(\\w+)\\s+(.+?)\\s*,?\\s*$"));
    static const QRegularExpression constraintWord(
        QStringLiteral("^(PRIMARY|UNIQUE|CONSTRAINT|FOREIGN|CHECK)$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression unsafe(QStringLiteral("\\b(PRIMARY\\s+KEY|UNIQUE|REFERENCES)\\b"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression notNull(QStringLiteral("\\bNOT\\s+NULL\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hasDefault(QStringLiteral("\\bDEFAULT\\b"), QRegularExpression::CaseInsensitiveOption);
    int made = 0;
    for (const QString &s : Statements(text)) {
        const QRegularExpressionMatch m = createTable.match(s);
        if (!m.hasMatch())
            continue;
        const auto have = columns.constFind(m.captured(1).toLower());
        if (have == columns.constEnd())
            continue;
        for (const QString &line : m.captured(2).split('\n')) {
            QString body = line;
            const int comment = body.indexOf(QLatin1String("--"));
            if (comment >= 0)
                body.truncate(comment);
            const QRegularExpressionMatch c = columnLine.match(body);
            if (!c.hasMatch() || constraintWord.match(c.captured(1)).hasMatch()
                || have->contains(c.captured(1).toLower()))
                continue;
            const QString def = c.captured(2);
            if (def.contains('(') != def.contains(')') || unsafe.match(def).hasMatch()
                || (notNull.match(def).hasMatch() && !hasDefault.match(def).hasMatch()))
                continue;
            made += runAlone(conn, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(m.captured(1), c.captured(1), def),
                             failures, waits, m.captured(1));
        }
    }
    return made;
}

// Tables the schema files name and an older database lacks are made (each
// in a transaction of its own); the names of those made are added to tables.
int addMissingTables(TADOConnection &conn, const QString &text, QSet<QString> &tables, QStringList *failures,
                     UpgradeWaits::TWaits &waits)
{
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    int made = 0;
    for (const QString &s : Statements(text)) {
        const QRegularExpressionMatch m = createTable.match(s);
        if (!m.hasMatch() || tables.contains(m.captured(1).toLower()))
            continue;
        if (runAlone(conn, s, failures, waits, m.captured(1)) > 0) {
            tables.insert(m.captured(1).toLower());
            ++made;
        }
    }
    return made;
}
// The storage settings of the database's tables (PostgreSQL's alone), by
// table: "fillfactor=50,...", as the database spells them.
QHash<QString, QString> storageOf(TADOConnection &conn)
{
    QHash<QString, QString> out;
    if (conn.IsSqlite())
        return out;
    TSqlRows q = conn.Query(QStringLiteral(
        "SELECT c.relname, array_to_string(c.reloptions, ',') FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind = 'r' AND c.reloptions IS NOT NULL"));
    while (q.next())
        out.insert(q.value(0).toString().toLower(), q.value(1).toString().toLower());
    return out;
}

// The storage settings of the schema text that the tables lack (the tables an
// older database has; none on SQLite).
QStringList storageToMake(TADOConnection &conn, const QString &text, const QHash<QString, QString> &storage)
{
    static const QRegularExpression setting(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+SET\\s*\\(\\s*(\\w+)\\s*=\\s*(\\w+)\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    if (conn.IsSqlite() || !text.contains(QLatin1String("SET ("), Qt::CaseInsensitive))
        return out;
    for (const QString &s : Statements(text)) {
        const QRegularExpressionMatch m = setting.match(s);
        if (!m.hasMatch())
            continue;
        const QString want = (m.captured(2) + QLatin1Char('=') + m.captured(3)).toLower();
        const QStringList have = storage.value(m.captured(1).toLower()).split(QLatin1Char(','));
        if (!have.contains(want))
            out << s;
    }
    return out;
}
} // namespace

int Upgrade(TADOConnection &conn, QStringList *failures)
{
    UpgradeWaits::TWaits waits(conn);
    return upgradeWith(conn, failures, waits);
}

namespace {
int upgradeWith(TADOConnection &conn, QStringList *failures, UpgradeWaits::TWaits &waits)
{
    static const QRegularExpression indexStatement(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    const QSet<QString> indexes = namesOf(conn, true);
    QSet<QString> tables = namesOf(conn, false);
    const QHash<QString, QString> storage = storageOf(conn);
    QHash<QString, QSet<QString>> columns;
    bool columnsRead = false;
    int made = 0;
    for (const QString &file : Files()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        made += addMissingTables(conn, text, tables, failures, waits);
        if (!columnsRead) {
            columns = columnsOf(conn);
            columnsRead = true;
        }
        made += addMissingColumns(conn, text, columns, failures, waits);
        // Most starts find every index there, no retired one left and every
        // storage setting made: the statements are split only when one is not so.
        static const QRegularExpression indexName(
            QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(\\w+)"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        static const QRegularExpression retiredName(QStringLiteral("^\\s*DROP\\s+INDEX\\s+IF\\s+EXISTS\\s+(\\w+)"),
                                                    QRegularExpression::CaseInsensitiveOption
                                                        | QRegularExpression::MultilineOption);
        bool pending = false;
        for (auto it = indexName.globalMatch(text); it.hasNext() && !pending;)
            pending = !indexes.contains(it.next().captured(1).toLower());
        for (auto it = retiredName.globalMatch(text); it.hasNext() && !pending;)
            pending = indexes.contains(it.next().captured(1).toLower());
        const QStringList settings = storageToMake(conn, text, storage);
        pending = pending || !settings.isEmpty();
        if (!pending)
            continue;
        for (const QString &s : Statements(text)) {
            const QRegularExpressionMatch r = retiredName.match(s);
            if (r.hasMatch()) {
                if (indexes.contains(r.captured(1).toLower()))
                    made += runAlone(conn, s, failures, waits);
                continue;
            }
            const QRegularExpressionMatch m = indexStatement.match(s);
            if (!m.hasMatch() || indexes.contains(m.captured(1).toLower()))
                continue;
            if (!tables.contains(m.captured(2).toLower()))
                continue;
            made += runAlone(conn, s, failures, waits, m.captured(2));
        }
        for (const QString &s : settings)
            made += runAlone(conn, s, failures, waits, s.simplified().section(QLatin1Char(' '), 2, 2));
    }
    return made;
}
} // namespace

void AddStarterRows(TADOConnection &conn)
{
    runFiles(conn, starterFiles());
}

void Create(TADOConnection &conn)
{
    const QStringList files = Files();
    if (files.isEmpty())
        throw TDbError(QStringLiteral("程序中没有数据库结构文件"));
    // Write-ahead logging lets readers go on while one writer works; the mode
    // is kept in the file itself.
    if (conn.IsSqlite())
        conn.Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    TTransaction trans(conn);
    runStatements(conn, files);
    runEpilogue(conn);
    for (const QString &check : SchemaChecks::Statements(conn.IsSqlite()))
        conn.Execute(check);
    trans.Commit();
}

bool Present(TADOConnection &conn)
{
    if (!conn.IsSqlite()) {
        // Inside the creating transaction too: tables() would ask on another round.
        const QVariant n = conn.Scalar(QStringLiteral(
            "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND table_name IN ('wwl_user', 'wwl_comp')"));
        return n.toInt() == 2;
    }
    try {
        const QStringList tables = conn.Tables();
        return tables.contains(QStringLiteral("wwl_user"), Qt::CaseInsensitive)
            && tables.contains(QStringLiteral("wwl_comp"), Qt::CaseInsensitive);
    } catch (const TDbError &) {
        return false;
    }
}

bool EnsureDatabase(const QString &file, const QString &connectionName, QString *notice,
                    const std::function<void(TADOConnection &)> &onSameConnection)
{
    if (notice)
        notice->clear();
    if (Dialect::IsPostgres(file))
        return ensurePostgres(file, connectionName, notice);
    if (QFileInfo::exists(file)) {
        TADOConnection conn(connectionName, file);
        upgradeSqlite(conn, file, notice);
        if (onSameConnection)
            onSameConnection(conn);
        return false;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QString tmp = file + QStringLiteral(".new");
    QFile::remove(tmp);
    {
        QFile empty(tmp);   // an empty file is an empty SQLite database
        if (!empty.open(QIODevice::WriteOnly))
            throw TDbError(QStringLiteral("无法创建数据库文件 %1").arg(file));
        empty.close();
        TADOConnection conn(connectionName, tmp);
        try {
            Create(conn);
            AddStarterRows(conn);
            stampSqlite(conn);
        } catch (...) {
            conn.Close();
            QFile::remove(tmp);
            throw;
        }
        conn.Close();
    }
    if (!QFile::rename(tmp, file)) {
        QFile::remove(tmp);
        if (!QFileInfo::exists(file))
            throw TDbError(QStringLiteral("无法创建数据库文件 %1").arg(file));
        return false;   // another process made it in the meantime
    }
    return true;
}

} // namespace Schema
