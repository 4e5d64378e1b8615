// How the purchase-chain windows open their find dialog and their transfer pickers.
#include "purchasing/doctarget.h"
#include "purchasing/transfer/wfind.h"
#include "purchasing/transfer/wtransfer.h"

namespace PurchaseDocs {

void ShowFindDialog(TPurchaseDocTarget *window)
{
    if (!window)
        return;
    const TPurchaseFindConsts *consts = PurchaseFind::ByFuncId(window->FuncId());
    if (!consts)
        return;
    // Owned by the window, released when closed; the window stays usable meanwhile.
    auto *dialog = new TPurchaseFindForm(*consts, window, window->Window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void RunTransfer(TTransferKind kind, QWidget *owner, TPurchaseDocTarget *target)
{
    const TTransferConsts &consts = Transfer::Consts(kind);
    // The lines go only to the window that opened the picker, when it is a
    // window of the kind's target; any other opener lists but takes nothing.
    if (!target)
        target = OpenerTarget(consts, owner);
    TTransferListForm list(consts, owner, target, true);
    list.exec();
}

} // namespace PurchaseDocs
