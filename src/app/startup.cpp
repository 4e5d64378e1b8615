#include "app/startup.h"

#include "app/WFormMain.h"
#include "app/FormMain3.h"
#include "app/W_login.h"
#include "app/dengluhuamian.h"
#include "app/menuregistry.h"
#include "core/datamodule.h"
#include "core/loginstate.h"
#include "core/settings.h"
#include "platform/dataset/adoconnection.h"
#include "platform/dataset/bulkchecks.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/dataset/upgradewaits.h"
#include "platform/report/printtext.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/textlength.h"
#include "platform/shell/captionroom.h"
#include "platform/shell/programicon.h"
#include "platform/shell/shell.h"
#include "platform/shell/termination.h"
#include "platform/shell/typedkeys.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QMutex>
#include <QLocale>
#include <QTranslator>
#include <QPointer>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWindow>

#include <clocale>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

void InstallLocalServerStarter()
{
    Tfm_data::SetServerStarter([](const QString &databaseFile, const QString &address, int port) -> qint64 {
        const QString exe = Shell::ProgramDir() + QStringLiteral("ZuvoServer");
        if (!QFileInfo::exists(exe))
            return -1;
        QProcess p;
        p.setProgram(exe);
        p.setArguments({QStringLiteral("--database"), databaseFile, QStringLiteral("--address"), address,
                        QStringLiteral("--port"), QString::number(port),
                        QStringLiteral("--exit-when-unused")});
        p.setWorkingDirectory(Shell::ProgramDir());
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        if (!p.startDetached(&pid))
            return qint64(-1);
        return pid;   // ended by the program if it stops answering
    });
}

namespace {

// The texts of Qt's own dialogs that Qt's Chinese translation lacks (the file
// dialogs' type column: "Folder", "Drive", ...). It is asked before Qt's
// translation and answers only these; everything else falls through to Qt's.
class TMissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        struct TText {
            const char *context;
            const char *source;
            const char *chinese;
        };
        static const TText texts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        if (!context || !sourceText)
            return {};
        for (const TText &t : texts)
            if (qstrcmp(context, t.context) == 0 && qstrcmp(sourceText, t.source) == 0)
                return QString::fromUtf8(t.chinese);
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool InstallQtTranslations(QCoreApplication &app)
{
    // Qt's own buttons and dialogs (是/否/取消, the file dialogs) in Chinese:
    // the system's Qt translations, else a copy in the program's folder.
    auto *translator = new QTranslator(&app);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QStringList dirs{QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                           QStringLiteral("/usr/share/qt6/translations"), Shell::ProgramDir() + QStringLiteral("translations")};
    bool loaded = false;
    for (const QString &dir : dirs) {
        if (translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), dir)) {
            QCoreApplication::installTranslator(translator);
            loaded = true;
            break;
        }
    }
    if (!loaded)
        delete translator;
    // Installed after Qt's, so asked first: the few texts Qt's translation lacks.
    static QPointer<TMissingQtTexts> missing;
    if (!missing) {
        missing = new TMissingQtTexts(&app);
        QCoreApplication::installTranslator(missing);
    }
    return loaded;
}

namespace {
QByteArray &startedTimeLocale()
{
    static QByteArray value;
    return value;
}
bool &timeLocalePrepared()
{
    static bool prepared = false;
    return prepared;
}
} // namespace

void PrepareChineseLocale()
{
    // The file dialogs' dates follow the system's time locale, which Qt reads
    // from the environment once, while the application object is made. The C
    // library takes its locale first (a Chinese time locale it may not have
    // would refuse them all), so it keeps the one the program was started with.
    setlocale(LC_ALL, "");
    startedTimeLocale() = qgetenv("LC_TIME");
    timeLocalePrepared() = true;
    qputenv("LC_TIME", "zh_CN.UTF-8");
}

void UseChineseLocale()
{
    // Qt's own month and day names (the calendars) follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (timeLocalePrepared()) {
        // Read now; the programs started from here get the environment as it was.
        (void)QLocale::system().dateFormat(QLocale::ShortFormat);
        if (startedTimeLocale().isNull())
            qunsetenv("LC_TIME");
        else
            qputenv("LC_TIME", startedTimeLocale());
        timeLocalePrepared() = false;
    }
}

namespace {

// What the last start could not bring up to the program's schema (said once
// the splash is gone; tried again at the next start).
QString &upgradeNotice()
{
    static QString notice;
    return notice;
}

// The database made, or brought up to the program's schema; what went wrong
// is kept for the thread that tells it. With facts, an SQLite file that was
// there has the login dialog's facts read on the same connection (each
// connection parses the file's schema, every table and check); they stay
// unset when they cannot be read there.
std::exception_ptr ensureDatabase(const QString &location, std::optional<TLoginFacts> *facts = nullptr)
{
    std::function<void(TADOConnection &)> readFacts;
    if (facts)
        readFacts = [facts](TADOConnection &conn) {
            try {
                *facts = ReadLoginFacts(conn);
            } catch (...) {
                *facts = std::nullopt;
            }
        };
    try {
        Schema::EnsureDatabase(location, QStringLiteral("create-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
                               &upgradeNotice(), readFacts);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The look at the database awaited on the window thread. An upgrade that
// waits for another program's lock says so meanwhile on the splash (and in
// the log): the words are painted as they come, and no event is handled
// (nothing else may touch the database before the look is done).
class TWaitsOnSplash {
public:
    TWaitsOnSplash()
    {
        UpgradeWaits::SetNotice([this](const QString &said) {
            qInfo("%s", qPrintable(said));
            QMutexLocker lock(&m_mutex);
            m_said = said;
            m_new = true;
        });
    }
    ~TWaitsOnSplash() { UpgradeWaits::SetNotice({}); }
    // A look that takes longer than kSlowMs says that the start waits for
    // the database before the upgrade's own words come.
    static constexpr int kSlowMs = 700;
    void Await(QThread &look, const std::function<void(const QString &)> &painted)
    {
        QElapsedTimer waited;
        waited.start();
        bool said = false;
        while (!look.wait(QDeadlineTimer(100))) {
            QMutexLocker lock(&m_mutex);
            if (!FmLoginImage)
                continue;
            if (m_new) {
                FmLoginImage->Say(m_said);
                m_new = false;
                said = true;
            } else if (!said && waited.elapsed() >= kSlowMs) {
                FmLoginImage->Say(QStringLiteral("正在打开数据库，请稍候……"));
                said = true;
            } else {
                continue;
            }
            FmLoginImage->repaint();
            if (painted && FmLoginImage->Notice)
                painted(FmLoginImage->Notice->text());
        }
        UpgradeWaits::SetNotice({});
    }
    TWaitsOnSplash(const TWaitsOnSplash &) = delete;
    TWaitsOnSplash &operator=(const TWaitsOnSplash &) = delete;

private:
    QMutex m_mutex;
    QString m_said;
    bool m_new = false;
};

// The login dialog's facts on a connection of the calling thread; none when
// they cannot be read (the dialog then reads them, and tells the failure).
std::optional<TLoginFacts> readLoginFactsAhead(const QString &location)
{
    try {
        TADOConnection conn(QStringLiteral("login-") + QUuid::createUuid().toString(QUuid::WithoutBraces), location);
        return ReadLoginFacts(conn);
    } catch (...) {
        return std::nullopt;
    }
}

// False (the user told) when the program cannot go on without the database.
bool reportDatabase(const QString &location, const std::exception_ptr &failure)
{
    if (!failure) {
        // The program works on: what could not be added is said, its causes under the details.
        const QString notice = upgradeNotice();
        if (!notice.isEmpty())
            Shell::MessageWithDetails(nullptr, notice.section(QStringLiteral("\n\n"), 0, 0), QStringLiteral("系统提示"),
                                      QMessageBox::Warning, notice.section(QStringLiteral("\n\n"), 1));
        return true;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const Schema::TNotUpgraded &e) {
        // A database this program may not work on as it stands: said, and the start ends.
        const QString cause = e.Message() == e.Said() ? QString() : e.Message();
        Shell::MessageWithDetails(nullptr, e.Said(), QStringLiteral("系统提示"),
                                  e.Why() == Schema::TNotUpgraded::TWhy::Newer ? QMessageBox::Critical
                                                                                : QMessageBox::Warning,
                                  cause);
        return false;
    } catch (const TDbError &e) {
        // SQLite: the login dialog's busy message tells it, as it always has.
        if (!Dialect::IsPostgres(location))
            return true;
        // The database server's own words go under the details.
        // The program's own words on what went wrong (no server, no such
        // database, login refused) stay in the box.
        const QString what = e.Said().isEmpty()
                                 ? QStringLiteral("无法打开数据库 %1。").arg(Dialect::Display(location))
                                 : e.Said() + QStringLiteral("。");
        Shell::MessageWithDetails(nullptr, what + QStringLiteral("\n\n请检查 ServerConfig.ini 的 Database 设置和数据库服务器。"),
                                  QStringLiteral("系统提示"), QMessageBox::Critical, e.Message());
        return false;
    }
    return true;
}

// The splash, painted at once so that it shows while the rest starts: the
// window system's events are handled until it is on the screen (at most a
// second; nothing but the splash is there yet to handle any), so that the
// words of a wait painted over it later are seen.
void showSplash(QApplication &app)
{
    FmLoginImage = new TFmLoginImage;
    FmLoginImage->show();
    QElapsedTimer shown;
    shown.start();
    app.processEvents(QEventLoop::ExcludeUserInputEvents);
    while (FmLoginImage->windowHandle() && !FmLoginImage->windowHandle()->isExposed() && shown.elapsed() < 1000) {
        QThread::msleep(10);
        app.processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    FmLoginImage->repaint();
    app.processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool PrepareDatabase()
{
    const QString location = Settings::DatabaseFile();
    return reportDatabase(location, ensureDatabase(location));
}

QString PasswordFileWarning()
{
    return DbSettings::PasswordWarning(Shell::ProgramDir() + QStringLiteral("ServerConfig.ini"), Shell::ProgramDir());
}

namespace {
// The values the database's checks refuse that the database keeps (older
// rows' values kept by an upgrade or a restore, anything written around the
// checks), each on a line of its own: their number.
qsizetype listKept(TADOConnection &conn, QTextStream &out)
{
    const QList<SchemaChecks::TStoredValue> kept = BulkChecks::Kept(conn);
    if (kept.isEmpty())
        return 0;
    out << "保留的值：" << kept.size() << " 个不是有效的数字或日期，原样保留，请在窗口中改正：" << Qt::endl;
    for (const SchemaChecks::TStoredValue &v : kept)
        out << "  " << BulkChecks::Listed(v) << Qt::endl;
    return kept.size();
}
} // namespace

int CheckProgram(QCoreApplication &app)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    qsizetype kept = 0;
    // Every wait for a database server is bounded, as in the program.
    TADOConnection::SetDefaultLimits(Settings::DatabaseLimits());
    out << "程序目录：" << Shell::ProgramDir() << Qt::endl;
    const QString location = Settings::DatabaseFile();
    out << "数据库：" << Dialect::Display(location) << Qt::endl;
    const QString warning = PasswordFileWarning();
    if (!warning.isEmpty())
        err << "警告：" << QString(warning).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    try {
        QString notice;
        // An upgrade's waits for a lock that another program holds are said as they come.
        UpgradeWaits::SetNotice([&out](const QString &said) { out << said << Qt::endl; });
        struct TNoticeBack {
            ~TNoticeBack() { UpgradeWaits::SetNotice({}); }
        } noticeBack;
        if (Schema::EnsureDatabase(location, QStringLiteral("check-create"), &notice))
            out << "数据库已建立" << Qt::endl;
        TADOConnection conn(QStringLiteral("check"), location);
        conn.Open();
        out << "用户：" << conn.Scalar(QStringLiteral("SELECT count(*) FROM wwl_user")).toInt() << " 个" << Qt::endl;
        const Schema::TLook look = Schema::Look(conn);
        out << "数据库结构：第 " << look.mark.generation << " 代"
            << (look.UpToDate() ? "，已是本程序的" : "，没有更新到本程序的") << Qt::endl;
        // An upgrade that could not be done is a fault to the installer: its words and causes.
        if (!notice.isEmpty()) {
            err << "数据库 " << Dialect::Display(location) << " 没有完成更新："
                << QString(notice).replace(QStringLiteral("\n\n"), QStringLiteral("\n")) << Qt::endl;
            return CheckExit::Failed;
        }
        // Done only when the database is this release's, whatever the upgrade said.
        if (!look.UpToDate()) {
            err << "数据库 " << Dialect::Display(location) << " 没有更新到本程序的数据库结构"
                << (look.missing.isEmpty() ? QString()
                                           : QStringLiteral("（缺少数据检查 %1）").arg(look.missing.join(QStringLiteral("、"))))
                << "，也许本程序不能写入它（请检查数据库文件的权限或数据库账户）。" << Qt::endl;
            return CheckExit::Failed;
        }
        kept = listKept(conn, out);
    } catch (const Schema::TNotUpgraded &e) {
        err << "数据库 " << Dialect::Display(location) << "：" << e.Said() << Qt::endl;
        if (e.Message() != e.Said())
            err << "原因：" << e.Message() << Qt::endl;
        switch (e.Why()) {
        case Schema::TNotUpgraded::TWhy::Newer: return CheckExit::NewerDatabase;
        case Schema::TNotUpgraded::TWhy::Busy: return CheckExit::LockNotTaken;
        case Schema::TNotUpgraded::TWhy::Lost: break;
        }
        return CheckExit::Failed;
    } catch (const TDbError &e) {
        err << "无法打开数据库 " << Dialect::Display(location) << "：" << e.Message() << Qt::endl;
        return CheckExit::Failed;
    }
    const int done = kept > 0 ? CheckExit::KeptValues : CheckExit::Ok;
    if (!app.arguments().contains(QStringLiteral("--server")))
        return done;
    QTextStream in(stdin);
    const QString user = in.readLine().trimmed();
    const QString password = in.readLine();
    InstallLocalServerStarter();
    Tfm_data data;
    data.SetServerCredentials(user, password);
    try {
        data.EnsureServer();
    } catch (const TDbError &e) {
        err << "无法登录应用服务器 " << Settings::ServerAddress() << ':' << Settings::ServerPort() << "：" << e.Message()
            << Qt::endl;
        return CheckExit::Failed;
    }
    out << "应用服务器：" << Settings::ServerAddress() << ':' << Settings::ServerPort() << " 已登录" << Qt::endl;
    return done;
}

int RunProgram(QApplication &app, const TStartupHooks &hooks)
{
    // The font database (fontconfig's configuration and caches, the list of
    // faces) is read on a thread of its own while the splash shows and the
    // main window is built: the first text the main window measures would
    // otherwise wait for it here. Qt serialises the font database, so a font
    // asked for meanwhile waits for the read to finish.
    std::unique_ptr<QThread> fontScan(QThread::create([] { QFontDatabase::families(); }));
    fontScan->start();

    InstallQtTranslations(app);
    UseChineseLocale();
    // A box that takes no typing is drawn on its window's ground.
    Shell::InstallBoxLook();
    // Every dialog and box keeps its caption whole under the window manager.
    Shell::InstallCaptionRoom();
    // A key typed lands in the focused control, or is refused in words.
    Shell::InstallTypingRefusal();
    // No box cuts a text to its length: a longer one pasted is refused in words.
    Shell::InstallTextLength();
    // Every window and dialog carries the program's icon, not the toolkit's.
    QApplication::setWindowIcon(Shell::ProgramIcon());
    // Chinese in every window in the Simplified Chinese face of the CJK font.
    QFont font = app.font();
    font.setFamilies(QStringList{font.family()} + Report::PrintFontFamilies());
    app.setFont(font);

    // Every wait of the program's connections for a database server is
    // bounded (the data module's own connection besides runs on a thread of
    // its own, see Tfm_data).
    TADOConnection::SetDefaultLimits(Settings::DatabaseLimits());
    // The database is looked at on a thread of its own while the splash paints
    // and the main window is built: its first open loads the driver and reads
    // the file's schema, and no window needs it before the login. The login
    // dialog's company and name list are read after it on the same thread and,
    // on SQLite, the same connection (each connection parses the file's
    // schema, every table and check), or, on a database server, beside it on
    // a thread and a connection of their own (each waits for the server).
    // Nothing else touches a database until both are done.
    const QString location = Settings::DatabaseFile();
    std::exception_ptr databaseFailure;
    std::optional<TLoginFacts> loginFacts, factsBeside;
    const bool server = Dialect::IsPostgres(location);
    const bool there = server || QFileInfo::exists(location);
    std::unique_ptr<QThread> factsRead;
    if (server) {
        factsRead.reset(QThread::create([&location, &factsBeside] { factsBeside = readLoginFactsAhead(location); }));
        factsRead->start();
    }
    TWaitsOnSplash waitsSaid;
    std::unique_ptr<QThread> databaseCheck(QThread::create([&location, &databaseFailure, &loginFacts, &factsRead,
                                                            &factsBeside, server, there] {
        databaseFailure = ensureDatabase(location, server ? nullptr : &loginFacts);
        if (factsRead) {
            factsRead->wait();
            loginFacts = std::exchange(factsBeside, std::nullopt);
        }
        // A file that was there is read whatever its check said.
        if (!loginFacts && ((!server && there) || !databaseFailure))
            loginFacts = readLoginFactsAhead(location);
    }));
    databaseCheck->start();

    showSplash(app);

    app.setApplicationDisplayName(ProductTitle);
    app.setApplicationName(ProductTitle);

    // The database password in a file other users can read: said, then the start goes on.
    const QString passwordWarning = PasswordFileWarning();
    if (!passwordWarning.isEmpty())
        Shell::Message(nullptr, passwordWarning, QStringLiteral("系统提示"), QMessageBox::Warning, QMessageBox::Ok);

    // Every window family's classes, before the main menu is built.
    RegisterAllForms();
    WFmmain = new TWFmmain;

    waitsSaid.Await(*databaseCheck, hooks.splashSaid);
    databaseCheck.reset();
    factsRead.reset();
    fontScan->wait();
    fontScan.reset();
    if (loginFacts)
        SetLoginFacts(*loginFacts);
    if (!reportDatabase(location, databaseFailure)) {
        WFmmain->LeaveDatabaseAlone();
        delete WFmmain;
        WFmmain = nullptr;
        delete FmLoginImage;
        FmLoginImage = nullptr;
        return 1;
    }

    InstallLocalServerStarter();
    fm_data = new Tfm_data;

    // The control centre fills the main window's client area. It is built while
    // the server checks the password: nothing in it depends on who logs in (a
    // window's rights are checked as it opens), and what its controls offer is
    // looked at again as it shows.
    SetWorkWhileChecked([] { CreateControlCentre(WFmmain); });
    const bool loggedIn = WFmmain->FormCreate(hooks.login);
    SetWorkWhileChecked({});
    int rc = 0;
    // No main window without a user: a login that did not come about (refused,
    // given up, or the database out of reach) ends the program, nothing asked.
    if (loggedIn) {
        CreateControlCentre(WFmmain);
        if (hooks.mainShown)
            QObject::connect(WFmmain, &TWFmmain::Shown, WFmmain, [&hooks] { hooks.mainShown(WFmmain); });

        WFmmain->showMaximized();
        // The program ends when its main window closes. The exit question runs its
        // own event loop, so the end is decided once the close was accepted, never
        // by looking at the window while the question is still open.
        app.setQuitOnLastWindowClosed(false);
        QObject::connect(WFmmain, &TWFmmain::destroyed, &app, &QApplication::quit);
        QObject::connect(WFmmain, &TWFmmain::ExitConfirmed, &app, &QApplication::quit, Qt::QueuedConnection);
        WFmmain->setAttribute(Qt::WA_DeleteOnClose, false);

        // (A termination signal taken in the login dialog's own loop ends the program here.)
        rc = Shell::TerminationSignal() != 0 ? 0 : app.exec();
    }

    // The program ends within a few seconds, whatever the state of its
    // connections: the database's waits end within a moment (no server is
    // ended here: another program may be using it).
    if (fm_data)
        fm_data->Ending();
    // Everything goes before the return, the database connections last, so
    // that an SQLite database is one file again (no -wal, no -shm).
    delete WFmmain;   // compacts the database on the way out when much of it is free
    WFmmain = nullptr;
    delete fm_data;
    fm_data = nullptr;
    delete FmLoginImage;
    FmLoginImage = nullptr;
    return rc;
}
