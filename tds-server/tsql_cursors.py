"""T-SQL's cursor statements: DECLARE ... CURSOR, OPEN, FETCH, CLOSE and
DEALLOCATE, each FETCH answered with one result set, and @@FETCH_STATUS.
The rows are read when the cursor opens, so every cursor sees them as a
static cursor does."""
import re
import sqlite3

import columns
from errors import SqlError, sqlite_error, syntax
from wire import Command

_DECLARE = re.compile(r"DECLARE\s+(?P<name>[\w@]+)\s+CURSOR\s+(?P<options>(?:\w+\s+)*?)FOR\s+"
                      r"(?P<query>[\s\S]*)$", re.I)
_OPTIONS = {"scope": ("LOCAL", "GLOBAL"), "scroll": ("FORWARD_ONLY", "SCROLL"),
            "kind": ("STATIC", "KEYSET", "DYNAMIC", "FAST_FORWARD"), "access": ("READ_ONLY",)}
_OPERATION = re.compile(r"(?P<verb>OPEN|CLOSE|DEALLOCATE)\s+(?P<scope>GLOBAL\s+)?(?P<name>[\w@]+)$",
                        re.I)
_FETCH = re.compile(r"FETCH\s+(?:(?P<direction>NEXT|PRIOR|FIRST|LAST|(?:ABSOLUTE|RELATIVE)\s+"
                    r"(?P<n>[-+]?\d+|@\w+))\s+FROM\s+|FROM\s+)?"
                    r"(?P<scope>GLOBAL\s+)?(?P<name>[\w@]+)"
                    r"(?:\s+INTO\s+(?P<into>@\w+)[\s\S]*)?$", re.I)

# The beginning of a cursor statement in a batch (a DECLARE's extent is the
# statement's, see tsql_text.statement_end).
STATEMENT = (r"DECLARE\s+[\w@]+\s+CURSOR\b"
             r"|(?:OPEN|CLOSE|DEALLOCATE)\s+(?:GLOBAL\s+)?[\w@]+"
             r"|FETCH\s+(?:(?:NEXT|PRIOR|FIRST|LAST|(?:ABSOLUTE|RELATIVE)\s+(?:[-+]?\d+|@\w+))"
             r"\s+FROM\s+|FROM\s+)?(?:GLOBAL\s+)?"
             r"(?!(?:NEXT|PRIOR|FIRST|LAST|ABSOLUTE|RELATIVE|FROM)\b)"
             r"[\w@]+(?:\s+INTO\s+@\w+(?:\s*,\s*@\w+)*)?(?=[\s;]|$)"
             # what else begins as one, refused
             r"|DECLARE\s+[\w@]+\s+(?:\w+\s+)*CURSOR\b[\s\S]*"
             r"|(?:OPEN|CLOSE|DEALLOCATE|FETCH)\b[\s\S]*")


class Declared:
    def __init__(self, query, scope, scroll, kind):
        self.query, self.scope = query, scope
        # Without FORWARD_ONLY or SCROLL, STATIC, KEYSET and DYNAMIC scroll.
        self.scrolls = scroll == "SCROLL" or (scroll is None and kind not in (None, "FAST_FORWARD"))
        self.dynamic = kind == "DYNAMIC"
        self.rows = None  # while open: the rows, with their encoders and COLMETADATA
        self.encoders = self.metadata = None
        self.position = 0  # 0 before the first row, len(rows) + 1 after the last


class TsqlCursors:
    def __init__(self, session):
        self.session = session
        self.local, self.global_ = {}, {}
        # No fetch yet answers as a fetch past the end.
        self.fetch_status = -1

    def end_batch(self):
        """LOCAL cursors live as long as the batch that declared them."""
        self.local.clear()

    def run(self, text, more, out, token):
        words = text.split()
        verb = words[0].upper()
        m = {"DECLARE": _DECLARE, "FETCH": _FETCH}.get(verb, _OPERATION).match(text)
        if not m:
            raise syntax(words[1] if len(words) > 1 else verb)
        if verb == "DECLARE":
            self.declare(m)
        elif verb == "FETCH":
            self.fetch(m, more, out, token)
            return
        else:
            c = self._find(m.group("name"), m.group("scope"))
            if verb == "OPEN":
                self.open(c, out)
            elif verb == "CLOSE":
                if c.rows is None:
                    raise SqlError(16917, "Cursor is not open.")
                c.rows = None
            else:
                (self.local if c.scope == "LOCAL" else self.global_).pop(m.group("name").lower())
        out.put(self.session.done(token, more))

    def declare(self, m):
        chosen = {}
        for word in m.group("options").upper().split():
            group = next((g for g, words in _OPTIONS.items() if word in words), None)
            if group is None:
                raise syntax(word)
            if group in chosen:
                raise SqlError(1048, "Conflicting cursor options %s and %s."
                               % (chosen[group], word), 15)
            chosen[group] = word
        if chosen.get("kind") == "FAST_FORWARD" and chosen.get("scroll"):
            raise SqlError(1048, "Conflicting cursor options %s and FAST_FORWARD." %
                           chosen["scroll"], 15)
        query = re.sub(r"\s+FOR\s+READ\s+ONLY\s*$", "", m.group("query").strip(), flags=re.I)
        if re.search(r"\sFOR\s+UPDATE\b", query, re.I):
            raise syntax("UPDATE")
        if not re.match(r"(SELECT|WITH)\b", query, re.I):
            raise syntax(query.split(None, 1)[0] if query else "FOR")
        scope = chosen.get("scope", "GLOBAL")
        table = self.local if scope == "LOCAL" else self.global_
        name = m.group("name")
        if name.lower() in table:
            raise SqlError(16915, "A cursor with the name '%s' already exists." % name)
        table[name.lower()] = Declared(query, scope, chosen.get("scroll"), chosen.get("kind"))

    def _find(self, name, global_only):
        c = None if global_only else self.local.get(name.lower())
        c = c or self.global_.get(name.lower())
        if c is None:
            raise SqlError(16916, "A cursor with the name '%s' does not exist." % name)
        return c

    def open(self, c, out):
        if c.rows is not None:
            raise SqlError(16905, "The cursor is already open.")
        s = self.session
        cur, sql = s.execute(c.query, out)
        try:
            rows = cur.fetchall()
        except sqlite3.Error as e:
            raise sqlite_error(e)
        entries, encoders = s.result_columns(cur, sql, rows[0] if rows else None)
        c.rows, c.encoders, c.metadata = rows, encoders, columns.colmetadata(entries)
        c.position = 0

    def fetch(self, m, more, out, token):
        variable = m.group("into") or next((n for n in [m.group("n")] if n and n[0] == "@"), None)
        if variable:
            # The test server keeps no variables.
            raise SqlError(137, 'Must declare the scalar variable "%s".' % variable, 15)
        c = self._find(m.group("name"), m.group("scope"))
        if c.rows is None:
            raise SqlError(16917, "Cursor is not open.")
        direction = (m.group("direction") or "NEXT").split()[0].upper()
        if direction != "NEXT" and not c.scrolls:
            raise SqlError(16911, "fetch: The fetch type %s cannot be used with forward only "
                           "cursors." % direction)
        if direction == "ABSOLUTE" and c.dynamic:
            raise SqlError(16911, "fetch: The fetch type %s cannot be used with dynamic cursors."
                           % direction)
        n, last = int(m.group("n") or 0), len(c.rows)
        position = {"NEXT": c.position + 1, "PRIOR": c.position - 1, "FIRST": 1, "LAST": last,
                    "ABSOLUTE": n if n >= 0 else last + 1 + n,
                    "RELATIVE": c.position + n}[direction]
        c.position = min(max(position, 0), last + 1)
        found = 1 <= c.position <= last
        self.fetch_status = 0 if found else -1
        s = self.session
        out.put(c.metadata)
        sent = s.send_rows([c.rows[c.position - 1]] if found else [], c.encoders, out)
        out.put(s.done(token, more, sent, Command.SELECT))
