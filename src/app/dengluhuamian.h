#pragma once
// The splash window shown while the program starts.

#include <QLabel>
#include <QWidget>

class TFmLoginImage : public QWidget {
    Q_OBJECT
public:
    explicit TFmLoginImage(QWidget *parent = nullptr);
    QLabel *Image1 = nullptr;
    // What the start waits for (the database's upgrade waiting for another
    // program's lock), over the picture; empty takes it away.
    void Say(const QString &text);
    QLabel *Notice = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void FormShow();
};

extern TFmLoginImage *FmLoginImage;

// A picture from Images/ in the program's folder; when the file is missing, a
// plain picture of the given size with the product's title, so start-up goes on.
QPixmap LoadProgramPicture(const QString &fileName, QSize fallbackSize);
