#include "core/logintokens.h"

#include "platform/dataset/dialect.h"
#include "platform/shell/inifile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

namespace {
const QString kSection = QStringLiteral("Tokens");
constexpr int kLockWaitMs = 2000;   // a login never waits longer for another program's write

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
} // namespace

namespace LoginTokens {
QString FileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ZuvoMD/logintokens.ini");
}

QString Read(const QString &database, const QString &userCode)
{
    if (userCode.isEmpty() || !QFileInfo::exists(FileName()))
        return {};
    return TIniFile(FileName()).ReadString(kSection, keyOf(database, userCode));
}

void Write(const QString &database, const QString &userCode, const QString &token)
{
    if (userCode.isEmpty() || token.isEmpty())
        return;
    const QString file = FileName();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!QFileInfo::exists(file)) {
        // Made the user's alone before the first token goes in (later writes keep its permissions).
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    // The file is read, changed and written whole: two programs of the user
    // that write at once take turns, or one's token would be lost. A lock
    // left by a program that died is taken over.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs))
        return;
    try {
        TIniFile(file).WriteString(kSection, keyOf(database, userCode), token);
    } catch (const std::runtime_error &) {
    }
}
} // namespace LoginTokens
