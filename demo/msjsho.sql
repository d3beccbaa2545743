-- MSJSHO: staff.
CREATE TABLE MJSTAF(
  MiseID INTEGER, StaffID INTEGER, StaffName TEXT, StaffKana TEXT,
  SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER, PRIMARY KEY (MiseID, StaffID));
INSERT INTO MJSTAF VALUES
  (1, 1, '青木 理恵', 'ｱｵｷ ﾘｴ', '2023/04/01', 1),
  (1, 2, '石井 翔', 'ｲｼｲ ｼｮｳ', '2023/04/01', 1),
  (2, 1, '上田 真理', 'ｳｴﾀﾞ ﾏﾘ', '2024/04/01', 1),
  (2, 2, '小川 大輔', 'ｵｶﾞﾜ ﾀﾞｲｽｹ', '2024/04/01', 2),
  (3, 1, '加藤 由香', 'ｶﾄｳ ﾕｶ', '2022/10/01', 1);
