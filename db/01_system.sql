-- System tables: users and rights, the function list and its groups, the
-- operation log, display settings and the company row.
--
-- Conventions of every schema file:
--   * quantities, prices, amounts and rates are NUMERIC (exact decimals on
--     PostgreSQL, numbers on SQLite; a quoted number text is stored as a number);
--   * dates are ISO texts 'yyyy-mm-dd', moments 'yyyy-mm-dd HH:MM:SS';
--   * flags are one-character texts; codes and ids of the basic-data lists are
--     INTEGER, every other code or document number is TEXT;
--   * a table without a key of its own has a surrogate id INTEGER PRIMARY KEY;
--   * unique indexes are named ux_<table>_<columns>, plain ones ix_<table>_<columns>;
--   * every document header and master-list row keeps its change mark in RowVer
--     (src/platform/dataset/rowmark.h): '0' until the program first changes it.
-- Each statement ends with ';' at the end of a line; comments stand on lines of their own.

-- Users. The password starts in plain text and is replaced by a salted hash at
-- the first good login. Flat 'Y' disables the user.
CREATE TABLE wwl_user (
    bm       TEXT NOT NULL,
    name     TEXT,
    pass     TEXT,
    bumen    TEXT,
    ST_time  TEXT,  -- @date
    EN_time  TEXT,  -- @moment
    Flat     TEXT DEFAULT 'N',
    RowVer   TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_user_bm ON wwl_user (bm);

-- Rights: one row per user code and function ID, flags 'Y'/'N'.
-- DJ is shown by the maintenance console's lookup grid only.
CREATE TABLE wwl_user1 (
    bm    TEXT NOT NULL,
    F_ID  TEXT NOT NULL,
    DSP   TEXT,
    ADP   TEXT,
    EDP   TEXT,
    ZFP   TEXT,
    DLP   TEXT,
    SHP   TEXT,
    PRP   TEXT,
    JJ    TEXT,
    JE    TEXT,
    EXE   TEXT,
    WGB   TEXT DEFAULT 'N',
    DJ    TEXT,
    RowVer TEXT DEFAULT '0'
);
CREATE UNIQUE INDEX ux_wwl_user1_bm_f_id ON wwl_user1 (bm, F_ID);
CREATE INDEX ix_wwl_user1_f_id ON wwl_user1 (F_ID);

-- Login tokens: a workstation that logged in carries a token (128 random
-- bits) to its next login of the same user code; only the token's SHA-256
-- (hex) is kept, with the code, the moment it expires (UTC,
-- 'yyyy-mm-dd HH:MM:SS') and the moment it was issued (the same with its
-- milliseconds; none for a token issued before that was kept). The
-- application server alone writes the table; it keeps
-- TokensPerCode tokens per code (a new one past them pushes out the one
-- issued last before it, so the workstations that have theirs keep them)
-- and deletes expired ones.
CREATE TABLE wwl_login_token (
    hash     TEXT NOT NULL,
    bm       TEXT NOT NULL,
    expires  TEXT NOT NULL,
    issued   TEXT
);
CREATE UNIQUE INDEX ux_wwl_login_token_hash ON wwl_login_token (hash);
CREATE INDEX ix_wwl_login_token_bm ON wwl_login_token (bm, expires);
CREATE INDEX ix_wwl_login_token_expires ON wwl_login_token (expires);

-- Groups of the function tree of the users window; S_ID 'F' hides a group.
CREATE TABLE Wwl_dj_leibie (
    Y_ID    INTEGER NOT NULL,
    Y_Name  TEXT,
    S_ID    TEXT DEFAULT 'T'
);
CREATE UNIQUE INDEX ux_wwl_dj_leibie_y_id ON Wwl_dj_leibie (Y_ID);

-- Function list: every function ID that rights rows are made for.
-- DJ_Name is also the key by which the users window finds a tree node's ID,
-- so it is unique as well. S_ID 'F' hides a function in the tree.
CREATE TABLE Wwl_dj (
    Y_ID     INTEGER,
    DJ_Name  TEXT,
    F_ID     TEXT NOT NULL,
    S_ID     TEXT DEFAULT 'T'
);
CREATE UNIQUE INDEX ux_wwl_dj_f_id ON Wwl_dj (F_ID);
CREATE UNIQUE INDEX ux_wwl_dj_dj_name ON Wwl_dj (DJ_Name);
CREATE INDEX ix_wwl_dj_y_id ON Wwl_dj (Y_ID);

-- Operation log: one row per logged save, void or delete.
CREATE TABLE wwl_xtrj_log (
    id         INTEGER PRIMARY KEY,
    user_bh    TEXT,
    user_name  TEXT,
    caidan     TEXT,
    in_date    TEXT,  -- @moment
    out_date   TEXT,  -- @moment
    jl         TEXT,
    jhbh       TEXT,
    IP         TEXT,
    COMP       TEXT
);
CREATE INDEX ix_wwl_xtrj_log_in_date ON wwl_xtrj_log (in_date);
CREATE INDEX ix_wwl_xtrj_log_user_bh ON wwl_xtrj_log (user_bh);

-- Display decimals of quantities, unit prices and amounts (0 to 4); one row.
CREATE TABLE W_system (
    id     INTEGER PRIMARY KEY,
    S_SHL  INTEGER,
    S_JJ   INTEGER,
    S_JE   INTEGER,
    RowVer TEXT DEFAULT '0'
);

-- The firm's own company row, printed with every document and report.
CREATE TABLE wwl_comp (
    id        INTEGER PRIMARY KEY,
    comp      TEXT,
    lxr       TEXT,
    lxadd     TEXT,
    lxtel     TEXT,
    lxfax     TEXT,
    lx_email  TEXT,
    RowVer    TEXT DEFAULT '0'
);

-- The save token of each new document a window stored: after a save whose
-- answer was lost, the window finds here whether its document was stored
-- (token, the header table in lower case, the number, the moment of the save,
-- the user code of the save: only that user finds it).
CREATE TABLE wwl_save_token (
    token  TEXT PRIMARY KEY,
    tbl    TEXT NOT NULL,
    docno  TEXT NOT NULL,
    at     TEXT,
    usr    TEXT
);
