#include "platform/dataset/schema.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/schemamodel.h"
#include "platform/dataset/schemasteps.h"
#include "platform/dataset/upgradewaits.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    return SchemaModel::Statements(text);
}

namespace {
void runStatements(TADOConnection &conn, const QList<SchemaModel::TFile> &files)
{
    for (const QString &s : Dialect::SchemaPrologue(conn.Kind()))
        conn.Execute(s);
    for (const SchemaModel::TFile &file : files) {
        for (const QString &s : file.statements) {
            const QString stmt = Dialect::SchemaStatement(conn.Kind(), s);
            if (stmt.isEmpty())
                continue;
            try {
                conn.Execute(stmt);
            } catch (const TDbError &e) {
                throw TDbError(QStringLiteral("%1: %2").arg(file.name, e.Message()));
            }
        }
    }
}

void runEpilogue(TADOConnection &conn)
{
    for (const QString &s : Dialect::SchemaEpilogue(conn.Kind()))
        conn.Execute(s);
}

// The rows a newly created program database starts with (db/starter).
QList<SchemaModel::TFile> starterFiles()
{
    QList<SchemaModel::TFile> out;
    const QDir dir(QStringLiteral(":/dbstarter"));
    for (const QString &name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            throw TDbError(QStringLiteral("无法读取数据库的初始数据文件 %1").arg(name));
        out << SchemaModel::TFile{name, SchemaModel::Statements(QString::fromUtf8(f.readAll()))};
    }
    return out;
}

// The program's words for what an upgrade could not do; its causes under the details.
// The checks are made all or nothing on both databases.
QString upgradeNotice(const QStringList &failures, const QString &checksFailure)
{
    QStringList said;
    if (!checksFailure.isEmpty())
        said << QStringLiteral("数据库的数据检查没有加上（已全部撤消），程序下次启动时会再试。");
    if (!failures.isEmpty())
        said << QStringLiteral("数据库结构有 %1 项没有更新，程序下次启动时会再试。").arg(failures.size());
    if (said.isEmpty())
        return {};
    QStringList causes = failures;
    if (!checksFailure.isEmpty())
        causes.prepend(checksFailure);
    return said.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + causes.join(QLatin1Char('\n'));
}

// The words of an upgrade that was not done at all (its transaction rolled
// back: nothing changed), its cause under the details.
QString notDoneNotice(const TDbError &e)
{
    return QStringLiteral("数据库没有更新到本程序的数据库结构（已全部撤消），程序下次启动时会再试。\n\n") + e.Message();
}

// A database server that cannot be reached in the middle of the upgrade
// (the connection lost, under the session's hold): the upgrade stops there.
void stopWhenLost(const TDbError &e)
{
    if (e.Unreached() == TUnreached::Database)
        throw TNotUpgraded(TNotUpgraded::TWhy::Lost, e.Message());
}

// Inside the upgrade's transaction: a lock waited for past its try ends the
// transaction (the caller tries it again whole), a connection lost the upgrade.
void passOnWhole(const TDbError &e)
{
    stopWhenLost(e);
    if (UpgradeWaits::RanOut(e))
        throw;
}

// Brings an existing database up to the schema files (the steps of plan)
// and makes the checks that it lacks, inside the caller's transaction;
// answers whether everything was done (notice: the program's words
// otherwise). A lock waited for past its try and a connection lost are
// thrown (passOnWhole).
bool upgradeOn(TADOConnection &conn, const SchemaSteps::TPlan &plan, QString *notice, UpgradeWaits::TWaits &waits)
{
    QStringList failures;
    try {
        SchemaSteps::Run(conn, plan, &failures, waits);
    } catch (const TDbError &e) {
        passOnWhole(e);
        if (notice)
            *notice = notDoneNotice(e);
        return false;
    }
    QString checksFailure;
    try {
        if (!SchemaChecks::Present(conn))
            SchemaChecks::Install(conn, &waits);
    } catch (const TDbError &e) {
        passOnWhole(e);
        checksFailure = e.Message();
    }
    const QString said = upgradeNotice(failures, checksFailure);
    if (notice)
        *notice = said;
    return said.isEmpty();
}

// A database of a newer generation: nothing of it is changed.
void refuseNewer(const TMark &mark)
{
    if (mark.generation > Generation())
        throw TNotUpgraded(TNotUpgraded::TWhy::Newer, QStringLiteral("数据库结构第 %1 代，本程序第 %2 代")
                                                          .arg(mark.generation)
                                                          .arg(Generation()));
}

// What the upgrade says of itself: in the program's log and the operation
// log (in the caller's transaction).
void logUpgrade(TADOConnection &conn, const QString &said)
{
    qInfo("%s", qPrintable(said));
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    conn.Execute(QStringLiteral("INSERT INTO wwl_xtrj_log (user_bh, user_name, caidan, in_date, out_date, jl) "
                                "VALUES ('', '', :w, :t, :t, :jl)"),
                 {{QStringLiteral("w"), LogWindow}, {QStringLiteral("t"), now}, {QStringLiteral("jl"), said}});
}

// A database of this generation marked with another stamp: a release
// before generations upgraded it after this one (it knows no generation and
// writes its own stamp). Said in the logs; the upgrade that follows makes it
// this release's again.
void noteOlderProgram(TADOConnection &conn, const TMark &mark)
{
    if (mark.generation != Generation() || mark.stamp == Stamp())
        return;
    logUpgrade(conn, QStringLiteral("数据库已由本程序更新到数据库结构第 %1 代，之后又被较早版本的程序（数据库结构标记 %2，"
                                    "本程序的是 %3）更新过。本次启动重新更新数据库。")
                         .arg(Generation())
                         .arg(mark.stamp)
                         .arg(Stamp()));
}

// A database of this program's mark that lacks a check's trigger (dropped
// by hand, or by a tool): said in the logs; the upgrade makes it again.
void noteMissingChecks(TADOConnection &conn, const TLook &look)
{
    if (look.mark != ProgramMark() || look.missing.isEmpty())
        return;
    QStringList named = look.missing.mid(0, 5);
    if (look.missing.size() > named.size())
        named << QStringLiteral("…");
    logUpgrade(conn, QStringLiteral("数据库的数据检查缺少 %1 个（%2），本次启动重新加上。")
                         .arg(look.missing.size())
                         .arg(named.join(QStringLiteral("、"))));
}

// The start waited the lock wait for the lock the upgrade needs.
[[noreturn]] void refuseBusy(const TDbError &e, const UpgradeWaits::TWaits &waits)
{
    throw TNotUpgraded(TNotUpgraded::TWhy::Busy, e.Message(), int((waits.WaitedMs() + 500) / 1000));
}

// An SQLite file brought up to the schema files when its look is not up to
// date: it is marked only when everything was made, so that what failed is
// tried again at the next start (and an older copy put back gets it there
// too). The upgrade is one transaction under the write lock, and the look
// is read again under it: of workstations starting together one upgrades,
// the others wait for the lock and then find it done. The lock is waited
// for a try at a time, said between tries (UpgradeWaits), within the lock
// wait; readers of a file in write-ahead logging go on meanwhile. A start
// that waits it out goes no further (TNotUpgraded).
void upgradeSqlite(TADOConnection &conn, QString *notice)
{
    std::optional<TTransaction> trans;
    try {
        const TLook look = Look(conn);
        refuseNewer(look.mark);
        if (look.UpToDate())
            return;
    } catch (const TNotUpgraded &) {
        throw;
    } catch (const TDbError &) {
        return;   // not a database it can read: said when the program opens it
    }
    UpgradeWaits::TWaits waits(conn);
    try {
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
        waits.Retry(QString(), [&] {
            // Our own numbers (a pragma takes no bound value).
            conn.Execute(QStringLiteral("PRAGMA busy_timeout = %1").arg(waits.TryMs()));
            trans.emplace(conn);
        });
    } catch (const TDbError &e) {
        if (UpgradeWaits::RanOut(e))
            refuseBusy(e, waits);
        // A file it may not write is upgraded at a start that may (the
        // program says what it cannot do when it writes).
        return;
    }
    try {
        const TLook look = Look(conn);
        refuseNewer(look.mark);
        if (look.UpToDate())
            return;
        noteOlderProgram(conn, look.mark);
        noteMissingChecks(conn, look);
        if (upgradeOn(conn, SchemaSteps::Plan(conn, SchemaModel::Current()), notice, waits))
            WriteMark(conn, ProgramMark());
        trans->Commit();
    } catch (const TNotUpgraded &) {
        throw;
    } catch (const TDbError &e) {
        // Rolled back: nothing changed. Said at the start, tried again at the next.
        if (notice)
            *notice = notDoneNotice(e);
    }
}

// PostgreSQL, under the session's write lock: the whole upgrade in one
// transaction that takes the locks of every table it changes first, each
// within a try (*locking names the table waited for); the look read
// again under them.
void upgradePgOnce(TADOConnection &conn, QString *notice, UpgradeWaits::TWaits &waits, QString *locking)
{
    TTransaction trans(conn);
    const SchemaSteps::TPlan plan = SchemaSteps::Plan(conn, SchemaModel::Current());
    QList<UpgradeWaits::TLock> locks = plan.Locks();
    for (const QString &t : SchemaChecks::PgTablesChanged(conn))
        locks << UpgradeWaits::TLock{t, QStringLiteral("ACCESS EXCLUSIVE")};
    UpgradeWaits::LockFirst(conn, waits, UpgradeWaits::Merged(locks), locking);
    const TLook look = Look(conn);
    refuseNewer(look.mark);
    if (look.UpToDate())
        return;
    noteOlderProgram(conn, look.mark);
    noteMissingChecks(conn, look);
    if (upgradeOn(conn, plan, notice, waits))
        WriteMark(conn, ProgramMark());
    trans.Commit();
}

// A PostgreSQL database brought up to the schema files, marked only when
// everything was made. The session holds the write lock (TSessionHold: a
// connection lost is not opened anew without it, and the upgrade stops
// there) while one transaction does it all (upgradePgOnce): of workstations
// starting together one upgrades, the others wait for the lock and then
// find it done. Each lock is waited for a try at a time, said between tries
// (UpgradeWaits); one that waits it out goes no further (TNotUpgraded), and
// nothing is changed.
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
        waits.Retry(QString(), [&] {
            // Our own numbers (a setting takes no bound value).
            conn.Execute(QStringLiteral("SET lock_timeout = %1").arg(waits.TryMs()));
            conn.Scalar(hold);
        });
    } catch (const TDbError &e) {
        if (UpgradeWaits::RanOut(e))
            refuseBusy(e, waits);
        stopWhenLost(e);
        if (notice)
            *notice = notDoneNotice(e);
        return;
    }
    // From here on every step runs on the session that holds the lock, or not at all.
    const TADOConnection::TSessionHold held(conn);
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
    try {
        const TLook look = Look(conn);
        refuseNewer(look.mark);
        if (look.UpToDate())
            return;
        // The words of a try that ran out name the table (Retry reads it after each try).
        QString locking;
        waits.Retry(locking, [&] { upgradePgOnce(conn, notice, waits, &locking); });
    } catch (const TNotUpgraded &) {
        throw;
    } catch (const TDbError &e) {
        stopWhenLost(e);
        if (UpgradeWaits::RanOut(e))
            refuseBusy(e, waits);
        if (notice)
            *notice = notDoneNotice(e);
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
    const TLook look = Look(conn);
    refuseNewer(look.mark);
    if (look.UpToDate())
        return false;
    if (Present(conn)) {
        upgradePostgres(conn, notice);
        return false;
    }
    TTransaction trans(conn);
    if (Present(conn))
        return false;
    const SchemaModel::TModel &model = SchemaModel::Current();
    if (model.files.isEmpty())
        throw TDbError(QStringLiteral("程序中没有数据库结构文件"));
    try {
        runStatements(conn, model.files);
        runEpilogue(conn);
        runStatements(conn, starterFiles());
        for (const QString &check : SchemaChecks::Statements(false))
            conn.Execute(check);
        WriteMark(conn, ProgramMark());
    } catch (const TDbError &e) {
        throw TDbError(QStringLiteral("无法在数据库 %1 中建立数据表，数据库没有改变：%2")
                           .arg(Dialect::Display(location), e.Message()));
    }
    trans.Commit();
    return true;
}

} // namespace

int Upgrade(TADOConnection &conn, QStringList *failures)
{
    return Upgrade(conn, SchemaModel::Current(), failures);
}

int Upgrade(TADOConnection &conn, const SchemaModel::TModel &model, QStringList *failures)
{
    UpgradeWaits::TWaits waits(conn);
    return SchemaSteps::Run(conn, model, failures, waits);
}

void AddStarterRows(TADOConnection &conn)
{
    TTransaction trans(conn);
    runStatements(conn, starterFiles());
    trans.Commit();
}

void Create(TADOConnection &conn)
{
    const SchemaModel::TModel &model = SchemaModel::Current();
    if (model.files.isEmpty())
        throw TDbError(QStringLiteral("程序中没有数据库结构文件"));
    // Write-ahead logging lets readers go on while one writer works; the mode
    // is kept in the file itself.
    if (conn.IsSqlite())
        conn.Execute(QStringLiteral("PRAGMA journal_mode=WAL"));
    TTransaction trans(conn);
    runStatements(conn, model.files);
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
        upgradeSqlite(conn, notice);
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
            WriteMark(conn, ProgramMark());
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
