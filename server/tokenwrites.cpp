#include "tokenwrites.h"

#include "guard.h"
#include "loginlimits.h"
#include "serverlog.h"

#include "platform/dataset/dberror.h"

#include <algorithm>
#include <chrono>

namespace {
// How long one try waits for the table, and how long between tries at most.
constexpr qint64 kTryMs = 2000;
constexpr int kLongestRestMs = 2000;
} // namespace

QStringList TTokenIssue::Values() const
{
    return {hash, code, LoginToken::Moment(expires), LoginToken::Issued(issued), QString::number(tokensPerCode)};
}

TTokenWrites::TTokenWrites(TWriter write, TWriter erase) : m_write(std::move(write)), m_erase(std::move(erase))
{
    m_thread = std::thread([this] { run(); });
}

TTokenWrites::~TTokenWrites()
{
    Stop();
}

void TTokenWrites::Add(TTokenIssue issue)
{
    {
        std::lock_guard lock(m_mutex);
        if (int(m_waiting.size()) >= Most) {
            ServerLog(QStringLiteral("等待写入的登录令牌过多：用户代码「%1」的一个令牌没有写入，那台工作站下次登录时凭密码登录")
                          .arg(m_waiting.front().code.left(32)));
            m_waiting.pop_front();
        }
        m_waiting.push_back(std::move(issue));
    }
    m_wake.notify_all();
}

std::optional<TTokenIssue> TTokenWrites::Find(const QString &hash) const
{
    std::lock_guard lock(m_mutex);
    for (const TTokenIssue &t : m_waiting)
        if (t.hash == hash)
            return t;
    return std::nullopt;
}

void TTokenWrites::Drop(const QString &hash)
{
    std::lock_guard lock(m_mutex);
    if (hash == m_writing)
        m_voidedMeanwhile = true;
    std::erase_if(m_waiting, [&](const TTokenIssue &t) { return t.hash == hash; });
}

int TTokenWrites::Waiting() const
{
    std::lock_guard lock(m_mutex);
    return int(m_waiting.size());
}

void TTokenWrites::Stop()
{
    {
        // Under the mutex: the writer thread between its look at m_stop and
        // its wait would miss a wake given outside it, and wait for ever.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    if (!m_waiting.empty())
        ServerLog(QStringLiteral("应用服务器停止：%1 个登录令牌没能写入，那些工作站下次登录时凭密码登录").arg(m_waiting.size()));
    m_waiting.clear();
}

void TTokenWrites::run()
{
    int restMs = 50;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (m_waiting.empty()) {
            m_wake.wait(lock, [this] { return m_stop || !m_waiting.empty(); });
            restMs = 50;
            continue;
        }
        const TTokenIssue next = m_waiting.front();
        m_writing = next.hash;
        m_voidedMeanwhile = false;
        lock.unlock();
        bool written = false;
        try {
            written = m_write(next, TLoginWait{TConnectionGuard::Now() + kTryMs, &m_stop});
        } catch (const TDbError &) {
        }
        lock.lock();
        m_writing.clear();
        if (written) {
            std::erase_if(m_waiting, [&](const TTokenIssue &t) { return t.hash == next.hash; });
            ServerLog(QStringLiteral("登录令牌已写入：用户代码「%1」（登录时没能及时写入）").arg(next.code.left(32)));
            restMs = 50;
            if (m_voidedMeanwhile) {
                // Voided while its row was being written: the row goes again (tried once; the void holds here all the same).
                lock.unlock();
                try {
                    m_erase(next, TLoginWait{TConnectionGuard::Now() + kTryMs, &m_stop});
                } catch (const TDbError &) {
                }
                lock.lock();
            }
            continue;
        }
        // Not now: tried again after a rest, longer each time, never past the stop.
        m_wake.wait_for(lock, std::chrono::milliseconds(restMs), [this] { return m_stop.load(); });
        restMs = std::min(kLongestRestMs, restMs * 2);
    }
}
