"""Statement text as the sandbox runs it: the same rules as the tool's
Adapt_Sandbox_Statement, checked against the same table of cases."""

SCHEMAS = (".dbo.", ".sys.")


def _ident(c):
    return c.isalnum() or c == "_"


def adapt(sql, own_db):
    """'<a>.dbo.<b>' and '<a>.sys.<b>' lose the schema ('main.<b>' for the
    connection's own database); '@@version' reads server_info of master."""
    own = own_db.lower()
    master = "main" if own == "master" else "master"
    version = "(SELECT version FROM " + master + ".server_info LIMIT 1)"
    out = []
    i, n = 0, len(sql)
    while i < n:
        c = sql[i]
        if c == "'":
            # A quoted literal is data, never a name.
            close = sql.find("'", i + 1)
            end = n if close < 0 else close + 1
            out.append(sql[i:end])
            i = end
            continue
        if sql[i:i + 9].lower() == "@@version" and (i + 9 == n or not _ident(sql[i + 9])):
            out.append(version)
            i += 9
            continue
        if _ident(c) and (i == 0 or not _ident(sql[i - 1])):
            end = i
            while end < n and _ident(sql[end]):
                end += 1
            name = sql[i:end]
            schema = sql[end:end + 5].lower()
            if schema in SCHEMAS and end + 5 < n and _ident(sql[end + 5]):
                out.append(("main" if name.lower() == own else name) + ".")
                i = end + 5
                continue
            out.append(name)
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)
