-- MSTORI: shops, technique menus and retail products of three shops. The
-- installation belongs to shop 2. Rows mix every state the tax change meets:
-- already stamped with the shop's processing date, earlier dates, no date,
-- and flag 9 (never changed).
CREATE TABLE MTMISE(
  MiseID INTEGER PRIMARY KEY, MiseName TEXT, MiseKana TEXT, TelNo TEXT, Jusyo TEXT,
  SyoriDate DATETIME, DenTeseOkDate DATETIME, TaxMarutani INTEGER, TaxMaruFlg INTEGER,
  SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER);
INSERT INTO MTMISE VALUES
  (1, 'ヘアサロン 青葉台店', 'ﾍｱｻﾛﾝ ｱｵﾊﾞﾀﾞｲﾃﾝ', '045-981-0000', '横浜市青葉区青葉台1-2-3',
   '2024/09/30', '2024/09/01', 1, 2, '2024/09/30', 1),
  (2, 'ヘアサロン 桜木町店', 'ﾍｱｻﾛﾝ ｻｸﾗｷﾞﾁｮｳﾃﾝ', '045-222-0100', '横浜市中区桜木町2-4-6',
   '2024/09/30', '2024/09/02', 0, 0, '2024/08/15', 1),
  (3, 'ヘアサロン 元町店', 'ﾍｱｻﾛﾝ ﾓﾄﾏﾁﾃﾝ', '045-641-0300', '横浜市中区元町3-1-8',
   '2024/09/29', '2024/09/01', 2, 1, NULL, 1);

-- Technique menus: ShumokuID is the kind (1 カット, 2 カラー, 3 パーマ,
-- 4 トリートメント, 5 スパ, 6 セット).
CREATE TABLE MTGIJU(
  GlobalID INTEGER, MiseID INTEGER, GijutuID INTEGER, ShumokuID INTEGER,
  GijutuName TEXT, GijutuKana TEXT, Tanka INTEGER, Jikan INTEGER, TaxFlg INTEGER,
  SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER,
  PRIMARY KEY (GlobalID, MiseID, GijutuID, ShumokuID));
WITH menu(GijutuID, ShumokuID, GijutuName, GijutuKana, Tanka, Jikan) AS (VALUES
  (1, 1, 'カット', 'ｶｯﾄ', 4400, 45),
  (2, 1, 'カット＆ブロー', 'ｶｯﾄ&ﾌﾞﾛｰ', 5500, 60),
  (3, 1, '前髪カット', 'ﾏｴｶﾞﾐｶｯﾄ', 1100, 10),
  (4, 1, 'キッズカット（小学生以下）', 'ｷｯｽﾞｶｯﾄ', 2750, 30),
  (5, 1, 'メンズカット', 'ﾒﾝｽﾞｶｯﾄ', 4180, 40),
  (6, 1, 'シャンプー・ブロー', 'ｼｬﾝﾌﾟｰﾌﾞﾛｰ', 2200, 30),
  (7, 2, 'リタッチカラー', 'ﾘﾀｯﾁｶﾗｰ', 4950, 60),
  (8, 2, 'フルカラー', 'ﾌﾙｶﾗｰ', 6600, 90),
  (9, 2, 'ハイライト', 'ﾊｲﾗｲﾄ', 8800, 120),
  (10, 2, 'グレイカラー', 'ｸﾞﾚｲｶﾗｰ', 5940, 90),
  (11, 2, 'ヘナカラー', 'ﾍﾅｶﾗｰ', 7700, 120),
  (12, 2, 'ブリーチ', 'ﾌﾞﾘｰﾁ', 7150, 90),
  (13, 3, 'デジタルパーマ', 'ﾃﾞｼﾞﾀﾙﾊﾟｰﾏ', 13200, 150),
  (14, 3, 'コールドパーマ', 'ｺｰﾙﾄﾞﾊﾟｰﾏ', 8800, 120),
  (15, 3, '縮毛矯正', 'ｼｭｸﾓｳｷｮｳｾｲ', 16500, 180),
  (16, 3, 'ポイントパーマ', 'ﾎﾟｲﾝﾄﾊﾟｰﾏ', 5500, 60),
  (17, 4, 'トリートメント', 'ﾄﾘｰﾄﾒﾝﾄ', 2750, 20),
  (18, 4, 'システムトリートメント', 'ｼｽﾃﾑﾄﾘｰﾄﾒﾝﾄ', 4400, 30),
  (19, 4, '髪質改善トリートメント', 'ｶﾐｼﾂｶｲｾﾞﾝ', 8250, 60),
  (20, 5, 'ヘッドスパ（30分）', 'ﾍｯﾄﾞｽﾊﾟ30', 3300, 30),
  (21, 5, 'ヘッドスパ（60分）', 'ﾍｯﾄﾞｽﾊﾟ60', 6050, 60),
  (22, 5, '炭酸スパ', 'ﾀﾝｻﾝｽﾊﾟ', 2200, 15),
  (23, 6, 'ヘアセット', 'ﾍｱｾｯﾄ', 4950, 45),
  (24, 6, '着付け（浴衣）', 'ｷﾂｹﾕｶﾀ', 5500, 45),
  (25, 6, '着付け（振袖）', 'ｷﾂｹﾌﾘｿﾃﾞ', 16500, 90),
  (26, 6, 'まつげパーマ', 'ﾏﾂｹﾞﾊﾟｰﾏ', 4400, 45),
  (27, 1, '顔そり', 'ｶｵｿﾘ', 1650, 15),
  (28, 4, 'スカルプケア', 'ｽｶﾙﾌﾟｹｱ', 3850, 30))
INSERT INTO MTGIJU
SELECT 1, s.MiseID, m.GijutuID, m.ShumokuID, m.GijutuName, m.GijutuKana,
       m.Tanka + (s.MiseID - 1) * 110, m.Jikan,
       CASE WHEN m.GijutuID % 9 = 0 THEN 2 WHEN m.GijutuID % 4 = 0 THEN 0 ELSE 1 END,
       CASE (m.GijutuID + s.MiseID) % 5
         WHEN 0 THEN s.SyoriDate WHEN 1 THEN '2024/04/01' WHEN 2 THEN NULL
         WHEN 3 THEN '2023/10/01' ELSE '2019/10/01' END,
       CASE WHEN (m.GijutuID + s.MiseID) % 7 = 0 THEN 9
            WHEN m.GijutuID % 3 = 0 THEN 2 ELSE 1 END
FROM menu m CROSS JOIN MTMISE s;

-- Retail products: TenpanFlg 1 is hair care, 2 styling, 3 other goods.
CREATE TABLE MTTENP(
  GlobalID INTEGER, MiseID INTEGER, TenpanFlg INTEGER, TenpanID INTEGER,
  ShohinName TEXT, ShohinKana TEXT, JanCode TEXT, Tanka INTEGER, Genka INTEGER, TaxFlg INTEGER,
  SaisyuKosinDate DATETIME, SaisyuKosinFlg INTEGER,
  PRIMARY KEY (GlobalID, MiseID, TenpanFlg, TenpanID));
WITH item(TenpanFlg, TenpanID, ShohinName, ShohinKana, JanCode, Tanka, Genka) AS (VALUES
  (1, 1, 'モイストシャンプー 300ml', 'ﾓｲｽﾄｼｬﾝﾌﾟｰ300', '4901234500011', 3300, 1320),
  (1, 2, 'モイストトリートメント 250g', 'ﾓｲｽﾄﾄﾘｰﾄﾒﾝﾄ250', '4901234500028', 3520, 1408),
  (1, 3, 'スムースシャンプー 300ml', 'ｽﾑｰｽｼｬﾝﾌﾟｰ300', '4901234500035', 3080, 1232),
  (1, 4, 'スムーストリートメント 250g', 'ｽﾑｰｽﾄﾘｰﾄﾒﾝﾄ250', '4901234500042', 3300, 1320),
  (1, 5, 'スカルプシャンプー 400ml', 'ｽｶﾙﾌﾟｼｬﾝﾌﾟｰ400', '4901234500059', 4180, 1672),
  (1, 6, 'カラーケアシャンプー 280ml', 'ｶﾗｰｹｱｼｬﾝﾌﾟｰ280', '4901234500066', 3850, 1540),
  (1, 7, 'ヘアオイル 100ml', 'ﾍｱｵｲﾙ100', '4901234500073', 3960, 1584),
  (1, 8, 'ヘアミルク 120g', 'ﾍｱﾐﾙｸ120', '4901234500080', 2970, 1188),
  (1, 9, 'シャンプー詰替 1000ml', 'ｼｬﾝﾌﾟｰﾂﾒｶｴ1000', '4901234500097', 7480, 2992),
  (1, 10, 'ヘアマスク 200g', 'ﾍｱﾏｽｸ200', '4901234500103', 4620, 1848),
  (2, 1, 'スタイリングワックス ソフト', 'ﾜｯｸｽｿﾌﾄ', '4901234510010', 2200, 880),
  (2, 2, 'スタイリングワックス ハード', 'ﾜｯｸｽﾊｰﾄﾞ', '4901234510027', 2200, 880),
  (2, 3, 'ヘアスプレー', 'ﾍｱｽﾌﾟﾚｰ', '4901234510034', 1980, 792),
  (2, 4, 'カールムース', 'ｶｰﾙﾑｰｽ', '4901234510041', 2420, 968),
  (2, 5, 'ストレートミスト', 'ｽﾄﾚｰﾄﾐｽﾄ', '4901234510058', 2640, 1056),
  (2, 6, 'ヘアバーム', 'ﾍｱﾊﾞｰﾑ', '4901234510065', 3080, 1232),
  (2, 7, 'グロスジェル', 'ｸﾞﾛｽｼﾞｪﾙ', '4901234510072', 1760, 704),
  (3, 1, 'ヘアブラシ', 'ﾍｱﾌﾞﾗｼ', '4901234520019', 3300, 1650),
  (3, 2, 'ヘアゴム（5本入）', 'ﾍｱｺﾞﾑ5', '4901234520026', 550, 220),
  (3, 3, 'ヘアクリップ', 'ﾍｱｸﾘｯﾌﾟ', '4901234520033', 880, 352),
  (3, 4, 'マイクロファイバータオル', 'ﾏｲｸﾛﾌｧｲﾊﾞｰﾀｵﾙ', '4901234520040', 1650, 660),
  (3, 5, 'ギフト券 5,000円', 'ｷﾞﾌﾄｹﾝ5000', NULL, 5000, 5000),
  (3, 6, 'ヘアアイロン', 'ﾍｱｱｲﾛﾝ', '4901234520064', 13200, 7920),
  (3, 7, 'ドライヤー', 'ﾄﾞﾗｲﾔｰ', '4901234520071', 22000, 13200))
INSERT INTO MTTENP
SELECT 1, s.MiseID, i.TenpanFlg, i.TenpanID, i.ShohinName, i.ShohinKana, i.JanCode,
       i.Tanka, i.Genka,
       CASE WHEN i.ShohinName LIKE 'ギフト券%' THEN 2 WHEN i.TenpanID % 5 = 0 THEN 0 ELSE 1 END,
       CASE (i.TenpanID * 2 + i.TenpanFlg + s.MiseID) % 5
         WHEN 0 THEN s.SyoriDate WHEN 1 THEN '2024/04/01' WHEN 2 THEN NULL
         WHEN 3 THEN '2023/10/01' ELSE '2019/10/01' END,
       CASE WHEN (i.TenpanID + i.TenpanFlg + s.MiseID) % 8 = 0 THEN 9
            WHEN i.TenpanID % 4 = 0 THEN 2 ELSE 1 END
FROM item i CROSS JOIN MTMISE s;
