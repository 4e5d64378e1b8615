#pragma once
// Tw_hf: puts a backup back in place of the database and ends the program.

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

class Tw_hf : public QDialog {
    Q_OBJECT
public:
    static constexpr int FuncId = 1005;
    static inline const QString Title = QStringLiteral("数据恢复");
    // The question before the data is replaced (是/否), and the refusal when the restore itself failed.
    static inline const QString ConfirmText =
        QStringLiteral("恢复将用所选备份文件中的数据替换当前的全部数据（当前数据先另存一份副本）。\n是否继续恢复？");
    static inline const QString FailedText = QStringLiteral("恢复过程中出错，当前数据没有改变。");

    explicit Tw_hf(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;      // "选择文件存放路径："
    QPushButton *BitBtn2 = nullptr;  // "选择文件"
    QPushButton *BitBtn1 = nullptr;  // "恢 复 &R"

    void FormShow();
    void BitBtn2Click();
    void BitBtn1Click();

    // What ends the program after a restore (the application quits by default). Tests replace it.
    static void SetTerminator(std::function<void()> terminator);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateRestoreButton();

    bool m_shown = false;
    bool m_mayRestore = false;
};
