-- Back-office, gate and engineering records (application server): dormitory
-- and factory utilities documents, back-office goods and entries, vehicle gate
-- passes, the vehicle and visitor registers, the call register, factory-car
-- trips, generator runs and refuelling, sample notices and the sample register.

-- 宿舍电水录入单 (8005, SS): dormitory water and electricity readings.
CREATE TABLE H_SShe_SDian_Top (
    H_NO       TEXT NOT NULL,
    RQ         TEXT,   -- @moment
    JBR        TEXT,
    BZ         TEXT,
    ZDR        TEXT,
    zdr_bh     TEXT,
    ZT         TEXT DEFAULT 'N',
    ZF         TEXT DEFAULT 'N',
    Dian       NUMERIC,
    Shui       NUMERIC,
    Dong       TEXT,
    ZhiBiao_D  NUMERIC,
    ZhiBiao_S  NUMERIC,
    RowVer     TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_h_sshe_sdian_top_h_no ON H_SShe_SDian_Top (H_NO);
CREATE INDEX ix_h_sshe_sdian_top_rq ON H_SShe_SDian_Top (RQ);
-- Falt is the 'Y'/'N' deduction flag of a room.
CREATE TABLE H_SShe_SDian_Main (
    id              INTEGER PRIMARY KEY,
    H_NO            TEXT,
    F_Hao           TEXT,
    Renshu          NUMERIC,
    bd_sf           NUMERIC,
    sj_sf           NUMERIC,
    bd_df           NUMERIC,
    sj_df           NUMERIC,
    qtfy            TEXT,
    Falt            TEXT DEFAULT 'N',
    wxf             TEXT,
    bz              TEXT,
    ChaoChu_D_JE_S  NUMERIC,
    ChaoChu_S_JE_S  NUMERIC,
    chayi_df        NUMERIC,
    chayi_sf        NUMERIC
);
CREATE INDEX ix_h_sshe_sdian_main_h_no ON H_SShe_SDian_Main (H_NO);

-- 厂房电水录入单 (8006, DD): factory-building meter readings.
CREATE TABLE H_ChangFang_DSH_GL_Top (
    H_NO    TEXT NOT NULL,
    RQ      TEXT,      -- @moment
    JBR     TEXT,
    BZ      TEXT,
    ZDR     TEXT,
    zdr_bh  TEXT,
    ZT      TEXT DEFAULT 'N',
    ZF      TEXT DEFAULT 'N',
    RowVer  TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_h_changfang_dsh_gl_top_h_no ON H_ChangFang_DSH_GL_Top (H_NO);
CREATE INDEX ix_h_changfang_dsh_gl_top_rq ON H_ChangFang_DSH_GL_Top (RQ);
CREATE TABLE H_ChangFang_DSH_GL_Main (
    id         INTEGER PRIMARY KEY,
    H_NO       TEXT,
    F_Hao      TEXT,
    Dian       NUMERIC,
    Shui       NUMERIC,
    bd_df      NUMERIC,
    sj_df      NUMERIC,
    bd_sf      NUMERIC,
    sj_sf      NUMERIC,
    wxf        TEXT,
    qtfy       TEXT,
    bz         TEXT,
    chayi_df   NUMERIC,
    chayi_sf   NUMERIC,
    Dian_Je_X  NUMERIC,
    Shui_Je_X  NUMERIC
);
CREATE INDEX ix_h_changfang_dsh_gl_main_h_no ON H_ChangFang_DSH_GL_Main (H_NO);

-- 后勤货品资料 (8008): back-office goods, code "HQ" + five digits; SHL is the opening quantity.
CREATE TABLE H_Main (
    BM            TEXT NOT NULL,
    mcxh          TEXT,
    gg            TEXT,
    dw            TEXT,
    SHL           NUMERIC,
    ZuBie         TEXT,
    ck            TEXT,
    bz            TEXT,  -- @memo
    user_name_bh  TEXT,
    Datime        TEXT,  -- @date
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_h_main_bm ON H_Main (BM);

-- 后勤单据录入 (8002, HL): back-office entry document.
CREATE TABLE H_hqlu_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @moment
    ck            TEXT,
    gy_name       TEXT,
    gy_bh         TEXT,
    Tel           TEXT,
    jbr           TEXT,
    QGBM          TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    bz            TEXT,
    J_rq          TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    yqdh          TEXT,
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_h_hqlu_top_jhbh ON H_hqlu_top (jhbh);
CREATE INDEX ix_h_hqlu_top_rq ON H_hqlu_top (rq);
CREATE INDEX ix_h_hqlu_top_gy_bh ON H_hqlu_top (gy_bh);
CREATE TABLE H_hqlu_main (
    id        INTEGER PRIMARY KEY,
    jhbh      TEXT,
    bm        TEXT,
    mcxh      TEXT,
    gg        TEXT,
    dw        TEXT,
    shl       NUMERIC,
    jj        NUMERIC,
    je        NUMERIC,
    jhd_name  TEXT,
    YongTu    TEXT,
    bz        TEXT
);
CREATE INDEX ix_h_hqlu_main_jhbh ON H_hqlu_main (jhbh);
CREATE INDEX ix_h_hqlu_main_bm ON H_hqlu_main (bm);

-- 车辆放行单 (8009, BH): vehicle gate pass for a registered vehicle entry (BB_NO).
-- kongche, gongmao, jiaoliao and chengpin store "True"/"False"; F_Tong 'Y' = let out.
CREATE TABLE B_Fandxingtiao (
    B_NO      TEXT NOT NULL,
    RQ        TEXT,    -- @date
    ChePai    TEXT,
    Danwei    TEXT,
    BB_NO     INTEGER,
    bumen     TEXT,
    bz        TEXT,  -- @memo
    kongche   TEXT,
    gongmao   TEXT,
    jiaoliao  TEXT,
    chengpin  TEXT,
    jbr       TEXT,
    shr       TEXT,
    zt        TEXT DEFAULT 'N',
    zf        TEXT DEFAULT 'N',
    F_Tong    TEXT DEFAULT 'N',
    zdr_bh       TEXT,
    RowVer       TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_b_fandxingtiao_b_no ON B_Fandxingtiao (B_NO);
CREATE INDEX ix_b_fandxingtiao_bb_no ON B_Fandxingtiao (BB_NO);
CREATE INDEX ix_b_fandxingtiao_rq ON B_Fandxingtiao (RQ);

-- 车辆进出登记 (8011): vehicle entries; BB_NO is assigned by the database.
-- F_Fang 'N' while the vehicle is inside, 'Y' once let out.
CREATE TABLE B_CheLiangJinChuGuanLi (
    BB_NO        INTEGER PRIMARY KEY,
    rqtime       TEXT,  -- @moment
    B_Name       TEXT,
    B_ChePaiHao  TEXT,
    B_Comp       TEXT,
    F_YeWu       TEXT,
    F_YG         TEXT,
    S_shenfen    TEXT,
    B_Tel        TEXT,
    B_jbr        TEXT,
    B_LiYaiTime  TEXT,  -- @moment
    F_Fang       TEXT DEFAULT 'N',
    F_B          TEXT,
    zdr_bh       TEXT,
    RowVer       TEXT DEFAULT '0'
);
CREATE INDEX ix_b_cheliangjinchuguanli_rqtime ON B_CheLiangJinChuGuanLi (rqtime);
CREATE INDEX ix_b_cheliangjinchuguanli_f_fang ON B_CheLiangJinChuGuanLi (F_Fang);
-- Plate prefixes offered by the vehicle register.
CREATE TABLE B_ChePai_Name (
    id    INTEGER PRIMARY KEY,
    Name  TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_b_chepai_name_name ON B_ChePai_Name (Name);

-- 来访登记 (8010): visitors; B_ChePai holds the visitor's telephone.
CREATE TABLE B_BAOAN_LURU (
    B_ID         INTEGER PRIMARY KEY,
    rqtime       TEXT,  -- @moment
    B_Name       TEXT,
    B_Comp       TEXT,
    B_ChePai     TEXT,
    S_shenfen    TEXT,
    F_BM         TEXT,
    F_Name       TEXT,
    F_YeWu       TEXT,
    B_jbr        TEXT,
    B_LiYaiTime  TEXT,  -- @moment
    F_Fang       TEXT DEFAULT 'N',
    F_B          TEXT,
    zdr          TEXT,
    zdr_bh       TEXT,
    RowVer       TEXT DEFAULT '0'
);
CREATE INDEX ix_b_baoan_luru_rqtime ON B_BAOAN_LURU (rqtime);

-- 总机转外线到分机 (8001): switchboard call register.
CREATE TABLE wl_wai (
    id      INTEGER PRIMARY KEY,
    rq      TEXT,      -- @date
    jh      TEXT,
    fj      TEXT,
    bumen   TEXT,
    d       TEXT,
    s_time  TEXT,      -- @moment
    e_time  TEXT,      -- @moment
    name    TEXT,
    comp    TEXT,
    dh      TEXT,
    addr    TEXT,
    yf      TEXT,
    bz      TEXT,  -- @memo
    RowVer  TEXT DEFAULT '0'
);
CREATE INDEX ix_wl_wai_rq ON wl_wai (rq);

-- 厂车进出管理 (8016): factory-car trips; Falt 'Y' once the car is back.
CREATE TABLE WChuCheGL (
    id       INTEGER PRIMARY KEY,
    CRQTime  TEXT,     -- @moment
    SHR      TEXT,
    JiaS     TEXT,
    cheName  TEXT,
    SY       TEXT,
    CGLS     NUMERIC,
    BAOAN    TEXT,
    BZ       TEXT,  -- @memo
    HRQTime  TEXT,     -- @moment
    JGLS     NUMERIC,
    GLS      NUMERIC,
    JBAOAN   TEXT,
    Falt     TEXT DEFAULT 'N',
    RowVer   TEXT DEFAULT '0'
);
CREATE INDEX ix_wchuchegl_crqtime ON WChuCheGL (CRQTime);

-- 油罐加油 (801701): fuel deliveries to the canteen tank (F1) or the generator tank (D1).
CREATE TABLE WFaDianJiaYou (
    TOPID    INTEGER PRIMARY KEY,
    LeiXing  TEXT,
    JRQTime  TEXT,     -- @moment
    Comp     TEXT,
    DJ       NUMERIC,
    SHL      NUMERIC,
    JE       NUMERIC,
    FZR      TEXT,
    TEL      TEXT,
    WHR      TEXT,
    BAOAN    TEXT,
    Flat     TEXT DEFAULT 'N',
    BZ       TEXT,  -- @memo
    RowVer   TEXT DEFAULT '0'
);
-- 用油管理 (8017): generator runs; Flat 'Y' once stopped.
CREATE TABLE WFaDianGL (
    TOPID      INTEGER PRIMARY KEY,
    SRQTime    TEXT,   -- @moment
    ERQTime    TEXT,   -- @moment
    JX         TEXT,
    SY         TEXT,
    CZR        TEXT,
    BAOAN      TEXT,
    JBAOAN     TEXT,
    PL         NUMERIC,
    A          NUMERIC,
    Du         NUMERIC,
    StrNU      NUMERIC,
    JiaYouSHL  NUMERIC,
    EndNU      NUMERIC,
    WCNU       NUMERIC,
    DuSHL      NUMERIC,
    YYL        NUMERIC,
    Flat       TEXT DEFAULT 'N',
    bz         TEXT,  -- @memo
    RowVer     TEXT DEFAULT '0'
);

-- 样板通知单 (8015, TB): sample notices; YB_JY "合格"/"不合格".
CREATE TABLE E_YangBanT (
    YB_NO       TEXT NOT NULL,
    YB_DH       TEXT,
    YB_LaiRQ    TEXT,  -- @date
    YB_YS       TEXT,
    YB_NAME     TEXT,
    YB_SY       TEXT,
    YB_GG       TEXT,
    YB_BZH      TEXT,
    YB_SHL      TEXT,
    YB_DW       TEXT,
    YB_ChuBRQ   TEXT,  -- @date
    YB_JhRQ     TEXT,  -- @date
    YB_JY       TEXT,
    YB_QC       TEXT,
    YB_ZhiBiao  TEXT,
    YB_ShenPi   TEXT,
    YB_BZ       TEXT,  -- @memo
    YB_LuRuRQ   TEXT,  -- @date
    jbr         TEXT,
    zt          TEXT DEFAULT 'N',
    zf          TEXT DEFAULT 'N',
    zdr_bh       TEXT,
    RowVer       TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_e_yangbant_yb_no ON E_YangBanT (YB_NO);
CREATE INDEX ix_e_yangbant_yb_lururq ON E_YangBanT (YB_LuRuRQ);
-- 工程出板登记 (8014, YB): sample register; YB_NO_T is the notice it came from.
CREATE TABLE E_YangBan (
    YB_NO      TEXT NOT NULL,
    YB_NO_T    TEXT,
    YB_DH      TEXT,
    YB_NAME    TEXT,
    YB_GG      TEXT,
    YB_DW      TEXT,
    YB_LaiRQ   TEXT,   -- @date
    YB_YeWu    TEXT,
    YB_SHL     TEXT,
    YB_JhRQ    TEXT,   -- @date
    YB_ChuBRQ  TEXT,   -- @date
    YB_FZ      TEXT,
    YB_BZ      TEXT,  -- @memo
    YB_LuRuRQ  TEXT,   -- @date
    jbr        TEXT,
    zt         TEXT DEFAULT 'N',
    zf         TEXT DEFAULT 'N',
    zdr_bh       TEXT,
    RowVer       TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_e_yangban_yb_no ON E_YangBan (YB_NO);
CREATE INDEX ix_e_yangban_yb_no_t ON E_YangBan (YB_NO_T);
CREATE INDEX ix_e_yangban_yb_lururq ON E_YangBan (YB_LuRuRQ);

-- Dormitory utilities report: one row per line of a document that is not void,
-- with its header's number, date, clerk, building and prices.
CREATE VIEW H_SShe_SDian_View AS
SELECT a.H_NO AS H_NO, a.RQ AS RQ, a.JBR AS JBR, a.Dong AS Dong,
       b.F_Hao AS F_Hao, b.Renshu AS Renshu,
       a.Dian AS Dian, b.bd_df AS bd_df, b.sj_df AS sj_df, b.chayi_df AS chayi_df, b.ChaoChu_D_JE_S AS ChaoChu_D_JE_S,
       a.Shui AS Shui, b.bd_sf AS bd_sf, b.sj_sf AS sj_sf, b.chayi_sf AS chayi_sf, b.ChaoChu_S_JE_S AS ChaoChu_S_JE_S,
       b.qtfy AS qtfy, b.Falt AS Falt, b.wxf AS wxf, b.bz AS bz, a.ZT AS ZT
FROM H_SShe_SDian_Top a
JOIN H_SShe_SDian_Main b ON b.H_NO = a.H_NO
WHERE COALESCE(a.ZF, 'N') <> 'Y';

-- Back-office entry detail report: one row per line of an entry that is not
-- void, with its header's columns.
CREATE VIEW H_view_hqlu AS
SELECT a.jhbh AS jhbh, a.rq AS rq, a.gy_bh AS gy_bh, a.gy_name AS gy_name,
       b.jhd_name AS jhd_name, a.jbr AS jbr, a.QGBM AS QGBM,
       b.bm AS bm, b.mcxh AS mcxh, b.gg AS gg, b.dw AS dw,
       b.shl AS shl, b.jj AS jj, b.je AS je, b.YongTu AS YongTu, b.bz AS bz,
       a.ck AS ck, a.zt AS zt
FROM H_hqlu_top a
JOIN H_hqlu_main b ON b.jhbh = a.jhbh
WHERE COALESCE(a.zf, 'N') <> 'Y';

-- Vehicle in/out report: one row per vehicle entry, beside the pass columns of
-- its latest gate pass that is not void (empty when it has none).
CREATE VIEW H_BaoAa_CheLiangGuangLi_View AS
SELECT e.BB_NO AS BB_NO, e.rqtime AS rqtime, e.B_Name AS B_Name, e.B_ChePaiHao AS B_ChePaiHao,
       e.B_Comp AS B_Comp, e.F_YeWu AS F_YeWu, e.F_YG AS F_YG, e.S_shenfen AS S_shenfen,
       e.B_Tel AS B_Tel, e.B_jbr AS B_jbr, e.B_LiYaiTime AS B_LiYaiTime, e.F_Fang AS F_Fang, e.F_B AS F_B,
       f.B_NO AS B_NO, f.kongche AS kongche, f.jiaoliao AS jiaoliao, f.gongmao AS gongmao,
       f.chengpin AS ChengPin, f.bz AS bz, f.bumen AS bumen, f.jbr AS jbr
FROM B_CheLiangJinChuGuanLi e
LEFT JOIN B_Fandxingtiao f ON f.B_NO = (
    SELECT MAX(p.B_NO) FROM B_Fandxingtiao p
    WHERE p.BB_NO = e.BB_NO AND COALESCE(p.zf, 'N') <> 'Y');


-- Tables of earlier releases that this one no longer keeps: an older database
-- loses them at its next start (a backup holds only this schema's tables).
-- The highest number issued per number head of the gate pass, the sample
-- notice and the sample register: every kind now draws its next number from
-- the numbers stored (a deleted highest number is issued again).
DROP TABLE IF EXISTS W_DocNoIssued;
