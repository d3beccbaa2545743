"""Pre-login and login: the server's version from the served folder, the
encryption and the TDS version agreed with the client, and the login's
fields."""
import os
import re
import sqlite3
import struct
from enum import IntEnum

from wire import Tds


class PreloginOption(IntEnum):
    VERSION = 0x00
    ENCRYPTION = 0x01
    INSTOPT = 0x02
    THREADID = 0x03
    MARS = 0x04
    TERMINATOR = 0xFF


class Encryption(IntEnum):
    OFF = 0x00  # encrypt the login packet only
    ON = 0x01
    NOT_SUP = 0x02
    REQ = 0x03


ENCRYPT_SETTINGS = ("off", "on", "required")


def encryption_answer(client, setting):
    """The pre-login answer to the client's encryption option under the
    server's setting, or None when the connection is refused: "off"
    encrypts the login packet only unless the client asks for more, "on"
    the whole connection of any client that can, "required" the whole
    connection, refusing a client that cannot."""
    if client == Encryption.NOT_SUP:
        return None if setting == "required" else Encryption.NOT_SUP
    if setting == "off":
        return Encryption.OFF if client == Encryption.OFF else Encryption.ON
    return Encryption.ON if setting == "on" else Encryption.REQ


# The newest SQL Server of a major version's TDS: 2000 speaks 7.1, 2005 7.2,
# 2008 and 2008 R2 7.3, 2012 and later 7.4.
def tds_of_server(major):
    return Tds.V7_1 if major <= 8 else Tds.V7_2 if major == 9 else \
        Tds.V7_3 if major == 10 else Tds.V7_4


# A folder whose master names no version speaks as the newest server known.
DEFAULT_VERSION = (16, 0, 1000)


def server_version(folder):
    """(major, minor, build) of the version text in the folder's
    master.server_info, the text @@VERSION gives."""
    path = os.path.join(folder, "master.sqlite")
    text = None
    if os.path.exists(path):
        db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
        try:
            row = db.execute("SELECT version FROM server_info LIMIT 1").fetchone()
            text = row[0] if row else None
        except sqlite3.Error:
            pass
        finally:
            db.close()
    m = re.search(r"\s(\d+)\.(\d+)\.(\d+)", text or "")
    return tuple(int(g) for g in m.groups()) if m else DEFAULT_VERSION


def prelogin_options(payload):
    """{option: value} of a PRELOGIN message."""
    options, at = {}, 0
    while at < len(payload) and payload[at] != PreloginOption.TERMINATOR:
        token, offset, length = struct.unpack_from(">BHH", payload, at)
        options[token] = payload[offset:offset + length]
        at += 5
    return options


def prelogin_answer(version, encryption):
    major, minor, build = version
    options = [(PreloginOption.VERSION, bytes([major, minor]) + struct.pack(">HH", build, 0)),
               (PreloginOption.ENCRYPTION, bytes([encryption])),
               (PreloginOption.INSTOPT, b"\x00"),
               (PreloginOption.THREADID, b""),
               (PreloginOption.MARS, b"\x00")]
    offset = 5 * len(options) + 1
    head, data = b"", b""
    for token, value in options:
        head += struct.pack(">BHH", token, offset + len(data), len(value))
        data += value
    return head + bytes([PreloginOption.TERMINATOR]) + data


class Login:
    """The fields of a LOGIN7 message that the server uses."""

    def __init__(self, payload):
        self.tds = struct.unpack_from("<I", payload, 4)[0]
        self.packet_size = struct.unpack_from("<I", payload, 8)[0]
        self.odbc = bool(payload[25] & 0x02)  # OptionFlags2's fODBC

        def field(at, obfuscated=False):
            offset, length = struct.unpack_from("<HH", payload, at)
            raw = payload[offset:offset + 2 * length]
            if obfuscated:
                raw = bytes((((b ^ 0xA5) << 4) & 0xF0 | ((b ^ 0xA5) >> 4)) for b in raw)
            return raw.decode("utf-16-le")

        self.user = field(40)
        self.password = field(44, obfuscated=True)
        self.database = field(68)
