#pragma once
// The partner list "客户/厂商资料管理" (function 2002): customers and suppliers,
// searched as the user types, added and edited through the two dialogs of
// wmain_gys_dlg.h, deleted by their creator or the supervisor, exported and
// printed. An MDI child with one instance.

#include "platform/dataset/adoquery.h"
#include <QPointer>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QToolButton;
class TDBGridEh;
class TGridPopupMenu;

class Twgongyingshang : public QWidget {
    Q_OBJECT
public:
    explicit Twgongyingshang(QWidget *parent = nullptr);
    ~Twgongyingshang() override;

    inline static const int FuncId = 2002;

    QGroupBox *GroupBox1 = nullptr;     // "查询条件"
    QComboBox *ComboBox1 = nullptr;     // "选择条件"
    QLineEdit *Edit1 = nullptr;         // "输入查询内容"
    QToolButton *BtnPrior = nullptr;    // "上一个"
    QToolButton *BtnNext = nullptr;     // "下一个"
    QToolButton *BtnAdd = nullptr;      // "添  加"
    QToolButton *BtnEdit = nullptr;     // "修  改"
    QToolButton *BtnDelete = nullptr;   // "删  除"
    QToolButton *BtnPrint = nullptr;    // "打  印"
    QToolButton *BtnReturn = nullptr;   // "返  回"
    TDBGridEh *DBGridEh1 = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;   // the grid's pop-up menu
    QMenu *PopupMenu2 = nullptr;        // the print menu
    QAction *NPrA = nullptr;            // "&A 打印预览 "
    QAction *NPrD = nullptr;            // "&D 网格打印(全部网格数据)"
    QAction *NPrE = nullptr;            // "&E 打印报表设计"

    TADOQuery *Query() const { return m_query; }
    const QString &OpenTime() const { return m_openTime; }

public slots:
    void FormShow();
    void Edit1Change();
    void BtnPriorClick();
    void BtnNextClick();
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnPrintClick();
    void BtnReturnClick();
    void NPrAClick();
    void NPrDClick();
    void NPrEClick();
    // Reloads the list with the current search and keeps the cursor near its row.
    void Refresh(const QString &locateCode = QString());

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool deleteRows(const QVector<int> &sourceRows);
    bool deleteCurrent(bool ask);
    void runSearch();
    void preview(bool design);

    QPointer<TADOQuery> m_query;
    QString m_openTime;
    QString m_prp, m_exe;
    QString m_rightAdd, m_rightEdit, m_rightDelete;
    bool m_shown = false;
};
