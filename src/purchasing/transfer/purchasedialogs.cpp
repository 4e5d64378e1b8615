// Placeholder entry points until the find dialogs and transfer pickers are built.
#include "purchasing/doctarget.h"

namespace PurchaseDocs {
void ShowFindDialog(TPurchaseDocTarget *) {}
void RunTransfer(TTransferKind, QWidget *) {}
} // namespace PurchaseDocs
