#!/usr/bin/env python3
"""Absolute-gradient fits (-AbsGrad, -AbsFiniteGrad) from random sources and start depths.

Generates surveys of six east-west lines (2 m apart, x from -20 to 20 m every 0.5 m, sensors at
Z 0) over a random point dipole (X within 5 m, Y within 3 m of the centre, 1.5 to 5 m deep, moment
of 10000 to 50000 cgs in a random direction), with 0.05 nT/m of seeded noise, and runs the built
sourcefit on each from a start depth of 1 to 6 m. A run fails when its position is more than 5 cm
or its moment more than 3 % off the source. Prints the failure count and time per mode.

    python3 bench/abs_gradient_starts.py [--sources 100] [--program build/sourcefit/sourcefit]
"""
import argparse
import math
import random
import subprocess
import time

INCLINATION, DECLINATION = 65.6, -12.27


def total_field(src, moment, p):
    i, d = math.radians(INCLINATION), math.radians(DECLINATION)
    t = (math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i))
    r = [p[k] - src[k] for k in range(3)]
    length = math.sqrt(sum(x * x for x in r))
    u = [x / length for x in r]
    m = [0.1 * x for x in moment]
    mu = sum(m[k] * u[k] for k in range(3))
    return sum(t[k] * (3 * mu * u[k] - m[k]) for k in range(3)) / length ** 3


def absolute_gradient(src, moment, p, h):
    """|grad F| by central differences over h (h small: the absolute gradient itself)."""
    total = 0.0
    for k in range(3):
        plus, minus = list(p), list(p)
        plus[k] += 0.5 * h
        minus[k] -= 0.5 * h
        g = (total_field(src, moment, plus) - total_field(src, moment, minus)) / h
        total += g * g
    return math.sqrt(total)


def survey(rnd, mode):
    src = (rnd.uniform(-5, 5), rnd.uniform(-3, 3), rnd.uniform(1.5, 5.0))
    J = rnd.uniform(10000, 50000)
    inc, dec = math.radians(rnd.uniform(-90, 90)), math.radians(rnd.uniform(-180, 180))
    moment = (J * math.cos(inc) * math.sin(dec), J * math.cos(inc) * math.cos(dec),
              J * math.sin(inc))
    h = 1e-3 if mode == 4 else 1.0
    rows = ["X Y Z FID T STATUS LINE"]
    for line, y in enumerate((-5.0, -3.0, -1.0, 1.0, 3.0, 5.0)):
        for k in range(81):
            x = -20.0 + 0.5 * k
            v = absolute_gradient(src, moment, (x, y, 0.0), h) + rnd.gauss(0.0, 0.05)
            rows.append("%.4f %.4f 0 %d %.8g 0 L%d" % (x, y, k, v, line + 1))
    return src, J, "\n".join(rows) + "\n"


def run(program, mode, depth, table):
    args = [program, "-Z", "%g" % depth] + (["-AbsGrad"] if mode == 4 else ["-AbsFiniteGrad", "1"])
    start = time.perf_counter()
    out = subprocess.run(args, input=table, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    for line in out.stdout.splitlines():
        if line.startswith("#POS"):
            f = [float(w) for w in line.split()[1:]]
            return f, seconds
    return None, seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", type=int, default=100)
    parser.add_argument("--program", default="build/sourcefit/sourcefit")
    parser.add_argument("--seed", type=int, default=2026)
    args = parser.parse_args()
    for mode in (4, 5):
        rnd = random.Random(args.seed + mode)
        failed, seconds, worst = 0, [], []
        for _ in range(args.sources):
            src, J, table = survey(rnd, mode)
            depth = rnd.choice((1, 2, 3, 4, 5, 6))
            f, s = run(args.program, mode, depth, table)
            seconds.append(s)
            if f is None:
                failed += 1
                continue
            off = math.dist(f[2:5], src)
            if off > 0.05 or abs(f[5] - J) > 0.03 * J:
                failed += 1
                worst.append((off, depth))
        seconds.sort()
        print("mode %d: %d of %d runs off (>5 cm or >3 %% moment); median %.3f s, total %.1f s; "
              "worst %s" % (mode, failed, args.sources, seconds[len(seconds) // 2], sum(seconds),
                            ", ".join("%.2f m from -Z %d" % w for w in sorted(worst)[-3:])))


if __name__ == "__main__":
    main()
