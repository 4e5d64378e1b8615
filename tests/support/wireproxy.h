#pragma once
// TWireProxy: a forwarding TCP proxy on a loopback port of its own, between
// the program (or its application server) and a PostgreSQL server: a
// workstation across town made on one machine. Every connection made to it
// is forwarded to the target, each piece of data held delayMs in each
// direction (20 ms each way: a round trip of 40 ms); the last stretch of a
// hold is waited for on the clock, not by a timer, whose wake-up comes late
// on a busy machine. It counts the round
// trips it carries (a connection's client sending again after the server
// has answered), and it can stop reading what clients send (a server that
// stops reading: the client's sends fill the socket and wait), or stop
// forwarding both ways (a workstation gone in the middle of its work).
// Its own thread; used by the tests and the benchmarks alike.

#include <QString>

#include <atomic>
#include <memory>

class TWireProxy {
public:
    // Forwards to targetHost:targetPort (an address, e.g. "127.0.0.1").
    TWireProxy(const QString &targetHost, quint16 targetPort, int delayMs = 0);
    // Forwards to the host and port of a PostgreSQL location (ZUVO_PG_URL's form).
    explicit TWireProxy(const QString &pgLocation, int delayMs = 0);
    ~TWireProxy();
    TWireProxy(const TWireProxy &) = delete;
    TWireProxy &operator=(const TWireProxy &) = delete;

    quint16 Port() const { return m_port; }
    // The PostgreSQL location pgLocation reached through the proxy (its host
    // and port replaced by the proxy's).
    QString Through(const QString &pgLocation) const;
    // The delay of each direction from now on, in ms.
    void SetDelay(int ms) { m_delayMs = ms; }
    int Delay() const { return m_delayMs.load(); }
    // Stops (or resumes) reading what the clients send.
    void StopReading(bool stop);
    // Stops (or resumes) forwarding both ways: nothing is read from either
    // side nor sent on, the connections kept open (a workstation that lost
    // its power or its network, as the server sees it, except that the
    // proxy's own end still acknowledges what TCP brings).
    void StopForwarding(bool stop);
    // The round trips carried since the proxy started or the last Reset, over
    // every connection: each time a client sends after the server answered
    // it (or first), one.
    quint64 RoundTrips() const { return m_trips.load(); }
    // The connections made to it so far.
    quint64 Connections() const { return m_connections.load(); }
    void Reset() { m_trips = 0; }

private:
    struct Impl;
    void run();
    std::unique_ptr<Impl> m_impl;
    quint16 m_port = 0;
    std::atomic<int> m_delayMs{0};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_stopForwarding{false};
    std::atomic<quint64> m_trips{0};
    std::atomic<quint64> m_connections{0};
};
