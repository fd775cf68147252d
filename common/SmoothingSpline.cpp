#include "SmoothingSpline.h"

#include <cmath>
#include <cstddef>
#include <vector>

int SmoothingSpline(int n, const double* x, const double* y, double w, double* d, double* c,
                    double* b, double* a)
{
    if (n < 1 || x == nullptr || y == nullptr || a == nullptr || !(w > 0.0)) return -1;
    for (int i = 0; i + 1 < n; ++i)
        if (!(x[i + 1] > x[i])) return -1;

    if (n < 3) {
        // No inner knot: no curvature, so the spline is the line through the points.
        const double slope = n == 2 ? (y[1] - y[0]) / (x[1] - x[0]) : 0.0;
        for (int i = 0; i < n; ++i) {
            a[i] = y[i];
            if (b) b[i] = slope;
            if (c) c[i] = 0.0;
            if (d) d[i] = 0.0;
        }
        return 0;
    }

    const std::size_t un = static_cast<std::size_t>(n);
    const double lambda = 1.0 / w;  // 0 for w = +infinity: interpolation
    std::vector<double> h(un - 1), ih(un - 1);
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = x[i + 1] - x[i];
        ih[i] = 1.0 / h[i];
    }

    // Unknown j (0 .. m-1) is gamma at knot j + 1. Bands of the system: diagonal e, first
    // off-diagonal f (j, j+1) and second off-diagonal g (j, j+2); right-hand side r.
    const int m = n - 2;
    std::vector<double> e(m), f(m, 0.0), g(m, 0.0), r(m);
    for (int j = 0; j < m; ++j) {
        const int i = j + 1;  // the knot
        const double sum = ih[i - 1] + ih[i];
        e[j] = 2.0 * (h[i - 1] + h[i]) +
               6.0 * lambda * (ih[i - 1] * ih[i - 1] + sum * sum + ih[i] * ih[i]);
        if (j + 1 < m) {
            const double next = ih[i] + ih[i + 1];
            f[j] = h[i] - 6.0 * lambda * ih[i] * (sum + next);
        }
        if (j + 2 < m) g[j] = 6.0 * lambda * ih[i] * ih[i + 1];
        r[j] = 6.0 * ((y[i + 1] - y[i]) * ih[i] - (y[i] - y[i - 1]) * ih[i - 1]);
    }

    // Banded LDL^T in place: e becomes D, f and g the two subdiagonals of L; forward substitution
    // runs alongside.
    for (int j = 0; j < m; ++j) {
        if (j >= 1) e[j] -= f[j - 1] * f[j - 1] * e[j - 1];
        if (j >= 2) e[j] -= g[j - 2] * g[j - 2] * e[j - 2];
        if (j + 1 < m) {
            if (j >= 1) f[j] -= f[j - 1] * g[j - 1] * e[j - 1];
            f[j] /= e[j];
        }
        if (j + 2 < m) g[j] /= e[j];
        if (j >= 1) r[j] -= f[j - 1] * r[j - 1];
        if (j >= 2) r[j] -= g[j - 2] * r[j - 2];
    }
    // gamma over all knots, with the natural end conditions gamma_0 = gamma_{n-1} = 0.
    std::vector<double> gamma(un, 0.0);
    for (int j = m - 1; j >= 0; --j) {
        double v = r[j] / e[j];
        if (j + 1 < m) v -= f[j] * gamma[j + 2];
        if (j + 2 < m) v -= g[j] * gamma[j + 3];
        gamma[j + 1] = v;
    }

    // Smoothed ordinates a = y - lambda * Q gamma.
    for (int i = 0; i < n; ++i) {
        double q = 0.0;
        if (i + 1 < n) q += (gamma[i + 1] - gamma[i]) * ih[i];
        if (i >= 1) q -= (gamma[i] - gamma[i - 1]) * ih[i - 1];
        a[i] = y[i] - lambda * q;
    }
    for (int i = 0; i < n; ++i) {
        if (c) c[i] = 0.5 * gamma[i];
        if (i + 1 < n) {
            if (d) d[i] = (gamma[i + 1] - gamma[i]) / (6.0 * h[i]);
            if (b) b[i] = (a[i + 1] - a[i]) * ih[i] - h[i] * (2.0 * gamma[i] + gamma[i + 1]) / 6.0;
        } else {
            if (d) d[i] = 0.0;
            if (b)
                b[i] = (a[i] - a[i - 1]) * ih[i - 1] + h[i - 1] * (gamma[i - 1] + 2.0 * gamma[i]) / 6.0;
        }
    }
    return 0;
}
