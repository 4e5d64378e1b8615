/*
 * Judges the writes that a suite's connections make to tables with a change mark. Install builds
 * an in-memory copy of the schema, then sets hooks that lead a statement to judge, through Note or
 * straight from the login reader. analyse prepares the statement on the copy under an authorizer,
 * judge weighs its writes against the mark, the transaction's earlier claims and the lists of
 * excused writes, and keep stores what is left. They share one TWatch and expect its mutex to be
 * held; report prints the failures at exit.
 */
#include "statementwatch.h"

#include "loginreader.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/schema.h"
#include "system/dataclear.h"
#include "system/yearend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

namespace StatementWatch {

namespace {

const char *const ProbePrefix = "zuvo_watch_removes_";

// What the authorizer saw while one statement was prepared.
struct TSeen {
    QHash<QString, TWrite> tables;
    // Keyed by the lower-case name, so different spellings of one table share an entry. The
    // reference holds only until the next insertion into the hash.
    TWrite &of(const char *table)
    {
        const QString t = QString::fromUtf8(table).toLower();
        TWrite &w = tables[t];
        w.table = t;
        return w;
    }
};

// SQLite calls this while it compiles a statement, with the table in a1 and, for updates and
// reads, the column in a2. Every path answers SQLITE_OK: it only listens and denies nothing.
int authorize(void *data, int action, const char *a1, const char *a2, const char *, const char *trigger)
{
    auto *seen = static_cast<TSeen *>(data);
    if (trigger) {
        // Only the copy's own probe speaks inside a trigger: the rows of its
        // table go (a DELETE, or an INSERT that replaces them).
        if (std::strncmp(trigger, ProbePrefix, std::strlen(ProbePrefix)) == 0)
            seen->of(trigger + std::strlen(ProbePrefix)).removes = true;
        return SQLITE_OK;
    }
    if (!a1 || std::strncmp(a1, "sqlite_", 7) == 0)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_UPDATE: {
        TWrite &w = seen->of(a1);
        const QString column = QString::fromUtf8(a2 ? a2 : "").toLower();
        if (!w.sets.contains(column))
            w.sets << column;
        if (RowMark::IsMarkColumn(column))
            w.movesMark = true;
        break;
    }
    case SQLITE_INSERT: seen->of(a1).inserts = true; break;
    case SQLITE_DELETE: seen->of(a1).removes = true; break;
    case SQLITE_READ:
        if (a2 && RowMark::IsMarkColumn(QString::fromUtf8(a2)))
            seen->of(a1).readsMark = true;
        break;
    default: break;
    }
    return SQLITE_OK;
}

// The mutex guards the members, as statements come from several threads. makeCopy goes without it,
// because it runs before the hooks are set.
struct TWatch {
    std::mutex mutex;
    sqlite3 *copy = nullptr;   // the schema's copy, in memory
    QSet<QString> marked;
    QHash<QString, QList<TWrite>> read;   // by statement
    QSet<QString> unread;
    QSet<QString> wholeRemoves;           // the data clear's and the year-end's, simplified, lower case
    // The marked tables each connection's transaction claimed: its serial and the tables.
    QHash<const void *, std::pair<quint64, QSet<QString>>> claimed;
    QStringList failures;
    QSet<QString> failed;
    QSet<QString> unmended;   // writes of the list still to mend, seen
    std::thread::id suiteThread;
    bool on = false;
};

TWatch &watch()
{
    static auto *w = new TWatch;   // never destroyed: the report at exit reads it
    return *w;
}

// Reads a statement once and then answers from the cache, by its exact text. Preparing compiles
// but runs nothing, so the copy stays unchanged however many statements pass.
QList<TWrite> analyse(TWatch &w, const QString &sql, bool *unread)
{
    if (const auto it = w.read.constFind(sql); it != w.read.cend())
        return *it;
    TSeen seen;
    sqlite3_set_authorizer(w.copy, authorize, &seen);
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(w.copy, text.constData(), int(text.size()), &stmt, nullptr);
    sqlite3_finalize(stmt);
    // seen lives in this call's frame, so the authorizer that points to it must come off before
    // the return.
    sqlite3_set_authorizer(w.copy, nullptr, nullptr);
    QList<TWrite> out;
    if (rc != SQLITE_OK) {
        w.unread.insert(sql);
        if (unread)
            *unread = true;
    } else {
        for (TWrite &t : seen.tables) {
            // Sorted, so that the order in the SET clause does not matter: "set price = 1, bz = 2"
            // gives bz,price, the form the exception lists use.
            std::sort(t.sets.begin(), t.sets.end());
            if (!t.sets.isEmpty() || t.removes || t.inserts)
                out << t;
        }
    }
    // Statements with values in their text may each be new, so the cap keeps the cache from
    // growing without end.
    if (w.read.size() < 100000)
        w.read.insert(sql, out);
    return out;
}

// The column list must match whole. For wwl_xsd_top, falt alone and falt2 alone are listed, but a
// statement that sets both joins to falt,falt2 and matches neither. The last test lets an empty
// list match only a removal, and a list of columns only a statement that removes nothing.
const TException *exceptionIn(const QList<TException> &list, const TWrite &t)
{
    const QString sets = t.sets.join(QLatin1Char(','));
    for (const TException &e : list)
        if (t.table == QLatin1String(e.table) && sets == QLatin1String(e.sets) && t.removes == (*e.sets == 0))
            return &e;
    return nullptr;
}

const TException *exceptionFor(const TWrite &t)
{
    return exceptionIn(Exceptions(), t);
}

QString describe(const TWrite &t)
{
    QStringList what;
    if (!t.sets.isEmpty())
        what << QStringLiteral("sets ") + t.sets.join(QLatin1Char(','));
    if (t.removes)
        what << QStringLiteral("removes rows");
    return t.table + QStringLiteral(" (") + what.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The failures of one statement (w locked), its transaction's claims updated.
QStringList judge(TWatch &w, const QString &sql, QSet<QString> &claimed, bool inTransaction)
{
    QStringList out;
    const QList<TWrite> writes = analyse(w, sql, nullptr);
    for (const TWrite &t : writes) {
        // Rows merely added need no claim: there is no earlier change of theirs to overwrite.
        if (!w.marked.contains(t.table) || (t.sets.isEmpty() && !t.removes))
            continue;
        // Touching the mark covers this write and, within a transaction, later ones to the same
        // table: after an update of wwl_main that sets rowver, a plain delete from wwl_main
        // passes. The claim is kept by table, not by row. Outside a transaction it covers this
        // statement alone.
        if (t.movesMark || t.readsMark) {
            if (inTransaction)
                claimed.insert(t.table);
            continue;
        }
        if (inTransaction && claimed.contains(t.table))
            continue;
        if (exceptionFor(t) || w.wholeRemoves.contains(sql.simplified().toLower()))
            continue;
        if (exceptionIn(Unmended(), t)) {
            w.unmended.insert(describe(t));
            continue;
        }
        out << describe(t) + QStringLiteral(" without its claim: ") + sql.simplified();
    }
    return out;
}

// The message holds the statement's text, so a failing statement run in a loop is kept once.
void keep(TWatch &w, const QStringList &failures)
{
    for (const QString &f : failures)
        if (!w.failed.contains(f)) {
            w.failed.insert(f);
            w.failures << f;
        }
}

void report()
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    const QByteArray suite = QCoreApplication::applicationName().toUtf8();
    for (const QString &u : std::as_const(w.unmended))
        std::fprintf(stderr, "NOTE   : %s: the statement watch saw a write still to mend: %s\n", suite.constData(),
                     u.toUtf8().constData());
    if (w.failures.isEmpty())
        return;
    std::fprintf(stderr, "FAIL!  : %s: the statement watch found %d write(s) of a marked table without a claim:\n",
                 suite.constData(), int(w.failures.size()));
    for (const QString &f : std::as_const(w.failures))
        std::fprintf(stderr, "    %s\n", f.toUtf8().constData());
    std::fflush(stderr);
    // The exit code is already settled when this exit handler runs. _exit replaces it with 1,
    // where calling exit again from a handler is undefined, and skips the handlers still to come.
    _exit(1);
}

// The schema's copy: made from db/ on a file of its own, then held in memory,
// with a probe trigger on every marked table that tells its rows removed.
void makeCopy(TWatch &w)
{
    const QString file = QDir::temp().filePath(QStringLiteral("zuvo-watch-") + QUuid::createUuid().toString(QUuid::Id128)
                                               + QStringLiteral(".db"));
    {
        QFile f(file);
        f.open(QIODevice::WriteOnly);
    }
    {
        TADOConnection conn(QStringLiteral("statement-watch-") + QUuid::createUuid().toString(QUuid::Id128), file);
        Schema::Create(conn);
        conn.Close();
    }
    sqlite3 *disk = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &disk, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_open_v2(":memory:", &w.copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (sqlite3_backup *b = sqlite3_backup_init(w.copy, "main", disk, "main")) {
        sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    sqlite3_close_v2(disk);
    QFile::remove(file);
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(w.copy,
                       "SELECT m.name FROM sqlite_master m, pragma_table_info(m.name) p WHERE m.type = 'table'"
                       " AND lower(p.name) = 'rowver'",
                       -1, &stmt, nullptr);
    QStringList names;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    for (const QString &name : std::as_const(names)) {
        w.marked.insert(name.toLower());
        // The restore of a backup replaces every table's rows (system/restorecopy.cpp,
        // system/backuprestore.cpp): a window that holds one is refused at its next action.
        for (const QString &remove : {QStringLiteral("DELETE FROM main.\"%1\"").arg(name),
                                      QStringLiteral("DELETE FROM \"%1\"").arg(name),
                                      QStringLiteral("DELETE FROM %1").arg(name)})
            w.wholeRemoves.insert(remove.toLower());
        // The upgrade's checks rewrite an older row's number kept as text as that
        // number (platform/dataset/schemachecks.cpp), before any window reads it:
        // the value stays what it was.
        sqlite3_stmt *cols = nullptr;
        sqlite3_prepare_v2(w.copy, "SELECT name FROM pragma_table_info(?)", -1, &cols, nullptr);
        const QByteArray table = name.toUtf8();
        sqlite3_bind_text(cols, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(cols) == SQLITE_ROW)
            w.wholeRemoves.insert(QStringLiteral("UPDATE %1 SET %2 = :v WHERE rowid = :r")
                                      .arg(name, QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(cols, 0))))
                                      .toLower());
        sqlite3_finalize(cols);
    }
    // recursive_triggers is off by default, and without it SQLite fires no delete trigger for rows
    // that an INSERT OR REPLACE puts out. The table wwl_main gets the trigger
    // zuvo_watch_removes_wwl_main, and authorize cuts off the prefix to get the table's name back.
    QByteArray probes = "PRAGMA recursive_triggers = 1; CREATE TEMP TABLE zuvo_watch_probe (x);";
    for (const QString &t : std::as_const(w.marked))
        probes += QStringLiteral("CREATE TEMP TRIGGER %1%2 BEFORE DELETE ON main.%2 BEGIN SELECT x FROM zuvo_watch_probe; END;")
                      .arg(QLatin1String(ProbePrefix), t)
                      .toUtf8();
    sqlite3_exec(w.copy, probes.constData(), nullptr, nullptr, nullptr);
    // Simplified and lower-cased just as judge does before its lookup. A statement with a
    // different WHERE is another text and is not excused by these.
    for (const TClearKind &k : ClearKinds())
        for (const QString &s : ClearStatements(k))
            w.wholeRemoves.insert(s.simplified().toLower());
    for (const QString &s : YearEndDeletes())
        w.wholeRemoves.insert(s.simplified().toLower());
}

} // namespace

// A list of columns must stand in the form analyse and exceptionIn produce, lower case, sorted and
// joined by commas without spaces, or it matches nothing. The same goes for Unmended.
const QList<TException> &Exceptions()
{
    static const char *const sourceFlag =
        "a source's completion flag follows what later documents take of its lines: each take is checked by the "
        "source's mark and its lines' taken quantities when it is saved, and is no change of the source itself";
    static const QList<TException> list{
        {"wwl_xsd_top", "falt", sourceFlag},
        {"wwl_xsd_top", "falt2", sourceFlag},
        {"wwl_xsthd_top", "falt2", sourceFlag},
        {"wwl_lld_top", "falt", sourceFlag},
        {"wwl_jhd_top", "falt", sourceFlag},
        {"wwl_pdzy_top", "dzd",
         "a stocktake's link to the increase adjustment made from it, written by that adjustment's audit: the "
         "adjustment took the stocktake by its mark, and the link is no change of the stocktake itself"},
        {"wwl_pdzy_top", "djd", "the same link to the decrease adjustment made from the stocktake"},
        {"wwl_user1", "",
         "a user's rights rows go with the user: the delete claims the user's row first (the rights window "
         "reads them with it)"},
        {"wwl_user", "pass",
         "the login reader's transparent upgrade of a stored password to its hash: it compares the stored password "
         "it read (the user's own password, the same after it), so it overwrites no other change"},
    };
    return list;
}

const QList<TException> &Unmended()
{
    static const char *const noMark =
        "a save or delete called with no mark read (the program's own work, TReadMark none) writes without moving "
        "the row's mark: to be mended as the posting engine's are (the mark moved on from the stored one)";
    static const char *const workstation =
        "a test's own change made as another workstation would, outside the program's writers";
    static const QList<TException> list{
        {"wabibiehehuilv", "", noMark},
        {"wabibiehehuilv", "bbchu,bbcnname,bbenname,bbfuhao,bbrq,bbru,bbys", noMark},
        {"wahuokuanfk", "", noMark},
        {"wahuokuanfk", "fkbz,fkday,fkname,fktshu", noMark},
        {"washuibie", "", noMark},
        {"washuibie", "sbbz,sblv,sbmc", noMark},
        {"wasonghuo", "", noMark},
        {"wasonghuo", "shbz", noMark},
        {"wwl_bm", "", noMark},
        {"wwl_bm", "bm", noMark},
        {"wwl_ck", "", noMark},
        {"wwl_ck", "ck", noMark},
        {"wwl_dw", "", noMark},
        {"wwl_dw", "dw", noMark},
        {"wwl_gys_main",
         "adde,bz,bz1,d1,d2,dh1,dh2,email,fax1,fax2,fkbz,fkid,fren,lb,lx,mc,quhao,sbid,sblv,sbmc,shbz,shid,url,yd", noMark},
        {"wwl_jiechu_top", "bbcnname,bbid,bbru,bm_bh,bm_name,bz,ck,ckid,hkpono,jbr,rq,sbid,sblv,sbmc,ygid,yqdh", noMark},
        {"wwl_leibie", "", noMark},
        {"wwl_leibie", "ck,leibie", noMark},
        {"wwl_main", "bm2,bz,cdw,depotdown,depotup,dw,edittime,gg,hdw,inprice,leibid,leibie,mcxh,outprice,price", noMark},
        {"wwl_pdzy_top", "bz,jsdate,pdr,rq,ygid", noMark},
        {"wwl_yuangong", "", noMark},
        {"wwl_yuangong", "name", noMark},
        {"wwlzhanghao", "", noMark},
        {"wwlzhanghao", "jbrname,mtel,tel,ybz,yinname,zhhao", noMark},
        {"wwl_main", "startnu", workstation},
        {"wwl_user", "", workstation},
    };
    return list;
}

// on is set first, so a second call returns at once. makeCopy comes before the hook, as it works
// through a TADOConnection itself and its statements are not to be judged. With the variable at
// off, nothing is set up.
void Install()
{
    TWatch &w = watch();
    {
        std::lock_guard lock(w.mutex);
        if (w.on || qgetenv("ZUVO_STATEMENT_WATCH") == "off")
            return;
        w.on = true;
        w.suiteThread = std::this_thread::get_id();
    }
    makeCopy(w);
    std::atexit(report);
    TADOConnection::SetAnyStatementHook(Note);
    // These writes come without a transaction, so each is judged on its own, on whatever thread it
    // runs, and must touch the mark itself or be excused.
    TLoginReader::SetWriteHook([](const char *sql) {
        TWatch &w = watch();
        std::lock_guard lock(w.mutex);
        QSet<QString> none;
        keep(w, judge(w, QString::fromUtf8(sql), none, false));
    });
}

bool Installed()
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    return w.on;
}

// When the watch is off this sets an empty hook, so a suite's own hook is taken away in both
// cases.
void Resume()
{
    TADOConnection::SetAnyStatementHook(Installed() ? TADOConnection::TStatementHook(Note)
                                                    : TADOConnection::TStatementHook());
}

namespace {
std::atomic<int> g_aside{0};
} // namespace

// The reason is checked in builds with assertions and not stored. The count lets asides overlap,
// and it is the whole process's, so Note passes over other threads' statements too while one
// lives.
TAside::TAside(const char *reason)
{
    Q_ASSERT(reason && *reason);
    ++g_aside;
}

TAside::~TAside()
{
    --g_aside;
}

void Note(const TADOConnection &conn, const QString &sql, quint64 transaction)
{
    if (g_aside.load() > 0)
        return;
    TWatch &w = watch();
    if (transaction == 0 && std::this_thread::get_id() == w.suiteThread)
        return;   // the fixture's own
    std::lock_guard lock(w.mutex);
    if (!w.copy)
        return;
    QSet<QString> none;
    QSet<QString> *claimed = &none;
    if (transaction != 0) {
        // Claims last for one transaction: when the serial under a connection changes, say from 7
        // to 8, the set starts empty again. The pointer into the hash stays good because the lock
        // is held and judge adds no connection.
        auto &held = w.claimed[&conn];
        if (held.first != transaction)
            held = {transaction, {}};
        claimed = &held.second;
    }
    keep(w, judge(w, sql, *claimed, transaction != 0));
}

QList<TWrite> WritesOf(const QString &sql, bool *unread)
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    if (unread)
        *unread = false;
    if (!w.copy)
        return {};
    return analyse(w, sql, unread);
}

QStringList Judge(const QString &sql, const QSet<QString> &claimed)
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    if (!w.copy)
        return {QStringLiteral("the watch is not installed")};
    // judge adds to the set it is given, so a copy keeps the caller's claims as they were.
    // Failures are returned and not kept, but a match in Unmended is still noted for the report.
    QSet<QString> held = claimed;
    return judge(w, sql, held, true);
}

QStringList Failures()
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    return w.failures;
}

void Forget()
{
    TWatch &w = watch();
    std::lock_guard lock(w.mutex);
    // Both go together: a text left in failed would keep the same failure from being stored again.
    // Unmended notes, claims and the cache of read statements stay.
    w.failures.clear();
    w.failed.clear();
}

} // namespace StatementWatch
