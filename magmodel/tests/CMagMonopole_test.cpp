// The monopole against its closed form in plain x-east, y-north, z-down axes, central differences
// for every derivative, and a pair of opposite poles against the dipole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CMagDipole.h"
#include "CMagMonopole.h"
#include "MonopoleKernels.h"
#include "StreamText_helpers.h"

namespace {

const double kRad = 0.017453292519943295;

// The fit's field vector (y component first) for inclination I and angle A.
void FieldVector(double I, double A, double f[3])
{
    f[0] = std::cos(I * kRad) * std::cos(A * kRad);
    f[1] = std::cos(I * kRad) * std::sin(A * kRad);
    f[2] = std::sin(I * kRad);
}

// Oracle in plain axes: the pole's value is M t . grad(1/r) = -M t . d / r^3, t the field's unit
// vector as (east, north, down) and d = point - pole.
double OracleValue(const double point[3], const double pole[3], double M, const double f[3])
{
    const double t[3] = {f[1], f[0], f[2]};
    const double d[3] = {point[0] - pole[0], point[1] - pole[1], point[2] - pole[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    return -M * (t[0] * d[0] + t[1] * d[1] + t[2] * d[2]) / (r * r * r);
}

struct PoleAtPoint {
    CMagMonopole pole;
    double f[3];
    double centre[3] = {100.0, 200.0, 1.0};
    double context[10] = {0.3, -0.2, 0.1, 0, 0, 0, 0, 0, 0, 0};
    PoleAtPoint(double X, double Y, double Z, double M)
    {
        const double position[3] = {X, Y, Z};
        pole.SetNonlinearParams(position, 3, ParamValue);
        pole.SetLinearParams(&M, 1, ParamValue);
        FieldVector(65.6, 90.0 - 90.0 - 12.27, f);
    }
    // The value at an absolute point (relative point = absolute - centre - context shift).
    double At(const double p[3], int mode = 1)
    {
        return pole.ComputeField(mode, context, p[0] - centre[0] - context[0],
                                 p[1] - centre[1] - context[1], p[2] - centre[2] - context[2],
                                 centre[0], centre[1], centre[2], f[0], f[1], f[2], -1);
    }
};

TEST(CMagMonopole, ConstructedAsAFreePoleWithAnalyticDerivatives)
{
    CMagMonopole pole;
    EXPECT_EQ(1, pole.GetTotalLinearCount());
    EXPECT_EQ(3, pole.GetTotalNonlinearCount());
    EXPECT_EQ(DerivAnalytic, pole.GetLinearDerivativeKind());
    EXPECT_EQ(DerivAnalytic, pole.GetNonlinearDerivativeKind());
    EXPECT_EQ("CMagMonopole", pole.ClassName());
    EXPECT_EQ("monopole", pole.ObjectName());
    EXPECT_EQ(1, pole.ContributesToModel());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, pole.IsNonlinearFixed(i));
    EXPECT_EQ(0, pole.IsLinearFixed(0));
}

TEST(CMagMonopole, ValueMatchesTheClosedForm)
{
    const double points[][3] = {{105.0, 203.0, 0.0}, {90.0, 210.0, -1.0}, {101.0, 199.0, 7.5}};
    for (const auto& p : points) {
        PoleAtPoint s(102.0, 201.5, 4.0, 37.0);
        const double pole[3] = {102.0, 201.5, 4.0};
        EXPECT_NEAR(OracleValue(p, pole, 37.0, s.f), s.At(p), 1e-12);
    }
    // Straight below the point, only the vertical part of the field sees the pole.
    PoleAtPoint s(100.0, 200.0, 5.0, 2.0);
    const double above[3] = {100.0, 200.0, 1.0};
    EXPECT_NEAR(-2.0 * s.f[2] * (1.0 - 5.0) / 64.0, s.At(above), 1e-15);
}

TEST(CMagMonopole, DerivativesMatchCentralDifferences)
{
    struct Case {
        int fixedMask;  // bit k: nonlinear k fixed
        bool amplitudeFixed;
    };
    const Case cases[] = {{0, false}, {1, false}, {6, true}, {7, false}};
    const double p[3] = {96.0, 207.0, 0.5};
    for (const Case& k : cases) {
        PoleAtPoint s(102.0, 201.5, 4.0, 37.0);
        for (int i = 0; i < 3; ++i) s.pole.SetNonlinearParam(i, (k.fixedMask >> i) & 1, s.pole.GetNonlinearEntry(i, ParamValue));
        s.pole.SetLinearParam(0, k.amplitudeFixed ? 1 : 0, 37.0);
        s.pole.SetGlobalOffsets(4, 9);
        const double rel[3] = {p[0] - s.centre[0] - s.context[0], p[1] - s.centre[1] - s.context[1],
                               p[2] - s.centre[2] - s.context[2]};

        double grad3[3] = {9, 9, 9}, out[3] = {9, 9, 9};
        int count = -1, offset = -1;
        ASSERT_EQ(1, s.pole.GetNonlinearDerivatives(1, s.context, out, 3, grad3, rel[0], rel[1], rel[2],
                                                    s.centre[0], s.centre[1], s.centre[2], s.f[0],
                                                    s.f[1], s.f[2], -1, &count, &offset));
        EXPECT_EQ(4, offset);
        double numeric[3];
        for (int i = 0; i < 3; ++i) {
            const double x0 = s.pole.GetNonlinearEntry(i, ParamValue);
            const double e = 1e-5;
            s.pole.SetNonlinearParam(i, 0, x0 + e);
            const double up = s.At(p);
            s.pole.SetNonlinearParam(i, 0, x0 - e);
            const double down = s.At(p);
            s.pole.SetNonlinearParam(i, (k.fixedMask >> i) & 1, x0);
            numeric[i] = (up - down) / (2 * e);
            EXPECT_NEAR(numeric[i], grad3[i], 1e-7 * (1 + std::fabs(numeric[i]))) << i;
        }
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            if ((k.fixedMask >> i) & 1) continue;
            EXPECT_NEAR(numeric[i], out[n], 1e-7 * (1 + std::fabs(numeric[i])));
            ++n;
        }
        EXPECT_EQ(n, count);

        double lin[1] = {9};
        count = -1;
        const int result = s.pole.GetLinearDerivatives(1, s.context, lin, 1, nullptr, rel[0], rel[1],
                                                        rel[2], s.centre[0], s.centre[1], s.centre[2],
                                                        s.f[0], s.f[1], s.f[2], -1, &count, &offset);
        EXPECT_EQ(9, offset);
        if (k.amplitudeFixed) {
            EXPECT_EQ(0, result);
            EXPECT_EQ(0, count);
        } else {
            EXPECT_EQ(1, result);
            EXPECT_EQ(1, count);
            EXPECT_NEAR(s.At(p) / 37.0, lin[0], 1e-15);
        }
    }
}

TEST(CMagMonopole, PairOfOppositePolesIsMinusTheDipoleOfMatchingMoment)
{
    // +M at s + delta e / 2 and -M at s - delta e / 2, divided by delta, give minus the field of a
    // dipole of moment M e at s (the pole's value is M f . grad(1/r)). A component of e along x
    // must meet the dipole's x moment, linear 1, and one along y its linear 0.
    const double M = 5.0, delta = 1e-4;
    const double s[3] = {3.0, -2.0, 6.0};
    const double axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.6, 0, 0.8}};
    const double points[][3] = {{0.0, 0.0, 0.0}, {7.0, 1.0, -1.0}, {2.0, -9.0, 0.5}};
    double f[3];
    FieldVector(60.0, 30.0, f);
    for (const auto& e : axes) {
        CMagMonopole plus, minus;
        const double pPlus[3] = {s[0] + 0.5 * delta * e[0], s[1] + 0.5 * delta * e[1], s[2] + 0.5 * delta * e[2]};
        const double pMinus[3] = {s[0] - 0.5 * delta * e[0], s[1] - 0.5 * delta * e[1], s[2] - 0.5 * delta * e[2]};
        const double mPlus = M, mMinus = -M;
        plus.SetNonlinearParams(pPlus, 3, ParamValue);
        plus.SetLinearParams(&mPlus, 1, ParamValue);
        minus.SetNonlinearParams(pMinus, 3, ParamValue);
        minus.SetLinearParams(&mMinus, 1, ParamValue);
        CMagDipole dipole(0);
        dipole.SetNonlinearParams(s, 3, ParamValue);
        const double moment[3] = {M * e[1], M * e[0], M * e[2]};  // y component first
        dipole.SetLinearParams(moment, 3, ParamValue);
        for (const auto& p : points) {
            auto field = [&](CMagObject& o) {
                return o.ComputeField(1, nullptr, p[0], p[1], p[2], 0, 0, 0, f[0], f[1], f[2], -1);
            };
            const double pair = (field(plus) + field(minus)) / delta;
            const double dip = field(dipole);
            EXPECT_NEAR(-dip, pair, 1e-6 * std::fabs(dip) + 1e-12);
        }
    }
}

TEST(CMagMonopole, OtherModesAndTheFilterGiveNothing)
{
    PoleAtPoint s(102.0, 201.5, 4.0, 37.0);
    const double p[3] = {96.0, 207.0, 0.5};
    for (int mode : {2, 3, 4, 5}) {
        EXPECT_EQ(0.0, s.At(p, mode));
        double out[3] = {9, 9, 9}, grad3[3] = {0, 0, 0};
        int count = -1, offset = -1;
        EXPECT_EQ(0, s.pole.GetLinearDerivatives(mode, nullptr, out, 3, grad3, 1, 1, 1, 0, 0, 0, s.f[0], s.f[1], s.f[2], -1, &count, &offset));
        EXPECT_EQ(0, count);
        EXPECT_EQ(0, s.pole.GetNonlinearDerivatives(mode, nullptr, out, 3, grad3, 1, 1, 1, 0, 0, 0, s.f[0], s.f[1], s.f[2], -1, &count, &offset));
        EXPECT_EQ(0, count);
    }
    // M = 0: no field and no position derivatives.
    PoleAtPoint zero(102.0, 201.5, 4.0, 0.0);
    EXPECT_EQ(0.0, zero.At(p));
}

TEST(CMagMonopole, AtItsOwnPositionEverythingIsZero)
{
    PoleAtPoint s(102.0, 201.5, 4.0, 37.0);
    const double p[3] = {102.0, 201.5, 4.0};
    EXPECT_EQ(0.0, s.At(p));
    const double rel[3] = {p[0] - s.centre[0] - s.context[0], p[1] - s.centre[1] - s.context[1],
                           p[2] - s.centre[2] - s.context[2]};
    double out[3], grad3[3];
    int count = 0, offset = 0;
    ASSERT_EQ(1, s.pole.GetNonlinearDerivatives(1, s.context, out, 3, grad3, rel[0], rel[1], rel[2], s.centre[0], s.centre[1], s.centre[2], s.f[0], s.f[1], s.f[2], -1, &count, &offset));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(0.0, out[k]);
        EXPECT_EQ(0.0, grad3[k]);
    }
    EXPECT_EQ(0.0, MonopoleGradientX(0, 0, 0));
    EXPECT_EQ(0.0, MonopoleGradientZ(0, 0, 0));
    EXPECT_DOUBLE_EQ(-3.0 / 125.0, MonopoleGradientX(3, 0, 4));
    EXPECT_DOUBLE_EQ(-4.0 / 125.0, MonopoleGradientZ(3, 0, 4));
}

TEST(CMagMonopole, Report)
{
    CMagMonopole pole;
    const double position[3] = {1.5, -2.25, 3.0};
    pole.SetNonlinearParams(position, 3, ParamValue);
    const double errors[3] = {0.01, 0.02, 0.5};
    pole.SetNonlinearParams(errors, 3, ParamError);
    pole.SetNonlinearParam(1, 1, -2.25);
    const double M = 1250000.0, dM = 3.5;
    pole.SetLinearParams(&M, 1, ParamValue);
    pole.SetLinearParams(&dM, 1, ParamError);
    EXPECT_EQ("CMagMonopole Name: monopole\nPosition:\n X: 1.500 +/- 0.01\n Y: -2.250 FIXED\n"
              " Z: 3.000 +/- 0.5\nMonopole Ampitude:\n M: 1.25e+006 +/- 3.5\n",
              CaptureText([&](FILE* f) { pole.Print(f); }));
    pole.SetLinearParam(0, 1, 2.0);
    EXPECT_NE(std::string::npos, CaptureText([&](FILE* f) { pole.Print(f); }).find(" M: 2 FIXED\n"));
}

}  // namespace
