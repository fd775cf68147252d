#include "DipoleKernels.h"

#include <cmath>

namespace {

inline double Dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

}  // namespace

DipolePowers DipolePowersAt(const double d[3])
{
    const double r2 = Dot(d, d);
    // A point on the dipole itself: the field is singular there. All terms carry an inverse
    // power, so zeros give a defined value of 0 and keep fits and tables free of NaN.
    if (r2 == 0.0) return DipolePowers{0.0, 0.0, 0.0, 0.0};
    const double ir2 = 1.0 / r2;
    DipolePowers p;
    p.ir3 = ir2 * std::sqrt(ir2);
    p.ir5 = p.ir3 * ir2;
    p.ir7 = p.ir5 * ir2;
    p.ir9 = p.ir7 * ir2;
    return p;
}

void DipoleFieldTerms(const double d[3], const double f[3], const double m[3], int order,
                      DipoleTerms* terms)
{
    DipoleFieldTerms(d, DipolePowersAt(d), f, m, order, terms);
}

void DipoleFieldTerms(const double d[3], const DipolePowers& p, const double f[3],
                      const double m[3], int order, DipoleTerms* terms)
{
    const double fd = Dot(f, d);
    const double md = Dot(m, d);
    const double fm = Dot(f, m);

    // Second derivatives of 1/r contracted with f and m.
    terms->value = 3.0 * fd * md * p.ir5 - fm * p.ir3;
    if (order < DipoleWithGradient) return;

    // Third derivatives: -15 d_a d_b d_c / r^7 + 3 (d_a delta_bc + d_b delta_ac + d_c delta_ab) /
    // r^5.
    const double a7 = -15.0 * fd * md * p.ir7;
    for (int c = 0; c < 3; ++c)
        terms->grad[c] = a7 * d[c] + 3.0 * (fd * m[c] + md * f[c] + fm * d[c]) * p.ir5;
    if (order < DipoleWithHessian) return;

    // Fourth derivatives: 105 dddd / r^9 - 15 (six d d delta) / r^7 + 3 (three delta delta) / r^5.
    const double a9 = 105.0 * fd * md * p.ir9;
    for (int c = 0; c < 3; ++c) {
        for (int e = c; e < 3; ++e) {
            const double pairs = fm * d[c] * d[e] + md * (f[c] * d[e] + f[e] * d[c]) +
                                 fd * (m[c] * d[e] + m[e] * d[c]) + (c == e ? fd * md : 0.0);
            const double deltas = (c == e ? fm : 0.0) + f[c] * m[e] + f[e] * m[c];
            const double h = a9 * d[c] * d[e] - 15.0 * pairs * p.ir7 + 3.0 * deltas * p.ir5;
            terms->hess[3 * c + e] = h;
            terms->hess[3 * e + c] = h;
        }
    }
}

double DipoleFieldValue(const double d[3], const double f[3], const double m[3])
{
    DipoleTerms terms;
    DipoleFieldTerms(d, f, m, DipoleValueOnly, &terms);
    return terms.value;
}

void DipoleMomentSensitivity(const double d[3], const double f[3], const double* n, double s[3])
{
    DipoleMomentSensitivity(d, DipolePowersAt(d), f, n, s);
}

void DipoleMomentSensitivity(const double d[3], const DipolePowers& p, const double f[3],
                             const double* n, double s[3])
{
    const double fd = Dot(f, d);
    if (!n) {
        for (int b = 0; b < 3; ++b) s[b] = 3.0 * fd * d[b] * p.ir5 - f[b] * p.ir3;
        return;
    }
    const double nd = Dot(n, d);
    const double fn = Dot(f, n);
    const double a7 = -15.0 * fd * nd * p.ir7;
    for (int b = 0; b < 3; ++b)
        s[b] = a7 * d[b] + 3.0 * (fd * n[b] + nd * f[b] + fn * d[b]) * p.ir5;
}
