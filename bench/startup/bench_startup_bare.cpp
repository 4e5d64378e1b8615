// The baseline of the start-up figure: a bare Qt program of its own, as small
// as Qt allows (Qt Widgets only), showing a main window with an MDI area and
// the program's menus (read from the file named by its argument: one line a
// menu item, "menu<TAB>item"), maximized. Says "shown" on standard output and ends.

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>

namespace {
class TShown : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            std::printf("shown\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow w;
    w.setCentralWidget(new QMdiArea(&w));
    QMenu *menu = nullptr;
    QString title;
    if (argc >= 2) {
        QFile f(QString::fromLocal8Bit(argv[1]));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &line : f.readAll().split('\n')) {
                const int tab = line.indexOf('\t');
                if (tab < 0)
                    continue;
                const QString m = QString::fromUtf8(line.left(tab)), item = QString::fromUtf8(line.mid(tab + 1));
                if (!menu || m != title) {
                    menu = w.menuBar()->addMenu(m);
                    title = m;
                }
                if (!item.isEmpty())
                    menu->addAction(item);
            }
    }
    w.statusBar()->showMessage(QStringLiteral("就绪"));
    TShown shown;
    w.installEventFilter(&shown);
    w.showMaximized();
    return app.exec();
}
