// The whole program with a dipole list file: several sources recovered at once, result lines in
// file order, and the file's stops.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ProgramRun.h"
#include "SurveyModel.h"
#include "TestFiles.h"

namespace {

// Two sources some 17 m apart under the survey of the default layout.
const TestDipole kWest = {{-8.0, -3.0, 3.5}, {2000.0, 1000.0, 6000.0}};
const TestDipole kEast = {{9.0, 4.0, 5.0}, {-1500.0, 2500.0, 5000.0}};

std::vector<SurveyPoint> TwoSourceSurvey()
{
    const EarthField e;
    std::vector<SurveyPoint> points = MakeSurvey(kWest, e, Measured::TotalField, SurveyLayout());
    for (SurveyPoint& p : points) {
        const double at[3] = {p.x, p.y, p.z};
        p.value += TotalField(kEast, e, at);
    }
    return points;
}

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void ExpectRecovered(const PosLine& pos, const TestDipole& d, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(pos.Get(kX), d.position[0], 0.01);
    EXPECT_NEAR(pos.Get(kY), d.position[1], 0.01);
    EXPECT_NEAR(pos.Get(kZ), d.position[2], 0.01);
    const double diff[3] = {pos.Get(kJx) - d.moment[0], pos.Get(kJy) - d.moment[1],
                            pos.Get(kJz) - d.moment[2]};
    EXPECT_LT(Norm(diff), 0.005 * Norm(d.moment));
}

ProgramResult RunOn(const std::vector<std::string>& args, const std::vector<SurveyPoint>& points)
{
    ProgramResult r = RunSourcefit(args, SurveyTableText(points));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    return r;
}

}  // namespace

// Both sources come back, in the order of the file, each line with the target name. -Fix and -M
// act only on a source the program makes itself, so they change nothing here: the moments are
// still fitted.
TEST(SourceFitDipoleFile, TwoDipolesRecoveredInFileOrder)
{
    const std::string file = WriteTestFile("dipoles.txt", "10 5 4\n\n-7 -2 3 0 0 0 0\n");
    const std::vector<std::vector<std::string>> runs = {
        {"-Dipoles", file, "-Tg", "pair"},
        {"-Dipoles", file, "-Tg", "pair", "-Fix", "2_9.0", "-M", "100"},
    };
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.size());
        const ProgramResult r = RunOn(args, TwoSourceSurvey());
        const std::vector<PosLine> pos = ParsePosLines(r.out);
        ASSERT_EQ(pos.size(), 2u) << r.out.substr(0, 400) << r.err;
        ExpectRecovered(pos[0], kEast, "first line of the file");
        ExpectRecovered(pos[1], kWest, "second line of the file");
        for (const PosLine& p : pos) {
            EXPECT_EQ(p.name, "pair");
            EXPECT_LT(p.Get(kFit), 1e-3);
        }
        EXPECT_EQ(r.err.find("pos "), std::string::npos);  // no start dipole of its own
        EXPECT_NE(r.err.find("Total objects 9\n"), std::string::npos);  // 7 lines, 2 dipoles
        EXPECT_GT(NumberAfter(r.err, "Linear fit "), 0.0);  // the linear step ran
    }
}

// The file's fixed coordinates hold through the fit and show no error.
TEST(SourceFitDipoleFile, FixedCoordinatesOfTheFile)
{
    const std::string file = WriteTestFile("dipoles.txt", "9 4 5 0 0 0 1\n-7 -2 3 0 1 1 0\n");
    const ProgramResult r = RunOn({"-Dipoles", file}, TwoSourceSurvey());
    const std::vector<PosLine> pos = ParsePosLines(r.out);
    ASSERT_EQ(pos.size(), 2u) << r.err;
    EXPECT_EQ(pos[0].Get(kZ), 5.0);
    EXPECT_EQ(pos[0].Get(kDZ), 0.0);
    EXPECT_GT(pos[0].Get(kDX), 0.0);
    EXPECT_EQ(pos[1].Get(kX), -7.0);
    EXPECT_EQ(pos[1].Get(kY), -2.0);
    EXPECT_EQ(pos[1].Get(kDX), 0.0);
    EXPECT_EQ(pos[1].Get(kDY), 0.0);
    EXPECT_GT(pos[1].Get(kDZ), 0.0);
}

// Skipped lines are reported and the run goes on; a stop comes before any output.
TEST(SourceFitDipoleFile, BadLinesAndStops)
{
    const std::vector<SurveyPoint> points = TwoSourceSurvey();
    {
        const std::string file = WriteTestFile("short.txt", "10 5 4\n3 4\n-7 -2 3\n");
        const ProgramResult r = RunOn({"-Dipoles", file}, points);
        EXPECT_EQ(ParsePosLines(r.out).size(), 2u);
        EXPECT_NE(r.err.find("Dipole list line 2 has 2 of the 3 numbers needed: line skipped\n"),
                  std::string::npos);
    }
    struct Stop {
        std::string file;
        const char* message;
    };
    const Stop stops[] = {
        {TestFolder() + "missing.txt", "Can not open file with dipoles. Stop.\n"},
        {WriteTestFile("nan.txt", "10 5 4\n-7 nan 3\n"),
         "Dipole list line 2 holds a position that is not finite. Stop.\n"},
    };
    for (const Stop& s : stops) {
        const ProgramResult r = RunOn({"-Dipoles", s.file}, points);
        EXPECT_EQ(r.out, "");
        const std::string tail = s.message;
        ASSERT_GE(r.err.size(), tail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
        EXPECT_EQ(r.err.find("Total objects"), std::string::npos);
    }
}
