#!/usr/bin/env python3
"""Writes the .qzb fixtures from the format's description alone, independently
of the program's writer and of the library's reader.
Run from this folder: python3 make_fixtures.py

  plain.qzb, flag0.qzb, scrambled.qzb   one set of items: little-endian, byte-order
                                        flag 0 (integer fields big-endian), scrambled
  cases.qzb, cases7.qzb                 the reader's edge cases, with 5- and 7-byte
                                        point records
  offset200.qzb                         flag 0 with a first-item offset of 200
  openair.qzb, openair.txt              items and the OpenAir text written of them
"""
import math
import struct

UNIT = struct.unpack('<f', struct.pack('<f', 5.3264847e-7))[0]
DEG = math.pi / 180
KEY = bytes((7 * k + 13) % 256 for k in range(16))


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def text(t):
    """A name as stored: text is Windows-1252 (as the program writes it), bytes as given."""
    return t if isinstance(t, bytes) else t.encode('cp1252')


# name, class byte, extended type, limit byte, lower, upper, points (deg lon, lat), frequency kHz, station
ITEMS = [
    ("Test CTR", 0x41, 0, 0x31, 0, 1981, [(8.0, 47.0), (8.2, 47.0), (8.2, 47.1), (8.0, 47.1), (8.0, 47.0)],
     118500, "Zurich Tower"),
    ("Far UIR", 0x00, 1, 0x42, 1000, 32767, [(9.0, 46.0), (10.5, 46.0), (10.5, 46.4), (9.0, 46.4), (9.0, 46.0)],
     0, ""),
]

SQUARE = [(6.0, 45.0), (6.1, 45.0), (6.1, 45.1), (6.0, 45.1), (6.0, 45.0)]
CASES = [
    ("Class F CTR", 0x61, 0, 0x00, 0, 0, SQUARE, 0, ""),
    ("Default D", 0x01, 0, 0x00, 0, 0, SQUARE, 0, ""),
    ("Extra nine", 0x06, 9, 0x00, 0, 0, SQUARE, 0, ""),
    ("Extra ten", 0x06, 10, 0x00, 0, 0, SQUARE, 0, ""),
    ("Clockwise", 0x00, 0, 0x00, 0, 0, list(reversed(SQUARE)), 0, ""),
    ("No points", 0x00, 0, 0x00, 0, 0, [], 0, ""),
    ("Single", 0x00, 0, 0x00, 0, 0, [(6.05, 45.05)], 0, ""),
    (("Long name " * 7)[:63], 0x00, 0, 0x00, 0, 0, SQUARE, 122500, "Station"),
]

OPENAIR = [
    ("Zürich CTR", 0x01, 0, 0x11, 0, 1000, [(7.25, 45.5), (7.5, 45.5), (7.5, 45.75), (7.25, 45.75)],
     123450, "Zürich Tower"),
    ("Łódź".encode('utf-8'), 0x03, 0, 0x30, 0, 1524, [(19.5, 51.75), (19.75, 51.75), (19.5, 52.0), (19.5, 51.75)],
     0, ""),
    ("   ", 0x06, 0, 0x21, 0, 2000, [(-1.0, -0.5), (-0.75, -0.5), (-0.75, -0.25), (-1.0, -0.5)], 0, ""),
    ("€ FIR", 0x82, 0, 0x45, 0, 0, [(10.0, 50.0), (10.0, 50.5), (10.5, 50.0), (10.0, 50.0)], 0, ""),
]

# What the library writes of openair.qzb: 8-bit Windows-1252 text, CR LF.
OPENAIR_TEXT = [
    "AC D", "AY CTR", "AN Zürich CTR", "AH 3281ft AGL", "AL GND", "AF 123.450", "AG Zürich Tower",
    "DP 45:30:00 N 007:15:00 E", "DP 45:30:00 N 007:30:00 E", "DP 45:45:00 N 007:30:00 E",
    "DP 45:45:00 N 007:15:00 E", "DP 45:30:00 N 007:15:00 E",
    "AC A", "AY P", "AN ?ód?", "AH 5000ft STD",
    "DP 51:45:00 N 019:30:00 E", "DP 51:45:00 N 019:45:00 E", "DP 52:00:00 N 019:30:00 E",
    "DP 51:45:00 N 019:30:00 E",
    "AC C", "AY TMA", "AH 6562ft MSL", "AL GND",
    "DP 00:30:00 S 001:00:00 W", "DP 00:30:00 S 000:45:00 W", "DP 00:15:00 S 000:45:00 W",
    "DP 00:30:00 S 001:00:00 W",
    "AC FIR", "AN € FIR", "AH UNL", "AL NOTAM",
    "DP 50:00:00 N 010:00:00 E", "DP 50:00:00 N 010:30:00 E", "DP 50:30:00 N 010:00:00 E",
    "DP 50:00:00 N 010:00:00 E",
]


def build(items, big, scramble, point_size=5, first_item=210):
    e = '>' if big else '<'
    pad = b'\0' * (point_size - 5)
    records = b''
    points = b''
    maxpts = 0
    boxes = []
    for name, style, ext, lim, lower, upper, pts, freq, station in items:
        lons = [f32(p[0] * DEG) for p in pts] or [0.0]
        lats = [f32(p[1] * DEG) for p in pts] or [0.0]
        west, east, south, north = min(lons), max(lons), min(lats), max(lats)
        boxes.append((west, north, east, south))
        maxpts = max(maxpts, len(pts))
        block = b''
        olon, olat = west, south
        for lo, la in zip(lons, lats) if pts else ():
            dx, dy = (lo - olon) / UNIT, (la - olat) / UNIT
            while abs(dx) > 32767 or abs(dy) > 32767:
                mx = 32767 * (1 if dx > 0 else -1) if abs(dx) > 32767 else 0
                my = 32767 * (1 if dy > 0 else -1) if abs(dy) > 32767 else 0
                block += b'\x81' + struct.pack(e + 'hh', mx, my) + pad
                olon += mx * UNIT
                olat += my * UNIT
                dx -= mx
                dy -= my
            block += b'\x01' + struct.pack(e + 'hh', round(dx), round(dy)) + pad
        nb = text(name)
        block += bytes([0x40 + len(nb)]) + b'\0\0\0\0' + pad + nb
        if freq:
            sb = text(station)
            block += bytes([0xC0 + len(sb)]) + struct.pack('<i', freq) + pad + sb
        rec = struct.pack('<ffff', west, north, east, south) + bytes([style, lim]) + struct.pack(e + 'hh', lower, upper)
        rec += struct.pack(e + 'i', len(points)) + b'\0' * 8 + struct.pack('<iI', 0x03FFFFFF, 0x80000000) + bytes([ext])
        assert len(rec) == 43
        records += rec
        points += block
    ub = (min(b[0] for b in boxes), max(b[1] for b in boxes), max(b[2] for b in boxes), min(b[3] for b in boxes))
    header = b'\xC2QZB' + b'Volantis Airspace test fixture'.ljust(128, b'\0')
    header += bytes([0 if big else 1, scramble]) + b'\0' * 4 + KEY
    header += struct.pack(e + 'iiii', 43, point_size, len(items), maxpts)
    header += struct.pack('<ffff', *ub)
    header += struct.pack('<fff', max(b[2] - b[0] for b in boxes), max(b[1] - b[3] for b in boxes), UNIT)
    header += struct.pack(e + 'iii', first_item, 210 + len(records), 0)
    assert len(header) == 210
    data = bytearray(header + records + points)
    if scramble:
        for p in range(210, len(data)):
            data[p] = (data[p] + KEY[p % 16]) % 256
    return bytes(data)


FILES = [
    ("plain.qzb", ITEMS, False, 0, 5, 210),
    ("flag0.qzb", ITEMS, True, 0, 5, 210),
    ("scrambled.qzb", ITEMS, False, 1, 5, 210),
    ("cases.qzb", CASES, False, 0, 5, 210),
    ("cases7.qzb", CASES, False, 0, 7, 210),
    ("offset200.qzb", ITEMS, True, 0, 5, 200),
    ("openair.qzb", OPENAIR, False, 0, 5, 210),
]

for name, items, big, scramble, point_size, first_item in FILES:
    with open(name, 'wb') as f:
        f.write(build(items, big, scramble, point_size, first_item))
with open("openair.txt", 'wb') as f:
    f.write(b''.join(line.encode('cp1252', errors='replace') + b'\r\n' for line in OPENAIR_TEXT))
