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
//
// The toolbar, the menus, the states, browsing, closing and the rights are
// the document window shell's (docwindow/docwindowshell.h), which the purchase
// chain's window shares; the prints, the picks, void, delete, the audit menu
// and the answers are the server path's (docwindow/serverdocwindow.h); this
// class adds the order's header and lines.

#include "core/goodspick.h"
#include "docwindow/serverdocwindow.h"
#include "purchasing/docwindow/serverheaderstyle.h"
#include "purchasing/po/podoc.h"
#include "purchasing/po/polines.h"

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

class TW_PO : public TServerDocWindow, public TGoodsReceiver {
    Q_OBJECT
public:
    explicit TW_PO(QWidget *parent = nullptr);
    ~TW_PO() override;

    inline static const int FuncId = PurchaseOrder::FuncId;

    // ---------------------------------------------------------------- header
    QWidget *Panel2 = nullptr;              // the header panel
    QWidget *PaneDiBu = nullptr;            // the bottom panel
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
    QString DocNo() const override { return number(); }
    // A header control's text by field name ("PO_NO" the number field, "mc",
    // "QGDX_BH", "sblv", "C_Ri", "Top_Y_Ri", "SBFalt" "T"/"F", ...).
    QString HeaderText(const QString &field) const;
    // Setting a control's text is how a value reaches the order (picks, typing).
    void SetHeaderText(const QString &field, const QString &text);

    // ---------------------------------------------------------------- goods picker
    TClientDataSet *GoodsLineDataSet() override { return CD_CGD_Main; }
    QString GoodsRefusal() const override { return GoodsLineRefusal(); }
    QString GoodsHeaderText(const QString &field) const override
    {
        return PurchaseHeaders::GoodsHeaderText(m_header, field);
    }

public slots:
    void FormShow() override;
    void LoadFirstDoc();
    void ReloadDoc();
    // The order whose PO_NO stands in the browse list's current row (the find dialog uses it).
    void LoadListedDoc();
    void LoadDocLines();
    void LoadBrowseList();

    void SpeedButton1Click() override;    // add
    void SpeedButton2Click() override;    // edit
    void SpeedButton5Click() override;    // save
    void SpeedButton6Click() override;    // cancel
    void SpeedButton7Click() override;    // find
    void SpeedButton14Click() override;   // delete a line
    void SpeedButton15Click() override;   // refresh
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
    // ---- the shell's hooks
    int FunctionId() const override { return FuncId; }
    QString DocTable() const override { return PurchaseOrder::MasterTable; }
    QString MakerField() const override { return QStringLiteral("zdr_bh"); }
    QString DocKeyField() const override { return PurchaseOrder::KeyField; }
    TDataSet *BrowseDataSet() const override;
    void ShowListedDoc() override { LoadListedDoc(); }
    void ApplyEditState() override;
    // Asks the server whether it is free; a busy server or a failed call sends nothing.
    bool ReadyToPost() override;
    // The whole order, whatever the pending action, in one server call.
    TSaveResult SendSave() override;
    void DocSaved(const TSaveResult &result) override;
    TSaveResult SendVoidOrDelete() override { return SendSave(); }
    void DocVoidedOrDeleted(const TSaveResult &result) override { DocSaved(result); }
    TAnswerWords AnswerWords(const TSaveResult &result, bool audit) const override;
    void FormClose() override;
    // ---- the server path's hooks
    bool PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names) override;
    void SetPickedValue(const QString &field, const QString &value) override { SetHeaderText(field, value); }
    bool VoidOrDeleteAllowed(bool voiding) override;
    bool ConfirmVoidOrDelete(bool voiding) override;
    // Unaudit: only an order that is not settled.
    bool AuditAllowed(bool audited) override;


private:
    QLineEdit *edit(const QString &field) const;
    void buildUi();
    void showHeader();
    void openHeader(const QString &statement, const QVariantMap &params);
    void loadDefaultNames();
    bool checkDocOwner();
    bool actionAllowed(PurchaseOrder::TDocAction action);
    QHash<QString, QVariant> headerValues() const;
    QString number() const;

    QPointer<TClientDataSet> m_headerGuard;
    THeaderForm m_header{PurchaseHeaders::ServerStyle()};   // the header controls by field
    PurchaseOrder::TDocAction m_action = PurchaseOrder::TDocAction::None;
};
