#pragma once
// The company profile window "公司概况" (function 2007): the one row of wwl_comp.

#include <QDialog>
#include <QVariantMap>

class QGroupBox;
class QLineEdit;
class QPushButton;

class Twgs : public QDialog {
    Q_OBJECT
public:
    explicit Twgs(QWidget *parent = nullptr);
    ~Twgs() override;

    QGroupBox *GroupBox1 = nullptr;   // "请您如实填写以下信息"
    QLineEdit *DBEdit1 = nullptr;     // comp
    QLineEdit *DBEdit2 = nullptr;     // lxr
    QLineEdit *DBEdit3 = nullptr;     // lxadd
    QLineEdit *DBEdit4 = nullptr;     // lxtel
    QLineEdit *DBEdit5 = nullptr;     // lxfax
    QLineEdit *DBEdit6 = nullptr;     // lx_email
    QPushButton *BitBtn1 = nullptr;   // "确  定 &O"
    QPushButton *BitBtn2 = nullptr;   // "取  消 &C"

public slots:
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QLineEdit *> boxes() const;
    QVariantMap m_original;
    bool m_shown = false;
};
