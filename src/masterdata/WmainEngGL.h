#pragma once
// The engineering goods list "货品资料管理(带审核与反审核功能)" (function 2000): the
// goods by audit state through the application server, audit and un-audit of the
// selected goods, add, edit and delete through the dialogs of WmainEngGLa.h and
// WmainEngGLe.h while goods entry requires audit, export and print. An MDI child
// with one instance.

#include "masterdata/enggoods.h"

#include <QWidget>

class QCheckBox;
class QDateEdit;
class QMenu;
class QToolButton;
class TDBGridEh;
class TGridPopupMenu;

class TWmainEgGL : public QWidget {
    Q_OBJECT
public:
    explicit TWmainEgGL(QWidget *parent = nullptr);
    ~TWmainEgGL() override;

    inline static const int FuncId = EngGoods::ListFuncId;

    QToolButton *BtnAdd = nullptr;       // "增加货品 &A"
    QToolButton *BtnEdit = nullptr;      // "修改货品 &E"
    QToolButton *BtnDelete = nullptr;    // "删除货品 &D"
    QToolButton *BtnExcel = nullptr;     // "导出Excel"
    QToolButton *BtnPrint = nullptr;     // "打印 &P"
    QToolButton *BtnExit = nullptr;      // "退 出 &Q"
    QDateEdit *DateTimePicker1 = nullptr;   // "时间"
    QDateEdit *DateTimePicker2 = nullptr;   // "至"
    QToolButton *BtnShow = nullptr;      // "显示数据"
    TDBGridEh *DBGridEh1 = nullptr;
    TGridPopupMenu *PopupMenu1 = nullptr;   // the grid's pop-up
    QAction *NAudit = nullptr;           // "审核" F4
    QAction *NUnAudit = nullptr;         // "反审核" F5
    QMenu *PopupMenu2 = nullptr;         // the print menu
    QAction *NPrA = nullptr;             // "&A 打印预览 "
    QAction *NPrB = nullptr;             // "&B 打印预览(不打印单价)"
    QAction *NPrC = nullptr;             // "&C 直接打印(无预览)"
    QAction *NPrD = nullptr;             // "&D 网格打印(全部网格数据)"
    QAction *NPrE = nullptr;             // "&E 打印报表设计"
    QMenu *PopupMenu3 = nullptr;         // the show menu
    QAction *NShowA = nullptr;           // "&A 显示审核 "
    QAction *NShowB = nullptr;           // "&B 显示未审核"
    QAction *NShowC = nullptr;           // "&C 显示全部"
    QCheckBox *CheckBoxPrintDialog = nullptr;   // hidden, ticked

    // The list (provider DPWLEngGL); the dialogs edit its current row.
    TEngGoodsDataSet *CDWLEngGL = nullptr;
    // Carrier of the audit statements (provider DP_shenhe2).
    TClientDataSet *CD_shenhe2 = nullptr;

    const QString &OpenTime() const { return m_openTime; }
    // The unit-price flag (JJ) read when the list was shown.
    const QString &PriceRight() const { return m_jj; }
    EngGoods::TListMode ListMode() const { return m_mode; }
    // GoodsEntryWithoutAudit as read when the window was shown.
    const QString &EntryWithoutAudit() const { return m_withoutAudit; }

public slots:
    void FormShow();
    void BtnAddClick();
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnExcelClick();
    void BtnPrintClick();
    void BtnExitClick();
    void BtnShowClick();
    void NShowAClick();
    void NShowBClick();
    void NShowCClick();
    void NAuditClick();
    void NUnAuditClick();
    // Loads the list of a mode under the wait box, dropping any title-click sort first.
    void ShowList(EngGoods::TListMode mode);
    // Reloads the list with its statement; the cursor goes to the code when given.
    void Refresh(const QString &locateCode = QString());

protected:
    void showEvent(QShowEvent *event) override;

private:
    void openList(const QString &statement, const QVariantMap &params);
    void setAudit(bool audited);
    bool entryRefused();
    bool deleteCurrent();
    bool deleteRows(const QVector<int> &sourceRows);

    QString m_openTime;
    QString m_rightAdd, m_rightEdit, m_rightDelete, m_rightAudit, m_supervisor;
    QString m_priceFmt, m_amountFmt, m_qtyFmt, m_jj, m_je, m_prp, m_exe;
    QString m_userName, m_userCode;
    QString m_withoutAudit;
    EngGoods::TListMode m_mode = EngGoods::TListMode::Unset;
    bool m_shown = false;
};
