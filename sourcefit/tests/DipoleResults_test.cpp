// The "#POS" fields: FIT%, moment components and angles, and which list members are written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "CMagDipole.h"
#include "CMagFitProblem.h"
#include "CMagGradProfile.h"
#include "CMagObjectList.h"
#include "DipoleResults.h"

namespace {

// The "#POS" lines written for the list, as text.
std::string ResultText(CMagObjectList* list, const std::string& name, double fit, double largest)
{
    CMagFitProblem problem;
    problem.SetEarthField(65.6, -12.27, 90.0);
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    WriteDipoleResults(f, list, problem, name, fit, largest);
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

const char kHeader[] = "# NAME FIT(nT/m) FIT(%) X(m) Y(m) Z(m) Jt(cgs) INCL(deg) DECL(deg) "
                       "ANGL(deg) Jx Jy Jz DX DY DZ\n";

}  // namespace

TEST(DipoleResults, FitPercentAgainstLargestValue)
{
    EXPECT_DOUBLE_EQ(FitPercent(1.0, 50.0), 2.0);
    EXPECT_DOUBLE_EQ(FitPercent(3.0, -60.0), -5.0);  // the largest value, signed, not the range
    EXPECT_EQ(FitPercent(1.0, 0.0), 0.0);
    EXPECT_EQ(FitPercent(0.0, 0.0), 0.0);
}

TEST(DipoleResults, OneLinePerDipoleInListOrderOnlyForDipoles)
{
    CMagObjectList list;
    auto* line = new CMagGradProfile();
    line->Reset("dipole");  // a survey line that happens to carry the dipoles' name
    line->AddPoint(0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0);
    list.Add(line);
    auto* first = new CMagDipole(0);
    const double p1[3] = {1.0, 2.0, 3.0};
    const double m1[3] = {20.0, 10.0, 30.0};  // y, x, z components, cgs x 0.1
    first->SetNonlinearParams(p1, 3, ParamValue);
    first->SetLinearParams(m1, 3, ParamValue);
    list.Add(first);
    auto* renamed = new CMagDipole(0);
    renamed->SetObjectName("anchor");
    renamed->SetLinearParams(m1, 3, ParamValue);
    list.Add(renamed);
    auto* second = new CMagDipole(0);
    const double p2[3] = {-4.0, 0.5, 6.25};
    second->SetNonlinearParams(p2, 3, ParamValue);
    second->SetLinearParams(m1, 3, ParamValue);
    list.Add(second);

    const std::string text = ResultText(&list, "T1", 2.5, 50.0);
    ASSERT_EQ(text.rfind(kHeader, 0), 0u);
    const std::string body = text.substr(std::strlen(kHeader));
    // Jx is the x component (linear 1), Jy the y component (linear 0), both in cgs.
    EXPECT_EQ(body.rfind("#POS T1 2.50 5.00  1.00 2.00 3.00   ", 0), 0u) << body;
    EXPECT_NE(body.find("  100.000000 200.000000 300.000000   0.000000 0.000000 0.000000\n"),
              std::string::npos)
        << body;
    const std::size_t secondLine = body.find("\n#POS T1 2.50 5.00  -4.00 0.50 6.25   ");
    EXPECT_NE(secondLine, std::string::npos) << body;
    EXPECT_EQ(body.find("#POS", secondLine + 2), std::string::npos);
}

TEST(DipoleResults, InducedDipoleShowsItsMomentAlongTheField)
{
    CMagDipole dipole(1);
    const double Jt = 50.0;
    dipole.SetLinearParams(&Jt, 1, ParamValue);
    const double fx = 0.4, fy = -0.3, fz = std::sqrt(1.0 - 0.25);  // y, x, z components
    const DipoleResult r = DescribeDipole(&dipole, fx, fy, fz, 90.0, 1.0, 2.0);
    EXPECT_DOUBLE_EQ(r.Jt, 500.0);
    EXPECT_DOUBLE_EQ(r.Jx, 500.0 * fy);
    EXPECT_DOUBLE_EQ(r.Jy, 500.0 * fx);
    EXPECT_DOUBLE_EQ(r.Jz, 500.0 * fz);
    EXPECT_NEAR(r.INCL, std::asin(fz) * 57.29577951308232, 1e-12);
    EXPECT_EQ(r.ANGL, 0.0);
}

TEST(DipoleResults, ZeroMomentHasDefinedAngles)
{
    CMagDipole dipole(0);
    const DipoleResult r = DescribeDipole(&dipole, 0.4, 0.0, std::sqrt(0.84), 90.0, 1.0, 2.0);
    for (double v : {r.Jt, r.INCL, r.DECL, r.ANGL, r.Jx, r.Jy, r.Jz}) EXPECT_EQ(v, 0.0);
}
