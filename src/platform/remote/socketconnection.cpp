#include "platform/remote/socketconnection.h"

#include "platform/dataset/dberror.h"
#include "platform/remote/protocol.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace {
const QString kDisconnected = QStringLiteral("应用服务器已断开");
const QString kNoAnswer = QStringLiteral("应用服务器没有响应");
const QString kNotConnected = QStringLiteral("未连接应用服务器");
} // namespace

TSocketConnection::TSocketConnection(QObject *parent) : QObject(parent) {}

TSocketConnection::~TSocketConnection()
{
    Close();
}

void TSocketConnection::Open()
{
    Close();
    m_socket = new QTcpSocket(this);
    m_socket->connectToHost(m_address, quint16(m_port));
    if (!m_socket->waitForConnected(m_connectTimeout)) {
        const QString why = m_socket->errorString();
        delete m_socket;
        m_socket = nullptr;
        throw TDbError(QStringLiteral("无法连接应用服务器 %1:%2（%3）").arg(m_address).arg(m_port).arg(why));
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void TSocketConnection::Hello(const QString &userCode, const QString &password)
{
    m_loggedIn = false;
    if (!Connected())
        throw TDbError(kNotConnected);
    m_serverUserName.clear();
    const QVariantMap reply = exchange(Protocol::Op::Hello, {{QStringLiteral("version"), Protocol::Version},
                                                             {QStringLiteral("user"), userCode},
                                                             {QStringLiteral("password"), password}});
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        const QString why = reply.contains(QStringLiteral("error")) ? reply.value(QStringLiteral("error")).toString()
                                                                    : reply.value(QStringLiteral("message")).toString();
        // The code and password themselves were refused, not the connection.
        if (reply.value(QStringLiteral("refused")).toBool())
            throw TLoginRefused(why);
        throw TDbError(why);
    }
    m_serverDatabase = reply.value(QStringLiteral("database")).toString();
    m_serverUserName = reply.value(QStringLiteral("name")).toString();
    m_loggedIn = true;
}

void TSocketConnection::Probe()
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState || m_socket->bytesAvailable() > 0)
        return;
    m_socket->waitForReadyRead(0);   // handles a close that has come in
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        Close();
}

bool TSocketConnection::Connected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TSocketConnection::Close()
{
    m_loggedIn = false;
    m_serverDatabase.clear();
    m_serverUserName.clear();
    m_buffer.clear();
    if (m_socket) {
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
}

void TSocketConnection::readAvailable()
{
    // Reads straight into a buffer sized for the whole frame once its length is
    // known: a large answer then costs one allocation instead of one per chunk.
    qint64 available = m_socket->bytesAvailable();
    while (available > 0) {
        if (m_buffer.size() >= 4) {
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (length <= Protocol::MaxFrameSize)
                m_buffer.reserve(qMax<qsizetype>(m_buffer.capacity(), qsizetype(length) + 4));
        }
        // Up to the frame's header first, so that the reservation above can be made.
        const qint64 want = m_buffer.size() < 4 ? qMin<qint64>(available, 4 - m_buffer.size()) : available;
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + want);
        const qint64 got = m_socket->read(m_buffer.data() + old, want);
        m_buffer.resize(old + qMax<qint64>(0, got));
        if (got <= 0)
            break;
        available = m_socket->bytesAvailable();
    }
}

void TSocketConnection::fail(const QString &message)
{
    Close();
    throw TDbError(message);
}

QVariantMap TSocketConnection::Request(const QString &op, QVariantMap body)
{
    QVariantMap reply = exchange(op, std::move(body));
    if (reply.contains(QStringLiteral("error")))
        throw TDbError(reply.value(QStringLiteral("error")).toString());
    return reply;
}

qint64 TSocketConnection::send(const QString &op, QVariantMap body)
{
    if (m_connector)
        Probe();
    if (!Connected() && m_connector)
        m_connector();
    if (!Connected())
        throw TDbError(kNotConnected);

    const qint64 id = ++m_nextId;
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("op"), op);
    const QByteArray frame = Protocol::Encode(body);

    QElapsedTimer clock;
    clock.start();
    auto remaining = [&] { return int(qMax<qint64>(0, m_replyTimeout - clock.elapsed())); };
    if (m_socket->write(frame) != frame.size())
        fail(kDisconnected);
    while (m_socket->bytesToWrite() > 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(kDisconnected);
        if (!m_socket->waitForBytesWritten(remaining()))
            fail(m_socket->state() == QAbstractSocket::ConnectedState ? kNoAnswer : kDisconnected);
    }
    return id;
}

qsizetype TSocketConnection::waitFrame()
{
    QElapsedTimer clock;
    clock.start();
    auto remaining = [&] { return int(qMax<qint64>(0, m_replyTimeout - clock.elapsed())); };
    auto complete = [&] {
        readAvailable();
        try {
            return Protocol::FrameLength(m_buffer);
        } catch (const TDbError &e) {
            fail(e.Message());
        }
    };
    for (;;) {
        qsizetype length = complete();
        if (length >= 0)
            return length;
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            fail(kDisconnected);
        if (remaining() == 0)
            fail(kNoAnswer);
        if (!m_socket->waitForReadyRead(remaining())) {
            length = complete();
            if (length >= 0)
                return length;
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                fail(kDisconnected);
            if (remaining() == 0)
                fail(kNoAnswer);
        }
    }
}

QVariantMap TSocketConnection::takeReply(qint64 id)
{
    waitFrame();
    QVariantMap reply;
    try {
        Protocol::TakeFrame(m_buffer, &reply);
    } catch (const TDbError &e) {
        fail(e.Message());
    }
    bool idOk = false;
    if (reply.value(QStringLiteral("id")).toLongLong(&idOk) != id || !idOk)
        fail(QStringLiteral("应用服务器的回答无法识别"));
    return reply;
}

QVariantMap TSocketConnection::exchange(const QString &op, QVariantMap body)
{
    const qint64 id = send(op, std::move(body));
    return takeReply(id);
}

void TSocketConnection::Call(const QString &method, QVariantList &args)
{
    const QVariantMap reply = Request(Protocol::Op::Call, {{QStringLiteral("method"), method},
                                                           {QStringLiteral("args"), args}});
    // Nothing but a whole argument list replaces the caller's.
    if (reply.value(QStringLiteral("args")).typeId() != QMetaType::QVariantList)
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    args = reply.value(QStringLiteral("args")).toList();
}

TResultSet TSocketConnection::OpenProvider(const QString &provider, const QString &statement, const QVariantMap &params)
{
    const qint64 id = send(Protocol::Op::Open, {{QStringLiteral("provider"), provider},
                                                {QStringLiteral("statement"), statement},
                                                {QStringLiteral("params"), params}});
    const QVariantMap head = takeReply(id);
    if (head.contains(QStringLiteral("error")))
        throw TDbError(head.value(QStringLiteral("error")).toString());
    if (!head.contains(QStringLiteral("fields")))
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    if (!head.value(QStringLiteral("chunked")).toBool())
        return Protocol::ResultSetFromMessage(head);
    // The rows come in chunks, each parsed straight into the rows as it arrives.
    TResultSet rs;
    rs.fields = head.value(QStringLiteral("fields")).toStringList();
    const int columns = int(rs.fields.size());
    for (;;) {
        const qsizetype length = waitFrame();
        const char *body = m_buffer.constData() + 4;
        if (Protocol::IsRowsChunk(body, length)) {
            try {
                Protocol::ParseRowsChunk(body, length, rs.rows, columns);
            } catch (const TDbError &e) {
                fail(e.Message());
            }
            m_buffer.remove(0, length + 4);
            continue;
        }
        const QVariantMap closing = takeReply(id);
        // A statement that failed on the way: none of its rows count.
        if (closing.contains(QStringLiteral("error")))
            throw TDbError(closing.value(QStringLiteral("error")).toString());
        bool ok = false;
        if (closing.value(QStringLiteral("end")).toLongLong(&ok) != rs.rows.size() || !ok)
            fail(QStringLiteral("应用服务器的回答无法识别"));
        if (m_buffer.isEmpty() && m_buffer.capacity() > (1 << 20))
            m_buffer.squeeze();
        return rs;
    }
}

int TSocketConnection::ExecuteProvider(const QString &provider, const QString &statement, const QVariantMap &params)
{
    const QVariantMap reply = Request(Protocol::Op::Execute, {{QStringLiteral("provider"), provider},
                                                              {QStringLiteral("statement"), statement},
                                                              {QStringLiteral("params"), params}});
    if (!reply.contains(QStringLiteral("rowsAffected")))
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    return reply.value(QStringLiteral("rowsAffected")).toInt();
}

TApplyResult TSocketConnection::ApplyProvider(const QString &provider, const TChangeSet &delta, int maxErrors)
{
    const QVariantMap reply = Request(Protocol::Op::Apply, {{QStringLiteral("provider"), provider},
                                                            {QStringLiteral("delta"), delta.ToVariant()},
                                                            {QStringLiteral("maxErrors"), maxErrors}});
    // An answer without a count cannot be taken for a saved change set.
    if (!reply.contains(QStringLiteral("errorCount")))
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    return TApplyResult::FromVariant(reply);
}
