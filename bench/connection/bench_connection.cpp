// What a connection to an SQLite database pays for the database's checks:
// the program's connection opened and its first statement run (SQLite reads
// the file's schema, every table, index and check trigger, as the first
// statement is prepared) on the program's database, against the same file
// with the checks' triggers dropped. Interleaved rounds, each side going
// first in turn; the medians. Goal: <= 1.5.
//
//   bench_connection [--figures [rounds]]   (41 rounds by default)

#include "platform/dataset/adoconnection.h"
#include "platform/dataset/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void dropChecks(const QString &file)
{
    TADOConnection conn(u"bench-drop"_s, file);
    QStringList drops;
    TSqlRows q = conn.Query(u"SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'zuvo\\_check\\_%' ESCAPE '\\'"_s);
    while (q.next())
        drops << u"DROP TRIGGER %1"_s.arg(q.value(0).toString());
    for (const QString &d : std::as_const(drops))
        conn.Execute(d);
}

int triggers(const QString &file)
{
    TADOConnection conn(u"bench-count"_s, file);
    return conn.Scalar(u"SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"_s).toInt();
}

// A connection opened and its first statement (the login's read of the users) run.
double openAndFirst(const QString &file, int round)
{
    QElapsedTimer t;
    t.start();
    {
        TADOConnection conn(u"bench-open-%1"_s.arg(round), file);
        conn.Scalar(u"SELECT count(*) FROM wwl_user"_s);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

double loadAverage()
{
    QFile f(u"/proc/loadavg"_s);
    return f.open(QIODevice::ReadOnly) ? f.readLine().split(' ').value(0).toDouble() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int at = app.arguments().indexOf(u"--figures"_s);
    const int rounds = at > 0 ? qMax(1, app.arguments().value(at + 1, u"41"_s).toInt()) : 41;
    QTemporaryDir temp;
    const QString checked = temp.filePath(u"checked.db"_s), bare = temp.filePath(u"bare.db"_s);
    Schema::EnsureDatabase(checked, u"bench-make"_s);
    if (!QFile::copy(checked, bare)) {
        std::fprintf(stderr, "cannot copy the database\n");
        return 1;
    }
    dropChecks(bare);
    std::printf("triggers: %d with the checks, %d without\n", triggers(checked), triggers(bare));
    QVector<double> withChecks, without;
    for (int round = 0; round < rounds + 1; ++round) {
        // The first round warms the page cache and the driver; it is not counted.
        const double a = round % 2 ? openAndFirst(checked, round) : openAndFirst(bare, round);
        const double b = round % 2 ? openAndFirst(bare, round) : openAndFirst(checked, round);
        if (round == 0)
            continue;
        withChecks << (round % 2 ? a : b);
        without << (round % 2 ? b : a);
    }
    const double load = loadAverage();
    std::printf("open and first statement: %.2f ms with the checks, %.2f ms without (medians of %d; load %.1f)\n",
                median(withChecks), median(without), rounds, load);
    std::printf("FIGURE|SQLite connection's open and first statement (ms)|%.3f|%.3f|1.50\n", median(without),
                median(withChecks));
    return 0;
}
