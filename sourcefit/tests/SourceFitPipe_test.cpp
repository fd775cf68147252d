// The whole program in pipe mode (-Pipe): a survey over a known straight pipeline, made here as
// the sum of many short point dipoles along it, fitted with the segmented pipe; the overlay files
// of -Pipeout; the stops of pipe mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "NumberText.h"
#include "ProgramRun.h"
#include "SurveyModel.h"
#include "TestFiles.h"

namespace {

const int kSegments = 30;

// A straight horizontal pipeline from (x1, y1) to (x2, y2) at depth z, its moment per metre
// (cgs, x, y, z) uniform along it.
struct TestPipeline {
    double x1, y1, x2, y2, z;
    double moment[3];
};

// Lines 3 m apart across the pipe, points every metre: 5 x 41 points. The pipe runs along x
// over most of the survey, so every segment lies under several lines.
SurveyLayout PipeLayout()
{
    SurveyLayout layout;
    layout.northings = {-6.0, -3.0, 0.0, 3.0, 6.0};
    layout.halfLength = 20.0;
    layout.step = 1.0;
    return layout;
}

// Four lines, 4 x 41 points, for a short fit: more points than the induced pipe's 123 parameters,
// which the solver needs.
SurveyLayout SmallPipeLayout()
{
    SurveyLayout layout;
    layout.northings = {-4.5, -1.5, 1.5, 4.5};
    layout.halfLength = 20.0;
    layout.step = 1.0;
    return layout;
}

// The pipeline as 4000 point dipoles at the midpoints of equal pieces: at 2 m and more from the
// survey the sum differs from the line integral by far less than the fits resolve.
std::vector<SurveyPoint> PipelineSurvey(const TestPipeline& pipe, const EarthField& e,
                                       const SurveyLayout& layout = PipeLayout())
{
    const TestDipole none = {{0.0, 0.0, 100.0}, {0.0, 0.0, 0.0}};
    std::vector<SurveyPoint> points = MakeSurvey(none, e, Measured::TotalField, layout);
    const int pieces = 4000;
    const double length = std::hypot(pipe.x2 - pipe.x1, pipe.y2 - pipe.y1);
    const double ds = length / pieces;
    std::vector<TestDipole> dipoles;
    for (int k = 0; k < pieces; ++k) {
        const double t = (k + 0.5) / pieces;
        dipoles.push_back({{pipe.x1 + t * (pipe.x2 - pipe.x1), pipe.y1 + t * (pipe.y2 - pipe.y1),
                            pipe.z},
                           {pipe.moment[0] * ds, pipe.moment[1] * ds, pipe.moment[2] * ds}});
    }
    for (SurveyPoint& p : points) {
        const double at[3] = {p.x, p.y, p.z};
        for (const TestDipole& d : dipoles)
            p.value += TotalField(d, e, at);
    }
    return points;
}

double LargestValue(const std::vector<SurveyPoint>& points)
{
    double largest = 0.0;
    for (const SurveyPoint& p : points)
        largest = std::fmax(largest, std::fabs(p.value));
    return largest;
}

// The pipe-line file of the pipeline, its depth left to -Z; q is a stored file's ignored third
// number.
std::string PipeLineFile(const std::string& name, double x1, double y1, double x2, double y2)
{
    return WriteTestFile(name, FormatText("%.6f %.6f 9 %.6f %.6f\n", x1, y1, x2, y2));
}

std::vector<double> Numbers(const std::string& line)
{
    std::vector<double> values;
    std::istringstream words(line);
    std::string w;
    while (words >> w) {
        double v = 0.0;
        if (!ReadNumber(w.c_str(), &v)) return {};
        values.push_back(v);
    }
    return values;
}

// The vertex lines of the segmented pipe's report: x, y, z and the moment columns of each of
// the 31 vertices (the segments' own reports between them are passed over).
std::vector<std::vector<double>> ReportedVertices(const std::string& err, std::size_t columns)
{
    std::vector<std::vector<double>> rows;
    const std::size_t at = err.find("Segmented pipe object:\n");
    if (at == std::string::npos) return rows;
    for (const std::string& line : TextLines(err.substr(at))) {
        const std::vector<double> v = Numbers(line);
        if (v.size() == columns) rows.push_back(v);
    }
    return rows;
}

// The vertices the overlay writer lists on standard error after "rt=1".
std::vector<std::vector<double>> ListedVertices(const std::string& err)
{
    std::vector<std::vector<double>> rows;
    const std::size_t at = err.find("rt=1\n");
    if (at == std::string::npos) return rows;
    for (const std::string& line : TextLines(err.substr(at + 5))) {
        const std::vector<double> v = Numbers(line);
        if (v.size() != 3) break;
        rows.push_back(v);
    }
    return rows;
}

ProgramResult RunOn(const std::vector<std::string>& args, const std::vector<SurveyPoint>& points)
{
    ProgramResult r = RunSourcefit(args, SurveyTableText(points));
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitStatus, 0);
    return r;
}

// Both overlay files of root as the program writes them for these vertices and name.
void ExpectOverlayFiles(const std::string& root, const std::vector<std::vector<double>>& vertices,
                        const std::string& name)
{
    std::string line = "> UTM BLUE 0.5\n";
    std::string pt = "POINTS 12\n";
    for (const std::vector<double>& v : vertices) {
        AppendText(line, "%lf %lf\n", v[0], v[1]);
        AppendText(pt, "UTM %lf %lf 2 BLACK %.1lfm %s\n", v[0], v[1], v[2], name.c_str());
    }
    EXPECT_EQ(ReadWholeFile(root + ".line"), line);
    EXPECT_EQ(ReadWholeFile(root + ".pt"), pt);
}

// A pipeline along x under the middle line, magnetised across and down.
const TestPipeline kPipe = {-15.0, 0.0, 15.0, 0.0, 2.5, {0.0, 300.0, 800.0}};

// The same pipeline magnetised along the Earth's field only, jt cgs per metre.
TestPipeline InducedPipe(const EarthField& e, double jt)
{
    const double kRad = 3.14159265358979323846 / 180.0;
    const double i = e.inclination * kRad, d = e.declination * kRad;
    TestPipeline pipe = kPipe;
    pipe.moment[0] = jt * std::cos(i) * std::sin(d);
    pipe.moment[1] = jt * std::cos(i) * std::cos(d);
    pipe.moment[2] = jt * std::sin(i);
    return pipe;
}

}  // namespace

// With -LinearOnly the vertices stay where the pipe-line file and -Z put them, and every
// segment's moment comes back; no dipole header or "#POS" line, the tables still follow, and the
// unfitted overlay files hold the input vertices in their two formats.
TEST(SourceFitPipe, LinearOnlyRecoversTheMoments)
{
    const EarthField e;
    const std::vector<SurveyPoint> points = PipelineSurvey(kPipe, e);
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, kPipe.y1, kPipe.x2, kPipe.y2);
    const std::string root = TestFolder() + "fitted";
    const ProgramResult r = RunOn(
        {"-Pipe", file, "-Z", "2.5", "-LinearOnly", "-Pipeout", root, "-Tg", "main"}, points);

    EXPECT_EQ(r.out.find("#POS"), std::string::npos);
    EXPECT_EQ(r.out.find("# NAME"), std::string::npos);
    EXPECT_EQ(r.out.rfind("X   Y    Z   T  Line Tsynt", 0), 0u) << r.out.substr(0, 200);
    EXPECT_EQ(r.err.find("pos "), std::string::npos);
    EXPECT_NE(r.err.find("seg_len = 1\n"), std::string::npos) << r.err.substr(0, 300);
    EXPECT_NE(r.err.find("Total objects 6\n"), std::string::npos);  // 5 lines and the pipe
    EXPECT_EQ(r.err.find("iter="), std::string::npos);
    EXPECT_LT(NumberAfter(r.err, "Linear fit "), 1e-3 * LargestValue(points));

    const std::vector<std::vector<double>> report = ReportedVertices(r.err, 6);
    ASSERT_EQ(report.size(), kSegments + 1u) << r.err.substr(0, 2000);
    std::vector<std::vector<double>> input;
    for (int k = 0; k <= kSegments; ++k)
        input.push_back({kPipe.x1 + k, 0.0, 2.5});
    const double size = 0.1 * std::hypot(kPipe.moment[1], kPipe.moment[2]);
    for (int k = 0; k <= kSegments; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(report[k][0], input[k][0]);
        EXPECT_EQ(report[k][1], 0.0);
        EXPECT_EQ(report[k][2], 2.5);
        if (k == kSegments) break;  // vertex N starts no segment: its columns are 0
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(report[k][3 + c], 0.1 * kPipe.moment[c], 0.01 * size);
    }
    EXPECT_EQ(report[kSegments][3], 0.0);
    EXPECT_EQ(ListedVertices(r.err), input);
    ExpectOverlayFiles(root, input, "main");
}

// An induced pipeline: one moment per segment along the Earth field.
TEST(SourceFitPipe, InducedLinearOnlyRecoversTheMoments)
{
    const EarthField e;
    const double jt = 900.0;
    const TestPipeline pipe = InducedPipe(e, jt);
    const std::string file = PipeLineFile("pipe.txt", pipe.x1, pipe.y1, pipe.x2, pipe.y2);
    const ProgramResult r =
        RunOn({"-Pipe", file, "-Z", "2.5", "-Ind", "-LinearOnly"}, PipelineSurvey(pipe, e));
    const std::vector<std::vector<double>> report = ReportedVertices(r.err, 4);
    ASSERT_EQ(report.size(), kSegments + 1u) << r.err.substr(0, 2000);
    for (int k = 0; k < kSegments; ++k)
        EXPECT_NEAR(report[k][3], 0.1 * jt, 0.005 * 0.1 * jt) << k;
    EXPECT_EQ(r.err.find("rt="), std::string::npos);  // no -Pipeout: no overlay
}

// The full fit of an induced pipeline from a start line 0.6 m off across the pipe and 0.5 m too
// shallow: the vertices under the survey come back to the pipeline's line and depth. Positions
// along the pipe are barely determined by the data and are not looked at, nor are the end
// vertices; single inner vertices keep a zigzag of a few centimetres to decimetres that the data
// hardly see, so each is held to 0.3 m and their mean to 2 and 5 cm.
TEST(SourceFitPipe, FullFitFindsDepthAndLine)
{
    const EarthField e;
    const std::vector<SurveyPoint> points = PipelineSurvey(InducedPipe(e, 900.0), e);
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, 0.6, kPipe.x2, 0.6);
    const std::string root = TestFolder() + "fitted";
    const ProgramResult r = RunOn({"-Pipe", file, "-Z", "2.0", "-Ind", "-Pipeout", root}, points);

    EXPECT_EQ(r.out.find("#POS"), std::string::npos);
    EXPECT_NE(r.err.find("DNLS1"), std::string::npos);
    const std::vector<std::vector<double>> vertices = ListedVertices(r.err);
    ASSERT_EQ(vertices.size(), kSegments + 1u) << r.err.substr(0, 3000);
    double offset = 0.0, depth = 0.0;
    int inner = 0;
    for (int k = 3; k <= kSegments - 3; ++k, ++inner) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(vertices[k][1], kPipe.y1, 0.3);
        EXPECT_NEAR(vertices[k][2], kPipe.z, 0.3);
        offset += vertices[k][1];
        depth += vertices[k][2];
    }
    EXPECT_NEAR(offset / inner, kPipe.y1, 0.02);
    EXPECT_NEAR(depth / inner, kPipe.z, 0.05);
    EXPECT_EQ(r.err.find("Warning: pipe vertex"), std::string::npos);
    // The files hold the fitted vertices as listed; the empty name leaves a blank at the end.
    ExpectOverlayFiles(root, vertices, "");
}

// A full fit cut short by -niter still writes its results: the solver's text, the fitted
// vertices listed and in both overlay files, the tables and the reports.
TEST(SourceFitPipe, ShortFitWritesItsResults)
{
    const EarthField e;
    const std::vector<SurveyPoint> points =
        PipelineSurvey(InducedPipe(e, 900.0), e, SmallPipeLayout());
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, 0.6, kPipe.x2, 0.6);
    const std::string root = TestFolder() + "short";
    const ProgramResult r =
        RunOn({"-Pipe", file, "-Z", "2.0", "-Ind", "-niter", "130", "-Pipeout", root, "-Tg", "P"},
              points);
    EXPECT_NE(r.err.find("DNLS1: number of calls to FCN for function evaluation has reached its "
                         "limit"),
              std::string::npos)
        << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("iter=1 "), std::string::npos);
    const std::vector<std::vector<double>> vertices = ListedVertices(r.err);
    ASSERT_EQ(vertices.size(), kSegments + 1u);
    EXPECT_EQ(ReportedVertices(r.err, 4).size(), kSegments + 1u);
    // Every segment's report carries the errors of the fit: its Jt's and its depth's.
    const std::vector<std::string> lines = TextLines(r.err);
    int jtErrors = 0, depthErrors = 0;
    for (const std::string& line : lines) {
        const std::size_t at = line.find(" +/- ");
        if (at == std::string::npos) continue;
        const double error = std::atof(line.c_str() + at + 5);
        if (line.rfind(" Jtotal: ", 0) == 0 && error > 0.0) ++jtErrors;
        if (line.rfind(" Z: ", 0) == 0 && error > 0.0) ++depthErrors;
    }
    EXPECT_EQ(jtErrors, kSegments);
    EXPECT_EQ(depthErrors, kSegments);
    ExpectOverlayFiles(root, vertices, "P");
    EXPECT_EQ(r.out.rfind("X   Y    Z   T  Line Tsynt", 0), 0u);
    EXPECT_EQ(r.out.find("#POS"), std::string::npos);
}

// A chain that ends where no pipe can be is warned of: a vertex held above the sensors, and a
// vertex held back along the chain so that the chain turns back on itself. The same fit without
// the fixes gives neither warning.
TEST(SourceFitPipe, ImplausibleChainIsWarnedOf)
{
    const EarthField e;
    const std::vector<SurveyPoint> points =
        PipelineSurvey(InducedPipe(e, 900.0), e, SmallPipeLayout());
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, 0.6, kPipe.x2, 0.6);
    // Vertex k lies at x = -15 + k; 47 is the z of vertex 15, 60 the x of vertex 20.
    const ProgramResult r = RunOn({"-Pipe", file, "-Z", "2.0", "-Ind", "-niter", "130", "-Fix",
                                   "47_-0.2", "-Fix", "60_2.5"},
                                  points);
    EXPECT_NE(r.err.find("\nWarning: pipe vertex 15 at Z -0.20 m lies at or above the shallowest "
                         "sensor near it (Z 0.00 m, "),
              std::string::npos)
        << r.err.substr(0, 3000);
    EXPECT_EQ(r.err.find("Warning: pipe vertex 14 "), std::string::npos);
    for (const char* vertex : {"19", "20"})
        EXPECT_NE(r.err.find(std::string("\nWarning: the pipe turns back at vertex ") + vertex +
                             " (by "),
                  std::string::npos)
            << vertex << r.err.substr(0, 3000);
    EXPECT_NE(r.err.find(" degrees): its vertices reverse their order along the chain\n"),
              std::string::npos);
    EXPECT_EQ(r.err.find("turns back at vertex 18 "), std::string::npos);

    const ProgramResult plain = RunOn({"-Pipe", file, "-Z", "2.0", "-Ind", "-niter", "130"}, points);
    EXPECT_EQ(plain.err.find("Warning: pipe vertex"), std::string::npos);
    EXPECT_EQ(plain.err.find("turns back"), std::string::npos);
}

// An interior vertex on a straight leg can slide along it without changing the field, so the
// default fit holds the along-pipe coordinate (here x) of vertices 1 to 29 where the start line
// put them and converges. -PipeFree lets every coordinate move.
TEST(SourceFitPipe, DefaultFitHoldsInteriorVerticesAlongThePipeAndConverges)
{
    const EarthField e;
    const std::vector<SurveyPoint> points =
        PipelineSurvey(InducedPipe(e, 900.0), e, SmallPipeLayout());
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, 0.6, kPipe.x2, 0.6);
    const ProgramResult r = RunOn({"-Pipe", file, "-Z", "2.0", "-Ind"}, points);
    EXPECT_NE(r.err.find("DNLS1: "), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("has reached its limit"), std::string::npos) << r.err.substr(0, 2000);
    EXPECT_EQ(r.err.find("Warning:"), std::string::npos) << r.err.substr(0, 2000);
    const std::vector<std::vector<double>> report = ReportedVertices(r.err, 4);
    ASSERT_EQ(report.size(), kSegments + 1u) << r.err.substr(0, 3000);
    double depth = 0.0, offset = 0.0;
    for (int k = 1; k < kSegments; ++k) {
        EXPECT_EQ(report[k][0], kPipe.x1 + k) << k;
        depth += report[k][2];
        offset += report[k][1];
    }
    EXPECT_NEAR(depth / (kSegments - 1), kPipe.z, 0.05);
    EXPECT_NEAR(offset / (kSegments - 1), kPipe.y1, 0.05);

    const ProgramResult free =
        RunOn({"-Pipe", file, "-Z", "2.0", "-Ind", "-PipeFree", "-niter", "60"}, points);
    const std::vector<std::vector<double>> moved = ReportedVertices(free.err, 4);
    ASSERT_EQ(moved.size(), kSegments + 1u) << free.err.substr(0, 3000);
    int slid = 0;
    for (int k = 1; k < kSegments; ++k)
        if (moved[k][0] != kPipe.x1 + k) ++slid;
    EXPECT_GT(slid, 0);
}

// -Fix acts on the vertex coordinates (x, y, z of vertex 0, then vertex 1, ...) and -M sets the
// first three moment values, that is the moment of segment 0 alone, vertical; no linear step runs.
TEST(SourceFitPipe, FixesAndStartMomentActOnThePipe)
{
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, kPipe.y1, kPipe.x2, kPipe.y2);
    const ProgramResult r =
        RunOn({"-Pipe", file, "-LinearOnly", "-Fix", "2_3.5", "-Fix", "4_0.25", "-M", "100"},
              PipelineSurvey(kPipe, EarthField()));
    const std::vector<std::vector<double>> report = ReportedVertices(r.err, 6);
    ASSERT_EQ(report.size(), kSegments + 1u) << r.err.substr(0, 2000);
    EXPECT_EQ(report[0][2], 3.5);
    EXPECT_EQ(report[1][1], 0.25);
    EXPECT_EQ(report[1][2], 2.0);  // the -Z default
    EXPECT_EQ(report[0][3], 0.0);
    EXPECT_EQ(report[0][4], 0.0);
    EXPECT_EQ(report[0][5], 10.0);
    for (int k = 1; k <= kSegments; ++k)
        EXPECT_EQ(report[k][5], 0.0) << k;
    EXPECT_EQ(r.err.find("#POS"), std::string::npos);
}

// With -Ind, -M sets every segment's Jt, as it sets the induced dipole's.
TEST(SourceFitPipe, InducedStartMomentSetsEverySegment)
{
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, kPipe.y1, kPipe.x2, kPipe.y2);
    const ProgramResult r = RunOn({"-Pipe", file, "-Ind", "-LinearOnly", "-M", "100"},
                                  PipelineSurvey(InducedPipe(EarthField(), 900.0), EarthField()));
    const std::vector<std::vector<double>> report = ReportedVertices(r.err, 4);
    ASSERT_EQ(report.size(), kSegments + 1u) << r.err.substr(0, 2000);
    for (int k = 0; k < kSegments; ++k)
        EXPECT_EQ(report[k][3], 10.0) << k;
    EXPECT_EQ(report[kSegments][3], 0.0);
}

// Stops of pipe mode come before any output; an overlay that cannot be created is reported and
// the run goes on.
TEST(SourceFitPipe, StopsAndOverlayFailure)
{
    const std::vector<SurveyPoint> points = PipelineSurvey(kPipe, EarthField());
    const std::string file = PipeLineFile("pipe.txt", kPipe.x1, kPipe.y1, kPipe.x2, kPipe.y2);
    struct Stop {
        std::vector<std::string> args;
        const char* message;
    };
    const char* finite =
        "Pipe-line models (-Pipe) can not be fitted to finite gradients (-Finite, "
        "-AbsFiniteGrad). Stop.\n";
    const Stop stops[] = {
        {{"-Pipe", file, "-Finite", "0.5"}, finite},
        {{"-Pipe", file, "-AbsFiniteGrad", "1"}, finite},
        {{"-Pipe", TestFolder() + "missing.txt"}, "Can not open pipe line parameters. Stop.\n"},
        {{"-Pipe", WriteTestFile("short.txt", "1 2 3\n")},
         "Can not read all pipe line parameters. Stop.\n"},
        {{"-Pipe", WriteTestFile("same.txt", "4 5 9 4 5\n")},
         "Pipe line end points coincide. Stop.\n"},
    };
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.message);
        const ProgramResult r = RunOn(s.args, points);
        EXPECT_EQ(r.out, "");
        const std::string tail = s.message;
        ASSERT_GE(r.err.size(), tail.size());
        EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
        EXPECT_EQ(r.err.find("Total objects"), std::string::npos);
    }

    const std::string root = TestFolder() + "no-such-folder/pipe";
    const ProgramResult r = RunOn({"-Pipe", file, "-LinearOnly", "-Pipeout", root}, points);
    EXPECT_NE(r.err.find("Can not create overlay file " + root + ".line.\n"), std::string::npos)
        << r.err.substr(0, 500);
    EXPECT_NE(r.err.find("Can not create overlay file " + root + ".pt.\n"), std::string::npos);
    EXPECT_NE(r.err.find("Segmented pipe object:\n"), std::string::npos);  // the reports follow
    EXPECT_EQ(r.out.rfind("X   Y    Z   T  Line Tsynt", 0), 0u);
}
