// The small pick lists behind their pick kinds, and the two main-menu windows
// that only show their layout.

#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "masterdata/B_ChePai_List.h"
#include "masterdata/Find_SHCH_List.h"
#include "masterdata/Wwl_jchziliao.h"
#include "masterdata/Wwl_jchzl_qingdan.h"
#include "masterdata/w_main_tidaipin.h"
#include "masterdata/w_prt_list1.h"

using namespace Qt::StringLiterals;

namespace {
template <class T>
void registerPick(const QString &kind)
{
    RegisterPickKind({kind, QString::fromUtf8(T::PickConsts.caption), false, []() -> QDialog * { return new T; }});
}
} // namespace

void RegisterSmallPickLists()
{
    registerPick<Tw_main_tdp>(u"GetHuoPinTiDaiPin"_s);
    registerPick<Tw_prtlist1>(u"GetPanDianHuoPin"_s);
    registerPick<TB_CP_List>(u"GetFangXingTiao"_s);
    registerPick<TFind_SHCH>(u"GetShengChanDanHaoList"_s);

    RegisterFormClass<TW_jchzl>(TFormKind::Modal);
    RegisterFormClass<TW_jchzl_qd>(TFormKind::Modal);
}
