#!/usr/bin/env python3
"""Writes python-dbase-big5-950.dbf: a dBase III table of three staff rows
whose texts are Big5, declaring code page 950 as its language driver (0x78),
as dBase and FoxPro on a Traditional Chinese system write one. Standard
library only: python3 make_big5_dbf.py [DIR]."""
import struct
import sys
import os

FIELDS = [("XH", 10), ("XM", 16), ("XBDM", 1), ("SFZH", 18), ("KHH_XH", 2), ("KHH", 40), ("YHZH", 19),
          ("GZDWDM", 9), ("JTDH", 20), ("CJKS", 1), ("KPGW1", 2), ("KPGW2", 2), ("MS", 1), ("BZ", 50)]
ROWS = [
    ["", "張學友", "1", "430102196001011234", "01", "臺北分行", "6222020000000000001", "430102001",
     "13800138000", "1", "01", "00", "0", "繁體備註"],
    ["", "鄧麗君", "2", "430102196001015678", "01", "高雄分行", "6222020000000000002", "430102001",
     "13900139000", "1", "01", "00", "0", ""],
    ["", "王菲", "2", "43010219600101567X", "", "", "", "430102001", "", "0", "", "", "1", "國語"],
]


def table(ldid, encoding):
    header_len = 32 + 32 * len(FIELDS) + 1
    record_len = 1 + sum(w for _, w in FIELDS)
    out = bytearray(struct.pack("<BBBBIHH", 0x03, 125, 1, 5, len(ROWS), header_len, record_len))
    out += bytes(17) + bytes([ldid]) + bytes(2)
    for name, width in FIELDS:
        out += name.encode("ascii").ljust(11, b"\0") + b"C" + bytes(4) + bytes([width, 0]) + bytes(14)
    out += b"\x0d"
    for row in ROWS:
        out += b" "
        for (_, width), value in zip(FIELDS, row):
            raw = value.encode(encoding)
            assert len(raw) <= width
            out += raw.ljust(width, b" ")
    out += b"\x1a"
    return bytes(out)


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "python-dbase-big5-950.dbf"), "wb") as f:
        f.write(table(0x78, "big5"))
