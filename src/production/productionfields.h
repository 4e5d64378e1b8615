#pragma once
// The stored columns of the production documents that a save writes, shared by
// the windows and the application server (header only, no widgets).

#include "platform/dataset/linerules.h"

namespace Production {

// Body of the manufacturing order (M_ShChZhiZao_Main), without its key Top_NO.
inline constexpr const char *BodyColumns[] = {
    "ShChDHao", "A_GMH", "A_ShL", "A_DW1", "A_RQ1", "A_KMH", "A_MPai", "A_RQ2",
    "B_DaPei", "B_YanSe", "B_PYou", "B_PSe", "B_TmingSe", "B_bz",
    "B_Y_Jin", "B_Y_Yin", "B_Y_Lv", "B_Y_Lian", "B_Y_Huang", "B_Y_Cheng", "B_Y_Hong", "B_Y_TT", "B_Y_Hui",
    "B_Y_Ke", "B_Y_Bai", "B_Y_ShanJin", "B_Y_ShanYin", "B_Y_ShanHong", "B_Y_ShanLv", "B_Y_ShanLian", "B_Y_QiTa",
    "C_Game", "C_MH", "C_ICMH", "C_GG", "C_XS", "C_JiShen", "C_BZ1",
    "C_JiSuanJi", "C_JiSuanJi_M", "C_ShouBiao", "C_ShouBiao_M", "C_ShouYinJi", "C_ShouYinJi_M",
    "C_ShYingZhong", "C_ShYingZhong_M", "C_LeiXieBi", "C_LeiXieBi_M", "C_WangYuan", "C_WangYuan_M",
    "C_JiSuanGame", "C_JiSuanGame_M", "C_WanNianLi", "C_WanNianLi_M", "C_QiTa", "C_QiTa_M",
    "C_KeRenTiG", "C_XiangGTiG", "C_DaLu", "C_BZ2", "D_BaoZhuang",
    "E_ZhiX_C_N", "E_ZhiX_K_N", "E_ZhiX_G_N", "E_ZhiX_TJ_N", "E_ZhiX_SHL_N", "E_ZhiX_CBM_N",
    "E_ZhiX_C_W", "E_ZhiX_K_W", "E_ZhiX_G_W", "E_ZhiX_TJ_W", "E_ZhiX_SHL_W", "E_ZhiX_CBM_W",
    "E_ZhiX_D_M", "E_ZhiX_G_M", "E_ZhiX_DG_M", "E_ZhiX_D_J", "E_ZhiX_G_J", "E_ZhiX_DG_J",
    "E_Xiang_Z", "E_Xiang_C", "E_BenChGG", "E_Ke_A", "E_XiS", "E_Ke_B", "E_ZhiHe", "E_Ke_C", "E_ChuangHe", "E_Ke_D",
    "E_Nei", "E_Wai", "E_Ke_E", "E_Ke_F", "F_BZ", "F_XiangHao", "F_XiangGuanDanHao", "G_ZhiBiao", "G_PiZhen",
};

// The 33 check-box columns of the body; they store "True" or "False".
inline constexpr const char *BodyCheckColumns[] = {
    "B_PYou", "B_PSe", "B_TmingSe",
    "B_Y_Jin", "B_Y_Yin", "B_Y_Lv", "B_Y_Lian", "B_Y_Huang", "B_Y_Cheng", "B_Y_Hong", "B_Y_TT", "B_Y_Hui",
    "B_Y_Ke", "B_Y_Bai", "B_Y_ShanJin", "B_Y_ShanYin", "B_Y_ShanHong", "B_Y_ShanLv", "B_Y_ShanLian", "B_Y_QiTa",
    "C_Game", "C_JiSuanJi", "C_ShouBiao", "C_ShouYinJi", "C_ShYingZhong", "C_LeiXieBi", "C_WangYuan",
    "C_JiSuanGame", "C_WanNianLi", "C_QiTa", "C_KeRenTiG", "C_XiangGTiG", "C_DaLu",
};

// Packing archive numbers (M_ShChZhiZao_BaoZH), without Top_NO.
inline constexpr const char *PackingColumns[] = {"CH", "KZ", "SHM", "XS", "TZ", "QT"};

// The plan header's columns a save writes (number, maker, moments, week number
// and flags are the server's).
inline constexpr const char *PlanHeaderColumns[] = {
    "jbr", "TOP_BUMEN", "TOP_ZHUGUAN", "Top_RQ1", "TOP_RenShl", "TOP_TO", "TOP_CC", "TOP_From", "X_BZ",
};

// The plan's line columns; the numbers are M_SHL and M_RQ1 ... M_RQ7.
inline constexpr const char *PlanLineColumns[] = {
    "M_XH", "M_DanHao", "M_NAME", "M_LeiBie", "M_SHL", "M_WL", "M_JiaoH", "M_YeWu", "M_SHCHZ", "M_CheJ",
    "M_RQ1", "M_RQ2", "M_RQ3", "M_RQ4", "M_RQ5", "M_RQ6", "M_RQ7", "M_BZ",
};
inline constexpr const char *PlanLineNumbers[] = {"M_SHL", "M_RQ1", "M_RQ2", "M_RQ3", "M_RQ4", "M_RQ5", "M_RQ6", "M_RQ7"};

// The plan's lines are checked before the save's bracket is opened (the
// window) and before anything is written (the server): 生产数量 is a number
// greater than 0; the seven days are numbers, where 0 and empty keep their
// meaning. A line with nothing typed but the 项号 the window gives it is
// dropped (LineRules::NothingTyped).
inline const LineRules::TRules &PlanLineRules()
{
    using LineRules::TSign;
    static constexpr LineRules::TNumber numbers[] = {
        {"M_SHL", "生产数量", TSign::Positive}, {"M_RQ1", "生产日期1"}, {"M_RQ2", "生产日期2"},
        {"M_RQ3", "生产日期3"}, {"M_RQ4", "生产日期4"}, {"M_RQ5", "生产日期5"},
        {"M_RQ6", "生产日期6"}, {"M_RQ7", "生产日期7"},
    };
    static const LineRules::TRules rules{.goodsField = nullptr, .numbers = numbers};
    return rules;
}
inline bool PlanLineEmpty(const QVariantMap &line)
{
    return LineRules::NothingTyped(line, {"M_XH", "TOP_NO", "id"});
}

} // namespace Production
