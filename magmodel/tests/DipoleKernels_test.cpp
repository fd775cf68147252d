// The dipole kernels in x, y, z order: closed form, differences of each derivative order, and the
// symmetries of a dipole field.
#include <gtest/gtest.h>

#include <cmath>

#include "DipoleKernels.h"

namespace {

struct KernelCase {
    double d[3], f[3], m[3];
};

const KernelCase kCases[] = {
    {{3.0, -2.0, -5.0}, {0.3, 0.4, 0.866}, {120.0, -40.0, 300.0}},
    {{-0.7, 1.9, 0.4}, {0.0, 0.0, 1.0}, {1.0, 2.0, -3.0}},
    {{12.0, 30.0, -2.5}, {0.6, -0.64, 0.48}, {-800.0, 10.0, 55.0}},
};

DipoleTerms Terms(const double d[3], const double f[3], const double m[3])
{
    DipoleTerms t;
    DipoleFieldTerms(d, f, m, DipoleWithHessian, &t);
    return t;
}

}  // namespace

TEST(DipoleKernels, ClosedFormBelowThePoint)
{
    const double h = 2.5;
    const double d[3] = {0.0, 0.0, -h};
    const double z[3] = {0.0, 0.0, 1.0};
    DipoleTerms t = Terms(d, z, z);
    EXPECT_NEAR(t.value, 2.0 / (h * h * h), 1e-15);
    EXPECT_NEAR(t.grad[2], 6.0 / (h * h * h * h), 1e-15);
    EXPECT_NEAR(t.grad[0], 0.0, 1e-15);
    EXPECT_NEAR(t.grad[1], 0.0, 1e-15);
    EXPECT_NEAR(t.hess[8], 24.0 / std::pow(h, 5), 1e-14);  // d2/dz2 of 2/|z|^3
}

TEST(DipoleKernels, EachOrderIsTheDerivativeOfTheLast)
{
    for (const KernelCase& c : kCases) {
        const DipoleTerms t = Terms(c.d, c.f, c.m);
        const double r = std::sqrt(c.d[0] * c.d[0] + c.d[1] * c.d[1] + c.d[2] * c.d[2]);
        const double e = 1e-5 * r;
        double gscale = 0.0, hscale = 0.0;
        for (int i = 0; i < 3; ++i) gscale += std::fabs(t.grad[i]);
        for (int i = 0; i < 9; ++i) hscale += std::fabs(t.hess[i]);
        for (int a = 0; a < 3; ++a) {
            double up[3] = {c.d[0], c.d[1], c.d[2]}, down[3] = {c.d[0], c.d[1], c.d[2]};
            up[a] += e;
            down[a] -= e;
            const DipoleTerms tu = Terms(up, c.f, c.m), td = Terms(down, c.f, c.m);
            EXPECT_NEAR(t.grad[a], (tu.value - td.value) / (2 * e), 1e-8 * gscale);
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(t.hess[3 * b + a], (tu.grad[b] - td.grad[b]) / (2 * e), 1e-8 * hscale);
        }
    }
}

TEST(DipoleKernels, SymmetriesOfTheField)
{
    for (const KernelCase& c : kCases) {
        const DipoleTerms t = Terms(c.d, c.f, c.m);
        const double minus[3] = {-c.d[0], -c.d[1], -c.d[2]};
        const double scale = std::fabs(t.value);
        // Even in d; field direction and moment may be exchanged; harmonic (trace 0).
        EXPECT_NEAR(DipoleFieldValue(minus, c.f, c.m), t.value, 1e-14 * scale);
        EXPECT_NEAR(DipoleFieldValue(c.d, c.m, c.f), t.value, 1e-14 * scale);
        const double hs = std::fabs(t.hess[0]) + std::fabs(t.hess[4]) + std::fabs(t.hess[8]);
        EXPECT_NEAR(t.hess[0] + t.hess[4] + t.hess[8], 0.0, 1e-14 * hs);
        // Three times the distance: a third cubed of the value.
        const double far[3] = {3 * c.d[0], 3 * c.d[1], 3 * c.d[2]};
        EXPECT_NEAR(DipoleFieldValue(far, c.f, c.m), t.value / 27.0, 1e-14 * scale);
    }
    // Summed over the three axes with f = m, the field vanishes (trace of T).
    const double d[3] = {1.0, -2.0, 0.5};
    double sum = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double e[3] = {a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0};
        sum += DipoleFieldValue(d, e, e);
    }
    EXPECT_NEAR(sum, 0.0, 1e-15);
}

TEST(DipoleKernels, MomentSensitivityGivesTheValue)
{
    for (const KernelCase& c : kCases) {
        const DipoleTerms t = Terms(c.d, c.f, c.m);
        double s[3];
        DipoleMomentSensitivity(c.d, c.f, nullptr, s);
        EXPECT_NEAR(s[0] * c.m[0] + s[1] * c.m[1] + s[2] * c.m[2], t.value,
                    1e-13 * std::fabs(t.value));
        const double n[3] = {0.2, -1.5, 0.7};  // not a unit vector
        DipoleMomentSensitivity(c.d, c.f, n, s);
        const double along = n[0] * t.grad[0] + n[1] * t.grad[1] + n[2] * t.grad[2];
        EXPECT_NEAR(s[0] * c.m[0] + s[1] * c.m[1] + s[2] * c.m[2], along,
                    1e-13 * (std::fabs(t.grad[0]) + std::fabs(t.grad[1]) + std::fabs(t.grad[2])));
    }
}

TEST(DipoleKernels, PointOnTheDipoleGivesZeroNotNaN)
{
    const double d[3] = {0.0, 0.0, 0.0};
    const double f[3] = {0.3, 0.4, 0.866};
    const double m[3] = {120.0, -40.0, 300.0};
    const DipoleTerms t = Terms(d, f, m);
    EXPECT_EQ(0.0, t.value);
    for (double g : t.grad) EXPECT_EQ(0.0, g);
    for (double h : t.hess) EXPECT_EQ(0.0, h);
    double s[3] = {1.0, 1.0, 1.0};
    DipoleMomentSensitivity(d, f, nullptr, s);
    for (double v : s) EXPECT_EQ(0.0, v);
    DipoleMomentSensitivity(d, f, f, s);
    for (double v : s) EXPECT_EQ(0.0, v);
}
