-- Stock documents: lending, return-in and scrap registers, outsourcing issue
-- and receipt, stocktaking with its increase and decrease adjustments, and the
-- consumables requisition, receipt and issue.
--
-- The direct-database registers keep their header in *_top keyed by jhbh and
-- their lines in *_main joined on jhbh, numbered by DNo (integer). Unlike the
-- purchase chain, the lines carry the goods' name, model text and unit as
-- saved, and the headers carry names beside their ids.

-- 借出登记 (3003, JJ)
CREATE TABLE wwl_jiechu_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    HKPONO        TEXT,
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
CREATE UNIQUE INDEX ux_wwl_jiechu_top_jhbh ON wwl_jiechu_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_jiechu_top_jhbh_zf_rq ON wwl_jiechu_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_jiechu_top_rq ON wwl_jiechu_top (rq);
CREATE INDEX ix_wwl_jiechu_top_bm_bh ON wwl_jiechu_top (bm_bh);
CREATE TABLE wwl_jiechu_main (
    id        INTEGER PRIMARY KEY,
    jhbh      TEXT,
    DNo       INTEGER,
    bm        TEXT,
    mcxh      TEXT,
    gg        TEXT,
    dw        TEXT,
    shl       NUMERIC,
    zk        NUMERIC,
    jj        NUMERIC,
    jj2       NUMERIC,
    jj3       NUMERIC,
    je        NUMERIC,
    je2       NUMERIC,
    je3       NUMERIC,
    bz        TEXT,
    jhd_name  TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_jiechu_main_jhbh_bm_shl ON wwl_jiechu_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_jiechu_main_bm_jhbh_shl ON wwl_jiechu_main (bm, jhbh, shl);

-- 还入登记 (3004, HH)
CREATE TABLE wwl_hairu_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    HKPONO        TEXT,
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
CREATE UNIQUE INDEX ux_wwl_hairu_top_jhbh ON wwl_hairu_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_hairu_top_jhbh_zf_rq ON wwl_hairu_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_hairu_top_rq ON wwl_hairu_top (rq);
CREATE INDEX ix_wwl_hairu_top_bm_bh ON wwl_hairu_top (bm_bh);
CREATE TABLE wwl_hairu_main (
    id        INTEGER PRIMARY KEY,
    jhbh      TEXT,
    DNo       INTEGER,
    bm        TEXT,
    mcxh      TEXT,
    gg        TEXT,
    dw        TEXT,
    shl       NUMERIC,
    zk        NUMERIC,
    jj        NUMERIC,
    jj2       NUMERIC,
    jj3       NUMERIC,
    je        NUMERIC,
    je2       NUMERIC,
    je3       NUMERIC,
    bz        TEXT,
    jhd_name  TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_hairu_main_jhbh_bm_shl ON wwl_hairu_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_hairu_main_bm_jhbh_shl ON wwl_hairu_main (bm, jhbh, shl);

-- 次品(废品)登记 (3005, CF); counted by no stock formula
CREATE TABLE wwl_cfd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    HKPONO        TEXT,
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
CREATE UNIQUE INDEX ux_wwl_cfd_top_jhbh ON wwl_cfd_top (jhbh);
CREATE INDEX ix_wwl_cfd_top_rq ON wwl_cfd_top (rq);
CREATE INDEX ix_wwl_cfd_top_bm_bh ON wwl_cfd_top (bm_bh);
CREATE TABLE wwl_cfd_main (
    id        INTEGER PRIMARY KEY,
    jhbh      TEXT,
    DNo       INTEGER,
    bm        TEXT,
    mcxh      TEXT,
    gg        TEXT,
    dw        TEXT,
    shl       NUMERIC,
    zk        NUMERIC,
    jj        NUMERIC,
    jj2       NUMERIC,
    jj3       NUMERIC,
    je        NUMERIC,
    je2       NUMERIC,
    je3       NUMERIC,
    bz        TEXT,
    jhd_name  TEXT
);
CREATE INDEX ix_wwl_cfd_main_jhbh ON wwl_cfd_main (jhbh);
CREATE INDEX ix_wwl_cfd_main_bm ON wwl_cfd_main (bm);

-- 委外出库单 (3009, CH): goods sent to an outside processor (gy_bh)
CREATE TABLE wwl_chuku_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    ck            TEXT,
    ckid          INTEGER,
    gy_name       TEXT,
    gy_bh         TEXT,
    cshang_dh     TEXT,
    jbr           TEXT,
    ygid          INTEGER,
    bz            TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_chuku_top_jhbh ON wwl_chuku_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_chuku_top_jhbh_zf_rq ON wwl_chuku_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_chuku_top_rq ON wwl_chuku_top (rq);
CREATE INDEX ix_wwl_chuku_top_gy_bh ON wwl_chuku_top (gy_bh);
CREATE TABLE wwl_chuku_main (
    id     INTEGER PRIMARY KEY,
    jhbh   TEXT,
    DNo    INTEGER,
    bm     TEXT,
    mcxh   TEXT,
    gg     TEXT,
    dw     TEXT,
    shl    NUMERIC,
    Jshlh  NUMERIC,
    jj     NUMERIC,
    je     NUMERIC,
    bz     TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_chuku_main_jhbh_bm_shl ON wwl_chuku_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_chuku_main_bm_jhbh_shl ON wwl_chuku_main (bm, jhbh, shl);

-- 委外入库单 (3010, RK): goods received back; Falt 'T'/'F' completion
CREATE TABLE wwl_ruku_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    yqdh          TEXT,
    ck            TEXT,
    ckid          INTEGER,
    gy_name       TEXT,
    gy_bh         TEXT,
    cshang_dh     TEXT,
    jbr           TEXT,
    ygid          INTEGER,
    bz            TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    Falt          TEXT DEFAULT 'F',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_ruku_top_jhbh ON wwl_ruku_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_ruku_top_jhbh_zf_rq ON wwl_ruku_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_ruku_top_rq ON wwl_ruku_top (rq);
CREATE INDEX ix_wwl_ruku_top_gy_bh ON wwl_ruku_top (gy_bh);
CREATE TABLE wwl_ruku_main (
    id     INTEGER PRIMARY KEY,
    jhbh   TEXT,
    DNo    INTEGER,
    bm     TEXT,
    mcxh   TEXT,
    gg     TEXT,
    dw     TEXT,
    shl    NUMERIC,
    Jshlh  NUMERIC,
    jj     NUMERIC,
    je     NUMERIC,
    bz     TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_ruku_main_jhbh_bm_shl ON wwl_ruku_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_ruku_main_bm_jhbh_shl ON wwl_ruku_main (bm, jhbh, shl);

-- 盘点作业 (3006, PD): stocktake. JSDate is the cut-off of the book quantities;
-- dzd/djd hold the numbers of the audited adjustments made from it. The lines
-- carry the book quantity kushl, the counted pdshl, their difference cyshl
-- (counted - book) and the goods' warehouse ck. The header has no ck column:
-- reports join header and lines and read ck from the lines.
CREATE TABLE wwl_pdzy_top (
    pddh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    JSDate        TEXT,  -- @date
    pdr           TEXT,
    ygid          INTEGER,
    zdr           TEXT,
    user_name_bh  TEXT,
    bz            TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    dzd           TEXT,
    djd           TEXT,
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_pdzy_top_pddh ON wwl_pdzy_top (pddh);
CREATE INDEX ix_wwl_pdzy_top_rq ON wwl_pdzy_top (rq);
CREATE TABLE wwl_pdzy_main (
    id     INTEGER PRIMARY KEY,
    pddh   TEXT,
    bm     TEXT,
    mcxh   TEXT,
    gg     TEXT,
    dw     TEXT,
    kushl  NUMERIC,
    pdshl  NUMERIC,
    cyshl  NUMERIC,
    pdr    TEXT,
    bz     TEXT,
    DNo    INTEGER,
    ck     TEXT
);
CREATE INDEX ix_wwl_pdzy_main_pddh ON wwl_pdzy_main (pddh);
CREATE INDEX ix_wwl_pdzy_main_bm ON wwl_pdzy_main (bm);

-- 调增单 (3007, DZ): surpluses of a stocktake (pddh)
CREATE TABLE wwl_dzd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    pddh          TEXT,
    pdr           TEXT,
    ygid          INTEGER,
    dzyy          TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    bz            TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_dzd_top_jhbh ON wwl_dzd_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_dzd_top_jhbh_zf_rq ON wwl_dzd_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_dzd_top_rq ON wwl_dzd_top (rq);
CREATE INDEX ix_wwl_dzd_top_pddh ON wwl_dzd_top (pddh);
CREATE TABLE wwl_dzd_main (
    id    INTEGER PRIMARY KEY,
    jhbh  TEXT,
    bm    TEXT,
    mcxh  TEXT,
    gg    TEXT,
    dw    TEXT,
    shl   NUMERIC,
    bz    TEXT,
    DNo   INTEGER,
    ck    TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_dzd_main_jhbh_bm_shl ON wwl_dzd_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_dzd_main_bm_jhbh_shl ON wwl_dzd_main (bm, jhbh, shl);

-- 调减单 (3008, DJ): shortages of a stocktake (pddh)
CREATE TABLE wwl_djd_top (
    jhbh          TEXT NOT NULL,
    rq            TEXT,  -- @date
    pddh          TEXT,
    pdr           TEXT,
    ygid          INTEGER,
    dzyy          TEXT,
    zdr           TEXT,
    user_name_bh  TEXT,
    bz            TEXT,
    JianDanRQ     TEXT,  -- @moment
    zt            TEXT DEFAULT 'N',
    zf            TEXT DEFAULT 'N',
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_djd_top_jhbh ON wwl_djd_top (jhbh);
-- The stock formulas find a line's document, its void flag and date, in this index alone.
CREATE INDEX ix_wwl_djd_top_jhbh_zf_rq ON wwl_djd_top (jhbh, zf, rq);
CREATE INDEX ix_wwl_djd_top_rq ON wwl_djd_top (rq);
CREATE INDEX ix_wwl_djd_top_pddh ON wwl_djd_top (pddh);
CREATE TABLE wwl_djd_main (
    id    INTEGER PRIMARY KEY,
    jhbh  TEXT,
    bm    TEXT,
    mcxh  TEXT,
    gg    TEXT,
    dw    TEXT,
    shl   NUMERIC,
    bz    TEXT,
    DNo   INTEGER,
    ck    TEXT
);
-- The stock formulas read the quantities of the lines from these indexes alone
-- (by document for every goods, by goods for one goods).
CREATE INDEX ix_wwl_djd_main_jhbh_bm_shl ON wwl_djd_main (jhbh, bm, shl);
CREATE INDEX ix_wwl_djd_main_bm_jhbh_shl ON wwl_djd_main (bm, jhbh, shl);

-- Consumables (application server): requisition 8020 (YY), receipt 8021 (RR),
-- issue 8022 (CC). Headers keyed by Mno; lines joined on Mno, without a line
-- number. Mbum/Mbumid hold a department or, by the document type, a partner;
-- DJType1..3 are the 'T'/'F' type boxes of receipt and issue. Mbumid is text (a
-- department id or a partner code); the other ids are integers like the lists' ids.
CREATE TABLE waYiHaoPinSQM (
    Mno        TEXT NOT NULL,
    Mdate      TEXT,   -- @date
    Mbum       TEXT,
    Mbumid     TEXT,
    Mjbr       TEXT,
    Mjbrid     INTEGER,
    Mzdr       TEXT,
    Mzdrid     TEXT,
    yqdh       TEXT,
    zt         TEXT DEFAULT 'N',
    zf         TEXT DEFAULT 'N',
    JianDanRQ  TEXT,   -- @moment
    MBZ        TEXT,
    Mshr       TEXT,
    Mshrid     INTEGER,
    RowVer     TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wayihaopinsqm_mno ON waYiHaoPinSQM (Mno);
CREATE INDEX ix_wayihaopinsqm_mdate ON waYiHaoPinSQM (Mdate);
CREATE TABLE waYiHaoPinSQD (
    id   INTEGER PRIMARY KEY,
    Mno  TEXT,
    DBM  TEXT,
    DMC  TEXT,
    DGG  TEXT,
    DDW  TEXT,
    DNU  NUMERIC,
    DJJ  NUMERIC,
    DJE  NUMERIC,
    DYT  TEXT,
    DBZ  TEXT
);
CREATE INDEX ix_wayihaopinsqd_mno ON waYiHaoPinSQD (Mno);
CREATE INDEX ix_wayihaopinsqd_dbm ON waYiHaoPinSQD (DBM);

CREATE TABLE waYiHaoPinRuKuM (
    Mno        TEXT NOT NULL,
    Mdate      TEXT,   -- @date
    Mbum       TEXT,
    Mbumid     TEXT,
    Mjbr       TEXT,
    Mjbrid     INTEGER,
    Mzdr       TEXT,
    Mzdrid     TEXT,
    yqdh       TEXT,
    zt         TEXT DEFAULT 'N',
    zf         TEXT DEFAULT 'N',
    JianDanRQ  TEXT,   -- @moment
    MBZ        TEXT,
    Mck        TEXT,
    Mckid      INTEGER,
    DJType1    TEXT,
    DJType2    TEXT,
    DJType3    TEXT,
    RowVer     TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wayihaopinrukum_mno ON waYiHaoPinRuKuM (Mno);
CREATE INDEX ix_wayihaopinrukum_mdate ON waYiHaoPinRuKuM (Mdate);
CREATE TABLE waYiHaoPinRuKuD (
    id   INTEGER PRIMARY KEY,
    Mno  TEXT,
    DBM  TEXT,
    DMC  TEXT,
    DGG  TEXT,
    DDW  TEXT,
    DNU  NUMERIC,
    DJJ  NUMERIC,
    DJE  NUMERIC,
    DYT  TEXT,
    DBZ  TEXT
);
CREATE INDEX ix_wayihaopinrukud_mno ON waYiHaoPinRuKuD (Mno);
CREATE INDEX ix_wayihaopinrukud_dbm ON waYiHaoPinRuKuD (DBM);

CREATE TABLE waYiHaoPinChuKuM (
    Mno        TEXT NOT NULL,
    Mdate      TEXT,   -- @date
    Mbum       TEXT,
    Mbumid     TEXT,
    Mjbr       TEXT,
    Mjbrid     INTEGER,
    Mzdr       TEXT,
    Mzdrid     TEXT,
    yqdh       TEXT,
    zt         TEXT DEFAULT 'N',
    zf         TEXT DEFAULT 'N',
    JianDanRQ  TEXT,   -- @moment
    MBZ        TEXT,
    Mck        TEXT,
    Mckid      INTEGER,
    DJType1    TEXT,
    DJType2    TEXT,
    DJType3    TEXT,
    RowVer     TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wayihaopinchukum_mno ON waYiHaoPinChuKuM (Mno);
CREATE INDEX ix_wayihaopinchukum_mdate ON waYiHaoPinChuKuM (Mdate);
CREATE TABLE waYiHaoPinChuKuD (
    id   INTEGER PRIMARY KEY,
    Mno  TEXT,
    DBM  TEXT,
    DMC  TEXT,
    DGG  TEXT,
    DDW  TEXT,
    DNU  NUMERIC,
    DJJ  NUMERIC,
    DJE  NUMERIC,
    DYT  TEXT,
    DBZ  TEXT
);
CREATE INDEX ix_wayihaopinchukud_mno ON waYiHaoPinChuKuD (Mno);
CREATE INDEX ix_wayihaopinchukud_dbm ON waYiHaoPinChuKuD (DBM);

-- (The stock documents' line tables of the first releases had an index on
-- jhbh alone and one on bm alone: the covering indexes above begin with
-- either, and each index more is written at every line stored or changed.)
DROP INDEX IF EXISTS ix_wwl_jiechu_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_jiechu_main_bm;
DROP INDEX IF EXISTS ix_wwl_hairu_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_hairu_main_bm;
DROP INDEX IF EXISTS ix_wwl_chuku_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_chuku_main_bm;
DROP INDEX IF EXISTS ix_wwl_ruku_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_ruku_main_bm;
DROP INDEX IF EXISTS ix_wwl_dzd_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_dzd_main_bm;
DROP INDEX IF EXISTS ix_wwl_djd_main_jhbh;
DROP INDEX IF EXISTS ix_wwl_djd_main_bm;
