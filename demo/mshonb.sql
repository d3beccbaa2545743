-- MSHONB: only a headquarters server holds it (demo option --honbu).
CREATE TABLE MHSCTB(HonbuID INTEGER, HonbuName TEXT, SaisyuKosinDate DATETIME,
                    SaisyuKosinFlg INTEGER);
INSERT INTO MHSCTB VALUES (1, 'ヘアサロン 本部', '2024/09/30', 1);
