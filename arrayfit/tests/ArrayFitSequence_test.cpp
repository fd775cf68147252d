// The fit sequence in process: the mends at its edges (one channel, a fit that never ran, the
// background options, the ratios) on generated surveys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ArrayFitOptions.h"
#include "ArrayFitRun.h"
#include "ArrayFitSequence.h"
#include "ArraySurvey.h"

namespace {

// The outcome of an in-process run: the returned status, how many times the key-wait callback ran,
// and the text written to the output and message streams.
struct FitRun {
    int status = -1;
    int keyPresses = 0;
    std::string out, messages;
};

// Parses the arguments as main would and expects no stop. The table is written to a temporary file
// and rewound so that RunArrayFit reads it from the start. The key-wait callback only counts its
// calls, so input errors do not block the test.
FitRun RunOn(const std::string& table, std::vector<const char*> args)
{
    args.insert(args.begin(), "arrayfit");
    ArrayFitOptions options;
    EXPECT_EQ("", ParseArrayFitOptions(static_cast<int>(args.size()), args.data(), &options));
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* messages = std::tmpfile();
    std::fwrite(table.data(), 1, table.size(), in);
    std::rewind(in);
    FitRun r;
    r.status = RunArrayFit(options, in, out, messages, [&r] { ++r.keyPresses; });
    r.out = ReadAll(out);
    r.messages = ReadAll(messages);
    for (FILE* f : {in, out, messages}) std::fclose(f);
    return r;
}

ArraySource Dipole()
{
    ArraySource s;
    s.x = 0.7;
    s.y = 0.3;
    s.z = 9.0;
    s.moment[0] = 4000.0;
    s.moment[1] = 3000.0;
    s.moment[2] = 12000.0;
    return s;
}

// Whether a word of the text is a number printed as not finite.
bool HasNonFinite(const std::string& text)
{
    // Only whole words match, so words such as "info" never count. The four spellings are the ones
    // printf gives for non-finite values.
    for (const std::string& w : Words(text))
        for (const char* bad : {"nan", "-nan", "inf", "-inf"})
            if (w == bad) return true;
    return false;
}

TEST(ArrayFitSequence, FitRatioIsZeroWithoutADenominator)
{
    // FitRatio returns the quotient, for example 1 / 0.5 = 2. With a zero denominator it returns 0
    // rather than inf or nan, even for 0 / 0.
    EXPECT_EQ(2.0, FitRatio(1.0, 0.5));
    EXPECT_EQ(0.0, FitRatio(1.0, 0.0));
    EXPECT_EQ(0.0, FitRatio(0.0, 0.0));
}

TEST(ArrayFitSequence, OneChannelGivesShiftsOfZero)
{
    ArraySurveyPlan plan;
    plan.channels = 1;
    plan.noise = 0.05;
    const FitRun r = RunOn(MakeArraySurvey(plan, Dipole()), {"-Ch", "1"});
    EXPECT_EQ(0, r.status);
    const std::vector<std::string> p = LinesStartingWith(r.out, "#P ");
    ASSERT_EQ(1u, p.size()) << r.messages;
    const std::vector<std::string> w = Words(p[0]);
    // Twenty-five words, because the survey carries no DATE and TIME. Words 20 and 21 are the SX
    // and SY shifts, which are zero for a single channel.
    ASSERT_EQ(25u, w.size());
    EXPECT_EQ("0.00", w[20]);
    EXPECT_EQ("0.00", w[21]);
    EXPECT_EQ(0u, r.out.find("#HEADER: ") );
    EXPECT_NE(std::string::npos, r.out.find("\nX1   Y1  Z1  ALT1  T1 Tsynt1 DATE TIME LINE\n"));
}

TEST(ArrayFitSequence, AFitThatNeverRanIsNoTarget)
{
    // One record of two channels: two points for nine parameters. The solver refuses its input
    // (INFO 0), so there is no "#P" line, and every figure stays defined.
    ArraySurveyPlan plan;
    plan.channels = 2;
    plan.records = 1;
    const FitRun r = RunOn(MakeArraySurvey(plan, Dipole()), {"-Ch", "2"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos,
              r.messages.find(" info 0\nWarning: the solver made no iteration (fewer "
                              "points than free parameters, or no evaluation allowed): the "
                              "position in the reports (no \"#P\" line) is not a converged fit\n"))
        << r.messages;
    EXPECT_NE(std::string::npos, r.messages.find("n=0\n"));
    EXPECT_TRUE(LinesStartingWith(r.out, "#P ").empty());
    EXPECT_EQ(0u, r.out.find("#HEADER: "));
    // No figure anywhere is printed as nan or inf, even though the solver never iterated.
    EXPECT_FALSE(HasNonFinite(r.messages)) << r.messages;
    EXPECT_FALSE(HasNonFinite(r.out)) << r.out;
}

TEST(ArrayFitSequence, BackgroundOptionsShowInTheReport)
{
    ArraySurveyPlan plan;
    plan.depthWave = 0.2;  // the depths differ, so only -Zfix fixes C
    plan.noise = 0.05;
    const std::string table = MakeArraySurvey(plan, Dipole());
    struct Case {
        std::vector<const char*> args;
        std::vector<const char*> fixed, free;
    };
    const Case cases[] = {
        {{"-Ch", "3"}, {}, {" A=", " B=", " C=", " D="}},
        {{"-Ch", "3", "-Zfix"}, {" C="}, {" A=", " B=", " D="}},
        {{"-Ch", "3", "-Bg", "0"}, {" A=", " B=", " C="}, {" D="}},
    };
    // For each case, the text between "Linear background" and "linear fit=" is checked. A fixed
    // parameter shows as its name followed by "0 FIXED", and a free one appears without that.
    for (const Case& k : cases) {
        const FitRun r = RunOn(table, k.args);
        const std::size_t at = r.messages.find("Linear background");
        ASSERT_NE(std::string::npos, at) << r.messages;
        const std::string report = r.messages.substr(at, r.messages.find("linear fit=") - at);
        for (const char* name : k.fixed)
            EXPECT_NE(std::string::npos, report.find(std::string(name) + "0 FIXED")) << name << report;
        for (const char* name : k.free)
            EXPECT_NE(std::string::npos, report.find(name)) << name;
        for (const char* name : k.free)
            EXPECT_EQ(std::string::npos, report.find(std::string(name) + "0 FIXED")) << name << report;
    }
}

// With -S, no level is reported for channel#0. For channels 1 and 2, B carries an uncertainty
// ("+/-") within 40 characters, which shows it was fitted.
TEST(ArrayFitSequence, ShiftFlagFreesTheLevelOfEveryChannelButTheFirst)
{
    ArraySurveyPlan plan;
    plan.noise = 0.05;
    std::string table = MakeArraySurvey(plan, Dipole());
    const FitRun r = RunOn(table, {"-Ch", "3", "-S"});
    EXPECT_EQ(std::string::npos, r.messages.find("data Name: channel#0"));
    for (const char* name : {"channel#1", "channel#2"}) {
        const std::size_t at = r.messages.find(std::string("Name: ") + name);
        ASSERT_NE(std::string::npos, at) << r.messages;
        const std::size_t b = r.messages.find(" B=", at);
        ASSERT_NE(std::string::npos, b);
        EXPECT_NE(std::string::npos, r.messages.substr(b, 40).find("+/-"));
    }
    EXPECT_EQ(1u, LinesStartingWith(r.out, "#P ").size());
}

// The callback runs once for each input error that ends the run: no data, or a row with the wrong
// word count. A wrong count writes no output at all.
TEST(ArrayFitSequence, InputErrorsWaitForOneKey)
{
    const FitRun none = RunOn("header\n", {"-Ch", "2"});
    EXPECT_EQ(1, none.keyPresses);
    EXPECT_EQ("k=0\nNO DATA POINTS LOADED!\nPRESS ANY KEY...", none.messages);
    const FitRun wrong = RunOn("header\n1 2 3 4 5 L1\n", {"-Ch", "2"});
    EXPECT_EQ(1, wrong.keyPresses);
    EXPECT_EQ("Line 2 has 6 words; -Ch 2 needs 11 (X Y Z ALT T per channel, then the line name)\n"
              "WRONG NUMBER OF CHANNELS!\nPRESS ANY KEY...",
              wrong.messages);
    EXPECT_EQ("", wrong.out);
}

}  // namespace
