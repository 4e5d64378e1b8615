#pragma once
// Tw_data_cl: empties chosen master lists and document tables (see dataclear.h).

#include <QDialog>
#include <QList>

class QCheckBox;
class QGroupBox;
class QPushButton;

class Tw_data_cl : public QDialog {
    Q_OBJECT
public:
    static constexpr int FuncId = 1006;
    static inline const QString Title = QStringLiteral("数据清空");

    explicit Tw_data_cl(QWidget *parent = nullptr);

    QGroupBox *GroupBox1 = nullptr;
    QList<QCheckBox *> Boxes;            // one per ClearKinds() entry, same order
    QCheckBox *CheckBoxAll = nullptr;    // "全部选择"
    QPushButton *BitBtn1 = nullptr;      // "确  定 &O"
    QPushButton *BitBtn2 = nullptr;      // "关  闭 &Q"

    // The box of a caption (the first one when two share it).
    QCheckBox *Box(const QString &caption) const;

    void FormShow();
    void CheckBoxAllClick();
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
