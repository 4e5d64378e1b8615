-- Production (application server): the manufacturing order (9000, MM) and the
-- weekly assembly plan (9001, MZ). Flags 'Y'/'N' default to 'N'; the order's
-- check boxes store "True"/"False"; the body, packing, picture and remark rows
-- are one per order, keyed by the order number.

-- Manufacturing order header.
CREATE TABLE M_ShChZhiZao_top (
    Top_NO        TEXT NOT NULL,
    Top_RQ        TEXT,  -- @moment
    Top_LuRuYuan  TEXT,
    ShChDHao      TEXT,
    X_RQ1         TEXT,  -- @moment
    ShenHeRen     TEXT,
    Y_ZT          TEXT DEFAULT 'N',
    Y_ZF          TEXT DEFAULT 'N',
    B_ZT          TEXT DEFAULT 'N',
    B_ZF          TEXT DEFAULT 'N',
    zdr_bh        TEXT,
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_m_shchzhizao_top_top_no ON M_ShChZhiZao_top (Top_NO);
CREATE INDEX ix_m_shchzhizao_top_top_rq ON M_ShChZhiZao_top (Top_RQ);
CREATE INDEX ix_m_shchzhizao_top_shchdhao ON M_ShChZhiZao_top (ShChDHao);
-- Manufacturing order body: zones 1 to 6 of the paper form, all free text.
CREATE TABLE M_ShChZhiZao_Main (
    Top_NO             TEXT NOT NULL,
    ShChDHao           TEXT,
    A_GMH              TEXT,
    A_ShL              TEXT,
    A_DW1              TEXT,
    A_RQ1              TEXT,  -- @date
    A_KMH              TEXT,
    A_MPai             TEXT,
    A_RQ2              TEXT,  -- @date
    B_DaPei            TEXT,
    B_YanSe            TEXT,
    B_PYou             TEXT,
    B_PSe              TEXT,
    B_TmingSe          TEXT,
    B_bz               TEXT,
    B_Y_Jin            TEXT,
    B_Y_Yin            TEXT,
    B_Y_Lv             TEXT,
    B_Y_Lian           TEXT,
    B_Y_Huang          TEXT,
    B_Y_Cheng          TEXT,
    B_Y_Hong           TEXT,
    B_Y_TT             TEXT,
    B_Y_Hui            TEXT,
    B_Y_Ke             TEXT,
    B_Y_Bai            TEXT,
    B_Y_ShanJin        TEXT,
    B_Y_ShanYin        TEXT,
    B_Y_ShanHong       TEXT,
    B_Y_ShanLv         TEXT,
    B_Y_ShanLian       TEXT,
    B_Y_QiTa           TEXT,
    C_Game             TEXT,
    C_MH               TEXT,
    C_ICMH             TEXT,
    C_GG               TEXT,
    C_XS               TEXT,
    C_JiShen           TEXT,
    C_BZ1              TEXT,
    C_JiSuanJi         TEXT,
    C_JiSuanJi_M       TEXT,
    C_ShouBiao         TEXT,
    C_ShouBiao_M       TEXT,
    C_ShouYinJi        TEXT,
    C_ShouYinJi_M      TEXT,
    C_ShYingZhong      TEXT,
    C_ShYingZhong_M    TEXT,
    C_LeiXieBi         TEXT,
    C_LeiXieBi_M       TEXT,
    C_WangYuan         TEXT,
    C_WangYuan_M       TEXT,
    C_JiSuanGame       TEXT,
    C_JiSuanGame_M     TEXT,
    C_WanNianLi        TEXT,
    C_WanNianLi_M      TEXT,
    C_QiTa             TEXT,
    C_QiTa_M           TEXT,
    C_KeRenTiG         TEXT,
    C_XiangGTiG        TEXT,
    C_DaLu             TEXT,
    C_BZ2              TEXT,  -- @memo
    D_BaoZhuang        TEXT,  -- @memo
    E_ZhiX_C_N         TEXT,
    E_ZhiX_K_N         TEXT,
    E_ZhiX_G_N         TEXT,
    E_ZhiX_TJ_N        TEXT,
    E_ZhiX_SHL_N       TEXT,
    E_ZhiX_CBM_N       TEXT,
    E_ZhiX_C_W         TEXT,
    E_ZhiX_K_W         TEXT,
    E_ZhiX_G_W         TEXT,
    E_ZhiX_TJ_W        TEXT,
    E_ZhiX_SHL_W       TEXT,
    E_ZhiX_CBM_W       TEXT,
    E_ZhiX_D_M         TEXT,
    E_ZhiX_G_M         TEXT,
    E_ZhiX_DG_M        TEXT,
    E_ZhiX_D_J         TEXT,
    E_ZhiX_G_J         TEXT,
    E_ZhiX_DG_J        TEXT,
    E_Xiang_Z          TEXT,  -- @memo
    E_Xiang_C          TEXT,  -- @memo
    E_BenChGG          TEXT,
    E_Ke_A             TEXT,
    E_XiS              TEXT,
    E_Ke_B             TEXT,
    E_ZhiHe            TEXT,
    E_Ke_C             TEXT,
    E_ChuangHe         TEXT,
    E_Ke_D             TEXT,
    E_Nei              TEXT,
    E_Wai              TEXT,
    E_Ke_E             TEXT,
    E_Ke_F             TEXT,
    F_BZ               TEXT,  -- @memo
    F_XiangHao         TEXT,
    F_XiangGuanDanHao  TEXT,
    G_ZhiBiao          TEXT,
    G_PiZhen           TEXT
);
CREATE UNIQUE INDEX ux_m_shchzhizao_main_top_no ON M_ShChZhiZao_Main (Top_NO);
CREATE INDEX ix_m_shchzhizao_main_shchdhao ON M_ShChZhiZao_Main (ShChDHao);
-- Packing material archive numbers (zone 7).
CREATE TABLE M_ShChZhiZao_BaoZH (
    Top_NO  TEXT NOT NULL,
    CH      TEXT,
    KZ      TEXT,
    SHM     TEXT,
    XS      TEXT,
    TZ      TEXT,
    QT      TEXT
);
CREATE UNIQUE INDEX ux_m_shchzhizao_baozh_top_no ON M_ShChZhiZao_BaoZH (Top_NO);
-- Attachments (zone 8); TOPID is the order's record number on the photo page.
CREATE TABLE M_ShChZhiZao_IMG (
    Top_NO  TEXT NOT NULL,
    TOPID   TEXT,
    PIC     TEXT,
    PIC2    TEXT,
    PIC3    TEXT,
    PIC4    TEXT,
    PIC5    TEXT,
    PIC6    TEXT
);
CREATE UNIQUE INDEX ux_m_shchzhizao_img_top_no ON M_ShChZhiZao_IMG (Top_NO);
-- Special remark of an order, written by its remark button only.
CREATE TABLE M_ShChZhiZao_BZ (
    TOP_NO  TEXT NOT NULL,
    TOP_BZ  TEXT  -- @memo
);
CREATE UNIQUE INDEX ux_m_shchzhizao_bz_top_no ON M_ShChZhiZao_BZ (TOP_NO);

-- Weekly assembly plan header. TOP_Zhou is the ISO week of Top_RQ1.
CREATE TABLE M_ZhShChJH_TOP (
    Top_NO        TEXT NOT NULL,
    Top_RQ        TEXT,  -- @moment
    Top_LuRuYuan  TEXT,
    jbr           TEXT,
    ShenHeRen     TEXT,
    ZT            TEXT DEFAULT 'N',
    ZF            TEXT DEFAULT 'N',
    B_ZT          TEXT DEFAULT 'N',
    B_ZF          TEXT DEFAULT 'N',
    TOP_BUMEN     TEXT,
    TOP_ZHUGUAN   TEXT,
    Top_RQ1       TEXT,  -- @moment
    TOP_Zhou      TEXT,
    TOP_RenShl    TEXT,
    TOP_TO        TEXT,
    TOP_CC        TEXT,
    TOP_From      TEXT,
    X_RQ1         TEXT,  -- @moment
    X_BZ          TEXT,  -- @memo
    zdr_bh        TEXT,
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_m_zhshchjh_top_top_no ON M_ZhShChJH_TOP (Top_NO);
CREATE INDEX ix_m_zhshchjh_top_top_rq ON M_ZhShChJH_TOP (Top_RQ);
-- Weekly plan lines; M_RQ1..M_RQ7 are the quantities of Monday to Sunday.
CREATE TABLE M_ZhShChJH_Main (
    id        INTEGER PRIMARY KEY,
    TOP_NO    TEXT,
    M_XH      TEXT,
    M_DanHao  TEXT,
    M_NAME    TEXT,
    M_LeiBie  TEXT,
    M_SHL     NUMERIC,
    M_WL      TEXT,
    M_JiaoH   TEXT,    -- @date
    M_YeWu    TEXT,
    M_SHCHZ   TEXT,
    M_CheJ    TEXT,
    M_RQ1     NUMERIC,
    M_RQ2     NUMERIC,
    M_RQ3     NUMERIC,
    M_RQ4     NUMERIC,
    M_RQ5     NUMERIC,
    M_RQ6     NUMERIC,
    M_RQ7     NUMERIC,
    M_BZ      TEXT
);
CREATE INDEX ix_m_zhshchjh_main_top_no ON M_ZhShChJH_Main (TOP_NO);
CREATE INDEX ix_m_zhshchjh_main_m_danhao ON M_ZhShChJH_Main (M_DanHao);
