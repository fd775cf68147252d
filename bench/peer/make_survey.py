#!/usr/bin/env python3
"""Writes a survey table of N points: ten parallel east-west lines over one buried dipole.

Usage: make_survey.py POINTS OUTPUT

The field comes from its own forward model, independent of the suite (the same dipole, regional
plane and noise as examples/sourcefit/make_survey.py): the total-field anomaly of a point dipole,
B = (3 (m.r) r - m) / r^3 projected on the Earth-field direction, moment in cgs x 0.1, distances
in metres, fields in nT. Axes: x east, y north, z down; the sensor runs at z = 0. Fixed seed.
"""
import math
import random
import sys

INCLINATION = 65.6
DECLINATION = -12.27
DIPOLE = (3.0, 1.0, 3.5)
MOMENT_CGS = 40000.0
MOMENT_INCL, MOMENT_DECL = 50.0, 20.0
REGIONAL = (12.0, 0.04, -0.03)
NOISE = 0.2
LINES = 10


def unit(incl, decl):
    i, d = math.radians(incl), math.radians(decl)
    return (math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i))


def main():
    points = int(sys.argv[1])
    path = sys.argv[2]
    per_line = max(2, points // LINES)
    rng = random.Random(20261216)
    m = [0.1 * MOMENT_CGS * c for c in unit(MOMENT_INCL, MOMENT_DECL)]
    f = unit(INCLINATION, DECLINATION)
    rows = ["X Y Z FID T STATUS LINE\n"]
    for n in range(LINES):
        y = -9.0 + 2.0 * n
        name = "L%03d" % (100 + n)
        for k in range(per_line):
            x = -20.0 + 40.0 * k / (per_line - 1)
            r = (x - DIPOLE[0], y - DIPOLE[1], -DIPOLE[2])
            d = math.sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2])
            rh = (r[0] / d, r[1] / d, r[2] / d)
            mr = m[0] * rh[0] + m[1] * rh[1] + m[2] * rh[2]
            d3 = d * d * d
            t = sum((3.0 * mr * rh[c] - m[c]) / d3 * f[c] for c in range(3))
            t += REGIONAL[0] + REGIONAL[1] * x + REGIONAL[2] * y + rng.gauss(0.0, NOISE)
            rows.append("%.5f %.2f 0.00 %d %.3f 0 %s\n" % (x, y, k, t, name))
    with open(path, "w") as out:
        out.writelines(rows)


if __name__ == "__main__":
    main()
