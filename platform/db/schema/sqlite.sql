-- Set-up of an empty embedded (SQLite) database: tables, keys, identity
-- columns, defaults, views and fixed rows. The PostgreSQL script beside this
-- one holds the same logical schema; a test compares the two.
--
-- Column types:
--   VARCHAR(n)        text (codes are stored trimmed, never blank-padded)
--   INTEGER           whole numbers, including decimals without places
--   DECIMAL_INT(p,k)  an exact decimal with k places, stored as an INTEGER
--                     count of ten-thousandths (db::Decimal::raw()): 12.5 is
--                     125000; bind and read it through db::Dialect
--   DATETIME_TEXT     a date-time as text "yyyy-MM-dd hh:mm:ss" (TEXT affinity)
--   BLOB              bytes
-- Key columns are declared NOT NULL (SQLite would otherwise accept NULL keys).
-- The connection turns on PRAGMA foreign_keys, which the t_hmd cascade needs.

CREATE TABLE t_schema_version (version INTEGER NOT NULL);

-- ---------------------------------------------------------------- registers

CREATE TABLE t_xskq (
  xskqdm VARCHAR(6) NOT NULL PRIMARY KEY,
  kqmc VARCHAR(20),
  kq_lxdh VARCHAR(20)
);

CREATE TABLE t_xskq_gly (
  dm VARCHAR(2) NOT NULL PRIMARY KEY,
  mc VARCHAR(10),
  zt VARCHAR(1) DEFAULT '1',
  cw VARCHAR(1),
  ry_password VARCHAR(255)
);

CREATE TABLE t_gzdw (
  gzdwdm VARCHAR(9) NOT NULL PRIMARY KEY,
  gzdwmc VARCHAR(50),
  dwlxdm VARCHAR(1),
  lxdh VARCHAR(50),
  ms VARCHAR(1),
  kd VARCHAR(1),
  zt VARCHAR(1),
  zc VARCHAR(1),
  gzdw_password VARCHAR(255)
);

CREATE TABLE t_dwlx (
  dwlxdm VARCHAR(1) NOT NULL PRIMARY KEY,
  dwlx VARCHAR(20)
);

CREATE TABLE t_gzgw (
  gzgwdm VARCHAR(2) NOT NULL PRIMARY KEY,
  gzgwmc VARCHAR(10)
);

CREATE TABLE t_khh (
  khh_xh VARCHAR(2) NOT NULL PRIMARY KEY,
  khh_mc VARCHAR(40),
  khh_bh VARCHAR(12)
);

-- zp, sfz_z_zp and sfz_f_zp are the file names under which readers write the
-- images into the picture folder: derived from xh, '无' while the image is
-- missing.
CREATE TABLE t_gzry (
  xh INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  xm VARCHAR(16),
  xbdm VARCHAR(1),
  sfzh VARCHAR(18),
  gzdwdm VARCHAR(9),
  jtdh VARCHAR(20),
  cjks VARCHAR(1),
  kpgw1 VARCHAR(2),
  kpgw2 VARCHAR(2),
  ms VARCHAR(1),
  bz VARCHAR(50),
  khh_xh VARCHAR(2),
  khh VARCHAR(40),
  yhzh VARCHAR(19),
  zp_data BLOB,
  sfz_z BLOB,
  sfz_f BLOB,
  zp VARCHAR(50) GENERATED ALWAYS AS
    (CASE WHEN zp_data IS NULL OR length(zp_data) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '.jpg' END) VIRTUAL,
  sfz_z_zp VARCHAR(50) GENERATED ALWAYS AS
    (CASE WHEN sfz_z IS NULL OR length(sfz_z) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '_z.jpg' END) VIRTUAL,
  sfz_f_zp VARCHAR(50) GENERATED ALWAYS AS
    (CASE WHEN sfz_f IS NULL OR length(sfz_f) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '_f.jpg' END) VIRTUAL,
  ry_password VARCHAR(100)
);
CREATE INDEX ix_gzry_gzdwdm ON t_gzry (gzdwdm);

-- A person's bar goes with the person.
CREATE TABLE t_hmd (
  xh INTEGER NOT NULL PRIMARY KEY REFERENCES t_gzry (xh) ON DELETE CASCADE,
  yy VARCHAR(50),
  ks_sj DATETIME_TEXT,
  js_sj DATETIME_TEXT
);

CREATE TABLE t_dmlb (
  dmlx VARCHAR(10) NOT NULL,
  dm VARCHAR(2) NOT NULL,
  dmsm VARCHAR(20),
  PRIMARY KEY (dmlx, dm)
);

CREATE TABLE t_pjdm (
  pjdm VARCHAR(2) NOT NULL PRIMARY KEY,
  pjjg VARCHAR(10)
);

-- ---------------------------------------------------------------- exams

CREATE TABLE t_ksjh (
  ks_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,
  ksmc VARCHAR(40),
  kksj DATETIME_TEXT,
  cc INTEGER,
  sq VARCHAR(1) DEFAULT '0',
  dm VARCHAR(2),
  gd VARCHAR(1) DEFAULT '0',
  kgs VARCHAR(1) DEFAULT '0',
  ksnd VARCHAR(4) DEFAULT '0000',
  ksyf VARCHAR(2) DEFAULT '00'
);

CREATE TABLE t_kdsz (
  ks_id INTEGER NOT NULL,
  gzdwdm VARCHAR(12) NOT NULL,
  jky INTEGER DEFAULT 2,
  byjk INTEGER DEFAULT 0,
  kc1 INTEGER,
  kc2 INTEGER,
  kc3 INTEGER,
  kc4 INTEGER,
  kc5 INTEGER,
  kc6 INTEGER,
  kc7 INTEGER,
  kc8 INTEGER,
  kc9 INTEGER,
  kc10 INTEGER,
  cqfs INTEGER DEFAULT 0,
  PRIMARY KEY (ks_id, gzdwdm)
);

CREATE TABLE t_ksry_tj (
  ks_id INTEGER NOT NULL,
  xh INTEGER NOT NULL,
  gzgwdm VARCHAR(2),
  sh VARCHAR(1) DEFAULT '0',
  gzdwdm VARCHAR(12),
  fz INTEGER DEFAULT 0,
  y_e_s INTEGER DEFAULT 0,
  PRIMARY KEY (ks_id, xh)
);
CREATE INDEX ix_ksry_tj_site ON t_ksry_tj (ks_id, gzdwdm, fz);

CREATE TABLE t_jky_dp (
  ks_id INTEGER NOT NULL,
  gzdwdm VARCHAR(9) NOT NULL,
  gzdwdm2 VARCHAR(9) NOT NULL,
  rs_l INTEGER DEFAULT 0,
  rs_n INTEGER DEFAULT 0,
  PRIMARY KEY (ks_id, gzdwdm, gzdwdm2)
);

-- Session marks kc1 … kc10 stay NULL until the participation window or a
-- draw writes them.
CREATE TABLE t_ksry (
  ks_id INTEGER NOT NULL,
  xh INTEGER NOT NULL,
  gzdwdm VARCHAR(12),
  gzgwdm VARCHAR(2),
  fz INTEGER DEFAULT 0,
  y_e_s INTEGER DEFAULT 0,
  kc1 INTEGER,
  kc2 INTEGER,
  kc3 INTEGER,
  kc4 INTEGER,
  kc5 INTEGER,
  kc6 INTEGER,
  kc7 INTEGER,
  kc8 INTEGER,
  kc9 INTEGER,
  kc10 INTEGER,
  gzzt VARCHAR(1) DEFAULT '0',
  gzcc DECIMAL_INT(5,1),
  lwf INTEGER,
  kk DECIMAL_INT(10,2),
  sflwf DECIMAL_INT(12,2),
  lwfsh VARCHAR(1) DEFAULT '0',
  bz VARCHAR(20),
  pjdm VARCHAR(2),
  lzqk VARCHAR(100),
  sh VARCHAR(1) DEFAULT '0',
  PRIMARY KEY (ks_id, xh)
);
CREATE INDEX ix_ksry_site ON t_ksry (ks_id, gzdwdm, fz);
CREATE INDEX ix_ksry_xh ON t_ksry (xh);

-- ---------------------------------------------------------------- fees and tax

CREATE TABLE t_lwfbz (
  lb VARCHAR(10) NOT NULL PRIMARY KEY,
  kc1 INTEGER,
  kc2 INTEGER,
  kc3 INTEGER,
  kc4 INTEGER,
  kc5 INTEGER,
  kc6 INTEGER,
  kc7 INTEGER,
  kc8 INTEGER,
  kc9 INTEGER,
  kc10 INTEGER
);

CREATE TABLE t_sl (
  ksbh VARCHAR(1) NOT NULL PRIMARY KEY,
  ksmc VARCHAR(20),
  je DECIMAL_INT(12,4),
  msje DECIMAL_INT(12,4),
  sl DECIMAL_INT(12,4)
);

-- A new record counts as not paid and has a number in every tax item.
CREATE TABLE t_kgs (
  ksnd VARCHAR(4) NOT NULL,
  ksyf VARCHAR(2) NOT NULL,
  xh INTEGER NOT NULL,
  yflwf DECIMAL_INT(12,4),
  kk DECIMAL_INT(12,4),
  ks1 DECIMAL_INT(12,4) DEFAULT 0,
  ks2 DECIMAL_INT(12,4) DEFAULT 0,
  ks3 DECIMAL_INT(12,4) DEFAULT 0,
  sflwf DECIMAL_INT(12,4) DEFAULT 0,
  zt VARCHAR(1) DEFAULT '0',
  PRIMARY KEY (ksnd, ksyf, xh)
);

-- ---------------------------------------------------------------- updates

CREATE TABLE t_file (
  filename VARCHAR(20) NOT NULL PRIMARY KEY,
  ver DECIMAL_INT(6,3),
  filedata BLOB
);

-- ---------------------------------------------------------------- views

-- People barred today: the bar has begun (no first day: in force already)
-- and not ended (no last day: for ever), compared by day.
CREATE VIEW v_hmd AS
SELECT xh FROM t_hmd
WHERE (ks_sj IS NULL OR date(ks_sj) <= date('now', 'localtime'))
  AND (js_sj IS NULL OR date(js_sj) >= date('now', 'localtime'));

-- Invigilator groups before publication.
CREATE VIEW v_jky_fz AS
SELECT DISTINCT ks_id, gzdwdm, fz FROM t_ksry_tj WHERE fz > 0;

-- Invigilator groups of published exams (no kc1 … kc10 or y_e_s here: the
-- readers join t_ksry and name those columns without a prefix).
CREATE VIEW v_jky_kc AS
SELECT DISTINCT ks_id, gzdwdm, fz FROM t_ksry WHERE fz > 0;

-- Per exam, supplying unit (the persons' own unit) and post: audited men and
-- women, and how many of them are placed at a site. Counts are never NULL.
CREATE VIEW v_tjry_tjb AS
SELECT t.ks_id AS ks_id, g.gzdwdm AS gzdwdm, t.gzgwdm AS gzgwdm,
       SUM(CASE WHEN t.sh = '1' AND g.xbdm = '1' THEN 1 ELSE 0 END) AS rs_l,
       SUM(CASE WHEN t.sh = '1' AND g.xbdm = '2' THEN 1 ELSE 0 END) AS rs_n,
       SUM(CASE WHEN t.sh = '1' AND g.xbdm = '1' AND length(rtrim(coalesce(t.gzdwdm, ''))) >= 9
                THEN 1 ELSE 0 END) AS rs_y_l,
       SUM(CASE WHEN t.sh = '1' AND g.xbdm = '2' AND length(rtrim(coalesce(t.gzdwdm, ''))) >= 9
                THEN 1 ELSE 0 END) AS rs_y_n
FROM t_ksry_tj t JOIN t_gzry g ON g.xh = t.xh
GROUP BY t.ks_id, g.gzdwdm, t.gzgwdm;

-- ---------------------------------------------------------------- fixed rows

INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('00', '任意岗位');
INSERT INTO t_gzgw (gzgwdm, gzgwmc) VALUES ('01', '监考员');

INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('xb', '1', '男');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('xb', '2', '女');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('gzzt', '0', '正常履职');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('gzzt', '1', '请假');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('gzzt', '2', '缺勤');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('shdm', '0', '未审核');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('shdm', '1', '审核通过');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('shdm', '2', '审核未通过');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('pjdm', '01', '优秀');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('pjdm', '02', '称职');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('pjdm', '03', '基本称职');
INSERT INTO t_dmlb (dmlx, dm, dmsm) VALUES ('pjdm', '04', '不称职');

INSERT INTO t_pjdm (pjdm, pjjg) VALUES ('01', '优秀');
INSERT INTO t_pjdm (pjdm, pjjg) VALUES ('02', '称职');
INSERT INTO t_pjdm (pjdm, pjjg) VALUES ('03', '基本称职');
INSERT INTO t_pjdm (pjdm, pjjg) VALUES ('04', '不称职');

-- The fee row comes first and the meal deduction second: the labels begin
-- with the digits 1 and 2, which sort before every other character under
-- any collation, so ORDER BY lb returns them in that order on both engines.
INSERT INTO t_lwfbz (lb, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10)
  VALUES ('1劳务费', 150, 150, 150, 150, 150, 150, 150, 150, 150, 150);
INSERT INTO t_lwfbz (lb, kc1, kc2, kc3, kc4, kc5, kc6, kc7, kc8, kc9, kc10)
  VALUES ('2代扣餐费', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

-- Tax rows: (fee - tax-free amount) x rate. Rows 1 to 3 are the bands of the
-- personal income tax on labour fees (up to 800 none; up to 4000 20% of what
-- exceeds 800; above that 16% of the whole fee), row 4 the invoice tax and
-- row 5 other taxes, both 0 until the authority sets them. Amounts in
-- ten-thousandths: 8000000 is 800, 2000 is 0.2.
INSERT INTO t_sl (ksbh, ksmc, je, msje, sl) VALUES ('1', '个人所得税(一档)', 8000000, 8000000, 0);
INSERT INTO t_sl (ksbh, ksmc, je, msje, sl) VALUES ('2', '个人所得税(二档)', 40000000, 8000000, 2000);
INSERT INTO t_sl (ksbh, ksmc, je, msje, sl) VALUES ('3', '个人所得税(三档)', 0, 0, 1600);
INSERT INTO t_sl (ksbh, ksmc, je, msje, sl) VALUES ('4', '开票税费', 0, 0, 0);
INSERT INTO t_sl (ksbh, ksmc, je, msje, sl) VALUES ('5', '其他税费', 0, 0, 0);
