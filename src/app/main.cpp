#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    PrepareChineseLocale();
    QApplication app(argc, argv);
    UseChineseLocale();
    if (app.arguments().contains(QStringLiteral("--check")))
        return CheckProgram(app);
    return RunProgram(app);
}
