-- MSKYAK: customers; the main connection's own database.
CREATE TABLE database_files(file_id INTEGER, type_desc TEXT, name TEXT, physical_name TEXT,
                            size INTEGER);
INSERT INTO database_files VALUES
  (1, 'ROWS', 'MSKYAK_Data', 'C:\ZELK\DB\MSKYAK_Data.MDF', 3072),
  (2, 'LOG', 'MSKYAK_Log', 'C:\ZELK\DB\MSKYAK_Log.LDF', 1024);

CREATE TABLE MKKYAK(
  MiseID INTEGER, KyakID INTEGER, KyakName TEXT, KyakKana TEXT, TelNo TEXT,
  LastRaitenDate DATETIME, SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER,
  PRIMARY KEY (MiseID, KyakID));
INSERT INTO MKKYAK VALUES
  (1, 1, '山田 花子', 'ﾔﾏﾀﾞ ﾊﾅｺ', '045-981-0001', '2024/09/21', '2024/09/21', 1),
  (1, 2, '佐藤 美咲', 'ｻﾄｳ ﾐｻｷ', '045-981-0002', '2024/08/30', '2024/08/30', 1),
  (2, 1, '鈴木 由美', 'ｽｽﾞｷ ﾕﾐ', '045-222-0101', '2024/09/28', '2024/09/28', 1),
  (2, 2, '高橋 健太', 'ﾀｶﾊｼ ｹﾝﾀ', '045-222-0102', '2024/09/14', '2024/09/14', 2),
  (2, 3, '田中 愛', 'ﾀﾅｶ ｱｲ', NULL, NULL, '2023/12/01', 1),
  (3, 1, '伊藤 さくら', 'ｲﾄｳ ｻｸﾗ', '045-641-0301', '2024/09/29', '2024/09/29', 1);
