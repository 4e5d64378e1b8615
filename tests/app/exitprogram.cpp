// The whole program as a user runs it, for the exit test: it logs in, chooses
// "退出" and answers the real exit question with 是. The test that starts it
// only checks that the process ends.

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    TTestProgram p;
    fm_data = nullptr;
    TStartupHooks hooks;
    hooks.login = [](TWFMlogin *dlg) {
        dlg->ComboBox1->setEditText("MG417");
        dlg->Edit2->setText("qupel");
        dlg->Button1Click();
    };
    // A person answering whatever box comes up: 是 where offered, else OK.
    auto *answerer = new QTimer(&app);
    QObject::connect(answerer, &QTimer::timeout, &app, [] {
        QWidget *modal = QApplication::activeModalWidget();
        // The delivered password is changed at the login, as a person must.
        if (modal && modal->objectName() == QStringLiteral("w_mp")) {
            modal->findChild<QLineEdit *>(QStringLiteral("EditNew"))->setText(QStringLiteral("neu-1"));
            modal->findChild<QLineEdit *>(QStringLiteral("EditConfirm"))->setText(QStringLiteral("neu-1"));
            // Clicked from the event loop, not from this timer's slot: the
            // success box it opens must be answered by this timer again.
            QTimer::singleShot(0, modal->findChild<QPushButton *>(QStringLiteral("BitBtn1")), &QPushButton::click);
            return;
        }
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box)
            return;
        // The test reads this line: the exit question itself was answered.
        if (box->text() == QStringLiteral("请确认是否退出本系统"))
            fprintf(stdout, "exit question answered\n"), fflush(stdout);
        QAbstractButton *b = box->button(QMessageBox::Yes);
        if (!b)
            b = box->button(QMessageBox::Ok);
        if (b)
            QTimer::singleShot(0, b, &QAbstractButton::click);
    });
    answerer->start(50);
    hooks.mainShown = [](TWFmmain *w) {
        QTimer::singleShot(100, w, [w] { w->MenuItem("ZuvoA15")->trigger(); });
    };
    return RunProgram(app, hooks);
}
