#include "CMagGradProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StreamText_helpers.h"

namespace {

const double kS = -99.0;  // sentinel for context slots that must stay untouched

std::vector<double> Direction(const CMagGradProfile& line, int i, int* result)
{
    double d[3] = {kS, kS, kS};
    *result = line.GetDirection(i, d);
    return std::vector<double>(d, d + 3);
}

TEST(CMagGradProfileTest, ClearedLineHasTheDefaultDirectionAndSeparation)
{
    CMagGradProfile line;
    EXPECT_EQ(line.separation, 1.0);
    int r;
    EXPECT_EQ(Direction(line, 0, &r), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(r, 1);

    line.SetDirection(1, 0, 0);
    line.separation = 3.0;
    line.AddPoint(1, 2, 0, 5, 3, 0, 0, 0);
    line.Clear();
    EXPECT_EQ(line.GetCount(), 0);
    EXPECT_EQ(line.separation, 1.0);
    EXPECT_EQ(Direction(line, 0, &r), (std::vector<double>{0, 0, 1}));
}

TEST(CMagGradProfileTest, SetDirectionNormalisesAndRefusesZero)
{
    CMagGradProfile line;
    EXPECT_EQ(line.SetDirection(3, 0, 4), 1);
    int r;
    EXPECT_EQ(Direction(line, 7, &r), (std::vector<double>{0.6, 0.0, 0.8}));
    EXPECT_EQ(line.SetDirection(0, 0, 0), 0);
    EXPECT_EQ(Direction(line, 7, &r), (std::vector<double>{0.6, 0.0, 0.8}));

    // A refused direction leaves per-point mode as it was.
    line.UsePointDirections();
    EXPECT_EQ(line.SetDirection(0, 0, 0), 0);
    Direction(line, 0, &r);
    EXPECT_EQ(r, 0);
    // A good one switches back to the common direction.
    EXPECT_EQ(line.SetDirection(0, 2, 0), 1);
    EXPECT_EQ(Direction(line, 0, &r), (std::vector<double>{0, 1, 0}));
}

TEST(CMagGradProfileTest, PerPointDirectionsAreStoredAsGiven)
{
    CMagGradProfile line;
    EXPECT_EQ(line.UsePointDirections(), 1);
    line.AddPoint(0, 0, 0, 1, 0, 0, 0, 2);
    line.AddPoint(0, 1, 0, 1, 0, 1, 1, 0);
    int r;
    EXPECT_EQ(Direction(line, 0, &r), (std::vector<double>{0, 0, 2}));  // not normalised
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Direction(line, 1, &r), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(Direction(line, 2, &r), (std::vector<double>{kS, kS, kS}));
    EXPECT_EQ(r, 0);
    Direction(line, -1, &r);
    EXPECT_EQ(r, 0);
}

TEST(CMagGradProfileTest, PointContextCarriesDirectionAndSeparation)
{
    CMagGradProfile line;
    line.Reset("G");
    line.SetDirection(0, 0, -1);
    line.AddPoint(1, 2, 0, 5, 3, 9, 9, 9);  // common mode: the per-point vector is not kept
    line.separation = 0.25;
    line.SetNonlinearParam(0, 0, 1.5);

    const struct { int size; std::vector<double> ctx; } cases[] = {
        {10, {1.5, 0, 0, 0, 0, -1, 0.25, 0, 0, 0}},
        {7, {1.5, 0, 0, 0, 0, -1, 0.25, kS, kS, kS}},
        // Too small for the gradient entries: nothing is written past the given size.
        {6, {1.5, 0, 0, 0, 0, 0, kS, kS, kS, kS}},
        {3, {1.5, 0, 0, kS, kS, kS, kS, kS, kS, kS}},
    };
    for (const auto& c : cases) {
        std::vector<double> ctx(10, kS);
        double x, y, z, value;
        int index;
        line.RewindPoints();
        ASSERT_EQ(line.NextPoint(&x, &y, &z, &value, &index, ctx.data(), c.size, 0), 1);
        EXPECT_EQ(ctx, c.ctx) << c.size;
        std::vector<double> again(10, kS);
        ASSERT_EQ(line.GetPoint(0, &x, &y, &z, &value, again.data(), c.size, 0), 1);
        EXPECT_EQ(again, c.ctx) << c.size;
        EXPECT_EQ(z, 3.0);
    }
    double x, value;
    int index;
    EXPECT_EQ(line.NextPoint(&x, &x, &x, &value, &index, nullptr, 0, 0), 0);
    EXPECT_EQ(line.GetPoint(0, &x, &x, &x, &value, nullptr, 0, 0), 1);
}

TEST(CMagGradProfileTest, PointWithoutStoredDirectionKeepsZeroSlots)
{
    CMagGradProfile line;
    line.AddPoint(0, 0, 0, 1, 0, 0, 0, 0);  // added in common mode
    line.UsePointDirections();             // too late for that point
    std::vector<double> ctx(10, kS);
    double x, y, z, value;
    EXPECT_EQ(line.GetPoint(0, &x, &y, &z, &value, ctx.data(), 10, 0), 1);
    EXPECT_EQ(ctx, std::vector<double>(10, 0.0));
}

TEST(CMagGradProfileTest, GradientTableBeforeAndAfterComputedValues)
{
    CMagGradProfile line;
    line.Reset("L1");
    line.AddPoint(100.0, 200.0, 0.0, 48000.5, 1.5, 0, 0, 0);
    line.AddPoint(100.0, 210.0, 0.0, 0.0125, 1.5, 0, 0, 0);
    EXPECT_EQ(CaptureText([&](FILE* f) { line.WriteTable(f); }),
              "X   Y    Z   T  Line Tsynt DIR_X DIR_Y DIR_Z \n"
              "100.000000  200.000000  1.500000  4.800050e+004 L1 0 0.000000 0.000000 1.000000\n"
              "100.000000  210.000000  1.500000  1.250000e-002 L1 0 0.000000 0.000000 1.000000\n");

    line.FitDirection();
    line.SetNonlinearParam(1, 0, 3.0);  // across the line: +x
    const double computed[2] = {48000.25, -1e-120};
    line.SetComputedValues(computed, 0);
    EXPECT_EQ(CaptureText([&](FILE* f) { line.WriteTable(f); }),
              "X   Y    Z   T  Line Tsynt DIR_X DIR_Y DIR_Z \n"
              "103.000000  200.000000  1.500000  4.800050e+004 L1 4.800025e+004 0.000000 0.000000 1.000000\n"
              "103.000000  210.000000  1.500000  1.250000e-002 L1 -1.000000e-120 0.000000 0.000000 1.000000\n");
}

TEST(CMagGradProfileTest, GradientTableShowsStoredPointDirections)
{
    CMagGradProfile line;
    line.Reset("P");
    line.UsePointDirections();
    line.AddPoint(1, 2, 0, 10, 3, 0.5, -0.5, 2);
    EXPECT_EQ(CaptureText([&](FILE* f) { line.WriteTable(f); }),
              "X   Y    Z   T  Line Tsynt DIR_X DIR_Y DIR_Z \n"
              "1.000000  2.000000  3.000000  1.000000e+001 P 0 0.500000 -0.500000 2.000000\n");
}

TEST(CMagGradProfileTest, ReportAddsTheSeparation)
{
    CMagGradProfile line;
    line.Reset("G2");
    const std::string common =
        "data Name: G2\n"
        "Azimuth=90\n"
        "N vector 1 0 0\n"
        "Linear profile background: B+A*t (or fiducial)\n"
        " B=0 FIXED\n"
        " A=0 FIXED\n"
        "X-shift = 0 FIXED\n"
        "Y-shift = 0 FIXED\n"
        "Z-shift = 0 FIXED\n";
    EXPECT_EQ(CaptureText([&](FILE* f) { line.Print(f); }),
              common + "  Finite gradient separation 1.000000\n");
    line.separation = 0.0;
    EXPECT_EQ(CaptureText([&](FILE* f) { line.Print(f); }), common);
}

}  // namespace
