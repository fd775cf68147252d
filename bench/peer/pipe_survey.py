#!/usr/bin/env python3
"""Writes a survey table of N points over a known, gently bent buried pipe, and its start line.

Usage: pipe_survey.py POINTS OUTPUT [LINEFILE]

Ten parallel east-west lines, 80 m long and 2 m apart, over a pipe 60 m long along x that
wanders across (y = 0.3 sin(x / 12)) and in depth (z = 2.5 + 0.2 cos(x / 17)), magnetised along
the Earth's field with 900 cgs per metre plus a remanent 300 cgs per metre along y. The field is
its own forward model, independent of the suite: the pipe is cut into 600 pieces, each the
point dipole of its length at its centre (B = (3 (m.r) r - m) / r^3, moments in cgs x 0.1,
metres, nT), projected on the Earth-field direction; 0.2 nT of noise, fixed seed. Axes x east,
y north, z down; sensors at z = 0. LINEFILE gets the start line for -Pipe: the pipe's ends
0.5 m off to the north, as drawn from a map.
"""
import math
import random
import sys

INCLINATION = 65.6
DECLINATION = -12.27
HALF_LENGTH = 30.0
INDUCED_CGS = 900.0
REMANENT_Y_CGS = 300.0
NOISE = 0.2
LINES = 10
PIECES = 600


def unit(incl, decl):
    i, d = math.radians(incl), math.radians(decl)
    return (math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i))


def course(x):
    return (x, 0.3 * math.sin(x / 12.0), 2.5 + 0.2 * math.cos(x / 17.0))


def main():
    points = int(sys.argv[1])
    path = sys.argv[2]
    per_line = max(2, points // LINES)
    rng = random.Random(20261216)
    f = unit(INCLINATION, DECLINATION)
    m = [0.1 * (INDUCED_CGS * f[c] + (REMANENT_Y_CGS if c == 1 else 0.0)) for c in range(3)]
    pieces = []
    for k in range(PIECES):
        a = course(-HALF_LENGTH + 2.0 * HALF_LENGTH * k / PIECES)
        b = course(-HALF_LENGTH + 2.0 * HALF_LENGTH * (k + 1) / PIECES)
        length = math.dist(a, b)
        pieces.append(([(a[c] + b[c]) / 2 for c in range(3)], [length * mc for mc in m]))
    rows = ["X Y Z FID T STATUS LINE\n"]
    for n in range(LINES):
        y = -9.0 + 2.0 * n
        name = "L%03d" % (100 + n)
        for k in range(per_line):
            x = -40.0 + 80.0 * k / (per_line - 1)
            t = 0.0
            for centre, mom in pieces:
                r = (x - centre[0], y - centre[1], -centre[2])
                d = math.sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2])
                mr = sum(mom[c] * r[c] for c in range(3)) / d
                d3 = d * d * d
                t += sum((3.0 * mr * r[c] / d - mom[c]) / d3 * f[c] for c in range(3))
            t += rng.gauss(0.0, NOISE)
            rows.append("%.5f %.2f 0.00 %d %.3f 0 %s\n" % (x, y, k, t, name))
    with open(path, "w") as out:
        out.writelines(rows)
    if len(sys.argv) > 3:
        with open(sys.argv[3], "w") as out:
            out.write("%.1f 0.5 0 %.1f 0.5\n" % (-HALF_LENGTH, HALF_LENGTH))


if __name__ == "__main__":
    main()
