"""RPC server cursors: sp_cursoropen, sp_cursorfetch, sp_cursoroption and
sp_cursorclose over the session's statements. A cursor's columns end with
the hidden ROWSTAT column, described with the table names (TABNAME) and
each column's origin (COLINFO), as SQL Server describes them."""
import re
import sqlite3
import struct
from itertools import chain, islice

import columns
import wire
from errors import SqlError, sqlite_error
from wire import Done, Token

# sp_cursorfetch's fetch types and the RPC flag that omits metadata.
FETCH_FIRST, FETCH_NEXT, FETCH_ABSOLUTE, FETCH_INFO = 0x01, 0x02, 0x10, 0x100
NO_METADATA = 0x02
SCROLL_STATIC = 0x08

# COLINFO's status bits.
EXPRESSION, HIDDEN = 0x04, 0x10
# Each fetched row's ROWSTAT: the row was fetched.
ROW_FETCHED = struct.pack("<i", 1)
_FROM = re.compile(r"\bFROM\s+([\w.\[\]]+)", re.I)


def describe(entries, expressions, sql, tds):
    """COLMETADATA with ROWSTAT, then TABNAME and COLINFO of a cursor."""
    rowstat = wire.user_type(tds) + b"\x00\x00" + bytes([0x38]) + wire.b_varchar("ROWSTAT")
    m = _FROM.search(sql)
    tables = [m.group(1)] if m else []
    names = b"".join(bytes([len(t.split("."))]) + b"".join(wire.us_varchar(p) for p in
                                                            t.split("."))
                     for t in tables)
    tabname = bytes([Token.TABNAME]) + struct.pack("<H", len(names)) + names
    info = b"".join(bytes([i + 1, 0, EXPRESSION]) if expression or not tables
                    else bytes([i + 1, 1, 0]) for i, expression in enumerate(expressions))
    info += bytes([len(entries) + 1, 0, HIDDEN])
    colinfo = bytes([Token.COLINFO]) + struct.pack("<H", len(info)) + info
    return columns.colmetadata(entries + [rowstat]) + tabname + colinfo


class Cursor:
    def __init__(self, rows, description, encoders, count, sql):
        self.rows, self.description, self.encoders = rows, description, encoders
        self.count, self.position, self.sql = count, 0, sql
        # The row number of the fetch buffer's first row: 0 before the first
        # fetch, -1 once a fetch found no row (after the result set).
        self.block = 0


class RpcCursors:
    def __init__(self, session):
        self.session = session
        self.open = {}
        self.next_handle = 180150000

    def call(self, name, flags, values, out, faults):
        if name == "sp_cursoropen":
            return self.open_cursor(values, out, faults)
        if name == "sp_cursorfetch":
            return self.fetch(values, flags, out, faults)
        if name == "sp_cursorclose":
            self.open.pop(values[0], None)
        elif name != "sp_cursoroption":
            raise SqlError(2812, "Could not find stored procedure '%s'." % name)
        out.put(wire.return_status(0))
        out.put(self.session.done(Token.DONEPROC))
        return 0

    def open_cursor(self, values, out, faults):
        s = self.session
        text, scrollopt, ccopt = values[1], values[2] or 0, values[3] or 0
        number = faults.error_for(set(), text)
        if number:
            raise SqlError(number, "Error %d raised by the test server for this statement." % number)
        cur, sql = s.execute(text, out)
        if cur.description is None:
            out.put(wire.message(s.tds, 16954, "Executing SQL directly; no cursor.", 10))
            out.put(s.done(Token.DONEINPROC, Done.MORE, max(cur.rowcount, 0)))
            handle, count = 0, -1
        else:
            # A static cursor knows its size when it opens, as the server's
            # snapshot does; the rows themselves are read as they are fetched.
            try:
                count = s.db.execute("SELECT count(*) FROM (%s)" % sql).fetchone()[0] \
                    if scrollopt & SCROLL_STATIC else -1
                first = cur.fetchone()
            except sqlite3.Error as e:
                raise sqlite_error(e)
            entries, encoders = s.result_columns(cur, sql, first)
            description = describe(entries, s.expressions(sql, len(entries)), text, s.tds)
            handle = self.next_handle
            self.next_handle += 1
            self.open[handle] = Cursor(chain([first], cur) if first else iter(()),
                                       description, encoders, count, sql)
            out.put(description)
            out.put(wire.done(s.tds, Token.DONEINPROC, Done.MORE))
        out.put(wire.return_status(0))
        for ordinal, name, value in ((0, "@cursor", handle), (2, "@scrollopt", scrollopt & 0xFFF),
                                     (3, "@ccopt", ccopt & 0xFFF), (4, "@rowcount", count)):
            out.put(wire.return_int(s.tds, ordinal, name, value))
        out.put(s.done(Token.DONEPROC))
        return 0

    def fetch(self, values, flags, out, faults):
        s = self.session
        handle, fetchtype = values[0], values[1] or FETCH_NEXT
        nrows = values[3] if len(values) > 3 and values[3] else 1
        c = self.open.get(handle)
        if c is None:
            raise SqlError(16916, "A cursor with the name '%s' does not exist." % handle)
        if fetchtype & FETCH_INFO:  # position and size
            out.put(wire.return_status(0))
            out.put(wire.return_int(s.tds, 2, "@rownum", c.block))
            out.put(wire.return_int(s.tds, 3, "@nrows", c.count))
            out.put(s.done(Token.DONEPROC))
            return 0
        if faults.deadlock_now():
            raise s.deadlock()
        if fetchtype == FETCH_ABSOLUTE and c.count >= 0:  # on a static cursor
            # The query again from the row asked for: NEXT goes on from there.
            rownum = values[2] or 1
            if rownum < 0:  # counted from the end
                rownum = max(c.count + 1 + rownum, 1)
            try:
                c.rows = islice(s.db.execute(c.sql), rownum - 1, None)
            except sqlite3.Error as e:
                raise sqlite_error(e)
            c.position = rownum - 1
        elif fetchtype not in (FETCH_FIRST, FETCH_NEXT) or (fetchtype == FETCH_FIRST and c.position):
            raise SqlError(16931, "Fetch type %d is not supported by the test server." % fetchtype)
        if flags & NO_METADATA:
            out.put(b"\x81\xff\xff")  # the client keeps the open's
        else:
            out.put(c.description)
        sent = s.send_rows(c.rows, c.encoders, out, nrows, ROW_FETCHED)
        c.block = c.position + 1 if sent else -1
        c.position += sent
        if out.cancelled:
            out.put(wire.done(s.tds, status=Done.ATTN))
            return sent
        out.put(s.done(Token.DONEINPROC, Done.MORE, sent))
        out.put(wire.return_status(0))
        out.put(s.done(Token.DONEPROC))
        return sent
