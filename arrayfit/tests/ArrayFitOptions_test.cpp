// The option walk of arrayfit: values, flags, overrides, ignored arguments and the stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ArrayFitOptions.h"

namespace {

// Pairs the options the walk filled with the stop text it returned; an empty stop means the walk
// ended without a stop message.
struct Parsed {
    ArrayFitOptions options;
    std::string stop;
};

// Puts the program name first so the list matches argv as main receives it, with the first option
// at index 1. The list is taken by value, so the insert leaves the caller's list alone.
Parsed Parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "arrayfit");
    Parsed p;
    p.stop = ParseArrayFitOptions(static_cast<int>(args.size()), args.data(), &p.options);
    return p;
}

TEST(ArrayFitOptions, Defaults)
{
    const Parsed p = Parse({});
    EXPECT_EQ("", p.stop);
    EXPECT_EQ(65.6, p.options.inclination);
    EXPECT_EQ(-12.27, p.options.declination);
    EXPECT_EQ(2, p.options.channels);
    EXPECT_EQ(2.0, p.options.startDepth);
    EXPECT_EQ(1, p.options.backgroundOrder);
    EXPECT_EQ(0.001, p.options.smoothWeight);
    EXPECT_EQ(90.0, p.options.azimuth);
    // One check covers all five flags: while each flag is 0 or 1, a sum of 0 means none of them is
    // set.
    EXPECT_EQ(0, p.options.shiftFlag + p.options.fixedZ + p.options.monopole + p.options.induced +
                     p.options.skipTsynt);
}

// Help is recognised wherever an option name is expected, even after a value that would otherwise
// stop the walk ("-Ch 11", "-Z nan"), and it leaves the stop empty. The message shows the last
// argument, so a failure names the list.
TEST(ArrayFitOptions, HelpWhereAnOptionStandsEndsTheWalkWithoutAStop)
{
    for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
             {"--help"}, {"-h"}, {"-Ch", "3", "-h"}, {"-Ch", "11", "--help"}, {"-Z", "nan", "-h"}}) {
        const Parsed p = Parse(args);
        EXPECT_EQ(1, p.options.help) << args.back();
        EXPECT_EQ("", p.stop) << args.back();
    }
    // Here "-h" is the value of -Ch, so it is used as the channel count and does not set help.
    // "-help" and "-H" are not the exact names.
    const Parsed value = Parse({"-Ch", "-h"});
    EXPECT_EQ(0, value.options.help);
    EXPECT_EQ(0, Parse({"-help", "-H"}).options.help);
}

TEST(ArrayFitOptions, EveryOption)
{
    // Each value option gets a value other than its default, and each flag appears once, so every
    // field is shown to be set by its own name.
    const Parsed p = Parse({"-I", "70", "-D", "3.5", "-Ch", "4", "-Z", "1.5", "-Bg", "2", "-dm",
                            "0.5", "-S", "-Zfix", "-Mono", "-Az", "45", "-Ind", "-SkipTsynt"});
    EXPECT_EQ("", p.stop);
    EXPECT_EQ(70.0, p.options.inclination);
    EXPECT_EQ(3.5, p.options.declination);
    EXPECT_EQ(4, p.options.channels);
    EXPECT_EQ(1.5, p.options.startDepth);
    EXPECT_EQ(2, p.options.backgroundOrder);
    EXPECT_EQ(0.5, p.options.smoothWeight);
    EXPECT_EQ(45.0, p.options.azimuth);
    EXPECT_EQ(1, p.options.shiftFlag);
    EXPECT_EQ(1, p.options.fixedZ);
    EXPECT_EQ(1, p.options.monopole);
    EXPECT_EQ(1, p.options.induced);
    EXPECT_EQ(1, p.options.skipTsynt);
}

TEST(ArrayFitOptions, WalkRules)
{
    // A later option wins; a value option takes the next argument whatever it is; unknown and
    // bare arguments are ignored; names are exact; a value option given last is ignored.
    EXPECT_EQ(3, Parse({"-Ch", "5", "-Ch", "3"}).options.channels);
    // "-1" is taken as the value of -Z, not read as an option, so the depth can be negative.
    EXPECT_EQ(-1.0, Parse({"-Z", "-1"}).options.startDepth);
    EXPECT_EQ(0, Parse({"-Bg", "-S"}).options.backgroundOrder);  // atoi("-S") is 0
    EXPECT_EQ(0, Parse({"-Bg", "-S"}).options.shiftFlag);
    // "x.txt" and "--S" are ignored. "-ch" and "-Mono2" are not exact names, so "-ch" and its "5"
    // are both skipped as bare arguments. Only "-Ch 7" sets the channel count.
    const Parsed p = Parse({"x.txt", "-ch", "5", "-Mono2", "--S", "-Ch", "7"});
    EXPECT_EQ(7, p.options.channels);
    EXPECT_EQ(0, p.options.monopole + p.options.shiftFlag);
    // -Z given last has no value to take, so startDepth keeps its default of 2.0 and there is no
    // stop. The earlier -S still applies.
    const Parsed last = Parse({"-S", "-Z"});
    EXPECT_EQ("", last.stop);
    EXPECT_EQ(2.0, last.options.startDepth);
    EXPECT_EQ(1, last.options.shiftFlag);
    EXPECT_EQ(2, Parse({"-Ch"}).options.channels);
    EXPECT_EQ(3, Parse({"-Ch", "3.9"}).options.channels);  // read as an integer
}

TEST(ArrayFitOptions, ValuesThatAreNotFiniteNumbersStop)
{
    struct Case {
        std::vector<const char*> args;
        const char* stop;
    };
    // The walk stops at the first bad value, so in "-Z 3m -I x" only -Z is named. "1e400"
    // overflows to infinity and fails the check. "ten" reads as the integer 0, so the range
    // message says "-Ch 0".
    const Case cases[] = {
        {{"-Z", "nan"}, "Option -Z needs a finite number, not \"nan\". Stop.\n"},
        {{"-I", "inf"}, "Option -I needs a finite number, not \"inf\". Stop.\n"},
        {{"-D", "1e400"}, "Option -D needs a finite number, not \"1e400\". Stop.\n"},
        {{"-Az", "abc"}, "Option -Az needs a finite number, not \"abc\". Stop.\n"},
        {{"-dm", "12,5"}, "Option -dm needs a finite number, not \"12,5\". Stop.\n"},
        {{"-Z", "3m", "-I", "x"}, "Option -Z needs a finite number, not \"3m\". Stop.\n"},
        {{"-Ch", "0"}, "The number of channels (-Ch 0) must be 1 to 10. Stop.\n"},
        {{"-Ch", "11"}, "The number of channels (-Ch 11) must be 1 to 10. Stop.\n"},
        {{"-Ch", "ten"}, "The number of channels (-Ch 0) must be 1 to 10. Stop.\n"},
    };
    // The case's first argument is printed on failure to identify it.
    for (const Case& k : cases) EXPECT_EQ(k.stop, Parse(k.args).stop) << k.args[0];
    // A value passes only if all of it is a finite number. Surrounding blanks are allowed, and so
    // is the exponent letter d: "1.5d1" reads as 15.
    for (const char* good : {"1", "10", "1.5d1", " 2 "})
        EXPECT_EQ("", Parse({"-Z", good}).stop) << good;
    EXPECT_EQ(15.0, Parse({"-Z", "1.5d1"}).options.startDepth);
}

}  // namespace
