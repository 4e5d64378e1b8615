#include "app/startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    UseChineseLocale();
    if (app.arguments().contains(QStringLiteral("--check")))
        return CheckProgram(app);
    return RunProgram(app);
}
