-- Set-up of an empty PostgreSQL database.
CREATE TABLE t_schema_version (version integer NOT NULL);
CREATE TABLE t_xskq (xskqdm varchar(6) NOT NULL PRIMARY KEY, kqmc varchar(20), kq_lxdh varchar(20));
