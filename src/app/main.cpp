#include "app/startup.h"
#include "platform/shell/termination.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareChineseLocale();
    QApplication app(argc, argv);
    UseChineseLocale();
    if (app.arguments().contains(QStringLiteral("--check")))
        return CheckProgram(app);
    // SIGTERM and SIGINT end the program as its own exit does, without asking:
    // its windows go and its database connections are closed.
    Shell::EndOnTermination();
    return RunProgram(app);
}
