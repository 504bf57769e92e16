-- Set-up of an empty embedded database.
CREATE TABLE t_schema_version (version INTEGER NOT NULL);
CREATE TABLE t_xskq (xskqdm VARCHAR(6) NOT NULL PRIMARY KEY, kqmc VARCHAR(20), kq_lxdh VARCHAR(20));
