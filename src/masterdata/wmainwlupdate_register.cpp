// The goods list's grid menu item "数据批量更新" opens the batch update window.

#include "masterdata/wmain_wl.h"
#include "masterdata/wmainwlupdate.h"

void RegisterGoodsBatchUpdate()
{
    Twlmain::SetBatchUpdateHook([](QWidget *owner, const QStringList &codes, const QStringList &marks,
                                   const QList<QPair<QString, QString>> &columns) {
        Twlmainupdate::Open(owner, codes, columns, marks);
    });
}
