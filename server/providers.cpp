#include "providers.h"

#include <QHash>

namespace {

enum Access { ReadOnly, Writable };

struct ProviderRow {
    const char *name;
    const char *table;   // base table that change sets are written to ("" for none)
    const char *keys;    // key fields, comma-separated ("": the table's primary key)
    Access access;       // ReadOnly: command text only, change sets are refused
};

// One line per provider. Every provider runs the command text it is sent.
constexpr ProviderRow kProviders[] = {
    // shared carriers of single statements (rights, owner checks, states, audit,
    // void and delete statements, numbering, lookup lists, find lists)
    {"DP_user1", "", "", ReadOnly},
    {"DP_user2", "", "", ReadOnly},
    {"DP_user3", "", "", ReadOnly},
    {"DP_shenhe1", "", "", ReadOnly},
    {"DP_shenhe2", "", "", ReadOnly},
    {"DP_dj_zf", "", "", ReadOnly},
    {"DP_dj_del", "", "", ReadOnly},
    {"DP_dj_bm", "", "", ReadOnly},
    {"DP_bm", "", "", ReadOnly},
    {"DP_dw", "", "", ReadOnly},
    {"DP_back", "", "", ReadOnly},
    {"DP_caoz", "", "", ReadOnly},
    {"DP_date1", "", "", ReadOnly},
    {"DP_find2", "", "", ReadOnly},
    {"DP_yunsuan", "", "", ReadOnly},
    {"DP_test", "", "", ReadOnly},
    {"DP_SHCH_List", "", "", ReadOnly},
    {"DPDJFindMtoD", "", "", ReadOnly},
    {"DPOtherDanJuName", "", "", ReadOnly},
    {"DPOtherDanJuNameComp", "", "", ReadOnly},

    // document audit overview
    {"DP_shenhe_n", "", "", ReadOnly},
    {"DP_shenhe_y", "", "", ReadOnly},
    {"DP_shenhe_zf", "", "", ReadOnly},

    // reports
    {"DP_huizongbiao_churu", "", "", ReadOnly},
    {"DP_hz_cfd", "", "", ReadOnly},
    {"DPYHPSQView", "", "", ReadOnly},
    {"DPYHPRuKuView", "", "", ReadOnly},
    {"DPYHPChuKuView", "", "", ReadOnly},
    {"DPQGDMS", "", "", ReadOnly},
    {"DPQGDTJ", "", "", ReadOnly},
    {"DPCGDMS", "", "", ReadOnly},
    {"DPCGDTJ", "", "", ReadOnly},
    {"DPCGDWJ", "", "", ReadOnly},
    {"DPCGDYJ", "", "", ReadOnly},
    {"DPWQCD", "", "", ReadOnly},
    {"DPCWDuiZhMS1", "", "", ReadOnly},
    {"DPCWDuiZhMS2", "", "", ReadOnly},

    // goods
    {"DPWLEngGL", "wwl_main", "bm", Writable},

    // consumables: header rows carry their lines nested; saving them needs the
    // nested change set, so until then they only read
    {"DPYHPSQM", "waYiHaoPinSQM", "Mno", ReadOnly},
    {"DPYHPRuKuM", "waYiHaoPinRuKuM", "Mno", ReadOnly},
    {"DPYHPChuKuM", "waYiHaoPinChuKuM", "Mno", ReadOnly},

    // requisition and three-tier purchase order
    {"DP_QGD_TOP", "P_QGD_TOP", "SQ_NO", Writable},
    {"DP_QGD_Main", "P_QGD_Main", "", Writable},
    {"DP_CGD_TOP", "P_CGD_Top", "PO_NO", Writable},
    {"DP_CGD_Main", "P_CGD_Main", "", Writable},

    // production
    {"DP_ShChZhiZao_Top", "M_ShChZhiZao_Top", "Top_NO", Writable},
    {"DP_ShChZhiZao_Main", "M_ShChZhiZao_Main", "Top_NO", Writable},
    {"DP_ShChZhiZao_BaoZH", "M_ShChZhiZao_BaoZH", "Top_NO", Writable},
    {"DP_ShChZhiZao_TOP_BZ", "M_ShChZhiZao_BZ", "TOP_NO", Writable},
    {"DP_ShChZhiZao_IMG", "M_ShChZhiZao_IMG", "Top_NO", ReadOnly},
    {"DP_ShChZhiZao_TopView", "", "", ReadOnly},
    {"DP_ShChZhiZao_MainView", "", "", ReadOnly},
    {"DP_ShChZhiZao_TOP_BZView", "", "", ReadOnly},
    {"DP_ZhShChJH_Top", "M_ZhShChJH_TOP", "Top_NO", Writable},
    {"DP_ZhShChJH_Main", "M_ZhShChJH_Main", "", Writable},

    // utilities, back-office goods and entries
    {"DP_SShe_SDian_Top", "H_SShe_SDian_Top", "H_NO", Writable},
    {"DP_SShe_SDian_Main", "H_SShe_SDian_Main", "", Writable},
    {"DP_SShe_SuiDian_BB", "", "", ReadOnly},
    {"DP_ChangFang_Top", "H_ChangFang_DSH_GL_Top", "H_NO", Writable},
    {"DP_ChangFang_Main", "H_ChangFang_DSH_GL_Main", "", Writable},
    {"DP_H_Main", "H_Main", "bm", Writable},
    {"DP_hqlu_top", "H_hqlu_top", "jhbh", Writable},
    {"DP_hqlu_main", "H_hqlu_main", "", Writable},
    {"DP_view_hqlu", "", "", ReadOnly},

    // engineering samples
    {"DP_E_YangBanT", "E_YangBanT", "YB_NO", Writable},
    {"DP_E_YangBan", "E_YangBan", "YB_NO", Writable},
    {"DP_E_YangBan_Sel", "", "", ReadOnly},

    // gate, vehicles, visitors, calls
    {"DP_Bao_tiao", "B_Fandxingtiao", "B_NO", Writable},
    {"DS_CheLiangJinChu", "B_CheLiangJinChuGuanLi", "BB_NO", Writable},
    {"DP_ChePaiHao_List", "B_ChePai_Name", "", Writable},
    {"DP_ChePai_List", "", "", ReadOnly},
    {"DP_CheLiang_view_ms", "", "", ReadOnly},
    {"DP_Bao_G", "B_BAOAN_LURU", "B_ID", Writable},
    {"DP_wl_lai", "", "", ReadOnly},
    {"DP_wl_wai", "wl_wai", "id", Writable},

    // factory car, generator, refuelling
    {"DPChuCheGL", "WChuCheGL", "", Writable},
    {"DP_DianGongFaDian", "WFaDianGL", "TOPID", Writable},
    {"DP_FaDianJiaYou", "WFaDianJiaYou", "TOPID", Writable},
    {"DP_QiTaYunSuan", "", "", ReadOnly},
    {"DP_QiTaYunSuan1", "", "", ReadOnly},
};

struct Registry {
    QVector<TProviderDef> all;
    QHash<QString, int> byName;   // lower-case name -> index

    Registry()
    {
        for (const ProviderRow &r : kProviders) {
            TProviderDef d;
            d.name = QString::fromUtf8(r.name);
            d.tableName = QString::fromUtf8(r.table);
            const QString keys = QString::fromUtf8(r.keys);
            if (!keys.isEmpty())
                d.keyFields = keys.split(QLatin1Char(','), Qt::SkipEmptyParts);
            d.allowCommandText = true;
            const bool writable = r.access == Writable && !d.tableName.isEmpty();
            d.allowInsert = d.allowModify = d.allowDelete = writable;
            byName.insert(d.name.toLower(), all.size());
            all.append(d);
        }
    }
};

const Registry &registry()
{
    static const Registry r;
    return r;
}

} // namespace

namespace ServerProviders {

const QVector<TProviderDef> &All()
{
    return registry().all;
}

const TProviderDef *Find(const QString &name)
{
    const Registry &r = registry();
    const auto it = r.byName.constFind(name.toLower());
    return it == r.byName.constEnd() ? nullptr : &r.all[*it];
}

} // namespace ServerProviders
