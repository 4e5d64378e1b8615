// The system maintenance windows that the main menu and other windows open by class name.

#include "W_back.h"
#include "W_danju_shenhe.h"
#include "W_data_clear.h"
#include "W_mima.h"
#include "W_n_zhuanjie.h"
#include "W_restore.h"
#include "W_soft_info.h"
#include "W_xtrj_log.h"
#include "Wqx_qxshzh.h"
#include "w_gongneng_test.h"
#include "w_xitong_shez.h"

#include "core/formfamilies.h"
#include "core/formregistry.h"

// Must have run before one of these windows is opened by its class name. Each class is registered
// with the way it opens: the approval, log and rights windows Tw_dj_shh, Tw_xtrj and TWqx as
// MdiMax, the others as Modal. A further window needs its header above and a line here.
void RegisterSystemForms()
{
    RegisterFormClass<Tw_mp>(TFormKind::Modal);
    RegisterFormClass<Tw_dj_shh>(TFormKind::MdiMax);
    RegisterFormClass<Tw_xtrj>(TFormKind::MdiMax);
    RegisterFormClass<Tw_xt_sz>(TFormKind::Modal);
    RegisterFormClass<TWqx>(TFormKind::MdiMax);
    RegisterFormClass<Twbeifen>(TFormKind::Modal);
    RegisterFormClass<Tw_hf>(TFormKind::Modal);
    RegisterFormClass<Tw_data_cl>(TFormKind::Modal);
    RegisterFormClass<Tw_n_zhj>(TFormKind::Modal);
    RegisterFormClass<Tw_soft_i>(TFormKind::Modal);
    RegisterFormClass<Tw_gn_test>(TFormKind::Modal);
}
