#include "MonopoleKernels.h"

#include <cmath>

namespace {

// 1/r^3 for the offset, 0 at r = 0.
double InverseCube(double a, double b, double c)
{
    const double r2 = a * a + b * b + c * c;
    if (!(r2 > 0.0)) return 0.0;
    return 1.0 / (r2 * std::sqrt(r2));
}

}  // namespace

double MonopoleGradientX(double a, double b, double c) { return -a * InverseCube(a, b, c); }

double MonopoleGradientZ(double a, double b, double c) { return -c * InverseCube(a, b, c); }

double MonopoleField(const double point[3], const double source[3], const double f[3])
{
    const double dx = point[0] - source[0], dy = point[1] - source[1], dz = point[2] - source[2];
    return -(dy * f[0] + dx * f[1] + dz * f[2]) * InverseCube(dx, dy, dz);
}

void MonopoleFieldDerivatives(const double point[3], const double source[3], double M,
                              const double f[3], double out[3])
{
    const double dx = point[0] - source[0], dy = point[1] - source[1], dz = point[2] - source[2];
    const double r2 = dx * dx + dy * dy + dz * dz;
    if (!(r2 > 0.0)) {
        out[0] = out[1] = out[2] = 0.0;
        return;
    }
    const double ir3 = 1.0 / (r2 * std::sqrt(r2));
    const double ir5 = ir3 / r2;
    const double q = dy * f[0] + dx * f[1] + dz * f[2];
    out[0] = M * (f[1] * ir3 - 3.0 * dx * q * ir5);
    out[1] = M * (f[0] * ir3 - 3.0 * dy * q * ir5);
    out[2] = M * (f[2] * ir3 - 3.0 * dz * q * ir5);
}
