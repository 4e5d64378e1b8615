#pragma once
// What the find dialogs and the transfer pickers of the purchase chain need of
// the plan (5003), inquiry (5004), receipt (4003), return (4004) and order (3000) windows, and how those
// windows open them. The windows live in purchasing/docwindow, the dialogs in
// purchasing/transfer.

#include <QString>

class QWidget;
class TClientDataSet;

class TPurchaseDocTarget {
public:
    virtual ~TPurchaseDocTarget() = default;
    virtual QWidget *Window() = 0;
    virtual QString FuncId() const = 0;                 // "4003", "4004", "3000"
    // Loads the document whose jhbh stands in the current row of the shared
    // browse list fm_data->QDJFindMtoD3 (an empty list loads nothing).
    virtual void LoadListedDoc() = 0;
    // True while a document is being added or edited.
    virtual bool IsEditing() const = 0;
    // The window's line dataset (CD4003M, CD4004M, CD3000M).
    virtual TClientDataSet *LinesDataSet() = 0;
    // Header controls by field name ("jhbh" is the number field; bbid, bbcnname,
    // bbru, sbid, sbmc, sblv, gy_bh, GysName, DinJin, fkid, fkbz, shid, shbz, ZRDH,
    // DJID). Setting a text is how the value reaches the header dataset.
    virtual QString HeaderText(const QString &field) const = 0;
    virtual void SetHeaderText(const QString &field, const QString &text) = 0;
    // Called once a taken source line and the header fields are written, so a
    // window can fill what its own lines need beyond them.
    virtual void SourceLineTaken(int row) { Q_UNUSED(row); }
    // Lines were taken from document sourceNo, which held the change mark
    // given when they were read (platform/dataset/rowmark.h): the save of the
    // new lines goes through only while the source still holds it.
    virtual void SourceTaken(const QString &sourceNo, const QString &mark)
    {
        Q_UNUSED(sourceNo); Q_UNUSED(mark);
    }
    // A line of document sourceNo (goods code, line number) was taken while
    // other documents had taken `carried` of it (its JHSHL as read): the save
    // of the new line goes through only while that is still so.
    virtual void SourceLineSeen(const QString &sourceNo, const QString &goods, const QString &line,
                                const QString &carried)
    {
        Q_UNUSED(sourceNo); Q_UNUSED(goods); Q_UNUSED(line); Q_UNUSED(carried);
    }
    // Order window only: the source document's header and line tables.
    virtual void SetSourceTables(const QString &topTable, const QString &mainTable)
    {
        Q_UNUSED(topTable); Q_UNUSED(mainTable);
    }
};

namespace PurchaseDocs {
// The one open window of a function ID ("4003", "4004", "3000"), or null. The
// windows register themselves when shown and unregister when closed.
TPurchaseDocTarget *OpenTarget(const QString &funcId);
void SetOpenTarget(const QString &funcId, TPurchaseDocTarget *target);   // null clears

// The find dialog of the window's kind (Twfind1/2/3), shown without waiting.
void ShowFindDialog(TPurchaseDocTarget *window);

enum class TTransferKind { OrderToReceipt, ReceiptToReturn, PlanToOrder, InquiryToOrder, PlanToInquiry };
// The list dialog of a transfer, modal over owner; its line dialog writes into
// target when one is given, otherwise into the open window of the kind's
// target (receipt, return or order).
void RunTransfer(TTransferKind kind, QWidget *owner, TPurchaseDocTarget *target = nullptr);
} // namespace PurchaseDocs
