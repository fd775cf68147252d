#!/usr/bin/env python3
"""Writes a multichannel survey table: RECORDS records of a towed array of CHANNELS sensors.

Usage: make_array_survey.py RECORDS CHANNELS OUTPUT

The array runs east along a 100 m line at y = 0 over one buried dipole, its sensors 0.5 m apart
across the track, 5 m deep and 3 m above a flat sea bottom, ten records a second. The field
comes from its own forward model, independent of the suite: the total-field anomaly of a point
dipole, B = (3 (m.r) r - m) / r^3 projected on the Earth-field direction, moment in cgs x 0.1,
distances in metres, fields in nT, plus a regional level with a slope along x and Gaussian noise
(fixed seed). Axes: x east, y north, z down. Columns per channel X Y Z ALT T, then LINE DATE TIME.
"""
import math
import random
import sys

INCLINATION = 65.6
DECLINATION = -12.27
DIPOLE = (3.0, 0.4, 9.5)
MOMENT_CGS = (6000.0, -4000.0, 15000.0)  # east, north, down
DEPTH, BOTTOM = 5.0, 8.0
SPACING = 0.5
REGIONAL = (48000.0, 0.02)
NOISE = 0.1
START = 9 * 3600.0 + 30 * 60.0
DATE = "06/15/25"


def unit(incl, decl):
    i, d = math.radians(incl), math.radians(decl)
    return (math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i))


def clock(seconds):
    return "%02d:%02d:%06.3f" % (seconds // 3600, seconds % 3600 // 60, seconds % 60)


def main():
    records, channels, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(20261216)
    m = [0.1 * c for c in MOMENT_CGS]
    f = unit(INCLINATION, DECLINATION)
    offsets = [(c - 0.5 * (channels - 1)) * SPACING for c in range(channels)]
    rows = [" ".join("X%d Y%d Z%d ALT%d T%d" % ((c + 1,) * 5) for c in range(channels))
            + " LINE DATE TIME\n"]
    for k in range(records):
        x = -50.0 + 100.0 * k / max(1, records - 1)
        cells = []
        for y in offsets:
            r = (x - DIPOLE[0], y - DIPOLE[1], DEPTH - DIPOLE[2])
            d = math.sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2])
            rh = (r[0] / d, r[1] / d, r[2] / d)
            mr = m[0] * rh[0] + m[1] * rh[1] + m[2] * rh[2]
            t = sum((3.0 * mr * rh[c] - m[c]) / d ** 3 * f[c] for c in range(3))
            t += REGIONAL[0] + REGIONAL[1] * x + rng.gauss(0.0, NOISE)
            cells.append("%.4f %.2f %.3f %.3f %.3f" % (x, y, DEPTH, BOTTOM - DEPTH, t))
        rows.append("%s A%03d %s %s\n" % (" ".join(cells), 100, DATE, clock(START + 0.1 * k)))
    with open(path, "w") as out:
        out.writelines(rows)


if __name__ == "__main__":
    main()
