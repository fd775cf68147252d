// The positional arguments: what each mode needs, the thickness, the mode and the colour limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PolytraceOptions.h"

namespace {

PolytraceArguments Parse(const std::vector<std::string>& args, PolytraceOptions* options)
{
    std::vector<const char*> argv{"polytrace"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return ParsePolytraceArguments(static_cast<int>(argv.size()) - 1, argv.data(), options);
}

}  // namespace

TEST(PolytraceOptions, FewerArgumentsThanTheModeNeeds)
{
    const std::vector<std::vector<std::string>> tooFew = {
        {},
        {"roads"},
        {"roads", "RED"},
        {"roads", "RED", "2"},
        {"roads", "RED", "2", "UTM"},
        {"roads", "RED", "2", "UTM", "100"},
    };
    for (const auto& args : tooFew) {
        PolytraceOptions o;
        EXPECT_EQ(Parse(args, &o), PolytraceArguments::TooFew) << args.size();
    }
    PolytraceOptions o;
    EXPECT_EQ(Parse({"roads", "RED", "2", "GEO"}, &o), PolytraceArguments::Ok);
    EXPECT_EQ(Parse({"roads", "RED", "2", "UTM", "100", "200"}, &o), PolytraceArguments::Ok);
}

TEST(PolytraceOptions, ValuesAndMode)
{
    struct Case {
        std::vector<std::string> args;
        double thickness;
        bool utm;
        double xfalse, yfalse;
        const char* mode;
    } cases[] = {
        {{"a.shp", "RED", "2.7", "GEO"}, 2, false, 0, 0, "GEO"},
        {{"a.shp", "RED", "0.5", "UTM", "1000", "2000.5"}, 0, true, 1000, 2000.5, "UTM"},
        // Only the exact upper-case name selects UTM; the offsets are then not read.
        {{"a.shp", "RED", "3", "utm", "1000", "2000"}, 3, false, 0, 0, "GEO"},
        {{"a.shp", "RED", "-4", "anything", "1000", "2000"}, -4, false, 0, 0, "GEO"},
        {{"a.shp", "RED", "wide", "UTM", "1d3", "x"}, 0, true, 1000, 0, "UTM"},
    };
    for (const Case& c : cases) {
        PolytraceOptions o;
        ASSERT_EQ(Parse(c.args, &o), PolytraceArguments::Ok) << c.args[2];
        EXPECT_EQ(o.shapeFile, "a.shp");
        EXPECT_EQ(o.colour, "RED");
        EXPECT_EQ(o.thickness, c.thickness) << c.args[2];
        EXPECT_EQ(o.utm, c.utm) << c.args[3];
        EXPECT_EQ(o.xfalse, c.xfalse) << c.args[3];
        EXPECT_EQ(o.yfalse, c.yfalse) << c.args[3];
        EXPECT_STREQ(PolytraceModeName(o), c.mode);
    }
}

TEST(PolytraceOptions, ColourOfAtMost99Characters)
{
    PolytraceOptions o;
    EXPECT_EQ(Parse({"a", std::string(99, 'C'), "1", "GEO"}, &o), PolytraceArguments::Ok);
    EXPECT_EQ(o.colour, std::string(99, 'C'));
    EXPECT_EQ(Parse({"a", std::string(100, 'C'), "1", "GEO"}, &o), PolytraceArguments::ColourTooLong);
}
