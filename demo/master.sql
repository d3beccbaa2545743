-- master of the shop server: the catalogue the tool asks about, and the
-- logins table that makes the sandbox refuse unknown logins like SQL Server.
CREATE TABLE server_info(version TEXT);
INSERT INTO server_info VALUES ('Microsoft SQL Server 2014 (SP3) (KB4022619) - 12.0.6024.0 (X64) 
	Sep  7 2018 01:37:51 
	Copyright (c) Microsoft Corporation
	Express Edition with Advanced Services (64-bit) on Windows NT 6.3 <X64> (Build 9600: )
');

CREATE TABLE logins(name TEXT, password TEXT);
INSERT INTO logins VALUES ('sa', 'Salona#2012');
INSERT INTO logins VALUES ('KNGJ-EVE-TUFRBA', 'HVD629');

CREATE TABLE sysdatabases(name TEXT COLLATE NOCASE, dbid INTEGER, filename TEXT, crdate DATETIME);
INSERT INTO sysdatabases VALUES
  ('master', 1, 'c:\Program Files\Microsoft SQL Server\MSSQL12.SQLEXPRESS\MSSQL\DATA\master.mdf', '2003/04/08'),
  ('tempdb', 2, 'c:\Program Files\Microsoft SQL Server\MSSQL12.SQLEXPRESS\MSSQL\DATA\tempdb.mdf', '2024/09/30'),
  ('model', 3, 'c:\Program Files\Microsoft SQL Server\MSSQL12.SQLEXPRESS\MSSQL\DATA\model.mdf', '2003/04/08'),
  ('msdb', 4, 'c:\Program Files\Microsoft SQL Server\MSSQL12.SQLEXPRESS\MSSQL\DATA\MSDBData.mdf', '2012/06/28'),
  ('MSTORI', 5, 'C:\ZELK\DB\MSTORI_Data.MDF', '2013/03/18'),
  ('MSJSHO', 6, 'C:\ZELK\DB\MSJSHO_Data.MDF', '2013/03/18'),
  ('MSKYAK', 7, 'C:\ZELK\DB\MSKYAK_Data.MDF', '2013/03/18'),
  ('MSURIA', 8, 'C:\ZELK\DB\MSURIA_Data.MDF', '2013/03/18'),
  ('MSLOCL', 9, 'C:\ZELK\DB\MSLOCL_Data.MDF', '2013/03/18');
