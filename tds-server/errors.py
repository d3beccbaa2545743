"""The error a request fails with, as SQL Server's number, wording and
severity, and the sandbox engine's failures translated into them."""
import re


class SqlError(Exception):
    def __init__(self, number, text, severity=16):
        super().__init__(text)
        self.number, self.text, self.severity = number, text, severity


def syntax(near):
    return SqlError(102, "Incorrect syntax near '%s'." % near, 15)


# The sandbox engine's failures as SQL Server reports the same fault:
# (the engine's message, number, SQL Server's message, severity).
_FAILURES = [
    (r"no such table: (?:\w+\.)?(.*)", 208, "Invalid object name '{0}'.", 16),
    (r"no such column: (.*)", 207, "Invalid column name '{0}'.", 16),
    (r"ambiguous column name: (.*)", 209, "Ambiguous column name '{0}'.", 16),
    (r"no such function: (.*)", 195, "'{0}' is not a recognized built-in function name.", 15),
    (r'near "(.*)": syntax error', 102, "Incorrect syntax near '{0}'.", 15),
    (r'unrecognized token: "\'(.*)"', 105, "Unclosed quotation mark after the character "
     "string '{0}'.", 15),
    (r'unrecognized token: "(.*)"', 102, "Incorrect syntax near '{0}'.", 15),
    (r"table \S+ has \d+ columns but \d+ values were supplied|\d+ values for \d+ columns",
     213, "Column name or number of supplied values does not match table definition.", 16),
    (r"UNIQUE constraint failed: (\w+)\.", 2627, "Violation of PRIMARY KEY constraint "
     "'PK_{0}'. Cannot insert duplicate key in object 'dbo.{0}'.", 14),
    (r"NOT NULL constraint failed: (\w+)\.(\w+)", 515, "Cannot insert the value NULL into "
     "column '{1}', table '{0}'; column does not allow nulls. INSERT fails.", 16),
    (r"(CHECK|FOREIGN KEY) constraint failed", 547, "The statement conflicted with a {0} "
     "constraint.", 16),
    (r"database is locked|database table is locked", 1222,
     "Lock request time out period exceeded.", 16),
    (r"integer overflow", 8115, "Arithmetic overflow error converting expression to data "
     "type bigint.", 16),
    (r"attempt to write a readonly database", 3906, "Failed to update database because the "
     "database is read-only.", 16),
]


def sqlite_error(e, sql=""):
    """The SqlError of a failure of the sandbox engine; its own wording never
    reaches the client. A failure without a counterpart here is a statement
    the engine could not run: a syntax error near its last word, the
    stricter answer for text the test server does not understand."""
    text = str(e)
    for pattern, number, message, severity in _FAILURES:
        m = re.match(pattern, text)
        if m:
            return SqlError(number, message.format(*m.groups()), severity)
    words = re.findall(r"[\w@$#]+|[^\w\s]", sql)
    return syntax(words[-1] if words else "")
