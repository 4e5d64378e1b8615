#pragma once
// TTextMemo: a thread's memory of what a function of a statement's text alone
// made of the texts it met lately. The same texts come again and again (a
// kept statement, the statements of every save), and hashing a text costs far
// less than reading it word by word. Bounded by the characters it keeps: when
// full it starts afresh. One per thread (thread_local): no lock.

#include <QHash>
#include <QString>

template <typename T>
class TTextMemo {
public:
    explicit TTextMemo(qsizetype maxChars) : m_maxChars(maxChars) {}

    template <typename F>
    T Of(const QString &text, F &&make)
    {
        if (const auto it = m_known.constFind(text); it != m_known.cend())
            return *it;
        T made = make(text);
        if (m_chars + text.size() > m_maxChars) {
            m_known.clear();
            m_chars = 0;
        }
        m_chars += text.size();
        m_known.insert(text, made);
        return made;
    }

private:
    QHash<QString, T> m_known;
    qsizetype m_chars = 0;
    qsizetype m_maxChars;
};
