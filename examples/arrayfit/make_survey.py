#!/usr/bin/env python3
"""Writes survey.txt: one line of a towed array of three magnetic sensors over one buried dipole.

The field is computed here by its own forward model, independent of the suite: the total-field
anomaly of a point dipole, B = (3 (m.r) r - m) / r^3 projected on the Earth-field direction, with
the moment held as cgs x 0.1 so that fields come in nT at distances in metres. A regional level
with a gentle slope and a little Gaussian noise (fixed seed) are added.

Axes: x east, y north, z down (depth below the sea surface). The array runs east along y = 0 with
its sensors 1.5 m apart across the track, about 5 m below the surface and 3 m above a flat sea
bottom at 8 m; the logged sensor depths carry a few centimetres of wave noise, which arrayfit's
depth smoothing takes out. The object lies 1.2 m below the sea bottom.
Run it once from anywhere; it writes survey.txt beside itself.

With --heave AMPLITUDE PERIOD FILE it writes FILE instead, the same tow riding on waves: the true
sensor depth moves by AMPLITUDE metres with a period of PERIOD records (the field is computed at
the true depth, the logged depths carry it and the same wave noise), for trying how much of the
heave the depth smoothing removes (-dm).
"""
import math
import os
import random
import sys

INCLINATION = 65.6       # degrees, as arrayfit's default -I
DECLINATION = -12.27     # degrees, as arrayfit's default -D
DIPOLE = (4.0, 0.8, 9.2)              # x, y, z of the buried object, metres
MOMENT_CGS = 30000.0                  # total moment, cgs
MOMENT_INCL, MOMENT_DECL = 40.0, 30.0  # direction of the moment, degrees
SEA_BOTTOM = 8.0                      # depth of the sea bottom, metres
OFFSETS = (-1.5, 0.0, 1.5)            # sensor positions across the track (y), metres
REGIONAL = (48250.0, 0.02)            # level (nT) and slope along x (nT/m)
NOISE = 0.1                           # nT, standard deviation
DEPTH_NOISE = 0.03                    # m, standard deviation of the logged depths
START = 9 * 3600.0 + 30 * 60.0        # 09:30:00, the time of the first record
DATE = "06/15/25"


def unit(incl, decl):
    i, d = math.radians(incl), math.radians(decl)
    # (x east, y north, z down)
    return (math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i))


def anomaly(px, py, pz):
    m = [0.1 * MOMENT_CGS * c for c in unit(MOMENT_INCL, MOMENT_DECL)]
    r = (px - DIPOLE[0], py - DIPOLE[1], pz - DIPOLE[2])
    d = math.sqrt(sum(c * c for c in r))
    rh = [c / d for c in r]
    mr = sum(a * b for a, b in zip(m, rh))
    b = [(3.0 * mr * rh[k] - m[k]) / d ** 3 for k in range(3)]
    f = unit(INCLINATION, DECLINATION)
    return sum(a * c for a, c in zip(b, f))


def clock(seconds):
    h = int(seconds // 3600)
    m = int(seconds % 3600 // 60)
    return "%02d:%02d:%06.3f" % (h, m, seconds % 60)


def main():
    rng = random.Random(20261216)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "survey.txt")
    heave, period = 0.0, 1.0
    if len(sys.argv) == 5 and sys.argv[1] == "--heave":
        heave, period, path = float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    elif len(sys.argv) != 1:
        sys.exit("usage: make_survey.py [--heave AMPLITUDE PERIOD FILE]")
    with open(path, "w") as out:
        out.write(" ".join("X%d Y%d Z%d ALT%d T%d" % ((c,) * 5) for c in (1, 2, 3))
                  + " LINE DATE TIME\n")
        for k in range(141):
            x = -31.0 + 0.5 * k
            depth = 5.0 + 0.2 * math.sin(0.05 * k)  # the array rides up and down slowly
            if heave:
                depth += heave * math.sin(2.0 * math.pi * k / period)
            cells = []
            for dy in OFFSETS:
                t = (anomaly(x, dy, depth) + REGIONAL[0] + REGIONAL[1] * x
                     + rng.gauss(0.0, NOISE))
                logged = depth + rng.gauss(0.0, DEPTH_NOISE)
                cells.append("%.2f %.2f %.3f %.3f %.3f" % (x, dy, logged, SEA_BOTTOM - depth, t))
            out.write("%s A102 %s %s\n" % (" ".join(cells), DATE, clock(START + 0.5 * k)))


if __name__ == "__main__":
    main()
