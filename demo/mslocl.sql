-- MSLOCL: the local site, shop 2.
CREATE TABLE MlMsno(MiseID INTEGER, MiseName TEXT, TanmatuNo INTEGER);
INSERT INTO MlMsno VALUES (2, 'ヘアサロン 桜木町店', 1);
