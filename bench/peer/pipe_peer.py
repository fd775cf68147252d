#!/usr/bin/env python3
"""The pipe fit of sourcefit -Pipe done with scipy's least_squares and an exact Jacobian.

Usage: pipe_peer.py SURVEY LINEFILE [--depth Z] [--method trf|lm] [--free-along]
       pipe_peer.py --score REPORT      (scores the vertices of a sourcefit report on stderr)

The same model as sourcefit's: a chain of 30 straight segments between 31 vertices laid evenly
on the start line at the start depth, each segment with its own moment per metre (x, y, z), the
field the line integral of point dipoles along each segment (Gauss-Legendre, 8 nodes per
segment: on these surveys within 1e-10 of the closed form). The start moments come from linear
least squares at the start vertices, as sourcefit's linear step gives them. By default the x of
every interior vertex is held, as sourcefit -Pipe does (--free-along frees them). The Jacobian is
the exact derivative of that model: moment columns, and vertex columns through the nodes'
positions and the segments' lengths.

Writes FIT = sqrt(sum r^2 / (points - parameters)), the solver's counts, the wall time of the
fit, and the RMS distance across (y) and in depth (z) of vertices 3..27 from the known course of
pipe_survey.py.
"""
import argparse
import math
import sys
import time

import numpy as np

INCLINATION = 65.6
DECLINATION = -12.27
SEGMENTS = 30
NODES, WEIGHTS = np.polynomial.legendre.leggauss(8)
T = 0.5 * (NODES + 1.0)
W = 0.5 * WEIGHTS


def field_direction():
    i, d = math.radians(INCLINATION), math.radians(DECLINATION)
    return np.array([math.cos(i) * math.sin(d), math.cos(i) * math.cos(d), math.sin(i)])


def read_survey(path):
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            w = line.split()
            if len(w) >= 7 and not w[0].startswith("#"):
                rows.append((float(w[0]), float(w[1]), float(w[2]), float(w[4])))
    a = np.array(rows)
    return a[:, :3], a[:, 3]


def course_error(vertices):
    k = np.arange(3, SEGMENTS - 2)
    x = vertices[k, 0]
    dy = vertices[k, 1] - 0.3 * np.sin(x / 12.0)
    dz = vertices[k, 2] - (2.5 + 0.2 * np.cos(x / 17.0))
    return math.sqrt(np.mean(dy * dy)), math.sqrt(np.mean(dz * dz))


class Chain:
    def __init__(self, P, f):
        self.P, self.f = P, f

    def geometry(self, V):
        A, B = V[:-1], V[1:]
        d = B - A
        length = np.linalg.norm(d, axis=1)
        X = A[:, None, :] + T[None, :, None] * d[:, None, :]          # (S, Q, 3)
        v = self.P[:, None, None, :] - X[None]                        # (n, S, Q, 3)
        r2 = np.einsum("nsqc,nsqc->nsq", v, v)
        inv5 = r2 ** -2.5
        fv = v @ self.f
        return d, length, v, r2, inv5, fv

    def unit_columns(self, geo):
        # (n, S, 3): the field of a unit moment per metre along each axis.
        d, length, v, r2, inv5, fv = geo
        k = (3.0 * fv[..., None] * v - r2[..., None] * self.f) * inv5[..., None]
        return np.einsum("nsqc,q->nsc", k, W) * length[None, :, None]

    def model(self, V, M):
        return np.einsum("nsc,sc->n", self.unit_columns(self.geometry(V)), M)

    def jacobian(self, V, M):
        geo = self.geometry(V)
        d, length, v, r2, inv5, fv = geo
        n = self.P.shape[0]
        u = d / length[:, None]
        mv = np.einsum("nsqc,sc->nsq", v, M)
        fm = M @ self.f
        g = (3.0 * fv * mv - r2 * fm[None, :, None]) * inv5
        grad = (3.0 * (self.f[None, None, None, :] * mv[..., None] +
                       M[None, :, None, :] * fv[..., None]) -
                2.0 * v * fm[None, :, None, None]) * inv5[..., None] - \
            5.0 * v * (g / r2)[..., None]
        gw = np.einsum("nsq,q->ns", g, W)
        # d/dA: nodes move by (1 - t), the length by -u; d/dB: by t and +u.
        dA = -np.einsum("nsqc,q->nsc", grad, W * (1.0 - T)) * length[None, :, None] - \
            gw[..., None] * u[None]
        dB = -np.einsum("nsqc,q->nsc", grad, W * T) * length[None, :, None] + \
            gw[..., None] * u[None]
        dV = np.zeros((n, SEGMENTS + 1, 3))
        dV[:, :-1] += dA
        dV[:, 1:] += dB
        return dV.reshape(n, -1), self.unit_columns(geo).reshape(n, -1)


def score(report):
    vertices, inside = [], False
    with open(report) as f:
        for line in f:
            if line.startswith("Segmented pipe object:"):
                inside, vertices = True, []
                continue
            if inside:
                w = line.split()
                try:
                    nums = [float(x) for x in w]
                except ValueError:
                    continue
                if len(nums) == 6:
                    vertices.append(nums[:3])
    ey, ez = course_error(np.array(vertices))
    print("across %.5f m  depth %.5f m" % (ey, ez))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("survey", nargs="?")
    parser.add_argument("linefile", nargs="?")
    parser.add_argument("--depth", type=float, default=2.0)
    parser.add_argument("--method", default="trf")
    parser.add_argument("--free-along", action="store_true")
    parser.add_argument("--score")
    a = parser.parse_args()
    if a.score:
        score(a.score)
        return
    from scipy.optimize import least_squares

    P, obs = read_survey(a.survey)
    with open(a.linefile) as f:
        x1, y1, _, x2, y2 = [float(w) for w in f.read().split()[:5]]
    t0 = time.perf_counter()
    chain = Chain(P, field_direction())
    s = np.linspace(0.0, 1.0, SEGMENTS + 1)
    V0 = np.stack([x1 + s * (x2 - x1), y1 + s * (y2 - y1), np.full(SEGMENTS + 1, a.depth)], 1)
    G = chain.unit_columns(chain.geometry(V0)).reshape(len(obs), -1)
    M0 = np.linalg.lstsq(G, obs, rcond=None)[0].reshape(SEGMENTS, 3)

    free = np.ones((SEGMENTS + 1, 3), bool)
    if not a.free_along:
        free[1:-1, 0] = False
    free = free.ravel()
    nv = int(free.sum())

    def unpack(theta):
        V = V0.ravel().copy()
        V[free] = theta[:nv]
        return V.reshape(-1, 3), theta[nv:].reshape(SEGMENTS, 3)

    def fun(theta):
        V, M = unpack(theta)
        return chain.model(V, M) - obs

    def jac(theta):
        V, M = unpack(theta)
        dV, dM = chain.jacobian(V, M)
        return np.hstack([dV[:, free], dM])

    theta0 = np.concatenate([V0.ravel()[free], M0.ravel()])
    result = least_squares(fun, theta0, jac=jac, method=a.method)
    elapsed = time.perf_counter() - t0
    V, M = unpack(result.x)
    fit = math.sqrt(np.sum(result.fun ** 2) / (len(obs) - len(theta0)))
    ey, ez = course_error(V)
    print("FIT %.7f  sum of squares %.6f  nfev %d  njev %s  status %d  time %.3f s  "
          "across %.5f m  depth %.5f m"
          % (fit, np.sum(result.fun ** 2), result.nfev, result.njev, result.status, elapsed, ey,
             ez))


if __name__ == "__main__":
    main()
