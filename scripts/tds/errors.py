"""SQL Server's error numbers for what goes wrong in a request."""
import re
import sqlite3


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
