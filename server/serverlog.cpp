/*
 * Writes one timestamped UTF-8 line to standard error per call.
 */
#include "serverlog.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

void ServerLog(const QString &line)
{
    static QMutex mutex;
    const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + line)
                                .toUtf8()
        + '\n';
    // Taken after formatting, so threads wait only for the write and flush.
    QMutexLocker lock(&mutex);
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}
