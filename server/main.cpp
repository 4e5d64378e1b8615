// ZuvoServer: the application server on its own.
//   ZuvoServer [--database FILE] [--address A] [--port N] [--idle-exit SECONDS]
// Without options it serves the program's database (data/ZuvoMD.db in the
// program's folder) on the loopback address and creates it when it is missing.

#include "appserver.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/shell/shell.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZuvoServer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("应用服务器"));
    parser.addHelpOption();
    const QCommandLineOption databaseOption(QStringLiteral("database"), QStringLiteral("数据库文件"),
                                            QStringLiteral("FILE"));
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("监听地址"),
                                           QStringLiteral("A"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("端口"), QStringLiteral("N"),
                                        QString::number(TAppServer::DefaultPort));
    // A server that the program started for itself ends once nobody has used it for a while.
    const QCommandLineOption idleOption(QStringLiteral("idle-exit"), QStringLiteral("无连接多少秒后退出"),
                                        QStringLiteral("SECONDS"), QStringLiteral("0"));
    parser.addOptions({databaseOption, addressOption, portOption, idleOption});
    parser.process(app);

    QTextStream err(stderr);
    const QString database = parser.isSet(databaseOption)
        ? parser.value(databaseOption)
        : Shell::ProgramDir() + QStringLiteral("data/ZuvoMD.db");
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "端口无效：" << parser.value(portOption) << Qt::endl;
        return 2;
    }

    try {
        Schema::EnsureDatabase(database, QStringLiteral("AppServerSchema"));
    } catch (const TDbError &e) {
        err << "无法创建数据库：" << e.Message() << Qt::endl;
        return 1;
    }

    TAppServer server(database);
    if (!server.Listen(parser.value(addressOption), quint16(port))) {
        err << "应用服务器无法监听 " << parser.value(addressOption) << ':' << port << "：" << server.ErrorString()
            << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "应用服务器监听 " << server.Address().toString() << ':' << server.Port() << "，数据库 "
                        << database << Qt::endl;
    const int idleSeconds = parser.value(idleOption).toInt();
    if (idleSeconds > 0) {
        auto *idle = new QTimer(&app);
        auto *idleSince = new QElapsedTimer;
        idleSince->start();
        QObject::connect(idle, &QTimer::timeout, &app, [&server, idleSince, idleSeconds] {
            if (server.SessionCount() > 0)
                idleSince->restart();
            else if (idleSince->elapsed() > qint64(idleSeconds) * 1000)
                QCoreApplication::quit();
        });
        idle->start(1000);
    }
    return app.exec();
}
