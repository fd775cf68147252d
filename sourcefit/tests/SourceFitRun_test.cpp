// The whole program on surveys generated from known dipoles: the recovered source, the result
// line's fields, the texts on standard error, stopping, and degenerate surveys.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <string>
#include <vector>

#include "NumberText.h"
#include "ProgramRun.h"
#include "SurveyModel.h"

namespace {

const double kDegree = 180.0 / 3.14159265358979323846;

// Buried 4 m below the sensors, slightly off the survey's centre.
const TestDipole kSource = {{1.3, -2.1, 4.0}, {300.0, -200.0, 800.0}};

const char kInfo5[] =
    "DNLS1: number of calls to FCN for function evaluation has reached its limit or executaion "
    "has been cancelled";

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Position within 1 cm, moment vector within 0.5 % of its size. An absolute gradient is the same
// for m and -m, so signFree accepts either.
void ExpectSourceRecovered(const PosLine& pos, const TestDipole& d, const std::string& what,
                           bool signFree = false)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(pos.Get(kX), d.position[0], 0.01);
    EXPECT_NEAR(pos.Get(kY), d.position[1], 0.01);
    EXPECT_NEAR(pos.Get(kZ), d.position[2], 0.01);
    const double size = Norm(d.moment);
    const double sign = signFree && pos.Get(kJz) * d.moment[2] < 0.0 ? -1.0 : 1.0;
    const double diff[3] = {sign * pos.Get(kJx) - d.moment[0], sign * pos.Get(kJy) - d.moment[1],
                            sign * pos.Get(kJz) - d.moment[2]};
    EXPECT_LT(Norm(diff), 0.005 * size)
        << pos.Get(kJx) << " " << pos.Get(kJy) << " " << pos.Get(kJz);
    EXPECT_NEAR(pos.Get(kJt), size, 0.005 * size);
}

bool HasNotANumber(const std::string& text)
{
    for (const char* word : {"nan", "NaN", "inf", "INF"})
        if (text.find(word) != std::string::npos) return true;
    return false;
}

// The lines of stderr that start with "iter=".
std::vector<std::string> IterationLines(const std::string& err)
{
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(err))
        if (line.rfind("iter=", 0) == 0) lines.push_back(line);
    return lines;
}

double Discrepancy(const std::string& iterLine)
{
    const std::size_t at = iterLine.find("discrepancy=");
    return at == std::string::npos ? NAN : TextToDouble(iterLine.c_str() + at + 12);
}

// The line that follows the last "iter=" line: the solver's text.
std::string SolverText(const std::string& err)
{
    std::vector<std::string> lines = TextLines(err);
    for (std::size_t i = lines.size(); i-- > 0;)
        if (lines[i].rfind("iter=", 0) == 0) return i + 1 < lines.size() ? lines[i + 1] : "";
    for (const std::string& line : lines)
        if (line.rfind("DNLS1:", 0) == 0) return line;
    return "";
}

ProgramResult RunOn(const std::vector<std::string>& args, const std::vector<SurveyPoint>& points)
{
    ProgramResult r = RunSourcefit(args, SurveyTableText(points));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    return r;
}

PosLine OnlyPosLine(const ProgramResult& r)
{
    std::vector<PosLine> pos = ParsePosLines(r.out);
    EXPECT_EQ(pos.size(), 1u) << r.out.substr(0, 400) << r.err;
    return pos.empty() ? PosLine{"", std::vector<double>(15, NAN)} : pos[0];
}

}  // namespace

// Noise-free total field, gradient and absolute gradient surveys give the source back, alone or
// over a regional plane.
TEST(SourceFitRun, RecoversDipoleInEveryMeasurement)
{
    struct Case {
        const char* what;
        Measured measured;
        std::vector<std::string> args;
        double level, ax, ay;
    };
    const Case cases[] = {
        {"total field", Measured::TotalField, {"-Z", "2"}, 0.0, 0.0, 0.0},
        {"total field over a plane", Measured::TotalField, {"-Bg", "1"}, 48.0, 0.35, -0.2},
        {"vertical gradient", Measured::VerticalGradient, {"-G", "0", "0", "1"}, 0.0, 0.0, 0.0},
        {"absolute gradient", Measured::AbsoluteGradient, {"-AbsGrad"}, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SurveyLayout layout;
        layout.level = c.level;
        layout.ax = c.ax;
        layout.ay = c.ay;
        ProgramResult r = RunOn(c.args, MakeSurvey(kSource, EarthField(), c.measured, layout));
        ExpectSourceRecovered(OnlyPosLine(r), kSource, c.what,
                              c.measured == Measured::AbsoluteGradient);
        EXPECT_FALSE(HasNotANumber(r.out + r.err)) << c.what;
    }
}
