#pragma once
// The transfer pickers of the purchase chain: open orders into a receipt, open
// receipts into a return, open plans and open inquiries into an order, open
// plans into an inquiry. Each is a pair of modal dialogs, one design told apart by a constant per member: the
// list of audited, open, not void source documents (TW_F_QList, TW_F_CList,
// TWFLJHToD, TWFLXJToD, TWFLJHToX), then the open lines of the document chosen there
// (TW_ZhRu, TW_JZhRu, TWZhRuShuJuJHToD, TWZhRuShuJuXJToD), which appends the
// lines taken to the one open window of the target kind and fills its header.
//
// Nothing is written to the database here: the source's carried quantities and
// flags change only when the target document is saved.

#include "purchasing/doctarget.h"
#include "purchasing/transfer/docsearchform.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TADOQuery;
class TDBGridEh;

struct TTransferConsts {
    PurchaseDocs::TTransferKind kind;
    const char *listClass;      // "TW_F_QList"
    const char *lineClass;      // "TW_ZhRu"
    const char *listQuery;      // the data-module list: "QlldList" or "QthdList"
    const char *headerTable;    // the source documents: "wwl_lld_top"
    const char *lineTable;      // "wwl_lld_main"
    const char *headerFlag;     // complete toward the target: "Falt" or "Falt2"
    const char *lineFlag;       // "LLFalt" or "LLFalt2"
    const char *captionLabel;   // in the list caption between "查找" and "(共"
    const char *noTitle;        // "订货单号"
    const char *dateTitle;      // "订货日期"
    const char *qtyTitle;       // "订货数量"
    const char *lineCaption;    // "转入数据"
    const char *targetFuncId;   // the window written into: "4003", "4004", "3000"
    const char *djid;           // orders: the source kind "J1" / "X1"; null otherwise
    const char *sourceTopTable; // orders: the source tables handed to the window
    const char *sourceMainTable;

    // "a.Falt = 'F' and a.zf = 'N' and a.zt = 'Y'": the documents listed.
    QString OpenCondition() const;
};

namespace Transfer {
const TTransferConsts &Consts(PurchaseDocs::TTransferKind kind);
}

// The window of the member's target kind that owner is or lies in, or null:
// the only window a picker opened over owner writes into.
TPurchaseDocTarget *OpenerTarget(const TTransferConsts &consts, QWidget *owner);

// The list dialog: open source documents, all of them at first, by date range
// or by column text on demand. "选 定 &X" or a double click chooses the current
// document and runs the line dialog; the list's modal run ends with it. With no
// document listed "选 定 &X" is not offered (it would do nothing).
class TTransferListForm : public TDocSearchForm {
    Q_OBJECT
public:
    // target: the window the line dialog writes into; null: the open window of
    // the member's target kind, or nothing at all when openerOnly (a picker
    // run by a window writes only into that window).
    TTransferListForm(const TTransferConsts &consts, QWidget *owner, TPurchaseDocTarget *target = nullptr,
                      bool openerOnly = false);

    const TTransferConsts &Consts() const { return m_consts; }
    // The number of the source document chosen last (empty before a choice).
    const QString &ChosenSourceNo() const { return m_chosenSourceNo; }

public slots:
    void FormShow();
    void ChooseSourceDoc();

protected:
    void showEvent(QShowEvent *event) override;
    void ListQueryRan() override;

private:
    const TTransferConsts &m_consts;
    TPurchaseDocTarget *m_target = nullptr;
    bool m_openerOnly = false;
    QString m_chosenSourceNo;
    bool m_shown = false;
};

// The line dialog: the open lines of one source document in fm_data->QzrdhView.
// "选  取 &Y" or a double click takes the current line into the target window
// and drops it from the view (from the view only), and tells the target the
// source's change mark as it was when the lines were read. The target is the open
// window of the member's target kind while it is editing a document (or the
// window handed over, when one is); without one there is nothing to take into
// and "选  取 &Y" stays disabled. The unit prices are shown only to a user who
// may see them in the target window.
class TTransferLineForm : public QDialog {
    Q_OBJECT
public:
    TTransferLineForm(const TTransferConsts &consts, const QString &sourceNo, QWidget *owner,
                      TPurchaseDocTarget *target = nullptr, bool openerOnly = false);
    ~TTransferLineForm() override;

    TDBGridEh *DBGridEh1 = nullptr;
    QLineEdit *Edit1 = nullptr;      // "来源单号：", disabled
    QPushButton *BitBtn1 = nullptr;  // "选  取 &Y"
    QPushButton *BitBtn2 = nullptr;  // "退 出 &Q"

    const TTransferConsts &Consts() const { return m_consts; }
    TADOQuery *View() const;
    // The window the lines go to, or null when none of its kind is open and editing.
    TPurchaseDocTarget *Target() const;
    // The function whose unit-price right the dialog follows.
    QString TargetFuncId() const;

public slots:
    void FormShow();
    void LoadSourceLines();
    void TakeSourceLine();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void dropCurrentViewRow();
    void updateTakeButton();

    const TTransferConsts &m_consts;
    QString m_sourceNo;
    QString m_sourceMark;                      // the source's change mark, read with its lines
    QPointer<QWidget> m_targetWindow;          // the handed-over target's window, to see it go
    TPurchaseDocTarget *m_target = nullptr;    // handed over by the opener, or null
    bool m_openerOnly = false;                 // no target handed over: nothing to take into
    bool m_shown = false;
};
