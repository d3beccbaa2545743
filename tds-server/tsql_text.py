"""T-SQL text as SQL Server reads it: where a statement ends in a batch
without semicolons, and the variables a statement names (global variables
answered with their values, a request's parameters bound, any other
refused as undeclared)."""
import re

from errors import SqlError

# Words that begin a statement. Inside a statement another one begins where
# one of them stands outside parentheses, literals and comments, unless the
# statement goes on with it (see _goes_on).
STARTS = {"ALTER", "BEGIN", "BREAK", "CLOSE", "COMMIT", "CONTINUE", "CREATE", "DEALLOCATE",
          "DECLARE", "DELETE", "DROP", "EXEC", "EXECUTE", "FETCH", "GOTO", "GRANT", "IF",
          "INSERT", "MERGE", "OPEN", "PRINT", "RAISERROR", "RETURN", "REVOKE", "ROLLBACK",
          "SAVE", "SELECT", "SET", "TRUNCATE", "UPDATE", "USE", "WAITFOR", "WHILE", "WITH"}

# Literals, quoted names and comments (each one piece, read past whole),
# N'...' literals, variables, parentheses, words and semicolons.
_LEXEME = re.compile(r"""(?P<piece>'(?:[^']|'')*'?|"[^"]*"?|\[[^\]]*\]?|--[^\n]*|/\*[\s\S]*?(?:\*/|$))
  | (?P<national>\bN'(?:[^']|'')*'?)
  | (?P<variable>@@?[\w$#@]+)
  | (?P<word>[\w$#]+)
  | (?P<open>\() | (?P<close>\)) | (?P<end>;)""", re.X | re.I)


def words(text, start=0):
    """(word in capitals, offset) of the words outside parentheses, literals
    and comments from start; a semicolon is a word of its own."""
    depth = 0
    for m in _LEXEME.finditer(text, start):
        kind = m.lastgroup
        if kind == "open":
            depth += 1
        elif kind == "close":
            depth = max(depth - 1, 0)
        elif depth == 0 and kind == "end":
            yield ";", m.start()
        elif depth == 0 and kind == "word" and not m.group()[0].isdigit():
            yield m.group().upper(), m.start()


def _goes_on(first, before, word, text, at, taken):
    """Whether the statement that began with first goes on with word (which
    follows before) rather than a new statement beginning there."""
    if before in ("UNION", "ALL", "EXCEPT", "INTERSECT") and word == "SELECT":
        return True
    if before == "FOR":  # a cursor's query, FOR UPDATE, FOR READ ONLY
        return True
    if word == "WITH" and text[at + 4:].lstrip().startswith("("):  # table hints
        return True
    if taken:
        return False
    return (first == "INSERT" and word in ("SELECT", "EXEC", "EXECUTE", "WITH")) or \
        (first == "UPDATE" and word == "SET") or \
        (first == "WITH" and word in ("SELECT", "INSERT", "UPDATE", "DELETE"))


def statement_end(text, start):
    """Where the statement that begins at start ends: at a semicolon, at the
    beginning of the next statement, or at the end of the batch."""
    first = before = None
    taken = False  # the one word the statement's kind takes in (INSERT ... SELECT)
    for word, at in words(text, start):
        if word == ";":
            return at
        if first is None:
            first = before = word
            continue
        if word == "VALUES" and first == "INSERT":
            taken = True
        if word in STARTS:
            if not _goes_on(first, before, word, text, at, taken):
                return at
            if before not in ("UNION", "ALL", "EXCEPT", "INTERSECT", "FOR") and word != "WITH":
                taken = True
                if first == "WITH":
                    first, taken = word, False
        before = word
    return len(text)


def undeclared(name):
    return SqlError(137, 'Must declare the scalar variable "%s".' % name, 15)


def bind(sql, global_values, parameters):
    """The statement for the sandbox engine: each global variable replaced by
    its value, each parameter ({name in capitals: value}) by a placeholder,
    and N'...' literals as plain ones; returns (text, {placeholder: value})."""
    out, bound, at = [], {}, 0
    for m in _LEXEME.finditer(sql):
        if m.lastgroup not in ("national", "variable"):
            continue
        out.append(sql[at:m.start()])
        at = m.end()
        token = m.group()
        name = token.upper()
        if m.lastgroup == "national":
            out.append(token[1:])
        elif name.startswith("@@"):
            if name[2:] not in global_values:
                raise undeclared(token)
            out.append(global_values[name[2:]])
        elif name in parameters:
            placeholder = "p%d" % list(parameters).index(name)
            bound[placeholder] = parameters[name]
            out.append(":" + placeholder)
        else:
            raise undeclared(token)
    out.append(sql[at:])
    return "".join(out), bound
