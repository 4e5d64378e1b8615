-- Rows a new installation starts with, so that its first documents can be
-- saved: a few units, the home currency and the usual tax types. Written only
-- when the program creates its database at the first start; the windows of
-- 基础资料 change or remove them like any other row.

INSERT INTO wwl_dw (dwid, dw) VALUES (1000, '个'), (1001, '件'), (1002, '套'), (1003, '箱'), (1004, '千克'), (1005, '米');

INSERT INTO wabibiehehuilv (bbid, bbcnname, bbenname, bbfuhao, bbrq, bbys, bbru, bbchu)
    VALUES (1000, '人民币', 'RMB', '¥', CURRENT_DATE, 1, 1, 1);

INSERT INTO waShuiBie (sbid, sbmc, sblv, sbbz) VALUES (1000, '增值税', 13, ''), (1001, '免税', 0, '');
