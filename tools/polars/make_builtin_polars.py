#!/usr/bin/env python3
"""Fills the rows of program/flights/builtin_polars.txt named in
published_polars.csv with their own polar.

For each type the quadratic w(V) = A*V^2 + B*V + C (V in units of 100 km/h,
w the sink rate in m/s) runs through three points at the reference mass: the
published minimum sink at its speed, the published best glide (sink = speed /
glide ratio) at its speed, and a fast point at 1.6 times that speed, taken
from the drag law of a glider (profile sink growing with the cube of the
speed, induced sink falling with it, the two equal at best glide) where the
figures give no fast point. It is then moved from the reference mass to the
row's minimum flying mass (empty mass and a 90 kg pilot): speeds and sink
rates scale with the square root of the mass ratio f, so A becomes A/f, B
stays and C becomes C*f. The row's load is that mass over the wing area.
Name and stall speed stay as they are.

Run from anywhere: python3 tools/polars/make_builtin_polars.py
"""
import csv
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
TABLE = HERE.parent.parent / "program" / "flights" / "builtin_polars.txt"
PILOT_KG = 90
FAST = 1.6  # the fast point, in multiples of the best-glide speed


def through(points):
    """A, B, C of the parabola through three (V, w) points."""
    (x1, y1), (x2, y2), (x3, y3) = points
    d1, d2, d3 = (x1 - x2) * (x1 - x3), (x2 - x1) * (x2 - x3), (x3 - x1) * (x3 - x2)
    a = y1 / d1 + y2 / d2 + y3 / d3
    b = -(y1 * (x2 + x3) / d1 + y2 * (x1 + x3) / d2 + y3 * (x1 + x2) / d3)
    c = y1 * x2 * x3 / d1 + y2 * x1 * x3 / d2 + y3 * x1 * x2 / d3
    return a, b, c


def points(row):
    """The three points (V in 100 km/h, w in m/s) at the reference mass."""
    glide_kmh = float(row["glide_kmh"])
    at_glide = glide_kmh / 3.6 / float(row["glide"])
    at_fast = at_glide / 2 * (FAST ** 3 + 1 / FAST)
    return [(float(row["sink_kmh"]) / 100, float(row["sink"])), (glide_kmh / 100, at_glide),
            (FAST * glide_kmh / 100, at_fast)]


def fit(row):
    a, b, c = through(points(row))
    if not (a > 0 and b < 0 and c > 0):
        raise ValueError(f"{row['name']}: the figures give no glider polar")
    mass = float(row["empty"]) + PILOT_KG
    f = math.sqrt(mass / float(row["reference"]))
    return a / f, b, c * f, mass / float(row["area"])


def number(v, decimals):
    text = f"{v:.{decimals}f}".rstrip("0").rstrip(".")
    return "0" if text == "-0" else text


def main():
    with open(HERE / "published_polars.csv", newline="", encoding="utf-8") as f:
        lines = [l for l in f if not l.startswith("#")]
    figures = {r["name"]: r for r in csv.DictReader(lines, delimiter=";")}
    out, seen = [], set()
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        cells = line.split("|")
        if line.startswith("#") or len(cells) < 6 or cells[0] not in figures:
            out.append(line)
            continue
        a, b, c, load = fit(figures[cells[0]])
        out.append("|".join([cells[0], number(a, 4), number(b, 4), number(c, 4), cells[4], number(load, 1)]))
        seen.add(cells[0])
    missing = sorted(set(figures) - seen)
    if missing:
        sys.exit("not in the table: " + ", ".join(missing))
    TABLE.write_text("\n".join(out) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
