// Whole runs on shapefiles: shapelib's writer and a pair packed by hand, each shape type, GEO and
// UTM mode, and the failures that end a run.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>
#include <vector>

#include "PolytraceFixtures.h"

namespace {

const ShapeSpec kTwoPartLine{SHPT_ARC, {0, 10.5, 20, 30, 40.25}, {5, 6, 7.126, 8, 9}, {}, {0, 3}};

// The two-part line in UTM mode with the offsets 1000 and 2000.
const char kTwoPartLineUtm[] =
    "> UTM RED 2 \n"
    "1000.00 2005.00\n"
    "1010.50 2006.00\n"
    "1020.00 2007.13\n"
    "> UTM RED 2\n"
    "1030.00 2008.00\n"
    "1040.25 2009.00\n";

const char kTwoPointsGeo[] = "1, 10, 20\n2, 30, 40\n";

std::vector<ShapeSpec> TwoPoints()
{
    return {{SHPT_POINT, {10}, {20}, {}, {}}, {SHPT_POINT, {30}, {40}, {}, {}}};
}

}  // namespace

TEST(PolytraceRun, PointFileGivesNumberedPointList)
{
    const std::string base = WriteShapefile("points", SHPT_POINT, TwoPoints());
    RunResult r = RunInProcess({base, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kTwoPointsGeo);
    EXPECT_EQ(r.err, "");
    // GEO mode reads no offsets, even when they are there.
    EXPECT_EQ(RunInProcess({base, "RED", "2", "GEO", "1000", "2000"}).out, kTwoPointsGeo);
    EXPECT_EQ(RunInProcess({base, "RED", "2", "UTM", "500000", "-0.5"}).out,
              "1, 500010, 19.5\n2, 500030, 39.5\n");
}

TEST(PolytraceRun, TwoPartLineInUtmWithOffsets)
{
    const std::string base = WriteShapefile("line", SHPT_ARC, {kTwoPartLine});
    RunResult r = RunInProcess({base + ".shp", "RED", "2.7", "UTM", "1000", "2000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kTwoPartLineUtm);
    EXPECT_EQ(r.err, "");
    // Lower-case utm is GEO mode: nine decimals and no offsets.
    EXPECT_EQ(RunInProcess({base, "RED", "2", "utm", "1000", "2000"}).out,
              "> GEO RED 2 \n"
              "0.000000000 5.000000000\n"
              "10.500000000 6.000000000\n"
              "20.000000000 7.126000000\n"
              "> GEO RED 2\n"
              "30.000000000 8.000000000\n"
              "40.250000000 9.000000000\n");
}

TEST(PolytraceRun, PolygonRingsAndMultipoint)
{
    // An outer ring and a hole, both closed as stored.
    const ShapeSpec polygon{SHPT_POLYGON,
                            {0, 0, 10, 10, 0, 2, 8, 8, 2, 2},
                            {0, 10, 10, 0, 0, 2, 2, 8, 8, 2},
                            {},
                            {0, 5}};
    const std::string base = WriteShapefile("polygon", SHPT_POLYGON, {polygon});
    EXPECT_EQ(RunInProcess({base, "BLUE", "1", "UTM", "0", "0"}).out,
              "> UTM BLUE 1 \n0.00 0.00\n0.00 10.00\n10.00 10.00\n10.00 0.00\n0.00 0.00\n"
              "> UTM BLUE 1\n2.00 2.00\n8.00 2.00\n8.00 8.00\n2.00 8.00\n2.00 2.00\n");

    const std::string multi = WriteShapefile(
        "multi", SHPT_MULTIPOINT, {{SHPT_MULTIPOINT, {1, 2, 3}, {4, 5, 6}, {}, {}}});
    EXPECT_EQ(RunInProcess({multi, "BLACK", "3", "UTM", "0.5", "0"}).out,
              "> UTM BLACK 3 \n1.50 4.00\n2.50 5.00\n3.50 6.00\n");
}

TEST(PolytraceRun, NullShapeStartsAnEmptyPolylineAndIsSkippedInPointList)
{
    const ShapeSpec null{SHPT_NULL, {}, {}, {}, {}};
    const std::string line = WriteShapefile("line", SHPT_ARC, {null, kTwoPartLine});
    RunResult r = RunInProcess({line, "RED", "2", "UTM", "1000", "2000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("> UTM RED 2 \n") + kTwoPartLineUtm);
    EXPECT_EQ(r.err, "");
    // Shapes keep their record numbers: the null shape's number is left out.
    std::vector<ShapeSpec> points = TwoPoints();
    points.insert(points.begin() + 1, null);
    EXPECT_EQ(RunInProcess({WriteShapefile("points", SHPT_POINT, points), "RED", "2", "GEO"}).out,
              "1, 10, 20\n3, 30, 40\n");
}

TEST(PolytraceRun, ZTypesGiveHeadersOnlyAndSayWhy)
{
    const std::string base = WriteShapefile("pointz", SHPT_POINTZ,
                                            {{SHPT_POINTZ, {1}, {2}, {3}, {}},
                                             {SHPT_POINTZ, {4}, {5}, {6}, {}}});
    RunResult r = RunInProcess({base, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "> GEO RED 2 \n> GEO RED 2 \n");
    EXPECT_EQ(r.err, "Shapes of type PointZ have no vertices polytrace converts: headers only\n");

    const std::string arcz =
        WriteShapefile("arcz", SHPT_ARCZ, {{SHPT_ARCZ, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 1}}});
    r = RunInProcess({arcz, "RED", "2", "UTM", "0", "0"});
    EXPECT_EQ(r.out, "> UTM RED 2 \n");
    EXPECT_EQ(r.err, "Shapes of type ArcZ have no vertices polytrace converts: headers only\n");
}

TEST(PolytraceRun, UnreadableShapeIsSkippedWithMessage)
{
    // The reader refuses a shape whose parts are not strictly increasing (here an empty second
    // part); the shapes around it are still converted.
    const ShapeSpec emptyPart{SHPT_ARC, {0, 1, 2, 3, 4}, {0, 0, 0, 0, 0}, {}, {0, 3, 3}};
    const std::string base = WriteShapefile("line", SHPT_ARC, {kTwoPartLine, emptyPart, kTwoPartLine});
    RunResult r = RunInProcess({base, "RED", "2", "UTM", "1000", "2000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kTwoPartLineUtm) + kTwoPartLineUtm);
    // shapelib's own reason comes first, on the same stream.
    const std::string skipped = "Unable to read shape 2: skipped\n";
    ASSERT_GT(r.err.size(), skipped.size());
    EXPECT_EQ(r.err.substr(r.err.size() - skipped.size()), skipped);
    EXPECT_NE(r.err.find("panPartStart"), std::string::npos) << r.err;
}

TEST(PolytraceRun, HandPackedFilesReadAsWritten)
{
    const std::string line = PackShapefile("line", SHPT_ARC, {kTwoPartLine, kTwoPartLine});
    RunResult r = RunInProcess({line + ".shp", "RED", "2", "UTM", "1000", "2000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kTwoPartLineUtm) + kTwoPartLineUtm);
    EXPECT_EQ(r.err, "");
    // The packed bytes equal what shapelib's writer gives, so the two sides agree on the layout.
    const std::string written = WriteShapefile("written", SHPT_ARC, {kTwoPartLine, kTwoPartLine});
    EXPECT_EQ(ReadWholeFile(line + ".shp"), ReadWholeFile(written + ".shp"));
    EXPECT_EQ(ReadWholeFile(line + ".shx"), ReadWholeFile(written + ".shx"));

    const std::string points = PackShapefile("points", SHPT_POINT, TwoPoints());
    r = RunInProcess({points, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kTwoPointsGeo);
}

TEST(PolytraceRun, FailuresThatEndTheRun)
{
    const std::string usageStart = "polytrace shp_file color thickness GEO|UTM xfalse yfalse > output_file\n";
    const std::string base = WriteShapefile("line", SHPT_ARC, {kTwoPartLine});
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {base}, {base, "RED"}, {base, "RED", "2"}, {base, "RED", "2", "UTM", "1000"}}) {
        RunResult r = RunInProcess(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out.rfind(usageStart, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }

    RunResult r = RunInProcess({base, std::string(100, 'C'), "2", "GEO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Colour name longer than 99 characters\n");

    const std::string missing = TestFolder() + "missing.shp";
    r = RunInProcess({missing, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open:" + missing + "\n");
    EXPECT_NE(r.err.find("missing.shp"), std::string::npos) << r.err;  // shapelib's reason

    // Not a shapefile: the reader refuses it as it refuses a missing file.
    const std::string junk = PackShapefile("junk", SHPT_ARC, {});
    {
        std::string bytes = ReadWholeFile(junk + ".shp");
        bytes.resize(40);
        std::FILE* f = std::fopen((junk + ".shp").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    r = RunInProcess({junk, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open:" + junk + "\n");
    EXPECT_NE(r.err, "");
}
