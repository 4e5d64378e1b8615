/*
 * Shows a small frameless window with a picture while the program starts, and supplies pictures
 * from the Images folder to other code. The window loads its picture again on each show, through
 * LoadProgramPicture, which paints a substitute when the file cannot be loaded. Text passed to Say
 * lies over the picture until it is replaced or cleared.
 */
#include "app/dengluhuamian.h"

#include "core/loginstate.h"
#include "platform/shell/shell.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>

TFmLoginImage *FmLoginImage = nullptr;

QPixmap LoadProgramPicture(const QString &fileName, QSize fallbackSize)
{
    QPixmap pm;
    const QString path = Shell::ProgramDir() + QStringLiteral("Images/") + fileName;
    if (Shell::LoadPicture(path, pm))
        return pm;
    // A new pixmap has undefined contents, so the gradient has to cover all of it before the title
    // is drawn.
    pm = QPixmap(fallbackSize);
    QPainter p(&pm);
    QLinearGradient g(0, 0, fallbackSize.width(), fallbackSize.height());
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x6a, 0x9f, 0xd8));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    // A third of the height, but at least 12 pixels: a height of 50 gives 16, a height of 30 gives
    // 12 and not 10.
    f.setPixelSize(qMax(12, fallbackSize.height() / 3));
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, ProductTitle);
    return pm;
}

TFmLoginImage::TFmLoginImage(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FmLoginImage"));
    setFixedSize(300, 50);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 300, 50);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFmLoginImage::showEvent(QShowEvent *event)
{
    FormShow();
    QWidget::showEvent(event);
}

void TFmLoginImage::FormShow()
{
    Image1->setPixmap(LoadProgramPicture(QStringLiteral("Login.bmp"), QSize(300, 50)));
}

void TFmLoginImage::Say(const QString &text)
{
    // The label is made on the first call and reused afterwards.
    if (!Notice) {
        Notice = new QLabel(this);
        Notice->setObjectName(QStringLiteral("Notice"));
        Notice->setWordWrap(true);
        Notice->setAlignment(Qt::AlignCenter);
        Notice->setAutoFillBackground(true);
        QFont f = Notice->font();
        f.setPixelSize(11);
        Notice->setFont(f);
        Notice->setGeometry(rect());
    }
    Notice->setText(text);
    Notice->setVisible(!text.isEmpty());
}

void TFmLoginImage::mousePressEvent(QMouseEvent *)
{
    hide();
}
