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

CREATE TABLE t_schema_version (version INTEGER NOT NULL);  -- version of this schema the database was set up with

-- ---------------------------------------------------------------- registers

CREATE TABLE t_xskq (
  xskqdm VARCHAR(6) NOT NULL PRIMARY KEY,  -- 单位代码: the authority's code, the 6-digit administrative-division code of its county, city or district
  kqmc VARCHAR(20),  -- 考区名称或单位名称: name of the exam area or of the authority
  kq_lxdh VARCHAR(20)  -- 联系电话: the authority's duty telephone
);

CREATE TABLE t_xskq_gly (
  dm VARCHAR(2) NOT NULL PRIMARY KEY,  -- 代码: department or user code, '00' the built-in system administrator
  mc VARCHAR(10),  -- 科室名称(或姓名): department or person, "系统管理员" for '00'
  zt VARCHAR(1) DEFAULT '1',  -- 登录系统: '1' may log in (only such users are offered at login), '0' not
  cw VARCHAR(1),  -- 核算税费: '1' has the finance right (tax accounting), '0' or empty not
  ry_password VARCHAR(255)  -- login password, enciphered (upper-case hexadecimal text)
);

CREATE TABLE t_gzdw (
  gzdwdm VARCHAR(9) NOT NULL PRIMARY KEY,  -- 学校(单位)代码: unit code, exactly 9 characters
  gzdwmc VARCHAR(50),  -- 学校(单位)名称: unit name
  dwlxdm VARCHAR(1),  -- 单位类型: unit type (t_dwlx), the first sort key of unit lists
  lxdh VARCHAR(50),  -- 值班电话: duty telephone
  ms VARCHAR(1),  -- 代扣个人所得税: '1' the income tax of the unit's staff is withheld, '0' not
  kd VARCHAR(1),  -- 设为考点: '1' the unit may be an exam site, '0' not
  zt VARCHAR(1),  -- 登录本系统: '1' the unit's account may log in, '0' not
  zc VARCHAR(1),  -- 微信注册: '1' people may register as its staff through the mini-program (no other reader here)
  gzdw_password VARCHAR(255)  -- login password of the unit's account, enciphered as t_xskq_gly.ry_password
);

CREATE TABLE t_dwlx (
  dwlxdm VARCHAR(1) NOT NULL PRIMARY KEY,  -- 代码: unit-type code, 1 character
  dwlx VARCHAR(20)  -- 单位类型: unit-type name
);

CREATE TABLE t_gzgw (
  gzgwdm VARCHAR(2) NOT NULL PRIMARY KEY,  -- 代码: post code, '01' invigilator, '00' any post (both fixed)
  gzgwmc VARCHAR(10)  -- 岗位名称: post name
);

CREATE TABLE t_khh (
  khh_xh VARCHAR(2) NOT NULL PRIMARY KEY,  -- 代码: code of a bank branch at prefecture (city) level, 2 digits
  khh_mc VARCHAR(40),  -- 地(市州)开户行: branch name
  khh_bh VARCHAR(12)  -- 开户行行号: the branch's number in the interbank clearing system
);

-- zp, sfz_z_zp and sfz_f_zp are the file names under which readers write the
-- images into the picture folder: derived from xh, '无' while the image is
-- missing.
CREATE TABLE t_gzry (
  xh INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,  -- 编号: staff number, numbered by the database
  xm VARCHAR(16),  -- 姓名: name
  xbdm VARCHAR(1),  -- 性别: gender, '1' male (男), '2' female (女) (list 'xb' of t_dmlb)
  sfzh VARCHAR(18),  -- 身份证号: ID-card number, 18 characters
  gzdwdm VARCHAR(9),  -- 工作单位: the person's own unit (t_gzdw)
  jtdh VARCHAR(20),  -- 手机号码: mobile or home telephone, the SMS recipient
  cjks VARCHAR(1),  -- 聘为考试工作人员: '1' may be employed as exam staff, '0' not (also '0' once retired)
  kpgw1 VARCHAR(2),  -- 可聘岗位1: first post the person may hold (t_gzgw), '00' any post
  kpgw2 VARCHAR(2),  -- 可聘岗位2: second post the person may hold (t_gzgw)
  ms VARCHAR(1),  -- 聘为面试考官: '1' may be an interview examiner, '0' not
  bz VARCHAR(50),  -- 备注: remark
  khh_xh VARCHAR(2),  -- 开户银行 地(市州)分行: prefecture branch of the account's bank (t_khh)
  khh VARCHAR(40),  -- 开户银行 县(市区)支行或分理处: county sub-branch or office of the account's bank
  yhzh VARCHAR(19),  -- 银行账号: bank account number, 19 digits, stored without hyphens
  zp_data BLOB,  -- 登记照: photo (JPEG bytes)
  sfz_z BLOB,  -- image of the ID card's front
  sfz_f BLOB,  -- image of the ID card's back
  zp VARCHAR(50) GENERATED ALWAYS AS  -- file name of the photo, '无' without one
    (CASE WHEN zp_data IS NULL OR length(zp_data) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '.jpg' END) VIRTUAL,
  sfz_z_zp VARCHAR(50) GENERATED ALWAYS AS  -- file name of the front image, '无' without one
    (CASE WHEN sfz_z IS NULL OR length(sfz_z) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '_z.jpg' END) VIRTUAL,
  sfz_f_zp VARCHAR(50) GENERATED ALWAYS AS  -- file name of the back image, '无' without one
    (CASE WHEN sfz_f IS NULL OR length(sfz_f) = 0 THEN '无' ELSE CAST(xh AS TEXT) || '_f.jpg' END) VIRTUAL,
  ry_password VARCHAR(100)  -- the person's own password, never read here, the password reset writes the default
);
CREATE INDEX ix_gzry_gzdwdm ON t_gzry (gzdwdm);

-- A person's bar goes with the person.
CREATE TABLE t_hmd (
  xh INTEGER NOT NULL PRIMARY KEY REFERENCES t_gzry (xh) ON DELETE CASCADE,  -- the barred person (t_gzry.xh)
  yy VARCHAR(50),  -- 被记入黑名单的原因: why the person was barred
  ks_sj DATETIME_TEXT,  -- 起始日期: first day of the bar, empty means in force already
  js_sj DATETIME_TEXT  -- 结束日期: last day of the bar (included), empty means for ever
);

CREATE TABLE t_dmlb (
  dmlx VARCHAR(10) NOT NULL,  -- list name: 'xb' gender, 'gzzt' duty state, 'shdm' audit mark, 'pjdm' evaluation
  dm VARCHAR(2) NOT NULL,  -- code within the list
  dmsm VARCHAR(20),  -- description shown in drop-down lists
  PRIMARY KEY (dmlx, dm)
);

CREATE TABLE t_pjdm (
  pjdm VARCHAR(2) NOT NULL PRIMARY KEY,  -- 履职评价: evaluation code, '01' 优秀 … '04' 不称职
  pjjg VARCHAR(10)  -- evaluation result text
);

-- ---------------------------------------------------------------- exams

CREATE TABLE t_ksjh (
  ks_id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT,  -- 编号: exam number, numbered by the database
  ksmc VARCHAR(40),  -- 考试名称: exam name
  kksj DATETIME_TEXT,  -- 开考时间: date of the first session (the date alone is used)
  cc INTEGER,  -- 最多场数: number of sessions, 1 to 10
  sq VARCHAR(1) DEFAULT '0',  -- 个人申请: '1' individuals may apply through the mini-program, '0' not
  dm VARCHAR(2),  -- 发布人: publishing department or user (t_xskq_gly.dm)
  gd VARCHAR(1) DEFAULT '0',  -- 归档: '0' current (未归档), '1' archived (归档)
  kgs VARCHAR(1) DEFAULT '0',  -- '1' the income tax of the exam's fees has been computed, '0' not
  ksnd VARCHAR(4) DEFAULT '0000',  -- year of the tax computation, '0000' while none
  ksyf VARCHAR(2) DEFAULT '00'  -- month of the tax computation, '00' while none
);

CREATE TABLE t_kdsz (
  ks_id INTEGER NOT NULL,  -- the exam (t_ksjh.ks_id)
  gzdwdm VARCHAR(12) NOT NULL,  -- 考点名称: the site, a unit whose kd is '1'
  jky INTEGER DEFAULT 2,  -- 监考员配备 人/考场: invigilators per room, 2 or 3
  byjk INTEGER DEFAULT 0,  -- reserve invigilator groups of the site, 0 or more
  kc1 INTEGER,  -- rooms of the site in session 1 (0 to 998), empty while never entered
  kc2 INTEGER,  -- rooms in session 2
  kc3 INTEGER,  -- rooms in session 3
  kc4 INTEGER,  -- rooms in session 4
  kc5 INTEGER,  -- rooms in session 5
  kc6 INTEGER,  -- rooms in session 6
  kc7 INTEGER,  -- rooms in session 7
  kc8 INTEGER,  -- rooms in session 8
  kc9 INTEGER,  -- rooms in session 9
  kc10 INTEGER,  -- rooms in session 10
  cqfs INTEGER DEFAULT 0,  -- draw method the room draw recorded: 1 first room drawn and the rest in order, 2 every room at random, 0 or empty none yet
  PRIMARY KEY (ks_id, gzdwdm)
);

CREATE TABLE t_ksry_tj (
  ks_id INTEGER NOT NULL,  -- the exam (t_ksjh.ks_id)
  xh INTEGER NOT NULL,  -- the person (t_gzry.xh)
  gzgwdm VARCHAR(2),  -- 工作岗位: post the person is proposed for, '01' invigilator
  sh VARCHAR(1) DEFAULT '0',  -- 审核: audit of the proposal, '0' not audited, '1' passed, '2' failed (list 'shdm')
  gzdwdm VARCHAR(12),  -- 考点名称: site the person is allocated to, empty (or under 9 characters) until allocated
  fz INTEGER DEFAULT 0,  -- 组别: invigilator group within the site, 0 none
  y_e_s INTEGER DEFAULT 0,  -- position in the group: 1, 2, 3 (shown as 甲, 乙, 丙), 0 none
  PRIMARY KEY (ks_id, xh)
);
CREATE INDEX ix_ksry_tj_site ON t_ksry_tj (ks_id, gzdwdm, fz);

CREATE TABLE t_jky_dp (
  ks_id INTEGER NOT NULL,  -- the exam (t_ksjh.ks_id)
  gzdwdm VARCHAR(9) NOT NULL,  -- 考点名称: the site
  gzdwdm2 VARCHAR(9) NOT NULL,  -- 工作单位: the supplying unit
  rs_l INTEGER DEFAULT 0,  -- 男: men the unit supplies to the site
  rs_n INTEGER DEFAULT 0,  -- 女: women the unit supplies to the site
  PRIMARY KEY (ks_id, gzdwdm, gzdwdm2)
);

-- Session marks kc1 … kc10 stay NULL until the participation window or a
-- draw writes them.
CREATE TABLE t_ksry (
  ks_id INTEGER NOT NULL,  -- the exam (t_ksjh.ks_id)
  xh INTEGER NOT NULL,  -- the person (t_gzry.xh)
  gzdwdm VARCHAR(12),  -- 考点名称: site where the person serves
  gzgwdm VARCHAR(2),  -- 工作岗位: post, '01' invigilator
  fz INTEGER DEFAULT 0,  -- 组别: invigilator group within the site, 0 for other posts
  y_e_s INTEGER DEFAULT 0,  -- position in the group, 1 to 3 (甲, 乙, 丙), 0 for other posts
  kc1 INTEGER,  -- session mark of session 1: NULL never set (its box reads ticked), -1 does not take part, 999 takes part with no room yet, 0 took part in the draw without a room, 1 up the room
  kc2 INTEGER,  -- session mark of session 2
  kc3 INTEGER,  -- session mark of session 3
  kc4 INTEGER,  -- session mark of session 4
  kc5 INTEGER,  -- session mark of session 5
  kc6 INTEGER,  -- session mark of session 6
  kc7 INTEGER,  -- session mark of session 7
  kc8 INTEGER,  -- session mark of session 8
  kc9 INTEGER,  -- session mark of session 9
  kc10 INTEGER,  -- session mark of session 10
  gzzt VARCHAR(1) DEFAULT '0',  -- 工作状态: duty state, '0' 正常履职, '1' 请假, '2' 缺勤 (list 'gzzt')
  gzcc DECIMAL_INT(5,1),  -- 场数: sessions worked, one decimal place
  lwf INTEGER,  -- 应发: labour fee payable, whole yuan
  kk DECIMAL_INT(10,2),  -- 扣餐费(元): deduction for meals
  sflwf DECIMAL_INT(12,2),  -- 实发: net fee
  lwfsh VARCHAR(1) DEFAULT '0',  -- 审核情况: fee state, '0' entered, '1' submitted by the site, '2' audited, '3' paid
  bz VARCHAR(20),  -- 备注: fee remark
  pjdm VARCHAR(2),  -- 履职评价: evaluation code (t_pjdm)
  lzqk VARCHAR(100),  -- 履职情况: record of the person's performance
  sh VARCHAR(1) DEFAULT '0',  -- 审核: audit of the evaluation, '0' not audited, '1' passed, '2' failed (list 'shdm')
  PRIMARY KEY (ks_id, xh)
);
CREATE INDEX ix_ksry_site ON t_ksry (ks_id, gzdwdm, fz);
CREATE INDEX ix_ksry_xh ON t_ksry (xh);

-- ---------------------------------------------------------------- fees and tax

CREATE TABLE t_lwfbz (
  lb VARCHAR(10) NOT NULL PRIMARY KEY,  -- 类别: row label, '1劳务费' the fee per session, '2代扣餐费' the meal deduction
  kc1 INTEGER,  -- amount in whole yuan for session 1
  kc2 INTEGER,  -- session 2
  kc3 INTEGER,  -- session 3
  kc4 INTEGER,  -- session 4
  kc5 INTEGER,  -- session 5
  kc6 INTEGER,  -- session 6
  kc7 INTEGER,  -- session 7
  kc8 INTEGER,  -- session 8
  kc9 INTEGER,  -- session 9
  kc10 INTEGER  -- session 10
);

CREATE TABLE t_sl (
  ksbh VARCHAR(1) NOT NULL PRIMARY KEY,  -- row number '1' to '5': three income-tax bands, the invoice tax, other taxes
  ksmc VARCHAR(20),  -- name of the tax or fee
  je DECIMAL_INT(12,4),  -- 劳务费(≤元): labour-fee amount up to which the row applies, yuan
  msje DECIMAL_INT(12,4),  -- tax-free amount, yuan
  sl DECIMAL_INT(12,4)  -- 税率: rate, shown as a percentage
);

-- A new record counts as not paid and has a number in every tax item.
CREATE TABLE t_kgs (
  ksnd VARCHAR(4) NOT NULL,  -- tax year
  ksyf VARCHAR(2) NOT NULL,  -- tax month
  xh INTEGER NOT NULL,  -- the person (t_gzry.xh)
  yflwf DECIMAL_INT(12,4),  -- 劳务费: gross labour fee of the month
  kk DECIMAL_INT(12,4),  -- 扣餐费: meal deduction
  ks1 DECIMAL_INT(12,4) DEFAULT 0,  -- 开票: taxes of the invoice
  ks2 DECIMAL_INT(12,4) DEFAULT 0,  -- 个税: personal income tax
  ks3 DECIMAL_INT(12,4) DEFAULT 0,  -- 其他: other taxes and fees
  sflwf DECIMAL_INT(12,4) DEFAULT 0,  -- 实发: net fee paid out
  zt VARCHAR(1) DEFAULT '0',  -- '1' paid, '0' or empty not paid
  PRIMARY KEY (ksnd, ksyf, xh)
);

-- ---------------------------------------------------------------- updates

CREATE TABLE t_file (
  filename VARCHAR(20) NOT NULL PRIMARY KEY,  -- file name of the program file
  ver DECIMAL_INT(6,3),  -- version number of the package
  filedata BLOB  -- the file's content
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
