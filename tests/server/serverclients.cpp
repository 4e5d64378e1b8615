/*
 * Drives a running server from the client side, at three levels: hand-built frames on plain
 * sockets, a child server process watched through its log and /proc, and protocol clients whose
 * errors come back as text. The raw helpers build on connectFrom and helloFrame and cut answers
 * out of a byte buffer with Protocol::TakeFrame, because a read may end in the middle of a frame.
 * Failures are reported by value (-1, an empty map, port 0, an unset login), so callers must check
 * the result before relying on it. A database is made and seeded first, then a server is started
 * on it, then clients connect to the port it announced.
 */
#include "serverclients.h"

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/schema.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <deque>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

// The length prefix is four bytes, big-endian. A nonzero announced replaces the true size, so
// rawFrame("{", 1000) sends 5 bytes but promises a body of 1000; with 0, a 2-byte body gets the
// prefix 00 00 00 02.
QByteArray rawFrame(const QByteArray &body, quint32 announced)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(announced ? announced : quint32(body.size()), f.data());
    return f + body;
}

QByteArray helloFrame(const QString &user, const QString &password, int id, const QString &token)
{
    QVariantMap hello{{QStringLiteral("id"), id},
                      {QStringLiteral("op"), Protocol::Op::Hello},
                      {QStringLiteral("version"), Protocol::Version},
                      {QStringLiteral("user"), user},
                      {QStringLiteral("password"), password}};
    // Without a token the key is left out altogether rather than sent empty.
    if (!token.isEmpty())
        hello.insert(QStringLiteral("token"), token);
    return Protocol::Encode(hello);
}

// Blocking connect; the caller owns the returned descriptor and must close it.
int connectFrom(int subnet, int host, quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Subnet 3 and host 7 give 0x7F000307, which is 127.0.3.7. Both must stay within 0 to 255: a
    // larger host would spill its bits into the subnet. The port stays 0, so the system picks one.
    from.sin_addr.s_addr = htonl((127u << 24) | (quint32(subnet) << 8) | quint32(host));
    ::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TStaller::TStaller(quint16 port, int subnet, int addresses, int most, int threads, TKind kind)
    : m_port(port), m_subnet(subnet), m_addresses(addresses), m_most(most), m_kind(kind)
{
    // The threads start here, once every member they read is initialised. They capture this, so
    // the object must outlive them, which the destructor ensures through Stop.
    for (int k = 0; k < threads; ++k)
        m_threads.emplace_back([this, k, threads] {
            run(k, threads);
            rusage u{};
            ::getrusage(RUSAGE_THREAD, &u);
            // RUSAGE_THREAD covers the calling thread only, so each thread has to measure itself
            // after its run. User and system time are added: 1 s and 250000 µs make 1.25.
            const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
                + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
            m_cpu = m_cpu + cpu;
        });
}

void TStaller::Stop()
{
    // The flag must be set before joining, or run would never leave its loop. The joinable check
    // lets the destructor call this again after an explicit Stop.
    m_stop = true;
    for (std::thread &t : m_threads)
        if (t.joinable())
            t.join();
}

bool TStaller::WaitFor(int n) const
{
    // The target counts from the moment of the call: with 50 opened and n = 20 it waits for 70, in
    // up to 2000 steps of 10 ms.
    const int till = m_opened + n;
    for (int i = 0; i < 2000 && m_opened < till; ++i)
        QThread::msleep(10);
    return m_opened >= till;
}

void TStaller::run(int k, int threads)
{
    std::deque<int> open;
    const QByteArray hello = helloFrame(QStringLiteral("T09"), QStringLiteral("x"));
    const QByteArray ping = Protocol::Encode({{QStringLiteral("id"), 1}, {QStringLiteral("op"), Protocol::Op::Ping}});
    for (int i = 0; !m_stop; ++i) {
        // Threads step through interleaved numbers. With 4 threads and 10 addresses, thread 1 uses
        // hosts 2, 6, 10, 4 and so on; a failed connect also moves on to the next address.
        const int fd = connectFrom(m_subnet, 1 + (k + threads * i) % m_addresses, m_port);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // MSG_NOSIGNAL matters on each send: the server may already have closed the socket, and a
        // SIGPIPE would end the test process.
        if (m_kind == Ping)
            ::send(fd, ping.constData(), size_t(ping.size()), MSG_NOSIGNAL);
        else if (i % 2 == 0)
            ::send(fd, hello.constData(), 2, MSG_NOSIGNAL);   // two bytes of the length
        else
            ::send(fd, hello.constData(), size_t(hello.size() / 2), MSG_NOSIGNAL);   // half a hello
        ++m_opened;
        open.push_back(fd);
        // The share is an integer division: most = 100 over 4 threads keeps 25 each, so the 26th
        // socket closes the oldest. With most below threads the share is 0 and each socket is
        // closed right after its send.
        while (int(open.size()) > m_most / threads) {
            ::close(open.front());
            open.pop_front();
        }
        if (i % 20 == 19)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int fd : open)
        ::close(fd);
}

QVariantMap loginFrom(quint16 port, const QString &from, const QString &user, const QString &password, qint64 *ms,
                      const QString &token)
{
    // The clock starts before the connect, so time spent waiting to be accepted counts too. *ms is
    // left untouched when the connection fails.
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.bind(QHostAddress(from), 0);
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(10000))
        return {};
    s.write(helloFrame(user, password, 1, token));
    s.flush();
    const QVariantMap answer = rawAnswer(s, 60000);
    *ms = t.elapsed();
    return answer;
}

// One thread plays all the workstations: each seat moves through its stages as poll reports its
// socket, so a slow answer to one does not hold up the others.
QList<QVariantMap> officeLogins(quint16 port, int subnet, int host, const QList<TWorkstation> &office, int *pinged, int ms)
{
    struct TSeat {
        int fd = -1;
        int stage = 0;   // 0: its ping sent, 1: its hello sent, 2: answered or gone
        QByteArray buffer;
    };
    std::vector<TSeat> seats(size_t(office.size()));
    QList<QVariantMap> answers(office.size());
    const QByteArray ping = Protocol::Encode({{QStringLiteral("id"), 1}, {QStringLiteral("op"), Protocol::Op::Ping}});
    int pings = 0;
    for (TSeat &seat : seats) {
        seat.fd = connectFrom(subnet, host, port);
        if (seat.fd < 0 || ::send(seat.fd, ping.constData(), size_t(ping.size()), MSG_NOSIGNAL) != ping.size())
            seat.stage = 2;
    }
    // The time limit starts only after all seats have connected and sent their pings.
    QElapsedTimer t;
    t.start();
    for (;;) {
        // Rebuilt on each pass so that finished seats drop out; which maps a poll entry back to
        // its seat, and so to its place in office and answers.
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < seats.size(); ++i)
            if (seats[i].stage < 2) {
                fds.push_back(pollfd{seats[i].fd, POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty() || t.elapsed() > ms)
            break;
        // The 100 ms cap brings the loop back to check the deadline even when no socket has
        // anything to say.
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        for (size_t k = 0; k < fds.size(); ++k) {
            if (fds[k].revents == 0)
                continue;
            TSeat &seat = seats[which[k]];
            char chunk[4096];
            const ssize_t n = ::recv(seat.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                seat.stage = 2;   // closed without (the rest of) an answer
                continue;
            }
            seat.buffer.append(chunk, n);
            QVariantMap reply;
            // An incomplete frame stays in the seat's buffer until later bytes complete it.
            if (!Protocol::TakeFrame(seat.buffer, &reply))
                continue;
            if (seat.stage == 0) {
                ++pings;
                const TWorkstation &w = office[qsizetype(which[k])];
                const QByteArray hello = helloFrame(w.user, w.password, 2, w.token);
                // A hello that could not be sent whole counts as gone, since no answer could
                // follow it.
                seat.stage = ::send(seat.fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size() ? 1 : 2;
            } else {
                answers[qsizetype(which[k])] = reply;
                seat.stage = 2;
            }
        }
    }
    // Answered sockets are closed only here, so the logins stay connected side by side until the
    // last seat is settled or time runs out.
    for (const TSeat &seat : seats)
        if (seat.fd >= 0)
            ::close(seat.fd);
    if (pinged)
        *pinged = pings;
    return answers;
}

QString newServerDatabase(const QString &dir)
{
    if (TestDb::Postgres())
        return TestDb::CreatePg(true);
    const QString file = QDir(dir).filePath(QStringLiteral("ZuvoMD.db"));
    QFile f(file);
    // WriteOnly also empties a file left from before, so the schema goes into an empty database.
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.close();
    // Gives each call its own connection name.
    static int n = 0;
    TADOConnection conn(QStringLiteral("serverclients_schema_%1").arg(++n), file);
    Schema::Create(conn);
    conn.Close();
    return file;
}

void seedServerUsers(TADOConnection &db, const QString &passwordHash)
{
    // One transaction holds all 61 inserts: two for each of 30 users and one goods record.
    db.BeginTrans();
    for (int i = 1; i <= 30; ++i) {
        // Padded to two digits: 7 becomes T07.
        const QString code = QStringLiteral("T%1").arg(i, 2, 10, QLatin1Char('0'));
        db.Execute(QStringLiteral("INSERT INTO wwl_user (bm, name, pass, Flat) VALUES (:bm, :bm, :h, 'N')"),
                   {{QStringLiteral("bm"), code}, {QStringLiteral("h"), passwordHash}});
        // Only T02 gets ADP and EDP. T01's rows are like T03's; what makes it the supervisor is
        // the server's own setting.
        const QString write = i == 2 ? QStringLiteral("Y") : QStringLiteral("N");
        db.Execute(QStringLiteral("INSERT INTO wwl_user1 (bm, F_ID, DSP, ADP, EDP, ZFP, DLP, SHP, PRP, JJ, JE, EXE) "
                                  "VALUES (:bm, '2000', 'Y', :w, :w, 'N','N','N','N','N','N','N')"),
                   {{QStringLiteral("bm"), code}, {QStringLiteral("w"), write}});
    }
    db.Execute(QStringLiteral("INSERT INTO wwl_main (bm, mcxh, HPZTai, dtime) VALUES ('HP0', '样品', 'N', '2024-01-01')"));
    db.CommitTrans();
}

// The socket is returned whether the hello was accepted, refused or unanswered, and even when
// connecting failed; callers that care check its state. The answer itself is read and discarded.
std::unique_ptr<QTcpSocket> rawClient(quint16 port, const QString &user, const QString &password,
                                      const QString &from)
{
    auto s = std::make_unique<QTcpSocket>();
    if (!from.isEmpty())
        s->bind(QHostAddress(from), 0);
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s->waitForConnected(5000))
        return s;
    s->write(helloFrame(user, password));
    QByteArray buffer;
    QVariantMap reply;
    while (s->waitForReadyRead(5000)) {
        buffer += s->readAll();
        if (Protocol::TakeFrame(buffer, &reply))
            break;
    }
    return s;
}

QVariantMap rawAnswer(QTcpSocket &s, int ms)
{
    // The buffer lives for one call, so bytes read beyond the first frame do not reach the next
    // call: ask, then read, one request at a time.
    QByteArray buffer;
    QVariantMap reply;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (Protocol::TakeFrame(buffer, &reply))
            return reply;
        // A quiet 200 ms alone is no reason to stop; only a wait that fails on a socket no longer
        // connected ends the loop early.
        if (!s.waitForReadyRead(200) && s.state() != QAbstractSocket::ConnectedState)
            break;
        buffer += s.readAll();
    }
    // The last read may have completed a frame just as the time ran out.
    Protocol::TakeFrame(buffer, &reply);
    return reply;
}

// Returns only when the server has printed its first line, ended, or used up its 60 s. Any failure
// leaves m_port at 0, which is what callers test.
TServerProcess::TServerProcess(const QString &database, const QString &dir, const QStringList &ini, const QStringList &ms)
{
    const QString settings = dir + QStringLiteral("/ServerConfig-process.ini");
    QFile f(settings);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(ini.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.close();
    QStringList args{QStringLiteral("--database"), database, QStringLiteral("--settings"), settings};
    for (const QString &m : ms)
        args << QStringLiteral("--ms") << m;
    // Numbered logs keep a restarted server in the same folder from sharing its predecessor's; the
    // settings file is simply overwritten.
    static int started = 0;
    m_log = dir + QStringLiteral("/server-%1.log").arg(++started);
    m_p.setStandardErrorFile(m_log);
    m_p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zuvo_serverprocess"), args);
    if (!m_p.waitForStarted(10000))
        return;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && m_p.state() == QProcess::Running) {
        if (m_p.canReadLine()) {
            const QByteArray line = m_p.readLine().trimmed();
            // "PORT 40123" gives 40123. Only the first line is looked at, so anything else there
            // leaves the port 0.
            if (line.startsWith("PORT "))
                m_port = quint16(line.mid(5).toUInt());
            break;
        }
        m_p.waitForReadyRead(200);
    }
}

TServerProcess::~TServerProcess()
{
    // The server quits when its standard input ends, so closing the channel asks for an orderly
    // stop; kill is only for one still running after 15 s.
    m_p.closeWriteChannel();
    if (!m_p.waitForFinished(15000)) {
        m_p.kill();
        m_p.waitForFinished(5000);
    }
}

QString TServerProcess::Log() const
{
    QFile f(m_log);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

qint64 TServerProcess::WrongPasswords() const
{
    static const QRegularExpression counted(QStringLiteral("其中错误 (\\d+) 次"));
    qint64 wrong = 0;
    // The largest count is taken, not the sum: entries of 1 and then 3 give 3.
    for (auto it = counted.globalMatch(Log()); it.hasNext();)
        wrong = qMax(wrong, it.next().captured(1).toLongLong());
    return wrong;
}

int TServerProcess::OpenFiles(const QString &path) const
{
    // The links in /proc name resolved paths, so path must be resolved as well before comparing. A
    // file opened twice counts twice.
    const QString target = QFileInfo(path).canonicalFilePath();
    QDir fds(QStringLiteral("/proc/%1/fd").arg(m_p.processId()));
    int n = 0;
    for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        n += fd.symLinkTarget() == target;
    return n;
}

int TServerProcess::Clients() const
{
    return ClientSocketsOf(m_p.processId(), m_port);
}

qint64 TServerProcess::Status(const char *key) const
{
    QFile f(QStringLiteral("/proc/%1/status").arg(m_p.processId()));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // "VmHWM:   2048 kB" gives 2048 * 1024 = 2097152. The first line starting with key wins, and
    // the factor fits only lines given in kB; 0 means no such line or no such process.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// Never returns null: after a refusal or a failed connect the client comes back not logged in, so
// check LoggedIn(). refusal is written only on failure and keeps its old text otherwise.
std::unique_ptr<TSocketConnection> clientOf(quint16 port, const QString &user, const QString &password,
                                            QString *refusal, const QString &token)
{
    auto c = std::make_unique<TSocketConnection>();
    c->SetPort(port);
    c->SetLoginToken(token);
    try {
        c->Open();
        c->Hello(user, password);
    } catch (const TDbError &e) {
        if (refusal)
            *refusal = e.Message();
    }
    return c;
}

bool saveGoods(TSocketConnection &c, const QString &code, QString *why)
{
    TChangeSet cs;
    TChange ch;
    ch.kind = TChange::Insert;
    ch.values = {{QStringLiteral("bm"), code}, {QStringLiteral("mcxh"), QStringLiteral("螺丝")}};
    cs.changes << ch;
    try {
        // A save can fail in two ways, as errors counted in the result or as an exception; both
        // end as false with the reason in why.
        const TApplyResult r = c.ApplyProvider(QStringLiteral("DPWLEngGL"), cs, 0);
        if (why && r.errorCount > 0)
            *why = r.messages.join(QLatin1Char(' '));
        return r.errorCount == 0;
    } catch (const TDbError &e) {
        if (why)
            *why = e.Message();
        return false;
    }
}

// Rows of a successful query are dropped; only whether it was refused, and how, is of interest.
QString typedAnswer(TSocketConnection &c, const QString &sql, bool open)
{
    try {
        const QVariantMap p{{QStringLiteral("sql"), sql}};
        if (open)
            c.OpenProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
        else
            c.ExecuteProvider(QStringLiteral("DP_test"), QStringLiteral("Typed"), p);
    } catch (const TDbError &e) {
        return e.Message();
    }
    return {};
}

QString readmeLockGrants()
{
    QFile f(qEnvironmentVariable("ZUVO_SOURCE_DIR") + QStringLiteral("/docs/administrator.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype from = text.indexOf(QStringLiteral("DO $$"));
    // The end marker is searched from the start marker on, so an earlier "END $$;" cannot match.
    const qsizetype to = text.indexOf(QStringLiteral("END $$;"), from);
    if (from < 0 || to < 0)
        return {};
    // 7 is the length of "END $$;", so the closing marker is part of the returned SQL.
    return text.mid(from, to + 7 - from);
}
