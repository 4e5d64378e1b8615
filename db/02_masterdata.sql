-- Master data: goods and categories, partners, the company's nine basic-data
-- lists. Engineering goods are rows of wwl_main with HPZTai 'N' until audited.
-- Warehouses and categories are referred to by name (wwl_main.ck, .leibie,
-- wwl_leibie.ck); those name columns compare without regard to letter case.

-- Goods. bm is the goods code ("HP" + yymm + sequence, or issued by the server).
CREATE TABLE wwl_main (
    bm            TEXT NOT NULL,
    bm2           TEXT,
    mcxh          TEXT,
    gg            TEXT,
    dw            TEXT,
    CDW           TEXT,
    Hdw           NUMERIC,
    startnu       NUMERIC,
    InPrice       NUMERIC,
    OutPrice      NUMERIC,
    Price         NUMERIC,
    DepotUp       NUMERIC,
    DepotDown     NUMERIC,
    leibie        TEXT COLLATE NOCASE,
    leibID        INTEGER,
    ck            TEXT COLLATE NOCASE,
    lb            TEXT,
    hpsx          TEXT,
    tidai         TEXT,
    shchgsh       TEXT,
    sbid          INTEGER,
    sbmc          TEXT,
    sblv          NUMERIC,
    bz            TEXT,  -- @memo
    user_name_bh  TEXT,
    dtime         TEXT,  -- @moment
    EditTime      TEXT,  -- @moment
    HPZTai        TEXT DEFAULT 'N',
    HPShenHeTime  TEXT,  -- @moment
    HPShenHeRen   TEXT,
    syjc          NUMERIC,
    qmjc          NUMERIC,
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_main_bm ON wwl_main (bm);
CREATE INDEX ix_wwl_main_bm2 ON wwl_main (bm2);
CREATE INDEX ix_wwl_main_leibie ON wwl_main (leibie);
CREATE INDEX ix_wwl_main_ck ON wwl_main (ck);

-- Goods categories. ck is the warehouse the category belongs to (may be empty).
CREATE TABLE wwl_leibie (
    leibid  INTEGER NOT NULL,
    leibie  TEXT COLLATE NOCASE,
    ck      TEXT COLLATE NOCASE,
    RowVer  TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_leibie_leibid ON wwl_leibie (leibid);
CREATE INDEX ix_wwl_leibie_leibie ON wwl_leibie (leibie);
CREATE INDEX ix_wwl_leibie_ck ON wwl_leibie (ck);

-- Label of the root node of the goods trees (first row only).
CREATE TABLE Wwl_huocang (
    id     INTEGER PRIMARY KEY,
    name1  TEXT
);

-- Customers and suppliers ("GG" + yymm + sequence); mc is unique among partners.
CREATE TABLE wwl_gys_main (
    bm            TEXT NOT NULL,
    mc            TEXT COLLATE NOCASE,
    lb            TEXT,
    lx            TEXT,
    dh1           TEXT,
    dh2           TEXT,
    fax1          TEXT,
    fax2          TEXT,
    yd            TEXT,
    adde          TEXT,
    quhao         TEXT,
    URL           TEXT,
    Email         TEXT,
    datet         TEXT,  -- @date
    user_name     TEXT,
    user_name_bh  TEXT,
    fkid          INTEGER,
    fkbz          TEXT,
    shid          INTEGER,
    shbz          TEXT,
    sbid          INTEGER,
    sbmc          TEXT,
    sblv          NUMERIC,
    Fren          TEXT,
    bz1           TEXT,  -- @memo
    D1            TEXT,
    D2            TEXT,
    bz            TEXT,  -- @memo
    RowVer        TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_gys_main_bm ON wwl_gys_main (bm);
CREATE UNIQUE INDEX ux_wwl_gys_main_mc ON wwl_gys_main (mc);

-- The nine basic-data lists. Ids are integers from 1000 upward (max + 1).
-- Names that the lists keep unique on add and edit have a unique index; the
-- payment-term, shipping, currency and tax names are checked on add only.

-- Payment terms.
CREATE TABLE wahuokuanfk (
    fkid    INTEGER NOT NULL,
    fkname  TEXT COLLATE NOCASE,
    fkday   TEXT,
    fktshu  NUMERIC,
    fkbz    TEXT,
    RowVer  TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wahuokuanfk_fkid ON wahuokuanfk (fkid);

-- Shipping methods.
CREATE TABLE wasonghuo (
    shid  INTEGER NOT NULL,
    shbz  TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wasonghuo_shid ON wasonghuo (shid);

-- Cash and bank accounts.
CREATE TABLE WwlZhangHao (
    YID      INTEGER NOT NULL,
    YinName  TEXT,
    ZhHao    TEXT,
    JbrName  TEXT,
    Tel      TEXT,
    MTel     TEXT,
    Ybz      TEXT,
    RowVer   TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwlzhanghao_yid ON WwlZhangHao (YID);

-- Employees; documents store ygid as their handler.
CREATE TABLE wwl_yuangong (
    ygid  INTEGER NOT NULL,
    name  TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_yuangong_ygid ON wwl_yuangong (ygid);
CREATE UNIQUE INDEX ux_wwl_yuangong_name ON wwl_yuangong (name);

-- Departments (bm is the department name).
CREATE TABLE wwl_bm (
    bmid  INTEGER NOT NULL,
    bm    TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_bm_bmid ON wwl_bm (bmid);
CREATE UNIQUE INDEX ux_wwl_bm_bm ON wwl_bm (bm);

-- Units of measure.
CREATE TABLE wwl_dw (
    dwid  INTEGER NOT NULL,
    dw    TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_dw_dwid ON wwl_dw (dwid);
CREATE UNIQUE INDEX ux_wwl_dw_dw ON wwl_dw (dw);

-- Warehouses; categories and goods refer to them by name.
CREATE TABLE wwl_ck (
    ckid  INTEGER NOT NULL,
    ck    TEXT COLLATE NOCASE,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_ck_ckid ON wwl_ck (ckid);
CREATE UNIQUE INDEX ux_wwl_ck_ck ON wwl_ck (ck);

-- Currencies and exchange rates (bbru is the rate documents use).
CREATE TABLE wabibiehehuilv (
    bbid      INTEGER NOT NULL,
    bbcnname  TEXT COLLATE NOCASE,
    bbenname  TEXT,
    bbfuhao   TEXT,
    bbrq      TEXT,    -- @moment
    bbys      NUMERIC,
    bbru      NUMERIC,
    bbchu     NUMERIC,
    RowVer    TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wabibiehehuilv_bbid ON wabibiehehuilv (bbid);

-- Tax types (sblv is the rate in percent).
CREATE TABLE waShuiBie (
    sbid  INTEGER NOT NULL,
    sbmc  TEXT COLLATE NOCASE,
    sblv  NUMERIC,
    sbbz  TEXT,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_washuibie_sbid ON waShuiBie (sbid);
