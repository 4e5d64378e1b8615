#pragma once
// TW_PO: the three-tier purchase order window "采购单" (function 4002). An MDI
// child with one instance that shows one order at a time, read through the
// application server's providers, and sends the whole order to the server in
// one call after asking whether the server is free (podoc.h). Audit, state
// reads, the maker test and the print rows use the shared table helpers on
// the local connection.
//
// A save the server refuses, a busy server and a failed call leave the window
// as it was, still editing, with everything the user typed; only a save the
// server confirmed ends the edit.

#include "core/closeguard.h"
#include "core/goodspick.h"
#include "purchasing/po/podoc.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QToolButton;
class TClientDataSet;
class TDBGridEh;
class TPoLineDataSet;

class TW_PO : public QWidget, public TGoodsReceiver, public TUnsavedInput {
    Q_OBJECT
public:
    explicit TW_PO(QWidget *parent = nullptr);
    ~TW_PO() override;

    inline static const int FuncId = PurchaseOrder::FuncId;

    // ---------------------------------------------------------------- toolbar
    QToolButton *SpeedButton1 = nullptr;    // "增加 &A"
    QToolButton *SpeedButton2 = nullptr;    // "编辑 &E"
    QToolButton *SpeedButton3 = nullptr;    // "作废 &Z"
    QToolButton *SpeedButton4 = nullptr;    // "删除 &D"
    QToolButton *SpeedButton5 = nullptr;    // "保存 &S"
    QToolButton *SpeedButton6 = nullptr;    // "取消 &C"
    QToolButton *SpeedButton7 = nullptr;    // "查找 &F"
    QToolButton *SpeedButton8 = nullptr;    // "前单 &B"
    QToolButton *SpeedButton9 = nullptr;    // "后单 &N"
    QToolButton *SpeedButton10 = nullptr;   // "审核"
    QToolButton *SpeedButton11 = nullptr;   // "打印 &P"
    QToolButton *SpeedButton12 = nullptr;   // "退出 &Q"
    QToolButton *SpeedButton13 = nullptr;   // "增行 &+"
    QToolButton *SpeedButton14 = nullptr;   // "减行 &-"
    QToolButton *SpeedButton15 = nullptr;   // "刷新 &R"
    QMenu *PopupMenu2 = nullptr;            // audit
    QAction *ShenHeYes = nullptr;           // "审  核 &Y"
    QAction *ShenHeNo = nullptr;            // "反审核 &N"
    QMenu *PopupMenu3 = nullptr;            // print
    QAction *NPrA = nullptr;                // "&A 打印预览(有单价金额) "
    QAction *NPrB = nullptr;                // "&B 打印预览(无单价金额) "
    QAction *NPrC = nullptr;                // "&C 直接打印(无预览)"
    QAction *NPrD = nullptr;                // "&D 打印报表设计"

    // ---------------------------------------------------------------- header
    QWidget *Panel2 = nullptr;              // the header panel
    QWidget *PaneDiBu = nullptr;            // the bottom panel
    QLineEdit *EditStatus = nullptr;        // "状态"
    QLineEdit *EditDanJiaSB = nullptr;      // hidden: "T"/"F" of "单价含税"
    QCheckBox *CheckSBFalt = nullptr;       // "单价含税"
    QCheckBox *CheckFalt = nullptr;         // "已结清", read-only
    QCheckBox *CheckPrint = nullptr;        // hidden "打印", ticked
    QDateEdit *DateC_Ri = nullptr;          // "采购日期"
    QDateEdit *DateTop_Y_Ri = nullptr;      // "要求交货日"
    QToolButton *BitBtnGys = nullptr;       // "..." supplier
    QToolButton *BitBtnBuMen = nullptr;     // "..." purchasing department
    QToolButton *BitBtnSYBM = nullptr;      // "..." using department
    QToolButton *BitBtnJbr = nullptr;       // "..." buyer
    QToolButton *BitBtnBB = nullptr;        // "..." currency
    QToolButton *BitBtnSB = nullptr;        // "..." tax
    QToolButton *BitBtnfkid = nullptr;      // "..." payment
    QToolButton *BitBtnshid = nullptr;      // "..." shipping
    QToolButton *BitBtn4 = nullptr;         // "..." beside "转入单号"

    // ---------------------------------------------------------------- lines
    TDBGridEh *DBGridEh1 = nullptr;
    QMenu *PopupMenu1 = nullptr;            // the grid's menu
    QAction *N1 = nullptr;                  // "增加物料 &A"
    QAction *N2 = nullptr;                  // "删除物料 &D"
    QAction *N4 = nullptr;                  // "编辑网格 &W"
    QAction *N5 = nullptr;                  // "刷新网格 &R"

    // ---------------------------------------------------------------- datasets
    TClientDataSet *CD_CGD_top = nullptr;   // the data module's header dataset
    TPoLineDataSet *CD_CGD_Main = nullptr;  // the lines
    TClientDataSet *CDDJFindMtoD = nullptr; // the data module's browse list
    TClientDataSet *CD_find2_2 = nullptr;   // look-ups

    // ---------------------------------------------------------------- state
    PurchaseOrder::TDocAction PendingAction() const { return m_action; }
    bool IsEditing() const { return m_editing; }

    // ---- TUnsavedInput: an order being added or edited asks before the window closes.
    bool HasUnsavedInput() const override { return m_editing; }
    bool SaveUnsavedInput() override;
    void DiscardUnsavedInput() override;
    QString StatusText() const { return m_statusText; }
    const QString &OpenTime() const { return m_openTime; }
    // A header control's text by field name ("PO_NO" the number field, "mc",
    // "QGDX_BH", "sblv", "C_Ri", "Top_Y_Ri", "SBFalt" "T"/"F", ...).
    QString HeaderText(const QString &field) const;
    // Setting a control's text is how a value reaches the order (picks, typing).
    void SetHeaderText(const QString &field, const QString &text);

    // ---------------------------------------------------------------- goods picker
    TClientDataSet *GoodsLineDataSet() override;
    QString GoodsHeaderText(const QString &field) const override;

public slots:
    void FormShow();
    void LoadFirstDoc();
    void ReloadDoc();
    // The order whose PO_NO stands in the browse list's current row (the find dialog uses it).
    void LoadListedDoc();
    void LoadDocLines();
    void LoadBrowseList();
    void ShowDocStatus();
    void UpdateAuditMenu();
    void ToggleEditMode();

    void SpeedButton1Click();    // add
    void SpeedButton2Click();    // edit
    void SpeedButton3Click();    // void
    void SpeedButton4Click();    // delete
    void SpeedButton5Click();    // save
    void SpeedButton6Click();    // cancel
    void SpeedButton7Click();    // find
    void SpeedButton8Click();    // previous order in the list
    void SpeedButton9Click();    // next order in the list
    void SpeedButton10Click();   // audit menu
    void SpeedButton11Click();   // print menu
    void SpeedButton12Click();   // close
    void SpeedButton13Click();   // add lines
    void SpeedButton14Click();   // delete a line
    void SpeedButton15Click();   // refresh
    void ShenHeYesClick();
    void ShenHeNoClick();
    void NPrAClick();
    void NPrBClick();
    void NPrCClick();
    void NPrDClick();
    void N4Click();

    void BitBtnGysClick();
    void BitBtnBuMenClick();
    void BitBtnSYBMClick();
    void BitBtnJbrClick();
    void BitBtnBBClick();
    void BitBtnSBClick();
    void BitBtnfkidClick();
    void BitBtnshidClick();
    void BitBtn4Click();
    void CopyTaxInclusiveFlag();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *edit(const QString &field) const;
    void buildUi();
    void applyEditState();
    void showHeader();
    void openHeader(const QString &statement, const QVariantMap &params);
    void loadDefaultNames();
    void pick(const QString &kind, const QString &nameField, const QString &idField, const QString &thirdField = {});
    bool checkDocOwner() const;
    bool actionAllowed(PurchaseOrder::TDocAction action);
    bool refusedRight(const QString &flag);
    void postDocToServer();
    QHash<QString, QVariant> headerValues() const;
    QString number() const;
    bool printPrepare(QList<QAbstractItemModel *> &sets, QStringList &names);
    void runPrint(const QString &templateName, bool design);
    void showError(const QString &text);

    QPointer<TClientDataSet> m_headerGuard;
    QHash<QString, QLineEdit *> m_edits;   // by field name in lower case
    PurchaseOrder::TDocAction m_action = PurchaseOrder::TDocAction::None;
    bool m_editing = false;
    bool m_shown = false;
    QString m_statusText;
    QString m_openTime;
    QString m_userName, m_userCode, m_supervisor;
    QString m_ADP, m_EDP, m_ZFP, m_DLP, m_SHP, m_PRP;
    QString m_JJ, m_JE;
    QString m_priceFormat, m_amountFormat, m_qtyFormat;
};
