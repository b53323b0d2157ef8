#!/usr/bin/env python3
"""Writes the three twin .qzb fixtures (plain, byte-order flag 0, scrambled)
from the format's description alone, independently of the program's writer.
Run from this folder: python3 make_fixtures.py"""
import math
import struct

UNIT = struct.unpack('<f', struct.pack('<f', 5.3264847e-7))[0]
DEG = math.pi / 180
KEY = bytes((7 * k + 13) % 256 for k in range(16))


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


# name, style byte, extended type, limit byte, lower, upper, points (deg lon, lat), frequency kHz, station
ITEMS = [
    ("Test CTR", 0x41, 0, 0x31, 0, 1981, [(8.0, 47.0), (8.2, 47.0), (8.2, 47.1), (8.0, 47.1), (8.0, 47.0)],
     118500, "Zurich Tower"),
    ("Far UIR", 0x00, 1, 0x42, 1000, 32767, [(9.0, 46.0), (10.5, 46.0), (10.5, 46.4), (9.0, 46.4), (9.0, 46.0)],
     0, ""),
]


def build(big, scramble):
    e = '>' if big else '<'
    records = b''
    points = b''
    maxpts = 0
    boxes = []
    for name, style, ext, lim, lower, upper, pts, freq, station in ITEMS:
        lons = [f32(p[0] * DEG) for p in pts]
        lats = [f32(p[1] * DEG) for p in pts]
        west, east, south, north = min(lons), max(lons), min(lats), max(lats)
        boxes.append((west, north, east, south))
        maxpts = max(maxpts, len(pts))
        block = b''
        olon, olat = west, south
        for lo, la in zip(lons, lats):
            dx, dy = (lo - olon) / UNIT, (la - olat) / UNIT
            while abs(dx) > 32767 or abs(dy) > 32767:
                mx = 32767 * (1 if dx > 0 else -1) if abs(dx) > 32767 else 0
                my = 32767 * (1 if dy > 0 else -1) if abs(dy) > 32767 else 0
                block += b'\x81' + struct.pack(e + 'hh', mx, my)
                olon += mx * UNIT
                olat += my * UNIT
                dx -= mx
                dy -= my
            block += b'\x01' + struct.pack(e + 'hh', round(dx), round(dy))
        nb = name.encode('cp1252')
        block += bytes([0x40 + len(nb)]) + b'\0\0\0\0' + nb
        if freq:
            sb = station.encode('cp1252')
            block += bytes([0xC0 + len(sb)]) + struct.pack('<i', freq) + sb
        rec = struct.pack('<ffff', west, north, east, south) + bytes([style, lim]) + struct.pack(e + 'hh', lower, upper)
        rec += struct.pack(e + 'i', len(points)) + b'\0' * 8 + struct.pack('<iI', 0x03FFFFFF, 0x80000000) + bytes([ext])
        assert len(rec) == 43
        records += rec
        points += block
    ub = (min(b[0] for b in boxes), max(b[1] for b in boxes), max(b[2] for b in boxes), min(b[3] for b in boxes))
    header = b'\xC2QZB' + b'Volantis Airspace test fixture'.ljust(128, b'\0')
    header += bytes([0 if big else 1, scramble]) + b'\0' * 4 + KEY
    header += struct.pack(e + 'iiii', 43, 5, len(ITEMS), maxpts)
    header += struct.pack('<ffff', *ub)
    header += struct.pack('<fff', max(b[2] - b[0] for b in boxes), max(b[1] - b[3] for b in boxes), UNIT)
    header += struct.pack(e + 'iii', 210, 210 + len(records), 0)
    assert len(header) == 210
    data = bytearray(header + records + points)
    if scramble:
        for p in range(210, len(data)):
            data[p] = (data[p] + KEY[p % 16]) % 256
    return bytes(data)


for name, big, scramble in (("plain.qzb", False, 0), ("flag0.qzb", True, 0), ("scrambled.qzb", False, 1)):
    with open(name, 'wb') as f:
        f.write(build(big, scramble))
