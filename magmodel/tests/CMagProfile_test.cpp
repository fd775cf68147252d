/*
 * Exercises the empty CPointSeries and CMagData bases and the CMagProfile line through their
 * public calls. It covers stored points with their bounds and centre, the fiducial rule, and the
 * B+A*t background with its derivatives. It also covers the point walk that passes the shift in
 * the context, computed values, drift, the table and report text, the fitted track direction, and
 * shift derivatives checked against central differences. Every case builds its own objects, so no
 * state crosses cases. Within a case FitDirection must run before the shifts are read as along and
 * across the track.
 */
#include "CMagProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "StreamText_helpers.h"

namespace {

// The field order matches the AddPoint arguments (x, y, t, value, z), so each brace list reads as
// one AddPoint call.
struct Pt {
    double x, y, t, value, z;
};

// Points are appended in vector order, which matters because both the fiducial rule and the
// direction fit depend on which point is first and which is last.
void AddPoints(CMagProfile& line, const std::vector<Pt>& points)
{
    for (const Pt& p : points) line.AddPoint(p.x, p.y, p.t, p.value, p.z);
}

// A two-point line running due north, as sourcefit stores it (every time 0.0).
void MakeNorthLine(CMagProfile& line)
{
    line.Reset("L1");
    // Both points share x and differ by 10 in y, so the fitted track runs along +y and the
    // reported azimuth is 0.
    AddPoints(line, {{100.0, 200.0, 0.0, 48000.5, 1.5}, {100.0, 210.0, 0.0, 48001.25, 1.5}});
}

// Compares all nine entries of the shift axes and names the failing row and column; a tolerance of
// 0.0 demands exact equality.
void ExpectAxes(const CMagData& data, const double expected[3][3], double tol)
{
    double m[3][3];
    data.GetShiftAxes(m);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][c], expected[r][c], tol) << r << "," << c;
}

// The axes reported by an object that has no fitted track.
const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// An index past the end of an empty series gives 0.0 from every getter instead of failing, and
// ApplyDrift reports 0 values corrected.
TEST(CPointSeriesTest, BaseIsASeriesWithoutPoints)
{
    CPointSeries series;
    EXPECT_EQ(series.GetCount(), 0);
    EXPECT_EQ(series.GetX(3), 0.0);
    EXPECT_EQ(series.GetY(3), 0.0);
    EXPECT_EQ(series.GetTime(3), 0.0);
    EXPECT_EQ(series.GetTimeOffset(3), 0.0);
    EXPECT_EQ(series.GetValue(3), 0.0);
    EXPECT_EQ(series.ApplyDrift(), 0);
}

// The data base starts in field mode 1 with ten linear and ten nonlinear slots, all fixed, so none
// is free. Every point query returns 0 and writes nothing, and WriteTable prints nothing.
TEST(CMagDataTest, BaseIsADataSetWithoutPoints)
{
    CMagData data;
    EXPECT_EQ(data.ClassName(), "data");
    EXPECT_EQ(data.ObjectName(), "");
    EXPECT_EQ(data.GetFieldMode(), 1);
    data.SetFieldMode(7);
    EXPECT_EQ(data.GetFieldMode(), 7);
    ExpectAxes(data, kIdentity, 0.0);
    EXPECT_EQ(data.GetTotalLinearCount(), 10);
    EXPECT_EQ(data.GetTotalNonlinearCount(), 10);
    // The free counts are read only after CountFreeParameters has run; with every slot fixed both
    // counts come out 0.
    data.CountFreeParameters();
    EXPECT_EQ(data.GetLinearCount(), 0);
    EXPECT_EQ(data.GetNonlinearCount(), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(data.IsLinearFixed(i), 1);
        EXPECT_EQ(data.IsNonlinearFixed(i), 1);
    }
    double x = 5, value = 5, ctx[10];
    int index = 5;
    EXPECT_EQ(data.RewindPoints(), 0);
    EXPECT_EQ(data.NextPoint(&x, &x, &x, &value, &index, ctx, 10, 0), 0);
    EXPECT_EQ(data.GetPoint(0, &x, &x, &x, &value, ctx, 10, 0), 0);
    EXPECT_EQ(data.GetBounds(&x, &x, &x, &x, &x, &x), 0);
    EXPECT_EQ(data.GetCentre(&x, &x, &x), 0);
    EXPECT_EQ(data.GetValueRange(0, &x, &value), 0);
    EXPECT_EQ(data.FitDirection(), 0);
    EXPECT_EQ(data.HasPoints(), 0);
    // x was passed as every output pointer, so its unchanged 5 shows that no query wrote to it.
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(CaptureText([&](FILE* f) { data.WriteTable(f); }), "");
}

TEST(CMagProfileTest, ConstructionAndBoundsOfStoredPoints)
{
    CMagProfile line;
    // A line reports numeric derivatives for both its linear and its nonlinear parameters.
    EXPECT_EQ(line.GetLinearDerivativeKind(), DerivNumeric);
    EXPECT_EQ(line.GetNonlinearDerivativeKind(), DerivNumeric);
    EXPECT_EQ(line.HasPoints(), 0);
    // A fresh line has no points and adds nothing to the model.
    EXPECT_EQ(line.ContributesToModel(), 0);

    line.Reset("L7");
    EXPECT_EQ(line.ObjectName(), "L7");
    AddPoints(line, {{10, 20, 0, 1, 3}, {14, 18, 0, 2, 5}, {12, 26, 0, 3, 4}});
    EXPECT_EQ(line.GetCount(), 3);
    EXPECT_EQ(line.GetPointCount(), 3);
    EXPECT_EQ(line.HasPoints(), 1);
    EXPECT_EQ(line.GetZ(1), 5.0);  // z is the last argument of AddPoint
    double b[6];
    // The bounds come back as min x, max x, min y, max y, min z, max z: here 10..14, 18..26 and
    // 3..5.
    EXPECT_EQ(line.GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]), 1);
    EXPECT_EQ(std::vector<double>(b, b + 6), (std::vector<double>{10, 14, 18, 26, 3, 5}));
    double c[3];
    EXPECT_EQ(line.GetCentre(&c[0], &c[1], &c[2]), 1);
    // The centre is the middle of the bounds, not the mean of the points: (18+26)/2 = 22, while
    // the mean y would be 64/3.
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{12, 22, 4}));

    // Shifts do not move the bounds: they describe the stored positions.
    line.SetNonlinearParam(0, 0, 50.0);
    // Only the first bound is checked after the shift; it stays at the stored 10.
    line.GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    EXPECT_EQ(b[0], 10.0);

    // Reset empties the line and renames it; the centre of an empty line is all zeros.
    line.Reset("again");
    EXPECT_EQ(line.GetCount(), 0);
    line.GetCentre(&c[0], &c[1], &c[2]);
    EXPECT_EQ(std::vector<double>(c, c + 3), (std::vector<double>{0, 0, 0}));
}

// The fiducial of point i is i when the first and last times are equal, and the stored time
// otherwise. Repeats between the ends do not matter. In every case here GetTimeOffset returns the
// stored time.
TEST(CMagProfileTest, FiducialRules)
{
    const struct { std::vector<double> times; std::vector<double> fiducials; } cases[] = {
        {{0, 0, 0, 0}, {0, 1, 2, 3}},          // equal times: the index
        {{5, 7, 7, 5}, {0, 1, 2, 3}},          // first equals last: the index
        {{5, 7, 7, 9}, {5, 7, 7, 9}},          // the stored times, repeats in between kept
        {{-2, 3.5, 1, 8}, {-2, 3.5, 1, 8}},
    };
    for (const auto& c : cases) {
        CMagProfile line;
        for (double t : c.times) line.AddPoint(0, 0, t, 0, 0);
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            EXPECT_EQ(line.GetFiducial(static_cast<int>(i)), c.fiducials[i]) << i;
            EXPECT_EQ(line.GetTime(static_cast<int>(i)), c.times[i]);
            EXPECT_EQ(line.GetTimeOffset(static_cast<int>(i)), c.times[i]);
        }
    }
    CMagProfile empty;
    // A line without points has no times to compare, so index 4 gives fiducial 4.
    EXPECT_EQ(empty.GetFiducial(4), 4.0);
}

// The background B + A * fiducial acts only on points of this line. Its times 10, 12 and 15 differ
// at the ends, so the fiducials are the times.
TEST(CMagProfileTest, BackgroundActsOnTheLinesOwnPoints)
{
    CMagProfile line;
    AddPoints(line, {{0, 0, 10, 0, 0}, {0, 0, 12, 0, 0}, {0, 0, 15, 0, 0}});
    line.SetLinearParam(0, 0, 3.0);   // B
    line.SetLinearParam(1, 0, 0.5);   // A
    // At point 2 the background is 3 + 0.5 * 15 = 10.5. Point index -1 names no point of the line,
    // so the background adds 0.
    EXPECT_EQ(line.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2), 3.0 + 0.5 * 15);
    EXPECT_EQ(line.ComputeField(1, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1), 0.0);

    // The second offset, 17, is the one the linear derivatives report back.
    line.SetGlobalOffsets(4, 17);
    // At point 1 the derivative for B is 1 and the one for A is the fiducial 12. A fixed term is
    // left out of the output, so the list shrinks from two entries to one and then to none.
    const struct { int fixB, fixA; std::vector<double> out; } cases[] = {
        {0, 0, {1.0, 12.0}}, {1, 0, {12.0}}, {0, 1, {1.0}}, {1, 1, {}},
    };
    for (const auto& c : cases) {
        line.SetLinearParam(0, c.fixB, 3.0);
        line.SetLinearParam(1, c.fixA, 0.5);
        double out[4] = {-1, -1, -1, -1};
        int count = -1, offset = -1;
        EXPECT_EQ(line.GetLinearDerivatives(1, nullptr, out, 4, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                            1, &count, &offset), 1);
        EXPECT_EQ(std::vector<double>(out, out + count), c.out);
        EXPECT_EQ(offset, 17);
    }
    double out[2];
    int count = -1, offset = -1;
    // For a point that is not on the line the call returns 0 with a count of 0.
    EXPECT_EQ(line.GetLinearDerivatives(1, nullptr, out, 2, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 1, -1,
                                        &count, &offset), 0);
    EXPECT_EQ(count, 0);
}

// A line contributes unless both B and A are fixed and both equal zero. A free term counts even at
// zero, and -0.0 counts as zero.
TEST(CMagProfileTest, ContributesUnlessBothBackgroundTermsAreFixedAtZero)
{
    const struct { int fixB; double b; int fixA; double a; int contributes; } cases[] = {
        {1, 0.0, 1, 0.0, 0}, {0, 0.0, 1, 0.0, 1}, {1, 2.0, 1, 0.0, 1},
        {1, 0.0, 1, 0.5, 1}, {1, 0.0, 0, 0.0, 1}, {1, -0.0, 1, 0.0, 0},
    };
    for (const auto& c : cases) {
        CMagProfile line;
        line.SetLinearParam(0, c.fixB, c.b);
        line.SetLinearParam(1, c.fixA, c.a);
        EXPECT_EQ(line.ContributesToModel(), c.contributes) << c.fixB << c.b << c.fixA << c.a;
    }
}

// The walk returns the stored positions. The shift goes into context slots 0..2 as x, y and z
// offsets, and slots 3..9 are zeroed.
TEST(CMagProfileTest, PointWalkHandsOutStoredPositionsAndTheShiftInTheContext)
{
    CMagProfile line;
    MakeNorthLine(line);
    line.SetNonlinearParam(0, 0, 2.0);
    line.SetNonlinearParam(1, 0, -1.0);
    line.SetNonlinearParam(2, 0, 0.5);
    ASSERT_EQ(line.FitDirection(), 1);  // along +y: shift 0 along y, shift 1 along x

    // RewindPoints returns 1 only when there are points to walk.
    EXPECT_EQ(line.RewindPoints(), 1);
    const double s = -99.0;
    for (int i = 0; i < 2; ++i) {
        // The sentinel -99 shows which context slots the walk writes.
        double x, y, z, value, ctx[10] = {s, s, s, s, s, s, s, s, s, s};
        int index = -1;
        ASSERT_EQ(line.NextPoint(&x, &y, &z, &value, &index, ctx, 10, 0), 1);
        EXPECT_EQ(index, i);
        EXPECT_EQ(x, 100.0);
        EXPECT_EQ(y, 200.0 + 10 * i);
        EXPECT_EQ(z, 1.5);
        EXPECT_EQ(value, i == 0 ? 48000.5 : 48001.25);
        EXPECT_NEAR(ctx[0], -1.0, 1e-12);
        EXPECT_NEAR(ctx[1], 2.0, 1e-12);
        EXPECT_NEAR(ctx[2], 0.5, 1e-12);
        for (int k = 3; k < 10; ++k) EXPECT_EQ(ctx[k], 0.0) << k;
    }
    double x, value, ctx[10];
    int index;
    // After the last point NextPoint returns 0.
    EXPECT_EQ(line.NextPoint(&x, &x, &x, &value, &index, ctx, 10, 0), 0);

    double y, z;
    EXPECT_EQ(line.GetPoint(1, &x, &y, &z, &value, ctx, 10, 0), 1);
    EXPECT_EQ(y, 210.0);
    // Indices past the end, and negative ones, return 0.
    EXPECT_EQ(line.GetPoint(2, &x, &y, &z, &value, ctx, 10, 0), 0);
    EXPECT_EQ(line.GetPoint(-1, &x, &y, &z, &value, ctx, 10, 0), 0);
    // No context at all, as the collection's positions ask.
    EXPECT_EQ(line.GetPosition(0, &x, &y, &z), 1);
    EXPECT_EQ(y, 200.0);
    // A context of 3 gets the shift only.
    double small[4] = {s, s, s, s};
    // With a context size of 3 only the three shift slots are written; small[3] keeps the
    // sentinel.
    EXPECT_EQ(line.GetPoint(0, &x, &y, &z, &value, small, 3, 0), 1);
    EXPECT_NEAR(small[1], 2.0, 1e-12);
    EXPECT_EQ(small[3], s);
    // RewindPoints restarts the walk at index 0.
    line.RewindPoints();
    EXPECT_EQ(line.NextPoint(&x, &y, &z, &value, &index, ctx, 10, 0), 1);
    EXPECT_EQ(index, 0);
}

TEST(CMagProfileTest, ComputedValuesAndValueRange)
{
    CMagProfile line;
    AddPoints(line, {{0, 0, 0, 4.0, 0}, {0, 0, 0, -2.0, 0}, {0, 0, 0, 9.0, 0}, {0, 0, 0, 9.0, 0}});
    double lo = 111, hi = 222;
    // Kind 1 asks for the computed values. Before any have been set the call still returns 1 but
    // leaves lo and hi untouched.
    EXPECT_EQ(line.GetValueRange(1, &lo, &hi), 1);  // nothing computed yet
    EXPECT_EQ(lo, 111.0);
    EXPECT_EQ(hi, 222.0);
    // Kind 0 ranges over the measured values, -2..9; the repeated 9 changes nothing.
    EXPECT_EQ(line.GetValueRange(0, &lo, &hi), 1);
    EXPECT_EQ(lo, -2.0);
    EXPECT_EQ(hi, 9.0);

    const double computed[4] = {1.0, 2.0, 3.0, 0.5};
    // With flag 0 only the computed values are stored and the measured values stay as they were.
    EXPECT_EQ(line.SetComputedValues(computed, 0), 1);
    EXPECT_EQ(line.GetComputedValue(3), 0.5);
    EXPECT_EQ(line.GetValue(0), 4.0);
    EXPECT_EQ(line.GetValueRange(1, &lo, &hi), 1);
    // The computed values span 0.5..3.0.
    EXPECT_EQ(lo, 0.5);
    EXPECT_EQ(hi, 3.0);
    // With flag 1 the computed values replace the measured ones too, so value 0 becomes 1.0.
    EXPECT_EQ(line.SetComputedValues(computed, 1), 1);
    EXPECT_EQ(line.GetValue(0), 1.0);
}

TEST(CMagProfileTest, ApplyDriftCorrectsEveryValue)
{
    // Subclasses the line only to set the protected drift terms that ApplyDrift uses.
    struct DriftingLine : CMagProfile {
        DriftingLine()
        {
            m_driftOffset = 1.0;
            m_driftRate = 0.5;
        }
    } line;
    AddPoints(line, {{0, 0, 0, 10, 0}, {0, 0, 4, 10, 0}});
    // Each value gains offset + rate * time: 10 + 1 + 0.5 * 0 = 11 and 10 + 1 + 0.5 * 4 = 13. The
    // return value is the number of values corrected.
    EXPECT_EQ(line.ApplyDrift(), 2);
    EXPECT_EQ(line.GetValue(0), 11.0);
    EXPECT_EQ(line.GetValue(1), 13.0);
}

TEST(CMagProfileTest, TableBeforeAndAfterComputedValuesWithShifts)
{
    CMagProfile line;
    MakeNorthLine(line);
    // Before any values are computed, each row holds x, y, z, the measured value and the line
    // name.
    EXPECT_EQ(CaptureText([&](FILE* f) { line.WriteTable(f); }),
              "X   Y    Z   T  Line Tsynt\n"
              "100.000000  200.000000  1.500000  48000.500000 L1\n"
              "100.000000  210.000000  1.500000  48001.250000 L1\n");

    // The direction fit must come first so that shift 0 applies along +y and shift 1 across the
    // track along x.
    line.FitDirection();
    line.SetNonlinearParam(0, 0, 2.0);   // along the line: +y
    line.SetNonlinearParam(1, 0, -1.0);  // across the line: -x
    const double computed[2] = {48000.25, 48001.0};
    line.SetComputedValues(computed, 0);
    // The rows show shifted positions (100 - 1 = 99, 200 + 2 = 202) and gain a column of computed
    // values.
    EXPECT_EQ(CaptureText([&](FILE* f) { line.WriteTable(f); }),
              "X   Y    Z   T  Line Tsynt\n"
              "99.000000  202.000000  1.500000  48000.500000 L1 48000.250000\n"
              "99.000000  212.000000  1.500000  48001.250000 L1 48001.000000\n");
}

TEST(CMagProfileTest, LineReport)
{
    CMagProfile line;
    MakeNorthLine(line);
    line.FitDirection();
    line.SetLinearParam(0, 0, 5.0);
    line.SetNonlinearParam(0, 0, 2.0);
    line.SetNonlinearParam(1, 0, -1.0);
    const double linearErrors[1] = {0.5};
    const double shiftErrors[2] = {0.25, 0.125};
    // Only one linear error is passed, so A stays FIXED. The two shift errors leave the Z-shift
    // FIXED.
    line.SetLinearParams(linearErrors, 1, ParamError);
    line.SetNonlinearParams(shiftErrors, 2, ParamError);
    // The N vector is the along-track row of the shift axes. The shifts are reported under the X,
    // Y and Z labels in parameter order.
    EXPECT_EQ(CaptureText([&](FILE* f) { line.Print(f); }),
              "data Name: L1\n"
              "Azimuth=0\n"
              "N vector 0 1 0\n"
              "Linear profile background: B+A*t (or fiducial)\n"
              " B=5 +/- 0.5\n"
              " A=0 FIXED\n"
              "X-shift = 2 +/- 0.25\n"
              "Y-shift = -1 +/- 0.125\n"
              "Z-shift = 0 FIXED\n");
}

// Azimuth line of the report for a line's track.
std::string ReportedAzimuth(CMagProfile& line)
{
    // Cuts the report from "Azimuth=" to the end of that line.
    const std::string text = CaptureText([&](FILE* f) { line.Print(f); });
    const std::size_t at = text.find("Azimuth=");
    return text.substr(at, text.find('\n', at) - at);
}

// Row 0 of the axes is the along-track unit vector, row 1 is that vector turned clockwise (ax, ay)
// to (ay, -ax), and row 2 is z. For the diagonal track, (3, 4)/5 gives along (0.6, 0.8), across
// (0.8, -0.6) and an azimuth of atan2(0.6, 0.8) = 36.8699 degrees.
TEST(CMagProfileTest, FitDirectionOfStraightTracks)
{
    const double north[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
    const double east[3][3] = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    const double south[3][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}};
    const double diagonal[3][3] = {{0.6, 0.8, 0}, {0.8, -0.6, 0}, {0, 0, 1}};
    const struct {
        const char* name;
        std::vector<Pt> points;
        const double (*axes)[3];
        std::string azimuth;
    } cases[] = {
        {"north", {{5, 0, 0, 0, 0}, {5, 10, 0, 0, 0}, {5, 20, 0, 0, 0}}, north, "Azimuth=0"},
        {"east", {{0, 7, 0, 0, 0}, {3, 7, 0, 0, 0}, {9, 7, 0, 0, 0}}, east, "Azimuth=90"},
        {"south", {{5, 20, 0, 0, 0}, {5, 10, 0, 0, 0}, {5, 0, 0, 0, 0}}, south, "Azimuth=180"},
        {"diagonal", {{0, 0, 0, 0, 0}, {3, 4, 0, 0, 0}, {6, 8, 0, 0, 0}, {9, 12, 0, 0, 0}},
         diagonal, "Azimuth=36.8699"},
        // One gross outlier across the track leaves the direction (the fit is L1).
        {"outlier",
         {{5, 0, 0, 0, 0}, {5, 10, 0, 0, 0}, {95, 20, 0, 0, 0}, {5, 30, 0, 0, 0}, {5, 40, 0, 0, 0}},
         north, "Azimuth=0"},
        // Times that differ between first and last are the abscissa, irregular spacing included.
        {"timed", {{0, 0, 100, 0, 0}, {0, 1, 101, 0, 0}, {0, 5, 105, 0, 0}}, north, "Azimuth=0"},
    };
    for (const auto& c : cases) {
        CMagProfile line;
        AddPoints(line, c.points);
        EXPECT_EQ(line.FitDirection(), 1) << c.name;
        double m[3][3];
        line.GetShiftAxes(m);
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[r][k], c.axes[r][k], 1e-12) << c.name;
        EXPECT_EQ(ReportedAzimuth(line), c.azimuth) << c.name;
    }
}

// Without a track the fit returns 0 and the axes stay the identity, whose along row (1, 0, 0) is
// reported as azimuth 90. Out and back fails because its first and last points coincide.
TEST(CMagProfileTest, FitDirectionLeavesTheAxesWithoutATrack)
{
    const struct { const char* name; std::vector<Pt> points; } cases[] = {
        {"no points", {}},
        {"one point", {{3, 4, 0, 0, 0}}},
        {"out and back", {{0, 0, 0, 0, 0}, {10, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"repeated point", {{2, 2, 0, 0, 0}, {2, 2, 0, 0, 0}, {2, 2, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        CMagProfile line;
        AddPoints(line, c.points);
        EXPECT_EQ(line.FitDirection(), 0) << c.name;
        ExpectAxes(line, kIdentity, 0.0);
        EXPECT_EQ(ReportedAzimuth(line), "Azimuth=90") << c.name;
    }
}

// Field of a unit point source at s (relative to the centre) seen at p: 1 / |p - s|, with its
// derivative with respect to the source position.
double PointSource(const double p[3], const double s[3], double dds[3])
{
    const double d[3] = {p[0] - s[0], p[1] - s[1], p[2] - s[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int k = 0; k < 3; ++k) dds[k] = d[k] / (r * r * r);
    return 1.0 / r;
}

// On the (4, 3)/5 track, shift 0 moves a point along the track and shift 1 moves it across.
// GetAllNonlinearValues returns their x, y, z sum, which moves the observation point.
TEST(CMagProfileTest, ShiftDerivativesMatchFiniteDifferencesOnADiagonalLine)
{
    CMagProfile line;
    AddPoints(line, {{0, 0, 0, 0, 0}, {4, 3, 0, 0, 0}, {8, 6, 0, 0, 0}});
    ASSERT_EQ(line.FitDirection(), 1);
    const double shifts[3] = {0.7, -0.4, 0.3};
    for (int k = 0; k < 3; ++k) line.SetNonlinearParam(k, 0, shifts[k]);
    // Fixing the third shift drops it from the output, so the count falls from three to two.
    line.SetNonlinearParam(2, 1, shifts[2]);  // Z-shift fixed: it takes no place in out

    const double source[3] = {1.0, 2.0, 10.0};
    const double point[3] = {4.0, 3.0, 0.0};
    // Model value at the point as a function of the line's shifts.
    auto model = [&]() {
        double ctx[10];
        line.GetAllNonlinearValues(ctx, 10);
        const double p[3] = {point[0] + ctx[0], point[1] + ctx[1], point[2] + ctx[2]};
        double unused[3];
        return PointSource(p, source, unused);
    };
    double ctx[10];
    line.GetAllNonlinearValues(ctx, 10);
    const double p[3] = {point[0] + ctx[0], point[1] + ctx[1], point[2] + ctx[2]};
    double grad3[3];
    // grad3 is taken with respect to the source position, and the finite differences below confirm
    // this is the sign the shift derivatives expect.
    PointSource(p, source, grad3);

    // The first offset, 6, is the one the nonlinear derivatives report back.
    line.SetGlobalOffsets(6, 20);
    double out[3] = {0, 0, 0};
    int count = -1, offset = -1;
    ASSERT_EQ(line.GetNonlinearDerivatives(1, ctx, out, 3, grad3, point[0], point[1], point[2], 0,
                                           0, 0, 0, 0, 1, 1, &count, &offset), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(offset, 6);
    // Central differences with step 1e-5 on each free shift; each shift is restored before the
    // next one is stepped.
    const double h = 1e-5;
    for (int k = 0; k < 2; ++k) {
        line.SetNonlinearParam(k, 0, shifts[k] + h);
        const double up = model();
        line.SetNonlinearParam(k, 0, shifts[k] - h);
        const double down = model();
        line.SetNonlinearParam(k, 0, shifts[k]);
        EXPECT_NEAR(out[k], (up - down) / (2 * h), 1e-9) << k;
    }
    // Room for one derivative only.
    double one[3] = {-5, -5, -5};
    // With room for one derivative only, the first is written and the count is 1; one[1] keeps its
    // sentinel.
    line.GetNonlinearDerivatives(1, ctx, one, 1, grad3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, &count,
                                 &offset);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(one[1], -5.0);
}

}  // namespace
