#pragma once
// What the tst_appserver_* suites share: the application server in-process on
// a free loopback port, over a database of its own for each case (a copy of
// an empty one made from the schema once, or a database of its own on the
// PostgreSQL cluster), seeded with the users, warehouses and rights the cases
// use, and the clients that talk to it.

#include "appserver.h"

#include "platform/dataset/adoconnection.h"
#include "platform/remote/socketconnection.h"
#include "serverconfig.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The supervisor (the console's user here) and the password of the seeded
// users T01 and T03 (T02 keeps a plain-text one, which the login upgrades).
inline const QString kUser = QStringLiteral("T01");
inline const QString kPassword = QStringLiteral("secret");

// A suite's class derives from this one and calls prepareTemplate from its
// initTestCase, startServer from its init and stopServer from its cleanup.
class TAppServerSuite : public QObject {
protected:
    void prepareTemplate();
    // A fresh database, seeded, and the server listening on it.
    void startServer();
    void stopServer();

    // A client logged in as user (none: only connected), carrying a login token when given.
    std::unique_ptr<TSocketConnection> connect(const QString &user = kUser, const QString &password = kPassword,
                                               const QString &token = QString());
    void call(TSocketConnection &c, const QString &method, int action);
    int count(const QString &table, const QString &where = QString());
    void addRequisition(TSocketConnection &c, const QString &number);
    QString dump();   // the tables a hostile client aims at, and the schema
    void restart(const TServerConfig &config);

    QTemporaryDir m_templateDir;
    QString m_template;      // an empty database made from the schema once
    QString m_hash;          // the hashed password of the seeded users
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<TADOConnection> m_db;   // the tests' own look at the database
    std::unique_ptr<TAppServer> m_server;
};
