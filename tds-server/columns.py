"""SQL Server types for result columns, chosen from the SQLite column's
declared type, and the encoders of their values in ROW tokens."""
import datetime
import decimal
import re
import struct

from wire import CODEC, COLLATION, Tds, Token, b_varchar, user_type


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


_NEW_DATE = re.compile(r"(\d{4})[/-](\d{1,2})[/-](\d{1,2})$")
_NEW_TIME = re.compile(r"(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?$")
_OFFSET = re.compile(r"([+-])(\d{2}):(\d{2})$")
_DATE_TEXT = {"date": 10, "time": 16, "datetime2": 27, "datetimeoffset": 34}
_ONE = datetime.date(1, 1, 1).toordinal()


def _parse_new_date(kind, value):
    """(date or None, 100-ns ticks since midnight, offset minutes) of a
    date, time, datetime2 or datetimeoffset text."""
    parts = str(value).strip().split()
    try:
        offset = 0
        if kind == "datetimeoffset" and parts and _OFFSET.match(parts[-1]):
            sign, h, m = _OFFSET.match(parts.pop()).groups()
            offset = (1 if sign == "+" else -1) * (int(h) * 60 + int(m))
        day = None
        if kind != "time":
            y, mo, d = (int(g) for g in _NEW_DATE.match(parts.pop(0)).groups())
            day = datetime.date(y, mo, d)
        ticks = 0
        if kind != "date" and parts:
            h, mi, sec, frac = _NEW_TIME.match(parts.pop(0)).groups()
            if not (int(h) < 24 and int(mi) < 60 and int(sec or 0) < 60):
                raise ValueError
            ticks = ((int(h) * 60 + int(mi)) * 60 + int(sec or 0)) * 10**7 + \
                int((frac or "").ljust(7, "0"))
        if parts:
            raise ValueError
        return day, ticks, offset
    except (AttributeError, IndexError, ValueError):
        raise ConversionError(241, "Conversion failed when converting date and/or time "
                              "from character string.")


def _date_bytes(day):
    return (day.toordinal() - _ONE).to_bytes(3, "little")


def _new_date_encoder(kind):
    """The 7.3 encoding of a date, time(7), datetime2(7) or datetimeoffset(7)."""
    def encode(value):
        if value is None:
            return b"\x00"
        day, ticks, offset = _parse_new_date(kind, value)
        if kind == "date":
            return b"\x03" + _date_bytes(day)
        if kind == "datetimeoffset":
            # Stored in UTC, with the offset beside it.
            moment = datetime.datetime.combine(day, datetime.time()) + \
                datetime.timedelta(microseconds=ticks // 10) - datetime.timedelta(minutes=offset)
            ticks = ticks % 10 + ((moment.hour * 60 + moment.minute) * 60 + moment.second) * \
                10**7 + moment.microsecond * 10
            return b"\x0a" + ticks.to_bytes(5, "little") + _date_bytes(moment.date()) + \
                struct.pack("<h", offset)
        data = ticks.to_bytes(5, "little") + (_date_bytes(day) if kind == "datetime2" else b"")
        return bytes([len(data)]) + data
    return encode


def _date_text_encoder(kind):
    """The text SQL Server gives a client below 7.3 for the newer types."""
    def encode(value):
        if value is None:
            return _NULL_VAR
        day, ticks, offset = _parse_new_date(kind, value)
        seconds, fraction = divmod(ticks, 10**7)
        time = "%02d:%02d:%02d.%07d" % (seconds // 3600, seconds // 60 % 60, seconds % 60,
                                        fraction)
        text = {"date": lambda: day.isoformat(), "time": lambda: time,
                "datetime2": lambda: "%s %s" % (day.isoformat(), time),
                "datetimeoffset": lambda: "%s %s %s%02d:%02d" % (
                    day.isoformat(), time, "-" if offset < 0 else "+", abs(offset) // 60,
                    abs(offset) % 60)}[kind]()
        data = text.encode("utf-16-le")
        return _LEN(len(data)) + data
    return encode


_NEW_DATES = {"date": (b"\x28", _new_date_encoder("date")),
              "time": (b"\x29\x07", _new_date_encoder("time")),
              "datetime2": (b"\x2a\x07", _new_date_encoder("datetime2")),
              "datetimeoffset": (b"\x2b\x07", _new_date_encoder("datetimeoffset"))}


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
    m = re.match(r"\s*(DATETIMEOFFSET|DATETIME2|DATETIME|DATE|TIME)\b", t)
    if m:
        return m.group(1).lower(),
    for name in ("BIGINT", "SMALLINT", "TINYINT", "BIT", "SMALLMONEY", "MONEY",
                 "NVARCHAR", "NCHAR", "NTEXT"):
        if t.startswith(name):
            return {"SMALLMONEY": "money",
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
    elif kind[0] in _NEW_DATES and tds >= Tds.V7_3:
        info, encode = _NEW_DATES[kind[0]]
    elif kind[0] in _NEW_DATES:
        # Below 7.3 the newer date and time types reach the client as text.
        size = 2 * _DATE_TEXT[kind[0]]
        info = b"\xe7" + _LEN(size) + COLLATION
        encode = _date_text_encoder(kind[0])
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


def row(encoders, values, tds, tail=b""):
    """A ROW token, or from 7.3 an NBCROW (nulls in a bitmap) when that is
    shorter, as SQL Server chooses; tail is a last value never null."""
    encoded = [e(v) for e, v in zip(encoders, values)]
    if tds >= Tds.V7_3 and any(v is None for v in values):
        count = len(encoded) + (1 if tail else 0)
        bitmap = bytearray((count + 7) // 8)
        for i, v in enumerate(values):
            if v is None:
                bitmap[i // 8] |= 1 << (i % 8)
        nulls = sum(len(data) for data, v in zip(encoded, values) if v is None)
        if len(bitmap) < nulls:
            return bytes([Token.NBCROW]) + bytes(bitmap) + \
                b"".join(data for data, v in zip(encoded, values) if v is not None) + tail
    return bytes([Token.ROW]) + b"".join(encoded) + tail


def colmetadata(entries):
    return b"\x81" + _LEN(len(entries)) + b"".join(entries)

