// The pipe kernels against Gauss-Legendre quadrature of the point-dipole kernel along the
// segment (which also pins the frame and axis conventions), closed forms (infinite line,
// perpendicular bisector, the axis line), the zero trace, the short-segment limit, invariances,
// accuracy near and on the axis line, and central differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DipoleKernels.h"
#include "GaussLegendre_helpers.h"
#include "PipeKernels.h"

namespace {

const double kPi = 3.14159265358979323846;

// ---- oracle: the segment as a sum of point dipoles ----

struct Integral {
    double value;
    double grad[3];  // along the model axes
};

// Integral over t in [-L, L] of the dipole anomaly (field direction a, moment b) of the dipole at
// C + t u, seen at P: composite 20-point rule on `panels` equal panels.
Integral DipoleLine(const double P[3], const double C[3], const double u[3], double L,
                    const double a[3], const double b[3], int panels = 64)
{
    static const GaussRule rule = Legendre(20);
    Integral sum = {0.0, {0.0, 0.0, 0.0}};
    const double h = 2.0 * L / panels;
    for (int p = 0; p < panels; ++p) {
        const double mid = -L + (p + 0.5) * h;
        for (std::size_t i = 0; i < rule.node.size(); ++i) {
            const double t = mid + 0.5 * h * rule.node[i];
            const double wt = 0.5 * h * rule.weight[i];
            const double d[3] = {P[0] - C[0] - t * u[0], P[1] - C[1] - t * u[1],
                                 P[2] - C[2] - t * u[2]};
            DipoleTerms terms;
            DipoleFieldTerms(d, a, b, DipoleWithGradient, &terms);
            sum.value += wt * terms.value;
            for (int k = 0; k < 3; ++k) sum.grad[k] += wt * terms.grad[k];
        }
    }
    return sum;
}

// ---- geometries ----

void AxisFromAngles(double D, double I, double u[3])
{
    u[0] = std::cos(I) * std::sin(D);
    u[1] = std::cos(I) * std::cos(D);
    u[2] = std::sin(I);
}

struct Case {
    double P[3], C[3];
    double axis[3];  // any length; the kernels see the unit vector
    double L;
    double a[3], b[3];
};

const Case kCases[] = {
    // Horizontal along y, point off to the side and above.
    {{3.0, 1.0, -1.5}, {0.0, 0.0, 2.0}, {0.0, 1.0, 0.0}, 4.0, {0.3, 0.4, 0.866}, {1.0, -2.0, 0.5}},
    // A sloping pipe seen beside its upper end.
    {{10.0, 12.0, 0.0}, {8.0, 7.5, 3.0}, {0.5, 0.6, 0.7}, 5.0, {0.0, 0.6, 0.8}, {-3.0, 1.0, 2.0}},
    // Behind the lower end, the axis mostly along z (the other choice of e1).
    {{-2.0, 1.0, -6.0},
     {0.0, 0.0, 0.0},
     {0.2, -0.1, 2.0},
     1.5,
     {0.6, -0.64, 0.48},
     {0.0, 0.0, 1.0}},
    // Large absolute coordinates and a long pipe along x.
    {{512340.0, 6123450.0, -0.5},
     {512345.0, 6123456.0, 1.5},
     {-3.0, 0.0, 0.0},
     25.0,
     {0.2, 0.3, 0.93},
     {4.0, 0.5, -1.0}},
    // Near the axis line behind the segment, where the plain end differences cancel.
    {{0.0, -20.0, 0.01}, {0.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, 2.0, {0.0, 0.6, 0.8}, {1.0, 1.0, 1.0}},
    // Far away from a short pipe.
    {{40.0, -35.0, -2.0},
     {1.0, 1.0, 1.0},
     {1.0, 1.0, -1.0},
     0.75,
     {0.4, 0.1, 0.91},
     {2.0, 3.0, 5.0}},
};

struct Frame {
    double R[3][3];
    double u[3];
    double length;
};

Frame FrameOf(const double axis[3])
{
    Frame f;
    f.u[0] = axis[0];
    f.u[1] = axis[1];
    f.u[2] = axis[2];
    EXPECT_EQ(get_rotated(f.u, f.R, &f.length), 1);
    return f;
}

const double kUnit[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Every kernel at one point, for comparisons.
struct All {
    double field, guarded;
    double byAxis[3];
    double grad[3];
    double gradByAxis[9];
};

All Evaluate(const double P[3], const double C[3], const double a[3], const double b[3], double L,
             const double R[3][3])
{
    All r;
    r.field = PipeField(P, C, a, b, L, R);
    r.guarded = PipeFieldGuarded(P, C, a, b, L, R);
    PipeFieldByAxis(P, C, a, L, R, r.byAxis);
    PipeFieldGradient(P, C, a, b, L, R, r.grad);
    PipeGradientByAxis(P, C, a, L, R, r.gradByAxis);
    return r;
}

// The local line tensor entry K_ij (or a derivative entry) picked out with unit vectors, for a
// frame that is the identity.
const double kIdentity[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};

double Entry(const double P[3], double L, int i, int j)
{
    const double C[3] = {0.0, 0.0, 0.0};
    return PipeField(P, C, kUnit[i], kUnit[j], L, kIdentity);
}

double GuardedEntry(const double P[3], double L, int i, int j)
{
    const double C[3] = {0.0, 0.0, 0.0};
    return PipeFieldGuarded(P, C, kUnit[i], kUnit[j], L, kIdentity);
}

// d/dk of K_ij in local axes.
double GradientEntry(const double P[3], double L, int i, int j, int k)
{
    const double C[3] = {0.0, 0.0, 0.0};
    double g[3];
    PipeFieldGradient(P, C, kUnit[i], kUnit[j], L, kIdentity, g);
    return g[k];
}

std::string Label(int c) { return "case " + std::to_string(c); }

double Norm(const double v[3]) { return std::sqrt(Dot(v, v)); }

// The guarded forms take differences of end terms of size 1/rho^2 (unit vectors): they lose
// about eps / rho^2, absolute, at a distance rho from the axis line.
double GuardedLoss(const double P[3], const double C[3], const double a[3], const double R[3][3])
{
    const double w[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
    double local[3];
    RotateToPipeFrame(R, w, local);
    return 1e-15 * Norm(a) / (local[0] * local[0] + local[2] * local[2]);
}

double GuardedLoss(const Case& c, const double R[3][3]) { return GuardedLoss(c.P, c.C, c.a, R); }

}  // namespace

// ---- frame ----

TEST(PipeKernels, FrameIsRightHandedWithTheAxisAsSecondRow)
{
    for (const Case& c : kCases) {
        const Frame f = FrameOf(c.axis);
        const double len = std::sqrt(Dot(c.axis, c.axis));
        EXPECT_NEAR(f.length, len, 1e-15 * len);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(f.u[k], c.axis[k] / len, 1e-15);  // replaced by the unit vector
            EXPECT_EQ(f.R[1][k], f.u[k]);
        }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(Dot(f.R[i], f.R[j]), i == j ? 1.0 : 0.0, 1e-15);
        const double det = f.R[0][0] * (f.R[1][1] * f.R[2][2] - f.R[1][2] * f.R[2][1]) -
                           f.R[0][1] * (f.R[1][0] * f.R[2][2] - f.R[1][2] * f.R[2][0]) +
                           f.R[0][2] * (f.R[1][0] * f.R[2][1] - f.R[1][1] * f.R[2][0]);
        EXPECT_NEAR(det, 1.0, 1e-15);
    }
}

TEST(PipeKernels, FrameOfAHorizontalPipeAlongYIsTheIdentity)
{
    double u[3];
    AxisFromAngles(0.0, 0.0, u);
    double R[3][3], len;
    ASSERT_EQ(get_rotated(u, R, &len), 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(R[i][j], kIdentity[i][j]);
    // |u_y| > |u_z| picks e1 = (u_y, -u_x, 0); otherwise e1 = (-u_z, 0, u_x), normalised.
    double v[3] = {0.0, 0.0, 3.0};
    ASSERT_EQ(get_rotated(v, R, &len), 1);
    EXPECT_EQ(len, 3.0);
    EXPECT_EQ(R[0][0], -1.0);
    EXPECT_EQ(R[0][1], 0.0);
    EXPECT_EQ(R[0][2], 0.0);
    // local = R w
    const double w[3] = {1.0, 2.0, 3.0};
    double local[3];
    RotateToPipeFrame(R, w, local);
    EXPECT_EQ(local[0], -1.0);
    EXPECT_EQ(local[1], 3.0);
}

TEST(PipeKernels, ZeroOrNonFiniteAxisIsRefusedWithAMessage)
{
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double axes[][3] = {{0.0, 0.0, 0.0}, {nan, 0.0, 1.0}, {0.0, inf, 0.0}};
    for (const auto& a : axes) {
        double v[3] = {a[0], a[1], a[2]};
        double R[3][3] = {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}};
        double len = -1.0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(get_rotated(v, R, &len), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Abnormal get_rotated call\n");
        EXPECT_EQ(R[0][0], 7.0);  // no frame built
        testing::internal::CaptureStderr();
        EXPECT_EQ(BuildPipeFrame(v, R, &len), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

// ---- against the sum of dipoles ----

TEST(PipeKernels, EveryKernelMatchesQuadratureOfTheDipole)
{
    for (int ci = 0; ci < static_cast<int>(sizeof kCases / sizeof kCases[0]); ++ci) {
        const Case& c = kCases[ci];
        const Frame f = FrameOf(c.axis);
        const All k = Evaluate(c.P, c.C, c.a, c.b, c.L, f.R);

        const Integral q = DipoleLine(c.P, c.C, f.u, c.L, c.a, c.b);
        double qLocal[3];
        RotateToPipeFrame(f.R, q.grad, qLocal);
        const double vScale = std::fabs(q.value) + 1e-300;
        EXPECT_NEAR(k.field, q.value, 1e-12 * vScale) << Label(ci);
        const double guardedLoss = GuardedLoss(c, f.R);
        EXPECT_NEAR(k.guarded, q.value, 1e-12 * vScale + guardedLoss * Norm(c.b)) << Label(ci);
        const double gScale = std::fabs(qLocal[0]) + std::fabs(qLocal[1]) + std::fabs(qLocal[2]);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(k.grad[j], qLocal[j], 1e-12 * gScale) << Label(ci);

        Integral qe[3];
        double eScale = 0.0, egScale = 0.0;
        for (int e = 0; e < 3; ++e) {
            qe[e] = DipoleLine(c.P, c.C, f.u, c.L, c.a, kUnit[e]);
            RotateToPipeFrame(f.R, qe[e].grad, qe[e].grad);
            eScale += std::fabs(qe[e].value);
            for (double g : qe[e].grad) egScale += std::fabs(g);
        }
        for (int e = 0; e < 3; ++e) {
            EXPECT_NEAR(k.byAxis[e], qe[e].value, 1e-12 * eScale + guardedLoss)
                << Label(ci) << " e " << e;
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(k.gradByAxis[3 * j + e], qe[e].grad[j], 1e-12 * egScale)
                    << Label(ci) << " j " << j << " e " << e;
        }
    }
}

TEST(PipeKernels, ByAxisKernelsAreLinearInTheMoment)
{
    for (const Case& c : kCases) {
        const Frame f = FrameOf(c.axis);
        const All k = Evaluate(c.P, c.C, c.a, c.b, c.L, f.R);
        EXPECT_NEAR(Dot(k.byAxis, c.b), k.guarded, 1e-13 * std::fabs(k.guarded));
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(
                Dot(k.gradByAxis + 3 * j, c.b), k.grad[j],
                1e-13 * (std::fabs(k.grad[0]) + std::fabs(k.grad[1]) + std::fabs(k.grad[2])));
    }
}

// ---- closed forms ----

TEST(PipeKernels, InfiniteLine)
{
    // Far from both ends: K_xx = -K_zz = 2 (x^2 - z^2) / rho^4, K_xz = 4 x z / rho^4, others 0.
    const double L = 1e6;
    const double points[][3] = {{1.0, 0.0, 2.0}, {-3.0, 7.0, 0.5}, {0.2, -4.0, -0.3}};
    for (const auto& P : points) {
        const double x = P[0], z = P[2];
        const double rho4 = (x * x + z * z) * (x * x + z * z);
        const double scale = 1.0 / (x * x + z * z);
        const double xx = 2.0 * (x * x - z * z) / rho4, xz = 4.0 * x * z / rho4;
        for (auto entry : {Entry, GuardedEntry}) {
            EXPECT_NEAR(entry(P, L, 0, 0), xx, 1e-9 * scale);
            EXPECT_NEAR(entry(P, L, 2, 2), -xx, 1e-9 * scale);
            EXPECT_NEAR(entry(P, L, 0, 2), xz, 1e-9 * scale);
            EXPECT_NEAR(entry(P, L, 1, 1), 0.0, 1e-9 * scale);
            EXPECT_NEAR(entry(P, L, 0, 1), 0.0, 1e-9 * scale);
            EXPECT_NEAR(entry(P, L, 1, 2), 0.0, 1e-9 * scale);
        }
    }
}

TEST(PipeKernels, PerpendicularBisector)
{
    const double L = 3.0;
    for (double h : {0.5, 2.0, 40.0}) {
        const double P[3] = {0.0, 0.0, h};
        const double r3 = std::pow(h * h + L * L, 1.5);
        const double zz = 2.0 * L * (2.0 * h * h + L * L) / (h * h * r3);
        const double yy = -2.0 * L / r3;
        for (auto entry : {Entry, GuardedEntry}) {
            EXPECT_NEAR(entry(P, L, 2, 2), zz, 1e-14 * zz);
            EXPECT_NEAR(entry(P, L, 1, 1), yy, 1e-14 * zz);
            EXPECT_NEAR(entry(P, L, 0, 0), -yy - zz, 1e-14 * zz);
            EXPECT_NEAR(entry(P, L, 0, 1), 0.0, 1e-14 * zz);
            EXPECT_NEAR(entry(P, L, 0, 2), 0.0, 1e-14 * zz);
            EXPECT_NEAR(entry(P, L, 1, 2), 0.0, 1e-14 * zz);
        }
    }
}

TEST(PipeKernels, OnTheAxisLineBeyondEitherEnd)
{
    // K_yy = 1/(d - L)^2 - 1/(d + L)^2 at a distance d > L from the centre, on either side;
    // K_xx = K_zz = -K_yy / 2; along the axis d/dy K = T(y + L) - T(y - L) with T_yy = 2/|s|^3,
    // T_xx = T_zz = -1/|s|^3; d/dx K_xy = d/dy K_xx and d/dz K_yz = d/dy K_zz.
    const double L = 2.0;
    for (double y : {2.5, 7.0, 300.0, -2.5, -7.0, -300.0}) {
        const double P[3] = {0.0, y, 0.0};
        const double d = std::fabs(y);
        const double yy = 1.0 / ((d - L) * (d - L)) - 1.0 / ((d + L) * (d + L));
        for (auto entry : {Entry, GuardedEntry}) {
            EXPECT_NEAR(entry(P, L, 1, 1), yy, 1e-14 * yy) << y;
            EXPECT_NEAR(entry(P, L, 0, 0), -yy / 2, 1e-14 * yy) << y;
            EXPECT_NEAR(entry(P, L, 2, 2), -yy / 2, 1e-14 * yy) << y;
            EXPECT_EQ(entry(P, L, 0, 1), 0.0);
            EXPECT_EQ(entry(P, L, 0, 2), 0.0);
            EXPECT_EQ(entry(P, L, 1, 2), 0.0);
        }
        auto T = [](double s) { return 1.0 / (std::fabs(s) * s * s); };
        const double dyxx = -(T(y + L) - T(y - L));
        const double dyyy = 2.0 * (T(y + L) - T(y - L));
        const double scale = std::fabs(dyyy);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) {
                    double expected = 0.0;
                    if (k == 1 && i == j) expected = (i == 1) ? dyyy : dyxx;
                    // d/dx K_xy and d/dz K_yz: the mixed entries equal the y derivatives.
                    if ((k == 0 && ((i == 0 && j == 1) || (i == 1 && j == 0))) ||
                        (k == 2 && ((i == 2 && j == 1) || (i == 1 && j == 2))))
                        expected = dyxx;
                    EXPECT_NEAR(GradientEntry(P, L, i, j, k), expected, 1e-14 * scale)
                        << y << " " << i << j << k;
                }
    }
}

TEST(PipeKernels, TraceIsZero)
{
    for (const Case& c : kCases) {
        const Frame f = FrameOf(c.axis);
        double field = 0.0, guarded = 0.0, grad[3] = {0.0, 0.0, 0.0}, scale = 0.0;
        for (int e = 0; e < 3; ++e) {
            // The model unit vectors span the same space: the trace is frame-independent.
            const All k = Evaluate(c.P, c.C, kUnit[e], kUnit[e], c.L, f.R);
            field += k.field;
            guarded += k.guarded;
            scale += std::fabs(k.field) + std::fabs(k.grad[0]) + std::fabs(k.grad[1]) +
                     std::fabs(k.grad[2]);
            for (int j = 0; j < 3; ++j) grad[j] += k.grad[j];
        }
        EXPECT_NEAR(field, 0.0, 1e-14 * scale);
        EXPECT_NEAR(guarded, 0.0, 1e-14 * scale);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(grad[j], 0.0, 1e-14 * scale);
    }
}

// ---- limits and invariances ----

TEST(PipeKernels, ShortSegmentIsADipoleOfMomentTwoLm)
{
    for (const Case& c : kCases) {
        const Frame f = FrameOf(c.axis);
        const double L = 1e-3;
        const double d[3] = {c.P[0] - c.C[0], c.P[1] - c.C[1], c.P[2] - c.C[2]};
        const double m2L[3] = {2 * L * c.b[0], 2 * L * c.b[1], 2 * L * c.b[2]};
        DipoleTerms t;
        DipoleFieldTerms(d, c.a, m2L, DipoleWithGradient, &t);
        const double r2 = Dot(d, d);
        const double rel = 10.0 * L * L / r2 + 1e-9;  // O(L^2/r^2), and the end differences
        EXPECT_NEAR(PipeField(c.P, c.C, c.a, c.b, L, f.R), t.value, rel * std::fabs(t.value));
        EXPECT_NEAR(PipeFieldGuarded(c.P, c.C, c.a, c.b, L, f.R), t.value,
                    rel * std::fabs(t.value) + GuardedLoss(c, f.R) * Norm(c.b));
        double g[3], tLocal[3];
        PipeFieldGradient(c.P, c.C, c.a, c.b, L, f.R, g);
        RotateToPipeFrame(f.R, t.grad, tLocal);
        const double gScale = std::sqrt(Dot(t.grad, t.grad));
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[j], tLocal[j], rel * gScale);
    }
}

TEST(PipeKernels, ZeroLengthGivesZero)
{
    const Case& c = kCases[1];
    const Frame f = FrameOf(c.axis);
    const All k = Evaluate(c.P, c.C, c.a, c.b, 0.0, f.R);
    EXPECT_EQ(k.field, 0.0);
    EXPECT_EQ(k.guarded, 0.0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(k.grad[j], 0.0);
}

TEST(PipeKernels, TranslationAndAxisReversalChangeNothing)
{
    const double shift[3] = {-1234.5, 987.25, 3.5};
    for (const Case& c : kCases) {
        const Frame f = FrameOf(c.axis);
        const double back[3] = {-c.axis[0], -c.axis[1], -c.axis[2]};
        const Frame r = FrameOf(back);
        const double P2[3] = {c.P[0] + shift[0], c.P[1] + shift[1], c.P[2] + shift[2]};
        const double C2[3] = {c.C[0] + shift[0], c.C[1] + shift[1], c.C[2] + shift[2]};
        const All k = Evaluate(c.P, c.C, c.a, c.b, c.L, f.R);
        const All moved = Evaluate(P2, C2, c.a, c.b, c.L, f.R);
        const All reversed = Evaluate(c.P, c.C, c.a, c.b, c.L, r.R);
        // Translation loses the digits of the shift; the reversed frame only rounding.
        const double tol = 1e-9 * std::fabs(k.field);
        EXPECT_NEAR(moved.field, k.field, tol);
        EXPECT_NEAR(reversed.field, k.field, 1e-13 * std::fabs(k.field));
        EXPECT_NEAR(reversed.guarded, k.guarded, 1e-12 * std::fabs(k.field));
        for (int e = 0; e < 3; ++e)
            EXPECT_NEAR(reversed.byAxis[e], k.byAxis[e],
                        1e-12 * std::fabs(k.field) + 1e-12 * std::fabs(k.byAxis[e]));
        // The model gradient R' g is the same, whichever frame computes it.
        double gm[3], gr[3];
        for (int j = 0; j < 3; ++j) {
            gm[j] = f.R[0][j] * k.grad[0] + f.R[1][j] * k.grad[1] + f.R[2][j] * k.grad[2];
            gr[j] = r.R[0][j] * reversed.grad[0] + r.R[1][j] * reversed.grad[1] +
                    r.R[2][j] * reversed.grad[2];
        }
        const double gScale = std::sqrt(Dot(gm, gm));
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(gr[j], gm[j], 1e-12 * gScale);
    }
}

// ---- near and on the axis line, and on the segment ----

TEST(PipeKernels, AccurateNearTheAxisLineBehindAndBeyond)
{
    // Points at a distance rho from the axis line, 3 m beyond either end of a pipe with L = 2.
    const double L = 2.0;
    const double u[3] = {0.0, 1.0, 0.0};
    const double C[3] = {0.0, 0.0, 0.0};
    const double a[3] = {0.3, 0.5, 0.812403840463596};
    const double b[3] = {-1.0, 2.0, 0.7};
    for (double y : {5.0, -5.0, -20.0, 200.0})
        for (double rho : {1e-1, 1e-2, 1e-3, 1e-4, 1e-6, 0.0}) {
            const double P[3] = {0.6 * rho, y, 0.8 * rho};
            const Integral q = DipoleLine(P, C, u, L, a, b);
            const std::string at = "y " + std::to_string(y) + " rho " + std::to_string(rho);
            EXPECT_NEAR(PipeField(P, C, a, b, L, kIdentity), q.value, 1e-12 * std::fabs(q.value))
                << at;
            // The guarded forms: eps / rho^2 above the guard, the axis values' rho^2 / d^2 below.
            const double guardedTol =
                rho * rho * rho * rho < 1e-14
                    ? std::max(1e-13, rho * rho) * std::fabs(q.value)
                    : 1e-12 * std::fabs(q.value) + GuardedLoss(P, C, a, kIdentity) * Norm(b);
            EXPECT_NEAR(PipeFieldGuarded(P, C, a, b, L, kIdentity), q.value, guardedTol) << at;
            double g[3];
            PipeFieldGradient(P, C, a, b, L, kIdentity, g);
            const double gScale = std::sqrt(Dot(q.grad, q.grad));
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(g[j], q.grad[j], 1e-11 * gScale) << at << " " << j;
        }
}

TEST(PipeKernels, GuardedBranchAtATenthOfAMillimetre)
{
    // rho^4 = 1e-16 < 1e-14: the axis values, with K_zz = -K_yy / 2 on both sides of the pipe.
    const double L = 1.0;
    for (double y : {4.0, -4.0}) {
        const double P[3] = {0.0, y, 1e-4};
        const double d = std::fabs(y);
        const double yy = 1.0 / ((d - L) * (d - L)) - 1.0 / ((d + L) * (d + L));
        EXPECT_NEAR(GuardedEntry(P, L, 2, 2), -yy / 2, 1e-15) << y;
        EXPECT_EQ(GuardedEntry(P, L, 0, 2), 0.0);
        EXPECT_NEAR(GuardedEntry(P, L, 2, 2), Entry(P, L, 2, 2), 1e-8 * yy) << y;
    }
}

TEST(PipeKernels, BesideTheSegmentCloseToIt)
{
    // rho below the guard, between the ends and just outside them: no axis values there. The two
    // forms agree and approach the infinite line 2 / rho^2 (K_xx with the point along x).
    const double L = 1.0;
    for (double y : {0.0, 0.5, 1.0, -1.0, 1.0 + 1e-12})
        for (double rho : {1e-5, 1e-7}) {
            const double P[3] = {rho, y, 0.0};
            const double xx = Entry(P, L, 0, 0);
            EXPECT_TRUE(std::isfinite(xx));
            EXPECT_NEAR(GuardedEntry(P, L, 0, 0), xx, 1e-8 * std::fabs(xx)) << y;
            const double line = 2.0 / (rho * rho);
            const double part = (std::fabs(std::fabs(y) - L) < 1e-6) ? 0.5 : 1.0;  // half a line
            EXPECT_NEAR(xx, part * line, 1e-3 * line) << y << " " << rho;
        }
}

TEST(PipeKernels, OnTheSegmentEveryKernelGivesZero)
{
    const Case& c = kCases[1];
    const double C0[3] = {0.0, 0.0, 0.0};
    auto expectZero = [&](const All& k, const std::string& at) {
        EXPECT_EQ(k.field, 0.0) << at;
        EXPECT_EQ(k.guarded, 0.0) << at;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(k.byAxis[j], 0.0) << at;
            EXPECT_EQ(k.grad[j], 0.0) << at;
        }
        for (double v : k.gradByAxis) EXPECT_EQ(v, 0.0) << at;
    };
    for (double t : {-c.L, -0.5 * c.L, 0.0, 0.9 * c.L, c.L}) {
        const double Pl[3] = {0.0, t, 0.0};
        expectZero(Evaluate(Pl, C0, c.a, c.b, c.L, kIdentity), "local " + std::to_string(t));
        // A vertical pipe: its frame maps model points on the axis exactly onto the local y axis.
        const double up[3] = {0.0, 0.0, 1.0};
        const Frame f = FrameOf(up);
        const double C[3] = {3.0, -4.0, 2.0};
        const double P[3] = {3.0, -4.0, 2.0 + t};
        expectZero(Evaluate(P, C, c.a, c.b, c.L, f.R), "model " + std::to_string(t));
    }
}

// ---- central differences ----

TEST(PipeKernels, GradientsMatchCentralDifferences)
{
    for (int ci = 0; ci < static_cast<int>(sizeof kCases / sizeof kCases[0]); ++ci) {
        const Case& c = kCases[ci];
        const Frame f = FrameOf(c.axis);
        const All k = Evaluate(c.P, c.C, c.a, c.b, c.L, f.R);
        const double dist = std::sqrt((c.P[0] - c.C[0]) * (c.P[0] - c.C[0]) +
                                      (c.P[1] - c.C[1]) * (c.P[1] - c.C[1]) +
                                      (c.P[2] - c.C[2]) * (c.P[2] - c.C[2]));
        // Case 4 lies 1 cm from the axis line: steps well below that.
        const double h = (ci == 4 ? 1e-5 : 1e-4 * dist);
        const double gScale = std::fabs(k.grad[0]) + std::fabs(k.grad[1]) + std::fabs(k.grad[2]);
        double eScale = 0.0;
        for (double g : k.gradByAxis) eScale += std::fabs(g);
        for (int j = 0; j < 3; ++j) {
            // A step along local axis j is a step along row j of R in model axes.
            double up[3], down[3];
            for (int i = 0; i < 3; ++i) {
                up[i] = c.P[i] + h * f.R[j][i];
                down[i] = c.P[i] - h * f.R[j][i];
            }
            const double fd = (PipeField(up, c.C, c.a, c.b, c.L, f.R) -
                               PipeField(down, c.C, c.a, c.b, c.L, f.R)) /
                              (2 * h);
            EXPECT_NEAR(k.grad[j], fd, 1e-6 * gScale) << Label(ci) << " j " << j;
            for (int e = 0; e < 3; ++e)
                EXPECT_NEAR(k.gradByAxis[3 * j + e],
                            (PipeField(up, c.C, c.a, kUnit[e], c.L, f.R) -
                             PipeField(down, c.C, c.a, kUnit[e], c.L, f.R)) /
                                (2 * h),
                            1e-6 * eScale)
                    << Label(ci) << " j " << j << " e " << e;
        }
    }
}
