#pragma once
// What the server suites use to attack a server from outside: raw sockets
// from a chosen loopback address, the server as a process of its own, clients
// of the protocol, and the console's typed statements.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QVariantMap>
#include <memory>

class TSocketConnection;

QByteArray rawFrame(const QByteArray &body, quint32 announced = 0);
// The hello of a user as a frame.
QByteArray helloFrame(const QString &user, const QString &password, int id = 1);
// A client on a raw socket, logged in, from the given local address.
std::unique_ptr<QTcpSocket> rawClient(quint16 port, const QString &user, const QString &password,
                                      const QString &from = QString());
// The next answer on a raw socket (an empty map when none came in time).
QVariantMap rawAnswer(QTcpSocket &s, int ms = 10000);

// The application server as a process of its own (zuvo_serverprocess, beside
// the tests), with an ini file of the given lines and the tests' times in ms;
// its memory as /proc shows it. It ends when this object goes.
class TServerProcess {
public:
    TServerProcess(const QString &database, const QString &dir, const QStringList &ini, const QStringList &ms);
    ~TServerProcess();
    TServerProcess(const TServerProcess &) = delete;
    TServerProcess &operator=(const TServerProcess &) = delete;

    quint16 Port() const { return m_port; }
    bool Running() const { return m_p.state() == QProcess::Running; }
    // A line of /proc/<pid>/status in bytes ("VmHWM": the peak resident memory).
    qint64 Status(const char *key) const;

private:
    QProcess m_p;
    quint16 m_port = 0;
};

std::unique_ptr<TSocketConnection> clientOf(quint16 port, const QString &user, const QString &password,
                                            QString *refusal = nullptr);
// One goods record through the goods provider's change set; false when it was not saved.
bool saveGoods(TSocketConnection &c, const QString &code, QString *why = nullptr);
// A typed statement of the console; its refusal or error, or an empty text.
QString typedAnswer(TSocketConnection &c, const QString &sql, bool open);
// The README's commands that keep the lock and signal functions from every
// account but the application's (the SQL between "DO $$" and "END $$;").
QString readmeLockGrants();
