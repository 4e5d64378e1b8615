#include "core/logintokens.h"

#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {
const QString kSection = QStringLiteral("Tokens");
// How long the program's end waits for tokens another program's write kept waiting.
constexpr int kEndWaitMs = 60000;

// The key of a database and a code: neither is written in the file as it is.
QString keyOf(const QString &database, const QString &userCode)
{
    QString where;
    if (Dialect::IsPostgres(database)) {
        where = QUrl(Dialect::Display(database)).adjusted(QUrl::NormalizePathSegments).toString();
    } else {
        const QFileInfo fi(database);
        where = fi.canonicalFilePath().isEmpty() ? fi.absoluteFilePath() : fi.canonicalFilePath();
    }
    const QByteArray text = (where + QLatin1Char('\n') + userCode).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(40));
}

// The file and its folder made the user's alone (false: they cannot be made).
bool prepare(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFileInfo::exists(file)) {
        // Made the user's alone before the first token goes in (later writes keep its permissions).
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return true;
}

// The tokens given to this program and not yet in their file. The file is
// read, changed and written whole, so two programs of the user that write at
// once take turns under its lock (one that died leaves a lock the next takes
// over). A write whose turn does not come at once is kept here and done by a
// thread of its own as soon as the lock is free, never on the login's path;
// the program's end waits for it. Until written, the token is read from here.
class TPendingTokens {
public:
    ~TPendingTokens() { Finish(); }

    void Put(const QString &file, const QString &key, const QString &token)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pending[{file, key}] = token;
        }
        // Written now when the file is free; else by the writer, as soon as it is.
        if (!writeNow(file, 0))
            wake();
    }

    std::optional<QString> Get(const QString &file, const QString &key) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pending.find({file, key});
        if (it == m_pending.end())
            return std::nullopt;
        return it->second;
    }

    // Every kept token written (the program ends): waits for the writer.
    void Finish()
    {
        std::thread writer;
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            writer.swap(m_writer);
        }
        m_wake.notify_all();
        if (writer.joinable())
            writer.join();
    }

private:
    using TKey = std::pair<QString, QString>;   // file, key

    // The kept tokens of file, written under its lock when it comes within waitMs; false: not taken.
    bool writeNow(const QString &file, int waitMs)
    {
        QLockFile lock(file + QStringLiteral(".lock"));
        if (!lock.tryLock(waitMs))
            return false;
        std::map<QString, QString> mine;
        {
            std::lock_guard guard(m_mutex);
            for (auto it = m_pending.begin(); it != m_pending.end();) {
                if (it->first.first == file) {
                    mine[it->first.second] = it->second;
                    it = m_pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto &[key, token] : mine) {
            try {
                // (A newer token of the key given meanwhile stays kept, and goes in at the next turn.)
                TIniFile(file).WriteString(kSection, key, token);
            } catch (const std::runtime_error &) {
                // A file that cannot be written loses nothing but the token.
            }
        }
        return true;
    }

    void wake()
    {
        std::lock_guard lock(m_mutex);
        if (!m_writer.joinable()) {
            m_ending = false;
            m_writer = std::thread([this] { run(); });
            // The program's end waits for what is kept (while Qt still stands).
            if (QCoreApplication::instance() && !m_postRoutine) {
                m_postRoutine = true;
                qAddPostRoutine([] { LoginTokens::FinishWrites(); });
            }
        }
        m_wake.notify_all();
    }

    void run()
    {
        using namespace std::chrono;
        steady_clock::time_point endBy = steady_clock::time_point::max();
        for (;;) {
            QString file;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait_for(lock, milliseconds(200), [this] { return m_ending || !m_pending.empty(); });
                if (m_ending && endBy == steady_clock::time_point::max())
                    endBy = steady_clock::now() + milliseconds(kEndWaitMs);
                if (m_pending.empty() || steady_clock::now() > endBy) {
                    if (m_ending)
                        return;
                    continue;
                }
                file = m_pending.begin()->first.first;
            }
            writeNow(file, 100);
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<TKey, QString> m_pending;
    std::thread m_writer;
    bool m_ending = false;
    bool m_postRoutine = false;
};

TPendingTokens &pending()
{
    static TPendingTokens tokens;
    return tokens;
}
} // namespace

namespace LoginTokens {
QString FileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ZuvoMD/logintokens.ini");
}

QString Read(const QString &database, const QString &userCode)
{
    if (userCode.isEmpty())
        return {};
    const QString file = FileName();
    const QString key = keyOf(database, userCode);
    if (const std::optional<QString> kept = pending().Get(file, key))
        return *kept;
    if (!QFileInfo::exists(file))
        return {};
    return TIniFile(file).ReadString(kSection, key);
}

void Write(const QString &database, const QString &userCode, const QString &token)
{
    if (userCode.isEmpty() || token.isEmpty())
        return;
    const QString file = FileName();
    if (!prepare(file))
        return;
    pending().Put(file, keyOf(database, userCode), token);
}

void FinishWrites()
{
    pending().Finish();
}
} // namespace LoginTokens
