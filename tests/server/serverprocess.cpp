// The application server as a process of its own, for the tests that attack
// it from outside and read its memory from /proc: TAppServer run as ZuvoServer
// runs it (its heap tuned alike), with the settings of an ini file and the
// tests' shorter times in milliseconds.
//   zuvo_serverprocess --database D --settings INI [--ms NAME=MS ...]
// NAME: writeHold, bracketIdle, bracketCooldown, statement, loginWithin, idleSession;
// loginEntries: the entries of the login limits' tables (not ms).
// Prints "PORT n" once it listens; ends when its standard input closes, so it
// never outlives the test that started it.

#include "appserver.h"

#include "platform/dataset/dialect.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTextStream>
#include <cstdio>
#include <thread>

int main(int argc, char *argv[])
{
    TAppServer::TuneHeap();
    QCoreApplication app(argc, argv);
    const QByteArray pass = qgetenv("ZUVO_PG_PASSWORD");
    if (!pass.isEmpty())
        Dialect::SetPgPassword(QString::fromUtf8(pass));
    QString database, settings;
    QStringList ms;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--database"))
            database = args[i + 1];
        else if (args[i] == QLatin1String("--settings"))
            settings = args[i + 1];
        else if (args[i] == QLatin1String("--ms"))
            ms << args[i + 1];
    }
    TServerConfig config = TServerConfig::FromIni(settings);
    for (const QString &m : ms) {
        const QString name = m.section(QLatin1Char('='), 0, 0);
        const int value = m.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("writeHold"))
            config.writeHoldMs = value;
        else if (name == QLatin1String("bracketIdle"))
            config.bracketIdleMs = value;
        else if (name == QLatin1String("bracketCooldown"))
            config.bracketCooldownMs = value;
        else if (name == QLatin1String("statement"))
            config.statementMs = value;
        else if (name == QLatin1String("loginWithin"))
            config.loginWithinMs = value;
        else if (name == QLatin1String("idleSession"))
            config.idleSessionMs = value;
        else if (name == QLatin1String("loginEntries"))
            config.loginEntries = value;
    }
    TAppServer::LimitMemory(config);
    TAppServer server(database);
    server.SetConfig(config);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        QTextStream(stderr) << server.ErrorString() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "PORT " << server.Port() << Qt::endl;
    std::thread([&app] {
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    const int rc = app.exec();
    server.Close();
    return rc;
}
