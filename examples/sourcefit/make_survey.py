#!/usr/bin/env python3
"""Writes survey.txt: six parallel east-west lines over one buried dipole.

The field is computed here by its own forward model, independent of the suite: the total-field
anomaly of a point dipole, B = (3 (m.r) r - m) / r^3 projected on the Earth-field direction, with
the moment held as cgs x 0.1 so that fields come in nT at distances in metres. A gentle regional
plane and a little Gaussian noise (fixed seed) are added.

Axes: x east, y north, z down (depth); the sensor runs at z = 0.
Run it once from anywhere; it writes survey.txt beside itself.
"""
import math
import os
import random

INCLINATION = 65.6       # degrees, as sourcefit's default -I
DECLINATION = -12.27     # degrees, as sourcefit's default -D
DIPOLE = (3.0, 1.0, 3.5)             # x, y, z of the buried object, metres
MOMENT_CGS = 40000.0                 # total moment, cgs
MOMENT_INCL, MOMENT_DECL = 50.0, 20.0  # direction of the moment, degrees
REGIONAL = (12.0, 0.04, -0.03)       # level (nT) and slopes (nT/m) along x and y
NOISE = 0.2                          # nT, standard deviation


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


def main():
    rng = random.Random(20261215)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "survey.txt")
    with open(path, "w") as out:
        out.write("X Y Z FID T STATUS LINE\n")
        for n, y in enumerate([-5.0, -3.0, -1.0, 1.0, 3.0, 5.0]):
            name = "L%03d" % (100 + n)
            for k in range(81):
                x = -17.0 + 0.5 * k
                z = 0.0
                t = (anomaly(x, y, z) + REGIONAL[0] + REGIONAL[1] * x + REGIONAL[2] * y
                     + rng.gauss(0.0, NOISE))
                out.write("%.2f %.2f %.2f %d %.3f 0 %s\n" % (x, y, z, k, t, name))


if __name__ == "__main__":
    main()
