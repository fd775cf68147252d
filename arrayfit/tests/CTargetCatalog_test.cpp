// The target catalogue: what it takes from the fit, the array and the caller, and its two lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ArrayFitRun.h"
#include "CMagArray.h"
#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CTargetCatalog.h"
#include "SurveyTime.h"

namespace {

const double kDeg = 57.29577951308232;
const char* const kHeader =
    "#HEADER: #P N_DATA X Y Z Jx Jy Jz FIT MASS Jtotal INCL DECL ANGLE DX DY DZ MAGDEPTH MAGALT "
    "RATIO SX SY BG AMPL(nT) DATE TIME LINE\n";

struct Printed {
    std::string out, messages;
};

Printed Print(const CTargetCatalog& catalog, int nData)
{
    FILE* out = std::tmpfile();
    FILE* messages = std::tmpfile();
    catalog.Print(out, nData, messages);
    Printed p{ReadAll(out), ReadAll(messages)};
    std::fclose(out);
    std::fclose(messages);
    return p;
}

// Two records of two channels; the second record lies at x = 10.
void FillArray(CMagArray& array, double time0)
{
    array.Reset("L7");
    array.SetChannelCount(2);
    for (int r = 0; r < 2; ++r) {
        const double X[2] = {10.0 * r, 10.0 * r}, Y[2] = {0.0, 1.0}, Z[2] = {4.0 + r, 5.0 + r},
                     A[2] = {2.0, 3.0}, T[2] = {0.0, 0.0};
        array.AddRecord(X, Y, time0 > 0.0 ? time0 + r : 0.0, T, Z, A);
    }
    array.SelectWindow(0, 2);
}

struct Fit {
    CMagFitProblem problem;
    CMagDipole dipole;
    explicit Fit(int induced) : dipole(induced)
    {
        problem.SetEarthField(65.6, -12.27, 90.0);
        problem.nonlinearRms = 0.25;
        const double position[3] = {9.0, 0.25, 7.125}, errors[3] = {0.01, 0.02, 0.03};
        dipole.SetNonlinearParams(position, 3, ParamValue);
        dipole.SetNonlinearParams(errors, 3, ParamError);
    }
};

TEST(CTargetCatalog, EmptyCatalogueHasTheHeaderOnly)
{
    CTargetCatalog catalog;
    catalog.Init();
    const Printed p = Print(catalog, 12);
    EXPECT_EQ(kHeader, p.out);
    EXPECT_EQ("n=0\n", p.messages);
}

TEST(CTargetCatalog, TargetLine)
{
    Fit fit(0);
    const double moment[3] = {100.0, 200.0, 300.0};  // along y, along x, down
    fit.dipole.SetLinearParams(moment, 3, ParamValue);
    CMagArray array;
    const double t0 = TextToSeconds("03/04/21", "10:20:30");
    FillArray(array, t0);
    CTargetCatalog catalog;
    ASSERT_EQ(1, catalog.AddSolution(&fit.problem, &fit.dipole, &array, 12.5, "L7", 0.0, 0.0, 2,
                                     33.25));
    const Printed p = Print(catalog, 2);
    EXPECT_EQ("n=1\n", p.messages);

    // The closed forms: the moment's size, its inclination, its declination from north (the
    // x component over the y component) and its angle to the field.
    const double M = std::sqrt(100.0 * 100.0 + 200.0 * 200.0 + 300.0 * 300.0);
    const double I = 65.6 / kDeg, D = -12.27 / kDeg;
    const double f[3] = {std::cos(I) * std::cos(D), std::cos(I) * std::sin(D), std::sin(I)};
    const double angle = std::acos((f[0] * 100.0 + f[1] * 200.0 + f[2] * 300.0) / M) * kDeg;
    char expected[600];
    std::snprintf(expected, sizeof expected,
                  "#P 2 9.00 0.25 7.12 1000 2000 3000 0.250000 %.1f %g %.2f %.2f %.2f 0.01 0.02 "
                  "0.03 5.00 2.50 12.500000 0.00 0.00 2 33.250 03/04/21 10:20:31.000 L7\n",
                  M * 10.0 * 0.002, M * 10.0, std::asin(300.0 / M) * kDeg,
                  std::atan2(200.0, 100.0) * kDeg, angle);
    EXPECT_EQ(std::string(kHeader) + expected, p.out);
}

TEST(CTargetCatalog, InducedDipoleShowsItsMomentAlongTheField)
{
    Fit fit(1);
    const double Jt = 50.0;
    fit.dipole.SetLinearParams(&Jt, 1, ParamValue);
    CMagArray array;
    FillArray(array, 0.0);
    CTargetCatalog catalog;
    catalog.AddSolution(&fit.problem, &fit.dipole, &array, 1.0, "L7", 0.0, 0.0, 1, 1.0);
    const TargetRecord& r = catalog.GetRecord(0);
    double fx, fy, fz, az;
    fit.problem.GetFieldDirection(&fx, &fy, &fz, &az);
    EXPECT_DOUBLE_EQ(Jt * fx, r.Jx);
    EXPECT_DOUBLE_EQ(Jt * fy, r.Jy);
    EXPECT_DOUBLE_EQ(Jt * fz, r.Jz);
    EXPECT_DOUBLE_EQ(Jt, r.Jtotal);
    EXPECT_NEAR(65.6, r.INCL, 1e-9);
    EXPECT_NEAR(-12.27, r.DECL, 1e-9);
    EXPECT_EQ(0.0, r.ANGLE);
}

TEST(CTargetCatalog, ZeroMomentHasAnglesZero)
{
    Fit fit(0);
    CMagArray array;
    FillArray(array, 0.0);
    CTargetCatalog catalog;
    catalog.AddSolution(&fit.problem, &fit.dipole, &array, 1.0, "L7", 0.0, 0.0, 1, 1.0);
    const std::string line = Print(catalog, 2).out.substr(std::string(kHeader).size());
    EXPECT_EQ("#P 2 9.00 0.25 7.12 0 0 0 0.250000 0.0 0 0.00 0.00 0.00 0.01 0.02 0.03 5.00 2.50 "
              "1.000000 0.00 0.00 1 1.000   L7\n",
              line);
}

TEST(CTargetCatalog, LineNamesOfNineteenCharactersAndLonger)
{
    Fit fit(0);
    CMagArray array;
    FillArray(array, 0.0);
    CTargetCatalog catalog;
    catalog.AddSolution(&fit.problem, &fit.dipole, &array, 1.0, "ABCDEFGHIJKLMNOPQRS", 0, 0, 1, 1);
    catalog.AddSolution(&fit.problem, &fit.dipole, &array, 1.0, "ABCDEFGHIJKLMNOPQRSTUVW", 0, 0, 1, 1);
    ASSERT_EQ(2, catalog.GetCount());
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", catalog.GetRecord(0).LINE);
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRS", catalog.GetRecord(1).LINE);
    EXPECT_EQ("n=2\n", Print(catalog, 2).messages);
    catalog.Clear();
    EXPECT_EQ(0, catalog.GetCount());
    EXPECT_EQ(-1, catalog.AddSolution(nullptr, &fit.dipole, &array, 1, "L", 0, 0, 1, 1));
}

}  // namespace
