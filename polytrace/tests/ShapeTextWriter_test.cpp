// The text of single shapes: point list lines, polyline headers, vertex formats and part breaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ShapeTextWriter.h"

namespace {

PolytraceOptions Options(bool utm, double xfalse = 0.0, double yfalse = 0.0)
{
    PolytraceOptions o;
    o.colour = "RED";
    o.thickness = 2.0;
    o.utm = utm;
    o.xfalse = xfalse;
    o.yfalse = yfalse;
    return o;
}

// What the writer puts into a stream.
std::string Written(const PolytraceOptions& options, const std::function<void(ShapeTextWriter&)>& write)
{
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f)
        return "";
    ShapeTextWriter writer(f, options);
    write(writer);
    EXPECT_FALSE(writer.Failed());
    std::string text;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

std::string Points(const PolytraceOptions& options, int number, const std::vector<double>& x,
                   const std::vector<double>& y)
{
    return Written(options, [&](ShapeTextWriter& w) {
        w.WritePointShape(number, static_cast<int>(x.size()), x.data(), y.data());
    });
}

std::string Polyline(const PolytraceOptions& options, const std::vector<double>& x,
                     const std::vector<double>& y, const std::vector<int>& parts)
{
    return Written(options, [&](ShapeTextWriter& w) {
        w.WritePolylineShape(static_cast<int>(x.size()), x.data(), y.data(),
                             static_cast<int>(parts.size()), parts.data());
    });
}

}  // namespace

TEST(ShapeTextWriter, PointLinesNumberTheShapeAndKeepTenDigits)
{
    struct Case {
        PolytraceOptions options;
        int number;
        std::vector<double> x, y;
        const char* expected;
    } cases[] = {
        {Options(false), 1, {10}, {20}, "1, 10, 20\n"},
        {Options(false), 2, {30}, {40}, "2, 30, 40\n"},
        // UTM coordinates keep their millimetres; the offsets are added.
        {Options(true), 7, {512345.678}, {6123456.789}, "7, 512345.678, 6123456.789\n"},
        {Options(true, 500000, -1000), 3, {12.5}, {6001000.25}, "3, 500012.5, 6000000.25\n"},
        {Options(false), 4, {-0.000012345}, {1e12}, "4, -1.2345e-005, 1e+012\n"},
        {Options(false), 5, {}, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Points(c.options, c.number, c.x, c.y), c.expected) << c.expected;
}

TEST(ShapeTextWriter, PolylineHeadersAndVertexFormats)
{
    // Two parts, vertices 0..2 and 3..4: the break's header follows the third vertex at once.
    const std::vector<double> x{1, 2.004, 3.996, 4, 5.5}, y{-1, -2, -3.25, -4, -5.75};
    EXPECT_EQ(Polyline(Options(true, 1000, 2000), x, y, {0, 3}),
              "> UTM RED 2 \n"
              "1001.00 1999.00\n"
              "1002.00 1998.00\n"
              "1004.00 1996.75\n"
              "> UTM RED 2\n"
              "1004.00 1996.00\n"
              "1005.50 1994.25\n");
    EXPECT_EQ(Polyline(Options(false), {12.3456789012, -0.5}, {54.0000000004, 0.25}, {0}),
              "> GEO RED 2 \n"
              "12.345678901 54.000000000\n"
              "-0.500000000 0.250000000\n");
    PolytraceOptions wide = Options(false);
    wide.colour = "LIGHTGREEN";
    wide.thickness = 1234567;
    EXPECT_EQ(Polyline(wide, {0}, {0}, {}), "> GEO LIGHTGREEN 1.23457e+006 \n0.000000000 0.000000000\n");
}

TEST(ShapeTextWriter, NoPartsMakeOnePolyline)
{
    EXPECT_EQ(Polyline(Options(true), {1, 2, 3}, {4, 5, 6}, {}),
              "> UTM RED 2 \n1.00 4.00\n2.00 5.00\n3.00 6.00\n");
    // A shape without vertices still starts its polyline.
    EXPECT_EQ(Polyline(Options(true), {}, {}, {}), "> UTM RED 2 \n");
}

TEST(ShapeTextWriter, EmptyPartsHoldBackNoLaterBreak)
{
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6}, y{0, 0, 0, 0, 0, 0, 0};
    const std::string head = "> UTM RED 2 \n", brk = "> UTM RED 2\n";
    auto v = [](int i) { return std::to_string(i) + ".00 0.00\n"; };
    struct Case {
        std::vector<int> parts;
        std::string expected;
    } cases[] = {
        {{0, 3, 5}, head + v(0) + v(1) + v(2) + brk + v(3) + v(4) + brk + v(5) + v(6)},
        // An empty part between two others: the same polylines.
        {{0, 3, 3, 5}, head + v(0) + v(1) + v(2) + brk + v(3) + v(4) + brk + v(5) + v(6)},
        {{0, 3, 3, 3, 5}, head + v(0) + v(1) + v(2) + brk + v(3) + v(4) + brk + v(5) + v(6)},
        // An empty first part.
        {{0, 0, 4}, head + v(0) + v(1) + v(2) + v(3) + brk + v(4) + v(5) + v(6)},
        // An empty last part leaves no header without vertices at the end.
        {{0, 2, 7}, head + v(0) + v(1) + brk + v(2) + v(3) + v(4) + v(5) + v(6)},
        // One vertex per part.
        {{0, 1, 2, 3, 4, 5, 6},
         head + v(0) + brk + v(1) + brk + v(2) + brk + v(3) + brk + v(4) + brk + v(5) + brk + v(6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Polyline(Options(true), x, y, c.parts), c.expected) << ::testing::PrintToString(c.parts);
}
