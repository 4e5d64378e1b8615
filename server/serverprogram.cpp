// The application server as a program of its own (serverprogram.h).

#include "serverprogram.h"

#include "appserver.h"
#include "consolecheck.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/dbsettings.h"
#include "platform/dataset/dialect.h"
#include "platform/dataset/schema.h"
#include "platform/remote/protocol.h"
#include "platform/shell/ownfiles.h"
#include "platform/shell/shell.h"
#include "platform/shell/termination.h"
#include "platform/shell/typednumber.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <unistd.h>

namespace {

// The database made, or brought up to this server's schema; false (said on
// err) when the server may not serve it.
bool prepareDatabase(const QString &database, QTextStream &err)
{
    try {
        QString notice;
        Schema::EnsureDatabase(database, QStringLiteral("AppServerSchema"), &notice);
        // The server serves on; what could not be added is tried again at its next start.
        if (!notice.isEmpty())
            err << "警告：" << QString(notice).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
        return true;
    } catch (const Schema::TNotUpgraded &e) {
        // A newer release's database, or one whose upgrade could not be done now: nothing is served on it.
        err << "应用服务器不启动：" << e.Message() << Qt::endl;
    } catch (const TDbError &e) {
        err << "无法创建数据库：" << e.Message() << Qt::endl;
    }
    return false;
}

// Ends the loop once the server has had no client for idleSeconds (0: never),
// or, started for a program (exitWhenUnused), once that program has come and
// gone (or never came within a minute).
void exitWhenIdle(QCoreApplication &app, TAppServer &server, int idleSeconds, bool exitWhenUnused)
{
    if (idleSeconds <= 0 && !exitWhenUnused)
        return;
    auto *tick = new QTimer(&app);
    auto *idleSince = new QElapsedTimer;
    idleSince->start();
    QObject::connect(tick, &QTimer::timeout, &app, [&server, idleSince, idleSeconds, exitWhenUnused] {
        if (server.SessionCount() > 0) {
            idleSince->restart();
            return;
        }
        if (exitWhenUnused
            && ((server.SessionsServed() > 0 && idleSince->elapsed() > 1500) || idleSince->elapsed() > 60000))
            QCoreApplication::quit();
        else if (idleSeconds > 0 && idleSince->elapsed() > qint64(idleSeconds) * 1000)
            QCoreApplication::quit();
    });
    tick->start(500);
}

} // namespace

int RunServerProgram(int argc, char *argv[], const std::function<void(TAppServer &)> &prepare)
{
    TAppServer::TuneHeap();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZuvoServer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("应用服务器"));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"), QStringLiteral("数据库文件"),
                                            QStringLiteral("FILE"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("监听地址"), QStringLiteral("A"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("端口"), QStringLiteral("N"));
    const QCommandLineOption idleOption(QStringLiteral("idle-exit"), QStringLiteral("无连接多少秒后退出"),
                                        QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption unusedOption(QStringLiteral("exit-when-unused"),
                                          QStringLiteral("最后一个客户端断开后退出"));
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QStringLiteral("设置文件（代替程序目录的 ServerConfig.ini）"),
                                            QStringLiteral("INI"));
    parser.addOptions({settingsOption, databaseOption, addressOption, portOption, idleOption, unusedOption});
    parser.process(app);

    QTextStream err(stderr);
    Shell::EndOnTermination([&err](int signal) {
        err << "收到 " << Shell::SignalName(signal) << "，应用服务器正在停止" << Qt::endl;
    });
    const QString iniFile = parser.isSet(settingsOption) ? QFileInfo(parser.value(settingsOption)).absoluteFilePath()
                                                         : Shell::ProgramDir() + QStringLiteral("ServerConfig.ini");
    TServerConfig config = TServerConfig::FromIni(iniFile);
    for (const QString &note : config.notes)
        err << note << Qt::endl;
    for (const QString &warning : config.warnings)
        err << "警告：" << QString(warning).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
    if (parser.isSet(addressOption))
        config.address = parser.value(addressOption);
    if (parser.isSet(portOption)) {
        const qint64 port = TypedNumber::Whole(parser.value(portOption)).value_or(-1);
        if (port < 0 || port > 65535) {
            err << "端口无效：" << parser.value(portOption) << Qt::endl;
            return 2;
        }
        config.port = int(port);
    }
    // The Database section chooses the database (and gives a PostgreSQL password
    // also when the program passes its address).
    const QString configured = DbSettings::Location(iniFile, Shell::ProgramDir());
    const QString database = parser.isSet(databaseOption) ? parser.value(databaseOption) : configured;
    const QString passwordWarning = DbSettings::PasswordWarning(iniFile, Shell::ProgramDir());
    if (!passwordWarning.isEmpty())
        err << "警告：" << QString(passwordWarning).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;

    if (const QString refusal = config.ConsoleAccountRefusal(database); !refusal.isEmpty()) {
        err << "应用服务器不启动：" << refusal << Qt::endl;
        return 1;
    }
    if (!prepareDatabase(database, err))
        return 1;

    // The console's account, as the database grants it.
    if (const QString refusal = ConsoleAccountCheck(config, database); !refusal.isEmpty()) {
        err << "应用服务器不启动：" << refusal << Qt::endl;
        return 1;
    }

    // The tests' stand-in for a machine too loaded to start the server at once.
    if (const int delayMs = qEnvironmentVariableIntValue("ZUVO_TEST_START_DELAY_MS"); delayMs > 0)
        QThread::msleep(ulong(delayMs));
    TAppServer::LimitMemory(config);
    TAppServer server(database);
    server.SetConfig(config);
    if (prepare)
        prepare(server);
    if (!server.Listen(config.address, quint16(config.port))) {
        err << "应用服务器无法监听 " << config.address << ':' << config.port << "：" << server.ErrorString() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "应用服务器监听 " << server.Address().toString() << ':' << server.Port() << "，数据库 "
                        << Dialect::Display(database) << Qt::endl;
    // The process id for the programs of this folder (a folder they cannot write to keeps none).
    const QString processFile = Protocol::ServerProcessFile(Shell::ProgramDir(), server.Port());
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    // (Written without waiting: a pipe put in its place in a shared folder is not written to.)
    if (const int fd = Shell::OpenOwnFileForWriting(processFile, true, 0644); fd >= 0) {
        const QByteArray line = pid + '\n';
        [[maybe_unused]] const ssize_t n = ::write(fd, line.constData(), size_t(line.size()));
        ::close(fd);
    }
    // Its heartbeat, readable by the program that started it without a request.
    server.KeepHeartbeatIn(Protocol::ServerHeartbeatFile(QCoreApplication::applicationPid()));
    exitWhenIdle(app, server, int(std::clamp<qint64>(TypedNumber::Whole(parser.value(idleOption)).value_or(0), 0, 86400 * 365)),
                 parser.isSet(unusedOption));
    // (A signal taken before the loop began ends it at once.)
    const int rc = Shell::TerminationSignal() != 0 ? 0 : app.exec();
    server.Close();   // the sessions end and close their connections on their own threads
    {
        // Gone with this process (unless another server on the port wrote its own since).
        QByteArray written;
        if (Shell::ReadSmallFile(processFile, 64, &written) == Shell::TSmallFile::Read && written.trimmed() == pid)
            QFile::remove(processFile);
    }
    QTextStream(stdout) << "应用服务器已停止" << Qt::endl;
    return rc;
}
