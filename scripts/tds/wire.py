"""TDS 7.1 on the wire: packets, and the tokens the test server sends."""
import struct

# Packet types.
SQL_BATCH, RPC, TABULAR, ATTENTION, LOGIN7, PRELOGIN = 0x01, 0x03, 0x04, 0x06, 0x10, 0x12
HEADER = struct.Struct(">BBHHBB")

# LOGINACK's TDS version: 7.1, the version of SQL Server 2000 SP1. Below 7.2
# FreeTDS keeps transactions in T-SQL batches and sends no transaction
# descriptors, which is all this server understands.
TDS_VERSION = b"\x71\x00\x00\x01"

# Japanese_CI_AS: LCID 0x411 with case, kana and width ignored; code page 932.
COLLATION = bytes([0x11, 0x04, 0xD0, 0x00, 0x00])
CODEC = "cp932"

# DONE status bits.
DONE_MORE, DONE_ERROR, DONE_INXACT, DONE_COUNT, DONE_ATTN = 0x01, 0x02, 0x04, 0x10, 0x20
DONE, DONEPROC, DONEINPROC = 0xFD, 0xFE, 0xFF


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def done(token=DONE, status=0, count=0, command=0):
    return struct.pack("<BHHI", token, status, command, count)


def message(number, text, severity, state=1, server="ZENOWA-TDS"):
    """ERROR (severity above 10) or INFO token."""
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) +
            b_varchar(server) + b_varchar("") + struct.pack("<H", 1))
    return bytes([0xAA if severity > 10 else 0xAB]) + struct.pack("<H", len(body)) + body


def envchange(kind, new, old):
    if isinstance(new, str):
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    else:
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    return b"\xe3" + struct.pack("<H", len(body)) + body


def loginack():
    body = b"\x01" + TDS_VERSION + b_varchar("Microsoft SQL Server") + bytes([8, 0, 0x07, 0xF7])
    return b"\xad" + struct.pack("<H", len(body)) + body


def return_status(value):
    return b"\x79" + struct.pack("<i", value)


def return_int(ordinal, value):
    """RETURNVALUE of an int output parameter (null when value is None)."""
    head = b"\xac" + struct.pack("<H", ordinal) + b"\x00\x01" + struct.pack("<HH", 0, 1) + b"\x26\x04"
    return head + (b"\x00" if value is None else b"\x04" + struct.pack("<i", value))


def prelogin_answer():
    options = [(0x00, bytes([10, 50, 0x06, 0x40, 0, 0])),  # version
               (0x01, b"\x02"),                            # encryption not supported
               (0x02, b"\x00"),                            # instance
               (0x03, b""),                                # thread id
               (0x04, b"\x00")]                            # no MARS
    offset = 5 * len(options) + 1
    head, data = b"", b""
    for token, value in options:
        head += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return head + b"\xff" + data


class Login:
    """The fields of a LOGIN7 message that the server uses."""

    def __init__(self, payload):
        self.packet_size = struct.unpack_from("<I", payload, 8)[0]

        def field(at, obfuscated=False):
            offset, length = struct.unpack_from("<HH", payload, at)
            raw = payload[offset:offset + 2 * length]
            if obfuscated:
                raw = bytes((((b ^ 0xA5) << 4) & 0xF0 | ((b ^ 0xA5) >> 4)) for b in raw)
            return raw.decode("utf-16-le")

        self.user = field(40)
        self.password = field(44, obfuscated=True)
        self.app = field(48)
        self.database = field(68)


def _read_type_value(data, at):
    """One RPC parameter's TYPE_INFO and value; returns (value, next offset)."""
    t = data[at]
    at += 1
    if t in (0x26, 0x68, 0x6D, 0x6E, 0x6F):  # INTN BITN FLTN MONEYN DATETIMN
        at += 1
        n = data[at]
        raw = data[at + 1:at + 1 + n]
        at += 1 + n
        if n == 0:
            return None, at
        if t == 0x6D:
            return struct.unpack("<d" if n == 8 else "<f", raw)[0], at
        return int.from_bytes(raw, "little", signed=True), at
    if t in (0x38, 0x34, 0x30, 0x7F, 0x32):  # fixed-length INT4 INT2 INT1 INT8 BIT
        n = {0x38: 4, 0x34: 2, 0x30: 1, 0x7F: 8, 0x32: 1}[t]
        return int.from_bytes(data[at:at + n], "little", signed=True), at + n
    if t in (0xE7, 0xA7, 0xEF, 0xAF):  # NVARCHAR BIGVARCHAR NCHAR BIGCHAR
        at += 2 + 5
        n = struct.unpack_from("<H", data, at)[0]
        at += 2
        if n == 0xFFFF:
            return None, at
        raw = data[at:at + n]
        return raw.decode("utf-16-le" if t in (0xE7, 0xEF) else CODEC), at + n
    if t in (0x63, 0x23):  # NTEXT TEXT
        at += 4 + 5
        n = struct.unpack_from("<i", data, at)[0]
        at += 4
        if n < 0:
            return None, at
        raw = data[at:at + n]
        return raw.decode("utf-16-le" if t == 0x63 else CODEC), at + n
    raise ValueError("parameter type 0x%02x" % t)


PROCS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
         5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch",
         8: "sp_cursoroption", 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare",
         12: "sp_execute", 13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}


def parse_rpcs(data):
    """The calls of an RPC message: [(procedure name, flags, [values])]."""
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
        values = []
        while at < len(data) and data[at] not in (0x80, 0xFF):
            at += 1 + 2 * data[at] + 1  # name, status
            value, at = _read_type_value(data, at)
            values.append(value)
        calls.append((name, flags, values))
        if at < len(data):
            at += 1  # the separator of batched calls
    return calls
