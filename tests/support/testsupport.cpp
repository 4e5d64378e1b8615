/*
 * Gives each test a program folder of its own and, on request, a database with the current schema,
 * either an SQLite file or a PostgreSQL database copied from a shared template. Static
 * initializers set the environment before main(); the TTestProgram constructor then writes
 * ServerConfig.ini, resets the login state and hooks the model checks, and DataModule() opens the
 * database on first use. Test SQL is written in SQLite's form, and TestDb::Sql rewrites triggers
 * and table drops when ZUVO_TEST_DATABASE is "postgres". Message boxes go to TMessageRecorder,
 * which stores them and answers in the user's place. The login state, fm_data, the program folder
 * and the message hook are shared by the whole process.
 */
#include "testsupport.h"

#include <QTemporaryDir>

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/schemachecks.h"
#include "platform/dataset/schemamodel.h"
#include "platform/grid/gridproxy.h"
#include "platform/shell/inifile.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>
#include <QUuid>
#include <QWidget>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {
// Read when the filter is to be installed and again for each model, so switching it off also stops
// checks from a filter that is already in place.
std::atomic<bool> g_modelChecks{true};

// Checks the models of every window a test shows, when it is shown.
class TShownWindowModels : public QObject {
public:
    // Installed on the application object, so it sees the events of every object in the main
    // thread, not only of widgets.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The widget test has to come before the cast, since watched may be any QObject.
        // isWindow() skips child widgets, whose models are found through their window.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            CheckModels(watched);
        // False lets the event go on to its receiver; true would keep the window from handling its
        // own show event.
        return false;
    }
};

void checkModelsOfShownWindows()
{
    static TShownWindowModels *filter = nullptr;
    // Without an application object nothing is installed and filter stays null, so a later call
    // can still do it. Once installed, further calls do nothing.
    if (filter || !QCoreApplication::instance() || !g_modelChecks.load())
        return;
    filter = new TShownWindowModels;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
} // namespace


namespace {
// Set up before main(): the user's own settings (where the program keeps its
// login tokens) in a folder of the test process's own, gone at its end, so
// that no test reads or writes those of the user who runs it.
QTemporaryDir &userSettings()
{
    // A local static is made on first call, so the initializer below can use it whatever the order
    // of the other statics. Its destructor removes the folder at a normal exit.
    static QTemporaryDir dir;
    return dir;
}
// The value is of no use in itself: the initializer runs for its side effect. Processes started by
// the test inherit the variable too.
const bool g_userSettings = [] {
    qputenv("XDG_CONFIG_HOME", userSettings().path().toUtf8());
    return true;
}();

// Set up before main(): the PostgreSQL password for every connection of the
// process (test workers included), and the end of a PostgreSQL run that has
// no cluster to run on.
const bool g_pgSetUp = [] {
    const QByteArray pass = qgetenv("ZUVO_PG_PASSWORD");
    if (!pass.isEmpty())
        Dialect::SetPgPassword(QString::fromUtf8(pass));
    // Runs before main(), so no test of the program is entered. Exit code 77 is the usual way to
    // tell a test driver "skipped" rather than passed or failed.
    if (qgetenv("ZUVO_TEST_DATABASE") == "postgres" && qEnvironmentVariableIsEmpty("ZUVO_PG_URL")) {
        std::fprintf(stdout, "SKIP: PostgreSQL run skipped: no test cluster (ZUVO_PG_URL is not set; "
                             "scripts/test starts one)\n");
        // _Exit flushes no stdio buffers, so without this the message could be lost when the
        // output goes to a pipe.
        std::fflush(stdout);
        std::_Exit(77);
    }
    return true;
}();

QString adminLocation()
{
    return QString::fromUtf8(qgetenv("ZUVO_PG_URL"));
}

// Swaps only the database name; host, port and user stay those of the given location.
QString withDatabase(const QString &location, const QString &name)
{
    Dialect::TPgAddress a = Dialect::ParsePg(location);
    a.database = name;
    return Dialect::PgLocation(a);
}

// The template every test database is copied from: the schema of this build,
// made once for the whole cluster (its name carries the schema's digest).
QString templateName()
{
    // The name is cached per process and set only after success, so a call that throws leaves it
    // empty and the next call tries again.
    static QMutex mutex;
    static QString name;
    QMutexLocker lock(&mutex);
    if (!name.isEmpty())
        return name;
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(SchemaModel::Current().Text().toUtf8());
    for (const QString &s : Dialect::SchemaPrologue(Dialect::Kind::Postgres))
        h.addData(s.toUtf8());
    // What the schema's creation adds after the files: a template made by a
    // build whose functions or checks differ is not this build's.
    for (const QString &s : Dialect::SchemaEpilogue(Dialect::Kind::Postgres))
        h.addData(s.toUtf8());
    for (const QString &s : SchemaChecks::Statements(false))
        h.addData(s.toUtf8());
    // 16 hex digits of the digest make a name of 26 characters, 30 with "_new", well below
    // PostgreSQL's limit of 63 bytes. Any change in the hashed statements gives another name,
    // hence a new template.
    const QString candidate = QStringLiteral("zuvo_tmpl_") + QString::fromLatin1(h.result().toHex().left(16));
    TADOConnection admin(QStringLiteral("test-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         adminLocation());
    // One test process builds it; the others wait for it.
    admin.Scalar(QStringLiteral("SELECT pg_advisory_lock(7719241)"));
    // The advisory lock belongs to the session of admin, so this same connection must release it,
    // on the failing path as well as the normal one.
    try {
        // Asked only once the lock is held: a process that waited finds the template its
        // predecessor finished and skips the build.
        const bool exists = admin.Scalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = :n"),
                                         {{QStringLiteral("n"), candidate}})
                                .toInt()
            > 0;
        if (!exists) {
            // Built under another name and renamed last, so a database named candidate always has
            // its full schema. What a broken-off build left under "_new" is dropped first.
            const QString building = candidate + QStringLiteral("_new");
            admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building));
            admin.Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(building));
            {
                TADOConnection conn(QStringLiteral("test-template-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                                    withDatabase(adminLocation(), building));
                Schema::Create(conn);
                // PostgreSQL refuses to rename a database that has sessions, so this connection
                // must be gone before the ALTER below.
                conn.Close();
            }
            admin.Execute(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, candidate));
        }
    } catch (...) {
        admin.Scalar(QStringLiteral("SELECT pg_advisory_unlock(7719241)"));
        throw;
    }
    admin.Scalar(QStringLiteral("SELECT pg_advisory_unlock(7719241)"));
    name = candidate;
    return name;
}
} // namespace

// Looks for a port below the range the kernel hands out for outgoing connections, so that no such
// connection takes it by chance later. The probe socket closes on return: the port was free when
// tried, but is not reserved.
quint16 UnusedPort()
{
    // Linux's usual lower bound, kept when the file cannot be opened.
    int low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly))
        low = QString::fromLatin1(range.readAll()).simplified().section(u' ', 0, 0).toInt();
    // Candidates run from 10000 to low - 1, so 10000 to 32767 for 32768. With low at 11000 or
    // less, which includes 0 from an unreadable number, the loop is skipped and the system
    // chooses.
    for (int attempt = 0; attempt < 200 && low > 11000; ++attempt) {
        QTcpServer probe;
        const auto candidate = quint16(10000 + QRandomGenerator::global()->bounded(low - 10000));
        if (probe.listen(QHostAddress::LocalHost, candidate))
            return candidate;
    }
    // Port 0 lets the system pick any free port, this time from its own range.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace TestDb {
bool Postgres()
{
    return qgetenv("ZUVO_TEST_DATABASE") == "postgres";
}

// Returns the location of a new database under a random name, so parallel tests do not meet.
// Without the schema it is a copy of template0, that is, empty. The caller drops it with DropPg.
QString CreatePg(bool withSchema)
{
    const QString name = QStringLiteral("zuvo_t_") + QUuid::createUuid().toString(QUuid::Id128).left(20);
    const QString source = withSchema ? templateName() : QStringLiteral("template0");
    TADOConnection admin(QStringLiteral("test-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                         adminLocation());
    // A copy of the files is several times faster than writing the template's
    // pages through the log (the default since PostgreSQL 15); the test
    // cluster runs without fsync, so its checkpoint costs little.
    static const bool fileCopy = admin.Scalar(QStringLiteral("SELECT current_setting('server_version_num')::int"))
                                     .toInt()
        >= 150000;
    // The server reports 15.4 as 150004. Older servers do not know the STRATEGY clause, so it is
    // left out for them.
    const QString strategy = fileCopy ? QStringLiteral(" STRATEGY FILE_COPY") : QString();
    // Copies of one template may not start at the very same moment.
    for (int attempt = 0;; ++attempt) {
        try {
            admin.Execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2%3").arg(name, source, strategy));
            break;
        } catch (const TDbError &) {
            // Any database error is retried, not just a clash of copies: after 50 pauses of 50 ms,
            // at least 2.5 seconds, the 51st failure reaches the caller.
            if (attempt >= 50)
                throw;
            QThread::msleep(50);
        }
    }
    return withDatabase(adminLocation(), name);
}

// Rewrites three kinds of SQLite statement for PostgreSQL: CREATE TRIGGER, DROP TRIGGER and DROP
// TABLE. Whatever matches none of the patterns is returned unchanged, including a trigger on
// UPDATE OF a column.
QString Sql(const QString &sqlite)
{
    if (!Postgres())
        return sqlite;
    // Captures: 1 name, 2 BEFORE or AFTER, 3 event, 4 table, 5 the WHEN condition (empty if there
    // is none), 6 the body without its last semicolon.
    static const QRegularExpression create(
        QStringLiteral(R"(^\s*CREATE\s+TRIGGER\s+(\w+)\s+(BEFORE|AFTER)\s+(INSERT|UPDATE|DELETE)\s+ON\s+(\w+)\s+)"
                       R"((?:WHEN\s+(.*?)\s+)?BEGIN\s+(.*?);?\s*END\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression drop(QStringLiteral(R"(^\s*DROP\s+TRIGGER\s+(?:IF\s+EXISTS\s+)?(\w+)\s*;?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    // The capture keeps the message with its quotes and doubled inner quotes, so it can be put
    // into the new statement as it stands.
    static const QRegularExpression raise(
        QStringLiteral(R"(SELECT\s+RAISE\s*\(\s*(?:ABORT|FAIL|ROLLBACK)\s*,\s*('(?:[^']|'')*')\s*\))"),
        QRegularExpression::CaseInsensitiveOption);
    // SQLite drops a table that views still name; PostgreSQL only when told to drop those views too.
    static const QRegularExpression dropTable(QStringLiteral(R"(^\s*DROP\s+TABLE\s+(?:IF\s+EXISTS\s+)?\w+\s*;?\s*$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The semicolon must go before CASCADE is added: "DROP TABLE Foo;" becomes "DROP TABLE Foo
    // CASCADE".
    if (dropTable.match(sqlite).hasMatch())
        return sqlite.trimmed().remove(QRegularExpression(QStringLiteral(";$"))) + QStringLiteral(" CASCADE");
    if (const QRegularExpressionMatch m = drop.match(sqlite); m.hasMatch()) {
        // PostgreSQL stores unquoted names in lower case, and the comparison with tgname below is
        // case-sensitive.
        const QString name = m.captured(1).toLower();
        // SQLite drops a trigger by name alone, PostgreSQL needs its table too, so the block looks
        // that up in the catalog. The function made along with the trigger goes last, as the
        // trigger depends on it. If no trigger has the name, the loop simply does nothing.
        return QStringLiteral("DO $zt$ DECLARE r record; BEGIN "
                              "FOR r IN SELECT tgrelid::regclass::text AS t FROM pg_trigger "
                              "WHERE tgname = '%1' AND NOT tgisinternal LOOP "
                              "EXECUTE format('DROP TRIGGER %I ON %s', '%1', r.t); END LOOP; "
                              "EXECUTE 'DROP FUNCTION IF EXISTS %1_fn()'; END $zt$")
            .arg(name);
    }
    const QRegularExpressionMatch m = create.match(sqlite);
    if (!m.hasMatch())
        return sqlite;
    const QString name = m.captured(1).toLower();
    QString body = m.captured(6);
    // SELECT RAISE(ABORT, 'no') becomes RAISE EXCEPTION USING MESSAGE = 'no'.
    body.replace(raise, QStringLiteral("RAISE EXCEPTION USING MESSAGE = \\1"));
    // PostgreSQL wants the condition in parentheses, SQLite does not. The space at the end
    // separates it from EXECUTE, which follows %6 directly.
    const QString when = m.captured(5).isEmpty() ? QString() : QStringLiteral("WHEN (%1) ").arg(m.captured(5));
    // PostgreSQL triggers call a function, so one DO block makes both, as a single statement to
    // execute. A delete has no NEW row, and a null result from a BEFORE trigger would cancel the
    // delete, hence RETURN OLD. All values go into one arg() call, so a percent sign in the body
    // is not taken for a placeholder.
    return QStringLiteral("DO $zt$ BEGIN "
                          "CREATE OR REPLACE FUNCTION %1_fn() RETURNS trigger LANGUAGE plpgsql AS $fn$ BEGIN %2; "
                          "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $fn$; "
                          "CREATE TRIGGER %1 %3 %4 ON %5 FOR EACH ROW %6EXECUTE FUNCTION %1_fn(); END $zt$")
        .arg(name, body, m.captured(2), m.captured(3), m.captured(4), when);
}

// Connects through the admin location, since a session cannot drop the database it is in; FORCE
// ends sessions still open there. Database errors are swallowed because the TTestProgram
// destructor calls this.
void DropPg(const QString &location)
{
    try {
        const QString name = Dialect::ParsePg(location).database;
        TADOConnection admin(QStringLiteral("test-admin-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                             adminLocation());
        admin.Execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    } catch (const TDbError &) {
    }
}
// Returns statements, already in the form of the database in use, that make every non-null value
// of the column fail with a "zuvo-check:date:" message. Sql() leaves them unchanged, so they can
// go through Exec or Seed.
QStringList RefuseEveryDate(const QString &table, const QString &column)
{
    if (Postgres()) {
        const QString name = QStringLiteral("zuvo_test_refuse_%1_%2").arg(table, column).toLower();
        return {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                               "IF NEW.%3 IS NOT NULL THEN RAISE EXCEPTION 'zuvo-check:date:%2.%3' USING ERRCODE = '23514'; "
                               "END IF; RETURN NEW; END $$")
                    .arg(name, table, column),
                QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OF %3 ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, table, column)};
    }
    QStringList out;
    // An SQLite trigger takes one event only, so there are two. The first six letters of the event
    // keep their names apart: they end in "_insert" and "_update".
    for (const QString &when : {QStringLiteral("INSERT"), QStringLiteral("UPDATE OF ") + column})
        out << QStringLiteral("CREATE TRIGGER zuvo_test_refuse_%1_%2_%3 BEFORE %4 ON %1 WHEN NEW.%2 IS NOT NULL "
                              "BEGIN SELECT RAISE(ABORT, 'zuvo-check:date:%1.%2'); END")
                   .arg(table, column, when.left(6).toLower(), when);
    return out;
}

// Runs update with the table's triggers out of action, so that a value they would refuse or change
// can be stored. It works on the connection of fm_data, which DataModule() must have set up.
void KeepOlderValue(const QString &table, const QString &update)
{
    TADOConnection &conn = fm_data->ADOMain;
    if (Postgres()) {
        // USER spares the internal triggers, so foreign keys are still enforced during the update.
        conn.Execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER USER").arg(table));
        conn.Execute(update);
        conn.Execute(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER USER").arg(table));
        return;
    }
    // SQLite cannot disable a trigger, so each is dropped and made again from its stored text.
    // Table names ignore case there, hence lower() on both sides.
    const TResultSet triggers = TADOQuery::Fetch(
        conn, QStringLiteral("select name,sql from sqlite_master where type='trigger' and lower(tbl_name)=lower(:t)"),
        {{QStringLiteral("t"), table}});
    QStringList made;
    for (const TRow &t : triggers.rows) {
        // Kept before the drop, which removes the text from sqlite_master as well.
        made << t.value(1).toString();
        conn.Execute(QStringLiteral("DROP TRIGGER ") + t.value(0).toString());
    }
    conn.Execute(update);
    for (const QString &sql : made)
        conn.Execute(sql);
}

void LoadOlderDatabase(const QString &location, const QString &schemaFile)
{
    QFile f(schemaFile);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the older database's schema file cannot be read");
    QString text = QString::fromUtf8(f.readAll());
    TADOConnection conn(QStringLiteral("test-older-") + QUuid::createUuid().toString(QUuid::WithoutBraces), location);
    const Dialect::Kind kind = conn.Kind();
    // For PostgreSQL the file must contain this marker: without it indexOf gives -1 and truncate
    // empties the whole text.
    if (kind == Dialect::Kind::Postgres)
        text.truncate(text.indexOf(QStringLiteral("-- SQLite only")));
    for (const QString &s : Dialect::SchemaPrologue(kind))
        conn.Execute(s);
    for (const QString &s : Schema::Statements(text)) {
        // An empty result means there is nothing to run for this kind of database.
        const QString stmt = Dialect::SchemaStatement(kind, s);
        if (!stmt.isEmpty())
            conn.Execute(stmt);
    }
    // Done last, so that a version number set by the file's own statements does not remain.
    if (kind == Dialect::Kind::Sqlite)
        conn.Execute(QStringLiteral("PRAGMA user_version = 0"));
}

// Adds up the rows read by table scans and through indexes. The counters are cumulative, so a test
// compares the values before and after its action. The names must be as the catalog stores them,
// and the list must not be empty, since "IN ()" is a syntax error.
qint64 RowsReadPg(TADOConnection &conn, const QStringList &tables)
{
    // Sessions report their counts with a delay; this makes the next report happen at once, so it
    // has to be a statement of its own before the query.
    conn.Execute(QStringLiteral("SELECT pg_stat_force_next_flush()"));
    QStringList names;
    QVariantMap params;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // Two tables give "(:t0, :t1)". The list stands twice in the query, and both places use
        // the same parameters.
        names << QStringLiteral(":t%1").arg(i);
        params.insert(QStringLiteral("t%1").arg(i), tables[i]);
    }
    const QString in = QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
    return conn.Scalar(QStringLiteral("SELECT (SELECT COALESCE(SUM(seq_tup_read), 0) FROM pg_stat_user_tables"
                                      " WHERE relname IN %1) + (SELECT COALESCE(SUM(idx_tup_read), 0)"
                                      " FROM pg_stat_user_indexes WHERE relname IN %1)")
                           .arg(in),
                       params)
        .toLongLong();
}

} // namespace TestDb

TTestProgram::TTestProgram(bool createDatabase)
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder");
    QDir(m_dir.path()).mkpath(QStringLiteral("data"));
    Shell::SetProgramDir(m_dir.path());
    if (TestDb::Postgres()) {
        // On PostgreSQL a database is made in either case, with createDatabase false just without
        // the schema; for SQLite false means no file at all.
        m_pgLocation = TestDb::CreatePg(createDatabase);
        const Dialect::TPgAddress a = Dialect::ParsePg(m_pgLocation);
        TIniFile ini(Dir() + QStringLiteral("ServerConfig.ini"));
        // The password stands in the file: readable by its owner only, as a
        // workstation keeps it (else the program warns at start).
        QFile(ini.FileName()).open(QIODevice::WriteOnly);
        // Done while the file is still empty, so the password is never written to a file that
        // others can read.
        QFile::setPermissions(ini.FileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Type"), QStringLiteral("PostgreSQL"));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Host"), a.host);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Port"), QString::number(a.port));
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Name"), a.database);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("User"), a.user);
        ini.WriteString(QStringLiteral("Database"), QStringLiteral("Password"), Dialect::PgPassword());
    } else if (createDatabase) {
        TADOConnection conn(QStringLiteral("test-create-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                            DatabaseFile());
        QFile f(DatabaseFile());
        f.open(QIODevice::WriteOnly);   // an empty file is an empty SQLite database
        f.close();
        Schema::Create(conn);
        conn.Close();
    }
    // No test may reach an application server that happens to run on this
    // machine: point the program at a loopback port that nobody listens on.
    {
        const quint16 freePort = UnusedPort();
        TIniFile ini(Dir() + QStringLiteral("ServerConfig.ini"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Address"), QStringLiteral("127.0.0.1"));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("Port"), QString::number(freePort));
        ini.WriteString(QStringLiteral("AppServer"), QStringLiteral("AutoStart"), QStringLiteral("0"));
    }
    // The login state outlives a TTestProgram, so one test's login would otherwise carry over into
    // the next.
    ResetLoginState();
    // Tried at each construction, because the application object may not have existed at an
    // earlier one.
    checkModelsOfShownWindows();
}

TTestProgram::~TTestProgram()
{
    // The data module goes first, so that it no longer uses the database when that is dropped
    // below, or when m_dir removes the folder after this body.
    m_data.reset();
    Shell::SetProgramDir(QString());
    if (!m_pgLocation.isEmpty())
        TestDb::DropPg(m_pgLocation);
}

QString TTestProgram::Dir() const
{
    // Ends in a slash, so callers append file names directly.
    return m_dir.path() + '/';
}

// Sends the program to its database by another address. Call it before DataModule(), which takes
// the location only once. m_pgLocation stays as it was, so the destructor still drops the database
// that was created.
void TTestProgram::Route(const QString &location)
{
    m_route = location;
    const Dialect::TPgAddress a = Dialect::ParsePg(location);
    TIniFile ini(Dir() + QStringLiteral("ServerConfig.ini"));
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("Host"), a.host);
    ini.WriteString(QStringLiteral("Database"), QStringLiteral("Port"), QString::number(a.port));
}

QString TTestProgram::DatabaseFile() const
{
    // The route wins over the direct PostgreSQL location, and that over the SQLite file.
    if (!m_route.isEmpty())
        return m_route;
    if (!m_pgLocation.isEmpty())
        return m_pgLocation;
    return Dir() + QStringLiteral("data/ZuvoMD.db");
}

// Made on the first call and kept until the destructor. The global fm_data is set here too, for
// code that reaches the data module through it.
Tfm_data *TTestProgram::DataModule()
{
    if (!m_data) {
        m_data = std::make_unique<Tfm_data>(DatabaseFile());
        fm_data = m_data.get();
        // The data module is not a shown window, so the event filter would not find its data sets.
        CheckModels(m_data.get());
    }
    return m_data.get();
}

void TTestProgram::Exec(const QString &sql)
{
    DataModule()->ADOMain.Execute(TestDb::Sql(sql));
}

void TTestProgram::Seed(const QStringList &statements)
{
    for (const QString &s : statements)
        Exec(s);
}

// Affects only models not yet checked: testers already attached stay with their models.
void SetModelChecks(bool on)
{
    g_modelChecks = on;
}

void CheckModel(QAbstractItemModel *model)
{
    if (!model || !g_modelChecks.load() || model->property("zuvoModelChecked").toBool())
        return;
    // The mark on the model itself prevents a second tester when its window is shown again.
    model->setProperty("zuvoModelChecked", true);
    // The model is the tester's parent and deletes it. In QtTest mode a broken model rule fails
    // the running test.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
}


void CheckModels(QObject *root)
{
    if (!root)
        return;
    // Only the program's own model classes are taken; models that Qt's widgets make for themselves
    // are left out.
    auto check = [](QObject *o) {
        if (qobject_cast<TDataSet *>(o) || qobject_cast<TGridProxyModel *>(o))
            CheckModel(static_cast<QAbstractItemModel *>(o));
    };
    // findChildren returns descendants at any depth but not root itself.
    check(root);
    for (QObject *o : root->findChildren<QObject *>())
        check(o);
}

TMessageRecorder::TMessageRecorder()
{
    // ZUVO_TEST_MESSAGES=1 prints every box (with its folded-away cause) while debugging a test.
    static const bool show = qEnvironmentVariableIsSet("ZUVO_TEST_MESSAGES");
    // The hook stands in for the user: what it returns is the button pressed. It holds this, so
    // the recorder must live as long as the hook is set.
    Shell::SetMessageHook([this](const Shell::MessageRecord &m) {
        if (show)
            std::fprintf(stderr, "message box: %s | %s\n", qPrintable(m.text), qPrintable(m.details));
        m_messages << m;
        // Tests without a GUI application have no widgets to ask for. The break counts a box once,
        // however many wait windows are visible.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->property(Shell::WaitWindowProperty).toBool()) {
                    ++m_waitsOverBoxes;
                    break;
                }
        // Prepared answers are used up in order, one per box. After that Yes is preferred where
        // offered, so a question with Yes and No is agreed to; otherwise the answer is Ok, even if
        // the box has no such button.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        if (m.buttons & QMessageBox::Yes)
            return QMessageBox::Yes;
        if (m.buttons & QMessageBox::Ok)
            return QMessageBox::Ok;
        return QMessageBox::Ok;
    });
}

TMessageRecorder::~TMessageRecorder()
{
    // Must be cleared here, since the hook would otherwise call into a destroyed recorder.
    Shell::SetMessageHook({});
}

QStringList TMessageRecorder::Texts() const
{
    QStringList t;
    for (const auto &m : m_messages)
        t << m.text;
    return t;
}
