// The built arrayfit end to end, on multichannel surveys generated from known sources.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "ArrayFitRun.h"
#include "ArraySurvey.h"

namespace {

const char* const kUsage =
    "\nUsage: arrayfit -I val -D val -Ch val -Bg val -Z val -dm val < input > output\n"
    "-I    number  -  Inclination, degrees\n"
    "-D    number  -  Declination, degrees\n"
    "-Ch   number  - number of channels [2] \n"
    "-Z    number  - initial depth below sea bottom, m [2 m]\n"
    "-Bg   number  - background order (0, 1 or 2) [1]\n"
    "-Zfix         - all data has fixed Z\n"
    "-dm   number  - smooth depth order [1.e-3]\n"
    "-S          - shift all profiles except first\n"
    "-Az   number  - Local X axis azimuth [90]\n"
    "-Ind        - Induced only\n"
    "-Mono       - Use monopole in place of dipole\n"
    "-SkipTsynt  - work on file with X Y Z, ALT, T Tsynt\n";

const char* const kHeader =
    "#HEADER: #P N_DATA X Y Z Jx Jy Jz FIT MASS Jtotal INCL DECL ANGLE DX DY DZ MAGDEPTH MAGALT "
    "RATIO SX SY BG AMPL(nT) DATE TIME LINE";

double Num(const std::string& word) { return std::strtod(word.c_str(), nullptr); }

ArraySource TestDipole()
{
    ArraySource s;
    s.x = 2.3;
    s.y = 0.6;
    s.z = 9.5;
    s.moment[0] = 8000.0;   // east
    s.moment[1] = -5000.0;  // north
    s.moment[2] = 15000.0;  // down
    return s;
}

// The "#P" line's words; fails the test unless there is exactly one such line.
std::vector<std::string> TargetLine(const ArrayFitResult& r)
{
    const std::vector<std::string> lines = LinesStartingWith(r.out, "#P ");
    EXPECT_EQ(1u, lines.size()) << r.out.substr(0, 400) << "\n" << r.err.substr(0, 2000);
    return lines.empty() ? std::vector<std::string>() : Words(lines[0]);
}

// Span of the source's anomaly over all points of the survey.
double AnomalySpan(const ArraySurveyPlan& plan, const ArraySource& s)
{
    double lo = 1e300, hi = -1e300;
    for (int r = 0; r < plan.records; ++r)
        for (int c = 0; c < plan.channels; ++c) {
            double x, y, z;
            ChannelPoint(plan, r, c, &x, &y, &z);
            const double v = SourceField(s, plan, x, y, z);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return hi - lo;
}

TEST(ArrayFitProgram, NoArgumentShowsTheUsageOnly)
{
    const ArrayFitResult r = RunArrayfit({}, "");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(kUsage, r.err);
}

TEST(ArrayFitProgram, DipoleRecoveredWithoutNoise)
{
    ArraySurveyPlan plan;
    plan.withTime = true;
    const ArraySource s = TestDipole();
    const ArrayFitResult r = RunArrayfit({"-Ch", "3"}, MakeArraySurvey(plan, s));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(0, r.exitStatus);
    const std::vector<std::string> out = LinesStartingWith(r.out, "");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(kHeader, out[0]);
    EXPECT_EQ(std::string::npos, r.err.find("Warning:")) << r.err;  // a converged fit
    const std::vector<std::string> p = TargetLine(r);
    ASSERT_EQ(27u, p.size());
    EXPECT_EQ("120", p[1]);
    EXPECT_NEAR(s.x, Num(p[2]), 0.01);
    EXPECT_NEAR(s.y, Num(p[3]), 0.01);
    EXPECT_NEAR(s.z, Num(p[4]), 0.01);
    // Jx Jy Jz are the parameters in order: the north component first, then east, then down.
    EXPECT_NEAR(s.moment[1], Num(p[5]), 2.0);
    EXPECT_NEAR(s.moment[0], Num(p[6]), 2.0);
    EXPECT_NEAR(s.moment[2], Num(p[7]), 2.0);
    EXPECT_LT(Num(p[8]), 1e-3);  // FIT
    const double Jt = std::sqrt(8000.0 * 8000.0 + 5000.0 * 5000.0 + 15000.0 * 15000.0);
    EXPECT_NEAR(Jt, Num(p[10]), 2.0);
    EXPECT_NEAR(0.002 * Num(p[10]), Num(p[9]), 0.06);  // MASS, printed with one decimal
    EXPECT_NEAR(std::asin(15000.0 / Jt) * 57.29577951308232, Num(p[11]), 0.01);  // INCL
    // DECL: measured from north like the field's declination, for the local X azimuth 90.
    EXPECT_NEAR(std::atan2(8000.0, -5000.0) * 57.29577951308232, Num(p[12]), 0.01);
    EXPECT_NEAR(5.0, Num(p[17]), 1e-9);  // MAGDEPTH
    EXPECT_NEAR(3.0, Num(p[18]), 1e-9);  // MAGALT
    EXPECT_TRUE(std::isfinite(Num(p[19])));  // RATIO
    EXPECT_EQ("0.00", p[20]);
    EXPECT_EQ("0.00", p[21]);
    EXPECT_EQ("1", p[22]);
    EXPECT_NEAR(AnomalySpan(plan, s), Num(p[23]), 1e-3 * AnomalySpan(plan, s));
    // The record nearest to the target: x = 2.5 (record 65) holds the point (2.5, 0) nearest.
    EXPECT_EQ("06/15/25", p[24]);
    EXPECT_EQ("09:01:05.000", p[25]);
    EXPECT_EQ("L1", p[26]);

    // The table: the header, then one row per record with T and Tsynt side by side.
    EXPECT_EQ("X1   Y1  Z1  ALT1  T1 Tsynt1 X2   Y2  Z2  ALT2  T2 Tsynt2 X3   Y3  Z3  ALT3  T3 "
              "Tsynt3 DATE TIME LINE",
              out[2]);
    ASSERT_EQ(3u + 120u, out.size());
    const std::vector<std::string> row = Words(out[3 + 65]);
    ASSERT_EQ(21u, row.size());
    EXPECT_EQ("2.500000", row[0]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(Num(row[6 * c + 4]), Num(row[6 * c + 5]), 1e-3);
    EXPECT_EQ("09:01:05.000", row[19]);
    EXPECT_EQ("L1", row[20]);

    // The messages in their order.
    const std::size_t k = r.err.find("k=120\n");
    const std::size_t start = r.err.find("DIPOLE ");
    const std::size_t info = r.err.find("Message DNLS1");
    const std::size_t report = r.err.find("CMagDipole Name: dipole");
    const std::size_t fit = r.err.find("linear fit=");
    const std::size_t maxFit = r.err.find("linear max fit=");
    const std::size_t n = r.err.find("n=1\n");
    EXPECT_TRUE(k < start && start < info && info < report && report < fit && fit < maxFit &&
                maxFit < n && n != std::string::npos)
        << r.err;
    // The start: the channels' mean at the middle record, 2 m below the sea bottom.
    EXPECT_NE(std::string::npos, r.err.find("DIPOLE 0.000000 0.000000 10.000000\n")) << r.err;
}

TEST(ArrayFitProgram, MonopoleRecoveredWithoutNoise)
{
    ArraySurveyPlan plan;
    plan.channels = 4;
    plan.depthWave = 0.3;  // the array rides up and down; no smoothing, so the depths are exact
    ArraySource s;
    s.monopole = true;
    s.x = -4.2;
    s.y = -0.9;
    s.z = 10.1;
    s.amplitude = 2500.0;
    const ArrayFitResult r = RunArrayfit({"-Ch", "4", "-Mono", "-dm", "0"}, MakeArraySurvey(plan, s));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(std::string::npos, r.out.find("#HEADER"));
    EXPECT_EQ(std::string::npos, r.out.find("#P"));
    EXPECT_EQ(std::string::npos, r.err.find("\nn="));
    EXPECT_NE(std::string::npos, r.err.find("DIPOLE "));
    EXPECT_EQ(0u, r.out.find("X1   Y1  Z1  ALT1  T1 Tsynt1 "));
    const std::size_t at = r.err.find("CMagMonopole Name: monopole\nPosition:\n");
    ASSERT_NE(std::string::npos, at) << r.err;
    double X = 0, Y = 0, Z = 0, M = 0;
    ASSERT_EQ(4, std::sscanf(r.err.c_str() + at,
                             "CMagMonopole Name: monopole\nPosition:\n X: %lf +/- %*s\n Y: %lf +/- "
                             "%*s\n Z: %lf +/- %*s\nMonopole Ampitude:\n M: %lf",
                             &X, &Y, &Z, &M));
    EXPECT_NEAR(s.x, X, 0.01);
    EXPECT_NEAR(s.y, Y, 0.01);
    EXPECT_NEAR(s.z, Z, 0.01);
    EXPECT_NEAR(s.amplitude, M, 1.0);
}

TEST(ArrayFitProgram, InducedDipoleWithNoiseAndARegionalPlane)
{
    ArraySurveyPlan plan;
    plan.noise = 0.05;
    plan.seed = 77;
    plan.level = 48300.0;
    plan.slopeX = 0.03;
    plan.records = 160;
    plan.x0 = -40.0;
    ArraySource s;
    s.x = 1.0;
    s.y = -0.4;
    s.z = 9.0;
    // A moment of 20000 cgs along the field (I 65.6, D -12.27).
    const double I = 65.6 * 0.017453292519943295, D = -12.27 * 0.017453292519943295;
    const double t[3] = {std::cos(I) * std::sin(D), std::cos(I) * std::cos(D), std::sin(I)};
    for (int k = 0; k < 3; ++k) s.moment[k] = 20000.0 * t[k];
    const ArrayFitResult r = RunArrayfit({"-Ch", "3", "-Ind"}, MakeArraySurvey(plan, s));
    const std::vector<std::string> p = TargetLine(r);
    ASSERT_EQ(25u, p.size());  // no DATE and TIME: the line ends with AMPL, blanks and LINE
    EXPECT_NEAR(s.x, Num(p[2]), 0.05);
    EXPECT_NEAR(s.y, Num(p[3]), 0.05);
    EXPECT_NEAR(s.z, Num(p[4]), 0.05);
    // Its moments are the moment along the field, in parameter order (north, east, down).
    EXPECT_NEAR(20000.0 * t[1], Num(p[5]), 200.0);
    EXPECT_NEAR(20000.0 * t[0], Num(p[6]), 200.0);
    EXPECT_NEAR(20000.0 * t[2], Num(p[7]), 200.0);
    EXPECT_NEAR(0.05, Num(p[8]), 0.01);  // FIT at the noise level
    EXPECT_NEAR(65.6, Num(p[11]), 1e-9);
    EXPECT_NEAR(-12.27, Num(p[12]), 1e-9);
    EXPECT_EQ("0.00", p[13]);  // ANGLE
    EXPECT_EQ("L1", p[24]);
    const std::string line = LinesStartingWith(r.out, "#P ")[0];
    EXPECT_EQ(" L1", line.substr(line.size() - 3));
    EXPECT_NE(std::string::npos, line.find("   L1"));
}

TEST(ArrayFitProgram, CtrlCStopsTheFitAndLeavesNoTarget)
{
    ArraySurveyPlan plan;
    plan.records = 60;
    ArrayFitProcess p({"-Ch", "3"});
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(p.WaitForInterruptHandler());
    p.Write(MakeArraySurvey(plan, TestDipole()));
    // While the table is still open the key sets the stop flag; the fit then ends at its first
    // iteration report.
    p.Signal(SIGINT);
    ASSERT_TRUE(p.WaitForError("signal\n"));
    p.CloseInput();
    const ArrayFitResult r = p.Finish();
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_NE(std::string::npos, r.err.find(" info 5\n")) << r.err;
    EXPECT_LE(LinesStartingWith(r.err, "iter=").size(), 2u) << r.err;
    EXPECT_EQ(0u, r.out.find(std::string(kHeader) + "\nX1 "));
    EXPECT_TRUE(LinesStartingWith(r.out, "#P ").empty());
    EXPECT_NE(std::string::npos, r.err.find("n=0\n"));
    EXPECT_EQ(2u + 60u, LinesStartingWith(r.out, "").size());
    EXPECT_NE(std::string::npos,
              r.err.find(" info 5\nWarning: the fit was interrupted by Ctrl-C: the "
                         "position in the reports (no \"#P\" line) is not a converged fit\n"))
        << r.err;
}

TEST(ArrayFitProgram, WrongNumberOfChannelsNeitherHangsNorReadsTheInput)
{
    // Two channel groups and a LINE, read with -Ch 3: a token is missing. Standard input stays
    // open: the key press is waited for on the terminal only, and there is none.
    ArrayFitProcess p({"-Ch", "3"});
    p.Write("header\n1 2 3 4 5 6 7 8 9 10 L1\n1 2 3 4 5 6 7 8 9 10 L1\n");
    const ArrayFitResult r = p.Finish(20000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ("Line 2 has 11 words; -Ch 3 needs 16 (X Y Z ALT T per channel, then the line name)\n"
              "WRONG NUMBER OF CHANNELS!\nPRESS ANY KEY...",
              r.err);
    EXPECT_EQ("", r.out);
}

TEST(ArrayFitProgram, WrongNumberOfChannelsNamesTheRecordAndTheCountNeeded)
{
    struct Case {
        std::vector<std::string> args;
        std::string table;
        std::string said;
    };
    const std::string two = "1 2 3 4 5 6 7 8 9 10 L1\n";
    const Case cases[] = {
        // One record a word short, behind a good one, a comment and a skipped record.
        {{"-Ch", "2"},
         "header\n" + two + "# pause\n1 2 3 4 nan 6 7 8 9 10 L1\n1 2 3 4 5 6 7 8 9 L1\n",
         "Line 4: T of channel 1 is not a finite number (\"nan\"): row skipped\n"
         "Line 5 has 10 words; -Ch 2 needs 11 (X Y Z ALT T per channel, then the line name)\n"
         "Rows skipped: 1 of 2 data rows (each named above)\n"},
        {{"-Ch", "2", "-SkipTsynt"}, "header\n" + two,
         "Line 2 has 11 words; -Ch 2 -SkipTsynt needs 13 (X Y Z ALT T Tsynt per channel, then the line "
         "name)\n"},
    };
    for (const Case& c : cases) {
        const ArrayFitResult r = RunArrayfit(c.args, c.table);
        EXPECT_EQ(0, r.exitStatus);
        EXPECT_EQ(c.said + "WRONG NUMBER OF CHANNELS!\nPRESS ANY KEY...", r.err);
        EXPECT_EQ("", r.out);
    }
}

// A three-channel table read with the default -Ch 2 takes the third channel's X as the line name:
// one warning. Line names that are words, or only some of them numbers, give none.
TEST(ArrayFitProgram, NumbersAsEveryLineNameAreWarnedOnce)
{
    ArraySurveyPlan plan;
    plan.records = 40;
    const std::string table = MakeArraySurvey(plan, TestDipole());
    const std::string warning =
        "Warning: the line name (word 11) of every record is a number: with more channels than -Ch 2 a "
        "coordinate is taken as the line name\n";
    const ArrayFitResult tooFew = RunArrayfit({"-Ch", "2"}, table);
    EXPECT_EQ(0, tooFew.exitStatus);
    EXPECT_EQ(0u, tooFew.err.find(warning + "k=40\n")) << tooFew.err.substr(0, 400);
    EXPECT_EQ(tooFew.err.find(warning), tooFew.err.rfind(warning));

    const ArrayFitResult right = RunArrayfit({"-Ch", "3"}, table);
    EXPECT_EQ(0u, right.err.find("k=40\n")) << right.err.substr(0, 400);
    plan.channels = 2;
    plan.line = "102";
    std::string numbered = MakeArraySurvey(plan, TestDipole());
    const std::size_t last = numbered.rfind(" 102");
    numbered.replace(last, 4, " L102");
    EXPECT_EQ(0u, RunArrayfit({"-Ch", "2"}, numbered).err.find("k=40\n"));
}

TEST(ArrayFitProgram, SkippedRecordsAreCountedAtTheEnd)
{
    ArraySurveyPlan plan;
    std::string table = MakeArraySurvey(plan, TestDipole());
    // The Y of channel 1 on line 3 and line 10 is no number.
    for (int line : {10, 3}) {
        std::size_t at = 0;
        for (int k = 1; k < line; ++k) at = table.find('\n', at) + 1;
        table.insert(table.find(' ', at) + 1, "x");
    }
    const ArrayFitResult r = RunArrayfit({"-Ch", "3"}, table);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(0u, r.err.find("Line 3: Y of channel 1 is not a finite number (\"x")) << r.err.substr(0, 300);
    const std::string count = "Rows skipped: 2 of 120 data rows (each named above)\n";
    ASSERT_GE(r.err.size(), count.size());
    EXPECT_EQ(count, r.err.substr(r.err.size() - count.size())) << r.err;

    const ArrayFitResult none = RunArrayfit({"-Ch", "2"}, "X\n1 x 3 4 5 6 7 8 9 10 L1\n");
    EXPECT_EQ("Line 2: Y of channel 1 is not a finite number (\"x\"): row skipped\n"
              "k=0\nRows skipped: 1 of 1 data rows (each named above)\nNO DATA POINTS LOADED!\nPRESS ANY KEY...",
              none.err);
}

// A table typed at a terminal (a pseudo-terminal of the test): the program says where it reads
// from and how to end the table, then reads what is typed up to Ctrl-D.
TEST(ArrayFitProgram, ATableFromTheTerminalIsAnnounced)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ArrayFitProcess p({"-Ch", "2"}, ptsname(master));
    ASSERT_TRUE(p.Started());
    const std::string notice =
        "Reading the multichannel table from the terminal: type or paste it, then end it with Ctrl-D\n";
    EXPECT_TRUE(p.WaitForError(notice));
    const std::string typed = "header\n\x04";
    ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    const ArrayFitResult r = p.Finish(20000);
    close(master);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ(notice + "k=0\nNO DATA POINTS LOADED!\nPRESS ANY KEY...", r.err);
}

TEST(ArrayFitProgram, HelpWritesTheUsageOnStandardOutput)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-Ch", "3", "--help"}, {"-Z", "nan", "-h"}}) {
        const ArrayFitResult r = RunArrayfit(args, "header\n1 2 3 4 5 6 7 8 9 10 L1\n");
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(0, r.exitStatus) << args.back();
        EXPECT_EQ(std::string(kUsage).substr(0), r.out) << args.back();
        EXPECT_EQ("", r.err) << args.back();
    }
}

TEST(ArrayFitProgram, NoDataPointsLoaded)
{
    const ArrayFitResult r = RunArrayfit({"-Ch", "2"}, "X Y Z\n# comment\n.5 1 2\nword 1 2\n\n");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0, r.exitStatus);
    EXPECT_EQ("k=0\nNO DATA POINTS LOADED!\nPRESS ANY KEY...", r.err);
    EXPECT_EQ("", r.out);
}

TEST(ArrayFitProgram, ChannelCountOutsideItsRangeStops)
{
    for (const char* count : {"0", "11", "-2"}) {
        const ArrayFitResult r = RunArrayfit({"-Ch", count}, "header\n");
        EXPECT_EQ(0, r.exitStatus);
        EXPECT_EQ("", r.out);
        EXPECT_EQ(std::string("The number of channels (-Ch ") + count + ") must be 1 to 10. Stop.\n",
                  r.err);
    }
}

}  // namespace
