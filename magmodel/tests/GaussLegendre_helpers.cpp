#include "GaussLegendre_helpers.h"

#include <cmath>

GaussRule Legendre(int n)
{
    const double pi = 3.14159265358979323846;
    GaussRule g;
    for (int i = 0; i < n; ++i) {
        double x = std::cos(pi * (i + 0.75) / (n + 0.5));
        double dp = 1.0;
        for (int iter = 0; iter < 100; ++iter) {
            double p0 = 1.0, p1 = x;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::fabs(dx) < 1e-16) break;
        }
        g.node.push_back(x);
        g.weight.push_back(2.0 / ((1.0 - x * x) * dp * dp));
    }
    return g;
}
