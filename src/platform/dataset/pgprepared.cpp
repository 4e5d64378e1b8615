#include "platform/dataset/pgprepared.h"

QByteArray TPgPrepared::Find(const QByteArray &text)
{
    const auto at = m_byText.constFind(text);
    if (at == m_byText.cend())
        return {};
    const auto entry = at.value();
    entry->pipeline = m_pipeline;
    m_used.splice(m_used.begin(), m_used, entry);
    return entry->name;
}

QByteArray TPgPrepared::Reserve(int coming, bool mayDrop)
{
    // The names on the server once the pipeline has run: the set's, the new
    // ones, and the drops not sent with it (they wait for a pipeline outside a
    // transaction).
    const auto onServer = [&] { return Size() + coming + (mayDrop ? 0 : int(m_drops.size())); };
    while (onServer() >= m_most) {
        if (!mayDrop || m_used.empty() || m_used.back().pipeline == m_pipeline)
            return {};
        m_drops.push_back(m_used.back().name);
        m_byText.remove(m_used.back().text);
        m_used.pop_back();
    }
    return QByteArrayLiteral("zp_") + QByteArray::number(++m_named);
}

bool TPgPrepared::SeenBefore(const QByteArray &text)
{
    const size_t hash = qHash(text);
    if (m_seen.contains(hash) || m_seenEarlier.contains(hash))
        return true;
    if (m_seen.size() >= SeenMost)
        m_seenEarlier = std::exchange(m_seen, {});
    m_seen.insert(hash);
    return false;
}

void TPgPrepared::Add(const QByteArray &text, const QByteArray &name)
{
    if (m_byText.contains(text)) {
        m_drops.push_back(name);   // prepared twice: the later one goes
        return;
    }
    m_used.push_front(TEntry{text, name, m_pipeline});
    m_byText.insert(text, m_used.begin());
}

void TPgPrepared::Forget()
{
    m_used.clear();
    m_byText.clear();
    m_drops.clear();
}

void TPgPrepared::DropAll()
{
    for (const TEntry &e : m_used)
        m_drops.push_back(e.name);
    m_used.clear();
    m_byText.clear();
}
