"""The wire format inside the packets: the protocol's numbers, the tokens
the test server writes (each taking the negotiated TDS version where its
layout depends on it) and the requests it reads."""
import datetime
import decimal
import struct
from collections import namedtuple
from enum import IntEnum


class Packet(IntEnum):
    SQL_BATCH = 0x01
    RPC = 0x03
    TABULAR = 0x04
    ATTENTION = 0x06
    TRANSACTION_MANAGER = 0x0E
    LOGIN7 = 0x10
    PRELOGIN = 0x12


class Token(IntEnum):
    TABNAME = 0xA4
    COLINFO = 0xA5
    ERROR = 0xAA
    INFO = 0xAB
    RETURNVALUE = 0xAC
    LOGINACK = 0xAD
    RETURNSTATUS = 0x79
    COLMETADATA = 0x81
    ROW = 0xD1
    NBCROW = 0xD2
    ENVCHANGE = 0xE3
    DONE = 0xFD
    DONEPROC = 0xFE
    DONEINPROC = 0xFF


class EnvChange(IntEnum):
    DATABASE = 1
    PACKET_SIZE = 4
    LANGUAGE = 2
    COLLATION = 7
    BEGIN_TRANSACTION = 8
    COMMIT_TRANSACTION = 9
    ROLLBACK_TRANSACTION = 10


class Done(IntEnum):
    FINAL = 0x00
    MORE = 0x01
    ERROR = 0x02
    INXACT = 0x04
    COUNT = 0x10
    ATTN = 0x20


class Command(IntEnum):
    """A DONE's CurCmd: what the statement it ends was."""
    NONE = 0x00
    SELECT = 0xC1
    INSERT = 0xC3
    DELETE = 0xC4
    UPDATE = 0xC5
    TRANSACTION_MANAGER = 0xFD


class TmRequest(IntEnum):
    """Transaction-manager request types."""
    GET_DTC_ADDRESS = 0
    PROPAGATE_XACT = 1
    BEGIN_XACT = 5
    PROMOTE_XACT = 6
    COMMIT_XACT = 7
    ROLLBACK_XACT = 8
    SAVE_XACT = 9


class AllHeader(IntEnum):
    QUERY_NOTIFICATIONS = 1
    TRANSACTION_DESCRIPTOR = 2
    TRACE_ACTIVITY = 3


class Tds(IntEnum):
    """TDS versions as LOGINACK states them."""
    V7_1 = 0x71000001
    V7_2 = 0x72090002
    V7_3 = 0x730B0003
    V7_4 = 0x74000004


# The versions by the names on the command line and in the tests' settings.
TDS_NAMES = {"7.1": Tds.V7_1, "7.2": Tds.V7_2, "7.3": Tds.V7_3, "7.4": Tds.V7_4}


def tds_of_login(value):
    """The TDS version a LOGIN7 asks for (7.3A and 7.3B alike), never above 7.4."""
    major = value >> 24
    for version in Tds:
        if version >> 24 == major:
            return version
    return Tds.V7_4 if major > 0x74 else Tds.V7_1


# Japanese_CI_AS: LCID 0x411 with case, kana and width ignored; code page 932.
COLLATION = bytes([0x11, 0x04, 0xD0, 0x00, 0x00])
CODEC = "cp932"


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def user_type(tds):
    """The user type of a column or parameter: two bytes until 7.2, four since."""
    return b"\x00\x00\x00\x00" if tds >= Tds.V7_2 else b"\x00\x00"


def done(tds, token=Token.DONE, status=0, count=0, command=0):
    return struct.pack("<BHH", token, status, command) + \
        struct.pack("<Q" if tds >= Tds.V7_2 else "<I", count)


def message(tds, number, text, severity, state=1, server="ZENOWA-TDS"):
    """ERROR (severity above 10) or INFO token."""
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) +
            b_varchar(server) + b_varchar("") +
            struct.pack("<i" if tds >= Tds.V7_2 else "<H", 1))
    token = Token.ERROR if severity > 10 else Token.INFO
    return bytes([token]) + struct.pack("<H", len(body)) + body


def envchange(kind, new, old):
    if isinstance(new, str):
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    else:
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    return bytes([Token.ENVCHANGE]) + struct.pack("<H", len(body)) + body


def loginack(tds, server_version):
    major, minor, build = server_version
    # The program name as SQL Server sends it, two NULs included.
    body = b"\x01" + struct.pack(">I", tds) + b_varchar("Microsoft SQL Server\0\0") + \
        bytes([major, minor]) + struct.pack(">H", build)
    return bytes([Token.LOGINACK]) + struct.pack("<H", len(body)) + body


def return_status(value):
    return bytes([Token.RETURNSTATUS]) + struct.pack("<i", value)


def return_int(tds, ordinal, name, value):
    """RETURNVALUE of an int output parameter, named as the procedure
    declares it (null when value is None)."""
    head = bytes([Token.RETURNVALUE]) + struct.pack("<H", ordinal) + b_varchar(name) + \
        b"\x01" + user_type(tds) + b"\x00\x00\x26\x04"
    return head + (b"\x00" if value is None else b"\x04" + struct.pack("<i", value))


class Request:
    """A request's transaction descriptor (None when it sent none) and the
    rest of its payload."""

    def __init__(self, payload, tds):
        self.descriptor, self.body = None, payload
        if tds < Tds.V7_2:
            return
        if len(payload) < 4:
            raise ValueError("no ALL_HEADERS")
        total = struct.unpack_from("<I", payload)[0]
        if not 4 <= total <= len(payload):
            raise ValueError("ALL_HEADERS of %d bytes" % total)
        at = 4
        while at < total:
            length, kind = struct.unpack_from("<IH", payload, at)
            if length < 6 or at + length > total:
                raise ValueError("a header of %d bytes" % length)
            if kind == AllHeader.TRANSACTION_DESCRIPTOR:
                self.descriptor = payload[at + 6:at + 14]
            at += length
        self.body = payload[total:]


def parse_tm(body):
    """(request type, begins a new transaction, name) of a transaction-manager
    request."""
    kind = TmRequest(struct.unpack_from("<H", body)[0])
    at = 2
    name, begin = "", False
    if kind in (TmRequest.BEGIN_XACT, TmRequest.COMMIT_XACT, TmRequest.ROLLBACK_XACT,
                TmRequest.SAVE_XACT):
        if kind == TmRequest.BEGIN_XACT:
            at += 1  # isolation level
        n = body[at]
        name = body[at + 1:at + 1 + 2 * n].decode("utf-16-le")
        at += 1 + 2 * n
        if kind in (TmRequest.COMMIT_XACT, TmRequest.ROLLBACK_XACT) and at < len(body):
            begin = bool(body[at] & 0x01)
    return kind, begin, name


def _read_plp(data, at):
    total = struct.unpack_from("<Q", data, at)[0]
    at += 8
    if total == 0xFFFFFFFFFFFFFFFF:
        return None, at
    raw = b""
    while True:
        n = struct.unpack_from("<I", data, at)[0]
        at += 4
        if n == 0:
            return raw, at
        raw += data[at:at + n]
        at += n


_FIXED = {0x30: 1, 0x34: 2, 0x38: 4, 0x7F: 8, 0x32: 1, 0x3B: 4, 0x3E: 8, 0x3C: 8, 0x7A: 4,
          0x3D: 8, 0x3A: 4}  # fixed-length types: their sizes
_BYTELEN = {0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24}  # INTN BITN FLTN MONEYN DATETIMN GUID
_SCALED = {0x29, 0x2A, 0x2B}  # TIMEN DATETIME2N DATETIMEOFFSETN
_EPOCH = datetime.datetime(1900, 1, 1)


def _fixed_value(t, raw):
    """The value of a fixed-length type's bytes (or of its nullable form's)."""
    n = len(raw)
    if t in (0x3B, 0x3E, 0x6D):  # FLT4 FLT8 FLTN
        return struct.unpack("<d" if n == 8 else "<f", raw)[0]
    if t in (0x3C, 0x7A, 0x6E):  # MONEY SMALLMONEY MONEYN
        units = struct.unpack("<iI", raw) if n == 8 else (0, struct.unpack("<i", raw)[0])
        return decimal.Decimal((units[0] << 32) + units[1] if n == 8 else units[1]).scaleb(-4)
    if t in (0x3D, 0x3A, 0x6F):  # DATETIME SMALLDATETIME DATETIMN
        if n == 8:
            days, ticks = struct.unpack("<iI", raw)
            return _EPOCH + datetime.timedelta(days=days, milliseconds=round(ticks * 10 / 3))
        days, minutes = struct.unpack("<HH", raw)
        return _EPOCH + datetime.timedelta(days=days, minutes=minutes)
    if t == 0x24:  # GUID
        return raw
    # Integers and bits; a tinyint is unsigned.
    return int.from_bytes(raw, "little", signed=n > 1)


def _new_date(t, scale, raw):
    """DATE, TIME, DATETIME2 or DATETIMEOFFSET bytes as a value."""
    day = None
    if t != 0x29:
        days = raw[-3:] if t != 0x2B else raw[-5:-2]
        day = datetime.date(1, 1, 1) + datetime.timedelta(days=int.from_bytes(days, "little"))
    if t == 0x28:
        return day
    size = len(raw) - (3 if t == 0x2A else 5 if t == 0x2B else 0)
    moment = datetime.timedelta(microseconds=int.from_bytes(raw[:size], "little") *
                                10 ** (6 - scale) if scale <= 6 else
                                int.from_bytes(raw[:size], "little") // 10 ** (scale - 6))
    if t == 0x29:
        return (_EPOCH + moment).time()
    value = datetime.datetime.combine(day, datetime.time()) + moment
    if t == 0x2B:
        offset = datetime.timedelta(minutes=struct.unpack("<h", raw[-2:])[0])
        value = (value + offset).replace(tzinfo=datetime.timezone(offset))
    return value


def _read_type_value(data, at):
    """One RPC parameter's TYPE_INFO and value; returns (value, next offset)."""
    t = data[at]
    at += 1
    if t == 0x1F:  # NULL
        return None, at
    if t in _FIXED:
        n = _FIXED[t]
        return _fixed_value(t, data[at:at + n]), at + n
    if t in _BYTELEN:
        n = data[at + 1]
        raw = data[at + 2:at + 2 + n]
        return (_fixed_value(t, raw) if n else None), at + 2 + n
    if t in (0x6A, 0x6C):  # DECIMALN NUMERICN: size, precision, scale
        scale, n = data[at + 2], data[at + 3]
        raw = data[at + 4:at + 4 + n]
        at += 4 + n
        if n == 0:
            return None, at
        units = int.from_bytes(raw[1:], "little")
        return decimal.Decimal(units if raw[0] else -units).scaleb(-scale), at
    if t == 0x28 or t in _SCALED:
        scale = 0
        if t in _SCALED:
            scale, at = data[at], at + 1
        n = data[at]
        raw = data[at + 1:at + 1 + n]
        return (_new_date(t, scale, raw) if n else None), at + 1 + n
    if t in (0xE7, 0xA7, 0xEF, 0xAF, 0xA5, 0xAD):  # (N)VARCHAR (N)CHAR VARBINARY BINARY
        size = struct.unpack_from("<H", data, at)[0]
        at += 2
        codec = "utf-16-le" if t in (0xE7, 0xEF) else None if t in (0xA5, 0xAD) else CODEC
        if codec:
            at += 5  # collation
        if size == 0xFFFF:  # (max): chunks
            raw, at = _read_plp(data, at)
        else:
            n = struct.unpack_from("<H", data, at)[0]
            raw = None if n == 0xFFFF else data[at + 2:at + 2 + n]
            at += 2 + (0 if raw is None else n)
        return (raw.decode(codec) if codec and raw is not None else raw), at
    if t in (0x63, 0x23, 0x22):  # NTEXT TEXT IMAGE
        at += 4 + (5 if t != 0x22 else 0)  # size, collation
        n = struct.unpack_from("<i", data, at)[0]
        at += 4
        if n < 0:
            return None, at
        raw = data[at:at + n]
        return (raw if t == 0x22 else raw.decode("utf-16-le" if t == 0x63 else CODEC)), at + n
    raise ValueError("parameter type 0x%02x" % t)


PROCS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
         5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
         8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare",
         12: "sp_execute", 13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}


# One call of an RPC message: its procedure, option flags, and its
# parameters' values and names ("" for one sent without a name).
Call = namedtuple("Call", "name flags values names")


def parse_rpcs(data):
    """The calls of an RPC message."""
    calls, at = [], 0
    while at < len(data):
        n = struct.unpack_from("<H", data, at)[0]
        at += 2
        if n == 0xFFFF:
            proc_id = struct.unpack_from("<H", data, at)[0]
            name = PROCS.get(proc_id, "#%d" % proc_id)
            at += 2
        else:
            name = data[at:at + 2 * n].decode("utf-16-le").lower()
            at += 2 * n
        flags = struct.unpack_from("<H", data, at)[0]
        at += 2
        values, names = [], []
        while at < len(data) and data[at] not in (0x80, 0xFF):
            names.append(data[at + 1:at + 1 + 2 * data[at]].decode("utf-16-le"))
            at += 1 + 2 * data[at] + 1  # name, status
            value, at = _read_type_value(data, at)
            values.append(value)
        calls.append(Call(name, flags, values, names))
        if at < len(data):
            at += 1  # the separator of batched calls
    return calls
