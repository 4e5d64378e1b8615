// The master data windows that the main menu and other windows open by class
// name, and the pick lists behind the kinds of the pick dispatcher.

#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wgs_jchzl.h"
#include "masterdata/wmain_gys.h"
#include "masterdata/wmain_gys_sel.h"
#include "masterdata/wmain_wl.h"

using namespace Qt::StringLiterals;

// Window groups that register their own classes and pick kinds.
void RegisterGoodsPicker();             // wmain_wl1: the goods picker
void RegisterEngineeringGoodsForms();   // engineering goods list and dialogs
void RegisterSmallPickLists();          // the small pick lists and the windows without actions
void RegisterGoodsBatchUpdate();        // the goods list's batch update

void RegisterMasterdataForms()
{
    // The nine basic-data lists and the goods categories: modal, each also a pick list.
    for (const TBasicDataConsts *list : BasicData::Lists()) {
        RegisterFormClass(QLatin1String(list->className), TFormKind::Modal,
                          [list](QWidget *parent) -> QWidget * { return new TBasicDataForm(*list, parent); });
        RegisterPickKind({QLatin1String(list->pickKind), QString::fromUtf8(list->title), true,
                          [list]() -> QDialog * { return new TBasicDataForm(*list); }});
    }
    RegisterFormClass(u"Twaddzizu1"_s, TFormKind::Modal,
                      [](QWidget *parent) -> QWidget * { return new Twaddzizu1(parent); });
    RegisterPickKind({u"GetHuoPinEditName"_s, u"操作员查询"_s, false, []() -> QDialog * { return new Tw_main_czy; }});

    RegisterFormClass<Twgongyingshang>(TFormKind::MdiMax);
    RegisterPickKind({u"GetGYSName"_s, u"查询"_s, false, []() -> QDialog * { return new Tw_gys_sel; }});
    RegisterFormClass<Twgs>(TFormKind::Modal);
    RegisterFormClass<Twlmain>(TFormKind::MdiMax);

    RegisterGoodsPicker();
    RegisterEngineeringGoodsForms();
    RegisterSmallPickLists();
    RegisterGoodsBatchUpdate();
}
