-- Rows a new installation starts with, so that its first documents can be
-- saved: a few units, the home currency, the usual tax types and the plate
-- prefixes. Written only when the program creates its database at the first
-- start; the windows of 基础资料 (and the vehicle register, its prefixes)
-- change or add to them like any other row.

INSERT INTO wwl_dw (dwid, dw) VALUES (1000, '个'), (1001, '件'), (1002, '套'), (1003, '箱'), (1004, '千克'), (1005, '米');

INSERT INTO wabibiehehuilv (bbid, bbcnname, bbenname, bbfuhao, bbrq, bbys, bbru, bbchu)
    VALUES (1000, '人民币', 'RMB', '¥', CURRENT_DATE, 1, 1, 1);

INSERT INTO waShuiBie (sbid, sbmc, sblv, sbbz) VALUES (1000, '增值税', 13, ''), (1001, '免税', 0, '');

-- The plate prefixes the vehicle register offers (车牌号前位): the provinces'
-- characters, so that the first vehicle can be entered; the register's
-- 添加车牌前位 adds others (粤B, ...).
INSERT INTO B_ChePai_Name (Name) VALUES ('京'), ('津'), ('沪'), ('渝'), ('冀'), ('豫'), ('云'), ('辽'), ('黑'), ('湘'),
    ('皖'), ('鲁'), ('新'), ('苏'), ('浙'), ('赣'), ('鄂'), ('桂'), ('甘'), ('晋'), ('蒙'), ('陕'), ('吉'), ('闽'), ('贵'),
    ('粤'), ('青'), ('藏'), ('川'), ('宁'), ('琼');
