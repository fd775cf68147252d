// The whole program on surveys generated from known dipoles: the recovered source, the result
// line's fields, the texts on standard error, stopping, and degenerate surveys.
#include <gtest/gtest.h>

#include <algorithm>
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
const TestDipole kSource = {{1.3, -2.1, 4.0}, {3000.0, -2000.0, 8000.0}};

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

// The number of shift lines of the object reports that show a fitted (not fixed) shift.
int FreeShiftReports(const std::string& err)
{
    int count = 0;
    for (const std::string& line : TextLines(err))
        if (line.find("-shift = ") != std::string::npos && line.find("FIXED") == std::string::npos)
            ++count;
    return count;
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

// The size and direction of the moment against the generating one, and the Earth field's angle.
TEST(SourceFitRun, MomentAnglesOfTheResultLine)
{
    ProgramResult r = RunOn({"-Z", "2"}, MakeSurvey(kSource, EarthField(), Measured::TotalField, {}));
    const PosLine pos = OnlyPosLine(r);
    const double* m = kSource.moment;
    const double size = Norm(m);
    EXPECT_NEAR(pos.Get(kIncl), std::asin(m[2] / size) * kDegree, 0.05);
    EXPECT_NEAR(pos.Get(kDecl), std::atan2(m[0], m[1]) * kDegree, 0.05);
    const EarthField e;
    const double t[3] = {std::cos(e.inclination / kDegree) * std::sin(e.declination / kDegree),
                         std::cos(e.inclination / kDegree) * std::cos(e.declination / kDegree),
                         std::sin(e.inclination / kDegree)};
    EXPECT_NEAR(pos.Get(kAngl), std::acos((m[0] * t[0] + m[1] * t[1] + m[2] * t[2]) / size) * kDegree,
                0.05);
    // Noise-free data leave nothing to fit but rounding.
    EXPECT_LT(pos.Get(kFit), 0.005);
    EXPECT_EQ(pos.name, "");
}

// Lines recorded off their true track by a few decimetres: with -S every line but the one nearest
// the centre moves, the source comes back, and the tables show the lines where they were.
TEST(SourceFitRun, ShiftedLinesAreRecovered)
{
    // Five lines across the anomaly: a line far from the source has too little signal to place.
    SurveyLayout layout;
    layout.northings = {-5.1, -3.6, -2.1, -0.6, 0.9};
    std::vector<SurveyPoint> points = MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
    // L2 was really 0.4 m further east and 0.3 m further north, L5 0.25 m further west.
    for (SurveyPoint& p : points) {
        if (p.line == "L2") {
            p.x -= 0.4;
            p.y -= 0.3;
        } else if (p.line == "L5") {
            p.x += 0.25;
        }
    }
    ProgramResult r = RunOn({"-S", "-Z", "3"}, points);
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "shifted lines");
    EXPECT_NE(r.err.find("\nFixed line L3\n"), std::string::npos) << r.err;

    // The tables: rows "X Y Z T LINE Tsynt", in input order.
    std::vector<std::string> rows;
    for (const std::string& line : TextLines(r.out))
        if (line.find(" L2 ") != std::string::npos || line.find(" L5 ") != std::string::npos)
            rows.push_back(line);
    ASSERT_EQ(rows.size(), 2u * 121u);
    for (std::size_t i = 0; i < rows.size(); i += 30) {
        const bool l2 = rows[i].find(" L2 ") != std::string::npos;
        // Recorded off track, shown on it.
        const double x = TextToDouble(rows[i].c_str());
        const double trueX = -30.0 + 0.5 * static_cast<double>(i % 121);
        const char* afterX = rows[i].c_str() + rows[i].find_first_of(" ");
        const double y = TextToDouble(afterX);
        EXPECT_NEAR(x, trueX, 0.01) << rows[i];
        EXPECT_NEAR(y, l2 ? -3.6 : 0.9, 0.01) << rows[i];
    }

    // Without -S the same survey does not fit.
    ProgramResult fixedLines = RunOn({"-Z", "3"}, points);
    EXPECT_GT(OnlyPosLine(fixedLines).Get(kFit), 50.0 * OnlyPosLine(r).Get(kFit));
    EXPECT_EQ(fixedLines.err.find("Fixed line"), std::string::npos);
}

// With two lines the one whose box centre is nearer the centroid stays; -FixedLine names another.
TEST(SourceFitRun, FixedLineChoice)
{
    SurveyLayout layout;
    layout.northings = {-1.0, 5.0};
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
    ProgramResult chosen = RunOn({"-S"}, points);
    EXPECT_NE(chosen.err.find("\nFixed line L1\n"), std::string::npos);
    ProgramResult named = RunOn({"-S", "-FixedLine", "L2"}, points);
    EXPECT_NE(named.err.find("\nFixed line L2\n"), std::string::npos);
    ProgramResult unknown = RunOn({"-S", "-FixedLine", "L7"}, points);
    EXPECT_NE(unknown.err.find("\nFixed line L1\n"), std::string::npos);
    // A single line is the fixed line itself, and nothing moves.
    layout.northings = {2.0};
    ProgramResult single = RunOn({"-S", "-LinearOnly"},
                                 MakeSurvey(kSource, EarthField(), Measured::TotalField, layout));
    EXPECT_NE(single.err.find("\nFixed line L1\n"), std::string::npos);
    EXPECT_EQ(FreeShiftReports(single.err), 0);
    EXPECT_EQ(FreeShiftReports(chosen.err), 2);  // L2's along-line and across-line shifts
}

// -LinearOnly: the dipole stays at its start, FIT is the linear RMS, and the solver is silent.
TEST(SourceFitRun, LinearOnly)
{
    ProgramResult r = RunOn({"-LinearOnly", "-Z", "3.5"},
                            MakeSurvey(kSource, EarthField(), Measured::TotalField, {}));
    const PosLine pos = OnlyPosLine(r);
    EXPECT_NEAR(pos.Get(kX), 0.0, 1e-9);
    EXPECT_NEAR(pos.Get(kY), 0.0, 1e-9);
    EXPECT_NEAR(pos.Get(kZ), 3.5, 1e-9);
    EXPECT_NE(r.err.find("pos 0.0000000000 0.0000000000 3.5000000000\nTotal objects 8\n"),
              std::string::npos);
    const double linear = NumberAfter(r.err, "Linear fit ");
    EXPECT_GT(linear, 0.5);
    EXPECT_NEAR(pos.Get(kFit), linear, 0.005);
    EXPECT_TRUE(IterationLines(r.err).empty());
    EXPECT_EQ(r.err.find("DNLS1"), std::string::npos);
}

// -M sets a vertical start moment instead of the linear step. With -LinearOnly it is the result,
// and "Linear fit" and FIT are the RMS misfit of that model, computed here on our own.
TEST(SourceFitRun, VerticalStartMoment)
{
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, {});
    ProgramResult r = RunOn({"-M", "100", "-LinearOnly", "-Z", "3"}, points);
    const PosLine pos = OnlyPosLine(r);
    EXPECT_DOUBLE_EQ(pos.Get(kJz), 100.0);
    EXPECT_DOUBLE_EQ(pos.Get(kJx), 0.0);
    EXPECT_DOUBLE_EQ(pos.Get(kJy), 0.0);
    EXPECT_NEAR(pos.Get(kIncl), 90.0, 1e-9);

    const TestDipole start = {{0.0, 0.0, 3.0}, {0.0, 0.0, 100.0}};
    double sum = 0.0;
    for (const SurveyPoint& p : points) {
        const double at[3] = {p.x, p.y, p.z};
        const double d = p.value - TotalField(start, EarthField(), at);
        sum += d * d;
    }
    const double rms = std::sqrt(sum / static_cast<double>(points.size()));
    EXPECT_NEAR(NumberAfter(r.err, "Linear fit "), rms, 1e-5 * rms + 1e-6);
    EXPECT_NEAR(pos.Get(kFit), rms, 0.005);
    // The tables show that model too, not an empty column.
    const std::vector<std::string> lines = TextLines(r.out);
    bool sawRow = false;
    for (const std::string& line : lines) {
        if (line.find(" L4 ") == std::string::npos) continue;
        // X Y Z T LINE Tsynt
        std::vector<double> v;
        const char* s = line.c_str();
        double x = 0.0;
        const char* end = nullptr;
        while (ReadNumber(s, &x, &end)) {
            v.push_back(x);
            s = end;
        }
        ASSERT_GE(v.size(), 4u);
        const double tsynt = TextToDouble(line.c_str() + line.find(" L4 ") + 4);
        const double at[3] = {v[0], v[1], v[2]};
        EXPECT_NEAR(tsynt, TotalField(start, EarthField(), at), 1e-6) << line;
        sawRow = true;
        break;
    }
    EXPECT_TRUE(sawRow);

    // Followed by the nonlinear step the start moment leads to the source.
    ProgramResult fitted = RunOn({"-M", "100", "-Z", "3"}, points);
    ExpectSourceRecovered(OnlyPosLine(fitted), kSource, "-M then nonlinear");
}

// -Fix 2_5.0 holds the depth at 5 m with no error; -Fix 0 holds X at the centroid.
TEST(SourceFitRun, FixedCoordinates)
{
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, {});
    const PosLine depth = OnlyPosLine(RunOn({"-Fix", "2_5.0"}, points));
    EXPECT_DOUBLE_EQ(depth.Get(kZ), 5.0);
    EXPECT_EQ(depth.Get(kDZ), 0.0);
    EXPECT_GT(depth.Get(kDX), 0.0);
    EXPECT_GT(depth.Get(kFit), 0.05);  // the wrong depth cannot fit
    const PosLine east = OnlyPosLine(RunOn({"-Fix", "0", "-Fix", "7_3"}, points));
    EXPECT_DOUBLE_EQ(east.Get(kX), 0.0);
    EXPECT_EQ(east.Get(kDX), 0.0);
    EXPECT_GT(east.Get(kDZ), 0.0);
}

// -Tg fills the name field of the result line.
TEST(SourceFitRun, TargetNameInResultLine)
{
    ProgramResult r = RunOn({"-Tg", "T17", "-LinearOnly"},
                            MakeSurvey(kSource, EarthField(), Measured::TotalField, {}));
    EXPECT_EQ(OnlyPosLine(r).name, "T17");
    EXPECT_EQ(r.out.rfind("# NAME FIT(nT/m) FIT(%) X(m) Y(m) Z(m) Jt(cgs) INCL(deg) DECL(deg) "
                          "ANGL(deg) Jx Jy Jz DX DY DZ\n#POS T17 ",
                          0),
              0u);
}

// On a noisy survey FIT is the last reported discrepancy times sqrt(M / (M - N)), and the solver's
// text follows the last report.
TEST(SourceFitRun, FitIsLastDiscrepancyWithDegreesOfFreedom)
{
    SurveyLayout layout;
    layout.northings = {-4.0, 0.0, 4.0};
    layout.halfLength = 8.0;
    layout.step = 1.0;  // 3 lines of 17 points: M = 51
    layout.noise = 6.0;
    layout.seed = 7;
    layout.level = 20.0;
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
    // Dipole 3 + 3, quadratic background 6 (its z term fixed): N = 12.
    ProgramResult r = RunOn({"-Bg", "2"}, points);
    const std::vector<std::string> iters = IterationLines(r.err);
    ASSERT_FALSE(iters.empty());
    const double last = Discrepancy(iters.back());
    const double expected = last * std::sqrt(51.0 / (51.0 - 12.0));
    EXPECT_NEAR(OnlyPosLine(r).Get(kFit), expected, 0.0051);
    EXPECT_GT(expected - last, 0.1);  // the factor is visible at two decimals
    // FIT% against the largest observed value.
    double largest = -1e30;
    for (const SurveyPoint& p : points) largest = std::fmax(largest, p.value);
    EXPECT_NEAR(OnlyPosLine(r).Get(kFitPercent), 100.0 * OnlyPosLine(r).Get(kFit) / largest,
                0.0051 * 100.0 / largest + 0.005);

    const std::string text = SolverText(r.err);
    const std::vector<std::string> converged = {
        "DNLS1: both actual and predicted relative reductions in the sum of squares are at most "
        "FTOL=1.49012e-008",
        "DNLS1: relative error between two consecutive iterates is at most XTOL=1.49012e-008",
        "DNLS1:  both actual and predicted relative reductions in the sum of squares are at most "
        "FTOL=1.49012e-008 and relative error between two consecutive iterates is at most "
        "XTOL=1.49012e-008"};
    EXPECT_NE(std::find(converged.begin(), converged.end(), text), converged.end()) << text;
    // Order of the texts on standard error.
    const std::size_t linear = r.err.find("Linear fit ");
    EXPECT_LT(r.err.find("Total objects 5\n"), linear);
    EXPECT_LT(linear, r.err.find("iter=1 discrepancy="));
    EXPECT_LT(r.err.find(text), r.err.find("\n\nObject #1\n"));
    EXPECT_NE(r.err.find("\n\nObject #5\nLinear background"), std::string::npos);
}

namespace {

// A survey big enough that its fit is still running when a key arrives.
std::string LargeSurveyText()
{
    SurveyLayout layout;
    layout.northings.clear();
    for (int l = 0; l < 20; ++l) layout.northings.push_back(-19.0 + 2.0 * l);
    layout.halfLength = 60.0;
    layout.step = 0.1;  // 20 lines of 1201 points
    layout.noise = 0.5;
    return SurveyTableText(MakeSurvey(kSource, EarthField(), Measured::TotalField, layout));
}

// What every stopped run must still show: the solver's evaluation-limit text, the result line
// and the tables, then the reports.
void ExpectStoppedRunWritten(const ProgramResult& r)
{
    ASSERT_TRUE(r.exited) << r.signal << " " << r.err.substr(0, 1000);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(SolverText(r.err), kInfo5);
    const std::vector<PosLine> pos = ParsePosLines(r.out);
    ASSERT_EQ(pos.size(), 1u);
    EXPECT_FALSE(HasNotANumber(r.out.substr(0, 2000)));
    EXPECT_NE(r.out.find("\nX   Y    Z   T  Line Tsynt"), std::string::npos);
    EXPECT_NE(r.err.find("\n\nObject #1\n"), std::string::npos);
    // A key pressed: the results are no converged fit, and standard error says why.
    EXPECT_NE(r.err.find("\nWarning: the fit was interrupted by Ctrl-C: the position "
                         "written is not a converged fit\n"),
              std::string::npos)
        << r.err.substr(0, 2000);
}

}  // namespace

// A key pressed while the table is read stops the fit at its first iteration report; the results
// are written as after any fit.
TEST(SourceFitRun, InterruptBeforeTheFitStopsAtFirstReport)
{
    RunningProgram program("sourcefit", {"-Z", "3"});
    ASSERT_TRUE(program.Started());
    const std::string table = SurveyTableText(
        MakeSurvey(kSource, EarthField(), Measured::TotalField, SurveyLayout()));
    // A short row's message shows that the program is reading, with its handler in place.
    const std::size_t half = table.find('\n', table.size() / 2) + 1;
    program.Write(table.substr(0, half) + "1 2\n");
    ASSERT_TRUE(program.WaitForError("row skipped\n")) << program.ErrorSoFar();
    program.Signal(SIGINT);
    ASSERT_TRUE(program.WaitForError("signal\n")) << program.ErrorSoFar();
    program.Write(table.substr(half));
    ProgramResult r = program.Finish();
    ExpectStoppedRunWritten(r);
    const std::vector<std::string> iters = IterationLines(r.err);
    ASSERT_FALSE(iters.empty());
    EXPECT_EQ(iters[0].rfind("iter=1 ", 0), 0u);
    // The report that sees the flag, then at most the solver's closing report.
    EXPECT_LE(iters.size(), 2u) << r.err.substr(0, 600);
}

// A key during the nonlinear step ends it at the next iteration report.
TEST(SourceFitRun, InterruptDuringTheFitEndsItAtNextReport)
{
    // Far from the source at the start and with differenced derivatives: many slow iterations.
    RunningProgram program("sourcefit", {"-Z", "12", "-Deriv", "1"});
    ASSERT_TRUE(program.Started());
    program.Write(LargeSurveyText());
    program.CloseInput();
    ASSERT_TRUE(program.WaitForError("iter=2 ", 60000)) << program.ErrorSoFar();
    program.Signal(SIGINT);
    ProgramResult r = program.Finish();
    ExpectStoppedRunWritten(r);
    const std::size_t signal = r.err.find("signal\n");
    ASSERT_NE(signal, std::string::npos);
    // Reports after the key: the one that sees the flag, then at most the closing one.
    const std::vector<std::string> after = IterationLines(r.err.substr(signal));
    EXPECT_GE(after.size(), 1u);
    EXPECT_LE(after.size(), 2u) << r.err.substr(signal, 600);
}

// -niter 0: the solver refuses to start; the linear step's model stands, with a defined FIT and no
// NaN anywhere.
TEST(SourceFitRun, NoEvaluationsAllowed)
{
    SurveyLayout layout;
    layout.noise = 0.3;
    ProgramResult r = RunOn({"-niter", "0"}, MakeSurvey(kSource, EarthField(), Measured::TotalField, layout));
    EXPECT_FALSE(HasNotANumber(r.out + r.err));
    EXPECT_NE(r.err.find("\nDNLS1: improper input parameters.\n"), std::string::npos);
    EXPECT_TRUE(IterationLines(r.err).empty());
    const PosLine pos = OnlyPosLine(r);
    EXPECT_NEAR(pos.Get(kX), 0.0, 1e-9);  // still at the start
    // FIT is the linear step's misfit over the degrees of freedom: 847 points, 6 parameters.
    const double linear = NumberAfter(r.err, "Linear fit ");
    EXPECT_NEAR(pos.Get(kFit), linear * std::sqrt(847.0 / 841.0), 0.0051);
    EXPECT_EQ(pos.Get(kDX), 0.0);
    EXPECT_NE(r.err.find("\nDNLS1: improper input parameters.\nWarning: the solver made no "
                         "iteration (fewer points than free parameters, or no evaluation "
                         "allowed): the position written is not a converged fit\n"),
              std::string::npos)
        << r.err.substr(0, 2000);
}

// Every way the nonlinear step can end, and the one warning line each gives: results that are
// no converged fit are written as always, with the reason on standard error; a converged fit
// gives no such line.
TEST(SourceFitRun, ResultsThatDidNotConvergeAreSaid)
{
    SurveyLayout layout;
    layout.noise = 0.3;
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
    struct Case {
        std::vector<std::string> args;
        const char* warning;  // null: converged, no warning
    };
    const Case cases[] = {
        {{"-Z", "3"}, nullptr},
        {{"-Z", "3", "-niter", "3"},
         "Warning: the fit stopped at its evaluation limit of 3 evaluations: the "
         "position written is not a converged fit\n"},
        {{"-Z", "3", "-niter", "0"},
         "Warning: the solver made no iteration (fewer points than free parameters, or no "
         "evaluation allowed): the position written is not a converged fit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        const ProgramResult r = RunOn(c.args, points);
        EXPECT_EQ(ParsePosLines(r.out).size(), 1u);
        if (!c.warning) {
            EXPECT_EQ(r.err.find("Warning:"), std::string::npos) << r.err.substr(0, 2000);
            continue;
        }
        // After the solver's text, once.
        const std::size_t at = r.err.find(c.warning);
        ASSERT_NE(at, std::string::npos) << r.err.substr(0, 2000);
        EXPECT_EQ(r.err.find(c.warning, at + 1), std::string::npos);
        EXPECT_LT(r.err.find("\nDNLS1: "), at);
    }
}

// Fewer points than parameters: no crash, no NaN, FIT the plain RMS.
TEST(SourceFitRun, FewerPointsThanParameters)
{
    const std::vector<SurveyPoint> all =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, SurveyLayout());
    for (std::size_t count : {1u, 2u, 4u}) {
        std::vector<SurveyPoint> few;
        for (std::size_t i = 0; i < count; ++i) few.push_back(all[3 * 121 + 55 + 3 * i]);
        ProgramResult r = RunOn({"-Bg", "1"}, few);
        SCOPED_TRACE(count);
        EXPECT_FALSE(HasNotANumber(r.out + r.err)) << r.out << r.err;
        EXPECT_NE(r.err.find("\nDNLS1: improper input parameters.\n"), std::string::npos);
        const PosLine pos = OnlyPosLine(r);
        EXPECT_GE(pos.Get(kFit), 0.0);
        EXPECT_NEAR(pos.Get(kFit), NumberAfter(r.err, "Linear fit "), 0.0051);
    }
}

// A survey line that happens to be called "dipole" is no result line.
TEST(SourceFitRun, LineNamedDipoleIsNoResult)
{
    std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, SurveyLayout());
    for (SurveyPoint& p : points)
        if (p.line == "L2") p.line = "dipole";
    ProgramResult r = RunOn({"-LinearOnly"}, points);
    EXPECT_EQ(ParsePosLines(r.out).size(), 1u);
    EXPECT_NE(r.out.find(" dipole "), std::string::npos);  // its table is there
}

// A table whose largest value is exactly 0 gives FIT% 0.00 instead of a division by zero.
TEST(SourceFitRun, LargestValueZeroGivesZeroPercent)
{
    std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, SurveyLayout());
    double largest = -1e30;
    for (const SurveyPoint& p : points) largest = std::fmax(largest, p.value);
    for (SurveyPoint& p : points) p.value -= largest;
    ProgramResult r = RunOn({"-Bg", "0", "-LinearOnly"}, points);
    const PosLine pos = OnlyPosLine(r);
    EXPECT_GT(pos.Get(kFit), 0.1);
    EXPECT_EQ(pos.Get(kFitPercent), 0.0);
}

// -Ind: one moment along the Earth's field; the result line shows the field's own direction.
TEST(SourceFitRun, InducedDipole)
{
    const EarthField e;
    const TestDipole induced = DipoleAlong(-2.0, 3.0, 5.0, 6000.0, e.inclination, e.declination);
    ProgramResult r = RunOn({"-Ind", "-Z", "3"}, MakeSurvey(induced, e, Measured::TotalField, {}));
    const PosLine pos = OnlyPosLine(r);
    ExpectSourceRecovered(pos, induced, "induced");
    EXPECT_NEAR(pos.Get(kIncl), e.inclination, 1e-9);
    EXPECT_NEAR(pos.Get(kDecl), e.declination, 1e-9);
    EXPECT_EQ(pos.Get(kAngl), 0.0);
    EXPECT_NE(r.err.find("Mag. Moment - induced only:\n Jt: "), std::string::npos);
}

// -Bg 0: only the level is fitted; the slopes and the z term stay at 0.
TEST(SourceFitRun, ConstantLevelBackground)
{
    SurveyLayout layout;
    layout.level = 25.0;
    ProgramResult r =
        RunOn({"-Bg", "0"}, MakeSurvey(kSource, EarthField(), Measured::TotalField, layout));
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "level");
    const std::size_t report = r.err.find("Linear background");
    ASSERT_NE(report, std::string::npos);
    const std::string background = r.err.substr(report);
    for (const char* fixed : {"\n A=0 FIXED\n", "\n B=0 FIXED\n", "\n C=0 FIXED\n"})
        EXPECT_NE(background.find(fixed), std::string::npos) << fixed;
    EXPECT_NEAR(NumberAfter(background, " D="), 25.0, 1e-3);
}

namespace {

// The X and Y the tables show for the rows of one line (recorded positions moved by the line's
// fitted shifts), in input order.
std::vector<std::pair<double, double>> ShownPositions(const std::string& out,
                                                      const std::string& line)
{
    std::vector<std::pair<double, double>> shown;
    const std::string tag = " " + line + " ";
    for (const std::string& row : TextLines(out)) {
        if (row.rfind("#", 0) == 0 || row.find(tag) == std::string::npos) continue;
        double x = 0.0, y = 0.0;
        const char* end = nullptr;
        if (!ReadNumber(row.c_str(), &x, &end) || !ReadNumber(end, &y)) continue;
        shown.emplace_back(x, y);
    }
    return shown;
}

int CountLinesStartingWith(const std::string& text, const std::string& start)
{
    int count = 0;
    for (const std::string& line : TextLines(text))
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

}  // namespace

// -S from the default start on the bundled survey: the shifts are fitted from the result with
// the shifts held, so no edge line runs away and the fit is as good as the fit without shifts.
TEST(SourceFitRun, ShiftsFromTheDefaultStartOnTheBundledSurvey)
{
    const std::string path = std::string(SUITE_SOURCE_DIR) + "/examples/sourcefit/survey.txt";
    FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr) << path;
    std::string table;
    for (std::string line; ReadLine(f, line);)
        table += line + "\n";
    std::fclose(f);

    ProgramResult held = RunSourcefit({"-Bg", "1"}, table);
    ProgramResult shifted = RunSourcefit({"-S", "-Bg", "1"}, table);
    ASSERT_EQ(shifted.exitStatus, 0);
    const PosLine pos = OnlyPosLine(shifted);
    // The generating dipole (examples/sourcefit/make_survey.py).
    EXPECT_NEAR(pos.Get(kX), 3.0, 0.01);
    EXPECT_NEAR(pos.Get(kY), 1.0, 0.01);
    EXPECT_NEAR(pos.Get(kZ), 3.5, 0.01);
    EXPECT_NEAR(pos.Get(kJt), 40000.0, 400.0);
    EXPECT_LE(pos.Get(kFit), OnlyPosLine(held).Get(kFit) + 0.005);
    // Both runs report their iterations; the closing text is the second run's and comes last.
    EXPECT_EQ(CountLinesStartingWith(shifted.err, "iter=1 "), 2) << shifted.err;
    EXPECT_EQ(CountLinesStartingWith(shifted.err, "DNLS1:"), 1);
    EXPECT_EQ(shifted.err.find("Warning"), std::string::npos);
    // The lines were recorded where they ran: 0.2 nT of noise leaves every fitted shift within a
    // few centimetres (about two of its standard errors).
    for (int n = 0; n < 6; ++n) {
        const std::string name = "L" + std::to_string(100 + n);
        const auto shown = ShownPositions(shifted.out, name);
        ASSERT_EQ(shown.size(), 81u) << name;
        for (std::size_t k = 0; k < shown.size(); k += 20) {
            EXPECT_NEAR(shown[k].first, -17.0 + 0.5 * static_cast<double>(k), 0.04) << name;
            EXPECT_NEAR(shown[k].second, -5.0 + 2.0 * n, 0.04) << name;
        }
    }
}

// Twenty lines, each but the fixed one recorded off its true track by a known shift: from the
// default start the dipole and every shift come back within 1 cm.
TEST(SourceFitRun, TwentyLinesWithKnownShifts)
{
    SurveyLayout layout;
    layout.northings.clear();
    for (int k = 0; k < 20; ++k) layout.northings.push_back(-9.5 + k);
    std::vector<SurveyPoint> points = MakeSurvey(kSource, EarthField(), Measured::TotalField, layout);
    // Shift of line k (1-based name Lk) in metres, east and north; L10 is the fixed line.
    auto shiftOf = [](int k, double* east, double* north) {
        *east = k == 10 ? 0.0 : 0.45 * std::sin(1.7 * k);
        *north = k == 10 ? 0.0 : 0.3 * std::cos(2.3 * k);
    };
    for (SurveyPoint& p : points) {
        double east = 0.0, north = 0.0;
        shiftOf(std::stoi(p.line.substr(1)), &east, &north);
        p.x -= east;  // recorded = true - shift
        p.y -= north;
    }
    ProgramResult r = RunOn({"-S", "-FixedLine", "L10"}, points);
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "twenty shifted lines");
    EXPECT_NE(r.err.find("\nFixed line L10\n"), std::string::npos);
    for (int k = 1; k <= 20; ++k) {
        const std::string name = "L" + std::to_string(k);
        const auto shown = ShownPositions(r.out, name);
        ASSERT_EQ(shown.size(), 121u) << name;
        for (std::size_t i = 0; i < shown.size(); i += 40) {
            EXPECT_NEAR(shown[i].first, -30.0 + 0.5 * static_cast<double>(i), 0.01) << name;
            EXPECT_NEAR(shown[i].second, layout.northings[k - 1], 0.01) << name;
        }
    }
}

// Lines far from the anomaly get shifts the data do not fix: each is named on standard error,
// and one line counts them; the lines that see the anomaly are not named.
TEST(SourceFitRun, UndeterminedLineShiftsAreSaid)
{
    SurveyLayout layout;
    layout.northings = {-40.0, -30.0, -20.0, -10.0, 0.0, 10.0, 20.0, 30.0, 40.0};
    layout.noise = 0.3;
    ProgramResult wide = RunOn({"-S"}, MakeSurvey(kSource, EarthField(), Measured::TotalField,
                                                  layout));
    EXPECT_NE(wide.err.find("\nFixed line L5\n"), std::string::npos);
    for (const char* name : {"L1", "L2", "L8", "L9"}) {
        const std::string start = std::string("Warning: line ") + name + ": its shift of ";
        const std::size_t at = wide.err.find(start);
        ASSERT_NE(at, std::string::npos) << name << wide.err.substr(0, 3000);
        const std::string line = wide.err.substr(at, wide.err.find('\n', at) - at);
        EXPECT_NE(line.find(" m, more than a fiftieth of the line's length of 60.00 m: the data do "
                            "not determine it"),
                  std::string::npos)
            << line;
    }
    EXPECT_EQ(CountLinesStartingWith(wide.err, "Warning: line L5:"), 0);
    const std::size_t summary = wide.err.find(" of the 8 fitted line shifts are not determined by "
                                              "the data\n");
    ASSERT_NE(summary, std::string::npos);
    EXPECT_EQ(CountLinesStartingWith(wide.err, "Warning: line L"),
              CountLinesStartingWith(wide.err.substr(0, summary), "Warning: line L"));

    // Ten lines 1 m apart over the source: every shift is determined, none is named.
    SurveyLayout dense;
    dense.northings.clear();
    for (int k = 0; k < 10; ++k) dense.northings.push_back(-6.5 + k);
    dense.noise = 0.3;
    ProgramResult r =
        RunOn({"-S"}, MakeSurvey(kSource, EarthField(), Measured::TotalField, dense));
    EXPECT_EQ(r.err.find("not determined"), std::string::npos) << r.err.substr(0, 3000);
    EXPECT_EQ(r.err.find("Warning"), std::string::npos);
}

// Absolute finite gradients (mode 5) fit from every start depth from which absolute gradients
// (mode 4) do, down to the noise. The layout of the bundled survey, over its dipole: from a
// moment-vector linear step at a zero moment both modes ended in false minima from several of
// these depths.
TEST(SourceFitRun, AbsoluteGradientsFromManyStartDepths)
{
    const double J = 40000.0;
    // x runs from -20 to 20 here, from -17 to 23 there.
    const TestDipole source = DipoleAlong(0.0, 1.0, 3.5, J, 50.0, 20.0);
    SurveyLayout layout;
    layout.northings = {-5.0, -3.0, -1.0, 1.0, 3.0, 5.0};
    layout.halfLength = 20.0;
    layout.noise = 0.05;
    layout.seed = 7;
    const std::vector<SurveyPoint> finite =
        MakeSurvey(source, EarthField(), Measured::AbsoluteFiniteGradient, layout);
    const std::vector<SurveyPoint> exact =
        MakeSurvey(source, EarthField(), Measured::AbsoluteGradient, layout);
    for (const char* depth : {"1", "2", "3", "4", "5", "6"}) {
        SCOPED_TRACE(std::string("-Z ") + depth);
        for (bool mode5 : {false, true}) {
            SCOPED_TRACE(mode5 ? "mode 5" : "mode 4");
            ProgramResult r = mode5 ? RunOn({"-AbsFiniteGrad", "1", "-Z", depth}, finite)
                                    : RunOn({"-AbsGrad", "-Z", depth}, exact);
            const PosLine pos = OnlyPosLine(r);
            EXPECT_LT(pos.Get(kFit), 1.1 * layout.noise);
            EXPECT_NEAR(pos.Get(kX), source.position[0], 0.02);
            EXPECT_NEAR(pos.Get(kY), source.position[1], 0.02);
            EXPECT_NEAR(pos.Get(kZ), source.position[2], 0.02);
            EXPECT_NEAR(pos.Get(kJt), J, 0.01 * J);
            EXPECT_EQ(r.err.find("Warning"), std::string::npos);
        }
    }
    // Noise-free, mode 5 gives the source back as closely as the other modes.
    SurveyLayout clean;
    clean.separation = 0.5;
    ProgramResult r = RunOn({"-AbsFiniteGrad", "0.5"},
                            MakeSurvey(kSource, EarthField(), Measured::AbsoluteFiniteGradient, clean));
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "mode 5", true);
}

// Sources whose moment lies far from the Earth field's direction: from the field-aligned start
// alone both absolute-gradient modes ended in a false minimum 0.6 to 1.2 m away. The fit from
// several starts keeps the lowest misfit and says which start it kept.
TEST(SourceFitRun, AbsoluteGradientsFromSeveralStarts)
{
    struct Case {
        double x, y, z, J, inclination, declination;
    };
    const Case cases[] = {{2.0, -1.5, 3.0, 30000.0, 30.0, 120.0},
                          {1.0, 1.0, 3.5, 40000.0, -20.0, 60.0},
                          {-1.0, -1.0, 3.0, 30000.0, -40.0, -30.0}};
    SurveyLayout layout;
    layout.northings = {-5.0, -3.0, -1.0, 1.0, 3.0, 5.0};
    layout.halfLength = 20.0;
    for (const Case& c : cases) {
        const TestDipole source = DipoleAlong(c.x, c.y, c.z, c.J, c.inclination, c.declination);
        for (bool mode5 : {false, true}) {
            SCOPED_TRACE(FormatText("%g %g %g mode %d", c.x, c.y, c.z, mode5 ? 5 : 4));
            layout.separation = mode5 ? 0.5 : 1.0;
            const std::vector<SurveyPoint> points = MakeSurvey(
                source, EarthField(),
                mode5 ? Measured::AbsoluteFiniteGradient : Measured::AbsoluteGradient, layout);
            ProgramResult r = mode5 ? RunOn({"-AbsFiniteGrad", "0.5", "-Z", "3"}, points)
                                    : RunOn({"-AbsGrad", "-Z", "3"}, points);
            const PosLine pos = OnlyPosLine(r);
            EXPECT_NEAR(pos.Get(kX), c.x, 0.01);
            EXPECT_NEAR(pos.Get(kY), c.y, 0.01);
            EXPECT_NEAR(pos.Get(kZ), c.z, 0.01);
            EXPECT_NEAR(pos.Get(kJt), c.J, 0.005 * c.J);
            EXPECT_NE(r.err.find("\nStart 1 from X "), std::string::npos) << r.err.substr(0, 3000);
            EXPECT_NE(r.err.find("\nKept the fit from start "), std::string::npos);
        }
    }
}

// Sources about one separation below the sensors: the absolute-gradient first run of mode 5
// brings every start to one false minimum of the finite gradients (0.4 to 0.5 m shallow, the
// moment a third too small). The starts in the data's own mode at the kept position find the
// source.
TEST(SourceFitRun, ShallowAbsoluteFiniteGradientSources)
{
    struct Case {
        double x, y, z, J, inclination, declination;
    };
    const Case cases[] = {{-0.02, 2.86, 1.51, 28548.0, 45.31, -170.68},
                          {0.47, -1.43, 1.64, 31996.0, 70.48, -167.31}};
    SurveyLayout layout;
    layout.northings = {-5.0, -3.0, -1.0, 1.0, 3.0, 5.0};
    layout.halfLength = 20.0;
    layout.separation = 1.0;
    layout.noise = 0.05;
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatText("%g %g %g", c.x, c.y, c.z));
        const TestDipole source = DipoleAlong(c.x, c.y, c.z, c.J, c.inclination, c.declination);
        ProgramResult r =
            RunOn({"-AbsFiniteGrad", "1", "-Z", "4"},
                  MakeSurvey(source, EarthField(), Measured::AbsoluteFiniteGradient, layout));
        const PosLine pos = OnlyPosLine(r);
        EXPECT_LT(pos.Get(kFit), 1.1 * layout.noise);
        EXPECT_NEAR(pos.Get(kX), c.x, 0.02);
        EXPECT_NEAR(pos.Get(kY), c.y, 0.02);
        EXPECT_NEAR(pos.Get(kZ), c.z, 0.02);
        EXPECT_NEAR(pos.Get(kJt), c.J, 0.01 * c.J);
        EXPECT_NE(r.err.find(" of 9 (the lowest FIT)\n"), std::string::npos)
            << r.err.substr(0, 3000);
    }
}

// A fitted source above the sensors is flagged.
TEST(SourceFitRun, SourceAboveTheSensorsIsWarnedOf)
{
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::TotalField, {});
    ProgramResult r = RunOn({"-Fix", "2_-1.5"}, points);
    EXPECT_NE(r.err.find("\nWarning: the fitted dipole at Z -1.50 m lies above the sensors (the "
                         "shallowest at Z 0.00 m)\n"),
              std::string::npos)
        << r.err;
    ProgramResult buried = RunOn({"-Fix", "2_1.5"}, points);
    EXPECT_EQ(buried.err.find("Warning"), std::string::npos);
}

// Finite gradients along the -G direction (mode 3).
TEST(SourceFitRun, FiniteGradientFit)
{
    SurveyLayout layout;
    layout.separation = 0.5;
    ProgramResult r = RunOn({"-Finite", "0.5", "-Z", "3"},
                            MakeSurvey(kSource, EarthField(), Measured::FiniteGradient, layout));
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "mode 3");
}

// Per-point gradient directions: every line tilts its sensor pair differently.
TEST(SourceFitRun, CustomGradientDirections)
{
    std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::VerticalGradient, {});
    for (std::size_t i = 0; i < points.size(); ++i) {
        SurveyPoint& p = points[i];
        const double a = 0.3 * std::sin(0.05 * static_cast<double>(i)), b = 0.2 * std::cos(0.11 * i);
        const double len = std::sqrt(a * a + b * b + 1.0);
        const double n[3] = {a / len, b / len, 1.0 / len};
        const double at[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) p.direction[k] = n[k];
        p.value = MeasuredValue(Measured::VerticalGradient, kSource, EarthField(), at, n);
    }
    ProgramResult r = RunSourcefit({"-CustomGradient", "-G", "0", "0", "1"},
                                   SurveyTableText(points, true));
    ASSERT_EQ(r.exitStatus, 0);
    ExpectSourceRecovered(OnlyPosLine(r), kSource, "per-point directions");
    // Read as a common vertical direction the same table does not fit.
    std::vector<SurveyPoint> vertical = points;
    for (SurveyPoint& p : vertical) p.direction[0] = p.direction[1] = 0.0, p.direction[2] = 1.0;
    ProgramResult wrong = RunSourcefit({"-CustomGradient", "-G", "0", "0", "1"},
                                       SurveyTableText(vertical, true));
    EXPECT_GT(OnlyPosLine(wrong).Get(kFit), 100.0 * OnlyPosLine(r).Get(kFit));
}

// A local X axis that does not point east: the survey is drawn in local axes, where the Earth's
// field has the declination D + 90 - azimuth; the moment's declination is reported from north.
TEST(SourceFitRun, LocalAxisAzimuth)
{
    const double azimuth = 30.0;
    EarthField local;
    local.declination = EarthField().declination + 90.0 - azimuth;
    ProgramResult r = RunOn({"-Az", "30"}, MakeSurvey(kSource, local, Measured::TotalField, {}));
    const PosLine pos = OnlyPosLine(r);
    ExpectSourceRecovered(pos, kSource, "-Az 30");
    const double* m = kSource.moment;  // local x, y, z
    EXPECT_NEAR(pos.Get(kDecl), std::atan2(m[0], m[1]) * kDegree + azimuth - 90.0, 0.05);
    ProgramResult east = RunOn({"-Az", "90"}, MakeSurvey(kSource, local, Measured::TotalField, {}));
    EXPECT_GT(OnlyPosLine(east).Get(kFit), 100.0 * pos.Get(kFit));
}

// -M with -Ind starts the induced moment at that size.
TEST(SourceFitRun, InducedStartMoment)
{
    const EarthField e;
    const TestDipole induced = DipoleAlong(-2.0, 3.0, 5.0, 6000.0, e.inclination, e.declination);
    const std::vector<SurveyPoint> points = MakeSurvey(induced, e, Measured::TotalField, {});
    const PosLine start = OnlyPosLine(RunOn({"-Ind", "-M", "500", "-LinearOnly"}, points));
    EXPECT_NEAR(start.Get(kJt), 500.0, 1e-9);
    EXPECT_NEAR(start.Get(kIncl), e.inclination, 1e-9);
    EXPECT_NEAR(start.Get(kJz), 500.0 * std::sin(e.inclination / kDegree), 1e-6);
    ProgramResult fitted = RunOn({"-Ind", "-M", "500", "-Z", "3"}, points);
    ExpectSourceRecovered(OnlyPosLine(fitted), induced, "-Ind -M");
    EXPECT_NE(fitted.err.find(" Jt: 600 +/- "), std::string::npos) << fitted.err;
}

// When the absolute-gradient first run of a mode-5 fit uses up the evaluation limit, no second
// run follows, and FIT still measures the mode-5 misfit the tables show.
TEST(SourceFitRun, AbsoluteFiniteGradientFitWithinTheLimit)
{
    // A wide separation, so that the two modes differ plainly.
    SurveyLayout layout;
    layout.noise = 0.05;
    layout.separation = 4.0;
    const std::vector<SurveyPoint> points =
        MakeSurvey(kSource, EarthField(), Measured::AbsoluteFiniteGradient, layout);
    ProgramResult r = RunOn({"-AbsFiniteGrad", "4", "-niter", "3"}, points);
    EXPECT_EQ(CountLinesStartingWith(r.err, "iter=1 "), 1) << r.err;
    EXPECT_NE(r.err.find(kInfo5), std::string::npos);
    double sum = 0.0;
    int m = 0;
    for (const std::string& row : TextLines(r.out)) {
        const std::size_t at = row.find(" L");
        if (row.rfind("#", 0) == 0 || at == std::string::npos) continue;
        std::vector<double> v;
        const char* s = row.c_str();
        double x = 0.0;
        const char* end = nullptr;
        while (ReadNumber(s, &x, &end) && v.size() < 4) {
            v.push_back(x);
            s = end;
        }
        if (v.size() < 4) continue;  // the tables' header rows
        const std::size_t name = row.find(' ', at + 1);
        const double computed = TextToDouble(row.c_str() + name);
        sum += (v[3] - computed) * (v[3] - computed);
        ++m;
    }
    ASSERT_EQ(m, static_cast<int>(points.size()));
    const double fit = std::sqrt(sum / (m - 6));  // position and moment
    EXPECT_NEAR(OnlyPosLine(r).Get(kFit), fit, 0.005 + 1e-3 * fit) << r.err;
}
