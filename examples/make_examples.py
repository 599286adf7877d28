#!/usr/bin/env python3
"""Writes the two example inputs a.rec and b.rec.

Each file is a sequence of record pairs: a 64-byte label record (eight
64-bit big-endian-arranged words held as 4-byte little-endian integers:
text fields as the characters' big-endian value then four blanks, integer
fields as 0 then the value) and the data record the label implies. Every
record is framed by its 4-byte length before and after.
"""
import os
import struct

BLANKS = 0x20202020


def text_word(text):
    return int.from_bytes(text.ljust(4)[:4].encode("ascii"), "big")


def record(data):
    return struct.pack("<i", len(data)) + data + struct.pack("<i", len(data))


def words(values):
    return b"".join(struct.pack("<i", v) for v in values)


def data_words(kind, dim1, dim2, npack):
    # The length rule for this host (two integer words per 64-bit word, one
    # per floating value), for the shapes used below.
    n = dim1 * dim2
    if kind in ("SPEC", "FOUR"):
        n *= 2
    if kind == "LABL":
        n = 10
    if npack == 0:
        return 2 * n if kind == "CHAR" else n
    if npack == 1:
        return 2 * n
    per_word = 2 * (32 // (64 // npack))
    if kind == "SPEC":
        return 2 * (-(-(n - 1) // per_word) + 3)
    return 2 * (-(-n // per_word) + 2)


def pair(kind, step, name, level, dim1, dim2, npack, text=None):
    label = [text_word(kind), BLANKS, 0, step, text_word(name), BLANKS, 0, level,
             0, dim1, 0, dim2, 0, 0, 0, npack]
    count = data_words(kind, dim1, dim2, npack)
    if text is not None:
        raw = text.ljust(4 * count)[: 4 * count].encode("ascii")
        data = [int.from_bytes(raw[i:i + 4], "big") for i in range(0, len(raw), 4)]
    else:
        data = [step * 1000 + level * 10 + i for i in range(count)]
    return record(words(label)) + record(words(data))


A = [
    ("GRID", 6, "T", 1, 4, 3, 1),
    ("GRID", 6, "T", 2, 4, 3, 1),
    ("SPEC", 6, "P", 1, 10, 1, 2),
    ("GRID", 12, "T", 1, 4, 3, 1),
    ("GRID", 18, "T", 1, 4, 3, 1),
]
B = [
    ("GRID", 6, "U", 1, 4, 3, 4),
    ("GRID", 6, "T", 2, 4, 3, 1),
    ("GRID", 6, "T", 3, 4, 3, 1),
    ("CHAR", 12, "U", 1, 2, 1, 0),
    ("GRID", 18, "T", 1, 4, 3, 1),
    ("GRID", 18, "T", 1, 4, 3, 1),
    ("GRID", 18, "U", 1, 4, 3, 1),
]

here = os.path.dirname(os.path.abspath(__file__))
for name, pairs in (("a.rec", A), ("b.rec", B)):
    with open(os.path.join(here, name), "wb") as f:
        for kind, step, nm, level, d1, d2, npack in pairs:
            text = "WIND NOTE" if kind == "CHAR" else None
            f.write(pair(kind, step, nm, level, d1, d2, npack, text))
