#pragma once
// Twbeifen: a time-stamped copy of the database, in BACKUP or a chosen folder.

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

class Twbeifen : public QDialog {
    Q_OBJECT
public:
    static constexpr int FuncId = 1004;
    static inline const QString Title = QStringLiteral("数据备份");

    explicit Twbeifen(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;          // "文件路径："
    QPushButton *SpeedButton1 = nullptr; // "存放在默认路径"
    QPushButton *SpeedButton2 = nullptr; // "或选择存放新位置"
    QPushButton *BitBtn1 = nullptr;      // "备 份 &B"

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void BitBtn1Click();

    // The folder picker ("选择路径"); answers an empty text when cancelled. Tests replace it.
    using TFolderPicker = std::function<QString(QWidget *parent)>;
    static void SetFolderPicker(TFolderPicker picker);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_shown = false;
};
