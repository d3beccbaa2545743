"""One client's session: its SQLite files, its transaction as SQL Server
keeps it, its cursors, and the answers to its batches and RPC calls."""
import os
import re
import sqlite3
from itertools import chain, islice

import columns
import wire
from adapt import adapt


class SqlError(Exception):
    def __init__(self, number, text, severity=16):
        super().__init__(text)
        self.number, self.text, self.severity = number, text, severity


def sqlite_error(e):
    text = str(e)
    m = re.match(r"no such table: (.*)", text)
    if m:
        return SqlError(208, "Invalid object name '%s'." % m.group(1))
    m = re.match(r"no such column: (.*)", text)
    if m:
        return SqlError(207, "Invalid column name '%s'." % m.group(1))
    if isinstance(e, sqlite3.IntegrityError):
        return SqlError(2627, text, 14)
    return SqlError(50000, text)


# The transaction statements of T-SQL, taken apart here; anything else is
# one SQLite statement up to the end of the batch.
_STATEMENT = re.compile(r"""[\s;]*(?:
    (?P<cond>IF\s+@@TRANCOUNT\s*>\s*0\b)
  | (?P<begin>BEGIN\s+TRAN(?:SACTION)?\b)
  | (?P<commit>COMMIT\b(?:\s+(?:TRANSACTION|TRAN|WORK)\b)?)
  | (?P<rollback>ROLLBACK\b(?:\s+(?:TRANSACTION|TRAN|WORK)\b)?)
  | SET\s+IMPLICIT_TRANSACTIONS\s+(?P<implicit>ON|OFF)\b
  | (?P<option>SET\s+\w+\s+[-\w]+\b)
  | (?P<sql>\S)
)""", re.I | re.X)

_FMTONLY_OFF = re.compile(r"[\s;]+(SET\s+FMTONLY\s+OFF)\s*;?$", re.I)

DEADLOCK = ("Transaction (Process ID %d) was deadlocked on lock resources with another process "
            "and has been chosen as the deadlock victim. Rerun the transaction.")


def parse_batch(text):
    """[(kind, conditional, text)] of a batch."""
    out, at, cond = [], 0, False
    while True:
        m = _STATEMENT.match(text, at)
        if not m:
            return out
        kind = m.lastgroup
        if kind == "cond":
            cond = True
            at = m.end()
            continue
        if kind == "sql":
            body = text[m.start("sql"):].rstrip().rstrip(";").rstrip()
            # FreeTDS's bcp asks for a query's columns with "SET FMTONLY ON
            # <query> SET FMTONLY OFF" in one batch.
            tail = _FMTONLY_OFF.search(body)
            if tail:
                out.append(("sql", cond, body[:tail.start()].rstrip().rstrip(";").rstrip()))
                out.append(("option", False, tail.group(1)))
            else:
                out.append(("sql", cond, body))
            return out
        out.append((kind, cond, m.group(kind)))
        cond = False
        at = m.end()


class Cursor:
    def __init__(self, rows, encoders, count, sql):
        self.rows, self.encoders, self.count, self.position = rows, encoders, count, 0
        self.sql = sql


class Session:
    def __init__(self, folder, login, spid):
        self.spid = spid
        self.own = (login.database or "master").lower()
        self.files = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".sqlite"):
                self.files[name[:-7].lower()] = os.path.join(folder, name)
        if self.own not in self.files:
            raise SqlError(4060, 'Cannot open database "%s" requested by the login. '
                           "The login failed." % login.database, 11)
        self.db = self._open()
        self.meta = None  # a second connection for the types of result columns
        self.types = {}
        self.trancount = 0
        self.implicit = False
        self.fmtonly = False  # results describe their columns only
        self.cursors = {}
        self.next_cursor = 180150000
        self.prepared = {}
        self.next_prepared = 1
        if not self._login_ok(login):
            self.db.close()
            raise SqlError(18456, "Login failed for user '%s'." % login.user, 14)

    def _open(self):
        db = sqlite3.connect("file:%s?mode=rw" % self.files[self.own], uri=True,
                             isolation_level=None, check_same_thread=False, timeout=10)
        for name, path in self.files.items():
            if name != self.own:
                db.execute("ATTACH DATABASE ? AS \"%s\"" % name, (path,))
        return db

    def _login_ok(self, login):
        master = "main" if self.own == "master" else "master"
        if "master" not in self.files:
            return True
        has = self.db.execute("SELECT count(*) FROM %s.sqlite_master WHERE type = 'table' "
                              "AND name = 'logins'" % master).fetchone()[0]
        return not has or self.db.execute(
            "SELECT count(*) FROM %s.logins WHERE name = ? AND password = ?" % master,
            (login.user, login.password)).fetchone()[0] > 0

    def close(self):
        # A connection that ends inside a transaction gives it up.
        if self.trancount:
            self.rollback()
        self.db.close()
        if self.meta:
            self.meta.close()

    def rollback(self):
        self.trancount = 0
        if self.db.in_transaction:
            self.db.execute("ROLLBACK")

    # ---- statements ------------------------------------------------------

    def transaction_statement(self, kind, option):
        if kind == "begin":
            if self.trancount == 0:
                self.db.execute("BEGIN")
            self.trancount += 1
        elif kind == "commit":
            if self.trancount == 0:
                raise SqlError(3902, "The COMMIT TRANSACTION request has no corresponding "
                               "BEGIN TRANSACTION.")
            self.trancount -= 1
            if self.trancount == 0:
                try:
                    self.db.execute("COMMIT")
                except sqlite3.Error as e:
                    self.rollback()
                    raise sqlite_error(e)
        elif kind == "rollback":
            if self.trancount == 0:
                raise SqlError(3903, "The ROLLBACK TRANSACTION request has no corresponding "
                               "BEGIN TRANSACTION.")
            self.rollback()
        elif kind == "implicit":
            self.implicit = option.upper() == "ON"
        elif kind == "option":
            m = re.match(r"SET\s+FMTONLY\s+(ON|OFF)$", option, re.I)
            if m:
                self.fmtonly = m.group(1).upper() == "ON"

    def execute(self, text):
        """A sqlite cursor of one statement, run."""
        sql = re.sub(r"@@TRANCOUNT\b", str(self.trancount), adapt(text, self.own), flags=re.I)
        if self.implicit and self.trancount == 0:
            self.transaction_statement("begin", None)
        try:
            cur = self.db.cursor()
            cur.execute(sql)
            return cur, sql
        except sqlite3.Error as e:
            raise sqlite_error(e)

    def result_columns(self, cur, sql, first):
        """COLMETADATA entries and value encoders of a result."""
        types = self._decltypes(sql, len(cur.description))
        entries, encoders = [], []
        for i, d in enumerate(cur.description):
            entry, encode = columns.column(d[0], types[i], first[i] if first else None)
            entries.append(entry)
            encoders.append(encode)
        return entries, encoders

    def _decltypes(self, sql, count):
        if sql in self.types:
            return self.types[sql]
        types = [None] * count
        if re.match(r"\s*(SELECT|WITH|VALUES)\b", sql, re.I):
            # A view's columns carry the declared types of the columns they
            # show, which the sqlite3 module does not expose for a query.
            if self.meta is None:
                self.meta = self._open()
            try:
                self.meta.execute("CREATE TEMP VIEW zenowa_types AS " + sql)
                found = [r[2] for r in self.meta.execute("PRAGMA temp.table_info(zenowa_types)")]
                if len(found) == count:
                    types = found
            except sqlite3.Error:
                pass  # e.g. a table created in the open transaction: types from the values
            finally:
                self.meta.execute("DROP VIEW IF EXISTS temp.zenowa_types")
        if len(self.types) > 256:
            self.types.clear()
        self.types[sql] = types
        return types

    # ---- requests --------------------------------------------------------

    def batch(self, text, out, faults):
        """Answers a SQL batch; returns the number of rows sent."""
        number = faults.error_for(text)
        if number:
            # The whole batch fails before it runs: a transaction it would
            # have ended (a COMMIT or ROLLBACK that fails) stays open.
            self.error(out, SqlError(number, "Error %d raised by the test server for this batch."
                                     % number))
            out.put(wire.done(status=wire.DONE_ERROR))
            return 0
        statements = parse_batch(text)
        rows = 0
        for i, (kind, cond, body) in enumerate(statements):
            more = wire.DONE_MORE if i + 1 < len(statements) else 0
            if cond and self.trancount == 0:
                out.put(wire.done(status=more))
                continue
            try:
                if kind == "sql":
                    rows += self.statement(body, more, out, faults)
                else:
                    self.transaction_statement(kind, body)
                    out.put(wire.done(status=more))
            except SqlError as e:
                self.error(out, e)
                out.put(wire.done(status=wire.DONE_ERROR))
                return rows
            if out.cancelled:
                return rows
        if not statements:
            out.put(wire.done())
        return rows

    def error(self, out, e):
        out.put(wire.message(e.number, e.text, e.severity))

    def statement(self, text, more, out, faults, token=wire.DONE):
        number = faults.error_for(text)
        if number:
            raise SqlError(number, "Error %d raised by the test server for this statement." % number)
        cur, sql = self.execute(text)
        if cur.description is None:
            count = max(cur.rowcount, 0)
            if faults.error_after_count(text):
                # As a failing trigger: the changes stand in the count, then
                # the error ends the transaction.
                out.put(wire.done(token, wire.DONE_MORE | wire.DONE_COUNT, count, 0xC5))
                self.rollback()
                raise SqlError(50000, "Error raised after the row count by the test server; "
                               "the transaction ended.")
            out.put(wire.done(token, more | wire.DONE_COUNT, count, 0xC5))
            return 0
        try:
            first = cur.fetchone()
        except sqlite3.Error as e:
            raise sqlite_error(e)
        entries, encoders = self.result_columns(cur, sql, first)
        out.put(columns.colmetadata(entries))
        rows = () if self.fmtonly or not first else chain([first], cur)
        sent = self.send_rows(rows, encoders, out)
        if out.cancelled:
            out.put(wire.done(status=wire.DONE_ATTN))
        else:
            out.put(wire.done(token, more | wire.DONE_COUNT, sent, 0xC1))
        return sent

    def send_rows(self, rows, encoders, out, limit=None):
        sent = 0
        try:
            for row in rows:
                out.put(b"\xd1" + b"".join([e(v) for e, v in zip(encoders, row)]))
                sent += 1
                if out.cancelled or sent == limit:
                    break
        except columns.ConversionError as e:
            raise SqlError(e.number, str(e))
        except sqlite3.Error as e:
            raise sqlite_error(e)
        return sent

    # ---- cursors ---------------------------------------------------------

    def rpc(self, name, flags, values, out, faults):
        """Answers one RPC call; returns the number of rows sent."""
        try:
            if name == "sp_cursoropen":
                return self.cursor_open(values, out, faults)
            if name == "sp_cursorfetch":
                return self.cursor_fetch(values, flags, out, faults)
            if name in ("sp_executesql", "sp_prepexec", "sp_execute"):
                return self.execute_proc(name, values, out, faults)
            if name == "sp_cursorclose":
                self.cursors.pop(values[0], None)
            elif name == "sp_prepare":
                self.prepared[self.next_prepared] = values[2]
                out.put(wire.return_status(0))
                out.put(wire.return_int(0, self.next_prepared))
                self.next_prepared += 1
                out.put(wire.done(wire.DONEPROC))
                return 0
            elif name == "sp_unprepare":
                self.prepared.pop(values[0], None)
            elif name != "sp_cursoroption":
                raise SqlError(2812, "Could not find stored procedure '%s'." % name)
            out.put(wire.return_status(0))
            out.put(wire.done(wire.DONEPROC))
        except SqlError as e:
            self.error(out, e)
            out.put(wire.return_status(-6))
            out.put(wire.done(wire.DONEPROC, status=wire.DONE_ERROR))
        return 0

    def execute_proc(self, name, values, out, faults):
        """A statement without parameters run through sp_executesql, or
        prepared and run (as ODBC's SQLPrepare and SQLExecute do)."""
        handle = None
        if name == "sp_executesql":
            text = values[0]
        elif name == "sp_prepexec":
            handle, text = self.next_prepared, values[2]
            self.prepared[handle] = text
            self.next_prepared += 1
        else:
            text = self.prepared.get(values[0])
            if text is None:
                raise SqlError(8179, "Could not find prepared statement with handle %s." % values[0])
        rows = self.statement(text, wire.DONE_MORE, out, faults, wire.DONEINPROC)
        if out.cancelled:
            return rows
        out.put(wire.return_status(0))
        if handle is not None:
            out.put(wire.return_int(0, handle))
        out.put(wire.done(wire.DONEPROC))
        return rows

    def cursor_open(self, values, out, faults):
        text, scrollopt, ccopt = values[1], values[2] or 0, values[3] or 0
        number = faults.error_for(text)
        if number:
            raise SqlError(number, "Error %d raised by the test server for this statement." % number)
        cur, sql = self.execute(text)
        if cur.description is None:
            out.put(wire.message(16954, "Executing SQL directly; no cursor.", 10))
            out.put(wire.done(wire.DONEINPROC, wire.DONE_MORE | wire.DONE_COUNT,
                              max(cur.rowcount, 0)))
            handle, count = 0, -1
        else:
            # A static cursor knows its size when it opens, as the server's
            # snapshot does; the rows themselves are read as they are fetched.
            try:
                count = self.db.execute("SELECT count(*) FROM (%s)" % sql).fetchone()[0] \
                    if scrollopt & 0x08 else -1
                first = cur.fetchone()
            except sqlite3.Error as e:
                raise sqlite_error(e)
            entries, encoders = self.result_columns(cur, sql, first)
            handle = self.next_cursor
            self.next_cursor += 1
            self.cursors[handle] = Cursor(chain([first], cur) if first else iter(()),
                                          encoders, count, sql)
            out.put(columns.colmetadata(entries))
            out.put(wire.done(wire.DONEINPROC, wire.DONE_MORE))
        out.put(wire.return_status(0))
        for ordinal, value in ((0, handle), (2, scrollopt & 0xFFF), (3, ccopt & 0xFFF),
                               (4, count)):
            out.put(wire.return_int(ordinal, value))
        out.put(wire.done(wire.DONEPROC))
        return 0

    def cursor_fetch(self, values, flags, out, faults):
        handle, fetchtype = values[0], values[1] or 2
        nrows = values[3] if len(values) > 3 and values[3] else 1
        c = self.cursors.get(handle)
        if c is None:
            raise SqlError(16916, "A cursor with the name '%s' does not exist." % handle)
        if fetchtype & 0x100:  # FETCH_INFO: position and size
            out.put(wire.return_status(0))
            out.put(wire.return_int(2, c.position))
            out.put(wire.return_int(3, c.count))
            out.put(wire.done(wire.DONEPROC))
            return 0
        if faults.deadlock_now():
            self.rollback()
            raise SqlError(1205, DEADLOCK % self.spid, 13)
        if fetchtype == 0x10 and c.count >= 0:  # ABSOLUTE on a static cursor
            # The query again from the row asked for: NEXT goes on from there.
            rownum = max(values[2] or 1, 1)
            try:
                c.rows = islice(self.db.execute(c.sql), rownum - 1, None)
            except sqlite3.Error as e:
                raise sqlite_error(e)
            c.position = rownum - 1
        elif fetchtype not in (1, 2) or (fetchtype == 1 and c.position):
            raise SqlError(16931, "Fetch type %d is not supported by the test server." % fetchtype)
        if flags & 0x02:
            out.put(b"\x81\xff\xff")  # no metadata: the client keeps the open's
        sent = self.send_rows(c.rows, c.encoders, out, nrows)
        c.position += sent
        if out.cancelled:
            out.put(wire.done(status=wire.DONE_ATTN))
            return sent
        out.put(wire.done(wire.DONEINPROC, wire.DONE_MORE | wire.DONE_COUNT, sent))
        out.put(wire.return_status(0))
        out.put(wire.done(wire.DONEPROC))
        return sent
