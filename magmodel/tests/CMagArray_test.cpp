// The multichannel array: records, window, medians, nearest time, depth smoothing and its table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CMagArray.h"
#include "SmoothingSpline.h"
#include "StreamText_helpers.h"
#include "SurveyTime.h"

namespace {

// An array of nch channels and n records: channel c of record r at x = r, y = 2c, depth
// z0 + 0.1 r + 0.01 c, altitude 3 + c, value 100 r + c.
void Fill(CMagArray& array, int nch, int n, double z0 = 1.0, double time0 = 0.0)
{
    // Reset clears the records and the channel count and names the line "LINE7", which the tables
    // print in their LINE column, so Fill can refill the same array.
    array.Reset("LINE7");
    array.SetChannelCount(nch);
    for (int r = 0; r < n; ++r) {
        // Room for ten channels; every call of Fill here passes three or fewer.
        double X[10], Y[10], Z[10], A[10], T[10];
        for (int c = 0; c < nch; ++c) {
            X[c] = r;
            Y[c] = 2.0 * c;
            Z[c] = z0 + 0.1 * r + 0.01 * c;
            A[c] = 3.0 + c;
            T[c] = 100.0 * r + c;
        }
        // A time0 of zero gives every record time 0, which the tables show as blank DATE and TIME;
        // a positive time0 gives record r the time time0 + r seconds.
        array.AddRecord(X, Y, time0 > 0.0 ? time0 + r : 0.0, T, Z, A);
    }
}

// GetCount counts points, that is records times channels: 3 channels by 4 records gives 12.
TEST(CMagArray, EmptyAfterConstructionAndReset)
{
    CMagArray array;
    EXPECT_EQ(0, array.GetCount());
    EXPECT_EQ(0, array.GetChannelCount());
    EXPECT_EQ("data", array.ClassName());
    EXPECT_EQ(DerivNumeric, array.GetLinearDerivativeKind());
    // A new array reports each of the nonlinear parameter indices 0 to 9 as fixed.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(1, array.IsNonlinearFixed(i));
    Fill(array, 3, 4);
    EXPECT_EQ(12, array.GetCount());
    array.Reset("other");
    EXPECT_EQ(0, array.GetChannelCount());
    EXPECT_EQ(0, array.GetRecordCount());
    // Reset renames the object as well as emptying it.
    EXPECT_EQ("other", array.ObjectName());
}

TEST(CMagArray, PointsAreRecordMajorAndZeroOutsideTheWindow)
{
    CMagArray array;
    Fill(array, 3, 5);
    EXPECT_EQ(15, array.GetCount());
    EXPECT_EQ(15, array.GetPointCount());
    // Point 7 is record 2, channel 1.
    EXPECT_EQ(2.0, array.GetX(7));
    EXPECT_EQ(2.0, array.GetY(7));
    EXPECT_DOUBLE_EQ(1.21, array.GetZ(7));
    EXPECT_EQ(4.0, array.GetAltitude(7));
    EXPECT_EQ(201.0, array.GetValue(7));
    // No computed values have been set yet.
    EXPECT_EQ(0.0, array.GetComputedValue(7));
    // The window holds records 1 and 2, with the end excluded, so the count is 2 × 3 = 6. Point
    // numbers restart at the window's start, so point 1 is record 1, channel 1, with value 101.
    ASSERT_EQ(1, array.SelectWindow(1, 3));
    EXPECT_EQ(6, array.GetCount());
    EXPECT_EQ(101.0, array.GetValue(1));
    // Numbers below zero, or at or past the window count, read as zero, and GetPoint returns 0 for
    // them even with null outputs.
    for (int i : {-1, 6, 100}) {
        EXPECT_EQ(0.0, array.GetX(i));
        EXPECT_EQ(0.0, array.GetValue(i));
        EXPECT_EQ(0.0, array.GetZ(i));
        EXPECT_EQ(0.0, array.GetTimeOffset(i));
        EXPECT_EQ(0, array.GetPoint(i, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
    }
    double x, y, z, v;
    int index;
    // The walk yields window numbers 0 to 5 in order, then NextPoint returns 0.
    ASSERT_EQ(1, array.RewindPoints());
    int n = 0;
    while (array.NextPoint(&x, &y, &z, &v, &index, nullptr, 0, 0)) {
        EXPECT_EQ(n, index);
        EXPECT_EQ(array.GetValue(n), v);
        ++n;
    }
    EXPECT_EQ(6, n);
}

TEST(CMagArray, SelectWindowRefusesWhatHoldsNoRecord)
{
    CMagArray array;
    // With no records, any window is refused with -1.
    EXPECT_EQ(-1, array.SelectWindow(0, 1));
    Fill(array, 2, 6);
    // Records 2 to 5 with 2 channels give 8 points.
    ASSERT_EQ(1, array.SelectWindow(2, 100));  // end cut to the record count
    EXPECT_EQ(8, array.GetCount());
    // Refused ranges: a start at the record count, a start past the end, an empty range and a
    // negative start. Each refusal keeps the earlier window, so the count stays 8.
    for (auto range : {std::pair<int, int>{6, 7}, {3, 2}, {3, 3}, {-1, 4}})
        EXPECT_EQ(-1, array.SelectWindow(range.first, range.second));
    EXPECT_EQ(8, array.GetCount());
}

TEST(CMagArray, WindowMediansOfDepthAndAltitude)
{
    CMagArray array;
    Fill(array, 2, 5);
    ASSERT_EQ(1, array.SelectWindow(0, 5));
    // Depths 1.0 .. 1.41 over 10 points: the middle two are 1.2 and 1.21.
    EXPECT_DOUBLE_EQ((1.2 + 1.21) / 2.0, array.GetMedianZ());
    // Five points each have altitudes 3 and 4, so the median of the ten is 3.5.
    EXPECT_DOUBLE_EQ(3.5, array.GetMedianAltitude());
    // A one-record window holds two points, so the median is the mean of their depths.
    ASSERT_EQ(1, array.SelectWindow(4, 5));
    EXPECT_DOUBLE_EQ((1.4 + 1.41) / 2.0, array.GetMedianZ());
}

TEST(CMagArray, MiddleMeansUseTheMiddleRecord)
{
    // Both sizes give record 2, as n / 2 with integer division would.
    for (int n : {4, 5}) {
        CMagArray array;
        Fill(array, 3, n);
        double X = 0, Y = 0, Z = 0, A = 0;
        // These are means over the record's three channels: y of 0, 2 and 4 gives 2; z of 1.20,
        // 1.21 and 1.22 gives 1.21; altitude of 3, 4 and 5 gives 4.
        ASSERT_EQ(1, array.GetMiddleMeans(&X, &Y, &Z, &A));
        EXPECT_EQ(2.0, X);
        EXPECT_EQ(2.0, Y);
        EXPECT_DOUBLE_EQ(1.21, Z);
        EXPECT_EQ(4.0, A);
    }
    CMagArray empty;
    double X = -9;
    // With no records the call returns 0 and leaves X as it was; null pointers for unwanted
    // outputs are accepted.
    EXPECT_EQ(0, empty.GetMiddleMeans(&X, nullptr, nullptr, nullptr));
    EXPECT_EQ(-9, X);
}

TEST(CMagArray, NearestTimeTakesTheEarlierRecordOfEquals)
{
    CMagArray array;
    Fill(array, 2, 5, 1.0, 1000.0);
    // x = 3.2 is nearest record 3, whose time is 1000 + 3.
    EXPECT_EQ(1003.0, array.GetNearestTime(3.2, 1.9));
    EXPECT_EQ(1001.0, array.GetNearestTime(1.5, 0.0));  // records 1 and 2 equally near
    // A point before the line takes the first record.
    EXPECT_EQ(1000.0, array.GetNearestTime(-50.0, 0.0));
    CMagArray empty;
    // An empty array gives time 0.
    EXPECT_EQ(0.0, empty.GetNearestTime(0.0, 0.0));
}

TEST(CMagArray, ExtentsAndCentreOfAllPoints)
{
    CMagArray array;
    array.SetChannelCount(2);
    const double X[2] = {5.0, 5.0}, Y[2] = {-1.0, -1.0}, Z[2] = {2.0, 3.0}, A[2] = {0, 0}, T[2] = {0, 0};
    array.AddRecord(X, Y, 0.0, T, Z, A);
    array.AddRecord(X, Y, 0.0, T, Z, A);
    double b[6];
    // The order is x min, x max, y min, y max, z min, z max.
    array.GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    EXPECT_EQ(5.0, b[0]);
    EXPECT_EQ(5.0, b[1]);
    EXPECT_EQ(-1.0, b[2]);
    EXPECT_EQ(-1.0, b[3]);
    EXPECT_EQ(2.0, b[4]);
    EXPECT_EQ(3.0, b[5]);
    double cx, cy, cz;
    // Each z value occurs equally often, so the centre z of 2.5 is both the middle of the extents
    // and the mean.
    array.GetCentre(&cx, &cy, &cz);
    EXPECT_EQ(5.0, cx);
    EXPECT_EQ(-1.0, cy);
    EXPECT_EQ(2.5, cz);
}

TEST(CMagArray, ChannelComputedValuesFillTheirColumn)
{
    CMagArray array;
    Fill(array, 3, 4);
    ASSERT_EQ(1, array.SelectWindow(1, 4));
    const double values[3] = {7.0, 8.0, 9.0};
    // One value goes to each window record, in the column of the given channel; channel 3 is
    // outside a 3-channel array and gives 0. Point 2 is window record 0, channel 2, and gets 7;
    // point 8 gets 9.
    EXPECT_EQ(1, array.SetChannelComputed(values, 2, 0));
    EXPECT_EQ(0, array.SetChannelComputed(values, 3, 0));
    EXPECT_EQ(7.0, array.GetComputedValue(2));
    EXPECT_EQ(9.0, array.GetComputedValue(8));
    EXPECT_EQ(0.0, array.GetComputedValue(1));
    // The measured value of record 3, channel 2 is left unchanged.
    EXPECT_EQ(302.0, array.GetValue(8));
    // With a last argument of 1, the values overwrite measured values: point 3 is window record 1
    // (record 2), channel 0, and gets 8.
    array.SetChannelComputed(values, 0, 1);
    EXPECT_EQ(8.0, array.GetValue(3));
}

TEST(CMagArray, SmoothDepthRunsTheSplineOverEachChannel)
{
    CMagArray array;
    const int n = 30, nch = 2;
    array.SetChannelCount(nch);
    std::vector<double> depth[nch];
    for (int r = 0; r < n; ++r) {
        double X[2] = {1.0 * r, 1.0 * r}, Y[2] = {0, 1}, Z[2], A[2] = {0, 0}, T[2] = {0, 0};
        for (int c = 0; c < nch; ++c) {
            // The depths follow a sine of amplitude c + 1, so smoothing moves them.
            Z[c] = 2.0 + std::sin(0.7 * r + c) * (c + 1);
            depth[c].push_back(Z[c]);
        }
        array.AddRecord(X, Y, 0.0, T, Z, A);
    }
    // SmoothDepth returns 0 on success.
    ASSERT_EQ(0, array.SmoothDepth(0.05));
    std::vector<double> x(n), a(n);
    for (int j = 0; j < n; ++j) x[j] = j;
    for (int c = 0; c < nch; ++c) {
        ASSERT_EQ(0, SmoothingSpline(n, x.data(), depth[c].data(), 0.05, nullptr, nullptr, nullptr, a.data()));
        // Exact equality: the array gives each channel's depths to the spline over record numbers
        // 0 to n - 1 and writes the fit back to point r * nch + c.
        for (int r = 0; r < n; ++r) EXPECT_EQ(a[r], array.GetZ(r * nch + c));
    }
}

TEST(CMagArray, SmoothDepthKeepsStraightAndShortDepths)
{
    CMagArray line;
    // Fill's depths rise 0.1 per record in a straight line, which the spline reproduces to
    // rounding.
    Fill(line, 3, 12);
    std::vector<double> before;
    for (int i = 0; i < line.GetCount(); ++i) before.push_back(line.GetZ(i));
    ASSERT_EQ(0, line.SmoothDepth(0.001));
    for (int i = 0; i < line.GetCount(); ++i) EXPECT_NEAR(before[i], line.GetZ(i), 1e-12);

    // With one or two records the depths are left as they are, and the call still returns 0.
    for (int n : {1, 2}) {
        CMagArray shortArray;
        shortArray.SetChannelCount(1);
        for (int r = 0; r < n; ++r) {
            const double X = r, Y = 0, Z = 1.0 + 5.0 * r * r, A = 0, T = 0;
            shortArray.AddRecord(&X, &Y, 0.0, &T, &Z, &A);
        }
        EXPECT_EQ(0, shortArray.SmoothDepth(0.001));
        for (int r = 0; r < n; ++r) EXPECT_EQ(1.0 + 5.0 * r * r, shortArray.GetZ(r));
    }
    // A smoothing parameter of zero is refused with -1.
    EXPECT_EQ(-1, line.SmoothDepth(0.0));
}

TEST(CMagArray, TableWithDatesAndComputedValues)
{
    CMagArray array;
    // TextToSeconds turns the date and time text into seconds; the two records are one second
    // apart.
    Fill(array, 2, 2, 1.0, TextToSeconds("03/04/21", "10:20:30.5"));
    const double values[2] = {11.5, 12.5};
    // Only channel 1 gets computed values; channel 0's Tsynt column prints 0.
    array.SetChannelComputed(values, 1, 0);
    // The header has X, Y, Z, ALT, T and Tsynt for each channel, numbered from 1, then DATE TIME
    // LINE. Each row gives those six values per channel with %lf, then the date, the time to
    // milliseconds and the line name.
    EXPECT_EQ("X1   Y1  Z1  ALT1  T1 Tsynt1 X2   Y2  Z2  ALT2  T2 Tsynt2 DATE TIME LINE\n"
              "0.000000  0.000000  1.000000  3.000000  0.000000  0.000000 "
              "0.000000  2.000000  1.010000  4.000000  1.000000  11.500000 "
              "03/04/21 10:20:30.500 LINE7\n"
              "1.000000  0.000000  1.100000  3.000000  100.000000  0.000000 "
              "1.000000  2.000000  1.110000  4.000000  101.000000  12.500000 "
              "03/04/21 10:20:31.500 LINE7\n",
              CaptureText([&](FILE* f) { array.WriteTable(f); }));
}

// A table of more than a megabyte (it goes out in pieces) whose values round at the sixth
// decimal in both directions, are negative below the last digit, or large: every row as printf's
// "%lf" gives it.
TEST(CMagArray, LongTableRoundsAsPrintfDoes)
{
    const int nch = 2, records = 9000;
    CMagArray array;
    array.Reset("LONG");
    array.SetChannelCount(nch);
    auto cell = [](int r, int c, int k) {
        // Each cell is a base scaled by 1 + 1e-7 r plus 0.001 c, so every row and column differs.
        const double bases[5] = {512345.6789995, -0.0000004999, 3.0000005, 1e15 / 3.0, 0.1};
        return bases[k] * (1.0 + 1e-7 * r) + 0.001 * c;
    };
    for (int r = 0; r < records; ++r) {
        double X[nch], Y[nch], Z[nch], A[nch], T[nch];
        for (int c = 0; c < nch; ++c) {
            X[c] = cell(r, c, 0);
            Y[c] = cell(r, c, 1);
            Z[c] = cell(r, c, 2);
            A[c] = cell(r, c, 3);
            T[c] = cell(r, c, 4);
        }
        array.AddRecord(X, Y, 0.0, T, Z, A);
    }
    std::vector<double> computed(records);
    for (int r = 0; r < records; ++r) computed[r] = -2.5e-7 * r;
    array.SetChannelComputed(computed.data(), 1, 0);
    std::string expected = "X1   Y1  Z1  ALT1  T1 Tsynt1 X2   Y2  Z2  ALT2  T2 Tsynt2 DATE TIME LINE\n";
    char text[512];
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < nch; ++c) {
            // The expected text is built with snprintf in the same format, so any difference in
            // rounding shows up. Time 0 leaves DATE and TIME empty, which accounts for the spaces
            // before LONG.
            std::snprintf(text, sizeof text, "%lf  %lf  %lf  %lf  %lf  %lf ", cell(r, c, 0),
                          cell(r, c, 1), cell(r, c, 2), cell(r, c, 3), cell(r, c, 4),
                          c == 1 ? computed[r] : 0.0);
            expected += text;
        }
        expected += "  LONG\n";
    }
    const std::string table = CaptureText([&](FILE* f) { array.WriteTable(f); });
    // 9000 rows of two channels make more than 1 MiB of text.
    ASSERT_GT(table.size(), std::size_t(1) << 20);
    EXPECT_EQ(expected, table);
}

TEST(CMagArray, TableOfOneChannelWithoutDates)
{
    CMagArray array;
    Fill(array, 1, 1);
    EXPECT_EQ("X1   Y1  Z1  ALT1  T1 Tsynt1 DATE TIME LINE\n"
              "0.000000  0.000000  1.000000  3.000000  0.000000  0.000000   LINE7\n",
              CaptureText([&](FILE* f) { array.WriteTable(f); }));
    // With no records the header has no Tsynt1 column.
    CMagArray empty;
    empty.SetChannelCount(1);
    EXPECT_EQ("X1   Y1  Z1  ALT1  T1 DATE TIME LINE\n",
              CaptureText([&](FILE* f) { empty.WriteTable(f); }));
}

TEST(CMagArray, Report)
{
    CMagArray array;
    array.Reset("L1");
    // Print gives the class and object names, then three shifts, each 0 and fixed by default.
    EXPECT_EQ("data Name: L1\nX-shift = 0 FIXED\nY-shift = 0 FIXED\nZ-shift = 0 FIXED\n",
              CaptureText([&](FILE* f) { array.Print(f); }));
}

}  // namespace
