"""The TDS test server through pytds (Debian's python3-tds), a client
written by nobody here, at TDS 7.2, 7.3 and 7.4, each without TLS, with TLS
for the login only and with TLS for the whole connection."""
import datetime
import decimal
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import pytds

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_test import ServerCase  # noqa: E402

VERSIONS = {"7.2": pytds.tds_base.TDS72, "7.3": pytds.tds_base.TDS73, "7.4": pytds.tds_base.TDS74}
CERTIFICATE = None  # a PEM file with the server's key and certificate, which pytds trusts


def setUpModule():
    global CERTIFICATE
    folder = tempfile.mkdtemp(prefix="zenowa-pytds-")
    CERTIFICATE = os.path.join(folder, "server.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-keyout", CERTIFICATE, "-out", CERTIFICATE + ".crt"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(CERTIFICATE, "a") as pem, open(CERTIFICATE + ".crt") as crt:
        pem.write(crt.read())


def tearDownModule():
    shutil.rmtree(os.path.dirname(CERTIFICATE))


class Pytds(ServerCase):
    faults = ["deadlock:match=SET TaxFlg = 4"]

    def setUp(self):
        self.extra = ["--certificate", CERTIFICATE]
        super().setUp()

    def pytds(self, version, encryption, autocommit=False):
        tls = {} if encryption == "none" else {"cafile": CERTIFICATE + ".crt",
                                                "validate_host": False,
                                                "enc_login_only": encryption == "login"}
        return pytds.connect("127.0.0.1", "MSKYAK", "KNGJ-EVE-TUFRBA", "HVD629", port=self.port,
                             tds_version=VERSIONS[version], autocommit=autocommit, **tls)

    def query(self, con, sql, params=None):
        with con.cursor() as cur:
            cur.execute(sql, params)
            return cur.fetchall() if cur.description else cur.rowcount

    def flag(self, row):
        return self.rows_of("mstori", "SELECT TaxFlg FROM MTGIJU WHERE ID = %d" % row)[0][0]

    def test_each_version_and_encryption(self):
        for version in VERSIONS:
            for encryption in ("none", "login", "full"):
                with self.subTest(version=version, encryption=encryption):
                    # One connection at a time: an open transaction that read a
                    # file keeps the others from writing to it.
                    for check, autocommit in ((self.check_queries, False),
                                              (self.check_transactions, False),
                                              (self.check_errors, True)):
                        with self.pytds(version, encryption, autocommit) as con:
                            check(con)

    def check_queries(self, con):
        # pytds begins a transaction (transaction manager) right after the login.
        spid, precision, count = self.query(con, "SELECT @@SPID, @@MAX_PRECISION, @@TRANCOUNT")[0]
        self.assertEqual((precision, count), (38, 1))
        self.assertGreater(spid, 50)
        D = decimal.Decimal
        self.assertEqual(self.query(con, "SELECT * FROM MSTORI.dbo.T")[:2], [
            (7, -3, 200, True, 5000000000, D("4400"), D("12.35"), 0.3,
             datetime.datetime(2024, 9, 30), "カット", "a\tb\r\n", "ｶｯﾄ", "x", "y"),
            (None,) * 14])
        # Parameters go through sp_executesql, bound by name.
        cases = [("SELECT Name FROM MSTORI.dbo.MTGIJU WHERE ID = %s AND TaxFlg = %s", (3, 0),
                  [("メニュー3",)]),
                 ("SELECT ID FROM MSTORI.dbo.MTGIJU WHERE Name = %s", ("メニュー5",), [(5,)]),
                 ("SELECT i FROM MSTORI.dbo.T WHERE m = %s AND f < %s", (D("4400"), 0.5), [(7,)]),
                 ("SELECT count(*) FROM MSTORI.dbo.MTGIJU WHERE ID <= %(n)s AND TaxFlg = %(f)s",
                  {"n": 30, "f": 1}, [(10,)])]
        for sql, params, expected in cases:
            self.assertEqual(self.query(con, sql, params), expected, sql)

    def check_transactions(self, con):
        """Commit and roll back, with and without the next transaction: the
        descriptor pytds keeps follows the ENVCHANGEs 8, 9 and 10."""
        session = con._conn.main_session  # what commit(cont=False) needs
        update = "UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = %d WHERE ID = %d"
        self.query(con, update % (9, 1))
        first = con._conn.tds72_transaction
        con.commit()  # and the next one begins (ENVCHANGE 9, then 8)
        self.assertEqual(self.flag(1), 9)
        self.assertNotIn(con._conn.tds72_transaction, (0, first))
        self.query(con, update % (7, 1))
        con.rollback()
        self.assertEqual(self.flag(1), 9)
        self.assertEqual(self.query(con, "SELECT @@TRANCOUNT"), [(1,)])
        self.query(con, update % (1, 1))
        session.commit(cont=False)
        self.assertEqual((self.flag(1), con._conn.tds72_transaction), (1, 0))
        session.begin_tran()
        self.assertNotEqual(con._conn.tds72_transaction, 0)
        self.query(con, update % (7, 2))
        session.rollback(cont=False)
        self.assertEqual((self.flag(2), con._conn.tds72_transaction), (2, 0))
        # A deadlock, and an error under XACT_ABORT, end the transaction:
        # pytds learns it from ENVCHANGE 10.
        doomers = [("UPDATE MSTORI.dbo.MTGIJU SET TaxFlg = 4 WHERE ID = 3", 1205),
                   ("SET XACT_ABORT ON; INSERT INTO MSKYAK.dbo.MKKYAK VALUES (1, 'x')", 2627)]
        for sql, number in doomers:
            session.begin_tran()
            self.query(con, update % (7, 2))
            with self.assertRaises(pytds.DatabaseError) as raised:
                self.query(con, sql)
            self.assertEqual(raised.exception.number, number)
            self.assertEqual((self.flag(2), con._conn.tds72_transaction), (2, 0))

    def check_errors(self, con):
        cases = [("SELECT * FROM MSTORI.dbo.Missing", 208), ("SELECT Missing FROM MSTORI.dbo.T", 207),
                 ("SELEKT 1", 102), ("SELECT @x", 137), ("SELECT @@NOSUCH", 137),
                 ("INSERT INTO MSKYAK.dbo.MKKYAK VALUES (1, 'x')", 2627)]
        for sql, number in cases:
            with self.assertRaises(pytds.DatabaseError) as raised:
                self.query(con, sql)
            self.assertEqual(raised.exception.number, number, sql)
        with self.assertRaises(pytds.DatabaseError) as raised, con.cursor() as cur:
            cur.callproc("sp_zenowa_missing", (1,))
        self.assertEqual(raised.exception.number, 2812)


if __name__ == "__main__":
    unittest.main()
