// The built program: exit statuses, which stream carries what, and a failed write of the output.
#include <gtest/gtest.h>

#include <shapefil.h>

#include <string>

#include "PolytraceFixtures.h"

namespace {

const char kUsageStart[] = "polytrace shp_file color thickness GEO|UTM xfalse yfalse > output_file\n";

std::string Line()
{
    return WriteShapefile("line", SHPT_ARC, {{SHPT_ARC, {1, 2, 3}, {4, 5, 6}, {}, {0, 2}}});
}

}  // namespace

TEST(PolytraceProgram, WholeRunEndsWithStatusZero)
{
    RunResult r = RunProgram({Line(), "GREEN", "1", "UTM", "100", "200"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "> UTM GREEN 1 \n101.00 204.00\n102.00 205.00\n> UTM GREEN 1\n103.00 206.00\n");
    EXPECT_EQ(r.err, "");
}

TEST(PolytraceProgram, UsageAndFailuresOnStandardOutputWithStatusOne)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"x.shp", "RED", "2"}, {"x.shp", "RED", "2", "UTM", "1"}}) {
        RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 1) << args.size();
        EXPECT_EQ(r.out.rfind(kUsageStart, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const std::string missing = TestFolder() + "nothing.shp";
    RunResult r = RunProgram({missing, "RED", "2", "GEO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Unable to open:" + missing + "\n");

    r = RunProgram({Line(), std::string(100, 'C'), "2", "GEO"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Colour name longer than 99 characters\n");
}

TEST(PolytraceProgram, FailedWriteOfStandardOutputIsReported)
{
    RunResult r = RunProgram({Line(), "RED", "2", "GEO"}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unable to write the output: No space left on device\n");
}
