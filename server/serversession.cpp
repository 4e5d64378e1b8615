#include "serversession.h"

#include "brackets.h"
#include "methods.h"
#include "providers.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/password.h"
#include "platform/remote/protocol.h"

#include <QAtomicInt>
#include <QTcpSocket>

namespace {
QAtomicInt g_sessionCounter;

QVariantMap errorReply(const QString &text)
{
    return QVariantMap{{QStringLiteral("error"), text}};
}

const TProviderDef &provider(const QVariantMap &request)
{
    const QString name = request.value(QStringLiteral("provider")).toString();
    const TProviderDef *def = ServerProviders::Find(name);
    if (!def)
        throw TDbError(QStringLiteral("应用服务器没有提供者 %1").arg(name));
    return *def;
}
} // namespace

TServerSession::TServerSession(qintptr socketDescriptor, TServerShared &shared)
    : m_descriptor(socketDescriptor), m_shared(shared)
{
}

TServerSession::~TServerSession()
{
    Stop();
    wait();
}

void TServerSession::run()
{
    TADOConnection conn(QStringLiteral("AppServer-%1").arg(g_sessionCounter.fetchAndAddRelaxed(1) + 1),
                        m_shared.databaseFile);
    TBrackets brackets(conn);
    m_conn = &conn;
    m_brackets = &brackets;

    QTcpSocket socket;
    if (socket.setSocketDescriptor(m_descriptor)) {
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QByteArray buffer;
        // Requests are answered one after the other, in the order they came.
        connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
            buffer.append(socket.readAll());
            QVariantMap request;
            try {
                while (!m_stop && socket.state() == QAbstractSocket::ConnectedState
                       && Protocol::TakeFrame(buffer, &request))
                    socket.write(handle(request));
            } catch (const TDbError &) {
                socket.abort();   // not our protocol: drop the connection
            }
        });
        connect(&socket, &QTcpSocket::disconnected, &socket, [this] { quit(); });
        connect(&socket, &QTcpSocket::errorOccurred, &socket, [this, &socket] {
            if (socket.state() != QAbstractSocket::ConnectedState)
                quit();
        });
        if (!m_stop && socket.state() == QAbstractSocket::ConnectedState)
            exec();
        socket.abort();
    }
    // Whatever the client left open is undone; the connection goes with the thread.
    brackets.RollbackAll();
    conn.Close();
    m_brackets = nullptr;
    m_conn = nullptr;
}

QByteArray TServerSession::handle(const QVariantMap &request)
{
    const QString op = request.value(QStringLiteral("op")).toString();
    const QVariant id = request.value(QStringLiteral("id"));
    QVariantMap reply;
    QByteArray rowsFrame;
    try {
        if (op == Protocol::Op::Hello)
            reply = hello(request);
        else if (!m_authenticated)
            reply = errorReply(QStringLiteral("请先登录应用服务器"));
        else
            reply = dispatch(op, request, rowsFrame);
    } catch (const TDbError &e) {
        reply = errorReply(e.Message());
        rowsFrame.clear();
    } catch (const std::exception &e) {
        reply = errorReply(QString::fromLocal8Bit(e.what()));
        rowsFrame.clear();
    }
    if (!rowsFrame.isEmpty())
        return rowsFrame;
    reply.insert(QStringLiteral("id"), id);
    return Protocol::Encode(reply);
}

QVariantMap TServerSession::hello(const QVariantMap &request)
{
    m_authenticated = false;
    m_user.clear();
    if (request.value(QStringLiteral("version")).toInt() != Protocol::Version)
        return QVariantMap{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QStringLiteral("应用服务器版本不符")}};
    const QString user = request.value(QStringLiteral("user")).toString().trimmed();
    const QString password = request.value(QStringLiteral("password")).toString();
    const TResultSet rs = TADOQuery::Fetch(*m_conn, QStringLiteral("SELECT pass, Flat FROM wwl_user WHERE bm = :bm"),
                                           {{QStringLiteral("bm"), user}});
    bool match = false;
    bool disabled = false;
    for (const TRow &r : rs.rows) {
        if (!user.isEmpty() && Password::Verify(password, r.value(0).toString())) {
            match = true;
            disabled = r.value(1).toString().trimmed().compare(QLatin1String("Y"), Qt::CaseInsensitive) == 0;
            break;
        }
    }
    if (!match)
        return QVariantMap{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QStringLiteral("用户名或密码不正确")}};
    if (disabled)
        return QVariantMap{{QStringLiteral("ok"), false},
                           {QStringLiteral("error"), QStringLiteral("该用户已被停用")}};
    m_authenticated = true;
    m_user = user;
    return QVariantMap{{QStringLiteral("ok"), true}, {QStringLiteral("message"), QString()}};
}

QVariantMap TServerSession::dispatch(const QString &op, const QVariantMap &request, QByteArray &rowsFrame)
{
    TServerContext ctx{*m_conn, *m_brackets, m_shared, m_user};
    const QString sql = request.value(QStringLiteral("sql")).toString();
    const QVariantMap params = request.value(QStringLiteral("params")).toMap();
    if (op == Protocol::Op::Open) {
        TLocalProvider p(m_conn, provider(request));
        rowsFrame = Protocol::EncodeResultSet(request.value(QStringLiteral("id")), p.Open(sql, params));
        return {};
    }
    if (op == Protocol::Op::Execute) {
        TLocalProvider p(m_conn, provider(request));
        return QVariantMap{{QStringLiteral("rowsAffected"), p.Execute(sql, params)}};
    }
    if (op == Protocol::Op::Apply) {
        const TProviderDef &def = provider(request);
        const TChangeSet delta = TChangeSet::FromVariant(request.value(QStringLiteral("delta")).toMap());
        bool ok = false;
        int maxErrors = request.value(QStringLiteral("maxErrors")).toInt(&ok);
        if (!ok)
            maxErrors = 0;
        return TLocalProvider::ApplyOn(*m_conn, def, delta, maxErrors).ToVariant();
    }
    if (op == Protocol::Op::Call) {
        const QString name = request.value(QStringLiteral("method")).toString();
        const TServerMethod method = ServerMethods::Find(name);
        if (!method)
            throw TDbError(QStringLiteral("应用服务器没有方法 %1").arg(name));
        QVariantList args = request.value(QStringLiteral("args")).toList();
        method(ctx, args);
        return QVariantMap{{QStringLiteral("args"), args}};
    }
    throw TDbError(QStringLiteral("应用服务器不认识请求 %1").arg(op));
}
