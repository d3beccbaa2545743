#!/usr/bin/env bash
# The benchmarks' MTGIJU: make-mtgiju.sh FILE ROWS creates the table in the
# SQLite file FILE with ROWS rows. About twenty columns of the kinds the host
# uses: numbers, Japanese names in full and half width (varchar of the
# lengths a host table declares), dates stored as text, some nulls and empty
# texts.
set -euo pipefail
sqlite3 "$1" "
  CREATE TABLE MTGIJU(GlobalID INTEGER, MiseID INTEGER, GijutuID INTEGER, ShumokuID INTEGER,
    GijutuName VARCHAR(40), GijutuKana VARCHAR(40), Ryakusyo VARCHAR(20), Price INTEGER,
    ZeikomiPrice INTEGER, TaxFlg INTEGER, Jikan INTEGER, BunruiID INTEGER, PointRitu REAL,
    Biko VARCHAR(100), SortNo INTEGER, HyojiFlg INTEGER, TorokuDate DATETIME,
    SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER, SaisyuKosinTanto VARCHAR(20),
    PRIMARY KEY (GlobalID, MiseID, GijutuID, ShumokuID));
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $2)
  INSERT INTO MTGIJU SELECT 1, i % 40 + 1, i, i % 7,
    'カットスタイリング' || i, 'ｶｯﾄｽﾀｲﾘﾝｸﾞ', CASE WHEN i % 5 = 0 THEN NULL ELSE 'カット' END,
    (i % 90 + 10) * 100, (i % 90 + 10) * 110, i % 3, 30 + i % 60, i % 12,
    CASE WHEN i % 4 = 0 THEN NULL ELSE (i % 9 + 1) * 0.25 + 0.05 END,
    CASE WHEN i % 3 = 0 THEN '' ELSE '初回限定・指名料込み（税込）' END, i % 1000, i % 2,
    '2018/04/01', printf('2019/%02d/%02d', i % 12 + 1, i % 28 + 1), 1,
    CASE WHEN i % 7 = 0 THEN NULL ELSE '山田' END
  FROM n;"
