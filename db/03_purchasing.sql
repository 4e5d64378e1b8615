-- Purchasing: the purchase chain written by the posting engine (plan, inquiry,
-- order, receipt, return), the purchase payments and product warehousing that
-- no window writes but the stock formulas and reports read, the requisition
-- and the three-tier purchase order of the application server.
--
-- Purchase chain: header *_top keyed by jhbh, lines *_main joined on jhbh and
-- numbered by DNo (text). The five kinds share one column set so the engine,
-- the audit overview and the reports can treat them alike:
--   header: zt/zf 'N', Falt/Falt2 'F' (completion toward the next kinds),
--           ZRDH the source document, DJID the order's source kind (J1/X1/L1),
--           zdr/jbr/ck read by the audit overview (the engine leaves them empty);
--   lines:  LDNo the source line's DNo, lldNo the source document, lldshl its
--           quantity; JHSHL (0) the quantity carried on, LLFalt/LLFalt2 ('0')
--           line completion, JONO/JHDateTime the last document carried to.
-- Name, model text and unit of a chain line come from wwl_main; only the
-- receipt lines carry mcxh/gg/dw as well (the reconciliation statement reads them).

-- 采购计划单 (5003, JH)
CREATE TABLE wwl_xsd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_xsd_top_jhbh ON wwl_xsd_top (jhbh);
CREATE INDEX ix_wwl_xsd_top_rq ON wwl_xsd_top (rq);
CREATE INDEX ix_wwl_xsd_top_gy_bh ON wwl_xsd_top (gy_bh);
CREATE INDEX ix_wwl_xsd_top_zrdh ON wwl_xsd_top (ZRDH);
CREATE TABLE wwl_xsd_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
CREATE INDEX ix_wwl_xsd_main_jhbh_bm_dno ON wwl_xsd_main (jhbh, bm, DNo);
CREATE INDEX ix_wwl_xsd_main_bm ON wwl_xsd_main (bm);
CREATE INDEX ix_wwl_xsd_main_lldno ON wwl_xsd_main (lldNo);

-- 采购询价单 (5004, XJ)
CREATE TABLE wwl_xsthd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_xsthd_top_jhbh ON wwl_xsthd_top (jhbh);
CREATE INDEX ix_wwl_xsthd_top_rq ON wwl_xsthd_top (rq);
CREATE INDEX ix_wwl_xsthd_top_gy_bh ON wwl_xsthd_top (gy_bh);
CREATE INDEX ix_wwl_xsthd_top_zrdh ON wwl_xsthd_top (ZRDH);
CREATE TABLE wwl_xsthd_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
CREATE INDEX ix_wwl_xsthd_main_jhbh_bm_dno ON wwl_xsthd_main (jhbh, bm, DNo);
CREATE INDEX ix_wwl_xsthd_main_bm ON wwl_xsthd_main (bm);

-- 采购订货单 (3000, DH)
CREATE TABLE wwl_lld_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @moment
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_lld_top_jhbh ON wwl_lld_top (jhbh);
CREATE INDEX ix_wwl_lld_top_rq ON wwl_lld_top (rq);
CREATE INDEX ix_wwl_lld_top_gy_bh ON wwl_lld_top (gy_bh);
CREATE INDEX ix_wwl_lld_top_zrdh ON wwl_lld_top (ZRDH);
CREATE TABLE wwl_lld_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
CREATE INDEX ix_wwl_lld_main_jhbh_bm_dno ON wwl_lld_main (jhbh, bm, DNo);
CREATE INDEX ix_wwl_lld_main_bm ON wwl_lld_main (bm);

-- 采购收货单 (4003, SH)
CREATE TABLE wwl_jhd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @moment
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_jhd_top_jhbh ON wwl_jhd_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_jhd_top_jhbh_zf_rq ON wwl_jhd_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_jhd_top_rq ON wwl_jhd_top (rq);
CREATE INDEX ix_wwl_jhd_top_gy_bh ON wwl_jhd_top (gy_bh);
CREATE INDEX ix_wwl_jhd_top_zrdh ON wwl_jhd_top (ZRDH);
CREATE TABLE wwl_jhd_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    mcxh        TEXT,
    gg          TEXT,
    dw          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_jhd_main_jhbh_bm_dno_shl ON wwl_jhd_main (jhbh, bm, DNo, shl);
CREATE INDEX ix_wwl_jhd_main_bm_jhbh_shl ON wwl_jhd_main (bm, jhbh, shl);

-- 采购退货单 (4004, TH)
CREATE TABLE wwl_thd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @moment
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_thd_top_jhbh ON wwl_thd_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_thd_top_jhbh_zf_rq ON wwl_thd_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_thd_top_rq ON wwl_thd_top (rq);
CREATE INDEX ix_wwl_thd_top_gy_bh ON wwl_thd_top (gy_bh);
CREATE INDEX ix_wwl_thd_top_zrdh ON wwl_thd_top (ZRDH);
CREATE TABLE wwl_thd_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_thd_main_jhbh_bm_dno_shl ON wwl_thd_main (jhbh, bm, DNo, shl);
CREATE INDEX ix_wwl_thd_main_bm_jhbh_shl ON wwl_thd_main (bm, jhbh, shl);

-- 采购付款单 (3001); no window writes it, the wide stock formula counts it
CREATE TABLE wwl_tld_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    djlx          TEXT,
    DJID          TEXT,
    ZRDH          TEXT,
    gy_bh         TEXT,
    ygid          INTEGER,
    user_name_bh  TEXT,
    zdr           TEXT,
    jbr           TEXT,
    ck            TEXT,
    bz            TEXT,
    yqdh          TEXT,
    HKPONO        TEXT,
    bbid          INTEGER,
    sbid          INTEGER,
    fkid          INTEGER,
    shid          INTEGER,
    DinJin        NUMERIC,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    Falt2         TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_tld_top_jhbh ON wwl_tld_top (jhbh);
CREATE INDEX ix_wwl_tld_top_rq ON wwl_tld_top (rq);
CREATE INDEX ix_wwl_tld_top_gy_bh ON wwl_tld_top (gy_bh);
CREATE INDEX ix_wwl_tld_top_zrdh ON wwl_tld_top (ZRDH);
CREATE TABLE wwl_tld_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         TEXT,
    LDNo        TEXT,
    bm          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    lldNo       TEXT,
    lldshl      NUMERIC,
    JHSHL       NUMERIC DEFAULT 0,
    LLFalt      TEXT DEFAULT '0',
    LLFalt2     TEXT DEFAULT '0',
    JONO        TEXT,
    JHDateTime  TEXT,  -- @moment
    jhd_name    TEXT
);
CREATE INDEX ix_wwl_tld_main_jhbh ON wwl_tld_main (jhbh);
CREATE INDEX ix_wwl_tld_main_bm ON wwl_tld_main (bm);
CREATE INDEX ix_wwl_tld_main_lldno ON wwl_tld_main (lldNo);

-- 产品入库单 / 其他付款单 (3002): header and lines like the lending register,
-- lines with the production order number shchdanhao. No window writes them.
CREATE TABLE wwl_jcd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    HKPONO        TEXT,
    gy_bh         TEXT,
    bm_name       TEXT,
    bm_bh         INTEGER,
    jbr           TEXT,
    ygid          INTEGER,
    bbid          INTEGER,
    bbcnname      TEXT,
    bbru          NUMERIC,
    sbid          INTEGER,
    sbmc          TEXT,
    sblv          NUMERIC,
    ck            TEXT,
    ckid          INTEGER,
    bz            TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_jcd_top_jhbh ON wwl_jcd_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_jcd_top_jhbh_zf_rq ON wwl_jcd_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_jcd_top_rq ON wwl_jcd_top (rq);
CREATE INDEX ix_wwl_jcd_top_bm_bh ON wwl_jcd_top (bm_bh);
CREATE TABLE wwl_jcd_main (
    id          INTEGER PRIMARY KEY,
    jhbh        TEXT,
    DNo         INTEGER,
    bm          TEXT,
    shchdanhao  TEXT,
    mcxh        TEXT,
    gg          TEXT,
    dw          TEXT,
    shl         NUMERIC,
    zk          NUMERIC,
    jj          NUMERIC,
    jj2         NUMERIC,
    jj3         NUMERIC,
    je          NUMERIC,
    je2         NUMERIC,
    je3         NUMERIC,
    bz          TEXT,
    jhd_name    TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_jcd_main_jhbh_bm_shl ON wwl_jcd_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_jcd_main_bm_jhbh_shl ON wwl_jcd_main (bm, jhbh, shl);

-- 请购单 (4001, SQ): requisition of the application server. SBFalt, PLiao and
-- Falt are 'T'/'F' check boxes; PO_SHL, PO_NO and PODatetime of a line are kept
-- by the three-tier purchase order that takes the line over.
CREATE TABLE P_QGD_TOP (
    SQ_NO        TEXT NOT NULL,
    Q_Ri         TEXT,  -- @date
    Top_Y_Ri     TEXT,  -- @date
    QGBM         TEXT,
    QGBMID       INTEGER,
    CGBM         TEXT,
    bm_bh        INTEGER,
    QGDX         TEXT,
    QGDX_BH      TEXT,
    JBR          TEXT,
    ygid         INTEGER,
    SHCH_DanHao  TEXT,
    SHCH_SHL     NUMERIC,
    bbid         INTEGER,
    bbcnname     TEXT,
    bbru         NUMERIC,
    sbid         INTEGER,
    sbmc         TEXT,
    sblv         NUMERIC,
    SBFalt       TEXT,
    PLiao        TEXT,
    Falt         TEXT DEFAULT 'F',
    bz           TEXT,
    zdr          TEXT,
    zdr_bh       TEXT,
    JianDanRQ    TEXT,  -- @moment
    zt           TEXT DEFAULT 'N',
    zf           TEXT DEFAULT 'N',
    RowVer       TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_p_qgd_top_sq_no ON P_QGD_TOP (SQ_NO);
CREATE INDEX ix_p_qgd_top_q_ri ON P_QGD_TOP (Q_Ri);
CREATE INDEX ix_p_qgd_top_qgdx ON P_QGD_TOP (QGDX);
CREATE TABLE P_QGD_Main (
    id          INTEGER PRIMARY KEY,
    SQ_NO       TEXT,
    BM          TEXT,
    MCXH        TEXT,
    GG          TEXT,
    DW          TEXT,
    DJ_SHL      NUMERIC,
    SJSHL       NUMERIC,
    KU_SHL      NUMERIC,
    sqshl_y     NUMERIC,
    HXL         NUMERIC,
    sqshl       NUMERIC,
    jj          NUMERIC,
    je          NUMERIC,
    HSje        NUMERIC,
    Jshlh       NUMERIC,
    Jshl        NUMERIC,
    Y_Ri        TEXT,  -- @date
    PO_SHL      NUMERIC,
    PO_NO       TEXT,
    PODatetime  TEXT,  -- @moment
    BZ          TEXT,
    BZ1         TEXT
);
CREATE INDEX ix_p_qgd_main_sq_no ON P_QGD_Main (SQ_NO);
CREATE INDEX ix_p_qgd_main_bm ON P_QGD_Main (BM);

-- 采购单 (4002, PO): three-tier purchase order, numbered by the server.
-- QGDX and JBR hold the supplier's and the buyer's names beside their codes;
-- JiaoYiFangS the trade terms. Lines keep the goods texts; Qing_SHL, Y_SHL,
-- Jiao_Shl, JH_NO, JH_Datetime and SQ_NO are kept by the documents around it.
CREATE TABLE P_CGD_Top (
    PO_NO        TEXT NOT NULL,
    C_Ri         TEXT,  -- @date
    Top_Y_Ri     TEXT,  -- @date
    QGDX         TEXT,
    QGDX_BH      TEXT,
    ZRDH         TEXT,
    zdr_bh       TEXT,
    JBR          TEXT,
    PO           TEXT,
    ygid         INTEGER,
    bz           TEXT,
    SYBMID       INTEGER,
    bm_bh        INTEGER,
    HKPONO       TEXT,
    bbid         INTEGER,
    sbid         INTEGER,
    SBFalt       TEXT,
    fkid         INTEGER,
    shid         INTEGER,
    JiaoYiFangS  TEXT,
    Djin_Shl     NUMERIC,
    Hj_Je        NUMERIC,
    Hj_HSJe      NUMERIC,
    Falt         TEXT DEFAULT 'F',
    zt           TEXT DEFAULT 'N',
    zf           TEXT DEFAULT 'N',
    JianDanRQ    TEXT,  -- @moment
    RowVer       TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_p_cgd_top_po_no ON P_CGD_Top (PO_NO);
CREATE INDEX ix_p_cgd_top_c_ri ON P_CGD_Top (C_Ri);
CREATE INDEX ix_p_cgd_top_qgdx_bh ON P_CGD_Top (QGDX_BH);
CREATE INDEX ix_p_cgd_top_zrdh ON P_CGD_Top (ZRDH);
CREATE TABLE P_CGD_Main (
    id           INTEGER PRIMARY KEY,
    PO_NO        TEXT,
    BM           TEXT,
    MCXH         TEXT,
    GG           TEXT,
    DW           TEXT,
    shl          NUMERIC,
    Jshlh        NUMERIC,
    jj           NUMERIC,
    zk           NUMERIC,
    je           NUMERIC,
    Jshl         NUMERIC,
    SHL2         NUMERIC,
    HSje         NUMERIC,
    Qing_SHL     NUMERIC,
    Y_SHL        NUMERIC,
    Jiao_Shl     NUMERIC,
    Y_Ri         TEXT,  -- @date
    Yao_Ri       TEXT,  -- @date
    BZ           TEXT,
    JH_NO        TEXT,
    JH_Datetime  TEXT,  -- @moment
    SQ_NO        TEXT,
    POFalt       TEXT,
    lldNo        TEXT,
    LDNo         TEXT
);
CREATE INDEX ix_p_cgd_main_po_no ON P_CGD_Main (PO_NO);
CREATE INDEX ix_p_cgd_main_bm ON P_CGD_Main (BM);
CREATE INDEX ix_p_cgd_main_sq_no ON P_CGD_Main (SQ_NO);

-- Extra table that the plan's void and delete are handed (with a flag that
-- leaves it untouched).
CREATE TABLE CGDHuoKuan (
    id      INTEGER PRIMARY KEY,
    DanHNo  TEXT
);
CREATE INDEX ix_cgdhuokuan_danhno ON CGDHuoKuan (DanHNo);

-- Requisition lines for the requisition detail report (one row per line of a
-- requisition that is not void).
CREATE VIEW WQGDMS AS
SELECT a.Q_Ri AS Q_Ri, a.SQ_NO AS SQ_NO, a.SHCH_DanHao AS SHCH_DanHao, a.SHCH_SHL AS SHCH_SHL,
       a.QGDX AS QGDX, a.QGDX_BH AS QGDX_BH,
       b.BM AS bm, b.MCXH AS mcxh, b.GG AS gg, b.DW AS dw,
       b.sqshl AS sqshl, b.jj AS jj, b.je AS je, b.PO_SHL AS PO_SHL,
       b.BZ AS bz, b.BZ1 AS bz1, a.Top_Y_Ri AS Top_Y_Ri, b.PO_NO AS PO_NO,
       a.JBR AS JBR, a.QGBM AS QGBM, b.DJ_SHL AS DJ_SHL, b.SJSHL AS SJSHL,
       b.KU_SHL AS KU_SHL, b.sqshl_y AS sqshl_y, b.HXL AS HXL
FROM P_QGD_TOP a
JOIN P_QGD_Main b ON b.SQ_NO = a.SQ_NO
WHERE COALESCE(a.zf, 'N') <> 'Y';

-- Purchase-order lines for the purchase-order detail report (one row per line
-- of an order that is not void). Supplier and buyer names fall back to the
-- partner and employee lists when the header holds only their codes.
CREATE VIEW WCGDMS AS
SELECT a.C_Ri AS C_Ri, a.PO_NO AS PO_NO,
       COALESCE(NULLIF(a.QGDX, ''), g.mc) AS QGDX, a.QGDX_BH AS QGDX_BH,
       b.BM AS bm, b.MCXH AS mcxh, b.GG AS gg, b.DW AS dw,
       b.shl AS shl, b.jj AS jj, b.zk AS zk, b.je AS je, b.Jiao_Shl AS Jiao_Shl,
       b.Yao_Ri AS Yao_Ri, b.JH_Datetime AS JH_Datetime, b.JH_NO AS jh_NO,
       a.ZRDH AS ZRDH, COALESCE(NULLIF(a.JBR, ''), y.name) AS JBR,
       b.BZ AS bz, a.HKPONO AS HKPONO
FROM P_CGD_Top a
JOIN P_CGD_Main b ON b.PO_NO = a.PO_NO
LEFT JOIN wwl_gys_main g ON g.bm = a.QGDX_BH
LEFT JOIN wwl_yuangong y ON y.ygid = a.ygid
WHERE COALESCE(a.zf, 'N') <> 'Y';

-- The lines pointing at one source document, by goods code and source line:
-- the posting engine sums them per source document in one grouped read.
CREATE INDEX ix_wwl_xsthd_main_source ON wwl_xsthd_main (lldNo, bm, LDNo);
CREATE INDEX ix_wwl_lld_main_source ON wwl_lld_main (lldNo, bm, LDNo);
CREATE INDEX ix_wwl_jhd_main_source ON wwl_jhd_main (lldNo, bm, LDNo);
CREATE INDEX ix_wwl_thd_main_source ON wwl_thd_main (lldNo, bm, LDNo);
-- The three-tier purchase order's lines taken from an order of the chain (转入).
CREATE INDEX ix_p_cgd_main_source ON P_CGD_Main (lldNo, BM, LDNo);
-- (These four tables had an index on lldNo alone: the one above serves those
-- lookups too, and each index more is written at every line stored or changed.)
DROP INDEX IF EXISTS ix_wwl_xsthd_main_lldno;
DROP INDEX IF EXISTS ix_wwl_lld_main_lldno;
DROP INDEX IF EXISTS ix_wwl_jhd_main_lldno;
DROP INDEX IF EXISTS ix_wwl_thd_main_lldno;
-- (The first releases' indexes on the receipt, return and loan lines that
-- the covering indexes of those tables begin with.)
DROP INDEX IF EXISTS ix_wwl_jhd_main_jhbh_bm_dno;
DROP INDEX IF EXISTS ix_wwl_jhd_main_bm;
DROP INDEX IF EXISTS ix_wwl_thd_main_jhbh_bm_dno;
DROP INDEX IF EXISTS ix_wwl_thd_main_bm;
DROP INDEX IF EXISTS ix_wwl_jcd_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_jcd_main_bm;

-- Plan, inquiry and order lines are changed in place when a later document
-- takes from them (its quantity, flag, number and time): on PostgreSQL their
-- pages keep room for that, so the changed row stays on its page and no index
-- is written again. (SQLite rewrites a changed row in place without it.)
ALTER TABLE wwl_xsd_main SET (fillfactor = 50);
ALTER TABLE wwl_xsthd_main SET (fillfactor = 50);
ALTER TABLE wwl_lld_main SET (fillfactor = 50);
