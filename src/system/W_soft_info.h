#pragma once
// Tw_soft_i: the about box with the program's version.

#include <QDialog>

class QLabel;

class Tw_soft_i : public QDialog {
    Q_OBJECT
public:
    explicit Tw_soft_i(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;   // Images/soft_info1.bmp
    QLabel *LabelV = nullptr;   // version after "软件版本："

    // The picture file of the box.
    static QString PictureFile();
    // False (after saying which file is missing) when the picture cannot be loaded.
    bool FormShow();

    // The box does not open without its picture.
    int exec() override;

private:
    bool m_loaded = false;
    bool m_shown = false;
};
