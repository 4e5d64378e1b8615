#pragma once
// TWqx: users (wwl_user) and their rights rows (wwl_user1), and its search
// dialog Twfind. The supervisor's account is never listed here.

#include "syscommon.h"
#include "usersrights.h"

#include "core/closeguard.h"

#include <QCheckBox>
#include <QDialog>
#include <QList>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TADOQuery;
class TDBGridEh;

class TWqx : public QWidget, public TUnsavedInput {
    Q_OBJECT
public:
    // ---- TUnsavedInput: a user being added or edited, or ticks of the rights
    // panel not yet saved, ask before the window closes.
    bool HasUnsavedInput() const override { return m_editing || rightsChanged(); }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;

    static constexpr int FuncId = 1003;
    static inline const QString Title = QStringLiteral("用户与权限配置");

    enum TMode { ModeNone = 0, ModeAdd = 1, ModeEdit = 2, ModeDelete = 3 };

    explicit TWqx(QWidget *parent = nullptr);
    ~TWqx() override;

    // Toolbar.
    QPushButton *BitBtn1 = nullptr;    // "增 加 &A"
    QPushButton *BitBtn2 = nullptr;    // "编 辑 &E"
    QPushButton *BitBtn3 = nullptr;    // "删 除 &D"
    QPushButton *BitBtn4 = nullptr;    // "保 存 &S"
    QPushButton *BitBtn5 = nullptr;    // "取 消 &C"
    QPushButton *BitBtn6 = nullptr;    // "查找用户"
    QPushButton *BitBtn7 = nullptr;    // "刷  新 &R"
    QPushButton *BitBtn8 = nullptr;    // "前一个"
    QPushButton *BitBtn9 = nullptr;    // "后一个"
    QPushButton *BitBtn10 = nullptr;   // "退 出 &Q"

    QTreeWidget *TreeView1 = nullptr;  // the function tree

    // User panel.
    QGroupBox *Panel1 = nullptr;
    QLineEdit *DBEdit1 = nullptr;      // "用户编号"
    QLineEdit *DBEdit2 = nullptr;      // "用户名称"
    QLineEdit *DBEdit3 = nullptr;      // "密码"
    QLineEdit *Edit1 = nullptr;        // "确定密码"
    QLineEdit *DBEdit4 = nullptr;      // "所属部门"
    QPushButton *SpeedButton1 = nullptr; // "..."
    QDateEdit *DBDateEdit1 = nullptr;  // "创建日期"
    QCheckBox *DBCheckBox1 = nullptr;  // "停用"

    // Rights panel.
    QGroupBox *Panel2 = nullptr;
    QLineEdit *Edit2 = nullptr;        // "用户编号："
    QLineEdit *Edit3 = nullptr;        // "用户名称："
    QLineEdit *Edit4 = nullptr;        // "功能采单："
    QList<QCheckBox *> FlagBoxes;      // one per RightsFlagFields(), same order
    QCheckBox *CheckBoxAll = nullptr;  // "全部选择"
    QPushButton *BitBtn11 = nullptr;   // "保  存 &S" of the rights panel

    // The user list (every user but the supervisor), current row = the user shown.
    TADOQuery *QueryUser = nullptr;

    TMode Mode() const { return m_mode; }
    QCheckBox *FlagBox(const QString &field) const;

    void FormShow();
    void TreeView1Change(QTreeWidgetItem *node);
    void BitBtn11Click();
    void CheckBoxAllClick();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn9Click();
    void SpeedButton1Click();

    // Shows the current row of the user list in the user panel.
    void ShowCurrentUser();
    // Replaces the list with a search ("" column: every user); the first row becomes current.
    void OpenUserList(const QString &column = QString(), const QString &text = QString());

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildTree();
    void resetRightsPanel();
    void showSelectedRights();
    // 全部选择 as the boxes of the function shown stand: ticked only when all are.
    void showAllSelected();
    void setEditing(bool editing);
    void refuse();
    QString currentCode() const;
    QString currentMark() const;   // the change mark of the user shown, as the list read it

    TMode m_mode = ModeNone;
    bool m_shown = false;
    bool m_editing = false;
    bool m_passwordTouched = false;
    SysCommon::TWindowRights m_rights;
    QString m_loginName, m_loginCode, m_loginDate;
    QString m_openMoment;
    QString m_userMark;    // the change mark of the user being edited, as read
    QString m_rightsMark;  // the change mark of the rights row shown
    QString m_rightsFid;   // F_ID of the rights row shown
    QString m_savedFlags;  // the ticks of the rights panel as loaded or saved ("YNY...")
    QString flagText() const;
    bool rightsChanged() const { return !m_rightsFid.isEmpty() && flagText() != m_savedFlags; }
};

class Twfind : public QDialog {
    Q_OBJECT
public:
    explicit Twfind(TWqx *users, QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;   // "条件"
    QLineEdit *Edit1 = nullptr;       // "内容"
    TDBGridEh *DBGridEh1 = nullptr;
    QPushButton *BitBtn1 = nullptr;   // "刷新 &R"
    QPushButton *BitBtn2 = nullptr;   // "选 定 &X"
    QPushButton *BitBtn3 = nullptr;   // "退 出 &Q"

    void BitBtn1Click();

private:
    TWqx *m_users;
};
