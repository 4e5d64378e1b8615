#include "app/startup.h"
#include "platform/shell/termination.h"

#include <QApplication>
#include <QCoreApplication>
#include <cstring>

int main(int argc, char *argv[])
{
    // "--check" runs without a window, so without a display as well: it needs
    // no GUI platform, only the core of Qt.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            QCoreApplication app(argc, argv);
            return CheckProgram(app);
        }
    }
    PrepareChineseLocale();
    QApplication app(argc, argv);
    UseChineseLocale();
    // SIGTERM and SIGINT end the program as its own exit does, without asking:
    // its windows go and its database connections are closed.
    Shell::EndOnTermination();
    return RunProgram(app);
}
