// The moment description shared by the result lines of both inversion programs.
#include <gtest/gtest.h>

#include <cmath>

#include "CMagDipole.h"
#include "DipoleMoment.h"

namespace {

const double kDeg = 57.29577951308232;

TEST(DipoleMoment, ComponentsInParameterOrderAndTheirAngles)
{
    CMagDipole dipole(0);
    const double moment[3] = {30.0, -40.0, 120.0};  // along y, along x, down
    dipole.SetLinearParams(moment, 3, ParamValue);
    const double f[3] = {0.6, 0.0, 0.8};
    const DipoleMomentDescription d = DescribeDipoleMoment(&dipole, f[0], f[1], f[2], 90.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(moment[k], d.m[k]);
    EXPECT_DOUBLE_EQ(130.0, d.Jt);
    EXPECT_NEAR(std::asin(120.0 / 130.0) * kDeg, d.INCL, 1e-12);
    EXPECT_NEAR(std::atan2(-40.0, 30.0) * kDeg, d.DECL, 1e-12);
    EXPECT_NEAR(std::acos((0.6 * 30.0 + 0.8 * 120.0) / 130.0) * kDeg, d.ANGL, 1e-12);
}

TEST(DipoleMoment, InducedMomentLiesAlongTheField)
{
    CMagDipole dipole(1);
    const double Jt = 25.0;
    dipole.SetLinearParams(&Jt, 1, ParamValue);
    const DipoleMomentDescription d = DescribeDipoleMoment(&dipole, 0.6, 0.0, 0.8, 90.0);
    EXPECT_DOUBLE_EQ(15.0, d.m[0]);
    EXPECT_DOUBLE_EQ(0.0, d.m[1]);
    EXPECT_DOUBLE_EQ(20.0, d.m[2]);
    EXPECT_DOUBLE_EQ(25.0, d.Jt);
    EXPECT_EQ(0.0, d.ANGL);
}

TEST(DipoleMoment, ZeroMomentHasNoDirection)
{
    CMagDipole dipole(0);
    const DipoleMomentDescription d = DescribeDipoleMoment(&dipole, 0.6, 0.0, 0.8, 90.0);
    EXPECT_EQ(0.0, d.Jt);
    EXPECT_EQ(0.0, d.INCL);
    EXPECT_EQ(0.0, d.DECL);
    EXPECT_EQ(0.0, d.ANGL);
    const DipoleMomentDescription none = DescribeDipoleMoment(nullptr, 0.6, 0.0, 0.8, 90.0);
    EXPECT_EQ(0.0, none.Jt);
}

}  // namespace
