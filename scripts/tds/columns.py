"""SQL Server types for result columns, chosen from the SQLite column's
declared type, and the encoders of their values in ROW tokens."""
import datetime
import decimal
import re
import struct

from wire import CODEC, COLLATION, Tds, b_varchar, user_type


class ConversionError(Exception):
    def __init__(self, number, text):
        super().__init__(text)
        self.number = number


_INT = {1: struct.Struct("<BB").pack, 2: struct.Struct("<Bh").pack,
        4: struct.Struct("<Bi").pack, 8: struct.Struct("<Bq").pack}
_FLOAT = struct.Struct("<Bd").pack
_MONEY = struct.Struct("<BiI").pack
_DATETIME = struct.Struct("<BiI").pack
_LEN = struct.Struct("<H").pack
_NULL_VAR = b"\xff\xff"
_EPOCH = datetime.date(1900, 1, 1).toordinal()
_DATE = re.compile(r"(\d{4})[/-](\d{1,2})[/-](\d{1,2})"
                   r"(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$")
_LIMITS = {1: (0, 255), 2: (-2**15, 2**15 - 1), 4: (-2**31, 2**31 - 1), 8: (-2**63, 2**63 - 1)}
_INT_NAMES = {1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}


def _as_int(value, size):
    if not isinstance(value, int):
        try:
            number = float(value)
        except (TypeError, ValueError):
            raise ConversionError(245, "Conversion failed when converting the varchar value '%s' "
                                  "to data type %s." % (value, _INT_NAMES[size]))
        if number != int(number):
            raise ConversionError(245, "Conversion failed when converting the value '%s' "
                                  "to data type %s." % (value, _INT_NAMES[size]))
        value = int(number)
    low, high = _LIMITS[size]
    if not low <= value <= high:
        raise ConversionError(8115, "Arithmetic overflow error converting expression to "
                              "data type %s." % _INT_NAMES[size])
    return value


def _int_encoder(size):
    pack = _INT[size]

    def encode(value):
        if value is None:
            return b"\x00"
        if type(value) is int and -2**31 <= value < 2**31 and size == 4:
            return pack(4, value)
        return pack(size, _as_int(value, size))
    return encode


def _bit(value):
    if value is None:
        return b"\x00"
    return b"\x01\x01" if _as_int(value, 8) else b"\x01\x00"


def _float(value):
    if value is None:
        return b"\x00"
    try:
        return _FLOAT(8, float(value))
    except (TypeError, ValueError):
        raise ConversionError(8114, "Error converting data type varchar to float.")


def _decimal_value(value):
    try:
        return decimal.Decimal(repr(value) if isinstance(value, float) else str(value))
    except decimal.InvalidOperation:
        raise ConversionError(8114, "Error converting data type varchar to numeric.")


def _money(value):
    if value is None:
        return b"\x00"
    units = int((_decimal_value(value) * 10000).to_integral_value(decimal.ROUND_HALF_UP))
    return _MONEY(8, units >> 32, units & 0xFFFFFFFF)


def _decimal_encoder(precision, scale):
    size = 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17
    quantum = decimal.Decimal(1).scaleb(-scale)

    def encode(value):
        if value is None:
            return b"\x00"
        d = _decimal_value(value).quantize(quantum, decimal.ROUND_HALF_UP)
        units = int(d.scaleb(scale))
        if len(str(abs(units))) > precision:
            raise ConversionError(8115, "Arithmetic overflow error converting to numeric.")
        return bytes([size, 0 if units < 0 else 1]) + abs(units).to_bytes(size - 1, "little")
    return encode, size


def _datetime_encoder():
    seen = {}

    def encode(value):
        if value is None:
            return b"\x00"
        encoded = seen.get(value)
        if encoded is not None:
            return encoded
        m = _DATE.match(str(value).strip())
        try:
            if not m:
                raise ValueError
            y, mo, d, h, mi, s, ms = (int(g) if g else 0 for g in m.groups())
            if m.group(7):
                ms = int(m.group(7).ljust(3, "0"))
            days = datetime.date(y, mo, d).toordinal() - _EPOCH
            if not (0 <= h < 24 and 0 <= mi < 60 and 0 <= s < 60):
                raise ValueError
        except ValueError:
            raise ConversionError(241, "Conversion failed when converting date and/or time "
                                  "from character string.")
        ticks = ((h * 60 + mi) * 60 + s) * 300 + (ms * 3 + 5) // 10
        encoded = _DATETIME(8, days, ticks)
        if len(seen) < 4096:
            seen[value] = encoded
        return encoded
    return encode


def _text(value):
    return value if isinstance(value, str) else (
        repr(value) if isinstance(value, float) else str(value))


def _string_encoder(codec, size):
    """Encoder of a varchar or nvarchar value of at most size bytes: a
    longer value is one SQL Server would have refused to store."""
    def encode(value):
        if value is None:
            return _NULL_VAR
        data = _text(value).encode(codec, "replace")
        if len(data) > size:
            raise ConversionError(8152, "String or binary data would be truncated.")
        return _LEN(len(data)) + data
    return encode


_TEXTPTR = b"\x10" + b"\x00" * 16 + b"\x00" * 8  # dummy text pointer and timestamp
_LONGLEN = struct.Struct("<i").pack


def _text_lob(value):
    if value is None:
        return b"\x00"
    data = _text(value).encode(CODEC, "replace")
    return _TEXTPTR + _LONGLEN(len(data)) + data


def _ntext_lob(value):
    if value is None:
        return b"\x00"
    data = _text(value).encode("utf-16-le")
    return _TEXTPTR + _LONGLEN(len(data)) + data


_PLP_NULL = b"\xff" * 8
_CHUNK = struct.Struct("<I").pack
_PLP_END = b"\x00\x00\x00\x00"


def _plp_encoder(codec):
    """A (max) value as chunks of known total length."""
    def encode(value):
        if value is None:
            return _PLP_NULL
        data = _text(value).encode(codec, "replace")
        if not data:
            return struct.pack("<Q", 0) + _PLP_END
        return struct.pack("<Q", len(data)) + _CHUNK(len(data)) + data + _PLP_END
    return encode


def _kind(decltype, sample):
    """The SQL Server type of a column: from its declared type, or (for an
    expression, which has none) from its first value."""
    t = (decltype or "").upper()
    # (max) types, declared with SQL Server's length -1 (SQLite takes no
    # "MAX").
    if re.match(r"\s*NVARCHAR\s*\(\s*-1\s*\)", t):
        return "ntext",
    if re.match(r"\s*VARCHAR\s*\(\s*-1\s*\)", t):
        return "text",
    m = re.match(r"\s*(DECIMAL|NUMERIC)\s*\(\s*(\d+)\s*(?:,\s*(\d+)\s*)?\)", t)
    if m:
        return "decimal", int(m.group(2)), int(m.group(3) or 0)
    # A declared length is the column's size in characters (bytes of code
    # page 932 for varchar), as SQL Server declares it to clients; without
    # one, the largest a row holds.
    m = re.match(r"\s*(N?)(?:VAR)?CHAR\s*\(\s*(\d+)\s*\)", t)
    if m:
        return ("nvarchar", min(int(m.group(2)), 4000)) if m.group(1) else \
            ("varchar", min(int(m.group(2)), 8000))
    for name in ("BIGINT", "SMALLINT", "TINYINT", "BIT", "SMALLMONEY", "MONEY",
                 "DATETIME", "DATE", "NVARCHAR", "NCHAR", "NTEXT"):
        if t.startswith(name):
            return {"SMALLMONEY": "money", "DATE": "datetime",
                    "NCHAR": "nvarchar", "NTEXT": "nvarchar"}.get(name, name.lower()),
    if t.startswith("DECIMAL") or t.startswith("NUMERIC"):
        return "decimal", 18, 0
    if "INT" in t:
        big = isinstance(sample, int) and not -2**31 <= sample < 2**31
        return ("bigint",) if big else ("int",)
    if any(k in t for k in ("CHAR", "CLOB", "TEXT")):
        return "varchar",
    if any(k in t for k in ("REAL", "FLOA", "DOUB")):
        return "float",
    if isinstance(sample, int):
        return ("int",) if -2**31 <= sample < 2**31 else ("bigint",)
    if isinstance(sample, float):
        return "float",
    if sample is None and not t:
        return "int",
    return "varchar",


def column(name, decltype, sample, tds):
    """(COLMETADATA entry, encoder of a value) of one result column at the
    TDS version."""
    kind = _kind(decltype, sample)
    head = user_type(tds) + b"\x01\x00"  # flags: nullable
    if kind[0] in ("int", "bigint", "smallint", "tinyint"):
        size = {"int": 4, "bigint": 8, "smallint": 2, "tinyint": 1}[kind[0]]
        info, encode = bytes([0x26, size]), _int_encoder(size)
    elif kind[0] == "bit":
        info, encode = b"\x68\x01", _bit
    elif kind[0] == "float":
        info, encode = b"\x6d\x08", _float
    elif kind[0] == "money":
        info, encode = b"\x6e\x08", _money
    elif kind[0] == "decimal":
        encode, size = _decimal_encoder(kind[1], kind[2])
        info = bytes([0x6A, size, kind[1], kind[2]])
    elif kind[0] == "datetime":
        info, encode = b"\x6f\x08", _datetime_encoder()
    elif kind[0] in ("text", "ntext") and tds >= Tds.V7_2:
        # varchar(max) and nvarchar(max) themselves, their values in chunks.
        text = kind[0] == "text"
        info = (b"\xa7" if text else b"\xe7") + b"\xff\xff" + COLLATION
        encode = _plp_encoder(CODEC if text else "utf-16-le")
    elif kind[0] in ("text", "ntext"):
        # Below 7.2 a (max) column reaches the client as text or ntext.
        text = kind[0] == "text"
        info = (b"\x23" if text else b"\x63") + _LONGLEN(0x7FFFFFFF if text else 0x7FFFFFFE) + \
            COLLATION + _LEN(0)  # no table name
        encode = _text_lob if text else _ntext_lob
    elif kind[0] == "nvarchar":
        size = 2 * kind[1] if len(kind) > 1 else 8000
        info, encode = b"\xe7" + _LEN(size) + COLLATION, _string_encoder("utf-16-le", size)
    else:
        size = kind[1] if len(kind) > 1 else 8000
        info, encode = b"\xa7" + _LEN(size) + COLLATION, _string_encoder(CODEC, size)
    return head + info + b_varchar(name), encode


def colmetadata(entries):
    return b"\x81" + _LEN(len(entries)) + b"".join(entries)

