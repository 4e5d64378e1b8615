/*
 * Speaks the framed JSON protocol over one non-blocking TCP socket, one request at a time. send()
 * writes the frame, waitFrame() gathers bytes in m_buffer until a whole frame is there, and
 * takeReply() checks that it carries the request's id; exchange() and Request() join these steps,
 * while OpenProvider() goes on to read frames of rows. Waits are cut into slices so that the wait
 * hook can run between them and end them. Transport and format failures leave through fail(),
 * which closes the socket; errors the server answers leave through refused(), which keeps it open.
 */
#include "platform/remote/socketconnection.h"

#include "platform/dataset/dberror.h"
#include "platform/dataset/schemachecks.h"
#include "platform/remote/protocol.h"

#include <QElapsedTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
const QString kDisconnected = QStringLiteral("应用服务器已断开");
// fail() also compares its message with this text to recognise a wait that ran out, so such waits
// must pass this very constant.
const QString kNoAnswer = QStringLiteral("应用服务器没有响应");
const QString kNotConnected = QStringLiteral("未连接应用服务器");
// The longest single wait in poll: the wait hook is called between them.
constexpr int kSliceMs = 100;

// What the server could not reach for a request, as its answer says.
TUnreached unreachedOf(const QVariantMap &reply)
{
    return UnreachedNamed(reply.value(QStringLiteral("unreachable")).toString());
}

// poll() in slices of kSliceMs, tick() between them; the ready count (0: the
// time ran out, or tick() said to stop).
int pollSliced(pollfd &p, int timeoutMs, const std::function<bool()> &tick)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
        int ready;
        do
            ready = ::poll(&p, 1, qMin(left, kSliceMs));
        while (ready < 0 && errno == EINTR);
        // A wait of at most one slice was the last: with timeoutMs 250 the polls take 100, 100 and
        // 50 ms, and tick() runs after the first two only.
        if (ready != 0 || left <= kSliceMs)
            return ready;
        if (tick && !tick())
            return 0;
    }
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A connected, non-blocking socket to host:port, or -1 with the reason in why.
int connectTo(const QString &host, int port, int timeoutMs, QString &why, const std::function<bool()> &tick)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0) {
        why = QString::fromLocal8Bit(::gai_strerror(rc));
        return -1;
    }
    // The clock starts after the name lookup and is shared by all addresses: with 5 s allowed, a
    // first address that takes 3 s leaves 2 s for the next.
    QElapsedTimer clock;
    clock.start();
    // The reason is put in words only when no address answers (the first
    // strerror of a process reads the system's message catalogue).
    int fd = -1;
    // Each address that fails overwrites this, so the reason reported is that of the last one
    // tried.
    int failure = ECONNREFUSED;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        // Non-blocking makes connect() return at once, so that the wait happens in pollSliced(),
        // where the time limit and tick() apply.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            failure = errno;
            continue;
        }
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS || error == EINTR) {   // an interrupted connect goes on by itself
            pollfd p{fd, POLLOUT, 0};
            const int ready = pollSliced(p, int(qMax<qint64>(0, timeoutMs - clock.elapsed())), tick);
            socklen_t len = sizeof error;
            // Writable only means that the attempt has ended. SO_ERROR then replaces EINPROGRESS
            // in error, with 0 for a connection made or with the reason it failed. A stop asked
            // for by tick() also gives 0 here and is reported as a timeout.
            if (ready == 0)
                error = ETIMEDOUT;
            else if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0)
                error = errno;
        }
        if (error != 0) {
            failure = error;
            ::close(fd);
            // Back to -1, or the loop would end here instead of trying the next address.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        why = errorText(failure);
    } else {
        // Without this, the end of a small request could be held back until the server has
        // acknowledged earlier data.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return fd;
}
} // namespace

TSocketConnection::TSocketConnection(QObject *parent) : QObject(parent) {}

TSocketConnection::~TSocketConnection()
{
    Close();
}

void TSocketConnection::Open()
{
    Close();
    if (m_inHook)
        throw TDbError(QStringLiteral("应用服务器正在回答上一个请求，请稍后再试"));
    QString why;
    // With no request clock running, connecting is a wait of its own: it starts the clock that
    // waited() reads and ends it through requestOver(). Otherwise the clock belongs to the request
    // that started it and is left running.
    const bool outer = !m_requestClock.isValid();
    if (outer)
        m_requestClock.start();
    m_fd = connectTo(m_address, m_port, m_connectTimeout, why, [this] { return waited(); });
    if (outer)
        requestOver();
    if (m_fd < 0)
        throw TDbError::Unreachable(TUnreached::AppServer,
                                    QStringLiteral("无法连接应用服务器 %1:%2（%3）").arg(m_address).arg(m_port).arg(why));
}

// Tells the wait hook how many milliseconds the request has taken. m_inHook keeps the hook from
// being entered twice and makes send() refuse a request made from inside it. A false from the hook
// sets m_abandoned, which the waiting loops turn into a failure; an exception from it is swallowed
// and counts as going on.
bool TSocketConnection::waited()
{
    if (!m_waitHook || m_inHook)
        return true;
    m_inHook = true;
    m_hookCalled = true;
    bool goOn = true;
    try {
        goOn = m_waitHook(m_requestClock.isValid() ? m_requestClock.elapsed() : 0);
    } catch (...) {
    }
    m_inHook = false;
    if (!goOn)
        m_abandoned = true;
    return goOn;
}

// Stops the request's clock and, if the hook was called during the wait, calls it once more with
// -1 to mark the end. A request answered within its first slice does not reach the hook at all.
void TSocketConnection::requestOver()
{
    m_requestClock.invalidate();
    if (!m_hookCalled || !m_waitHook || m_inHook)
        return;
    m_hookCalled = false;
    m_inHook = true;
    try {
        m_waitHook(-1);
    } catch (...) {
    }
    m_inHook = false;
}

// Sends the login and takes its answer in two steps, so that meanwhile() can work while the server
// checks the password. meanwhile() must not make a request on this connection: it would read the
// login's answer as its own, and the differing id would close the connection.
void TSocketConnection::Hello(const QString &userCode, const QString &password, const std::function<void()> &meanwhile)
{
    m_loggedIn = false;
    if (!Connected())
        throw TDbError::Unreachable(TUnreached::AppServer, kNotConnected);
    m_serverUserName.clear();
    m_issuedToken.clear();
    m_tokenPending = false;
    QVariantMap hello{{QStringLiteral("version"), Protocol::Version},
                      {QStringLiteral("user"), userCode},
                      {QStringLiteral("password"), password}};
    if (!m_loginToken.isEmpty())
        hello.insert(QStringLiteral("token"), m_loginToken);
    const qint64 id = send(Protocol::Op::Hello, hello);
    // The password check takes the server a few milliseconds of hashing.
    if (meanwhile)
        meanwhile();
    const QVariantMap reply = takeReply(id);
    requestOver();
    // A missing "ok" reads as false, so an error answer ends up here as well. Both ways out of
    // this block throw, and m_loggedIn stays false.
    if (!reply.value(QStringLiteral("ok")).toBool()) {
        const QString why = reply.contains(QStringLiteral("error")) ? reply.value(QStringLiteral("error")).toString()
                                                                    : reply.value(QStringLiteral("message")).toString();
        // The code and password themselves were refused, not the connection.
        if (reply.value(QStringLiteral("refused")).toBool())
            throw TLoginRefused(why, reply.value(QStringLiteral("later")).toBool());
        refused(reply);
    }
    m_serverDatabase = reply.value(QStringLiteral("database")).toString();
    m_serverUserName = reply.value(QStringLiteral("name")).toString();
    m_issuedToken = reply.value(QStringLiteral("token")).toString();
    m_tokenPending = reply.value(QStringLiteral("tokenPending")).toBool();
    m_loggedIn = true;
}

// Finds out without waiting whether the server has closed an idle connection, so that send() can
// reconnect before it writes instead of losing the request on a dead socket. Bytes still in
// m_buffer make it do nothing.
void TSocketConnection::Probe()
{
    if (!Connected() || !m_buffer.isEmpty())
        return;
    readAvailable();   // notices a close that has come in
    if (m_peerClosed)
        Close();
}

bool TSocketConnection::Connected() const
{
    return m_fd >= 0 && !m_peerClosed;
}

void TSocketConnection::Close()
{
    m_loggedIn = false;
    m_serverDatabase.clear();
    m_serverUserName.clear();
    // Half a frame left from this connection would otherwise be read as the start of the first
    // frame on the next one.
    m_buffer.clear();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Connected() tests this flag too, so it must be cleared before a new socket can count as
    // connected.
    m_peerClosed = false;
}

// The waiting loops look again at the socket, m_abandoned and their own clock afterwards rather
// than at this result. A failing poll counts as ready, and the next read or write meets the error.
bool TSocketConnection::waitFor(short events, int ms)
{
    pollfd p{m_fd, events, 0};
    return pollSliced(p, ms, [this] { return waited(); }) != 0;
}

void TSocketConnection::readAvailable()
{
    if (m_fd < 0 || m_peerClosed)
        return;
    // Reads straight into a buffer sized for the whole frame once its length is
    // known: a large answer then costs one allocation instead of one per chunk.
    for (;;) {
        if (m_buffer.size() >= 4) {
            // An announced length of 1000 reserves 1004 bytes, since the header stays in front of
            // the body. A length above the limit reserves nothing and is refused by FrameLength()
            // in waitFrame().
            const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
            if (length <= Protocol::MaxFrameSize)
                m_buffer.reserve(qMax<qsizetype>(m_buffer.capacity(), qsizetype(length) + 4));
        }
        int available = 0;
        if (::ioctl(m_fd, FIONREAD, &available) != 0)
            available = 0;
        // Up to the frame's header first, so that the reservation above can be made.
        // With nothing waiting, one byte is asked for: the answer tells a close.
        const qsizetype want = m_buffer.size() < 4 ? 4 - m_buffer.size() : qMax(1, available);
        const qsizetype old = m_buffer.size();
        m_buffer.resize(old + want);
        const ssize_t got = ::recv(m_fd, m_buffer.data() + old, size_t(want), 0);
        // Kept at once, because the resize below may change errno.
        const int error = errno;
        // Cuts the buffer back to what really came; after an error or a close that is its old
        // size, with the earlier bytes intact.
        m_buffer.resize(old + qMax<ssize_t>(0, got));
        if (got > 0)
            continue;
        if (got < 0 && error == EINTR)
            continue;
        // Zero bytes mean that the server closed its side, while EAGAIN only means that nothing
        // more is there yet. Bytes already received stay in m_buffer and can still complete a
        // frame.
        if (got == 0 || (error != EAGAIN && error != EWOULDBLOCK))
            m_peerClosed = true;
        return;
    }
}

// Ends a request whose connection can no longer be used, and always throws. The socket is closed
// because a late answer would otherwise be taken for the next request's. If a writing request had
// been started, the exception says that its result is unknown, since the server may have carried
// it out.
void TSocketConnection::fail(const QString &message, bool unreachable)
{
    const bool unknown = m_writeSent;
    m_writeSent = false;
    // A wait ended by the wait hook carries the same message but says nothing about the server, so
    // it does not count as giving up.
    const bool gaveUp = message == kNoAnswer && !m_abandoned;
    if (gaveUp)
        m_gaveUp = true;
    m_abandoned = false;
    Close();
    // Under the same notice: a server that did not answer in time is looked at
    // (and ended when hung) before the request says its result.
    if (gaveUp && m_gaveUpHook) {
        try {
            m_gaveUpHook();
        } catch (...) {
        }
    }
    requestOver();
    if (unreachable && m_unreachedHook)
        m_unreachedHook(TUnreached::AppServer);
    TDbError e = unreachable ? TDbError::Unreachable(TUnreached::AppServer, message) : TDbError(message);
    if (unknown)
        ++m_unknownResults;
    throw e.SetResultUnknown(unknown);
}

// Turns an error answer into an exception and always throws. The answer was read whole, so the
// connection stays usable, and the server's own "unknown" decides whether the result is in doubt,
// not m_writeSent.
void TSocketConnection::refused(const QVariantMap &reply)
{
    m_writeSent = false;
    requestOver();
    const QString text = reply.value(QStringLiteral("error")).toString();
    // A value the database's own checks refused on the server: a refusal in the program's words.
    const QString said = SchemaChecks::Refusal(text, {});
    TDbError e = said.isEmpty() ? TDbError(text) : TDbError::Explained(said, text);
    e.SetUnreached(unreachedOf(reply));
    if (e.Unreached() != TUnreached::None && m_unreachedHook)
        m_unreachedHook(e.Unreached());
    const bool unknown = reply.value(QStringLiteral("unknown")).toBool();
    if (unknown)
        ++m_unknownResults;
    throw e.SetResultUnknown(unknown);
}

QVariantMap TSocketConnection::Request(const QString &op, QVariantMap body)
{
    QVariantMap reply = exchange(op, std::move(body));
    if (reply.contains(QStringLiteral("error")))
        refused(reply);
    return reply;
}

void TSocketConnection::Ping()
{
    Request(Protocol::Op::Ping, {});
}

qint64 TSocketConnection::send(const QString &op, QVariantMap body)
{
    if (m_inHook)
        throw TDbError(QStringLiteral("应用服务器正在回答上一个请求，请稍后再试"));
    m_abandoned = false;
    m_overdueWaited = false;
    m_writeSent = false;
    if (m_requestGate && op != Protocol::Op::Ping)
        m_requestGate();
    if (m_connector)
        Probe();
    // The connector may make requests of its own through this same method. m_writeSent is still
    // false, so a failure to reconnect is not reported as a write of unknown result.
    if (!Connected() && m_connector) {
        try {
            m_connector();
        } catch (const TDbError &e) {
            if (e.Unreached() != TUnreached::None && m_unreachedHook)
                m_unreachedHook(e.Unreached());
            throw;
        }
    }
    if (!Connected())
        throw TDbError::Unreachable(TUnreached::AppServer, kNotConnected);
    // Started only after the connector has run, because a connect or login made there ends the
    // clock through requestOver().
    m_requestClock.start();
    m_hookCalled = false;

    const qint64 id = ++m_nextId;
    ++m_sent[op];
    ++m_sentAll;
    body.insert(QStringLiteral("id"), id);
    body.insert(QStringLiteral("op"), op);
    const QByteArray frame = Protocol::Encode(body);

    // Sending has the whole of m_replyTimeout to itself; waitFrame() starts a new clock for the
    // answer.
    QElapsedTimer clock;
    clock.start();
    auto remaining = [&] { return int(qMax<qint64>(0, m_replyTimeout - clock.elapsed())); };
    // From its first byte on, a request that may write may have been done.
    m_writeSent = op == Protocol::Op::Apply || op == Protocol::Op::Execute
        || (op == Protocol::Op::Call && !Protocol::IsReadingMethod(body.value(QStringLiteral("method")).toString()));
    const char *at = frame.constData();
    qsizetype left = frame.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error code; otherwise SIGPIPE
        // would by default end the program.
        const ssize_t put = ::send(m_fd, at, size_t(left), MSG_NOSIGNAL);
        if (put > 0) {
            // The system may take only part of a frame: of 10,000 bytes with 4,000 accepted, the
            // next round sends the other 6,000.
            at += put;
            left -= put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            fail(kDisconnected);
        if (m_abandoned)
            fail(kNoAnswer);
        if (remaining() == 0) {
            if (waitOverdue(POLLOUT))
                clock.restart();
            continue;
        }
        waitFor(POLLOUT, remaining());
    }
    return id;
}

// Decides what happens when m_replyTimeout is used up. While the overdue hook returns true, one
// more slice is waited and false returned, so the caller looks at the socket again and comes back
// here if nothing has changed. Once the hook returns false after such a wait, true tells the
// caller to restart its clock. Without a hook, or with a false at the first asking, fail() throws.
bool TSocketConnection::waitOverdue(short events)
{
    bool waitOn = false;
    if (m_overdueHook) {
        try {
            waitOn = m_overdueHook();
        } catch (...) {
        }
    }
    if (!waitOn) {
        // A server that was paused and goes on has the request's whole time again.
        if (std::exchange(m_overdueWaited, false))
            return true;
        fail(kNoAnswer);
    }
    m_overdueWaited = true;
    // Past its time: a paused server is waited for a slice at a time, the
    // wait hook told between them (it ends the wait when the program ends).
    waitFor(events, kSliceMs);
    // A wait of kSliceMs is a single slice, after which pollSliced() returns without calling
    // tick(), so the hook is called here instead.
    waited();
    return false;
}

// Waits for a whole frame and returns the length of its body without the 4 header bytes; the frame
// itself stays in m_buffer for the caller to take. The time limit holds for each frame, so a
// result in many chunks may take longer than m_replyTimeout altogether.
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
            fail(e.Message(), false);
        }
    };
    for (;;) {
        const qsizetype length = complete();
        // Tested before the close and the abandoned wait, so an answer that the server sent just
        // before closing is still used.
        if (length >= 0)
            return length;
        if (!Connected())
            fail(kDisconnected);
        if (m_abandoned)
            fail(kNoAnswer);
        if (remaining() == 0) {
            if (waitOverdue(POLLIN))
                clock.restart();
            continue;
        }
        waitFor(POLLIN, remaining());
    }
}

QVariantMap TSocketConnection::takeReply(qint64 id)
{
    waitFrame();
    QVariantMap reply;
    try {
        Protocol::TakeFrame(m_buffer, &reply);
    } catch (const TDbError &e) {
        fail(e.Message(), false);
    }
    bool idOk = false;
    // With one request under way at a time, another id means that the stream is out of step, and
    // the connection is given up. idOk catches an id that is missing or no number.
    if (reply.value(QStringLiteral("id")).toLongLong(&idOk) != id || !idOk)
        fail(QStringLiteral("应用服务器的回答无法识别"), false);
    m_gaveUp = false;   // it answers
    return reply;
}

QVariantMap TSocketConnection::exchange(const QString &op, QVariantMap body)
{
    const qint64 id = send(op, std::move(body));
    QVariantMap reply = takeReply(id);
    // Cleared only once the answer has been accepted: a failure inside takeReply() must still
    // report a write's result as unknown.
    m_writeSent = false;
    requestOver();
    return reply;
}

// Arms the gathering of a save's bracket: its opening is kept back and travels with the one call
// inside it, so that opening, call and commit take one request instead of three. doneAt is the
// index in args whose value makes the server commit.
void TSocketConnection::GatherBracket(int doneAt)
{
    m_gather = TGather{};
    m_gather.state = TGather::Armed;
    m_gather.doneAt = doneAt;
}

void TSocketConnection::EndGather()
{
    m_gather = TGather{};
}

// Answers a bracket method locally where it can; true means that nothing is to be sent. Action 1
// moves Armed to Opened, Call() moves that to Sent, and action 2 or 3 returns to Armed, ready for
// the next save. While Armed, any other action goes to the server as an ordinary call.
bool TSocketConnection::gatheredBracket(const QString &method, QVariantList &args)
{
    bool ok = false;
    const int action = args.value(0).toInt(&ok);
    switch (m_gather.state) {
    case TGather::Off:
        return false;
    case TGather::Armed:
        if (action != 1 || !ok)
            return false;
        m_gather.state = TGather::Opened;   // kept back for the save's call
        m_gather.bracket = method;
        return true;
    case TGather::Opened:
    case TGather::Sent:
        break;
    }
    // Inside a kept-back bracket only its own method may commit or roll back; a second opening is
    // refused as well.
    if (method.compare(m_gather.bracket, Qt::CaseInsensitive) != 0 || !ok || (action != 2 && action != 3))
        throw TDbError(QStringLiteral("事务参数无效：%1").arg(args.value(0).toString()));
    const bool sent = m_gather.state == TGather::Sent;
    const bool committed = m_gather.committed;
    // Reset before the outcome is judged, so a commit that throws below has ended the bracket too.
    m_gather.state = TGather::Armed;
    if (action == 2) {
        // Nothing was opened without a call; a call's bracket is what the server made of it.
        if (sent && !committed)
            throw TDbError(QStringLiteral("没有可提交的事务"));
        return true;
    }
    // Makes room for the result at index 1: a rollback called with [3] alone comes back as [3,
    // false] when no call was sent.
    while (args.size() < 2)
        args.append(QVariant());
    args[1] = sent && !committed;   // whether there was work to roll back
    return true;
}

// A kept-back bracket covers only the call it is sent with, so an execute or apply in between
// would run outside it.
void TSocketConnection::refuseInsideGather()
{
    if (m_gather.state == TGather::Opened || m_gather.state == TGather::Sent)
        throw TDbError(QStringLiteral("保存的事务中只能有一次调用"));
}

void TSocketConnection::Call(const QString &method, QVariantList &args)
{
    if (Protocol::IsBracketMethod(method) && gatheredBracket(method, args))
        return;
    QVariantMap request{{QStringLiteral("method"), method}, {QStringLiteral("args"), args}};
    if (!m_saveToken.isEmpty())
        request.insert(QStringLiteral("saveToken"), m_saveToken);
    // Noted before the state moves on to Sent, because the answer's "committed" is read only for a
    // call that carried the bracket.
    const bool gathered = m_gather.state == TGather::Opened;
    if (m_gather.state == TGather::Sent)
        refuseInsideGather();
    if (gathered) {
        request.insert(QStringLiteral("bracket"), m_gather.bracket);
        request.insert(QStringLiteral("doneAt"), m_gather.doneAt);
        // Whatever comes of it, the server has ended the bracket (or the connection with it).
        m_gather.state = TGather::Sent;
        // Holds until the answer says otherwise: if Request() throws, a commit that follows is
        // refused and a rollback reports true.
        m_gather.committed = false;
    }
    // Reset before the request, so that a call that throws does not leave the values of the one
    // before it.
    m_callUnreached = TUnreached::None;
    m_callUnknown = false;
    const QVariantMap reply = Request(Protocol::Op::Call, request);
    if (m_replyLostHook && m_replyLostHook(method)) {
        Close();
        ++m_unknownResults;
        // As a connection that broke: the rest of the action reaches nothing.
        if (m_unreachedHook)
            m_unreachedHook(TUnreached::AppServer);
        throw TDbError::Unreachable(TUnreached::AppServer, QStringLiteral("应用服务器的回答丢失"))
            .SetResultUnknown();
    }
    // A call that succeeded may still name something the server could not reach, or a result it is
    // unsure of; both are kept here without throwing.
    m_callUnreached = unreachedOf(reply);
    if (m_callUnreached != TUnreached::None && m_unreachedHook)
        m_unreachedHook(m_callUnreached);
    m_callUnknown = reply.value(QStringLiteral("unknown")).toBool();
    if (m_callUnknown)
        ++m_unknownResults;
    // Nothing but a whole argument list replaces the caller's.
    if (reply.value(QStringLiteral("args")).typeId() != QMetaType::QVariantList)
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    if (gathered)
        m_gather.committed = reply.value(QStringLiteral("committed")).toBool();
    args = reply.value(QStringLiteral("args")).toList();
}

TResultSet TSocketConnection::OpenProvider(const QString &provider, const QString &statement, const QVariantMap &params)
{
    const qint64 id = send(Protocol::Op::Open, {{QStringLiteral("provider"), provider},
                                                {QStringLiteral("statement"), statement},
                                                {QStringLiteral("params"), params}});
    const QVariantMap head = takeReply(id);
    if (head.contains(QStringLiteral("error")))
        refused(head);
    if (!head.contains(QStringLiteral("fields"))) {
        requestOver();
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    }
    if (!head.value(QStringLiteral("chunked")).toBool()) {
        requestOver();
        return Protocol::ResultSetFromMessage(head);
    }
    // The rows come in chunks, each parsed straight into the rows as it arrives.
    TResultSet rs;
    rs.fields = head.value(QStringLiteral("fields")).toStringList();
    const int columns = int(rs.fields.size());
    for (;;) {
        const qsizetype length = waitFrame();
        // Points into m_buffer, so it holds only until the frame is removed or more is read, and
        // is taken anew for each frame.
        const char *body = m_buffer.constData() + 4;
        if (Protocol::IsRowsChunk(body, length)) {
            try {
                Protocol::ParseRowsChunk(body, length, rs.rows, columns);
            } catch (const TDbError &e) {
                fail(e.Message(), false);
            }
            // Removes just this frame; bytes of the next one that have already come move to the
            // front.
            m_buffer.remove(0, length + 4);
            continue;
        }
        // Anything but a chunk of rows must be the closing frame. waitFrame() left it in the
        // buffer, so takeReply() finds it there at once and checks its id, which the chunks do not
        // carry.
        const QVariantMap closing = takeReply(id);
        // A statement that failed on the way: none of its rows count.
        if (closing.contains(QStringLiteral("error")))
            refused(closing);
        bool ok = false;
        // The server's row count must match: 2,400 rows received against an "end" of 2,500 fail
        // instead of passing as a complete result.
        if (closing.value(QStringLiteral("end")).toLongLong(&ok) != rs.rows.size() || !ok)
            fail(QStringLiteral("应用服务器的回答无法识别"), false);
        requestOver();
        // After a large answer the buffer's memory is given back once it exceeds 1 MiB; smaller
        // buffers are kept for the next request.
        if (m_buffer.isEmpty() && m_buffer.capacity() > (1 << 20))
            m_buffer.squeeze();
        return rs;
    }
}

int TSocketConnection::ExecuteProvider(const QString &provider, const QString &statement, const QVariantMap &params)
{
    refuseInsideGather();
    const QVariantMap reply = Request(Protocol::Op::Execute, {{QStringLiteral("provider"), provider},
                                                              {QStringLiteral("statement"), statement},
                                                              {QStringLiteral("params"), params}});
    // Without this test a missing count would read as 0 and look like a statement that changed no
    // rows.
    if (!reply.contains(QStringLiteral("rowsAffected")))
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    return reply.value(QStringLiteral("rowsAffected")).toInt();
}

TApplyResult TSocketConnection::ApplyProvider(const QString &provider, const TChangeSet &delta, int maxErrors)
{
    refuseInsideGather();
    const QVariantMap reply = Request(Protocol::Op::Apply, {{QStringLiteral("provider"), provider},
                                                            {QStringLiteral("delta"), delta.ToVariant()},
                                                            {QStringLiteral("maxErrors"), maxErrors}});
    // An answer without a count cannot be taken for a saved change set.
    if (!reply.contains(QStringLiteral("errorCount")))
        throw TDbError(QStringLiteral("应用服务器的回答无法识别"));
    const TApplyResult r = TApplyResult::FromVariant(reply);
    // A rolled-back apply comes as an ordinary answer and does not pass through refused(), so the
    // hook is told here. Errors of single rows are returned in the result, not thrown.
    if (r.rolledBack && r.unreached != TUnreached::None && m_unreachedHook)
        m_unreachedHook(r.unreached);
    return r;
}
