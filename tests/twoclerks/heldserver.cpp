// The application server with a seam of the tests' own, built only into
// this executable: while the file "hold-requests" stands in its program
// folder, every request of a logged-in client is held on its session thread
// (in flight, unanswered), as a server whose session threads are stuck on a
// lock, a queue or a pump holds them; its listener and its heartbeat go on.
// Calls of the methods the file names (one a line) are answered meanwhile.
// Linked into a program folder under the name ZuvoServer by the suites that
// look at such a server (tst_frozenprograms).

#include "appserver.h"
#include "serverprogram.h"

#include "platform/shell/shell.h"

#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <QThread>

int main(int argc, char *argv[])
{
    return RunServerProgram(argc, argv, [](TAppServer &server) {
        server.SetRequestHook([](const QVariantMap &request) {
            QFile hold(Shell::ProgramDir() + QStringLiteral("hold-requests"));
            if (!hold.open(QIODevice::ReadOnly))
                return;
            const QString method = request.value(QStringLiteral("method")).toString();
            const QStringList passed = QString::fromUtf8(hold.readAll()).split(u'\n', Qt::SkipEmptyParts);
            hold.close();
            if (!method.isEmpty() && passed.contains(method))
                return;
            while (hold.exists())
                QThread::msleep(20);
        });
    });
}
