#pragma once
// Tw_gn_test: the maintenance console for setting up a database. It lists the
// application server's tables and functions, runs any statement through the
// server, adds rows to the function table and bulk-creates rights rows. It
// runs any statement, so only the built-in supervisor may open it.
// TForm1_user1 is its lookup of rights rows.

#include <QDialog>
#include <QList>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TADOQuery;
class TClientDataSet;
class TDBGridEh;

class Tw_gn_test : public QDialog {
    Q_OBJECT
public:
    explicit Tw_gn_test(QWidget *parent = nullptr);

    // Upper part.
    TClientDataSet *CD_test = nullptr;      // through the server provider DP_test
    TDBGridEh *DBGridEh1 = nullptr;
    QLineEdit *EditSearch = nullptr;        // "搜数据"
    QLineEdit *EditTime = nullptr;          // "花费时间"
    QLineEdit *EditCount = nullptr;         // "记录数"
    QPushButton *Button1 = nullptr;         // "数据显示"
    QPushButton *Button2 = nullptr;         // "连接数据表"
    QPushButton *Button3 = nullptr;         // "RUN"
    QPushButton *Button4 = nullptr;         // "Button4": the function list
    QTabWidget *PageControl1 = nullptr;     // "资料" / "sql2"
    QListWidget *ListBox1 = nullptr;        // the table list
    QPlainTextEdit *Memo1 = nullptr;        // the statement of page "sql2"
    QListWidget *ListBox2 = nullptr;        // the function list

    // Function rows (Wwl_dj).
    TADOQuery *Query1 = nullptr;
    TDBGridEh *DBGridEh2 = nullptr;
    QLineEdit *EditYID = nullptr;           // "Y_ID"
    QLineEdit *EditDJName = nullptr;        // "DJ_Name"
    QLineEdit *EditFIDRow = nullptr;        // "F_ID"
    QPushButton *ButtonAdd = nullptr;       // "添加"
    QPushButton *ButtonPost = nullptr;      // "保存添加"
    QPushButton *ButtonCancel = nullptr;    // "取消"

    // Rights rows (Wwl_user1): changed here, never written back.
    TClientDataSet *Query2 = nullptr;
    TDBGridEh *DBGridEh3 = nullptr;
    QList<QLineEdit *> RowFlagBoxes;        // ADP .. WGB of the current row
    QPushButton *ButtonDelete = nullptr;    // "删除"
    QPushButton *ButtonCancel2 = nullptr;   // "取消"
    QPushButton *ButtonFind = nullptr;      // "查找"

    // Bulk rights rows.
    QLineEdit *EditFID = nullptr;           // function ID of the bulk insert
    QList<QLineEdit *> FlagBoxes;           // "DSP" .. "WGB", each "N" at first
    QPushButton *ButtonAllUsers = nullptr;
    QLineEdit *EditFID2 = nullptr;          // function ID of the supervisor's row
    QPushButton *ButtonSupervisor = nullptr;

    // Whether the logged-in user may use the console (the supervisor).
    bool Allowed() const { return m_allowed; }
    // Refuses (with a box) when the user is not the supervisor.
    int exec() override;

    void FormShow();
    void Button1Click();
    void EditSearchChange();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ButtonAddClick();
    void ButtonPostClick();
    void ButtonCancelClick();
    void ButtonDeleteClick();
    void ButtonCancel2Click();
    void ButtonFindClick();
    void ButtonAllUsersClick();
    void ButtonSupervisorClick();

    // Runs a statement on CD_test: rows are shown; other statements report how many rows they changed.
    void RunStatement(const QString &sql);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUpperPart(QVBoxLayout *layout);
    QGroupBox *buildFunctionRows();
    QGroupBox *buildRightsRows();
    QGroupBox *buildBulkRows();
    void connectControls();
    void showFunctionRow();
    void showRightsRow();
    bool refuse();

    bool m_allowed = false;
    bool m_shown = false;
    bool m_adding = false;
};

class TForm1_user1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1_user1(QWidget *parent = nullptr);

    TADOQuery *CD_wlmain2 = nullptr;
    TDBGridEh *DBGridEh1 = nullptr;
    QComboBox *ComboBox1 = nullptr;     // "BM" / "F_ID"
    QLineEdit *Edit1 = nullptr;         // the search text
    QLineEdit *EditBM = nullptr;        // "BM"
    QLineEdit *EditFID = nullptr;       // "F_ID"
    QPushButton *Button1 = nullptr;     // "刷新"

    void Edit1Change();
    void Button1Click();
};
