// The application server with a seam of the tests' own, built only into
// this executable: while the file "hold-requests" stands in its program
// folder, every request of a logged-in client is held on its session thread
// (in flight, unanswered), as a server whose session threads are stuck on a
// lock, a queue or a pump holds them; its listener and its heartbeat go on.
// Linked into a program folder under the name ZuvoServer by the suites that
// look at such a server (tst_frozenprograms).

#include "appserver.h"
#include "serverprogram.h"

#include "platform/shell/shell.h"

#include <QFileInfo>
#include <QThread>

int main(int argc, char *argv[])
{
    return RunServerProgram(argc, argv, [](TAppServer &server) {
        server.SetRequestHook([] {
            const QString hold = Shell::ProgramDir() + QStringLiteral("hold-requests");
            while (QFileInfo::exists(hold))
                QThread::msleep(20);
        });
    });
}
