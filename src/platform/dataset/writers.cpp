/*
 * Keeps one mutex-guarded, process-wide list that Declare appends to and All copies out sorted.
 */
#include "platform/dataset/writers.h"

#include <QMutex>

#include <algorithm>

namespace Writers {

namespace {
QMutex &mutex()
{
    // Built on first call, so a Declare run during another source file's static initialisation
    // never meets an unconstructed mutex.
    static QMutex m;
    return m;
}
QList<TWriter> &declared()
{
    static QList<TWriter> all;
    return all;
}
} // namespace

bool Declare(const char *name, std::initializer_list<const char *> tables)
{
    TWriter w{QString::fromUtf8(name), {}};
    for (const char *t : tables)
        w.tables << QString::fromUtf8(t);
    QMutexLocker lock(&mutex());
    declared() << w;
    return true;
}

QList<TWriter> All()
{
    QMutexLocker lock(&mutex());
    // Sorting a copy leaves the shared list in declaration order; duplicate names all stay.
    QList<TWriter> out = declared();
    std::sort(out.begin(), out.end(), [](const TWriter &a, const TWriter &b) { return a.name < b.name; });
    return out;
}

} // namespace Writers
