#pragma once
// The login of the start-up benchmark's program: the supervisor with the
// benchmark's own password. The first start (on the new database) logs in
// with the delivered password and answers the password-change window, which
// every later start then skips.

#include "app/W_login.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

inline void BenchLogin(TWFMlogin *dlg)
{
    static const QString kPassword = QStringLiteral("bench-pw");
    dlg->ComboBox1->setEditText(QStringLiteral("MG417"));
    dlg->Edit2->setText(kPassword);
    dlg->Button1Click();
    if (!dlg->isVisible())
        return;
    QTimer::singleShot(0, dlg, [] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QLatin1String("w_mp"))
            return;
        w->findChild<QLineEdit *>(QStringLiteral("EditNew"))->setText(kPassword);
        w->findChild<QLineEdit *>(QStringLiteral("EditConfirm"))->setText(kPassword);
        w->findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    });
    dlg->Edit2->setText(QStringLiteral("qupel"));
    dlg->Button1Click();
}
